/*
 * Lays out text by the terminal columns it takes, not by its bytes, and turns characters that
 * would disturb the output into escapes. Cells go through CellText when they are stored, so Print
 * works on text already escaped and cut and only has to measure and pad it. Printable and CellText
 * share one walk, ForEachPiece, which hands over a character or a complete escape at a time. That
 * walk and TextWidth both take their widths from CharWidth, so cutting and aligning agree.
 */
#include "host/TextTable.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "platform/core/SysUtils.h"

namespace korvane::host {

namespace {

// Both ends belong to the range; a single character has First equal to Last.
struct TRange {
  char32_t First;
  char32_t Last;
};

// Characters that take no column of their own: combining marks of the
// common scripts, zero-width spaces and joiners, variation selectors.
constexpr TRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters (and the emoji blocks that
// terminals show two columns wide).
constexpr TRange kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x3029},
    {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InTable(const TRange (&Table)[N], char32_t C) noexcept {
  // Finds the first range starting after C, so only the one before it can hold C. This needs the
  // table sorted by First, without overlaps. For 0x0301 in kZeroWidth the search stops at 0x0483,
  // and the range before it, 0x0300 to 0x036F, holds the character.
  const auto it = std::upper_bound(std::begin(Table), std::end(Table), C,
                                   [](char32_t v, const TRange& r) { return v < r.First; });
  return it != std::begin(Table) && C <= std::prev(it)->Last;
}

std::size_t CharWidth(char32_t C) noexcept {
  // Neither table has a range below 0x300, so the searches are skipped here; one added below that
  // would have no effect.
  if (C < 0x300)
    return 1;
  if (InTable(kZeroWidth, C))
    return 0;
  return InTable(kWide, C) ? 2 : 1;
}

// Characters that would act on a terminal or reorder what follows them.
bool NeedsEscape(char32_t C) noexcept {
  // The backslash is included so that a value holding a backslash and an n stays distinct from an
  // escaped line feed: it is shown with two backslashes.
  return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == '\\' || (C >= 0x202A && C <= 0x202E) ||
         (C >= 0x2066 && C <= 0x2069);
}

// Walks Value one shown piece at a time: a character as it is, or its
// escape; Piece(text, columns) gets each.
template <typename F>
void ForEachPiece(std::string_view Value, F Piece) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < Value.size();) {
    const std::size_t start = i;
    const std::int32_t c = DecodeUTF8(Value, i);
    if (c < 0) {
      // Consumes just one byte and decodes again from the next, so the loop advances on malformed
      // input too. The unsigned cast keeps both kHex indexes within 0 to 15.
      const auto b = static_cast<unsigned char>(Value[i++]);
      // Has no terminating null, hence the explicit length, and lives only for this pass: Piece
      // must copy the text, not keep the view.
      const char escape[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      Piece(std::string_view(escape, 4), 4);
      continue;
    }
    const auto cp = static_cast<char32_t>(c);
    if (!NeedsEscape(cp)) {
      Piece(Value.substr(start, i - start), CharWidth(cp));
      continue;
    }
    const char* named = cp == '\n'   ? "\\n"
                        : cp == '\r' ? "\\r"
                        : cp == '\t' ? "\\t"
                        : cp == '\\' ? "\\\\"
                                     : nullptr;
    if (named) {
      Piece(std::string_view(named, 2), 2);
    } else if (cp < 0x80) {
      const char escape[] = {'\\', 'x', kHex[cp >> 4], kHex[cp & 15]};
      Piece(std::string_view(escape, 4), 4);
    } else {
      const char escape[] = {
          '\\',         'u', kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15],
          kHex[cp & 15]};
      Piece(std::string_view(escape, 6), 6);
    }
  }
}

}  // namespace

TTextTable::TTextTable(std::vector<std::string> Header, std::vector<bool> RightAligned,
                       std::size_t MaxWidth)
    : FRight(std::move(RightAligned)), FMaxWidth(MaxWidth) {
  for (const std::string& h : Header)
    FHeader.push_back(CellText(h, FMaxWidth));
  // Gives each column an entry, so that Print can index FRight without a check; it must follow the
  // filling of FHeader.
  FRight.resize(FHeader.size(), false);
}

void TTextTable::AddRow(std::vector<std::string> Cells) {
  // A short row gets empty cells and surplus cells are dropped, which keeps every row within the
  // bounds of widths and FRight.
  Cells.resize(FHeader.size());
  for (std::string& cell : Cells)
    cell = CellText(cell, FMaxWidth);
  FRows.push_back(std::move(Cells));
}

void TTextTable::Print(std::ostream& Out, std::string_view Indent) const {
  std::vector<std::size_t> widths(FHeader.size());
  for (std::size_t i = 0; i < FHeader.size(); ++i)
    widths[i] = TextWidth(FHeader[i]);
  for (const auto& row : FRows) {
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], TextWidth(row[i]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text(Indent);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Cannot wrap below zero, as widths holds the maximum over these same cells. In a column of
      // width 5, "ab" gets 3 spaces.
      const std::size_t pad = widths[i] - TextWidth(cells[i]);
      const bool last = i + 1 == cells.size();
      if (i > 0)
        text += "  ";
      if (FRight[i])
        text.append(pad, ' ');
      text += cells[i];
      if (!FRight[i] && !last)
        text.append(pad, ' ');
    }
    // Empty cells at the end of a row leave padding and separators behind.
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    Out << text << '\n';
  };
  line(FHeader);
  for (const auto& row : FRows)
    line(row);
}

std::size_t TextWidth(std::string_view Text) noexcept {
  std::size_t width = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const std::int32_t c = DecodeUTF8(Text, i);
    if (c < 0) {
      ++i;
      ++width;
      continue;
    }
    width += CharWidth(static_cast<char32_t>(c));
  }
  return width;
}

std::string Printable(std::string_view Value) {
  std::string out;
  out.reserve(Value.size());
  ForEachPiece(Value, [&out](std::string_view Piece, std::size_t) { out += Piece; });
  return out;
}

std::string CellText(std::string_view Value, std::size_t MaxWidth) {
  std::string out;
  out.reserve(Value.size());
  std::size_t width = 0;
  // Where the text stood when it last had room for the cut mark.
  std::size_t cutAt = 0;
  bool cut = false;
  const std::size_t room = MaxWidth >= 3 ? MaxWidth - 3 : 0;
  ForEachPiece(Value, [&](std::string_view Piece, std::size_t Columns) {
    // The walk cannot be stopped early, so later pieces are ignored; otherwise a zero-width
    // character could still land after the dots.
    if (cut)
      return;
    // A piece goes in whole or not at all, so no escape is split. With MaxWidth 6, "abcdef" stays,
    // while "abcdefgh" overflows at g, falls back to cutAt 3 and becomes "abc...".
    if (width + Columns > MaxWidth) {
      out.resize(cutAt);
      out += "...";
      cut = true;
      return;
    }
    out += Piece;
    width += Columns;
    // A combining mark adds no width, so cutAt moves past it and it stays with its letter.
    if (width <= room)
      cutAt = out.size();
  });
  return out;
}

}  // namespace korvane::host
