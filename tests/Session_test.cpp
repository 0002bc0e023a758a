// The session's aliases (the alias file, its lookup order and its errors)
// and how a database name resolves.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "tests/support/TempDatabase.h"

using korvane::test::EnvVar;
using korvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> AliasNames() {
  TStringList list;
  list.Add("left over");
  Session->GetAliasNames(&list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i)
    names.push_back(list.Strings(i));
  return names;
}

std::string AliasPath(const std::string& name) {
  TStringList params;
  Session->GetAliasParams(name, &params);
  return params.Count() == 1 ? params.Strings(0) : "?";
}

class AliasFileTest : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(AliasFileTest, LookupOrder) {
  dir.WriteFile("option.ini", "[from-option]\npath = /o\n");
  dir.WriteFile("env.ini", "[from-env]\npath = /e\n");
  dir.WriteFile("config/korvane/aliases.ini", "[from-xdg]\npath = /x\n");
  dir.WriteFile("home/.config/korvane/aliases.ini", "[from-home]\npath = /h\n");
  EnvVar home("HOME", dir / "home");
  EnvVar env("KORVANE_ALIASES", dir / "env.ini");
  korvane::SetAliasFile(dir / "option.ini");
  EXPECT_THAT(AliasNames(), ElementsAre("from-option"));
  korvane::SetAliasFile("");
  EXPECT_THAT(AliasNames(), ElementsAre("from-env"));
  EXPECT_EQ(korvane::AliasFileName(), dir / "env.ini");
  {
    EnvVar noEnv("KORVANE_ALIASES", std::nullopt);
    EXPECT_THAT(AliasNames(), ElementsAre("from-xdg"));
    {
      EnvVar noXdg("XDG_CONFIG_HOME", std::nullopt);
      EXPECT_THAT(AliasNames(), ElementsAre("from-home"));
    }
    {
      // A relative XDG_CONFIG_HOME is not valid and is passed over.
      EnvVar relative("XDG_CONFIG_HOME", "config");
      EXPECT_THAT(AliasNames(), ElementsAre("from-home"));
    }
    fs::remove(dir / "config/korvane/aliases.ini");
    EXPECT_THAT(AliasNames(), testing::IsEmpty());  // no file, no aliases
    EXPECT_EQ(korvane::AliasFileName(), "");
  }
}

TEST_F(AliasFileTest, FileNamedByOptionOrEnvironmentMustExist) {
  korvane::SetAliasFile(dir / "absent.ini");
  try {
    AliasNames();
    FAIL() << "no error";
  } catch (const EAliasFileError& e) {
    EXPECT_THAT(e.Message(), HasSubstr(dir / "absent.ini"));
    EXPECT_THAT(e.Message(), HasSubstr("No such file"));
  }
  korvane::SetAliasFile("");
  EnvVar env("KORVANE_ALIASES", dir / "absent-too.ini");
  EXPECT_THROW(AliasNames(), EAliasFileError);
}

TEST_F(AliasFileTest, PathsAndNames) {
  dir.WriteFile("conf/aliases.ini",
                "; Korvane aliases\n"
                "[Orders]\n"
                "path = ../data/orders.sqlite   ; relative to this file\n"
                "\n"
                "# another comment style\n"
                "[archive]\n"
                "  PATH   =   /srv/archive\n"
                "[with space]\n"
                "path: sub dir\n");
  korvane::SetAliasFile(dir / "conf/aliases.ini");
  EXPECT_THAT(AliasNames(), ElementsAre("Orders", "archive", "with space"));
  EXPECT_EQ(AliasPath("orders"), "PATH=" + (dir / "data/orders.sqlite"));
  EXPECT_EQ(AliasPath("ARCHIVE"), "PATH=/srv/archive");
  EXPECT_EQ(AliasPath("with space"), "PATH=" + (dir / "conf/sub dir"));
  EXPECT_TRUE(Session->IsAlias("ORDERS"));
  EXPECT_FALSE(Session->IsAlias("data"));
  EXPECT_THROW(AliasPath("data"), EDatabaseError);
}

