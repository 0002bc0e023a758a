/*
 * Builds the module, opener and tables that the dialog tests work on, and converts list boxes to
 * and from the row notation. SetUpLists parses each notation twice: first to create tables with
 * those names, then, once the dialog's show handler has run, to set the selection and current item
 * on the rows through ApplyNotation. Render writes the notation back, so that a test can compare
 * lists as plain strings.
 */
#include "tests/support/DesignFixtures.h"

#include <sstream>

#include "platform/data/DBTables.h"

namespace korvane::test {

namespace {

struct TToken {
  std::string Name;
  bool Selected = false;
  bool Current = false;
};

// Brackets come off before the plus sign, the reverse of the order in which Render adds them:
// "[C+]" becomes "C+" and then "C", both selected and current. The word "current" ends the list,
// so no row can have that name.
std::vector<TToken> Parse(std::string_view Notation) {
  std::vector<TToken> tokens;
  std::istringstream in{std::string(Notation)};
  std::string word;
  while (in >> word) {
    if (word == "current") {
      in >> word;  // "-1"
      break;
    }
    TToken t;
    if (word.front() == '[') {
      t.Current = true;
      word = word.substr(1, word.size() - 2);
    }
    if (!word.empty() && word.back() == '+') {
      t.Selected = true;
      word.pop_back();
    }
    t.Name = word;
    tokens.push_back(t);
  }
  return tokens;
}

}  // namespace

std::string Render(const TListBox* List, bool withCurrent) {
  std::string out;
  const int count = List->Items()->Count();
  for (int i = 0; i < count; ++i) {
    std::string row = List->Items()->Strings(i);
    if (List->Selected(i))
      row += '+';
    if (withCurrent && i == List->ItemIndex())
      row = "[" + row + "]";
    if (!out.empty())
      out += ' ';
    out += row;
  }
  return out;
}

void ApplyNotation(TListBox* List, std::string_view Notation) {
  const std::vector<TToken> tokens = Parse(Notation);
  int current = -1;
  for (int i = 0; i < static_cast<int>(tokens.size()); ++i) {
    // A mismatch is reported but does not stop the loop, and rows beyond the last token are not
    // compared.
    EXPECT_EQ(List->Items()->Strings(i), tokens[static_cast<size_t>(i)].Name);
    if (tokens[static_cast<size_t>(i)].Selected)
      List->SetSelected(i, true);
    if (tokens[static_cast<size_t>(i)].Current)
      current = i;
  }
  // If several rows are bracketed the last one wins; with none, current is still -1.
  List->SetItemIndex(current);
}

void RegisterDesignClasses() {
  korvane::RegisterFormsClasses();
  korvane::RegisterDBTablesClasses();
}

DialogFixture::DialogFixture()
    : module(new TDataModule(nullptr)),
      opener(new TVYXKorvane(module.get())),
      designer(korvane::MakeInterfaced<CountingDesigner>()) {
  RegisterDesignClasses();
  module->SetName("Orders");
  opener->SetName("VYXKorvane1");
}

// Members are destroyed in reverse order of declaration, so the dialog goes before the designer
// and the module it points to.
DialogFixture::~DialogFixture() = default;

std::vector<TDataSet*> DialogFixture::Tables(std::initializer_list<const char*> Names) {
  std::vector<TDataSet*> out;
  for (const char* name : Names) {
    auto* table = new TTestTable(module.get());
    table->SetName(name);
    out.push_back(table);
  }
  return out;
}

void DialogFixture::List(std::initializer_list<TDataSet*> DataSets) {
  for (TDataSet* ds : DataSets)
    opener->Tables()->Add()->SetTableToOpen(ds);
}

std::string DialogFixture::EntryNames() const {
  std::string out;
  for (int i = 0; i < opener->Tables()->Count(); ++i) {
    if (!out.empty())
      out += ' ';
    TDataSet* ds = opener->Tables()->GetItem(i)->TableToOpen();
    out += ds ? ds->Name() : "(none)";
  }
  return out;
}

void DialogFixture::CreateDialog() {
  dialog.reset(new TfrmTablesToOpen(nullptr));
  dialog->Designer = IFormDesignerRef(designer);
  dialog->EditedComponent = opener;
  dialog->RootComponent = module.get();
}

void DialogFixture::ShowDialog() {
  CreateDialog();
  dialog->FormShow(dialog.get());
}

void DialogFixture::SetUpLists(std::string_view ToOpen, std::string_view NotOpen) {
  for (const TToken& t : Parse(ToOpen)) {
    auto* table = new TTestTable(module.get());
    table->SetName(t.Name);
    opener->Tables()->Add()->SetTableToOpen(table);
  }
  // These tables belong to the module but get no opener entry, which is all that sets them apart
  // from the ones above.
  for (const TToken& t : Parse(NotOpen)) {
    auto* table = new TTestTable(module.get());
    table->SetName(t.Name);
  }
  opener->Tables()->Sorted = false;
  ShowDialog();
  ApplyNotation(dialog->lstTablesToOpen, ToOpen);
  ApplyNotation(dialog->lstTablesNotOpen, NotOpen);
}

}  // namespace korvane::test
