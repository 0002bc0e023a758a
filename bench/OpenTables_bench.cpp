// Opening 1,000 tables of one SQLite database through the opener's
// Active := true, side by side with the same work done with the SQLite C
// API directly: open the file, prepare "SELECT * FROM t" and take the first
// step for each table, then finalize and close. The target is at most 1.5
// times the C API's time; the program prints the ratio and exits with 1
// when it is missed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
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
constexpr double kTarget = 1.5;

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

void BM_OpenTables_CApi(benchmark::State& state) {
  const std::string& path = TheFixture().Path();
  std::vector<std::string> sql;
  for (int i = 0; i < kTables; ++i)
    sql.push_back("SELECT * FROM \"" + TableName(i) + "\"");
  std::vector<sqlite3_stmt*> statements(kTables);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot open the database");
      break;
    }
    for (int i = 0; i < kTables; ++i) {
      sqlite3_prepare_v2(db, sql[static_cast<size_t>(i)].c_str(), -1, &statements[i], nullptr);
      benchmark::DoNotOptimize(sqlite3_step(statements[static_cast<size_t>(i)]));
    }
    for (sqlite3_stmt* s : statements)
      sqlite3_finalize(s);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}

// The opener of a data module with kTables tables; Active := true opens
// them all, Active := false closes them (and with the last, the file).
void OpenThroughTheOpener(benchmark::State& state, bool throughDatabaseComponent) {
  const std::string& path = TheFixture().Path();
  TDataModule module(nullptr);
  std::string databaseName = path;
  if (throughDatabaseComponent) {
    auto* db = new TDatabase(&module);
    db->SetDatabaseName("bench");
    db->Params()->Add("PATH=" + path);
    databaseName = "bench";
  }
  auto* opener = new TVYXKorvane(&module);
  std::vector<TTable*> tables;
  for (int i = 0; i < kTables; ++i) {
    auto* t = new TTable(&module);
    t->SetDatabaseName(databaseName);
    t->SetTableName(TableName(i));
    opener->Tables()->Add()->SetTableToOpen(t);
    tables.push_back(t);
  }
  for (auto _ : state) {
    opener->SetActive(true);
    opener->SetActive(false);
    if (throughDatabaseComponent)
      static_cast<TDatabase*>(module.Components(0))->Close();
  }
  // Every table must really have opened.
  opener->SetActive(true);
  for (TTable* t : tables) {
    if (!t->Active()) {
      state.SkipWithError(("not opened: " + t->TableName()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTables);
}

void BM_OpenTables_Active(benchmark::State& state) {
  OpenThroughTheOpener(state, false);
}

void BM_OpenTables_ActiveThroughTDatabase(benchmark::State& state) {
  OpenThroughTheOpener(state, true);
}

BENCHMARK(BM_OpenTables_CApi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_Active)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTables_ActiveThroughTDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  korvane::bench::TimesReporter reporter("mean");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto base = reporter.Times.find("BM_OpenTables_CApi");
  if (base == reporter.Times.end() || base->second <= 0)
    return 0;  // filtered out: nothing to compare
  bool met = true;
  for (const char* name : {"BM_OpenTables_Active", "BM_OpenTables_ActiveThroughTDatabase"}) {
    const auto it = reporter.Times.find(name);
    if (it == reporter.Times.end())
      continue;
    const double ratio = it->second / base->second;
    std::printf("%s / BM_OpenTables_CApi = %.2f (target: at most %.1f) %s\n", name, ratio, kTarget,
                ratio <= kTarget ? "met" : "MISSED");
    met = met && ratio <= kTarget;
  }
  return met ? 0 : 1;
}
