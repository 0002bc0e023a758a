// The list box: its rows, their selection and the current item through
// moves, exchanges, deletions and sorting; index errors; the user's
// gestures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ListBox.h"
#include "platform/streaming/Streaming.h"

using korvane::TListBoxStrings;

namespace {

// A list written as the reordering notes write it: "A B+ [C] D", where '+'
// marks a selected row and brackets the current item. "empty" is no rows;
// "current N" after the rows sets the current index alone.
void Fill(TListBoxStrings& L, const std::string& Picture) {
  // Cleared first: switching to multiple selection selects the current item, and an empty list has
  // none to select. The mode must be on before the marks are set, as single selection holds one
  // selected row at most.
  L.Clear();
  L.SetMultiSelect(true);
  std::istringstream in(Picture);
  std::string word;
  int current = -1;
  while (in >> word) {
    // The comma of "E, current -1" belongs to the notation: left on, it would become part of the
    // row's text and hide its marks.
    if (word.back() == ',')
      word.pop_back();
    if (word == "empty")
      continue;
    if (word == "current") {
      in >> current;
      continue;
    }
    // The brackets stand outside the plus, as in "[C+]", so they come off first; the last
    // character then tells whether the row is selected.
    const bool isCurrent = word.front() == '[';
    if (isCurrent)
      word = word.substr(1, word.size() - 2);
    const bool selected = word.back() == '+';
    if (selected)
      word.pop_back();
    const int row = L.Add(word);
    if (selected)
      L.SetSelected(row, true);
    if (isCurrent)
      current = row;
  }
  // Set last: selecting rows moves the current item.
  if (current >= L.Count() || current < -1) {
    // An index that no row has ("empty, current 0"): kept by the test.
    return;
  }
  // For "A+ B C, current -1" this takes back the current item that selecting A set, while A stays
  // selected.
  L.SetItemIndex(current);
}

// The inverse of Fill: writes rows, marks and current item in the same notation, so that states
// can be compared as text. A list without rows is written "empty" whatever its current index is.
std::string Picture(const TListBoxStrings& L) {
  std::string out;
  for (int i = 0; i < L.Count(); ++i) {
    std::string row = L.Strings(i) + (L.Selected(i) ? "+" : "");
    if (i == L.ItemIndex())
      row = "[" + row + "]";
    out += (out.empty() ? "" : " ") + row;
  }
  if (L.Count() == 0)
    out = "empty";
  if (L.ItemIndex() == -1 && L.Count() > 0)
    out += ", current -1";
  return out;
}

// Applies "exchange 2 1; select 1; move 1 3; index 1; delete 0" on L.
void Apply(TListBoxStrings& L, const std::string& Ops) {
  // Reads one operation at a time: a name, its arguments and a separator. An error raised by the
  // list leaves this function at once, and the tests of bad indexes catch it.
  std::istringstream in(Ops);
  std::string op;
  while (in >> op) {
    int a = 0, b = 0;
    if (op == "exchange") {
      in >> a >> b;
      L.Exchange(a, b);
    } else if (op == "move") {
      in >> a >> b;
      L.Move(a, b);
    } else if (op == "select") {
      in >> a;
      L.SetSelected(a, true);
    } else if (op == "unselect") {
      in >> a;
      L.SetSelected(a, false);
    } else if (op == "index") {
      in >> a;
      L.SetItemIndex(a);
    } else if (op == "delete") {
      in >> a;
      L.Delete(a);
    } else if (op == "insert") {
      std::string text;
      in >> a >> text;
      L.Insert(a, text);
    } else {
      ADD_FAILURE() << "unknown operation " << op;
    }
    // The last operation has no ';' after it: this read then fails and leaves the stream in a
    // failed state, which ends the loop.
    char sep = 0;
    in >> sep;  // ';'
  }
}

// The picture to start from, the operations, and the picture they must give. Before must be
// written just as Picture would write it, since the test compares the two before it applies
// anything.
struct TOpsCase {
  const char* Before;
  const char* Ops;
  const char* After;
};

class ListOperations : public testing::TestWithParam<TOpsCase> {};

TEST_P(ListOperations, GiveTheRowsSelectionAndCurrentItem) {
  const TOpsCase& c = GetParam();
  TListBoxStrings list;
  Fill(list, c.Before);
  ASSERT_EQ(Picture(list), c.Before) << "the picture reads back";
  // In "A B [C+] D E" with "exchange 2 1; select 1", the exchange gives A C B D E with both rows
  // unselected and index 2 still current; select 1 then marks C and makes it current. In "A B [C+]
  // D+ E" with "move 1 3; index 1", B goes from 1 to 3, C and D move up one place with their
  // selection, and index 1 puts the current item back on C.
  Apply(list, c.Ops);
  EXPECT_EQ(Picture(list), c.After) << c.Before << " | " << c.Ops;
}

// The list operations that the up and down buttons perform, each with the
// state it must leave: moved and exchanged rows come out unselected, the
// current index stays a position, selecting a row makes it current.
INSTANTIATE_TEST_SUITE_P(
    Reordering, ListOperations,
    testing::Values(TOpsCase{"A B [C+] D E", "exchange 2 1; select 1", "A [C+] B D E"},
                    TOpsCase{"A B [C] D E", "exchange 2 1; select 1", "A [C+] B D E"},
                    TOpsCase{"A B [C] D E+", "exchange 2 1; select 1", "A [C+] B D E+"},
                    TOpsCase{"A B+ [C] D E", "exchange 2 1; select 1", "A [C+] B D E"},
                    TOpsCase{"A B [C+] D+ E", "move 1 3; index 1", "A [C+] D+ B E"},
                    TOpsCase{"A B C+ [D+] E", "move 1 3; index 2", "A C+ [D+] B E"},
                    TOpsCase{"A B C [D+] E+", "move 2 4; index 2", "A B [D+] E+ C"},
                    TOpsCase{"A B C D+ [E+]", "move 2 4; index 3", "A B D+ [E+] C"},
                    TOpsCase{"A B+ C+ D+ [E+]", "move 0 4; index 3", "B+ C+ D+ [E+] A"},
                    TOpsCase{"A B C+ [D+] E+", "move 0 3; index 2", "B C+ [D+] A E+"},
                    TOpsCase{"A+ B [C+] D E", "move 1 3; index 1", "A+ [C+] D B E"},
                    TOpsCase{"A+ B C+ [D+] E", "move 0 3; index 2", "B C+ [D+] A E"},
                    TOpsCase{"A B+ C+ [D] E", "move 1 3; index 2", "A C+ [D] B E"},
                    TOpsCase{"A B [C+] D E", "exchange 2 3; select 3", "A B D [C+] E"},
                    TOpsCase{"A B [C] D+ E", "exchange 2 3; select 3", "A B D [C+] E"},
                    TOpsCase{"A [B+] C+ D E", "move 3 1; index 2", "A D [B+] C+ E"},
                    TOpsCase{"A B+ [C+] D E", "move 3 1; index 3", "A D B+ [C+] E"},
                    TOpsCase{"[A+] B+ C D E", "move 2 0; index 1", "C [A+] B+ D E"},
                    TOpsCase{"A+ [B+] C D E", "move 2 0; index 2", "C A+ [B+] D E"},
                    TOpsCase{"A+ [B+] C+ D E", "move 4 1; index 2", "A+ E [B+] C+ D"},
                    TOpsCase{"A B [C+] D E+", "move 3 1; index 3", "A D B [C+] E+"},
                    TOpsCase{"A [B] C+ D+ E", "move 3 1; index 2", "A D [B] C+ E"},
                    // A move to the same place does nothing, not even unselect.
                    TOpsCase{"A [B+] C", "move 1 1", "A [B+] C"},
                    // The current item follows its row; when it goes itself the index
                    // stays, limited to the last row.
                    TOpsCase{"A B [C] D", "delete 0", "B [C] D"},
                    TOpsCase{"A B [C] D", "delete 3", "A B [C]"},
                    TOpsCase{"A B [C] D", "delete 2", "A B [D]"},
                    TOpsCase{"A B [C]", "delete 2", "A [B]"}, TOpsCase{"[A]", "delete 0", "empty"},
                    TOpsCase{"A [B] C", "insert 0 X", "X A [B] C"},
                    TOpsCase{"A [B] C", "insert 2 X", "A [B] X C"},
                    // Selection belongs to rows.
                    TOpsCase{"A+ B C+ [D]", "delete 1", "A+ C+ [D]"},
                    TOpsCase{"A+ B C+ [D]", "insert 1 X", "A+ X B C+ [D]"},
                    TOpsCase{"A+ B+ C [D]", "unselect 0", "A B+ C [D]"},
                    // Setting the current index changes no selection.
                    TOpsCase{"A+ [B] C", "index 2", "A+ B [C]"},
                    TOpsCase{"A+ [B] C", "index -1", "A+ B C, current -1"}));

// Indexes outside the list are refused before anything changes.
struct TBadOp {
  const char* Before;
  const char* Ops;
};

class ListIndexErrors : public testing::TestWithParam<TBadOp> {};

TEST_P(ListIndexErrors, RaiseTheListErrorAndLoseNoRow) {
  const TBadOp& c = GetParam();
  TListBoxStrings list;
  Fill(list, c.Before);
  const std::string before = Picture(list);
  // Compared on its own, since a wrong count would not show in the picture, which asks row by row.
  const int selCount = list.SelCount();
  EXPECT_THROW(Apply(list, c.Ops), EListError) << c.Ops;
  EXPECT_EQ(Picture(list), before);
  EXPECT_EQ(list.SelCount(), selCount);
}

// Several of these sit right outside a limit. Insert may name the place after the last row, so
// with two rows 2 is allowed and 3 is not; index may be -1 for no current item, so -2 is the first
// bad one below. Move has to check both its numbers: in "move 3 6" only the target is bad.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ListIndexErrors,
    testing::Values(TBadOp{"A+ B+ C D [E+]", "move 3 6"}, TBadOp{"[A+] B C D E+", "move 1 -1"},
                    TBadOp{"A B [C]", "move 3 0"}, TBadOp{"A B [C]", "move -1 0"},
                    TBadOp{"A B C D E, current -1", "exchange -1 0"},
                    TBadOp{"empty", "exchange -1 -2"}, TBadOp{"A [B]", "delete 2"},
                    TBadOp{"A [B]", "delete -1"}, TBadOp{"A [B]", "select 2"},
                    TBadOp{"A [B]", "unselect -1"}, TBadOp{"A [B]", "index 2"},
                    TBadOp{"A [B]", "index -2"}, TBadOp{"A [B]", "insert 3 X"}));

