// korvane check: each opener's order and the faults of its list, found by
// reading the form files without opening anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/CheckReport.h"
#include "host/Commands.h"
#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;
using nlohmann::json;

namespace {

// Runs korvane on stored and generated form files and compares its exit status, standard output
// and standard error with what is expected. KorvaneCheck holds a temporary folder and the output
// of the latest run, which each new run replaces, so a test must look at one run before it starts
// the next. KorvaneCheckFormats adds the JSON and SARIF reports, parsed back before they are
// compared. Two plain tests call the report printer and the URI function directly, for cases that
// need no run. Exit status 0 means nothing found, 1 means findings, 2 means bad input or usage.
const fs::path kFixtures = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "open";

// The part of a report that belongs to one opener: from its heading to the
// next blank line.
std::string SectionOf(const std::string& Report, const std::string& Heading) {
  // The " (" that opens the file name after a heading keeps a longer name that merely begins with
  // Heading from matching.
  const std::size_t at = Report.find(Heading + " (");
  // An unknown heading gives an empty section, so the comparison in the test fails with the report
  // shown; substr would throw on npos.
  if (at == std::string::npos)
    return {};
  const std::size_t end = Report.find("\n\n", at);
  // The + 1 keeps the newline of the section's last line and drops the one that makes the blank
  // line. The last section may have no blank line after it and then runs to the end of the report.
  return Report.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// Each test gets a folder of its own, because the framework builds a new fixture object for every
// test.
class KorvaneCheck : public testing::Test {
 protected:
  // Args is read by a shell, so file names have to go through ShellQuoted first. Both streams are
  // overwritten on every call; a test that compares two runs must copy the first output.
  int Run(const std::string& Args) {
    korvane::test::TProgramRun run = korvane::test::RunKorvane(Dir.Path(), Args);
    Stdout = std::move(run.Stdout);
    Stderr = std::move(run.Stderr);
    return run.ExitCode;
  }

  TempDir Dir;
  std::string Stdout;
  std::string Stderr;
};

TEST_F(KorvaneCheck, ReportsOrderNamesThatFindNothingDuplicatesAndOtherModules) {
  // The same section is expected in both orders, so a reference to ShopData must resolve even when
  // Main.dfm is read before Shop.dfm.
  for (const std::string files : {"Main.dfm Shop.dfm", "Shop.dfm Main.dfm"}) {
    std::string args = "check";
    std::istringstream names(files);
    for (std::string f; names >> f;)
      args += " " + ShellQuoted(kFixtures / f);
    // Stops here on a wrong status, since without a report the comparisons below would only add
    // noise.
    ASSERT_EQ(Run(args), 1) << files << Stderr;
    const std::string main = SectionOf(Stdout, "MainForm.Opener");
    // The whole section is compared, so order, spacing and headings all count. The name column is
    // as wide as its longest entry, ShopData.tblCustomer with 20 letters, plus two spaces. The
    // total is 3 entries that name nothing, 1 data set listed twice and 1 of another module: 5.
    EXPECT_EQ(main, "MainForm.Opener (" + (kFixtures / "Main.dfm").string() +
                        ")\n"
                        "  opening order:\n"
                        "    #  Name                  Kind    Database\n"
                        "    1  tblLocal              TTable  ShopDB\n"
                        "    2  ShopData.tblCustomer  TTable  ShopDB\n"
                        "    3  Table9                -       -\n"
                        "    4  tblLocal              TTable  ShopDB\n"
                        "    5  Elsewhere.tblParts    -       -\n"
                        "    6  (none)                -       -\n"
                        "  entries that name nothing:\n"
                        "    entry 3 names Table9: MainForm has no component Table9\n"
                        "    entry 5 names Elsewhere.tblParts: no module Elsewhere was read\n"
                        "    entry 6 names no data set\n"
                        "  data sets listed twice:\n"
                        "    tblLocal: entries 1 and 4\n"
                        "  data sets of another module:\n"
                        "    entry 2: ShopData.tblCustomer (" +
                        (kFixtures / "Shop.dfm").string() +
                        ")\n"
                        "  5 findings\n")
        << files << "\n"
        << Stdout;
    // Looks inside the second opener's section alone; the line breaks on both sides make it a line
    // of its own.
    EXPECT_NE(SectionOf(Stdout, "ShopData.VYXKorvane1").find("\n  nothing found\n"),
              std::string::npos)
        << Stdout;
    EXPECT_NE(Stdout.find("checked 2 openers in 2 files: 5 findings\n"), std::string::npos);
    // Findings belong to the report on standard output; standard error stays empty even though the
    // exit status is 1.
    EXPECT_EQ(Stderr, "");
  }
}

TEST_F(KorvaneCheck, ComponentMissingFromALoadedModuleIsNamed) {
  const std::string file = Dir.WriteFile("Refs.dfm", R"(object Refs: TDataModule
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = ShopData.tblNothing
      end>
  end
end
)");
  // Shop.dfm is read too, so the module part of the reference resolves and only the component is
  // missing. The message must therefore blame ShopData, not say that no such module was read.
  EXPECT_EQ(Run("check " + ShellQuoted(file) + " " + ShellQuoted(kFixtures / "Shop.dfm")), 1);
  EXPECT_NE(Stdout.find("entry 1 names ShopData.tblNothing: ShopData has no component tblNothing"),
            std::string::npos)
      << Stdout;
}

TEST_F(KorvaneCheck, OpensNothingEvenWhereTheFileStoresOpenStates) {
  // Opening these would fail: the database and the table file are missing.
  const fs::path text = kFixtures / "StoredOpen.dfm";
  // The same form in binary, so that the stored open states are met by both the text reader and
  // the binary one.
  const std::string binary = Dir.WriteFile(
      "StoredOpen.bin",
      korvane::ObjectTextToBinary(ReadFile(text), korvane::TTextReadOptions{text.string(), {}}));
  for (const std::string& file : {text.string(), binary}) {
    // Status 0: a database that is missing on disk is not a finding, as the check looks only at
    // what the form files say.
    EXPECT_EQ(Run("check " + ShellQuoted(file)), 0) << file << "\n" << Stderr;
    EXPECT_NE(Stdout.find("    1  tblStored  TTable  no-such-folder/missing.sqlite\n"),
              std::string::npos)
        << Stdout;
    EXPECT_NE(Stdout.find("checked 1 opener in 1 file: nothing found\n"), std::string::npos);
    // An attempt to open the database could leave its folder behind in the folder the program runs
    // in.
    EXPECT_FALSE(fs::exists(Dir.Path() / "no-such-folder"));
  }
}

TEST_F(KorvaneCheck, ErrorsPointIntoTheFileAsWritten) {
  // The stored open state is read as closed; what follows it on its line
  // keeps its column in the file. A second component of one name is refused
  // at its name.
  const std::string text = Dir.WriteFile("Stored.dfm", R"(object Stored: TDataModule
  object tblStored: TTable
    Active = True  TableNme = 'customer'
  end
  object tblStored: TTable
  end
end
)");
  // The stream is kept in memory as well as written, because the expected byte position is
  // computed from it below.
  const std::string stream = korvane::ObjectTextToBinary(ReadFile(text), {"Stored.bin", {}});
  const std::string binary = Dir.WriteFile("Stored.bin", stream);
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  const std::string duplicate =
      "Error reading tblStored: A component named tblStored already exists\n";
  const Case cases[] = {
      {"text", "check " + ShellQuoted(text), text + ":5:10: " + duplicate},
      {"binary", "check " + ShellQuoted(binary),
       binary + ": byte " + std::to_string(stream.rfind("\x09tblStored")) + ": " + duplicate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.name;
    // Compared in full, so a second message or a warning about anything else in the file would
    // fail the test.
    EXPECT_EQ(Stderr, "korvane check: " + c.message) << c.name;
  }
}

TEST_F(KorvaneCheck, DataSetsOfClassesNotHereAreListedNotCounted) {
  // A reference to a component of the wrong class is a finding; one to a
  // data set of a class the program lacks is listed with its reason.
  const std::string refs = Dir.WriteFile("Refs.dfm", R"(object Refs: TDataModule
  object qryAdo: TADOQuery
    SQL.Strings = (
      'select 1')
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = ShopData.VYXKorvane1
      end
      item
        TableToOpen = qryAdo
      end>
  end
end
)");
  // Only entry 1 makes this 1; entry 2 alone would leave the status at 0.
  EXPECT_EQ(Run("check " + ShellQuoted(refs) + " " + ShellQuoted(kFixtures / "Shop.dfm")), 1)
      << Stderr;
  // The padding comes from the other row: its name, ShopData.VYXKorvane1, has 20 letters and its
  // class, TVYXKorvane, has 11, each followed by two spaces.
  EXPECT_NE(Stdout.find("    2  qryAdo                TADOQuery    -\n"), std::string::npos)
      << Stdout;
  EXPECT_NE(Stdout.find("entry 1 names ShopData.VYXKorvane1, a TVYXKorvane, not a data set"),
            std::string::npos)
      << Stdout;
  // The heading's end and the entry are matched together, which proves that entry 2 stands under
  // the uncounted heading and not among the findings.
  EXPECT_NE(Stdout.find("(not counted):\n    entry 2: qryAdo: class TADOQuery is not available "
                        "here\n"),
            std::string::npos)
      << Stdout;
  // Two entries are remarked on but one is counted, which also calls for the singular "finding".
  EXPECT_NE(Stdout.find("  1 finding\n"), std::string::npos) << Stdout;
}

TEST_F(KorvaneCheck, EncodingNamesTheCodePageOfAnOlderTextFile) {
  // Written in GBK: the database's name is two Chinese characters.
  const std::string legacy = Dir.WriteFile("Legacy.dfm", R"(object Legacy: TDataModule
  object tblOrders: TTable
    DatabaseName = ')"
                                                         "\xB6\xA9\xB5\xA5"
                                                         R"(.sqlite'
    TableName = 'orders'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblOrders
      end>
  end
end
)");
  EXPECT_EQ(Run("check --encoding GBK " + ShellQuoted(legacy)), 0) << Stderr;
  // The report is in UTF-8 whatever the input was: two GBK characters of two bytes each come out
  // as two of three bytes each.
  EXPECT_NE(Stdout.find("    1  tblOrders  TTable  \xE8\xAE\xA2\xE5\x8D\x95.sqlite\n"),
            std::string::npos)
      << Stdout;
  EXPECT_EQ(Run("check " + ShellQuoted(legacy)), 2);
  EXPECT_NE(Stderr.find(legacy + ":3:21: invalid UTF-8 byte 0xB6"), std::string::npos) << Stderr;
  EXPECT_NE(Stderr.find("--encoding"), std::string::npos) << Stderr;
}

TEST_F(KorvaneCheck, BadFilesAndBadUsageExitWithTwo) {
  // The fault is on the third line, where the equals sign after TableName is missing.
  const std::string bad =
      Dir.WriteFile("bad.dfm", "object M: TDataModule\n  object T: TTable\n    TableName 'x'\n");
  // A valid stream whose second component is cut short inside its name.
  std::string stream = korvane::ObjectTextToBinary(ReadFile(kFixtures / "StoredOpen.dfm"),
                                                   korvane::TTextReadOptions{"StoredOpen.dfm", {}});
  // find gives the start of the name, so + 3 keeps just "tbl" while the length byte before it
  // still promises 9 letters.
  const std::string cut = Dir.WriteFile("cut.bin", stream.substr(0, stream.find("tblStored") + 3));
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  // Each message is only a fragment: the file with the start of a position, or the option at
  // fault. The rest of the wording may change without breaking the test.
  const Case cases[] = {
      {"no form file", "check", "FORM is required"},
      {"text syntax error", "check " + ShellQuoted(bad), bad + ":"},
      {"binary cut short", "check " + ShellQuoted(cut), cut + ": byte "},
      {"unknown option", "check --bogus " + ShellQuoted(bad), "--bogus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.name;
    EXPECT_NE(Stderr.find(c.message), std::string::npos) << c.name << "\n" << Stderr;
    // A run that fails must not leave part of a report on standard output.
    EXPECT_EQ(Stdout, "") << c.name;
  }
}

TEST_F(KorvaneCheck, OpenAndCheckBothRefuseTwoModulesOfOneNameNamingBothFiles) {
  // Names are compared without regard to case, as references resolve them.
  const std::string module =
      "object DataModule1: TDataModule\n  object tblX: TTable\n    TableName = 'x'\n  end\nend\n";
  const std::string first = Dir.WriteFile("first.dfm", module);
  std::string binary = korvane::ObjectTextToBinary("object DATAMODULE1: TDataModule\nend\n",
                                                   korvane::TTextReadOptions{"second.dfm", {}});
  // Binary content under a .dfm name: the module name in the message below can only come from
  // reading the stream, so the format is told by content, not by extension.
  const std::string second = Dir.WriteFile("second.dfm", binary);
  for (const std::string command : {"check", "open"}) {
    // The files are read in the order given, so the second one is refused and the first is named
    // as the place where the name was already used.
    EXPECT_EQ(Run(command + " " + ShellQuoted(first) + " " + ShellQuoted(second)), 2) << command;
    EXPECT_EQ(Stderr, "korvane " + command + ": " + second +
                          ": a module named DATAMODULE1 is also read from " + first +
                          "; the modules of one run need names of their own\n")
        << command;
    EXPECT_EQ(Stdout, "") << command;
  }
}

// What the machine-readable reports hold: the same findings as the text,
// each with its file, place, rule and message.

// Parses a report, which must be ASCII whatever the files held.
json ParseReport(const std::string& Output) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the test for less than
  // 0x80; the cast prevents that.
  for (const char c : Output)
    EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << "not ASCII: " << Output;
  // Output that is not valid JSON makes parse throw, which the framework reports as a failure of
  // the calling test.
  return json::parse(Output);
}

class KorvaneCheckFormats : public KorvaneCheck {
 protected:
  // Builds the argument string for Run, with every file name quoted for the shell and in the order
  // given, which the order of files and openers in the report follows.
  std::string Args(const std::string& Format, const std::vector<std::string>& Files) {
    std::string args = "check --format " + Format;
    for (const std::string& f : Files)
      args += " " + ShellQuoted(f);
    return args;
  }

  // Kept as strings because the reports must give a file name exactly as it was passed on the
  // command line.
  const std::string Main = (kFixtures / "Main.dfm").string();
  const std::string Shop = (kFixtures / "Shop.dfm").string();
};

TEST_F(KorvaneCheckFormats, JsonListsEveryFindingWithItsRuleAndPlace) {
  ASSERT_EQ(Run(Args("json", {Main, Shop})), 1) << Stderr;
  EXPECT_EQ(Stderr, "");
  const json report = ParseReport(Stdout);
  struct Expected {
    const char* rule;
    int entry;
    int line, column;  // in Main.dfm: the stored name, or the item that stores none
    std::string message;
  };
  // Findings are grouped by rule in the order of the text report, not sorted by entry. A repeated
  // data set is placed at its second mention, entry 4, not at entry 1. Column 23 is where a value
  // starts after eight spaces and "TableToOpen = ", 8 + 14 + 1; entry 6 has no value, so its place
  // is the item itself.
  const Expected expected[] = {
      {"unresolved-entry", 3, 16, 23, "entry 3 names Table9: MainForm has no component Table9"},
      {"unresolved-entry", 5, 22, 23,
       "entry 5 names Elsewhere.tblParts: no module Elsewhere was read"},
      {"empty-entry", 6, 24, 7, "entry 6 names no data set"},
      {"duplicate-data-set", 4, 19, 23, "tblLocal: entries 1 and 4"},
      {"foreign-data-set", 2, 13, 23, "entry 2: ShopData.tblCustomer (" + Shop + ")"},
  };
  const json& findings = report.at("findings");
  // Must stop the test on a mismatch, because indexing a const JSON array past its end below is
  // undefined.
  ASSERT_EQ(findings.size(), std::size(expected)) << Stdout;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const json& f = findings[i];
    EXPECT_EQ(f.at("file"), Main) << e.rule;
    EXPECT_EQ(f.at("rule"), e.rule);
    EXPECT_EQ(f.at("entry"), e.entry) << e.rule;
    EXPECT_EQ(f.at("line"), e.line) << e.rule;
    EXPECT_EQ(f.at("column"), e.column) << e.rule;
    // A place in a text file is a line and a column; the offset is present but null, so the keys
    // are the same for binary files.
    EXPECT_TRUE(f.at("offset").is_null()) << e.rule;
    EXPECT_EQ(f.at("message"), e.message);
    EXPECT_EQ(f.at("opener"), "MainForm.Opener");
  }
  // A braced list of plain strings becomes a JSON array, while a list of pairs that each start
  // with a string, as in the next check, becomes an object.
  EXPECT_EQ(report.at("files"), json({Main, Shop}));
  EXPECT_EQ(report.at("summary"), json({{"files", 2}, {"openers", 2}, {"findings", 5}}));
  const json& openers = report.at("openers");
  ASSERT_EQ(openers.size(), 2u);
  EXPECT_EQ(openers[1].at("opener"), "ShopData.VYXKorvane1");
  EXPECT_EQ(openers[1].at("findings"), 0);
  // Index 2 is entry 3, as entries count from 1. What the text table shows as "-" is null here, so
  // it can't be mistaken for a name.
  EXPECT_EQ(openers[0].at("order")[2],
            json({{"entry", 3}, {"name", "Table9"}, {"kind", nullptr}, {"database", nullptr}}));
  EXPECT_EQ(openers[0].at("order")[1], json({{"entry", 2},
                                             {"name", "ShopData.tblCustomer"},
                                             {"kind", "TTable"},
                                             {"database", "ShopDB"}}));

  // Nothing found: an empty list, and the exit status says so too.
  EXPECT_EQ(Run(Args("json", {Shop})), 0) << Stderr;
  EXPECT_EQ(ParseReport(Stdout).at("findings"), json::array());
  // Text is the default.
  ASSERT_EQ(Run(Args("text", {Main, Shop})), 1);
  // Copied because the next Run overwrites Stdout.
  const std::string text = Stdout;
  Run("check " + ShellQuoted(Main) + " " + ShellQuoted(Shop));
  EXPECT_EQ(Stdout, text);
}

TEST_F(KorvaneCheckFormats, SarifHasTheShapeOfVersion210) {
  // One file named relative to the folder it runs in, one absolute.
  fs::copy_file(Main, Dir.Path() / "Main.dfm");
  ASSERT_EQ(Run(Args("sarif", {"Main.dfm", Shop})), 1) << Stderr;
  const json sarif = ParseReport(Stdout);
  EXPECT_EQ(sarif.at("version"), "2.1.0");
  EXPECT_NE(sarif.at("$schema").get<std::string>().find("sarif-schema-2.1.0.json"),
            std::string::npos);
  ASSERT_EQ(sarif.at("runs").size(), 1u);
  const json& run = sarif.at("runs")[0];
  EXPECT_EQ(run.at("tool").at("driver").at("name"), "korvane");
  const json& rules = run.at("tool").at("driver").at("rules");
  std::set<std::string> ids;
  for (const json& rule : rules) {
    // insert reports false for an id already in the set, so this fails on a rule that is listed
    // twice.
    EXPECT_TRUE(ids.insert(rule.at("id").get<std::string>()).second) << rule;
    EXPECT_FALSE(rule.at("shortDescription").at("text").get<std::string>().empty()) << rule;
  }
  EXPECT_EQ(ids, (std::set<std::string>{"unresolved-entry", "empty-entry", "duplicate-data-set",
                                        "foreign-data-set"}));
  // The path is made canonical because a temporary folder may be reached through a link. The
  // closing slash matters: a relative URI is resolved against its base by replacing what follows
  // the last slash.
  EXPECT_EQ(run.at("originalUriBaseIds").at("SRCROOT").at("uri"),
            korvane::host::FileUri(fs::canonical(Dir.Path()).string() + "/"));
  const json& results = run.at("results");
  ASSERT_EQ(results.size(), 5u);
  for (const json& r : results) {
    const std::string id = r.at("ruleId");
    EXPECT_TRUE(ids.contains(id)) << r;
    // A result names its rule twice, by id and by position in the rules list, and the two must
    // agree.
    EXPECT_EQ(rules[r.at("ruleIndex").get<std::size_t>()].at("id"), id);
    // rfind with position 0 can match only at the start, so the text must begin with the opener's
    // name.
    EXPECT_EQ(r.at("message").at("text").get<std::string>().rfind("MainForm.Opener: ", 0), 0u) << r;
    const json& physical = r.at("locations").at(0).at("physicalLocation");
    // Even the finding about ShopData.tblCustomer is located in Main.dfm, where the entry is
    // stored; Shop.dfm appears only in its message.
    EXPECT_EQ(physical.at("artifactLocation"),
              json({{"uri", "Main.dfm"}, {"uriBaseId", "SRCROOT"}}));
    EXPECT_GE(physical.at("region").at("startLine"), 1) << r;
    EXPECT_GE(physical.at("region").at("startColumn"), 1) << r;
  }
  EXPECT_EQ(results[0].at("locations")[0].at("physicalLocation").at("region"),
            json({{"startLine", 16}, {"startColumn", 23}}));

  // An absolute name is a file: URI of its own.
  ASSERT_EQ(Run(Args("sarif", {Main, Shop})), 1);
  // The whole object is compared, so an absolute name must come without a uriBaseId.
  EXPECT_EQ(
      ParseReport(
          Stdout)["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"],
      json({{"uri", korvane::host::FileUri(Main)}}));
}

TEST_F(KorvaneCheckFormats, BinaryFileFindingsHaveAByteOffsetInsteadOfALine) {
  const std::string stream = korvane::ObjectTextToBinary(ReadFile(Main), {Main, {}});
  // The second round puts a resource header before the same stream, which moves every stored value
  // further into the file.
  for (const bool header : {false, true}) {
    const std::string bytes = header ? korvane::WithResourceHeader(stream) : stream;
    const std::string binary = Dir.WriteFile("Main.bin", bytes);
    ASSERT_EQ(Run(Args("json", {binary, Shop})), 1) << Stderr;
    const json report = ParseReport(Stdout);
    const json& first = report.at("findings").at(0);
    EXPECT_TRUE(first.at("line").is_null());
    EXPECT_TRUE(first.at("column").is_null());
    // The offset counts from the file's first byte and finds the stored name.
    const std::size_t offset = first.at("offset");
    // The offset is that of the stored value, not of its first letter: one byte, then the length
    // 6, then the six letters of Table9, 8 bytes in all. An offset that left out the header would
    // miss it in the second round.
    EXPECT_EQ(bytes.substr(offset, 8), std::string("\x07\x06Table9", 8)) << header;

    // Without a line the SARIF region is the byte.
    ASSERT_EQ(Run(Args("sarif", {binary, Shop})), 1);
    const json sarif = ParseReport(Stdout);
    const json& physical = sarif["runs"][0]["results"][0]["locations"][0]["physicalLocation"];
    // Equality with a single key also shows that no startLine or startColumn is written.
    EXPECT_EQ(physical.at("region"), json({{"byteOffset", offset}}));
    EXPECT_EQ(physical.at("artifactLocation").at("uri"), korvane::host::FileUri(binary));
  }
}

TEST_F(KorvaneCheckFormats, EveryStringIsEscapedWhateverTheFileHolds) {
  // A control character in a stored value, and a file name in an 8-bit code
  // page (e9 is "e" with an acute accent in Latin-1) with a line break in it.
  const std::string name = "caf\xE9\nmenu.dfm";
  // tblMenu is listed twice on purpose: it yields one finding, and with it a place where the file
  // name has to appear.
  const std::string file = Dir.WriteFile(name, R"(object Menu: TDataModule
  object tblMenu: TTable
    DatabaseName = 'a'#27'[31mb'
    TableName = 'menu'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblMenu
      end
      item
        TableToOpen = tblMenu
      end>
  end
end
)");
  ASSERT_EQ(Run(Args("json", {file})), 1) << Stderr;
  const json report = ParseReport(Stdout);
  // The #27 of the form becomes byte 0x1b, and parsing the report gives the same byte back, so
  // escaping lost nothing.
  EXPECT_EQ(report["openers"][0]["order"][0]["database"], "a\x1b[31mb");
  // The byte E9 followed by a line break is not valid UTF-8, so JSON shows U+FFFD in its place;
  // the line break is kept.
  const std::string shown = (Dir.Path() / "caf\uFFFD\nmenu.dfm").string();
  EXPECT_EQ(report["findings"][0]["file"], shown);
  EXPECT_EQ(report["files"][0], shown);
  EXPECT_EQ(report["findings"][0]["rule"], "duplicate-data-set");

  ASSERT_EQ(Run(Args("sarif", {file})), 1);
  const std::string uri = ParseReport(Stdout)["runs"][0]["results"][0]["locations"][0]
                                             ["physicalLocation"]["artifactLocation"]["uri"];
  // The URI encodes the name byte by byte, so E9 survives here as %E9 and the line break as %0A.
  // Only the end is compared because the temporary folder's path varies.
  EXPECT_TRUE(uri.ends_with("/caf%E9%0Amenu.dfm")) << uri;
}

TEST(CheckReportFormats, AFindingWithoutAPlaceStillNamesItsFile) {
  korvane::host::TCheckReport report;
  report.Files = {"Lost.dfm"};
  // Built by hand: one entry with empty texts and one finding for it, whose last member, the
  // place, is left empty.
  report.Openers.push_back(
      {"Lost.VYXKorvane1",
       "Lost.dfm",
       {{1, "", "", ""}},
       {{&korvane::host::EmptyEntryRule, "entry 1 names no data set", 1, {}}}});
  std::ostringstream jsonOut, sarifOut;
  korvane::host::PrintCheckReport(report, korvane::host::TCheckFormat::Json, jsonOut);
  korvane::host::PrintCheckReport(report, korvane::host::TCheckFormat::Sarif, sarifOut);
  const json finding = ParseReport(jsonOut.str()).at("findings").at(0);
  // at throws on a missing key, so the three keys must be present and null, not left out.
  for (const char* key : {"line", "column", "offset"})
    EXPECT_TRUE(finding.at(key).is_null()) << key;
  EXPECT_EQ(finding.at("file"), "Lost.dfm");
  const json sarif = ParseReport(sarifOut.str());
  // There is no region at all, but the file is still named relative to SRCROOT, although no
  // Lost.dfm exists on disk.
  EXPECT_EQ(sarif["runs"][0]["results"][0]["locations"][0],
            json({{"physicalLocation",
                   {{"artifactLocation", {{"uri", "Lost.dfm"}, {"uriBaseId", "SRCROOT"}}}}}}));
}

TEST(CheckFileUri, NamesTheFileExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"Main.dfm", "Main.dfm"},
      {"forms/Main Form.dfm", "forms/Main%20Form.dfm"},
      {"a:b#c?d%e.dfm", "a%3Ab%23c%3Fd%25e.dfm"},  // no scheme, fragment or query
      {"../x-y_z~.dfm", "../x-y_z~.dfm"},
      {"/srv/\xE8\xAE\xA2.dfm", "file:///srv/%E8%AE%A2.dfm"},
  };
  for (const auto& [name, uri] : cases)
    EXPECT_EQ(korvane::host::FileUri(name), uri) << name;
}

TEST_F(KorvaneCheckFormats, BadFormatAndBadFilesWriteNoReport) {
  EXPECT_EQ(Run(Args("xml", {Main})), 2);
  EXPECT_NE(Stderr.find("xml"), std::string::npos) << Stderr;
  EXPECT_EQ(Stdout, "");
  const std::string bad = Dir.WriteFile("bad.dfm", "object M: TDataModule\n  Left 1\n");
  EXPECT_EQ(Run(Args("sarif", {bad})), 2);
  EXPECT_NE(Stderr.find(bad + ":2:"), std::string::npos) << Stderr;
  // Errors stay plain text on standard error even when SARIF is asked for, so a program that reads
  // standard output gets no broken document.
  EXPECT_EQ(Stdout, "");
}

}  // namespace
