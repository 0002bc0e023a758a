#include "design/fmTablesToOpen.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "design/fmFindDatabase.h"
#include "platform/core/TypInfo.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace {

// Moves row k of Source to Dest: the pair is added to Dest (at its
// alphabetical place when Dest is sorted, after the last row otherwise) and
// then deleted from Source.
void MoveRow(TListBox* Source, TListBox* Dest, int k) {
  TStrings* from = Source->Items();
  Dest->Items()->AddObject(from->Strings(k), from->Objects(k));
  from->Delete(k);
}

// Every row, from the last to the first; the selection plays no part.
void TransferAll(TListBox* Source, TListBox* Dest) {
  korvane::TStringsUpdate batch(*Dest->Items());
  const int count = Source->Items()->Count();
  for (int k = count - 1; k >= 0; --k)
    MoveRow(Source, Dest, k);
}

// The selected rows, from the last to the first. While the source list has
// the focus, the selected current item goes at the first unselected row
// met; each pass still deletes at most one row, so row k always exists.
// Where that test fails at an unselected row it fails at every unselected
// row down to the next selected one (nothing it reads changes in between),
// so those rows are passed over at once: a transfer costs the rows it
// moves, not the length of the list.
void TransferSelected(TListBox* Source, TListBox* Dest) {
  if (Source->SelCount() == 0)
    return;
  korvane::TStringsUpdate batch(*Dest->Items());
  const korvane::TListBoxStrings* rows = Source->Rows();
  const int count = Source->Items()->Count();
  for (int k = count - 1; k >= 0;) {
    if (Source->Selected(k)) {
      MoveRow(Source, Dest, k);
      --k;
    } else if (Source->Focused() && Source->ItemIndex() != -1 && Source->Items()->Count() > 0 &&
               Source->Selected(Source->ItemIndex())) {
      MoveRow(Source, Dest, Source->ItemIndex());
      --k;
    } else {
      k = rows->LastSelectedBefore(k);
    }
  }
}

// A drag over This accepts rows dragged from Other; the drag cursor of Other
// tells one row from several while the pointer is over This.
void DragOverList(TListBox* This, TListBox* Other, TObject* Sender, TObject* Source,
                  TDragState State, bool& Accept) {
  Accept = Source == Other && Sender == This;
  if (State == dsDragLeave)
    Other->SetDragCursor(crDrag);
  if (State == dsDragEnter && Other->SelCount() > 1)
    Other->SetDragCursor(crMultiDrag);
}

// Whether the up button's arithmetic stays inside the list and moves a row.
// It mirrors btnUpClick's paths: without a current item, or with a target
// past the end (a selected row above the block's unselected neighbour), the
// press does nothing rather than fail halfway and end the dialog.
bool CanMoveUp(const TListBox* List) {
  const int n = List->SelCount();
  const int c = List->ItemIndex();
  const int count = List->Items()->Count();
  if (c < 0 || c >= count)
    return false;
  if (n > 1 && c != 0)
    return List->Selected(c - 1) ? c - n >= 0 : c + n - 1 <= count - 1;
  return c != 0;
}

// The mirror of CanMoveUp.
bool CanMoveDown(const TListBox* List) {
  const int n = List->SelCount();
  const int c = List->ItemIndex();
  const int count = List->Items()->Count();
  if (c < 0 || c >= count)
    return false;
  if (n > 1 && c < count - 1)
    return List->Selected(c + 1) ? c + n < count : c + 1 - n >= 0;
  return c < count - 1;
}

struct TRow {
  std::string Text;
  TObject* Object;
};

// Adds rows to a list as one batch. A sorted list receives them in its own
// order, so that each lands after the rows before it.
void AddRows(TListBox* List, std::vector<TRow>& Rows) {
  if (List->Sorted()) {
    std::stable_sort(Rows.begin(), Rows.end(), [](const TRow& a, const TRow& b) {
      return CompareStrings(a.Text, b.Text) < 0;
    });
  }
  korvane::TStringsUpdate batch(*List->Items());
  for (const TRow& row : Rows)
    List->Items()->AddObject(row.Text, row.Object);
}

}  // namespace

TfrmTablesToOpen::TfrmTablesToOpen(TComponent* AOwner) : TForm(AOwner) {
  // The classes that the form resource names.
  korvane::InitializeControlUnits();
  korvane::InitInheritedComponent(this, StaticClass());
  for (TListBox* list : {lstTablesNotOpen, lstTablesToOpen}) {
    list->OnDblClick = TNotifyEvent(this, &TfrmTablesToOpen::lstDblClick);
    list->OnKeyDown = TKeyEvent(this, &TfrmTablesToOpen::lstKeyDown);
    list->Rows()->OnChange = TNotifyEvent(this, &TfrmTablesToOpen::RowsChanged);
  }
  UpdateCommands();
}

