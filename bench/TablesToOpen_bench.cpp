// The Tables To Open dialog with large modules: showing it for a root of
// 10,000 data sets of which 5,000 stand in the opener's list, moving every
// row to the other list and back, and moving a block of 2,500 selected rows
// of a 5,000-row to-open list up by one. Each is meant to stay under 50 ms;
// the counters give the time per data set so that growth can be compared
// across sizes (it must stay flat: the work is linear, not quadratic).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "design/fmTablesToOpen.h"
#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "platform/designtime/DesignIntf.h"
#include "runtime/VYXKorvane.h"

namespace {

class TNullDesigner : public korvane::TInterfacedObject<IFormDesigner> {
 public:
  void Modified() override {}
};

// A data module of N tables (every other one in the opener's list), with a
// dialog ready to show for it.
struct TModule {
  explicit TModule(int N)
      : module(new TDataModule(nullptr)), opener(new TVYXKorvane(module.get())) {
    opener->SetName("Opener");
    for (int i = 0; i < N; ++i) {
      auto* table = new TTable(module.get());
      table->SetName("Table" + std::to_string((i * 7919) % N));
      if (i % 2 == 0)
        opener->Tables()->Add()->SetTableToOpen(table);
    }
  }

  std::unique_ptr<TfrmTablesToOpen> Dialog(bool Sorted) {
    opener->Tables()->Sorted = Sorted;
    std::unique_ptr<TfrmTablesToOpen> dialog(new TfrmTablesToOpen(nullptr));
    dialog->Designer = IFormDesignerRef(designer);
    dialog->EditedComponent = opener;
    dialog->RootComponent = module.get();
    return dialog;
  }

  std::unique_ptr<TDataModule> module;
  TVYXKorvane* opener;
  korvane::TInterfaceRef<TNullDesigner> designer = korvane::MakeInterfaced<TNullDesigner>();
};

void RegisterClasses() {
  korvane::RegisterDBTablesClasses();
  korvane::RegisterFormsClasses();
}

void BM_ShowDialog(benchmark::State& state) {
  RegisterClasses();
  const int n = static_cast<int>(state.range(0));
  TModule m(n);
  const bool sorted = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto dialog = m.Dialog(sorted);
    state.ResumeTiming();
    dialog->FormShow(dialog.get());
    benchmark::DoNotOptimize(dialog->lstTablesNotOpen->Items()->Count());
    state.PauseTiming();
    dialog.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_data_set"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShowDialog)->ArgsProduct({{2500, 5000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_MoveAllBackAndForth(benchmark::State& state) {
  RegisterClasses();
  const int n = static_cast<int>(state.range(0));
  TModule m(n);
  auto dialog = m.Dialog(state.range(1) != 0);
  dialog->FormShow(dialog.get());
  for (auto _ : state) {
    dialog->btnAllToOpenClick(nullptr);
    dialog->btnAllNotOpenClick(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_MoveAllBackAndForth)
    ->ArgsProduct({{2500, 5000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One press of the up button with the current item at the top of a block of
// 2,500 selected rows in the middle of a 5,000-row list; the list is put
// back between presses.
void BM_UpWithLargeBlock(benchmark::State& state) {
  RegisterClasses();
  TModule m(10000);
  auto dialog = m.Dialog(false);
  dialog->FormShow(dialog.get());
  TListBox* list = dialog->lstTablesToOpen;
  const int block = 2500;
  const int top = 1250;
  for (int i = top; i < top + block; ++i)
    list->SetSelected(i, true);
  for (auto _ : state) {
    list->SetItemIndex(top);
    dialog->btnUpClick(nullptr);
    state.PauseTiming();
    list->Items()->Move(top + block - 1, top - 1);  // the moved row back above the block
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UpWithLargeBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
