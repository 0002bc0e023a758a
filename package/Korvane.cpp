#include "package/Korvane.h"

#include "design/KorvaneEditors.h"
#include "design/RegKorvane.h"
#include "package/utConsts.h"
#include "platform/core/SysInit.h"
#include "platform/core/Units.h"

// The package's own units do no work when initialized: nothing is
// registered, created or loaded before Register.
#define KORVANE_PACKAGE_UNIT(Unit) \
  namespace Unit {                 \
  KORVANE_UNIT_ROUTINES((void)0)   \
  }                                \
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
#define KORVANE_PLATFORM_UNIT_ENTRY(Unit) KORVANE_UNIT_ENTRY(korvane::units::Unit),

// Constant data: the table is in place when the module is loaded, and no
// code runs to build it.
constinit const korvane::TPackageUnitEntry kUnits[] = {
    KORVANE_UNIT_ENTRY(SysInit),
    KORVANE_UNIT_ENTRY(korvane::units::System),
    KORVANE_UNIT_ENTRY(utConsts),
    KORVANE_PLATFORM_UNITS(KORVANE_PLATFORM_UNIT_ENTRY) KORVANE_UNIT_ENTRY(VYXKorvane),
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
