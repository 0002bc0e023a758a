/*
 * Keeps the rows of a list box and turns mouse and keyboard input into changes of the current item
 * and the selection. TCustomListBox owns a TListBoxStrings, which holds the current item, the
 * anchor, the selection count and the sort state and leaves the rows themselves to a store of
 * blocks. Input goes from MouseDown or KeyDown through PressRow or MoveCurrent into
 * TListBoxStrings, whose Changed advances a stamp and, outside an update, runs a hook back into
 * the control. Several input paths compare that stamp before and after a step to decide whether to
 * call Click.
 */
#include "platform/controls/ListBox.h"

#include "platform/core/TypInfo.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <numeric>
#include <utility>
#include <vector>

namespace korvane {

// ---------------------------------------------------------------------------
// Rows in blocks. FStarts[b] is the index of block b's first row, so a row is
// found by a binary search over the blocks; a change renumbers the blocks
// behind the one it touched. FSelected[b] counts block b's selected rows, so
// that the selected rows are found without visiting the others: rows are
// selected and unselected through the store, never through At.

struct TListRow {
  std::string Text;
  TObject* Object = nullptr;
  // Set only while the list is multi-select; in a single-select list it stays false and the
  // current item alone is the selected row.
  bool Selected = false;
};

// The store checks no index: TListBoxStrings does so before it calls. The block, start and count
// vectors are changed together, and no block is left empty, because PartitionPoint reads the last
// row of a block without asking.
class TListBoxStrings::TRowStore {
 public:
  int Size() const noexcept { return FSize; }

  // The reference holds only until the next Insert, Take, Clear, Release or Assign, which can move
  // or destroy rows.
  TListRow& At(int Index) {
    const auto [b, o] = Locate(Index);
    return FBlocks[b][o];
  }
  const TListRow& At(int Index) const { return const_cast<TRowStore*>(this)->At(Index); }

