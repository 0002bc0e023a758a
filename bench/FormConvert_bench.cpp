// Conversion between the text form and the binary form stream on a large
// generated module: 20,000 TTable components with four properties each and
// one TVYXKorvane whose Tables collection names every one of them (about
// 3.6 MB of text).
//
// Figures: bytes per second of input for each direction (text to binary
// also with the map of text positions); peak memory of a
// conversion against its input plus output (target: at most 2); and a size
// sweep whose complexity fit shows whether time grows linearly; and whole
// files of 36 MB from disk to disk, as the command converts them, in this
// process and as whole runs of the program.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "platform/core/Files.h"
#include "platform/streaming/FormStream.h"

// ---------------------------------------------------------------------------
// Heap accounting: every allocation of the program is counted, so the peak
// of a conversion is what it really held.

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  const std::size_t live = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (!p)
    return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

constexpr int kTables = 20000;

std::string MakeModuleText(int tables) {
  std::string s;
  s.reserve(static_cast<std::size_t>(tables) * 190 + 256);
  s += "object DataModule1: TDataModule\n  OldCreateOrder = False\n  Left = 200\n  Top = 100\n";
  for (int i = 1; i <= tables; ++i) {
    const std::string n = std::to_string(i);
    s += "  object Table" + n + ": TTable\n    DatabaseName = 'Orders'\n    TableName = 'customer" +
         n + ".db'\n    Left = " + std::to_string(16 + (i % 40) * 48) +
         "\n    Top = " + std::to_string(16 + (i / 40) * 48) + "\n  end\n";
  }
  s += "  object VYXKorvane1: TVYXKorvane\n    Active = True\n    Tables = <";
  for (int i = 1; i <= tables; ++i)
    s += (i == 1 ? "\n" : "\n") + std::string("      item\n        TableToOpen = Table") +
         std::to_string(i) + "\n      end";
  s += ">\n    OnError = VYXKorvane1Error\n  end\nend\n";
  return s;
}

const std::string& ModuleText(int tables) {
  static std::map<int, std::string> cache;
  auto it = cache.find(tables);
  if (it == cache.end())
    it = cache.emplace(tables, MakeModuleText(tables)).first;
  return it->second;
}

const std::string& ModuleBinary(int tables) {
  static std::map<int, std::string> cache;
  auto it = cache.find(tables);
  if (it == cache.end())
    it = cache.emplace(tables, korvane::ObjectTextToBinary(ModuleText(tables), {"module.dfm", {}}))
             .first;
  return it->second;
}

// Peak heap of one conversion, its input counted in, over input plus output.
template <typename F>
double PeakRatio(const std::string& input, F convert) {
  gPeak = gLive.load();
  const std::size_t before = gLive.load();
  const std::string output = convert(input);
  const double peak =
      static_cast<double>(gPeak.load() - before) + static_cast<double>(input.size());
  return peak / static_cast<double>(input.size() + output.size());
}

std::string TextToBinary(const std::string& text) {
  return korvane::ObjectTextToBinary(text, {"module.dfm", {}});
}

std::string BinaryToText(const std::string& binary) {
  return korvane::ObjectBinaryToText(binary, "module.dfm");
}

