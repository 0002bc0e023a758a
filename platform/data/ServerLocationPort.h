// What ServerLocation asks of the system it runs on (platform/posix/ and
// platform/win32/ each define it; the build picks one).
#pragma once

#include <string>

namespace korvane::port {

// The user that runs the program, as libpq finds it: the login name, and
// the folder where it looks for the user's own service file; each empty
// when the system cannot say.
struct TLoginAccount {
  std::string Name;
  std::string Home;
};
TLoginAccount LoginAccount();

}  // namespace korvane::port
