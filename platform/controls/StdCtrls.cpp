/*
 * Implements captions, push buttons and check boxes on top of the base controls, along with the
 * property lists that form files use. Keys come in by two routes: KeyDown takes the space bar,
 * while WantDialogKey is offered accelerators, Return and Escape and answers true when it has used
 * the key. User actions end in Click; a check box gets there through its state, because UserClick
 * toggles and SetState stores the new state before it clicks.
 */
#include "platform/controls/StdCtrls.h"

#include <cctype>

#include "platform/core/TypInfo.h"

// ---------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

// Keeps the free notification in step with the pointer: the old control's is withdrawn before the
// new one's is requested. When label and control share an owner, FreeNotification records no link,
// because that owner announces the removal itself.
void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (FFocusControl == Value)
    return;
  if (FFocusControl)
    FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Without this reset the pointer would dangle once the control is freed, and the next
  // accelerator would call into it.
  if (Operation == opRemove && AComponent == FFocusControl)
    FFocusControl = nullptr;
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  Invalidate();
}

// With ShowAccelChar off, "&Name" is returned as it stands, ampersand included.
std::string TCustomLabel::DisplayText() const {
  return FShowAccelChar ? korvane::StripHotkey(Caption()) : Caption();
}

char TCustomLabel::Accelerator() const noexcept {
  return FShowAccelChar ? korvane::AcceleratorOf(Caption()) : 0;
}

bool TCustomLabel::WantDialogKey(std::uint16_t Key, TShiftState Shift) {
  if (!FFocusControl || !Enabled() || !FShowAccelChar || !korvane::IsAccel(Key, Shift, Caption()))
    return false;
  // A target that cannot take the focus leaves the key unused.
  if (!FFocusControl->CanFocus())
    return false;
  FFocusControl->SetFocus();
  return true;
}

void TLabel::DeclareProperties(korvane::TPropertyList& P) {
  Publish(P, {"Align"});
  // The last argument matches the value a new label gets from its field initialisers; change both
  // together.
  P.Enum("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment, taLeftJustify);
  P.Boolean("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize, true);
  Publish(P, {"Caption"});
  PublishColor(P, clBtnFace);
  Publish(P, {"DragCursor", "DragMode", "Enabled"});
  P.Component("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  Publish(P, {"Font", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"});
  P.Boolean("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar, true);
  Publish(P, {"ShowHint"});
  P.Boolean("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent, false);
  Publish(P, {"Visible"});
  P.Boolean("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap, false);
  Publish(P, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
              "OnMouseMove", "OnMouseUp"});
}

// ---------------------------------------------------------------------------
// TButtonControl, TButton

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
}

void TButtonControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  // The inherited handler runs first and may change Key, which is passed by reference, so the test
  // below sees what it left.
  inherited::KeyDown(Key, Shift);
  if (Key == VK_SPACE && Shift.Empty()) {
    Key = 0;
    UserClick();
  }
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
  inherited::Click();
  // Read after the inherited Click, so a ModalResult set by the click handler counts for this same
  // click.
  if (FModalResult != mrNone) {
    if (TWinControl* window = TopLevel())
      window->EndModal(FModalResult);
  }
}

bool TButton::WantDialogKey(std::uint16_t Key, TShiftState Shift) {
  if (!CanFocus())
    return false;
  if (korvane::IsAccel(Key, Shift, Caption())) {
    Click();
    return true;
  }
  if (!Shift.Empty())
    return false;
  // Return goes to the focused button first; the default one takes it
  // only when no button has the focus.
  const bool focusedButton = dynamic_cast<TButton*>(FocusedControl()) != nullptr;
  // With a check box focused the cast above gives null, so the Default button takes Return; with
  // another TButton focused it does not. Escape ignores where the focus is.
  if ((Key == VK_RETURN && (Focused() || (FDefault && !focusedButton))) ||
      (Key == VK_ESCAPE && FCancel)) {
    Click();
    return true;
  }
  return false;
}

void TButton::DeclareProperties(korvane::TPropertyList& P) {
  P.Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel, false);
  Publish(P, {"Caption"});
  P.Boolean("Default", &TButton::Default, &TButton::SetDefault, false);
  Publish(P, {"DragCursor", "DragMode", "Enabled", "Font"});
  // Stored as a number, as the host stores it.
  P.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, mrNone);
  Publish(P, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
  P.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true);
  Publish(P, {"Visible", "OnClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
              "OnKeyDown", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

// ---------------------------------------------------------------------------
// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value)
    return;
  // Stored before Click, so that a handler reading Checked or State sees the new value.
  FState = Value;
  Invalidate();
  if (!ComponentState().Contains(csLoading))
    Click();
}

// SetState raises the click, not this method. With AllowGrayed the cycle is cbUnchecked, cbGrayed,
// cbChecked and back to cbUnchecked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked:
      SetState(FAllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

// Only toggles: SetState already calls Click for the change, and a second call here would raise
// the event twice.
void TCustomCheckBox::UserClick() {
  Toggle();
}

bool TCustomCheckBox::WantDialogKey(std::uint16_t Key, TShiftState Shift) {
  if (!CanFocus() || !korvane::IsAccel(Key, Shift, Caption()))
    return false;
  SetFocus();
  // If the focus did not arrive, the box keeps its state, yet the key still counts as used.
  if (Focused())
    UserClick();
  return true;
}

void TCheckBox::DeclareProperties(korvane::TPropertyList& P) {
  P.Enum("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment, taRightJustify);
  P.Boolean("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed, false);
  Publish(P, {"Caption"});
  P.Boolean("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked, false);
  PublishColor(P, clBtnFace);
  Publish(P, {"DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont",
              "ParentShowHint", "PopupMenu", "ShowHint"});
  // Shares one field with Checked, which reads false for both cbUnchecked and cbGrayed; State
  // tells the two apart.
  P.Enum("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState, cbUnchecked);
  Publish(P, {"TabOrder"});
  P.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, true);
  Publish(P, {"Visible", "OnClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
              "OnKeyDown", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

void korvane::RegisterStdCtrlsClasses() {
  RegisterClasses({TLabel::StaticClass(), TButton::StaticClass(), TCheckBox::StaticClass()});
}
