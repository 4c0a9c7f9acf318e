// Video through the window layer: 64 panes of 240 x 135 in a shown window, each given a new 640 x 360 frame 25
// times a second by four drawing threads, for a few seconds of wall time. Ours draws each frame with
// StretchDIBits through GetDC from the drawing thread (the player's way); the baseline is plain Qt widgets that
// keep a copy of the newest frame (the producer reuses its buffer, as a decoder does) and paint it scaled in
// their paint event. Both take the frame as the same raw rows. The figure is process CPU seconds per second of
// wall time; the ratio of the two sides' medians is printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/RatioReport.h"
#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

namespace {

constexpr int kColumns = 8, kRows = 8, kPanes = kColumns * kRows;
constexpr int kPaneWidth = 240, kPaneHeight = 135;
constexpr int kFrameWidth = 640, kFrameHeight = 360;
constexpr int kFps = 25;
constexpr int kDrawThreads = 4;
constexpr int kWallMs = 3000;

// A few different frames, so that every pane's picture changes at each tick.
std::vector<QImage>& Frames() {
  static std::vector<QImage> frames = [] {
    std::vector<QImage> list;
    for (int f = 0; f < 8; ++f) {
      QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
      for (int y = 0; y < kFrameHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < kFrameWidth; ++x) line[x] = qRgb((x + f * 30) & 255, (y * 2) & 255, (x ^ y) & 255);
      }
      list.push_back(frame);
    }
    return list;
  }();
  return frames;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs the UI thread's event loop for the wall time while `draw(pane, frame)` is called for every pane at 25
// frames per second from the drawing threads; returns CPU seconds per wall second.
double RunPanes(const std::function<void(int, const QImage&)>& draw) {
  std::atomic<bool> stop{false};
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kDrawThreads; ++t) {
    threads.emplace_back([&, t] {
      auto next = std::chrono::steady_clock::now();
      for (int tick = 0; !stop.load(); ++tick) {
        for (int pane = t; pane < kPanes; pane += kDrawThreads) draw(pane, Frames()[(tick + pane) % Frames().size()]);
        next += std::chrono::milliseconds(1000 / kFps);
        std::this_thread::sleep_until(next);
      }
    });
  }
  QEventLoop loop;
  QTimer::singleShot(kWallMs, &loop, &QEventLoop::quit);
  loop.exec();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  return (ProcessCpuSeconds() - cpuBefore) / wall;
}

void BM_PanesThroughStretchDIBits(benchmark::State& state) {
  CWnd grid;
  grid.CreateEx(0, AfxRegisterWndClass(0), L"grid", WS_POPUP | WS_VISIBLE, 0, 0, kColumns * kPaneWidth,
                kRows * kPaneHeight, nullptr, nullptr);
  std::vector<std::unique_ptr<CWnd>> panes;
  std::vector<HWND> handles;
  for (int i = 0; i < kPanes; ++i) {
    auto pane = std::make_unique<CWnd>();
    pane->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, (i % kColumns) * kPaneWidth,
                   (i / kColumns) * kPaneHeight, kPaneWidth, kPaneHeight, grid.m_hWnd, nullptr);
    handles.push_back(pane->m_hWnd);
    panes.push_back(std::move(pane));
  }
  ui::PumpMessages(1000);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kFrameWidth, -kFrameHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  double cpu = 0;
  for (auto _ : state) {
    cpu = RunPanes([&](int pane, const QImage& frame) {
      HDC dc = ::GetDC(handles[static_cast<size_t>(pane)]);
      StretchDIBits(dc, 0, 0, kPaneWidth, kPaneHeight, 0, 0, kFrameWidth, kFrameHeight, frame.constBits(), &info,
                    DIB_RGB_COLORS, SRCCOPY);
      ::ReleaseDC(handles[static_cast<size_t>(pane)], dc);
    });
  }
  state.counters["cpu_s_per_s"] = cpu;
  for (auto& pane : panes) pane->DestroyWindow();
  grid.DestroyWindow();
}
BENCHMARK(BM_PanesThroughStretchDIBits)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The baseline pane: keeps the newest frame and paints it scaled.
class PlainPane : public QWidget {
 public:
  explicit PlainPane(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetFrame(const uchar* rows) {
    QImage copy(rows, kFrameWidth, kFrameHeight, kFrameWidth * 4, QImage::Format_RGB32);
    copy = copy.copy();
    {
      std::lock_guard lock(m_mutex);
      m_frame = std::move(copy);
    }
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage frame;
    {
      std::lock_guard lock(m_mutex);
      frame = m_frame;
    }
    QPainter painter(this);
    if (!frame.isNull()) painter.drawImage(rect(), frame);
  }

 private:
  std::mutex m_mutex;
  QImage m_frame;
};

void BM_PanesThroughPlainQtWidgets(benchmark::State& state) {
  QWidget grid;
  grid.setGeometry(0, 0, kColumns * kPaneWidth, kRows * kPaneHeight);
  std::vector<PlainPane*> panes;
  for (int i = 0; i < kPanes; ++i) {
    auto* pane = new PlainPane(&grid);
    pane->setGeometry((i % kColumns) * kPaneWidth, (i / kColumns) * kPaneHeight, kPaneWidth, kPaneHeight);
    panes.push_back(pane);
  }
  grid.show();
  QCoreApplication::processEvents();
  double cpu = 0;
  for (auto _ : state) {
    cpu = RunPanes([&](int pane, const QImage& frame) { panes[static_cast<size_t>(pane)]->SetFrame(frame.constBits()); });
  }
  state.counters["cpu_s_per_s"] = cpu;
}
BENCHMARK(BM_PanesThroughPlainQtWidgets)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  std::printf("%d panes of %dx%d at %d fps from %dx%d frames, %d s each; cpu_s_per_s is process CPU per wall second\n",
              kPanes, kPaneWidth, kPaneHeight, kFps, kFrameWidth, kFrameHeight, kWallMs / 1000);
  // A run takes seconds of wall time: fewer repetitions than the default.
  bench::RunOptions options;
  options.repetitions = 7;
  return bench::RunWithRatios(argc, argv,
                              {{"video panes StretchDIBits / plain Qt", "BM_PanesThroughStretchDIBits/iterations:1/real_time",
                                "BM_PanesThroughPlainQtWidgets/iterations:1/real_time", 1.0, "cpu_s_per_s"}},
                              options);
}
