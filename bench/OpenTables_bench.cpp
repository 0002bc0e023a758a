// Opening 1,000 tables of one SQLite database through the opener's
// Active := true, plainly and through a TDatabase, side by side with the
// same work done with the SQLite C API directly: open the file, for each
// table prepare "SELECT * FROM t", read its columns' names and declared
// types and take the first step (the first row), then finalize and close.
// After timing, the program checks that both give the same names, types,
// first rows and record counts.
//
// The target is at most 1.1 times the C API's time. BM_OpenTables_Paired
// runs the three rounds one right after the other in each iteration, in
// turning order, and the ratio judged is the median over its iterations of
// each opener round's processor time to the C API round's in the same
// iteration: a load that comes and goes on a shared machine meets all three
// alike. The separate benchmarks give the times of each; they run in
// interleaved repetitions (9 unless --benchmark_repetitions says
// otherwise, in random order), and the ratio of their medians is printed
// too. The program exits with 1 when the target is missed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/TimesReporter.h"
#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTables = 1000;
constexpr double kTarget = 1.1;
constexpr int kRepetitions = 9;

std::string TableName(int i) {
  return "t" + std::to_string(i);
}

// A database of kTables small tables, made once in a temporary directory.
class Fixture {
 public:
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    FDir = pattern;
    FPath = (FDir / "tables.sqlite").string();
    sqlite3* db = nullptr;
    sqlite3_open_v2(FPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string sql = "BEGIN;";
    for (int i = 0; i < kTables; ++i) {
      sql += "CREATE TABLE " + TableName(i) + " (id INTEGER PRIMARY KEY, name TEXT, price REAL);";
      sql += "INSERT INTO " + TableName(i) + " VALUES (1, 'first', 1.5), (2, 'second', 2.5);";
    }
    sql += "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
      throw std::runtime_error(error ? error : "setup failed");
    sqlite3_close(db);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }
  const std::string& Path() const noexcept { return FPath; }

 private:
  fs::path FDir;
  std::string FPath;
};

const Fixture& TheFixture() {
  static const Fixture fixture;
  return fixture;
}

// What an open gives of one table: its columns' names and declared types,
// and its first row.
struct TOpened {
  std::vector<std::string> Names;
  std::vector<std::string> Types;
  std::vector<std::string> FirstRow;
  long long RecordCount = 0;
};

// The same work with the C API: each table's statement is prepared, its
// columns' names and declared types read and its first row stepped to;
// then all are finalized and the file closed.
class TCApiRound {
 public:
  TCApiRound() : FStatements(kTables) {
    for (int i = 0; i < kTables; ++i)
      FSql.push_back("SELECT * FROM \"" + TableName(i) + "\"");
  }

  // False when the file does not open.
  [[gnu::noinline]] bool Run() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(TheFixture().Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(db);
      return false;
    }
    for (size_t i = 0; i < FStatements.size(); ++i) {
      sqlite3_stmt*& s = FStatements[i];
      sqlite3_prepare_v2(db, FSql[i].c_str(), -1, &s, nullptr);
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_name(s, c));
        benchmark::DoNotOptimize(sqlite3_column_decltype(s, c));
      }
      benchmark::DoNotOptimize(sqlite3_step(s));
    }
    for (sqlite3_stmt* s : FStatements)
      sqlite3_finalize(s);
    sqlite3_close(db);
    return true;
  }

 private:
  std::vector<std::string> FSql;
  std::vector<sqlite3_stmt*> FStatements;
};

