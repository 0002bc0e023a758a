// Text form to binary form stream: one pass over the text, writing the
// stream as it goes. Tokens are views of the input; the only buffers are the
// output and two reused ones for the string being assembled.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"
#include "platform/streaming/FormStreamPort.h"

namespace korvane {

using namespace formstream;

namespace {

constexpr const char* kEncodingHint =
    "the file is not valid UTF-8; if it is written in another code page, name it with "
    "--encoding NAME";

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

enum class TFloatKind { Extended, Single, Currency, Date };

using TMark = TTextPositionMap::TEntry;

class TTextToBinary {
 public:
  // With 'marks', records where each item of the stream came from.
  TTextToBinary(std::string_view text, const std::string& source, std::vector<TMark>* marks,
                TFormChildSpans* children = nullptr)
      : S(text), Source(source), Marks(marks), Children(children) {}

  // The style the text showed, once Run has read it.
  TFormTextStyle Style() const {
    // A string longer than today's pieces that stands uncut on one line
    // shows longer pieces, though not how long.
    std::uint32_t pieces = Pieces;
    if (pieces == 0 && LongestUncut > TFormTextStyle::Newer().PieceLength)
      pieces = std::max(TFormTextStyle::Older().PieceLength, LongestUncut);
    const bool older = (SeenFloats && Floats == TFormTextStyle::TFloats::Significant15) ||
                       (SeenQuotes && Quotes == TFormTextStyle::TQuotes::Doubled) ||
                       (pieces != 0 && pieces != TFormTextStyle::Newer().PieceLength);
    TFormTextStyle style = older ? TFormTextStyle::Older() : TFormTextStyle::Newer();
    if (SeenFloats)
      style.Floats = Floats;
    if (SeenQuotes)
      style.Quotes = Quotes;
    if (pieces != 0)
      style.PieceLength = pieces;
    return style;
  }

  std::string Run() {
    W.Reserve(S.size() + 16);
    Convert();
    return W.TakeData();
  }

  // The stream handed to Sink in pieces instead.
  void RunInto(TFormSink& Sink) {
    W.SendTo(Sink, kSinkPiece);
    Convert();
    W.Flush();
  }

 private:
  void Convert() {
    if (S.substr(0, 3) == "\xEF\xBB\xBF")
      P = Base = 3;
    W.WriteSignature();
    Object(1);
    SkipBlank();
    if (P < S.size())
      Expected("the end of the file after the root object's 'end'");
    if (Marks)
      ResolveTextMarks(S, Base, *Marks);
  }

  // -- positions ----------------------------------------------------------

  // The item written next comes from the text at 'at'. Until ResolveTextMarks
  // runs, the entry's position holds that text offset, split in two halves.
  void Mark(std::size_t at) {
    if (Marks) [[unlikely]]
      Record(at);
  }
  [[gnu::noinline]] void Record(std::size_t at) {
    Marks->push_back(
        TMark{W.Size(), TTextPosition{static_cast<std::uint32_t>(at),
                                      static_cast<std::uint32_t>(std::uint64_t{at} >> 32)}});
  }

  // -- errors -------------------------------------------------------------

  [[noreturn]] void ErrorAt(std::size_t at, const std::string& what) const {
    const TTextPlace place = TextPlaceOf(S, at);
    throw EReadError(Source + ":" + std::to_string(place.Line) + ":" +
                     std::to_string(place.Column) + ": " + what);
  }

  [[noreturn]] void InvalidUTF8(std::size_t at) const {
    ErrorAt(at, "invalid UTF-8 byte 0x" + Hex2(static_cast<unsigned char>(S[at])) + "; " +
                    kEncodingHint);
  }