TEST(ListIndexErrors, NameTheIndexInTheListMessage) {
  TListBoxStrings list;
  list.Add("A");
  try {
    list.Strings(5);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
  EXPECT_THROW(list.Objects(-1), EListError);
  EXPECT_THROW(list.Selected(1), EListError);
}

TEST(ListSorting, AddPutsRowsInCollationOrderAndKeepsDuplicates) {
  TListBoxStrings list;
  list.SetSorted(true);
  TObject first, second;
  for (const char* s : {"beta", "Alpha", "alpha", "gamma", "Beta"})
    list.Add(s);
  // Before this call the rows are Alpha, alpha, Beta, beta, gamma. The new beta goes behind the
  // one at 3, so the call returns 4 and the next beta lands at 5.
  EXPECT_EQ(list.AddObject("beta", &first), 4);
  list.AddObject("beta", &second);
  EXPECT_EQ(Picture(list), "Alpha alpha Beta beta beta beta gamma, current -1");
  // Equal rows stand in the order in which they came.
  EXPECT_EQ(list.Objects(4), &first);
  EXPECT_EQ(list.Objects(5), &second);
  // IndexOfText minds case and gives the first exact match, row 3. IndexOf ignores case, so "BETA"
  // finds Beta at row 2.
  EXPECT_EQ(list.IndexOfText("beta"), 3);
  EXPECT_EQ(list.IndexOfText("BETA"), -1);
  EXPECT_EQ(list.IndexOf("BETA"), 2);
}

TEST(ListSorting, TurningOnSortsAtOnceKeepingSelectionAndCurrentRow) {
  TListBoxStrings list;
  Fill(list, "D+ B [C] A+");
  // D takes its selection along from row 0 to 3, and A from 3 to 0. C stays current; its index is
  // 2 both before and after.
  list.SetSorted(true);
  EXPECT_EQ(Picture(list), "A+ B [C] D+");
  list.SetSorted(false);
  // A leaves row 0 and comes back at 3 unselected, while the current index stays 2, where D now
  // stands: the current item changes from C to D.
  list.Move(0, 3);
  EXPECT_EQ(Picture(list), "B C [D+] A");
  // Turning off keeps the order; adding then appends.
  list.Add("AA");
  EXPECT_EQ(Picture(list), "B C [D+] A AA");
  // Unlike Move, sorting keeps the current item on its row: D goes from index 2 to 4 and is still
  // current.
  list.SetSorted(true);
  EXPECT_EQ(Picture(list), "A AA B C [D+]");
}

TEST(ListSorting, InsertOnASortedListPutsTheRowWhereAsked) {
  TListBoxStrings list;
  list.SetSorted(true);
  list.Add("a");
  list.Add("c");
  // Insert obeys the index although the list is sorted, so z stands before a. InOrder then reports
  // false, and IndexOfText must still find c, which a search by halving could miss among rows out
  // of order.
  list.Insert(0, "z");
  EXPECT_FALSE(list.InOrder());
  EXPECT_EQ(list.IndexOfText("c"), 2);  // found by a scan now
  EXPECT_EQ(Picture(list), "z a c, current -1");
}

TEST(ListSingleSelection, TheSelectionIsTheCurrentItem) {
  TListBoxStrings list;
  for (const char* s : {"a", "b", "c"})
    list.Add(s);
  EXPECT_EQ(list.SelCount(), 0);
  // With single selection a row has no mark of its own: selecting it makes it current, and moving
  // the current item takes the selection along.
  list.SetSelected(1, true);
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(list.SelCount(), 1);
  list.SetItemIndex(2);
  EXPECT_TRUE(list.Selected(2));
  EXPECT_FALSE(list.Selected(1));
  list.SetItemIndex(-1);
  EXPECT_EQ(list.SelCount(), 0);
  // Switching to multiple selection selects the current item; back drops
  // every row's selection.
  list.SetItemIndex(0);
  // Row 0 is current, so the switch gives "[a+] b c"; selecting row 2 then adds it and makes it
  // current.
  list.SetMultiSelect(true);
  list.SetSelected(2, true);
  EXPECT_EQ(Picture(list), "a+ b [c+]");
  list.SetMultiSelect(false);
  EXPECT_EQ(list.SelCount(), 1);
  EXPECT_FALSE(list.Selected(0));
}

TEST(ListChanges, ABatchTellsOnceAtItsEnd) {
  TListBoxStrings list;
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.SetSelected(0, true);
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
}

TEST(ListBlocks, ThousandsOfRowsKeepTheirOrderThroughInsertsAndDeletes) {
  // Enough rows to span many blocks, checked against a plain vector.
  TListBoxStrings list;
  list.SetMultiSelect(true);
  std::vector<std::string> expected;
  for (int i = 0; i < 1500; ++i) {
    const std::string s = std::to_string(i);
    // The places run from 0 to the present size, the size itself being an append. They are spread
    // over the list, yet come out the same on every run.
    const int at = (i * 7919) % (static_cast<int>(expected.size()) + 1);
    list.Insert(at, s);
    expected.insert(expected.begin() + at, s);
  }
  for (int i = 0; i < 1000; ++i) {
    const int at = (i * 104729) % static_cast<int>(expected.size());
    list.Delete(at);
    expected.erase(expected.begin() + at);
  }
  list.Move(0, list.Count() - 1);
  std::rotate(expected.begin(), expected.begin() + 1, expected.end());
  ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < list.Count(); ++i)
    ASSERT_EQ(list.Strings(i), expected[static_cast<size_t>(i)]) << i;
}