  void Insert(int Index, TListRow Row) {
    if (FBlocks.empty()) {
      FBlocks.emplace_back();
      FStarts.push_back(0);
      FSelected.push_back(0);
    }
    std::size_t b = 0, o = 0;
    if (Index == FSize) {
      b = FBlocks.size() - 1;
      o = FBlocks[b].size();
    } else {
      std::tie(b, o) = Locate(Index);
    }
    auto& block = FBlocks[b];
    FSelected[b] += Row.Selected ? 1 : 0;
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(o), std::move(Row));
    ++FSize;
    // A block that reaches 129 rows is split: the first 64 stay and the other 65 become a new
    // block behind it, taking their share of the selected count along. The new start is a
    // placeholder 0 that Renumber fills in. The reference block must not be used after the
    // insertion into FBlocks, which can reallocate.
    if (block.size() > kMaxBlock) {
      std::vector<TListRow> tail(std::make_move_iterator(block.begin() + kMaxBlock / 2),
                                 std::make_move_iterator(block.end()));
      block.resize(kMaxBlock / 2);
      const int tailSelected = CountSelected(tail);
      FSelected[b] -= tailSelected;
      FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
      FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(b) + 1, 0);
      FSelected.insert(FSelected.begin() + static_cast<std::ptrdiff_t>(b) + 1, tailSelected);
    }
    Renumber(b);
  }

  // Hands the removed row to the caller, so that Delete and Move can still read its Selected flag.
  TListRow Take(int Index) {
    const auto [b, o] = Locate(Index);
    auto& block = FBlocks[b];
    TListRow row = std::move(block[o]);
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(o));
    FSelected[b] -= row.Selected ? 1 : 0;
    --FSize;
    // When the last block goes, b is one past the end, which the loop in Renumber allows for.
    if (block.empty()) {
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b));
      FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(b));
      FSelected.erase(FSelected.begin() + static_cast<std::ptrdiff_t>(b));
    } else if (block.size() < kMaxBlock / 4 && b + 1 < FBlocks.size() &&
               block.size() + FBlocks[b + 1].size() <= kMaxBlock) {
      // Small neighbours are joined, so that deleting many rows cannot leave
      // a long chain of tiny blocks.
      auto& next = FBlocks[b + 1];
      // Joining needs fewer than 32 rows here and at most 128 together: 31 and 97 rows are joined,
      // 31 and 98 stay apart.
      block.insert(block.end(), std::make_move_iterator(next.begin()),
                   std::make_move_iterator(next.end()));
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b) + 1);
      FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(b) + 1);
      // Added before the erase, while b + 1 still names the block that was joined.
      FSelected[b] += FSelected[b + 1];
      FSelected.erase(FSelected.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    }
    Renumber(b > 0 ? b - 1 : 0);
    return row;
  }

  void Clear() noexcept {
    FBlocks.clear();
    FStarts.clear();
    FSelected.clear();
    FSize = 0;
  }

  // Moves the rows out in list order and leaves the store empty, so that SetSorted can reorder
  // them as one vector and return them through Assign.
  std::vector<TListRow> Release() {
    std::vector<TListRow> rows;
    rows.reserve(static_cast<std::size_t>(FSize));
    for (auto& block : FBlocks)
      std::move(block.begin(), block.end(), std::back_inserter(rows));
    Clear();
    return rows;
  }

  // Blocks are filled only to half, which leaves room for insertions before the first split. 150
  // rows give blocks of 64, 64 and 22 rows that start at 0, 64 and 128.
  void Assign(std::vector<TListRow>&& Rows) {
    Clear();
    for (std::size_t i = 0; i < Rows.size(); i += kMaxBlock / 2) {
      const std::size_t end = std::min(Rows.size(), i + kMaxBlock / 2);
      FBlocks.emplace_back(
          std::make_move_iterator(Rows.begin() + static_cast<std::ptrdiff_t>(i)),
          std::make_move_iterator(Rows.begin() + static_cast<std::ptrdiff_t>(end)));
      FStarts.push_back(static_cast<int>(i));
      FSelected.push_back(CountSelected(FBlocks.back()));
    }
    FSize = static_cast<int>(Rows.size());
  }

  // Selects or unselects one row; true when its state changed.
  bool SetSelected(int Index, bool Value) {
    const auto [b, o] = Locate(Index);
    TListRow& row = FBlocks[b][o];
    if (row.Selected == Value)
      return false;
    row.Selected = Value;
    FSelected[b] += Value ? 1 : -1;
    return true;
  }

  // Unselects every row, visiting only the blocks that hold selected ones.
  void ClearSelection() noexcept {
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      if (FSelected[b] == 0)
        continue;
      for (TListRow& row : FBlocks[b])
        row.Selected = false;
      FSelected[b] = 0;
    }
  }

  // Selects the rows from From to To and, with Only, unselects the others;
  // gives the number of selected rows and whether any row changed.
  std::pair<int, bool> SelectRange(int From, int To, bool Only) {
    int index = 0, count = 0;
    bool changed = false;
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      for (TListRow& r : FBlocks[b]) {
        const bool inside = index >= From && index <= To;
        // Rows outside the range are touched only when Only is true. With rows 1 and 6 selected,
        // the range 3 to 5 leaves 3, 4 and 5 selected with Only, and 1, 3, 4, 5 and 6 without it.
        if ((inside || Only) && r.Selected != inside) {
          r.Selected = inside;
          changed = true;
        }
        ++index;
      }
      FSelected[b] = CountSelected(FBlocks[b]);
      count += FSelected[b];
    }
    return {count, changed};
  }

  // The last selected row before Index, -1 when there is none.
  int LastSelectedBefore(int Index) const {
    if (Index <= 0 || FBlocks.empty())
      return -1;
    // The walk back begins at the row just before Index, where an Index past the end counts as the
    // end. Blocks with a count of 0 are passed over without reading their rows.
    auto [b, o] = Locate(std::min(Index, FSize) - 1);
    for (;;) {
      if (FSelected[b] > 0) {
        const auto& block = FBlocks[b];
        // The test comes before the decrement, so the unsigned counter visits o down to 0 and then
        // stops instead of wrapping.
        for (std::size_t k = o + 1; k-- > 0;) {
          if (block[k].Selected)
            return FStarts[b] + static_cast<int>(k);
        }
      }
      if (b == 0)
        return -1;
      --b;
      o = FBlocks[b].size() - 1;
    }
  }

  // The first index whose row is not Before(row) (rows partitioned by it).
  template <typename Pred>
  int PartitionPoint(Pred&& Before) const {
    // The first block whose last row is not before, then within it.
    const auto blockIt = std::partition_point(
        FBlocks.begin(), FBlocks.end(), [&](const auto& block) { return Before(block.back()); });
    // Every row is before the point, so the answer is the place behind the last row, where
    // AddObject then appends.
    if (blockIt == FBlocks.end())
      return FSize;
    const auto b = static_cast<std::size_t>(blockIt - FBlocks.begin());
    const auto rowIt = std::partition_point(blockIt->begin(), blockIt->end(), Before);
    return FStarts[b] + static_cast<int>(rowIt - blockIt->begin());
  }

 private:
  static constexpr std::size_t kMaxBlock = 128;

  static int CountSelected(const std::vector<TListRow>& Block) noexcept {
    return static_cast<int>(
        std::count_if(Block.begin(), Block.end(), [](const TListRow& r) { return r.Selected; }));
  }

  // Index must name an existing row. The search finds the first block that starts behind Index,
  // and the block before that one holds the row: with starts 0, 64 and 129, index 64 stops at 129
  // and gives block 1, offset 0.
  std::pair<std::size_t, std::size_t> Locate(int Index) const {
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), Index);
    const auto b = static_cast<std::size_t>(it - FStarts.begin()) - 1;
    return {b, static_cast<std::size_t>(Index - FStarts[b])};
  }

  // Each start is built from the start and size of the block before it, so From must not lie
  // behind the first block whose start is out of date.
  void Renumber(std::size_t From) {
    for (std::size_t b = From; b < FBlocks.size(); ++b)
      FStarts[b] = b == 0 ? 0 : FStarts[b - 1] + static_cast<int>(FBlocks[b - 1].size());
  }

  std::vector<std::vector<TListRow>> FBlocks;
  std::vector<int> FStarts;
  std::vector<int> FSelected;
  int FSize = 0;
};