  // What stands at 'at', for messages.
  std::string Found(std::size_t at) const {
    if (at >= S.size())
      return "the end of the file";
    const auto c = static_cast<unsigned char>(S[at]);
    if (c == 0)
      return "a NUL byte";
    if (IsIdentStart(c) || IsDigit(static_cast<char>(c)) || c == '-' || c == '$') {
      std::size_t e = at + 1;
      while (e < S.size() && e - at < 40 &&
             (IsIdentChar(static_cast<unsigned char>(S[e])) || S[e] == '.'))
        ++e;
      return "'" + std::string(S.substr(at, e - at)) + "'";
    }
    if (c == '\'' || c == '#')
      return "a string";
    if (c < 0x20 || c == 0x7F)
      return "the control character #" + std::to_string(c);
    if (c >= 0x80)
      return "a non-ASCII character";
    return std::string("'") + static_cast<char>(c) + "'";
  }

  [[noreturn]] void Expected(const std::string& what) const { ExpectedAt(P, what); }

  [[noreturn]] void ExpectedAt(std::size_t at, const std::string& what) const {
    if (at < S.size() && static_cast<unsigned char>(S[at]) >= 0x80) {
      std::size_t q = at;
      if (DecodeUTF8(S, q) < 0)
        InvalidUTF8(at);
    }
    ErrorAt(at, "expected " + what + ", found " + Found(at));
  }

  // -- lexing -------------------------------------------------------------

  // The scanning loops work on local copies of the position and the text:
  // for all the compiler knows, a store to the member P could change the
  // text's size, so it would write P back and reload the size on every byte.

  void SkipBlank() {
    // Every control character but NUL counts as white space, as in the
    // host's own reader; NUL is refused where a token is expected.
    const char* const s = S.data();
    const std::size_t n = S.size();
    std::size_t p = P;
    while (p < n) {
      const auto c = static_cast<unsigned char>(s[p]);
      if (c > ' ' || c == 0)
        break;
      ++p;
    }
    P = p;
  }

  // The end of the run of name characters that starts at p.
  std::size_t IdentCharsEnd(std::size_t p) const noexcept {
    const char* const s = S.data();
    const std::size_t n = S.size();
    while (p < n && IsIdentChar(static_cast<unsigned char>(s[p])))
      ++p;
    return p;
  }

  bool AtIdent() const { return P < S.size() && IsIdentStart(static_cast<unsigned char>(S[P])); }

  // An identifier, optionally dotted, at P. Names are stored as short
  // strings, so they may not exceed 255 bytes.
  std::string_view Ident(const char* what, bool qualified) {
    if (!AtIdent())
      Expected(what);
    const std::size_t start = P;
    P = IdentCharsEnd(P + 1);
    return IdentRest(start, qualified);
  }

  // The dotted parts that may follow the first part of a name (which
  // started at 'start' and ends at P), and the length check.
  std::string_view IdentRest(std::size_t start, bool qualified) {
    while (qualified && P + 1 < S.size() && S[P] == '.' &&
           IsIdentStart(static_cast<unsigned char>(S[P + 1])))
      P = IdentCharsEnd(P + 2);
    if (P - start > MaxFormNameLength)
      ErrorAt(start, "name longer than 255 bytes");
    return S.substr(start, P - start);
  }

  // The identifier at P without consuming it (empty when there is none).
  std::string_view PeekWord() const {
    if (!AtIdent())
      return {};
    return S.substr(P, IdentCharsEnd(P + 1) - P);
  }

  void Expect(char c, const char* what) {
    SkipBlank();
    if (P >= S.size() || S[P] != c)
      Expected(what);
    ++P;
  }

  void CheckDepth(int depth) const {
    if (depth > MaxFormNesting)
      ErrorAt(P, "objects, lists and collections nest deeper than " +
                     std::to_string(MaxFormNesting) + " levels");
  }

  // -- grammar ------------------------------------------------------------

