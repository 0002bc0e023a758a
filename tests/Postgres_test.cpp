// The PostgreSQL engine behind the data sets, on a real server (see
// tests/support/PostgresServer.h): tables and queries, names, failures with
// their SQLSTATE, shared connections, logins, and a server that goes away.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "platform/data/postgres/Engine.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TempDatabase.h"

using korvane::test::EnvVar;
using korvane::test::RawServer;
using korvane::test::RecordingScope;
using korvane::test::Setting;
using korvane::test::Shown;
using korvane::test::TempDir;
using testing::HasSubstr;

namespace {

// Walks from the first row whatever the cursor's position was, and joins the fields with a bar: a
// row of 1 and NULL gives "1|null". A NULL and the text "null" look the same here. Afterwards the
// cursor is at the end, or on the row after the last one copied if Limit stopped the walk.
std::vector<std::string> Rows(TDataSet& ds, size_t Limit = SIZE_MAX) {
  std::vector<std::string> rows;
  for (ds.First(); !ds.Eof() && rows.size() < Limit; ds.Next()) {
    std::string row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      row += (i ? "|" : "");
      row += ds.Fields(i)->IsNull() ? "null" : ds.Fields(i)->AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

// Opens the data set, expecting a server failure with this SQLSTATE and a
// message holding every fragment.
void ExpectServerError(TDataSet& ds, const std::string& State,
                       std::initializer_list<std::string> Fragments) {
  // Only EDBEngineError is caught, so an error without a SQLSTATE leaves the helper and fails the
  // test. The numeric code must agree with the state's text, and a failed open must leave the data
  // set closed.
  try {
    ds.Open();
    ADD_FAILURE() << "the data set opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.SQLState(), State) << e.Message();
    EXPECT_EQ(e.ErrorCode(), korvane::postgres::SqlStateCode(State));
    for (const std::string& f : Fragments)
      EXPECT_THAT(e.Message(), HasSubstr(f));
  }
  EXPECT_FALSE(ds.Active());
}

// Gives each test a schema of its own, an alias "pg" for the server and a raw session beside the
// engine. The raw session prepares tables and checks results independently of the code under test.
class PostgresTest : public testing::Test {
 protected:
  void SetUp() override {
    KORVANE_REQUIRE_SERVER(raw);
    // A schema of the test's own: ctest runs tests side by side.
    static int serial = 0;
    // The process id separates tests that run at the same time and the serial separates tests
    // within one process: process 4711 makes kt_4711_1, then kt_4711_2. Process ids come round
    // again, hence the DROP before the CREATE.
    schema = "kt_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    // The raw session is already connected, so PGOPTIONS, which libpq reads when it connects,
    // would come too late for it. It gets its search path by a statement instead.
    ASSERT_EQ(raw->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema +
                        "; SET search_path = " + schema),
              "");
    // Unqualified names find the test's own schema.
    searchPath.emplace("PGOPTIONS", "-c search_path=" + schema);
    // The alias takes host, port and database from the same settings as the expected messages do,
    // so both speak of one server.
    aliases =
        dir.WriteFile("aliases.ini", "[pg]\ndriver = postgresql\nhost = " + Setting("PGHOST") +
                                         "\nport = " + Setting("PGPORT") +
                                         "\ndbname = " + Setting("PGDATABASE") + "\n");
    korvane::SetAliasFile(aliases);
  }
  void TearDown() override {
    korvane::SetAliasFile("");
    // TearDown also runs when SetUp stopped early, so the session may be missing or unconnected
    // and the schema may have no name yet.
    if (raw && raw->Error().empty() && !schema.empty())
      raw->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  }

  // Exec returns the error text, which is empty on success. The assertion leaves only this
  // function: a test goes on after a failed statement, though it is marked as failed.
  void Sql(const std::string& Text) { ASSERT_EQ(raw->Exec(Text), "") << Text; }

  // Returns the table closed, so that a test can still change it and decides itself when it opens.
  // The component name "Table1" is part of the expected error messages.
  std::unique_ptr<TTable> Table(const std::string& Name, const std::string& Database = "pg") {
    auto t = std::make_unique<TTable>(nullptr);
    t->SetName("Table1");
    t->SetDatabaseName(Database);
    t->SetTableName(Name);
    return t;
  }
  // The counterpart of Table(), with "Query1" as the name that error messages are checked for.
  std::unique_ptr<TQuery> Query(const std::string& Text, const std::string& Database = "pg") {
    auto q = std::make_unique<TQuery>(nullptr);
    q->SetName("Query1");
    q->SetDatabaseName(Database);
    q->SQL()->SetText(Text);
    return q;
  }
  // How the messages name the test database.
  std::string Server() const {
    // Built from the same settings as the alias file, in the form user, host, port and database,
    // without a password.
    return "postgresql://" + Setting("PGUSER") + "@" + Setting("PGHOST") + ":" + Setting("PGPORT") +
           "/" + Setting("PGDATABASE");
  }

  // Optional because the connection is made in SetUp, where a missing server can still be dealt
  // with.
  std::optional<RawServer> raw;
  std::string schema;
  // Optional because its value contains the schema's name, which SetUp works out first.
  std::optional<EnvVar> searchPath;
  TempDir dir;
  std::string aliases;
};

// The first half checks how column types map to field types and values, the second how a walk
// crosses the limits of a fetch.
TEST_F(PostgresTest, TableGivesTypedFieldsCountAndAWalkOverManyChunks) {
  Sql("CREATE TABLE kinds (id integer, name text, ok boolean, price numeric(14,2), "
      "ratio float8, born date, seen timestamp, data bytea, big bigint)");
  // The values are picked to show losses: a numeric with thirteen digits, a zero byte inside the
  // binary data, and a bigint of 2^53 + 1. The second row is NULL wherever a value is not needed.
  Sql("INSERT INTO kinds VALUES (1, 'Harbor', true, 12345678901.25, 0.5, '2024-03-04', "
      "'2024-03-04 10:11:12', '\\x00ff', 9007199254740993), "
      "(2, NULL, false, NULL, NULL, NULL, NULL, NULL, NULL)");
  auto t = Table("kinds");
  t->Open();
  // In the order of the columns. Both integer widths give ftInteger, and numeric shares ftFloat
  // with float8.
  const std::vector<std::pair<std::string, TFieldType>> fields = {
      {"id", ftInteger},    {"name", ftString}, {"ok", ftBoolean},
      {"price", ftFloat},   {"ratio", ftFloat}, {"born", ftDate},
      {"seen", ftDateTime}, {"data", ftBlob},   {"big", ftInteger}};
  // Ends the test on a mismatch, since the loop below uses the list's size to index the fields.
  ASSERT_EQ(t->FieldCount(), static_cast<int>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(t->Fields(static_cast<int>(i))->FieldName(), fields[i].first);
    EXPECT_EQ(t->Fields(static_cast<int>(i))->DataType(), fields[i].second) << fields[i].first;
  }
  EXPECT_EQ(t->RecordCount(), 2);
  // Exact values: numeric keeps its digits, bigint all of its bits.
  EXPECT_EQ(t->FieldByName("price")->AsString(), "12345678901.25");
  // A double cannot hold this number and would give 9007199254740992, so the value must not pass
  // through floating point.
  EXPECT_EQ(t->FieldByName("big")->AsInteger(), 9007199254740993);
  EXPECT_EQ(t->FieldByName("ok")->AsInteger(), 1);
  EXPECT_EQ(std::get<korvane::TBytes>(t->FieldByName("data")->Value()),
            (korvane::TBytes{0x00, 0xff}));
  EXPECT_EQ(t->FieldByName("seen")->AsString(), "2024-03-04 10:11:12");
  t->Next();
  EXPECT_TRUE(t->FieldByName("name")->IsNull());
  t->Close();

  // More rows than one fetch brings: the walk goes on chunk by chunk and
  // First starts it again.
  const int n = korvane::postgres::kChunkRows * 2 + 17;
  Sql("CREATE TABLE many AS SELECT g AS n FROM generate_series(1, " + std::to_string(n) + ") g");
  auto m = Table("many");
  m->Open();
  for (int pass = 0; pass < 2; ++pass) {
    int count = 0;
    long sum = 0;
    for (m->First(); !m->Eof(); m->Next()) {
      ++count;
      sum += static_cast<long>(m->Fields(0)->AsInteger());
    }
    EXPECT_EQ(count, n) << "pass " << pass;
    // The count alone would miss one row skipped and another delivered twice; the sum 1 + 2 + ...
    // + n would not. It also does not depend on the order of the rows, which the table does not
    // promise.
    EXPECT_EQ(sum, static_cast<long>(n) * (n + 1) / 2);
  }
  EXPECT_EQ(m->RecordCount(), n);
}

TEST_F(PostgresTest, TableNamesAreQuotedIdentifiersWithAnOptionalSchema) {
  Sql("CREATE SCHEMA " + schema + "_sales");
  Sql("CREATE TABLE " + schema + "_sales.\"Order Lines\" (x int); INSERT INTO " + schema +
      "_sales.\"Order Lines\" VALUES (7)");
  Sql("CREATE TABLE \"dotted.name\" (y int); INSERT INTO \"dotted.name\" VALUES (8)");
  Sql("CREATE TABLE victim (z int)");
  auto t = Table(schema + "_sales.Order Lines");
  t->Open();
  EXPECT_EQ(Rows(*t), std::vector<std::string>{"7"});
  t->Close();
  t->SetTableName("\"dotted.name\"");
  t->Open();
  EXPECT_EQ(Rows(*t), std::vector<std::string>{"8"});
  t->Close();
  // A name is never spliced into SQL: these are a table that is not there
  // and names that are no names.
  t->SetTableName("victim; DROP TABLE victim; --");
  ExpectServerError(*t, "42P01", {"does not exist"});
  for (const char* name : {"victim\"; DROP TABLE victim; --", "\"unclosed", "a..b", "a."}) {
    t->SetTableName(name);
    ExpectServerError(*t, "42602", {"malformed"});
  }
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM victim"), "0");

  TStringList names;
  Session->GetTableNames("pg", &names);
  // Tests side by side have schemas and tables of their own (kt_…): only
  // this one's count.
  std::vector<std::string> ours;
  for (int i = 0; i < names.Count(); ++i) {
    const std::string name = names.Strings(i);
    const bool others = name.rfind("kt_", 0) == 0 || name.rfind("public.kt_", 0) == 0;
    if (!others || name.rfind(schema + "_", 0) == 0)
      ours.push_back(name);
  }
  EXPECT_EQ(ours,
            (std::vector<std::string>{"\"dotted.name\"", schema + "_sales.Order Lines", "victim"}));
  raw->Exec("DROP SCHEMA " + schema + "_sales CASCADE");
}

TEST_F(PostgresTest, QueryIsSentAsWrittenAndStreamsBesideOpenTables) {
  Sql("CREATE TABLE big AS SELECT g AS n FROM generate_series(1, 1000) g");
  Sql("CREATE TABLE small AS SELECT g AS m FROM generate_series(1, 3) g");
  // The closing comment would swallow anything appended on the same line, so wrapping the text in
  // another statement would break this query.
  auto q = Query("SELECT n, n * 2 AS twice\n  FROM big ORDER BY n -- trailing comment");
  q->Open();
  EXPECT_EQ(q->FieldByName("twice")->DataType(), ftInteger);
  q->Next();
  EXPECT_EQ(q->Fields(0)->AsInteger(), 2);
  // A table opens on the same connection while the query's rows are in
  // flight; both walk to their ends.
  auto t = Table("small");
  t->Open();
  EXPECT_EQ(Rows(*t).size(), 3u);
  // The count is complete although the cursor stands on the second row and the rest has not been
  // walked.
  EXPECT_EQ(q->RecordCount(), 1000);
  // Rows() goes back to the first row, so all 1000 are read and not just those after the cursor.
  EXPECT_EQ(Rows(*q).size(), 1000u);
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 1);
  q->Close();
  t->Close();

  // With no table open a query's writes take effect at once.
  q->SQL()->SetText("DELETE FROM small RETURNING m");
  q->Open();
  EXPECT_EQ(q->RecordCount(), 3);
  q->Close();
  // Read through another session, which sees the deletion only once it is committed.
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM small"), "0");

  // One statement with a result set, checked before anything runs; the
  // table opened before these failures still reads.
  Sql("INSERT INTO small VALUES (1), (2)");
  t->Open();
  // Without RETURNING there are no rows to show, so the open must fail. No SQLSTATE is demanded,
  // because the statement itself is valid SQL.
  q->SQL()->SetText("DELETE FROM small");
  EXPECT_THROW(q->Open(), EDatabaseError);
  q->SQL()->SetText("SELECT 1; DELETE FROM small");
  ExpectServerError(*q, "42601", {"Cannot open query \"SELECT 1; DELETE FROM small\""});
  // Both rows are still there, so neither the plain DELETE nor the one after the semicolon was
  // run.
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM small"), "2");
  EXPECT_EQ(Rows(*t).size(), 2u);
}

// The scope object keeps the trial setting in force for the whole test, and the raw session, which
// is not bound by it, checks that nothing was written.
TEST_F(PostgresTest, TrialOpensRunEveryStatementReadOnly) {
  Sql("CREATE TABLE small AS SELECT g AS m FROM generate_series(1, 3) g");
  const korvane::TEngineSettingsScope trial(true, korvane::kDefaultBusyTimeoutMs);
  // With and without a table of the connection open (its transaction, or
  // the query's own), and after a query tried to switch the default off.
  auto t = Table("small");
  // Closed, open, closed: the last pass repeats the first after both kinds of connection have seen
  // the attempt to switch the default off.
  for (const bool tableOpen : {false, true, false}) {
    if (tableOpen)
      t->Open();
    // Each statement returns rows, so a refusal can only come from the write and not from a
    // missing result set.
    for (const char* sql : {"DELETE FROM small RETURNING m", "UPDATE small SET m = 0 RETURNING m",
                            "INSERT INTO small VALUES (9) RETURNING m"}) {
      auto q = Query(sql);
      ExpectServerError(
          *q, "25006",
          {"Query1: Cannot open query", "read-only transaction", "(trial opens only read)"});
    }
    // The last argument, false, makes the setting last for the session and not just for the
    // transaction. The open succeeds, so protection must not rest on this default alone.
    auto off = Query("SELECT set_config('default_transaction_read_only', 'off', false)");
    off->Open();
    off->Close();
    if (tableOpen) {
      EXPECT_EQ(Rows(*t).size(), 3u);
      t->Close();
    }
  }
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM small"), "3");
  // Looks for the trace of the UPDATE, which the row count would not show: the table started with
  // the values 1 to 3.
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM small WHERE m = 0"), "0");
}

// The busy timeout is the server's lock wait: a table that another session
// holds locked fails with the server's lock timeout instead of waiting for
// the lock; 0 still waits a moment, and fails just the same.
TEST_F(PostgresTest, BusyTimeoutEndsTheWaitForAnotherSessionsLock) {
  Sql("CREATE TABLE busy (v integer)");
  RawServer other;
  ASSERT_EQ(other.Error(), "");
  // ACCESS EXCLUSIVE is the one table lock that also blocks a plain SELECT, so opening the table
  // has to wait. The lock lasts until this session's transaction ends.
  ASSERT_EQ(other.Exec("BEGIN; LOCK TABLE " + schema + ".busy IN ACCESS EXCLUSIVE MODE"), "");
  // Without the mapping the open would wait for ever; this ends it, with
  // another reason, should the lock wait be missing.
  const EnvVar options("PGOPTIONS", "-c search_path=" + schema + " -c statement_timeout=20000");
  // Zero needs its own pass because PostgreSQL reads a lock_timeout of 0 as no limit, so passing
  // it on unchanged would wait without end.
  for (const int ms : {150, 0}) {
    const korvane::TEngineSettingsScope busy(true, ms);
    auto t = Table("busy");
    ExpectServerError(*t, "55P03",
                      {"Table1: Cannot open table 'busy'", "lock timeout",
                       "another session holds a lock, and the busy timeout ended the wait"});
  }
  ASSERT_EQ(other.Exec("ROLLBACK"), "");
  // With the lock released the same open succeeds, which shows that the lock was the cause. The
  // table has no rows, so it is at its end at once.
  auto t = Table("busy");
  t->Open();
  EXPECT_TRUE(t->Eof());
}

// One way for the server or the connection to fail, with the SQLSTATE and message fragment it must
// produce.
struct ServerFailure {
  const char* name;
  const char* alias;  // the keys of alias [bad]
  // Chooses between a query and a table, and with that how the next member is read.
  bool query;
  const char* what;  // the table name or the SQL
  const char* state;
  const char* fragment;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ServerFailure& c, std::ostream* os) {
  *os << c.name;
}

class ServerFailures : public PostgresTest, public testing::WithParamInterface<ServerFailure> {};

// Every failure names the data set, the table or query and the server's
// database, and carries the SQLSTATE; the opener can report it and go on.
TEST_P(ServerFailures, AreEngineErrorsWithTheirSqlState) {
  const ServerFailure& c = GetParam();
  // The division fails at g = 300, so the view opens its first rows normally if they are fetched
  // in smaller portions. No row before that is bad.
  Sql("CREATE VIEW broken AS SELECT 1 / (g - 300) AS x FROM generate_series(1, 600) g");
  std::string alias = c.alias;
  // The aliases are constants and cannot contain the server's settings, so $PGHOST and the others
  // are filled in here. One occurrence of each is replaced, which is as many as an alias has.
  for (const char* var : {"PGHOST", "PGPORT", "PGDATABASE"}) {
    const std::string mark = std::string("$") + var;
    if (const size_t at = alias.find(mark); at != std::string::npos)
      alias.replace(at, mark.size(), Setting(var));
  }
  // Takes the place of the file SetUp wrote under this name, so "bad" is the only alias left
  // during these tests.
  dir.WriteFile("aliases.ini", "[bad]\ndriver = postgresql\n" + alias);
  std::unique_ptr<TDBDataSet> ds;
  if (c.query) {
    ds = Query(c.what, "bad");
  } else {
    ds = Table(c.what, "bad");
  }
  try {
    // Opening and walking share one try block, because the failure may come with the open or only
    // when a later row is fetched.
    ds->Open();
    Rows(*ds);
    ADD_FAILURE() << "no failure";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.SQLState(), c.state) << e.Message();
    EXPECT_THAT(e.Message(), HasSubstr(c.query ? "Query1: Cannot open query" : "Table1"));
    EXPECT_THAT(e.Message(), HasSubstr(std::string("'bad' (postgresql://")));
    EXPECT_THAT(e.Message(), HasSubstr(c.fragment));
    EXPECT_THAT(e.Message(), HasSubstr(std::string("[SQLSTATE ") + c.state + "]"));
  }
}

