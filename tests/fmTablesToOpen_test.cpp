/*
 * Drives the dialog that picks which data sets an opener opens, checking how its two lists are
 * filled, how rows move between them and what reaches the opener's Tables collection. Most tests
 * create data sets and entries first and show the dialog afterwards, because the lists and the
 * sorted box are filled from them at that moment. Button, drag and drop handlers are then called
 * directly, and the lists are compared as rendered strings. Moves and ticks change the dialog
 * alone; OK copies the displayed rows and the box into the collection and reports to the designer.
 */
#include "design/fmTablesToOpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/designtime/DesignIntf.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TestDataSets.h"

using korvane::test::CountingDesigner;
using korvane::test::DialogFixture;
using korvane::test::Render;

namespace {

// ---------------------------------------------------------------------------
// Population

class TablesToOpenPopulation : public DialogFixture {};

TEST_F(TablesToOpenPopulation, EmptyRootGivesTwoEmptyListsAndOkStillCallsModified) {
  ShowDialog();
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), "");
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "");
  // The flag is changed after the dialog has read it, so it now disagrees with the box. The false
  // expected below can therefore come only from OK writing the box's state, which it must do even
  // when there are no rows.
  opener->Tables()->Sorted = true;
  dialog->chkSorted->SetChecked(false);
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(opener->Tables()->Count(), 0);
  EXPECT_FALSE(opener->Tables()->Sorted);
  EXPECT_EQ(designer->modified, 1);
}

TEST_F(TablesToOpenPopulation, EmptyTablesPutsEveryDataSetUnderNotToOpen) {
  Tables({"Orders", "customer", "Parts"});
  auto* other = new TComponent(module.get());  // not a data set: passed over
  other->SetName("Helper");
  ShowDialog();
  // A plain byte comparison would put "customer" last, after "Orders" and "Parts"; the expected
  // order shows that the list sorts without regard to case.
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), "customer Orders Parts");
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "");
}

TEST_F(TablesToOpenPopulation, SortedFlagFalseShowsListOrderAndTheUpDownButtons) {
  auto t = Tables({"A", "B", "C", "D"});
  // Listed as A, C, B on purpose: a list that sorted by mistake would show A B C and fail below.
  List({t[0], t[2], t[1]});
  ShowDialog();
  EXPECT_FALSE(dialog->chkSorted->Checked());
  EXPECT_TRUE(dialog->btnUp->Visible());
  EXPECT_TRUE(dialog->btnDown->Visible());
  EXPECT_FALSE(dialog->lstTablesToOpen->Sorted());
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "A C B");
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), "D");
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(EntryNames(), "A C B");
  EXPECT_FALSE(opener->Tables()->Sorted);
}

TEST_F(TablesToOpenPopulation, SortedFlagTrueShowsAlphabeticalOrderAndHidesTheButtons) {
  auto t = Tables({"A", "B", "C"});
  List({t[0], t[2], t[1]});
  // Must be set before ShowDialog, which takes both the box and the list's sorting from it. The
  // stored order A C B is then displayed as A B C.
  opener->Tables()->Sorted = true;
  ShowDialog();
  EXPECT_TRUE(dialog->chkSorted->Checked());
  EXPECT_FALSE(dialog->btnUp->Visible());
  EXPECT_FALSE(dialog->btnDown->Visible());
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "A B C");
  EXPECT_TRUE(dialog->lstTablesToOpen->Sorted());
}

TEST_F(TablesToOpenPopulation, ADataSetListedTwiceShowsTwiceAndRemovesItsOneRow) {
  auto t = Tables({"A", "B"});
  // Two entries share one data set, but the not-open list holds a single row for it. The first
  // entry removes that row, the second finds nothing to remove, and B must stay untouched.
  List({t[0], t[0]});
  ShowDialog();
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "A A");
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), "B");
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(EntryNames(), "A A");
}