  void Object(int depth) {
    CheckDepth(depth);
    SkipBlank();
    const std::size_t kwAt = P;
    const std::string_view kw = PeekWord();
    std::uint8_t flags;
    if (SameText(kw, "object"))
      flags = 0;
    else if (SameText(kw, "inherited"))
      flags = ffInherited;
    else if (SameText(kw, "inline"))
      flags = ffInline;
    else
      ExpectedAt(kwAt, "'object', 'inherited' or 'inline'");
    P += kw.size();
    SkipBlank();
    const std::size_t firstAt = P;
    const std::string_view first = Ident("a component name or a class name", true);
    std::string_view name;
    std::string_view className = first;
    SkipBlank();
    if (P < S.size() && S[P] == ':') {
      if (!IsValidIdent(first))
        ErrorAt(firstAt, "expected a component name, found '" + std::string(first) + "'");
      ++P;
      SkipBlank();
      name = first;
      className = Ident("a class name", true);
      SkipBlank();
    }
    std::int64_t childPos = 0;
    if (P < S.size() && S[P] == '[') {
      childPos = OrderModifier(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      flags |= ffChildPos;
    }
    Mark(kwAt);
    // A class name of 240 bytes or more would read as a flags prefix: such
    // a header gets an explicit (empty) prefix.
    if (flags != 0 || className.size() >= 0xF0) {
      W.WriteByte(static_cast<std::uint8_t>(0xF0 | flags));
      if (flags & ffChildPos)
        W.WriteInteger(childPos);
    }
    W.WriteStr(className);
    if (!name.empty())
      Mark(firstAt);
    W.WriteStr(name);

    for (;;) {
      SkipBlank();
      const std::string_view word = PeekWord();
      if (word.empty())
        Expected("a property name, an object or 'end'");
      if (IsStructureKeyword(word))
        break;
      Property(depth, word);
    }
    W.WriteListEnd();
    for (;;) {
      SkipBlank();
      const std::string_view word = PeekWord();
      if (SameText(word, "end")) {
        P += word.size();
        break;
      }
      if (!SameText(word, "object") && !SameText(word, "inherited") && !SameText(word, "inline"))
        Expected("an object or 'end' (properties come before the child objects)");
      const std::size_t begin = P;
      Object(depth + 1);
      if (depth == 1 && Children)
        Children->emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(P));
      W.Pass();
    }
    W.WriteListEnd();
  }

  // '[' integer ']', the child position of an object or the index of a
  // collection item.
  std::int64_t OrderModifier(std::int64_t min, std::int64_t max) {
    ++P;  // '['
    SkipBlank();
    const std::size_t at = P;
    const std::size_t start = P;
    if (P < S.size() && S[P] == '-')
      ++P;
    if (P >= S.size() || !IsDigit(S[P]))
      ExpectedAt(at, "an integer");
    while (P < S.size() && IsDigit(S[P]))
      ++P;
    std::int64_t v = 0;
    const auto r = std::from_chars(S.data() + start, S.data() + P, v);
    if (r.ec != std::errc() || v < min || v > max)
      ErrorAt(at, "the position " + std::string(S.substr(start, P - start)) + " is out of range");
    Expect(']', "']'");
    return v;
  }

  // A property whose name starts with 'first', the word at P that the
  // caller peeked to tell it from 'end' and 'object': not scanned again.
  void Property(int depth, std::string_view first) {
    const std::size_t at = P;
    P += first.size();
    const std::string_view name = IdentRest(at, true);
    Expect('=', "'=' after the property name");
    Mark(at);
    W.WriteStr(name);
    Value(depth, false);
    W.Pass();
  }

  void Value(int depth, bool inList) {
    SkipBlank();
    if (P >= S.size())
      Expected("a value");
    Mark(P);
    const char c = S[P];
    if (c == '-' || c == '$' || IsDigit(c)) {
      Number();
    } else if (c == '\'' || c == '#') {
      String();
    } else if (c == '[') {
      Set();
    } else if (c == '(') {
      List(depth + 1);
    } else if (c == '<') {
      Collection(depth + 1);
    } else if (c == '{') {
      Binary();
    } else if (AtIdent()) {
      const std::string_view id = Ident("a value", true);
      // Null ends a list in the binary form; inside a list it stays a name.
      if (inList && SameText(id, "Null")) {
        W.WriteValueType(TValueType::vaIdent);
        W.WriteStr(id);
      } else {
        W.WriteIdent(id);
      }
    } else {
      Expected("a value");
    }
  }

