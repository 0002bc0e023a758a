// The drag that the gestures drive: its state, the moves over the targets
// and its end, and the controls' side of it (BeginDrag, EndDrag, DragOver,
// DragDrop).
#include "platform/controls/Drag.h"

namespace korvane {

TMouseState& Mouse() {
  static TMouseState state;
  return state;
}

namespace {

void ShowDragCursor(TCursor Cursor) {
  TMouseState& m = Mouse();
  if (m.ShownCursor == Cursor)
    return;
  m.ShownCursor = Cursor;
  ControlInterface().DragCursorChanged(Cursor);
}

// The control under a screen position within the window of Near.
TControl* ControlAtScreen(const TControl* Near, TPoint Pos) {
  TWinControl* window = Near->TopLevel();
  if (!window)
    return nullptr;
  return window->ControlAtPos(window->ScreenToClient(Pos));
}

}  // namespace

// Moves the drag to Pos: leave for the control the pointer left, enter or
// move for the one under it; the cursor tells whether that one accepts.
void DragTo(TPoint Pos) {
  TMouseState& m = Mouse();
  TControl* target = ControlAtScreen(m.Source, Pos);
  if (target != m.Target) {
    if (TControl* old = m.Target) {
      m.Target = nullptr;
      m.Accepted = false;
      const TPoint p = old->ScreenToClient(Pos);
      bool ignored = false;
      old->DragOver(m.Source, p.X, p.Y, dsDragLeave, ignored);
    }
    if (!m.Source)  // the handler ended the drag
      return;
    m.Target = target;
    if (target) {
      const TPoint p = target->ScreenToClient(Pos);
      bool accept = false;
      target->DragOver(m.Source, p.X, p.Y, dsDragEnter, accept);
      m.Accepted = accept;
    }
  } else if (target) {
    const TPoint p = target->ScreenToClient(Pos);
    bool accept = false;
    target->DragOver(m.Source, p.X, p.Y, dsDragMove, accept);
    m.Accepted = accept;
  }
  if (m.Source)
    ShowDragCursor(m.Target && m.Accepted ? m.Source->DragCursor() : crNoDrop);
}

void StartDragging() {
  TMouseState& m = Mouse();
  m.Dragging = true;
  m.Target = nullptr;
  m.Accepted = false;
  DragTo(m.Pos);
}

// Ends the drag: the control under the pointer hears leave, and, when it
// accepts that too and Drop is true, the drop; then the source's OnEndDrag.
void DragDone(bool Drop) {
  TMouseState& m = Mouse();
  TControl* source = m.Source;
  TControl* target = m.Target;
  const bool dragging = m.Dragging;
  const TPoint pos = m.Pos;
  m.Source = nullptr;
  m.Dragging = false;
  m.Target = nullptr;
  m.Accepted = false;
  if (!source || !dragging)
    return;
  bool accepted = false;
  TPoint p;
  if (target) {
    p = target->ScreenToClient(pos);
    target->DragOver(source, p.X, p.Y, dsDragLeave, accepted);
  }
  ShowDragCursor(crDefault);
  const bool dropped = Drop && target && accepted;
  if (dropped)
    target->DragDrop(source, p.X, p.Y);
  if (source->OnEndDrag) {
    const TPoint s = dropped ? p : source->ScreenToClient(pos);
    source->OnEndDrag(source, dropped ? target : nullptr, s.X, s.Y);
  }
}

TControl* DragSource() noexcept {
  return Mouse().Source;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// TControl: the drag

void TControl::LeavingWindow() noexcept {
  korvane::TMouseState& m = korvane::Mouse();
  if (m.Pressed == this)
    m.Pressed = nullptr;
  if (m.Target == this) {
    m.Target = nullptr;
    m.Accepted = false;
  }
  if (m.Source == this) {
    m.Source = nullptr;
    m.Dragging = false;
    m.Target = nullptr;
    if (m.ShownCursor != crDefault) {
      m.ShownCursor = crDefault;
      korvane::ControlInterface().DragCursorChanged(crDefault);
    }
  }
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // With a handler the answer is the handler's, starting from yes.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver)
    OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop)
    OnDragDrop(this, Source, X, Y);
}

void TControl::BeginDrag(bool Immediately, int Threshold) {
  korvane::TMouseState& m = korvane::Mouse();
  if (m.Source)
    return;
  m.Source = this;
  m.Dragging = false;
  m.Target = nullptr;
  m.Accepted = false;
  m.StartPos = m.Pos;
  m.Threshold = Threshold < 0 ? korvane::DragThreshold : Threshold;
  if (Immediately)
    korvane::StartDragging();
}

void TControl::EndDrag(bool Drop) {
  if (Dragging() || korvane::Mouse().Source == this)
    korvane::DragDone(Drop);
}

bool TControl::Dragging() const noexcept {
  return korvane::Mouse().Source == this && korvane::Mouse().Dragging;
}
