// The form-stream units' system calls on Windows: numbers through the C
// run-time's locale objects (its own names for the per-call locale); the
// system is given no hint for large buffers.
#include "platform/streaming/FormStreamPort.h"

#include <locale.h>
#include <stdlib.h>

namespace korvane::port {

namespace {

_locale_t CLocale() {
  static const _locale_t loc = _create_locale(LC_ALL, "C");
  return loc;
}

}  // namespace

// The system's library has no float or extended version with a locale. A
// float is read as a double first (rounded twice, which the short decimal
// texts of form files do not notice); an extended value by the tool chain's
// own reader, whose decimal point is the C library's, which the class
// library never changes.
float StrToFloatC(const char* Text, char** End) noexcept {
  return static_cast<float>(_strtod_l(Text, End, CLocale()));
}

double StrToDoubleC(const char* Text, char** End) noexcept {
  return _strtod_l(Text, End, CLocale());
}

long double StrToExtendedC(const char* Text, char** End) noexcept {
  return __mingw_strtold(Text, End);
}

void AdviseLargeBuffer(void* /*Data*/, std::size_t /*Size*/) noexcept {}

}  // namespace korvane::port
