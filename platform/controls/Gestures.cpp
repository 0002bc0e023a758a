// The headless gestures of platform/controls/Controls.h (press, move,
// release, context menu, keys) and the controls' handling of the mouse and
// the keys that they reach.
#include <cstdlib>

#include "platform/controls/Controls.h"
#include "platform/controls/Drag.h"

namespace korvane {

namespace {
// A gesture needs a control that a person could point at: one shown within
// its window (the window itself may still be hidden, as a form is before it
// is shown modally). A disabled control ignores the mouse.
bool CheckPointable(const TControl* Control, const char* Gesture) {
  // The null test comes first because both loops below read through Control.
  if (!Control)
    throw EInvalidOperation(Format("Cannot %s a nil control", Gesture));
  // The walk stops at the control that has no parent, so the window's own Visible flag is never
  // read here.
  for (const TControl* c = Control; c->Parent(); c = c->Parent()) {
    if (!c->Visible()) {
      throw EInvalidOperation(
          Format("Cannot %s the hidden control %s", Gesture,
                 Control->Name().empty() ? Control->ClassName() : Control->Name()));
    }
  }
  // This second walk does include the window, so disabling a window or a container silences
  // everything inside it.
  for (const TControl* c = Control; c; c = c->Parent()) {
    if (!c->Enabled())
      return false;
  }
  return true;
}
}  // namespace

// The gesture state is recorded before the focus moves, and MouseDown runs last, once Control is
// known to be still the pressed one.
void Press(TControl* Control, int X, int Y, TShiftState Shift, TMouseButton Button) {
  if (!CheckPointable(Control, "press on"))
    return;
  TMouseState& m = Mouse();
  // A drag left over from an earlier press is ended first, with false where Release passes true
  // for a drop.
  if (m.Source)
    DragDone(false);
  m.Pos = Control->ClientToScreen({X, Y});
  m.Pressed = Control;
  m.Button = Button;
  m.Shift = Shift;
  if (TWinControl* window = Control->TopLevel())
    SetActiveWindow(window);
  auto* win = dynamic_cast<TWinControl*>(Control);
  // Just the left button moves the focus, and not when the control already has it.
  if (win && Button == mbLeft && win->CanFocus() && !win->Focused())
    win->SetFocus();
  if (m.Pressed != Control)  // the focus change freed or moved it
    return;
  TShiftState shift = Shift;
  // The button is added to a local copy. Mouse().Shift keeps the caller's keys alone, which MoveTo
  // extends again and Release hands to MouseUp as they are.
  shift.Include(Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : ssMiddle);
  Control->MouseDown(Button, shift, X, Y);
}

void MoveTo(TControl* Control, int X, int Y) {
  // The result is dropped on purpose of the call: a hidden or nil control throws, but a disabled
  // one still lets the pointer and a drag pass over it.
  CheckPointable(Control, "move the pointer over");
  TMouseState& m = Mouse();
  m.Pos = Control->ClientToScreen({X, Y});
  if (m.Source) {
    if (!m.Dragging) {
      // Either axis is enough. With a threshold of 5, a move by (3, 5) starts the drag and one by
      // (4, 4) does not.
      if (std::abs(m.Pos.X - m.StartPos.X) >= m.Threshold ||
          std::abs(m.Pos.Y - m.StartPos.Y) >= m.Threshold)
        StartDragging();
      return;
    }
    DragTo(m.Pos);
    return;
  }
  // While a button is down the pressed control gets the moves, wherever the pointer is, with the
  // position converted to its own coordinates.
  TControl* receiver = m.Pressed ? m.Pressed : Control;
  const TPoint p = receiver->ScreenToClient(m.Pos);
  TShiftState shift = m.Shift;
  if (m.Pressed)
    shift.Include(m.Button == mbLeft ? ssLeft : m.Button == mbRight ? ssRight : ssMiddle);
  receiver->MouseMove(shift, p.X, p.Y);
}

void Release(TControl* Control, int X, int Y) {
  CheckPointable(Control, "release the button over");
  TMouseState& m = Mouse();
  const TPoint pos = Control->ClientToScreen({X, Y});
  if (m.Source && m.Dragging) {
    // A release at a new point counts as a last move, so the drag has reached that point before it
    // is dropped.
    if (!(pos == m.Pos)) {
      m.Pos = pos;
      DragTo(pos);
    }
    // A drop returns here, so the control that was pressed gets neither MouseUp nor a click from
    // this release.
    m.Pressed = nullptr;
    DragDone(true);
    return;
  }
  m.Pos = pos;
  m.Source = nullptr;  // a drag that never began
  // Pressed is cleared before MouseUp runs, so a handler that starts gestures of its own finds no
  // button held.
  TControl* pressed = m.Pressed;
  m.Pressed = nullptr;
  if (!pressed)
    return;
  const TPoint p = pressed->ScreenToClient(pos);
  pressed->MouseUp(m.Button, m.Shift, p.X, p.Y);
  // A click needs the left button, a control still enabled after MouseUp, and a release inside the
  // client area; sliding off before letting go gives MouseUp alone.
  if (m.Button == mbLeft && pressed->Enabled() && pressed->ClientRect().Contains(p))
    pressed->UserClick();
}

void ClickAt(TControl* Control, int X, int Y, TShiftState Shift) {
  Press(Control, X, Y, Shift);
  Release(Control, X, Y);
}

void ContextMenu(TControl* Control, int X, int Y) {
  if (!CheckPointable(Control, "open the context menu of"))
    return;
  Press(Control, X, Y, {}, mbRight);
  Release(Control, X, Y);
  for (TControl* c = Control; c; c = c->Parent()) {
    if (TPopupMenu* menu = c->PopupMenu()) {
      // The nearest menu decides: if it does not open by itself, the search ends and no parent's
      // menu is tried. The popup component is the control pointed at, not the parent that owns the
      // menu.
      if (!menu->AutoPopup())
        return;
      const TPoint s = Control->ClientToScreen({X, Y});
      menu->SetPopupComponent(Control);
      menu->Popup(s.X, s.Y);
      return;
    }
  }
}

namespace {
// The popup menu of Control or of its nearest parent with one, opened for
// the keyboard.
bool KeyboardContextMenu(TControl* Control) {
  for (TControl* c = Control; c; c = c->Parent()) {
    if (TPopupMenu* menu = c->PopupMenu()) {
      // False sends the key on to DialogKey in PressKey.
      if (!menu->AutoPopup())
        return false;
      const TPoint s = Control->ClientToScreen(Control->KeyboardMenuPoint());
      menu->SetPopupComponent(Control);
      menu->Popup(s.X, s.Y);
      return true;
    }
  }
  return false;
}
}  // namespace

// The key goes to the focused control, then to the context menu, then to the window's dialog
// handling. KeyDown takes Key by reference, so later steps see what a handler made of it, and
// setting it to 0 stops them.
void PressKey(std::uint16_t Key, TShiftState Shift) {
  TWinControl* window = ActiveWindow();
  if (!window)
    throw EInvalidOperation("Cannot press a key: no window is active");
  TWinControl* focused = window->FocusedControl();
  if (focused)
    focused->KeyDown(Key, Shift);
  const bool menuKey =
      (Key == VK_APPS && Shift.Empty()) || (Key == VK_F10 && Shift.Contains(ssShift) &&
                                            !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt));
  if (menuKey && KeyboardContextMenu(focused ? static_cast<TControl*>(focused) : window))
    return;
  if (Key != 0)
    window->DialogKey(Key, Shift);
}