// Matching is by exact name alone: a to-open row takes a not-open row of the
// same text even when it carries another data set, and never one that
// differs only in letter case.
TEST_F(TablesToOpenPopulation, NamesMatchExactlyAndByNameAlone) {
  auto t = Tables({"Orders", "Parts"});
  // A second owner allows another component named "Orders". Its tables do not belong to the
  // dialog's root, so they never appear as not-open rows themselves.
  auto elsewhere = std::make_unique<TDataModule>(nullptr);
  auto* sameName = new korvane::test::TTestTable(elsewhere.get());
  sameName->SetName("Orders");
  auto* otherCase = new korvane::test::TTestTable(elsewhere.get());
  otherCase->SetName("PARTS");
  List({sameName, otherCase});
  ShowDialog();
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "Orders PARTS");
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), "Parts");
  // The text alone cannot tell the two "Orders" apart, so the pointer is checked: the row carries
  // the data set of the entry, not t[0].
  EXPECT_EQ(dialog->lstTablesToOpen->Items()->Objects(0), sameName);
  (void)t;
}

TEST_F(TablesToOpenPopulation, AnEntryWithoutADataSetIsLeftOutAndOkDropsIt) {
  auto t = Tables({"A", "B"});
  List({t[1], nullptr, t[0]});
  ShowDialog();
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "B A");
  dialog->btnOKClick(dialog->btnOK);
  // OK rebuilds the collection from the displayed rows, so three entries become two and B still
  // precedes A.
  EXPECT_EQ(EntryNames(), "B A");
}

// ---------------------------------------------------------------------------
// Transfers

struct TransferCase {
  const char* name;
  const char* toOpen;   // unsorted to-open list before
  // A plus marks a selected row and brackets mark the current one: in "[A+] B+ C", A is current
  // and selected, B is selected and C is neither.
  const char* notOpen;  // not-open list before, in the notation of Render
  // Focus changes the order of a move. From "[A+] B+ C" the walk runs from the bottom and gives B,
  // A; with the list focused, the current row A goes ahead of B.
  bool focusOnNotOpen;
  // Called with a null sender, so a handler used here must not depend on which control raised it.
  void (TfrmTablesToOpen::*handler)(TObject*);
  const char* toOpenAfter;
  const char* notOpenAfter;
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const TransferCase& c) {
  return os << c.name;
}

// DialogFixture already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class TablesToOpenTransfers : public DialogFixture,
                              public testing::WithParamInterface<TransferCase> {};

TEST_P(TablesToOpenTransfers, MoveTheRowsInTheOrderOfTheWalk) {
  const TransferCase& c = GetParam();
  SetUpLists(c.toOpen, c.notOpen);
  // Focus is placed explicitly in both branches, since what the setup leaves focused would
  // otherwise decide the order of the moved rows.
  if (c.focusOnNotOpen)
    dialog->lstTablesNotOpen->SetFocus();
  else
    dialog->btnOK->SetFocus();
  (dialog.get()->*c.handler)(nullptr);
  EXPECT_EQ(Render(dialog->lstTablesToOpen, false), c.toOpenAfter);
  EXPECT_EQ(Render(dialog->lstTablesNotOpen, false), c.notOpenAfter);
}

// Rows are appended to the unsorted to-open list as the backward walk meets them: "A+ B+ C+"
// arrives behind X as C B A. The not-open list sorts itself, so B and C moved back beside D read B
// C D whatever the walk order. The "All" handlers move unselected rows too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TablesToOpenTransfers,
    testing::Values(TransferCase{"OneAllSelected", "X", "A+ B+ C+", false,
                                 &TfrmTablesToOpen::btnOneToOpenClick, "X C B A", ""},
                    TransferCase{"AllIgnoresSelection", "X", "A B+ C", false,
                                 &TfrmTablesToOpen::btnAllToOpenClick, "X C B A", ""},
                    TransferCase{"OneWithoutFocus", "X", "[A+] B+ C", false,
                                 &TfrmTablesToOpen::btnOneToOpenClick, "X B A", "C"},
                    TransferCase{"OneWithFocusTakesCurrentEarly", "X", "[A+] B+ C", true,
                                 &TfrmTablesToOpen::btnOneToOpenClick, "X A B", "C"},
                    TransferCase{"OneNothingSelected", "X", "A B C", true,
                                 &TfrmTablesToOpen::btnOneToOpenClick, "X", "A B C"},
                    TransferCase{"AllFromEmpty", "X", "", false,
                                 &TfrmTablesToOpen::btnAllToOpenClick, "X", ""},
                    TransferCase{"BackToSortedList", "C+ A B+", "D", false,
                                 &TfrmTablesToOpen::btnOneNotOpenClick, "A", "B C D"},
                    TransferCase{"AllBack", "C A B", "D", false,
                                 &TfrmTablesToOpen::btnAllNotOpenClick, "", "A B C D"}),
    [](const testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

TEST_F(DialogFixture, TickingSortedResortsAndHidesTheButtonsClearingKeepsTheOrder) {
  SetUpLists("C A B", "");
  // The box acts on the list at once, without waiting for OK: C A B becomes A B C.
  dialog->chkSorted->SetChecked(true);
  EXPECT_EQ(Render(dialog->lstTablesToOpen, false), "A B C");
  EXPECT_FALSE(dialog->btnUp->Visible());
  EXPECT_FALSE(dialog->btnDown->Visible());
}

TEST_F(DialogFixture, ClearingSortedKeepsTheRowsWhereTheyAre) {
  auto t = Tables({"B", "A"});
  List({t[0], t[1]});
  opener->Tables()->Sorted = true;
  ShowDialog();
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "A B");
  // Clearing the box only stops the sorting. The entries were stored as B, A, but that order is
  // not brought back; the rows stay A B and can now be moved by hand.
  dialog->chkSorted->SetChecked(false);
  EXPECT_EQ(Render(dialog->lstTablesToOpen), "A B");
  EXPECT_TRUE(dialog->btnUp->Visible());
  EXPECT_TRUE(dialog->btnDown->Visible());
  dialog->lstTablesNotOpen->Items()->Clear();
}

