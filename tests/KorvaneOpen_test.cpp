// korvane open: form files loaded as modules, every opener made active on
// real SQLite files, and the listing, messages and exit status that follow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/Commands.h"
#include "host/TextTable.h"
#include "platform/core/TypInfo.h"
#include "platform/data/DB.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;

namespace {

// Must stay above kFixtures, which is built from it: globals of one source file are initialised in
// the order they are declared.
const fs::path kSource = KORVANE_SOURCE_DIR;
const fs::path kFixtures = kSource / "tests" / "fixtures" / "open";

// Counts overlapping matches too, since the search resumes one character after each hit: "aa" is
// found twice in "aaa".
std::size_t Occurrences(const std::string& Text, const std::string& What) {
  std::size_t n = 0;
  for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1))
    ++n;
  return n;
}

// The line of Text that starts (after its indent) with Start, or "".
std::string LineOf(const std::string& Text, const std::string& Start) {
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    // A blank line gives npos and is skipped. The match is a plain prefix, so callers put two
    // spaces after a row number: "1  " matches row 1 but not row 10.
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, Start.size(), Start) == 0)
      return line.substr(first);
  }
  return {};
}

// Columns of a listing line, split at runs of two or more spaces.
std::vector<std::string> Columns(const std::string& Line) {
  // For "1  tblX  open" the gaps are at 1 and 7, giving "1", "tblX" and "open". A single space
  // stays inside its cell. A blank cell merges with the gaps around it and yields no column, so
  // later columns move left.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < Line.size()) {
    std::size_t gap = Line.find("  ", at);
    out.push_back(Line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
    if (gap == std::string::npos)
      break;
    // After trailing spaces this is npos, which is not below the size, so the loop ends without
    // adding an empty column.
    at = Line.find_first_not_of(' ', gap);
  }
  return out;
}

// Gives each test its own folder with a small database, reached through the alias Shop, and runs
// the program there. Streams and exit code are then compared with what the form file should
// produce.
class KorvaneOpen : public testing::Test {
 protected:
  void SetUp() override {
    // The data is chosen for the counts used below: three rows in all, and two distinct cities of
    // which Oslo occurs twice.
    Db = Dir.CreateDatabase("shop.sqlite",
                            "CREATE TABLE customer(cust_no INTEGER PRIMARY KEY, company TEXT, "
                            "city TEXT);"
                            "INSERT INTO customer VALUES (1, 'Alpha', 'Oslo'), (2, 'Beta', "
                            "'Bergen'), (3, 'Gamma', 'Oslo');");
    Aliases = Dir.WriteFile("aliases.ini", "[Shop]\npath = shop.sqlite\n");
  }

  // Runs korvane in the temporary directory with the arguments (a shell
  // word list); keeps both output streams and returns the exit code.
  int Run(const std::string& Args) {
    // Each run replaces both streams, so a test must check one run's output before starting the
    // next.
    korvane::test::TProgramRun run = korvane::test::RunKorvane(Dir.Path(), Args);
    Stdout = std::move(run.Stdout);
    Stderr = std::move(run.Stderr);
    return run.ExitCode;
  }

  TempDir Dir;
  std::string Db;
  std::string Aliases;
  std::string Stdout;
  std::string Stderr;
};

TEST_F(KorvaneOpen, ExampleListsTheOpenedDataSetsAndReportsTheFailingTable) {
  // The database is built from the example's own script, so the example form and its data are
  // tested together.
  Dir.CreateDatabase("data/orders.sqlite", ReadFile(kSource / "examples" / "orders.sql"));
  const std::string aliases = Dir.WriteFile("orders.ini", "[Orders]\npath = data/orders.sqlite\n");
  ASSERT_EQ(Run("open --aliases " + ShellQuoted(aliases) + " " +
                ShellQuoted(kSource / "examples" / "Orders.dfm")),
            1)
      << Stderr;

  EXPECT_NE(Stdout.find("OrdersData.VYXKorvane1"), std::string::npos) << Stdout;
  // Six entries, of which tblVendors is the one that fails; that single failure also makes the
  // exit status 1.
  EXPECT_NE(Stdout.find("6 data sets: 5 open, 1 failed"), std::string::npos) << Stdout;
  // Name, kind, database, state, record count, in list order.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "tblCustomer", "TTable", "OrdersDB", "open", "6"},
      {"2", "tblParts", "TTable", "OrdersDB", "open", "7"},
      {"3", "tblVendors", "TTable", "OrdersDB", "failed"},
      {"4", "tblOrders", "TTable", "OrdersDB", "open", "6"},
      {"5", "tblItems", "TTable", "OrdersDB", "open", "8"},
      {"6", "qryBigOrders", "TQuery", "OrdersDB", "open", "3"},
  };
  // Offset of the previous row. The first row must lie beyond 0 as well, which holds because the
  // opener's heading is printed before it.
  std::size_t last = 0;
  for (const auto& row : expected) {
    // The number and the name are matched together, so a data set listed at the wrong position
    // isn't found.
    const std::string line = LineOf(Stdout, row[0] + "  " + row[1]);
    EXPECT_EQ(Columns(line), row) << Stdout;
    // When no line was found, line is empty and this search gives 0, so the order check below
    // fails too.
    const std::size_t at = Stdout.find(line);
    EXPECT_GT(at, last) << row[1] << " out of order";
    last = at;
  }

  // The exception display first, then the message box naming the table.
  const std::size_t display = Stderr.find("tblVendors: ");
  const std::size_t box = Stderr.find("Error: Can't open Table - vendors\n");
  // These must stop the test: with npos the substr below would throw instead of reporting the
  // output.
  ASSERT_NE(display, std::string::npos) << Stderr;
  ASSERT_NE(box, std::string::npos) << Stderr;
  EXPECT_LT(display, box);
  // The lower-case "vendors" can't be matched by the component's name, tblVendors, so the error
  // text itself has to name the table.
  EXPECT_NE(Stderr.substr(display, box - display).find("vendors"), std::string::npos);
  // Only the message box may use this wording; a second hit would mean that the failure was
  // reported twice.
  EXPECT_EQ(Occurrences(Stderr, "Can't open"), 1u) << Stderr;
}

