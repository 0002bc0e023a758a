// Checks shared by the fuzz targets of the file controls.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace korvane::fuzz {

// Text as the controls show it: well-formed UTF-8 without C0 control
// characters or DEL (DisplayPath's promise); aborts otherwise.
inline void CheckShown(std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x20 || c == 0x7F)
      std::abort();
    std::size_t n = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > Text.size())
      std::abort();
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80)
        std::abort();
    }
    i += n;
  }
}

}  // namespace korvane::fuzz
