// The controls' units: each publishes its classes when first initialized.
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/core/Units.h"

// Each line ties a unit to the statement that registers its classes. Controls and Dialogs have
// nothing to register here, so theirs is an empty statement.
KORVANE_DEFINE_PLATFORM_UNIT(Graphics, RegisterGraphicsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(Menus, korvane::RegisterMenusClasses());
KORVANE_DEFINE_PLATFORM_UNIT(Controls, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(ListBox, korvane::RegisterListBoxClasses());
KORVANE_DEFINE_PLATFORM_UNIT(StdCtrls, korvane::RegisterStdCtrlsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(ExtCtrls, korvane::RegisterExtCtrlsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(Buttons, korvane::RegisterButtonsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(ComCtrls, korvane::RegisterComCtrlsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(FileCtrl, korvane::RegisterFileCtrlClasses());
KORVANE_DEFINE_PLATFORM_UNIT(Forms, korvane::RegisterFormsClasses());
KORVANE_DEFINE_PLATFORM_UNIT(Dialogs, (void)0);

// The static's initializer runs on the first call only, so later calls cost nothing, and the
// language makes concurrent first calls wait for it. If a unit throws, the static stays unset and
// the next call tries again.
void korvane::InitializeControlUnits() {
  static const bool done = [] {
    KORVANE_INITIALIZE_UNITS(KORVANE_CONTROLS_UNITS)
    return true;
  }();
  (void)done;
}
