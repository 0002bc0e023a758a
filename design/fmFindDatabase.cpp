#include "design/fmFindDatabase.h"

#include "platform/core/TypInfo.h"
#include "platform/data/DBTables.h"

namespace {

// Appends the non-empty database names declared by the database components
// that Module owns, in their owned order.
void AddDatabaseNames(const TComponent* Module, TStrings* Names) {
  const int count = Module->ComponentCount();
  for (int i = 0; i < count; ++i) {
    const auto* database = dynamic_cast<const TDatabase*>(Module->Components(i));
    if (database && !database->DatabaseName().empty())
      Names->Add(database->DatabaseName());
  }
}

}  // namespace

TfrmFindDatabase::TfrmFindDatabase(TComponent* AOwner) : TForm(AOwner) {
  // The classes that the form resource names.
  korvane::InitializeControlUnits();
  korvane::InitInheritedComponent(this, StaticClass());
}

// The aliases of the default session (a failing lookup leaves the list
// empty and is not reported), then the database names of every open data
// module and form, in the screen's order, duplicates kept.
void TfrmFindDatabase::FormCreate(TObject* /*Sender*/) {
  if (Session) {
    try {
      Session->GetAliasNames(lstAliases->Items());
    } catch (const std::exception&) {
      lstAliases->Items()->Clear();
    }
  }
  if (!Screen)
    return;
  korvane::TStringsUpdate batch(*lstDatabases->Items());
  const int moduleCount = Screen->DataModuleCount();
  for (int i = 0; i < moduleCount; ++i)
    AddDatabaseNames(Screen->DataModules(i), lstDatabases->Items());
  const int formCount = Screen->FormCount();
  for (int i = 0; i < formCount; ++i)
    AddDatabaseNames(Screen->Forms(i), lstDatabases->Items());
}

// Shows the data set and its present database name; DatabaseName itself
// stays empty until a choice is made. A data set that has no database name
// (not a TDBDataSet) fails the class-tested cast.
void TfrmFindDatabase::FormShow(TObject* /*Sender*/) {
  if (!DataSet)
    return;
  lblDataSet->SetCaption(DataSet->Name());
  lblDatabaseName->SetCaption(As<TDBDataSet>(DataSet)->DatabaseName());
}

// At most one of the two lists shows a highlighted row.
void TfrmFindDatabase::lstAliasesEnter(TObject* /*Sender*/) {
  lstDatabases->SetItemIndex(-1);
}

void TfrmFindDatabase::lstDatabasesEnter(TObject* /*Sender*/) {
  lstAliases->SetItemIndex(-1);
}

// Choosing from a list without a current item does nothing.
void TfrmFindDatabase::lstAliasesClick(TObject* /*Sender*/) {
  if (lstAliases->ItemIndex() == -1)
    return;
  DatabaseName = lstAliases->Items()->Strings(lstAliases->ItemIndex());
  lblDatabaseName->SetCaption(DatabaseName);
}

void TfrmFindDatabase::lstDatabasesClick(TObject* /*Sender*/) {
  if (lstDatabases->ItemIndex() == -1)
    return;
  DatabaseName = lstDatabases->Items()->Strings(lstDatabases->ItemIndex());
  lblDatabaseName->SetCaption(DatabaseName);
}

void TfrmFindDatabase::lstDirectoryChange(TObject* /*Sender*/) {
  DatabaseName = lstDirectory->Directory();
  lblDatabaseName->SetCaption(DatabaseName);
}

void TfrmFindDatabase::DeclareFields(korvane::TFieldList& F) {
  F.Field("pnlBottom", &TfrmFindDatabase::pnlBottom);
  F.Field("pnlBottomRight", &TfrmFindDatabase::pnlBottomRight);
  F.Field("btnOK", &TfrmFindDatabase::btnOK);
  F.Field("btnCancel", &TfrmFindDatabase::btnCancel);
  F.Field("pnlMain", &TfrmFindDatabase::pnlMain);
  F.Field("pnlDatasetInfo", &TfrmFindDatabase::pnlDatasetInfo);
  F.Field("lblDataSetName", &TfrmFindDatabase::lblDataSetName);
  F.Field("lblDataSet", &TfrmFindDatabase::lblDataSet);
  F.Field("lblDatabase", &TfrmFindDatabase::lblDatabase);
  F.Field("lblDatabaseName", &TfrmFindDatabase::lblDatabaseName);
  F.Field("pgeFind", &TfrmFindDatabase::pgeFind);
  F.Field("tbsAliases", &TfrmFindDatabase::tbsAliases);
  F.Field("pnlAliases", &TfrmFindDatabase::pnlAliases);
  F.Field("lblAliases", &TfrmFindDatabase::lblAliases);
  F.Field("lstAliases", &TfrmFindDatabase::lstAliases);
  F.Field("pnlDatabases", &TfrmFindDatabase::pnlDatabases);
  F.Field("lblDatabases", &TfrmFindDatabase::lblDatabases);
  F.Field("lstDatabases", &TfrmFindDatabase::lstDatabases);
  F.Field("tbsPaths", &TfrmFindDatabase::tbsPaths);
  F.Field("lstDirectory", &TfrmFindDatabase::lstDirectory);
  F.Field("cbxDrive", &TfrmFindDatabase::cbxDrive);
}

void TfrmFindDatabase::DeclareMethods(korvane::TMethodList& M) {
  M.Method("FormCreate", &TfrmFindDatabase::FormCreate);
  M.Method("FormShow", &TfrmFindDatabase::FormShow);
  M.Method("lstAliasesEnter", &TfrmFindDatabase::lstAliasesEnter);
  M.Method("lstDatabasesEnter", &TfrmFindDatabase::lstDatabasesEnter);
  M.Method("lstAliasesClick", &TfrmFindDatabase::lstAliasesClick);
  M.Method("lstDatabasesClick", &TfrmFindDatabase::lstDatabasesClick);
  M.Method("lstDirectoryChange", &TfrmFindDatabase::lstDirectoryChange);
}
