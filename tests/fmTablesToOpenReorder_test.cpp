// The up and down buttons of the to-open list, case by case: the rows, the
// selection and the current item before and after one press. A press whose
// arithmetic would leave the list (no current item, or a selection that
// reaches past the end the move needs) does nothing, so the dialog and its
// work survive it.
#include <gtest/gtest.h>

#include <string>

#include "design/fmTablesToOpen.h"
#include "tests/support/DesignFixtures.h"

using korvane::test::ApplyNotation;
using korvane::test::DialogFixture;
using korvane::test::Render;

namespace {

enum Button { Up, Down };

// Rows are written in list order: a plus marks a selected row, brackets mark the current item, and
// "current -1" stands for no current item. The two are independent, so "[C]" is current but not
// selected.
struct ReorderCase {
  const char* name;
  Button button;
  const char* before;
  // Where rows do move, the text covers selection too. The row that is moved past the others loses
  // its mark: in "A B+ [C] D E" an up press gives "A [C+] B D E".
  const char* after;  // "unchanged" where nothing moves
};

// Lets the test framework print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const ReorderCase& c) {
  return os << c.name;
}

class Reordering : public DialogFixture, public testing::WithParamInterface<ReorderCase> {};

// With at most one row selected, the current item moves, selected or not. With more, the count
// gives the block's length and the current item is one of its ends: going up it is the bottom if
// the row above is selected, else the top; going down it is the top if the row below is selected,
// else the bottom. So in "A B C+ [D+] E+" three rows ending at D form the block B C D, and an up
// press puts A after D. A block that would not fit in the list stays put.
TEST_P(Reordering, OnePress) {
  const ReorderCase& c = GetParam();
  std::string rows = c.before;
  // True when the text begins with "empty". Such a case gets a list without rows, and the notation
  // is not applied to it.
  const bool empty = rows.rfind("empty", 0) == 0;
  SetUpLists(empty ? "" : "A B C D E", "");
  TListBox* list = dialog->lstTablesToOpen;
  list->SetFocus();
  if (!empty)
    ApplyNotation(list, c.before);
  // Rendered from the list itself, so an "unchanged" case is compared with the state the list
  // really had before the press.
  const std::string start = Render(list);
  auto press = [&] {
    if (c.button == Up)
      dialog->btnUpClick(dialog->btnUp);
    else
      dialog->btnDownClick(dialog->btnDown);
  };
  // An exception is reported as a failure, yet the test goes on and still compares the rows.
  EXPECT_NO_THROW(press());
  // The conversion to std::string makes this compare characters; two char pointers would compare
  // addresses.
  const std::string expected = std::string(c.after) == "unchanged" ? start : c.after;
  EXPECT_EQ(Render(list), expected);
}

