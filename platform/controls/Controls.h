// Controls: the visual controls as models, without any drawing.
//
//   TControl      a control: parent, bounds, alignment, visibility, caption,
//                 hint, font and colour, popup menu, mouse and drag events
//   TWinControl   a control that holds other controls and can take the
//                 keyboard focus: children in order, the layout pass of
//                 aligned children, tab order, focus, keys
//
// plus the values every control shares (modal results, cursors, key codes),
// the drag manager of automatic drag and drop, and the part of the
// user-interface backend that controls use (TControlInterface).
//
// A control with a parent is written inside that parent in form files
// (GetChildren / SetParentComponent). Positions are in pixels, relative to
// the parent's client area; "screen" positions are those of the top-level
// window's client origin plus its own position.
//
// The models are what a backend renders: each control tells its peer
// (platform/controls/ControlPeers.h) what changed through Changed and Invalidate;
// without a backend a control has no peer and nothing happens.
//
// Everything runs on the user-interface thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/ControlPeers.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Menus.h"
#include "platform/core/Classes.h"
#include "platform/core/TypInfo.h"

class TWinControl;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp };
using TMsgDlgButtons = korvane::TSet<TMsgDlgBtn>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
KORVANE_ENUM(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient");
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
KORVANE_ENUM(TAlignment, "taLeftJustify", "taRightJustify", "taCenter");
enum TDragMode { dmManual, dmAutomatic };
KORVANE_ENUM(TDragMode, "dmManual", "dmAutomatic");
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = korvane::TSet<TShiftStateFlag>;

// Key codes of the keys that controls handle.
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;
constexpr std::uint16_t VK_NEXT = 0x22;
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_APPS = 0x5D;  // the Menu key
constexpr std::uint16_t VK_F10 = 0x79;

using TDragOverEvent = TEvent<TObject* /*Sender*/, TObject* /*Source*/, int /*X*/, int /*Y*/,
                              TDragState /*State*/, bool& /*Accept*/>;
using TDragDropEvent = TEvent<TObject* /*Sender*/, TObject* /*Source*/, int /*X*/, int /*Y*/>;
// Target is the control dropped on, nullptr when the drag was refused or
// cancelled.
using TEndDragEvent = TEvent<TObject* /*Sender*/, TObject* /*Target*/, int /*X*/, int /*Y*/>;
using TMouseEvent = TEvent<TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                           int /*X*/, int /*Y*/>;
using TMouseMoveEvent = TEvent<TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/>;
using TKeyEvent = TEvent<TObject* /*Sender*/, std::uint16_t& /*Key*/, TShiftState /*Shift*/>;

namespace korvane {

// The identifiers of the cursors (crDefault, crHourGlass, crDrag, ...).
const TIdentMap& CursorIdents();
// The identifiers of the modal results (mrNone .. mrAll). Form files store
// a button's ModalResult as a number, so the property does not use them.
const TIdentMap& ModalResultIdents();

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const noexcept { return Right - Left; }
  int Height() const noexcept { return Bottom - Top; }
  bool Contains(TPoint P) const noexcept {
    return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
  }
  bool operator==(const TRect&) const = default;
};

// A window's or control's place: left, top, width, height. Controls keep
// their bounds in it, forms and data modules their window.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TRect Rect() const noexcept { return {Left, Top, Left + Width, Top + Height}; }
  bool operator==(const TBounds&) const = default;
};

// How far the pointer must move from the press before an automatic drag
// begins.
inline constexpr int DragThreshold = 5;

// The part of the user-interface backend that controls use; platform/controls/Forms.h's
// TUserInterface extends it.
class TControlInterface : public TMenuInterface {
 public:
  // The cursor of a drag in progress changed (the source's DragCursor over a
  // control that accepts, crNoDrop elsewhere); crDefault when the drag ends.
  virtual void DragCursorChanged(TCursor /*Cursor*/) {}
};

// The installed backend (a do-nothing one when none is).
TControlInterface& ControlInterface();
// Installs a backend (not owned; nullptr for none), for menus too.
// platform/controls/Forms.h's SetUserInterface calls it.
void SetControlInterface(TControlInterface* Backend) noexcept;

}  // namespace korvane

class TControl : public TComponent {
  KORVANE_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Left, Top, Width, Height, Cursor, Hint: what every control stores first.
  // The rest of a control's properties are published by each class, in the
  // order form files store them (see Publish).
  static void DeclareProperties(korvane::TPropertyList& P);