TEST(ListBlocks, TheSelectionIsFoundThroughInsertsDeletesMovesAndSorting) {
  // Selection changed in every way the list offers, across many blocks,
  // checked against a plain vector: each row's state, the count, and the
  // last selected row before every index.
  TListBoxStrings list;
  list.SetMultiSelect(true);
  std::vector<bool> expected;
  // A fixed seed and unsigned arithmetic, which wraps round, give the same sequence on every run,
  // so a failing step can be repeated. The low 8 bits are shifted out because in a generator of
  // this kind they repeat after few steps. n must be above 0.
  unsigned seed = 12345;
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  // An ASSERT in a lambda returns from the lambda only, so the test goes on after a failed check;
  // the step number tells where the first difference came.
  const auto check = [&](int step) {
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size())) << step;
    int last = -1, count = 0;
    // Runs to Count inclusive, as LastSelectedBefore also takes the place after the last row. The
    // variable last is updated after the comparison, so it holds the last selected row strictly
    // before i, or -1 when there is none.
    for (int i = 0; i <= list.Count(); ++i) {
      ASSERT_EQ(list.LastSelectedBefore(i), last) << "step " << step << ", before " << i;
      if (i < list.Count()) {
        ASSERT_EQ(list.Selected(i), expected[static_cast<std::size_t>(i)]) << step << ": " << i;
        if (expected[static_cast<std::size_t>(i)]) {
          last = i;
          ++count;
        }
      }
    }
    ASSERT_EQ(list.SelCount(), count) << step;
  };
  for (int i = 0; i < 1200; ++i) {
    const int at = next(static_cast<int>(expected.size()) + 1);
    list.Insert(at, std::to_string(next(5000)));
    expected.insert(expected.begin() + at, false);
    if (i % 3 == 0) {
      list.SetSelected(at, true);
      expected[static_cast<std::size_t>(at)] = true;
    }
  }
  check(0);
  for (int step = 1; step <= 300; ++step) {
    const int n = static_cast<int>(expected.size());
    const int a = next(n), b = next(n);
    switch (step % 6) {
      case 0:
        list.Delete(a);
        expected.erase(expected.begin() + a);
        break;
      case 1:
        list.SetSelected(a, !expected[static_cast<std::size_t>(a)]);
        expected[static_cast<std::size_t>(a)] = !expected[static_cast<std::size_t>(a)];
        break;
      case 2:  // the row that Move puts back comes out unselected
        list.Move(a, b);
        if (a != b) {
          // b is the place counted after the row has been taken out, so the erase must come before
          // the insert.
          expected.erase(expected.begin() + a);
          expected.insert(expected.begin() + b, false);
        }
        break;
      case 3:  // both rows of an exchange come out unselected
        list.Exchange(a, b);
        if (a != b)
          expected[static_cast<std::size_t>(a)] = expected[static_cast<std::size_t>(b)] = false;
        break;
      case 4:
        // Steps 4, 10, 16 and so on come here. The last argument is true at 4, 16 and 28, and the
        // range then replaces the selection; at 10, 22 and 34 it is false and the range is added.
        // a may be above b, hence min and max below.
        list.SelectRange(a, b, step % 4 == 0);
        for (int i = 0; i < n; ++i) {
          if (i >= std::min(a, b) && i <= std::max(a, b))
            expected[static_cast<std::size_t>(i)] = true;
          else if (step % 4 == 0)
            expected[static_cast<std::size_t>(i)] = false;
        }
        break;
      case 5:
        // Within this case the condition holds at steps 5 and 155 only; its other steps change
        // nothing.
        if (step % 50 == 5) {
          list.ClearSelection();
          std::fill(expected.begin(), expected.end(), false);
        }
        break;
    }
    check(step);
  }
  // Most rows deleted: small blocks are joined with their neighbours.
  for (int step = 0; step < 900; ++step) {
    // The steps above deleted 50 of the 1200 rows, and these 900 deletions leave 250, so next gets
    // a size above 0 throughout.
    const int at = next(static_cast<int>(expected.size()));
    list.Delete(at);
    expected.erase(expected.begin() + at);
    if (step % 30 == 0)
      check(1000 + step);
  }
  check(2000);
  // Sorting keeps each row's selection: the states follow their texts.
  std::vector<std::pair<std::string, bool>> rows;
  for (int i = 0; i < list.Count(); ++i)
    rows.emplace_back(list.Strings(i), expected[static_cast<std::size_t>(i)]);
  // The sort must be stable and use CompareStrings: rows with equal texts then keep their order,
  // as those of the list do, and their states can be compared place by place.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
    return CompareStrings(x.first, y.first) < 0;
  });
  list.SetSorted(true);
  for (std::size_t i = 0; i < rows.size(); ++i)
    expected[i] = rows[i].second;
  check(3000);
  list.SetMultiSelect(false);
  // With single selection the answer comes from the current item: 7 is before 8 but not before
  // itself.
  list.SetItemIndex(7);
  EXPECT_EQ(list.LastSelectedBefore(8), 7);
  EXPECT_EQ(list.LastSelectedBefore(7), -1);
}

