// The PostgreSQL engine on a local server (run it under
// scripts/with-postgres.sh, which sets libpq's PG* variables):
//
// - opening 1,000 small tables through the opener's Active := true, side by
//   side with the same work done with libpq directly on one connection
//   (connect, then for each table send SELECT * FROM it, read its fields'
//   names and types and the values of its first row: what an open gives).
//   The opener sends the tables' first requests together; the target is at
//   most 1.1 times libpq's time;
// - the same 1,000 tables over a link with a round trip of 0, 2 and 10 ms
//   (a delaying proxy on the loopback, tests/support/DelayProxy.h), opened
//   one by one and by the opener, with the round trips each took. The
//   target at 10 ms is at most 0.3 s for the opener;
// - opening a table of 1,000,000 rows and walking it: the peak resident
//   memory may grow by only a few megabytes (the target is 8 MB), however
//   many rows there are.
//
// The program prints the ratio, the times over the link and the growth, and
// exits with 1 when a target is missed. On a busy machine run it with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true:
// the ratio is then the one of the medians. Without KORVANE_PG_TESTS it
// says so and does nothing.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/TimesReporter.h"
#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DelayProxy.h"
#include "tests/support/TempDatabase.h"

namespace {

constexpr int kTables = 1000;
constexpr double kTarget = 1.1;
constexpr double kLinkTargetSeconds = 0.3;  // at a 10 ms round trip
constexpr int kBigRows = 1000000;
constexpr double kMemoryTargetMB = 8;

std::string TableName(int i) {
  return "t" + std::to_string(i);
}

// Runs Sql on a connection of its own; throws on failure.
void Exec(PGconn* Conn, const std::string& Sql) {
  PGresult* res = PQexec(Conn, Sql.c_str());
  const ExecStatusType status = PQresultStatus(res);
  PQclear(res);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(PQerrorMessage(Conn));
}

// A schema of the bench's own with kTables small tables and one of
// kBigRows rows; every connection of the program finds them by their bare
// names (PGOPTIONS), and the schema goes with the program.
class Fixture {
 public:
  Fixture() : FSchema("bench_" + std::to_string(::getpid())) {
    ::setenv("PGOPTIONS", ("-c search_path=" + FSchema).c_str(), 1);
    FConn = PQconnectdb("");
    if (PQstatus(FConn) != CONNECTION_OK)
      throw std::runtime_error(PQerrorMessage(FConn));
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
    std::string sql = "BEGIN; CREATE SCHEMA " + FSchema + ";";
    for (int i = 0; i < kTables; ++i) {
      sql += "CREATE TABLE " + TableName(i) + " (id integer PRIMARY KEY, name text, price float8);";
      sql += "INSERT INTO " + TableName(i) + " VALUES (1, 'first', 1.5), (2, 'second', 2.5);";
    }
    sql +=
        "CREATE TABLE big AS SELECT g AS id, 'row number ' || g AS name, g * 0.5 AS price "
        "FROM generate_series(1, " +
        std::to_string(kBigRows) + ") g; COMMIT";
    Exec(FConn, sql);
  }
  ~Fixture() {
    try {
      Exec(FConn, "DROP SCHEMA " + FSchema + " CASCADE");
    } catch (const std::exception&) {
    }
    PQfinish(FConn);
  }

