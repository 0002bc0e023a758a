// The form-stream units' system calls on POSIX systems: numbers through the
// C library's per-call locale, large buffers advised with madvise.
#include "platform/streaming/FormStreamPort.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <cstdint>

namespace korvane::port {

namespace {

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

float StrToFloatC(const char* Text, char** End) noexcept {
  return strtof_l(Text, End, CLocale());
}

double StrToDoubleC(const char* Text, char** End) noexcept {
  return strtod_l(Text, End, CLocale());
}

long double StrToExtendedC(const char* Text, char** End) noexcept {
  return strtold_l(Text, End, CLocale());
}

void AdviseLargeBuffer(void* Data, std::size_t Size) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (Size < 4 * huge)
    return;
  // Only whole large pages inside the buffer: the advice is per page.
  const auto first = (reinterpret_cast<std::uintptr_t>(Data) + huge - 1) & ~(huge - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(Data) + Size) & ~(huge - 1);
  if (last > first)
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)Data;
  (void)Size;
#endif
}

}  // namespace korvane::port
