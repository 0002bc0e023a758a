// korvane open: form files loaded as modules, every opener made active, and
// a listing of how each of their data sets ended.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "host/Commands.h"
#include "host/Modules.h"
#include "host/OpenReport.h"
#include "host/TextTable.h"
#include "platform/controls/Forms.h"
#include "platform/core/Scopes.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

namespace {

// More data sets than this, on a terminal, and the opening shows how far it
// has come.
constexpr std::size_t kProgressThreshold = 50;
// Values of --rows listings are cut to this many characters.
constexpr std::size_t kMaxCellWidth = 40;

// One line on a terminal, "opening 120/5000", rewritten as the work goes on
// (at most every tenth of a second) and wiped before anything else is
// written to the stream.
class TProgress {
 public:
  TProgress(std::ostream& Out, std::size_t Total, bool Enabled)
      : FOut(Out), FTotal(Total), FEnabled(Enabled && Total > kProgressThreshold) {}
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;
  ~TProgress() { Clear(); }

  void Step() { Set(FDone + 1); }
  void Set(std::size_t Done) {
    FDone = Done;
    if (!FEnabled)
      return;
    const auto now = std::chrono::steady_clock::now();
    if (FShown && FDone < FTotal && now - FLast < std::chrono::milliseconds(100))
      return;
    FLast = now;
    Draw();
  }
  void Clear() {
    if (!FShown)
      return;
    FOut << "\r\033[K" << std::flush;
    FShown = false;
  }
  void Draw() {
    if (!FEnabled)
      return;
    FOut << "\ropening " << FDone << '/' << FTotal << "\033[K" << std::flush;
    FShown = true;
  }

 private:
  std::ostream& FOut;
  std::size_t FTotal;
  bool FEnabled;
  bool FShown = false;
  std::size_t FDone = 0;
  std::chrono::steady_clock::time_point FLast;
};

// The headless user interface on the command's error stream, which wipes
// the progress line before each display and draws it again after.
class TCommandInterface : public THeadlessInterface {
 public:
  TCommandInterface(std::ostream& Err, TProgress& Progress)
      : THeadlessInterface(Err), FErr(Err), FProgress(Progress) {}
  // Messages quote names, SQL and what the engine said: shown escaped.
  void ShowException(const Exception& E) override {
    FProgress.Clear();
    FErr << Printable(ExceptionDisplayText(E)) << '\n' << std::flush;
    FProgress.Draw();
  }
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override {
    FProgress.Clear();
    const int result = THeadlessInterface::MessageDlg(Printable(Msg), DlgType, Buttons, HelpCtx);
    FProgress.Draw();
    return result;
  }

 private:
  std::ostream& FErr;
  TProgress& FProgress;
};

std::string CellOf(const TField& Field) {
  const TVariant value = Field.Value();
  if (std::holds_alternative<std::monostate>(value))
    return "NULL";
  if (const auto* bytes = std::get_if<TBytes>(&value))
    return "(" + std::to_string(bytes->size()) + " bytes)";
  return Field.AsString();
}

// The first Rows records of an open data set, its field names as the header.
void PrintRows(std::ostream& Out, TDataSet& DataSet, const std::string& Name, int Rows,
               std::int64_t Count) {
  std::vector<std::string> header;
  for (int i = 0; i < DataSet.FieldCount(); ++i)
    header.push_back(DataSet.Fields(i)->FieldName());
  TTextTable table(std::move(header), {}, kMaxCellWidth);
  DataSet.First();
  for (int n = 0; n < Rows && !DataSet.Eof(); ++n) {
    std::vector<std::string> cells;
    for (int i = 0; i < DataSet.FieldCount(); ++i)
      cells.push_back(CellOf(*DataSet.Fields(i)));
    table.AddRow(std::move(cells));
    DataSet.Next();
  }
  const std::int64_t shown = std::min<std::int64_t>(Rows, Count);
  Out << "\n  " << Printable(Name) << ": "
      << (shown < Count ? "first " + std::to_string(shown) + " of " : "") << Count
      << (Count == 1 ? " row" : " rows") << '\n';
  if (DataSet.FieldCount() > 0)
    table.Print(Out, "    ");
}

}  // namespace

