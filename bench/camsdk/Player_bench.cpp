// Live video from simulated cameras in their own process (camsim, 64 cameras on loopback): 16 and 64 sub streams
// (640 x 360, 15 fps) received by the network layer's real plays and shown in a grid of windows (1920 x 1080 split
// 4 x 4 or 8 x 8). Ours: every frame into an IP_TPS_* stream keyed by its pane, one player thread each, drawing
// through the window layer. The plain pipeline: libavcodec decode + libswscale to pane size on the receiving
// threads, then QPainter in plain Qt widgets. Decoding alone is measured too. The figure is this process's CPU
// seconds per wall second (the cameras' encoding and sending runs in camsim's process).
// Steadiness: camsim replays a two-second loop with one key frame, so every measuring window is a whole number of
// loops and holds the same frames (key frames included) whatever the phase. Each case runs several times, ours and
// the plain pipeline alternating (the first of each pair alternating too), so that a change of background load
// touches both sides alike; the figure is the median of the pairs' ratios, printed with every pair's ratio and
// the ratio of the medians.
// Latency: one camera's sub stream in a window of its own size; the time from the camera's time stamp of a frame
// to the frame's picture in the window surface (found by the pattern's moving marker), median and 95th
// percentile, at BufferTick 200 and 0.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/camsdk/NetSdk.h"
#include "bench/common/CamsimProcess.h"
#include "bench/common/PlainPipeline.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"

namespace {

using Cameras = bench::CamsimProcess;
using bench::kSubStream;
using bench::Logins;
using bench::PlainGrid;
using bench::Play;
using bench::ProcessCpuSeconds;

constexpr int kCameras = 64;
constexpr int kGridWidth = PlainGrid::kWidth, kGridHeight = PlainGrid::kHeight;
constexpr int kLoopMs = 2000;                // camsim's stream loop: one key frame each
constexpr int kWallMs = 2 * kLoopMs;         // one measuring window
constexpr int kRepetitions = 5;              // of each case, alternating ours and the plain pipeline
constexpr int kHeaderVideo = 36;  // the video header's place in the stream header

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Logins* g_logins = nullptr;

int Columns(int streams) { return PlainGrid::Columns(streams); }

// Every reading of the measured cases, by case ("player/16", "plain/64", "decode/16", ...), in the order taken.
std::map<std::string, std::vector<double>> g_readings;

std::string CaseName(const char* kind, int streams) { return std::string(kind) + "/" + std::to_string(streams); }

void BM_Player(benchmark::State& state, int streams) {
  const int columns = Columns(streams);
  const int paneWidth = kGridWidth / columns, paneHeight = kGridHeight / columns;
  CWnd grid;
  grid.CreateEx(0, AfxRegisterWndClass(0), L"grid", WS_POPUP | WS_VISIBLE, 0, 0, kGridWidth, kGridHeight, nullptr,
                nullptr);
  std::vector<std::unique_ptr<CWnd>> panes;
  for (int i = 0; i < streams; ++i) {
    auto pane = std::make_unique<CWnd>();
    pane->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, (i % columns) * paneWidth,
                   (i / columns) * paneHeight, paneWidth, paneHeight, grid.m_hWnd, nullptr);
    panes.push_back(std::move(pane));
  }
  ui::PumpMessages(500);
  std::vector<std::atomic<bool>> playing(static_cast<size_t>(streams));
  double cpu = 0;
  for (auto _ : state) {
    cpu = bench::MeasurePlays(*g_logins, streams, kWallMs, [&](int s, LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame) {
      CWnd* pane = panes[static_cast<size_t>(s)].get();
      void* key = pane;
      if (type == IPC_STREAM_DATA_HEADER) {
        IP_TPS_OpenStream(key, reinterpret_cast<const BYTE*>(data) + kHeaderVideo, IPC_VIDEO_HEADER_SIZE, 0, 30);
        if (!playing[static_cast<size_t>(s)].exchange(true)) {
          IP_TPS_Play(key, pane->m_hWnd);
          IP_TPS_SetBufferTick(key, 0);
          IP_TPS_SetFullFillStatus(key, 1);
        }
      } else if (type == IPC_STREAM_DATA_VIDEO) {
        IP_TPS_InputVideoData(key, reinterpret_cast<const BYTE*>(data), size, frame.KeyFrame, frame.TimeStamp);
      }
    });
  }
  if (cpu <= 0) state.SkipWithError("the camera streams did not start");
  else g_readings[CaseName("player", streams)].push_back(cpu);
  state.counters["cpu_s_per_s"] = cpu;
  for (auto& pane : panes) {
    IP_TPS_DeleteStream(pane.get());
    pane->DestroyWindow();
  }
  grid.DestroyWindow();
}
void BM_PlainPipeline(benchmark::State& state, int streams, bool display) {
  PlainGrid grid(streams, display);
  double cpu = 0;
  for (auto _ : state) cpu = grid.Measure(*g_logins, streams, kWallMs);
  if (cpu <= 0) state.SkipWithError("the camera streams did not start");
  else g_readings[CaseName(display ? "plain" : "decode", streams)].push_back(cpu);
  state.counters["cpu_s_per_s"] = cpu;
}