// The row double-clicked (the press before made it current) goes across.
void TfrmTablesToOpen::lstDblClick(TObject* Sender) {
  TListBox* from = Sender == lstTablesNotOpen ? lstTablesNotOpen : lstTablesToOpen;
  TListBox* to = from == lstTablesNotOpen ? lstTablesToOpen : lstTablesNotOpen;
  const int row = from->ItemIndex();
  if (row >= 0 && row < from->Items()->Count())
    MoveRow(from, to, row);
}

void TfrmTablesToOpen::lstKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift) {
  if (Key == VK_RETURN && Shift.Empty()) {
    Key = 0;
    if (Sender == lstTablesNotOpen)
      btnOneToOpenClick(Sender);
    else
      btnOneNotOpenClick(Sender);
    return;
  }
  const bool reorder = Sender == lstTablesToOpen && !chkSorted->Checked() &&
                       Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift);
  if (reorder && (Key == VK_UP || Key == VK_DOWN)) {
    if (Key == VK_UP)
      btnUpClick(Sender);
    else
      btnDownClick(Sender);
    Key = 0;
  }
}

void TfrmTablesToOpen::RowsChanged(TObject* /*Sender*/) {
  // The lists empty themselves while the form is freed, buttons first.
  if (!ComponentState().Contains(csDestroying))
    UpdateCommands();
}

void TfrmTablesToOpen::UpdateCommands() {
  auto enable = [](TControl* Control, bool Value) {
    if (Control && Control->Enabled() != Value)
      Control->SetEnabled(Value);
  };
  enable(btnOneToOpen, lstTablesNotOpen->SelCount() > 0);
  enable(btnAllToOpen, lstTablesNotOpen->Items()->Count() > 0);
  enable(btnOneNotOpen, lstTablesToOpen->SelCount() > 0);
  enable(btnAllNotOpen, lstTablesToOpen->Items()->Count() > 0);
  enable(btnUp, CanMoveUp(lstTablesToOpen));
  enable(btnDown, CanMoveDown(lstTablesToOpen));
  if (mniBrowse)
    mniBrowse->SetEnabled(lstTablesToOpen->SelCount() == 1 && lstTablesToOpen->ItemIndex() != -1);
}

// Fills the lists: every data set of the root on the left, the component's
// entries on the right in list order, and each to-open row takes away the
// first not-open row with exactly its name. The names are matched through a
// count per name, and the left rows are added once the matches are known, so
// that the work grows with the number of data sets, not with its square.
void TfrmTablesToOpen::FormShow(TObject* /*Sender*/) {
  TTableList* tables = EditedComponent->Tables();
  // Runs chkSortedClick when the state changes.
  chkSorted->SetChecked(tables->Sorted);
  lstTablesToOpen->SetSorted(chkSorted->Checked());

  std::vector<TRow> notOpen;
  const int componentCount = RootComponent->ComponentCount();
  for (int i = 0; i < componentCount; ++i) {
    TComponent* component = RootComponent->Components(i);
    if (Is<TDataSet>(component))
      notOpen.push_back({component->Name(), component});
  }

  std::vector<TRow> toOpen;
  const int entryCount = tables->Count();
  for (int i = 0; i < entryCount; ++i) {
    // An entry without a data set has no row: OK drops it.
    if (TDataSet* dataSet = tables->GetItem(i)->TableToOpen())
      toOpen.push_back({dataSet->Name(), dataSet});
  }
  AddRows(lstTablesToOpen, toOpen);

  // The not-open rows in the order the sorted list holds them; the first
  // ones of each name go, one for each to-open row of that name.
  std::unordered_map<std::string, int> wanted;
  const int toOpenCount = lstTablesToOpen->Items()->Count();
  for (int i = 0; i < toOpenCount; ++i)
    ++wanted[lstTablesToOpen->Items()->Strings(i)];
  std::stable_sort(notOpen.begin(), notOpen.end(),
                   [](const TRow& a, const TRow& b) { return CompareStrings(a.Text, b.Text) < 0; });
  std::erase_if(notOpen, [&wanted](const TRow& row) {
    auto it = wanted.find(row.Text);
    if (it == wanted.end() || it->second == 0)
      return false;
    --it->second;
    return true;
  });
  AddRows(lstTablesNotOpen, notOpen);
}