  // -- Parent
  TWinControl* Parent() const noexcept { return FParent; }
  // Puts the control last among the new parent's children (nullptr takes it
  // out). EInvalidOperation when the new parent is the control itself or
  // stands inside it.
  virtual void SetParent(TWinControl* AParent);
  // The window the control stands in: the outermost parent (or itself).
  TWinControl* TopLevel() const noexcept;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

  // -- Geometry, relative to the parent's client area
  int Left() const noexcept { return FBounds.Left; }
  int Top() const noexcept { return FBounds.Top; }
  int Width() const noexcept { return FBounds.Width; }
  int Height() const noexcept { return FBounds.Height; }
  void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  const korvane::TBounds& Bounds() const noexcept { return FBounds; }
  // The client area's size: the whole control, or less for a window frame.
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  korvane::TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
  // The screen position of the client area's top-left corner.
  virtual korvane::TPoint ClientOrigin() const;
  korvane::TPoint ClientToScreen(korvane::TPoint P) const;
  korvane::TPoint ScreenToClient(korvane::TPoint P) const;

  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);

  // -- State
  bool Visible() const noexcept { return FVisible; }
  virtual void SetVisible(bool Value);
  // Visible, and every parent up to the window visible.
  bool Showing() const noexcept;
  bool Enabled() const noexcept { return FEnabled; }
  virtual void SetEnabled(bool Value);

  const std::string& Caption() const noexcept { return FCaption; }
  virtual void SetCaption(const std::string& Value);

  // -- Hints: ShowHint is the parent's while ParentShowHint is true;
  // setting ShowHint clears ParentShowHint.
  const std::string& Hint() const noexcept { return FHint; }
  void SetHint(const std::string& Value) {
    FHint = Value;
    Changed(korvane::TControlChange::Hint);
  }
  bool ShowHint() const noexcept;
  void SetShowHint(bool Value);
  bool ParentShowHint() const noexcept { return FParentShowHint; }
  void SetParentShowHint(bool Value);

  TPopupMenu* PopupMenu() const noexcept { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  // -- Dragging and cursors
  TDragMode DragMode() const noexcept { return FDragMode; }
  void SetDragMode(TDragMode Value) noexcept { FDragMode = Value; }
  TCursor DragCursor() const noexcept { return FDragCursor; }
  void SetDragCursor(TCursor Value);
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value) noexcept { FCursor = Value; }

  // -- Font and colour: while ParentFont (ParentColor) is true the control
  // follows its parent's; changing them clears the flag.
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool Value);

  // -- What happens to the control
  // Runs OnClick.
  virtual void Click();
  // What a click by the user does (the mouse released over the control, or
  // the space bar): Click by default; a check box toggles first.
  virtual void UserClick();
  // What the drag manager calls: OnDragOver (Accept false when unassigned;
  // the handler decides), OnDragDrop.
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  // Mouse gestures, in client coordinates. MouseDown of the left button on
  // a control whose DragMode is dmAutomatic makes it the source of a drag
  // that begins once the pointer has moved DragThreshold pixels.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

  // Starts a drag with this control as its source: at once, or once the
  // pointer has moved Threshold pixels (-1: DragThreshold).
  void BeginDrag(bool Immediately, int Threshold = -1);
  // Ends the drag of this control: dropping on the control under the
  // pointer if it accepts (Drop true), else cancelling it.
  void EndDrag(bool Drop);
  bool Dragging() const noexcept;

  // The deepest visible child control at a client position (itself when
  // none; nullptr outside the control). Disabled controls are skipped
  // unless AllowDisabled.
  virtual TControl* ControlAtPos(korvane::TPoint P, bool AllowDisabled = false);

  // Something shown changed: the peer, when the control has one, shows it.
  virtual void Invalidate() { Changed(korvane::TControlChange::Appearance); }
  void Changed(korvane::TControlChange What) noexcept {
    if (FPeer)
      FPeer->Changed(What);
  }

  // -- The backend's peer (see platform/controls/ControlPeers.h); nullptr when none.
  korvane::TControlPeer* Peer() const noexcept { return FPeer.get(); }
  // Gives the control its peer (replacing and destroying the old one).
  void SetPeer(std::unique_ptr<korvane::TControlPeer> Value) noexcept;
  // Destroys the peers of the controls inside this one, then its own.
  virtual void DestroyPeers() noexcept;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  // Publishes, at the point of the call, properties of TControl by name,
  // so that each class lists them among its own in the order in which form
  // files store them:
  //   Publish(P, {"Align", "Caption", "Font", "ParentFont", "OnClick"});
  // Names: Align, Caption, DragCursor, DragMode, Enabled, Font, ParentColor,
  // ParentFont, ParentShowHint, PopupMenu, ShowHint, Visible and the events
  // OnClick, OnDblClick, OnDragDrop, OnDragOver, OnEndDrag, OnMouseDown,
  // OnMouseMove, OnMouseUp. Color, whose default differs between classes,
  // is declared with PublishColor. An unknown name is a programming error
  // (std::logic_error at the class's first use).
  static void Publish(korvane::TPropertyList& P, std::initializer_list<std::string_view> Names);
  static void PublishColor(korvane::TPropertyList& P, TColor Default);

  void BeforeDestruction() noexcept override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;

  // The class's own colour, which the constructor sets (clBtnFace, or
  // clWindow for controls that show text to edit or lists).
  void InitColor(TColor Value) noexcept { FColor = Value; }
  // Called when the parent's font, colour or hint setting changed.
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  // Asks the parent to lay out its aligned children again.
  void RequestAlign();
  // The control is about to leave its window (parent change, destruction).
  virtual void LeavingWindow() noexcept;
  // Handles a key that the focused control left, for this control alone
  // (Tab is the window's): a default or cancel button, an accelerator.
  virtual bool WantDialogKey(std::uint16_t /*Key*/, TShiftState /*Shift*/) { return false; }

 public:
  // Where the popup menu opens for the keyboard (Shift+F10, the Menu key),
  // in client coordinates: the top-left corner unless the control knows a
  // better place (a list's current row).
  virtual korvane::TPoint KeyboardMenuPoint() const { return {0, 0}; }

 protected:
 private:
  friend class TWinControl;
  void FontChanged(TObject* Sender);
  bool IsFontStored() const { return !FParentFont; }
  bool IsColorStored() const { return !FParentColor; }
  bool IsShowHintStored() const { return !FParentShowHint; }

  TWinControl* FParent = nullptr;
  // Read inside a component that is not a windowed control: its module
  // takes it as parent once read (see TWinControl::Loaded).
  bool FStoredInsideOther = false;
  korvane::TBounds FBounds;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  TCursor FCursor = crDefault;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FFollowingParentFont = false;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  std::unique_ptr<korvane::TControlPeer> FPeer;
};

