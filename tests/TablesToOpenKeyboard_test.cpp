// The two dialogs as people drive them beyond the mouse round: the keyboard
// alone (Tab, type-ahead, Enter, Ctrl+Up, Shift+F10, accelerators,
// Escape), the right button, double clicks, which buttons are enabled, and
// where the windows open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "design/fmFindDatabase.h"
#include "design/fmTablesToOpen.h"
#include "platform/controls/Menus.h"
#include "platform/data/DBTables.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDatabase.h"

using korvane::test::ApplyNotation;
using korvane::test::RecordingScope;
using korvane::test::Render;
using korvane::test::RowY;
using korvane::test::ScriptedDialogFixture;
using korvane::test::Shown;

namespace {

// Tab until Control has the focus; fails after a full round.
void TabTo(TWinControl* Control) {
  for (int i = 0; i < 12 && !Control->Focused(); ++i)
    korvane::PressKey(VK_TAB);
  ASSERT_TRUE(Control->Focused()) << Control->Name();
}

void Type(const char* Letters) {
  for (const char* c = Letters; *c; ++c)
    korvane::PressKey(static_cast<std::uint16_t>(*c));
}

using DialogsByKeyboard = ScriptedDialogFixture;

// The whole round without the mouse: type-ahead and Enter move rows across,
// Ctrl+Up orders them, Shift+F10 opens "Browse for Databases", the arrow
// keys pick an alias, Alt+O confirms both dialogs.
TEST_F(DialogsByKeyboard, TheWholeRoundTakesNoMouse) {
  auto t = Tables({"Customers", "Orders", "Parts", "Suppliers"});
  List({t[0]});
  opener->Tables()->Sorted = false;
  const TModalResult result = Run([&](TfrmTablesToOpen& d) {
    TabTo(d.lstTablesNotOpen);
    Type("S");
    EXPECT_EQ(Render(d.lstTablesNotOpen), "Orders Parts [Suppliers+]");
    korvane::PressKey(VK_RETURN);
    Type("P");
    korvane::PressKey(VK_RETURN);
    EXPECT_EQ(Render(d.lstTablesToOpen, false), "Customers Suppliers Parts");

    TabTo(d.lstTablesToOpen);
    Type("SU");
    EXPECT_EQ(Render(d.lstTablesToOpen), "Customers [Suppliers+] Parts");
    korvane::PressKey(VK_UP, {ssCtrl});
    EXPECT_EQ(Render(d.lstTablesToOpen), "[Suppliers+] Customers Parts");

    korvane::PressKey(VK_F10, {ssShift});
    ASSERT_EQ(korvane::OpenPopupMenu(), d.pumBrowse);
    korvane::PushModalScript([](TCustomForm& form) {
      auto& find = dynamic_cast<TfrmFindDatabase&>(form);
      TabTo(find.lstAliases);
      korvane::PressKey(VK_DOWN);  // HR, Sales: the first row
      korvane::PressKey(VK_DOWN);
      EXPECT_EQ(find.DatabaseName, "Sales");
      korvane::PressKey('O', {ssAlt});
    });
    korvane::PickMenuItem("Browse for Databases");
    korvane::PressKey('O', {ssAlt});
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(EntryNames(), "Suppliers Customers Parts");
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(t[3])->DatabaseName(), "Sales");
  EXPECT_EQ(designer->modified, 1);
}

// Escape ends either dialog as Cancel does, wherever the focus is; nothing
// is written.
TEST_F(DialogsByKeyboard, EscapeIsCancel) {
  auto t = Tables({"A", "B"});
  List({t[0]});
  for (const char* focus : {"btnOK", "lstTablesToOpen", "chkSorted"}) {
    SCOPED_TRACE(focus);
    const TModalResult result = Run([&](TfrmTablesToOpen& d) {
      korvane::PressKey(VK_TAB);
      TabTo(dynamic_cast<TWinControl*>(d.FindComponent(focus)));
      d.btnAllToOpenClick(nullptr);
      korvane::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(EntryNames(), "A");
    EXPECT_EQ(designer->modified, 0);
  }
  TfrmFindDatabase find(nullptr);
  korvane::PushModalScript([](TCustomForm& form) {
    korvane::ClickAt(dynamic_cast<TfrmFindDatabase&>(form).lstAliases, 5, 5);
    korvane::PressKey(VK_ESCAPE);
  });
  EXPECT_EQ(find.ShowModal(), mrCancel);
}

// The keys that reach the window: Alt+letter, or the letter alone where the
// focused control does not take letters, is the accelerator of a button, a
// check box or a label's FocusControl; never with Ctrl, never of a hidden
// or disabled control.
TEST_F(DialogsByKeyboard, AcceleratorsActAsInTheHost) {
  Tables({"Orders"});
  struct Case {
    const char* name;
    std::function<void(TfrmTablesToOpen&)> act;
    TModalResult result;  // after the act, Cancel when it did not close
  };
  const Case cases[] = {
      {"AltLetter", [](TfrmTablesToOpen&) { korvane::PressKey('O', {ssAlt}); }, mrOk},
      {"AltShiftLetter",
       [](TfrmTablesToOpen&) {
         korvane::PressKey('O', {ssAlt, ssShift});
       },
       mrOk},
      {"LetterOnAButton",
       [](TfrmTablesToOpen& d) {
         TabTo(d.btnCancel);
         korvane::PressKey('O');
       },
       mrOk},
      {"LetterOnAListIsTypeAhead",
       [](TfrmTablesToOpen& d) {
         TabTo(d.lstTablesNotOpen);
         korvane::PressKey('O');
         EXPECT_EQ(Render(d.lstTablesNotOpen), "[Orders+]");
       },
       mrCancel},
      {"CtrlLetter", [](TfrmTablesToOpen&) { korvane::PressKey('O', {ssCtrl}); }, mrCancel},
      {"OtherLetter", [](TfrmTablesToOpen&) { korvane::PressKey('K', {ssAlt}); }, mrCancel},
      {"DisabledButton",
       [](TfrmTablesToOpen& d) {
         d.btnOK->SetEnabled(false);
         korvane::PressKey('O', {ssAlt});
       },
       mrCancel},
      {"HiddenButton",
       [](TfrmTablesToOpen& d) {
         d.btnOK->SetVisible(false);
         korvane::PressKey('O', {ssAlt});
       },
       mrCancel},
      {"CheckBox",
       [](TfrmTablesToOpen& d) {
         d.chkSorted->SetCaption("So&rted");
         const bool before = d.chkSorted->Checked();
         korvane::PressKey('R', {ssAlt});
         EXPECT_TRUE(d.chkSorted->Focused());
         EXPECT_NE(d.chkSorted->Checked(), before);
       },
       mrCancel},
      {"LabelFocusesItsControl",
       [](TfrmTablesToOpen& d) {
         d.lblTablesNotOpen->SetCaption("DataSets &Not To Open");
         d.lblTablesNotOpen->SetFocusControl(d.lstTablesNotOpen);
         korvane::PressKey('N', {ssAlt});
         EXPECT_TRUE(d.lstTablesNotOpen->Focused());
       },
       mrCancel},
      {"LabelWithoutFocusControl",
       [](TfrmTablesToOpen& d) {
         TabTo(d.btnOK);
         d.lblTablesNotOpen->SetCaption("DataSets &Not To Open");
         korvane::PressKey('N', {ssAlt});
         EXPECT_TRUE(d.btnOK->Focused());
       },
       mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TModalResult result = Run([&](TfrmTablesToOpen& d) {
      c.act(d);
      if (d.ModalResult() == mrNone)
        d.Close();
    });
    EXPECT_EQ(result, c.result);
  }
}

// The right button makes the row under the pointer current: alone selected
// when it was not selected, the selection kept when it was. "Browse for
// Databases" is enabled exactly when it can act on one data set.
TEST_F(DialogsByKeyboard, RightClickPicksTheRowForThePopup) {
  struct Case {
    const char* before;
    int row;
    const char* after;
    bool browse;
  };
  const Case cases[] = {
      {"A B C", 1, "A [B+] C", true},
      {"[A+] B C", 2, "A B [C+]", true},
      {"[A+] B+ C", 1, "A+ [B+] C", false},
      {"A+ [B] C", 0, "[A+] B C", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    module = std::make_unique<TDataModule>(nullptr);
    opener = new TVYXKorvane(module.get());
    SetUpLists("A B C", "");
    TListBox* list = dialog->lstTablesToOpen;
    list->ClearSelection();
    ApplyNotation(list, c.before);
    korvane::SetActiveWindow(dialog.get());
    korvane::ContextMenu(list, 10, RowY(list, c.row));
    EXPECT_EQ(Render(list), c.after);
    EXPECT_EQ(korvane::OpenPopupMenu(), dialog->pumBrowse);
    EXPECT_EQ(dialog->mniBrowse->Enabled(), c.browse);
    korvane::ClosePopupMenu();
  }
  korvane::SetActiveWindow(nullptr);
}

// The Menu key opens the list's popup at its current row.
TEST_F(DialogsByKeyboard, TheMenuKeyOpensThePopupAtTheCurrentRow) {
  SetUpLists("A B C", "");
  korvane::SetActiveWindow(dialog.get());
  TListBox* list = dialog->lstTablesToOpen;
  list->SetFocus();
  ApplyNotation(list, "A [B+] C");
  ui->shown.clear();
  korvane::PressKey(VK_APPS);
  ASSERT_EQ(ui->Of(Shown::Popup).size(), 1u);
  const korvane::TPoint at = list->ClientToScreen({0, 2 * list->ItemHeight()});
  EXPECT_EQ(ui->Of(Shown::Popup)[0].x, at.X);
  EXPECT_EQ(ui->Of(Shown::Popup)[0].y, at.Y);
  korvane::ClosePopupMenu();
  // Not on the other list, which has no popup menu.
  dialog->lstTablesNotOpen->SetFocus();
  korvane::PressKey(VK_APPS);
  EXPECT_EQ(ui->Of(Shown::Popup).size(), 1u);
  korvane::SetActiveWindow(nullptr);
}

// Every button is enabled exactly when pressing it changes something: each
// of the reordering table's starting states, pressed for real.
TEST_F(DialogsByKeyboard, AButtonIsEnabledExactlyWhenItWouldChangeSomething) {
  const char* states[] = {
      "A B [C+] D E",  "[A+] B C D E",           "A B C D [E+]",         "A B [C+] D+ E",
      "A+ [B+] C D E", "A B+ [C+] D+ E",         "A B C [D+] E+",        "A+ B+ C D [E+]",
      "[A+] B C D E+", "A B+ C+ D E current -1", "A B C D E current -1", "A+ B [C+] D E",
      "A [B] C+ D+ E", "[A] B+ C D E+",
  };
  for (const char* state : states) {
    for (int button = 0; button < 6; ++button) {
      SCOPED_TRACE(std::string(state) + " button " + std::to_string(button));
      module = std::make_unique<TDataModule>(nullptr);
      opener = new TVYXKorvane(module.get());
      SetUpLists("A B C D E", "F G");
      ApplyNotation(dialog->lstTablesToOpen, state);
      TfrmTablesToOpen& d = *dialog;
      TSpeedButton* buttons[] = {d.btnUp,         d.btnDown,      d.btnOneToOpen,
                                 d.btnOneNotOpen, d.btnAllToOpen, d.btnAllNotOpen};
      const std::string before = Render(d.lstTablesToOpen) + " | " + Render(d.lstTablesNotOpen);
      const bool enabled = buttons[button]->Enabled();
      buttons[button]->Click();
      const std::string after = Render(d.lstTablesToOpen) + " | " + Render(d.lstTablesNotOpen);
      EXPECT_EQ(enabled, before != after) << before << " -> " << after;
    }
  }
}

// The gestures beyond the buttons and the drag give what the buttons give:
// each row names a gesture of each kind and the lists they both end in.
TEST_F(DialogsByKeyboard, NewGesturesEndWhereTheButtonsEnd) {
  using Act = std::function<void(TfrmTablesToOpen&)>;
  struct Case {
    const char* name;
    const char* toOpen;
    const char* notOpen;
    Act part;           // a gesture the dialog had
    Act added;          // the new one
    const char* after;  // to-open | not-open, without the current items
  };
  const auto click = [](TSpeedButton* (*button)(TfrmTablesToOpen&)) {
    return [button](TfrmTablesToOpen& d) { korvane::ClickAt(button(d), 5, 5); };
  };
  const Case cases[] = {
      {"DoubleClickMovesTheRowAcross", "X", "A [B+] C",
       click([](TfrmTablesToOpen& d) { return d.btnOneToOpen; }),
       [](TfrmTablesToOpen& d) {
         korvane::Press(d.lstTablesNotOpen, 10, RowY(d.lstTablesNotOpen, 1), {ssDouble});
         korvane::Release(d.lstTablesNotOpen, 10, RowY(d.lstTablesNotOpen, 1));
       },
       "X B | A C"},
      {"DoubleClickMovesBack", "X [Y+]", "A",
       click([](TfrmTablesToOpen& d) { return d.btnOneNotOpen; }),
       [](TfrmTablesToOpen& d) {
         korvane::Press(d.lstTablesToOpen, 10, RowY(d.lstTablesToOpen, 1), {ssDouble});
         korvane::Release(d.lstTablesToOpen, 10, RowY(d.lstTablesToOpen, 1));
       },
       "X | A Y"},
      {"EnterMovesTheSelectedRows", "X", "A+ B [C+]",
       click([](TfrmTablesToOpen& d) { return d.btnOneToOpen; }),
       [](TfrmTablesToOpen& d) {
         d.lstTablesNotOpen->SetFocus();
         korvane::PressKey(VK_RETURN);
       },
       "X C A | B"},
      {"CtrlUpIsUp", "A B [C+] D+ E", "", click([](TfrmTablesToOpen& d) { return d.btnUp; }),
       [](TfrmTablesToOpen& d) {
         d.lstTablesToOpen->SetFocus();
         korvane::PressKey(VK_UP, {ssCtrl});
       },
       "A C+ D+ B E | "},
      {"CtrlDownIsDown", "A [B+] C+ D E", "", click([](TfrmTablesToOpen& d) { return d.btnDown; }),
       [](TfrmTablesToOpen& d) {
         d.lstTablesToOpen->SetFocus();
         korvane::PressKey(VK_DOWN, {ssCtrl});
       },
       "A D B+ C+ E | "},
      {"CtrlUpWithoutCurrentDoesNothing", "A B+ C+ D E current -1", "",
       [](TfrmTablesToOpen& d) { d.btnUpClick(d.btnUp); },
       [](TfrmTablesToOpen& d) {
         d.lstTablesToOpen->SetFocus();
         d.lstTablesToOpen->SetItemIndex(-1);
         korvane::PressKey(VK_UP, {ssCtrl});
       },
       "A B+ C+ D E | "},
  };
  for (const Case& c : cases) {
    for (bool added : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (added ? " (new gesture)" : " (button)"));
      module = std::make_unique<TDataModule>(nullptr);
      opener = new TVYXKorvane(module.get());
      SetUpLists(c.toOpen, c.notOpen);
      korvane::SetActiveWindow(dialog.get());
      (added ? c.added : c.part)(*dialog);
      EXPECT_EQ(
          Render(dialog->lstTablesToOpen, false) + " | " + Render(dialog->lstTablesNotOpen, false),
          c.after);
    }
  }
  korvane::SetActiveWindow(nullptr);
}

// Position: the screen's centre, the main window's, the owner form's, or
// where the form file put it; a dialog border keeps the size.
TEST(FormPlacement, PositionDecidesWhereTheWindowOpens) {
  RecordingScope ui;
  struct Case {
    TPosition position;
    bool screen, mainWindow;
    int left, top;
  };
  // A 400 x 300 window; the screen 1600 x 1000 from (0, 0); the main
  // window 800 x 600 at (100, 50).
  const Case cases[] = {
      {poScreenCenter, true, false, 600, 350},   {poDesktopCenter, true, true, 600, 350},
      {poMainFormCenter, true, true, 300, 200},  {poMainFormCenter, true, false, 600, 350},
      {poOwnerFormCenter, true, true, 300, 200}, {poDesigned, true, true, 7, 9},
      {poScreenCenter, false, false, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.position));
    ui->screen.reset();
    ui->mainWindow.reset();
    if (c.screen)
      ui->screen = korvane::TBounds{0, 0, 1600, 1000};
    if (c.mainWindow)
      ui->mainWindow = korvane::TBounds{100, 50, 800, 600};
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);
    form.SetBounds(7, 9, 400, 300);
    form.SetPosition(c.position);
    korvane::PushModalScript([](TCustomForm& f) { f.Close(); });
    form.ShowModal();
    EXPECT_EQ(form.Left(), c.left);
    EXPECT_EQ(form.Top(), c.top);
    EXPECT_EQ(form.Width(), 400);
    EXPECT_EQ(form.Height(), 300);
  }
}

// A window larger than the screen keeps its caption on it.
TEST(FormPlacement, ACentredWindowStaysOnTheScreen) {
  RecordingScope ui;
  ui->screen = korvane::TBounds{0, 0, 640, 480};
  TForm form(nullptr);
  form.SetBounds(0, 0, 800, 600);
  form.SetPosition(poScreenCenter);
  korvane::PushModalScript([](TCustomForm& f) { f.Close(); });
  form.ShowModal();
  EXPECT_EQ(form.Left(), 0);
  EXPECT_EQ(form.Top(), 0);
}

}  // namespace
