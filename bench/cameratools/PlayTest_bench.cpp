// The video play test with 64 simulated cameras (camsim in a process of its own, so that the cameras' encoding is
// not measured): 64 sub streams (640 x 360, 15 fps) played by the test dialog into its 8 x 8 grid, each frame fed
// through the dialog's window feed into the player. The baseline plays the same 64 streams into the same windows
// with a bare callback that opens the player stream and feeds every frame as it comes. The figure is this
// process's CPU time per video frame the player took; the ratio ours / baseline is printed at the end.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Globals.h"
#include "bench/common/CamsimProcess.h"
#include "bench/common/RatioReport.h"
#include "client/cameratools/PlayVideoDlg.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"

namespace {

constexpr int kCameras = 64;
constexpr int kWallMs = 3000;
constexpr int kHeaderVideo = 36;  // the video header's place in the stream header

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

using Cameras = bench::CamsimProcess;

struct Setup {
  Setup() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
    char folder[] = "/tmp/telvane_playtest_XXXXXX";
    if (mkdtemp(folder) != nullptr) g_strProgramDir = CString(folder) + L"/";
    IP_NET_DVR_Init();
    IP_TPS_Init();
    ok = cameras.Start(kCameras);
    dialog = std::make_unique<CPlayVideoDlg>(nullptr);
    dialog->Create(IDD_PLAYVIDEO_DLG, nullptr);
    dialog->MoveWindow(0, 0, 1920, 1190);
    dialog->ShowWindow(SW_SHOW);
    dialog->SetLayout(8, 8);
    ui::testing::PumpFor(300);
  }
  ~Setup() {
    dialog->DestroyWindow();
    dialog.reset();
    IP_NET_DVR_Cleanup();
  }
  Cameras cameras;
  bool ok = false;
  std::unique_ptr<CPlayVideoDlg> dialog;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Lets the plays run for the measured time; CPU seconds per frame taken (0 when no frame was).
template <typename Frames>
double Measure(Frames frames) {
  ui::testing::PumpUntil([&] { return frames() >= kCameras * 20; }, 20000);
  const long long before = frames();
  const double cpuBefore = ProcessCpuSeconds();
  QEventLoop events;
  QTimer::singleShot(kWallMs, &events, &QEventLoop::quit);
  events.exec();
  const long long taken = frames() - before;
  return taken > 0 ? (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(taken) : 0;
}

void BM_PlayTest(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("camsim did not start");
    return;
  }
  double perFrame = 0;
  for (auto _ : state) {
    for (int k = 0; k < kCameras; ++k)
      s.dialog->StartPlay("127.0.0.1", s.cameras.ports[static_cast<size_t>(k)], k, 0, false, 1);
    perFrame = Measure([&] {
      long long n = 0;
      for (int k = 0; k < kCameras; ++k) n += s.dialog->Item(k).feed.FedFrames();
      return n;
    });
    s.dialog->OnStopAll();
    state.SetIterationTime(perFrame);
  }
  if (perFrame <= 0) state.SkipWithError("the streams did not start");
}
BENCHMARK(BM_PlayTest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The baseline: the same plays and windows, fed by a bare callback.
struct BarePlay {
  HWND window = nullptr;
  std::atomic<bool> open{false};
  std::atomic<long long> frames{0};
  LONGLONG handle = 0;
  static LONG OnData(LONGLONG, LONG type, char* data, LONG size, _IPC_FRAME_RECORD* frame) {
    auto* self = static_cast<BarePlay*>(frame->User);
    if (type == IPC_STREAM_DATA_HEADER) {
      IP_TPS_OpenStream(self, reinterpret_cast<const BYTE*>(data) + kHeaderVideo, IPC_VIDEO_HEADER_SIZE, 0, 30);
      IP_TPS_Play(self, self->window);
      self->open = true;
    } else if (type == IPC_STREAM_DATA_VIDEO && self->open.load()) {
      if (IP_TPS_InputVideoData(self, reinterpret_cast<const BYTE*>(data), size, frame->KeyFrame, frame->TimeStamp) ==
          0) {
        self->frames.fetch_add(1, std::memory_order_relaxed);
      }
    }
    return 0;
  }
};

void BM_BareCallback(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ok) {
    state.SkipWithError("camsim did not start");
    return;
  }
  double perFrame = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<BarePlay>> plays;
    for (int k = 0; k < kCameras; ++k) {
      auto play = std::make_unique<BarePlay>();
      play->window = s.dialog->Item(k).Window();
      const _IPC_CLIENT_RECORD client{s.cameras.ports[static_cast<size_t>(k)], 1, 1, 0, play.get()};
      play->handle =
          IP_NET_DVR_RealPlayEx(IPC_PLAY_WITHOUT_LOGIN, "127.0.0.1", "admin", "907135", &BarePlay::OnData, &client, 1);
      plays.push_back(std::move(play));
    }
    perFrame = Measure([&] {
      long long n = 0;
      for (const auto& play : plays) n += play->frames.load();
      return n;
    });
    for (auto& play : plays) IP_NET_DVR_StopRealPlay(play->handle);
    for (auto& play : plays) IP_TPS_DeleteStream(play.get());
    state.SetIterationTime(perFrame);
  }
  if (perFrame <= 0) state.SkipWithError("the streams did not start");
}
BENCHMARK(BM_BareCallback)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"play test feed per frame", "BM_PlayTest/iterations:1/manual_time",
                                "BM_BareCallback/iterations:1/manual_time", 1.2}});
}