// The states are PostgreSQL's own, except that 08001 stands for a connection that was never made.
// The name ending in .invalid is reserved and does not resolve. In the path of the last case %20
// is a space and %3D an equals sign, which sets a limit of 50 ms against a sleep of five seconds.
// The lambda turns each name into part of a test name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Postgres, ServerFailures,
    testing::Values(
        ServerFailure{"UnknownTable", "host = $PGHOST\nport = $PGPORT\ndbname = $PGDATABASE\n",
                      false, "vendors", "42P01", "relation \"vendors\" does not exist"},
        ServerFailure{"UnknownDatabase", "host = $PGHOST\nport = $PGPORT\ndbname = nosuchdb\n",
                      false, "t", "3D000", "nosuchdb"},
        ServerFailure{"RefusedConnection", "host = 127.0.0.1\nport = 1\ndbname = x\n", false, "t",
                      "08001", "127.0.0.1"},
        ServerFailure{"UnknownHost", "host = no-such-host.invalid\ndbname = x\n", false, "t",
                      "08001", "no-such-host.invalid"},
        ServerFailure{"ErrorInTheSql", "host = $PGHOST\nport = $PGPORT\ndbname = $PGDATABASE\n",
                      true, "SELEC 1", "42601", "syntax error"},
        ServerFailure{"FailureMidWalk", "host = $PGHOST\nport = $PGPORT\ndbname = $PGDATABASE\n",
                      false, "broken", "22012", "division by zero"},
        ServerFailure{"StatementTimeout",
                      "path = postgresql://$PGHOST:$PGPORT/$PGDATABASE?options=-c%20"
                      "statement_timeout%3D50\n",
                      true, "SELECT pg_sleep(5)", "57014", "statement timeout"}),
    [](const testing::TestParamInfo<ServerFailure>& info) { return info.param.name; });

