// The Windows package module shows messages and exceptions in the system's
// message boxes until its host installs a backend of its own.
#include "platform/controls/FormsPort.h"

#include "platform/win32/MessageBoxInterface.h"

namespace korvane::port {

std::unique_ptr<TUserInterface> NewDefaultInterface() {
  return std::make_unique<win32::TMessageBoxInterface>();
}

}  // namespace korvane::port
