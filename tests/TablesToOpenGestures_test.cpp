// The Tables To Open dialog driven as a person drives it: clicks with Shift
// and Ctrl, drags between the lists, the speed buttons (which take no
// focus), the check box, the popup menu and the Find Database dialog opened
// from it, and OK.
#include <gtest/gtest.h>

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

using korvane::test::Render;
using korvane::test::RowY;
using korvane::test::ScriptedDialogFixture;
using korvane::test::Shown;

namespace {

void ClickRow(TListBox* List, int Index, TShiftState Shift = {}) {
  korvane::ClickAt(List, 10, RowY(List, Index), Shift);
}

using TablesToOpenGestures = ScriptedDialogFixture;

// The whole round: select with Shift, drag to the other list, clear Sorted,
// move a row up, set a data set's database from the popup menu, OK.
TEST_F(TablesToOpenGestures, ARoundOfEditingEndsInTheComponentsList) {
  auto t = Tables({"Customers", "Orders", "Parts", "Suppliers", "Vendors"});
  List({t[1]});
  opener->Tables()->Sorted = true;
  const int references = designer->RefCount();

  const TModalResult result = Run([&](TfrmTablesToOpen& d) {
    TListBox* left = d.lstTablesNotOpen;
    TListBox* right = d.lstTablesToOpen;
    ASSERT_EQ(Render(left), "Customers Parts Suppliers Vendors");
    ClickRow(left, 0);
    ClickRow(left, 2, {ssShift});
    EXPECT_EQ(Render(left), "Customers+ Parts+ [Suppliers+] Vendors");

    korvane::Press(left, 10, RowY(left, 1));
    korvane::MoveTo(left, 10, RowY(left, 1) + 8);
    korvane::MoveTo(right, 20, 20);
    korvane::MoveTo(right, 22, 40);
    korvane::Release(right, 22, 40);
    EXPECT_EQ(Render(left, false), "Vendors");
    EXPECT_EQ(Render(right, false), "Customers Orders Parts Suppliers");

    korvane::ClickAt(d.chkSorted, 5, 5);
    EXPECT_FALSE(d.chkSorted->Checked());
    EXPECT_TRUE(d.btnUp->Visible());

    ClickRow(right, 3);
    korvane::ClickAt(d.btnUp, 5, 5);
    EXPECT_EQ(Render(right), "Customers Orders [Suppliers+] Parts");

    korvane::ContextMenu(right, 10, RowY(right, 2));
    ASSERT_EQ(korvane::OpenPopupMenu(), d.pumBrowse);
    korvane::PushModalScript([](TCustomForm& form) {
      auto& find = dynamic_cast<TfrmFindDatabase&>(form);
      EXPECT_EQ(find.lblDataSet->Caption(), "Suppliers");
      ClickRow(find.lstAliases, 1);  // HR, Sales
      korvane::ClickAt(find.btnOK, 5, 5);
    });
    korvane::PickMenuItem("Browse for Databases");

    korvane::ClickAt(d.btnOK, 5, 5);
  });

  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(EntryNames(), "Customers Orders Suppliers Parts");
  EXPECT_FALSE(opener->Tables()->Sorted);
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(t[3])->DatabaseName(), "Sales");
  EXPECT_EQ(designer->modified, 1);
  // Several rows were dragged: the multiple-row cursor showed over the
  // target list.
  bool multi = false;
  for (const Shown& s : ui->Of(Shown::DragCursor))
    multi = multi || s.cursor == crMultiDrag;
  EXPECT_TRUE(multi);
  dialog.reset();
  EXPECT_EQ(designer->RefCount(), references);
}

// The speed buttons take no focus: with the list focused, the selected
// current item goes first.
TEST_F(TablesToOpenGestures, TransferOrderDependsOnWhereTheFocusIs) {
  for (bool focusStays : {true, false}) {
    module = std::make_unique<TDataModule>(nullptr);
    opener = new TVYXKorvane(module.get());
    auto t = Tables({"A", "B", "C", "X"});
    List({t[3]});
    opener->Tables()->Sorted = false;
    Run([&](TfrmTablesToOpen& d) {
      ClickRow(d.lstTablesNotOpen, 1);
      ClickRow(d.lstTablesNotOpen, 0, {ssCtrl});
      EXPECT_EQ(Render(d.lstTablesNotOpen), "[A+] B+ C");
      if (!focusStays)
        korvane::PressKey(VK_TAB);
      EXPECT_EQ(d.lstTablesNotOpen->Focused(), focusStays);
      korvane::ClickAt(d.btnOneToOpen, 5, 5);
      EXPECT_EQ(Render(d.lstTablesToOpen, false), focusStays ? "X A B" : "X B A");
      korvane::ClickAt(d.btnCancel, 5, 5);
    });
  }
}

// A drag over the list it started from is refused, so releasing there drops
// nothing.
TEST_F(TablesToOpenGestures, ReleasingOverTheSourceListDropsNothing) {
  Tables({"A", "B"});
  Run([&](TfrmTablesToOpen& d) {
    TListBox* left = d.lstTablesNotOpen;
    ClickRow(left, 0);
    korvane::Press(left, 10, RowY(left, 0));
    korvane::MoveTo(left, 10, RowY(left, 1) + 6);
    korvane::Release(left, 10, RowY(left, 1) + 6);
    EXPECT_EQ(Render(left, false), "A+ B");
    EXPECT_EQ(Render(d.lstTablesToOpen), "");
    korvane::ClickAt(d.btnCancel, 5, 5);
  });
  EXPECT_EQ(opener->Tables()->Count(), 0);
}

}  // namespace
