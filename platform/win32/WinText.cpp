/*
 * Converts text with two calls to the system converter, the first measuring the result and the
 * second filling a string of that size, and turns error codes into UTF-8 text by narrowing the
 * system's wide message.
 */
#include "platform/win32/WinText.h"

#include <windows.h>

namespace korvane::win32 {

std::wstring Widen(std::string_view Text) {
  if (Text.empty())
    return {};
  const int size = static_cast<int>(Text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view Text) {
  if (Text.empty())
    return {};
  const int size = static_cast<int>(Text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemErrorText(unsigned long Error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so the text is copied out before LocalFree releases it. On
  // failure buffer stays null and text empty, which leads to the numbered form, as in "system
  // error 5".
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, Error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer ? std::wstring_view(buffer, n) : std::wstring_view());
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty())
    return "system error " + std::to_string(Error);
  return Narrow(text);
}

}  // namespace korvane::win32