// In PostgreSQL an error aborts the whole transaction it occurs in. The table being walked shares
// its connection with the two failures, so each failure has to be kept away from the walk.
TEST_F(PostgresTest, AFailureLeavesTheOtherOpenTablesOfTheConnectionReadable) {
  Sql("CREATE TABLE many AS SELECT g AS n FROM generate_series(1, 1000) g");
  auto a = Table("many");
  a->Open();
  // 300 steps from row 1 lead to row 301, which leaves 700 of the 1000 rows, counting the current
  // one.
  for (int i = 0; i < 300; ++i)
    a->Next();
  auto missing = Table("missing");
  ExpectServerError(*missing, "42P01", {"Cannot open table 'missing' of database 'pg'"});
  auto q = Query("SELECT 1 / 0");
  ExpectServerError(*q, "22012", {"division by zero"});
  int rest = 0;
  for (; !a->Eof(); a->Next())
    ++rest;
  EXPECT_EQ(rest, 700);
  // The count must be available after the failures as well, and must not have shrunk to the rows
  // read since.
  EXPECT_EQ(a->RecordCount(), 1000);
}

// Follows the number of open connections through each open and close: data sets on one alias share
// a connection, and it goes when the last of them closes.
TEST_F(PostgresTest, OneConnectionPerAliasAndPerDatabaseClosedWithTheLast) {
  Sql("CREATE TABLE a (x int); CREATE TABLE b (y int)");
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 0);
  auto ta = Table("a");
  auto tb = Table("b");
  ta->Open();
  tb->Open();
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 1);
  ta->Close();
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 1);
  tb->Close();
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 0);

  // A database component has a connection of its own for its data sets,
  // made from its parameters.
  TDatabase db(nullptr);
  // The component's name serves as a database name: tables that ask for "own" find this component
  // and its parameters, not an entry of the alias file.
  db.SetDatabaseName("own");
  db.Params()->SetText("DRIVER=postgresql\nHOST=" + Setting("PGHOST") +
                       "\nPORT=" + Setting("PGPORT") + "\nDBNAME=" + Setting("PGDATABASE") + "\n");
  auto tc = Table("a", "own");
  auto td = Table("b", "own");
  ta->Open();
  tc->Open();
  td->Open();
  EXPECT_EQ(db.DataSetCount(), 2);
  // One connection for the alias, used by ta, and one for the component, shared by tc and td,
  // although both lead to the same server database.
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 2);
  EXPECT_EQ(tc->Location().Path, Server());
  // Closing the component closes its data sets too. The alias's connection is not its own, so one
  // remains until ta closes.
  db.Close();
  EXPECT_FALSE(td->Active());
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 1);
  ta->Close();
  EXPECT_EQ(korvane::postgres::OpenConnectionCount(), 0);

  // A password never comes from Params, which form files store.
  db.Params()->Add("PASSWORD=s3cret");
  try {
    db.Open();
    ADD_FAILURE() << "connected";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("password does not belong"));
  }
}

