/*
 * Builds the module's table of unit entries and exposes the routines that work on it. The macro
 * gives each of the package's own units a pair of routines around a counter; the table lists those
 * pairs beside the platform's, in initialization order. Initialize and Finalize pass the same
 * table on, and a loader can reach them by a qualified or a plain name.
 */
#include "package/Korvane.h"

#include "design/KorvaneEditors.h"
#include "design/RegKorvane.h"
#include "package/utConsts.h"
#include "platform/SysInit.h"

// The package's own units do no work when initialized: nothing is
// registered, created or loaded before Register.
#define KORVANE_PACKAGE_UNIT(Unit)   \
  namespace Unit {                   \
  namespace {                        \
  korvane::TUnitInitCount InitCount; \
  }                                  \
  void Initialization() {            \
    InitCount.Enter();               \
  }                                  \
  void Finalization() {              \
    InitCount.Leave();               \
  }                                  \
  }                                  \
  static_assert(true, "ends like a definition")

// Each expansion puts its counter in an unnamed namespace inside the unit's own namespace, so the
// six counters are separate and cannot be named from another source file.
KORVANE_PACKAGE_UNIT(utConsts);
KORVANE_PACKAGE_UNIT(VYXKorvane);
KORVANE_PACKAGE_UNIT(fmFindDatabase);
KORVANE_PACKAGE_UNIT(fmTablesToOpen);
KORVANE_PACKAGE_UNIT(KorvaneEditors);
KORVANE_PACKAGE_UNIT(RegKorvane);

namespace {

#define KORVANE_UNIT_ENTRY(Unit)               \
  korvane::TPackageUnitEntry {                 \
    &Unit::Initialization, &Unit::Finalization \
  }

// Constant data: the table is in place when the module is loaded, and no
// code runs to build it.
constinit const korvane::TPackageUnitEntry kUnits[] = {
    KORVANE_UNIT_ENTRY(SysInit),
    KORVANE_UNIT_ENTRY(korvane::units::System),
    KORVANE_UNIT_ENTRY(utConsts),
    KORVANE_UNIT_ENTRY(korvane::units::SysUtils),
    KORVANE_UNIT_ENTRY(korvane::units::Classes),
    KORVANE_UNIT_ENTRY(korvane::units::TypInfo),
    KORVANE_UNIT_ENTRY(korvane::units::Files),
    KORVANE_UNIT_ENTRY(korvane::units::Resources),
    KORVANE_UNIT_ENTRY(korvane::units::FormStream),
    KORVANE_UNIT_ENTRY(korvane::units::Streaming),
    KORVANE_UNIT_ENTRY(korvane::units::ModuleList),
    KORVANE_UNIT_ENTRY(korvane::units::DB),
    KORVANE_UNIT_ENTRY(korvane::units::DBAliases),
    KORVANE_UNIT_ENTRY(korvane::units::DBTables),
    KORVANE_UNIT_ENTRY(korvane::units::Graphics),
    KORVANE_UNIT_ENTRY(korvane::units::Menus),
    KORVANE_UNIT_ENTRY(korvane::units::Controls),
    KORVANE_UNIT_ENTRY(korvane::units::ListBox),
    KORVANE_UNIT_ENTRY(korvane::units::StdCtrls),
    KORVANE_UNIT_ENTRY(korvane::units::ExtCtrls),
    KORVANE_UNIT_ENTRY(korvane::units::Buttons),
    KORVANE_UNIT_ENTRY(korvane::units::ComCtrls),
    KORVANE_UNIT_ENTRY(korvane::units::FileCtrl),
    KORVANE_UNIT_ENTRY(korvane::units::Forms),
    KORVANE_UNIT_ENTRY(korvane::units::Dialogs),
    KORVANE_UNIT_ENTRY(korvane::units::DesignIntf),
    KORVANE_UNIT_ENTRY(korvane::units::DesignEditors),
    KORVANE_UNIT_ENTRY(korvane::units::Packages),
    KORVANE_UNIT_ENTRY(VYXKorvane),
    KORVANE_UNIT_ENTRY(fmFindDatabase),
    KORVANE_UNIT_ENTRY(fmTablesToOpen),
    KORVANE_UNIT_ENTRY(KorvaneEditors),
    KORVANE_UNIT_ENTRY(RegKorvane),
};

// The count is taken from the array, so adding a unit above needs no second edit. constinit makes
// the compiler reject an initializer that would need code at load time.
constinit const korvane::TPackageInfoTable kTable{static_cast<int>(std::size(kUnits)), kUnits};

}  // namespace

void Korvane::Initialize() {
  korvane::InitializePackage(&kTable);
}

void Korvane::Finalize() {
  korvane::FinalizePackage(&kTable);
}

const korvane::TPackageInfoTable* Korvane::GetPackageInfoTable() {
  return &kTable;
}

void Korvane::Initialization() {}

// The plain names are the same routines.
extern "C" {
// An alias takes the mangled name as text: 7 and 10 are the lengths of Korvane and Initialize.
// Renaming a routine or changing its parameters means changing the string too, and the target must
// be defined in this source file.
void Initialize() __attribute__((alias("_ZN7Korvane10InitializeEv")));
void Finalize() __attribute__((alias("_ZN7Korvane8FinalizeEv")));
const korvane::TPackageInfoTable* GetPackageInfoTable()
    __attribute__((alias("_ZN7Korvane19GetPackageInfoTableEv")));
}
