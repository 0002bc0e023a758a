// Binary form stream to text form, in the host's own text style: two spaces
// per level, strings cut into pieces (of 64 characters today), binary data
// as lines of 64 hex digits, every non-ASCII character as a #nnn code. The
// notation of floats, of quotes inside strings and the length of the pieces
// follow the TFormTextStyle asked for.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"
#include "platform/streaming/FormStreamPort.h"

namespace korvane {

using namespace formstream;

namespace {

constexpr std::size_t kBytesPerLine = 32;  // binary data: 64 hex digits a line

std::uint16_t LoadU16(const char* p) noexcept {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

bool IsIntegerType(TValueType t) noexcept {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}

class TBinaryToText {
 public:
  // With a sink, the text goes there in pieces; else Run returns it whole.
  TBinaryToText(std::string_view binary, const std::string& source, const TFormTextStyle& style,
                TFormSink* sink = nullptr)
      : R(binary, source),
        Style(style),
        PieceLength(style.PieceLength == 0 ? 1 : style.PieceLength),
        DoubledQuotes(style.Quotes == TFormTextStyle::TQuotes::Doubled) {
    if (sink)
      Out.SendTo(*sink, kSinkPiece);
    else
      Out.reserve(binary.size() * 2 + 64);  // text is about twice its stream
  }

  std::string Run() {
    Convert();
    return Out.Take();
  }

  void RunInto() {
    Convert();
    Out.Flush();
  }

 private:
  void Convert() {
    R.ReadSignature();
    Object(0, 1);
    if (!R.AtEnd())
      R.Error("expected the end of the stream after the root object");
  }

  void Indent(int level) { Out.append(static_cast<std::size_t>(level) * 2, ' '); }

  template <typename T>
  void AppendNumber(T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr);
  }

  void CheckDepth(int depth) const {
    if (depth > MaxFormNesting)
      R.Error("objects, lists and collections nest deeper than " + std::to_string(MaxFormNesting) +
              " levels");
  }

  void Object(int level, int depth) {
    CheckDepth(depth);
    const TComponentHeaderView h = R.ReadComponentHeaderView();
    Indent(level);
    // The text form has one word for the flags; 'inherited' wins, as in the
    // host's own writer (an inherited inline frame is found in the ancestor).
    if (h.Flags & ffInherited)
      Out.append("inherited ");
    else if (h.Flags & ffInline)
      Out.append("inline ");
    else
      Out.append("object ");
    if (!h.Name.empty()) {
      Out.append(h.Name);
      Out.append(": ");
    }
    Out.append(h.ClassName);
    if (h.Flags & ffChildPos) {
      Out.append(" [");
      AppendNumber(h.ChildPos);
      Out.push_back(']');
    }
    Out.push_back('\n');
    while (!R.EndOfList())
      Property(level + 1, depth);
    R.ReadListEnd();
    while (!R.EndOfList()) {
      Object(level + 1, depth + 1);
      Out.Pass();
    }
    R.ReadListEnd();
    Indent(level);
    Out.append("end\n");
  }

  void Property(int level, int depth) {
    const std::size_t at = R.Position();
    const std::string_view name = R.ReadStrView();
    // The text reader takes a name that starts with 'end', 'object', ... as
    // that word, so no part before the first dot may be one.
    const std::size_t head = QualifiedIdentHead(name);
    if (head == 0 || IsStructureKeyword(name.substr(0, head)))
      R.ErrorAt(at, "expected a property name");
    Indent(level);
    Out.append(name);
    Out.append(" = ");
    Value(level, depth);
    Out.push_back('\n');
    Out.Pass();
  }

  // A value that starts on a line indented 'level' deep.
  void Value(int level, int depth) {
    const std::size_t at = R.Position();
    const TValueType t = R.ReadValue();
    switch (t) {
      case TValueType::vaNull:
        Out.append("Null");
        return;
      case TValueType::vaFalse:
        Out.append("False");
        return;
      case TValueType::vaTrue:
        Out.append("True");
        return;
      case TValueType::vaNil:
        Out.append("nil");
        return;
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        AppendNumber(R.ReadIntegerPayload(t));
        return;
      case TValueType::vaExtended:
        Extended(at);
        return;
      case TValueType::vaSingle: {
        const auto f = static_cast<float>(R.ReadFloatPayload(t));
        if (!std::isfinite(f))
          R.ErrorAt(at, "a single float that is not a finite number has no text form");
        AppendNumber(f);
        Out.push_back('s');
        return;
      }
      case TValueType::vaCurrency:
        // The text holds the stored 64-bit value, the amount times 10000.
        AppendNumber(R.ReadIntegerPayload(TValueType::vaInt64));
        Out.push_back('c');
        return;
      case TValueType::vaDate: {
        const auto d = static_cast<double>(R.ReadFloatPayload(t));
        if (!std::isfinite(d))
          R.ErrorAt(at, "a date that is not a finite number has no text form");
        AppendNumber(d);
        Out.push_back('d');
        return;
      }
      case TValueType::vaIdent: {
        const std::string_view id = R.ReadStrView();
        if (!IsQualifiedIdent(id))
          R.ErrorAt(at + 1, "expected an identifier");
        Out.append(id);
        return;
      }
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaWString:
      case TValueType::vaUTF8String:
        String(t, at, level);
        return;
      case TValueType::vaSet: {
        Out.push_back('[');
        bool first = true;
        for (;;) {
          const std::size_t elementAt = R.Position();
          const std::string_view e = R.ReadStrView();
          if (e.empty())
            break;
          if (!IsValidIdent(e))
            R.ErrorAt(elementAt, "expected the name of a set element");
          if (!first)
            Out.append(", ");
          Out.append(e);
          first = false;
        }
        Out.push_back(']');
        return;
      }
      case TValueType::vaList:
        CheckDepth(depth + 1);
        Out.push_back('(');
        while (!R.EndOfList()) {
          Out.push_back('\n');
          Indent(level + 1);
          Value(level + 1, depth + 1);
        }
        R.ReadListEnd();
        Out.push_back(')');
        return;
      case TValueType::vaCollection:
        CheckDepth(depth + 1);
        Collection(level, depth + 1);
        return;
      case TValueType::vaBinary:
        Binary(level);
        return;
    }
  }

  void Collection(int level, int depth) {
    if (R.EndOfList()) {
      R.ReadListEnd();
      Out.append("<>");
      return;
    }
    Out.append("<\n");
    for (;;) {
      Indent(level + 1);
      Out.append("item");
      if (IsIntegerType(R.NextValue())) {
        Out.append(" [");
        AppendNumber(R.ReadInteger());
        Out.push_back(']');
      }
      Out.push_back('\n');
      const std::size_t listAt = R.Position();
      if (R.ReadValue() != TValueType::vaList)
        R.ErrorAt(listAt, "expected the property list of a collection item");
      while (!R.EndOfList())
        Property(level + 2, depth);
      R.ReadListEnd();
      Indent(level + 1);
      Out.append("end");
      if (R.EndOfList())
        break;
      Out.push_back('\n');
    }
    R.ReadListEnd();
    Out.push_back('>');
  }

  void Binary(int level) {
    static const char digits[] = "0123456789ABCDEF";
    const std::size_t count = R.ReadCount(1);
    const std::string_view bytes = R.ReadBytes(count);
    Out.push_back('{');
    for (std::size_t i = 0; i < count; i += kBytesPerLine) {
      Out.push_back('\n');
      Indent(level + 1);
      const std::size_t end = std::min(count, i + kBytesPerLine);
      for (std::size_t j = i; j < end; ++j) {
        const auto b = static_cast<unsigned char>(bytes[j]);
        Out.push_back(digits[b >> 4]);
        Out.push_back(digits[b & 15]);
      }
    }
    Out.push_back('}');
  }

  // Extended values in the style's notation.
  void Extended(std::size_t at) {
    const std::string_view raw = R.ReadBytes(10);
    unsigned char bits[10];
    std::memcpy(bits, raw.data(), 10);
    if (!ExtendedIsFinite(bits))
      R.ErrorAt(at, "a float that is not a finite number has no text form");
    char buf[kFloatText];
    Out.append(buf, FloatText(DecodeExtended(bits), Style.Floats, true, buf));
  }

 public:
  static constexpr std::size_t kFloatText = 128;

  // A finite value in the notation asked for (18 digits after the point, or
  // 15 significant ones) when that reads back as the same value or exact is
  // false, else with the fewest significant digits that do; returns the
  // length written to out.
  static std::size_t FloatText(long double v, TFormTextStyle::TFloats notation, bool exact,
                               char (&out)[kFloatText]) {
    // Compare in the canonical encoding: an unnormal (integer bit clear)
    // reads as its value and is written back normalised.
    unsigned char bits[10];
    EncodeExtended(v, bits);
    char* const buf = out;
    const bool styled = notation == TFormTextStyle::TFloats::Significant15
                            ? Significant15(v, buf)
                            : std::fabs(v) < 1e15L && FixedEighteen(v, buf);
    if (styled && (!exact || ReadsBackAs(buf, buf + std::strlen(buf), bits)))
      return std::strlen(buf);
    const auto r = std::to_chars(buf, buf + kFloatText - 3, v);
    bool isFloat = false;
    for (char* p = buf; p != r.ptr; ++p) {
      if (*p == 'e') {
        *p = 'E';
        isFloat = true;
      } else if (*p == '.') {
        isFloat = true;
      }
    }
    char* end = r.ptr;
    if (!isFloat) {
      *end++ = '.';
      *end++ = '0';
    }
    return static_cast<std::size_t>(end - buf);
  }

 private:
  // 18 significant digits, shown with 18 digits after the point (zeros
  // padding the digits the value does not have), as the host writes floats.
  static bool FixedEighteen(long double v, char* out) {
    char sci[64];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 17);
    if (r.ec != std::errc())
      return false;
    *r.ptr = '\0';
    const char* p = sci;
    std::string digits;
    bool negative = false;
    if (*p == '-') {
      negative = true;
      ++p;
    }
    for (; *p && *p != 'e'; ++p) {
      if (*p != '.')
        digits.push_back(*p);
    }
    if (*p != 'e')
      return false;
    const int exponent = std::atoi(p + 1);
    char* o = out;
    if (negative)
      *o++ = '-';
    if (exponent < -1) {
      // Smaller than 0.1: eighteen decimals hold fewer than 18 significant digits.
      const auto f = std::to_chars(o, out + 100, v < 0 ? -v : v, std::chars_format::fixed, 18);
      if (f.ec != std::errc())
        return false;
      *f.ptr = '\0';
      return true;
    }
    const std::size_t intDigits = static_cast<std::size_t>(exponent + 1);  // 0 for 0.1 .. 1
    if (intDigits == 0)
      *o++ = '0';
    for (std::size_t i = 0; i < intDigits; ++i)
      *o++ = digits[i];
    *o++ = '.';
    for (std::size_t i = intDigits; i < intDigits + 18; ++i)
      *o++ = i < digits.size() ? digits[i] : '0';
    *o = '\0';
    return true;
  }