class PostgresLogin : public PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    password = korvane::test::ServerPassword();
    // No password from libpq's own sources.
    const std::string empty = dir.WriteFile("empty.pgpass", "");
    std::filesystem::permissions(
        empty, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    passFile.emplace("PGPASSFILE", empty);
    passVar.emplace("PGPASSWORD", std::nullopt);
    Sql("CREATE TABLE t (x int); INSERT INTO t VALUES (1)");
    db = std::make_unique<TDatabase>(nullptr);
    db->SetDatabaseName("secured");
    db->SetAliasName("pg");
    korvane::SetLoginDialog(&korvane::LoginThroughUserInterface);
  }
  void TearDown() override {
    korvane::SetLoginDialog(nullptr);
    PostgresTest::TearDown();
  }

  std::string password;
  std::optional<EnvVar> passFile;
  std::optional<EnvVar> passVar;
  // Declared last and so destroyed first, while the environment and the alias file are still those
  // it was used with.
  std::unique_ptr<TDatabase> db;
};

TEST_F(PostgresLogin, LoginPromptAsksThroughTheUserInterface) {
  RecordingScope ui;
  // The answers are taken in order: the first login is cancelled, the second gets the password.
  ui->loginAnswers = {std::nullopt, password};
  auto t = Table("t", "secured");
  ExpectServerError(*t, "28P01", {"login was cancelled"});
  // The cancelled login must not be remembered: the same table asks again and now opens.
  t->Open();
  EXPECT_EQ(Rows(*t), std::vector<std::string>{"1"});
  // Both attempts were shown, and the size is settled before the second entry is read.
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[1].kind, Shown::Login);
  EXPECT_EQ(ui->shown[1].text, "secured as " + Setting("PGUSER"));
}

