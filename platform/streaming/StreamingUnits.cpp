// The streaming units. They publish no classes: their initializations count.
#include "platform/core/Units.h"

KORVANE_STREAMING_UNITS(KORVANE_DEFINE_UNIT_WITHOUT_CLASSES)