// ---------------------------------------------------------------------------
// The control and the user's gestures.

constexpr int kRowHeight = 13;

// A list box of rows A to E, 5 rows high, dragging automatically.
class ListBoxControl : public testing::Test {
 protected:
  ListBoxControl() {
    korvane::RegisterListBoxClasses();
    // 65 high, so exactly five rows of 13 show. The tests of scrolling and of the page keys count
    // on this.
    List->SetBounds(0, 0, 120, 5 * kRowHeight);
    List->SetItemHeight(kRowHeight);
    List->SetMultiSelect(true);
    List->SetDragMode(dmAutomatic);
    List->OnClick = [this](TObject*) { ++Clicks; };
  }
  // Deleting a null pointer does nothing, so a test that has given the list to another owner sets
  // List to nullptr.
  ~ListBoxControl() override { delete List; }

  void Set(const std::string& Picture) { Fill(*List->Rows(), Picture); }
  std::string Picture() const { return ::Picture(*List->Rows()); }

  // "click 2", "shift-click 4", "ctrl-click 1", "press 2", "move 60",
  // "release", "down", "shift-down", "ctrl-space", "home", "end", ...
  void Gesture(const std::string& Gestures) {
    std::istringstream in(Gestures);
    std::string g;
    while (std::getline(in, g, ';')) {
      g.erase(0, g.find_first_not_of(' '));
      TShiftState shift;
      // Prefixes may come in either order. For "ctrl-shift-click" the first round takes off
      // "ctrl-", the second "shift-", and the third finds none and ends the loop.
      for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, flag] :
             {std::pair{"shift-", ssShift}, std::pair{"ctrl-", ssCtrl}}) {
          if (g.starts_with(prefix)) {
            shift.Include(flag);
            g.erase(0, std::string_view(prefix).size());
            more = true;
          }
        }
      }
      std::istringstream words(g);
      std::string verb;
      int arg = 0;
      words >> verb >> arg;
      // The middle of the row: 2 gives 2 * 13 + 6 = 32, inside 26 to 38. The number counts from
      // the top row shown, which is not row 0 once the list has scrolled.
      const int y = arg * kRowHeight + kRowHeight / 2;
      if (verb == "click") {
        korvane::ClickAt(List, 10, y, shift);
      } else if (verb == "press") {
        korvane::Press(List, 10, y, shift);
        // Kept so that "move 40" can mean 40 pixels below the press, and release can go back to
        // the place of the press.
        FPressY = y;
      } else if (verb == "move") {
        korvane::MoveTo(List, 10, FPressY + arg);
      } else if (verb == "release") {
        korvane::Release(List, 10, FPressY);
      } else if (verb == "rclick") {
        korvane::Press(List, 10, y, shift, mbRight);
        korvane::Release(List, 10, y);
      } else if (verb.starts_with("type:")) {
        for (char c : verb.substr(5)) {
          std::uint16_t code = static_cast<std::uint16_t>(std::toupper(c));
          List->KeyDown(code, shift);
        }
      } else {
        static const std::pair<const char*, std::uint16_t> keys[] = {
            {"up", VK_UP},      {"down", VK_DOWN}, {"home", VK_HOME},  {"end", VK_END},
            {"pgup", VK_PRIOR}, {"pgdn", VK_NEXT}, {"space", VK_SPACE}};
        const auto key = std::find_if(std::begin(keys), std::end(keys),
                                      [&](const auto& k) { return verb == k.first; });
        ASSERT_NE(key, std::end(keys)) << verb;
        std::uint16_t code = key->second;
        List->KeyDown(code, shift);
      }
    }
  }

  TListBox* List = new TListBox(nullptr);
  int Clicks = 0;

 private:
  int FPressY = 0;
};

