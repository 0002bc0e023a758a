// Buttons: speed buttons.
#pragma once

#include <memory>

#include "platform/controls/Controls.h"
#include "platform/controls/Graphics.h"

// A button that takes no focus (pressing it leaves the focus where it
// was), with a glyph and a hint. With a GroupIndex it stays down when
// clicked and the other buttons of its group (the same parent and index) go
// up; AllowAllUp lets a click raise the one that is down.
class TSpeedButton : public TGraphicControl {
  KORVANE_CLASS(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* AOwner);

  // After Left, Top, Width, Height, Cursor, Hint: GroupIndex, AllowAllUp,
  // Down, Caption, Enabled, Flat, Font, Glyph, NumGlyphs, ParentFont,
  // ParentShowHint, PopupMenu, ShowHint, Visible and the events.
  static void DeclareProperties(korvane::TPropertyList& P);

  bool AllowAllUp() const noexcept { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) noexcept { FAllowAllUp = Value; }
  int GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(int Value) noexcept { FGroupIndex = Value; }
  bool Down() const noexcept { return FDown; }
  // Only a button with a GroupIndex can be down; putting one down raises
  // the others of its group.
  void SetDown(bool Value);
  bool Flat() const noexcept { return FFlat; }
  void SetFlat(bool Value);
  TBitmap* Glyph() const noexcept { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
  // How many images the glyph holds side by side (up, disabled, down,
  // held): 1 to 4 (EInvalidOperation otherwise).
  int NumGlyphs() const noexcept { return FNumGlyphs; }
  void SetNumGlyphs(int Value);

  // A group button goes down (or up) first; then OnClick runs.
  void Click() override;

 private:
  std::unique_ptr<TBitmap> FGlyph;
  bool FAllowAllUp = false;
  int FGroupIndex = 0;
  bool FDown = false;
  bool FFlat = false;
  int FNumGlyphs = 1;
};

namespace korvane {
// Registers TSpeedButton so that form files can name it. Calling it again
// does nothing.
void RegisterButtonsClasses();
}  // namespace korvane
