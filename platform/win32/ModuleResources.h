// The resources of the module that holds the class library, found with the
// system's FindResourceEx and LoadResource, for korvane::FindResource in a
// Windows build (platform/core/Resources.h); the registry of built-in resources
// is asked after them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/Resources.h"

namespace korvane::win32 {

// The bytes of the module's resource (valid while the module is loaded, as
// long as the class library's code), with the same choice of language as
// the registry: the language asked for, then neutral, then the lowest.
std::optional<std::string_view> FindModuleResource(TResourceType Type, const TResourceName& Name,
                                                   TLangId Language);

}  // namespace korvane::win32
