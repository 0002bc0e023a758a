/*
 * Runs the form and control models on real Qt windows: dialogs, modal forms, cursors, drags and
 * popup menus. Modal forms run in nested event loops linked through FLoop, and setting a form's
 * modal result quits the matching loop. A failure raised inside a modal loop or a scripted run is
 * parked in FFailure, and ShowModal rethrows it to its caller once the loop has ended; outside
 * both it is shown at once. Busy and drag cursors are pushed on Qt's override stack and tracked by
 * one flag each, while a native drag replaces the override with cursor images handed to QDrag.
 */
#include "platform/qt/QtInterface.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <map>
#include <utility>

#include "platform/controls/ListBox.h"
#include "platform/core/Scopes.h"
#include "platform/qt/QtPeers.h"

namespace korvane::qt {

// One running modal form. Each instance lives in the stack frame of its ShowModal call, and Outer
// links to the loop that was innermost before it, so FLoop heads a list from innermost to
// outermost.
struct TQtInterface::TLoop {
  TLoop(TCustomForm* AForm, TLoop* AOuter) : Form(AForm), Outer(AOuter) {}
  TCustomForm* Form;
  TLoop* Outer;
  QEventLoop Loop;
};

namespace {

// The cursor of a drag of several rows: the arrow with a stack of pages.
QCursor MultiDragCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::black);
  const QPolygon arrow({{0, 0}, {0, 15}, {4, 11}, {7, 17}, {9, 16}, {6, 10}, {11, 10}});
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  // Drawn from back to front: the page at (18, 20) first, then (15, 17), then (12, 14) on top. The
  // rearmost one ends at about (30, 29), still inside the 32 x 32 pixmap.
  for (int i = 2; i >= 0; --i) {
    p.setBrush(Qt::white);
    p.drawRect(12 + 3 * i, 14 + 3 * i, 12, 9);
  }
  p.end();
  return QCursor(pixmap, 0, 0);
}

// The texts of the rows a list drags: the selected ones, else the current.
QStringList DraggedRows(const TControl* Source) {
  QStringList rows;
  // The cast gives null for a null source as well as for a control that isn't a list box, and both
  // yield no rows.
  const auto* list = dynamic_cast<const TCustomListBox*>(Source);
  if (!list)
    return rows;
  const int count = list->Items()->Count();
  for (int i = 0; i < count; ++i) {
    if (list->Selected(i))
      rows << ToQString(list->Items()->Strings(i));
  }
  // ItemIndex is checked against both ends because it may be -1 or stale. With nothing selected
  // and ItemIndex 2 in a list of 5, row 2 alone is returned.
  if (rows.isEmpty() && list->ItemIndex() >= 0 && list->ItemIndex() < count)
    rows << ToQString(list->Items()->Strings(list->ItemIndex()));
  return rows;
}

// What the drag shows beside the pointer: the names of the rows it carries
// (the first few, then how many more), on a pale label.
QPixmap DragImage(const TControl* Source, const QFont& Font) {
  QStringList rows = DraggedRows(Source);
  if (rows.isEmpty())
    return {};
  constexpr int kShown = 5;
  // The summary takes one of the five lines, so five rows are shown in full, but eight become the
  // first four plus "and 4 more". The count has to be taken before rows is cut.
  if (rows.size() > kShown) {
    const auto more = rows.size() - (kShown - 1);
    rows = rows.mid(0, kShown - 1);
    rows << QString("and %1 more").arg(more);
  }
  const QFontMetrics metrics(Font);
  int width = 0;
  for (const QString& row : rows)
    width = std::max(width, metrics.horizontalAdvance(row));
  const int line = metrics.height();
  // Leaves a margin of 6 pixels left and right and 3 above and below; the text offsets in the last
  // loop rely on the same numbers.
  QPixmap image(width + 12, static_cast<int>(rows.size()) * line + 6);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(0, 0, 0, 160));
  p.setBrush(QColor(255, 255, 225, 220));
  // An outlined rectangle is drawn one pixel wider and taller than its size, so it is shrunk by
  // one to keep the right and bottom edges inside the image.
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  p.setFont(Font);
  p.setPen(Qt::black);
  // drawText takes the baseline, not the top of the line, hence the added ascent.
  for (int i = 0; i < rows.size(); ++i)
    p.drawText(6, 3 + i * line + metrics.ascent(), rows[i]);
  return image;
}

}  // namespace

