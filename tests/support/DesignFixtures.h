// Fixtures for the design-time dialogs: a data module with tables and an
// opener, a designer that counts its Modified calls and its references, and
// the lists of a dialog written as "A B [C+] D": rows in order, '+' after a
// selected row, brackets around the current item.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "design/fmTablesToOpen.h"
#include "platform/controls/Forms.h"
#include "platform/designtime/DesignIntf.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/TestDataSets.h"

namespace korvane::test {

class CountingDesigner : public korvane::TInterfacedObject<IFormDesigner> {
 public:
  void Modified() override { ++modified; }
  int modified = 0;
};

// The rows of a list in the notation above; without the current item when
// withCurrent is false.
std::string Render(const TListBox* List, bool withCurrent = true);

// Gives a list the selection and current item that the notation says (the
// rows must already be there, in that order); "current -1" at the end
// leaves no current item.
void ApplyNotation(TListBox* List, std::string_view Notation);

// Creates all the classes the dialogs' form files name.
void RegisterDesignClasses();

class DialogFixture : public testing::Test {
 protected:
  DialogFixture();
  ~DialogFixture() override;

  // Tables named so, owned by the module, in this order.
  std::vector<TDataSet*> Tables(std::initializer_list<const char*> Names);
  // The opener's entries, in order.
  void List(std::initializer_list<TDataSet*> DataSets);
  // The names of the opener's entries, joined by spaces.
  std::string EntryNames() const;

  void CreateDialog();
  // Creates the dialog, fills its three fields and runs its show handler.
  void ShowDialog();
  // An unsorted to-open list and the not-open list as written (in the
  // notation; names are tables of the module, created here), then the
  // selection and current items the notation gives.
  void SetUpLists(std::string_view ToOpen, std::string_view NotOpen);

  std::unique_ptr<TDataModule> module;
  TVYXKorvane* opener;
  korvane::TInterfaceRef<CountingDesigner> designer;
  std::unique_ptr<TfrmTablesToOpen> dialog;
};

}  // namespace korvane::test
