// The file system behind FileCtrl on POSIX systems: the home directory from
// $HOME or the password database, directories read with readdir.
#include "platform/controls/FileCtrlPort.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace korvane::port {

namespace {

// Follows symbolic links; an error, such as a dangling link, gives false instead of an exception.
bool IsDirectory(const std::string& Path) {
  std::error_code ec;
  return std::filesystem::is_directory(Path, ec);
}

}  // namespace

// An unset or relative $HOME falls through to the password database; the result is empty when
// neither gives an absolute path.
std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return NormalizePath(home, "/");
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  struct passwd pw {};
  struct passwd* found = nullptr;
  // A missing entry also returns 0, with found left null. The strings of pw lie in buffer, which
  // must outlive their use.
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return NormalizePath(found->pw_dir, "/");
  }
  return {};
}

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  // ERANGE means the path did not fit: the buffer doubles from 4096 up to 2097152 bytes, and a
  // failure at that size gives "/".
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return "/";
    buffer.resize(buffer.size() * 2);
  }
  return NormalizePath(buffer.data(), "/");
}

TDirectoryListing ReadSubdirectories(const std::string& Dir) {
  TDirectoryListing result;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Dir.c_str()), &::closedir);
  if (!dir) {
    result.Error = std::strerror(errno);
    return result;
  }
  // opendir fails on an empty Dir, so back() has a character here.
  const std::string prefix = Dir.back() == '/' ? Dir : Dir + "/";
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) {
        result.Error = std::strerror(errno);
        result.Names.clear();
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name.empty() || name.front() == '.')
      continue;
    bool isDir = entry->d_type == DT_DIR;
    // A link's own type says nothing of its target, and some file systems report no type.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
      isDir = IsDirectory(prefix + name);
    if (isDir)
      result.Names.push_back(name);
  }
  return result;
}

}  // namespace korvane::port
