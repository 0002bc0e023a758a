// korvane tables: an opener's opening order shown and edited from the
// command line through the Tables To Open dialog, saved in the file's form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;

namespace {

// The tests of this file only read the example form: they edit copies of it under a temporary
// directory.
const fs::path kOrders = fs::path(KORVANE_SOURCE_DIR) / "examples" / "Orders.dfm";

// The text without its Tables = <...> block.
std::string WithoutTables(const std::string& Text) {
  // The four blanks are the indentation of a property of a component directly under the root, as
  // the openers written out below are. A text without the block comes back whole.
  const std::size_t at = Text.find("    Tables = <");
  if (at == std::string::npos)
    return Text;
  // The search starts at the header, so an empty "Tables = <>" line is cut out as well as a block
  // of items that ends in "end>". The + 2 drops the ">" and its line break. The block must be
  // closed by a ">" at the end of a line.
  const std::size_t end = Text.find(">\n", at);
  return Text.substr(0, at) + Text.substr(end + 2);
}

// Gives each test its own directory with a copy of the example form, so that no test sees the
// edits of another. Run and Tables start the program and leave its output in Stdout and Stderr for
// the checks that follow.
class KorvaneTables : public testing::Test {
 protected:
  KorvaneTables() : Form(Dir.WriteFile("Orders.dfm", ReadFile(kOrders))) {}

  // Returns the exit status and replaces both outputs, so Stdout and Stderr tell of the last run
  // only: they must be checked before the next one.
  int Run(const std::string& Args) {
    korvane::test::TProgramRun run = korvane::test::RunKorvane(Dir.Path(), Args);
    Stdout = std::move(run.Stdout);
    Stderr = std::move(run.Stderr);
    return run.ExitCode;
  }
  // Only the file name is quoted. Args goes into the command line as it stands, so one string can
  // hold several names and options, and the refusal cases can have the shell put in control
  // characters with printf.
  int Tables(const std::string& File, const std::string& Args) {
    return Run("tables " + ShellQuoted(File) + " " + Args);
  }