void BM_TextToBinary(benchmark::State& state) {
  const std::string& text = ModuleText(kTables);
  for (auto _ : state)
    benchmark::DoNotOptimize(TextToBinary(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["peak_over_in_plus_out"] = PeakRatio(text, TextToBinary);
}
BENCHMARK(BM_TextToBinary)->Unit(benchmark::kMillisecond);

// The same with the map of where each item stood in the text, as reading a
// text file into live components asks for it; the map counts as output.
void BM_TextToBinaryWithPositions(benchmark::State& state) {
  const std::string& text = ModuleText(kTables);
  std::size_t entries = 0;
  for (auto _ : state) {
    korvane::TTextPositionMap positions;
    benchmark::DoNotOptimize(korvane::ObjectTextToBinary(text, {"module.dfm", {}}, &positions));
    entries = positions.Entries().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["map_entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_TextToBinaryWithPositions)->Unit(benchmark::kMillisecond);

void BM_BinaryToText(benchmark::State& state) {
  const std::string& binary = ModuleBinary(kTables);
  for (auto _ : state)
    benchmark::DoNotOptimize(BinaryToText(binary));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * binary.size()));
  state.counters["binary_bytes"] = static_cast<double>(binary.size());
  state.counters["peak_over_in_plus_out"] = PeakRatio(binary, BinaryToText);
}
BENCHMARK(BM_BinaryToText)->Unit(benchmark::kMillisecond);

// Whole files as korvane convert handles them: a 36 MB text module (200,000
// tables) read from disk, converted and written atomically (synced), and the
// binary stream of it back to text. Figures: MB/s of the text file (target:
// at least 300 in both directions) and peak heap over input plus output.
constexpr int kWholeFileTables = 200000;

struct TWholeFiles {
  std::string Folder;
  std::string Text;
  std::string Binary;
  std::string Out;
  std::size_t TextSize = 0;
  ~TWholeFiles() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

const TWholeFiles& WholeFiles() {
  static const TWholeFiles files = [] {
    TWholeFiles f;
    char folder[] = "/tmp/korvane-bench-XXXXXX";
    if (!::mkdtemp(folder))
      std::abort();
    f.Folder = folder;
    f.Text = f.Folder + "/module.dfm";
    f.Binary = f.Folder + "/module.bin";
    f.Out = f.Folder + "/out";
    const std::string text = MakeModuleText(kWholeFileTables);
    f.TextSize = text.size();
    korvane::WriteFileAtomically(f.Text, text);
    korvane::WriteFileAtomically(f.Binary, korvane::ObjectTextToBinary(text, {"module.dfm", {}}));
    return f;
  }();
  return files;
}

// The command's own conversion, in this process.
std::size_t ConvertWholeFile(const std::string& from, const std::string& to, bool /*toText*/) {
  korvane::host::TConvertOptions options;
  options.Input = from;
  options.Output = to;
  korvane::host::ConvertFormFile(options);
  return static_cast<std::size_t>(std::filesystem::file_size(to));
}

template <bool ToText>
void BM_WholeFile(benchmark::State& state) {
  const TWholeFiles& f = WholeFiles();
  const std::string& from = ToText ? f.Binary : f.Text;
  std::size_t outputSize = 0;
  for (auto _ : state)
    outputSize = ConvertWholeFile(from, f.Out, ToText);
  // Throughput counted in bytes of the text file, whichever way it goes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.TextSize));
  state.counters["text_MB_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(f.TextSize) / 1e6,
      benchmark::Counter::kIsRate);
  // The input is read onto the heap, so the peak holds it.
  gPeak = gLive.load();
  const std::size_t before = gLive.load();
  outputSize = ConvertWholeFile(from, f.Out, ToText);
  const std::size_t inBytes =
      ToText ? static_cast<std::size_t>(std::filesystem::file_size(from)) : f.TextSize;
  state.counters["peak_over_in_plus_out"] =
      static_cast<double>(gPeak.load() - before) / static_cast<double>(inBytes + outputSize);
}
BENCHMARK(BM_WholeFile<false>)
    ->Name("BM_WholeFileTextToBinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WholeFile<true>)
    ->Name("BM_WholeFileBinaryToText")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same as whole processes: the korvane program run on the files, from
// its start to its exit, as a person at a shell sees it. Figures: MB/s of
// the text file and the median time (with repetitions), and the peak
// resident memory of the process: in MB, and with what a bare start of the
// program holds (its code and libraries, korvane --version) taken off, over
// input plus output (target: at most 1).
#ifdef KORVANE_EXE
// Runs Program with Args and waits for it; aborts unless it exits with 0.
// Returns the seconds from the start to the exit.
double Run(const std::string& Program, const std::vector<std::string>& Args) {
  std::vector<std::string> words{Program};
  words.insert(words.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    std::abort();
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// The peak resident memory of korvane with Args, in bytes, as /usr/bin/time
// sees it. Not from this process's own wait: a child started from a large
// process reports that process's peak as its own. 0 without the tool.
double PeakMemory(const std::vector<std::string>& Args, const std::string& Folder) {
  const std::string time = "/usr/bin/time";
  if (::access(time.c_str(), X_OK) != 0)
    return 0;
  const std::string report = Folder + "/peak";
  std::vector<std::string> args{"-f", "%M", "-o", report, KORVANE_EXE};
  args.insert(args.end(), Args.begin(), Args.end());
  Run(time, args);
  return std::stod(korvane::ReadWholeFile(report)) * 1024;
}

template <bool ToText>
void BM_Process(benchmark::State& state) {
  const TWholeFiles& f = WholeFiles();
  const std::vector<std::string> args{"convert", ToText ? f.Binary : f.Text, f.Out};
  for (auto _ : state)
    Run(KORVANE_EXE, args);
  state.counters["text_MB_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(f.TextSize) / 1e6,
      benchmark::Counter::kIsRate);
  static const double bare = PeakMemory({"--version"}, f.Folder);
  const double peak = PeakMemory(args, f.Folder);
  const double inOut = static_cast<double>(std::filesystem::file_size(f.Text) +
                                           std::filesystem::file_size(f.Binary));
  state.counters["peak_rss_MB"] = peak / 1e6;
  state.counters["peak_over_in_plus_out"] = (peak - bare) / inOut;
}
BENCHMARK(BM_Process<false>)
    ->Name("BM_ProcessTextToBinary")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Process<true>)
    ->Name("BM_ProcessBinaryToText")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
#endif

// Size sweeps: N is the input's size in bytes; the fit should be O(N) with a
// small RMS.
void BM_TextToBinarySweep(benchmark::State& state) {
  const std::string& text = ModuleText(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(TextToBinary(text));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextToBinarySweep)
    ->RangeMultiplier(2)
    ->Range(kTables / 16, kTables * 2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_BinaryToTextSweep(benchmark::State& state) {
  const std::string& binary = ModuleBinary(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(BinaryToText(binary));
  state.SetComplexityN(static_cast<std::int64_t>(binary.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * binary.size()));
}
BENCHMARK(BM_BinaryToTextSweep)
    ->RangeMultiplier(2)
    ->Range(kTables / 16, kTables * 2)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
