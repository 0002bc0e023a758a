// The dialogs under the Qt backend, driven through real Qt events (mouse
// clicks with Shift and Ctrl, keys, drag events on the lists' viewports, the
// context menu), end in the same model state as the headless gestures of
// tests/TablesToOpenGestures_test.cpp; the widgets show the models' state;
// closing frees every widget once. Each run also renders both dialogs to
// PNG files.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>

#include "design/fmFindDatabase.h"
#include "design/fmTablesToOpen.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/qt/QtInterface.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestDataSets.h"

using korvane::qt::InputWidgetOf;
using korvane::qt::WidgetOf;
using korvane::test::Render;

namespace {

QPoint RowPoint(const TListBox* List, int Index) {
  return {10, Index * List->ItemHeight() + List->ItemHeight() / 2};
}

void ClickRow(TListBox* List, int Index, Qt::KeyboardModifiers Modifiers = {}) {
  QTest::mouseClick(InputWidgetOf(List), Qt::LeftButton, Modifiers, RowPoint(List, Index));
}

void Click(TControl* Control) {
  QTest::mouseClick(WidgetOf(Control), Qt::LeftButton, {}, QPoint(5, 5));
}

// Drags from a row of Source to a point of Target as Qt delivers it without
// a display: the press and the move on the source's viewport begin the
// models' drag; enter, move and the drop (or leave) go to the target's.
struct TDrag {
  QMimeData data;
  TDrag() { data.setData(korvane::qt::DragMimeType(), QByteArray()); }

