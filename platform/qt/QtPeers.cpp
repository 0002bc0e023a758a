// The peer base of the Qt backend: the widget's life, showing the model's
// common state, and turning Qt's mouse, drag and key events into the models'
// gestures; the registry of the peers by control class. The peers of the
// platform's controls are in QtControlPeers.cpp.
#include "platform/qt/QtPeers.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

#include "platform/controls/Forms.h"
#include "platform/qt/QtInterface.h"

namespace korvane::qt {

// The widgets whose events are being handled now, innermost last.
std::vector<QPointer<QObject>>& Receivers() {
  static std::vector<QPointer<QObject>> receivers;
  return receivers;
}

QColor ToQColor(TColor Color) {
  // ColorToRGB comes first because callers also pass named system colours such as clBtnShadow,
  // whose components cannot be read directly.
  const TColor rgb = ColorToRGB(Color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

QString ToQString(const std::string& S) {
  return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

// The form files' faces of the classic desktop have no file here: they map to
// the system's sans face, at the same pixel height.
QFont ToQFont(const TFont& Font) {
  static const char* const kSansFaces[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
                                           "Tahoma", "Arial"};
  QString family = ToQString(Font.Name());
  bool mapped = false;
  // The comparison is exact, case included; any other face is passed to Qt under its own name and
  // keeps its normal width.
  for (const char* face : kSansFaces) {
    if (Font.Name() == face) {
      family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
      mapped = true;
    }
  }
  QFont f(family);
  // The system's face runs wider than the classic one at the same height;
  // narrowed, the captions fit the bounds that the form files give.
  if (mapped)
    f.setStretch(88);
  // A negative height is the characters' height; a positive one the cell's,
  // which holds some leading above them.
  const int height = Font.Height() < 0 ? -Font.Height() : Font.Height() * 85 / 100;
  // A height of -11 gives 11 pixels, and a height of 13 gives 13 * 85 / 100 = 11 as well. Heights
  // of 0 and 1 would come out as 0, which Qt refuses as a pixel size, hence the minimum of 1.
  f.setPixelSize(std::max(1, height));
  f.setBold(Font.Style().Contains(fsBold));
  f.setItalic(Font.Style().Contains(fsItalic));
  f.setUnderline(Font.Style().Contains(fsUnderline));
  f.setStrikeOut(Font.Style().Contains(fsStrikeOut));
  return f;
}

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers) {
  TShiftState shift;
  if (Modifiers & Qt::ShiftModifier)
    shift.Include(ssShift);
  if (Modifiers & Qt::ControlModifier)
    shift.Include(ssCtrl);
  if (Modifiers & Qt::AltModifier)
    shift.Include(ssAlt);
  return shift;
}

// The platform's key code of a Qt key; 0 for keys the controls do not take.
std::uint16_t KeyCodeOf(int Key) {
  switch (Key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_F10:
      return VK_F10;
    case Qt::Key_Menu:
      return VK_APPS;
    default:
      break;
  }
  if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
    return static_cast<std::uint16_t>(Key);
  return 0;
}

QPoint PointOf(const QPointF& P) {
  return P.toPoint();
}

// ---------------------------------------------------------------------------
// TPeerRegistry

void TPeerRegistry::Add(TClass ControlClass, TPeerFactory Factory) {
  if (!ControlClass || !ControlClass->InheritsFrom(TControl::StaticClass()) || !Factory)
    throw EInvalidOperation(Format("A peer needs a control class and a factory, not %s",
                                   ControlClass ? ControlClass->Name : "nil"));
  FFactories.emplace_back(ControlClass, Factory);
}

TPeerFactory TPeerRegistry::Find(TClass ControlClass) const noexcept {
  TPeerFactory best = nullptr;
  int bestDistance = -1;
  for (const auto& [registered, factory] : FFactories) {
    const int d = ControlClass ? ControlClass->DistanceTo(registered) : -1;
    if (d >= 0 && (bestDistance < 0 || d <= bestDistance)) {  // <=: the latest of equals
      best = factory;
      bestDistance = d;
    }
  }
  return best;
}

TPeerRegistry& PeerRegistry() {
  static TPeerRegistry registry = [] {
    TPeerRegistry r;
    RegisterControlPeers(r);
    return r;
  }();
  return registry;
}

std::unique_ptr<TQtPeer> MakePlainPeer(TControl& Control, QWidget* Parent) {
  return std::make_unique<TQtPeer>(Control, new QWidget(Parent));
}

namespace {

// Hands a failure to the Qt backend, or, with another one installed, to the
// application's exception display.
void ReportFailure(std::exception_ptr Failure) noexcept {
  if (TQtInterface* ui = QtInterface())
    ui->HandleFailure(std::move(Failure));
  else
    ShowFailure(std::move(Failure));
}

}  // namespace

// ---------------------------------------------------------------------------
// TQtPeer

TQtPeer::TQtPeer(TControl& Control, QWidget* Widget) : FControl(Control), FWidget(Widget) {
  // The models hold the focus; Qt's would take keys and draw focus frames
  // of its own.
  if (Widget->parentWidget())
    Widget->setFocusPolicy(Qt::NoFocus);
  // Lets eventFilter see each event before the widget does. Peers whose input arrives at an inner
  // widget install the filter there too.
  Widget->installEventFilter(this);
}

TQtPeer::~TQtPeer() {
  // The pointer is null when Qt has already deleted the widget, for example together with its
  // parent widget.
  QWidget* widget = FWidget.data();
  if (!widget)
    return;
  // A handler may free the control whose widget (or a widget inside it) is
  // receiving the event: Qt still uses that one once the handler returns,
  // so it goes when the event is done. Every other widget goes at once.
  for (const QPointer<QObject>& r : Receivers()) {
    auto* w = qobject_cast<QWidget*>(r.data());
    // Covers a click on a button whose handler frees the whole form: the button is the receiver,
    // and the form's window, as its ancestor, has to outlive the event as well.
    if (w && (w == widget || widget->isAncestorOf(w))) {
      // Hidden at once, so that the person sees it go although the deletion waits for the event
      // loop.
      widget->hide();
      widget->deleteLater();
      return;
    }
  }
  delete widget;
}

void TQtPeer::Changed(TControlChange What) noexcept {
  if (!FWidget)
    return;
  try {
    Sync(What);
  } catch (...) {
    // The model's setter that reported the change goes on; the person hears
    // of the failure.
    ReportFailure(std::current_exception());
  }
}

void TQtPeer::SyncGeometry() {
  const TScopeValue placing(FPlacing, true);
  if (auto* form = dynamic_cast<TCustomForm*>(&FControl); form && !FWidget->parentWidget()) {
    FWidget->move(form->Left(), form->Top());
    // Only a sizeable border lets the person change the size.
    const TFormBorderStyle border = form->BorderStyle();
    if (border == bsSizeable || border == bsSizeToolWin) {
      FWidget->setMinimumSize(0, 0);
      FWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      FWidget->resize(form->ClientWidth(), form->ClientHeight());
    } else {
      FWidget->setFixedSize(form->ClientWidth(), form->ClientHeight());
    }
    return;
  }
  FWidget->setGeometry(FControl.Left(), FControl.Top(), FControl.Width(), FControl.Height());
  Placed();
}

// Carries one kind of change from the model to the widget. Appearance sends the whole state again
// and also serves as the first fill of a new widget; the other kinds touch just their part, and
// subclasses add to them after calling this.
void TQtPeer::Sync(TControlChange What) {
  switch (What) {
    case TControlChange::Appearance: {
      SyncGeometry();
      FWidget->setEnabled(FControl.Enabled());
      FWidget->setFont(ToQFont(*FControl.Font()));
      QPalette pal = FWidget->palette();
      const QColor back = ToQColor(FControl.Color());
      const QColor text = ToQColor(FControl.Font()->Color());
      for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
        pal.setColor(role, back);
      // The disabled group is left out, so that the text of a disabled control still looks
      // disabled.
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(QPalette::Active, role, text), pal.setColor(QPalette::Inactive, role, text);
      pal.setColor(QPalette::Highlight, ToQColor(clHighlight));
      pal.setColor(QPalette::HighlightedText, ToQColor(clHighlightText));
      FWidget->setPalette(pal);
      // Comes before SyncLook so that a peer can turn the fill off again, as a transparent label
      // does.
      FWidget->setAutoFillBackground(true);
      FWidget->setToolTip(FControl.ShowHint() ? ToQString(FControl.Hint()) : QString());
      SyncLook();
      // Shown after everything else is in place, so that a new widget does not appear first with
      // default colours or an empty caption.
      FWidget->setVisible(FControl.Visible());
      FWidget->update();
      break;
    }
    case TControlChange::Bounds:
      SyncGeometry();
      break;
    case TControlChange::Visible:
      FWidget->setEnabled(FControl.Enabled());
      FWidget->setVisible(FControl.Visible());
      break;
    case TControlChange::Hint:
      FWidget->setToolTip(FControl.ShowHint() ? ToQString(FControl.Hint()) : QString());
      break;
    case TControlChange::Children:
      if (auto* win = dynamic_cast<TWinControl*>(&FControl)) {
        // Gives widgets to the controls that were added; the ones that have a peer keep it.
        CreatePeers(*win);
        // The last put in lies on top, in the model as in Qt.
        for (int i = 0; i < win->ControlCount(); ++i) {
          if (QWidget* w = WidgetOf(win->Controls(i)))
            w->raise();
        }
      }
      break;
    case TControlChange::Rows:
    case TControlChange::Focus:
    case TControlChange::ActivePage:
      FWidget->update();
      break;
    case TControlChange::ModalResult:
      break;
  }
}

void TQtPeer::Guard(const std::function<void()>& Gesture) noexcept {
  try {
    Gesture();
  } catch (...) {
    // Qt's event loop is no place for an exception of any kind (see the
    // declaration).
    ReportFailure(std::current_exception());
  }
}

bool TQtPeer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != InputWidget())
    return false;
  const auto receiving = Receiving(Watched);
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu: {
      // The gesture may free the control, and this peer with it.
      const bool takes = TakesMouse();
      MouseEvent(Event);
      return takes;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return DragEvent(Event);
    case QEvent::Shortcut:
      return true;
    default:
      return false;
  }
}

void TQtPeer::MouseEvent(QEvent* Event) {
  TControl* control = &FControl;
  if (Event->type() == QEvent::ContextMenu) {
    const QPoint p = static_cast<QContextMenuEvent*>(Event)->pos();
    Guard([&] { korvane::ContextMenu(control, p.x(), p.y()); });
    return;
  }
  auto* mouse = static_cast<QMouseEvent*>(Event);
  const QPoint p = PointOf(mouse->position());
  const TShiftState shift = ShiftOf(mouse->modifiers());
  // The right button opens the context menu (its own event) and does
  // nothing else here.
  if (mouse->button() == Qt::RightButton || mouse->button() == Qt::MiddleButton)
    return;
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
      // Shown before the gesture runs, because the peer may no longer exist afterwards.
      Pressed(true);
      Guard([&] { korvane::Press(control, p.x(), p.y(), shift); });
      break;
    // Qt sends a double click in place of the second press, so it is passed on as a press with
    // ssDouble added. The release that follows arrives as usual.
    case QEvent::MouseButtonDblClick: {
      TShiftState twice = shift;
      twice.Include(ssDouble);
      Guard([&] { korvane::Press(control, p.x(), p.y(), twice); });
      break;
    }
    case QEvent::MouseMove:
      // Moves count while the left button is held or the models are dragging; plain hovering is
      // dropped here. A move carries no button of its own, so the test for the right and middle
      // buttons above has let it through.
      if (!(mouse->buttons() & Qt::LeftButton) && !DragSource())
        return;
      {
        QPointer<QObject> self(this);
        Guard([&] { korvane::MoveTo(control, p.x(), p.y()); });
        // The move may have started a drag in the models or freed the control, so the control is
        // handed on only if the peer is still there.
        if (TQtInterface* ui = QtInterface(); ui && self)
          ui->DragStarted(control);
        break;
      }
    case QEvent::MouseButtonRelease: {
      // The release may free the control (a button that closes its form).
      QPointer<QObject> self(this);
      Guard([&] { korvane::Release(control, p.x(), p.y()); });
      if (self)
        Pressed(false);
      break;
    }
    default:
      break;
  }
}

