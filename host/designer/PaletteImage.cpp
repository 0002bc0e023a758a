#include "host/designer/PaletteImage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <map>
#include <string>

#include "host/designer/QtText.h"
#include "platform/controls/Graphics.h"
#include "platform/core/Resources.h"

namespace korvane::designer {

namespace {

// A bitmap as it is, every pixel opaque.
QImage ImageOf(const TBitmap& Bitmap) {
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TColor c = Bitmap.Pixel(x, y);
      image.setPixel(x, y, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
    }
  }
  return image;
}

// A stand-in for a class without a palette image: its name's first letters
// in a box.
QPixmap DrawnImage(TClass ComponentClass) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setPen(QColor(0, 0, 128));
  p.drawRect(1, 1, 21, 21);
  std::string name = ComponentClass->Name;
  if (name.size() > 1 && name[0] == 'T')
    name.erase(0, 1);
  QFont font = p.font();
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(1, 1, 22, 22), Qt::AlignCenter, Q(name.substr(0, 3)));
  return pixmap;
}

}  // namespace

QPixmap PaletteImage(TClass ComponentClass) {
  static std::map<TClass, QPixmap> cache;
  auto found = cache.find(ComponentClass);
  if (found != cache.end())
    return found->second;
  const std::string name = UpperCase(ComponentClass->Name);
  const bool packaged = FindResource(rtBitmap, name).has_value();
  if (packaged) {
    try {
      TBitmap bitmap;
      bitmap.LoadFromResourceName(name);
      return QPixmap::fromImage(ImageOf(bitmap));
    } catch (const EInvalidGraphic&) {
      // A bad palette image: the class is still shown, with a stand-in.
    }
  }
  // Only drawn images are kept: a package's class, and its bitmap, go when
  // the package is released.
  const QPixmap drawn = DrawnImage(ComponentClass);
  if (!packaged)
    cache.emplace(ComponentClass, drawn);
  return drawn;
}

}  // namespace korvane::designer