// ---------------------------------------------------------------------------

namespace {

// Where an index that follows its row goes when row Removed is taken out;
// the row itself keeps its position, limited to the rows left.
int AfterRemoval(int Position, int Removed, int CountAfter) {
  if (Position < 0)
    return Position;
  if (Position > Removed)
    return Position - 1;
  // If the last of 5 rows is removed, CountAfter is 4 and position 4 becomes 3. When no row is
  // left the result is -1, which means no row.
  if (Position == Removed)
    return std::min(Position, CountAfter - 1);
  return Position;
}

// The row at the insertion point is pushed down, so a position equal to Inserted moves too. A
// position of -1 stays, since Inserted is not negative.
int AfterInsertion(int Position, int Inserted) {
  return Position >= Inserted ? Position + 1 : Position;
}

}  // namespace

TListBoxStrings::TListBoxStrings() : FRows(std::make_unique<TRowStore>()) {}

// Defined here because the unique_ptr can destroy a TRowStore only where that class is complete.
TListBoxStrings::~TListBoxStrings() = default;

void TListBoxStrings::CheckIndex(int Index) const {
  if (Index < 0 || Index >= FRows->Size())
    ListIndexError(Index);
}

void TListBoxStrings::Changed() {
  // The stamp advances even inside an update, so callers that compare ChangeStamp still see the
  // change. Only the hook and OnChange wait, until SetUpdateState runs them.
  ++FStamp;
  if (UpdateCount() != 0)
    return;
  if (FShownHook)
    FShownHook();
  if (OnChange)
    OnChange(this);
}

// When the outermost update ends, the hook and OnChange run once, however many changes were made
// and even if there were none. The stamp is not advanced here.
void TListBoxStrings::SetUpdateState(bool Updating) {
  if (Updating || UpdateCount() != 0)
    return;
  if (FShownHook)
    FShownHook();
  if (OnChange)
    OnChange(this);
}

int TListBoxStrings::Count() const {
  return FRows->Size();
}

std::string TListBoxStrings::Strings(int Index) const {
  CheckIndex(Index);
  return FRows->At(Index).Text;
}

TObject* TListBoxStrings::Objects(int Index) const {
  CheckIndex(Index);
  return FRows->At(Index).Object;
}

void TListBoxStrings::SetStrings(int Index, const std::string& S) {
  CheckIndex(Index);
  FRows->At(Index).Text = S;
  // FInOrder can only be lost here: a text that happens to put the rows back in order does not
  // restore it. Emptying the list or sorting it in SetSorted does.
  FInOrder = FInOrder && FitsAt(Index, S);
  Changed();
}

void TListBoxStrings::SetObjects(int Index, TObject* AObject) {
  CheckIndex(Index);
  FRows->At(Index).Object = AObject;
  Changed();
}

// True when S sorts between the rows before and after Index (the row at
// Index itself not counted).
bool TListBoxStrings::FitsAt(int Index, std::string_view S) const {
  if (Index > 0 && CompareStrings(FRows->At(Index - 1).Text, S) > 0)
    return false;
  if (Index + 1 < FRows->Size() && CompareStrings(S, FRows->At(Index + 1).Text) > 0)
    return false;
  return true;
}

int TListBoxStrings::Add(const std::string& S) {
  return AddObject(S, nullptr);
}

