// Text at the boundary of the Windows system's wide-character functions:
// the class library's 8-bit strings are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korvane::win32 {

// UTF-8 to UTF-16 and back; bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view Text);
std::string Narrow(std::wstring_view Text);

// The system's message for an error code (GetLastError), without the
// trailing line break.
std::string SystemErrorText(unsigned long Error);

}  // namespace korvane::win32
