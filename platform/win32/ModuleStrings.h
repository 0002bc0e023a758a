// The string table of the module that holds the class library, read with
// the system's LoadString, for LoadStr in a Windows build. Depends on no
// other unit, so that SysUtils, the lowest, may use it.
#pragma once

#include <optional>
#include <string>

namespace korvane::win32 {

// The module (its HMODULE) whose resources the class library reads: the
// one its own code is in, the package module for the package's build.
void* PlatformModule() noexcept;

// The string Identifier of the module's string table as UTF-8, or nothing
// when the table has no such string or it is empty.
std::optional<std::string> LoadModuleString(int Identifier);

}  // namespace korvane::win32