int TListBoxStrings::AddObject(const std::string& S, TObject* AObject) {
  int index = FRows->Size();
  if (FSorted) {
    // Testing for <= 0 puts the new row behind those that compare equal, so in an ordered list
    // equal texts keep the order in which they were added.
    index =
        FRows->PartitionPoint([&](const TListRow& r) { return CompareStrings(r.Text, S) <= 0; });
  }
  InsertRow(index, S, AObject, FSorted);
  return index;
}

void TListBoxStrings::Insert(int Index, const std::string& S) {
  InsertObject(Index, S, nullptr);
}

void TListBoxStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  if (Index < 0 || Index > FRows->Size())
    ListIndexError(Index);
  InsertRow(Index, S, AObject, false);
}

void TListBoxStrings::InsertRow(int Index, const std::string& S, TObject* AObject,
                                bool AtSortedPlace) {
  // The row goes in before FitsAt is asked, because FitsAt skips the row at Index and compares
  // with Index - 1 and Index + 1. AtSortedPlace spares that test when AddObject has already
  // searched for the place.
  FRows->Insert(Index, TListRow{S, AObject, false});
  FInOrder = FInOrder && (AtSortedPlace || FitsAt(Index, S));
  FItemIndex = AfterInsertion(FItemIndex, Index);
  FAnchor = AfterInsertion(FAnchor, Index);
  Changed();
}

void TListBoxStrings::Delete(int Index) {
  CheckIndex(Index);
  if (FRows->Take(Index).Selected)
    --FSelCount;
  const int n = FRows->Size();
  FItemIndex = AfterRemoval(FItemIndex, Index, n);
  FAnchor = AfterRemoval(FAnchor, Index, n);
  // No rows are in order by definition, so a list emptied row by row gets its binary searches
  // back.
  if (n == 0)
    FInOrder = true;
  Changed();
}

void TListBoxStrings::Clear() {
  const bool hadAny = FRows->Size() > 0 || FItemIndex != -1;
  FRows->Clear();
  FSelCount = 0;
  FItemIndex = -1;
  FAnchor = -1;
  FInOrder = true;
  if (hadAny)
    Changed();
}

void TListBoxStrings::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex == NewIndex)
    return;
  TListRow row = FRows->Take(CurIndex);
  // A moved row arrives unselected, so the count has to drop when its flag was set.
  if (row.Selected)
    --FSelCount;
  row.Selected = false;
  const std::string& text = row.Text;
  // The row is out of the store at this point, so its future neighbours stand at NewIndex - 1 and
  // NewIndex. The name text refers into row, so this must run before the row is moved into the
  // store.
  const bool fits = [&] {
    // Checked against the rows that will be its neighbours.
    if (NewIndex > 0 && CompareStrings(FRows->At(NewIndex - 1).Text, text) > 0)
      return false;
    if (NewIndex < FRows->Size() && CompareStrings(text, FRows->At(NewIndex).Text) > 0)
      return false;
    return true;
  }();
  FRows->Insert(NewIndex, std::move(row));
  FInOrder = FInOrder && fits;
  if (FAnchor == CurIndex) {
    FAnchor = NewIndex;
  } else if (FAnchor >= 0) {
    // Insert has already put the row back, hence Size() - 1 for the count after the removal. When
    // row 1 moves to 3, an anchor at 3 goes to 2 and stays there, while one at 4 goes to 3 and
    // back to 4.
    FAnchor = AfterInsertion(AfterRemoval(FAnchor, CurIndex, FRows->Size() - 1), NewIndex);
  }
  Changed();
}

void TListBoxStrings::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  if (Index1 == Index2)
    return;
  TListRow& a = FRows->At(Index1);
  TListRow& b = FRows->At(Index2);
  std::swap(a.Text, b.Text);
  std::swap(a.Object, b.Object);
  // The selection does not travel with the texts: both rows end unselected. SetSelected tells
  // whether a flag really changed, so the count falls by 0, 1 or 2.
  FSelCount -= static_cast<int>(FRows->SetSelected(Index1, false)) +
               static_cast<int>(FRows->SetSelected(Index2, false));
  // Changing flags moves no rows, so a and b still refer to them, and each swapped text is tested
  // at its new place.
  FInOrder = FInOrder && FitsAt(Index1, a.Text) && FitsAt(Index2, b.Text);
  Changed();
}

int TListBoxStrings::IndexOf(std::string_view S) const {
  // The binary search below depends on the order of the rows; without it the base class does the
  // search.
  if (!FInOrder)
    return TStrings::IndexOf(S);
  // Rows equal but for letter case stand together, the first of them first.
  const int index =
      FRows->PartitionPoint([&](const TListRow& r) { return CompareText(r.Text, S) < 0; });
  return index < FRows->Size() && CompareText(FRows->At(index).Text, S) == 0 ? index : -1;
}

