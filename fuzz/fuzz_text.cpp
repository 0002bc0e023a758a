// The text-form reader on any bytes: it either converts or raises
// EReadError; anything else (a crash, a sanitizer report, another
// exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/streaming/FormStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    korvane::ObjectTextToBinary(text, korvane::TTextReadOptions{"fuzz.dfm", {}});
  } catch (const EReadError&) {
  }
  return 0;
}
