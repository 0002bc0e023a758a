// The list box operations that the Tables To Open dialog repeats for every
// data set of a module: filling a sorted and an unsorted list with 10,000
// rows, removing the first row of each of 5,000 names, moving all 10,000
// rows from one list to the other from the last row to the first, and
// moving one row across a block of 2,500 selected rows. Each should take a
// few milliseconds at most; showing the dialog for 10,000 data sets has
// 50 ms in all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/controls/ListBox.h"

using korvane::TListBoxStrings;

// The rows of a list box are its TListBoxStrings (Items()); the benchmarks
// work on them directly, as the dialog does through Items().

namespace {

constexpr int kRows = 10000;

// Data set names in the order a module might own them: not alphabetical.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kRows; ++i)
      v.push_back("Table" + std::to_string(i));
    std::shuffle(v.begin(), v.end(), std::mt19937(20240611));
    return v;
  }();
  return names;
}

std::vector<TObject>& Objects() {
  static std::vector<TObject> objects(kRows);
  return objects;
}

void Fill(TListBoxStrings& List, bool Sorted) {
  List.SetMultiSelect(true);
  List.SetSorted(Sorted);
  const auto& names = Names();
  for (int i = 0; i < kRows; ++i)
    List.AddObject(names[static_cast<size_t>(i)], &Objects()[static_cast<size_t>(i)]);
}

void BM_AddRows(benchmark::State& state) {
  const bool sorted = state.range(0) != 0;
  for (auto _ : state) {
    TListBox box(nullptr);
    Fill(*box.Rows(), sorted);
    benchmark::DoNotOptimize(box.Items()->Count());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AddRows)->Arg(0)->Arg(1)->ArgNames({"sorted"})->Unit(benchmark::kMillisecond);

// The population's step: for each of 5,000 names, the first row with that
// text goes.
void BM_DeleteFirstEqualName(benchmark::State& state) {
  const auto& names = Names();
  for (auto _ : state) {
    state.PauseTiming();
    TListBoxStrings list;
    Fill(list, true);
    state.ResumeTiming();
    for (int i = 0; i < kRows; i += 2) {
      const int row = list.IndexOfText(names[static_cast<size_t>(i)]);
      if (row >= 0)
        list.Delete(row);
    }
    if (list.Count() != kRows / 2)
      state.SkipWithError("wrong number of rows left");
  }
  state.SetItemsProcessed(state.iterations() * kRows / 2);
}
BENCHMARK(BM_DeleteFirstEqualName)->Unit(benchmark::kMillisecond);

// Every row from one list to the other, last first (the all-rows transfer).
void BM_MoveAllRows(benchmark::State& state) {
  const bool sortedSource = state.range(0) != 0;
  const bool sortedTarget = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    TListBoxStrings source, target;
    Fill(source, sortedSource);
    target.SetSorted(sortedTarget);
    state.ResumeTiming();
    for (int k = source.Count() - 1; k >= 0; --k) {
      target.AddObject(source.Strings(k), source.Objects(k));
      source.Delete(k);
    }
    benchmark::DoNotOptimize(target.Count());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MoveAllRows)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"sortedSource", "sortedTarget"})
    ->Unit(benchmark::kMillisecond);

// The up button on a block of 2,500 selected rows in a 5,000-row list: the
// row above the block goes below it, and the current index steps up.
void BM_MoveAcrossSelectedBlock(benchmark::State& state) {
  constexpr int kListRows = 5000, kBlock = 2500, kTop = 1000;
  TListBoxStrings list;
  list.SetMultiSelect(true);
  for (int i = 0; i < kListRows; ++i)
    list.Add(Names()[static_cast<size_t>(i)]);
  for (int i = kTop; i < kTop + kBlock; ++i)
    list.SetSelected(i, true);
  int top = kTop;
  for (auto _ : state) {
    // Up one place, then down again, so that every iteration does the same.
    list.SetItemIndex(top);
    list.Move(top - 1, top + kBlock - 1);
    list.SetItemIndex(list.ItemIndex() - 1);
    --top;
    list.Move(top + kBlock, top);
    list.SetItemIndex(list.ItemIndex() + 1);
    ++top;
  }
  if (list.SelCount() != kBlock)
    state.SkipWithError("the block lost its selection");
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MoveAcrossSelectedBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