  void Begin(TListBox* Source, int Row) {
    QWidget* from = InputWidgetOf(Source);
    QTest::mousePress(from, Qt::LeftButton, {}, RowPoint(Source, Row));
    QTest::mouseMove(from, RowPoint(Source, Row) + QPoint(0, 8));
  }
  void Enter(TControl* Target, QPoint At) {
    QDragEnterEvent e(At, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(InputWidgetOf(Target), &e);
  }
  bool Move(TControl* Target, QPoint At) {
    QDragMoveEvent e(At, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(InputWidgetOf(Target), &e);
    return e.isAccepted();
  }
  void Leave(TControl* Target) {
    QDragLeaveEvent e;
    QApplication::sendEvent(InputWidgetOf(Target), &e);
  }
  void Drop(TControl* Target, QPoint At) {
    QDropEvent e(At, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(InputWidgetOf(Target), &e);
    // Qt's own record of the button; the models' drag is over.
    QTest::mouseRelease(InputWidgetOf(Target), Qt::LeftButton, {}, At);
  }
};

// Colours equal but for the rounding of the pixmap's format.
bool Near(const QColor& A, const QColor& B) {
  return std::abs(A.red() - B.red()) <= 2 && std::abs(A.green() - B.green()) <= 2 &&
         std::abs(A.blue() - B.blue()) <= 2;
}

// Picks the entry of the popup menu that the next context menu opens.
void PickPopupEntryLater(const QString& Text) {
  QTimer::singleShot(0, [Text] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (QAction* action : menu->actions()) {
      if (action->text().remove('&') == Text) {
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
    }
    QFAIL("no such menu entry");
  });
}

}  // namespace

class QtDialogs : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<korvane::TUserInterfaceScope> FScope;
  korvane::qt::TQtInterface* FUi = nullptr;
  std::unique_ptr<korvane::test::TempDir> FDir;
  std::unique_ptr<TDataModule> FModule;
  TVYXKorvane* FOpener = nullptr;
  korvane::TInterfaceRef<korvane::test::CountingDesigner> FDesigner;
  std::unique_ptr<TfrmTablesToOpen> FDialog;

  std::vector<TDataSet*> Tables(std::initializer_list<const char*> Names) {
    std::vector<TDataSet*> out;
    for (const char* name : Names) {
      auto* table = new korvane::test::TTestTable(FModule.get());
      table->SetName(name);
      out.push_back(table);
    }
    return out;
  }
  std::string EntryNames() const {
    std::string out;
    for (int i = 0; i < FOpener->Tables()->Count(); ++i) {
      if (!out.empty())
        out += ' ';
      out += FOpener->Tables()->GetItem(i)->TableToOpen()->Name();
    }
    return out;
  }
  // Shows Tables To Open modally with Script as what the person does.
  TModalResult Run(std::function<void(TfrmTablesToOpen&)> Script) {
    FDialog.reset(new TfrmTablesToOpen(nullptr));
    FDialog->Designer = IFormDesignerRef(FDesigner);
    FDialog->EditedComponent = FOpener;
    FDialog->RootComponent = FModule.get();
    korvane::PushModalScript([Script](TCustomForm& form) {
      Script(dynamic_cast<TfrmTablesToOpen&>(form));
      // A failed check returns early: the failure is recorded, the dialog
      // closes.
      if (form.ModalResult() == mrNone)
        form.SetModalResult(mrCancel);
    });
    return FDialog->ShowModal();
  }

 private slots:
  void init() {
    korvane::test::RegisterDesignClasses();
    auto ui = std::make_unique<korvane::qt::TQtInterface>();
    FUi = ui.get();
    FUi->SetNativeDrag(false);
    FScope = std::make_unique<korvane::TUserInterfaceScope>(std::move(ui));
    FDir = std::make_unique<korvane::test::TempDir>();
    FDir->WriteFile("aliases.ini", "[Sales]\npath = sales.db\n[HR]\npath = hr.db\n");
    korvane::SetAliasFile(*FDir / "aliases.ini");
    FModule = std::make_unique<TDataModule>(nullptr);
    FModule->SetName("Orders");
    FOpener = new TVYXKorvane(FModule.get());
    FOpener->SetName("VYXKorvane1");
    FDesigner = korvane::MakeInterfaced<korvane::test::CountingDesigner>();
  }

  void cleanup() {
    FDialog.reset();
    FModule.reset();
    // Widgets freed while they received an event go once it is done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FScope.reset();
    korvane::SetAliasFile("");
    FDir.reset();
  }

  // The headless round of editing (select with Shift, drag to the other
  // list, clear Sorted, move a row up, a database from the popup menu, OK),
  // by Qt events.
  void roundOfEditingEndsInTheComponentsList() {
    auto t = Tables({"Customers", "Orders", "Parts", "Suppliers", "Vendors"});
    FOpener->Tables()->Add()->SetTableToOpen(t[1]);
    FOpener->Tables()->Sorted = true;
    bool multiCursor = false;

    const TModalResult result = Run([&](TfrmTablesToOpen& d) {
      TListBox* left = d.lstTablesNotOpen;
      TListBox* right = d.lstTablesToOpen;
      QCOMPARE(Render(left), "Customers Parts Suppliers Vendors");
      QCOMPARE(InputWidgetOf(left)->parentWidget(), WidgetOf(left));
      ClickRow(left, 0);
      ClickRow(left, 2, Qt::ShiftModifier);
      QCOMPARE(Render(left), "Customers+ Parts+ [Suppliers+] Vendors");

      TDrag drag;
      drag.Begin(left, 1);
      drag.Enter(right, QPoint(20, 20));
      multiCursor = FUi->DragCursor() == crMultiDrag && QApplication::overrideCursor() &&
                    QApplication::overrideCursor()->shape() == Qt::BitmapCursor;
      QVERIFY(drag.Move(right, QPoint(22, 40)));
      drag.Drop(right, QPoint(22, 40));
      QCOMPARE(Render(left, false), "Vendors");
      QCOMPARE(Render(right, false), "Customers Orders Parts Suppliers");
      QCOMPARE(FUi->DragCursor(), crDefault);
      QVERIFY(!QApplication::overrideCursor());

      Click(d.chkSorted);
      QVERIFY(!d.chkSorted->Checked());
      QCOMPARE(static_cast<QCheckBox*>(WidgetOf(d.chkSorted))->checkState(), Qt::Unchecked);
      QVERIFY(WidgetOf(d.btnUp)->isVisible());

      ClickRow(right, 3);
      Click(d.btnUp);
      QCOMPARE(Render(right), "Customers Orders [Suppliers+] Parts");

      korvane::PushModalScript([](TCustomForm& form) {
        auto& find = dynamic_cast<TfrmFindDatabase&>(form);
        QCOMPARE(find.lblDataSet->Caption(), "Suppliers");
        ClickRow(find.lstAliases, 1);  // HR, Sales
        Click(find.btnOK);
      });
      PickPopupEntryLater("Browse for Databases");
      QWidget* viewport = InputWidgetOf(right);
      QContextMenuEvent menu(QContextMenuEvent::Mouse, RowPoint(right, 2),
                             viewport->mapToGlobal(RowPoint(right, 2)));
      QApplication::sendEvent(InputWidgetOf(right), &menu);

      Click(d.btnOK);
    });

    QCOMPARE(result, mrOk);
    QCOMPARE(EntryNames(), "Customers Orders Suppliers Parts");
    QVERIFY(!FOpener->Tables()->Sorted);
    QCOMPARE(dynamic_cast<TDBDataSet*>(t[3])->DatabaseName(), "Sales");
    QCOMPARE(FDesigner->modified, 1);
    QVERIFY(multiCursor);
  }

  // The speed buttons take no focus: with the list focused, the selected
  // current item goes first; after Tab it does not.
  void transferOrderDependsOnWhereTheFocusIs_data() {
    QTest::addColumn<bool>("focusStays");
    QTest::addColumn<QString>("toOpen");
    QTest::newRow("list keeps the focus") << true << "X A B";
    QTest::newRow("Tab moved the focus") << false << "X B A";
  }
  void transferOrderDependsOnWhereTheFocusIs() {
    QFETCH(bool, focusStays);
    QFETCH(QString, toOpen);
    auto t = Tables({"A", "B", "C", "X"});
    FOpener->Tables()->Add()->SetTableToOpen(t[3]);
    Run([&](TfrmTablesToOpen& d) {
      ClickRow(d.lstTablesNotOpen, 1);
      ClickRow(d.lstTablesNotOpen, 0, Qt::ControlModifier);
      QCOMPARE(Render(d.lstTablesNotOpen), "[A+] B+ C");
      if (!focusStays)
        QTest::keyClick(WidgetOf(&d), Qt::Key_Tab);
      QCOMPARE(d.lstTablesNotOpen->Focused(), focusStays);
      Click(d.btnOneToOpen);
      QCOMPARE(QString::fromStdString(Render(d.lstTablesToOpen, false)), toOpen);
      Click(d.btnCancel);
    });
    QCOMPARE(FOpener->Tables()->Count(), 1);
  }

  // A drag over the list it started from is refused: the drop there drops
  // nothing, and a drag that leaves the other list drops nothing either.
  void refusedDragsDropNothing() {
    Tables({"A", "B"});
    Run([&](TfrmTablesToOpen& d) {
      TListBox* left = d.lstTablesNotOpen;
      ClickRow(left, 0);
      TDrag drag;
      drag.Begin(left, 0);
      drag.Enter(left, RowPoint(left, 1));
      QVERIFY(!drag.Move(left, RowPoint(left, 1)));
      QCOMPARE(FUi->DragCursor(), crNoDrop);
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
      drag.Drop(left, RowPoint(left, 1));
      QCOMPARE(Render(left, false), "A+ B");

      drag.Begin(left, 0);
      drag.Enter(d.lstTablesToOpen, QPoint(10, 10));
      QCOMPARE(FUi->DragCursor(), crDrag);
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
      drag.Leave(d.lstTablesToOpen);
      QCOMPARE(FUi->DragCursor(), crNoDrop);
      QTest::mouseRelease(InputWidgetOf(left), Qt::LeftButton, {}, QPoint(-50, -50));
      QCOMPARE(Render(d.lstTablesToOpen), "");
      Click(d.btnCancel);
    });
    QCOMPARE(FOpener->Tables()->Count(), 0);
  }

  // The widgets show the model's rows, selection and current item after
  // changes by the program and by the keyboard, and only those.
  void listsShowTheModelsRows() {
    Tables({"A", "B", "C"});
    Run([&](TfrmTablesToOpen& d) {
      TListBox* left = d.lstTablesNotOpen;
      auto* view = static_cast<QListView*>(WidgetOf(left));
      QCOMPARE(view->selectionMode(), QAbstractItemView::NoSelection);
      QCOMPARE(view->model()->rowCount(), 3);
      left->Items()->Add("D");
      left->Items()->Delete(0);
      QCOMPARE(view->model()->rowCount(), 3);
      QCOMPARE(view->model()->index(0, 0).data().toString(), "B");
      ClickRow(left, 0);
      QTest::keyClick(WidgetOf(&d), Qt::Key_Down, Qt::ShiftModifier);
      QCOMPARE(Render(left), "B+ [C+] D");
      // Qt's own selection never runs.
      QVERIFY(!view->selectionModel() || view->selectionModel()->selectedIndexes().isEmpty());
      // The model's selection is painted.
      const QImage image = view->viewport()->grab().toImage();
      const QColor highlight = view->palette().color(QPalette::Highlight);
      const int x = view->viewport()->width() - 4;
      QVERIFY(Near(image.pixelColor(x, RowPoint(left, 1).y()), highlight));
      QVERIFY(!Near(image.pixelColor(x, RowPoint(left, 2).y()), highlight));
      Click(d.btnCancel);
    });
  }

  // Find Database: pages turned by their tabs, a database picked from the
  // aliases, OK.
  void findDatabaseFlow() {
    auto t = Tables({"Parts"});
    std::unique_ptr<TfrmFindDatabase> find(new TfrmFindDatabase(nullptr));
    find->DataSet = t[0];
    korvane::PushModalScript([](TCustomForm& form) {
      auto& f = dynamic_cast<TfrmFindDatabase&>(form);
      auto* tabs = WidgetOf(f.pgeFind)->findChild<QTabBar*>();
      QVERIFY(tabs);
      QCOMPARE(tabs->count(), 2);
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
      QCOMPARE(f.pgeFind->ActivePage(), f.tbsPaths);
      QVERIFY(WidgetOf(f.tbsPaths)->isVisible());
      QVERIFY(!WidgetOf(f.tbsAliases)->isVisible());
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
      ClickRow(f.lstAliases, 0);
      QCOMPARE(Render(f.lstAliases), "[HR+] Sales");
      Click(f.btnOK);
    });
    QCOMPARE(find->ShowModal(), mrOk);
    QCOMPARE(find->DatabaseName, "HR");
    QVERIFY(!WidgetOf(find.get())->isVisible());
  }

  // A failure in a handler ends the modal loop and comes out of ShowModal.
  void aFailureInAHandlerEndsTheModalLoop() {
    auto t = Tables({"A", "B", "C"});
    for (TDataSet* ds : t)
      FOpener->Tables()->Add()->SetTableToOpen(ds);
    FOpener->Tables()->Sorted = false;
    bool raised = false;
    try {
      Run([&](TfrmTablesToOpen& d) {
        ClickRow(d.lstTablesToOpen, 0);
        ClickRow(d.lstTablesToOpen, 2, Qt::ControlModifier);
        ClickRow(d.lstTablesToOpen, 1, Qt::ControlModifier);
        d.btnCancel->OnClick = TNotifyEvent([](TObject*) { ListIndexError(-1); });
        Click(d.btnCancel);
      });
    } catch (const EListError&) {
      raised = true;
    }
    QVERIFY(raised);
    QCOMPARE(EntryNames(), "A B C");
  }

  void messageBoxesAndTheBusyCursor() {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(korvane::UserInterface().MessageDlg("No such alias", mtError, {mbOK}, 0), mrOk);
    QCOMPARE(text, "No such alias");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);

    Screen->SetCursor(crHourGlass);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    QVERIFY(!QApplication::overrideCursor());
  }

