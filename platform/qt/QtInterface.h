// The Qt 6 Widgets backend of the user-interface seam.
//
// TQtInterface shows forms and their controls as widgets, each control
// through a peer (platform/controls/ControlPeers.h) that owns its widget, shows the
// model's state after every change and turns a person's gestures into the
// models' gestures (korvane::Press, MoveTo, Release, ContextMenu, PressKey).
// The models decide everything: a list's selection, a check box's state, the
// focus and the drag are theirs; the widgets only show them. Qt's own input
// handling of the widgets is switched off (their mouse events are taken by
// the peers, and keys go to the window, which hands them to the models).
//
// It runs modal forms in a QEventLoop until their ModalResult is set (or,
// when a modal script is waiting, by that script with the widgets shown, as
// tests drive them), message boxes and exception displays as QMessageBox,
// popup menus as QMenu, the busy cursor as an application-wide override
// cursor. A drag that the models begin runs Qt's drag loop: its image shows
// the rows it carries, and its cursors are the models' drag cursors (one
// row, several rows) where the models accept and the no-drop cursor where
// they refuse; outside Qt's loop they are override cursors. A failure in a handler that a gesture
// ran, or in a peer showing a change, ends the innermost modal loop and is
// raised again, as it was raised, from its ShowModal; outside modal loops it
// goes to Application->ShowException (see ShowFailure).
//
// A QApplication must exist while the backend is installed.
#pragma once

#include <memory>
#include <string>

#include "platform/controls/Forms.h"

class QWidget;
class QCursor;
class QDrag;
class QPixmap;

namespace korvane::qt {

class TQtInterface : public TUserInterface {
 public:
  TQtInterface();
  ~TQtInterface() override;

  void ShowException(const Exception& E) override;
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override;
  TModalResult ShowModal(TCustomForm& Form) override;
  void CursorChanged(TCursor Cursor) override;
  void DragCursorChanged(TCursor Cursor) override;
  void ShowPopupMenu(TPopupMenu& Menu, int X, int Y) override;
  // The primary screen's available area; the designer's main window.
  bool ScreenBounds(TBounds& Bounds) override;
  bool MainWindowBounds(TBounds& Bounds) override;

  // Gives the form and every control in it a widget (those that have one
  // keep it). The form's window shows while the form is visible.
  void Attach(TCustomForm& Form);

  // Whether a drag that the models begin runs Qt's drag loop (QDrag::exec).
  // Without a display the loop cannot be driven: tests turn it off and send
  // the drag events to the target's viewport themselves.
  void SetNativeDrag(bool Value) noexcept { FNativeDrag = Value; }
  bool NativeDrag() const noexcept { return FNativeDrag; }
  // The drag cursor shown now (crDefault when no drag runs).
  TCursor DragCursor() const noexcept { return FDragCursor; }

  // For the peers: a failure in a handler or in showing a change (see
  // above). Never raises.
  void HandleFailure(std::exception_ptr Failure) noexcept;
  // For the peers: the pointer moved on Source; runs Qt's drag loop when a
  // drag of the models has just begun (see SetNativeDrag).
  void DragStarted(TControl* Source);
  // For the peers: a form's modal result was set.
  void ModalResultSet(TCustomForm& Form);

 private:
  struct TLoop;
  void RethrowFailure();

  void SetDragCursors(TCursor Accepted);

  bool FNativeDrag = true;
  QDrag* FDrag = nullptr;  // Qt's drag while its loop runs
  TCursor FDragCursor = crDefault;
  bool FBusyShown = false;
  bool FDragShown = false;
  bool FInNativeDrag = false;
  std::exception_ptr FFailure;
  TLoop* FLoop = nullptr;  // the innermost modal loop
  int FScriptDepth = 0;    // modal forms run by script
};

// The installed Qt backend, nullptr when another one is installed.
TQtInterface* QtInterface() noexcept;

// Shows a failure through the application's exception display: an
// Exception as it is, another std::exception by its what(), anything else
// as an unknown failure. Never raises: a display that fails is given up.
void ShowFailure(std::exception_ptr Failure) noexcept;

// The widget of a control (nullptr when it has none): for a list box the
// list view, for a form its window.
QWidget* WidgetOf(const TControl* Control) noexcept;
// The widget that receives the control's mouse and drag events: a list's
// viewport, else WidgetOf.
QWidget* InputWidgetOf(const TControl* Control) noexcept;

// The MIME type of the drags that the models run.
const char* DragMimeType() noexcept;

// The Qt cursor shown for a cursor of the platform.
QCursor CursorFor(TCursor Cursor);
// The image of a drag cursor (crDrag, crMultiDrag, crNoDrop), with its hot
// spot in the middle, as Qt's drag loop takes cursors.
QPixmap DragCursorImage(TCursor Cursor);

}  // namespace korvane::qt
