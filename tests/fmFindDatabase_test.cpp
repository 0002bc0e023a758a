/*
 * Checks which names the Find Database dialog offers, how a choice in one of its three lists
 * becomes DatabaseName, and what the browse item of the Tables To Open dialog does with that name.
 * The first fixture builds the dialog directly and calls its handlers by hand. The second opens it
 * through mniBrowseClick, where a script queued beforehand plays the user. Both fixtures point the
 * process-wide alias file into a temporary folder and take the setting back when they end.
 * Aliases, modules and databases have to exist before the dialog is created, because its lists are
 * filled during construction.
 */
#include "design/fmFindDatabase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "design/fmTablesToOpen.h"
#include "platform/data/DBTables.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestDataSets.h"

using korvane::test::ApplyNotation;
using korvane::test::DialogFixture;
using korvane::test::RecordingScope;
using korvane::test::Shown;
using korvane::test::TempDir;
using korvane::test::TTestDataSet;
using korvane::test::TTestTable;

namespace {

// Joins the rows with single spaces, so three rows come out as "alpha Mid Zeta". A list without
// rows gives an empty string.
std::string Rows(const TListBox* List) {
  std::string out;
  for (int i = 0; i < List->Items()->Count(); ++i)
    out += (out.empty() ? "" : " ") + List->Items()->Strings(i);
  return out;
}

// Module owns the new component, so callers can ignore the returned pointer. Name is the
// component's own name; DatabaseName is the text the dialog lists.
TDatabase* AddDatabase(TComponent* Module, const char* Name, const char* DatabaseName) {
  auto* db = new TDatabase(Module);
  db->SetName(Name);
  db->SetDatabaseName(DatabaseName);
  return db;
}

class FindDatabase : public testing::Test {
 protected:
  FindDatabase() {
    korvane::test::RegisterDesignClasses();
    // The sections are neither sorted nor in one case, which makes the order in the dialog tell
    // something: a plain byte comparison would give Mid Zeta alpha, while the test expects alpha
    // Mid Zeta.
    dir.WriteFile("aliases.ini", "[Zeta]\npath = z.db\n[alpha]\npath = a.db\n[Mid]\npath = m\n");
    korvane::SetAliasFile(dir / "aliases.ini");
  }
  // The destructor body runs before the member dir is destroyed, so the setting stops naming a
  // file in that folder while the folder object still exists.
  ~FindDatabase() override { korvane::SetAliasFile(""); }

  // Without an owner component, the unique_ptr alone frees the dialog. The lists show what existed
  // at this call, so a test must finish its setup first.
  std::unique_ptr<TfrmFindDatabase> Create() {
    return std::unique_ptr<TfrmFindDatabase>(new TfrmFindDatabase(nullptr));
  }