TEST_F(AliasFileTest, ChangesToTheFileAreSeen) {
  const std::string file = dir.WriteFile("aliases.ini", "[one]\npath = /1\n");
  korvane::SetAliasFile(file);
  EXPECT_THAT(AliasNames(), ElementsAre("one"));
  dir.WriteFile("aliases.ini", "[one]\npath = /1\n[two]\npath = /2\n");
  EXPECT_THAT(AliasNames(), ElementsAre("one", "two"));
  dir.WriteFile("aliases.ini", "[one\n");
  EXPECT_THROW(AliasNames(), EAliasFileError);
}

struct Malformed {
  const char* name;
  const char* text;
  int line;
  const char* fragment;
};

void PrintTo(const Malformed& c, std::ostream* os) {
  *os << c.name;
}

class MalformedAliasFiles : public AliasFileTest, public testing::WithParamInterface<Malformed> {};

TEST_P(MalformedAliasFiles, NameTheFileAndLine) {
  const Malformed& c = GetParam();
  const std::string file = dir.WriteFile("aliases.ini", c.text);
  korvane::SetAliasFile(file);
  TStringList list;
  list.Add("left over");
  try {
    Session->GetAliasNames(&list);
    FAIL() << "no error";
  } catch (const EAliasFileError& e) {
    EXPECT_THAT(e.Message(), StartsWith(file + ":" + std::to_string(c.line) + ": "));
    EXPECT_THAT(e.Message(), HasSubstr(c.fragment));
  }
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(korvane::ReadAliasFile(file), EAliasFileError);
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, MalformedAliasFiles,
    testing::Values(
        Malformed{"KeyBeforeSection", "path = /x\n[a]\npath = /y\n", 1, "before the first"},
        Malformed{"UnknownKey", "[a]\npath = /x\n\n[b]\npth = /y\n", 5, "unknown key 'pth'"},
        Malformed{"AliasTwice", "[a]\npath = /x\n[A]\npath = /y\n", 4,
                  "defined twice (first on line 2)"},
        Malformed{"EmptyPath", "[a]\npath =\n", 2, "empty path"},
        Malformed{"SlashInName", "[a]\npath = /x\n[data/a]\npath = /y\n", 4, "holds a '/'"},
        Malformed{"UnclosedSection", "[a]\npath = /x\n[b\npath = /y\n", 3, "expected"},
        Malformed{"NotAnEntry", "[a]\npath = /x\njust words\n", 3, "expected"},
        Malformed{"ContinuationLine", "[a]\npath = /x\n  /y\n", 3, "one line"},
        Malformed{"OverlongLine",
                  "[a]\n\n; comment\npath = /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                  "\n[b]\npath = /z\n",
                  4, "longer than"},
        Malformed{"EarliestOfTwoErrors", "[a]\nbad line\npth = /x\n", 2, "expected"},
        // Passwords never stand in the file, in a key or inside a URI.
        Malformed{"PasswordKey", "[pg]\ndriver = postgresql\nhost = h\nPassword = s3cret\n", 4,
                  "a password does not belong in the alias file"},
        Malformed{"PasswordInUri", "[pg]\ndriver = postgresql\npath = postgresql://u:s3cret@h/db\n",
                  3, "the URI holds a password"},
        Malformed{"PasswordParameterInUri",
                  "[pg]\npath = postgresql://h/db?password=s3cret\ndriver = postgresql\n", 2,
                  "the URI holds a password"},
        Malformed{"ServerKeyOnSQLiteAlias", "[a]\npath = /x\nhost = h\n", 3,
                  "key 'host' in alias [a] is for a server alias"},
        Malformed{"UnknownDriver", "[a]\ndriver = oracle\n", 2, "unknown driver 'oracle'"},
        Malformed{"ServerPathIsNoUri", "[pg]\ndriver = postgresql\npath = /srv/db\n", 3,
                  "is a postgresql:// URI"},
        Malformed{"KeyTwice", "[pg]\ndriver = postgresql\nhost = a\nhost = b\n", 4,
                  "given twice in alias [pg] (first on line 3)"},
        Malformed{"SQLiteAliasWithoutPath", "[a]\ndriver = sqlite\n", 2, "has no path"},
        Malformed{"SectionWithoutKeys", "[a]\npath = /x\n\n[Shop]\n; nothing yet\n", 4,
                  "alias [Shop] has no path"},
        Malformed{"ServerAliasNamingNoServer", "[pg]\ndriver = postgresql\nconnect_timeout = 5\n",
                  2, "server alias [pg] names no server"},
        Malformed{"SameSectionHeaderTwice", "[a]\npath = /x\n[a]\ndriver = sqlite\n", 4,
                  "defined twice"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST_F(AliasFileTest, CarriageReturnsEndingALineStayInsideTheLineBuffer) {
  // A short entry followed by more carriage returns than a line may hold.
  const std::string file =
      dir.WriteFile("aliases.ini", "[a]\npath = /x" + std::string(400, '\r') + "\n[b]\n");
  try {
    korvane::ReadAliasFile(file);
    FAIL() << "no error";
  } catch (const EAliasFileError& e) {
    EXPECT_THAT(e.Message(), StartsWith(file + ":2: "));
    EXPECT_THAT(e.Message(), HasSubstr("longer than"));
  }
}

// ---------------------------------------------------------------------------
// Resolving a database name: a TDatabase, else an alias, else a directory
// or file.

class ResolutionTest : public testing::Test {
 protected:
  void SetUp() override {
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
    auto* t = new TTable(Owner);
    t->SetDatabaseName("orders");
    t->SetTableName("which");
    t->Open();
    std::string src = t->Fields(0)->AsString();
    delete t;
    return src;
  }

  TDatabase* Component(TComponent* Owner, const std::string& File) {
    auto* db = new TDatabase(Owner);
    db->SetDatabaseName("orders");
    db->Params()->Add("PATH=" + File);
    return db;
  }

  TempDir dir;
};

TEST_F(ResolutionTest, DatabaseComponentBeatsAliasBeatsDirectory) {
  TDataModule module(nullptr);
  TDatabase* db = Component(&module, "component.sqlite");
  EXPECT_EQ(Which(&module), "component");
  // A data set of another module, or of none, finds it too.
  EXPECT_EQ(Which(nullptr), "component");
  delete db;
  EXPECT_EQ(Which(&module), "alias");
  korvane::SetAliasFile(dir.WriteFile("none.ini", "; no aliases\n"));
  EXPECT_EQ(Which(&module), "directory");
  const auto location = korvane::ResolveDatabaseName("orders");
  EXPECT_EQ(location.Kind, korvane::TDatabaseLocation::lkDirectory);
  EXPECT_EQ(location.Path, dir / "orders");
}

TEST_F(ResolutionTest, DatabaseOfTheDataSetsOwnModuleComesFirst) {
  dir.CreateDatabase("mine.sqlite", "CREATE TABLE which (src); INSERT INTO which VALUES ('mine')");
  TDataModule other(nullptr);
  Component(&other, "component.sqlite");
  TComponent ownModule(nullptr);  // not a module of the screen
  EXPECT_EQ(Which(&ownModule), "component");
  Component(&ownModule, "mine.sqlite");
  EXPECT_EQ(Which(&ownModule), "mine");
  EXPECT_EQ(Which(&other), "component");
}

TEST_F(ResolutionTest, DatabaseOnAModuleThatIsNotOpenDoesNotCount) {
  TComponent closed(nullptr);  // neither on the screen nor the data set's owner
  Component(&closed, "component.sqlite");
  EXPECT_EQ(Which(nullptr), "alias");
}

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
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(ResolutionTest, BrokenAliasFileFailsTheOpen) {
  dir.WriteFile("aliases.ini", "[orders]\npath = alias.sqlite\nwhat\n");
  auto* t = new TTable(nullptr);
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
  int Add(const std::string& S) override {
    if (Refuse)
      throw EStringListError("refused " + S);
    return inherited::Add(S);
  }
  int Updates() const noexcept { return UpdateCount(); }
  bool Refuse = true;
};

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
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(ResolutionTest, TableNamesOfFileAndDirectory) {
  TStringList names;
  Session->GetTableNames("component.sqlite", &names);
  EXPECT_EQ(names.Text(), "which\n");
  dir.CreateDatabase("orders/another.db", "CREATE TABLE another (x)");
  dir.WriteFile("orders/readme.txt", "not a table");
  korvane::SetAliasFile("");
  Session->GetTableNames("orders", &names);
  EXPECT_EQ(names.Text(), "another\nwhich\n");
}

}  // namespace