  // At most 15 significant digits without trailing zeros, a float keeping
  // one digit after the point ("100.0") so that it does not read back as an
  // integer; from 1E15 up and below 1E-5 with an exponent ("1.5E+300").
  static bool Significant15(long double v, char* out) {
    char sci[64];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14);
    if (r.ec != std::errc())
      return false;
    *r.ptr = '\0';
    const char* p = sci;
    char* o = out;
    if (*p == '-') {
      *o++ = '-';
      ++p;
    }
    char digits[20];
    std::size_t count = 0;
    for (; *p && *p != 'e'; ++p) {
      if (*p != '.')
        digits[count++] = *p;
    }
    if (*p != 'e')
      return false;
    const int exponent = std::atoi(p + 1);
    while (count > 1 && digits[count - 1] == '0')
      --count;
    if (exponent >= 15 || exponent < -5) {
      *o++ = digits[0];
      if (count > 1) {
        *o++ = '.';
        for (std::size_t i = 1; i < count; ++i)
          *o++ = digits[i];
      }
      *o++ = 'E';
      for (++p; *p; ++p)
        *o++ = *p;
      *o = '\0';
      return true;
    }
    if (exponent < 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = -1; i > exponent; --i)
        *o++ = '0';
      for (std::size_t i = 0; i < count; ++i)
        *o++ = digits[i];
      *o = '\0';
      return true;
    }
    const auto intDigits = static_cast<std::size_t>(exponent + 1);
    for (std::size_t i = 0; i < intDigits; ++i)
      *o++ = i < count ? digits[i] : '0';
    *o++ = '.';
    if (count <= intDigits)
      *o++ = '0';
    for (std::size_t i = intDigits; i < count; ++i)
      *o++ = digits[i];
    *o = '\0';
    return true;
  }

  static bool ReadsBackAs(char* first, char* last, const unsigned char bits[10]) {
    *last = '\0';
    const long double back = port::StrToExtendedC(first, nullptr);
    unsigned char again[10];
    EncodeExtended(back, again);
    return std::memcmp(again, bits, 10) == 0;
  }

  // Strings: runs of printable ASCII in quotes, everything else as #nnn
  // codes, a quote as #39 or doubled as the style says; pieces of
  // PieceLength characters joined by ' +'. A string longer than one piece
  // starts on the next line.
  void String(TValueType t, std::size_t at, int level) {
    const std::string_view s = R.ReadStringBytes(t);
    switch (t) {
      case TValueType::vaString:
      case TValueType::vaLString:
        if (s.size() <= PieceLength && IsPlainText(s)) {  // the common case, in one piece
          Out.push_back('\'');
          Out.append(s);
          Out.push_back('\'');
          return;
        }
        Quote(
            s.size(),
            [&](std::size_t i) { return Cp1252ToUnicode(static_cast<unsigned char>(s[i])); },
            [&](std::size_t from, std::size_t to) { Out.append(s.substr(from, to - from)); },
            level);
        return;
      case TValueType::vaWString:
        Quote(
            s.size() / 2,
            [&](std::size_t i) { return static_cast<char16_t>(LoadU16(s.data() + 2 * i)); },
            [&](std::size_t from, std::size_t to) {
              for (std::size_t i = from; i < to; ++i)
                Out.push_back(s[2 * i]);
            },
            level);
        return;
      default: {
        Units.clear();
        for (std::size_t p = 0; p < s.size();) {
          const std::size_t before = p;
          const std::int32_t cp = DecodeUTF8(s, p);
          if (cp < 0)
            R.ErrorAt(R.Position() - s.size() + before,
                      "invalid UTF-8 in the UTF-8 string at byte " + std::to_string(at));
          if (cp >= 0x10000) {
            Units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            Units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
          } else {
            Units.push_back(static_cast<char16_t>(cp));
          }
        }
        Quote(
            Units.size(), [&](std::size_t i) { return Units[i]; },
            [&](std::size_t from, std::size_t to) {
              for (std::size_t i = from; i < to; ++i)
                Out.push_back(static_cast<char>(Units[i]));
            },
            level);
        return;
      }
    }
  }

  static bool IsPlainText(std::string_view s) noexcept {
    if (s.empty())
      return false;
    for (const char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < ' ' || c >= 0x7F || c == '\'')
        return false;
    }
    return true;
  }

  template <typename Unit, typename AppendRun>
  void Quote(std::size_t length, Unit unit, AppendRun appendRun, int level) {
    if (length == 0) {
      Out.append("''");
      return;
    }
    const bool doubled = DoubledQuotes;
    auto printable = [doubled](char16_t c) {
      return c >= ' ' && c < 0x7F && (c != '\'' || doubled);
    };
    // As the host writes it, also as a list item: the item's own line then
    // holds only its indentation.
    if (length > PieceLength) {
      Out.push_back('\n');
      Indent(level + 1);
    }
    std::size_t i = 0;
    std::size_t pieceStart = 0;
    while (i < length) {
      bool lineBreak = false;
      const char16_t c = unit(i);
      if (printable(c)) {
        const std::size_t j = i;
        do {
          ++i;
        } while (i < length && i - pieceStart < PieceLength && printable(unit(i)));
        lineBreak = i - pieceStart >= PieceLength;
        Out.push_back('\'');
        if (doubled) {
          for (std::size_t k = j; k < i; ++k) {
            const auto ch = static_cast<char>(unit(k));
            Out.push_back(ch);
            if (ch == '\'')
              Out.push_back(ch);
          }
        } else {
          appendRun(j, i);
        }
        Out.push_back('\'');
      } else {
        Out.push_back('#');
        AppendNumber(static_cast<unsigned>(c));
        ++i;
        lineBreak = i - pieceStart >= PieceLength;
      }
      if (lineBreak && i < length) {
        Out.append(" +\n");
        Indent(level + 1);
        pieceStart = i;
      }
    }
  }

  TBinaryFormReader R;
  const TFormTextStyle Style;
  const std::size_t PieceLength;
  const bool DoubledQuotes;
  TOutBuffer Out;
  std::u16string Units;
};

}  // namespace

std::string ObjectBinaryToText(std::string_view binary, const std::string& sourceName,
                               const TFormTextStyle& style) {
  return TBinaryToText(binary, sourceName.empty() ? "form" : sourceName, style).Run();
}

void ObjectBinaryToText(std::string_view binary, const std::string& sourceName,
                        const TFormTextStyle& style, TFormSink& output) {
  TBinaryToText(binary, sourceName.empty() ? "form" : sourceName, style, &output).RunInto();
}

std::string FormFloatText(long double Value, TFormTextStyle::TFloats Notation, bool Exact) {
  if (!std::isfinite(Value))
    throw EConvertError("A float that is not a finite number has no text form");
  char buf[TBinaryToText::kFloatText];
  return std::string(buf, TBinaryToText::FloatText(Value, Notation, Exact, buf));
}

}  // namespace korvane
