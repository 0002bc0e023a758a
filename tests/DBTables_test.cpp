/*
 * Opens tables, queries and databases on real SQLite files in a temporary folder and checks what
 * they show, how they fail and when they let go of the files. The fixtures build the files first,
 * and small helpers then make closed data sets that a test opens itself. A second, raw connection
 * plays the other program: it takes locks, and it reads back what a data set did or did not
 * change. Engine settings such as trial mode and the busy timeout are set through scope objects,
 * so they must be in place before the open they are meant for. Checks that depend on file
 * permissions run in a child process when the tests run as root.
 */
#include "platform/data/DBTables.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/streaming/Streaming.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TempDatabase.h"

using korvane::test::RawDb;
using korvane::test::RecordingScope;
using korvane::test::Shown;
using korvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Every row of an open data set, fields joined by '|', walked from First.
std::vector<std::string> Rows(TDataSet& ds) {
  std::vector<std::string> rows;
  // Starting at First makes the result independent of where the data set stood. The walk leaves it
  // at its end, which some callers then check.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      row += (i ? "|" : "");
      row += ds.Fields(i)->IsNull() ? "null" : ds.Fields(i)->AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

// Opens the data set, expecting the engine's failure: its code, and a
// message that holds every fragment. The data set is left closed.
void ExpectEngineError(TDataSet& ds, int code, std::initializer_list<std::string> fragments) {
  // ADD_FAILURE records the failure without leaving the function, so the checks of the closed
  // state below still run. An exception of another type is not caught and fails the test by
  // itself.
  try {
    ds.Open();
    ADD_FAILURE() << "the data set opened";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.Message();
    for (const std::string& f : fragments)
      EXPECT_THAT(e.Message(), HasSubstr(f));
  }
  // A failed open must leave nothing half open: no fields, and Eof true, so that a loop until Eof
  // does not start.
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_TRUE(ds.Eof());
}

// Reads in binary mode, so that two results can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs Check in a child process as the user nobody when this one is root
// (root may write wherever it likes); returns false when that cannot be.
bool RunAsNobody(const std::function<void()>& Check) {
  // Any user but root is already bound by file permissions, so the check runs right here and its
  // failures count directly.
  if (::geteuid() != 0) {
    Check();
    return true;
  }
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. Exit code 77 stands for a failed switch and is kept apart from 0 and 1, the
    // results of the check.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(77);
    // Failures recorded in the child do not reach the parent's test, so the result travels as the
    // exit code. _exit runs no destructors, which keeps the child from tearing down objects the
    // parent still uses, such as the temporary folder.
    Check();
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 77)
    return false;
  // The check did run, so the function returns true even when it failed; this expectation is what
  // makes the parent's test fail.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check as nobody failed (see its output)";
  return true;
}

class DBTablesTest : public testing::Test {
 protected:
  void SetUp() override {
    // customer comes first in the script, and the corruption test relies on that to find its page.
    // The second row has no city, which gives the tests a null to read, and the table named empty
    // has a column but no rows.
    dbPath = dir.CreateDatabase("orders.sqlite",
                                "CREATE TABLE customer (cust_no INTEGER PRIMARY KEY, company "
                                "TEXT NOT NULL, city TEXT);"
                                "INSERT INTO customer VALUES (1, 'Harbor Lantern', 'Port Elling'),"
                                " (2, 'Quillfeather', NULL), (3, 'Tamsin Rook', 'Vellmar');"
                                "CREATE TABLE empty (x INTEGER);");
  }

  // Makes a closed table without an owner, so the unique_ptr alone deletes it. Its name, Table1,
  // is what the error messages are expected to begin with. An empty database argument stands for
  // dbPath, so a test cannot use this helper for an empty database name.
  std::unique_ptr<TTable> Table(const std::string& name, const std::string& database = {}) {
    auto t = std::unique_ptr<TTable>(new TTable(nullptr));
    t->SetName("Table1");
    t->SetDatabaseName(database.empty() ? dbPath : database);
    t->SetTableName(name);
    return t;
  }

  // The counterpart of Table for a query, named Query1. The SQL is set while the query is closed,
  // since an open one refuses changes.
  std::unique_ptr<TQuery> Query(const std::string& sql, const std::string& database = {}) {
    auto q = std::unique_ptr<TQuery>(new TQuery(nullptr));
    q->SetName("Query1");
    q->SetDatabaseName(database.empty() ? dbPath : database);
    q->SQL()->SetText(sql);
    return q;
  }

  // The folder belongs to the fixture and so outlives the data sets that tests hold as local
  // variables; those are closed before it goes.
  TempDir dir;
  std::string dbPath;
};

// ---------------------------------------------------------------------------
// Fields, records and the walk

TEST_F(DBTablesTest, TableOffersItsFieldsRecordsAndCount) {
  auto t = Table("customer");
  t->Open();
  ASSERT_EQ(t->FieldCount(), 3);
  EXPECT_EQ(t->Fields(0)->FieldName(), "cust_no");
  // Field names are found without regard to case. A name that is not there gives null from
  // FindField but an exception from FieldByName, and an index past the last field, here 3 of 0 to
  // 2, raises too.
  EXPECT_EQ(t->FieldByName("COMPANY")->Index(), 1);
  EXPECT_EQ(t->FindField("nope"), nullptr);
  EXPECT_THROW(t->FieldByName("nope"), EDatabaseError);
  EXPECT_THROW(t->Fields(3), EListError);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->Fields(0)->AsInteger(), 1);  // open stands on the first record
  EXPECT_THAT(Rows(*t), ElementsAre("1|Harbor Lantern|Port Elling", "2|Quillfeather|null",
                                    "3|Tamsin Rook|Vellmar"));
  // Walking again from First reads the same records.
  EXPECT_THAT(Rows(*t), testing::SizeIs(3));
  // The walks above left the table at its end, so this Next has nowhere to go.
  t->Next();
  EXPECT_TRUE(t->Eof());  // Next at the end stays there
  // With no current row a field reads as null, even company, which is declared NOT NULL.
  EXPECT_TRUE(t->Fields(1)->IsNull());
  t->Close();
  EXPECT_EQ(t->FieldCount(), 0);
  EXPECT_THROW(t->RecordCount(), EDatabaseError);
  EXPECT_THROW(t->First(), EDatabaseError);
}

