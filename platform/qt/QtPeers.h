// The peers of the Qt backend: one per control, owning the control's widget.
// Internal to platform/qt. The peer base and its event plumbing are in
// QtPeers.cpp, the peers of the platform's controls in QtControlPeers.cpp.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/ControlPeers.h"
#include "platform/controls/Controls.h"
#include "platform/core/Scopes.h"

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

  // Shows the change. A failure cannot go back into the model's setter that
  // reported it: it goes to the backend as a gesture's does (see Guard).
  void Changed(TControlChange What) noexcept override;

 protected:
  // Runs a gesture. Whatever it raises goes to the backend
  // (TQtInterface::HandleFailure) rather than into Qt's event loop, through
  // which no exception may unwind. That holds for an exception of no known
  // type too: the backend keeps it as it is, raises it again from the
  // ShowModal whose loop it ends, and shows it as an unknown failure where no
  // modal loop runs.
  static void Guard(const std::function<void()>& Gesture) noexcept;
  // Shows the model's state; Changed calls it with failures caught.
  virtual void Sync(TControlChange What);
  // The control's own look (text, state, glyph...) after an Appearance change.
  virtual void SyncLook() {}
  // The widget was put at the model's bounds.
  virtual void Placed() {}
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Whether Qt's own mouse handling of the widget stays off (a combo box
  // keeps its popup).
  virtual bool TakesMouse() const noexcept { return true; }
  // Mouse presses and releases of the left button, for a button's look.
  virtual void Pressed(bool /*Down*/) {}
  // True while the widget is being put at the model's bounds: the moves and
  // resizes then are the model's own, not the person's.
  bool Placing() const noexcept { return FPlacing; }

 private:
  void MouseEvent(QEvent* Event);
  bool DragEvent(QEvent* Event);
  void SyncGeometry();

  TControl& FControl;
  QPointer<QWidget> FWidget;
  bool FPlacing = false;
};

// Makes the peer of a control whose parent shows in Parent (nullptr for a
// control without a parent: a window).
using TPeerFactory = std::unique_ptr<TQtPeer> (*)(TControl& Control, QWidget* Parent);

// The peer factories by control class. A control gets the peer registered
// for its class or its nearest registered ancestor, whatever the order of the
// registrations; of several for one class the latest. The same rule as the
// designer's editor registry (platform/designtime/DesignIntf.h).
class TPeerRegistry {
 public:
  void Add(TClass ControlClass, TPeerFactory Factory);
  // nullptr when neither the class nor an ancestor has a peer.
  TPeerFactory Find(TClass ControlClass) const noexcept;

 private:
  std::vector<std::pair<TClass, TPeerFactory>> FFactories;
};

// A peer with a plain widget, which shows the model's bounds, colours,
// visibility and hint: that of every control without a peer of its own.
std::unique_ptr<TQtPeer> MakePlainPeer(TControl& Control, QWidget* Parent);

// The backend's registry: the peers of the platform's controls, and a plain
// one for every other control.
TPeerRegistry& PeerRegistry();
// Registers the peers of the platform's controls (QtControlPeers.cpp).
void RegisterControlPeers(TPeerRegistry& Registry);

// The factory of a peer class TPeer for controls of class TModel: TPeer is
// made from (TModel&, QWidget* Parent).
template <class TModel, class TPeer>
std::unique_ptr<TQtPeer> MakePeer(TControl& Control, QWidget* Parent) {
  return std::make_unique<TPeer>(*As<TModel>(&Control), Parent);
}
template <class TModel, class TPeer>
void RegisterPeer(TPeerRegistry& Registry) {
  Registry.Add(TModel::StaticClass(), &MakePeer<TModel, TPeer>);
}

// Gives Control (and, for a windowed control, every control inside it that
// has none) a peer whose widget stands in the parent's widget.
void CreatePeers(TControl& Control);
TQtPeer* PeerOf(const TControl* Control) noexcept;

// The widgets whose events are being handled now, innermost last: a peer
// freed meanwhile leaves its widget to Qt until the event is done.
std::vector<QPointer<QObject>>& Receivers();
// Counts Receiver among them until the returned scope ends.
[[nodiscard]] inline auto Receiving(QObject* Receiver) {
  Receivers().emplace_back(Receiver);
  return TScopeExit([] { Receivers().pop_back(); });
}

// Conversions between the models and Qt.
QColor ToQColor(TColor Color);
QString ToQString(const std::string& S);
// The form files' faces of the classic desktop map to the system's sans face.
QFont ToQFont(const TFont& Font);
TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers);
// The platform's key code of a Qt key; 0 for keys the controls do not take.
std::uint16_t KeyCodeOf(int Key);
QPoint PointOf(const QPointF& P);

}  // namespace korvane::qt
