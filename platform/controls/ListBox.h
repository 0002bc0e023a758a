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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/controls/Controls.h"
#include "platform/core/Classes.h"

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
  // The last selected row before Index (any Index: Count() asks for the
  // last selected row of all), -1 when there is none. Passes over rows that
  // are not selected by the block, so that walking the selection of a long
  // list costs the selected rows, not the list.
  int LastSelectedBefore(int Index) const;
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
  // Counts those changes, batch or not: a caller compares two readings to
  // learn whether anything changed in between.
  std::uint64_t ChangeStamp() const noexcept { return FStamp; }
  // Runs where OnChange runs, for the control that shows the rows (so that
  // OnChange stays the program's).
  void SetShownHook(std::function<void()> Hook) { FShownHook = std::move(Hook); }

 protected:
  void SetUpdateState(bool Updating) override;

 private:
  class TRowStore;

  void CheckIndex(int Index) const;
  // AtSortedPlace: Index was found by the sorted search, so the rows stay in
  // order if they were.
  void InsertRow(int Index, const std::string& S, TObject* AObject, bool AtSortedPlace);
  bool FitsAt(int Index, std::string_view S) const;
  void Changed();

  std::unique_ptr<TRowStore> FRows;
  std::function<void()> FShownHook;
  std::uint64_t FStamp = 0;
  int FSelCount = 0;
  int FItemIndex = -1;
  int FAnchor = -1;
  bool FSorted = false;
  bool FMultiSelect = false;
  bool FInOrder = true;
};

}  // namespace korvane

// ---------------------------------------------------------------------------
// The list box control: the rows above, shown ItemHeight pixels each from
// TopIndex, and the user's gestures on them.
//
// Mouse (left button) with multiple and extended selection: a plain press
// selects only the row under the pointer; on a list that drags
// automatically, a press on a row that is already part of a multiple
// selection keeps the selection until the button is released without a
// drag, so that several rows can be dragged; Ctrl toggles
// the row; Shift selects the rows from the anchor to the row (Ctrl+Shift adds
// them to the selection). With multiple selection that is not extended a
// press toggles the row. Every press on a row makes it the current item.
// Keys: Up, Down, Home, End, PageUp, PageDown move the current item (plain:
// selecting only it; Shift: the rows from the anchor to it; Ctrl: no change
// of selection); Space selects the current row, Ctrl+Space toggles it.
// Typing letters or digits makes the first row from the current one whose
// text starts with them (in any case) current, as the Down key would; keys
// typed more than a second apart start a new search, and one letter typed
// again goes on to the next row that starts with it. The right button on a
// row makes it current, and selects only it unless it is already selected
// (so that a popup menu acts on the row under the pointer).
// OnClick runs after each press on a row and each key that moves the current
// item or changes the selection, not when the program sets them. A double
// click on a row and Enter open the current row (OpenRow; nothing by
// default); a double click that opens nothing runs OnDblClick.
class TCustomListBox : public TWinControl {
  KORVANE_CLASS(TCustomListBox, TWinControl)
 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TStrings* Items() const noexcept;
  // Copies the rows of Value (Assign).
  void SetItems(TStrings* Value);
  // The rows with their selection API.
  korvane::TListBoxStrings* Rows() const noexcept { return FItems.get(); }

  int ItemIndex() const noexcept;
  void SetItemIndex(int Value);
  int SelCount() const noexcept;
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  void ClearSelection();
  bool MultiSelect() const noexcept;
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const noexcept { return FExtendedSelect; }
  void SetExtendedSelect(bool Value) noexcept { FExtendedSelect = Value; }
  bool Sorted() const noexcept;
  void SetSorted(bool Value);
  int ItemHeight() const noexcept { return FItemHeight; }
  // Values below 1 are refused (EInvalidOperation).
  void SetItemHeight(int Value);
  // The first row shown; never past the last row.
  int TopIndex() const noexcept;
  void SetTopIndex(int Value);
  void Clear();

  // The row at the point (in the control's client coordinates), -1 when
  // the point is outside the control or below the last row.
  int ItemAtPos(int X, int Y) const;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // The press has already run OnClick.
  void UserClick() override {}
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  // The current row's bottom-left corner while it is in view.
  korvane::TPoint KeyboardMenuPoint() const override;

 protected:
  // A double click on a row, or Enter on the current row: true when the
  // control opened it (Enter is then taken; else it goes on to the window,
  // for its default button).
  virtual bool OpenRow(int /*Index*/) { return false; }
  // The rows that fit into the control.
  int VisibleRows() const noexcept;
  void ScrollIntoView(int Index);

 private:
  int RangeAnchor(int Row) const noexcept;
  void PressRow(int Row, TShiftState Shift);
  void MoveCurrent(int Row, TShiftState Shift);
  // The row that typing Key finds, -1 when none.
  int TypeAhead(std::uint16_t Key);

  std::unique_ptr<korvane::TListBoxStrings> FItems;
  int FItemHeight = 13;
  int FTopIndex = 0;
  bool FExtendedSelect = true;
  // A press on a row of a multiple selection: the row that alone becomes
  // selected if the button is released without a drag.
  int FPendingRow = -1;
  // What has been typed for the search, and when the last key came.
  std::string FTyped;
  std::int64_t FTypedAt = 0;
};

class TListBox : public TCustomListBox {
  KORVANE_CLASS(TListBox, TCustomListBox)
 public:
  using TCustomListBox::TCustomListBox;
  // As form files store them: Left, Top, Width, Height, Hint, Align, ...,
  // ItemHeight, Items.Strings, MultiSelect, ..., Sorted, TabOrder, events.
  static void DeclareProperties(korvane::TPropertyList& P);
};

namespace korvane {
// Registers TListBox so that form files can name it. Calling it again does
// nothing.
void RegisterListBoxClasses();
}  // namespace korvane
