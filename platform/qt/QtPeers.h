// The peers of the Qt backend: one per control, owning the control's widget.
// Internal to platform/qt.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/controls/ControlPeers.h"
#include "platform/controls/Controls.h"

namespace korvane::qt {

class TQtInterface;

class TQtPeer : public QObject, public TControlPeer {
 public:
  TQtPeer(TControl& Control, QWidget* Widget);
  // Deletes the widget, unless Qt already did (its children's peers are gone
  // first: see platform/controls/ControlPeers.h).
  ~TQtPeer() override;

  TControl& Control() const noexcept { return FControl; }
  QWidget* Widget() const noexcept { return FWidget; }
  // Where the mouse and drag events arrive.
  virtual QWidget* InputWidget() const noexcept { return FWidget; }

  void Changed(TControlChange What) noexcept override;

 protected:
  // Shows the model's state; Changed calls it with failures caught.
  virtual void Sync(TControlChange What);
  // The control's own look (text, state, glyph...) after an Appearance change.
  virtual void SyncLook() {}
  // The widget was put at the model's bounds.
  virtual void Placed() {}
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Runs a gesture; a failure goes to the backend (see TQtInterface).
  static void Guard(const std::function<void()>& Gesture);
  // Whether Qt's own mouse handling of the widget stays off (a combo box
  // keeps its popup).
  virtual bool TakesMouse() const noexcept { return true; }
  // Mouse presses and releases of the left button, for a button's look.
  virtual void Pressed(bool /*Down*/) {}

 private:
  void MouseEvent(QEvent* Event);
  bool DragEvent(QEvent* Event);
  void SyncGeometry();

  TControl& FControl;
  QPointer<QWidget> FWidget;
};

// Gives Control (and, for a windowed control, every control inside it that
// has none) a peer whose widget stands in the parent's widget.
void CreatePeers(TControl& Control);
TQtPeer* PeerOf(const TControl* Control) noexcept;

}  // namespace korvane::qt
