// The two dialogs on a real X display, driven by real input events (XTest)
// from a second thread while the dialogs' modal loops and Qt's drag loop
// run: accelerators, Escape, Shift+F10, the focus drawn, the drag cursors
// read back through XFixes, and the centred fixed-size windows. The thread
// reads the models only through the Qt thread (OnMain), and every wait is
// bounded, so that a missed event fails a check instead of hanging.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "design/fmFindDatabase.h"
#include "design/fmTablesToOpen.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/qt/QtInterface.h"
#include "runtime/VYXKorvane.h"
#include "tests/qt/XPerson.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestDataSets.h"

using korvane::qt::InputWidgetOf;
using korvane::qt::WidgetOf;
using korvane::test::Render;
using korvane::xtest::TCursorShape;
using korvane::xtest::TWindowInfo;
using korvane::xtest::TXPerson;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// Runs F on the Qt thread and waits for its result. The Qt thread serves it
// from whatever loop it runs (a modal dialog's, a drag's, a menu's).
template <typename F>
auto OnMain(F f) {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// Waits until Condition holds; false after kPatience.
bool WaitUntil(const std::function<bool()>& Condition) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (Condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Condition();
}

TCursorShape ShapeOf(TCursor Cursor) {
  const QImage image = korvane::qt::DragCursorImage(Cursor).toImage();
  TCursorShape shape;
  shape.width = image.width();
  shape.height = image.height();
  shape.xhot = image.width() / 2;
  shape.yhot = image.height() / 2;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      shape.opaque.push_back(qAlpha(image.pixel(x, y)) != 0);
  }
  return shape;
}

class XDisplay : public testing::Test {
 protected:
  XDisplay() {
    korvane::test::RegisterDesignClasses();
    dir.WriteFile("aliases.ini", "[Sales]\npath = sales.db\n[HR]\npath = hr.db\n");
    korvane::SetAliasFile(dir / "aliases.ini");
    module->SetName("Orders");
    opener->SetName("VYXKorvane1");
  }
  ~XDisplay() override {
    dialog.reset();
    module.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    korvane::SetAliasFile("");
  }

  std::vector<TDataSet*> Tables(std::initializer_list<const char*> Names) {
    std::vector<TDataSet*> out;
    for (const char* name : Names) {
      auto* table = new korvane::test::TTestTable(module.get());
      table->SetName(name);
      out.push_back(table);
    }
    return out;
  }

  // Shows the dialog modally while Person runs on a thread of its own;
  // whatever Person leaves open is cancelled, so the loop always ends.
  TModalResult Run(const std::function<void(TfrmTablesToOpen&)>& Person) {
    dialog.reset(new TfrmTablesToOpen(nullptr));
    dialog->Designer = IFormDesignerRef(designer);
    dialog->EditedComponent = opener;
    dialog->RootComponent = module.get();
    TfrmTablesToOpen* d = dialog.get();
    std::atomic<bool> done = false;
    std::thread person([&, d] {
      const bool shown = WaitUntil([&] { return Viewable(d); });
      EXPECT_TRUE(shown) << "the dialog's window never mapped";
      if (shown) {
        EXPECT_TRUE(FocusOn(d)) << "the dialog's window never took the focus";
        const TWindowInfo w = x.Window(WindowId(d));
        x.MoveTo(w.x + w.width / 2, w.y + 10);
        Person(*d);
      }
      OnMain([] {
        for (int i = Screen->FormCount() - 1; i >= 0; --i) {
          if (Screen->Forms(i)->Visible())
            Screen->Forms(i)->SetModalResult(mrCancel);
        }
      });
      done = true;
    });
    const TModalResult result = dialog->ShowModal();
    // The person may still ask the Qt thread for something.
    while (!done)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    person.join();
    return result;
  }

