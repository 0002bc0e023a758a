// Reading a large module from its text form into live components: a data
// module with 20,000 tables of four stored properties each and one opener
// whose list names every table.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/DB.h"
#include "platform/Forms.h"
#include "platform/Streaming.h"
#include "platform/TypInfo.h"
#include "runtime/VYXKorvane.h"

namespace {

// A table as the form file sees it: a data set with a database and a table
// name. It never opens.
class TBenchTable : public TDataSet {
  KORVANE_CLASS(TBenchTable, TDataSet)
 public:
  explicit TBenchTable(TComponent* AOwner) : TDataSet(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.String("DatabaseName", &TBenchTable::DatabaseName, &TBenchTable::DatabaseName);
    P.String("TableName", &TBenchTable::TableName, &TBenchTable::TableName);
  }
  std::string DatabaseName;
  std::string TableName;

 protected:
  void InternalOpen() override {}
  void InternalClose() override {}
};

std::string GenerateModule(int Tables) {
  std::string text = "object BenchModule: TDataModule\n  OldCreateOrder = False\n";
  for (int i = 1; i <= Tables; ++i) {
    const std::string n = std::to_string(i);
    text += "  object Table" + n + ": TBenchTable\n";
    text += "    DatabaseName = 'Orders'\n";
    text += "    TableName = 'table" + n + ".db'\n";
    text += "    Left = " + std::to_string(16 + (i % 40) * 48) + "\n";
    text += "    Top = " + std::to_string(16 + (i / 40) * 48) + "\n";
    text += "  end\n";
  }
  text += "  object VYXKorvane1: TVYXKorvane\n    Tables = <";
  for (int i = 1; i <= Tables; ++i) {
    text += "\n      item\n        TableToOpen = Table" + std::to_string(i) + "\n      end";
  }
  text += ">\n  end\nend\n";
  return text;
}

void BM_ReadModuleText(benchmark::State& state) {
  korvane::RegisterClass(TBenchTable::StaticClass());
  korvane::RegisterKorvaneClasses();
  const int tables = static_cast<int>(state.range(0));
  const std::string text = GenerateModule(tables);
  korvane::TFormReadOptions options;
  options.SourceName = "bench";
  for (auto _ : state) {
    TComponent* module = korvane::ReadComponentResource(text, nullptr, options);
    benchmark::DoNotOptimize(module);
    state.PauseTiming();
    if (module->ComponentCount() != tables + 1)
      state.SkipWithError("the module was not read whole");
    delete module;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadModuleText)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
