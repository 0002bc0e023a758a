// The numbers of the text form, read in the C locale whatever the process's
// locale is.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"
#include "platform/streaming/FormStreamPort.h"

namespace korvane {

namespace formstream {

// The C conversion functions need NUL-terminated text, which a string_view does not promise, so
// the text is copied to a stack buffer first. Text over kMaxNumberText gives nullopt; ParseFloat
// tests that length beforehand to report it apart from a range error.
template <typename T>
std::optional<T> ConvertFormFloat(std::string_view text) {
  char buf[kMaxNumberText + 1];
  if (text.size() > kMaxNumberText)
    return std::nullopt;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  char* end = nullptr;
  errno = 0;
  T v;
  if constexpr (std::is_same_v<T, float>)
    v = port::StrToFloatC(buf, &end);
  else if constexpr (std::is_same_v<T, double>)
    v = port::StrToDoubleC(buf, &end);
  else
    v = port::StrToExtendedC(buf, &end);
  // Tells a written zero from underflow: in 0e5 the first nonzero digit follows the e, so 0 is
  // right, while 1e-9999 also converts to 0 but is refused.
  const bool allDigitsZero = text.find_first_of("123456789") == std::string_view::npos ||
                             text.find_first_of("123456789") > text.find_first_of("eE");
  if (end != buf + text.size() || std::isinf(v) || (v == 0 && !allDigitsZero))
    return std::nullopt;
  return v;
}

// The template is defined in this .cpp, so each type other units convert to needs an instantiation
// here.
template std::optional<float> ConvertFormFloat<float>(std::string_view);
template std::optional<double> ConvertFormFloat<double>(std::string_view);
template std::optional<long double> ConvertFormFloat<long double>(std::string_view);

}  // namespace formstream

// Checks the grammar before converting, because strtold by itself also takes leading blanks, inf,
// nan and hex.
std::optional<long double> ReadFormFloat(std::string_view Text) {
  // The decimal numbers of the text form: -? digits (. digits*)? (E [+-]? digits)?
  std::size_t p = 0;
  const auto digits = [&] {
    const std::size_t from = p;
    while (p < Text.size() && (Text[p] >= '0' && Text[p] <= '9'))
      ++p;
    return p > from;
  };
  if (p < Text.size() && Text[p] == '-')
    ++p;
  if (!digits())
    return std::nullopt;
  if (p < Text.size() && Text[p] == '.') {
    ++p;
    // No digit is required here: 5. passes, while .5 has already failed above.
    digits();
  }
  if (p < Text.size() && (Text[p] == 'e' || Text[p] == 'E')) {
    ++p;
    if (p < Text.size() && (Text[p] == '+' || Text[p] == '-'))
      ++p;
    if (!digits())
      return std::nullopt;
  }
  if (p != Text.size())
    return std::nullopt;
  return formstream::ConvertFormFloat<long double>(Text);
}

}  // namespace korvane