// Translates Qt's drag events into moves and a release on the models and tells Qt whether a drop
// is welcome. It returns true on every path, so the widget's own drag handling does not run.
bool TQtPeer::DragEvent(QEvent* Event) {
  TQtInterface* ui = QtInterface();
  TControl* control = &FControl;
  // Handled first because a leave event carries no position or data and is not a QDropEvent, so
  // the cast below would be wrong for it.
  if (Event->type() == QEvent::DragLeave) {
    if (DragSource()) {
      TWinControl* window = control->TopLevel();
      // A point outside the window takes the models' pointer off the control, so that it does not
      // stay the target of the drag.
      Guard([&] { korvane::MoveTo(window, -1, -1); });
    }
    return true;
  }
  auto* drop = static_cast<QDropEvent*>(Event);
  // Accepts only drags that the models run themselves: the format must match and a source must
  // exist. Files or text from elsewhere are refused.
  if (!ui || !drop->mimeData()->hasFormat(DragMimeType()) || !DragSource()) {
    drop->ignore();
    return true;
  }
  const QPoint p = PointOf(drop->position());
  if (Event->type() == QEvent::Drop) {
    // Read before the release, which ends the drag in the models and may reset the cursor that
    // holds the answer.
    const bool accepted = ui->DragCursor() != crNoDrop;
    Guard([&] { korvane::Release(control, p.x(), p.y()); });
    if (accepted)
      drop->acceptProposedAction();
    else
      drop->ignore();
    return true;
  }
  Guard([&] { korvane::MoveTo(control, p.x(), p.y()); });
  // Read after the move, which is what brings the drag cursor up to date for this position. The
  // source is tested again because a handler may have ended the drag.
  const bool accepted = DragSource() && ui->DragCursor() != crNoDrop;
  // The enter is always taken, so that the moves and the drop arrive; the
  // model says whether a drop here would be accepted.
  if (Event->type() == QEvent::DragEnter || accepted)
    drop->acceptProposedAction();
  if (!accepted)
    static_cast<QDragMoveEvent*>(Event)->ignore();
  return true;
}