TEST_F(DBTablesTest, EmptyTableIsAtTheEndAtOnce) {
  auto t = Table("empty");
  t->Open();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->FieldCount(), 1);
  // The columns are known without a row, so the field exists and reads as null instead of raising.
  EXPECT_TRUE(t->Fields(0)->IsNull());
}

// The type comes from the column's declaration, not from the stored value: n has no declared type
// and stays ftUnknown although it holds text, and k is ftDateTime although its value is null.
// NUMERIC(10,2) counts as ftFloat, and JSON is not recognised.
TEST_F(DBTablesTest, FieldTypesFollowTheDeclaredTypes) {
  dir.CreateDatabase("types.sqlite",
                     "CREATE TABLE t (a INTEGER, b BIGINT, c VARCHAR(20), d CLOB, e REAL, "
                     "f DOUBLE PRECISION, g NUMERIC(10,2), h BLOB, i BOOLEAN, j DATE, "
                     "k DATETIME, l TIMESTAMP, m TIME, n, o JSON);"
                     "INSERT INTO t VALUES (1, 2, 'x', 'y', 1.5, 2.25, 3, x'00ff', 1, "
                     "'2024-01-31', NULL, NULL, NULL, 'any', '{}')");
  auto t = Table("t", dir / "types.sqlite");
  t->Open();
  std::vector<std::string> types;
  for (int i = 0; i < t->FieldCount(); ++i)
    types.push_back(korvane::FieldTypeName(t->Fields(i)->DataType()));
  EXPECT_THAT(types, ElementsAre("ftInteger", "ftInteger", "ftString", "ftString", "ftFloat",
                                 "ftFloat", "ftFloat", "ftBlob", "ftBoolean", "ftDate",
                                 "ftDateTime", "ftDateTime", "ftTime", "ftUnknown", "ftUnknown"));
  EXPECT_EQ(t->Fields(4)->AsString(), "1.5");
  // 1.5 becomes 2; cutting off the fraction would give 1.
  EXPECT_EQ(t->Fields(4)->AsInteger(), 2);  // rounded
  // The blob begins with a zero byte, so treating it as a C string would lose the content. It has
  // no reading as an integer, and neither does the text 'x' as a float; both raise instead of
  // giving 0.
  EXPECT_EQ(std::get<korvane::TBytes>(t->Fields(7)->Value()), (korvane::TBytes{0x00, 0xff}));
  EXPECT_THROW(t->Fields(7)->AsInteger(), EConvertError);
  EXPECT_THROW(t->Fields(2)->AsFloat(), EConvertError);
  EXPECT_EQ(t->Fields(13)->AsString(), "any");
}

TEST_F(DBTablesTest, DeclaredTypesMatchWithoutRegardToCaseOrLength) {
  // A long declared type is as much a type as a short one.
  const std::string longName(70, 'x');
  // The part that decides the type stands after 70 other characters. A comparison that looked at
  // just the beginning of the declared type would miss "int" and "Blob" here.
  dir.CreateDatabase("case.sqlite", "CREATE TABLE t (a int, b VarChar(5), c timeStamp, d " +
                                        longName + "int, e " + longName + "Blob)");
  auto t = Table("t", dir / "case.sqlite");
  t->Open();
  std::vector<std::string> types;
  for (int i = 0; i < t->FieldCount(); ++i)
    types.push_back(korvane::FieldTypeName(t->Fields(i)->DataType()));
  EXPECT_THAT(types, ElementsAre("ftInteger", "ftString", "ftDateTime", "ftInteger", "ftBlob"));
}

TEST_F(DBTablesTest, QueryRunsOnceAndKeepsItsRows) {
  // A statement with a side effect shows whether First or RecordCount ran
  // it again.
  RawDb(dbPath).Exec("CREATE TABLE log (n INTEGER)");
  // RETURNING gives the INSERT a result set, without which a query refuses to open. One run adds
  // three rows to log.
  auto q = Query("INSERT INTO log SELECT cust_no FROM customer\nRETURNING n");
  q->Open();
  EXPECT_EQ(q->FieldCount(), 1);
  EXPECT_EQ(q->RecordCount(), 3);
  EXPECT_THAT(Rows(*q), ElementsAre("1", "2", "3"));
  EXPECT_THAT(Rows(*q), ElementsAre("1", "2", "3"));
  q->Close();
  // Three rows mean one run. Had either walk or RecordCount executed the statement again, the
  // count would be at least 6.
  EXPECT_EQ(RawDb(dbPath).Scalar("SELECT count(*) FROM log"), "3");
}

TEST_F(DBTablesTest, QueryWalksItsResult) {
  // A semicolon and a comment after the statement are accepted, since no second statement follows.
  // The second customer has no city and drops out, which leaves 10 and 30 in the computed column.
  auto q = Query(
      "SELECT company, cust_no * 10 AS ten\n  FROM customer\n WHERE city IS NOT NULL"
      "\n ORDER BY cust_no;  -- the ones with a city");
  q->Open();
  EXPECT_EQ(q->Fields(1)->FieldName(), "ten");
  EXPECT_EQ(q->Fields(0)->DataType(), ftString);  // a column of a table keeps its type
  // An expression has no declared type to go by, even when it is computed from an INTEGER column.
  EXPECT_EQ(q->Fields(1)->DataType(), ftUnknown);
  EXPECT_THAT(Rows(*q), ElementsAre("Harbor Lantern|10", "Tamsin Rook|30"));
  EXPECT_EQ(q->RecordCount(), 2);
}

struct BadQuery {
  const char* name;
  const char* sql;
  bool engine;  // EDBEngineError (else a plain EDatabaseError)
  const char* fragment;
};

void PrintTo(const BadQuery& c, std::ostream* os) {
  *os << c.name << " (" << c.sql << ")";
}

class BadQueries : public DBTablesTest, public testing::WithParamInterface<BadQuery> {};

