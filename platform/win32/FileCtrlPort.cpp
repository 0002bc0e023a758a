// The file system behind FileCtrl on Windows. Paths are written the POSIX
// way, from "/", which is the root of the current drive: the browsing
// starts there, and there is no home directory of that form.
#include "platform/controls/FileCtrlPort.h"

#include <filesystem>
#include <system_error>

namespace korvane::port {

std::string HomeDirectory() {
  return {};
}

std::string WorkingDirectory() {
  return "/";
}

TDirectoryListing ReadSubdirectories(const std::string& Dir) {
  TDirectoryListing result;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code isDirError;
    if (!name.empty() && name.front() != '.' &&
        std::filesystem::is_directory(it->path(), isDirError))
      result.Names.push_back(name);
  }
  if (ec) {
    result.Error = ec.message();
    result.Names.clear();
  }
  return result;
}

}  // namespace korvane::port