  TempDir dir;
};

TEST_F(FindDatabase, CreationListsSortedAliasesAndEveryDeclaredDatabaseName) {
  // The form is made before the module, so creation order would give Shared HR Shared. The
  // expected Shared Shared HR is dbSales from the module, then dbForm and dbHR from the form.
  auto form = std::make_unique<TForm>(nullptr);
  AddDatabase(form.get(), "dbForm", "Shared");
  AddDatabase(form.get(), "dbHR", "HR");
  auto module = std::make_unique<TDataModule>(nullptr);
  AddDatabase(module.get(), "dbSales", "Shared");
  AddDatabase(module.get(), "dbUnnamed", "");
  auto dialog = Create();
  EXPECT_EQ(Rows(dialog->lstAliases), "alpha Mid Zeta");
  // Data modules before forms, in discovery order, duplicates kept, empty
  // names left out.
  EXPECT_EQ(Rows(dialog->lstDatabases), "Shared Shared HR");
  EXPECT_EQ(dialog->DatabaseName, "");
}

TEST_F(FindDatabase, AFailingAliasLookupLeavesTheAliasesEmptyAndSaysNothing) {
  // The fixture has already set this path, so only the contents change: a section header without
  // its closing bracket makes the lookup in Create fail.
  dir.WriteFile("aliases.ini", "[broken\n");
  RecordingScope ui;
  auto module = std::make_unique<TDataModule>(nullptr);
  AddDatabase(module.get(), "db", "Sales");
  auto dialog = Create();
  EXPECT_EQ(Rows(dialog->lstAliases), "");
  EXPECT_EQ(Rows(dialog->lstDatabases), "Sales");
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(FindDatabase, WithoutASessionOnlyTheAliasesAreMissing) {
  // Session is a global, so its value is kept and put back as soon as the dialog is built. The
  // dialog and the module are then destroyed with the session in place again.
  TSession* session = Session;
  Session = nullptr;
  auto module = std::make_unique<TDataModule>(nullptr);
  AddDatabase(module.get(), "db", "Sales");
  auto dialog = Create();
  Session = session;
  EXPECT_EQ(Rows(dialog->lstAliases), "");
  EXPECT_EQ(Rows(dialog->lstDatabases), "Sales");
}

TEST_F(FindDatabase, ShowingNamesTheDataSetAndItsDatabaseWithoutChoosingIt) {
  auto module = std::make_unique<TDataModule>(nullptr);
  auto* table = new TTestTable(module.get());
  table->SetName("Customers");
  table->SetDatabaseName("Sales");
  auto dialog = Create();
  // FormShow reads DataSet, so it has to be assigned before the handler is called.
  dialog->DataSet = table;
  dialog->FormShow(dialog.get());
  EXPECT_EQ(dialog->lblDataSet->Caption(), "Customers");
  EXPECT_EQ(dialog->lblDatabaseName->Caption(), "Sales");
  // The caption shows the present name, but DatabaseName holds only a choice made in the dialog.
  // This is why OK without a choice writes an empty name.
  EXPECT_EQ(dialog->DatabaseName, "");
}

TEST_F(FindDatabase, ShowingADataSetWithoutADatabaseNameFailsTheCastAfterNamingIt) {
  auto module = std::make_unique<TDataModule>(nullptr);
  auto* plain = new TTestDataSet(module.get());
  plain->SetName("Memory");
  auto dialog = Create();
  dialog->DataSet = plain;
  // The data set's caption is filled before the cast that throws, so the label already reads
  // Memory when the exception leaves FormShow.
  EXPECT_THROW(dialog->FormShow(dialog.get()), EInvalidCast);
  EXPECT_EQ(dialog->lblDataSet->Caption(), "Memory");
}

TEST_F(FindDatabase, TheLastChoiceWinsAndEnteringAListClearsTheOthersHighlight) {
  auto module = std::make_unique<TDataModule>(nullptr);
  AddDatabase(module.get(), "db", "Sales");
  auto dialog = Create();
  // Row 1 of alpha, Mid, Zeta is Mid, as rows count from 0.
  dialog->lstAliases->SetItemIndex(1);
  dialog->lstAliasesClick(dialog->lstAliases);
  EXPECT_EQ(dialog->DatabaseName, "Mid");
  EXPECT_EQ(dialog->lblDatabaseName->Caption(), "Mid");

  // No handler is called here: changing the directory is itself a choice and updates both
  // DatabaseName and the label.
  dialog->lstDirectory->SetDirectory(dir.Path().string());
  EXPECT_EQ(dialog->DatabaseName, dir.Path().string());
  EXPECT_EQ(dialog->lblDatabaseName->Caption(), dir.Path().string());

  dialog->lstDatabasesEnter(dialog->lstDatabases);
  EXPECT_EQ(dialog->lstAliases->ItemIndex(), -1);
  dialog->lstDatabases->SetItemIndex(0);
  dialog->lstDatabasesClick(dialog->lstDatabases);
  EXPECT_EQ(dialog->DatabaseName, "Sales");
  // Entering a list clears the highlight in the other one but keeps the name chosen there, so
  // DatabaseName is still Sales.
  dialog->lstAliasesEnter(dialog->lstAliases);
  EXPECT_EQ(dialog->lstDatabases->ItemIndex(), -1);
  EXPECT_EQ(dialog->DatabaseName, "Sales");
  // Choosing from a list with no current item does nothing.
  dialog->lstDatabasesClick(dialog->lstDatabases);
  EXPECT_EQ(dialog->DatabaseName, "Sales");
}

// What the directory list shows below the path: the report row when the
// folder cannot be read, else its subfolders.
std::string BelowThePath(const TDirectoryListBox* List) {
  // Starts one row after DirectoryRow, which leaves out the path itself and the rows above it. A
  // readable folder without subfolders gives an empty string.
  std::string out;
  for (int i = List->DirectoryRow() + 1; i < List->Items()->Count(); ++i)
    out += (out.empty() ? "" : " ") + List->Items()->Strings(i);
  return out;
}

TEST_F(FindDatabase, AnUnreadableDirectoryIsChosenAndReportedByTheListNotThrown) {
  auto dialog = Create();
  // A path that continues through a regular file fails differently from one that does not exist,
  // so the two cases expect different system messages.
  const std::string notADirectory = dir.WriteFile("plain.txt", "x") + "/sub";
  const std::string missing = dir / "missing";
  const std::pair<std::string, std::string> cases[] = {
      {notADirectory, "Cannot read this directory: Not a directory"},
      {missing, "Cannot read this directory: No such file or directory"},
  };
  for (const auto& [path, shown] : cases) {
    SCOPED_TRACE(path);
    ASSERT_NO_THROW(dialog->lstDirectory->SetDirectory(path));
    EXPECT_EQ(BelowThePath(dialog->lstDirectory), shown);
    // The path becomes the chosen name even though the folder cannot be listed.
    EXPECT_EQ(dialog->DatabaseName, path);
    EXPECT_EQ(dialog->lblDatabaseName->Caption(), path);
  }
  // A folder that reads lists its subfolders again.
  std::filesystem::create_directory(dir / "sub");
  dialog->lstDirectory->SetDirectory(dir.Path().string());
  EXPECT_EQ(BelowThePath(dialog->lstDirectory), "sub");
  EXPECT_EQ(dialog->DatabaseName, dir.Path().string());
}

TEST_F(FindDatabase, AFolderWithoutReadRightsIsReportedByTheList) {
  const std::filesystem::path locked = dir / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::create_directory(locked / "inside");
  // With execute permission alone the folder can be entered but not listed. The subfolder inside
  // would appear as a row if the listing succeeded after all.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_exec);
  // Root, for one, reads the folder whatever its mode bits say, so the case cannot be set up
  // there. The rights are given back before the skip so that the folder can be cleaned up.
  if (::access(locked.c_str(), R_OK) == 0) {
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "running with rights that read anyway";
  }
  auto dialog = Create();
  dialog->lstDirectory->SetDirectory(locked.string());
  // Restored before the checks. The list keeps the rows it made in SetDirectory, so the report is
  // still there to compare.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_EQ(BelowThePath(dialog->lstDirectory), "Cannot read this directory: Permission denied");
  EXPECT_EQ(dialog->DatabaseName, locked.string());
}

// ---------------------------------------------------------------------------
// "Browse for Databases" from the Tables To Open dialog

class BrowseForDatabases : public DialogFixture {
 protected:
  BrowseForDatabases() {
    // Sorted in the dialog, HR is row 0 and Sales is row 1, whatever their order in the file.
    dir.WriteFile("aliases.ini", "[Sales]\npath = s.db\n[HR]\npath = h.db\n");
    korvane::SetAliasFile(dir / "aliases.ini");
  }
  ~BrowseForDatabases() override { korvane::SetAliasFile(""); }

  // Lists A and B to open (unsorted) with the given selection, and a
  // recorder whose next modal form picks the alias at Row and answers
  // Result.
  void Browse(const char* Notation, int Row, TModalResult Result) {
    // Tables are made only when a test has none yet, so those prepared by Named keep their names
    // and a second Browse reuses the first pair.
    if (!a) {
      a = Tables({"A"})[0];
      b = Tables({"B"})[0];
    }
    // Emptied first, or a second call in the same test would list both tables twice.
    opener->Tables()->Clear();
    List({a, b});
    ShowDialog();
    ApplyNotation(dialog->lstTablesToOpen, Notation);
    // Queued before the click, because mniBrowseClick returns only after the modal dialog has
    // closed. A negative Row closes it without choosing an alias.
    korvane::PushModalScript([this, Row, Result](TCustomForm& form) {
      auto& find = dynamic_cast<TfrmFindDatabase&>(form);
      seenDataSet = find.DataSet;
      if (Row >= 0) {
        find.lstAliases->SetItemIndex(Row);
        find.lstAliasesClick(find.lstAliases);
      }
      form.SetModalResult(Result);
    });
    dialog->mniBrowseClick(dialog->mniBrowse);
  }

  // Tables A and B, with these database names.
  void Named(const char* A, const char* B) {
    a = Tables({"A"})[0];
    b = Tables({"B"})[0];
    dynamic_cast<TDBDataSet*>(a)->SetDatabaseName(A);
    dynamic_cast<TDBDataSet*>(b)->SetDatabaseName(B);
  }

  // Keeps just the cursor changes from the recording, in the order they happened.
  std::vector<TCursor> Cursors() const {
    std::vector<TCursor> out;
    for (const Shown& s : ui->shown) {
      if (s.kind == Shown::Cursor)
        out.push_back(s.cursor);
    }
    return out;
  }

  TempDir dir;
  RecordingScope ui;
  TDataSet* a = nullptr;
  TDataSet* b = nullptr;
  TDataSet* seenDataSet = nullptr;
};

TEST_F(BrowseForDatabases, OkWritesTheChosenNameIntoTheCurrentRowsDataSet) {
  // A is selected but B is current: the selection only decides whether browsing starts, and the
  // current row supplies the data set. Row 0 is HR, so B gets HR and A stays empty.
  Browse("A+ [B]", 0, mrOk);  // one row selected, the current item on another
  EXPECT_EQ(seenDataSet, b);
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(b)->DatabaseName(), "HR");
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(a)->DatabaseName(), "");
  // Busy while the dialog is made, the default cursor before it shows.
  EXPECT_EQ(Cursors(), (std::vector<TCursor>{crHourGlass, crDefault}));
  EXPECT_EQ(designer->modified, 0);
}

