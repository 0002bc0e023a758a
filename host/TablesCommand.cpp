// korvane tables: an opener's opening order edited from the command line
// through the same path as the designer: the opener's component editor shows
// the Tables To Open dialog, a modal script does with its lists and buttons
// what the command line asks and presses OK, the dialog's commit tells the
// module's designer, and the designer saves the file in its own form.
#include <iostream>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "design/RegKorvane.h"
#include "design/fmTablesToOpen.h"
#include "host/Commands.h"
#include "host/Modules.h"
#include "host/OpenReport.h"
#include "host/OpenerEntries.h"
#include "host/TextTable.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/designtime/DesignEditors.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

namespace {

// A usage or input fault: the message is shown, the exit code is 2 and
// nothing is written.
KORVANE_DECLARE_EXCEPTION(ETablesError, Exception);

enum class TAction { List, Set, Add, Remove, Move };

// The defaults describe a plain list, so an empty action line needs nothing filled in. Names keeps
// the order of the command line, which becomes the opening order for set and add; for move it
// holds exactly one name. Up and Steps are read only for move.
struct TRequest {
  TAction Action = TAction::List;
  std::vector<std::string> Names;
  bool Up = false;
  int Steps = 1;
};

// Checks only the shape of the words; whether a name exists in the module is left to CheckRequest.
// "move tblItems up 2" gives Names {tblItems}, Up true and Steps 2, and without the 2 Steps stays
// 1.
TRequest ParseAction(const std::vector<std::string>& Words) {
  TRequest r;
  if (Words.empty())
    return r;
  const std::string& verb = Words[0];
  const std::vector<std::string> rest(Words.begin() + 1, Words.end());
  if (verb == "list") {
    if (!rest.empty())
      throw ETablesError("list takes no names");
    return r;
  }
  if (verb == "set" || verb == "add" || verb == "remove") {
    r.Action = verb == "set" ? TAction::Set : verb == "add" ? TAction::Add : TAction::Remove;
    // A bare set is let through: Drive then presses btnAllNotOpen and adds nothing, which asks for
    // an empty opening order.
    if (rest.empty() && r.Action != TAction::Set)
      throw ETablesError(verb + " needs at least one data set name");
    r.Names = rest;
    return r;
  }
  if (verb == "move") {
    r.Action = TAction::Move;
    // The size is tested first, so rest[1] is read only when it exists.
    if (rest.size() < 2 || rest.size() > 3 || (rest[1] != "up" && rest[1] != "down"))
      throw ETablesError("usage: move NAME up|down [N]");
    r.Names = {rest[0]};
    r.Up = rest[1] == "up";
    if (rest.size() == 3) {
      const std::string& n = rest[2];
      // These tests run before std::stoi so that it cannot throw: at most six digits stay in the
      // range of int, and the digit test shuts out signs and blanks. Its standard exceptions would
      // not be caught by the handler in EditTables. "0" gets as far as the last test and is
      // refused there.
      if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(n) < 1)
        throw ETablesError("move: N must be a whole number from 1 on, not '" + n + "'");
      r.Steps = std::stoi(n);
    }
    return r;
  }
  throw ETablesError("unknown action '" + verb + "' (list, set, add, remove or move)");
}

// The first row of a list whose text is Name but for letter case, or -1: a
// binary search in the sorted not-open list, so that a long set stays linear.
int RowOf(TListBox* List, const std::string& Name) {
  return List->Items()->IndexOf(Name);
}

