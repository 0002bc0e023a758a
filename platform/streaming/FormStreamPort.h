// What the form-stream units ask of the system they run on
// (platform/posix/ and platform/win32/ each define it; the build picks one).
// The code-page conversion of text form files is ConvertToUTF8
// (FormStream.h), defined the same way.
#pragma once

#include <cstddef>

namespace korvane::port {

// strtof, strtod and strtold in the C locale, whatever the process's locale
// is: form files write numbers with a decimal point. Text is NUL-terminated;
// End as for the standard functions.
float StrToFloatC(const char* Text, char** End) noexcept;
double StrToDoubleC(const char* Text, char** End) noexcept;
long double StrToExtendedC(const char* Text, char** End) noexcept;

// Room for a large output that will be written from start to end: asks the
// system for large pages, so that filling it takes a few hundred page faults
// instead of one per 4 KB. Only a hint; does nothing for small buffers, or
// where the system has no such hint.
void AdviseLargeBuffer(void* Data, std::size_t Size) noexcept;

}  // namespace korvane::port
