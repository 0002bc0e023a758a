// Reading a large module from its text form into live components: a data
// module with 20,000 tables of four stored properties each and one opener
// whose list names every table (about 3.6 MB). Target: 50 MB/s or more.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "platform/streaming/Streaming.h"
#include "runtime/VYXKorvane.h"

namespace {

std::string GenerateModule(int Tables) {
  std::string text = "object BenchModule: TDataModule\n  OldCreateOrder = False\n";
  for (int i = 1; i <= Tables; ++i) {
    const std::string n = std::to_string(i);
    text += "  object Table" + n + ": TTable\n";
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
  korvane::RegisterFormsClasses();
  korvane::RegisterDBTablesClasses();
  korvane::RegisterKorvaneClasses();
  const int tables = static_cast<int>(state.range(0));
  const std::string text = GenerateModule(tables);
  korvane::TFormReadOptions options;
  options.SourceName = "bench";
  for (auto _ : state) {
    TComponent* module = korvane::ReadComponentResource(text, nullptr, options);
    benchmark::DoNotOptimize(module);
    // Freeing the module is not part of reading it.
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
// Two sizes, to show the time growing linearly with the file.
BENCHMARK(BM_ReadModuleText)->Arg(2000)->Arg(20000)->MinTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