TEST_F(KorvaneOpen, ReferencesAcrossModulesResolveWhicheverFileComesFirst) {
  // The reference is resolved once when its target is loaded already and once when the target's
  // file is still to come; both orders must print the same rows.
  for (const std::string order : {"Main.dfm Shop.dfm", "Shop.dfm Main.dfm"}) {
    std::string args = "open --aliases " + ShellQuoted(Aliases);
    std::istringstream files(order);
    for (std::string f; files >> f;)
      args += " " + ShellQuoted(kFixtures / f);
    EXPECT_EQ(Run(args), 1) << order << Stderr;
    // The data set of the other module opened through this module's opener.
    EXPECT_EQ(
        Columns(LineOf(Stdout, "2  ShopData.tblCustomer")),
        (std::vector<std::string>{"2", "ShopData.tblCustomer", "TTable", "ShopDB", "open", "3"}))
        << order << "\n"
        << Stdout;
    // A name that finds nothing is listed, reported and counts as a failure.
    EXPECT_EQ(Columns(LineOf(Stdout, "3  Table9")),
              (std::vector<std::string>{"3", "Table9", "-", "-", "missing"}))
        << Stdout;
    // The warning points at the name in the file.
    EXPECT_NE(Stderr.find("Main.dfm:16:23: Opener.Tables[2].TableToOpen: no component named "
                          "Table9"),
              std::string::npos)
        << Stderr;
    // The heading gives the path just as it was passed on the command line. The two counts, 3 and
    // 3, add up to the 6 entries.
    EXPECT_NE(Stdout.find("MainForm.Opener (" + (kFixtures / "Main.dfm").string() +
                          "): 6 data sets: 3 open, 3 missing"),
              std::string::npos)
        << Stdout;
  }
}

