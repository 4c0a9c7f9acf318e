// Event-log lines per second from 1 and 8 threads, against the same lines written with plain buffered fwrite
// in the same run.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/WriteLog.h"
#include "bench/common/RatioReport.h"

namespace {

// Two benchmarks write the same small JSON entry, one through a shared WriteLog and the other
// through a shared FILE, and main hands their names to RunWithRatios in pairs, one pair per thread
// count. Both outputs take their path from this function, which adds the process id so that two
// runs at once stay apart. main creates the folder before any benchmark runs and removes the
// output afterwards.
const std::string& Folder() {
  static const std::string folder =
      (std::filesystem::temp_directory_path() / ("telvane_bench_log_" + std::to_string(::getpid()))).string();
  return folder;
}

WriteLog& BenchLog() {
  static WriteLog log(Folder().c_str(), "bench", 3);
  return log;
}

Json::Value TypicalEntry(int i) {
  Json::Value entry;
  entry["ac"] = "writedb";
  entry["msg"] = "insert capture record";
  // The values vary with i but stay in small ranges: i = 117 gives devid 1029 and du 17.
  entry["devid"] = 1024 + i % 16;
  entry["du"] = i % 100;
  entry["func"] = "CCapturePane::ThreadDbSave";
  entry["f"] = "client/CapturePane.cpp";
  entry["ln"] = 321;
  return entry;
}

void BM_WriteLog(benchmark::State& state) {
  WriteLog& log = BenchLog();
  int i = 0;
  for (auto _ : state) {
    // The entry is built inside the timed loop here and in the baseline, so both sides pay for it.
    Json::Value entry = TypicalEntry(i++);
    benchmark::DoNotOptimize(log.Write(entry, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLog)->Threads(1)->Threads(8)->UseRealTime();

// Baseline: the same entry built by the caller and its finished line appended with buffered fwrite.
void BM_FwriteBaseline(benchmark::State& state) {
  // Initialised once even when 8 threads arrive together; they then all append through this one
  // stream.
  static FILE* file = std::fopen((Folder() + "_baseline.log").c_str(), "ab");
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  int i = 0;
  for (auto _ : state) {
    Json::Value entry = TypicalEntry(i++);
    const std::string line = Json::writeString(builder, entry) + "\n\n";
    benchmark::DoNotOptimize(std::fwrite(line.data(), 1, line.size(), file));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FwriteBaseline)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::create_directories(Folder());
  const int rc = bench::RunWithRatios(
      argc, argv,
      {{"WriteLog::Write vs fwrite, 1 thread", "BM_WriteLog/real_time/threads:1",
        "BM_FwriteBaseline/real_time/threads:1", 3.0},
       {"WriteLog::Write vs fwrite, 8 threads", "BM_WriteLog/real_time/threads:8",
        "BM_FwriteBaseline/real_time/threads:8", 3.0}});
  std::filesystem::remove_all(Folder());
  // The baseline's file lies beside the folder, not in it, so remove_all does not reach it.
  std::filesystem::remove(Folder() + "_baseline.log");
  return rc;
}