int OpenForms(const TOpenOptions& Options, std::ostream& Out, std::ostream& Err) {
  // The alias file named on the command line, for this run only.
  if (!Options.Aliases.empty())
    SetAliasFile(Options.Aliases);
  const korvane::TScopeExit aliases([&] {
    if (!Options.Aliases.empty())
      SetAliasFile("");
  });
  // A trial open never changes a database, unless asked to.
  const TEngineSettingsScope engine(!Options.Writable, Options.BusyTimeoutMs);
  try {
    // A bad alias file named by the user is a bad input, whichever data
    // set would have read it; the default one only fails the data sets
    // that look a name up in it.
    CheckAliasFile();
  } catch (const EDatabaseError& e) {
    return CommandFailed(Err, "open", e.Message());
  }

  TFormModuleSet modules;
  try {
    // As a program reads them: data sets and databases stored as open open.
    LoadModules(
        modules, Options.Forms,
        TFormModuleOptions{.Designing = false, .KeepUnknown = true, .Encoding = Options.Encoding});
  } catch (const EDatabaseError& e) {
    // A data set or database stored as open that cannot open.
    return CommandFailed(Err, "open", e.Message(), ExitFailure);
  } catch (const Exception& e) {
    return CommandFailed(Err, "open", e.Message());
  }

  bool failed = false;
  // The file names handlers, but this host has no code for them.
  for (const auto& m : modules.Modules()) {
    for (const TUnboundHandler& h : FindUnboundHandlers(m->Root.get()))
      Err << "korvane open: " << Printable(m->FileName) << ": " << Printable(h.PropPath)
          << ": handler " << Printable(h.HandlerName) << " has no code; treated as unassigned\n";
    for (const TUnresolvedReference& ref : m->Unresolved) {
      // Listed as unavailable with the opener's data sets.
      if (!UnavailableClass(NamedComponent(modules, m->Root.get(), ref.Name)).empty())
        continue;
      Err << "korvane open: " << Printable(m->PlaceOf(ref)) << ": " << Printable(ref.PropPath)
          << ": no component named " << Printable(ref.Name) << "; left empty\n";
    }
  }

  const std::vector<TOpenerOf> openers = Openers(modules);
  if (openers.empty()) {
    Err << "korvane open: no TVYXKorvane in the given form files; nothing was opened\n";
    return ExitSuccess;
  }
  std::size_t total = 0;
  for (const TOpenerOf& o : openers)
    total += static_cast<std::size_t>(o.Opener->Tables()->Count());

  TProgress progress(Err, total, Options.Progress);
  const TUserInterfaceScope ui(std::make_unique<TCommandInterface>(Err, progress));
  TOpenAttempts attempts([&progress] { progress.Step(); });
  for (const TOpenerOf& o : openers) {
    for (int i = 0; i < o.Opener->Tables()->Count(); ++i)
      attempts.Watch(o.Opener->Tables()->GetItem(i)->TableToOpen());
  }
  std::size_t done = 0;
  std::vector<TOpenAttempts::TClock::duration> totals;
  for (const TOpenerOf& o : openers) {
    const auto started = TOpenAttempts::TClock::now();
    o.Opener->SetActive(true);
    attempts.Finish();
    totals.push_back(TOpenAttempts::TClock::now() - started);
    done += static_cast<std::size_t>(o.Opener->Tables()->Count());
    progress.Set(done);
  }
  progress.Clear();

  bool firstOpener = true;
  std::size_t opener = 0;
  for (const TOpenerOf& o : openers) {
    const auto total = totals[opener++];
    TTableList* list = o.Opener->Tables();
    const TComponent* module = o.Opener->Owner();
    std::vector<TListedDataSet> entries;
    for (int i = 0; i < list->Count(); ++i) {
      TTableItem* item = list->GetItem(i);
      entries.push_back({item->TableToOpen(), modules.UnresolvedName(item), {}});
      if (!entries.back().DataSet)
        entries.back().Unavailable =
            UnavailableClass(NamedComponent(modules, module, entries.back().StoredName));
    }
    if (!firstOpener)
      Out << '\n';
    firstOpener = false;
    const TOpenerOutcome outcome = PrintOpenerReport(
        Out, Err,
        "korvane open: ", module->Name() + '.' + o.Opener->Name() + " (" + o.Module->FileName + ')',
        module, entries, attempts, Options.Timings ? std::optional(total) : std::nullopt);
    failed = failed || outcome.Faulty();

    if (Options.Rows > 0) {
      for (const auto& [ds, count] : outcome.Opened) {
        try {
          PrintRows(Out, *ds, DataSetName(module, ds), Options.Rows, count);
        } catch (const EDatabaseError& e) {
          Out.flush();
          Err << "korvane open: " << Printable(DataSetName(module, ds))
              << ": cannot read the rows: " << Printable(e.Message()) << '\n';
          failed = true;
        }
      }
    }
  }
  Out.flush();
  return failed ? ExitFailure : ExitSuccess;
}

void AddOpenCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TOpenOptions>();
  CLI::App* cmd = app.add_subcommand(
      "open",
      "Load form files as modules, set Active on every TVYXKorvane in them (module order, then "
      "component order) and list each of their data sets with the state it ended in.");
  cmd->footer(
      "Database errors are shown as the opener reports them (the exception, then the message "
      "box), on standard error. A data set of a class this program does not have is listed as "
      "unavailable, with the reason, and is not counted as failed.\n"
      "Exit status: 0 when every data set opened (those unavailable aside), 1 when some data "
      "set failed, 2 for bad usage or a bad file.\n\n"
      "Examples:\n"
      "  korvane open --aliases examples/aliases.ini examples/Orders.dfm\n"
      "  korvane open --rows 5 Main.dfm Data.dfm\n"
      "  korvane open --timings Orders.dfm\n"
      "  korvane open --encoding GBK Legacy.dfm\n"
      "  korvane open --writable --busy-timeout 5000 Orders.dfm\n"
      "  KORVANE_ALIASES=~/aliases.ini korvane open Orders.dfm");
  cmd->add_option("FORM", options->Forms,
                  "form files (text or binary) to load as modules, all kept alive together so "
                  "that references across them resolve")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("--aliases", options->Aliases,
                  "the alias file (default: $KORVANE_ALIASES, else "
                  "$XDG_CONFIG_HOME/korvane/aliases.ini)")
      ->type_name("FILE");
  cmd->add_option("--rows", options->Rows,
                  "also print the first N rows of each open data set, with its field names")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& value) -> std::string {
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string::npos)
              return "expected a number of rows (0 to 999999999), not '" + value + "'";
            return {};
          },
          "", "rows"));
  cmd->add_option("--encoding", options->Encoding,
                  "the code page of text form files that are not UTF-8 (any name iconv knows, "
                  "such as CP1252 or GBK)")
      ->type_name("NAME");
  cmd->add_flag("--writable", options->Writable,
                "open the databases read-write, so that a query that writes (DELETE ... "
                "RETURNING, say) changes them; without it every database is opened read-only "
                "and such a query is refused");
  cmd->add_flag("--timings", options->Timings,
                "add each data set's open time to the listing (from its BeforeOpen to its "
                "AfterOpen, or to the next data set's for one that failed) and, after each "
                "opener's table, the total time its Active took");
  cmd->add_option("--busy-timeout", options->BusyTimeoutMs,
                  "how long to wait for a database that another program has locked, in "
                  "milliseconds (default: 300); once one data set found a database locked, "
                  "the others on it fail at once; on a server, the wait for another "
                  "session's lock")
      ->type_name("MS")
      ->check(CLI::Range(0, 3600000));
  cmd->callback([options, &exitCode] {
    options->Progress = ::isatty(STDERR_FILENO) == 1;
    exitCode = OpenForms(*options, std::cout, std::cerr);
  });
}

}  // namespace korvane::host