  void Number() {
    const std::size_t start = P;
    if (S[P] == '-')
      ++P;
    if (P < S.size() && S[P] == '$') {
      ++P;
      const std::size_t digits = P;
      std::uint64_t u = 0;
      while (P < S.size() && HexValue(S[P]) >= 0) {
        u = (u << 4) | static_cast<unsigned>(HexValue(S[P]));
        ++P;
      }
      if (P == digits)
        ExpectedAt(P, "hex digits after '$'");
      if (P - digits > 16)
        ErrorAt(start,
                "the number " + std::string(S.substr(start, P - start)) + " is out of range");
      CheckNumberEnd(start);
      // Hex numbers give the bits of a 64-bit integer.
      const std::uint64_t bits = S[start] == '-' ? ~u + 1 : u;
      W.WriteInteger(static_cast<std::int64_t>(bits));
      return;
    }
    if (P >= S.size() || !IsDigit(S[P]))
      ExpectedAt(P, "digits");
    // The value of the digits as they go by: up to 18 digits cannot overflow.
    const std::size_t digitsAt = P;
    std::uint64_t magnitude = 0;
    {
      const char* const s = S.data();
      const std::size_t n = S.size();
      std::size_t p = P;
      while (p < n && IsDigit(s[p])) {
        magnitude = magnitude * 10 + static_cast<unsigned>(s[p] - '0');
        ++p;
      }
      P = p;
    }
    const bool small = P - digitsAt <= 18;
    bool isFloat = false;
    if (P < S.size() && S[P] == '.') {
      isFloat = true;
      ++P;
      while (P < S.size() && IsDigit(S[P]))
        ++P;
    }
    if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
      isFloat = true;
      ++P;
      if (P < S.size() && (S[P] == '+' || S[P] == '-'))
        ++P;
      if (P >= S.size() || !IsDigit(S[P]))
        ExpectedAt(P, "the digits of an exponent");
      while (P < S.size() && IsDigit(S[P]))
        ++P;
    }
    const std::size_t end = P;
    TFloatKind kind = TFloatKind::Extended;
    bool suffixed = false;
    if (P < S.size() && !(P + 1 < S.size() && IsIdentChar(static_cast<unsigned char>(S[P + 1])))) {
      switch (S[P]) {
        case 's':
        case 'S':
          kind = TFloatKind::Single;
          suffixed = true;
          break;
        case 'c':
        case 'C':
          kind = TFloatKind::Currency;
          suffixed = true;
          break;
        case 'd':
        case 'D':
          kind = TFloatKind::Date;
          suffixed = true;
          break;
        default:
          break;
      }
      if (suffixed)
        ++P;
    }
    CheckNumberEnd(start);
    const std::string_view text = S.substr(start, end - start);
    if (!isFloat && (!suffixed || kind == TFloatKind::Currency)) {
      std::int64_t v = 0;
      if (small) {
        v = static_cast<std::int64_t>(magnitude);
        if (S[start] == '-')
          v = -v;
      } else {
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc())
          ErrorAt(start, "the integer " + std::string(text) + " is out of range");
      }
      if (suffixed)
        W.WriteCurrency(v);  // the text holds the currency value times 10000
      else
        W.WriteInteger(v);
      return;
    }
    switch (kind) {
      case TFloatKind::Extended:
        W.WriteFloat(ParseFloat<long double>(start, text));
        if (!SeenFloats)
          NoteFloatStyle(text);
        break;
      case TFloatKind::Single:
        W.WriteSingle(ParseFloat<float>(start, text));
        break;
      case TFloatKind::Date:
        W.WriteDate(ParseFloat<double>(start, text));
        break;
      case TFloatKind::Currency: {
        const long double v = std::nearbyint(ParseFloat<long double>(start, text));
        if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
          ErrorAt(start, "the currency value " + std::string(text) + " is out of range");
        W.WriteCurrency(static_cast<std::int64_t>(v));
        break;
      }
    }
  }