QPixmap DragCursorImage(TCursor Cursor) {
  // 32 x 32 with the arrow's tip in the middle: Qt's drag loop takes a
  // cursor image's centre as its hot spot.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  if (Cursor == crNoDrop || Cursor == crNo) {
    p.setPen(QPen(QColor(200, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(16, 16), 10, 10);
    p.drawLine(9, 23, 23, 9);
    return pixmap;
  }
  const QPolygon arrow({{16, 16}, {16, 28}, {19, 25}, {21, 30}, {23, 29}, {21, 24}, {25, 24}});
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  const int pages = Cursor == crMultiDrag ? 3 : 1;
  // The rear pages come first, in grey, so that the white front page at (4, 2) covers them. A
  // single page uses only that last position.
  for (int i = pages - 1; i >= 0; --i) {
    p.setBrush(i == 0 ? QColor(Qt::white) : QColor(230, 230, 230));
    p.drawRect(4 + 3 * i, 2 + 3 * i, 9, 7);
  }
  return pixmap;
}

QCursor CursorFor(TCursor Cursor) {
  switch (Cursor) {
    case crNone:
      return QCursor(Qt::BlankCursor);
    case crCross:
      return QCursor(Qt::CrossCursor);
    case crIBeam:
      return QCursor(Qt::IBeamCursor);
    case crSizeNESW:
      return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS:
    case crVSplit:
      return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE:
      return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE:
    case crHSplit:
      return QCursor(Qt::SizeHorCursor);
    case crUpArrow:
      return QCursor(Qt::UpArrowCursor);
    case crHourGlass:
    case crSQLWait:
      return QCursor(Qt::WaitCursor);
    case crAppStart:
      return QCursor(Qt::BusyCursor);
    case crDrag:
      return QCursor(Qt::DragMoveCursor);
    case crMultiDrag:
      return MultiDragCursor();
    case crNoDrop:
    case crNo:
      return QCursor(Qt::ForbiddenCursor);
    case crHelp:
      return QCursor(Qt::WhatsThisCursor);
    case crHandPoint:
      return QCursor(Qt::PointingHandCursor);
    case crSizeAll:
      return QCursor(Qt::SizeAllCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

const char* DragMimeType() noexcept {
  return "application/x-korvane-control-drag";
}

// Gives null when the installed user interface is of another kind, so callers must check the
// result.
TQtInterface* QtInterface() noexcept {
  return dynamic_cast<TQtInterface*>(&UserInterface());
}

TQtInterface::TQtInterface() = default;

// Each flag stands for one entry on Qt's override cursor stack, so exactly that many are popped.
TQtInterface::~TQtInterface() {
  if (FBusyShown)
    QApplication::restoreOverrideCursor();
  if (FDragShown)
    QApplication::restoreOverrideCursor();
}

void TQtInterface::Attach(TCustomForm& Form) {
  CreatePeers(Form);
}

void TQtInterface::ShowException(const Exception& E) {
  QMessageBox box(QMessageBox::Critical, ToQString(Application ? Application->Title() : ""),
                  ToQString(ExceptionDisplayText(E)), QMessageBox::Ok);
  box.exec();
}

int TQtInterface::MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                             int /*HelpCtx*/) {
  static const std::pair<TMsgDlgBtn, std::pair<QMessageBox::StandardButton, int>> kButtons[] = {
      {mbYes, {QMessageBox::Yes, mrYes}},
      {mbNo, {QMessageBox::No, mrNo}},
      {mbOK, {QMessageBox::Ok, mrOk}},
      {mbCancel, {QMessageBox::Cancel, mrCancel}},
      {mbAbort, {QMessageBox::Abort, mrAbort}},
      {mbRetry, {QMessageBox::Retry, mrRetry}},
      {mbIgnore, {QMessageBox::Ignore, mrIgnore}},
      {mbAll, {QMessageBox::YesToAll, mrAll}},
      {mbHelp, {QMessageBox::Help, mrNone}}};
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  const char* title = "";
  switch (DlgType) {
    case mtWarning:
      icon = QMessageBox::Warning;
      title = "Warning";
      break;
    case mtError:
      icon = QMessageBox::Critical;
      title = "Error";
      break;
    case mtInformation:
      icon = QMessageBox::Information;
      title = "Information";
      break;
    case mtConfirmation:
      icon = QMessageBox::Question;
      title = "Confirm";
      break;
    case mtCustom:
      title = Application ? Application->Title().c_str() : "";
      break;
  }
  QMessageBox box(icon, title, ToQString(Msg));
  // Maps each button the box created to its answer, since the box reports the clicked button by
  // pointer.
  std::map<QAbstractButton*, int> results;
  for (const auto& [button, answer] : kButtons) {
    if (Buttons.Contains(button))
      results[box.addButton(answer.first)] = answer.second;
  }
  // An empty button set would leave nothing to answer with, so it gets an OK button that returns
  // mrOk.
  if (results.empty())
    results[box.addButton(QMessageBox::Ok)] = mrOk;
  box.exec();
  const auto it = results.find(box.clickedButton());
  // A click that matches no recorded button counts as cancel.
  return it == results.end() ? mrCancel : it->second;
}

// Shows the form and blocks until it has a modal result. Without a widget the base class runs it;
// with modal scripts pending the base class runs it too, but over the shown window; otherwise a
// nested Qt event loop does. A failure parked meanwhile is thrown from here instead of a result
// being returned.
TModalResult TQtInterface::ShowModal(TCustomForm& Form) {
  Attach(Form);
  QWidget* window = WidgetOf(&Form);
  if (!window)
    return TUserInterface::ShowModal(Form);
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->raise();
  window->activateWindow();
  if (PendingModalScripts() > 0) {
    // Tests drive the shown widgets from the script.
    TModalResult result = mrNone;
    {
      // A depth above zero makes HandleFailure park a failure rather than open a message box,
      // which would block the script.
      const TScopeValue scripted(FScriptDepth, FScriptDepth + 1);
      try {
        result = TUserInterface::ShowModal(Form);
      } catch (...) {
        // What a handler raised first comes out, not what the script or the
        // headless loop raised after it.
        if (FFailure)
          RethrowFailure();
        throw;
      }
    }
    // Covers the case where the scripted run returned normally although a handler had failed.
    RethrowFailure();
    return result;
  }
  TLoop loop(&Form, FLoop);
  FLoop = &loop;
  // A quit sent before exec starts has no effect on a Qt event loop. A result or failure already
  // set while the window was being shown would therefore leave the loop running, so it is not
  // entered at all.
  if (Form.ModalResult() == mrNone && !FFailure)
    loop.Loop.exec();
  // The loop is unlinked before the rethrow, as FLoop would otherwise point into a stack frame
  // that is gone.
  FLoop = loop.Outer;
  RethrowFailure();
  return Form.ModalResult();
}

void TQtInterface::ModalResultSet(TCustomForm& Form) {
  // Searches all the nested loops, since the form that got its result need not be the innermost.
  // An outer loop told to quit returns only after the loops inside it have ended.
  for (TLoop* l = FLoop; l; l = l->Outer) {
    if (l->Form == &Form && Form.ModalResult() != mrNone)
      l->Loop.quit();
  }
}

// Takes a failure from a handler that Qt called, where it can't simply propagate. Only the first
// is kept; later ones are dropped until RethrowFailure clears it. With a loop running, the
// innermost one is quit so that its ShowModal can rethrow.
void TQtInterface::HandleFailure(std::exception_ptr Failure) noexcept {
  if (FLoop) {
    if (!FFailure)
      FFailure = std::move(Failure);
    FLoop->Loop.quit();
    return;
  }
  if (FScriptDepth > 0 || FFailure) {
    if (!FFailure)
      FFailure = std::move(Failure);
    return;
  }
  ShowFailure(std::move(Failure));
}

namespace {

void ShowAsException(const Exception& E) {
  if (Application)
    Application->ShowException(E);
  else
    UserInterface().ShowException(E);
}

}  // namespace

// The outer try is needed because an exception thrown inside a catch clause is not caught by the
// clauses beside it, and one escaping this noexcept function would end the program.
void ShowFailure(std::exception_ptr Failure) noexcept {
  try {
    try {
      std::rethrow_exception(std::move(Failure));
    } catch (const Exception& E) {
      ShowAsException(E);
    } catch (const std::exception& E) {
      ShowAsException(Exception(E.what()));
    } catch (...) {
      ShowAsException(Exception("Unknown failure"));
    }
  } catch (...) {
    // The display itself failed: nothing is left to show this with.
  }
}

void TQtInterface::RethrowFailure() {
  // The field is emptied before the throw, so the same failure can't come out of an enclosing
  // ShowModal a second time.
  if (FFailure)
    std::rethrow_exception(std::exchange(FFailure, nullptr));
}

// Keeps at most one entry of its own on the override stack: the first cursor pushes, later ones
// replace, crDefault pops. Going crHourGlass, crSQLWait, crDefault makes one push, one change and
// one restore.
void TQtInterface::CursorChanged(TCursor Cursor) {
  if (Cursor == crDefault) {
    if (FBusyShown)
      QApplication::restoreOverrideCursor();
    FBusyShown = false;
    return;
  }
  if (FBusyShown)
    QApplication::changeOverrideCursor(CursorFor(Cursor));
  else
    QApplication::setOverrideCursor(CursorFor(Cursor));
  FBusyShown = true;
}

// Reports the primary screen without the areas the desktop reserves, such as a taskbar. On false,
// Bounds is left untouched.
bool TQtInterface::ScreenBounds(TBounds& Bounds) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return false;
  const QRect r = screen->availableGeometry();
  Bounds = {r.x(), r.y(), r.width(), r.height()};
  return true;
}

bool TQtInterface::MainWindowBounds(TBounds& Bounds) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
      // The frame geometry includes the title bar and borders.
      const QRect r = w->frameGeometry();
      Bounds = {r.x(), r.y(), r.width(), r.height()};
      return true;
    }
  }
  return false;
}