int TListBoxStrings::IndexOfText(std::string_view S) const {
  const int n = FRows->Size();
  if (!FInOrder) {
    for (int i = 0; i < n; ++i) {
      if (FRows->At(i).Text == S)
        return i;
    }
    return -1;
  }
  // This match is exact, letter case included, unlike the one in IndexOf. The search stops at the
  // first row that does not sort before S, and a different text there gives -1.
  const int index =
      FRows->PartitionPoint([&](const TListRow& r) { return CompareStrings(r.Text, S) < 0; });
  return index < n && FRows->At(index).Text == S ? index : -1;
}

void TListBoxStrings::SetSorted(bool Value) {
  if (FSorted == Value)
    return;
  FSorted = Value;
  // Switching sorting off leaves the rows where they are, and rows already in order need neither a
  // sort nor a notice.
  if (!Value || FInOrder)
    return;
  std::vector<TListRow> rows = FRows->Release();
  // order[k] is the old index of the row that goes to place k: the texts c, a, b give 1, 2, 0.
  // Sorting indexes instead of rows shows where the current item and the anchor end up, and the
  // stable sort keeps equal texts in their earlier order.
  std::vector<int> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return CompareStrings(rows[static_cast<std::size_t>(a)].Text,
                          rows[static_cast<std::size_t>(b)].Text) < 0;
  });
  std::vector<TListRow> sorted;
  sorted.reserve(rows.size());
  int itemIndex = -1, anchor = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // With the order 1, 2, 0 a current item at 0 moves to 2, and a value of -1 matches nothing and
    // stays -1. Selected flags travel inside their rows, so FSelCount needs no change.
    if (order[k] == FItemIndex)
      itemIndex = static_cast<int>(k);
    if (order[k] == FAnchor)
      anchor = static_cast<int>(k);
    sorted.push_back(std::move(rows[static_cast<std::size_t>(order[k])]));
  }
  FRows->Assign(std::move(sorted));
  FItemIndex = itemIndex;
  FAnchor = anchor;
  FInOrder = true;
  Changed();
}

void TListBoxStrings::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value)
    return;
  FMultiSelect = Value;
  if (Value) {
    // In single-select mode no flag is set, so flagging the current item makes the count exactly
    // 1. On the way back the flags go, and the current item is again the selection.
    if (FItemIndex >= 0) {
      FRows->SetSelected(FItemIndex, true);
      FSelCount = 1;
    }
  } else {
    FRows->ClearSelection();
    FSelCount = 0;
  }
  Changed();
}

// In a multi-select list this moves only the current item and leaves the flags alone, so callers
// change the selection separately.
void TListBoxStrings::SetItemIndex(int Value) {
  if (Value != -1)
    CheckIndex(Value);
  if (FItemIndex == Value)
    return;
  FItemIndex = Value;
  Changed();
}

int TListBoxStrings::SelCount() const noexcept {
  if (!FMultiSelect)
    return FItemIndex >= 0 ? 1 : 0;
  return FSelCount;
}

int TListBoxStrings::LastSelectedBefore(int Index) const {
  if (!FMultiSelect)
    return FItemIndex < Index ? FItemIndex : -1;
  return FRows->LastSelectedBefore(Index);
}

bool TListBoxStrings::Selected(int Index) const {
  CheckIndex(Index);
  if (!FMultiSelect)
    return Index == FItemIndex;
  return FRows->At(Index).Selected;
}

void TListBoxStrings::SetSelected(int Index, bool Value) {
  CheckIndex(Index);
  const int oldIndex = FItemIndex;
  bool changed = false;
  if (!FMultiSelect) {
    if (Value)
      FItemIndex = Index;
    else if (FItemIndex == Index)
      FItemIndex = -1;
  } else {
    if (FRows->SetSelected(Index, Value)) {
      FSelCount += Value ? 1 : -1;
      changed = true;
    }
    // Selecting a row also makes it current, but unselecting leaves the current item where it was.
    // PressRow therefore sets the current item itself after a toggle.
    if (Value)
      FItemIndex = Index;
  }
  if (changed || FItemIndex != oldIndex)
    Changed();
}

void TListBoxStrings::ClearSelection() {
  if (!FMultiSelect) {
    SetItemIndex(-1);
    return;
  }
  // In a multi-select list the current item and the anchor outlive the selection.
  if (FSelCount == 0)
    return;
  FRows->ClearSelection();
  FSelCount = 0;
  Changed();
}

