// The design-time units. They publish no classes: their initializations
// count.
#include "platform/core/Units.h"

KORVANE_DEFINE_PLATFORM_UNIT(DesignIntf, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(DesignEditors, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(Packages, (void)0);
