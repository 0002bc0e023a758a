/*
 * Keeps a panel's frame settings and turns them into the room left for its children. The setters
 * of the bevels and the border skip an unchanged value and otherwise end in FrameChanged, which
 * repaints and realigns. AdjustClientRect works from the same fields, so each setter stores its
 * value before that call.
 */
#include "platform/controls/ExtCtrls.h"

#include "platform/core/TypInfo.h"

TCustomPanel::TCustomPanel(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  // The alignment plays no part in AdjustClientRect, so a repaint is enough and the children stay
  // put.
  Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
  if (FBevelInner == Value)
    return;
  FBevelInner = Value;
  FrameChanged();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
  if (FBevelOuter == Value)
    return;
  FBevelOuter = Value;
  FrameChanged();
}

void TCustomPanel::SetBevelWidth(int Value) {
  // The check comes before anything is stored, so a refused value leaves the panel as it was.
  if (Value < 1)
    throw EInvalidOperation(
        Format("A bevel width of %d is not valid: it must be at least 1", Value));
  if (FBevelWidth == Value)
    return;
  FBevelWidth = Value;
  FrameChanged();
}

void TCustomPanel::SetBorderWidth(int Value) {
  if (Value < 0)
    throw EInvalidOperation(
        Format("A border width of %d is not valid: it must be at least 0", Value));
  if (FBorderWidth == Value)
    return;
  FBorderWidth = Value;
  FrameChanged();
}

void TCustomPanel::FrameChanged() {
  Invalidate();
  Realign();
}

void TCustomPanel::AdjustClientRect(korvane::TRect& Rect) const {
  // Each visible bevel adds its width once. With a border of 2, a bevel width of 3 and both bevels
  // on, the inset is 2 + 3 + 3 = 8, and a rectangle of 185 by 41 shrinks to 169 by 25.
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone)
    inset += FBevelWidth;
  if (FBevelInner != bvNone)
    inset += FBevelWidth;
  Rect.Left += inset;
  Rect.Top += inset;
  Rect.Right -= inset;
  Rect.Bottom -= inset;
}

void TPanel::DeclareProperties(korvane::TPropertyList& P) {
  Publish(P, {"Align"});
  // The last argument of these calls repeats the field's initial value in the header; the two must
  // be changed together.
  P.Enum("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment, taCenter);
  P.Enum("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner, bvNone);
  P.Enum("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter, bvRaised);
  P.Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth, 1);
  P.Integer("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth, 0);
  Publish(P, {"Caption"});
  PublishColor(P, clBtnFace);
  Publish(
      P, {"DragCursor",     "DragMode",    "Enabled",     "Font",       "ParentColor", "ParentFont",
          "ParentShowHint", "PopupMenu",   "ShowHint",    "TabOrder",   "TabStop",     "Visible",
          "OnClick",        "OnDblClick",  "OnDragDrop",  "OnDragOver", "OnEndDrag",   "OnEnter",
          "OnExit",         "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

void korvane::RegisterExtCtrlsClasses() {
  RegisterClasses({TPanel::StaticClass()});
}