// Name as a key that equals every spelling SameText takes for it.
std::string CaseKey(std::string_view Name) {
  std::string key(Name);
  for (char& c : key)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

// Makes Row the only selected row and the current one, as a click on it does.
void SelectOnly(TListBox* List, int Row) {
  // The selection is cleared first so that a row chosen for an earlier name is not still selected
  // when the next button is pressed.
  List->ClearSelection();
  List->SetItemIndex(Row);
  List->SetSelected(Row, true);
}

void Press(TControl* Button) {
  korvane::ClickAt(Button, 2, 2);
}

// What a person does in the dialog for the request; every name has been
// checked against the module beforehand.
void Drive(TfrmTablesToOpen& D, const TRequest& R, int Sorted) {
  if (Sorted != -1 && D.chkSorted->Checked() != (Sorted == 1))
    Press(D.chkSorted);
  switch (R.Action) {
    case TAction::List:
      break;
    case TAction::Set:
      Press(D.btnAllNotOpen);
      [[fallthrough]];
    case TAction::Add:
      for (const std::string& name : R.Names) {
        SelectOnly(D.lstTablesNotOpen, RowOf(D.lstTablesNotOpen, name));
        Press(D.btnOneToOpen);
      }
      break;
    case TAction::Remove: {
      // Every row of every name, selected together and moved in one press:
      // a data set listed twice goes entirely. Rows of one name are alike,
      // and the not-open list places each by its name, so one press leaves
      // the lists as a press per row would.
      std::unordered_set<std::string> names;
      for (const std::string& name : R.Names)
        names.insert(CaseKey(name));
      TListBox* list = D.lstTablesToOpen;
      list->ClearSelection();
      const int count = list->Items()->Count();
      for (int row = 0; row < count; ++row) {
        if (names.count(CaseKey(list->Items()->Strings(row))) != 0)
          list->SetSelected(row, true);
      }
      Press(D.btnOneNotOpen);
      break;
    }
    case TAction::Move:
      SelectOnly(D.lstTablesToOpen, RowOf(D.lstTablesToOpen, R.Names[0]));
      for (int i = 0; i < R.Steps; ++i)
        Press(R.Up ? D.btnUp : D.btnDown);
      break;
  }
  Press(D.btnOK);
}

// The data sets the list names, looked up once for every name asked about.
std::unordered_set<const TDataSet*> ListedDataSets(const TTableList* Tables) {
  std::unordered_set<const TDataSet*> listed;
  for (int i = 0; i < Tables->Count(); ++i)
    listed.insert(Tables->GetItem(i)->TableToOpen());
  return listed;
}

// Refuses, before the dialog runs, whatever the dialog could not do or
// saving would lose.
void CheckRequest(const TFormModuleSet& Set, const TFormModule& Module, TVYXKorvane* Opener,
                  const TRequest& R, int Sorted) {
  TComponent* root = Module.Root.get();
  const std::unordered_set<const TDataSet*> listedSets = ListedDataSets(Opener->Tables());
  std::unordered_set<std::string> seen;
  for (const std::string& name : R.Names) {
    TComponent* c = root->FindComponent(name);
    auto* dataSet = dynamic_cast<TDataSet*>(c);
    if (!dataSet)
      throw ETablesError(
          Format("%s: %s is not a data set of %s", Module.FileName, name, root->Name()));
    if (!seen.insert(CaseKey(name)).second)
      throw ETablesError(Format("%s: %s is named twice", Module.FileName, name));
    const bool listed = listedSets.count(dataSet) != 0;
    if (R.Action == TAction::Add && listed)
      throw ETablesError(Format("%s: %s is already in the opening order of %s", Module.FileName,
                                dataSet->Name(), Opener->Name()));
    if ((R.Action == TAction::Remove || R.Action == TAction::Move) && !listed)
      throw ETablesError(Format("%s: %s is not in the opening order of %s", Module.FileName,
                                dataSet->Name(), Opener->Name()));
  }
  const bool sorted = Sorted == -1 ? Opener->Tables()->Sorted : Sorted == 1;
  if (R.Action == TAction::Move && sorted)
    throw ETablesError(Format("%s: the opening order of %s is sorted; it cannot be moved",
                              Module.FileName, Opener->Name()));
  // The dialog commits the data sets it lists; an entry that names a
  // component of the module it cannot list (of a class the program lacks,
  // or no data set) is put back after it (TKeptEntries). One whose name
  // binds to nothing in the file would still go.
  if (const TLostEntry lost = LostEntry(Set, Module, Opener); !lost.Name.empty())
    throw ETablesError(Format("%s: %s names %s, which is not in the file; saving would drop it",
                              lost.Place, lost.PropPath, lost.Name));
}

TVYXKorvane* ChooseOpener(const TFormModuleSet& Modules, const std::string& FileName,
                          const std::string& Name) {
  std::vector<TVYXKorvane*> openers;
  for (const TOpenerOf& o : Openers(Modules)) {
    if (Name.empty() || SameText(o.Opener->Name(), Name))
      openers.push_back(o.Opener);
  }
  if (openers.empty())
    throw ETablesError(Name.empty() ? FileName + " holds no TVYXKorvane"
                                    : FileName + " holds no TVYXKorvane named " + Name);
  if (openers.size() > 1) {
    std::string names;
    for (const TVYXKorvane* o : openers)
      names += (names.empty() ? "" : ", ") + o->Name();
    throw ETablesError(Format("%s holds %d openers (%s): name one with --opener", FileName,
                              static_cast<int>(openers.size()), names));
  }
  return openers.front();
}

void PrintOrder(const TComponent* Root, const TVYXKorvane* Opener, std::ostream& Out) {
  const TTableList* tables = Opener->Tables();
  for (int i = 0; i < tables->Count(); ++i) {
    const TTableItem* item = tables->GetItem(i);
    const TDataSet* ds = item->TableToOpen();
    TStoredExtras* extras = StoredExtrasOf(item);
    const TStoredProperty* kept = extras ? extras->FindReference("TableToOpen") : nullptr;
    Out << (ds ? DataSetName(Root, ds) : kept ? kept->Value : std::string("(none)")) << '\n';
  }
  Out.flush();
}

// Runs the opener's component editor on the module's designer with Script
// as what the person does in the dialog.
void RunEditor(TFormModuleSet& Set, const TFormModule& Module, TVYXKorvane* Opener,
               std::function<void(TfrmTablesToOpen&)> Script) {
  TDesignRegistry registry;
  {
    // The inner block ends the scope before the lookup, so only the registration runs inside it.
    // The registry itself is declared first and so outlives the editor made from it.
    TRegistrationScope scope(registry);
    RegKorvane::Register();
  }
  const TComponentEditorClass editorClass = registry.FindComponentEditor(Opener->ClassType());
  if (!editorClass)
    throw ETablesError("no component editor is registered for " + std::string(Opener->ClassName()));
  IFormDesignerRef designer = Set.DesignerOf(Module);
  std::unique_ptr<TComponentEditor> editor = editorClass->Create(Opener, designer);
  // The script has to be in place before Edit is called, because Edit shows the dialog modally and
  // there is no later point at which to press its buttons. The cast to a reference throws if some
  // other form comes up.
  PushModalScript([Script = std::move(Script)](TCustomForm& Form) {
    Script(dynamic_cast<TfrmTablesToOpen&>(Form));
  });
  editor->Edit();
}

}  // namespace