// ---------------------------------------------------------------------------
// Drag and drop through the handlers

TEST_F(DialogFixture, DragOverAcceptsOnlyTheOtherListAndSetsItsDragCursor) {
  SetUpLists("X", "A+ B+");
  TListBox* toOpen = dialog->lstTablesToOpen;
  TListBox* notOpen = dialog->lstTablesNotOpen;
  bool accept = true;
  dialog->lstTablesToOpenDragOver(toOpen, notOpen, 0, 0, dsDragEnter, accept);
  EXPECT_TRUE(accept);
  // Two rows are selected in the source list, hence the multi-row cursor; leaving the target sets
  // it back to the single one.
  EXPECT_EQ(notOpen->DragCursor(), crMultiDrag);
  dialog->lstTablesToOpenDragOver(toOpen, notOpen, 0, 0, dsDragLeave, accept);
  EXPECT_EQ(notOpen->DragCursor(), crDrag);
  // Over the list it started from: refused, but the cursor of the other
  // list is still set.
  dialog->lstTablesNotOpenDragOver(notOpen, notOpen, 0, 0, dsDragEnter, accept);
  // The variable still held true from the calls above, so the refusal is written by the handler.
  EXPECT_FALSE(accept);
  toOpen->SetSelected(0, true);
  dialog->lstTablesNotOpenDragOver(notOpen, notOpen, 0, 0, dsDragEnter, accept);
  // One selected row gives the single-row cursor, against crMultiDrag for two.
  EXPECT_EQ(toOpen->DragCursor(), crDrag);
}

TEST_F(DialogFixture, DropOnTheSourceListDoesNothingOnTheOtherMovesEverySelectedRow) {
  SetUpLists("X", "A+ B C+");
  // The first argument is the list dropped on, the second the list the drag began in.
  dialog->lstTablesNotOpenDragDrop(dialog->lstTablesNotOpen, dialog->lstTablesNotOpen, 5, 5);
  EXPECT_EQ(Render(dialog->lstTablesNotOpen, false), "A+ B C+");
  EXPECT_EQ(Render(dialog->lstTablesToOpen, false), "X");
  dialog->lstTablesToOpenDragDrop(dialog->lstTablesToOpen, dialog->lstTablesNotOpen, 5, 500);
  // A drop moves rows like the button does: C and then A are appended behind X, and the unselected
  // B stays.
  EXPECT_EQ(Render(dialog->lstTablesToOpen, false), "X C A");
  EXPECT_EQ(Render(dialog->lstTablesNotOpen, false), "B");
}

// ---------------------------------------------------------------------------
// Commit and cancel

TEST_F(DialogFixture, OkStoresTheDisplayedOrderAndTheSortedState) {
  auto t = Tables({"A", "B", "C"});
  List({t[2]});
  ShowDialog();
  // C is already listed, so rows 0 and 1 of the not-open list are A and B. The backward walk
  // appends B, then A, after C.
  dialog->lstTablesNotOpen->SetSelected(0, true);
  dialog->lstTablesNotOpen->SetSelected(1, true);
  dialog->btnOneToOpenClick(nullptr);
  EXPECT_EQ(Render(dialog->lstTablesToOpen, false), "C B A");
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(EntryNames(), "C B A");
  EXPECT_FALSE(opener->Tables()->Sorted);
  EXPECT_EQ(designer->modified, 1);
}