void TQtInterface::SetDragCursors(TCursor Accepted) {
  // There is a drag object only between its setup and the end of exec in DragStarted; calls at
  // other times do nothing.
  if (!FDrag)
    return;
  FDrag->setDragCursor(DragCursorImage(Accepted), Qt::MoveAction);
  FDrag->setDragCursor(DragCursorImage(crNoDrop), Qt::IgnoreAction);
}

void TQtInterface::DragCursorChanged(TCursor Cursor) {
  FDragCursor = Cursor;
  if (FInNativeDrag) {
    // Qt's drag loop shows its own cursors and ignores override cursors:
    // the models' cursor for where they accept goes to it instead.
    if (Cursor != crNoDrop && Cursor != crDefault)
      SetDragCursors(Cursor);
    return;
  }
  if (Cursor == crDefault) {
    if (FDragShown)
      QApplication::restoreOverrideCursor();
    FDragShown = false;
    return;
  }
  if (FDragShown)
    QApplication::changeOverrideCursor(CursorFor(Cursor));
  else
    QApplication::setOverrideCursor(CursorFor(Cursor));
  FDragShown = true;
}

// Hands a drag already begun in the models to Qt's own drag loop, and blocks until that ends. It
// goes ahead only if native drags are on, none is running, and Source is still the control being
// dragged.
void TQtInterface::DragStarted(TControl* Source) {
  if (!FNativeDrag || FInNativeDrag || DragSource() != Source || !Source->Dragging())
    return;
  QWidget* widget = InputWidgetOf(Source);
  if (!widget)
    return;
  // Set before anything else, so that cursor changes during the drag go to QDrag and a nested call
  // returns at the guard above.
  FInNativeDrag = true;
  // The override cursor of the drag so far would sit over Qt's own.
  if (FDragShown)
    QApplication::restoreOverrideCursor();
  FDragShown = false;
  auto* drag = new QDrag(widget);  // Qt frees it when the drag ends
  auto* data = new QMimeData;
  data->setData(DragMimeType(), QByteArray());
  drag->setMimeData(data);
  const QPixmap image = DragImage(Source, widget->font());
  if (!image.isNull()) {
    drag->setPixmap(image);
    // Below and to the right of the pointer, clear of the cursor.
    drag->setHotSpot(QPoint(-18, -18));
  }
  FDrag = drag;
  SetDragCursors(Source->DragCursor());
  drag->exec(Qt::MoveAction);
  // Qt disposes of the drag object, so the pointer must not outlive exec. Both fields are reset
  // before EndDrag, so a cursor change it causes takes the ordinary override path.
  FDrag = nullptr;
  FInNativeDrag = false;
  // Dropped outside every window, or cancelled: the models' drag ends too.
  if (TControl* source = DragSource())
    source->EndDrag(false);
}