void TfrmTablesToOpen::btnOneToOpenClick(TObject* /*Sender*/) {
  TransferSelected(lstTablesNotOpen, lstTablesToOpen);
}

void TfrmTablesToOpen::btnOneNotOpenClick(TObject* /*Sender*/) {
  TransferSelected(lstTablesToOpen, lstTablesNotOpen);
}

void TfrmTablesToOpen::btnAllNotOpenClick(TObject* /*Sender*/) {
  TransferAll(lstTablesToOpen, lstTablesNotOpen);
}

void TfrmTablesToOpen::btnAllToOpenClick(TObject* /*Sender*/) {
  TransferAll(lstTablesNotOpen, lstTablesToOpen);
}

void TfrmTablesToOpen::btnOKClick(TObject* /*Sender*/) {
  TTableList* tables = EditedComponent->Tables();
  tables->Clear();
  TStrings* rows = lstTablesToOpen->Items();
  const int count = rows->Count();
  for (int i = 0; i < count; ++i) {
    tables->Add();
    tables->GetItem(i)->SetTableToOpen(As<TDataSet>(rows->Objects(i)));
  }
  tables->Sorted = chkSorted->Checked();
  Designer->Modified();
}

void TfrmTablesToOpen::lstTablesNotOpenDragOver(TObject* Sender, TObject* Source, int /*X*/,
                                                int /*Y*/, TDragState State, bool& Accept) {
  DragOverList(lstTablesNotOpen, lstTablesToOpen, Sender, Source, State, Accept);
}

void TfrmTablesToOpen::lstTablesNotOpenDragDrop(TObject* Sender, TObject* Source, int /*X*/,
                                                int /*Y*/) {
  if (Sender == lstTablesNotOpen && Source == lstTablesToOpen)
    btnOneNotOpenClick(Sender);
}

void TfrmTablesToOpen::lstTablesToOpenDragOver(TObject* Sender, TObject* Source, int /*X*/,
                                               int /*Y*/, TDragState State, bool& Accept) {
  DragOverList(lstTablesToOpen, lstTablesNotOpen, Sender, Source, State, Accept);
}

void TfrmTablesToOpen::lstTablesToOpenDragDrop(TObject* Sender, TObject* Source, int /*X*/,
                                               int /*Y*/) {
  if (Sender == lstTablesToOpen && Source == lstTablesNotOpen)
    btnOneToOpenClick(Sender);
}

void TfrmTablesToOpen::chkSortedClick(TObject* /*Sender*/) {
  btnUp->SetVisible(!chkSorted->Checked());
  btnDown->SetVisible(!chkSorted->Checked());
  lstTablesToOpen->SetSorted(chkSorted->Checked());
}

// Moves the current item, or the block of n selected rows that it bounds,
// one place up. The block is inferred from n and the row above the current
// item: unselected, the current item is the block's top; selected, its
// bottom.
void TfrmTablesToOpen::btnUpClick(TObject* /*Sender*/) {
  TListBox* list = lstTablesToOpen;
  if (!CanMoveUp(list))
    return;
  const int n = list->SelCount();
  const int c = list->ItemIndex();
  if (n > 1 && c != 0) {
    if (!list->Selected(c - 1)) {
      list->Items()->Move(c - 1, c + n - 1);
      list->SetItemIndex(list->ItemIndex() - 1);
      return;
    }
    if (c - n < 0)
      return;
    const int bottom = c;
    list->Items()->Move(c - n, c);
    if (list->ItemIndex() == bottom)
      list->SetItemIndex(list->ItemIndex() - 1);
    else
      list->SetSelected(bottom - 1, true);
    return;
  }
  if (c == 0)
    return;
  list->Items()->Exchange(c, c - 1);
  list->SetSelected(list->ItemIndex() - 1, true);
}

// The mirror of btnUpClick.
void TfrmTablesToOpen::btnDownClick(TObject* /*Sender*/) {
  TListBox* list = lstTablesToOpen;
  if (!CanMoveDown(list))
    return;
  const int n = list->SelCount();
  const int count = list->Items()->Count();
  const int c = list->ItemIndex();
  if (n > 1 && c < count - 1) {
    if (!list->Selected(c + 1)) {
      list->Items()->Move(c + 1, c + 1 - n);
      list->SetItemIndex(list->ItemIndex() + 1);
      return;
    }
    if (c + n >= count)
      return;
    list->Items()->Move(c + n, c);
    list->SetItemIndex(list->ItemIndex() + 1);
    return;
  }
  if (c >= count - 1)
    return;
  list->Items()->Exchange(c, c + 1);
  list->SetSelected(list->ItemIndex() + 1, true);
}

