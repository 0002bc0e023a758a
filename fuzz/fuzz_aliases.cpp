// The alias-file reader on any bytes, and the location of each server
// alias it gives (the connection-string parser on what the file holds):
// the file either reads or raises EAliasFileError naming the file and
// line, a server alias either gives its location or an EDatabaseError;
// anything else (a crash, a sanitizer report, another exception) is a
// fault. Links the data layer alone: no engine is needed for either.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/data/DBAliases.h"
#include "platform/data/DBEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<korvane::TAlias> aliases;
  try {
    aliases = korvane::ReadAliasText(text, "/fuzz/aliases.ini");
  } catch (const EAliasFileError&) {
    return 0;
  }
  for (const korvane::TAlias& alias : aliases) {
    if (alias.Driver != korvane::kDriverPostgreSQL)
      continue;
    korvane::TServerParams params = alias.Settings;
    if (!alias.Path.empty())
      params.insert(params.begin(), {"path", alias.Path});
    try {
      (void)korvane::ServerLocation(params);
    } catch (const EDatabaseError&) {
    }
  }
  return 0;
}
