// The core's units. They publish no classes: their initializations count.
#include "platform/core/Units.h"

KORVANE_DEFINE_PLATFORM_UNIT(System, (void)0);
#define KORVANE_CORE_UNIT(Unit) KORVANE_DEFINE_PLATFORM_UNIT(Unit, (void)0);
KORVANE_CORE_UNITS(KORVANE_CORE_UNIT)
