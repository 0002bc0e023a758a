// TimesReporter: the console output as usual, and the time per iteration of
// each benchmark kept by name (wall clock and processor time), so that a
// program can print ratios between its benchmarks after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane::bench {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions, the aggregate of this name ("mean", "median") stands
  // for the benchmark.
  explicit TimesReporter(std::string Aggregate) : FAggregate(std::move(Aggregate)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0)
        continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != FAggregate)
        continue;
      Times[run.run_name.function_name] = run.GetAdjustedRealTime();
      CpuTimes[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }

  std::map<std::string, double> Times;
  // The same in the main thread's processor time, which a busy machine
  // disturbs less.
  std::map<std::string, double> CpuTimes;

 private:
  std::string FAggregate;
};

}  // namespace korvane::bench
