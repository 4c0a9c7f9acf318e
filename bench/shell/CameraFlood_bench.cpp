// What one flooding camera costs the site: four simulated cameras through the real receive path (camera SDK
// sessions, the receive queue, the worker's pictures, a person/vehicle/face writer and the alarm writer on a
// database server), with the program's own bounds. Three cameras send numbered plates ten a second and an alarm
// with every tenth; in BM_FloodingCamera the fourth sends 6,000 face captures and 6,000 alarms a second for
// kFloodSeconds, in the baseline BM_QuietCameras it stays quiet, in the same run. Each prints the
// resident memory's peak over its start, what stays once every queue has drained, and the captures and alarms
// the three well-behaved cameras lost (target 0); the ratio line compares the peaks.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/shell/bench_shell_camera_flood
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/common/RatioReport.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/camsdk/NetSdk.h"
#include "tests/client/shell/FloodSite.h"

namespace {

constexpr int kFloodSeconds = 4;
constexpr int kFloodPerSecond = 6000;  // captures, and as many alarms

std::unique_ptr<telvane::test::FloodSite> g_site;

void RunSite(benchmark::State& state, bool flood) {
  telvane::test::FloodSite::Result result;
  for (auto _ : state) {
    result = g_site->Run(kFloodSeconds, flood, kFloodPerSecond);
    if (!result.drained) return state.SkipWithError("the queues did not drain");
  }
  state.counters["peak_mb"] = static_cast<double>(result.peak - result.before) / (1 << 20);
  state.counters["after_mb"] = static_cast<double>(result.after - result.before) / (1 << 20);
  state.counters["good_lost"] = static_cast<double>(result.goodCapturesLost + result.goodAlarmsLost);
  state.counters["good_sent"] = static_cast<double>(result.goodCaptures + result.goodAlarms);
  state.counters["flooded"] = static_cast<double>(result.floodedCaptures + result.floodedAlarms);
}

void BM_FloodingCamera(benchmark::State& state) { RunSite(state, true); }
BENCHMARK(BM_FloodingCamera)->Iterations(1)->Repetitions(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QuietCameras(benchmark::State& state) { RunSite(state, false); }
BENCHMARK(BM_QuietCameras)->Iterations(1)->Repetitions(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string missing;
  auto server = telvane::test::TestDbServer::FromEnvironment(&missing);
  if (!server) {
    std::fprintf(stderr, "bench_shell_camera_flood: start the test server first (see the top of this file): %s\n",
                 missing.c_str());
    return 0;
  }
  telvane::test::TestDb db(*server);
  if (!db.ok()) {
    std::fprintf(stderr, "bench_shell_camera_flood: %s\n", db.error().c_str());
    return 1;
  }
  telvane::test::UseForWriters(db);
  theApp.m_nAdminFlag = 1;
  IP_NET_DVR_Init();
  camsim::Simulator sim;
  g_site = std::make_unique<telvane::test::FloodSite>(
      sim, db, std::filesystem::temp_directory_path() / ("bench_camera_flood_" + std::to_string(::getpid())),
      RecvQueueBounds(), 0, CCameraDrops::kDefaultIntervalMs);
  if (!g_site->Start()) {
    std::fprintf(stderr, "bench_shell_camera_flood: the cameras did not log in\n");
    return 1;
  }
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"memory peak, flooding / quiet", "BM_FloodingCamera/iterations:1/repeats:2/real_time",
        "BM_QuietCameras/iterations:1/repeats:2/real_time", 0, "peak_mb"}},
      {}, [](bench::CollectingReporter& reporter) {
        for (const char* name : {"BM_FloodingCamera/iterations:1/repeats:2/real_time",
                                 "BM_QuietCameras/iterations:1/repeats:2/real_time"}) {
          const double* peak = reporter.Counter(name, "peak_mb");
          const double* after = reporter.Counter(name, "after_mb");
          const double* lost = reporter.Counter(name, "good_lost");
          const double* sent = reporter.Counter(name, "good_sent");
          if (peak == nullptr || after == nullptr || lost == nullptr || sent == nullptr) continue;
          std::printf("%s: memory peak +%.0f MB, after +%.0f MB; the good cameras lost %.0f of %.0f (target 0)\n",
                      name, *peak, *after, *lost, *sent);
        }
      });
  g_site.reset();
  IP_NET_DVR_Cleanup();
  return result;
}