TEST_F(BrowseForDatabases, OkWithoutAChoiceClearsTheDatabaseName) {
  Named("Stock", "Stock");
  Browse("[A+] B", -1, mrOk);
  EXPECT_EQ(seenDataSet, a);
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(a)->DatabaseName(), "");
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(b)->DatabaseName(), "Stock");
}

TEST_F(BrowseForDatabases, CancelLeavesTheDataSetAlone) {
  Named("Stock", "Stock");
  // Sales is picked before cancelling, so this shows that the choice is dropped, not merely
  // absent.
  Browse("[A+] B", 1, mrCancel);
  EXPECT_EQ(dynamic_cast<TDBDataSet*>(a)->DatabaseName(), "Stock");
  EXPECT_EQ(Cursors().back(), crDefault);
}

TEST_F(BrowseForDatabases, DoesNothingUnlessExactlyOneRowIsSelected) {
  // The first notation selects no row, the second selects two; both have a current item.
  for (const char* notation : {"[A] B", "[A+] B+"}) {
    ui->shown.clear();
    // Browse queues one script and only a shown dialog would use it up, so one more pending script
    // means that none opened. The count is taken anew in each pass because the unused script stays
    // queued.
    const std::size_t pending = korvane::UserInterface().PendingModalScripts();
    Browse(notation, 0, mrOk);
    EXPECT_EQ(korvane::UserInterface().PendingModalScripts(), pending + 1)
        << notation << ": a dialog was shown";
    EXPECT_TRUE(Cursors().empty()) << notation;
  }
}

TEST_F(BrowseForDatabases, AFailureInsideFreesTheDialogAndRestoresTheCursor) {
  auto* plain = new TTestDataSet(module.get());
  plain->SetName("Memory");
  List({plain});
  ShowDialog();
  ApplyNotation(dialog->lstTablesToOpen, "[Memory+]");
  korvane::PushModalScript([](TCustomForm& form) { form.SetModalResult(mrCancel); });
  // The find dialog is owned by this one while it exists, so an equal count afterwards shows it
  // was freed although the exception passed through mniBrowseClick.
  const int before = dialog->ComponentCount();
  EXPECT_THROW(dialog->mniBrowseClick(dialog->mniBrowse), EInvalidCast);
  EXPECT_EQ(dialog->ComponentCount(), before);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace
