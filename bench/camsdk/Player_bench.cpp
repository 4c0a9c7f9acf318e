// Live video through the player: 16 and 64 camera sub streams (640 x 360, 15 fps, the simulated cameras' own
// H.264) fed in real time into a grid of windows (1920 x 1080 split 4 x 4 or 8 x 8) for a few seconds of wall
// time. Ours: IP_TPS_* streams, one player thread each, drawing through the window layer. The plain pipeline:
// libavcodec decode + libswscale to pane size on the feeding threads, then QPainter in plain Qt widgets. Decoding
// alone is measured too. The figure is process CPU seconds per wall second; the ratios are printed at the end.
// Latency: one stream of solid-colour key frames fed at 25 fps; the time from a frame's input to its colour in the
// window surface, median and 95th percentile, at BufferTick 200 and 0.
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/app.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"
#include "tests/platform/camsdk/H264Clip.h"
#include "tools/camsim/Media.h"

namespace {

constexpr int kGridWidth = 1920, kGridHeight = 1080;
constexpr int kFeedThreads = 4;
constexpr int kWallMs = 3000;

std::shared_ptr<const camsim::MediaLoop> Loop() {
  static auto loop = camsim::LoopFor(camsim::ShapeFor(1, 0x3080E0, false));
  return loop;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Feeds every stream its loop in real time from the feeding threads, `feed(stream, packet index, stamp)`, while the
// UI thread runs its event loop; returns CPU seconds per wall second.
double RunStreams(int streams, const std::function<void(int, size_t, int64_t)>& feed) {
  const auto loop = Loop();
  const int frameMs = 1000 / loop->fps;
  std::atomic<bool> stop{false};
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kFeedThreads; ++t) {
    threads.emplace_back([&, t] {
      auto next = std::chrono::steady_clock::now();
      for (size_t frame = 0; !stop.load(); ++frame) {
        for (int s = t; s < streams; s += kFeedThreads) feed(s, frame % loop->video.size(), static_cast<int64_t>(frame) * frameMs);
        next += std::chrono::milliseconds(frameMs);
        std::this_thread::sleep_until(next);
      }
    });
  }
  QEventLoop events;
  QTimer::singleShot(kWallMs, &events, &QEventLoop::quit);
  events.exec();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  return (ProcessCpuSeconds() - cpuBefore) / wall;
}

int Columns(int streams) { return streams <= 16 ? 4 : 8; }

void BM_Player(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0)), columns = Columns(streams);
  const int paneWidth = kGridWidth / columns, paneHeight = kGridHeight / columns;
  CWnd grid;
  grid.CreateEx(0, AfxRegisterWndClass(0), L"grid", WS_POPUP | WS_VISIBLE, 0, 0, kGridWidth, kGridHeight, nullptr,
                nullptr);
  std::vector<std::unique_ptr<CWnd>> panes;
  const auto loop = Loop();
  for (int i = 0; i < streams; ++i) {
    auto pane = std::make_unique<CWnd>();
    pane->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, (i % columns) * paneWidth,
                   (i / columns) * paneHeight, paneWidth, paneHeight, grid.m_hWnd, nullptr);
    void* key = pane.get();
    IP_TPS_OpenStream(key, reinterpret_cast<const BYTE*>(loop->header.data()) + 36, 536, 0, 30);
    IP_TPS_Play(key, pane->m_hWnd);
    IP_TPS_SetBufferTick(key, 0);
    IP_TPS_SetFullFillStatus(key, 1);
    panes.push_back(std::move(pane));
  }
  ui::PumpMessages(1000);
  double cpu = 0;
  for (auto _ : state) {
    cpu = RunStreams(streams, [&](int s, size_t index, int64_t stamp) {
      const camsim::MediaPacket& packet = loop->video[index];
      IP_TPS_InputVideoData(panes[static_cast<size_t>(s)].get(), reinterpret_cast<const BYTE*>(packet.data.data()),
                            static_cast<LONG>(packet.data.size()), packet.key, stamp);
    });
  }
  state.counters["cpu_s_per_s"] = cpu;
  for (auto& pane : panes) {
    IP_TPS_DeleteStream(pane.get());
    pane->DestroyWindow();
  }
  grid.DestroyWindow();
}
BENCHMARK(BM_Player)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The plain pipeline's parts: a decoder and a scaler per stream, driven by the feeding thread.
struct PlainStream {
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  PlainStream() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    decoder = avcodec_alloc_context3(codec);
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(decoder, codec, nullptr);
  }
  ~PlainStream() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  // Decodes one packet; calls `picture` with each decoded frame.
  void Decode(const std::string& data, const std::function<void(AVFrame&)>& picture) {
    av_new_packet(packet, static_cast<int>(data.size()));
    std::copy(data.begin(), data.end(), packet->data);
    avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      picture(*frame);
      av_frame_unref(frame);
    }
  }
};

class PlainPane : public QWidget {
 public:
  explicit PlainPane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetPicture(QImage picture) {
    {
      std::lock_guard lock(m_mutex);
      m_picture = std::move(picture);
    }
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage picture;
    {
      std::lock_guard lock(m_mutex);
      picture = m_picture;
    }
    QPainter painter(this);
    if (!picture.isNull()) painter.drawImage(0, 0, picture);
  }

 private:
  std::mutex m_mutex;
  QImage m_picture;
};

void BM_PlainPipeline(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0)), columns = Columns(streams);
  const int paneWidth = kGridWidth / columns, paneHeight = kGridHeight / columns;
  const bool display = state.range(1) != 0;
  QWidget grid;
  grid.setGeometry(0, 0, kGridWidth, kGridHeight);
  std::vector<PlainPane*> panes;
  std::vector<std::unique_ptr<PlainStream>> decoders;
  for (int i = 0; i < streams; ++i) {
    auto* pane = new PlainPane(&grid);
    pane->setGeometry((i % columns) * paneWidth, (i / columns) * paneHeight, paneWidth, paneHeight);
    panes.push_back(pane);
    decoders.push_back(std::make_unique<PlainStream>());
  }
  grid.show();
  QCoreApplication::processEvents();
  const auto loop = Loop();
  double cpu = 0;
  for (auto _ : state) {
    cpu = RunStreams(streams, [&](int s, size_t index, int64_t) {
      PlainStream& stream = *decoders[static_cast<size_t>(s)];
      stream.Decode(loop->video[index].data, [&](AVFrame& frame) {
        if (!display) return;
        stream.scaler = sws_getCachedContext(stream.scaler, frame.width, frame.height,
                                             static_cast<AVPixelFormat>(frame.format), paneWidth, paneHeight,
                                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        QImage picture(paneWidth, paneHeight, QImage::Format_RGB32);
        uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(stream.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
        panes[static_cast<size_t>(s)]->SetPicture(std::move(picture));
      });
    });
  }
  state.counters["cpu_s_per_s"] = cpu;
}
BENCHMARK(BM_PlainPipeline)
    ->Args({16, 1})
    ->Args({64, 1})
    ->Args({16, 0})
    ->Args({64, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_Latency(benchmark::State& state) {
  const int tick = static_cast<int>(state.range(0));
  constexpr int kColours = 12, kFrames = 75, kFrameMs = 40, kWidth = 320, kHeight = 180;
  std::vector<QRgb> colours;
  std::vector<camsdktest::EncodedFrame> frames;
  for (int c = 0; c < kColours; ++c) {
    const QRgb colour = QColor::fromHsv(c * 360 / kColours, 255, 255).rgb() & 0xFFFFFF;
    colours.push_back(colour);
    frames.push_back(camsdktest::EncodeClip(
        {.width = kWidth, .height = kHeight, .frames = 1, .keyInterval = 1, .left = colour, .right = colour})[0]);
  }
  CWnd window;
  window.CreateEx(0, AfxRegisterWndClass(0), L"latency", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                  nullptr);
  ui::PumpMessages(100);
  void* key = &window;
  const std::vector<uint8_t> header = camsdktest::StreamHeader(kWidth, kHeight);
  IP_TPS_OpenStream(key, header.data() + 36, 536, 0, 30);
  IP_TPS_Play(key, window.m_hWnd);
  IP_TPS_SetBufferTick(key, tick);
  IP_TPS_SetFullFillStatus(key, 1);
  const auto surface = ui::WindowSurface(window.m_hWnd);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::vector<std::atomic<int64_t>> input(kFrames), seen(kFrames);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < kFrames; ++i) {
        const auto& frame = frames[static_cast<size_t>(i % kColours)];
        input[static_cast<size_t>(i)] = NowMs();
        IP_TPS_InputVideoData(key, frame.data.data(), static_cast<LONG>(frame.data.size()), 1, 100000 + i * kFrameMs);
        next += std::chrono::milliseconds(kFrameMs);
        std::this_thread::sleep_until(next);
      }
    });
    // Watches the middle of the window: each change of colour is the earliest frame of that colour not yet seen.
    std::thread watcher([&] {
      QRgb last = 0xFFFFFFFF;
      while (!stop.load()) {
        QRgb pixel;
        {
          std::lock_guard lock(surface->Mutex());
          pixel = surface->Image().pixel(kWidth / 2, kHeight / 2) & 0xFFFFFF;
        }
        if (pixel != last) {
          last = pixel;
          int best = 0, bestDistance = 1 << 30;
          for (int c = 0; c < kColours; ++c) {
            const QRgb w = colours[static_cast<size_t>(c)];
            const int d = std::abs(qRed(w) - qRed(pixel)) + std::abs(qGreen(w) - qGreen(pixel)) + std::abs(qBlue(w) - qBlue(pixel));
            if (d < bestDistance) best = c, bestDistance = d;
          }
          for (int i = best; i < kFrames; i += kColours) {
            if (seen[static_cast<size_t>(i)] != 0) continue;
            if (input[static_cast<size_t>(i)] != 0) seen[static_cast<size_t>(i)] = NowMs();
            break;
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    QEventLoop events;
    QTimer::singleShot(kFrames * kFrameMs + tick + 500, &events, &QEventLoop::quit);
    events.exec();
    stop.store(true);
    feeder.join();
    watcher.join();
    for (int i = 0; i < kFrames; ++i)
      if (seen[static_cast<size_t>(i)] != 0) latencies.push_back(static_cast<double>(seen[static_cast<size_t>(i)] - input[static_cast<size_t>(i)]));
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p95_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    state.counters["frames_seen"] = static_cast<double>(latencies.size());
  }
  IP_TPS_DeleteStream(key);
  window.DestroyWindow();
}
BENCHMARK(BM_Latency)->Arg(200)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

class CounterReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("cpu_s_per_s");
      if (it != run.counters.end()) cpu[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  if (Loop()->video.empty()) {
    std::fprintf(stderr, "no camera stream: %s\n", Loop()->error.c_str());
    return 1;
  }
  std::printf("sub streams of 640x360 at %d fps, %d s each; cpu_s_per_s is process CPU per wall second\n",
              Loop()->fps, kWallMs / 1000);
  benchmark::Initialize(&argc, argv);
  CounterReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (int streams : {16, 64}) {
    const auto find = [&](const std::string& name) {
      auto it = reporter.cpu.find(name + "/iterations:1/real_time");
      return it != reporter.cpu.end() ? it->second : 0.0;
    };
    const double ours = find("BM_Player/" + std::to_string(streams));
    const double plain = find("BM_PlainPipeline/" + std::to_string(streams) + "/1");
    const double decode = find("BM_PlainPipeline/" + std::to_string(streams) + "/0");
    if (ours <= 0 || plain <= 0 || decode <= 0) continue;
    std::printf("%d streams: CPU-s/s player %.2f, plain pipeline %.2f, decoding alone %.2f\n", streams, ours, plain,
                decode);
    std::printf("ratio %-40s %6.2fx (target within 1.2x: %s)\n", ("player / plain, " + std::to_string(streams)).c_str(),
                ours / plain, ours / plain <= 1.2 ? "met" : "NOT met");
    std::printf("ratio %-40s %6.2fx\n", ("player / decoding alone, " + std::to_string(streams)).c_str(), ours / decode);
  }
  benchmark::Shutdown();
  return 0;
}