// Clicks is the number of OnClick events, not of mouse presses: keys count as well, and "down" on
// the last row gives 0.
struct TGestureCase {
  const char* Before;
  const char* Gestures;
  const char* After;
  int Clicks;
};

class ListBoxGestures : public ListBoxControl, public testing::WithParamInterface<TGestureCase> {};

TEST_P(ListBoxGestures, SelectAndMoveTheCurrentItem) {
  const TGestureCase& c = GetParam();
  Set(c.Before);
  ASSERT_EQ(Picture(), c.Before);
  Gesture(c.Gestures);
  EXPECT_EQ(Picture(), c.After) << c.Before << " | " << c.Gestures;
  EXPECT_EQ(Clicks, c.Clicks) << c.Before << " | " << c.Gestures;
}

// The anchor decides the Shift cases. "click 1; shift-click 3; shift-click 2" keeps it at 1, so
// the second range, 1 to 2, replaces the first. In "click 0; ctrl-click 4; ctrl-shift-click 2" the
// ctrl-click moves it to 4, and with Ctrl held the range 2 to 4 is added to A. "type:be" gives 2
// clicks, as b goes to Bat first and e then on to Bee.
INSTANTIATE_TEST_SUITE_P(
    MouseAndKeys, ListBoxGestures,
    testing::Values(
        // A plain click selects only the row and makes it current.
        TGestureCase{"A+ B [C+] D E", "click 3", "A B C [D+] E", 1},
        TGestureCase{"A B C D E, current -1", "click 0", "[A+] B C D E", 1},
        // Ctrl toggles the row; Shift selects from the anchor.
        TGestureCase{"[A+] B C D E", "ctrl-click 2", "A+ B [C+] D E", 1},
        TGestureCase{"A+ B [C+] D E", "ctrl-click 2", "A+ B [C] D E", 1},
        TGestureCase{"A B C D E, current -1", "click 1; shift-click 3", "A B+ C+ [D+] E", 2},
        TGestureCase{"A B C D E, current -1", "click 3; shift-click 1", "A [B+] C+ D+ E", 2},
        TGestureCase{"A B C D E, current -1", "click 1; shift-click 3; shift-click 2",
                     "A B+ [C+] D E", 3},
        TGestureCase{"A B C D E, current -1", "click 0; ctrl-click 4; ctrl-shift-click 2",
                     "A+ B [C+] D+ E+", 3},
        // Below the last row there is nothing to press.
        TGestureCase{"A [B+] C", "click 4", "A [B+] C", 0},
        // A press on a row of a multiple selection keeps it until release
        // without a drag; a drag keeps it altogether.
        TGestureCase{"A B+ [C+] D E", "press 1", "A [B+] C+ D E", 1},
        TGestureCase{"A B+ [C+] D E", "press 1; release", "A [B+] C D E", 1},
        TGestureCase{"A B+ [C+] D E", "press 1; move 40; release", "A [B+] C+ D E", 1},
        TGestureCase{"A B+ [C+] D E", "press 3", "A B C [D+] E", 1},
        // Keys: plain moves and selects only the current row, Shift extends
        // from the anchor, Ctrl moves without selecting.
        TGestureCase{"A [B+] C D E", "down", "A B [C+] D E", 1},
        TGestureCase{"A B C D E, current -1", "down", "[A+] B C D E", 1},
        TGestureCase{"A B C D [E+]", "down", "A B C D [E+]", 0},
        TGestureCase{"A [B+] C D E", "shift-down; shift-down", "A B+ C+ [D+] E", 2},
        TGestureCase{"A B C D E, current -1", "click 3; shift-up; shift-up", "A [B+] C+ D+ E", 3},
        TGestureCase{"A [B+] C D E", "ctrl-down; ctrl-down", "A B+ C [D] E", 2},
        TGestureCase{"A [B+] C D E", "ctrl-down; ctrl-space", "A B+ [C+] D E", 2},
        TGestureCase{"A B+ [C+] D E", "ctrl-space", "A B+ [C] D E", 1},
        TGestureCase{"A+ B [C] D E", "space", "A+ B [C+] D E", 1},
        TGestureCase{"A B [C+] D E", "home", "[A+] B C D E", 1},
        TGestureCase{"A B [C+] D E", "shift-end", "A B C+ D+ [E+]", 1},
        TGestureCase{"[A+] B C D E", "pgdn", "A B C D [E+]", 1},
        // Typing finds the row that starts with the letters, in any case;
        // one letter again goes on to the next such row.
        TGestureCase{"Ant Ape Bat Bee [Cat+]", "type:b", "Ant Ape [Bat+] Bee Cat", 1},
        TGestureCase{"Ant Ape Bat Bee [Cat+]", "type:be", "Ant Ape Bat [Bee+] Cat", 2},
        TGestureCase{"Ant Ape Bat Bee [Cat+]", "type:b; type:b", "Ant Ape Bat [Bee+] Cat", 2},
        TGestureCase{"Ant [Ape+] Bat Bee Cat", "type:a", "[Ant+] Ape Bat Bee Cat", 1},
        TGestureCase{"Ant [Ape+] Bat Bee Cat", "type:z", "Ant [Ape+] Bat Bee Cat", 0},
        TGestureCase{"Ant Ape Bat Bee Cat, current -1", "type:c", "Ant Ape Bat Bee [Cat+]", 1},
        // The right button makes its row current; an unselected row becomes
        // the only selected one, a selected row keeps the selection.
        TGestureCase{"A+ [B+] C D E", "rclick 3", "A B C [D+] E", 1},
        TGestureCase{"A+ [B+] C D E", "rclick 0", "[A+] B+ C D E", 1},
        TGestureCase{"A B [C+] D E", "rclick 2", "A B [C+] D E", 0},
        TGestureCase{"A B [C+] D E", "rclick 6", "A B [C+] D E", 0}));

