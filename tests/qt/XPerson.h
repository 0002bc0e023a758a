// A person at a real X display: keys, pointer moves and button presses sent
// through the XTest extension, and what the display shows read back (window
// places and size hints, pixels, the pointer's cursor through XFixes). It
// holds an X connection of its own, so a thread other than the one that
// runs Qt can drive it while Qt's loops (a modal dialog, a drag) run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::xtest {

struct TWindowInfo {
  bool viewable = false;
  int x = 0, y = 0;  // the window's origin on the screen
  int width = 0, height = 0;
  // The size hints a window manager reads: equal minimum and maximum mean
  // a fixed size.
  bool hasMinMax = false;
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

struct TCursorShape {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<bool> opaque;  // row by row
  bool operator==(const TCursorShape&) const = default;
};

class TXPerson {
 public:
  // Opens the display named by DISPLAY; std::runtime_error when it cannot,
  // or when the server lacks XTest or XFixes.
  TXPerson();
  ~TXPerson();
  TXPerson(const TXPerson&) = delete;
  TXPerson& operator=(const TXPerson&) = delete;

  // Presses and releases a key by its keysym name ("Tab", "o", "F10"),
  // holding the modifiers ("Alt_L", "Shift_L", "Control_L") around it.
  void Key(const std::string& Keysym, std::initializer_list<const char*> Modifiers = {});
  // Presses (Down) or releases a key and leaves it so.
  void Hold(const std::string& Keysym, bool Down);
  void MoveTo(int X, int Y);
  void Button(int Number, bool Down);

  int ScreenWidth() const;
  int ScreenHeight() const;
  TWindowInfo Window(unsigned long Id);
  void Focus(unsigned long Id);
  // The pixels of a rectangle of a window, as 0xRRGGBB.
  std::vector<std::uint32_t> Pixels(unsigned long Id, int X, int Y, int Width, int Height);
  TCursorShape Cursor();

 private:
  void* FDisplay = nullptr;
};

}  // namespace korvane::xtest
