/*
 * Registers the module's resource image, then its string table, when the count's Enter() returns
 * true, and unregisters both in reverse when Leave() does; a throw from the image's registration
 * gives the count back.
 */
#include "platform/core/SysInit.h"

#include "platform/core/Resources.h"
#include "platform/core/Units.h"

namespace {

korvane::TUnitInitCount InitCount;

constexpr const char* kWhere = "the module's resources";

}  // namespace

void SysInit::Initialization() {
  if (!InitCount.Enter())
    return;
  try {
    korvane::RegisterResourceImage(korvane::sysinit::ModuleResourceImage, kWhere);
  } catch (...) {
    InitCount.Leave();
    throw;
  }
  korvane::RegisterStringTable(korvane::sysinit::ModuleStrings);
}

void SysInit::Finalization() {
  if (!InitCount.Leave())
    return;
  korvane::UnregisterStringTable(korvane::sysinit::ModuleStrings);
  korvane::UnregisterResourceImage(korvane::sysinit::ModuleResourceImage, kWhere);
}