class TWinControl : public TControl {
  KORVANE_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // -- Children, in the order in which they were put in
  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  // Whether Control stands inside this one (at any depth).
  bool ContainsControl(const TControl* Control) const noexcept;
  void GetChildren(const std::function<void(TComponent*)>& Proc,
                   const TComponent* Root) const override;
  TControl* ControlAtPos(korvane::TPoint P, bool AllowDisabled = false) override;

  // -- Layout. The aligned children are laid out in the client rectangle
  // (AdjustClientRect), in the order alTop, alBottom, alLeft, alRight,
  // alClient, those of one alignment in the order of their positions: top
  // ones downwards, bottom ones upwards, left ones rightwards, right ones
  // leftwards. It runs whenever a child, its alignment or visibility, or
  // the control's size changes; not while the control is being read (it
  // runs when reading ends) or while DisableAlign is in force.
  void Realign();
  void DisableAlign() noexcept { ++FAlignDisabled; }
  void EnableAlign();
  // The rectangle aligned children share: the client rectangle, less a
  // panel's bevels and border.
  virtual void AdjustClientRect(korvane::TRect& Rect) const;

  // -- Tab order: each windowed child has its place in its parent's tab
  // order, 0 first. Setting a place moves the others up or down; a place
  // beyond the last is the last. A child read inside a component that holds
  // no controls keeps the place it was read with, out of its parent's order.
  int TabOrder() const noexcept;
  void SetTabOrder(int Value);
  bool TabStop() const noexcept { return FTabStop; }
  void SetTabStop(bool Value) noexcept { FTabStop = Value; }
  // The windowed controls inside this one, depth first, each level in tab
  // order.
  std::vector<TWinControl*> TabOrderList() const;
  // The control after (or before) Current in the tab order that can be
  // focused (and has TabStop when CheckTabStop), wrapping around; nullptr
  // when there is none.
  TWinControl* FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop) const;
  // Focuses that control.
  void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  // -- Focus: one control of each window has the keyboard focus.
  bool Focused() const noexcept;
  // Focuses the control: OnExit of the control that had the focus, then
  // OnEnter of this one. EInvalidOperation when it cannot be focused.
  virtual void SetFocus();
  // Visible and enabled, as is every parent up to the window (the window's
  // own visibility does not count: a form gives a control the focus before
  // it is shown).
  virtual bool CanFocus() const;
  // The window's focused control (nullptr when none); asked of any control,
  // answers for its window.
  TWinControl* FocusedControl() const noexcept;

  // -- Keys: the focused control's KeyDown runs OnKeyDown, then handles the
  // key (and sets it to 0 when it did). A key left unhandled goes to the
  // window's DialogKey: Tab moves the focus, and each control may take
  // the key (a default button takes Return).
  virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
  virtual bool DialogKey(std::uint16_t Key, TShiftState Shift);

  // Ends the window's modal loop with Result (a button with a modal result
  // was clicked): a form sets its ModalResult; other windows ignore it.
  virtual void EndModal(TModalResult /*Result*/) {}

  void SetVisible(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void DestroyPeers() noexcept override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;

 protected:
  // Publish (see TControl) with the windowed controls' own names as well:
  // TabOrder, TabStop (default false; classes whose default is true declare
  // it themselves), OnEnter, OnExit, OnKeyDown.
  static void Publish(korvane::TPropertyList& P, std::initializer_list<std::string_view> Names);

  void BeforeDestruction() noexcept override;
  void Loaded() override;
  virtual void DoEnter();
  virtual void DoExit();
  void LeavingWindow() noexcept override;
  // Lays out the aligned children in Rect.
  virtual void AlignControls(korvane::TRect Rect);
  // A child changed its alignment, size or visibility.
  void ChildChanged(TControl* Child);
  // The window's focused control changes (the window itself holds it).
  void SetFocusedControl(TWinControl* Control);

 private:
  friend class TControl;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control) noexcept;
  void FreeControls() noexcept;
  bool CanAlign() const noexcept;
  bool BroadcastDialogKey(std::uint16_t Key, TShiftState Shift);

  std::vector<TControl*> FControls;
  // The windowed children in tab order, and the place each asked for while
  // it was read (applied once reading ends).
  std::vector<TWinControl*> FTabList;
  int FWantedTabOrder = -1;
  bool FTabStop = false;
  int FAlignDisabled = 0;
  bool FAligning = false;
  bool FAlignPending = false;
  // Held by the window (the outermost control).
  TWinControl* FFocused = nullptr;
};

