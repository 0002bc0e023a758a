// The PostgreSQL engine's connections against a server that goes quiet (a
// stopped backend, a listener that never answers), names longer than the
// server keeps, and settings that hold a password.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Scopes.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/data/postgres/Connection.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDatabase.h"

using korvane::test::EnvVar;
using korvane::test::RawServer;
using korvane::test::Setting;
using korvane::test::TempDir;
using testing::HasSubstr;
using testing::Not;

namespace {

std::unique_ptr<TTable> Table(const std::string& Name, const std::string& Database) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetName("Table1");
  t->SetDatabaseName(Database);
  t->SetTableName(Name);
  return t;
}

std::string Repeated(const std::string& Text, int Times) {
  std::string out;
  for (int i = 0; i < Times; ++i)
    out += Text;
  return out;
}

// Opens the data set, expecting an engine failure; gives it.
std::optional<EDBEngineError> OpenFailure(TDataSet& Ds) {
  try {
    Ds.Open();
  } catch (const EDBEngineError& e) {
    return e;
  }
  return std::nullopt;
}

// A TCP listener on loopback that takes connections and never says a word.
class SilentListener {
 public:
  SilentListener() : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(FSocket, 16) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    FPort = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (FSocket >= 0)
      ::close(FSocket);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const noexcept { return FPort; }

 private:
  int FSocket;
  int FPort = 0;
};

class PostgresQuietServer : public testing::Test {
 protected:
  void TearDown() override {
    korvane::SetAliasFile("");
    korvane::postgres::ForgetUnansweredServers();
  }
  void Aliases(const std::string& Text) { korvane::SetAliasFile(dir.WriteFile("a.ini", Text)); }
  TempDir dir;
};

// Needs no server: the listener is the test's own.
TEST_F(PostgresQuietServer, AListenerThatNeverAnswersFailsTheOtherDataSetsOnItAtOnce) {
  SilentListener listener;
  ASSERT_NE(listener.Port(), 0);
  Aliases(
      "[quiet]\ndriver = postgresql\nhost = 127.0.0.1\nport = " + std::to_string(listener.Port()) +
      "\ndbname = a\nconnect_timeout = 2\n"
      "[other]\ndriver = postgresql\nhost = 127.0.0.1\nport = " +
      std::to_string(listener.Port()) + "\ndbname = b\n");
  std::string first;
  for (const char* name : {"one", "two", "three"}) {
    auto t = Table(name, std::string(name) == "three" ? "other" : "quiet");
    const auto failure = OpenFailure(*t);
    ASSERT_TRUE(failure) << name;
    EXPECT_EQ(failure->SQLState(), "08001") << failure->Message();
    EXPECT_THAT(failure->Message(), HasSubstr("timeout expired"));
    if (first.empty()) {
      first = failure->Message();
      EXPECT_THAT(first, Not(HasSubstr("not tried again")));
    } else {
      // Another database on the same server too.
      EXPECT_THAT(failure->Message(), HasSubstr("not tried again")) << name;
    }
  }
}

TEST_F(PostgresQuietServer, ATimeoutOfZeroFromTheEnvironmentNeedsWaitForever) {
  SilentListener listener;
  const korvane::TServerParams server{{"host", "127.0.0.1"},
                                      {"port", std::to_string(listener.Port())}};
  EnvVar zero("PGCONNECT_TIMEOUT", "0");
  try {
    korvane::postgres::Connect(server, "ctx", {}, true);
    ADD_FAILURE() << "connected";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.SQLState(), "08001");
    EXPECT_THAT(e.Message(), HasSubstr("PGCONNECT_TIMEOUT is '0'"));
  }
  // The settings' own timeout counts before the environment's.
  auto withOwn = server;
  withOwn.emplace_back("connect_timeout", "2");
  try {
    korvane::postgres::Connect(withOwn, "ctx", {}, true);
    ADD_FAILURE() << "connected";
  } catch (const EDBEngineError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("timeout expired"));
  }
}

TEST_F(PostgresQuietServer, AStoppedBackendEndsTheWalkAndFailsItsOtherDataSetsAtOnce) {
  std::optional<RawServer> raw;
  KORVANE_REQUIRE_SERVER(raw);
  // Prefixed as the other server tests' tables are, so their listings leave it out.
  const std::string table = "kt_quiet_" + std::to_string(::getpid());
  ASSERT_EQ(raw->Exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                      " AS SELECT g AS n FROM generate_series(1, 2000) g"),
            "");
  const korvane::TScopeExit drop([&] { raw->Exec("DROP TABLE IF EXISTS " + table); });
  Aliases("[pg]\ndriver = postgresql\nhost = " + Setting("PGHOST") + "\nport = " +
          Setting("PGPORT") + "\ndbname = " + Setting("PGDATABASE") + "\nstatement_timeout = 1\n");
  auto walked = Table(table, "pg");
  auto beside = Table(table, "pg");
  walked->Open();
  beside->Open();
  TQuery pid(nullptr);
  pid.SetDatabaseName("pg");
  pid.SQL()->SetText("SELECT pg_backend_pid()");
  pid.Open();
  const pid_t backend = static_cast<pid_t>(pid.Fields(0)->AsInteger());
  pid.Close();
  ASSERT_GT(backend, 0);
  ASSERT_EQ(::kill(backend, SIGSTOP), 0);
  const korvane::TScopeExit resume([&] { ::kill(backend, SIGCONT); });
  try {
    for (int i = 0; i < 2000 && !walked->Eof(); ++i)
      walked->Next();
    ADD_FAILURE() << "the walk went on";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.SQLState(), "08006") << e.Message();
    EXPECT_THAT(e.Message(), HasSubstr("the server did not answer for 2 s"));
  }
  // The connection is closed: the table beside it fails without a wait,
  // and so does a new one on the server.
  try {
    for (int i = 0; i < 2000 && !beside->Eof(); ++i)
      beside->Next();
    ADD_FAILURE() << "the other walk went on";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.SQLState(), "08006") << e.Message();
  }
  auto later = Table(table, "pg");
  const auto failure = OpenFailure(*later);
  ASSERT_TRUE(failure);
  EXPECT_THAT(failure->Message(), HasSubstr("did not answer"));
  EXPECT_THAT(failure->Message(), HasSubstr("not tried again"));
}