bool IsAccel(std::uint16_t Key, TShiftState Shift, std::string_view Caption) noexcept {
  // Ctrl combinations never match, while Alt makes no difference here. Keys above 0x7F are refused
  // so that only ASCII codes are compared with the caption's character.
  if (Shift.Contains(ssCtrl) || Key > 0x7F)
    return false;
  const char accel = AcceleratorOf(Caption);
  return accel != 0 && static_cast<unsigned char>(accel) == Key;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// TControl and TWinControl: the mouse and the keys

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown)
    OnMouseDown(this, Button, Shift, X, Y);
  // OnMouseDown has already run, so a handler may have begun a drag itself; Dragging() then keeps
  // a second one from starting.
  if (Button == mbLeft && FDragMode == dmAutomatic && !Dragging())
    BeginDrag(false);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove)
    OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp)
    OnMouseUp(this, Button, Shift, X, Y);
}

void TWinControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown)
    OnKeyDown(this, Key, Shift);
}

bool TWinControl::DialogKey(std::uint16_t Key, TShiftState Shift) {
  // With Alt held, even Tab and the arrows are offered as accelerators instead of moving the
  // focus.
  if (Shift.Contains(ssAlt))
    return BroadcastDialogKey(Key, Shift);
  TWinControl* focused = FocusedControl();
  switch (Key) {
    case VK_TAB:
      // Ctrl+Tab leaves the switch and is broadcast like an ordinary key.
      if (Shift.Contains(ssCtrl))
        break;
      SelectNext(focused, !Shift.Contains(ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      // Arrows move among the children of the focused control's parent, Right and Down forwards.
      // Without such a parent the key is reported unhandled and is not broadcast.
      if (focused && focused->Parent()) {
        focused->Parent()->SelectNext(focused, Key == VK_RIGHT || Key == VK_DOWN, false);
        return true;
      }
      return false;
    default:
      break;
  }
  return BroadcastDialogKey(Key, Shift);
}

// Every control hears the key, labels too (an accelerator focuses a label's
// FocusControl); hidden ones do not.
bool TWinControl::BroadcastDialogKey(std::uint16_t Key, TShiftState Shift) {
  // The walk is depth first, each control before its children, and ends at the first taker.
  // Skipping a hidden control skips its whole subtree.
  for (TControl* c : FControls) {
    if (!c->Visible())
      continue;
    if (c->WantDialogKey(Key, Shift))
      return true;
    if (auto* win = dynamic_cast<TWinControl*>(c); win && win->BroadcastDialogKey(Key, Shift))
      return true;
  }
  return false;
}