  // 18 digits after the point is today's notation; fewer, with at most 15
  // significant digits, the older one. Exponents and longer numbers are
  // written by both where their own notation would not read back exactly.
  void NoteFloatStyle(std::string_view text) {
    if (text.find_first_of("eE") != std::string_view::npos)
      return;
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
      return;
    const std::size_t decimals = text.size() - point - 1;
    if (decimals == 18) {
      SeenFloats = true;
      Floats = TFormTextStyle::TFloats::Fixed18;
      return;
    }
    const std::size_t first = text.find_first_of("123456789");
    std::size_t significant = 0;
    if (first != std::string_view::npos)
      significant = text.size() - first - (first < point ? 1 : 0);
    if (decimals < 18 && significant <= 15) {
      SeenFloats = true;
      Floats = TFormTextStyle::TFloats::Significant15;
    }
  }

  void CheckNumberEnd(std::size_t start) {
    if (P < S.size() &&
        (IsIdentChar(static_cast<unsigned char>(S[P])) || S[P] == '.' || S[P] == '$')) {
      std::size_t e = P;
      while (e < S.size() && (IsIdentChar(static_cast<unsigned char>(S[e])) || S[e] == '.'))
        ++e;
      ErrorAt(start, "invalid number '" + std::string(S.substr(start, e - start)) + "'");
    }
  }

  template <typename T>
  T ParseFloat(std::size_t at, std::string_view text) {
    if (text.size() > kMaxNumberText)
      ErrorAt(at, "the number is too long");
    const std::optional<T> v = ConvertFormFloat<T>(text);
    if (!v)
      ErrorAt(at, "the number " + std::string(text) + " is out of range");
    return *v;
  }

