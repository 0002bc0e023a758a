// The user that runs the program on Windows: the login name the system
// puts in USERNAME (which spares the module a library beyond the ones it
// imports), and the application-data folder's postgresql folder, where
// libpq looks for the user's own service file.
#include <cstdlib>

#include "platform/data/ServerLocationPort.h"

namespace korvane::port {

TLoginAccount LoginAccount() {
  TLoginAccount account;
  if (const char* name = std::getenv("USERNAME"))
    account.Name = name;
  if (const char* appData = std::getenv("APPDATA"); appData && *appData)
    account.Home = std::string(appData) + "/postgresql";
  return account;
}

}  // namespace korvane::port
