// Opening 1,000 tables of one SQLite database through the opener's
// Active := true, side by side with the same work done with the SQLite C
// API directly: open the file, for each table prepare "SELECT * FROM t",
// read its columns' names and declared types and take the first step (the
// first row), then finalize and close. Before timing, the program checks
// that both give the same names, types, first rows and record counts.
//
// The target is at most 1.1 times the C API's time. The benchmarks run in
// interleaved repetitions (9 unless --benchmark_repetitions says otherwise,
// in random order), so that a load that comes and goes meets both sides
// alike; the ratio is the one of the medians. The program prints it and
// exits with 1 when it is missed.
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
    for (size_t i = 0; i < statements.size(); ++i) {
      sqlite3_stmt*& s = statements[i];
      sqlite3_prepare_v2(db, sql[i].c_str(), -1, &s, nullptr);
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_name(s, c));
        benchmark::DoNotOptimize(sqlite3_column_decltype(s, c));
      }
      benchmark::DoNotOptimize(sqlite3_step(s));
    }
    for (sqlite3_stmt* s : statements)
      sqlite3_finalize(s);
    sqlite3_close(db);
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

// One timed round: the opener opens every table and closes them again, and
// with the last the file closes (Database, when given, is disconnected).
// Out of line, so that a profiler can count this alone.
[[gnu::noinline]] void OpenAndClose(TVYXKorvane* Opener, TDatabase* Database) {
  Opener->SetActive(true);
  Opener->SetActive(false);
  if (Database)
    Database->Close();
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
  TDatabase* database =
      throughDatabaseComponent ? static_cast<TDatabase*>(module.Components(0)) : nullptr;
  for (auto _ : state)
    OpenAndClose(opener, database);
  // Every table must really have opened, and give what the C API gives.
  opener->SetActive(true);
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (TTable* t : tables) {
    if (!t->Active()) {
      state.SkipWithError(("not opened: " + t->TableName()).c_str());
      break;
    }
    const TOpened ours = WhatTheTableGives(t);
    const TOpened raw = OpenWithTheCApi(db, t->TableName());
    if (ours.Names != raw.Names || ours.Types != raw.Types || ours.FirstRow != raw.FirstRow ||
        ours.RecordCount != raw.RecordCount) {
      state.SkipWithError(("not what the C API gives: " + t->TableName()).c_str());
      break;
    }
  }
  sqlite3_close(db);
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