// The handler that is entered is itself part of the check: engine says whether SQLite or the data
// set is expected to refuse the text. Just the engine's errors must also name the database.
TEST_P(BadQueries, AreRefusedAndRunNothing) {
  const BadQuery& c = GetParam();
  auto q = Query(c.sql);
  try {
    q->Open();
    FAIL() << "opened";
  } catch (const EDBEngineError& e) {
    EXPECT_TRUE(c.engine) << e.Message();
    EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
    EXPECT_THAT(e.Message(), HasSubstr(c.fragment));
    EXPECT_THAT(e.Message(), HasSubstr("Query1: Cannot open query"));
    EXPECT_THAT(e.Message(), HasSubstr(dbPath));
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(c.engine) << e.Message();
    EXPECT_THAT(e.Message(), HasSubstr(c.fragment));
    EXPECT_THAT(e.Message(), HasSubstr("Query1: "));
  }
  EXPECT_FALSE(q->Active());
  // Counted through a connection of its own. Two of the cases contain DELETE FROM customer, and
  // three rows show that neither was executed before the refusal.
  EXPECT_EQ(RawDb(dbPath).Scalar("SELECT count(*) FROM customer"), "3");
}

// SQLite's own parser turns down the first two. The rest fail in the data set's checks: in
// TwoStatements the first statement is valid, so the text after it has to be looked at before
// anything runs. A blank text and a lone comment get different messages.
INSTANTIATE_TEST_SUITE_P(
    Query, BadQueries,
    testing::Values(BadQuery{"SyntaxError", "SELEC * FROM customer", true, "syntax error"},
                    BadQuery{"MissingTable", "SELECT * FROM nowhere", true,
                             "no such table: nowhere"},
                    BadQuery{"NoResultSet", "DELETE FROM customer", false, "returns no result set"},
                    BadQuery{"TwoStatements", "SELECT 1;\nDELETE FROM customer", false,
                             "more than one statement"},
                    BadQuery{"OnlyAComment", "-- nothing here", false, "holds no statement"},
                    BadQuery{"Blank", "  \n", false, "No SQL statement is set"}),
    [](const testing::TestParamInfo<BadQuery>& info) { return info.param.name; });

TEST_F(DBTablesTest, SettingsOfAnOpenDataSetCannotChange) {
  auto t = Table("customer");
  auto q = Query("SELECT 1");
  t->Open();
  q->Open();
  EXPECT_THROW(t->SetTableName("empty"), EDatabaseError);
  EXPECT_THROW(t->SetDatabaseName("elsewhere"), EDatabaseError);
  // The string list can be changed directly, past the query's own setter, so it has to refuse
  // changes as well while the query is open.
  EXPECT_THROW(q->SQL()->Add("UNION SELECT 2"), EDatabaseError);
  EXPECT_THROW(q->SQL()->SetText("SELECT 2"), EDatabaseError);
  TStringList other;
  other.Add("SELECT 3");
  EXPECT_THROW(q->SetSQL(&other), EDatabaseError);
  // The refused calls must leave no trace. Text puts a line break after each line, hence the one
  // at the end.
  EXPECT_EQ(q->SQL()->Text(), "SELECT 1\n");
  EXPECT_EQ(t->TableName(), "customer");
  q->Close();
  q->SetSQL(&other);
  EXPECT_EQ(q->SQL()->Text(), "SELECT 3\n");
}

// ---------------------------------------------------------------------------
// Engine failures: each raises EDBEngineError with SQLite's code and names
// the data set, the table and the database.

TEST_F(DBTablesTest, MissingDatabaseFileIsNeverCreated) {
  const std::string missing = dir / "missing.sqlite";
  auto t = Table("customer", missing);
  ExpectEngineError(*t, SQLITE_CANTOPEN,
                    {"Table1: Cannot open table 'customer'", missing, "No such file"});
  // SQLite can create a database file that is not there, so a mistyped path might otherwise turn
  // into an empty database and a misleading "no such table".
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(DBTablesTest, MissingTable) {
  auto t = Table("orders");
  ExpectEngineError(*t, SQLITE_ERROR,
                    {"Table1: Cannot open table 'orders'", dbPath, "no such table"});
}

TEST_F(DBTablesTest, LockedDatabaseFailsAfterABusyWait) {
  RawDb writer(dbPath);
  // An exclusive transaction keeps readers on other connections out, provided the file is not in
  // WAL mode.
  ASSERT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  auto t = Table("customer");
  ExpectEngineError(*t, SQLITE_BUSY, {"Table1: Cannot open table 'customer'", dbPath, "locked"});
  writer.Exec("COMMIT");
  // The same object opens once the lock is gone, so a failed open does not spoil it for a later
  // try.
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(DBTablesTest, LockedDatabaseIsWaitedForOnceAndThenFailsAtOnce) {
  // The arguments are trial mode off and a busy timeout of 40 ms, the figure expected in the first
  // message below.
  const korvane::TEngineSettingsScope settings(false, 40);
  RawDb writer(dbPath);
  ASSERT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  std::vector<std::string> notes;
  // The second table is another one in the same file, and the third repeats the first. Both must
  // fail without a new wait, so the lock is remembered for the database and not for a table.
  for (const char* name : {"customer", "empty", "customer"}) {
    auto t = Table(name);
    try {
      t->Open();
      ADD_FAILURE() << name << " opened";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), SQLITE_BUSY) << e.Message();
      EXPECT_THAT(e.Message(), HasSubstr("database is locked ("));
      // Cuts the message down to the part from "locked (" on, where the reason for waiting or not
      // waiting stands.
      notes.push_back(e.Message().substr(e.Message().find("locked (")));
    }
  }
  ASSERT_EQ(notes.size(), 3U);
  EXPECT_THAT(notes[0], HasSubstr("(waited 40 ms)"));
  for (size_t i = 1; i < notes.size(); ++i)
    EXPECT_THAT(notes[i], HasSubstr("by an earlier open; not waited for again")) << i;
  // Free again: the next open finds so at once.
  writer.Exec("COMMIT");
  // Remembering the lock must not turn into refusing the file: a later open still tries it and
  // succeeds.
  Table("empty")->Open();
}