int EditTables(const TTablesOptions& Options, std::ostream& Out, std::ostream& Err) {
  RegisterModuleClasses();
  try {
    const TRequest request = ParseAction(Options.Action);
    const int sorted = Options.Sorted.empty() ? -1 : Options.Sorted == "on" ? 1 : 0;
    // An edit holds the file's lock from its reading to its save, so that
    // another edit of the file waits for it and then reads what it saved.
    std::unique_ptr<TFileLock> lock;
    if (request.Action != TAction::List || sorted != -1)
      lock = std::make_unique<TFileLock>(Options.Form);
    TFormModuleSet modules;
    LoadModules(modules, {Options.Form},
                TFormModuleOptions{.Designing = true, .Encoding = Options.Encoding});
    TFormModule& module = *modules.Modules().front();
    TVYXKorvane* opener = ChooseOpener(modules, Options.Form, Options.Opener);
    if (request.Action == TAction::List && sorted == -1) {
      PrintOrder(module.Root.get(), opener, Out);
      return ExitSuccess;
    }
    CheckRequest(modules, module, opener, request, sorted);
    TKeptEntries kept(module, {opener});
    RunEditor(modules, module, opener,
              [&request, sorted](TfrmTablesToOpen& D) { Drive(D, request, sorted); });
    auto designer = modules.DesignerOf(module);
    if (!designer->IsModified())
      throw ETablesError("the Tables To Open dialog did not commit; nothing was written");
    kept.PutBack();
    designer->Save();
    PrintOrder(module.Root.get(), opener, Out);
    return ExitSuccess;
  } catch (const Exception& e) {
    return CommandFailed(Err, "tables", e.Message());
  }
}

void AddTablesCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TTablesOptions>();
  CLI::App* cmd = app.add_subcommand(
      "tables",
      "Show or edit the opening order of a TVYXKorvane in a form file, through the Tables To "
      "Open dialog as the designer shows it, and save the file in its own form (text or "
      "binary). Prints the opening order, one data set per line.");
  cmd->footer(
      "Actions:\n"
      "  list                  the opening order (the default)\n"
      "  set NAME...           exactly these data sets, in this order\n"
      "  add NAME...           these data sets at the end\n"
      "  remove NAME...        these data sets out of the order\n"
      "  move NAME up|down [N] one data set N places (1 by default); not with --sorted on\n\n"
      "Exit status: 0 on success, 2 for bad usage, a name that is not a data set of the "
      "module, a file with several openers and no --opener, or a file that cannot be read or "
      "written (the file is then left as it was). The file's lock is held while it is edited: "
      "a second edit of it waits for the first, and a file that another program saved since "
      "it was read is not replaced (exit status 2).\n\n"
      "Examples:\n"
      "  korvane tables examples/Orders.dfm\n"
      "  korvane tables Orders.dfm set tblCustomer tblOrders tblItems\n"
      "  korvane tables Orders.dfm --opener VYXKorvane1 move tblItems up 2 --sorted off");
  AddFormArgument(cmd, options->Form);
  cmd->add_option("ACTION", options->Action, "list, set, add, remove or move, with its names");
  cmd->add_option("--opener", options->Opener,
                  "the TVYXKorvane to edit, by name; needed when the file holds several")
      ->type_name("NAME");
  cmd->add_option(
         "--sorted", options->Sorted,
         "the dialog's Sorted box: on commits the opening order sorted by name, off (as every "
         "file is read: the box is never stored) in the order given")
      ->check(CLI::IsMember({"on", "off"}))
      ->type_name("on|off");
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of a text file that is not UTF-8 (any name iconv knows, such as "
                  "CP1252 or GBK); the file is saved with its characters as escapes, which read "
                  "the same in every code page");
  cmd->callback([options, &exitCode] { exitCode = EditTables(*options, std::cout, std::cerr); });
}

}  // namespace korvane::host
