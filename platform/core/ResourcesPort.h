// What Resources asks of the system it runs on (platform/posix/ and
// platform/win32/ each define it; the build picks one).
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/Resources.h"

namespace korvane::port {

// The bytes of a resource that the system keeps for the module holding the
// class library (valid while the module is loaded), with the registry's
// choice of language: the one asked for, then neutral, then the lowest.
// Nothing when the module has no such resource, or the system keeps none
// (POSIX systems: a module registers its resources at start-up,
// platform/core/SysInit.h). Asked by FindResource before the registry.
std::optional<std::string_view> ModuleResource(TResourceType Type, const TResourceName& Name,
                                               TLangId Language);

}  // namespace korvane::port