// A table that stands on a row holds the file's read lock; a writer of
// another connection finds whether any is still held.
TEST_F(DBTablesTest, ClosedTablesLetGoOfTheFileOnceNoTableReads) {
  RawDb writer(dbPath);
  // The update leaves the values as they were, but it still needs the write lock, and its commit
  // fails while another connection holds a read lock. That makes it a probe for readers left
  // behind.
  const auto canWrite = [&] { return writer.Exec("UPDATE customer SET city = city") == SQLITE_OK; };
  const auto open = [&](const std::string& name) {
    auto t = Table(name);
    t->Open();
    return t;
  };
  {
    // Closed while another still reads: the other holds the file.
    auto a = open("customer");
    // Both tables stand on their first row after the open. Closing a alone must not free the file,
    // because b is still reading.
    auto b = open("customer");
    a->Close();
    EXPECT_FALSE(canWrite());
    b->Close();
    EXPECT_TRUE(canWrite());
  }
  {
    // Closed while the other stands at its end: let go at once.
    auto a = open("customer");
    auto b = open("customer");
    // At its end b has nothing left to read and gives up its lock, although it stays open.
    while (!b->Eof())
      b->Next();
    a->Close();
    EXPECT_TRUE(canWrite());
  }
  {
    // Closed while the other reads, which then reads to its end.
    auto a = open("customer");
    auto b = open("customer");
    auto c = open("empty");  // never stands on a row
    a->Close();
    EXPECT_FALSE(canWrite());
    while (!b->Eof())
      b->Next();
    EXPECT_TRUE(canWrite());
    // Going back to the first row starts reading again, and with it the lock returns.
    b->First();
    EXPECT_FALSE(canWrite());
    b->Close();
    EXPECT_TRUE(canWrite());
    EXPECT_EQ(c->RecordCount(), 0);
  }
  {
    // Closed in any order.
    std::vector<std::unique_ptr<TTable>> tables;
    for (int i = 0; i < 20; ++i)
      tables.push_back(open("customer"));
    // The first and the last table opened, 0 and 19, are among the six closed. Fourteen remain, so
    // the file stays held, and table 2 must still show its row and move on to the next.
    for (const int i : {7, 19, 0, 3, 18, 1})
      tables[static_cast<size_t>(i)]->Close();
    EXPECT_FALSE(canWrite());
    EXPECT_EQ(tables[2]->Fields(1)->AsString(), "Harbor Lantern");
    tables[2]->Next();
    EXPECT_EQ(tables[2]->Fields(1)->AsString(), "Quillfeather");
    // Destroys the remaining tables without calling Close, which has to release the file just the
    // same.
    tables.clear();
    EXPECT_TRUE(canWrite());
  }
}

// A table that keeps reading while others open and close again and again
// keeps no more of them than were open at once.
TEST_F(DBTablesTest, TablesOpenedAndClosedBesideAReadingOneLeaveNothingBehind) {
  auto reading = Table("customer");
  reading->Open();
  // The table is destroyed while it stands on its second row, so the cleanup is left to the
  // destructor.
  const auto cycle = [&] {
    auto t = Table("customer");
    t->Open();
    t->Next();
  };
  // A first round before the measurement lets one-time allocations happen, so they are not counted
  // as growth.
  cycle();
  const sqlite3_int64 before = sqlite3_memory_used();
  for (int i = 0; i < 200; ++i)
    cycle();
  // A statement with its cursor takes some kilobytes; two hundred of them
  // kept would take far more.
  EXPECT_LT(sqlite3_memory_used() - before, 32 * 1024);
  EXPECT_EQ(reading->Fields(0)->AsInteger(), 1);
}

TEST_F(DBTablesTest, BusyTimeoutOfZeroFailsWithoutWaiting) {
  // A timeout of 0 has a message of its own, because no wait took place that could be reported.
  const korvane::TEngineSettingsScope settings(false, 0);
  RawDb writer(dbPath);
  ASSERT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  auto t = Table("customer");
  ExpectEngineError(*t, SQLITE_BUSY, {"database is locked (the busy timeout is 0 ms)"});
}

TEST_F(DBTablesTest, FileThatIsNoDatabase) {
  // The file exists and can be read but lacks the SQLite header, so the code is SQLITE_NOTADB and
  // not SQLITE_CANTOPEN.
  const std::string path = dir.WriteFile("notes.sqlite", std::string(200, 'x'));
  auto t = Table("customer", path);
  ExpectEngineError(*t, SQLITE_NOTADB, {"Table1: Cannot open table 'customer'", path});
}

