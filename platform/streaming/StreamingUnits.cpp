// The streaming units. They publish no classes: their initializations count.
#include "platform/core/Units.h"

KORVANE_DEFINE_PLATFORM_UNIT(FormStream, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(Streaming, (void)0);