  unsigned long WindowId(TCustomForm* Form) {
    return OnMain([Form] { return static_cast<unsigned long>(WidgetOf(Form)->winId()); });
  }
  bool Viewable(TCustomForm* Form) {
    const bool visible = OnMain([Form] { return WidgetOf(Form) && WidgetOf(Form)->isVisible(); });
    return visible && x.Window(WindowId(Form)).viewable;
  }
  // Gives Form's window the input focus and waits until Qt has seen it, so
  // that the keys that follow reach that window.
  bool FocusOn(TCustomForm* Form) {
    x.Focus(WindowId(Form));
    return WaitUntil([&] { return OnMain([Form] { return WidgetOf(Form)->isActiveWindow(); }); });
  }
  // Waits until Form's window is closed: a person's last key must be seen
  // before Run cancels whatever is left open.
  bool Closes(TCustomForm* Form) {
    return WaitUntil([&] { return OnMain([Form] { return !WidgetOf(Form)->isVisible(); }); });
  }
  bool Focused(TWinControl* Control) {
    return OnMain([Control] { return Control->Focused(); });
  }
  // Tab until Control has the model's focus; each Tab waits for the focus
  // to move.
  bool TabTo(TWinControl* Control) {
    auto focused = [Control] { return OnMain([Control] { return Control->FocusedControl(); }); };
    for (int i = 0; i < 12; ++i) {
      if (Focused(Control))
        return true;
      TWinControl* before = focused();
      x.Key("Tab");
      if (!WaitUntil([&] { return focused() != before; }))
        return false;
    }
    return Focused(Control);
  }
  // A point of a control on the screen.
  QPoint ScreenPoint(TControl* Control, QPoint At) {
    return OnMain([Control, At] { return InputWidgetOf(Control)->mapToGlobal(At); });
  }
  QPoint RowPoint(TListBox* List, int Row) {
    return ScreenPoint(List, QPoint(12, Row * List->ItemHeight() + List->ItemHeight() / 2));
  }
  void Glide(QPoint From, QPoint To) {
    for (int i = 1; i <= 10; ++i) {
      x.MoveTo(From.x() + (To.x() - From.x()) * i / 10, From.y() + (To.y() - From.y()) * i / 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  TXPerson x;
  korvane::test::TempDir dir;
  std::unique_ptr<TDataModule> module = std::make_unique<TDataModule>(nullptr);
  TVYXKorvane* opener = new TVYXKorvane(module.get());
  korvane::TInterfaceRef<korvane::test::CountingDesigner> designer =
      korvane::MakeInterfaced<korvane::test::CountingDesigner>();
  std::unique_ptr<TfrmTablesToOpen> dialog;
};

// Both windows open centred on the screen at their client size, with size
// hints that fix it.
TEST_F(XDisplay, DialogsOpenCentredAtAFixedSize) {
  Tables({"Orders"});
  opener->Tables()->Add()->SetTableToOpen(dynamic_cast<TDataSet*>(module->Components(1)));
  Run([&](TfrmTablesToOpen& d) {
    auto check = [&](TCustomForm* form, int width, int height) {
      const TWindowInfo w = x.Window(WindowId(form));
      EXPECT_EQ(w.width, width);
      EXPECT_EQ(w.height, height);
      // Centred to within the frame that the model counts around it.
      EXPECT_NEAR(w.x, (x.ScreenWidth() - width) / 2, 12);
      EXPECT_NEAR(w.y, (x.ScreenHeight() - height) / 2, 24);
      EXPECT_TRUE(w.hasMinMax);
      EXPECT_EQ(w.minWidth, width);
      EXPECT_EQ(w.maxWidth, width);
      EXPECT_EQ(w.minHeight, height);
      EXPECT_EQ(w.maxHeight, height);
    };
    check(&d, 505, 332);
    // The Find Database dialog, from the keyboard: the list's popup, its
    // one entry, and Escape to leave it.
    ASSERT_TRUE(TabTo(d.lstTablesToOpen));
    x.Key("Down");
    ASSERT_TRUE(
        WaitUntil([&] { return OnMain([&] { return d.lstTablesToOpen->SelCount(); }) == 1; }));
    x.Key("F10", {"Shift_L"});
    ASSERT_TRUE(WaitUntil(
        [] { return OnMain([] { return QApplication::activePopupWidget() != nullptr; }); }));
    x.Key("Down");
    x.Key("Return");
    // The Find Database dialog while it is shown; it is freed once closed.
    auto shownFind = [] {
      return OnMain([] {
        for (int i = 0; i < Screen->FormCount(); ++i) {
          if (dynamic_cast<TfrmFindDatabase*>(Screen->Forms(i)) && Screen->Forms(i)->Visible())
            return Screen->Forms(i);
        }
        return static_cast<TCustomForm*>(nullptr);
      });
    };
    TCustomForm* find = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      find = shownFind();
      return find && Viewable(find);
    }));
    check(find, 432, 288);
    ASSERT_TRUE(FocusOn(find));
    x.Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return shownFind() == nullptr; }));
    ASSERT_TRUE(FocusOn(&d));
    x.Key("Escape");
    EXPECT_TRUE(Closes(&d));
  });
}