TEST_F(DBTablesTest, CorruptTableFailsWhenItIsRead) {
  // customer is the first table: its root is page 2. Wreck that page.
  const int pageSize = std::stoi(RawDb(dbPath).Scalar("PRAGMA page_size"));
  {
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file.
    std::fstream f(dbPath, std::ios::in | std::ios::out | std::ios::binary);
    // Pages count from 1, so page 2 begins one page size into the file, at byte 4096 for pages of
    // 4096 bytes. Page 1 with the schema stays intact: the table is still found, and the error
    // appears when Open reads the first row.
    f.seekp(pageSize);
    const std::string junk(static_cast<size_t>(pageSize), '\xff');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto t = Table("customer");
  ExpectEngineError(*t, SQLITE_CORRUPT,
                    {"Table1: Cannot open table 'customer'", dbPath, "malformed"});
  // The other table of the file is still there.
  Table("empty")->Open();
}

TEST_F(DBTablesTest, NoPermission) {
  // The file itself becomes unreadable, while the folder can still be entered by others. That way
  // the refusal comes from the file and not from the path to it.
  fs::permissions(dbPath, fs::perms::none);
  fs::permissions(dir.Path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  auto check = [&] {
    auto t = Table("customer");
    ExpectEngineError(*t, SQLITE_CANTOPEN,
                      {"Table1: Cannot open table 'customer'", dbPath, "Permission denied"});
  };
  // Root reads every file: check as nobody, in a child process.
  if (!RunAsNobody(check))
    GTEST_SKIP() << "running as root, and cannot become nobody";
}

// ---------------------------------------------------------------------------
// Table names are data

TEST_F(DBTablesTest, HostileTableNameOpensNothingAndDropsNothing) {
  RawDb(dbPath).Exec("CREATE TABLE y (v); INSERT INTO y VALUES (42)");
  // Pasted between double quotes as it stands, the name would end the identifier at its own quote
  // and let DROP TABLE y run. The error quotes the whole name, and y keeps its row.
  auto t = Table("x\"; DROP TABLE y; --");
  ExpectEngineError(*t, SQLITE_ERROR, {"no such table: x\"; DROP TABLE y; --"});
  EXPECT_EQ(RawDb(dbPath).Scalar("SELECT v FROM y"), "42");
}

TEST_F(DBTablesTest, TableNamesWithQuotesAndBlanksOpen) {
  // In SQL a quote inside a quoted name is doubled, so the table's real name is we"ird name, the
  // form passed to SetTableName below.
  RawDb(dbPath).Exec(
      "CREATE TABLE \"we\"\"ird name\" (v); INSERT INTO \"we\"\"ird name\" VALUES (7)");
  auto t = Table("we\"ird name");
  t->Open();
  EXPECT_EQ(t->Fields(0)->AsInteger(), 7);
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST_F(DBTablesTest, TableNameWithANulIsRefused) {
  // The length 9 is needed: without it the string would stop at the NUL and become "cust". The
  // message is matched up to that character, and the reason after it separately.
  auto t = Table(std::string("cust\0omer", 9));
  ExpectEngineError(
      *t, SQLITE_ERROR,
      {"Table1: Cannot open table 'cust", "a table name cannot hold a NUL character"});
}

TEST_F(DBTablesTest, DatabaseNameWithANulOpensNothing) {
  // The name up to the NUL is a real database; the whole name is none.
  auto t = Table("customer", dbPath + std::string("\0.other", 7));
  EXPECT_THROW(t->Open(), EDatabaseError);
  EXPECT_FALSE(t->Active());
}

// ---------------------------------------------------------------------------
// Directory databases: one file per table

class DirectoryDatabaseTest : public DBTablesTest {
 protected:
  void SetUp() override {
    // The base fixture still builds orders.sqlite, so tests here can use a single file and a
    // directory side by side.
    DBTablesTest::SetUp();
    dbDir = dir / "data";
    dir.CreateDatabase("data/customer.db",
                       "CREATE TABLE customer (id INTEGER, name TEXT);"
                       "INSERT INTO customer VALUES (1, 'Ann'), (2, 'Bob');");
    // The table in parts.db has another name than its file. mixed.db holds two tables, neither
    // named after the file, so there is nothing to choose by. secret.db lies outside the data
    // folder and is the target of the names that try to leave it.
    dir.CreateDatabase("data/parts.db",
                       "CREATE TABLE stock (part TEXT, id INTEGER);"
                       "INSERT INTO stock VALUES ('bolt', 1);");
    dir.CreateDatabase("data/mixed.db", "CREATE TABLE a (x); CREATE TABLE b (y);");
    dir.CreateDatabase("secret.db", "CREATE TABLE secret (s); INSERT INTO secret VALUES ('no')");
  }
  std::string dbDir;
};

TEST_F(DirectoryDatabaseTest, TableNameIsTheFile) {
  // The name works with or without the file's extension.
  for (const char* name : {"customer", "customer.db"}) {
    auto t = Table(name, dbDir);
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2) << name;
    EXPECT_EQ(t->Location().Kind, korvane::TDatabaseLocation::lkDirectory);
  }
  // A file's only table is read whatever its name.
  auto parts = Table("parts", dbDir);
  parts->Open();
  EXPECT_THAT(Rows(*parts), ElementsAre("bolt|1"));
}

TEST_F(DirectoryDatabaseTest, FailuresNameTheFile) {
  auto missing = Table("orders", dbDir);
  ExpectEngineError(*missing, SQLITE_CANTOPEN,
                    {"Cannot open table 'orders'", "file " + dbDir + "/orders.db", "No such file"});
  // Looking for a table's file must not create it either.
  EXPECT_FALSE(fs::exists(dbDir + "/orders.db"));
  auto mixed = Table("mixed", dbDir);
  ExpectEngineError(*mixed, SQLITE_ERROR, {"file " + dbDir + "/mixed.db", "no table 'mixed'"});
  // ../secret.db does exist, so the refusal must come from the form of the name and not from a
  // missing file.
  for (const char* path : {"../secret", "../secret.db", "..", "."}) {
    auto t = Table(path, dbDir);
    ExpectEngineError(*t, SQLITE_CANTOPEN, {"a file name, not a path"});
  }
}

// Reading the directory takes a descriptor of its own, which is counted too. It is the same in
// each call, so differences between two counts are right. It needs the /proc file system of Linux.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// Sixty open tables of a directory keep only a few files open: the ones
// read last. A table that let go of its file still shows its current row
// and its count, reads on from where it stood, and holds no file once read
// to its end.
TEST_F(DirectoryDatabaseTest, OpenTablesLetGoOfTheirFilesAndReadOnWhereTheyStood) {
  constexpr int kTables = 60;
  for (int i = 0; i < kTables; ++i) {
    const std::string n = std::to_string(i);
    // The three rows of table i are i, i0 and i00, for example 7, 70 and 700. A value therefore
    // tells both its table and its row.
    dir.CreateDatabase("many/t" + n + ".db", "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('" +
                                                 n + "'), ('" + n + "0'), ('" + n + "00')");
  }
  const int before = OpenDescriptors();
  std::vector<std::unique_ptr<TTable>> tables;
  for (int i = 0; i < kTables; ++i) {
    tables.push_back(Table("t" + std::to_string(i), dir / "many"));
    tables.back()->Open();
  }
  // Sixty tables are open, yet at most 20 descriptors may have been added.
  EXPECT_LE(OpenDescriptors() - before, 20);
  const auto value = [&](int i) {
    return tables[static_cast<std::size_t>(i)]->Fields(0)->AsString();
  };
  // Goes through the sixty tables once per row. When a table's turn comes again, the others have
  // been read in between, so those that had let go must find their place again.
  for (const char* suffix : {"", "0", "00"}) {
    for (int i = 0; i < kTables; ++i) {
      EXPECT_EQ(value(i), std::to_string(i) + suffix) << i;
      EXPECT_FALSE(tables[static_cast<std::size_t>(i)]->Eof());
    }
    // Counting must not move the table: the Next below still leads to the following row.
    EXPECT_EQ(tables[0]->RecordCount(), 3);
    for (auto& t : tables)
      t->Next();
  }
  for (auto& t : tables)
    EXPECT_TRUE(t->Eof());
  // The tables are open but at their end, and the count is back where it started, so none of them
  // keeps a file.
  EXPECT_EQ(OpenDescriptors(), before);
  tables[7]->First();
  EXPECT_EQ(value(7), "7");
  EXPECT_THAT(Rows(*tables[7]), ElementsAre("7", "70", "700"));
}

TEST_F(DirectoryDatabaseTest, QuerySeesEveryTableFile) {
  // The two tables lie in different files, customer.db and parts.db, and the statement names
  // neither. Id 1 is in both; Bob's 2 has no stock and drops out.
  auto q = Query("SELECT name, part FROM customer JOIN stock USING (id)", dbDir);
  q->Open();
  EXPECT_THAT(Rows(*q), ElementsAre("Ann|bolt"));
}

// ---------------------------------------------------------------------------
// Connections and statements

TEST_F(DBTablesTest, ClosingADataSetReleasesTheDatabase) {
  // An open cursor holds a read lock; a writer can take the file only once
  // every statement is finalized.
  auto a = Table("customer");
  auto b = Query("SELECT * FROM customer");
  a->Open();
  b->Open();
  RawDb writer(dbPath);
  // With no busy timeout the refused BEGIN returns at once, which keeps the test quick.
  sqlite3_busy_timeout(writer.Handle(), 0);
  EXPECT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_BUSY);
  a->Close();
  // One of the two data sets is closed, and the other's lock alone still keeps the writer out.
  EXPECT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_BUSY);
  b->Close();
  EXPECT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  writer.Exec("ROLLBACK");
}

