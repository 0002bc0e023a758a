// How the session resolves a database name (a database component, an
// alias, a directory or file) and fills lists; the alias file itself is
// tested in DBAliases_test.cpp.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "tests/support/TempDatabase.h"

using korvane::test::TempDir;
using testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Resolving a database name: a TDatabase, else an alias, else a directory
// or file.

class ResolutionTest : public testing::Test {
 protected:
  // Sets up three databases that could all answer to "orders". Each has a table "which" with one
  // row naming its source, so a single read tells how the name was resolved.
  void SetUp() override {
    // The tests use relative names such as "component.sqlite" and "orders", which need this
    // directory to be the current one.
    dir.EnterDirectory();
    const char* table = "CREATE TABLE which (src TEXT); INSERT INTO which VALUES ('%s');";
    dir.CreateDatabase("orders/which.db", Format(table, "directory"));
    dir.CreateDatabase("alias.sqlite", Format(table, "alias"));
    dir.CreateDatabase("component.sqlite", Format(table, "component"));
    dir.WriteFile("aliases.ini", "[orders]\npath = alias.sqlite\n");
    korvane::SetAliasFile("aliases.ini");
  }

  // What the table "which" of database "orders" says, for a table owned
  // by Owner.
  std::string Which(TComponent* Owner) {
    // The table is made anew for each call, so the name is resolved again every time. The value is
    // copied out before the delete, which ends the table and its fields.
    auto* t = new TTable(Owner);
    t->SetDatabaseName("orders");
    t->SetTableName("which");
    t->Open();
    std::string src = t->Fields(0)->AsString();
    delete t;
    return src;
  }

  // Makes a database component that answers to "orders" but opens File. Owner decides which module
  // it belongs to, and that is what the tests below vary.
  TDatabase* Component(TComponent* Owner, const std::string& File) {
    auto* db = new TDatabase(Owner);
    db->SetDatabaseName("orders");
    db->Params()->Add("PATH=" + File);
    return db;
  }

  TempDir dir;
};

// Starts with all three sources in place and removes the winner each time, so the next one has to
// show.
TEST_F(ResolutionTest, DatabaseComponentBeatsAliasBeatsDirectory) {
  TDataModule module(nullptr);
  TDatabase* db = Component(&module, "component.sqlite");
  EXPECT_EQ(Which(&module), "component");
  // A data set of another module, or of none, finds it too.
  EXPECT_EQ(Which(nullptr), "component");
  // Deleting the component also takes it out of the search; the same name now leads to the alias.
  delete db;
  EXPECT_EQ(Which(&module), "alias");
  korvane::SetAliasFile(dir.WriteFile("none.ini", "; no aliases\n"));
  EXPECT_EQ(Which(&module), "directory");
  const auto location = korvane::ResolveDatabaseName("orders");
  EXPECT_EQ(location.Kind, korvane::TDatabaseLocation::lkDirectory);
  // The name was relative, but the resolved path is the full one.
  EXPECT_EQ(location.Path, dir / "orders");
}

// Two components share a name, and the owner of the data set decides between them.
TEST_F(ResolutionTest, DatabaseOfTheDataSetsOwnModuleComesFirst) {
  dir.CreateDatabase("mine.sqlite", "CREATE TABLE which (src); INSERT INTO which VALUES ('mine')");
  TDataModule other(nullptr);
  Component(&other, "component.sqlite");
  TComponent ownModule(nullptr);  // not a module of the screen
  // The owner has no database of its own yet, so the one on the open module is used.
  EXPECT_EQ(Which(&ownModule), "component");
  Component(&ownModule, "mine.sqlite");
  EXPECT_EQ(Which(&ownModule), "mine");
  // The new component wins for its own module alone; the other module keeps its own.
  EXPECT_EQ(Which(&other), "component");
}

TEST_F(ResolutionTest, DatabaseOnAModuleThatIsNotOpenDoesNotCount) {
  TComponent closed(nullptr);  // neither on the screen nor the data set's owner
  Component(&closed, "component.sqlite");
  // The component is passed over and the search goes on to the alias, without an error.
  EXPECT_EQ(Which(nullptr), "alias");
}

// Follows a chain: the table names "main", the component of that name points to the alias ORDERS,
// and the alias leads to alias.sqlite.
TEST_F(ResolutionTest, DatabaseComponentThroughAnAlias) {
  TDataModule module(nullptr);
  auto* db = new TDatabase(&module);
  db->SetDatabaseName("main");
  db->SetAliasName("ORDERS");
  auto* t = new TTable(&module);
  t->SetDatabaseName("main");
  t->SetTableName("which");
  t->Open();
  EXPECT_EQ(t->Fields(0)->AsString(), "alias");
  EXPECT_EQ(t->Location().Database, db);
  // Location gives the alias as the file spells it, not in the capitals used to ask for it.
  EXPECT_EQ(t->Location().Alias, "orders");
}

