// On POSIX systems the default user interface is headless: messages go to
// standard error and modal loops need a script (platform/controls/Forms.h);
// programs with windows install their own backend.
#include "platform/controls/FormsPort.h"

namespace korvane::port {

std::unique_ptr<TUserInterface> NewDefaultInterface() {
  return std::make_unique<THeadlessInterface>();
}

}  // namespace korvane::port
