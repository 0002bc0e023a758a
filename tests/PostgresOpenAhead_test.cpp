// An opener's tables on a server, sent ahead together: the same events in
// the same order, the same records and the same errors as opening them one
// by one, in a handful of round trips, and one by one where the connection
// cannot take a pipeline. The server is reached through a delaying proxy
// that counts the round trips (tests/support/DelayProxy.h).
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DelayProxy.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDatabase.h"

using korvane::test::DelayProxy;
using korvane::test::EnvVar;
using korvane::test::RawServer;
using korvane::test::Setting;
using korvane::test::TempDir;

namespace {

constexpr int kTables = 24;

// A module of kTables tables t0..t23 through the database "pg", listed in
// order by an opener, every event written to a log.
struct TScene {
  TDataModule Module{nullptr};
  TVYXKorvane* Opener = nullptr;
  std::vector<TDataSet*> DataSets;
  std::vector<std::string> Log;

  TScene() {
    Opener = new TVYXKorvane(&Module);
    Opener->OnError = [this](TObject*, TDataSet* DataSet, EDatabaseError* Error) {
      Failed(DataSet, *Error);
    };
    for (int i = 0; i < kTables; ++i)
      Add(NewTable("t" + std::to_string(i), "pg"));
  }
  TTable* NewTable(const std::string& Name, const std::string& Database) {
    auto* t = new TTable(&Module);
    t->SetName("tbl" + std::to_string(DataSets.size()));
    t->SetDatabaseName(Database);
    t->SetTableName(Name);
    return t;
  }
  void Add(TDataSet* DataSet) {
    DataSet->BeforeOpen = [this](TDataSet* D) { Log.push_back("before " + D->Name()); };
    DataSet->AfterOpen = [this](TDataSet* D) { Log.push_back("after " + D->Name()); };
    DataSets.push_back(DataSet);
    Opener->Tables()->Add()->SetTableToOpen(DataSet);
  }
  TTable* Table(int Index) { return static_cast<TTable*>(DataSets[static_cast<size_t>(Index)]); }
  // Runs Handler in the data set's BeforeOpen, after the log's line.
  void BeforeOpen(int Index, std::function<void(TDataSet*)> Handler) {
    TDataSet* ds = DataSets[static_cast<size_t>(Index)];
    ds->BeforeOpen = [this, Handler](TDataSet* D) {
      Log.push_back("before " + D->Name());
      Handler(D);
    };
  }
  void Failed(TDataSet* DataSet, const EDatabaseError& Error) {
    const auto* engine = dynamic_cast<const EDBEngineError*>(&Error);
    Log.push_back("error " + DataSet->Name() + " " + (engine ? engine->SQLState() : "") + ": " +
                  Error.Message());
  }

  // The opener's walk, as the tables are opened ahead.
  void OpenTogether() { Opener->SetActive(true); }
  // The same walk with each data set opened on its own.
  void OpenOneByOne() {
    for (TDataSet* ds : DataSets) {
      try {
        ds->Open();
      } catch (const EDatabaseError& e) {
        Failed(ds, e);
      }
    }
  }
  // What each data set holds afterwards.
  std::vector<std::string> Outcome() {
    std::vector<std::string> out = Log;
    for (TDataSet* ds : DataSets) {
      std::string line = ds->Name() + (ds->Active() ? " open:" : " closed");
      if (ds->Active()) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
          for (int i = 0; i < ds->FieldCount(); ++i)
            line += " " + ds->Fields(i)->AsString();
          line += ";";
        }
        line += " count " + std::to_string(ds->RecordCount());
      }
      out.push_back(line);
    }
    return out;
  }
};

struct TCase;
void PrintTo(const TCase& Case, std::ostream* Out);

struct TCase {
  const char* Name;
  // Changes the scene before it opens.
  std::function<void(TScene&)> Setup;
  // The round trips the opening together may take at most; 0: it must
  // take as many as one by one (the connection cannot pipeline).
  int MostTrips;
};

