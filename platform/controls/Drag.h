// Drag: the state of the mouse and of the drag that the gestures drive.
// Internal to platform/controls: the gestures (Gestures.cpp) and the
// controls' drag calls (Drag.cpp) share it.
#pragma once

#include "platform/controls/Controls.h"

namespace korvane {

// What the mouse is doing: the control pressed (which receives the moves
// and the release), and the drag that the press may have started.
struct TMouseState {
  TControl* Pressed = nullptr;
  TMouseButton Button = mbLeft;
  TShiftState Shift;
  TPoint Pos;  // the pointer, in screen coordinates

  TControl* Source = nullptr;  // the drag's source, pending or dragging
  bool Dragging = false;       // past the threshold
  int Threshold = DragThreshold;
  TPoint StartPos;
  TControl* Target = nullptr;  // the control under the pointer during the drag
  bool Accepted = false;
  TCursor ShownCursor = crDefault;
};

// The one mouse of the user-interface thread.
TMouseState& Mouse();

// Moves the drag to Pos (in screen coordinates).
void DragTo(TPoint Pos);
// The pointer has gone past the threshold: the pending drag begins.
void StartDragging();
// Ends the drag, with a drop when Drop is true and the target accepts.
void DragDone(bool Drop);

}  // namespace korvane