TEST_F(DBTablesTest, DestroyingAnOpenTableReleasesTheDatabase) {
  {
    // The table belongs to a component here instead of a unique_ptr, so deleting the owner
    // destroys it while it is open.
    auto* owner = new TComponent(nullptr);
    auto* t = new TTable(owner);
    t->SetDatabaseName(dbPath);
    t->SetTableName("customer");
    t->Open();
    delete owner;
  }
  RawDb writer(dbPath);
  sqlite3_busy_timeout(writer.Handle(), 0);
  EXPECT_EQ(writer.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  writer.Exec("ROLLBACK");
}

// ---------------------------------------------------------------------------
// TDatabase

TEST_F(DBTablesTest, DatabaseConnectsToItsPathAndClosesItsDataSets) {
  TDataModule module(nullptr);
  auto* db = new TDatabase(&module);
  db->SetName("Database1");
  db->SetDatabaseName("orders");
  db->Params()->Add("PATH=" + dbPath);
  auto* t = new TTable(&module);
  t->SetDatabaseName("ORDERS");  // names compare without case
  t->SetTableName("customer");
  // Nothing has opened the database yet; opening the table connects it. The table finds it by name
  // under the same owner.
  t->Open();
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(t->Database(), db);
  EXPECT_EQ(db->DataSetCount(), 1);
  // While it is connected the name and the parameters are fixed, and the refused Add leaves the
  // one entry in place.
  EXPECT_THROW(db->SetDatabaseName("other"), EDatabaseError);
  EXPECT_THROW(db->Params()->Add("X=1"), EDatabaseError);
  EXPECT_EQ(db->Params()->Count(), 1);
  // Closing the database closes its data sets and drops them from its list.
  db->Close();
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(db->DataSetCount(), 0);
  db->Params()->Clear();
  db->SetDatabaseName(dbPath);  // the name itself as the path
  db->Open();
  EXPECT_EQ(db->Target().Path, dbPath);
}

TEST_F(DBTablesTest, DatabaseFailuresNameItAndTheTable) {
  TDataModule module(nullptr);
  auto* db = new TDatabase(&module);
  db->SetName("Database1");
  db->SetDatabaseName("orders");
  db->Params()->Add("PATH=" + (dir / "gone.sqlite"));
  try {
    db->Open();
    FAIL() << "connected";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), SQLITE_CANTOPEN);
    EXPECT_THAT(e.Message(), HasSubstr("Database1: Cannot connect to database 'orders'"));
  }
  EXPECT_FALSE(db->Connected());
  auto* t = new TTable(&module);
  t->SetName("Table1");
  t->SetDatabaseName("orders");
  t->SetTableName("customer");
  // The failure now comes by way of the table, so the message begins with the table but still
  // shows the path. The database must not be left connected or counting a data set that never
  // opened.
  ExpectEngineError(*t, SQLITE_CANTOPEN, {"Table1: Cannot open table 'customer'", "gone.sqlite"});
  EXPECT_FALSE(db->Connected());
  EXPECT_EQ(db->DataSetCount(), 0);
  // An unknown alias is reported for the data set too.
  db->Params()->Clear();
  db->SetAliasName("nowhere");
  try {
    t->Open();
    FAIL() << "opened";
  } catch (const EDatabaseError& e) {
    // The names are stacked from the outside in: the data set that was opened, then the database
    // that could not resolve its alias.
    EXPECT_THAT(e.Message(), HasSubstr("Table1: Database1: Unknown alias 'nowhere'"));
  }
}

TEST_F(DBTablesTest, DestroyingADatabaseClosesItsDataSets) {
  TDataModule module(nullptr);
  auto* db = new TDatabase(&module);
  db->SetDatabaseName("orders");
  db->Params()->Add("PATH=" + dbPath);
  auto* t = new TTable(&module);
  t->SetDatabaseName("orders");
  t->SetTableName("customer");
  t->Open();
  // The database goes before the table that uses it. The table must be closed and must forget the
  // pointer, or its later destruction could reach a deleted object.
  delete db;
  EXPECT_FALSE(t->Active());
  EXPECT_EQ(t->Database(), nullptr);
}

