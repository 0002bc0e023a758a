// The alias-file reader on any bytes: it either gives the aliases or
// raises EAliasFileError naming the file and line; anything else (a crash,
// a sanitizer report, another exception) is a fault. Links the data layer
// alone: no engine is needed to read an alias file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/data/DBAliases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)korvane::ReadAliasText(text, "/fuzz/aliases.ini");
  } catch (const EAliasFileError&) {
  }
  return 0;
}