// "Browse for Databases": the Find Database dialog for the data set of the
// current to-open row. The busy cursor covers the dialog's creation (it
// walks every open module); the default cursor comes back however the
// command ends, and the dialog is freed however it ends.
void TfrmTablesToOpen::mniBrowseClick(TObject* /*Sender*/) {
  if (lstTablesToOpen->SelCount() != 1 || lstTablesToOpen->ItemIndex() == -1)
    return;
  korvane::TCursorScope busy(crHourGlass);
  std::unique_ptr<TfrmFindDatabase> dialog(new TfrmFindDatabase(this));
  busy.Restore();
  dialog->DataSet = As<TDataSet>(lstTablesToOpen->Items()->Objects(lstTablesToOpen->ItemIndex()));
  if (dialog->ShowModal() == mrOk) {
    TObject* row = lstTablesToOpen->Items()->Objects(lstTablesToOpen->ItemIndex());
    As<TDBDataSet>(row)->SetDatabaseName(dialog->DatabaseName);
  }
}

void TfrmTablesToOpen::DeclareFields(korvane::TFieldList& F) {
  F.Field("pnlBottom", &TfrmTablesToOpen::pnlBottom);
  F.Field("pnlBottomRight", &TfrmTablesToOpen::pnlBottomRight);
  F.Field("btnOK", &TfrmTablesToOpen::btnOK);
  F.Field("btnCancel", &TfrmTablesToOpen::btnCancel);
  F.Field("pnlMain", &TfrmTablesToOpen::pnlMain);
  F.Field("pnlRightList", &TfrmTablesToOpen::pnlRightList);
  F.Field("pnlLeftList", &TfrmTablesToOpen::pnlLeftList);
  F.Field("lblTablesNotOpen", &TfrmTablesToOpen::lblTablesNotOpen);
  F.Field("lstTablesNotOpen", &TfrmTablesToOpen::lstTablesNotOpen);
  F.Field("lblTablesToOpen", &TfrmTablesToOpen::lblTablesToOpen);
  F.Field("lstTablesToOpen", &TfrmTablesToOpen::lstTablesToOpen);
  F.Field("pnlFunctionButtons", &TfrmTablesToOpen::pnlFunctionButtons);
  F.Field("btnAllNotOpen", &TfrmTablesToOpen::btnAllNotOpen);
  F.Field("btnOneNotOpen", &TfrmTablesToOpen::btnOneNotOpen);
  F.Field("btnOneToOpen", &TfrmTablesToOpen::btnOneToOpen);
  F.Field("btnAllToOpen", &TfrmTablesToOpen::btnAllToOpen);
  F.Field("Panel1", &TfrmTablesToOpen::Panel1);
  F.Field("chkSorted", &TfrmTablesToOpen::chkSorted);
  F.Field("btnUp", &TfrmTablesToOpen::btnUp);
  F.Field("btnDown", &TfrmTablesToOpen::btnDown);
  F.Field("pumBrowse", &TfrmTablesToOpen::pumBrowse);
  F.Field("mniBrowse", &TfrmTablesToOpen::mniBrowse);
}

void TfrmTablesToOpen::DeclareMethods(korvane::TMethodList& M) {
  M.Method("FormShow", &TfrmTablesToOpen::FormShow);
  M.Method("btnOneToOpenClick", &TfrmTablesToOpen::btnOneToOpenClick);
  M.Method("btnOneNotOpenClick", &TfrmTablesToOpen::btnOneNotOpenClick);
  M.Method("btnAllNotOpenClick", &TfrmTablesToOpen::btnAllNotOpenClick);
  M.Method("btnAllToOpenClick", &TfrmTablesToOpen::btnAllToOpenClick);
  M.Method("btnOKClick", &TfrmTablesToOpen::btnOKClick);
  M.Method("lstTablesNotOpenDragOver", &TfrmTablesToOpen::lstTablesNotOpenDragOver);
  M.Method("lstTablesNotOpenDragDrop", &TfrmTablesToOpen::lstTablesNotOpenDragDrop);
  M.Method("lstTablesToOpenDragOver", &TfrmTablesToOpen::lstTablesToOpenDragOver);
  M.Method("lstTablesToOpenDragDrop", &TfrmTablesToOpen::lstTablesToOpenDragDrop);
  M.Method("chkSortedClick", &TfrmTablesToOpen::chkSortedClick);
  M.Method("btnUpClick", &TfrmTablesToOpen::btnUpClick);
  M.Method("btnDownClick", &TfrmTablesToOpen::btnDownClick);
  M.Method("mniBrowseClick", &TfrmTablesToOpen::mniBrowseClick);
}