TEST_F(ListBoxControl, SingleSelectionFollowsTheCurrentItem) {
  List->SetMultiSelect(false);
  Set("A B C D E");  // Fill turns multiple selection on again
  List->SetMultiSelect(false);
  // Shift and Ctrl have no effect here: each click moves the one selection, and the last leaves it
  // on row 0. Three clicks and two keys make the 5 events counted below.
  Gesture("click 2; ctrl-click 4; shift-click 0");
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_EQ(List->SelCount(), 1);
  Gesture("down; down");
  EXPECT_EQ(List->ItemIndex(), 2);
  EXPECT_TRUE(List->Selected(2));
  EXPECT_EQ(Clicks, 5);
}

TEST_F(ListBoxControl, MultipleSelectionThatIsNotExtendedTogglesOnEachClick) {
  Set("A B C D E");
  List->SetExtendedSelect(false);
  // Shift and Ctrl make no difference; arrows move the current item alone.
  Gesture("click 1; click 3; shift-click 1; down; space");
  // Clicks at 1 and 3 select B and D, and shift-click 1 takes B off again. The down key moves the
  // current item to C without a mark, and space then selects it.
  EXPECT_EQ(Picture(), "A B [C+] D+ E");
}

TEST_F(ListBoxControl, TheProgramSettingTheCurrentItemIsNoClick) {
  Set("A B C D E");
  List->SetItemIndex(3);
  List->SetSelected(1, true);
  List->Items()->Move(0, 4);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(ListBoxControl, RowsAtPositionsFromTheTopIndex) {
  Set("A B C D E F G H");
  EXPECT_EQ(List->ItemAtPos(5, 0), 0);
  EXPECT_EQ(List->ItemAtPos(5, 2 * kRowHeight), 2);
  EXPECT_EQ(List->ItemAtPos(-1, 5), -1);
  EXPECT_EQ(List->ItemAtPos(5, 5 * kRowHeight), -1);  // below the control
  // Moving the current item past the last row shown scrolls.
  Gesture("end");
  // The end key goes to row 7, and the list scrolls just as far as it must: rows 3 to 7 fill the
  // five places, so the click on the top one below hits D.
  EXPECT_EQ(List->TopIndex(), 3);
  EXPECT_EQ(List->ItemAtPos(5, 0), 3);
  Gesture("click 0");
  EXPECT_EQ(Picture(), "A B C [D+] E F G H");
  Gesture("home");
  EXPECT_EQ(List->TopIndex(), 0);
  // The top row never passes the last row.
  List->SetTopIndex(50);
  // The limit is the last row, 7, and not 3, where the last full page starts.
  EXPECT_EQ(List->TopIndex(), 7);
  List->Clear();
  EXPECT_EQ(List->TopIndex(), 0);
  EXPECT_EQ(List->ItemAtPos(5, 0), -1);
}

TEST_F(ListBoxControl, FormFilesStoreItAsTheHostDoes) {
  List->SetName("lstTablesToOpen");
  List->SetAlign(alClient);
  List->SetHint("Press left mouse button");
  List->SetShowHint(true);
  List->SetParentShowHint(false);
  List->SetSorted(true);
  List->Items()->Clear();
  List->Items()->Add("b");
  List->Items()->Add("a");
  auto* root = new TWinControl(nullptr);
  root->SetName("Root");
  root->SetBounds(0, 0, 231, 253);
  // From here root owns the list and frees it when deleted. List is set to nullptr after that, so
  // that the fixture does not delete it a second time.
  root->InsertComponent(List);
  // As a child aligned to the client area the list takes root's size, 231 by 253, instead of the
  // 120 by 65 set by the fixture.
  List->SetParent(root);
  const std::string text = korvane::WriteComponentText(root);
  delete root;
  List = nullptr;
  EXPECT_THAT(text, testing::HasSubstr("  object lstTablesToOpen: TListBox\n"
                                       "    Left = 0\n"
                                       "    Top = 0\n"
                                       "    Width = 231\n"
                                       "    Height = 253\n"
                                       "    Hint = 'Press left mouse button'\n"
                                       "    Align = alClient\n"
                                       "    DragMode = dmAutomatic\n"
                                       "    ItemHeight = 13\n"
                                       "    Items.Strings = (\n"
                                       "      'a'\n"
                                       "      'b')\n"
                                       "    MultiSelect = True\n"
                                       "    ParentShowHint = False\n"
                                       "    ShowHint = True\n"
                                       "    Sorted = True\n"
                                       "    TabOrder = 0\n"
                                       "  end\n"));
}

TEST(ListBoxFiles, RowsReadBeforeSortedAreSortedAtOnce) {
  korvane::RegisterListBoxClasses();
  korvane::RegisterExtCtrlsClasses();
  // Sorted stands after Items.Strings, so the rows are in as pear, Apple, fig when it is read, and
  // setting it has to sort what is already there.
  const std::string text =
      "object Box: TPanel\n"
      "  object lst: TListBox\n"
      "    ExtendedSelect = False\n"
      "    ItemHeight = 16\n"
      "    Items.Strings = (\n"
      "      'pear'\n"
      "      'Apple'\n"
      "      'fig')\n"
      "    MultiSelect = True\n"
      "    Sorted = True\n"
      "  end\n"
      "end\n";
  TComponent* root = korvane::ReadComponentResource(text, nullptr);
  auto* list = As<TListBox>(root->FindComponent("lst"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Picture(*list->Rows()), "Apple fig pear, current -1");
  EXPECT_TRUE(list->MultiSelect());
  EXPECT_FALSE(list->ExtendedSelect());
  EXPECT_EQ(list->ItemHeight(), 16);
  delete root;
}

}  // namespace