// The round with the keyboard alone: type-ahead and Enter move a row
// across, Ctrl+Up orders it, Shift+F10 opens "Browse for Databases", the
// arrow keys pick an alias, Alt+O confirms both dialogs.
TEST_F(XDisplay, TheWholeRoundByKeyboard) {
  auto t = Tables({"Customers", "Orders", "Suppliers"});
  opener->Tables()->Add()->SetTableToOpen(t[0]);
  opener->Tables()->Sorted = false;
  const TModalResult result = Run([&](TfrmTablesToOpen& d) {
    auto rows = [&](TListBox* List) { return OnMain([List] { return Render(List); }); };
    ASSERT_TRUE(TabTo(d.lstTablesNotOpen));
    x.Key("s");
    ASSERT_TRUE(WaitUntil([&] { return rows(d.lstTablesNotOpen) == "Orders [Suppliers+]"; }));
    x.Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return rows(d.lstTablesToOpen) == "Customers Suppliers"; }));
    ASSERT_TRUE(TabTo(d.lstTablesToOpen));
    x.Key("End");
    ASSERT_TRUE(WaitUntil([&] { return rows(d.lstTablesToOpen) == "Customers [Suppliers+]"; }));
    x.Key("Up", {"Control_L"});
    ASSERT_TRUE(WaitUntil([&] { return rows(d.lstTablesToOpen) == "[Suppliers+] Customers"; }));
    x.Key("F10", {"Shift_L"});
    ASSERT_TRUE(WaitUntil(
        [] { return OnMain([] { return QApplication::activePopupWidget() != nullptr; }); }));
    x.Key("Down");
    x.Key("Return");
    TfrmFindDatabase* find = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      find = OnMain([] {
        for (int i = 0; i < Screen->FormCount(); ++i) {
          if (auto* f = dynamic_cast<TfrmFindDatabase*>(Screen->Forms(i)); f && f->Visible())
            return f;
        }
        return static_cast<TfrmFindDatabase*>(nullptr);
      });
      return find && Viewable(find);
    }));
    ASSERT_TRUE(FocusOn(find));
    ASSERT_TRUE(TabTo(find->lstAliases));
    x.Key("Down");
    x.Key("Down");
    ASSERT_TRUE(WaitUntil([&] { return OnMain([&] { return find->DatabaseName; }) == "Sales"; }));
    x.Key("o", {"Alt_L"});
    ASSERT_TRUE(WaitUntil([&] { return OnMain([&] { return Screen->FormCount(); }) == 1; }));
    ASSERT_TRUE(FocusOn(&d));
    x.Key("o", {"Alt_L"});
    EXPECT_TRUE(Closes(&d));
  });
  EXPECT_EQ(result, mrOk);
  ASSERT_EQ(opener->Tables()->Count(), 2);
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), t[2]);
  EXPECT_EQ(opener->Tables()->GetItem(1)->TableToOpen(), t[0]);
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(t[2])->DatabaseName(), "Sales");
}

// Alt+O is OK; Escape is Cancel.
TEST_F(XDisplay, AcceleratorAndEscapeCloseTheDialog) {
  Tables({"Orders"});
  EXPECT_EQ(Run([&](TfrmTablesToOpen& d) {
              x.Key("o", {"Alt_L"});
              EXPECT_TRUE(Closes(&d));
            }),
            mrOk);
  EXPECT_EQ(designer->modified, 1);
  EXPECT_EQ(Run([&](TfrmTablesToOpen& d) {
              x.Key("Escape");
              EXPECT_TRUE(Closes(&d));
            }),
            mrCancel);
  EXPECT_EQ(designer->modified, 1);
}

