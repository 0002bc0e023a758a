// What SysUtils asks of the system it runs on (platform/posix/ and
// platform/win32/ each define it; the build picks one).
#pragma once

#include <optional>
#include <string>

namespace korvane::port {

// The string Identifier of the string table that the system keeps for the
// module holding the class library, as UTF-8, or nothing when the module
// has no such string (or the system keeps no tables: on POSIX systems a
// module registers its table at start-up, platform/core/SysInit.h). Asked
// by LoadStr before the registered tables.
std::optional<std::string> ModuleString(int Identifier);

}  // namespace korvane::port
