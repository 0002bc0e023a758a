// The designer window with a large module: opening a data module of 10,000
// components (9,999 tables and an opener that lists every other one) in the
// designer, from the package load to the window shown, and showing the
// opener's Tables To Open dialog for it through the Qt backend, from the
// verb to the dialog on screen and closed. Each is meant to stay under
// 300 ms. Run off screen; the package is the built Korvane.so.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/designer/DesignerWindow.h"
#include "host/designer/OffscreenApplication.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ListBox.h"

namespace {

using korvane::designer::TDesignerSession;
using korvane::designer::TDesignerWindow;

// A text form file of N components, every other table in the opener's list.
std::string WriteModule(int N) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("Designer_bench_" + std::to_string(N) + ".dfm"))
          .string();
  std::ofstream out(path);
  out << "object BigData: TDataModule\n  Left = 0\n  Top = 0\n  Height = 600\n  Width = 800\n";
  for (int i = 0; i < N - 1; ++i) {
    out << "  object Table" << i << ": TTable\n    TableName = 't" << i
        << "'\n    Left = " << 24 + (i % 40) * 80 << "\n    Top = " << 72 + (i / 40) * 56
        << "\n  end\n";
  }
  out << "  object VYXKorvane1: TVYXKorvane\n    Tables = <";
  for (int i = 0; i < N - 1; i += 2)
    out << "\n      item\n        TableToOpen = Table" << i << "\n      end";
  out << ">\n    Left = 24\n    Top = 16\n  end\nend\n";
  return path;
}

void BM_OpenModuleInDesigner(benchmark::State& state) {
  const std::string file = WriteModule(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto session = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    session->Load({file});
    auto window = std::make_unique<TDesignerWindow>(*session);
    window->ShowNow();
    benchmark::DoNotOptimize(window->CurrentView()->ItemCount());
    state.PauseTiming();
    window.reset();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["components"] = static_cast<double>(state.range(0));
}

void BM_ShowTablesDialog(benchmark::State& state) {
  const std::string file = WriteModule(static_cast<int>(state.range(0)));
  TDesignerSession session(KORVANE_PACKAGE_MODULE);
  session.Load({file});
  TDesignerWindow window(session);
  window.ShowNow();
  TComponent* opener = korvane::designer::FirstOpener(window.CurrentView()->Module().Root.get());
  int rows = 0;
  for (auto _ : state) {
    korvane::PushModalScript([&rows](TCustomForm& Form) {
      rows = dynamic_cast<TListBox*>(Form.FindComponent("lstTablesNotOpen"))->Items()->Count();
      Form.SetModalResult(mrCancel);
    });
    window.EditComponent(opener);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["components"] = static_cast<double>(state.range(0));
  state.counters["not_to_open"] = rows;
}

BENCHMARK(BM_OpenModuleInDesigner)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTablesDialog)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const korvane::designer::TOffscreenApplication app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
