// The per-call C locale that the form-file code parses and writes numbers
// in (locale_t, newlocale, strto*_l), on Windows, which has its own names for
// it. Included by those units in a Windows build in place of <locale.h>.
#pragma once

#include <locale.h>
#include <stdlib.h>

using locale_t = _locale_t;
inline constexpr int LC_ALL_MASK = LC_ALL;

inline locale_t newlocale(int Category, const char* Name, locale_t /*Base*/) {
  return _create_locale(Category, Name);
}
inline double strtod_l(const char* Text, char** End, locale_t Locale) {
  return _strtod_l(Text, End, Locale);
}
// The system's library has no float or extended version with a locale. A
// float is read as a double first (rounded twice, which the short decimal
// texts of form files do not notice); an extended value by the tool chain's
// own reader, whose decimal point is the C library's, which the class
// library never changes.
inline float strtof_l(const char* Text, char** End, locale_t Locale) {
  return static_cast<float>(_strtod_l(Text, End, Locale));
}
inline long double strtold_l(const char* Text, char** End, locale_t /*Locale*/) {
  return __mingw_strtold(Text, End);
}