TEST_F(KorvaneOpen, DataSetsOfClassesNotHereAreListedAsUnavailableNotFailed) {
  const fs::path form = kSource / "tests" / "fixtures" / "designing" / "AdoData.dfm";
  // Only the table of a class the program has can fail: it names no database here.
  EXPECT_EQ(Run("open --aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(form)), 1);
  // The line break right after "unavailable" pins the end of the summary: a state with no data
  // sets, here "open", is left out instead of shown as 0.
  EXPECT_NE(Stdout.find("2 data sets: 1 failed, 1 unavailable\n"), std::string::npos) << Stdout;
  EXPECT_EQ(Columns(LineOf(Stdout, "1  ADOTable1")),
            (std::vector<std::string>{"1", "ADOTable1", "TADOTable", "-", "unavailable"}))
      << Stdout;
  EXPECT_NE(Stdout.find("  ADOTable1: class TADOTable is not available here\n"), std::string::npos)
      << Stdout;
  // The class is already explained in the listing, so the load must not also complain that the
  // reference was left empty.
  EXPECT_EQ(Stderr.find("ADOTable1; left empty"), std::string::npos) << Stderr;
}

TEST_F(KorvaneOpen, HandlerWithoutCodeIsReportedOnceAndTreatedAsUnassigned) {
  EXPECT_EQ(
      Run("open --aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(kFixtures / "Shop.dfm")), 1);
  const std::string report =
      "VYXKorvane1.OnError: handler VYXKorvane1Error has no code; treated as unassigned\n";
  // The report is searched for as a full line with its line break, so a longer or reworded variant
  // doesn't count.
  EXPECT_EQ(Occurrences(Stderr, report), 1u) << Stderr;
  // Unassigned: the error goes to the display and the message box, after the report.
  const std::size_t box = Stderr.find("Error: Can't open Table - vendors");
  ASSERT_NE(box, std::string::npos) << Stderr;
  EXPECT_LT(Stderr.find(report), box);
  // One table that can't be opened doesn't keep this query from opening; it yields two rows.
  EXPECT_EQ(Columns(LineOf(Stdout, "3  qryCities")),
            (std::vector<std::string>{"3", "qryCities", "TQuery", "ShopDB", "open", "2"}))
      << Stdout;
}

TEST_F(KorvaneOpen, RowsShowsTheFieldNamesAndTheFirstRowsOfEachOpenDataSet) {
  ASSERT_EQ(Run("open --rows 2 --aliases " + ShellQuoted(Aliases) + " " +
                ShellQuoted(kFixtures / "Shop.dfm")),
            1);
  const std::size_t table = Stdout.find("tblCustomer: first 2 of 3 rows\n");
  ASSERT_NE(table, std::string::npos) << Stdout;
  // Cut at the table's heading, because the listing above has lines that also start with "1  " and
  // "2  " and would be found first.
  const std::string after = Stdout.substr(table);
  EXPECT_EQ(Columns(LineOf(after, "cust_no")),
            (std::vector<std::string>{"cust_no", "company", "city"}));
  EXPECT_EQ(Columns(LineOf(after, "1  ")), (std::vector<std::string>{"1", "Alpha", "Oslo"}));
  EXPECT_EQ(Columns(LineOf(after, "2  ")), (std::vector<std::string>{"2", "Beta", "Bergen"}));
  // Gamma is the third customer, so its absence from the whole output shows that the limit of 2
  // was kept.
  EXPECT_EQ(Stdout.find("Gamma"), std::string::npos) << Stdout;
  // Fewer rows than asked: all of them; the failed table has none to show.
  const std::size_t query = Stdout.find("qryCities: 2 rows\n");
  ASSERT_NE(query, std::string::npos) << Stdout;
  // Oslo occurs twice among the three customers, hence the 2 beside it.
  EXPECT_EQ(Columns(LineOf(Stdout.substr(query), "Oslo")), (std::vector<std::string>{"Oslo", "2"}));
  EXPECT_EQ(Stdout.find("tblVendors:"), std::string::npos);
}

TEST_F(KorvaneOpen, ExitStatusAndMessages) {
  const fs::path shop = kFixtures / "Shop.dfm";
  const std::string bad = Dir.WriteFile("bad.dfm",
                                        "object M: TDataModule\n  object T: TTable\n"
                                        "    TableName 'x'\n  end\nend\n");
  const std::string unknown =
      Dir.WriteFile("unknown.dfm", "object M: TDataModule\n  object T: TNoSuchClass\n  end\nend\n");
  const std::string misspelt =
      Dir.WriteFile("misspelt.dfm",
                    "object M: TDataModule\n  object T: TTable\n    TableNme = 'x'\n  end\nend\n");
  // The length is given as 18: 4 bytes of signature, 1 length byte, 11 for TDataModule, 1 length
  // byte and 1 for M. The data thus ends right after the component's name, before any property.
  const std::string cut = Dir.WriteFile("cut.bin", std::string("TPF0\x0bTDataModule\x01M", 18));
  const std::string badAliases = Dir.WriteFile("bad.ini", "[Shop]\npath = shop.sqlite\nfoo\n");
  struct Case {
    const char* name;
    std::string args;
    int code;
    std::string message;  // on standard error
  };
  // Covers the three exit codes: 0 when nothing failed, even if there was no opener to run; 1 when
  // a data set didn't open; 2 when the arguments or an input file can't be used.
  const Case cases[] = {
      {"a failing data set", "open --aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(shop), 1,
       "Can't open"},
      {"no form file", "open", 2, "FORM is required"},
      {"missing form file", "open nothing.dfm", 2, "nothing.dfm"},
      {"negative --rows", "open --rows -1 " + ShellQuoted(shop), 2, "--rows"},
      {"--rows not a number", "open --rows x " + ShellQuoted(shop), 2, "not 'x'"},
      {"text syntax error", "open " + ShellQuoted(bad), 2, bad + ":3:"},
      // Kept as stored, as the designer keeps them: such modules read.
      {"unknown class", "open " + ShellQuoted(unknown), 0, "no TVYXKorvane in the given"},
      {"unknown property", "open " + ShellQuoted(misspelt), 0, "no TVYXKorvane in the given"},
      {"binary cut short", "open " + ShellQuoted(cut), 2, cut + ": byte "},
      {"malformed alias file",
       "open --aliases " + ShellQuoted(badAliases) + " " + ShellQuoted(shop), 2,
       badAliases + ":3:"},
      {"missing alias file",
       "open --aliases " + ShellQuoted(Dir / "none.ini") + " " + ShellQuoted(shop), 2, "none.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.code) << c.name << "\n" << Stderr;
    EXPECT_NE(Stderr.find(c.message), std::string::npos) << c.name << "\n" << Stderr;
    // Code 2 means the run stopped before any listing, so standard output must be empty and not
    // hold a partial result.
    if (c.code == 2) {
      EXPECT_EQ(Stdout, "") << c.name;
    }
  }
}

TEST_F(KorvaneOpen, DataSetStoredAsOpenThatCannotOpenStopsTheLoadAndCreatesNothing) {
  // rfind with start 0 succeeds at offset 0 or not at all, so the message must be the very start
  // of standard error. 2:3 is the second line, after an indent of two spaces.
  EXPECT_EQ(Run("open " + ShellQuoted(kFixtures / "StoredOpen.dfm")), 1);
  // The database component, where its file puts it.
  EXPECT_EQ(Stderr.rfind("korvane open: " + (kFixtures / "StoredOpen.dfm").string() +
                             ":2:3: Error loading dbMissing: ",
                         0),
            0u)
      << Stderr;
  EXPECT_NE(Stderr.find("dbMissing"), std::string::npos) << Stderr;
  EXPECT_EQ(Stdout, "");
  // A failed open must not leave a new folder in the working directory.
  EXPECT_FALSE(fs::exists(Dir.Path() / "no-such-folder"));
}

TEST_F(KorvaneOpen, EncodingNamesTheCodePageOfAnOlderTextFile) {
  // The file name is in UTF-8, C3 A9, while the form stores the same letter as the single byte E9.
  // The table can open only if the name is converted on reading.
  Dir.CreateDatabase("caf\xC3\xA9.sqlite",
                     "CREATE TABLE customer(id INTEGER); INSERT INTO "
                     "customer VALUES (1), (2);");
  // Written in code page 1252: the database's name holds the byte E9.
  const std::string legacy = Dir.WriteFile("legacy.dfm", R"(object Legacy: TDataModule
  object tblCustomer: TTable
    DatabaseName = 'caf)"
                                                         "\xE9"
                                                         R"(.sqlite'
    TableName = 'customer'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblCustomer
      end>
  end
end
)");
  // Exit status 0 needs both the conversion and the opening to succeed, as the list has this one
  // table.
  EXPECT_EQ(Run("open --encoding CP1252 " + ShellQuoted(legacy)), 0) << Stderr;
  EXPECT_EQ(
      Columns(LineOf(Stdout, "1  tblCustomer")),
      (std::vector<std::string>{"1", "tblCustomer", "TTable", "caf\xC3\xA9.sqlite", "open", "2"}))
      << Stdout;
  // Without it the file is refused where the byte stands, with the hint.
  EXPECT_EQ(Run("open " + ShellQuoted(legacy)), 2);
  // Column 24 can be counted: 4 spaces, 12 letters of DatabaseName, 3 for the equals sign and its
  // spaces, the quote at 20, then c, a and f at 21 to 23.
  EXPECT_NE(Stderr.find(legacy + ":3:24: invalid UTF-8 byte 0xE9"), std::string::npos) << Stderr;
  EXPECT_NE(Stderr.find("--encoding"), std::string::npos) << Stderr;
  // An unknown code page ends the run with status 2, before the file's contents matter.
  EXPECT_EQ(Run("open --encoding NO-SUCH-CODE-PAGE " + ShellQuoted(legacy)), 2);
  EXPECT_NE(Stderr.find("unknown encoding 'NO-SUCH-CODE-PAGE'"), std::string::npos) << Stderr;
}

TEST_F(KorvaneOpen, ManyDataSetsOpenWithoutProgressWhenNotOnATerminal) {
  std::string form = "object Many: TDataModule\n";
  std::string items;
  for (int i = 1; i <= 60; ++i) {
    form += "  object T" + std::to_string(i) +
            ": TTable\n    DatabaseName = 'Shop'\n    TableName = 'customer'\n  end\n";
    items += "      item\n        TableToOpen = T" + std::to_string(i) + "\n      end\n";
  }
  // Drops the last line break so that the closing bracket follows the last "end" directly, as form
  // files write it.
  items.resize(items.size() - 1);
  form += "  object VYXKorvane1: TVYXKorvane\n    Tables = <\n" + items + ">\n  end\nend\n";
  const std::string file = Dir.WriteFile("Many.dfm", form);

  ASSERT_EQ(Run("open --aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(file)), 0) << Stderr;
  // Run captures standard error, so it isn't a terminal and must stay wholly empty, progress
  // included.
  EXPECT_EQ(Stderr, "");
  EXPECT_NE(Stdout.find("60 data sets: 60 open"), std::string::npos) << Stdout;

  // On a terminal the same run shows how far it has come, and wipes it.
  std::ostringstream out, err;
  korvane::host::TOpenOptions options;
  options.Forms = {file};
  options.Aliases = Aliases;
  // Asks for progress outright, since a string stream can't be recognised as a terminal.
  options.Progress = true;
  EXPECT_EQ(korvane::host::OpenForms(options, out, err), 0);
  // The leading carriage return goes back to the start of the line, so each step overwrites the
  // one before.
  EXPECT_NE(err.str().find("\ropening 60/60"), std::string::npos);
  // The last four bytes are a carriage return and the three-byte sequence that erases to the end
  // of the line, so no progress text stays on screen.
  EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");
  // Progress goes to the error stream alone: the listing is byte for byte that of the run without
  // it.
  EXPECT_EQ(out.str(), Stdout);
}

// A data set whose opening can be told to fail, from the form file.
class TScriptedOpen : public TDataSet {
  KORVANE_CLASS(TScriptedOpen, TDataSet)
 public:
  explicit TScriptedOpen(TComponent* AOwner) : TDataSet(AOwner) {}
  const std::string& Failure() const { return FFailure; }
  void SetFailure(const std::string& Value) { FFailure = Value; }
  // Makes Failure a stored property, so that a line such as Failure = 'database' in a form reaches
  // SetFailure while the form is loaded.
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.String("Failure", &TScriptedOpen::Failure, &TScriptedOpen::SetFailure);
  }

 protected:
  // An empty Failure opens at once; "slow" opens after 60 ms; "slow database" fails after 60 ms;
  // "database" fails at once with a database error; "other" throws an error of another kind.
  void InternalOpen() override {
    // A prefix test, so both slow variants sleep. Plain "slow" then matches none of the
    // comparisons below and opens normally.
    if (FFailure.starts_with("slow")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      if (FFailure == "slow database")
        DatabaseError("the engine took its time and said no", this);
    }
    if (FFailure == "database")
      DatabaseError("the engine said no", this);
    if (FFailure == "other")
      throw EInvalidOperation("not a database error");
  }
  // Opening acquires nothing, so there is nothing to release.
  void InternalClose() override {}

 private:
  std::string FFailure;
};

TEST_F(KorvaneOpen, AttemptedButNotOpenIsFailedNeverAttemptedIsClosed) {
  // The class exists in this test program and not in the korvane executable, so the test calls
  // OpenForms directly; it must be registered before the form naming it is read.
  korvane::RegisterClass(TScriptedOpen::StaticClass());
  const std::string file = Dir.WriteFile("Scripted.dfm", R"(object Scripted: TDataModule
  object dsFirst: TScriptedOpen
  end
  object dsEngine: TScriptedOpen
    Failure = 'database'
  end
  object dsBroken: TScriptedOpen
    Failure = 'other'
  end
  object dsLater: TScriptedOpen
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = dsFirst
      end
      item
        TableToOpen = dsEngine
      end
      item
        TableToOpen = dsBroken
      end
      item
        TableToOpen = dsLater
      end>
  end
end
)");
  std::ostringstream out, err;
  korvane::host::TOpenOptions options;
  options.Forms = {file};
  EXPECT_EQ(korvane::host::OpenForms(options, out, err), 1);
  const std::string listing = out.str();
  // It has no rows and no database, hence the 0 and the dash.
  EXPECT_EQ(Columns(LineOf(listing, "1  dsFirst")),
            (std::vector<std::string>{"1", "dsFirst", "TScriptedOpen", "-", "open", "0"}));
  EXPECT_EQ(Columns(LineOf(listing, "2  dsEngine")),
            (std::vector<std::string>{"2", "dsEngine", "TScriptedOpen", "-", "failed"}));
  // The error that is not a database error ends the opening without a word.
  EXPECT_EQ(Columns(LineOf(listing, "3  dsBroken")),
            (std::vector<std::string>{"3", "dsBroken", "TScriptedOpen", "-", "failed"}));
  // The list stopped at dsBroken, so this one was not tried: "closed" tells it apart from the two
  // that were tried and failed.
  EXPECT_EQ(Columns(LineOf(listing, "4  dsLater")),
            (std::vector<std::string>{"4", "dsLater", "TScriptedOpen", "-", "closed"}));
  EXPECT_NE(listing.find("4 data sets: 1 open, 2 failed, 1 closed"), std::string::npos) << listing;
  // The whole stream is compared, which proves that dsBroken left no message. The display line
  // ends with a full stop that the thrown text doesn't have.
  EXPECT_EQ(err.str(),
            "dsEngine: the engine said no.\n"
            "Error: Can't open DataSet - dsEngine\n");
}

// The milliseconds of a "12.3 ms" cell.
double Milliseconds(const std::string& Cell) {
  // Pins the format to one decimal and the unit. A cell that doesn't match is reported, and atof
  // then reads whatever number it starts with, or 0, so the bounds in the caller fail as well.
  EXPECT_THAT(Cell, testing::MatchesRegex("[0-9]+\\.[0-9] ms")) << Cell;
  return std::atof(Cell.c_str());
}

TEST_F(KorvaneOpen, TimingsGiveEachDataSetsOpenTimeAndTheOpenersTotal) {
  korvane::RegisterClass(TScriptedOpen::StaticClass());
  const std::string file = Dir.WriteFile("Timed.dfm", R"(object Timed: TDataModule
  object dsFast: TScriptedOpen
  end
  object dsSlow: TScriptedOpen
    Failure = 'slow'
  end
  object dsSlowFailure: TScriptedOpen
    Failure = 'slow database'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = dsFast
      end
      item
        TableToOpen = dsSlow
      end
      item
        TableToOpen = dsSlowFailure
      end
      item
        TableToOpen = dsMissing
      end>
  end
end
)");
  korvane::host::TOpenOptions options;
  options.Forms = {file};
  {
    // First without the option: Records is the last heading and there is no total, so the timing
    // output appears on request only.
    std::ostringstream out, err;
    EXPECT_EQ(korvane::host::OpenForms(options, out, err), 1);
    EXPECT_THAT(LineOf(out.str(), "#  Name"), testing::EndsWith("Records")) << out.str();
    EXPECT_EQ(out.str().find("Total"), std::string::npos) << out.str();
  }
  options.Timings = true;
  std::ostringstream out, err;
  EXPECT_EQ(korvane::host::OpenForms(options, out, err), 1);
  const std::string listing = out.str();
  EXPECT_THAT(LineOf(listing, "#  Name"), testing::MatchesRegex(".*Records +Time")) << listing;
  const std::vector<std::string> fast = Columns(LineOf(listing, "1  dsFast"));
  const std::vector<std::string> slow = Columns(LineOf(listing, "2  dsSlow"));
  const std::vector<std::string> failed = Columns(LineOf(listing, "3  dsSlowFailure"));
  // Number, name, class, database, state, record count and time make seven columns.
  ASSERT_EQ(fast.size(), 7u) << listing;
  ASSERT_EQ(slow.size(), 7u) << listing;
  // The blank record cell vanishes when the line is split, so for a failure the time is at index 5
  // and not 6.
  ASSERT_EQ(failed.size(), 6u) << listing;  // no record count
  // Called for its format check alone; how fast an opening is can't be bounded on a busy machine.
  Milliseconds(fast[6]);
  // A failure's time runs to the end of its error report.
  EXPECT_GE(Milliseconds(slow[6]), 60) << listing;
  EXPECT_EQ(failed[4], "failed");
  EXPECT_GE(Milliseconds(failed[5]), 60) << listing;
  // An entry that names nothing was never timed.
  EXPECT_EQ(Columns(LineOf(listing, "4  dsMissing")),
            (std::vector<std::string>{"4", "dsMissing", "-", "-", "missing"}));
  // The label with its colon and space is 7 characters long, so the cell after it starts at offset
  // 7.
  const std::string total = LineOf(listing, "Total: ");
  ASSERT_FALSE(total.empty()) << listing;
  // At least 60 ms each for dsSlow and dsSlowFailure, together 120. The entry that names nothing
  // adds no time.
  EXPECT_GE(Milliseconds(total.substr(7)), 120) << listing;
}

TEST_F(KorvaneOpen, NamesFromTheFileCannotForgeRowsOrReachTheTerminal) {
  // A database name with a line break and a fake row after it, a table name
  // with an ESC sequence; the file's own name holds a CJK word.
  const std::string form = Dir.WriteFile("\xE8\xA1\xA8.dfm", R"(object Forged: TDataModule
  object tblX: TTable
    DatabaseName = 'shop.sqlite'#10'2 FAKE TTable x open 999'
    TableName = 'cust'#27'[31mred'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblX
      end>
  end
end
)");
  EXPECT_EQ(Run("open " + ShellQuoted(form)), 1) << Stderr;
  // Both streams are searched for the raw ESC byte, since the table name reaches the listing's
  // messages as well as the engine's.
  EXPECT_EQ(Stdout.find('\x1b'), std::string::npos) << Stdout;
  EXPECT_EQ(Stderr.find('\x1b'), std::string::npos) << Stderr;
  // The fake row must not begin a line of its own.
  EXPECT_EQ(LineOf(Stdout, "2 FAKE"), "") << Stdout;
  // The line break is printed as a backslash and an n, so the whole database name stays in one
  // cell; its single spaces don't split it into columns either.
  EXPECT_EQ(Columns(LineOf(Stdout, "1  tblX")),
            (std::vector<std::string>{"1", "tblX", "TTable",
                                      "shop.sqlite\\n2 FAKE TTable x open 999", "failed"}))
      << Stdout;
  // The file's own name is valid UTF-8 and printable, so it is shown unchanged.
  EXPECT_NE(Stdout.find("Forged.VYXKorvane1 (" + form + "): 1 data set: 1 failed"),
            std::string::npos)
      << Stdout;
  // The engine's messages quote the names: escaped there too.
  EXPECT_NE(Stderr.find("cust\\x1b[31mred"), std::string::npos) << Stderr;
}

// Line break, return and tab get their letter escapes, other control and invalid bytes two hex
// digits each, and control or direction characters outside ASCII four. Backslashes are doubled, so
// text that already looks like an escape can't be mistaken for one added here.
TEST(KorvaneOpenCells, EveryPrintedValueShowsControlsAndBadBytesAsEscapes) {
  struct Case {
    const char* name;
    std::string value;
    std::string shown;
  };
  // The NUL case passes its length, 3, because the string would otherwise end at the NUL. Several
  // literals are split in two because a hex escape takes in every hex digit that follows it, as
  // the 31 after 9b.
  const Case cases[] = {
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"CR", "a\rb", "a\\rb"},
      {"LF", "a\nb", "a\\nb"},
      {"tab", "a\tb", "a\\tb"},
      {"ESC", "\x1b[2J", "\\x1b[2J"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 control (CSI)",
       "a\xc2\x9b"
       "31m",
       "a\\u009b31m"},
      {"right-to-left override",
       "a\xe2\x80\xae"
       "b",
       "a\\u202eb"},
      {"backslash", "C:\\x", "C:\\\\x"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"cut-short sequence", "a\xe4\xb8", "a\\xe4\\xb8"},
      {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
      {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"valid UTF-8 is kept", "caf\xc3\xa9 \xe8\xa1\xa8", "caf\xc3\xa9 \xe8\xa1\xa8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(korvane::host::Printable(c.value), c.shown) << c.name;
}

TEST(KorvaneOpenCells, WidthsCountDisplayColumnsSoWideCharactersLineUp) {
  using korvane::host::TextWidth;
  // An ASCII or Latin letter counts 1 whatever its number of bytes, a wide character 2 and a
  // combining mark 0.
  EXPECT_EQ(TextWidth("abc"), 3u);
  EXPECT_EQ(TextWidth("\xe5\xae\xa2\xe6\x88\xb7"), 4u);  // two CJK ideographs
  EXPECT_EQ(TextWidth("\xea\xb0\x80"), 2u);              // a Hangul syllable
  EXPECT_EQ(TextWidth("\xef\xbc\xa1"), 2u);              // a full-width A
  EXPECT_EQ(TextWidth("e\xcc\x81"), 1u);                 // e and a combining acute
  EXPECT_EQ(TextWidth("\xc3\xa6\xc3\xb8"), 2u);          // Latin letters are narrow

  korvane::host::TTextTable table({"Name", "City"});
  table.AddRow({"\xe5\xae\xa2\xe6\x88\xb7\xe8\xa1\xa8", "Oslo"});  // three ideographs
  table.AddRow({"orders", "Bergen"});
  std::ostringstream out;
  table.Print(out, "");
  // The three ideographs take 6 columns, as many as "orders", so the second column starts after 6
  // plus 2 spaces. "Name" is therefore followed by 4 spaces. The last column has no padding.
  EXPECT_EQ(out.str(),
            "Name    City\n"
            "\xe5\xae\xa2\xe6\x88\xb7\xe8\xa1\xa8  Oslo\n"
            "orders  Bergen\n");
}

TEST(KorvaneOpenCells, ValuesStayOnOneLineAndWithinTheirWidth) {
  struct Case {
    std::string value;
    std::size_t width;
    std::string cell;
  };
  // Escaping comes before cutting, and the width includes the three dots: at width 10 the 16
  // letters keep 7. Text that fits exactly is kept whole. In the last case three columns remain
  // for text, "ab" takes two, and the four-column escape doesn't fit, so the cell is only 5 wide.
  const Case cases[] = {
      {"plain", 10, "plain"},
      {"two\nlines\tand\r", 40, "two\\nlines\\tand\\r"},
      {"bell\x07", 10, "bell\\x07"},
      {"back\\slash", 20, "back\\\\slash"},
      {"abcdefghijklmnop", 10, "abcdefg..."},
      {"\xc3\xa6\xc3\xb8\xc3\xa5\xc3\xa6\xc3\xb8\xc3\xa5", 5, "\xc3\xa6\xc3\xb8..."},
      {"\xc3\xa6\xc3\xb8\xc3\xa5", 3, "\xc3\xa6\xc3\xb8\xc3\xa5"},
      // Wide characters take two columns; an escape is never cut in two.
      {"\xe5\xae\xa2\xe6\x88\xb7\xe8\xa1\xa8\xe5\x90\x8d", 7, "\xe5\xae\xa2\xe6\x88\xb7..."},
      {"\xe5\xae\xa2\xe6\x88\xb7\xe8\xa1\xa8", 6, "\xe5\xae\xa2\xe6\x88\xb7\xe8\xa1\xa8"},
      {"ab\x1b"
       "cdef",
       6, "ab..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvane::host::CellText(c.value, c.width), c.cell) << c.value;
    // Checked apart from the expected text, so a wrong expectation in the table can't hide a cell
    // that is too wide.
    EXPECT_LE(korvane::host::TextWidth(korvane::host::CellText(c.value, c.width)), c.width);
  }
}

}  // namespace

namespace {

// A module whose opener lists the given data sets, each "Name: Class" and
// its property lines.
std::string ShopModule(const std::vector<std::pair<std::string, std::string>>& DataSets) {
  std::string form = "object Shop: TDataModule\n";
  std::string items;
  for (const auto& [name, body] : DataSets) {
    // The body goes in unchanged before "end", so it must finish with a line break of its own.
    form += "  object " + name + "\n" + body + "  end\n";
    // The reference needs the bare name: "Purge: TQuery" is cut at the colon to "Purge".
    items +=
        "      item\n        TableToOpen = " + name.substr(0, name.find(':')) + "\n      end\n";
  }
  // Removes the last line break so that the bracket follows "end". This needs at least one data
  // set, since pop_back on an empty string is undefined.
  items.pop_back();
  return form + "  object VYXKorvane1: TVYXKorvane\n    Tables = <\n" + items + ">\n  end\nend\n";
}

// Property lines for a table that reads customer through the alias, with the closing line break
// that ShopModule expects.
const char* const kShopCustomer = "    DatabaseName = 'Shop'\n    TableName = 'customer'\n";

}  // namespace

TEST_F(KorvaneOpen, TrialOpenChangesNoDatabaseUnlessWritable) {
  // Purge comes first, so that Customers, opened after it, shows whether the rows are really gone.
  const std::string file = Dir.WriteFile(
      "Purge.dfm", ShopModule({{"Purge: TQuery",
                                "    DatabaseName = 'Shop'\n    SQL.Strings = (\n      "
                                "'DELETE FROM customer RETURNING *')\n"},
                               {"Customers: TTable", kShopCustomer}}));
  const std::string args = "--aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(file);
  EXPECT_EQ(Run("open " + args), 1);
  EXPECT_NE(Stderr.find("Purge: Cannot open query \"DELETE FROM customer RETURNING *\""),
            std::string::npos)
      << Stderr;
  EXPECT_NE(Stderr.find("would change the database, and trial opens only read"), std::string::npos)
      << Stderr;
  // Read straight from the file through another connection, not from what the program reported.
  EXPECT_EQ(korvane::test::RawDb(Db).Scalar("SELECT count(*) FROM customer"), "3");

  EXPECT_EQ(Run("open --writable " + args), 0) << Stderr;
  // With writing allowed the statement returns the three rows it deletes, so the query lists 3
  // records; the table opened next finds 0.
  EXPECT_EQ(Columns(LineOf(Stdout, "1 ")).back(), "3") << Stdout;
  EXPECT_EQ(Columns(LineOf(Stdout, "2 ")).back(), "0") << Stdout;
  EXPECT_EQ(korvane::test::RawDb(Db).Scalar("SELECT count(*) FROM customer"), "0");
}

TEST_F(KorvaneOpen, LockedDatabaseIsWaitedForOnceForAllItsDataSets) {
  const std::string file = Dir.WriteFile("Three.dfm", ShopModule({{"A: TTable", kShopCustomer},
                                                                  {"B: TTable", kShopCustomer},
                                                                  {"C: TTable", kShopCustomer}}));
  korvane::test::RawDb writer(Db);
  // The lock is held from this process while the program runs in another, and lasts until writer
  // is destroyed at the end of the test.
  ASSERT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_EQ(
      Run("open --busy-timeout 25 --aliases " + ShellQuoted(Aliases) + " " + ShellQuoted(file)), 1);
  // The three tables share one database: the first waits out the 25 ms, and the other two fail
  // without a new wait, giving one message of the first kind and two of the second.
  EXPECT_EQ(Occurrences(Stderr, "database is locked (waited 25 ms)"), 1U) << Stderr;
  EXPECT_EQ(Occurrences(Stderr, "not waited for again"), 2U) << Stderr;
  // A negative timeout is refused as a bad argument, with status 2 instead of the 1 of a failed
  // opening.
  EXPECT_EQ(Run("open --busy-timeout -1 " + ShellQuoted(file)), 2);
}

TEST_F(KorvaneOpen, UnreadableDefaultAliasFileFailsOnlyTheDataSetsThatLookUpAName) {
  // A folder where the default alias file should be: even root cannot
  // read it as a file.
  fs::create_directories(Dir.Path() / "config" / "korvane" / "aliases.ini");
  // ByPath names the database file itself and needs no alias; ByName uses Shop and so has to read
  // the alias file.
  const std::string file = Dir.WriteFile(
      "Mixed.dfm", ShopModule({{"ByPath: TTable",
                                "    DatabaseName = '" + Db + "'\n    TableName = 'customer'\n"},
                               {"ByName: TTable", kShopCustomer}}));
  EXPECT_EQ(Run("open " + ShellQuoted(file)), 1);
  // Index 4 is the state, after number, name, class and database.
  EXPECT_EQ(Columns(LineOf(Stdout, "1 ")).at(4), "open") << Stdout;
  EXPECT_EQ(Columns(LineOf(Stdout, "2 ")).at(4), "failed") << Stdout;
  EXPECT_NE(Stderr.find("ByName: Cannot read the alias file " +
                        (Dir.Path() / "config" / "korvane" / "aliases.ini").string()),
            std::string::npos)
      << Stderr;
  // A file the user names is still checked before anything opens.
  EXPECT_EQ(Run("open --aliases " + ShellQuoted(Dir / "none.ini") + " " + ShellQuoted(file)), 2);
  EXPECT_NE(Stderr.find("none.ini (from --aliases)"), std::string::npos) << Stderr;
  EXPECT_EQ(Stdout, "");
}

// A directory database keeps only the files of the tables read last open,
// so a thousand tables open, and are read, within a limit of 64 open files.
// Databases that are files of their own each keep theirs: past the hard
// limit the failures say so, with the limit's value.
TEST_F(KorvaneOpen, ManyTablesOfADirectoryOpenWithinTheLimitOfOpenFilesAndThePastTheLimitSaySo) {
  // Builds two forms: a thousand tables in one folder, which is opened as a single database, and
  // further down sixty databases that are one file each.
  std::string form = "object Many: TDataModule\n";
  std::string items;
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i);
    // File and table share the name tN, and the rows hold N and -N, so rows shown under the wrong
    // table would be noticed.
    Dir.CreateDatabase("many/t" + n + ".db", "CREATE TABLE t" + n + " (x); INSERT INTO t" + n +
                                                 " VALUES (" + n + "), (-" + n + ")");
    form += "  object T" + n + ": TTable\n    DatabaseName = 'many'\n    TableName = 't" + n +
            "'\n  end\n";
    items += "      item\n        TableToOpen = T" + n + "\n      end\n";
  }
  // Drops the line break before the closing bracket.
  items.pop_back();
  form += "  object VYXKorvane1: TVYXKorvane\n    Tables = <\n" + items + ">\n  end\nend\n";
  const std::string file = Dir.WriteFile("Many.dfm", form);

  std::string files = "object Files: TDataModule\n";
  for (int i = 1; i <= 60; ++i) {
    const std::string n = std::to_string(i);
    Dir.CreateDatabase("f" + n + ".sqlite", "CREATE TABLE t (x)");
    files += "  object F" + n + ": TTable\n    DatabaseName = 'f" + n +
             ".sqlite'\n    TableName = 't'\n  end\n";
  }
  files += "  object VYXKorvane1: TVYXKorvane\n    Tables = <";
  for (int i = 1; i <= 60; ++i)
    files += "\n      item\n        TableToOpen = F" + std::to_string(i) + "\n      end";
  files += ">\n  end\nend\n";
  const std::string filesForm = Dir.WriteFile("Files.dfm", files);

  // Used in place of Run because the limit has to be set in the shell that starts the program. The
  // limit ends with that shell and doesn't touch the test's own process.
  const auto run = [&](const std::string& Limit, const std::string& Args) {
    const std::string command = "ulimit " + Limit + " && cd " + ShellQuoted(Dir.Path()) + " && " +
                                ShellQuoted(KORVANE_EXE) + " open " + Args + " >" +
                                ShellQuoted(Dir / "stdout") + " 2>" + ShellQuoted(Dir / "stderr");
    const int status = std::system(command.c_str());
    Stdout = ReadFile(Dir / "stdout");
    Stderr = ReadFile(Dir / "stderr");
    // Gives -1 when the shell itself was ended by a signal, which none of the expected codes
    // equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Every table opens, counts and shows its rows, the last as the first.
  EXPECT_EQ(run("-n 64", "--rows 2 " + ShellQuoted(file)), 0) << Stderr;
  EXPECT_NE(Stdout.find("1000 data sets: 1000 open"), std::string::npos) << Stdout;
  for (const char* n : {"1", "500", "1000"}) {
    // For 500 this is the heading "T500: 2 rows", the field name x, then 500 and -500, each on its
    // own line.
    const std::string rows = std::string("  T") + n + ": 2 rows\n    x\n    " + n + "\n    -" + n;
    EXPECT_NE(Stdout.find(rows), std::string::npos) << n << "\n" << Stdout;
  }
  // A soft limit below the need is raised to the hard limit at start.
  EXPECT_EQ(run("-S -n 40", ShellQuoted(filesForm)), 0) << Stderr;
  EXPECT_NE(Stdout.find("60 data sets: 60 open"), std::string::npos) << Stdout;
#ifdef KORVANE_SANITIZED
  // Leaves the test at this point and marks it as skipped, though the checks above have already
  // run.
  GTEST_SKIP() << "the sanitizers need file descriptors of their own; the plain build runs out";
#else
  // A hard limit as low is the end: the failures name it.
  EXPECT_EQ(run("-n 40", ShellQuoted(filesForm)), 1);
  EXPECT_NE(Stderr.find("Too many open files: the limit of open files, 40, is reached"),
            std::string::npos)
      << Stderr;
  // The summary still counts open data sets before the failed ones: reaching the limit fails the
  // rest without undoing those that had opened.
  EXPECT_NE(Stdout.find(" open, "), std::string::npos) << Stdout;
#endif
}
