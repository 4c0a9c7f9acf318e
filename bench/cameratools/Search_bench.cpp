// The tools page's LAN search of 200 cameras, timed from the search button until every row shows "登录成功",
// against the bare SDK search logging in each serial it has not seen, timed until 200 logins succeeded, in the
// same run (target within 1.2x). Stopping the search and the logouts between runs are not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/cameratools/ToolsBench.h"
#include "bench/common/RatioReport.h"

namespace {

using tools_bench::Fixture;
using tools_bench::kCameras;

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_PageSearch(benchmark::State& state) {
  Fixture& f = Shared();
  CPellanVisionToolsDlg& page = *f.page;
  for (auto _ : state) {
    state.PauseTiming();
    if (page.m_nSearching != 0) page.OnSearch();  // stop
    page.m_model.LogoutAllDevices();
    f.WaitAllGone();
    ui::testing::PumpFor(5);  // late results of the last run
    state.ResumeTiming();
    page.OnSearch();
    if (!f.PumpUntilAllRowsShow(4, L"登录成功")) {
      std::map<std::wstring, int> states;
      for (int row = 0; row < page.m_list.GetItemCount(); ++row) ++states[page.m_list.GetItemText(row, 4).GetString()];
      for (const auto& [text, count] : states) std::fprintf(stderr, "%ls: %d\n", text.c_str(), count);
      state.SkipWithError("not every camera logged in");
      break;
    }
  }
  if (page.m_nSearching != 0) page.OnSearch();
  page.m_model.LogoutAllDevices();
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_PageSearch)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSearchLoop(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    IP_NET_DVR_StopSearchIPC();
    f.baseline.searching = false;
    f.LogoutBaseline();
    f.WaitAllGone();
    ui::testing::PumpFor(5);
    f.baseline.logins = 0;
    f.baseline.searching = true;
    state.ResumeTiming();
    IP_NET_DVR_StartSearchIPC();
    if (!f.PumpUntil([&] { return f.baseline.logins.load() >= kCameras; })) {
      state.SkipWithError("not every camera logged in");
      break;
    }
  }
  IP_NET_DVR_StopSearchIPC();
  f.baseline.searching = false;
  f.LogoutBaseline();
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_BareSearchLoop)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Shared();
  return bench::RunWithRatios(argc, argv,
                              {{"LAN search and login of 200 cameras", "BM_PageSearch/iterations:10/real_time",
                                "BM_BareSearchLoop/iterations:10/real_time", 1.2}});
}
