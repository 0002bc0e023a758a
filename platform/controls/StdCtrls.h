// StdCtrls: labels, buttons and check boxes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/controls/Controls.h"
#include "platform/controls/ListBox.h"

// A caption for another control. '&' marks the accelerator character
// ("&Name" shows "Name" with N underlined; "&&" is an ampersand): the
// accelerator with Alt focuses FocusControl.
class TCustomLabel : public TGraphicControl {
  KORVANE_CLASS(TCustomLabel, TGraphicControl)
 public:
  explicit TCustomLabel(TComponent* AOwner);

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value) noexcept { FAutoSize = Value; }
  TWinControl* FocusControl() const noexcept { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  bool ShowAccelChar() const noexcept { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);

  // The caption as shown: without its accelerator marks when ShowAccelChar.
  std::string DisplayText() const;
  // The accelerator character (upper case), 0 when none.
  char Accelerator() const noexcept;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The accelerator focuses FocusControl.
  bool WantDialogKey(std::uint16_t Key, TShiftState Shift) override;

 private:
  TWinControl* FFocusControl = nullptr;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FShowAccelChar = true;
  bool FTransparent = false;
  bool FWordWrap = false;
};

class TLabel : public TCustomLabel {
  KORVANE_CLASS(TLabel, TCustomLabel)
 public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}

  // After Left, Top, Width, Height: Align, Alignment, AutoSize, Caption,
  // Color, DragCursor, DragMode, Enabled, FocusControl, Font, ParentColor,
  // ParentFont, ParentShowHint, PopupMenu, ShowAccelChar, ShowHint,
  // Transparent, Visible, WordWrap and the events.
  static void DeclareProperties(korvane::TPropertyList& P);
};

class TButtonControl : public TWinControl {
  KORVANE_CLASS(TButtonControl, TWinControl)
 public:
  explicit TButtonControl(TComponent* AOwner);

  // The space bar clicks the control as the mouse does.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
};

// A push button. A click runs OnClick and then, when ModalResult is not
// mrNone, ends the modal loop of the button's form with that result. Return
// clicks the focused button, or else the Default one; Escape the Cancel one;
// the caption's accelerator (Alt+letter, or the letter alone when the
// focused control does not take it) clicks the button.
class TButton : public TButtonControl {
  KORVANE_CLASS(TButton, TButtonControl)
 public:
  explicit TButton(TComponent* AOwner);

  // After Left, Top, Width, Height: Cancel, Caption, Default, DragCursor,
  // DragMode, Enabled, Font, ModalResult, ParentFont, ParentShowHint,
  // PopupMenu, ShowHint, TabOrder, TabStop, Visible and the events.
  static void DeclareProperties(korvane::TPropertyList& P);

  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) noexcept { FCancel = Value; }
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value) noexcept { FDefault = Value; }
  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) noexcept { FModalResult = Value; }

  void Click() override;

 protected:
  bool WantDialogKey(std::uint16_t Key, TShiftState Shift) override;

 private:
  bool FCancel = false;
  bool FDefault = false;
  TModalResult FModalResult = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
KORVANE_ENUM(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed");

// A check box. Every change of its state raises the click event, whether
// the user clicked it or the program set it, and only a real change does;
// while the box is being read from its form file no event is raised.
class TCustomCheckBox : public TButtonControl {
  KORVANE_CLASS(TCustomCheckBox, TButtonControl)
 public:
  explicit TCustomCheckBox(TComponent* AOwner);

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AllowGrayed() const noexcept { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) noexcept { FAllowGrayed = Value; }
  bool Checked() const noexcept { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const noexcept { return FState; }
  virtual void SetState(TCheckBoxState Value);
  // What a click does: unchecked -> checked (grayed first when
  // AllowGrayed), checked -> unchecked, grayed -> checked.
  virtual void Toggle();

  void UserClick() override;

 protected:
  // The caption's accelerator focuses the box and toggles it.
  bool WantDialogKey(std::uint16_t Key, TShiftState Shift) override;

 private:
  TAlignment FAlignment = taRightJustify;
  bool FAllowGrayed = false;
  TCheckBoxState FState = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
  KORVANE_CLASS(TCheckBox, TCustomCheckBox)
 public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}

  // After Left, Top, Width, Height: Alignment, AllowGrayed, Caption,
  // Checked, Color, DragCursor, DragMode, Enabled, Font, ParentColor,
  // ParentFont, ParentShowHint, PopupMenu, ShowHint, State, TabOrder,
  // TabStop, Visible and the events.
  static void DeclareProperties(korvane::TPropertyList& P);
};

namespace korvane {
// Registers TLabel, TButton and TCheckBox so that form files can name them.
// Calling it again does nothing.
void RegisterStdCtrlsClasses();
}  // namespace korvane