// A control that cannot take the focus or hold other controls: labels,
// speed buttons.
class TGraphicControl : public TControl {
  KORVANE_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
};

namespace korvane {

// The window that last took the focus or was shown; key gestures go to its
// focused control.
TWinControl* ActiveWindow() noexcept;
void SetActiveWindow(TWinControl* Window) noexcept;

// Headless gestures: what a person does with the mouse and the keyboard, in
// the named control's client coordinates. The Qt backend calls the same
// functions, so that the models behave alike under both.
//
// Press: a windowed control that can be focused takes the focus; then
//   MouseDown (which may make the control the source of an automatic drag).
// MoveTo: the pointer moves to a point (of any control of the window): a
//   pending drag begins once past the threshold; a drag in progress calls
//   the drag-over handler of the control under the pointer (enter, move,
//   leave) and shows the drag cursor; otherwise the pressed control gets
//   MouseMove.
// Release: ends a drag with a drop on the control under the pointer when it
//   accepted, else without one; otherwise MouseUp, then UserClick when the
//   pointer is released over the control it was pressed on.
// ClickAt: Press and Release at one point.
// ContextMenu: the right button on the control (MouseDown and MouseUp of
//   mbRight), then the popup menu of the control (or its nearest parent
//   with one) opens at that point.
// PressKey: a key to the focused control of the active window.
void Press(TControl* Control, int X, int Y, TShiftState Shift = {}, TMouseButton Button = mbLeft);
void MoveTo(TControl* Control, int X, int Y);
void Release(TControl* Control, int X, int Y);
void ClickAt(TControl* Control, int X, int Y, TShiftState Shift = {});
void ContextMenu(TControl* Control, int X, int Y);
void PressKey(std::uint16_t Key, TShiftState Shift = {});

// The source of the drag in progress or pending (nullptr when none).
TControl* DragSource() noexcept;

// Whether a key that reached the window is the accelerator of Caption: its
// '&'-marked character, with Alt or alone, never with Ctrl.
bool IsAccel(std::uint16_t Key, TShiftState Shift, std::string_view Caption) noexcept;

}  // namespace korvane