  // Declared before Form, as members are initialised in this order and Form's initialiser writes
  // into Dir.
  TempDir Dir;
  std::string Form;
  std::string Stdout;
  std::string Stderr;
};

TEST_F(KorvaneTables, SetWritesTheOrderAndChangesNothingElse) {
  ASSERT_EQ(Tables(Form, "list"), 0) << Stderr;
  EXPECT_EQ(Stdout, "tblCustomer\ntblParts\ntblVendors\ntblOrders\ntblItems\nqryBigOrders\n");

  ASSERT_EQ(Tables(Form, "set tblOrders tblItems tblCustomer"), 0) << Stderr;
  EXPECT_EQ(Stdout, "tblOrders\ntblItems\ntblCustomer\n");
  const std::string saved = ReadFile(Form);
  EXPECT_NE(saved.find("    Tables = <\n"
                       "      item\n"
                       "        TableToOpen = tblOrders\n"
                       "      end\n"
                       "      item\n"
                       "        TableToOpen = tblItems\n"
                       "      end\n"
                       "      item\n"
                       "        TableToOpen = tblCustomer\n"
                       "      end>\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(WithoutTables(saved), WithoutTables(ReadFile(kOrders)));
  // With no action at all the command prints the order, as list does.
  ASSERT_EQ(Tables(Form, ""), 0);
  EXPECT_EQ(Stdout, "tblOrders\ntblItems\ntblCustomer\n");
}

TEST_F(KorvaneTables, EachActionGoesThroughTheDialog) {
  struct Step {
    std::string args;
    std::string order;
  };
  // The steps run on one file, each from the order that the step before it saved. TBLORDERS finds
  // tblOrders and is listed in the component's own spelling. "move tblOrders up 2" takes it from
  // place 3 to 1, counted from 0; "down 5" on the last entry leaves it last. With --sorted on, the
  // added qryBigOrders comes first by name, not at the end. A set without names empties the order.
  const Step steps[] = {
      {"set tblParts tblVendors", "tblParts\ntblVendors\n"},
      {"add tblItems TBLORDERS", "tblParts\ntblVendors\ntblItems\ntblOrders\n"},
      {"move tblOrders up 2", "tblParts\ntblOrders\ntblVendors\ntblItems\n"},
      {"move tblParts down", "tblOrders\ntblParts\ntblVendors\ntblItems\n"},
      {"move tblItems down 5", "tblOrders\ntblParts\ntblVendors\ntblItems\n"},
      {"remove tblParts tblItems", "tblOrders\ntblVendors\n"},
      {"--sorted on add qryBigOrders", "qryBigOrders\ntblOrders\ntblVendors\n"},
      {"--opener VYXKorvane1 set", ""},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(Tables(Form, s.args), 0) << s.args << "\n" << Stderr;
    EXPECT_EQ(Stdout, s.order) << s.args;
    ASSERT_EQ(Tables(Form, "list"), 0);
    EXPECT_EQ(Stdout, s.order) << s.args << ": the saved file";
  }
}

TEST_F(KorvaneTables, RemoveTakesEveryEntryOfEachNameWhateverItsCase) {
  // tblA stands at places 0 and 2 and tblC at 3 and 4, so entries apart and entries side by side
  // must both go. Taking out place 3 moves the other tblC into it, where a loop that went straight
  // on to 4 would pass it over.
  const std::string form = Dir.WriteFile("Twice.dfm", R"(object Twice: TDataModule
  object tblA: TTable
  end
  object tblB: TTable
  end
  object tblC: TTable
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = tblA
      end
      item
        TableToOpen = tblB
      end
      item
        TableToOpen = tblA
      end
      item
        TableToOpen = tblC
      end
      item
        TableToOpen = tblC
      end>
  end
end
)");
  ASSERT_EQ(Tables(form, "remove TBLA tblc"), 0) << Stderr;
  EXPECT_EQ(Stdout, "tblB\n");
  ASSERT_EQ(Tables(form, "list"), 0);
  EXPECT_EQ(Stdout, "tblB\n");
}

TEST_F(KorvaneTables, ABinaryFileStaysBinary) {
  const std::string binary = Dir.WriteFile(
      "Orders.bin", korvane::ObjectTextToBinary(ReadFile(kOrders), {"Orders.dfm", {}}));
  ASSERT_EQ(Tables(binary, "set tblItems tblParts"), 0) << Stderr;
  const std::string saved = ReadFile(binary);
  EXPECT_EQ(korvane::DetectFormFormat(saved), korvane::TFormFormat::Binary);
  EXPECT_EQ(WithoutTables(korvane::ObjectBinaryToText(saved, binary)),
            WithoutTables(ReadFile(kOrders)));
  ASSERT_EQ(Tables(binary, "list"), 0);
  EXPECT_EQ(Stdout, "tblItems\ntblParts\n");
}

TEST_F(KorvaneTables, ATextFileInACodePageIsReadWithEncoding) {
  // "shalom" in code page 1255.
  const std::string form = Dir.WriteFile("Hebrew.dfm",
                                         "object Hebrew: TDataModule\n"
                                         "  object tblA: TTable\n"
                                         "    TableName = '\xF9\xEC\xE5\xED'\n"
                                         "  end\n"
                                         "  object tblB: TTable\n"
                                         "  end\n"
                                         "  object VYXKorvane1: TVYXKorvane\n"
                                         "  end\n"
                                         "end\n");
  // The quoted value is the bytes F9 EC E5 ED, which are not valid UTF-8. A run without the option
  // must refuse and name --encoding; the original kept here shows that nothing was written.
  const std::string original = ReadFile(form);
  EXPECT_EQ(Tables(form, "set tblB tblA"), 2);
  EXPECT_NE(Stderr.find("--encoding"), std::string::npos) << Stderr;
  EXPECT_EQ(ReadFile(form), original);

  ASSERT_EQ(Tables(form, "--encoding CP1255 set tblB tblA"), 0) << Stderr;
  EXPECT_EQ(Stdout, "tblB\ntblA\n");
  // Only the opener's lines change: the others keep their code page.
  const std::string saved = ReadFile(form);
  // The four letters must still be one byte each. In UTF-8 they take two each, so a save that
  // converted the whole file would fail here.
  EXPECT_NE(saved.find("    TableName = '\xF9\xEC\xE5\xED'\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("        TableToOpen = tblA\n"), std::string::npos) << saved;
  ASSERT_EQ(Tables(form, "--encoding CP1255 list"), 0) << Stderr;
  EXPECT_EQ(Stdout, "tblB\ntblA\n");
}

TEST_F(KorvaneTables, RefusalsExitWithTwoAndLeaveTheFileAlone) {
  const std::string two = Dir.WriteFile("Two.dfm", R"(object Two: TDataModule
  object tblA: TTable
    TableName = 'a'
  end
  object First: TVYXKorvane
  end
  object Second: TVYXKorvane
  end
end
)");
  const std::string dangling = Dir.WriteFile("Dangling.dfm", R"(object Dangling: TDataModule
  object tblA: TTable
    TableName = 'a'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = Other.tblB
      end>
  end
end
)");
  // Control characters of a file name or of an argument are shown escaped.
  const std::string escaped = Dir.WriteFile("E\x1b]0;x\x07.dfm", "object E: TDataModule\nend\n");
  // The file on disk has the real bytes 1B and 07 in its name; the message must show each as four
  // plain characters, \x1b and \x07.
  const std::string shownEscaped = (Dir.Path() / "E\\x1b]0;x\\x07.dfm").string();
  struct Case {
    const char* name;
    std::string file;
    std::string args;
    std::string message;
  };
  // Each message is the whole text after "korvane tables: ". A refusal about a form starts with
  // its path; one about the action or its count does not. The shell expands the printf arguments
  // into real control characters, octal 033 being the 1b of the expected text.
  const Case cases[] = {
      {"no such data set", Form, "set tblCustomer tblNothing",
       Form + ": tblNothing is not a data set of OrdersData"},
      {"a database is no data set", Form, "add dbOrders",
       Form + ": dbOrders is not a data set of OrdersData"},
      {"already listed", Form, "add tblParts",
       Form + ": tblParts is already in the opening order of VYXKorvane1"},
      {"named twice", Form, "set tblParts tblParts", Form + ": tblParts is named twice"},
      {"moving one not listed", two, "--opener First move tblA up",
       two + ": tblA is not in the opening order of First"},
      {"moving in a sorted order", Form, "--sorted on move tblParts up",
       Form + ": the opening order of VYXKorvane1 is sorted; it cannot be moved"},
      {"second opener", two, "add tblA",
       two + " holds 2 openers (First, Second): name one with --opener"},
      {"no such opener", two, "--opener Third add tblA", two + " holds no TVYXKorvane named Third"},
      {"a reference that would be lost", dangling, "set tblA",
       dangling + ":8:23: VYXKorvane1.Tables[0].TableToOpen names Other.tblB, which is not in "
                  "the file; saving would drop it"},
      {"bad action", Form, "sort", "unknown action 'sort' (list, set, add, remove or move)"},
      {"bad count", Form, "move tblParts up 0",
       "move: N must be a whole number from 1 on, not '0'"},
      {"a name with control characters", Form, "add \"$(printf 'tbl\\033[31mX\\007')\"",
       Form + ": tbl\\x1b[31mX\\x07 is not a data set of OrdersData"},
      {"an opener with control characters", two, "--opener \"$(printf '\\033[1mZ')\" add tblA",
       two + " holds no TVYXKorvane named \\x1b[1mZ"},
      {"an action with control characters", Form, "\"$(printf 'so\\033rt')\"",
       "unknown action 'so\\x1brt' (list, set, add, remove or move)"},
      {"a file name with control characters", escaped, "list",
       shownEscaped + " holds no TVYXKorvane"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadFile(c.file);
    EXPECT_EQ(Tables(c.file, c.args), 2) << c.name;
    EXPECT_EQ(Stderr, "korvane tables: " + c.message + "\n") << c.name;
    EXPECT_EQ(Stdout, "") << c.name;
    EXPECT_EQ(ReadFile(c.file), before) << c.name;
  }
  EXPECT_EQ(Run("tables " + ShellQuoted(Form) + " --sorted maybe"), 2);
  EXPECT_NE(Stderr.find("--sorted"), std::string::npos) << Stderr;
}

TEST_F(KorvaneTables, AFileThatCannotBeWrittenIsLeftAsItWas) {
  // The output of the run goes through files in Dir: the form stands in a
  // folder of its own.
  const fs::path folder = Dir.Path() / "locked";
  fs::create_directory(folder);
  const std::string form = (folder / "Orders.dfm").string();
  fs::copy_file(kOrders, form);
  // Only the folder loses its write permission; the form keeps its own. That alone must make the
  // save fail.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser passes this check, and the run would then save after all, so there would be
  // nothing to test.
  if (::access(folder.c_str(), W_OK) == 0) {
    fs::permissions(folder, fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that write anyway";
  }
  const int code = Tables(form, "set tblParts");
  // Given back before the checks, so that the folder can be cleaned up whatever they find.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(code, 2);
  EXPECT_NE(Stderr.find("korvane tables: " + form), std::string::npos) << Stderr;
  EXPECT_EQ(Stdout, "");
  EXPECT_EQ(ReadFile(form), ReadFile(kOrders));
}

// What a file system may hold where a form is named: an edit through a
// symbolic link goes into the file it leads to; a read-only file (for the
// superuser too) and a file with a second hard link are refused with exit
// status 2 and left as they were.
TEST_F(KorvaneTables, EditsGoThroughLinksAndLeaveWhatTheyMayNotReplace) {
  fs::create_symlink("Orders.dfm", Dir.Path() / "link.dfm");
  ASSERT_EQ(Tables(Dir / "link.dfm", "move tblItems up"), 0) << Stderr;
  // A save that put a new file at the path it was given would turn the link into a plain file and
  // leave Orders.dfm as it was. The list below therefore reads the target by its own name.
  EXPECT_TRUE(fs::is_symlink(Dir.Path() / "link.dfm"));
  ASSERT_EQ(Tables(Form, "list"), 0);
  EXPECT_EQ(Stdout, "tblCustomer\ntblParts\ntblVendors\ntblItems\ntblOrders\nqryBigOrders\n");

  const std::string readOnly = Dir.WriteFile("ReadOnly.dfm", ReadFile(kOrders));
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  const std::string linked = Dir.WriteFile("Linked.dfm", ReadFile(kOrders));
  // With two names for one file, replacing one of them would part the two: SecondName.dfm would
  // keep the old text.
  fs::create_hard_link(linked, Dir.Path() / "SecondName.dfm");
  for (const std::string& file : {readOnly, linked}) {
    EXPECT_EQ(Tables(file, "remove tblParts"), 2) << file;
    EXPECT_NE(Stderr.find("korvane tables: " + file + ": "), std::string::npos) << Stderr;
    EXPECT_EQ(ReadFile(file), ReadFile(kOrders)) << file;
  }
}

// Entries the dialog cannot show (a data set of a class the program lacks, a
// component that is no data set) survive an edit of the others: each goes
// back after the data set it followed, or the one before that when the edit
// took it out, or at the start.
TEST_F(KorvaneTables, EntriesTheDialogCannotShowKeepTheirNamesAndPlaces) {
  const std::string text = R"(object Mixed: TDataModule
  object tblA: TTable
    TableName = 'a'
  end
  object ADOTable1: TADOTable
    TableName = 'orders'
  end
  object dbMain: TDatabase
    DatabaseName = 'Main'
  end
  object tblB: TTable
    TableName = 'b'
  end
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = ADOTable1
      end
      item
        TableToOpen = tblA
      end
      item
        TableToOpen = dbMain
      end
      item
        TableToOpen = tblB
      end>
  end
end
)";
  // "set tblB tblA" puts tblB first, and dbMain still comes right after tblA. "remove tblA" takes
  // away the entry that dbMain followed, and as no data set stands before that one, dbMain goes to
  // the start, behind ADOTable1. A bare "set" takes out both data sets and leaves the other two
  // entries in their old order.
  const struct {
    const char* args;
    const char* order;
  } cases[] = {
      {"list", "ADOTable1 tblA dbMain tblB"},
      {"set tblB tblA", "ADOTable1 tblB tblA dbMain"},
      {"remove tblA", "ADOTable1 dbMain tblB"},
      {"--sorted on set tblB tblA", "ADOTable1 tblA dbMain tblB"},
      {"move tblB up", "ADOTable1 tblB tblA dbMain"},
      {"set", "ADOTable1 dbMain"},
  };
  for (const auto& c : cases) {
    const std::string form = Dir.WriteFile("Mixed.dfm", text);
    ASSERT_EQ(Tables(form, c.args), 0) << c.args << ": " << Stderr;
    std::string printed = Stdout;
    // The line break after the last name becomes a blank too, hence the blank added to the
    // expected order.
    std::replace(printed.begin(), printed.end(), '\n', ' ');
    EXPECT_EQ(printed, std::string(c.order) + " ") << c.args;
    const std::string saved = ReadFile(form);
    std::string stored;
    for (std::size_t at = saved.find("TableToOpen = "); at != std::string::npos;
         at = saved.find("TableToOpen = ", at + 1)) {
      // 14 is the length of "TableToOpen = "; the name runs from there to the end of the line.
      const std::size_t from = at + 14;
      stored += saved.substr(from, saved.find('\n', from) - from) + " ";
    }
    EXPECT_EQ(stored, std::string(c.order) + " ") << c.args;
    EXPECT_EQ(WithoutTables(saved), WithoutTables(text)) << c.args;
  }
}

#ifdef KORVANE_EXE
// Edits of one file at the same time: each run that exits with 0 has its
// edit in the file, whatever the other did; a run that cannot apply its
// edit says why and exits with 2. Both edits here apply in either order, so
// runs that wait for each other's lock both succeed.
TEST_F(KorvaneTables, EditsAtTheSameTimeNeverLoseOne) {
  // Each round starts from a fresh copy, runs both edits in the background and waits for both
  // before it prints the order. Messages of the edits collect in errors, which is shown when the
  // check fails.
  const std::string script =
      "for i in 1 2 3 4 5 6 7 8; do cp " + ShellQuoted(kOrders) + " c.dfm; " +
      ShellQuoted(KORVANE_EXE) + " tables c.dfm remove tblParts >/dev/null 2>>errors & " +
      ShellQuoted(KORVANE_EXE) + " tables c.dfm remove tblVendors >/dev/null 2>>errors & " +
      "wait; " + ShellQuoted(KORVANE_EXE) + " tables c.dfm | tr '\\n' ' '; echo; done";
  const korvane::test::TProgramRun run =
      korvane::test::RunProgram(Dir.Path(), "/bin/sh", "-c " + ShellQuoted(script));
  // The status is that of the last echo, so this shows only that the shell got through the loop;
  // an edit that was refused shows in the printed order.
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_EQ(run.Stdout, [] {
    std::string eight;
    for (int i = 0; i < 8; ++i)
      eight += "tblCustomer tblOrders tblItems qryBigOrders \n";
    return eight;
  }()) << ReadFile(Dir.Path() / "errors");
}
#endif

}  // namespace
