// The tools page's language command to 200 logged-in cameras, timed until the 200th camera's answer shows in its
// row, against the same WriteAUXStringEx calls made in a plain loop over 200 logins of its own until 200 answers
// reach a counting callback, in the same run (target within 1.2x).
// A run takes a few milliseconds, most of it the cameras' threads waking, so the load of a shared machine moves it
// by tens of percent for seconds at a time: each side runs in 21 repetitions of 20 runs, the two sides' repetitions
// interleaved in random order, and the ratio compares their medians (short repetitions, finely interleaved, leave a
// burst of load on few of either side's).
// Both sides start each run after the same untimed pause (two 5 ms pumps): the page needs it to handle the last
// run's posts and clear its answer cells, and a run started at once after the last one finds the SDK's and the
// cameras' threads still awake, which makes its 200 sends about a quarter cheaper than after a pause.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/cameratools/ToolsBench.h"
#include "bench/common/RatioReport.h"

namespace {

using tools_bench::Fixture;
using tools_bench::kCameras;

constexpr const wchar_t* kAnswered = L"修改语言成功";
constexpr int kRepetitions = 21;
constexpr int kRuns = 20;

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_PageLanguage(benchmark::State& state) {
  Fixture& f = Shared();
  CPellanVisionToolsDlg& page = *f.page;
  bool english = true;
  for (auto _ : state) {
    state.PauseTiming();
    ui::testing::PumpFor(5);  // the last run's posts
    for (int row = 0; row < page.m_list.GetItemCount(); ++row) page.m_list.SetItemText(row, 5, L"");
    ui::testing::PumpFor(5);  // and what clearing the cells set off
    state.ResumeTiming();
    page.OnLanguageItem(english ? ID_TOOLS_LANG_EN : ID_TOOLS_LANG_CN);
    if (!f.PumpUntilAllRowsShow(5, kAnswered)) {
      state.SkipWithError("not every camera answered");
      break;
    }
    english = !english;
  }
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_PageLanguage)->Iterations(kRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareLanguageLoop(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<LONGLONG> handles;
  {
    std::lock_guard<std::recursive_mutex> lock(f.baseline.lock);
    handles.assign(f.baseline.handles.begin(), f.baseline.handles.end());
  }
  bool english = true;
  for (auto _ : state) {
    state.PauseTiming();
    ui::testing::PumpFor(5);  // the same pause as the page's
    ui::testing::PumpFor(5);
    f.baseline.replies = 0;
    const char* body = english ? "<MiscConfig Language=\"en_us\" />" : "<MiscConfig Language=\"zh_cn\" />";
    state.ResumeTiming();
    for (LONGLONG handle : handles) IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONFIG_SET_MESSAGE", 227, 0, body);
    if (!f.PumpUntil([&] { return f.baseline.replies.load() >= kCameras; })) {
      state.SkipWithError("not every camera answered");
      break;
    }
    english = !english;
  }
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_BareLanguageLoop)->Iterations(kRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Before anything is timed: the page finds and logs in every camera and checks them all; the baseline logs in
  // each camera once more.
  Fixture& f = Shared();
  f.page->OnSearch();
  if (!f.PumpUntil([&] { return f.RowsShowing(4, L"登录成功") == kCameras && f.RowsShowing(6, L"---") == 0; })) {
    std::fprintf(stderr, "the page did not log every camera in\n");
    return 1;
  }
  f.page->OnSearch();  // stop
  f.page->OnSelectAll();
  {
    std::lock_guard<std::recursive_mutex> lock(f.baseline.lock);
    for (size_t i = 0; i < f.sim->size(); ++i) {
      f.baseline.handles.insert(IP_NET_DVR_Login("127.0.0.1", f.sim->camera(i)->port(), "admin", "907135", 0));
    }
  }
  if (!f.PumpUntil([&] { return f.baseline.logins.load() == kCameras; })) {
    std::fprintf(stderr, "the baseline logins did not all succeed\n");
    return 1;
  }
  // The two sides' repetitions interleave unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  bool interleaving = false;
  for (char* arg : args) interleaving |= std::strncmp(arg, "--benchmark_enable_random_interleaving", 38) == 0;
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!interleaving) args.push_back(interleave);
  int count = static_cast<int>(args.size());
  return bench::RunWithRatios(count, args.data(),
                              {{"language command to 200 cameras", "BM_PageLanguage/iterations:20/repeats:21/real_time",
                                "BM_BareLanguageLoop/iterations:20/repeats:21/real_time", 1.2}});
}
