// A benchmark main that, after the usual console report, prints how our code compares with the baseline
// measured in the same run: "ratio <name>: <ours/baseline time per item>" for each declared pair. A pair that
// could not be measured (a benchmark skipped with an error) makes the program exit 1.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Collects the real time per iteration of every run while forwarding to the console reporter. A benchmark run
// several times (repetitions, or registered several times under one name, e.g. in turn with its baseline) is
// represented by the median of its runs.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed.insert(run.benchmark_name());
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
        all_times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of a repeated benchmark, else the median of its runs, else its single run's time; null when it did
  // not run.
  const double* Time(const std::string& name) {
    auto median = medians.find(name);
    if (median != medians.end()) return &median->second;
    auto all = all_times.find(name);
    if (all != all_times.end() && all->second.size() > 1) {
      std::vector<double> sorted = all->second;
      std::sort(sorted.begin(), sorted.end());
      const size_t half = sorted.size() / 2;
      const double middle = sorted.size() % 2 != 0 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
      return &(medians[name] = middle);
    }
    auto single = times.find(name);
    return single != times.end() ? &single->second : nullptr;
  }
  std::map<std::string, double> times;  // the last run of each name
  std::map<std::string, std::vector<double>> all_times;  // every run of each name
  std::map<std::string, double> medians;
  std::set<std::string> failed;  // skipped with an error
};

struct RatioPair {
  std::string label;
  std::string ours;      // full benchmark name, e.g. "BM_WriteLog/threads:8"
  std::string baseline;  // full benchmark name of the baseline
  double target;         // the ratio we aim to stay within
};

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  int result = 0;
  for (const RatioPair& pair : pairs) {
    const double* ours = reporter.Time(pair.ours);
    const double* base = reporter.Time(pair.baseline);
    if (reporter.failed.count(pair.ours) != 0 || reporter.failed.count(pair.baseline) != 0) {
      std::printf("ratio %-40s not measured: a benchmark failed\n", pair.label.c_str());
      result = 1;
      continue;
    }
    // A pair filtered out on the command line is no failure.
    if (ours == nullptr || base == nullptr || *base <= 0) continue;
    const double ratio = *ours / *base;
    std::printf("ratio %-40s %6.2fx (target within %.1fx: %s)\n", pair.label.c_str(), ratio, pair.target,
                ratio <= pair.target ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return result;
}

}  // namespace bench
