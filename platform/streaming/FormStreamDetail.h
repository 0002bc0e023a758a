// Internals shared by the form-stream readers, writers and converters. Not
// part of the platform's interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamBuffer.h"

namespace korvane::formstream {

// Character classes by table: the readers test every byte of a name.
struct TIdentClasses {
  static constexpr unsigned char Start = 1;
  static constexpr unsigned char Char = 2;
  unsigned char Of[256] = {};
  constexpr TIdentClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      Of[c] = static_cast<unsigned char>((start ? Start | Char : 0) |
                                         (c >= '0' && c <= '9' ? Char : 0));
    }
  }
};
inline constexpr TIdentClasses kIdentClasses{};

inline bool IsIdentStart(unsigned char c) noexcept {
  return (kIdentClasses.Of[c] & TIdentClasses::Start) != 0;
}
inline bool IsIdentChar(unsigned char c) noexcept {
  return (kIdentClasses.Of[c] & TIdentClasses::Char) != 0;
}

// An identifier, or identifiers joined by single dots ("Form1.PopupMenu1").
bool IsQualifiedIdent(std::string_view s) noexcept;
// The length of the first part of such a name; 0 when s is none.
std::size_t QualifiedIdentHead(std::string_view s) noexcept;

// The words that structure the text form; a property may not be named so.
bool IsStructureKeyword(std::string_view s) noexcept;

// A readable name of a value type for messages ("a wide string").
const char* ValueTypeName(std::uint8_t type) noexcept;

// The 10-byte extended value: 64-bit mantissa with explicit integer bit, then
// sign and 15-bit exponent, little-endian. Done by hand so that it does not
// depend on the compiler's long double.
void EncodeExtended(long double v, unsigned char out[10]) noexcept;
long double DecodeExtended(const unsigned char in[10]) noexcept;
// False for infinities and NaNs, which the text form cannot hold.
bool ExtendedIsFinite(const unsigned char in[10]) noexcept;

// Code points of the 8-bit strings of the format, which older writers stored
// in the Western code page 1252. The five unassigned bytes map to the C1
// controls of the same number, as the host's own conversion does, so the
// mapping is one-to-one.
char16_t Cp1252ToUnicode(unsigned char c) noexcept;

void AppendUTF8(std::string& out, char32_t cp);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUTF16AsUTF8(std::string& out, const char16_t* units, std::size_t count);

// The longest number the text form reads.
inline constexpr std::size_t kMaxNumberText = 511;

// The digits of a number of the text form as T (float, double or long
// double), correctly rounded to it (an extended value is not rounded to a
// double first), in the C locale. Subnormal results are kept; nothing for a
// number beyond the type's range or longer than kMaxNumberText.
template <typename T>
std::optional<T> ConvertFormFloat(std::string_view text);

// Two hex digits of a byte, for messages ("0xC3").
inline std::string Hex2(unsigned v) {
  const char* digits = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

// Places in a text form (UTF-8): lines end at LF, CR LF or a lone CR,
// columns count characters, and both count from 1 after a byte order mark.
struct TTextPlace {
  std::size_t Line = 1;
  std::size_t Column = 1;
};
// The place of the character at 'at' of 'text'.
TTextPlace TextPlaceOf(std::string_view text, std::size_t at) noexcept;

// Turns the marks of a text form read into the binary stream, each with its
// text offset split in two halves (low in Line, high in Column), into lines
// and columns as TextPlaceOf counts them, in one sweep: the marks follow the
// text forwards, except that a component's name, written after its class,
// stands before it in the text. 'base' is where the text starts after a
// byte order mark.
void ResolveTextMarks(std::string_view text, std::size_t base,
                      std::vector<TTextPositionMap::TEntry>& marks) noexcept;

}  // namespace korvane::formstream
