// The alias file: where it is found, its lookup order, what it holds and
// how a malformed one is reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "tests/support/TempDatabase.h"

using korvane::test::EnvVar;
using korvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// The list already holds an entry, so the exact matches in the tests also show that GetAliasNames
// replaces what was there. If it appended, "left over" would turn up in the results.
std::vector<std::string> AliasNames() {
  TStringList list;
  list.Add("left over");
  Session->GetAliasNames(&list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i)
    names.push_back(list.Strings(i));
  return names;
}

// Returns the alias's one parameter with its key, as in "PATH=/srv/archive". Another count gives
// "?", which fails the comparison with a readable value. An unknown alias raises, and the
// exception passes on to the caller.
std::string AliasPath(const std::string& name) {
  TStringList params;
  Session->GetAliasParams(name, &params);
  return params.Count() == 1 ? params.Strings(0) : "?";
}

class AliasFileTest : public testing::Test {
 protected:
  TempDir dir;
};

// Each of the four places holds an alias with its own name, so the name that comes back tells
// which file was read. The places are then taken away from the highest rank down.
TEST_F(AliasFileTest, LookupOrder) {
  dir.WriteFile("option.ini", "[from-option]\npath = /o\n");
  dir.WriteFile("env.ini", "[from-env]\npath = /e\n");
  dir.WriteFile("config/korvane/aliases.ini", "[from-xdg]\npath = /x\n");
  dir.WriteFile("home/.config/korvane/aliases.ini", "[from-home]\npath = /h\n");
  // HOME moves into the temporary folder before the first lookup, so the last fallback cannot
  // reach the alias file of whoever runs the test.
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
    // home/.config still holds its file here. The empty result shows that a valid XDG_CONFIG_HOME
    // takes the place of the home folder even when it has no alias file.
    fs::remove(dir / "config/korvane/aliases.ini");
    EXPECT_THAT(AliasNames(), testing::IsEmpty());  // no file, no aliases
    EXPECT_EQ(korvane::AliasFileName(), "");
  }
}

// A missing file is an error when it was named outright, whereas in the default places it just
// means no aliases. The option is withdrawn before the variable is tried, because it outranks it.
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

// Relative paths count from the folder of the alias file: with the file in conf,
// ../data/orders.sqlite becomes data/orders.sqlite under dir, and "sub dir" becomes conf/sub dir.
// Keys ignore case and come back as PATH, a colon works like an equals sign, and a comment after a
// value is cut off. Names are listed as spelled but looked up without case.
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

// The file is rewritten with no new call of SetAliasFile, so a list kept from the first read would
// fail here. The last text has an unclosed section: a file broken by an edit raises instead of
// giving the earlier names.
TEST_F(AliasFileTest, ChangesToTheFileAreSeen) {
  const std::string file = dir.WriteFile("aliases.ini", "[one]\npath = /1\n");
  korvane::SetAliasFile(file);
  EXPECT_THAT(AliasNames(), ElementsAre("one"));
  dir.WriteFile("aliases.ini", "[one]\npath = /1\n[two]\npath = /2\n");
  EXPECT_THAT(AliasNames(), ElementsAre("one", "two"));
  dir.WriteFile("aliases.ini", "[one\n");
  EXPECT_THROW(AliasNames(), EAliasFileError);
}

// The name ends up in the generated test name, so it must be unique and free of blanks and
// punctuation. The line counts from 1 and includes blank and comment lines.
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
  // This entry shows that a failed read empties the list too. If the list were touched only on
  // success, the count below would be 1.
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
        // libpq takes "h?x=u" for the user name and s3cret for its password.
        Malformed{"PasswordAfterAQuestionMark",
                  "[pg]\ndriver = postgresql\npath = postgresql://h?x=u:s3cret@db/x\n", 3,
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
        // A timeout of 0 waits for ever, unless asked for.
        Malformed{"ConnectTimeoutOfZero",
                  "[pg]\ndriver = postgresql\nhost = h\nconnect_timeout = 0\n", 4,
                  "alias [pg]: connect_timeout = 0 would wait for ever"},
        Malformed{"ConnectTimeoutOfZeroInTheUri",
                  "[pg]\ndriver = postgresql\npath = postgresql://h/db?connect_timeout=0\n", 3,
                  "the URI's connect_timeout = 0 would wait for ever"},
        Malformed{"StatementTimeoutNoNumber",
                  "[pg]\ndriver = postgresql\nhost = h\nstatement_timeout = 5s\n", 4,
                  "statement_timeout is a whole number of seconds, 1 or more, not '5s'"},
        Malformed{"WaitForeverNeitherYesNorNo",
                  "[pg]\ndriver = postgresql\nhost = h\nwait_forever = maybe\n", 4,
                  "wait_forever is yes or no, not 'maybe'"},
        Malformed{"SameSectionHeaderTwice", "[a]\npath = /x\n[a]\ndriver = sqlite\n", 4,
                  "defined twice"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST_F(AliasFileTest, WaitForeverAllowsTimeoutsOfZero) {
  // A connect_timeout of 0 is refused without wait_forever, and here that key comes last, so the
  // verdict has to wait until the section has been read. The path passed along names the source;
  // the test writes no such file.
  const auto aliases = korvane::ReadAliasText(
      "[pg]\ndriver = postgresql\nhost = h\nconnect_timeout = 0\nstatement_timeout = 0\n"
      "wait_forever = yes\n",
      dir / "aliases.ini");
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases[0].Settings.size(), 4u);
}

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

}  // namespace