void TListBoxStrings::SelectRange(int From, int To, bool Only) {
  CheckIndex(From);
  CheckIndex(To);
  if (From > To)
    std::swap(From, To);
  // A single-select list can hold only one row of the range, and it takes the higher end, From and
  // To having been put in order above.
  if (!FMultiSelect) {
    FItemIndex = To;
    Changed();
    return;
  }
  const auto [count, changed] = FRows->SelectRange(From, To, Only);
  FSelCount = count;
  if (changed)
    Changed();
}

void TListBoxStrings::SetAnchor(int Value) {
  if (Value != -1)
    CheckIndex(Value);
  // Moving the anchor advances no stamp, so it does not count as a change for the handlers that
  // compare ChangeStamp.
  FAnchor = Value;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<korvane::TListBoxStrings>()) {
  // The tab stop and the window colour set here are the same values that
  // TListBox::DeclareProperties passes for them; change both together.
  SetTabStop(true);
  InitColor(clWindow);
  // The hook may capture this because the control owns FItems.
  FItems->SetShownHook([this] { Changed(korvane::TControlChange::Rows); });
}

TCustomListBox::~TCustomListBox() = default;

TStrings* TCustomListBox::Items() const noexcept {
  return FItems.get();
}

void TCustomListBox::SetItems(TStrings* Value) {
  FItems->Assign(Value);
}

int TCustomListBox::ItemIndex() const noexcept {
  return FItems->ItemIndex();
}

void TCustomListBox::SetItemIndex(int Value) {
  FItems->SetItemIndex(Value);
}

int TCustomListBox::SelCount() const noexcept {
  return FItems->SelCount();
}

bool TCustomListBox::Selected(int Index) const {
  return FItems->Selected(Index);
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  FItems->SetSelected(Index, Value);
}

void TCustomListBox::ClearSelection() {
  FItems->ClearSelection();
}

bool TCustomListBox::MultiSelect() const noexcept {
  return FItems->MultiSelect();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  FItems->SetMultiSelect(Value);
}

bool TCustomListBox::Sorted() const noexcept {
  return FItems->Sorted();
}

void TCustomListBox::SetSorted(bool Value) {
  FItems->SetSorted(Value);
}

void TCustomListBox::SetItemHeight(int Value) {
  // VisibleRows and ItemAtPos divide by this height, so zero must not get in.
  if (Value < 1)
    throw EInvalidOperation(Format("Item height must be at least 1 (%d)", Value));
  FItemHeight = Value;
}

int TCustomListBox::TopIndex() const noexcept {
  // FTopIndex can point past the end after rows are deleted, so it is limited at each reading; an
  // empty list gives 0.
  return std::max(0, std::min(FTopIndex, FItems->Count() - 1));
}

void TCustomListBox::SetTopIndex(int Value) {
  // Only negative values are corrected here. One beyond the last row is stored as it is, and
  // TopIndex limits it.
  const int top = std::max(0, Value);
  if (top == FTopIndex)
    return;
  FTopIndex = top;
  Changed(korvane::TControlChange::Rows);
}

void TCustomListBox::Clear() {
  FItems->Clear();
  FTopIndex = 0;
}

int TCustomListBox::VisibleRows() const noexcept {
  // Counts whole rows only: a client height of 100 with rows of 16 gives 6. The minimum of 1 keeps
  // the paging and scrolling sums meaningful in a very low control.
  return std::max(1, ClientHeight() / FItemHeight);
}

void TCustomListBox::ScrollIntoView(int Index) {
  // A control without room for a row (not laid out yet) does not scroll.
  if (Index < 0 || ClientHeight() < FItemHeight)
    return;
  // Scrolls no further than needed: with top 0 and 6 visible rows, index 9 sets the top to 9 - 6 +
  // 1 = 4, which shows rows 4 to 9.
  const int top = TopIndex();
  if (Index < top)
    FTopIndex = Index;
  else if (Index >= top + VisibleRows())
    FTopIndex = Index - VisibleRows() + 1;
}

int TCustomListBox::ItemAtPos(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight())
    return -1;
  // With top 4 and rows of 16, Y = 35 hits row 4 + 2 = 6. A row cut off by the bottom edge can be
  // hit as well, and the space below the last row gives -1.
  const int row = TopIndex() + Y / FItemHeight;
  return row < FItems->Count() ? row : -1;
}

// Where a range by Shift starts: the anchor, else the current item, else the
// row itself.
int TCustomListBox::RangeAnchor(int Row) const noexcept {
  if (FItems->Anchor() >= 0)
    return FItems->Anchor();
  return FItems->ItemIndex() >= 0 ? FItems->ItemIndex() : Row;
}

