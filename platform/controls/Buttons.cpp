/*
 * Implements a speed button that can stay down as part of a group. Click works out the new state
 * and SetDown applies it, releasing the other buttons that share the parent and the group index;
 * visible changes end in Invalidate.
 */
#include "platform/controls/Buttons.h"

#include "platform/core/TypInfo.h"

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>(this)) {
  SetBounds(0, 0, 23, 22);
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

void TSpeedButton::SetDown(bool Value) {
  // A button outside any group cannot stay down. Hence GroupIndex has to be set before Down, and
  // it is declared first below.
  if (FGroupIndex == 0)
    Value = false;
  if (FDown == Value)
    return;
  FDown = Value;
  // With A down and B pressed in group 1, B goes down and A is released. Equal indexes under
  // different parents do not affect each other.
  if (Value && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
        other->FDown = false;
        other->Invalidate();
      }
    }
  }
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(int Value) {
  if (Value < 1 || Value > 4)
    throw EInvalidOperation(Format("A speed button holds 1 to 4 glyphs, not %d", Value));
  FNumGlyphs = Value;
  Invalidate();
}

void TSpeedButton::Click() {
  // An up button goes down. A down button comes up only with AllowAllUp; otherwise it stays down.
  if (FGroupIndex != 0)
    SetDown(!FDown || !FAllowAllUp);
  inherited::Click();
}

void TSpeedButton::DeclareProperties(korvane::TPropertyList& P) {
  P.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex, 0);
  P.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp, false);
  P.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown, false);
  Publish(P, {"Caption", "Enabled"});
  P.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat, false);
  Publish(P, {"Font"});
  P.Object("Glyph", &TSpeedButton::Glyph);
  P.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs, 1);
  Publish(P, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "Visible", "OnClick",
              "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

void korvane::RegisterButtonsClasses() {
  RegisterClasses({TSpeedButton::StaticClass()});
}