TEST_F(PostgresQuietServer, StatementTimeoutIsTheSettingsOrTheDefault) {
  std::optional<RawServer> raw;
  KORVANE_REQUIRE_SERVER(raw);
  const std::string server = "[pg]\ndriver = postgresql\nhost = " + Setting("PGHOST") +
                             "\nport = " + Setting("PGPORT") +
                             "\ndbname = " + Setting("PGDATABASE") + "\n";
  const auto shown = [] {
    TQuery q(nullptr);
    q.SetDatabaseName("pg");
    q.SQL()->SetText("SELECT current_setting('statement_timeout')");
    q.Open();
    return q.Fields(0)->AsString();
  };
  Aliases(server);
  EXPECT_EQ(shown(), "30s");
  Aliases(server + "statement_timeout = 7\n");
  EXPECT_EQ(shown(), "7s");
  {
    // The server's options keep their own.
    EnvVar options("PGOPTIONS", "-c statement_timeout=1500");
    Aliases(server);
    EXPECT_EQ(shown(), "1500ms");
  }
  Aliases(server + "statement_timeout = 0\nwait_forever = yes\n");
  EXPECT_EQ(shown(), "0");
}

// ---------------------------------------------------------------------------
// Names

class PostgresNames : public testing::Test {
 protected:
  void SetUp() override {
    KORVANE_REQUIRE_SERVER(raw);
    korvane::SetAliasFile(dir.WriteFile(
        "a.ini", "[pg]\ndriver = postgresql\nhost = " + Setting("PGHOST") + "\nport = " +
                     Setting("PGPORT") + "\ndbname = " + Setting("PGDATABASE") + "\n"));
  }
  void TearDown() override { korvane::SetAliasFile(""); }
  std::optional<RawServer> raw;
  TempDir dir;
};

TEST_F(PostgresNames, LongerThanTheServerKeepsAreRefusedNotCut) {
  // The longest name the server keeps, and one the server would cut to it.
  const std::string kept = "k" + std::to_string(::getpid()) + std::string(63, 'x');
  const std::string name = kept.substr(0, 63);
  ASSERT_EQ(raw->Exec("CREATE TABLE \"" + name + "\" (n int)"), "");
  const korvane::TScopeExit drop([&] { raw->Exec("DROP TABLE \"" + name + "\""); });
  auto fits = Table(name, "pg");
  fits->Open();
  EXPECT_TRUE(fits->Active());
  fits->Close();

  const struct {
    std::string table;
    std::string shown;
  } cases[] = {
      {name + std::string(37, 'y'), name + std::string(37, 'y')},
      {name + std::string(9937, 'y'), name.substr(0, 60) + "... (10000 bytes)"},
      {"public.\"" + name + "z\"", name + "z"},
      // Bytes count, not characters: 32 two-byte letters are 64 bytes.
      {Repeated("\xc3\xa9", 32), Repeated("\xc3\xa9", 32)},
  };
  for (const auto& c : cases) {
    auto t = Table(c.table, "pg");
    const auto failure = OpenFailure(*t);
    ASSERT_TRUE(failure) << c.table.size();
    EXPECT_EQ(failure->SQLState(), "42622") << failure->Message();
    EXPECT_THAT(failure->Message(), HasSubstr("longer than the server's limit of 63 bytes"));
    EXPECT_THAT(failure->Message(), HasSubstr("the name '" + c.shown + "'"));
    EXPECT_LT(failure->Message().size(), 600u);
  }
}

// ---------------------------------------------------------------------------
// Secrets

// The engine reads the settings with libpq's own parser as well, whatever
// passed the data layer's.
TEST(PostgresSecrets, SettingsHoldingAPasswordAreRefusedBeforeConnecting) {
  for (const korvane::TServerParams& settings :
       {korvane::TServerParams{{"uri", "postgresql://u:s3cret@127.0.0.1:1/db"}},
        korvane::TServerParams{{"uri", "postgresql://127.0.0.1:1/db?pa%73sword=s3cret"}},
        korvane::TServerParams{{"dbname", "host=127.0.0.1 port=1 password=s3cret"}},
        korvane::TServerParams{{"uri", "postgresql://127.0.0.1:1/db?sslpassword=s3cret"}}}) {
    try {
      korvane::postgres::Connect(settings, "ctx", {}, true);
      ADD_FAILURE() << settings[0].second;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.SQLState(), "28000") << e.Message();
      EXPECT_THAT(e.Message(), Not(HasSubstr("s3cret")));
    }
  }
}

}  // namespace
