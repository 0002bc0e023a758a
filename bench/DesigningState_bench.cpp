// Reading a large module in the designing state and saving it after one
// edit, as korvane tables and the designer do: a data module of 10,000
// components, all of classes the program has, or half of them of classes
// it lacks (read as placeholders). Target: the second within 1.2 times the
// first, the heap it holds within twice the file plus the first's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/data/DBTables.h"
#include "platform/designtime/FormDesigner.h"
#include "runtime/VYXKorvane.h"

namespace {

// Every other component of UnknownClass when it is not empty.
std::string GenerateModule(int Components, const std::string& UnknownClass) {
  std::string text = "object BenchModule: TDataModule\r\n  OldCreateOrder = False\r\n";
  for (int i = 1; i <= Components; ++i) {
    const std::string n = std::to_string(i);
    const bool unknown = !UnknownClass.empty() && i % 2 == 0;
    text += "  object Table" + n + ": " + (unknown ? UnknownClass : std::string("TTable")) + "\r\n";
    text += "    DatabaseName = 'Orders'\r\n";
    text += "    TableName = 'table" + n + ".db'\r\n";
    text += "    Left = " + std::to_string(16 + (i % 40) * 48) + "\r\n";
    text += "    Top = " + std::to_string(16 + (i / 40) * 48) + "\r\n";
    text += "  end\r\n";
  }
  text += "end\r\n";
  return text;
}

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

void ReadAndSave(benchmark::State& state, const std::string& UnknownClass) {
  korvane::RegisterFormsClasses();
  korvane::RegisterDBTablesClasses();
  korvane::RegisterKorvaneClasses();
  const int components = static_cast<int>(state.range(0));
  const std::string text = GenerateModule(components, UnknownClass);
  const std::string file = "/tmp/korvane-designing-bench-" + std::to_string(getpid()) + ".dfm";
  double heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    korvane::WriteFileAtomically(file, text);
    const std::size_t before = HeapInUse();
    state.ResumeTiming();
    korvane::TFormModuleSet modules;
    modules.Load({file});
    const korvane::TFormModule& module = *modules.Modules()[0];
    heap = static_cast<double>(HeapInUse() - before);
    TComponent* last = module.Root->Components(module.Root->ComponentCount() - 1);
    last->SetTag(7);
    auto designer = modules.DesignerOf(module);
    designer->Modified();
    designer->Save();
    state.PauseTiming();
    if (module.Root->ComponentCount() != components)
      state.SkipWithError("the module was not read whole");
    state.ResumeTiming();
  }
  std::remove(file.c_str());
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["heap"] = heap;
  state.counters["heap/bytes"] = heap / static_cast<double>(text.size());
}

void BM_DesigningKnownClasses(benchmark::State& state) {
  ReadAndSave(state, {});
}
BENCHMARK(BM_DesigningKnownClasses)->Arg(10000)->MinTime(0.5)->Unit(benchmark::kMillisecond);

void BM_DesigningHalfUnknown(benchmark::State& state) {
  ReadAndSave(state, "TADOTable");
}
BENCHMARK(BM_DesigningHalfUnknown)->Arg(10000)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
