// ListBox: the list box control and the rows behind it.
//
// korvane::TListBoxStrings is the model: rows (text and object), each row's
// selection, the current item (ItemIndex) and the selection anchor. It knows
// no control, so the rules below are tested on their own:
//
//   - Selection belongs to rows: a row keeps its state while other rows are
//     added, deleted or moved around it.
//   - The current item is a position that follows its row through
//     insertions and deletions of other rows. When the current row itself is
//     deleted the index stays where it was, limited to the last row (-1 once
//     the list is empty).
//   - Move and Exchange leave the current index where it was, as a position;
//     the row that Move puts back, and both rows of an Exchange, come out
//     unselected.
//   - Selecting a row (SetSelected(i, true)) makes it the current item;
//     setting ItemIndex changes no selection.
//   - Add on a sorted list puts the row at its place in the platform's
//     collation (CompareStrings), after equal rows; duplicates are kept.
//     Turning sorting on sorts at once (stable; rows keep their selection and
//     the current item follows its row); turning it off keeps the order.
//     Insert puts a row at the index asked for, also on a sorted list.
//   - An index outside the list raises EListError (ListIndexError's message)
//     before anything changes, so no row is ever lost. ItemIndex accepts -1.
//   - With single selection the selection is the current item: Selected(i)
//     is i == ItemIndex and SelCount is 0 or 1.
//
// Rows are kept in blocks of a few hundred, so that inserting, deleting and
// finding a row by index cost O(block) whatever the list's length: filling a
// sorted list, emptying it from either end or moving one row across a long
// run of others stay linear in the work done.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Classes.h"

namespace korvane {

class TListBoxStrings : public TStrings {
  KORVANE_CLASS(TListBoxStrings, TStrings)
 public:
  TListBoxStrings();
  ~TListBoxStrings() override;

  int Count() const override;
  std::string Strings(int Index) const override;
  TObject* Objects(int Index) const override;
  // Replaces the text in place; the row keeps its object and selection.
  void SetStrings(int Index, const std::string& S) override;
  void SetObjects(int Index, TObject* AObject) override;

  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  // Both indexes are checked before the row is taken out.
  void Move(int CurIndex, int NewIndex) override;
  void Exchange(int Index1, int Index2) override;
  // Case-insensitive, as TStrings::IndexOf; a binary search while the rows
  // stand in collation order.
  int IndexOf(std::string_view S) const override;
  // The first row whose text has exactly these bytes; -1 when none. A binary
  // search while the rows stand in collation order, a scan otherwise.
  int IndexOfText(std::string_view S) const;
  // True while every row sorts at or after the one before it.
  bool InOrder() const noexcept { return FInOrder; }

  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool Value);
  bool MultiSelect() const noexcept { return FMultiSelect; }
  // Turning multiple selection on selects the current item; turning it off
  // drops the selection of every row (the current item stays).
  void SetMultiSelect(bool Value);

  int ItemIndex() const noexcept { return FItemIndex; }
  void SetItemIndex(int Value);
  int SelCount() const noexcept;
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  // Unselects every row.
  void ClearSelection();
  // Selects the rows from From to To (either order); with Only, every other
  // row is unselected.
  void SelectRange(int From, int To, bool Only);

  // Where a range selection by the user starts (-1: none); follows its row
  // like the current item.
  int Anchor() const noexcept { return FAnchor; }
  void SetAnchor(int Value);

  // Runs after every change of the rows, their selection or the current
  // item, except inside an update batch, which runs it once at its end.
  TNotifyEvent OnChange;

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  class TRowStore;

  void CheckIndex(int Index) const;
  void InsertRow(int Index, const std::string& S, TObject* AObject);
  bool FitsAt(int Index, std::string_view S) const;
  void Changed();

  std::unique_ptr<TRowStore> FRows;
  int FSelCount = 0;
  int FItemIndex = -1;
  int FAnchor = -1;
  bool FSorted = false;
  bool FMultiSelect = false;
  bool FInOrder = true;
};

}  // namespace korvane
