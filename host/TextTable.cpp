#include "host/TextTable.h"

#include <algorithm>
#include <ostream>

namespace korvane::host {

TTextTable::TTextTable(std::vector<std::string> Header, std::vector<bool> RightAligned)
    : FHeader(std::move(Header)), FRight(std::move(RightAligned)) {
  FRight.resize(FHeader.size(), false);
}

void TTextTable::AddRow(std::vector<std::string> Cells) {
  Cells.resize(FHeader.size());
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
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    Out << text << '\n';
  };
  line(FHeader);
  for (const auto& row : FRows)
    line(row);
}

std::size_t TextWidth(std::string_view Text) noexcept {
  // Every byte that does not continue a UTF-8 sequence starts a character.
  return static_cast<std::size_t>(std::count_if(Text.begin(), Text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string CellText(std::string_view Value, std::size_t MaxWidth) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t width = 0;
  // The cell's characters one by one (a UTF-8 sequence stays whole), each
  // with its escape if it needs one.
  for (std::size_t i = 0; i < Value.size();) {
    const auto c = static_cast<unsigned char>(Value[i]);
    std::size_t len = 1;
    if (c >= 0xC0) {
      while (i + len < Value.size() &&
             (static_cast<unsigned char>(Value[i + len]) & 0xC0) == 0x80 && len < 4)
        ++len;
    }
    std::string piece;
    if (c == '\n')
      piece = "\\n";
    else if (c == '\r')
      piece = "\\r";
    else if (c == '\t')
      piece = "\\t";
    else if (c == '\\')
      piece = "\\\\";
    else if (c < 0x20 || c == 0x7F)
      piece = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    else
      piece = std::string(Value.substr(i, len));
    const std::size_t w = TextWidth(piece);
    if (width + w > MaxWidth) {
      // Cut, leaving room for the mark.
      while (!out.empty() && width + 3 > MaxWidth) {
        std::size_t start = out.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80)
          --start;
        out.erase(start);
        --width;
      }
      return out + "...";
    }
    out += piece;
    width += w;
    i += len;
  }
  return out;
}

}  // namespace korvane::host
