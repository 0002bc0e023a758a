// PaletteImage: the picture of a component class on the palette and on a
// module's surface.
#pragma once

#include <QPixmap>

#include "platform/core/Classes.h"

namespace korvane::designer {

// A component class's palette image: the package's bitmap named after the
// class in capitals, or a drawn stand-in.
QPixmap PaletteImage(TClass ComponentClass);

}  // namespace korvane::designer