 private:
  std::string FSchema;
  PGconn* FConn = nullptr;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

void BM_OpenTables_Libpq(benchmark::State& state) {
  TheFixture();
  std::vector<std::string> sql;
  for (int i = 0; i < kTables; ++i)
    sql.push_back("SELECT * FROM \"" + TableName(i) + "\"");
  for (auto _ : state) {
    PGconn* conn = PQconnectdb("");
    if (PQstatus(conn) != CONNECTION_OK) {
      state.SkipWithError(PQerrorMessage(conn));
      PQfinish(conn);
      break;
    }
    std::vector<PGresult*> results;
    for (const std::string& s : sql) {
      PGresult* res = PQexec(conn, s.c_str());
      for (int column = 0; column < PQnfields(res); ++column) {
        benchmark::DoNotOptimize(PQfname(res, column));
        benchmark::DoNotOptimize(PQftype(res, column));
        benchmark::DoNotOptimize(PQgetvalue(res, 0, column));
      }
      results.push_back(res);
    }
    for (PGresult* res : results)
      PQclear(res);
    PQfinish(conn);
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}

// A module with the database "bench" (of these Params), an opener, and the
// tables in the opener's order.
struct TBenchModule {
  explicit TBenchModule(const std::string& Params)
      : Db(new TDatabase(&Module)), Opener(new TVYXKorvane(&Module)) {
    Db->SetDatabaseName("bench");
    Db->Params()->SetText(Params);
    for (int i = 0; i < kTables; ++i) {
      auto* t = new TTable(&Module);
      t->SetDatabaseName("bench");
      t->SetTableName(TableName(i));
      Opener->Tables()->Add()->SetTableToOpen(t);
      Tables.push_back(t);
    }
  }

  TDataModule Module{nullptr};
  TDatabase* Db;
  TVYXKorvane* Opener;
  std::vector<TTable*> Tables;
};

void BM_OpenTables_Active(benchmark::State& state) {
  TheFixture();
  TBenchModule bench("DRIVER=postgresql\n");
  TDatabase* db = bench.Db;
  TVYXKorvane* opener = bench.Opener;
  const std::vector<TTable*>& tables = bench.Tables;
  for (auto _ : state) {
    opener->SetActive(true);
    opener->SetActive(false);
    db->Close();
  }
  opener->SetActive(true);
  for (TTable* t : tables) {
    if (!t->Active()) {
      state.SkipWithError(("not opened: " + t->TableName()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}

BENCHMARK(BM_OpenTables_Libpq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_Active)->Unit(benchmark::kMillisecond);

// The 1,000 tables through a proxy that delays each way by half of the
// round trip (state.range(0), in microseconds): Pipelined opens them with
// the opener, else each table opens on its own. The round trips are the
// proxy's count of exchanges, connecting included.
struct TLinkRun {
  double Seconds = 0;
  std::int64_t Trips = 0;
};
std::map<std::pair<int, bool>, TLinkRun> LinkRuns;

void OpenOverLink(benchmark::State& state, bool Pipelined) {
  TheFixture();
  const int roundTripUs = static_cast<int>(state.range(0));
  korvane::test::DelayProxy proxy(std::atoi(std::getenv("PGPORT")),
                                  std::chrono::microseconds(roundTripUs / 2),
                                  std::chrono::seconds(600));
  // The password file names the server's port; the proxy has another.
  const char* passFile = std::getenv("PGPASSFILE");
  std::string line;
  if (passFile) {
    std::ifstream in(passFile);
    std::getline(in, line);
  }
  korvane::test::TempDir dir;
  const std::string pgpass = dir.WriteFile(
      "pgpass", "127.0.0.1:*:" + line.substr(line.find(':', line.find(':') + 1) + 1) + "\n");
  ::chmod(pgpass.c_str(), 0600);
  korvane::test::EnvVar pass("PGPASSFILE", pgpass);
  TBenchModule bench("DRIVER=postgresql\nHOST=127.0.0.1\nPORT=" + std::to_string(proxy.Port()) +
                     "\n");
  TDatabase* db = bench.Db;
  TVYXKorvane* opener = bench.Opener;
  const std::vector<TTable*>& tables = bench.Tables;
  TLinkRun& run = LinkRuns[{roundTripUs, Pipelined}];
  for (auto _ : state) {
    proxy.ResetExchanges();
    const auto start = std::chrono::steady_clock::now();
    if (Pipelined) {
      opener->SetActive(true);
    } else {
      for (TTable* t : tables)
        t->Open();
    }
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Trips = proxy.Exchanges();
    state.PauseTiming();
    for (TTable* t : tables) {
      if (!t->Active()) {
        state.SkipWithError(("not opened: " + t->TableName()).c_str());
        break;
      }
    }
    opener->SetActive(false);
    db->Close();
    state.ResumeTiming();
  }
  state.counters["round_trips"] = static_cast<double>(run.Trips);
}

void BM_OverLink_OneByOne(benchmark::State& state) {
  OpenOverLink(state, false);
}
void BM_OverLink_Pipelined(benchmark::State& state) {
  OpenOverLink(state, true);
}

// Round trips of 0, 2 and 10 ms; one by one at 10 ms takes 10 s or more,
// so it runs once.
BENCHMARK(BM_OverLink_OneByOne)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_OverLink_Pipelined)
    ->Arg(0)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Resident memory from /proc/self/status, in kB: "VmRSS" now, "VmHWM" the
// peak since the last reset.
long MemoryKB(const char* Field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(Field, 0) == 0)
      return std::strtol(line.c_str() + std::string(Field).size() + 1, nullptr, 10);
  }
  return -1;
}

void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakGrowthMB = -1;

// The peak resident memory while the big table opens and is walked to its
// end, above the resident memory before.
void BM_OpenMillionRowTable(benchmark::State& state) {
  TheFixture();
  long rows = 0;
  for (auto _ : state) {
    TTable t(nullptr);
    t.SetDatabaseName("bigdb");
    TDatabase db(nullptr);
    db.SetDatabaseName("bigdb");
    db.Params()->SetText("DRIVER=postgresql\n");
    db.Open();
    t.SetTableName("big");
    ResetPeakMemory();
    const long before = MemoryKB("VmRSS:");
    t.Open();
    rows = 0;
    for (; !t.Eof(); t.Next())
      ++rows;
    const double growth = static_cast<double>(MemoryKB("VmHWM:") - before) / 1024.0;
    PeakGrowthMB = std::max(PeakGrowthMB, growth);
    t.Close();
  }
  if (rows != kBigRows)
    state.SkipWithError(("walked " + std::to_string(rows) + " rows").c_str());
  state.counters["peak_growth_MB"] = PeakGrowthMB;
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_OpenMillionRowTable)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  if (!std::getenv("KORVANE_PG_TESTS")) {
    std::printf(
        "Postgres_bench: no PostgreSQL server is configured; run it under "
        "scripts/with-postgres.sh\n");
    return 0;
  }
  korvane::bench::TimesReporter reporter("median");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bool met = true;
  const auto base = reporter.Times.find("BM_OpenTables_Libpq");
  const auto ours = reporter.Times.find("BM_OpenTables_Active");
  if (base != reporter.Times.end() && ours != reporter.Times.end() && base->second > 0) {
    const double ratio = ours->second / base->second;
    std::printf("BM_OpenTables_Active / BM_OpenTables_Libpq = %.2f (target: at most %.1f) %s\n",
                ratio, kTarget, ratio <= kTarget ? "met" : "MISSED");
    met = ratio <= kTarget;
  }
  for (const int roundTrip : {0, 2000, 10000}) {
    const auto one = LinkRuns.find({roundTrip, false});
    const auto piped = LinkRuns.find({roundTrip, true});
    if (one == LinkRuns.end() || piped == LinkRuns.end())
      continue;
    std::printf(
        "%d tables at a %2d ms round trip: one by one %.3f s (%lld round trips), pipelined "
        "%.3f s (%lld round trips)",
        kTables, roundTrip / 1000, one->second.Seconds, static_cast<long long>(one->second.Trips),
        piped->second.Seconds, static_cast<long long>(piped->second.Trips));
    if (roundTrip == 10000) {
      const bool ok = piped->second.Seconds <= kLinkTargetSeconds;
      std::printf(" (target: at most %.1f s) %s", kLinkTargetSeconds, ok ? "met" : "MISSED");
      met = met && ok;
    }
    std::printf("\n");
  }
  if (PeakGrowthMB >= 0) {
    std::printf(
        "peak memory growth opening and walking %d rows = %.1f MB (target: at most %.0f "
        "MB) %s\n",
        kBigRows, PeakGrowthMB, kMemoryTargetMB,
        PeakGrowthMB <= kMemoryTargetMB ? "met" : "MISSED");
    met = met && PeakGrowthMB <= kMemoryTargetMB;
  }
  return met ? 0 : 1;
}