void BM_OpenTables_CApi(benchmark::State& state) {
  TCApiRound round;
  for (auto _ : state) {
    if (!round.Run()) {
      state.SkipWithError("cannot open the database");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}

// The same through the C API, with the record count, for the check.
TOpened OpenWithTheCApi(sqlite3* Db, const std::string& Table) {
  TOpened out;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(Db, ("SELECT * FROM \"" + Table + "\"").c_str(), -1, &s, nullptr);
  for (int c = 0; c < sqlite3_column_count(s); ++c) {
    out.Names.emplace_back(sqlite3_column_name(s, c));
    const char* type = sqlite3_column_decltype(s, c);
    out.Types.emplace_back(type ? type : "");
  }
  if (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      out.FirstRow.emplace_back(text ? text : "");
    }
  }
  sqlite3_finalize(s);
  sqlite3_prepare_v2(Db, ("SELECT count(*) FROM \"" + Table + "\"").c_str(), -1, &s, nullptr);
  sqlite3_step(s);
  out.RecordCount = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return out;
}

// The declared type that a field type of the fixture's columns comes from.
std::string DeclaredTypeOf(TFieldType Type) {
  switch (Type) {
    case ftInteger:
      return "INTEGER";
    case ftString:
      return "TEXT";
    case ftFloat:
      return "REAL";
    default:
      return korvane::FieldTypeName(Type);
  }
}

TOpened WhatTheTableGives(TTable* Table) {
  TOpened out;
  for (int c = 0; c < Table->FieldCount(); ++c) {
    out.Names.push_back(Table->Fields(c)->FieldName());
    out.Types.push_back(DeclaredTypeOf(Table->Fields(c)->DataType()));
  }
  if (!Table->Eof()) {
    for (int c = 0; c < Table->FieldCount(); ++c)
      out.FirstRow.push_back(Table->Fields(c)->AsString());
  }
  out.RecordCount = Table->RecordCount();
  return out;
}

// A data module with kTables tables and an opener listing them all, the
// tables going straight to the file or through a TDatabase.
class TOpenerRound {
 public:
  explicit TOpenerRound(bool ThroughDatabaseComponent) : FModule(nullptr) {
    const std::string& path = TheFixture().Path();
    std::string databaseName = path;
    if (ThroughDatabaseComponent) {
      FDatabase = new TDatabase(&FModule);
      FDatabase->SetDatabaseName("bench");
      FDatabase->Params()->Add("PATH=" + path);
      databaseName = "bench";
    }
    FOpener = new TVYXKorvane(&FModule);
    for (int i = 0; i < kTables; ++i) {
      auto* t = new TTable(&FModule);
      t->SetDatabaseName(databaseName);
      t->SetTableName(TableName(i));
      FOpener->Tables()->Add()->SetTableToOpen(t);
      FTables.push_back(t);
    }
  }

  // Active := true opens every table, Active := false closes them, and
  // with the last the file closes (the TDatabase is disconnected). Out of
  // line, so that a profiler can count this alone.
  [[gnu::noinline]] void Run() {
    FOpener->SetActive(true);
    FOpener->SetActive(false);
    if (FDatabase)
      FDatabase->Close();
  }

  // Empty when every table opens and gives what the C API gives, else what
  // went wrong.
  std::string Check() {
    FOpener->SetActive(true);
    sqlite3* db = nullptr;
    sqlite3_open_v2(TheFixture().Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string fault;
    for (TTable* t : FTables) {
      if (!t->Active()) {
        fault = "not opened: " + t->TableName();
        break;
      }
      const TOpened ours = WhatTheTableGives(t);
      const TOpened raw = OpenWithTheCApi(db, t->TableName());
      if (ours.Names != raw.Names || ours.Types != raw.Types || ours.FirstRow != raw.FirstRow ||
          ours.RecordCount != raw.RecordCount) {
        fault = "not what the C API gives: " + t->TableName();
        break;
      }
    }
    sqlite3_close(db);
    FOpener->SetActive(false);
    return fault;
  }

 private:
  TDataModule FModule;
  TDatabase* FDatabase = nullptr;
  TVYXKorvane* FOpener = nullptr;
  std::vector<TTable*> FTables;
};

void OpenThroughTheOpener(benchmark::State& state, bool throughDatabaseComponent) {
  TOpenerRound round(throughDatabaseComponent);
  for (auto _ : state)
    round.Run();
  if (const std::string fault = round.Check(); !fault.empty())
    state.SkipWithError(fault.c_str());
  state.SetItemsProcessed(state.iterations() * kTables);
}

void BM_OpenTables_Active(benchmark::State& state) {
  OpenThroughTheOpener(state, false);
}

void BM_OpenTables_ActiveThroughTDatabase(benchmark::State& state) {
  OpenThroughTheOpener(state, true);
}

// The processor time of this thread, in seconds.
double ThreadSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The ratios of the opener's rounds to the C API's round, one of each per
// iteration of BM_OpenTables_Paired.
std::vector<double> PlainRatios;
std::vector<double> DatabaseRatios;

// The three rounds one right after the other in each iteration, in an
// order that turns from one iteration to the next, so that the state the
// machine is in meets all three alike; each iteration gives one ratio of
// each opener round to the C API's round in the same iteration.
void BM_OpenTables_Paired(benchmark::State& state) {
  TCApiRound raw;
  TOpenerRound plain(false);
  TOpenerRound database(true);
  const std::function<bool()> rounds[] = {[&] { return raw.Run(); },
                                          [&] {
                                            plain.Run();
                                            return true;
                                          },
                                          [&] {
                                            database.Run();
                                            return true;
                                          }};
  int order[] = {0, 1, 2};
  for (auto _ : state) {
    double seconds[3] = {};
    for (const int i : order) {
      const double start = ThreadSeconds();
      if (!rounds[i]()) {
        state.SkipWithError("cannot open the database");
        return;
      }
      seconds[i] = ThreadSeconds() - start;
    }
    PlainRatios.push_back(seconds[1] / seconds[0]);
    DatabaseRatios.push_back(seconds[2] / seconds[0]);
    std::next_permutation(std::begin(order), std::end(order));  // after the last, the first
  }
  state.SetItemsProcessed(state.iterations() * kTables * 3);
}

double Median(std::vector<double> Values) {
  if (Values.empty())
    return 0;
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

BENCHMARK(BM_OpenTables_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_Active)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_ActiveThroughTDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_Paired)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions unless the command line says otherwise: flags
  // given later win.
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args{argv[0], repetitions.data(), interleaving.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 2;
  TheFixture();  // made before any benchmark runs
  korvane::bench::TimesReporter reporter("median");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The medians of the separate benchmarks, for the record.
  const auto base = reporter.Times.find("BM_OpenTables_CApi");
  for (const char* name : {"BM_OpenTables_Active", "BM_OpenTables_ActiveThroughTDatabase"}) {
    const auto it = reporter.Times.find(name);
    if (base != reporter.Times.end() && it != reporter.Times.end() && base->second > 0) {
      std::printf("%s / BM_OpenTables_CApi = %.2f (medians of the repetitions)\n", name,
                  it->second / base->second);
    }
  }
  // The target is judged on the rounds run side by side.
  if (PlainRatios.empty())
    return 0;  // filtered out: nothing to compare
  bool met = true;
  const std::pair<const char*, const std::vector<double>&> paired[] = {
      {"Active", PlainRatios}, {"Active through a TDatabase", DatabaseRatios}};
  for (const auto& [name, ratios] : paired) {
    const double ratio = Median(ratios);
    std::printf(
        "%s / the C API, side by side = %.2f (median of %zu rounds in processor time; "
        "target: at most %.1f) %s\n",
        name, ratio, ratios.size(), kTarget, ratio <= kTarget ? "met" : "MISSED");
    met = met && ratio <= kTarget;
  }
  return met ? 0 : 1;
}