void CreatePeers(TControl& Control) {
  if (!Control.Peer()) {
    QWidget* parent = nullptr;
    if (Control.Parent()) {
      parent = WidgetOf(Control.Parent());
      if (!parent)
        return;  // the parent is not shown by this backend
    }
    TPeerFactory make = PeerRegistry().Find(Control.ClassType());
    auto peer = make ? make(Control, parent) : MakePlainPeer(Control, parent);
    TQtPeer* raw = peer.get();
    Control.SetPeer(std::move(peer));
    raw->Changed(TControlChange::Appearance);
  }
  if (auto* win = dynamic_cast<TWinControl*>(&Control)) {
    for (int i = 0; i < win->ControlCount(); ++i)
      CreatePeers(*win->Controls(i));
  }
}

TQtPeer* PeerOf(const TControl* Control) noexcept {
  // The cast gives nullptr for a control without a peer or with a peer of another kind, and the
  // two functions below turn that into a null widget.
  return Control ? dynamic_cast<TQtPeer*>(Control->Peer()) : nullptr;
}

QWidget* WidgetOf(const TControl* Control) noexcept {
  TQtPeer* peer = PeerOf(Control);
  return peer ? peer->Widget() : nullptr;
}

QWidget* InputWidgetOf(const TControl* Control) noexcept {
  TQtPeer* peer = PeerOf(Control);
  return peer ? peer->InputWidget() : nullptr;
}

}  // namespace korvane::qt