// All three refusals carry 28P01, so only the message fragments tell a missing user interface, a
// switched-off prompt and a rejected password apart.
TEST_F(PostgresLogin, HeadlessOrWithoutLoginPromptTheLoginIsRefused) {
  auto t = Table("t", "secured");
  ExpectServerError(*t, "28P01", {"no user interface is running", "password file"});
  db->SetLoginPrompt(false);
  ExpectServerError(*t, "28P01", {"Cannot open table 't' of database 'secured'"});
  // A wrong password is the server's refusal.
  EnvVar wrong("PGPASSWORD", "not-the-password");
  ExpectServerError(*t, "28P01", {"password authentication failed"});
}

TEST_F(PostgresTest, OpenerReportsAServerFailureAndGoesOnWithTheNextTable) {
  Sql("CREATE TABLE customer (id int); INSERT INTO customer VALUES (1), (2)");
  TDataModule module(nullptr);
  // The module is the owner of the components made here and frees them, so the test does not
  // delete them.
  auto* missing = new TTable(&module);
  missing->SetName("tblVendors");
  missing->SetDatabaseName("pg");
  missing->SetTableName("vendors");
  auto* customer = new TTable(&module);
  customer->SetName("tblCustomer");
  customer->SetDatabaseName("pg");
  customer->SetTableName("customer");
  auto* opener = new TVYXKorvane(&module);
  // The missing table comes first, so the customer table can open only if the opener goes on after
  // the error.
  opener->Tables()->Add()->SetTableToOpen(missing);
  opener->Tables()->Add()->SetTableToOpen(customer);
  std::vector<std::string> errors;
  // Notes the name and the class of the error, to show that the handler gets the engine's error
  // and not a general one. It does not rethrow, which lets the opener continue.
  opener->OnError = [&](TObject*, TDataSet* DataSet, EDatabaseError* Error) {
    errors.push_back(DataSet->Name() + ": " + Error->ClassName());
  };
  opener->SetActive(true);
  EXPECT_EQ(errors, std::vector<std::string>{"tblVendors: EDBEngineError"});
  EXPECT_FALSE(missing->Active());
  EXPECT_TRUE(customer->Active());
  EXPECT_EQ(customer->RecordCount(), 2);
}