// The rows of the reordering table, in its order.
INSTANTIATE_TEST_SUITE_P(
    Table, Reordering,
    testing::Values(
        ReorderCase{"UpSingleSelectedCurrent", Up, "A B [C+] D E", "A [C+] B D E"},
        ReorderCase{"UpSingleUnselectedCurrent", Up, "A B [C] D E", "A [C+] B D E"},
        ReorderCase{"UpSingleOtherRowSelectedBelow", Up, "A B [C] D E+", "A [C+] B D E+"},
        ReorderCase{"UpSingleOtherRowSelectedAbove", Up, "A B+ [C] D E", "A [C+] B D E"},
        ReorderCase{"UpSingleAtTop", Up, "[A+] B C D E", "unchanged"},
        ReorderCase{"UpBlockCurrentAtTop", Up, "A B [C+] D+ E", "A [C+] D+ B E"},
        ReorderCase{"UpBlockCurrentAtBottom", Up, "A B C+ [D+] E", "A C+ [D+] B E"},
        ReorderCase{"UpBlockAtEndCurrentAtTop", Up, "A B C [D+] E+", "A B [D+] E+ C"},
        ReorderCase{"UpBlockAtEndCurrentAtBottom", Up, "A B C D+ [E+]", "A B D+ [E+] C"},
        ReorderCase{"UpBlockOfFourToTheEnd", Up, "A B+ C+ D+ [E+]", "B+ C+ D+ [E+] A"},
        ReorderCase{"UpBlockCurrentOnFirstRow", Up, "[A+] B+ C D E", "unchanged"},
        ReorderCase{"UpBlockTouchingTop", Up, "A+ [B+] C D E", "unchanged"},
        ReorderCase{"UpCurrentInMiddleNoRoomAbove", Up, "A B+ [C+] D+ E", "unchanged"},
        ReorderCase{"UpCurrentInMiddleOfBlock", Up, "A B C+ [D+] E+", "B C+ [D+] A E+"},
        ReorderCase{"UpSeparateRowsTakenAsTop", Up, "A+ B [C+] D E", "A+ [C+] D B E"},
        ReorderCase{"UpSeparateRowsTakenAsBottom", Up, "A+ B C+ [D+] E", "B C+ [D+] A E"},
        ReorderCase{"UpUnselectedCurrentTakenAsBottom", Up, "A B+ C+ [D] E", "A C+ [D] B E"},
        ReorderCase{"UpUnselectedCurrentOnFirstRow", Up, "[A] B+ C D E+", "unchanged"},
        ReorderCase{"UpTargetPastTheEnd", Up, "A+ B+ C D [E+]", "unchanged"},
        ReorderCase{"UpEmptyNoCurrent", Up, "empty, current -1", "unchanged"},
        ReorderCase{"UpNoCurrent", Up, "A B C D E+ current -1", "unchanged"},
        ReorderCase{"UpNoCurrentSeveralSelected", Up, "A B+ C+ D E current -1", "unchanged"},
        ReorderCase{"DownSingleSelectedCurrent", Down, "A B [C+] D E", "A B D [C+] E"},
        ReorderCase{"DownSingleOtherRowSelected", Down, "A B [C] D+ E", "A B D [C+] E"},
        ReorderCase{"DownSingleAtBottom", Down, "A B C D [E+]", "unchanged"},
        ReorderCase{"DownBlockCurrentAtTop", Down, "A [B+] C+ D E", "A D [B+] C+ E"},
        ReorderCase{"DownBlockCurrentAtBottom", Down, "A B+ [C+] D E", "A D B+ [C+] E"},
        ReorderCase{"DownBlockFromTopCurrentAtTop", Down, "[A+] B+ C D E", "C [A+] B+ D E"},
        ReorderCase{"DownBlockFromTopCurrentAtBottom", Down, "A+ [B+] C D E", "C A+ [B+] D E"},
        ReorderCase{"DownBlockTouchingBottom", Down, "A B C [D+] E+", "unchanged"},
        ReorderCase{"DownBlockCurrentOnLastRow", Down, "A B C D+ [E+]", "unchanged"},
        ReorderCase{"DownCurrentInMiddleNoRoomBelow", Down, "A B+ [C+] D+ E", "unchanged"},
        ReorderCase{"DownCurrentInMiddleOfBlock", Down, "A+ [B+] C+ D E", "A+ E [B+] C+ D"},
        ReorderCase{"DownSeparateRowsTakenAsBottom", Down, "A B [C+] D E+", "A D B [C+] E+"},
        ReorderCase{"DownUnselectedCurrentTakenAsTop", Down, "A [B] C+ D+ E", "A D [B] C+ E"},
        ReorderCase{"DownTargetBeforeTheStart", Down, "[A+] B C D E+", "unchanged"},
        ReorderCase{"DownEmpty", Down, "empty, current -1", "unchanged"},
        ReorderCase{"DownNoCurrent", Down, "A B C D E current -1", "unchanged"},
        ReorderCase{"DownNoCurrentSeveralSelected", Down, "A B+ C+ D E current -1", "unchanged"}),
    [](const testing::TestParamInfo<ReorderCase>& info) { return info.param.name; });

// Pressed again, the same row moves again: selecting a row made it current.
TEST_F(DialogFixture, ASingleRowKeepsMovingUp) {
  // The first press gives "A B C [E+] D" and the second "A B [E+] C D". If the moved row did not
  // stay current, the second press would move another row or none. The null sender also requires
  // the handler to work without its argument.
  SetUpLists("A B C D E", "");
  TListBox* list = dialog->lstTablesToOpen;
  ApplyNotation(list, "A B C D [E+]");
  dialog->btnUpClick(nullptr);
  dialog->btnUpClick(nullptr);
  EXPECT_EQ(Render(list), "A B [E+] C D");
}

}  // namespace
