// A benchmark main that, after the usual console report, prints how our code compares with the baseline
// measured in the same run: "ratio <name>: <ours/baseline time per item>" for each declared pair. A pair that
// could not be measured (a benchmark skipped with an error) makes the program exit 1.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Collects the real time per iteration of every run while forwarding to the console reporter.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed.insert(run.benchmark_name());
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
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
    auto ours = reporter.times.find(pair.ours);
    auto base = reporter.times.find(pair.baseline);
    if (reporter.failed.count(pair.ours) != 0 || reporter.failed.count(pair.baseline) != 0) {
      std::printf("ratio %-40s not measured: a benchmark failed\n", pair.label.c_str());
      result = 1;
      continue;
    }
    // A pair filtered out on the command line is no failure.
    if (ours == reporter.times.end() || base == reporter.times.end() || base->second <= 0) continue;
    const double ratio = ours->second / base->second;
    std::printf("ratio %-40s %6.2fx (target within %.1fx: %s)\n", pair.label.c_str(), ratio, pair.target,
                ratio <= pair.target ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return result;
}

}  // namespace bench