// Camera-to-pane latency. The pattern's white marker crosses the dark band below the bars once per loop, one step
// per frame, so its place in the picture names the frame's place in the loop; the receiving thread notes the
// camera's time stamp of each place (frames counted from the loop's key frame).
void BM_Latency(benchmark::State& state) {
  const int tick = static_cast<int>(state.range(0));
  constexpr int kWidth = 640, kHeight = 360, kLoopFrames = 30, kMeasureMs = 6000;
  constexpr int kMarker = kHeight / 12, kBandMiddle = kHeight * 7 / 8;
  CWnd window;
  window.CreateEx(0, AfxRegisterWndClass(0), L"latency", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                  nullptr);
  ui::PumpMessages(100);
  void* key = &window;
  std::array<std::atomic<int64_t>, kLoopFrames> stamps{};
  int place = 0;
  std::atomic<bool> playing{false};
  const auto surface = ui::WindowSurface(window.m_hWnd);
  std::vector<double> latencies;
  std::vector<double> arrivals;  // camera stamp to the frame's arrival in the program (receiving thread only)
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    // Watches the band: each new place of the marker is a newly drawn frame.
    std::thread watcher([&] {
      int last = -1;
      while (!stop.load()) {
        int left = -1;
        {
          std::lock_guard lock(surface->Mutex());
          const QImage& image = surface->Image();
          if (image.width() >= kWidth && image.height() > kBandMiddle) {
            for (int x = 0; x < kWidth; ++x) {
              const QRgb pixel = image.pixel(x, kBandMiddle);
              if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200) {
                left = x;
                break;
              }
            }
          }
        }
        if (left >= 0) {
          const int frame = (left * kLoopFrames + (kWidth - kMarker) / 2) / (kWidth - kMarker);
          if (frame != last && frame < kLoopFrames) {
            last = frame;
            const int64_t stamp = stamps[static_cast<size_t>(frame)].load();
            if (stamp != 0 && playing.load()) latencies.push_back(static_cast<double>(WallClockMs() - stamp));
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    Play play;
    play.receive = [&](LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame) {
      if (type == IPC_STREAM_DATA_HEADER) {
        IP_TPS_OpenStream(key, reinterpret_cast<const BYTE*>(data) + kHeaderVideo, IPC_VIDEO_HEADER_SIZE, 0, 30);
        if (!playing.exchange(true)) {
          IP_TPS_Play(key, window.m_hWnd);
          IP_TPS_SetBufferTick(key, tick);
          IP_TPS_SetFullFillStatus(key, 1);
        }
      } else if (type == IPC_STREAM_DATA_VIDEO) {
        place = frame.KeyFrame != 0 ? 0 : (place + 1) % kLoopFrames;
        stamps[static_cast<size_t>(place)].store(frame.TimeStamp);
        arrivals.push_back(static_cast<double>(WallClockMs() - frame.TimeStamp));
        IP_TPS_InputVideoData(key, reinterpret_cast<const BYTE*>(data), size, frame.KeyFrame, frame.TimeStamp);
      }
    };
    play.Start(g_logins->handles[0]);
    QEventLoop events;
    QTimer::singleShot(kMeasureMs, &events, &QEventLoop::quit);
    events.exec();
    play.Stop();
    stop.store(true);
    watcher.join();
  }
  // The first second holds the stream's start.
  if (latencies.size() > 15) latencies.erase(latencies.begin(), latencies.begin() + 15);
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) {
    state.SkipWithError("no frame was seen in the window");
  } else {
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    state.counters["frames_seen"] = static_cast<double>(latencies.size());
  }
  if (!arrivals.empty()) {
    std::sort(arrivals.begin(), arrivals.end());
    state.counters["arrival_median_ms"] = arrivals[arrivals.size() / 2];
  }
  IP_TPS_DeleteStream(key);
  window.DestroyWindow();
}
BENCHMARK(BM_Latency)->Arg(200)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The measured cases in the order they run: for each repetition and grid, ours and the plain pipeline (the first of
// the pair alternating between repetitions), then decoding alone.
void RegisterMeasuredCases() {
  const auto add = [](const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(run))->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
  };
  for (int repetition = 1; repetition <= kRepetitions; ++repetition) {
    for (int streams : {16, 64}) {
      const std::string suffix = "/" + std::to_string(streams) + "/repetition:" + std::to_string(repetition);
      const auto ours = [&] { add("BM_Player" + suffix, [streams](benchmark::State& state) { BM_Player(state, streams); }); };
      const auto plain = [&] {
        add("BM_PlainPipeline" + suffix, [streams](benchmark::State& state) { BM_PlainPipeline(state, streams, true); });
      };
      if (repetition % 2 != 0) {
        ours();
        plain();
      } else {
        plain();
        ours();
      }
      add("BM_DecodingAlone" + suffix, [streams](benchmark::State& state) { BM_PlainPipeline(state, streams, false); });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  benchmark::Initialize(&argc, argv);
  RegisterMeasuredCases();
  Cameras cameras;
  if (!cameras.Start(kCameras)) {
    std::fprintf(stderr, "camsim did not start its %d cameras (%s)\n", kCameras, TELVANE_CAMSIM_PATH);
    return 1;
  }
  Logins logins;
  g_logins = &logins;
  if (!logins.Open(cameras.ports)) {
    std::fprintf(stderr, "the cameras did not accept the logins\n");
    return 1;
  }
  // Every camera encodes its pattern once, at its first stream; do that before anything is measured.
  bench::MeasurePlays(logins, kCameras, kWallMs, [](int, LONG, const char*, LONG, const _IPC_FRAME_RECORD&) {});
  std::printf("sub streams of 640x360 at 15 fps from camsim's process, %d s each (%d loops of the stream), %d "
              "repetitions; cpu_s_per_s is this process's CPU per wall second\n",
              kWallMs / 1000, kWallMs / kLoopMs, kRepetitions);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  for (int streams : {16, 64}) {
    const std::vector<double>& ours = g_readings[CaseName("player", streams)];
    const std::vector<double>& plain = g_readings[CaseName("plain", streams)];
    const double decode = Median(g_readings[CaseName("decode", streams)]);
    if (ours.empty() || plain.empty()) continue;
    // Each pair ran back to back, so its ratio is free of the load's drift between pairs: the figure is the median
    // of the pairs' ratios (the ratio of the medians is printed too).
    std::vector<double> pairs;
    for (size_t i = 0; i < std::min(ours.size(), plain.size()); ++i) pairs.push_back(ours[i] / plain[i]);
    const double ratio = Median(pairs);
    std::printf("%d streams, medians of %zu and %zu runs: CPU-s/s player %.3f, plain pipeline %.3f, decoding alone "
                "%.3f\n",
                streams, ours.size(), plain.size(), Median(ours), Median(plain), decode);
    std::printf("  each pair's ratio player / plain:");
    for (double pair : pairs) std::printf(" %.2f", pair);
    std::printf("; ratio of the medians %.2f\n", Median(ours) / Median(plain));
    std::printf("ratio %-40s %6.2fx (pairs %zu, spread %.2f-%.2f; target within 1.2x: %s)\n",
                ("player / plain, " + std::to_string(streams) + ", median of pairs").c_str(), ratio, pairs.size(),
                *std::min_element(pairs.begin(), pairs.end()), *std::max_element(pairs.begin(), pairs.end()),
                ratio <= 1.2 ? "met" : "NOT met");
    if (decode > 0)
      std::printf("ratio %-40s %6.2fx\n", ("player / decoding alone, " + std::to_string(streams)).c_str(),
                  Median(ours) / decode);
  }
  g_logins = nullptr;
  benchmark::Shutdown();
  return 0;
}