TEST_F(DBTablesTest, FormFileDeclaresDatabaseTablesAndQueries) {
  // The reader can create components only from classes it knows by name, so both registrations
  // come before the form is read.
  korvane::RegisterFormsClasses();
  korvane::RegisterDBTablesClasses();
  // Connected and Active stand above the properties they depend on, such as the path in Params,
  // TableName and SQL. Acting on them line by line would fail, so connecting and opening have to
  // wait until the rest has been read.
  const std::string form =
      "object Orders: TDataModule\n"
      "  object OrdersDb: TDatabase\n"
      "    Connected = True\n"
      "    DatabaseName = 'orders'\n"
      "    Params.Strings = (\n"
      "      'PATH=" +
      dbPath +
      "')\n"
      "  end\n"
      "  object Customers: TTable\n"
      "    Active = True\n"
      "    DatabaseName = 'orders'\n"
      "    TableName = 'customer'\n"
      "  end\n"
      "  object Cities: TQuery\n"
      "    Active = True\n"
      "    DatabaseName = 'orders'\n"
      "    SQL.Strings = (\n"
      "      'SELECT city'\n"
      "      'FROM customer')\n"
      "  end\n"
      "end\n";
  std::unique_ptr<TComponent> module(korvane::ReadComponentResource(form, nullptr));
  auto* db = As<TDatabase>(module->FindComponent("OrdersDb"));
  auto* customers = As<TTable>(module->FindComponent("Customers"));
  auto* cities = As<TQuery>(module->FindComponent("Cities"));
  ASSERT_TRUE(db && customers && cities);
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(customers->Active());
  EXPECT_EQ(customers->Database(), db);
  EXPECT_EQ(customers->RecordCount(), 3);
  EXPECT_TRUE(cities->Active());
  EXPECT_EQ(cities->SQL()->Count(), 2);
  // Writing the components out again must keep the connection state, the names and the string
  // lists, so that the form survives a round trip.
  const std::string written = korvane::WriteComponentText(module.get());
  for (const char* line : {"Connected = True", "DatabaseName = 'orders'", "TableName = 'customer'",
                           "'SELECT city'", "Params.Strings = ("})
    EXPECT_THAT(written, HasSubstr(line));
}

// ---------------------------------------------------------------------------
// The opener on real tables

TEST_F(DBTablesTest, OpenerOpensRealTablesAndReportsTheOneThatFails) {
  // Collects what would be shown to the user, so the test can examine the messages and their
  // order.
  RecordingScope ui;
  TDataModule module(nullptr);
  module.SetName("Orders");
  auto* customers = new TTable(&module);
  customers->SetName("Customers");
  auto* missing = new TTable(&module);
  missing->SetName("Missing");
  auto* query = new TQuery(&module);
  query->SetName("Cities");
  for (TTable* t : {customers, missing})
    t->SetDatabaseName(dbPath);
  customers->SetTableName("customer");
  missing->SetTableName("shipments");
  query->SetDatabaseName(dbPath);
  query->SQL()->Add("SELECT DISTINCT city FROM customer");
  auto* opener = new TVYXKorvane(&module);
  // The table that fails stands in the middle, and the query after it shows that the opener
  // carries on. The list's type is spelled out because the pointers are of different classes.
  for (TDataSet* ds : std::initializer_list<TDataSet*>{customers, missing, query})
    opener->Tables()->Add()->SetTableToOpen(ds);

  opener->SetActive(true);

  // One failed table does not take back the activation.
  EXPECT_TRUE(opener->Active());
  EXPECT_TRUE(customers->Active());
  EXPECT_FALSE(missing->Active());
  EXPECT_TRUE(query->Active());
  // The distinct cities are Port Elling, Vellmar and the null, which counts as a value of its own.
  EXPECT_EQ(query->RecordCount(), 3);
  // One failure gives two messages: first the exception with the engine's reason, then the
  // opener's own line with the table's name.
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[0].kind, Shown::Exception);
  EXPECT_EQ(ui->shown[0].className, "EDBEngineError");
  EXPECT_THAT(ui->shown[0].text, HasSubstr("Missing: Cannot open table 'shipments'"));
  EXPECT_THAT(ui->shown[0].text, HasSubstr("no such table"));
  EXPECT_EQ(ui->shown[1].kind, Shown::Message);
  EXPECT_EQ(ui->shown[1].text, "Can't open Table - shipments");
  EXPECT_EQ(ui->shown[1].dlgType, mtError);
}

}  // namespace

// ---------------------------------------------------------------------------
// Trial opens: read-only connections, and statements that would write
// refused, so that trying a module never changes a database.

struct WritingQuery {
  const char* name;
  const char* sql;
};

class TrialOpens : public DirectoryDatabaseTest, public testing::WithParamInterface<WritingQuery> {
 protected:
  // As a member of the fixture the scope is in force before SetUp and through the whole test, so
  // the data sets the test opens run in trial mode.
  korvane::TEngineSettingsScope trial{true, korvane::kDefaultBusyTimeoutMs};
};

TEST_P(TrialOpens, QueryThatWouldWriteIsRefusedAndChangesNothing) {
  const std::string sql = GetParam().sql;
  for (const std::string& database : {dbPath, dbDir}) {
    // A directory has no single file to compare, so its customer.db, which the first three
    // statements would change, stands in for it.
    const std::string file = database == dbPath ? dbPath : dbDir + "/customer.db";
    // Comparing bytes also catches changes that leave the rows alone, such as the journal mode,
    // which is kept in the file's header.
    const std::string before = FileBytes(file);
    auto q = Query(sql, database);
    try {
      q->Open();
      ADD_FAILURE() << "opened: " << sql << " on " << database;
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), SQLITE_READONLY) << e.Message();
      EXPECT_THAT(e.Message(), HasSubstr("Query1: Cannot open query"));
      EXPECT_THAT(e.Message(), HasSubstr("would change the database, and trial opens only read"));
    }
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(FileBytes(file), before) << sql << " on " << database;
  }
}

