// What FileCtrl asks of the system it runs on (platform/posix/ and
// platform/win32/ each define it; the build picks one). Paths are written
// the POSIX way, from "/"; on Windows that is the root of the current drive.
#pragma once

#include <string>

#include "platform/controls/FileCtrl.h"

namespace korvane::port {

// The user's home directory as a normalized absolute path, or empty when
// the system gives none of that form (HomeDirectory, FileCtrl.h).
std::string HomeDirectory();

// The process's current directory as a normalized absolute path; "/" when
// it cannot be read.
std::string WorkingDirectory();

// The subdirectories of Dir as ListSubdirectories (FileCtrl.h) gives them,
// but in the order the system lists them.
TDirectoryListing ReadSubdirectories(const std::string& Dir);

}  // namespace korvane::port
