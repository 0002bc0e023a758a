// ExtCtrls: panels.
#pragma once

#include "platform/controls/Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
KORVANE_ENUM(TPanelBevel, "bvNone", "bvLowered", "bvRaised", "bvSpace");

// A panel: a container with an outer and an inner bevel, each BevelWidth
// pixels wide where it is not bvNone, inside a border of BorderWidth. The
// aligned children share what the border and the bevels leave.
class TCustomPanel : public TWinControl {
  KORVANE_CLASS(TCustomPanel, TWinControl)
 public:
  explicit TCustomPanel(TComponent* AOwner);

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TPanelBevel BevelInner() const noexcept { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  TPanelBevel BevelOuter() const noexcept { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  int BevelWidth() const noexcept { return FBevelWidth; }
  // At least 1 (EInvalidOperation otherwise).
  void SetBevelWidth(int Value);
  int BorderWidth() const noexcept { return FBorderWidth; }
  // At least 0 (EInvalidOperation otherwise).
  void SetBorderWidth(int Value);

  void AdjustClientRect(korvane::TRect& Rect) const override;

 private:
  void FrameChanged();

  TAlignment FAlignment = taCenter;
  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
};

class TPanel : public TCustomPanel {
  KORVANE_CLASS(TPanel, TCustomPanel)
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}

  // After Left, Top, Width, Height: Align, Alignment, BevelInner,
  // BevelOuter, BevelWidth, BorderWidth, Caption, Color, DragCursor,
  // DragMode, Enabled, Font, ParentColor, ParentFont, ParentShowHint,
  // PopupMenu, ShowHint, TabOrder, TabStop, Visible and the events.
  static void DeclareProperties(korvane::TPropertyList& P);
};

namespace korvane {
// Registers TPanel so that form files can name it. Calling it again does
// nothing.
void RegisterExtCtrlsClasses();
}  // namespace korvane