void PrintTo(const TCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class PostgresOpenAhead : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    KORVANE_REQUIRE_SERVER(raw);
    static int serial = 0;
    schema = "ka_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    std::string sql = "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema +
                      "; SET search_path = " + schema + ";";
    for (int i = 0; i < kTables; ++i)
      sql += "CREATE TABLE t" + std::to_string(i) + " (id int, name text); INSERT INTO t" +
             std::to_string(i) + " VALUES (1, 'a" + std::to_string(i) + "'), (2, NULL);";
    sql +=
        "CREATE TABLE big AS SELECT g AS id FROM generate_series(1, 600) g;"
        "CREATE TABLE other (x int); INSERT INTO other VALUES (42);"
        "CREATE VIEW killer AS SELECT pg_terminate_backend(pg_backend_pid()) AS k;";
    ASSERT_EQ(raw->Exec(sql), "");
    searchPath.emplace("PGOPTIONS", "-c search_path=" + schema);
    // The password file names the server's port; the proxy has another.
    const std::string pgpass = dir.WriteFile("pgpass", "127.0.0.1:*:*:" + Setting("PGUSER") + ":" +
                                                           korvane::test::ServerPassword() + "\n");
    std::filesystem::permissions(
        pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    passFile.emplace("PGPASSFILE", pgpass);
    // 2 ms each way: every round trip the opening pays shows in the count.
    proxy.emplace(std::stoi(Setting("PGPORT")), std::chrono::milliseconds(2),
                  std::chrono::seconds(120));
    const std::string server =
        "driver = postgresql\nhost = 127.0.0.1\nport = " + std::to_string(proxy->Port()) +
        "\ndbname = " + Setting("PGDATABASE") + "\n";
    korvane::SetAliasFile(dir.WriteFile(
        "aliases.ini", "[pg]\n" + server +
                           "[direct]\ndriver = postgresql\nhost = " + Setting("PGHOST") +
                           "\nport = " + Setting("PGPORT") + "\ndbname = " + Setting("PGDATABASE") +
                           "\n[replica]\ndriver = postgresql\npath = postgresql://127.0.0.1:" +
                           std::to_string(proxy->Port()) + "/" + Setting("PGDATABASE") +
                           "?replication=database\n"));
  }
  void TearDown() override {
    korvane::SetAliasFile("");
    if (raw && raw->Error().empty() && !schema.empty())
      raw->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  }

  std::optional<RawServer> raw;
  std::string schema;
  std::optional<EnvVar> searchPath;
  std::optional<EnvVar> passFile;
  std::optional<DelayProxy> proxy;
  TempDir dir;
};

TEST_P(PostgresOpenAhead, GivesWhatOpeningOneByOneGivesInAFewRoundTrips) {
  const TCase& c = GetParam();
  std::vector<std::string> oneByOne;
  std::int64_t oneByOneTrips = 0;
  {
    TScene scene;
    c.Setup(scene);
    proxy->ResetExchanges();
    scene.OpenOneByOne();
    oneByOneTrips = proxy->Exchanges();
    oneByOne = scene.Outcome();
  }
  TScene scene;
  c.Setup(scene);
  proxy->ResetExchanges();
  scene.OpenTogether();
  const std::int64_t trips = proxy->Exchanges();
  EXPECT_EQ(scene.Outcome(), oneByOne);
  // Each table that reaches the server alone costs one.
  EXPECT_GE(oneByOneTrips, kTables / 2);
  if (c.MostTrips > 0) {
    EXPECT_LE(trips, c.MostTrips) << "one by one: " << oneByOneTrips;
    EXPECT_LT(trips, oneByOneTrips);
  } else {
    EXPECT_GE(trips, kTables) << "one by one: " << oneByOneTrips;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Postgres, PostgresOpenAhead,
    testing::Values(TCase{"Plain", [](TScene&) {}, 8},
                    TCase{"FailingTablesInTheMiddle",
                          [](TScene& s) {
                            s.Table(5)->SetTableName("missing");
                            s.Table(11)->SetTableName("bad\"name");
                            s.Table(12)->SetTableName("t0.x.y.z");
                          },
                          8},
                    TCase{"BeforeOpenChangesTheTableName",
                          [](TScene& s) {
                            s.BeforeOpen(3, [](TDataSet* D) {
                              static_cast<TTable*>(D)->SetTableName("other");
                            });
                            s.BeforeOpen(4, [](TDataSet* D) {
                              static_cast<TTable*>(D)->SetTableName("t9");
                            });
                          },
                          10},
                    TCase{"BeforeOpenChangesTheDatabase",
                          [](TScene& s) {
                            s.BeforeOpen(6, [](TDataSet* D) {
                              static_cast<TTable*>(D)->SetDatabaseName("direct");
                            });
                            s.BeforeOpen(7, [](TDataSet*) { throw EDatabaseError("not today"); });
                          },
                          8},
                    TCase{"BigTableAndQueryBetween",
                          [](TScene& s) {
                            s.Table(2)->SetTableName("big");
                            auto* q = new TQuery(&s.Module);
                            q->SetName("qry");
                            q->SetDatabaseName("pg");
                            q->SQL()->SetText("SELECT name FROM t1 ORDER BY id");
                            s.Add(q);
                            s.Add(s.NewTable("t3", "pg"));
                          },
                          16},
                    TCase{"ServerEndsTheConnectionHalfway",
                          [](TScene& s) { s.Table(kTables / 2)->SetTableName("killer"); },
                          // the rest open on a new connection, sent ahead again
                          16},
                    TCase{"ServerEndsTheConnectionOfADatabaseComponentHalfway",
                          [](TScene& s) {
                            auto* db = new TDatabase(&s.Module);
                            db->SetDatabaseName("own");
                            db->SetAliasName("pg");
                            for (int i = 0; i < kTables; ++i)
                              s.Table(i)->SetDatabaseName("own");
                            s.Table(kTables / 2)->SetTableName("killer");
                          },
                          9},
                    TCase{"ConnectionThatCannotPipelineOpensOneByOne",
                          [](TScene& s) {
                            for (int i = 0; i < kTables; ++i)
                              s.Table(i)->SetDatabaseName("replica");
                            s.Table(8)->SetTableName("missing");
                          },
                          0}),
    [](const testing::TestParamInfo<TCase>& info) { return info.param.Name; });

}  // namespace
