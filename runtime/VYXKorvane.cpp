#include "runtime/VYXKorvane.h"

#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/core/TypInfo.h"
#include "platform/data/DBTables.h"

namespace {

// Texts of the module's string table, read each time a message is shown.
const TResStringRec SCantOpenTable{65520};    // "Can't open Table - %s"
const TResStringRec SCantOpenDataSet{65521};  // "Can't open DataSet - %s"

}  // namespace

// ---------------------------------------------------------------------------
// TTableItem

void TTableItem::SetTableToOpen(TDataSet* Value) {
  FTableToOpen = Value;
  if (!Value)
    return;
  // The owner's removal notice covers data sets of the component's own
  // module; one of another module, or of none when the component has no
  // owner either, must tell the component itself.
  auto* list = dynamic_cast<TTableList*>(Collection());
  auto* component = list ? dynamic_cast<TCustomKorvane*>(list->GetOwner()) : nullptr;
  if (component && (!component->Owner() || Value->Owner() != component->Owner()))
    Value->FreeNotification(component);
}

void TTableItem::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TTableItem*>(Source)) {
    SetTableToOpen(source->TableToOpen());
    return;
  }
  inherited::Assign(Source);
}

// ---------------------------------------------------------------------------
// TTableList

TTableList::TTableList(TCustomKorvane* AOwner)
    : TCollection(TTableItem::StaticClass()), FOwner(AOwner) {}

TTableItem* TTableList::Add() {
  return static_cast<TTableItem*>(TCollection::Add());
}

TTableItem* TTableList::GetItem(int Index) const {
  return static_cast<TTableItem*>(TCollection::GetItem(Index));
}

void TTableList::SetItem(int Index, TTableItem* Value) {
  TCollection::SetItem(Index, Value);
}

TPersistent* TTableList::GetOwner() const {
  return FOwner;
}

// ---------------------------------------------------------------------------
// TCustomKorvane

TCustomKorvane::TCustomKorvane(TComponent* AOwner)
    : TComponent(AOwner), FTables(std::make_unique<TTableList>(this)) {}

TCustomKorvane::~TCustomKorvane() {
  FTables.reset();
}

void TCustomKorvane::Open() {
  if (OnBeforeOpen)
    OnBeforeOpen(this);
  // The count is read once: entries that leave the list while we walk are
  // not made up for, and a position past the new end raises the list's
  // index error, which ends the walk like any other non-database error.
  const int count = FTables->Count();
  // The data access layer learns what is about to open, so that a server
  // can be sent the first requests together; each open below still runs
  // in its turn, with its own events and errors.
  std::vector<TDataSet*> toOpen;
  toOpen.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    toOpen.push_back(FTables->GetItem(i)->TableToOpen());
  const korvane::TOpenAhead ahead(toOpen);
  for (int i = 0; i < count; ++i) {
    TDataSet* dataSet = FTables->GetItem(i)->TableToOpen();
    if (!dataSet)
      continue;  // an entry whose data set was never found
    try {
      dataSet->Open();
    } catch (EDatabaseError& error) {
      ReportError(dataSet, error);
    }
  }
  if (OnAfterOpen)
    OnAfterOpen(this);
}

void TCustomKorvane::ReportError(TDataSet* DataSet, EDatabaseError& Error) {
  std::string tableName;
  if (DataSet->InheritsFrom(TTable::StaticClass())) {
    tableName = static_cast<TTable*>(DataSet)->TableName();
  }
  const std::string dataSetName = DataSet->Name();
  if (OnError) {
    OnError(this, DataSet, &Error);
    return;
  }
  Application->ShowException(Error);
  const std::string message = !tableName.empty()
                                  ? Format(LoadResString(SCantOpenTable), tableName)
                                  : Format(LoadResString(SCantOpenDataSet), dataSetName);
  MessageDlg(message, mtError, TMsgDlgButtons{mbOK}, 0);
}

void TCustomKorvane::Close() {
  CloseTables();
}

void TCustomKorvane::CloseTables() {
  const int count = FTables->Count();
  for (int i = 0; i < count; ++i) {
    if (TDataSet* dataSet = FTables->GetItem(i)->TableToOpen())
      dataSet->Close();
  }
}

void TCustomKorvane::SetActive(bool Value) {
  FActive = Value;
  if (!Value) {
    Close();
    return;
  }
  try {
    Open();
  } catch (...) {  // whatever ends Open is dropped without a word
    FActive = false;
  }
}

void TCustomKorvane::SetTables(TTableList* Value) {
  if (Value == FTables.get())
    return;
  if (Value) {
    FTables->Assign(Value);
  } else {
    FTables->Clear();
  }
}

void TCustomKorvane::Notification(TComponent* AComponent, TOperation Operation) {
  if (AComponent && AComponent->InheritsFrom(TDataSet::StaticClass()) && Operation == opRemove &&
      FTables) {
    // Downwards, so the positions still to visit stay where they are.
    const int count = FTables->Count();
    for (int i = count - 1; i >= 0; --i) {
      if (FTables->GetItem(i)->TableToOpen() == AComponent)
        FTables->Delete(i);
    }
  }
  inherited::Notification(AComponent, Operation);
}

// ---------------------------------------------------------------------------
// Published properties and registration

void TTableItem::DeclareProperties(korvane::TPropertyList& P) {
  P.Component("TableToOpen", &TTableItem::TableToOpen, &TTableItem::SetTableToOpen);
}

void TVYXKorvane::DeclareProperties(korvane::TPropertyList& P) {
  // Active comes first: a stored True runs Open while the list is still
  // empty, so loading opens nothing.
  P.Boolean("Active", &TVYXKorvane::Active, &TVYXKorvane::SetActive, false);
  P.Collection("Tables", &TVYXKorvane::Tables);
  P.Event("OnBeforeOpen", &TVYXKorvane::OnBeforeOpen);
  P.Event("OnAfterOpen", &TVYXKorvane::OnAfterOpen);
  P.Event("OnError", &TVYXKorvane::OnError);
}

void korvane::RegisterKorvaneClasses() {
  RegisterClasses({TVYXKorvane::StaticClass(), TTableItem::StaticClass()});
}
