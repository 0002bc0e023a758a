// korvane check: what each opener of some form files would open, and what
// is wrong with its list, found without opening anything.
#include <algorithm>
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/Modules.h"
#include "host/OpenReport.h"
#include "host/TextTable.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

namespace {

// Why a stored name found nothing.
std::string WhyNothing(const TFormModuleSet& Modules, const TComponent* Module,
                       const std::string& Stored) {
  const std::size_t dot = Stored.find('.');
  if (dot == std::string::npos)
    return Module->Name() + " has no component " + Stored;
  const std::string moduleName = Stored.substr(0, dot);
  if (!Modules.FindModule(moduleName) && !SameText(moduleName, Module->Name()))
    return "no module " + moduleName + " was read";
  return moduleName + " has no component " + Stored.substr(dot + 1);
}

// The findings about one opener, printed under it.
struct TFindings {
  std::vector<std::string> Nothing;    // entries whose name resolved to nothing
  std::vector<std::string> Twice;      // data sets listed more than once
  std::vector<std::string> Elsewhere;  // data sets of another module

  std::size_t Count() const { return Nothing.size() + Twice.size() + Elsewhere.size(); }

  void Print(std::ostream& Out) const {
    const auto section = [&Out](const char* Title, const std::vector<std::string>& Lines) {
      if (Lines.empty())
        return;
      Out << "  " << Title << ":\n";
      for (const std::string& line : Lines)
        Out << "    " << Printable(line) << '\n';
    };
    section("entries that name nothing", Nothing);
    section("data sets listed twice", Twice);
    section("data sets of another module", Elsewhere);
  }
};

std::string Plural(std::size_t N, const char* One, const char* Many) {
  return std::to_string(N) + ' ' + (N == 1 ? One : Many);
}

}  // namespace

int CheckForms(const std::vector<std::string>& Forms, std::ostream& Out, std::ostream& Err) {
  return CheckForms(TCheckOptions{Forms, {}}, Out, Err);
}

int CheckForms(const TCheckOptions& Options, std::ostream& Out, std::ostream& Err) {
  TFormModuleSet modules;
  try {
    // As the designer reads them: nothing is opened or connected.
    LoadModules(modules, Options.Forms,
                TFormModuleOptions{.Designing = true, .Encoding = Options.Encoding});
  } catch (const Exception& e) {
    Err << "korvane check: " << Printable(e.Message()) << '\n';
    return ExitBadInput;
  }

  const std::vector<TOpenerOf> openers = Openers(modules);
  std::size_t findings = 0;
  bool firstOpener = true;
  for (const TOpenerOf& o : openers) {
    const TComponent* module = o.Opener->Owner();
    TTableList* list = o.Opener->Tables();
    TTextTable order({"#", "Name", "Kind", "Database"}, {true, false, false, false});
    TFindings found;
    // The data sets in list order, each with the entries that name it.
    std::vector<std::pair<TDataSet*, std::vector<int>>> seen;
    for (int i = 0; i < list->Count(); ++i) {
      TTableItem* item = list->GetItem(i);
      TDataSet* ds = item->TableToOpen();
      const int number = i + 1;
      const std::string entry = "entry " + std::to_string(number);
      if (!ds) {
        const std::string stored = modules.UnresolvedName(item);
        order.AddRow({std::to_string(number), stored.empty() ? "(none)" : stored, "-", "-"});
        found.Nothing.push_back(stored.empty() ? entry + " names no data set"
                                               : entry + " names " + stored + ": " +
                                                     WhyNothing(modules, module, stored));
        continue;
      }
      const bool foreign = ds->Owner() != module;
      const std::string name = DataSetName(module, ds);
      order.AddRow({std::to_string(number), name, ds->ClassName(), DatabaseNameOf(ds)});
      auto it =
          std::find_if(seen.begin(), seen.end(), [ds](const auto& s) { return s.first == ds; });
      if (it == seen.end()) {
        seen.push_back({ds, {number}});
        if (foreign) {
          std::string where = entry + ": " + name;
          if (const TFormModule* other = modules.ModuleOf(ds))
            where += " (" + other->FileName + ")";
          found.Elsewhere.push_back(where);
        }
      } else {
        it->second.push_back(number);
      }
    }
    for (const auto& [ds, numbers] : seen) {
      if (numbers.size() < 2)
        continue;
      std::string line = DataSetName(module, ds) + ": entries ";
      for (std::size_t k = 0; k < numbers.size(); ++k)
        line += (k == 0                    ? ""
                 : k + 1 == numbers.size() ? " and "
                                           : ", ") +
                std::to_string(numbers[k]);
      found.Twice.push_back(line);
    }

    if (!firstOpener)
      Out << '\n';
    firstOpener = false;
    Out << Printable(module->Name()) << '.' << Printable(o.Opener->Name()) << " ("
        << Printable(o.Module->FileName) << ")\n";
    if (list->Count() == 0) {
      Out << "  opening order: empty\n";
    } else {
      Out << "  opening order:\n";
      order.Print(Out, "    ");
    }
    found.Print(Out);
    Out << "  " << (found.Count() ? Plural(found.Count(), "finding", "findings") : "nothing found")
        << '\n';
    findings += found.Count();
  }

  if (!firstOpener)
    Out << '\n';
  Out << "checked " << Plural(openers.size(), "opener", "openers") << " in "
      << Plural(modules.Modules().size(), "file", "files") << ": "
      << (findings ? Plural(findings, "finding", "findings") : "nothing found") << '\n';
  Out.flush();
  return findings ? ExitFailure : ExitSuccess;
}

void AddCheckCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TCheckOptions>();
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Read form files and report, for every TVYXKorvane in them, its opening order, entries "
      "whose name resolved to nothing, data sets listed twice and data sets of another module. "
      "Nothing is opened.");
  cmd->footer(
      "Exit status: 0 when nothing was found, 1 when something was found, 2 for bad usage or a "
      "bad file.\n\n"
      "Examples:\n"
      "  korvane check examples/Orders.dfm\n"
      "  korvane check Main.dfm Data.dfm\n"
      "  korvane check --encoding GBK Legacy.dfm");
  cmd->add_option("FORM", options->Forms,
                  "form files (text or binary), read together so that references across them "
                  "resolve")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of text form files that are not UTF-8 (any name iconv knows, "
                  "such as CP1252 or GBK)")
      ->type_name("NAME");
  cmd->callback([options, &exitCode] { exitCode = CheckForms(*options, std::cout, std::cerr); });
}

}  // namespace korvane::host
