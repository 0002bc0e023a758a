// The "Tables To Open" dialog: which data sets of a form or data module an
// opener component opens, and in which order.
//
// The dialog shows every data set owned by RootComponent in one of two
// lists, moves rows between them with four buttons or by drag and drop, and
// orders the to-open list with the up and down buttons while "Sorted" is
// cleared. Nothing is written to EditedComponent until OK: the commit then
// rebuilds its Tables list from the to-open rows in their displayed order,
// keeps the state of "Sorted" in the list's Sorted flag and tells the
// designer that the module changed. Each row's text is a data set's Name and
// its object the data set itself.
#pragma once

#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/designtime/DesignIntf.h"

class TVYXKorvane;

class TfrmTablesToOpen : public TForm {
  KORVANE_CLASS(TfrmTablesToOpen, TForm)
 public:
  // Creates the dialog from its form resource.
  explicit TfrmTablesToOpen(TComponent* AOwner);

  TPanel* pnlBottom = nullptr;
  TPanel* pnlBottomRight = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TPanel* pnlMain = nullptr;
  TPanel* pnlRightList = nullptr;
  TPanel* pnlLeftList = nullptr;
  TLabel* lblTablesNotOpen = nullptr;
  TListBox* lstTablesNotOpen = nullptr;
  TLabel* lblTablesToOpen = nullptr;
  TListBox* lstTablesToOpen = nullptr;
  TPanel* pnlFunctionButtons = nullptr;
  TSpeedButton* btnAllNotOpen = nullptr;
  TSpeedButton* btnOneNotOpen = nullptr;
  TSpeedButton* btnOneToOpen = nullptr;
  TSpeedButton* btnAllToOpen = nullptr;
  TPanel* Panel1 = nullptr;
  TCheckBox* chkSorted = nullptr;
  TSpeedButton* btnUp = nullptr;
  TSpeedButton* btnDown = nullptr;
  TPopupMenu* pumBrowse = nullptr;
  TMenuItem* mniBrowse = nullptr;

  void FormShow(TObject* Sender);
  void btnOneToOpenClick(TObject* Sender);
  void btnOneNotOpenClick(TObject* Sender);
  void btnAllNotOpenClick(TObject* Sender);
  void btnAllToOpenClick(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void lstTablesNotOpenDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                                bool& Accept);
  void lstTablesNotOpenDragDrop(TObject* Sender, TObject* Source, int X, int Y);
  void lstTablesToOpenDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                               bool& Accept);
  void lstTablesToOpenDragDrop(TObject* Sender, TObject* Source, int X, int Y);
  void chkSortedClick(TObject* Sender);
  void btnUpClick(TObject* Sender);
  void btnDownClick(TObject* Sender);
  void mniBrowseClick(TObject* Sender);

  // Set by the caller before the dialog is shown.
  IFormDesignerRef Designer;
  TVYXKorvane* EditedComponent = nullptr;
  TComponent* RootComponent = nullptr;

 private:
  // What the dialog adds to the gestures of its form resource, bound when it
  // is created: a double click moves a row to the other list, Enter moves
  // the selected rows across, Ctrl+Up and Ctrl+Down reorder as the up and
  // down buttons do; and every button, and "Browse for Databases", is
  // enabled only while pressing it would change something.
  void lstDblClick(TObject* Sender);
  void lstKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void RowsChanged(TObject* Sender);
  void UpdateCommands();

 public:
  static void DeclareFields(korvane::TFieldList& F);
  static void DeclareMethods(korvane::TMethodList& M);
};
