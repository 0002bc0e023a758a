// The value codecs of form files: the 10-byte extended float, and the
// character encodings strings are stored in (code page 1252, UTF-16, UTF-8).
// The binary reader and writer and the text converters share them.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/streaming/FormStreamDetail.h"

namespace korvane::formstream {

// Writes the sign, the exponent biased by 16383 and a 64-bit mantissa with its integer bit
// explicit, low byte first. Zero skips all three branches, so -0.0 differs from 0.0 only in the
// sign bit. The text converter compares these encodings to tell whether a float's text reads back
// as the same value.
void EncodeExtended(long double v, unsigned char out[10]) noexcept {
  std::uint64_t mantissa = 0;
  unsigned exponent = 0;
  const bool negative = std::signbit(v);
  if (std::isnan(v)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(v)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (v != 0) {
    int e = 0;
    // For 1.0, frexp gives m = 0.5 and e = 1, so the mantissa is 2^63 and the biased exponent
    // 16383. As m stays below 1, the scaled value fits 64 bits.
    const long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    int biased = e - 1 + 16383;
    if (biased <= 0) {  // denormal: the integer bit moves right
      const int shift = 1 - biased;
      // Shifting a 64-bit value by 64 or more is undefined, so values that small become zero
      // explicitly.
      mantissa = shift >= 64 ? 0 : mantissa >> shift;
      biased = 0;
    }
    exponent = static_cast<unsigned>(biased);
  }
  for (int i = 0; i < 8; ++i)
    out[i] = static_cast<unsigned char>(mantissa >> (8 * i));
  const unsigned top = exponent | (negative ? 0x8000u : 0u);
  out[8] = static_cast<unsigned char>(top);
  out[9] = static_cast<unsigned char>(top >> 8);
}

// The value is mantissa * 2^(exponent - 16383 - 63): exponent 16383 with mantissa 2^63 gives 1.0.
long double DecodeExtended(const unsigned char in[10]) noexcept {
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i)
    mantissa |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  const unsigned top = in[8] | (static_cast<unsigned>(in[9]) << 8);
  const int exponent = static_cast<int>(top & 0x7FFF);
  const bool negative = (top & 0x8000) != 0;
  long double v;
  if (exponent == 0x7FFF) {
    // The shift drops the integer bit, so infinity is recognised whether or not that bit is set;
    // any other mantissa bit makes a NaN.
    v = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                             : std::numeric_limits<long double>::quiet_NaN();
  } else {
    // The integer bit is explicit, so denormals (exponent 0) and unnormals
    // read as what their bits say.
    v = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  return negative ? -v : v;
}

// Looks at the exponent bits alone, so infinities and NaNs are told apart from numbers without
// decoding.
bool ExtendedIsFinite(const unsigned char in[10]) noexcept {
  return ((in[8] | (static_cast<unsigned>(in[9]) << 8)) & 0x7FFF) != 0x7FFF;
}

char16_t Cp1252ToUnicode(unsigned char c) noexcept {
  static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F need the table (0x80 gives 0x20AC); other bytes equal their code point.
  if (c >= 0x80 && c < 0xA0)
    return high[c - 0x80];
  return c;
}

// Does not check cp: callers pass no surrogates and nothing above 0x10FFFF. 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUTF16AsUTF8(std::string& out, const char16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUTF8(out,
                 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate without its partner, also a high one at the very end, becomes U+FFFD, so the
      // original unit cannot be recovered from the output.
      AppendUTF8(out, 0xFFFD);
    } else {
      AppendUTF8(out, u);
    }
  }
}

}  // namespace korvane::formstream
