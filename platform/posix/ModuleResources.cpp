// POSIX systems keep no resources for a module: a module's resources and
// string table are registered with the class library by its start-up unit
// (platform/posix/SysInit.cpp), so the system has nothing to add.
#include "platform/core/ResourcesPort.h"
#include "platform/core/SysUtilsPort.h"

namespace korvane::port {

std::optional<std::string> ModuleString(int /*Identifier*/) {
  return std::nullopt;
}

std::optional<std::string_view> ModuleResource(TResourceType /*Type*/,
                                               const TResourceName& /*Name*/,
                                               TLangId /*Language*/) {
  return std::nullopt;
}

}  // namespace korvane::port