// These statements return rows, so they are not turned down merely for lacking a result set. The
// insert would also break NOT NULL on company in orders.sqlite; the expected SQLITE_READONLY shows
// that the refusal comes before the constraint is tested.
INSTANTIATE_TEST_SUITE_P(
    Statements, TrialOpens,
    testing::Values(WritingQuery{"Delete", "DELETE FROM customer RETURNING *"},
                    WritingQuery{"Update", "UPDATE customer SET rowid = rowid + 9 RETURNING rowid"},
                    WritingQuery{"Insert", "INSERT INTO customer DEFAULT VALUES RETURNING rowid"},
                    WritingQuery{"JournalMode", "PRAGMA journal_mode = WAL"}),
    [](const testing::TestParamInfo<WritingQuery>& info) { return info.param.name; });

TEST_F(DirectoryDatabaseTest, TrialOpensReadAsUsual) {
  // The other side of the trial rule: tables and plain SELECTs work as before, on a single file
  // and on a directory, and leave orders.sqlite byte for byte the same.
  const korvane::TEngineSettingsScope trial(true, korvane::kDefaultBusyTimeoutMs);
  const std::string before = FileBytes(dbPath);
  auto t = Table("customer");
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
  auto q = Query("SELECT company FROM customer WHERE cust_no = 2");
  q->Open();
  EXPECT_EQ(q->Fields(0)->AsString(), "Quillfeather");
  auto d = Query("SELECT name FROM customer ORDER BY id", dbDir);
  d->Open();
  EXPECT_THAT(Rows(*d), ElementsAre("Ann", "Bob"));
  EXPECT_EQ(FileBytes(dbPath), before);
}

TEST_F(DBTablesTest, ProgramsOutsideTrialOpensStillWrite) {
  // The same kind of statement that a trial refuses goes through under the default settings. It
  // deletes one of the three customers and returns the deleted row.
  auto q = Query("DELETE FROM customer WHERE cust_no = 1 RETURNING company");
  q->Open();
  EXPECT_EQ(q->Fields(0)->AsString(), "Harbor Lantern");
  q->Close();
  EXPECT_EQ(RawDb(dbPath).Scalar("SELECT count(*) FROM customer"), "2");
}

// ---------------------------------------------------------------------------
// A database in WAL mode in a folder the user cannot write (root writes
// everywhere, so these run as nobody).

class ReadOnlyWal : public DBTablesTest {
 protected:
  void SetUp() override {
    DBTablesTest::SetUp();
    // WAL mode is stored in the file and outlasts this temporary connection, which closes at the
    // end of the statement.
    ASSERT_EQ(RawDb(dbPath).Exec("PRAGMA journal_mode = WAL"), SQLITE_OK);
    folder = dir / "shelf";
    fs::create_directory(folder);
  }
  // Makes the shelf and its files readable by all and writable by none.
  void Seal() {
    // Others need the right to pass through the temporary folder, or nobody would fail there
    // before reaching the shelf.
    fs::permissions(dir.Path(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const auto& entry : fs::directory_iterator(folder))
      fs::permissions(entry.path(),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The shelf can be listed and entered but not written, so SQLite cannot create its -shm index
    // beside the database.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  }
  // Every table count as nobody, in both modes; false when nobody is out
  // of reach.
  bool CountAsNobody(const std::function<void(TTable&)>& Check) {
    // The loop runs inside the child, with a new table for each mode, so trial opens and ordinary
    // ones must give the same result.
    return RunAsNobody([&] {
      for (const bool trial : {true, false}) {
        const korvane::TEngineSettingsScope mode(trial, korvane::kDefaultBusyTimeoutMs);
        auto t = Table("customer", folder + "/orders.sqlite");
        Check(*t);
      }
    });
  }
  std::string folder;
};

TEST_F(ReadOnlyWal, DatabaseWithoutALogIsRead) {
  // Closing the last connection folded the log into the file.
  ASSERT_FALSE(fs::exists(dbPath + "-wal"));
  // Just the database file goes onto the shelf. With no log beside it, the file holds all three
  // rows and can be read without an index.
  fs::copy_file(dbPath, folder + "/orders.sqlite");
  Seal();
  if (!CountAsNobody([](TTable& t) {
        t.Open();
        EXPECT_EQ(t.RecordCount(), 3);
      }))
    GTEST_SKIP() << "running as root, and cannot become nobody";
}

TEST_F(ReadOnlyWal, LogWithChangesIsReadThroughItsIndexOrExplained) {
  {
    // Copies taken while a writer holds the log: the fourth row is only
    // in the log.
    RawDb writer(dbPath);
    ASSERT_EQ(writer.Exec("INSERT INTO customer VALUES (4, 'Fourth', NULL)"), SQLITE_OK);
    // The writer stays open during the copies because closing it would fold the log into the file.
    // The index is set aside outside the shelf, so the first check meets a log without it.
    fs::copy_file(dbPath, folder + "/orders.sqlite");
    fs::copy_file(dbPath + "-wal", folder + "/orders.sqlite-wal");
    fs::copy_file(dbPath + "-shm", dir / "orders.sqlite-shm.copy");
  }
  Seal();
  const bool ran = CountAsNobody([&](TTable& t) {
    // The open must fail and explain itself: leaving out the log would show three customers and
    // hide the fourth without a word.
    ExpectEngineError(t, SQLITE_CANTOPEN,
                      {"Table1: Cannot open table 'customer'",
                       "its log " + folder + "/orders.sqlite-wal holds changes",
                       folder + "/orders.sqlite-shm, which is missing and cannot be made",
                       "the folder " + folder + " cannot be written"});
  });
  if (!ran)
    GTEST_SKIP() << "running as root, and cannot become nobody";
  // With its index beside it, SQLite reads the log itself.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  fs::copy_file(dir / "orders.sqlite-shm.copy", folder + "/orders.sqlite-shm");
  Seal();
  CountAsNobody([](TTable& t) {
    t.Open();
    // Three rows come from the file and the fourth from the log.
    EXPECT_EQ(t.RecordCount(), 4);
  });
}
