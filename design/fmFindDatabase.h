// The "Find Database" dialog: picks the database name of one data set from
// the session's aliases, the database names declared on the open forms and
// data modules, or a directory. The caller assigns DataSet, shows the
// dialog and, after OK, reads DatabaseName: the last choice made, empty when
// none was.
#pragma once

#include <string>

#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

class TDataSet;

class TfrmFindDatabase : public TForm {
  KORVANE_CLASS(TfrmFindDatabase, TForm)
 public:
  // Creates the dialog from its form resource, which fills both lists.
  explicit TfrmFindDatabase(TComponent* AOwner);

  TPanel* pnlBottom = nullptr;
  TPanel* pnlBottomRight = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TPanel* pnlMain = nullptr;
  TPanel* pnlDatasetInfo = nullptr;
  TLabel* lblDataSetName = nullptr;
  TLabel* lblDataSet = nullptr;
  TLabel* lblDatabase = nullptr;
  TLabel* lblDatabaseName = nullptr;
  TPageControl* pgeFind = nullptr;
  TTabSheet* tbsAliases = nullptr;
  TPanel* pnlAliases = nullptr;
  TLabel* lblAliases = nullptr;
  TListBox* lstAliases = nullptr;
  TPanel* pnlDatabases = nullptr;
  TLabel* lblDatabases = nullptr;
  TListBox* lstDatabases = nullptr;
  TTabSheet* tbsPaths = nullptr;
  TDirectoryListBox* lstDirectory = nullptr;
  TDriveComboBox* cbxDrive = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void lstAliasesEnter(TObject* Sender);
  void lstDatabasesEnter(TObject* Sender);
  void lstAliasesClick(TObject* Sender);
  void lstDatabasesClick(TObject* Sender);
  void lstDirectoryChange(TObject* Sender);

  // The data set whose database is chosen (not owned); may be unassigned.
  TDataSet* DataSet = nullptr;
  // The chosen name.
  std::string DatabaseName;

  static void DeclareFields(korvane::TFieldList& F);
  static void DeclareMethods(korvane::TMethodList& M);
};
