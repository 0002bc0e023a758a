// The binary form stream: reader, writer, resource header and the helpers
// that the text converters share (the value codecs are in FormStreamCodecs.cpp).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"

namespace korvane {

namespace formstream {

// Gives the length of the first dotted part, but only when the whole string is well formed:
// "Unit1.TForm1" gives 5 and "TForm1" gives 6, while "" and "A." give 0, because each dot must be
// followed by another part.
std::size_t QualifiedIdentHead(std::string_view s) noexcept {
  // Part by part, each a start character and a run of name characters.
  const std::size_t n = s.size();
  std::size_t head = 0;
  std::size_t i = 0;
  for (;;) {
    if (i >= n || !IsIdentStart(static_cast<unsigned char>(s[i])))
      return 0;
    ++i;
    while (i < n && IsIdentChar(static_cast<unsigned char>(s[i])))
      ++i;
    // Set once, at the end of the first part. A part has at least one character, so 0 can stand
    // for "not set yet" here and for "not an identifier" in the result.
    if (head == 0)
      head = i;
    if (i == n)
      return head;
    if (s[i] != '.')
      return 0;
    ++i;
  }
}

bool IsQualifiedIdent(std::string_view s) noexcept {
  return QualifiedIdentHead(s) != 0;
}

// Lengths 3, 6 and 9 are the ones the keywords have, so a name of another length is refused
// without comparing any text.
bool IsStructureKeyword(std::string_view s) noexcept {
  switch (s.size()) {  // the length first: this runs for every property
    case 3:
      return SameText(s, "end");
    case 6:
      return SameText(s, "object") || SameText(s, "inline");
    case 9:
      return SameText(s, "inherited");
    default:
      return false;
  }
}

// The table is indexed by the value type's code, so its order must stay that of TValueType. It
// takes a raw byte because NotListEnd passes one that was never checked; codes past the table get
// the fallback text.
const char* ValueTypeName(std::uint8_t type) noexcept {
  static const char* const names[] = {"the end of a list",
                                      "a list",
                                      "an 8-bit integer",
                                      "a 16-bit integer",
                                      "a 32-bit integer",
                                      "an extended float",
                                      "a short string",
                                      "an identifier",
                                      "False",
                                      "True",
                                      "binary data",
                                      "a set",
                                      "a long string",
                                      "nil",
                                      "a collection",
                                      "a single float",
                                      "a currency value",
                                      "a date",
                                      "a wide string",
                                      "a 64-bit integer",
                                      "a UTF-8 string"};
  if (type < std::size(names))
    return names[type];
  return "an unknown value type";
}

}  // namespace formstream

using namespace formstream;

namespace {

constexpr std::string_view kSignature = "TPF0";

std::uint16_t LoadU16(const char* p) noexcept {
  // The bytes go through unsigned char first; a plain char of 0x80 or more could be negative and
  // would spread its sign over the upper bits. Bytes 34 12 give 0x1234 on any host, whatever its
  // byte order.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

std::uint32_t LoadU32(const char* p) noexcept {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

std::uint64_t LoadU64(const char* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// One append per value, not one per byte: the writer's hottest path.
void StoreLE(std::string& out, std::uint64_t v, int bytes) {
  // All eight bytes are laid out and the low ones appended, so bytes must be from 0 to 8.
  char le[8];
  for (int i = 0; i < 8; ++i)
    le[i] = static_cast<char>(v >> (8 * i));
  out.append(le, static_cast<std::size_t>(bytes));
}

// Looks at the three leading bytes and no further; whether the rest of the header is complete is
// for ParseResourceHeader to find out.
bool HasResourceHeader(std::string_view data) noexcept {
  return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF && data[1] == 0x0A &&
         data[2] == 0x00;
}

// Where the resource header ends and how long the stream is; EReadError when
// the header is cut short or claims more than the data holds.
struct TResourceSpan {
  // Counted from the start of the data, header included.
  std::size_t Start;
  std::size_t Size;
};

// Call it only when HasResourceHeader is true, since it steps over the first three bytes unseen.
// What follows them is the resource's name (text up to a zero byte, or FF and a two-byte number),
// two bytes of flags and the four-byte stream size.
TResourceSpan ParseResourceHeader(std::string_view data, const std::string& sourceName) {
  // It never returns; the declared result type just lets the callers write "return fail(...)".
  auto fail = [&](std::size_t at, const std::string& what) -> TResourceSpan {
    throw EReadError(sourceName + ": byte " + std::to_string(at) + ": " + what);
  };
  std::size_t p = 3;
  if (p < data.size() && static_cast<unsigned char>(data[p]) == 0xFF) {
    // This may step past the end of short data. The length check below compares against p + 6
    // before anything is read, so that case is reported as a cut-short header.
    p += 3;  // the resource is named by number
  } else {
    const std::size_t zero = data.find('\0', p);
    if (zero == std::string_view::npos)
      return fail(p, "resource header: the resource name has no terminating zero byte");
    p = zero + 1;
  }
  if (data.size() < p + 6)
    return fail(p, "resource header is cut short");
  // The flags at p and p + 1 are skipped without being looked at; the size starts at p + 2.
  const std::uint32_t size = LoadU32(data.data() + p + 2);
  p += 6;
  // p is at most data.size() here, so the subtraction cannot wrap. The error offset p - 4 is where
  // the size field starts. Bytes beyond the stream are accepted, not refused.
  if (size > data.size() - p)
    return fail(p - 4, "resource header gives a stream size of " + std::to_string(size) +
                           " bytes, but only " + std::to_string(data.size() - p) + " follow");
  return {p, size};
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextPositionMap

TTextPosition TTextPositionMap::Find(std::size_t offset) const {
  if (FEntries.empty())
    return {};
  // Finds the first entry that starts after the offset, then steps back one. With entries at 4, 10
  // and 20, offset 15 lands on 20 and steps back to 10; offset 2 lands on the first entry and
  // stays there. This relies on the entries being sorted.
  auto it = std::upper_bound(FEntries.begin(), FEntries.end(), offset,
                             [](std::size_t o, const TEntry& e) { return o < e.Offset; });
  if (it != FEntries.begin())
    --it;
  return it->Position;
}

namespace formstream {

TTextPlace TextPlaceOf(std::string_view text, std::size_t at) noexcept {
  // A UTF-8 byte order mark belongs to no line or column, so counting starts after it.
  const std::size_t base = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  TTextPlace place;
  std::size_t lineStart = base;
  for (std::size_t i = base; i < at && i < text.size(); ++i) {
    // CR LF counts as one line break: the CR is passed over when an LF follows, and the LF does
    // the counting. A CR on its own is a break too.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++place.Line;
      lineStart = i + 1;
    }
  }
  for (std::size_t i = lineStart; i < at && i < text.size(); ++i) {
    // UTF-8 continuation bytes (binary 10xxxxxx) add no column, so a character of several bytes
    // counts once.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      ++place.Column;
  }
  return place;
}

namespace {

// A line or column too large for 32 bits is shown as the largest value instead of wrapping to a
// small, misleading one.
std::uint32_t Saturated(std::size_t v) noexcept {
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  return v > most ? most : static_cast<std::uint32_t>(v);
}

}  // namespace

// On entry each mark's Position holds a byte offset into the text, on return its line and column.
// The scan carries on from one mark to the next, so marks in rising order cost a single pass over
// the text. No offset may exceed text.size(), because the scan reads bytes without checking for
// the end.
void ResolveTextMarks(std::string_view text, std::size_t base,
                      std::vector<TTextPositionMap::TEntry>& marks) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t line = 1;
  std::size_t lineStart = base;
  std::size_t pos = base;
  std::size_t column = 1;  // of the character at pos
  for (TTextPositionMap::TEntry& m : marks) {
    const auto at =
        static_cast<std::size_t>(m.Position.Line | (std::uint64_t{m.Position.Column} << 32));
    // The mark lies before the current line. Earlier line starts are not remembered, so the count
    // begins again from base.
    if (at < lineStart) {
      line = 1;
      lineStart = pos = base;
      column = 1;
    } else if (at < pos) {
      // The mark is earlier on the current line, so the line number stands and just the columns
      // are counted again.
      pos = lineStart;
      column = 1;
    }
    for (; pos < at; ++pos) {
      const unsigned char c = s[pos];
      if (c <= '\r' &&
          (c == '\n' || (c == '\r' && (pos + 1 >= text.size() || s[pos + 1] != '\n')))) {
        ++line;
        lineStart = pos + 1;
        column = 0;  // the line break itself brings it to 1
      }
      // Adds 1 for the first byte of a character and 0 for a continuation byte.
      column += (c & 0xC0) != 0x80;
    }
    m.Position = TTextPosition{Saturated(line), Saturated(column)};
  }
}

}  // namespace formstream

std::string FormLocation(const std::string& sourceName, std::size_t offset,
                         const TTextPositionMap* positions) {
  if (positions) {
    const TTextPosition p = positions->Find(offset);
    if (p.Line > 0)
      return sourceName + ":" + std::to_string(p.Line) + ":" + std::to_string(p.Column);
  }
  return sourceName + ": byte " + std::to_string(offset);
}

// ---------------------------------------------------------------------------
// TBinaryFormReader

TBinaryFormReader::TBinaryFormReader(std::string_view data, std::string sourceName)
    : FData(data), FSourceName(std::move(sourceName)) {}

// Error, CutShort and the other raising helpers end here, so a map given to SetTextPositions
// changes the place named in all their messages at once.
void TBinaryFormReader::ErrorAt(std::size_t offset, const std::string& what) const {
  throw EReadError(Location(offset) + ": " + what);
}

void TBinaryFormReader::Error(const std::string& what) const {
  ErrorAt(FPos, what);
}

// Need passes the count it wanted before FPos has moved, so the message can give the shortfall: 10
// bytes wanted with 3 left reports 7.
void TBinaryFormReader::CutShort(std::size_t n) const {
  if (FPos >= FData.size())
    Error("unexpected end of the stream");
  Error("the stream ends " + std::to_string(n - (FData.size() - FPos)) +
        " byte(s) before the end of this value");
}

void TBinaryFormReader::InvalidValueType(std::uint8_t b) const {
  Error("expected a value, found the invalid value type " + std::to_string(b));
}

void TBinaryFormReader::NotListEnd() const {
  // The byte can be read without a check because ReadListEnd has just called EndOfList, which made
  // sure there is one.
  Error(std::string("expected the end of a list, found ") +
        ValueTypeName(static_cast<std::uint8_t>(FData[FPos])));
}

std::uint32_t TBinaryFormReader::U32() {
  Need(4);
  const std::uint32_t v = LoadU32(FData.data() + FPos);
  FPos += 4;
  return v;
}

void TBinaryFormReader::ReadSignature() {
  // A resource header can stand only at the very start, so it is not looked for once reading has
  // moved on.
  if (FPos == 0 && HasResourceHeader(FData)) {
    const TResourceSpan span = ParseResourceHeader(FData, FSourceName);
    // Reads stop at the stream's end; anything after it (padding) is not ours.
    FData = FData.substr(0, span.Start + span.Size);
    // FData was cut at its end but not at its front, so offsets in messages still count from the
    // first byte of the file, header included.
    FPos = span.Start;
  }
  if (FData.size() - FPos < kSignature.size() ||
      FData.substr(FPos, kSignature.size()) != kSignature)
    Error("expected the signature TPF0 of a binary form stream");
  FPos += kSignature.size();
}

// The view points into the caller's data and is valid as long as those bytes are.
std::string_view TBinaryFormReader::ReadBytes(std::size_t n) {
  Need(n);
  const std::string_view s = FData.substr(FPos, n);
  FPos += n;
  return s;
}

std::string TBinaryFormReader::ReadStr() {
  return std::string(ReadStrView());
}

TComponentHeaderView TBinaryFormReader::ReadComponentHeaderView() {
  TComponentHeaderView h;
  Need(1);
  const auto prefix = static_cast<std::uint8_t>(FData[FPos]);
  // The byte is peeked at, not consumed: without the F in its high half it is the length of the
  // class name. As an example, F2 02 05 means flags ffChildPos, then an 8-bit integer 5 as the
  // child position.
  if ((prefix & 0xF0) == 0xF0) {
    // The flags use bits 1, 2 and 4; bit 8 has no meaning in the format.
    if (prefix & 0x08)
      Error("invalid component flags " + std::to_string(prefix & 0x0F));
    h.Flags = prefix & 0x0F;
    ++FPos;
    if (h.Flags & ffChildPos) {
      // Remembered because ReadInteger moves FPos, and the error should point at the start of the
      // position value. The same is done for both names below.
      const std::size_t at = FPos;
      const std::int64_t pos = ReadInteger();
      // The position may be stored as a 64-bit integer, which need not fit in an int.
      if (pos < std::numeric_limits<int>::min() || pos > std::numeric_limits<int>::max())
        ErrorAt(at, "child position " + std::to_string(pos) + " is out of range");
      h.ChildPos = static_cast<int>(pos);
    }
  }
  std::size_t at = FPos;
  h.ClassName = ReadStrView();
  if (!IsQualifiedIdent(h.ClassName))
    ErrorAt(at, "expected a class name");
  at = FPos;
  h.Name = ReadStrView();
  if (!h.Name.empty() && !IsValidIdent(h.Name))
    ErrorAt(at, "expected a component name");
  return h;
}

TComponentHeader TBinaryFormReader::ReadComponentHeader() {
  // The names are copied out of the views, so this result may outlive the input.
  const TComponentHeaderView v = ReadComponentHeaderView();
  return {v.Flags, v.ChildPos, std::string(v.ClassName), std::string(v.Name)};
}

// The type byte must have been read just before, since the error below names FPos - 1 as its
// place. The casts to signed types carry the sign into the 64-bit result: a vaInt8 byte of FE
// gives -2.
std::int64_t TBinaryFormReader::ReadIntegerPayload(TValueType type) {
  switch (type) {
    case TValueType::vaInt8:
      return static_cast<std::int8_t>(Byte());
    case TValueType::vaInt16: {
      Need(2);
      const auto v = static_cast<std::int16_t>(LoadU16(FData.data() + FPos));
      FPos += 2;
      return v;
    }
    case TValueType::vaInt32:
      return static_cast<std::int32_t>(U32());
    case TValueType::vaInt64: {
      Need(8);
      const auto v = static_cast<std::int64_t>(LoadU64(FData.data() + FPos));
      FPos += 8;
      return v;
    }
    default:
      ErrorAt(FPos - 1, std::string("expected an integer, found ") +
                            ValueTypeName(static_cast<std::uint8_t>(type)));
  }
}

std::int64_t TBinaryFormReader::ReadInteger() {
  return ReadIntegerPayload(ReadValue());
}

long double TBinaryFormReader::ReadFloatPayload(TValueType type) {
  switch (type) {
    case TValueType::vaExtended: {
      Need(10);
      unsigned char raw[10];
      std::memcpy(raw, FData.data() + FPos, 10);
      FPos += 10;
      return DecodeExtended(raw);
    }
    case TValueType::vaSingle: {
      const std::uint32_t bits = U32();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case TValueType::vaCurrency:
      // Currency is stored as a whole number of ten-thousandths: 125000 gives 12.5.
      return static_cast<long double>(ReadIntegerPayload(TValueType::vaInt64)) / 10000;
    case TValueType::vaDate: {
      // The eight bytes of a date are the bits of a double, not a whole number. The integer reader
      // serves here just to check the bounds and put the bytes in order, and memcpy then takes the
      // bits over unchanged.
      const std::uint64_t bits =
          static_cast<std::uint64_t>(ReadIntegerPayload(TValueType::vaInt64));
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      // A float property may be stored as a whole number.
      return static_cast<long double>(ReadIntegerPayload(type));
    default:
      ErrorAt(FPos - 1, std::string("expected a floating-point number, found ") +
                            ValueTypeName(static_cast<std::uint8_t>(type)));
  }
}

long double TBinaryFormReader::ReadFloat() {
  return ReadFloatPayload(ReadValue());
}

std::size_t TBinaryFormReader::ReadCount(std::size_t unitSize) {
  const std::size_t at = FPos;
  const auto count = static_cast<std::int32_t>(U32());
  // Tested before the conversion to size_t, which would turn a negative count into a huge one.
  if (count < 0)
    ErrorAt(at, "negative length " + std::to_string(count));
  // Dividing what is left avoids the overflow that count * unitSize could have. With 10 bytes left
  // and units of 2, a count of 5 passes and 6 raises.
  if (static_cast<std::size_t>(count) > (FData.size() - FPos) / unitSize)
    ErrorAt(at, "length " + std::to_string(count) + " is larger than what is left of the stream (" +
                    std::to_string(FData.size() - FPos) + " bytes)");
  return static_cast<std::size_t>(count);
}

std::string_view TBinaryFormReader::ReadStringBytes(TValueType type) {
  std::size_t bytes;
  switch (type) {
    case TValueType::vaString:
      bytes = Byte();
      Need(bytes);
      break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
      bytes = ReadCount(1);
      break;
    case TValueType::vaWString:
      // The stored count is in UTF-16 code units, so a count of 3 stands for 6 bytes.
      bytes = ReadCount(2) * 2;
      break;
    default:
      ErrorAt(FPos - 1, std::string("expected a string, found ") +
                            ValueTypeName(static_cast<std::uint8_t>(type)));
  }
  const std::string_view s = FData.substr(FPos, bytes);
  FPos += bytes;
  return s;
}

// Appends to out without clearing it first. As in the other payload readers, the type byte must be
// the one just read.
void TBinaryFormReader::ReadStringPayload(TValueType type, std::string& out) {
  const std::size_t start = FPos - 1;
  const std::string_view s = ReadStringBytes(type);
  switch (type) {
    case TValueType::vaWString: {
      const std::size_t count = s.size() / 2;
      for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = LoadU16(s.data() + 2 * i);
        if (u < 0x80) {
          out.push_back(static_cast<char>(u));
          continue;
        }
        // Zero stands in for the unit after the last one; it is no low surrogate, so a high
        // surrogate at the end of the string counts as unpaired.
        const char16_t next = i + 1 < count ? LoadU16(s.data() + 2 * i + 2) : char16_t{0};
        // A high surrogate directly followed by a low one forms one character, as D83D DE00 does;
        // both units are then consumed.
        const bool pair = u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF;
        const char16_t both[2] = {u, next};
        AppendUTF16AsUTF8(out, both, pair ? 2 : 1);
        if (pair)
          ++i;
      }
      return;
    }
    case TValueType::vaUTF8String:
      // The whole string is checked before it is appended, so invalid UTF-8 leaves out as it was.
      // DecodeUTF8 moves p forward itself.
      for (std::size_t p = 0; p < s.size();) {
        if (DecodeUTF8(s, p) < 0)
          ErrorAt(FPos - s.size() + p,
                  "invalid UTF-8 in the UTF-8 string at byte " + std::to_string(start));
      }
      out.append(s);
      return;
    default:
      // Only the 8-bit kinds get here, as ReadStringBytes has refused types that are not strings.
      // ASCII bytes are copied; the rest are looked up in code page 1252, where 80 is the euro
      // sign.
      for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x80)
          out.push_back(c);
        else
          AppendUTF8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
      }
      return;
  }
}

std::string TBinaryFormReader::ReadString() {
  std::string s;
  ReadStringPayload(ReadValue(), s);
  return s;
}

std::string TBinaryFormReader::ReadIdent() {
  switch (const TValueType t = ReadValue()) {
    case TValueType::vaIdent:
      return ReadStr();
    case TValueType::vaFalse:
      return "False";
    case TValueType::vaTrue:
      return "True";
    case TValueType::vaNil:
      return "nil";
    // This is the same byte that ends a list, so inside a list EndOfList has to be asked before an
    // identifier is read.
    case TValueType::vaNull:
      return "Null";
    default:
      ErrorAt(FPos - 1, std::string("expected an identifier, found ") +
                            ValueTypeName(static_cast<std::uint8_t>(t)));
  }
}

bool TBinaryFormReader::ReadBoolean() {
  switch (const TValueType t = ReadValue()) {
    case TValueType::vaFalse:
      return false;
    case TValueType::vaTrue:
      return true;
    default:
      ErrorAt(FPos - 1, std::string("expected True or False, found ") +
                            ValueTypeName(static_cast<std::uint8_t>(t)));
  }
}

std::vector<std::string> TBinaryFormReader::ReadSet() {
  const TValueType t = ReadValue();
  if (t != TValueType::vaSet)
    ErrorAt(FPos - 1,
            std::string("expected a set, found ") + ValueTypeName(static_cast<std::uint8_t>(t)));
  std::vector<std::string> elements;
  for (;;) {
    const std::string_view name = ReadStrView();
    // A name of length zero ends the set and is not an element. A set of akLeft alone is 0B, 06
    // and the six letters, then 00.
    if (name.empty())
      break;
    elements.emplace_back(name);
  }
  return elements;
}

std::string TBinaryFormReader::ReadBinary() {
  const TValueType t = ReadValue();
  if (t != TValueType::vaBinary)
    ErrorAt(FPos - 1, std::string("expected binary data, found ") +
                          ValueTypeName(static_cast<std::uint8_t>(t)));
  // The count is checked against the remaining input before the string is allocated.
  const std::size_t count = ReadCount(1);
  std::string bytes(FData.substr(FPos, count));
  FPos += count;
  return bytes;
}

void TBinaryFormReader::SkipValue() {
  SkipValueAt(0);
}

// Calls itself for nested values; depth is the number of values around this one, and the limit
// keeps a deeply nested stream from exhausting the stack. Payloads are read by the ordinary
// readers, so skipping meets the same bounds checks as reading.
void TBinaryFormReader::SkipValueAt(int depth) {
  if (depth >= MaxFormNesting)
    Error("values nest deeper than " + std::to_string(MaxFormNesting) + " levels");
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      return;
    case TValueType::vaList:
      while (!EndOfList())
        SkipValueAt(depth + 1);
      // EndOfList only peeks, so the terminator still has to be stepped over; otherwise the caller
      // would take it for the end of its own list.
      ++FPos;
      return;
    case TValueType::vaCollection:
      while (!EndOfList()) {
        // An item may start with an integer, which is passed over. After it must come vaList, then
        // pairs of property name and value up to a zero byte. A further zero byte ends the
        // collection itself.
        const TValueType n = NextValue();
        if (n == TValueType::vaInt8 || n == TValueType::vaInt16 || n == TValueType::vaInt32 ||
            n == TValueType::vaInt64)
          ReadInteger();
        const TValueType l = ReadValue();
        if (l != TValueType::vaList)
          ErrorAt(FPos - 1, std::string("expected a collection item, found ") +
                                ValueTypeName(static_cast<std::uint8_t>(l)));
        while (!EndOfList()) {
          ReadStrView();
          // An item adds no level of its own; its property values are one level deeper than the
          // collection.
          SkipValueAt(depth + 1);
        }
        ++FPos;
      }
      ++FPos;
      return;
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      ReadIntegerPayload(t);
      return;
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
      ReadFloatPayload(t);
      return;
    case TValueType::vaIdent:
      ReadStrView();
      return;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String: {
      // The text is decoded and thrown away, so that invalid UTF-8 raises here just as it does in
      // ReadString.
      std::string ignored;
      ReadStringPayload(t, ignored);
      return;
    }
    case TValueType::vaSet:
      while (!ReadStrView().empty()) {
      }
      return;
    case TValueType::vaBinary:
      // ReadBinary reads the type byte itself, so FPos goes back onto it.
      --FPos;
      ReadBinary();
      return;
  }
}

// ---------------------------------------------------------------------------
// TBinaryFormWriter

void TBinaryFormWriter::NameTooLong(std::string_view s) {
  throw EWriteError("name longer than 255 bytes: '" + std::string(s.substr(0, 40)) + "...'");
}

void TBinaryFormWriter::StoreLE(std::uint64_t v, int bytes) {
  FOut.AppendLE(v, static_cast<std::size_t>(bytes));
}

void TBinaryFormWriter::WriteSignature() {
  FOut.append(kSignature);
}

void TBinaryFormWriter::WriteComponentHeader(const TComponentHeader& h) {
  WriteComponentHeaderView(TComponentHeaderView{h.Flags, h.ChildPos, h.ClassName, h.Name});
}

void TBinaryFormWriter::WriteComponentHeaderView(const TComponentHeaderView& h) {
  // Checked before anything is written. Other bits would spoil the F in the prefix's high half or
  // be refused by the reader.
  if (h.Flags & ~(ffInherited | ffChildPos | ffInline))
    throw EWriteError("invalid component flags " + std::to_string(h.Flags));
  // A class name of 240 bytes or more would read as a flags prefix: such a
  // header gets an explicit (empty) prefix.
  if (h.Flags != 0 || h.ClassName.size() >= 0xF0) {
    FOut.push_back(static_cast<char>(0xF0 | h.Flags));
    if (h.Flags & ffChildPos)
      WriteInteger(h.ChildPos);
  }
  WriteStr(h.ClassName);
  WriteStr(h.Name);
}

// Picks the narrowest type that holds the value: 127 becomes 02 7F, and 200 no longer fits in a
// signed byte and becomes 03 C8 00.
void TBinaryFormWriter::WriteInteger(std::int64_t v) {
  // The value type and its payload in one append.
  TValueType type = TValueType::vaInt64;
  int bytes = 8;
  if (v >= -128 && v <= 127) {
    type = TValueType::vaInt8;
    bytes = 1;
  } else if (v >= -32768 && v <= 32767) {
    type = TValueType::vaInt16;
    bytes = 2;
  } else if (v >= std::numeric_limits<std::int32_t>::min() &&
             v <= std::numeric_limits<std::int32_t>::max()) {
    type = TValueType::vaInt32;
    bytes = 4;
  }
  char buf[9];
  buf[0] = static_cast<char>(type);
  // All eight bytes are filled in and only the low ones appended. This works for negative values
  // too, as the reader extends the sign: -1 is stored as 02 FF.
  for (int i = 0; i < 8; ++i)
    buf[1 + i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
  FOut.append(buf, static_cast<std::size_t>(1 + bytes));
}

void TBinaryFormWriter::WriteFloat(long double v) {
  unsigned char raw[10];
  EncodeExtended(v, raw);
  WriteValueType(TValueType::vaExtended);
  FOut.append(reinterpret_cast<const char*>(raw), 10);
}

void TBinaryFormWriter::WriteSingle(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteValueType(TValueType::vaSingle);
  StoreLE(bits, 4);
}

// The caller does the scaling: 12.5 is passed as 125000.
void TBinaryFormWriter::WriteCurrency(std::int64_t scaledBy10000) {
  WriteValueType(TValueType::vaCurrency);
  StoreLE(static_cast<std::uint64_t>(scaledBy10000), 8);
}

void TBinaryFormWriter::WriteDate(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteValueType(TValueType::vaDate);
  StoreLE(bits, 8);
}

void TBinaryFormWriter::WriteString(std::string_view utf8) {
  std::size_t i = 0;
  // Looks for the first byte outside ASCII. Pure ASCII reads the same in code page 1252, so the
  // 8-bit string kinds can hold it without loss.
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80)
    ++i;
  if (i == utf8.size()) {
    if (utf8.size() < 256) {
      WriteValueType(TValueType::vaString);
      FOut.push_back(static_cast<char>(utf8.size()));
    } else {
      // The reader takes the length as a signed 32-bit number, so that type's maximum is the limit
      // here.
      if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EWriteError("string too long for a form stream");
      WriteValueType(TValueType::vaLString);
      StoreLE(utf8.size(), 4);
    }
    FOut.append(utf8);
    return;
  }
  WriteValueType(TValueType::vaWString);
  // The number of UTF-16 units is known only after the conversion, so four zero bytes hold its
  // place until the end. Nothing may be handed on to a sink in between, or the count could no
  // longer be filled in.
  const std::size_t countAt = Size();
  StoreLE(0, 4);
  std::size_t units = 0;
  for (std::size_t p = 0; p < utf8.size();) {
    // Invalid UTF-8 shows up after the type, the placeholder and any earlier characters have been
    // written, so what the writer holds after that error is an incomplete value.
    const std::int32_t cp = DecodeUTF8(utf8, p);
    if (cp < 0)
      throw EWriteError("invalid UTF-8 at byte " + std::to_string(p) + " of a string");
    // Characters above FFFF take two units: for 1F600, v is F600, which gives D83D and DE00. The
    // count must include both, since it counts units and not characters.
    if (cp >= 0x10000) {
      const char32_t v = static_cast<char32_t>(cp) - 0x10000;
      StoreLE(0xD800 + (v >> 10), 2);
      StoreLE(0xDC00 + (v & 0x3FF), 2);
      units += 2;
    } else {
      StoreLE(static_cast<std::uint64_t>(cp), 2);
      ++units;
    }
  }
  if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EWriteError("string too long for a form stream");
  for (int b = 0; b < 4; ++b)
    FOut.At(countAt)[b] = static_cast<char>(units >> (8 * b));
}

// These four words have value types of their own, a single byte without a name. ReadIdent turns
// them back into the words, in the spelling used here.
void TBinaryFormWriter::WriteIdent(std::string_view ident) {
  if (SameText(ident, "False")) {
    WriteValueType(TValueType::vaFalse);
  } else if (SameText(ident, "True")) {
    WriteValueType(TValueType::vaTrue);
  } else if (SameText(ident, "nil")) {
    WriteValueType(TValueType::vaNil);
  } else if (SameText(ident, "Null")) {
    WriteValueType(TValueType::vaNull);
  } else {
    WriteValueType(TValueType::vaIdent);
    WriteStr(ident);
  }
}

void TBinaryFormWriter::WriteBoolean(bool v) {
  WriteValueType(v ? TValueType::vaTrue : TValueType::vaFalse);
}

void TBinaryFormWriter::WriteSet(const std::vector<std::string>& elements) {
  WriteValueType(TValueType::vaSet);
  for (const std::string& e : elements) {
    // An empty name is what ends a set, so an empty element would cut the set short when read back
    // and leave the rest to be taken for other data.
    if (e.empty())
      throw EWriteError("a set element has no name");
    WriteStr(e);
  }
  WriteStr({});
}

void TBinaryFormWriter::WriteBinary(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EWriteError("binary data too long for a form stream");
  WriteValueType(TValueType::vaBinary);
  StoreLE(bytes.size(), 4);
  FOut.append(bytes);
}

// ---------------------------------------------------------------------------

TFormFormat DetectFormFormat(std::string_view data) {
  // Data shorter than the signature gives a shorter piece that does not match, so empty input
  // counts as text.
  if (HasResourceHeader(data) || data.substr(0, kSignature.size()) == kSignature)
    return TFormFormat::Binary;
  return TFormFormat::Text;
}

// The result is a view into data, not a copy. Bytes after the size given in the header are left
// out.
std::string_view StripResourceHeader(std::string_view data, const std::string& sourceName) {
  if (!HasResourceHeader(data))
    return data;
  const TResourceSpan span = ParseResourceHeader(data, sourceName);
  return data.substr(span.Start, span.Size);
}

std::string WithResourceHeader(std::string_view stream) {
  // Any header already there is removed first, so calling this on data that has one does not stack
  // a second on top.
  stream = StripResourceHeader(stream, "stream");
  // The resource is named after the root's class; read it from the stream.
  TBinaryFormReader reader(stream, "stream");
  // Has to come before the component header, and also refuses data that is no form stream.
  reader.ReadSignature();
  const TComponentHeader root = reader.ReadComponentHeader();
  // The header holds the stream's size in 32 bits.
  if (stream.size() > std::numeric_limits<std::uint32_t>::max())
    throw EWriteError("form stream too large for a resource");
  std::string out;
  // Besides the name and the stream, ten bytes are added (3 + 1 + 2 + 4), so 16 leaves room enough
  // to avoid a second allocation.
  out.reserve(stream.size() + root.ClassName.size() + 16);
  // The length is given because the piece contains a zero byte, at which a plain C string would
  // end.
  out.append("\xFF\x0A\x00", 3);
  out.append(UpperCase(root.ClassName));
  out.push_back('\0');
  out.append("\x30\x10", 2);
  // The size follows the two flag bytes directly, which is where ParseResourceHeader looks for it.
  StoreLE(out, stream.size(), 4);
  out.append(stream);
  return out;
}

}  // namespace korvane