// The focus shows: the buttons' pixels differ between OK focused and Cancel
// focused.
TEST_F(XDisplay, TheFocusedButtonIsDrawnSo) {
  Tables({"Orders"});
  Run([&](TfrmTablesToOpen& d) {
    const unsigned long id = WindowId(&d);
    const QRect buttons = OnMain([&] {
      const QWidget* ok = WidgetOf(d.btnOK);
      const QWidget* cancel = WidgetOf(d.btnCancel);
      const QWidget* window = WidgetOf(&d);
      return QRect(ok->mapTo(window, QPoint(0, 0)),
                   cancel->mapTo(window, QPoint(0, 0)) + QPoint(cancel->width(), cancel->height()));
    });
    auto pixels = [&] {
      return x.Pixels(id, buttons.x(), buttons.y(), buttons.width(), buttons.height());
    };
    ASSERT_TRUE(TabTo(d.btnOK));
    std::vector<std::uint32_t> okFocused;
    // Settled: two reads in a row agree.
    ASSERT_TRUE(WaitUntil([&] {
      auto now = pixels();
      const bool same = now == okFocused;
      okFocused = std::move(now);
      return same;
    }));
    ASSERT_TRUE(TabTo(d.btnCancel));
    EXPECT_TRUE(WaitUntil([&] { return pixels() != okFocused; }))
        << "OK focused and Cancel focused look the same";
  });
}

// A drag shows the no-drop cursor over the list it came from, the one-row
// cursor over the other list for one row and the several-rows cursor for
// several; the drop moves the rows.
TEST_F(XDisplay, DragCursorsTellOneRowFromSeveralAndNoDrop) {
  Tables({"Customers", "Orders", "Parts", "Suppliers"});
  const TCursorShape noDrop = ShapeOf(crNoDrop);
  const TCursorShape one = ShapeOf(crDrag);
  const TCursorShape several = ShapeOf(crMultiDrag);
  ASSERT_NE(one, several);
  ASSERT_NE(one, noDrop);
  Run([&](TfrmTablesToOpen& d) {
    TListBox* left = d.lstTablesNotOpen;
    TListBox* right = d.lstTablesToOpen;
    auto drag = [&](int Row, const TCursorShape& Expected, const char* What) {
      const QPoint from = RowPoint(left, Row);
      x.MoveTo(from.x(), from.y());
      x.Button(1, true);
      Glide(from, from + QPoint(0, 30));
      EXPECT_TRUE(WaitUntil([&] { return x.Cursor() == noDrop; }))
          << What << ": no no-drop cursor over the source list";
      const QPoint to = ScreenPoint(right, QPoint(60, 60));
      Glide(from + QPoint(0, 30), to);
      EXPECT_TRUE(WaitUntil([&] { return x.Cursor() == Expected; }))
          << What << ": not the expected cursor over the target list";
      // Beside the pointer, the names of the rows it carries.
      const QSize image = OnMain([&] {
        QSize biggest;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
          if (w->isVisible() && w != WidgetOf(&d)->windowHandle() &&
              w->width() * w->height() > biggest.width() * biggest.height())
            biggest = w->size();
        }
        return biggest;
      });
      EXPECT_GT(image.width(), 20) << What;
      EXPECT_GT(image.height(), 8) << What;
      x.Button(1, false);
    };
    // One row.
    const QPoint customers = RowPoint(left, 0);
    x.MoveTo(customers.x(), customers.y());
    x.Button(1, true);
    x.Button(1, false);
    drag(0, one, "one row");
    EXPECT_TRUE(
        WaitUntil([&] { return OnMain([&] { return Render(right, false); }) == "Customers"; }));
    // Several rows: Orders, Ctrl+click on Suppliers, then a drag from
    // Orders.
    const QPoint orders = RowPoint(left, 0);
    x.MoveTo(orders.x(), orders.y());
    x.Button(1, true);
    x.Button(1, false);
    const QPoint suppliers = RowPoint(left, 2);
    x.MoveTo(suppliers.x(), suppliers.y());
    x.Hold("Control_L", true);
    x.Button(1, true);
    x.Button(1, false);
    x.Hold("Control_L", false);
    ASSERT_TRUE(WaitUntil([&] { return OnMain([&] { return left->SelCount(); }) == 2; }));
    drag(0, several, "several rows");
    EXPECT_TRUE(WaitUntil([&] { return OnMain([&] { return Render(left, false); }) == "Parts"; }));
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  korvane::TUserInterfaceScope ui(std::make_unique<korvane::qt::TQtInterface>());
  int result = 0;
  // The tests run on a thread of their own loop turn, so that the first
  // OnMain of a person thread finds the Qt thread in an event loop.
  QMetaObject::invokeMethod(
      &app,
      [&] {
        result = RUN_ALL_TESTS();
        QCoreApplication::exit(result);
      },
      Qt::QueuedConnection);
  app.exec();
  return result;
}