void TCustomListBox::PressRow(int Row, TShiftState Shift) {
  korvane::TListBoxStrings& rows = *FItems;
  const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  if (!rows.MultiSelect()) {
    rows.SetItemIndex(Row);
  } else if (!FExtendedSelect) {
    rows.SetSelected(Row, !rows.Selected(Row));
    rows.SetItemIndex(Row);
  } else if (shift) {
    // Taken before SetItemIndex, since RangeAnchor may fall back on the current item. Storing it
    // again keeps the pivot for the next press: from anchor 2, Shift on 5 selects 2 to 5 and Shift
    // on 3 then selects 2 to 3. With Ctrl held too, the range is added to what is already
    // selected.
    const int anchor = RangeAnchor(Row);
    rows.SelectRange(anchor, Row, !ctrl);
    rows.SetAnchor(anchor);
    rows.SetItemIndex(Row);
  } else if (ctrl) {
    rows.SetSelected(Row, !rows.Selected(Row));
    rows.SetItemIndex(Row);
    rows.SetAnchor(Row);
  } else if (DragMode() == dmAutomatic && rows.Selected(Row) && rows.SelCount() > 1) {
    // Kept until the release: the press may start a drag of all of them.
    FPendingRow = Row;
    rows.SetItemIndex(Row);
    rows.SetAnchor(Row);
  } else {
    rows.SelectRange(Row, Row, true);
    rows.SetItemIndex(Row);
    rows.SetAnchor(Row);
  }
  ScrollIntoView(Row);
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  FPendingRow = -1;
  if (Button == mbRight) {
    const int row = ItemAtPos(X, Y);
    if (row < 0)
      return;
    const std::uint64_t before = FItems->ChangeStamp();
    // A right press on a row that is already selected keeps the whole selection and only moves the
    // current item; on another row it selects that row alone.
    if (FItems->MultiSelect() && !FItems->Selected(row)) {
      FItems->SelectRange(row, row, true);
      FItems->SetAnchor(row);
    }
    FItems->SetItemIndex(row);
    // Click follows a right press only when something changed, whereas a plain left press on a row
    // calls it every time.
    if (FItems->ChangeStamp() != before)
      Click();
    return;
  }
  if (Button != mbLeft)
    return;
  const int row = ItemAtPos(X, Y);
  if (row < 0)
    return;
  if (Shift.Contains(ssDouble)) {
    // OnDblClick runs only if OpenRow did not deal with the row.
    if (!OpenRow(row) && OnDblClick)
      OnDblClick(this);
    return;
  }
  PressRow(row, Shift);
  Click();
}

void TCustomListBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The drag manager sends no release to the source of a drag: a pending
  // row here was pressed and let go without one.
  const int pending = FPendingRow;
  FPendingRow = -1;
  // The selection that PressRow left standing is now reduced to the pressed row. The count is
  // checked again because rows may have gone between press and release.
  if (Button == mbLeft && pending >= 0 && pending < FItems->Count() && !Dragging()) {
    FItems->SelectRange(pending, pending, true);
    FItems->SetItemIndex(pending);
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

void TCustomListBox::MoveCurrent(int Row, TShiftState Shift) {
  korvane::TListBoxStrings& rows = *FItems;
  // With Ctrl held, or without extended selection, a multi-select list moves only its current item
  // and keeps its flags; Space can then toggle the row.
  if (rows.MultiSelect() && FExtendedSelect && !Shift.Contains(ssCtrl)) {
    if (Shift.Contains(ssShift)) {
      const int anchor = RangeAnchor(Row);
      rows.SelectRange(anchor, Row, true);
      rows.SetAnchor(anchor);
    } else {
      rows.SelectRange(Row, Row, true);
      rows.SetAnchor(Row);
    }
  }
  rows.SetItemIndex(Row);
  ScrollIntoView(Row);
}

void TCustomListBox::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  // Any other key ends the search that typing began.
  if (!((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')))
    FTyped.clear();
  inherited::KeyDown(Key, Shift);
  const int count = FItems->Count();
  // The inherited handler runs first and can use up the key by setting it to 0, which ends the
  // work here.
  if (count == 0 || Key == 0)
    return;
  const int current = FItems->ItemIndex();
  int target = -1;
  switch (Key) {
    case VK_UP:
      target = current < 0 ? 0 : std::max(0, current - 1);
      break;
    case VK_DOWN:
      target = current < 0 ? 0 : std::min(count - 1, current + 1);
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_END:
      target = count - 1;
      break;
    case VK_PRIOR:
      // Paging moves one row less than a full page, so one row stays in view as a landmark: with 6
      // visible rows, Page Up goes from 10 to 5. Without a current item it counts from row 0.
      target = std::max(0, std::max(current, 0) - (VisibleRows() - 1));
      break;
    case VK_NEXT:
      target = std::min(count - 1, std::max(current, 0) + (VisibleRows() - 1));
      break;
    case VK_SPACE: {
      if (current < 0 || !FItems->MultiSelect())
        return;
      const std::uint64_t before = FItems->ChangeStamp();
      // Ctrl+Space toggles the current row in extended mode and plain Space only selects it;
      // without extended selection Space toggles.
      const bool toggle = Shift.Contains(ssCtrl) || !FExtendedSelect;
      FItems->SetSelected(current, toggle ? !FItems->Selected(current) : true);
      FItems->SetAnchor(current);
      Key = 0;
      if (FItems->ChangeStamp() != before)
        Click();
      return;
    }
    case VK_RETURN:
      // The key is used up only if the row was opened; otherwise it stays in Key for the caller.
      if (current >= 0 && OpenRow(current))
        Key = 0;
      return;
    default:
      if (Shift.Contains(ssCtrl) || Shift.Contains(ssAlt))
        return;
      target = TypeAhead(Key);
      if (target < 0) {
        // A letter that finds nothing is still the list's: it is not an
        // accelerator of another control.
        if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
          Key = 0;
        return;
      }
      // Shift held while typing a letter must not stretch a range in MoveCurrent.
      Shift = {};
      break;
  }
  Key = 0;
  const std::uint64_t before = FItems->ChangeStamp();
  MoveCurrent(target, Shift);
  // A key that changes nothing, such as Down on the last row of a single-select list, is used up
  // without a Click.
  if (FItems->ChangeStamp() != before)
    Click();
}

int TCustomListBox::TypeAhead(std::uint16_t Key) {
  if (!((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')))
    return -1;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  // A pause of more than a second starts a new search. The steady clock keeps changes of the
  // system time out of this.
  if (now - FTypedAt > 1000)
    FTyped.clear();
  FTypedAt = now;
  const char typed = static_cast<char>(std::tolower(Key));
  // The same letter again steps through the rows that start with it.
  const bool repeat = FTyped.size() == 1 && FTyped[0] == typed;
  if (!repeat)
    FTyped += typed;
  const int count = FItems->Count();
  const int current = FItems->ItemIndex();
  const int start = current < 0 ? 0 : (FTyped.size() == 1 ? current + 1 : current);
  for (int k = 0; k < count; ++k) {
    // The remainder wraps the search round to the top and also brings a start equal to count, from
    // a current item on the last row, back to 0.
    const int row = (start + k) % count;
    const std::string text = FItems->Strings(row);
    if (text.size() < FTyped.size())
      continue;
    bool match = true;
    for (std::size_t i = 0; i < FTyped.size() && match; ++i)
      match = std::tolower(static_cast<unsigned char>(text[i])) == FTyped[i];
    if (match)
      return row;
  }
  return -1;
}

korvane::TPoint TCustomListBox::KeyboardMenuPoint() const {
  const int current = FItems->ItemIndex();
  const int top = TopIndex();
  if (current < top || current >= top + VisibleRows())
    return {0, 0};
  // The point is the lower edge of the current row, kept inside the client area: with top 4,
  // current 6 and rows of 16 it is 3 * 16 = 48. A current item out of view, or none, gives the top
  // left corner.
  return {0, std::min(ClientHeight(), (current - top + 1) * FItemHeight)};
}

void TListBox::DeclareProperties(korvane::TPropertyList& P) {
  Publish(P, {"Align"});
  PublishColor(P, clWindow);
  Publish(P, {"DragCursor", "DragMode", "Enabled"});
  P.Boolean("ExtendedSelect", &TListBox::ExtendedSelect, &TListBox::SetExtendedSelect, true);
  Publish(P, {"Font"});
  P.Integer("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight);
  P.Strings("Items", &TListBox::Items);
  P.Boolean("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect, false);
  Publish(P, {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
  P.Boolean("Sorted", &TListBox::Sorted, &TListBox::SetSorted, false);
  Publish(P, {"TabOrder"});
  P.Boolean("TabStop", &TListBox::TabStop, &TListBox::SetTabStop, true);
  Publish(P, {"Visible", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag",
              "OnEnter", "OnExit", "OnKeyDown", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

void korvane::RegisterListBoxClasses() {
  RegisterClass(TListBox::StaticClass());
}