void TQtInterface::ShowPopupMenu(TPopupMenu& Menu, int X, int Y) {
  QMenu menu;
  // Holds only the entries that can be clicked; separators and submenu titles are never added.
  std::map<QAction*, TMenuItem*> items;
  // A std::function rather than a plain lambda, because it calls itself for submenus.
  std::function<void(QMenu&, TMenuItem&)> fill = [&](QMenu& into, TMenuItem& parent) {
    for (int i = 0; i < parent.Count(); ++i) {
      TMenuItem* item = parent.Items(i);
      if (!item->Visible())
        continue;
      if (item->Caption() == "-") {
        into.addSeparator();
        continue;
      }
      if (item->Count() > 0) {
        QMenu* sub = into.addMenu(ToQString(item->Caption()));
        sub->setEnabled(item->Enabled());
        fill(*sub, *item);
        continue;
      }
      QAction* action = into.addAction(ToQString(item->Caption()));
      action->setEnabled(item->Enabled());
      // Only checked items are made checkable, and this must come first: setChecked does nothing
      // on an action that isn't checkable.
      action->setCheckable(item->Checked());
      action->setChecked(item->Checked());
      if (item->Default()) {
        QFont f = action->font();
        f.setBold(true);
        action->setFont(f);
      }
      items[action] = item;
    }
  };
  fill(menu, *Menu.Items());
  // The models' screen is the windows' client areas at the forms' places.
  QPoint at(X, Y);
  if (auto* control = dynamic_cast<TControl*>(Menu.PopupComponent())) {
    if (QWidget* window = WidgetOf(control->TopLevel())) {
      const TPoint origin = control->TopLevel()->ClientOrigin();
      // With a client origin of (100, 80), the point (130, 95) becomes (30, 15) inside the window,
      // which Qt then maps to the real screen.
      at = window->mapToGlobal(QPoint(X - origin.X, Y - origin.Y));
    }
  }
  QAction* chosen = menu.exec(at);
  // Runs whether or not something was chosen, and before the click handler starts.
  ClosePopupMenu();
  const auto it = items.find(chosen);
  // A dismissed menu returns a null action, which is not in the map, so nothing is clicked.
  if (it == items.end())
    return;
  it->second->Click();
}

}  // namespace korvane::qt