TEST_F(ResolutionTest, NameThatLeadsNowhereSaysSo) {
  auto* t = new TTable(nullptr);
  t->SetDatabaseName("nowhere");
  t->SetTableName("which");
  try {
    t->Open();
    FAIL() << "opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), SQLITE_CANTOPEN);
    EXPECT_THAT(e.Message(), HasSubstr("no database component or alias is named 'nowhere'"));
  }
  delete t;
  // SQLite by default creates a missing file when it opens one, so a mistyped name could leave an
  // empty database behind.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(ResolutionTest, BrokenAliasFileFailsTheOpen) {
  dir.WriteFile("aliases.ini", "[orders]\npath = alias.sqlite\nwhat\n");
  auto* t = new TTable(nullptr);
  // The message begins with the name of the data set, so the table needs one here.
  t->SetName("Which");
  t->SetDatabaseName("orders");
  t->SetTableName("which");
  try {
    t->Open();
    FAIL() << "opened";
  } catch (const EAliasFileError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("Which: "));
    EXPECT_THAT(e.Message(), HasSubstr("aliases.ini:3: "));
  }
  delete t;
}

// A list whose Add fails, as a list of a control might.
class TRefusingList : public TStringList {
  KORVANE_CLASS(TRefusingList, TStringList)
 public:
  // Throws while Refuse is set, which breaks off a filler in the middle of its work; otherwise
  // adds as usual.
  int Add(const std::string& S) override {
    if (Refuse)
      throw EStringListError("refused " + S);
    return inherited::Add(S);
  }
  // Shows the test how many update batches are open; 0 means that all were closed.
  int Updates() const noexcept { return UpdateCount(); }
  bool Refuse = true;
};

// Each filler meets the exception at its first Add and must still close any batch it opened on the
// list.
TEST_F(ResolutionTest, ListFillersThatFailLeaveNoBatchOpen) {
  const std::function<void(TStrings*)> fillers[] = {
      [](TStrings* L) { Session->GetAliasNames(L); },
      [](TStrings* L) { Session->GetAliasParams("orders", L); },
      [](TStrings* L) { Session->GetTableNames("component.sqlite", L); },
  };
  for (const auto& fill : fillers) {
    TRefusingList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    EXPECT_THROW(fill(&list), EStringListError);
    EXPECT_EQ(list.Updates(), 0);
    // The list tells of its changes again.
    changes = 0;
    list.Refuse = false;
    list.Add("next");
    // A batch left open would hold this event back, and the count would stay 0.
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(ResolutionTest, PathsResolveToTheirNormalForm) {
  // Paths that are already normal are taken as they are; all others go
  // through the file system's rules, and both must end in the same place.
  const std::string d = dir.Path().string();
  const struct {
    std::string Name;
    fs::path Expected;
  } cases[] = {
      {d + "/component.sqlite", dir / "component.sqlite"},
      {d + "//component.sqlite", dir / "component.sqlite"},
      {d + "/./component.sqlite", dir / "component.sqlite"},
      {d + "/orders/../component.sqlite", dir / "component.sqlite"},
      {d + "/orders/", dir / "orders/"},
      {d + "/orders/.", dir / "orders/"},
      {d + "/orders/..", dir.Path() / ""},
      {"orders/which.db", dir / "orders/which.db"},
      {"./orders", dir / "orders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto location = korvane::ResolveDatabaseName(c.Name);
    EXPECT_EQ(location.Path, c.Expected.lexically_normal().string());
    EXPECT_EQ(location.Path, fs::absolute(c.Name).lexically_normal().string());
  }
}

// For a file the names are the tables inside it; for a directory they are its database files
// without ".db", and readme.txt is left out.
TEST_F(ResolutionTest, TableNamesOfFileAndDirectory) {
  TStringList names;
  Session->GetTableNames("component.sqlite", &names);
  EXPECT_EQ(names.Text(), "which\n");
  dir.CreateDatabase("orders/another.db", "CREATE TABLE another (x)");
  dir.WriteFile("orders/readme.txt", "not a table");
  // With the alias file still set, "orders" would mean alias.sqlite and not the directory.
  korvane::SetAliasFile("");
  Session->GetTableNames("orders", &names);
  EXPECT_EQ(names.Text(), "another\nwhich\n");
}

}  // namespace
