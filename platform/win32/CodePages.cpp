// Code-page conversion of text form files on Windows, with the system's
// converters instead of iconv. Names: UTF-8, UTF-16LE/BE, windows-NNNN and
// cpNNNN, ISO-8859-N, and a bare code page number.
#include <windows.h>

#include <cctype>
#include <charconv>
#include <string>

#include "platform/streaming/FormStream.h"

namespace korvane {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for a negative argument other than EOF, so a byte above 127 passes
  // through unsigned char first.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The digits must fill the whole string: "1252" gives 1252, while "1252x", an empty string or a
// number too large for unsigned gives false. Since "12x" still stores 12 in out, out counts only
// after true.
bool Number(std::string_view s, unsigned& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// The system's code page of an encoding name, or 0.
unsigned CodePageOf(const std::string& encoding) {
  const std::string name = Lower(encoding);
  unsigned n = 0;
  if (name == "utf-8" || name == "utf8")
    return CP_UTF8;
  // A bare "utf-16" means little-endian here; no byte order mark is consulted.
  if (name == "utf-16le" || name == "utf-16")
    return 1200;
  if (name == "utf-16be")
    return 1201;
  // "cp1252" and "windows-1252" both give 1252. A prefix followed by anything but a number falls
  // through to the later tests and ends as 0.
  for (const std::string_view prefix : {"windows-", "cp", "ibm"}) {
    if (name.starts_with(prefix) && Number(std::string_view(name).substr(prefix.size()), n))
      return n;
  }
  // The system numbers these pages from 28591, so iso-8859-15 becomes 28605. Whether such a page
  // is installed is left to GetCPInfoExW in the caller.
  if (name.starts_with("iso-8859-") && Number(std::string_view(name).substr(9), n) && n >= 1 &&
      n <= 15)
    return 28590 + n;
  if (name == "latin1" || name == "iso8859-1")
    return 28591;
  if (Number(name, n))
    return n;
  return 0;
}

// The bytes 20 AC become 0x20AC. A last odd byte would be dropped silently, so ConvertToUTF8
// refuses odd lengths beforehand.
std::wstring Utf16BE(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]) << 8 |
                                static_cast<unsigned char>(text[i + 1]));
  return out;
}

}  // namespace

std::string ConvertToUTF8(std::string_view text, const std::string& encoding,
                          const std::string& sourceName) {
  const unsigned codePage = CodePageOf(encoding);
  CPINFOEXW info{};
  // 1200 and 1201 skip the system query because MultiByteToWideChar does not convert them; they
  // are decoded by hand below.
  if (codePage == 0 || (codePage != 1200 && codePage != 1201 && !GetCPInfoExW(codePage, 0, &info)))
    throw EReadError(sourceName + ": unknown encoding '" + encoding + "'");
  std::wstring wide;
  if (codePage == 1200 || codePage == 1201) {
    if (text.size() % 2 != 0)
      throw EReadError(sourceName + ": the file ends inside a character of the encoding " +
                       encoding);
    if (codePage == 1201) {
      wide = Utf16BE(text);
    } else {
      wide.resize(text.size() / 2);
      for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[2 * i]) |
                                       static_cast<unsigned char>(text[2 * i + 1]) << 8);
    }
  } else if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    // The call without a buffer only counts the UTF-16 units; the second call, with the same flags
    // and length, fills exactly that many.
    const int n =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
      throw EReadError(sourceName + ": the file holds a byte that is no character of the " +
                       "encoding " + encoding);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  }
  // WideCharToMultiByte fails for a length of 0, so without this return an empty file would be
  // reported as invalid.
  if (wide.empty())
    return {};
  const int wideSize = static_cast<int>(wide.size());
  // Unpaired surrogates, which the UTF-16 branches copy unchecked, are caught here by
  // WC_ERR_INVALID_CHARS.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wideSize, nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0)
    throw EReadError(sourceName + ": the file holds a character that is not valid in the " +
                     "encoding " + encoding);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wideSize, out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace korvane
