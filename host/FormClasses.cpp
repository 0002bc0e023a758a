#include "host/FormClasses.h"

#include <mutex>

#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/DBTables.h"
#include "platform/ExtCtrls.h"
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"

namespace korvane::host {

void RegisterPlatformClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFormsClasses();
    // Forms hold controls: every control unit's classes, so that any form
    // file reads.
    RegisterStdCtrlsClasses();
    RegisterButtonsClasses();
    RegisterExtCtrlsClasses();
    RegisterComCtrlsClasses();
    RegisterMenusClasses();
    RegisterFileCtrlClasses();
    RegisterDBTablesClasses();
  });
}

}  // namespace korvane::host