TEST_F(DialogFixture, CancelWritesNothing) {
  auto t = Tables({"A", "B"});
  List({t[1]});
  // Taken before the dialog exists, to show at the end that destroying it gives back whatever
  // references to the designer it took.
  const int refs = designer->RefCount();
  {
    korvane::test::RecordingScope ui;
    // Queued before ShowModal, which returns only once the form closes; the script runs inside
    // that call. Casting to a reference throws if some other form is shown.
    korvane::PushModalScript([](TCustomForm& form) {
      auto& d = dynamic_cast<TfrmTablesToOpen&>(form);
      d.btnAllToOpenClick(nullptr);
      d.chkSorted->SetChecked(true);
      d.btnCancel->Click();
    });
    CreateDialog();
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
  }
  EXPECT_EQ(EntryNames(), "B");
  EXPECT_FALSE(opener->Tables()->Sorted);
  EXPECT_EQ(designer->modified, 0);
  // The dialog has to be destroyed before the count is compared, as it may hold its reference
  // until then.
  dialog.reset();
  EXPECT_EQ(designer->RefCount(), refs);
}

}  // namespace

namespace {

// Population computes its result with a count per name; it must equal the
// scan it stands for: for each to-open row, delete the first not-open row
// of exactly the same text.
TEST_F(TablesToOpenPopulation, EqualsTheRowByRowScan) {
  std::vector<TDataSet*> own;
  for (int i = 0; i < 60; ++i) {
    auto* table = new korvane::test::TTestTable(module.get());
    // 37 and 60 share no factor, so each of T0 to T59 occurs once, in scrambled order: T0, T37,
    // T14 and so on.
    table->SetName("T" + std::to_string((i * 37) % 60));
    own.push_back(table);
  }
  auto elsewhere = std::make_unique<TDataModule>(nullptr);
  std::vector<TDataSet*> strangers;
  for (const char* name : {"T5", "t7", "T5", "Zed"}) {
    auto* table = new korvane::test::TTestTable(elsewhere.get());
    // Only the first T5 is given that name, as one owner cannot hold two components of the same
    // name; the other keeps the name it was constructed with.
    if (std::string(name) != "T5" || strangers.empty())
      table->SetName(name);
    strangers.push_back(table);
  }
  // Lists 20 different tables: the index steps 0, 33, 6, 39 and so on through the multiples of 3.
  // T5 sits at index 5, so only the stranger of that name removes its row.
  for (int i = 0; i < 60; i += 3)
    opener->Tables()->Add()->SetTableToOpen(own[static_cast<size_t>((i * 11) % 60)]);
  for (TDataSet* s : strangers)
    opener->Tables()->Add()->SetTableToOpen(s);
  opener->Tables()->Add()->SetTableToOpen(own[4]);
  opener->Tables()->Sorted = false;
  ShowDialog();

  // The scan, on plain vectors: the not-open rows sorted as the list sorts.
  std::vector<std::string> notOpen;
  for (TDataSet* ds : own)
    notOpen.push_back(ds->Name());
  std::stable_sort(notOpen.begin(), notOpen.end(), [](const std::string& a, const std::string& b) {
    return CompareStrings(a, b) < 0;
  });
  for (int i = 0; i < opener->Tables()->Count(); ++i) {
    const std::string text = opener->Tables()->GetItem(i)->TableToOpen()->Name();
    for (std::size_t j = 0; j < notOpen.size(); ++j) {
      // Exact comparison, unlike the sort above: "t7" must leave T7 in place.
      if (notOpen[j] == text) {
        notOpen.erase(notOpen.begin() + static_cast<std::ptrdiff_t>(j));
        // One entry removes at most one row.
        break;
      }
    }
  }
  std::string expected;
  for (const std::string& name : notOpen)
    expected += (expected.empty() ? "" : " ") + name;
  EXPECT_EQ(Render(dialog->lstTablesNotOpen), expected);
  // No entry here lacks a data set, so all 25 must be shown, strangers included.
  EXPECT_EQ(dialog->lstTablesToOpen->Items()->Count(), opener->Tables()->Count());
}

}  // namespace