  void AppendCode(char32_t cp) {
    if (!Wide) {
      if (cp < 0x80) {
        Bytes.push_back(static_cast<char>(cp));
        return;
      }
      Units.assign(Bytes.begin(), Bytes.end());
      Wide = true;
    }
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      Units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      Units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      Units.push_back(static_cast<char16_t>(cp));
    }
  }

  // Quoted pieces and #nnn codes; pieces that touch form one token, and '+'
  // joins tokens across white space and lines.
  void String() {
    Bytes.clear();
    Units.clear();
    Wide = false;
    bool cut = false;  // across lines
    for (;;) {
      if (S[P] == '\'') {
        const std::size_t open = P;
        ++P;
        for (;;) {
          std::size_t run = P;
          while (run < S.size()) {
            const auto c = static_cast<unsigned char>(S[run]);
            if (c == '\'' || c == '\n' || c == '\r' || c == 0 || c >= 0x80)
              break;
            ++run;
          }
          if (run > P) {
            if (Wide)
              Units.insert(Units.end(), S.begin() + static_cast<std::ptrdiff_t>(P),
                           S.begin() + static_cast<std::ptrdiff_t>(run));
            else
              Bytes.append(S.substr(P, run - P));
            P = run;
          }
          if (P >= S.size() || S[P] == '\n' || S[P] == '\r')
            ErrorAt(open, "unterminated string: a quoted string must end on its line");
          const char c = S[P];
          if (c == 0)
            ErrorAt(P, "NUL byte in a string");
          if (c == '\'') {
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              AppendCode('\'');
              P += 2;
              if (!SeenQuotes) {
                SeenQuotes = true;
                Quotes = TFormTextStyle::TQuotes::Doubled;
              }
              continue;
            }
            ++P;
            break;
          }
          const std::size_t at = P;
          const std::int32_t cp = DecodeUTF8(S, P);
          if (cp < 0)
            InvalidUTF8(at);
          AppendCode(static_cast<char32_t>(cp));
        }
      } else {
        const std::size_t at = P;
        ++P;  // '#'
        std::uint32_t v = 0;
        std::size_t digits = 0;
        if (P < S.size() && S[P] == '$') {
          ++P;
          while (P < S.size() && HexValue(S[P]) >= 0) {
            v = v * 16 + static_cast<unsigned>(HexValue(S[P]));
            if (v > 0x10FFFF)
              ErrorAt(at, "character code out of range");
            ++P;
            ++digits;
          }
        } else {
          while (P < S.size() && IsDigit(S[P])) {
            v = v * 10 + static_cast<unsigned>(S[P] - '0');
            if (v > 0x10FFFF)
              ErrorAt(at, "character code out of range");
            ++P;
            ++digits;
          }
        }
        if (digits == 0)
          ExpectedAt(P, "a character code after '#'");
        AppendCode(v);
        if (v == '\'' && !SeenQuotes) {
          SeenQuotes = true;
          Quotes = TFormTextStyle::TQuotes::Code;
        }
      }
      if (P < S.size() && (S[P] == '\'' || S[P] == '#'))
        continue;
      const std::size_t save = P;
      SkipBlank();
      if (P < S.size() && S[P] == '+') {
        ++P;
        const std::size_t afterPlus = P;
        SkipBlank();
        // The first string cut across lines shows the length of a piece.
        if (S.substr(afterPlus, P - afterPlus).find('\n') != std::string_view::npos) {
          if (Pieces == 0)
            Pieces = static_cast<std::uint32_t>(Wide ? Units.size() : Bytes.size());
          cut = true;
        }
        if (P < S.size() && (S[P] == '\'' || S[P] == '#'))
          continue;
        Expected("a string after '+'");
      }
      P = save;
      break;
    }
    if (!cut) {
      const std::size_t length = Wide ? Units.size() : Bytes.size();
      if (length > LongestUncut)
        LongestUncut = static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX));
    }
    if (!Wide) {
      if (Bytes.size() < 256) {
        W.WriteValueType(TValueType::vaString);
        W.WriteByte(static_cast<std::uint8_t>(Bytes.size()));
      } else {
        W.WriteValueType(TValueType::vaLString);
        WriteU32(Bytes.size());
      }
      W.WriteRaw(Bytes);
      return;
    }
    W.WriteValueType(TValueType::vaWString);
    WriteU32(Units.size());
    for (const char16_t u : Units) {
      W.WriteByte(static_cast<std::uint8_t>(u & 0xFF));
      W.WriteByte(static_cast<std::uint8_t>(u >> 8));
    }
  }

  void WriteU32(std::size_t v) {
    if (v > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      ErrorAt(P, "value too long for a form stream");
    const char le[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                        static_cast<char>(v >> 24)};
    W.WriteRaw(std::string_view(le, 4));
  }

  void Set() {
    ++P;  // '['
    W.WriteValueType(TValueType::vaSet);
    SkipBlank();
    if (P < S.size() && S[P] == ']') {
      ++P;
    } else {
      for (;;) {
        SkipBlank();
        W.WriteStr(Ident("a set element", false));
        SkipBlank();
        if (P < S.size() && S[P] == ',') {
          ++P;
          continue;
        }
        if (P < S.size() && S[P] == ']') {
          ++P;
          break;
        }
        Expected("',' or ']'");
      }
    }
    W.WriteStr({});
  }

  void List(int depth) {
    CheckDepth(depth);
    ++P;  // '('
    W.WriteListBegin();
    for (;;) {
      SkipBlank();
      if (P < S.size() && S[P] == ')') {
        ++P;
        break;
      }
      if (P >= S.size())
        Expected("a value or ')'");
      Value(depth, true);
    }
    W.WriteListEnd();
  }

  void Collection(int depth) {
    CheckDepth(depth);
    ++P;  // '<'
    W.WriteCollectionBegin();
    for (;;) {
      SkipBlank();
      if (P < S.size() && S[P] == '>') {
        ++P;
        break;
      }
      const std::string_view word = PeekWord();
      if (!SameText(word, "item"))
        Expected("'item' or '>'");
      Mark(P);
      P += word.size();
      SkipBlank();
      if (P < S.size() && S[P] == '[')
        W.WriteInteger(OrderModifier(std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()));
      W.WriteListBegin();
      for (;;) {
        SkipBlank();
        const std::string_view name = PeekWord();
        if (SameText(name, "end")) {
          P += name.size();
          break;
        }
        if (name.empty())
          Expected("a property name or 'end'");
        Property(depth, name);
      }
      W.WriteListEnd();
    }
    W.WriteListEnd();
  }

  void Binary() {
    ++P;  // '{'
    W.WriteValueType(TValueType::vaBinary);
    const std::size_t countAt = W.Size();
    W.WriteRaw(std::string_view("\0\0\0\0", 4));
    std::size_t count = 0;
    for (;;) {
      SkipBlank();
      if (P < S.size() && S[P] == '}') {
        ++P;
        break;
      }
      const int hi = P < S.size() ? HexValue(S[P]) : -1;
      if (hi < 0)
        Expected("hex digits or '}'");
      const int lo = P + 1 < S.size() ? HexValue(S[P + 1]) : -1;
      if (lo < 0)
        ExpectedAt(P + 1, "a second hex digit");
      W.WriteByte(static_cast<std::uint8_t>(hi * 16 + lo));
      P += 2;
      ++count;
    }
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      ErrorAt(P, "binary data too long for a form stream");
    W.PatchU32(countAt, static_cast<std::uint32_t>(count));
  }

  std::string_view S;
  std::size_t P = 0;
  std::size_t Base = 0;  // where the text starts after a byte order mark
  const std::string& Source;
  std::vector<TMark>* Marks;
  TFormChildSpans* Children;
  TBinaryFormWriter W;
  std::string Bytes;
  std::u16string Units;
  bool Wide = false;
  // The style seen so far (see Style).
  bool SeenFloats = false;
  TFormTextStyle::TFloats Floats = TFormTextStyle::TFloats::Fixed18;
  bool SeenQuotes = false;
  TFormTextStyle::TQuotes Quotes = TFormTextStyle::TQuotes::Code;
  std::uint32_t Pieces = 0;
  std::uint32_t LongestUncut = 0;
};

}  // namespace

