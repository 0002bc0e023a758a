// SysInit of the Windows package module. The system maps the module's
// resources with its image, and the class library finds them through the
// system's resource functions (platform/win32/ModuleResources.cpp), so there
// is nothing to register; the unit introduces the module to the program
// that loaded it instead (platform/win32/DesignHost.h).
#include "platform/core/SysInit.h"

#include "platform/core/Units.h"
#include "platform/win32/DesignHost.h"

namespace {

korvane::TUnitInitCount InitCount;

}  // namespace

void SysInit::Initialization() {
  if (InitCount.Enter())
    korvane::win32::OfferServicesToHost();
}

void SysInit::Finalization() {
  if (InitCount.Leave())
    korvane::win32::WithdrawServicesFromHost();
}
