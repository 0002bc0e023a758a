// The core's units. They publish no classes: their initializations count.
#include "platform/core/Units.h"

KORVANE_DEFINE_PLATFORM_UNIT(System, (void)0);
KORVANE_CORE_UNITS(KORVANE_DEFINE_UNIT_WITHOUT_CLASSES)