namespace {

// Runs 'read' over the text as UTF-8: text in another code page than UTF-8
// is converted before it is read.
template <typename F>
void ReadAsUTF8(std::string_view text, const std::string& encoding, const std::string& source,
                F&& read) {
  if (!encoding.empty() && !SameText(encoding, "UTF-8") && !SameText(encoding, "UTF8"))
    read(std::string_view(ConvertToUTF8(text, encoding, source)));
  else
    read(text);
}

}  // namespace

void ObjectTextToBinary(std::string_view text, const TTextReadOptions& options, TFormSink& output,
                        TFormTextStyle* style) {
  const std::string source = options.SourceName.empty() ? "form" : options.SourceName;
  ReadAsUTF8(text, options.Encoding, source, [&](std::string_view utf8) {
    TTextToBinary reader(utf8, source, nullptr);
    reader.RunInto(output);
    if (style)
      *style = reader.Style();
  });
}

std::string ObjectTextToBinary(std::string_view text, const TTextReadOptions& options,
                               TTextPositionMap* positions, TFormTextStyle* style,
                               TFormChildSpans* children) {
  const std::string source = options.SourceName.empty() ? "form" : options.SourceName;
  std::vector<TMark> marks;
  std::vector<TMark>* const recording = positions ? &marks : nullptr;
  // Form files hold an item every dozen bytes or so; room that stays unused
  // is never touched, so it costs address space, not memory.
  if (recording)
    marks.reserve(text.size() / 8 + 16);
  std::string binary;
  if (children)
    children->clear();
  ReadAsUTF8(text, options.Encoding, source, [&](std::string_view utf8) {
    // Offsets into converted text would not be the file's.
    const bool asRead = utf8.data() == text.data() && text.size() <= UINT32_MAX;
    TTextToBinary reader(utf8, source, recording, asRead ? children : nullptr);
    binary = reader.Run();
    if (style)
      *style = reader.Style();
  });
  if (children)
    children->shrink_to_fit();
  if (positions)
    *positions = TTextPositionMap(std::move(marks));
  return binary;
}

}  // namespace korvane
