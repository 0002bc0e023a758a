// ServerLocation: connection strings and the server defaults, compared
// with libpq's own reading of the same inputs (PQconninfoParse and
// PQconndefaults), and the location a server's settings give.
#include <libpq-fe.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DBAliases.h"
#include "platform/data/DBEngine.h"
#include "platform/data/ServerLocation.h"
#include "tests/support/TempDatabase.h"

using korvane::TConnectionSettings;
using korvane::test::EnvVar;
using korvane::test::TempDir;
using testing::HasSubstr;
using testing::Not;

namespace {

struct OptionsDeleter {
  void operator()(PQconninfoOption* Options) const noexcept { PQconninfoFree(Options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// libpq's reading: the options it set, or its error message.
struct Reading {
  std::optional<TConnectionSettings> Settings;
  std::string Error;
};

std::string WithoutNewline(std::string Text) {
  while (!Text.empty() && Text.back() == '\n')
    Text.pop_back();
  return Text;
}

Reading LibpqReading(const std::string& Text) {
  char* error = nullptr;
  Options options(PQconninfoParse(Text.c_str(), &error));
  Reading r;
  if (error) {
    r.Error = WithoutNewline(error);
    PQfreemem(error);
  }
  if (options) {
    r.Settings.emplace();
    for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
      if (o->val)
        (*r.Settings)[o->keyword] = o->val;
    }
  }
  return r;
}

Reading OurReading(const std::string& Text) {
  Reading r;
  try {
    r.Settings = korvane::ParseConnectionString(Text);
  } catch (const EDatabaseError& e) {
    r.Error = e.Message();
  }
  return r;
}

TEST(ConnectionStrings, KnowTheKeywordsOfLibpq) {
  std::vector<std::string> theirs;
  const Options defaults(PQconndefaults());
  ASSERT_TRUE(defaults);
  for (PQconninfoOption* o = defaults.get(); o->keyword; ++o)
    theirs.emplace_back(o->keyword);
  const auto ours = korvane::ConnectionKeywords();
  EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.end()), theirs);
}

struct StringCase {
  const char* name;
  std::string text;
};

void PrintTo(const StringCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectionStrings : public testing::TestWithParam<StringCase> {};

TEST_P(ConnectionStrings, ReadAsLibpqReadsThem) {
  const std::string& text = GetParam().text;
  const Reading theirs = LibpqReading(text);
  const Reading ours = OurReading(text);
  EXPECT_EQ(ours.Settings.has_value(), theirs.Settings.has_value()) << text;
  if (theirs.Settings && ours.Settings)
    EXPECT_EQ(*ours.Settings, *theirs.Settings) << text;
  else
    EXPECT_EQ(ours.Error, theirs.Error) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, ConnectionStrings,
    testing::Values(
        StringCase{"SchemeOnly", "postgresql://"}, StringCase{"ShortScheme", "postgres://h/db"},
        StringCase{"Host", "postgresql://localhost"},
        StringCase{"HostPort", "postgresql://localhost:5433"},
        StringCase{"HostDatabase", "postgresql://localhost/mydb"},
        StringCase{"User", "postgresql://user@localhost"},
        StringCase{"UserPassword", "postgresql://user:secret@localhost"},
        StringCase{"EmptyUserAndPassword", "postgresql://:@h"},
        StringCase{"AtInUser", "postgresql://a@b@c/d"},
        StringCase{"Query",
                   "postgresql://other@localhost/otherdb?connect_timeout=10&"
                   "application_name=myapp"},
        StringCase{"Hosts", "postgresql://host1:123,host2:456/somedb?target_session_attrs=any"},
        StringCase{"HostsWithoutPorts", "postgresql://h1,h2/db"},
        StringCase{"Ipv6", "postgresql://[::1]:5432/db"},
        StringCase{"Ipv6AmongHosts", "postgresql://h:5,[2001:db8::1],x:7"},
        StringCase{"SocketInQuery", "postgresql:///mydb?host=/var/run/postgresql"},
        StringCase{"EncodedHost", "postgresql://%2Fvar%2Frun%2Fpostgresql/dbname"},
        StringCase{"EncodedParts", "postgresql://us%40er@h/d%20b?application_name=%41%62"},
        StringCase{"EmptyPortAndDatabase", "postgresql://h:/"},
        StringCase{"PortWithoutHost", "postgresql://:5433"},
        StringCase{"SlashInDatabase", "postgresql://h/db/extra"},
        StringCase{"QueryOverridesHost", "postgresql://h/db?host=other&dbname=x"},
        StringCase{"TrailingAmpersand", "postgresql://h/?sslmode=require&"},
        StringCase{"QueryWithoutPath", "postgresql://h?dbname=x"},
        StringCase{"SslTrue", "postgresql://h/db?ssl=true"},
        StringCase{"RequireSsl", "postgresql://h/db?requiressl=1"},
        StringCase{"EncodedOptions", "postgresql://h/db?options=-c%20search_path%3Dx"},
        StringCase{"SslFalseIsNoOption", "postgresql://h/db?ssl=false"},
        StringCase{"UnknownParameter", "postgresql://h/db?nosuch=1"},
        StringCase{"EncodedEqualsInKey", "postgresql://h/db?a%3Db=c"},
        StringCase{"ParameterWithoutValue", "postgresql://u@[::1]:5/d?x"},
        StringCase{"EmptyParameter", "postgresql://h/db?&a=b"},
        StringCase{"TwoEquals", "postgresql://h/db?application_name=b=c"},
        StringCase{"UnclosedIpv6", "postgresql://[::1"},
        StringCase{"EmptyIpv6", "postgresql://[]/db"},
        StringCase{"CharacterAfterIpv6", "postgresql://u@[::1]x/db"},
        StringCase{"BadEscape", "postgresql://h/d%zz"},
        StringCase{"ShortEscape", "postgresql://h/d%4"},
        StringCase{"EscapeAtEnd", "postgresql://h/d%"},
        StringCase{"NulEscape", "postgresql://h/d%00"},
        StringCase{"NulEscapeInQuery", "postgresql://h/db?application_name=%00"},
        StringCase{"BadEscapeInKey", "postgresql://h/db?%zz=1"},
        StringCase{"BadEscapeInUser", "postgresql://u%zz@h"},
        StringCase{"BadEscapeInHosts", "postgresql://a,h%zz:1/db"}),
    [](const testing::TestParamInfo<StringCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    KeywordValues, ConnectionStrings,
    testing::Values(
        StringCase{"Empty", ""}, StringCase{"Blanks", " \t\n "},
        StringCase{"Pairs", "host=localhost port=5432 dbname=mydb connect_timeout=10"},
        StringCase{"BlanksAroundEquals", "host = localhost   dbname = 'my db'"},
        StringCase{"Escapes", "dbname='it\\'s' user=a\\ b application_name='x\\\\y'"},
        StringCase{"EmptyValues", "host= port='' dbname="},
        StringCase{"LaterWins", "host=a host=b"}, StringCase{"RequireSsl", "requiressl=1 host=h"},
        StringCase{"RequireSslOff", "requiressl=0"},
        StringCase{"OtherBlanks", "host=a\tport=5\ndbname=x\r\fuser=u"},
        StringCase{"UriAsValue", "dbname=postgresql://h/db"},
        StringCase{"NotQuiteAScheme", "postgresql:/h"},
        StringCase{"SchemeInCapitals", "POSTGRESQL://h"}, StringCase{"NoEquals", "host"},
        StringCase{"NameThenValue", "host x"}, StringCase{"EmptyName", "=x"},
        StringCase{"UnknownKeyword", "host=h nosuch=1"}, StringCase{"Unterminated", "dbname='open"},
        StringCase{"BackslashAtEnd", "dbname='a\\"}, StringCase{"TextAfterQuote", "host='a'b=c"},
        StringCase{"NulEndsTheText", std::string("host=a\0port=5", 13)},
        StringCase{"NulEndsAUri", std::string("postgresql://h/db\0?x", 20)}),
    [](const testing::TestParamInfo<StringCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Defaults: the environment and service files, each case in a folder of its
// own with HOME, PGSERVICEFILE and PGSYSCONFDIR pointing into it.

struct DefaultsCase {
  const char* name;
  std::vector<std::pair<const char*, std::optional<std::string>>> env;
  const char* userFile = nullptr;    // PGSERVICEFILE's content
  const char* systemFile = nullptr;  // PGSYSCONFDIR/pg_service.conf
  const char* homeFile = nullptr;    // $HOME/.pg_service.conf (without PGSERVICEFILE)
};

void PrintTo(const DefaultsCase& c, std::ostream* os) {
  *os << c.name;
}

// Variables set for a test, put back in the reverse order (a variable may
// be set twice).
class Environment {
 public:
  ~Environment() {
    while (!FVars.empty())
      FVars.pop_back();
  }
  void Set(const char* Name, std::optional<std::string> Value) {
    FVars.push_back(std::make_unique<EnvVar>(Name, std::move(Value)));
  }

 private:
  std::vector<std::unique_ptr<EnvVar>> FVars;
};

TConnectionSettings LibpqDefaults() {
  TConnectionSettings settings;
  const Options defaults(PQconndefaults());
  for (PQconninfoOption* o = defaults.get(); o && o->keyword; ++o) {
    const std::string keyword = o->keyword;
    if (o->val && (keyword == "service" || keyword == "user" || keyword == "dbname" ||
                   keyword == "host" || keyword == "port"))
      settings[keyword] = o->val;
  }
  return settings;
}

class ServerDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(ServerDefaults, AreLibpqs) {
  const DefaultsCase& c = GetParam();
  TempDir dir;
  Environment env;
  const auto set = [&](const char* Name, std::optional<std::string> Value) {
    env.Set(Name, std::move(Value));
  };
  for (const char* name : {"PGSERVICE", "PGHOST", "PGPORT", "PGDATABASE", "PGUSER"})
    set(name, std::nullopt);
  std::filesystem::create_directories(dir / "home");
  set("HOME", dir / "home");
  set("PGSERVICEFILE",
      c.userFile ? std::optional(dir.WriteFile("user.conf", c.userFile)) : std::nullopt);
  set("PGSYSCONFDIR", dir / "sys");
  if (c.systemFile)
    dir.WriteFile("sys/pg_service.conf", c.systemFile);
  if (c.homeFile)
    dir.WriteFile("home/.pg_service.conf", c.homeFile);
  for (const auto& [name, value] : c.env)
    set(name, value);
  EXPECT_EQ(korvane::ServerDefaults(), LibpqDefaults());
}

INSTANTIATE_TEST_SUITE_P(
    Environment, ServerDefaults,
    testing::Values(
        DefaultsCase{"NothingSet", {}},
        DefaultsCase{"Variables",
                     {{"PGHOST", "h"}, {"PGPORT", "7"}, {"PGDATABASE", "d"}, {"PGUSER", "u"}}},
        DefaultsCase{"SetEmptyCountsAsSet", {{"PGPORT", ""}, {"PGUSER", ""}, {"PGHOST", ""}}},
        DefaultsCase{"ServiceBeatsVariables",
                     {{"PGSERVICE", "s"}, {"PGHOST", "envh"}, {"PGDATABASE", "envd"}},
                     "[s]\nhost=sh\nport=9\nuser=su\n"},
        DefaultsCase{"SystemFileWhenTheUsersLacksIt",
                     {{"PGSERVICE", "s"}},
                     "[other]\nhost=o\n",
                     "[s]\ndbname=sysdb\n"},
        DefaultsCase{"UsersFileFirst", {{"PGSERVICE", "s"}}, "[s]\nhost=u\n", "[s]\nhost=sys\n"},
        DefaultsCase{"HomeFileWithoutServiceFile",
                     {{"PGSERVICE", "s"}},
                     nullptr,
                     nullptr,
                     "[s]\nhost=fromhome\n"},
        DefaultsCase{"MissingUserFileGoesOnToTheSystems",
                     {{"PGSERVICE", "s"}, {"PGSERVICEFILE", "/nonexistent/service.conf"}},
                     nullptr,
                     "[s]\nport=11\n"},
        DefaultsCase{"ServiceFoundNowhere", {{"PGSERVICE", "s"}, {"PGHOST", "h"}}, "[t]\nhost=a\n"},
        DefaultsCase{"NoSystemFolder",
                     {{"PGSERVICE", "s"}, {"PGSYSCONFDIR", std::nullopt}},
                     "[s]\nhost=a\n"},
        DefaultsCase{"LineWithoutEquals", {{"PGSERVICE", "s"}}, "[s]\nhost\n"},
        DefaultsCase{"ValuesBeforeAFaultCount",
                     {{"PGSERVICE", "s"}, {"PGPORT", "4"}},
                     "[s]\nhost=a\nwhat\nport=5\n",
                     "[s]\ndbname=sys\n"},
        DefaultsCase{"NestedService", {{"PGSERVICE", "s"}}, "[s]\nservice=t\n"},
        DefaultsCase{"BlankBeforeEquals", {{"PGSERVICE", "s"}}, "[s]\nhost =x\n"},
        DefaultsCase{"UnknownKeyword", {{"PGSERVICE", "s"}}, "[s]\nrequiressl=1\n"},
        DefaultsCase{
            "FaultOutsideTheSectionIsNotRead", {{"PGSERVICE", "s"}}, "[t]\nwhat\n[s]\nhost=a\n"},
        DefaultsCase{
            "SectionEndsAtTheNext", {{"PGSERVICE", "s"}}, "[s]\nhost=a\n[t]\nhost=b\nport=2\n"},
        DefaultsCase{"NameIsNoPrefix", {{"PGSERVICE", "s"}}, "[sx]\nhost=a\n[s]\nhost=b\n"},
        DefaultsCase{"FirstValueWins", {{"PGSERVICE", "s"}}, "[s]\nhost=a\nhost=b\n"},
        DefaultsCase{"BlanksAndComments",
                     {{"PGSERVICE", "s"}},
                     "  # comment\n\n\t[s]  \n  dbname=x y  \r\n# host=no\noptions=-c a=b\n"},
        DefaultsCase{"EmptyServiceName", {{"PGSERVICE", ""}}, "[]\nhost=e\n"}),
    [](const testing::TestParamInfo<DefaultsCase>& info) { return info.param.name; });

// Lines at libpq's limit: 1022 characters and the newline do not fit its
// buffer, one fewer does; a longer line ends the reading.
TEST(ServerDefaultsLines, StopAtLibpqsLineLength) {
  for (const size_t length : {1020u, 1021u, 1022u, 1023u, 1500u}) {
    TempDir dir;
    const std::string file =
        dir.WriteFile("s.conf", "[s]\nhost=" + std::string(length - 5, 'a') + "\nport=3\n");
    EnvVar service("PGSERVICE", "s");
    EnvVar serviceFile("PGSERVICEFILE", file);
    EnvVar system("PGSYSCONFDIR", dir / "sys");
    EXPECT_EQ(korvane::ServerDefaults(), LibpqDefaults()) << length;
  }
}

// ---------------------------------------------------------------------------
// ServerLocation

class ServerLocationTest : public testing::Test {
 protected:
  ServerLocationTest() {
    for (const char* name : {"PGSERVICE", "PGHOST", "PGPORT", "PGDATABASE", "PGSERVICEFILE"})
      env.Set(name, std::nullopt);
    env.Set("PGUSER", "envuser");
    env.Set("PGSYSCONFDIR", dir / "sys");
    env.Set("HOME", dir.Path().string());
  }
  TempDir dir;
  Environment env;
};

TEST_F(ServerLocationTest, NamesTheServerByWhatIsGivenThenTheDefaults) {
  const struct {
    korvane::TServerParams params;
    const char* path;
  } cases[] = {
      {{{"DRIVER", "postgresql"}, {"Host", "h"}, {"port", "6"}, {"DBNAME", "d"}},
       "postgresql://envuser@h:6/d"},
      {{{"user name", "me"}, {"service", "svc"}}, "postgresql://me@:5432/?service=svc"},
      {{{"path", "postgres://u@h1/db?port=7"}}, "postgresql://u@h1:7/db"},
      // Later settings override the URI's, as they do for libpq.
      {{{"path", "postgresql://h/db"}, {"dbname", "other"}, {"host", "x"}},
       "postgresql://envuser@x:5432/other"},
      {{{"path", "postgresql://h/%64b"}, {"connect_timeout", "3"}},
       "postgresql://envuser@h:5432/db"},
  };
  for (const auto& c : cases) {
    const auto location = korvane::ServerLocation(c.params);
    EXPECT_EQ(location.Kind, korvane::TDatabaseLocation::lkServer);
    EXPECT_EQ(location.Path, c.path);
  }
  const auto location = korvane::ServerLocation(
      {{"Driver", "postgresql"}, {"PATH", "postgresql://h/db"}, {"User", "u"}});
  EXPECT_EQ(location.Server, (korvane::TServerParams{{"uri", "postgresql://h/db"}, {"user", "u"}}));
}

TEST_F(ServerLocationTest, DefaultsComeFromTheEnvironmentsService) {
  EnvVar service("PGSERVICE", "ledger");
  EnvVar file("PGSERVICEFILE", dir.WriteFile("services", "[ledger]\nhost=db\ndbname=books\n"));
  EXPECT_EQ(korvane::ServerLocation({{"port", "1"}}).Path,
            "postgresql://envuser@db:1/books?service=ledger");
}

TEST_F(ServerLocationTest, RefusesBadSettingsAndNeverShowsAPassword) {
  const struct {
    korvane::TServerParams params;
    const char* fragment;
  } cases[] = {
      {{{"Password", "s3cret"}}, "A password does not belong in the database settings"},
      {{{"path", "postgresql://u:s3cret@h/db"}}, "A password does not belong in the URI"},
      {{{"path", "postgresql://h/db?password=s3cret"}}, "A password does not belong in the URI"},
      // Malformed as well: libpq's message would quote the password.
      {{{"path", "postgresql://u:s3cret@h/%zz"}}, "A password does not belong in the URI"},
      {{{"path", "postgresql://h/db?x=1&password=s3cret%zz"}},
       "A password does not belong in the URI"},
      {{{"path", "postgresql://h?x=u:s3cret@[::1"}}, "A password does not belong in the URI"},
      {{{"path", "postgresql://h/d%zz"}},
       "The URI is malformed: invalid percent-encoded token: \"d%zz\""},
      {{{"path", "postgresql://h/db?sslmode"}},
       "The URI is malformed: missing key/value separator \"=\" in URI query parameter: "
       "\"sslmode\""},
      {{{"path", "/srv/db"}}, "is a postgresql:// URI, not '/srv/db'"},
      {{{"path", "host=h dbname=d"}}, "is a postgresql:// URI"},
      {{{"hostaddr", "10.0.0.1"}}, "Unknown setting 'hostaddr' of a postgresql database"},
      {{{"host", "h"}, {"Port", ""}}, "The setting 'Port' of a postgresql database is empty"},
  };
  for (const auto& c : cases) {
    try {
      korvane::ServerLocation(c.params);
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const EDatabaseError& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.fragment));
      EXPECT_THAT(e.Message(), Not(HasSubstr("s3cret")));
    }
  }
}

// ---------------------------------------------------------------------------
// Secrets

struct SecretCase {
  const char* name;
  const char* key;  // the setting: path or dbname
  const char* value;
  bool secret;
};

void PrintTo(const SecretCase& c, std::ostream* os) {
  *os << c.name;
}

// The secret libpq finds in a value it reads as a connection string, or ""
// when it refuses the string.
std::string LibpqSecret(const std::string& Text) {
  const Reading r = LibpqReading(Text);
  if (!r.Settings)
    return "";
  for (const char* key : {"password", "sslpassword"}) {
    if (const auto it = r.Settings->find(key); it != r.Settings->end() && !it->second.empty())
      return key;
  }
  const auto user = r.Settings->find("user");
  return Text.starts_with("postgres") && user != r.Settings->end() &&
                 user->second.find(':') != std::string::npos
             ? "password"
             : "";
}

class Secrets : public ServerLocationTest, public testing::WithParamInterface<SecretCase> {};

// Found as libpq finds them, refused where they are given (the alias
// file's line, a database's settings), and never shown.
TEST_P(Secrets, AreFoundInAnySpellingAndNeverShown) {
  const SecretCase& c = GetParam();
  const std::string value = c.value;
  EXPECT_EQ(!korvane::SecretIn(value).empty(), c.secret) << value;
  if (LibpqReading(value).Settings) {
    EXPECT_EQ(korvane::SecretIn(value), LibpqSecret(value)) << value;
  }
  try {
    korvane::ServerLocation({{c.key, value}});
    EXPECT_FALSE(c.secret) << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(c.secret) << e.Message();
    EXPECT_THAT(e.Message(), Not(HasSubstr("s3cret")));
  }
  const std::string file = dir / "aliases.ini";
  try {
    korvane::ReadAliasText(
        "[pg]\ndriver = postgresql\n" + std::string(c.key) + " = " + value + "\n", file);
    EXPECT_FALSE(c.secret) << "no error";
  } catch (const EAliasFileError& e) {
    EXPECT_TRUE(c.secret) << e.Message();
    EXPECT_THAT(e.Message(), testing::StartsWith(file + ":3: alias [pg]: "));
    EXPECT_THAT(e.Message(), HasSubstr("password"));
    EXPECT_THAT(e.Message(), Not(HasSubstr("s3cret")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ServerLocation, Secrets,
    testing::Values(
        SecretCase{"UserAndPassword", "path", "postgresql://u:s3cret@h/db", true},
        SecretCase{"ShortScheme", "path", "postgres://u:s3cret@h", true},
        SecretCase{"Parameter", "path", "postgresql://h/db?password=s3cret", true},
        SecretCase{"EncodedParameterName", "path", "postgresql://h/db?pa%73sword=s3cret", true},
        SecretCase{"EncodedColonInUser", "path", "postgresql://u%3As3cret@h/db", true},
        SecretCase{"SslKeyPassword", "path", "postgresql://h/db?sslpassword=s3cret", true},
        SecretCase{"MalformedAfterAPassword", "path", "postgresql://u:s3cret@h/%zz", true},
        SecretCase{"MalformedBeforeAnEncodedOne", "path",
                   "postgresql://h/db?x=%zz&pa%73sword=s3cret", true},
        SecretCase{"Passfile", "path", "postgresql://h/db?passfile=/home/u/pgpass", false},
        SecretCase{"EmptyPassword", "path", "postgresql://u:@h/db", false},
        SecretCase{"UriInDbname", "dbname", "postgresql://u:s3cret@h/db", true},
        SecretCase{"PairsInDbname", "dbname", "host=h password=s3cret", true},
        SecretCase{"QuotedPairInDbname", "dbname", "host=h password = 's3cret'", true},
        SecretCase{"PlainDbname", "dbname", "ledger", false},
        SecretCase{"PasswordAsAValue", "dbname", "user=password", false}),
    [](const testing::TestParamInfo<SecretCase>& info) { return info.param.name; });

}  // namespace
