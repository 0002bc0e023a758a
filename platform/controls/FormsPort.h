// What Forms asks of the system it runs on (platform/posix/ and
// platform/win32/ each define it; the build picks one).
#pragma once

#include <memory>

#include "platform/controls/Forms.h"

namespace korvane::port {

// The user-interface backend in place until a program installs one (and
// again when it installs none): headless on POSIX systems, the system's
// message boxes on Windows (platform/win32/MessageBoxInterface.h).
std::unique_ptr<TUserInterface> NewDefaultInterface();

}  // namespace korvane::port
