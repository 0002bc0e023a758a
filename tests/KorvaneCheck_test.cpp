// korvane check: each opener's order and the faults of its list, found by
// reading the form files without opening anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/Commands.h"
#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;

namespace {

const fs::path kFixtures = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "open";

// The part of a report that belongs to one opener: from its heading to the
// next blank line.
std::string SectionOf(const std::string& Report, const std::string& Heading) {
  const std::size_t at = Report.find(Heading + " (");
  if (at == std::string::npos)
    return {};
  const std::size_t end = Report.find("\n\n", at);
  return Report.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

class KorvaneCheck : public testing::Test {
 protected:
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
  for (const std::string files : {"Main.dfm Shop.dfm", "Shop.dfm Main.dfm"}) {
    std::string args = "check";
    std::istringstream names(files);
    for (std::string f; names >> f;)
      args += " " + ShellQuoted(kFixtures / f);
    ASSERT_EQ(Run(args), 1) << files << Stderr;
    const std::string main = SectionOf(Stdout, "MainForm.Opener");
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
    EXPECT_NE(SectionOf(Stdout, "ShopData.VYXKorvane1").find("\n  nothing found\n"),
              std::string::npos)
        << Stdout;
    EXPECT_NE(Stdout.find("checked 2 openers in 2 files: 5 findings\n"), std::string::npos);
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
  EXPECT_EQ(Run("check " + ShellQuoted(file) + " " + ShellQuoted(kFixtures / "Shop.dfm")), 1);
  EXPECT_NE(Stdout.find("entry 1 names ShopData.tblNothing: ShopData has no component tblNothing"),
            std::string::npos)
      << Stdout;
}

TEST_F(KorvaneCheck, OpensNothingEvenWhereTheFileStoresOpenStates) {
  // Opening these would fail: the database and the table file are missing.
  const fs::path text = kFixtures / "StoredOpen.dfm";
  const std::string binary = Dir.WriteFile(
      "StoredOpen.bin",
      korvane::ObjectTextToBinary(ReadFile(text), korvane::TTextReadOptions{text.string(), {}}));
  for (const std::string& file : {text.string(), binary}) {
    EXPECT_EQ(Run("check " + ShellQuoted(file)), 0) << file << "\n" << Stderr;
    EXPECT_NE(Stdout.find("    1  tblStored  TTable  no-such-folder/missing.sqlite\n"),
              std::string::npos)
        << Stdout;
    EXPECT_NE(Stdout.find("checked 1 opener in 1 file: nothing found\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir.Path() / "no-such-folder"));
  }
}

TEST_F(KorvaneCheck, ErrorsPointIntoTheFileAsWritten) {
  // The stored open state is read as closed; what follows it on its line
  // keeps its column in the file.
  const std::string text = Dir.WriteFile("Stored.dfm", R"(object Stored: TDataModule
  object tblStored: TTable
    Active = True  TableNme = 'customer'
  end
end
)");
  const std::string stream = korvane::ObjectTextToBinary(ReadFile(text), {"Stored.bin", {}});
  const std::string binary = Dir.WriteFile("Stored.bin", stream);
  // A reference bound to a module read later, to a component of the wrong class.
  const std::string refs = Dir.WriteFile("Refs.dfm", R"(object Refs: TDataModule
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = ShopData.VYXKorvane1
      end>
  end
end
)");
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"text", "check " + ShellQuoted(text),
       text + ":3:20: Error reading tblStored.TableNme: Property TableNme does not exist\n"},
      {"binary", "check " + ShellQuoted(binary),
       binary + ": byte " + std::to_string(stream.find("\x08TableNme")) +
           ": Error reading tblStored.TableNme: Property TableNme does not exist\n"},
      {"reference across files",
       "check " + ShellQuoted(refs) + " " + ShellQuoted(kFixtures / "Shop.dfm"),
       refs + ":5:23: Error reading VYXKorvane1.Tables[0].TableToOpen: Invalid property value: "
              "ShopData.VYXKorvane1 is a TVYXKorvane, not a TDataSet\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.name;
    EXPECT_EQ(Stderr, "korvane check: " + c.message) << c.name;
  }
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
  EXPECT_NE(Stdout.find("    1  tblOrders  TTable  \xE8\xAE\xA2\xE5\x8D\x95.sqlite\n"),
            std::string::npos)
      << Stdout;
  EXPECT_EQ(Run("check " + ShellQuoted(legacy)), 2);
  EXPECT_NE(Stderr.find(legacy + ":3:21: invalid UTF-8 byte 0xB6"), std::string::npos) << Stderr;
  EXPECT_NE(Stderr.find("--encoding"), std::string::npos) << Stderr;
}

TEST_F(KorvaneCheck, BadFilesAndBadUsageExitWithTwo) {
  const std::string bad =
      Dir.WriteFile("bad.dfm", "object M: TDataModule\n  object T: TTable\n    TableName 'x'\n");
  // A valid stream whose second component is cut short inside its name.
  std::string stream = korvane::ObjectTextToBinary(ReadFile(kFixtures / "StoredOpen.dfm"),
                                                   korvane::TTextReadOptions{"StoredOpen.dfm", {}});
  const std::string cut = Dir.WriteFile("cut.bin", stream.substr(0, stream.find("tblStored") + 3));
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"no form file", "check", "FORM is required"},
      {"text syntax error", "check " + ShellQuoted(bad), bad + ":"},
      {"binary cut short", "check " + ShellQuoted(cut), cut + ": byte "},
      {"unknown option", "check --bogus " + ShellQuoted(bad), "--bogus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.name;
    EXPECT_NE(Stderr.find(c.message), std::string::npos) << c.name << "\n" << Stderr;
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
  const std::string second = Dir.WriteFile("second.dfm", binary);
  for (const std::string command : {"check", "open"}) {
    EXPECT_EQ(Run(command + " " + ShellQuoted(first) + " " + ShellQuoted(second)), 2) << command;
    EXPECT_EQ(Stderr, "korvane " + command + ": " + second +
                          ": a module named DATAMODULE1 is also read from " + first +
                          "; the modules of one run need names of their own\n")
        << command;
    EXPECT_EQ(Stdout, "") << command;
  }
}

}  // namespace
