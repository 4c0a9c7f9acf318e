// A benchmark main that, after the usual console report, prints how our code compares with the baseline
// measured in the same run: "ratio <name>: <ours/baseline time per item>" for each declared pair, with the
// spread of the repetitions' ratios beside it. A pair that could not be measured (a benchmark skipped with an
// error) makes the program exit 1.
//
// Both sides of every pair run in many short repetitions, shuffled together (random interleaving), and the
// figure compares their medians: a burst of load on a shared machine then touches a few repetitions of either
// side instead of one side's whole measurement. The defaults below apply unless the command line or the
// benchmark's own registration (->Repetitions, ->MinTime, ->Iterations) says otherwise.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Collects the real time per iteration of every run while forwarding to the console reporter. A benchmark run
// several times (repetitions, or registered several times under one name, e.g. in turn with its baseline) is
// represented by the median of its runs. The console shows a repeated benchmark's aggregates only.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failed.insert(run.benchmark_name());
        shown.push_back(run);
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        all_times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        for (const auto& [counter, value] : run.counters)
          all_counters[run.benchmark_name() + "#" + counter].push_back(value.value);
        if (run.repetitions <= 1) shown.push_back(run);
      } else if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median" || run.aggregate_name == "cv") shown.push_back(run);
      }
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
  // The median of every run of the name; null when it did not run.
  const double* Time(const std::string& name) {
    auto all = all_times.find(name);
    if (all == all_times.end() || all->second.empty()) return nullptr;
    return &(medians[name] = Median(all->second));
  }
  // Every run of the name in the order of its repetitions: its time, or the counter's value when one is named.
  const std::vector<double>& Runs(const std::string& name, const std::string& counter = {}) {
    return counter.empty() ? all_times[name] : all_counters[name + "#" + counter];
  }
  // The median of a counter over every run of the name; null when it did not run.
  const double* Counter(const std::string& name, const std::string& counter) {
    const std::vector<double>& runs = Runs(name, counter);
    if (runs.empty()) return nullptr;
    return &(medians[name + "#" + counter] = Median(runs));
  }

  std::map<std::string, std::vector<double>> all_times;     // every run of each name
  std::map<std::string, std::vector<double>> all_counters;  // "name#counter": every run's value
  std::map<std::string, double> medians;
  std::set<std::string> failed;  // skipped with an error
};

struct RatioPair {
  std::string label;
  std::string ours;      // full benchmark name, e.g. "BM_WriteLog/threads:8"
  std::string baseline;  // full benchmark name of the baseline
  double target;         // the ratio we aim to stay within; 0 for a reference figure without a target
  std::string counter;   // compare this counter of both (e.g. CPU seconds per second) instead of the time
};

struct RunOptions {
  int repetitions = 15;     // of each benchmark, unless it registers its own
  double min_seconds = 0.1; // per repetition of a benchmark that does not fix its iterations
};

// The repetitions' ratios, repetition i of ours against repetition i of the baseline: their lowest and highest.
inline std::pair<double, double> RatioSpread(const std::vector<double>& ours, const std::vector<double>& baseline) {
  const size_t count = std::min(ours.size(), baseline.size());
  double low = 0, high = 0;
  for (size_t i = 0; i < count; ++i) {
    if (baseline[i] <= 0) continue;
    const double ratio = ours[i] / baseline[i];
    if (low == 0 || ratio < low) low = ratio;
    if (ratio > high) high = ratio;
  }
  return {low, high};
}

// Runs the benchmarks, prints the pairs' ratios and then calls `after` (if any) with what was collected, for
// figures of the benchmark's own.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs, RunOptions options = {},
                         const std::function<void(CollectingReporter&)>& after = {}) {
  std::vector<std::string> added;
  auto given = [&](const char* flag) {
    for (int i = 1; i < argc; ++i)
      if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
  };
  if (!given("--benchmark_repetitions")) added.push_back("--benchmark_repetitions=" + std::to_string(options.repetitions));
  if (!given("--benchmark_enable_random_interleaving")) added.push_back("--benchmark_enable_random_interleaving=true");
  if (!given("--benchmark_min_time")) added.push_back("--benchmark_min_time=" + std::to_string(options.min_seconds));
  std::vector<char*> args(argv, argv + argc);
  for (std::string& arg : added) args.push_back(arg.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  int result = 0;
  for (const RatioPair& pair : pairs) {
    if (reporter.failed.count(pair.ours) != 0 || reporter.failed.count(pair.baseline) != 0) {
      std::printf("ratio %-40s not measured: a benchmark failed\n", pair.label.c_str());
      result = 1;
      continue;
    }
    const double* ours = pair.counter.empty() ? reporter.Time(pair.ours) : reporter.Counter(pair.ours, pair.counter);
    const double* base =
        pair.counter.empty() ? reporter.Time(pair.baseline) : reporter.Counter(pair.baseline, pair.counter);
    // A pair filtered out on the command line is no failure.
    if (ours == nullptr || base == nullptr || *base <= 0) continue;
    const double ratio = *ours / *base;
    const std::vector<double>& oursRuns = reporter.Runs(pair.ours, pair.counter);
    const auto [low, high] = RatioSpread(oursRuns, reporter.Runs(pair.baseline, pair.counter));
    std::printf("ratio %-40s %6.2fx (repetitions %zu, spread %.2f-%.2f", pair.label.c_str(), ratio, oursRuns.size(),
                low, high);
    if (pair.target > 0)
      std::printf("; target within %.1fx: %s)\n", pair.target, ratio <= pair.target ? "met" : "NOT met");
    else
      std::printf(")\n");
  }
  if (after) after(reporter);
  benchmark::Shutdown();
  return result;
}

}  // namespace bench
