// The user that runs the program, from the system's user database, as
// libpq finds it on POSIX systems. The home folder is $HOME when it is set.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/data/ServerLocationPort.h"

namespace korvane::port {

TLoginAccount LoginAccount() {
  TLoginAccount account;
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    account.Name = found->pw_name ? found->pw_name : "";
    account.Home = found->pw_dir ? found->pw_dir : "";
  }
  if (const char* home = std::getenv("HOME"); home && *home)
    account.Home = home;
  return account;
}

}  // namespace korvane::port