  // Every widget goes once: with a control freed by the program, with one
  // moved to another parent, and with the form.
  void closingFreesEveryWidgetOnce() {
    Tables({"A"});
    FDialog.reset(new TfrmTablesToOpen(nullptr));
    FUi->Attach(*FDialog);
    QList<QPointer<QWidget>> widgets;
    for (QWidget* w : WidgetOf(FDialog.get())->findChildren<QWidget*>())
      widgets << w;
    widgets << WidgetOf(FDialog.get());
    QVERIFY(widgets.size() > 20);

    QPointer<QWidget> up = WidgetOf(FDialog->btnUp);
    delete FDialog->btnUp;
    FDialog->btnUp = nullptr;
    QVERIFY(up.isNull());

    QPointer<QWidget> box = WidgetOf(FDialog->chkSorted);
    FDialog->chkSorted->SetParent(FDialog->pnlBottom);
    QVERIFY(box.isNull());
    QCOMPARE(WidgetOf(FDialog->chkSorted)->parentWidget(), WidgetOf(FDialog->pnlBottom));
    widgets << WidgetOf(FDialog->chkSorted);

    FDialog.reset();
    for (const QPointer<QWidget>& w : widgets)
      QVERIFY(w.isNull());
  }

  // A handler that frees the button being clicked: the widget goes once the
  // click is done, not under Qt's feet.
  void aHandlerMayFreeTheClickedControl() {
    FDialog.reset(new TfrmTablesToOpen(nullptr));
    FUi->Attach(*FDialog);
    TfrmTablesToOpen* d = FDialog.get();
    QPointer<QWidget> widget = WidgetOf(d->btnOneToOpen);
    // Enabled by hand: with no rows there is nothing for it to move.
    d->btnOneToOpen->SetEnabled(true);
    // The handler goes with its button: it touches nothing after the delete.
    d->btnOneToOpen->OnClick =
        TNotifyEvent([d](TObject*) { delete std::exchange(d->btnOneToOpen, nullptr); });
    Click(d->btnOneToOpen);
    QVERIFY(!d->btnOneToOpen);
    QVERIFY(widget && widget->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(widget.isNull());
  }

  // A dialog border fixes the window's size; a sizeable window's new size
  // reaches the model, which lays its aligned controls out again.
  void theBorderDecidesWhetherTheWindowResizes() {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetAlign(alClient);
    form.SetBorderStyle(bsDialog);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    FUi->Attach(form);
    QWidget* window = WidgetOf(&form);
    QCOMPARE(window->minimumSize(), QSize(300, 200));
    QCOMPARE(window->maximumSize(), QSize(300, 200));

    form.SetBorderStyle(bsSizeable);
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window->show();
    window->resize(420, 260);
    QCOMPARE(form.ClientWidth(), 420);
    QCOMPARE(form.ClientHeight(), 260);
    QCOMPARE(panel->Width(), 420);
    QCOMPARE(panel->Height(), 260);
    QCOMPARE(WidgetOf(panel)->size(), QSize(420, 260));
    window->hide();
  }

  // Focus is drawn: the buttons look different with OK focused and with
  // Cancel focused.
  void theFocusedButtonIsDrawnSo() {
    FDialog.reset(new TfrmTablesToOpen(nullptr));
    FUi->Attach(*FDialog);
    auto look = [&] { return QImage(WidgetOf(FDialog->pnlBottomRight)->grab().toImage()); };
    FDialog->btnOK->SetFocus();
    const QImage okFocused = look();
    FDialog->btnCancel->SetFocus();
    QVERIFY(look() != okFocused);
  }

  // Renders both dialogs as they show, for the README and for a look.
  void screenshots() {
    auto t = Tables({"Customers", "Orders", "Parts", "Suppliers"});
    FOpener->Tables()->Add()->SetTableToOpen(t[1]);
    QDir().mkpath(KORVANE_SCREENSHOT_DIR);
    Run([&](TfrmTablesToOpen& d) {
      ClickRow(d.lstTablesNotOpen, 1);
      QVERIFY(WidgetOf(&d)->grab().save(KORVANE_SCREENSHOT_DIR "/tables.png"));
      Click(d.btnCancel);
    });
    std::unique_ptr<TfrmFindDatabase> find(new TfrmFindDatabase(nullptr));
    find->DataSet = t[2];
    korvane::PushModalScript([](TCustomForm& form) {
      auto& f = dynamic_cast<TfrmFindDatabase&>(form);
      ClickRow(f.lstAliases, 1);
      QVERIFY(WidgetOf(&f)->grab().save(KORVANE_SCREENSHOT_DIR "/find.png"));
      auto* tabs = WidgetOf(f.pgeFind)->findChild<QTabBar*>();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
      QVERIFY(WidgetOf(&f)->grab().save(KORVANE_SCREENSHOT_DIR "/find-paths.png"));
      Click(f.btnCancel);
    });
    find->ShowModal();
  }
};

QTEST_MAIN(QtDialogs)
#include "QtDialogs_test.moc"
