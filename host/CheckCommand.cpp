// korvane check: what each opener of some form files would open, and what
// is wrong with its list, found without opening anything. The findings are
// gathered first and printed in the form asked for (CheckReport).
#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "host/CheckReport.h"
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
  // Only the first dot splits a stored name. "Data.Orders" gives the module "Data" and the
  // component "Orders"; "Table9" has no dot, so it is blamed on the opener's own module.
  const std::size_t dot = Stored.find('.');
  if (dot == std::string::npos)
    return Module->Name() + " has no component " + Stored;
  const std::string moduleName = Stored.substr(0, dot);
  // A name may be qualified with the opener's own module, so that name is compared too before the
  // module is called unread. When either test succeeds, the component is what is missing.
  if (!Modules.FindModule(moduleName) && !SameText(moduleName, Module->Name()))
    return "no module " + moduleName + " was read";
  return moduleName + " has no component " + Stored.substr(dot + 1);
}

}  // namespace

int CheckForms(const std::vector<std::string>& Forms, std::ostream& Out, std::ostream& Err) {
  TCheckOptions options;
  options.Forms = Forms;
  return CheckForms(options, Out, Err);
}

// Every form is loaded into one set before any opener is looked at, because an entry may name a
// data set in another file. Nothing goes to Out until the report is complete, so a failed load
// leaves Out empty.
int CheckForms(const TCheckOptions& Options, std::ostream& Out, std::ostream& Err) {
  TFormModuleSet modules;
  try {
    // As the designer reads them: nothing is opened or connected.
    LoadModules(modules, Options.Forms,
                TFormModuleOptions{.Designing = true, .Encoding = Options.Encoding});
  } catch (const Exception& e) {
    // CommandFailed is left at its default status, so a form that cannot be loaded ends with
    // ExitBadInput (2), apart from the 1 that means findings.
    return CommandFailed(Err, "check", e.Message());
  }

  TCheckReport report;
  for (const auto& m : modules.Modules())
    report.Files.push_back(m->FileName);
  // The places are wanted only where the report shows them, and are read
  // once per file.
  const bool placed = Options.Format != TCheckFormat::Text;
  // An entry holding no value means that reading the file's places failed. Keeping it stops a
  // second attempt, so the message below appears once per file and not once per finding.
  std::map<const TFormModule*, std::optional<TFormPlaces>> places;
  const auto placeOf = [&](const TFormModule* Module, const std::string& Path) {
    if (!placed)
      return TFormPlace{};
    // The empty value goes in before the read. If Read throws, it stays empty and later calls skip
    // straight to the lookup.
    auto [it, added] = places.try_emplace(Module);
    if (added) {
      try {
        it->second = TFormPlaces::Read(Module->FileName, Options.Encoding);
      } catch (const Exception& e) {
        // The file was read a moment ago; one that changed since then has
        // findings without places rather than none.
        Err << "korvane check: " << Printable(e.Message())
            << "; its findings are reported without their places\n";
      }
    }
    // A file without places and a path the file does not hold both end as a default place, which
    // callers tell apart from a real one with Known().
    const std::optional<TFormPlace> p = it->second ? it->second->Find(Path) : std::nullopt;
    return p.value_or(TFormPlace{});
  };

  for (const TOpenerOf& o : Openers(modules)) {
    const TComponent* module = o.Opener->Owner();
    TTableList* list = o.Opener->Tables();
    // The reference stays valid through this pass, since Openers grows only here, at the start of
    // the next one.
    TCheckedOpener& checked = report.Openers.emplace_back();
    checked.Name = module->Name() + '.' + o.Opener->Name();
    checked.File = o.Module->FileName;
    // The place of an entry: its stored name, else the item, else the opener.
    const std::string openerPath = o.Opener->Name();
    // Number counts from 1 but the stored items count from 0: entry 3 tries
    // "Tables[2].TableToOpen" under the opener, then "Tables[2]", then the opener itself. In the
    // text format every try is unknown and the default place is returned.
    const auto entryPlace = [&](int Number) {
      const std::string item = openerPath + ".Tables[" + std::to_string(Number - 1) + ']';
      for (const std::string& path : {item + ".TableToOpen", item, openerPath})
        if (const TFormPlace p = placeOf(o.Module, path); p.Known())
          return p;
      return TFormPlace{};
    };
    // The finding keeps the rule's address. The rules are constants with static lifetime, and the
    // SARIF printer finds a rule's index by comparing these addresses.
    const auto finding = [&](const TCheckRule& Rule, std::string Message, int Number) {
      return TCheckFinding{&Rule, std::move(Message), Number, entryPlace(Number)};
    };
    // One pass over the list meets the kinds of finding mixed together. Separate lists let them be
    // joined by section afterwards, each still in list order.
    std::vector<TCheckFinding> nothing, twice, elsewhere;
    // The data sets in list order, each with the entries that name it.
    std::vector<std::pair<TDataSet*, std::vector<int>>> seen;
    for (int i = 0; i < list->Count(); ++i) {
      TTableItem* item = list->GetItem(i);
      TDataSet* ds = item->TableToOpen();
      const int number = i + 1;
      const std::string entry = "entry " + std::to_string(number);
      if (!ds) {
        const std::string stored = modules.UnresolvedName(item);
        // A data set of a class the program lacks is listed, not counted.
        const TComponent* named = NamedComponent(modules, module, stored);
        // This must come before the test of named below: such a component is found by its name
        // too, and would otherwise be counted as something that is not a data set.
        if (std::string why = UnavailableClass(named); !why.empty()) {
          checked.Order.push_back(
              {number, stored, std::string(StoredClassNameOf(named)), "", std::move(why)});
          continue;
        }
        // The name leads to a component, yet the entry holds no data set, so the component is of
        // the wrong kind. It counts as an unresolved entry, and the message gives its class.
        if (named) {
          checked.Order.push_back({number, stored, named->ClassName(), "", ""});
          nothing.push_back(
              finding(UnresolvedEntryRule,
                      entry + " names " + stored + ", a " + named->ClassName() + ", not a data set",
                      number));
          continue;
        }
        // The row is kept even though nothing was found, so the printed order has one row for each
        // entry and its numbers show no gaps.
        checked.Order.push_back({number, stored, "", "", ""});
        nothing.push_back(
            stored.empty()
                ? finding(EmptyEntryRule, entry + " names no data set", number)
                : finding(UnresolvedEntryRule,
                          entry + " names " + stored + ": " + WhyNothing(modules, module, stored),
                          number));
        continue;
      }
      const bool foreign = ds->Owner() != module;
      const std::string name = DataSetName(module, ds);
      // Only a TDBDataSet has a database name to show; for other data sets the column stays empty.
      const auto* db = dynamic_cast<const TDBDataSet*>(ds);
      checked.Order.push_back({number, name, ds->ClassName(), db ? db->DatabaseName() : "", ""});
      // Data sets are matched by identity, not by name. A vector searched in line keeps them in
      // the order first listed, which a map keyed by pointer would lose.
      auto it =
          std::find_if(seen.begin(), seen.end(), [ds](const auto& s) { return s.first == ds; });
      if (it == seen.end()) {
        seen.push_back({ds, {number}});
        // Tested only at the first entry for a data set, so a foreign one listed three times gives
        // one foreign finding and one duplicate finding.
        if (foreign) {
          std::string where = entry + ": " + name;
          if (const TFormModule* other = modules.ModuleOf(ds))
            where += " (" + other->FileName + ")";
          elsewhere.push_back(finding(ForeignDataSetRule, where, number));
        }
      } else {
        it->second.push_back(number);
      }
    }
    for (const auto& [ds, numbers] : seen) {
      if (numbers.size() < 2)
        continue;
      // Entries 2, 5 and 7 read "entries 2, 5 and 7": no separator before the first, " and "
      // before the last, a comma before those between. The finding is placed at entry 5.
      std::string line = DataSetName(module, ds) + ": entries ";
      for (std::size_t k = 0; k < numbers.size(); ++k)
        line += (k == 0                    ? ""
                 : k + 1 == numbers.size() ? " and "
                                           : ", ") +
                std::to_string(numbers[k]);
      // At the first entry that lists it again.
      twice.push_back(finding(DuplicateDataSetRule, line, numbers[1]));
    }
    // The order matches that of the sections in CheckRules. The JSON and SARIF printers write
    // findings as they stand here, so changing it reorders their output.
    for (std::vector<TCheckFinding>* section : {&nothing, &twice, &elsewhere})
      std::move(section->begin(), section->end(), std::back_inserter(checked.Findings));
  }

  PrintCheckReport(report, Options.Format, Out);
  // Entries with an unavailable class added no finding, so they alone still give ExitSuccess.
  return report.FindingCount() ? ExitFailure : ExitSuccess;
}

