// korvane tables on long opening orders, the whole command from reading the
// file to saving it: `set` of every data set of a module (in reverse order,
// into a file that lists none), and `remove` of a data set listed N times.
// 100,000 names are meant to take well under a second; the counters give
// the time per name, which must stay flat across the sizes (the work is
// linear, not quadratic).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Commands.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for the form files, removed at the end.
struct TScratch {
  TScratch() { fs::create_directories(Dir); }
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  fs::path Dir = fs::temp_directory_path() / ("korvane-tables-bench-" + std::to_string(::getpid()));
};

// A module of N tables t0..tN-1 and an opener listing the entries named.
std::string ModuleText(int N, const std::vector<std::string>& Listed) {
  std::ostringstream out;
  out << "object Big: TDataModule\n";
  for (int i = 0; i < N; ++i)
    out << "  object t" << i << ": TTable\n  end\n";
  out << "  object VYXKorvane1: TVYXKorvane\n";
  if (!Listed.empty()) {
    out << "    Tables = <";
    for (std::size_t i = 0; i < Listed.size(); ++i)
      out << (i ? "\n" : "") << "\n      item\n        TableToOpen = " << Listed[i]
          << "\n      end";
    out << ">\n";
  }
  out << "  end\nend\n";
  return out.str();
}

void RunTables(benchmark::State& State, const std::string& Text,
               const std::vector<std::string>& Action, int Names) {
  TScratch scratch;
  const fs::path form = scratch.Dir / "Big.dfm";
  korvane::host::TTablesOptions options;
  options.Form = form.string();
  options.Action = Action;
  for (auto _ : State) {
    State.PauseTiming();
    std::ofstream(form, std::ios::binary) << Text;
    std::ostringstream out, err;
    State.ResumeTiming();
    const int code = korvane::host::EditTables(options, out, err);
    State.PauseTiming();
    if (code != korvane::host::ExitSuccess)
      State.SkipWithError(err.str().c_str());
    State.ResumeTiming();
  }
  State.counters["ns_per_name"] =
      benchmark::Counter(static_cast<double>(Names), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_SetEveryDataSet(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  std::vector<std::string> action{"set"};
  for (int i = n - 1; i >= 0; --i)
    action.push_back("t" + std::to_string(i));
  RunTables(State, ModuleText(n, {}), action, n);
}
BENCHMARK(BM_SetEveryDataSet)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_RemoveADataSetListedNTimes(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  std::vector<std::string> listed(static_cast<std::size_t>(n), "t0");
  listed.push_back("t1");
  RunTables(State, ModuleText(2, listed), {"remove", "t0"}, n);
}
BENCHMARK(BM_RemoveADataSetListedNTimes)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
