/*
 * Sends synthetic keyboard and pointer input to an X server and reads back windows, pixels and the
 * cursor, all over the one connection opened by the constructor. The input methods end with XSync,
 * so the server has processed the request before they return. The client that receives the event
 * may still be handling it, so callers have to wait for the effect they expect. The reading
 * methods return a default or empty result when their first query reports failure.
 */
#include "tests/qt/XPerson.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <stdexcept>

namespace korvane::xtest {

namespace {
Display* D(void* P) {
  return static_cast<Display*>(P);
}
}  // namespace

TXPerson::TXPerson() {
  XInitThreads();
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    throw std::runtime_error("cannot open the X display named by DISPLAY");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor) ||
      !XFixesQueryExtension(d, &event, &error)) {
    // A throwing constructor never reaches the destructor, so the connection is closed here.
    XCloseDisplay(d);
    throw std::runtime_error("the X server has no XTest or no XFixes extension");
  }
  FDisplay = d;
}

TXPerson::~TXPerson() {
  if (FDisplay)
    XCloseDisplay(D(FDisplay));
}

void TXPerson::Key(const std::string& Keysym, std::initializer_list<const char*> Modifiers) {
  Display* d = D(FDisplay);
  // A keycode names a physical key, so "a" and "A" give the same one; a capital needs Shift_L
  // among the modifiers.
  auto code = [d](const char* name) {
    const KeySym sym = XStringToKeysym(name);
    const KeyCode c = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (c == 0)
      throw std::runtime_error(std::string("no key for the keysym ") + name);
    return c;
  };
  // Looked up before anything is pressed, so an unknown key throws with no modifier left down.
  const KeyCode key = code(Keysym.c_str());
  for (const char* m : Modifiers)
    XTestFakeKeyEvent(d, code(m), True, CurrentTime);
  XTestFakeKeyEvent(d, key, True, CurrentTime);
  XTestFakeKeyEvent(d, key, False, CurrentTime);
  // Releases in reverse order, so the modifier pressed first is held longest.
  for (auto it = std::rbegin(Modifiers); it != std::rend(Modifiers); ++it)
    XTestFakeKeyEvent(d, code(*it), False, CurrentTime);
  XSync(d, False);
}

void TXPerson::Hold(const std::string& Keysym, bool Down) {
  Display* d = D(FDisplay);
  const KeySym sym = XStringToKeysym(Keysym.c_str());
  const KeyCode c = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (c == 0)
    throw std::runtime_error("no key for the keysym " + Keysym);
  XTestFakeKeyEvent(d, c, Down ? True : False, CurrentTime);
  XSync(d, False);
}

void TXPerson::MoveTo(int X, int Y) {
  // Screen -1 means the screen the pointer is on; X and Y are absolute there.
  XTestFakeMotionEvent(D(FDisplay), -1, X, Y, CurrentTime);
  XSync(D(FDisplay), False);
}

void TXPerson::Button(int Number, bool Down) {
  XTestFakeButtonEvent(D(FDisplay), static_cast<unsigned>(Number), Down ? True : False,
                       CurrentTime);
  XSync(D(FDisplay), False);
}

int TXPerson::ScreenWidth() const {
  return DisplayWidth(D(FDisplay), DefaultScreen(D(FDisplay)));
}

int TXPerson::ScreenHeight() const {
  return DisplayHeight(D(FDisplay), DefaultScreen(D(FDisplay)));
}

TWindowInfo TXPerson::Window(unsigned long Id) {
  Display* d = D(FDisplay);
  TWindowInfo info;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, Id, &attributes))
    return info;
  info.viewable = attributes.map_state == IsViewable;
  info.width = attributes.width;
  info.height = attributes.height;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own corner is translated to root coordinates.
  XTranslateCoordinates(d, Id, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &child);
  XSizeHints hints;
  long supplied = 0;
  if (XGetWMNormalHints(d, Id, &hints, &supplied) && (hints.flags & PMinSize) &&
      (hints.flags & PMaxSize)) {
    info.hasMinMax = true;
    info.minWidth = hints.min_width;
    info.minHeight = hints.min_height;
    info.maxWidth = hints.max_width;
    info.maxHeight = hints.max_height;
  }
  return info;
}

void TXPerson::Focus(unsigned long Id) {
  // The window must be viewable by now, or the server answers with a BadMatch error.
  XSetInputFocus(D(FDisplay), Id, RevertToParent, CurrentTime);
  XSync(D(FDisplay), False);
}

std::vector<std::uint32_t> TXPerson::Pixels(unsigned long Id, int X, int Y, int Width, int Height) {
  std::vector<std::uint32_t> out;
  XImage* image = XGetImage(D(FDisplay), Id, X, Y, static_cast<unsigned>(Width),
                            static_cast<unsigned>(Height), AllPlanes, ZPixmap);
  if (!image)
    return out;
  out.reserve(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
  for (int y = 0; y < Height; ++y) {
    // Pixel (x, y) lands at index y * Width + x, with the bits above the low 24 dropped.
    for (int x = 0; x < Width; ++x)
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return out;
}

TCursorShape TXPerson::Cursor() {
  TCursorShape shape;
  XFixesCursorImage* image = XFixesGetCursorImage(D(FDisplay));
  if (!image)
    return shape;
  shape.width = image->width;
  shape.height = image->height;
  shape.xhot = image->xhot;
  shape.yhot = image->yhot;
  const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
  shape.opaque.resize(count);
  // Alpha is bits 24 to 31: 0x80FF0000 gives 0x80 and counts as opaque, 0x00FFFFFF gives 0 and
  // does not.
  for (std::size_t i = 0; i < count; ++i)
    shape.opaque[i] = ((image->pixels[i] >> 24) & 0xFF) != 0;
  XFree(image);
  return shape;
}

}  // namespace korvane::xtest