// A server of the test's own, stopped while a table is being walked.
TEST(PostgresServerGoesAway, MidWalkIsAnEngineErrorAndTheDataSetStillCloses) {
  if (!korvane::test::ServerConfigured())
    GTEST_SKIP() << "no PostgreSQL server is configured (scripts/with-postgres.sh)";
  TempDir dir;
  // The server's own user must reach its folder.
  std::filesystem::permissions(
      dir.Path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
      std::filesystem::perm_options::add);
  // A server in a folder of its own is used because stopping the shared one would break the tests
  // running beside this one.
  const std::string folder = dir / "server";
  const std::string script = std::string(KORVANE_SOURCE_DIR) + "/scripts/with-postgres.sh";
  std::string settings;
  {
    FILE* out = ::popen(("'" + script + "' --start '" + folder + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
      settings += buffer;
    // pclose gives the exit status of the script, and what it printed so far is shown if it
    // failed.
    ASSERT_EQ(::pclose(out), 0) << settings;
  }
  // Reads one setting from the script's output. In "export PGPORT=5433" the value starts after the
  // name's six letters and eight more characters, "export " and the equals sign, and it runs to
  // the end of the line.
  const auto value = [&](const std::string& Name) {
    const size_t at = settings.find("export " + Name + "=");
    EXPECT_NE(at, std::string::npos) << Name;
    const size_t start = at + Name.size() + 8;
    return settings.substr(start, settings.find('\n', start) - start);
  };
  const std::string port = value("PGPORT");
  EnvVar passFile("PGPASSFILE", value("PGPASSFILE"));
  const std::string stop = "'" + script + "' --stop '" + folder + "'";
  // Stops the server on every way out of the test, including a failed assertion. It is declared
  // after the folder and before the data sets, so on leaving, the data sets go first, then the
  // server, then the folder.
  struct Stopper {
    std::string Command;
    ~Stopper() { std::system(Command.c_str()); }
  } stopper{stop};
  TDatabase db(nullptr);
  db.SetDatabaseName("doomed");
  db.Params()->SetText("DRIVER=postgresql\nHOST=127.0.0.1\nPORT=" + port +
                       "\nDBNAME=postgres\nUSER=korvane\n");
  TTable t(nullptr);
  t.SetName("tblMany");
  t.SetDatabaseName("doomed");
  // A system catalogue fills several chunks on a fresh server, so no table has to be created.
  t.SetTableName("pg_catalog.pg_attribute");
  t.Open();
  // If the first fetch held everything, the walk would never need the stopped server again, and
  // the test would prove nothing.
  ASSERT_GT(t.RecordCount(), korvane::postgres::kChunkRows);
  for (int i = 0; i < 10; ++i)
    t.Next();
  // The server stops: the next fetch fails with the connection's loss.
  const std::string pgCtl = value("KORVANE_PG_BIN") + "/pg_ctl";
  // pg_ctl refuses to run as root, so in that case it is started as the postgres user.
  const std::string asServer = ::getuid() == 0 ? "runuser -u postgres -- " : "";
  ASSERT_EQ(std::system((asServer + "'" + pgCtl + "' -D '" + value("KORVANE_PG_DATA") +
                         "' -m fast -w stop >/dev/null")
                            .c_str()),
            0);
  try {
    // Rows fetched before the stop may still be delivered, so the failure need not come with the
    // first step. The limit of ten chunks keeps the loop finite if no error comes.
    for (int i = 0; i < 10 * korvane::postgres::kChunkRows && !t.Eof(); ++i)
      t.Next();
    ADD_FAILURE() << "the walk went on";
  } catch (const EDBEngineError& e) {
    // Which state arrives depends on how the loss is noticed: 57P01 if the server's shutdown
    // message was still read, 08006 if the connection was simply found broken.
    EXPECT_TRUE(e.SQLState() == "57P01" || e.SQLState() == "08006") << e.Message();
    EXPECT_THAT(e.Message(),
                HasSubstr("tblMany: Cannot open table 'pg_catalog.pg_attribute' of database "
                          "'doomed' (postgresql://korvane@127.0.0.1:" +
                          port + "/postgres)"));
  }
  // Outside a try block, so an exception fails the test: closing must work although the server can
  // no longer answer.
  t.Close();
  db.Close();
  // Connecting again finds nobody.
  try {
    t.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDBEngineError& e) {
    // 08001 means the connection could not be made, unlike the states above for one that was lost.
    // It also shows that the dead connection was not used again.
    EXPECT_EQ(e.SQLState(), "08001") << e.Message();
  }
}

}  // namespace
