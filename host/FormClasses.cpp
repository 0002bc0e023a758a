/*
 * Initializes the platform's units once per process and, separately, registers three data-access
 * components on each call.
 */
#include "host/FormClasses.h"

#include <mutex>

#include "platform/core/Units.h"
#include "platform/data/DBTables.h"
#include "platform/designtime/DesignIntf.h"

namespace korvane::host {

void RegisterPlatformClasses() {
  static std::once_flag once;
  // Concurrent callers wait for the first run; if it throws, the next call tries again.
  std::call_once(once, [] { KORVANE_INITIALIZE_UNITS(KORVANE_PLATFORM_UNITS) });
}

void RegisterDataAccessComponents() {
  RegisterComponents("Data Access",
                     {TDatabase::StaticClass(), TTable::StaticClass(), TQuery::StaticClass()});
}

}  // namespace korvane::host
