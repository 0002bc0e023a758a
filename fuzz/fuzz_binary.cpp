// The binary-stream reader on any bytes: the converter to text, and the
// reader's own value skipping. Either succeeds or raises EReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/streaming/FormStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view binary(reinterpret_cast<const char*>(data), size);
  try {
    korvane::ObjectBinaryToText(binary, "fuzz.dfm");
  } catch (const EReadError&) {
  }
  try {
    korvane::TBinaryFormReader reader(binary, "fuzz.dfm");
    while (!reader.AtEnd())
      reader.SkipValue();
  } catch (const EReadError&) {
  }
  return 0;
}