// The callback runs during parsing, after this function has returned. The options and the format
// are therefore shared pointers that it holds by value, while exitCode is held by reference and
// must outlive the parse.
void AddCheckCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TCheckOptions>();
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Read form files and report, for every TVYXKorvane in them, its opening order, entries "
      "whose name resolved to nothing, data sets listed twice and data sets of another module. "
      "Nothing is opened.");
  cmd->footer(
      "A data set of a class this program does not have is listed under its class and stored "
      "name, with the reason, and is not counted as a finding.\n\n"
      "Exit status: 0 when nothing was found, 1 when something was found, 2 for bad usage or a "
      "bad file.\n\n"
      "Examples:\n"
      "  korvane check examples/Orders.dfm\n"
      "  korvane check Main.dfm Data.dfm\n"
      "  korvane check --encoding GBK Legacy.dfm\n"
      "  korvane check --format sarif Main.dfm Data.dfm > check.sarif");
  cmd->add_option("FORM", options->Forms,
                  "form files (text or binary), read together so that references across them "
                  "resolve")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of text form files that are not UTF-8 (any name iconv knows, "
                  "such as CP1252 or GBK)")
      ->type_name("NAME");
  // CLI11 fills a plain string here; the callback turns it into a TCheckFormat once the options
  // have been read.
  auto format = std::make_shared<std::string>("text");
  cmd->add_option("--format", *format,
                  "text (the default, for people), json (for scripts) or sarif (SARIF 2.1.0, "
                  "for code-scanning views); json and sarif give each finding's file, line, "
                  "column (a byte offset in a binary file), rule and message")
      ->check(CLI::IsMember({"text", "json", "sarif"}))
      ->type_name("FORMAT");
  cmd->callback([options, format, &exitCode] {
    // IsMember has already refused other words, so the last branch is reached only for "text",
    // given or by default.
    options->Format = *format == "json"    ? TCheckFormat::Json
                      : *format == "sarif" ? TCheckFormat::Sarif
                                           : TCheckFormat::Text;
    exitCode = CheckForms(*options, std::cout, std::cerr);
  });
}

}  // namespace korvane::host
