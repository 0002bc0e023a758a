// VYXKorvane: a non-visual component that opens the data sets of its form or
// data module in a chosen order, reports database errors per data set and
// goes on, and closes them again.
#pragma once

#include "platform/core/Classes.h"
#include "platform/data/DB.h"

class TCustomKorvane;
class TTableItem;

// The method type of OnError. DBExceptionError is disposed of when the
// handler returns: a handler must not keep it.
using TErrorEvent =
    TEvent<TObject* /*Sender*/, TDataSet* /*DataSet*/, EDatabaseError* /*DBExceptionError*/>;

// One entry of the opening order: a reference to a data set it does not own.
class TTableItem : public TCollectionItem {
  KORVANE_CLASS(TTableItem, TCollectionItem)
 public:
  explicit TTableItem(TCollection* Collection) : TCollectionItem(Collection) {}

  // TableToOpen, stored as the data set's name.
  static void DeclareProperties(korvane::TPropertyList& P);

  TDataSet* TableToOpen() const noexcept { return FTableToOpen; }
  // Stores the reference. A data set of another form or data module is also
  // asked for its free notice, so that the entry never outlives it.
  void SetTableToOpen(TDataSet* Value);

  // Copies TableToOpen from another entry.
  void Assign(TPersistent* Source) override;

 private:
  TDataSet* FTableToOpen = nullptr;
};

// The ordered list of data sets to open: entry 0 first.
class TTableList : public TCollection {
  KORVANE_CLASS(TTableList, TCollection)
 public:
  explicit TTableList(TCustomKorvane* AOwner);

  TTableItem* Add();
  TTableItem* GetItem(int Index) const;
  void SetItem(int Index, TTableItem* Value);
  TPersistent* GetOwner() const override;

  // The state of the Tables To Open dialog's "Sorted" check box; never stored.
  bool Sorted = false;

 private:
  TCustomKorvane* FOwner;
};

class TCustomKorvane : public TComponent {
  KORVANE_CLASS(TCustomKorvane, TComponent)
 public:
  explicit TCustomKorvane(TComponent* AOwner);
  // Frees the list; the data sets keep their state.
  ~TCustomKorvane() override;

  // Opens every listed data set in order; a database error is reported for
  // its data set and the walk goes on, any other exception ends it.
  void Open();
  // Closes the listed data sets (CloseTables).
  void Close();
  void CloseTables();

  bool Active() const noexcept { return FActive; }
  // True runs Open (and discards whatever leaves it, setting Active back to
  // false); false runs Close.
  void SetActive(bool Value);

  TTableList* Tables() const noexcept { return FTables.get(); }
  // Copies the given list's entries into the owned list; the owned list is
  // never replaced.
  void SetTables(TTableList* Value);

  void Notification(TComponent* AComponent, TOperation Operation) override;

  TNotifyEvent OnBeforeOpen;
  TNotifyEvent OnAfterOpen;
  TErrorEvent OnError;

 private:
  void ReportError(TDataSet* DataSet, EDatabaseError& Error);

  bool FActive = false;
  std::unique_ptr<TTableList> FTables;
};

// The component as the palette offers it, with the five properties published.
class TVYXKorvane : public TCustomKorvane {
  KORVANE_CLASS(TVYXKorvane, TCustomKorvane)
 public:
  explicit TVYXKorvane(TComponent* AOwner) : TCustomKorvane(AOwner) {}

  // Active, Tables, OnBeforeOpen, OnAfterOpen, OnError, in this order.
  static void DeclareProperties(korvane::TPropertyList& P);
};

namespace korvane {
// Registers TVYXKorvane and TTableItem so that form files can name them.
// Calling it again does nothing.
void RegisterKorvaneClasses();
}  // namespace korvane
