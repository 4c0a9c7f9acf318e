// The visitor welcome screen's two hot paths against what they must at least cost, measured in the same run:
// - one repaint in picture mode (compose the 1920 x 1080 canvas: background, title, VIP card with face and name,
//   greeting and clock, then stretch it onto the 570 x 320 window) against drawing the same background, card,
//   face and texts at 1920 x 1080 with QPainter alone and scaling the result to 570 x 320 (target within 1.5x).
//   The blits read their source without a copy when it is a whole picture (a part is copied once): the copy of
//   the 1920 x 1080 canvas, twice a repaint into freshly mapped memory, took about 70% of the repaint before;
// - PushVisitor from one thread (listed, copied into a pooled record, queued) against pushing a copy of the
//   record onto a bare locked list (target within 2x).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <list>
#include <mutex>

#include "core/Globals.h"
#include "bench/common/RatioReport.h"
#include "client/CaptureRecord.h"
#include "client/signin/VisitorVieoDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

namespace {

constexpr int kPushesPerRound = 100;  // the queue's bound

class Owner : public IVisitorOwner {
 public:
  bool OnVisitorArrived(_CAPTURE_RECORD* capture) override {
    capture->IsVip = 1;
    return true;
  }
  bool IsListedVisitor(const std::wstring&) override { return true; }
  int SetFullScreen(int) override { return 0; }
  int IsFullScreen() override { return 0; }
  CString GetText(const char*, const wchar_t* text) override { return text; }
};

// The screen's thread never takes a visitor by itself: the bench decides what is shown.
class IdlePacer : public IVisitorPacer {
 public:
  DWORD Now() override { return 0; }
  int WaitPass(CThreadClass& thread) override {
    while (thread.IsRunning()) thread.Wait(20, 10);
    return 0;
  }
};

_CAPTURE_RECORD Visitor() {
  _CAPTURE_RECORD capture;
  capture.UserId = L"11";
  capture.UserName = L"张三 Visitor";
  capture.HasUser = 1;
  capture.Result = 1;
  capture.AddTM = L"2026-12-16 10:00:00";
  capture.ImagePath = g_strSkinDir + L"aiface/head.png";
  capture.Device.name = L"Front door";
  return capture;
}

struct Screen {
  Screen() {
    host.Create(IDD_USERADD_DLG, nullptr);
    screen.SetPacer(&pacer);
    screen.Create(IDD_VIDEO_DLG, &host);
    screen.MoveWindow(0, 0, 570, 320);
    screen.SetPicture(g_strSkinDir + L"ranvik_splash.png");
    screen.SetTexts(L"欢迎领导莅临指导", L"欢迎光临", L"欢迎VIP贵宾");
  }
  ~Screen() {
    screen.DestroyWindow();
    host.DestroyWindow();
  }
  Owner owner;
  IdlePacer pacer;
  CDialog host{IDD_USERADD_DLG};
  CVisitorVieoDlg screen{&owner};
};

void BM_WelcomeRepaint(benchmark::State& state) {
  Screen s;
  _CAPTURE_RECORD capture = Visitor();
  s.screen.PushVisitor(&capture);
  s.screen.Step(1);  // the VIP card is on screen
  CClientDC dc(&s.screen);
  for (auto _ : state) s.screen.DrawFrame(&dc);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WelcomeRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtWelcomeRepaint(benchmark::State& state) {
  const QImage background = QImage(QString::fromStdWString((g_strSkinDir + L"ranvik_splash.png").GetString()))
                                .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage card(QString::fromStdWString((g_strSkinDir + L"signinbg.png").GetString()));
  const QImage face = QImage(QString::fromStdWString((g_strSkinDir + L"aiface/head.png").GetString()))
                          .scaled(170, 170, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage canvas(1920, 1080, QImage::Format_RGB32);
  QImage window(570, 320, QImage::Format_RGB32);
  const QFont title("宋体", 60), message("宋体", 50), small("宋体", 24);
  const int x = (1920 - card.width()) / 2, y = (1080 - card.height()) / 2;
  for (auto _ : state) {
    QPainter p(&canvas);
    p.fillRect(canvas.rect(), Qt::black);
    p.drawImage(0, 0, background);
    p.setFont(title);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(0, 0, 1920, 1080), Qt::AlignHCenter | Qt::AlignTop, "欢迎领导莅临指导");
    QPainterPath round;
    round.addRoundedRect(QRectF(x, y, card.width(), card.height()), 12, 12);
    p.setClipPath(round);
    p.drawImage(x, y, card);
    QPainterPath ellipse;
    const int fx = (card.width() - 170) / 2 + x, fy = y + 20;
    ellipse.addEllipse(QRectF(fx, fy, 170, 170));
    p.setClipPath(ellipse);
    p.drawImage(fx, fy, face);
    p.setClipping(false);
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(QRect(x, y + 210, card.width(), 24), Qt::AlignCenter, "张三 Visitor");
    p.setFont(message);
    p.setPen(QColor(0, 0, 255));
    p.drawText(QRect(x, y + card.height() - 75, card.width(), 80), Qt::AlignCenter, "欢迎VIP贵宾");
    p.setFont(small);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(0, 1030, 1880, 50), Qt::AlignRight | Qt::AlignVCenter, "2026-12-16 10:00:00");
    p.end();
    QPainter w(&window);
    w.setRenderHint(QPainter::SmoothPixmapTransform);
    w.drawImage(QRect(0, 0, 570, 320), canvas);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtWelcomeRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PushVisitor(benchmark::State& state) {
  Screen s;
  _CAPTURE_RECORD capture = Visitor();
  for (auto _ : state) {
    for (int i = 0; i < kPushesPerRound; ++i) benchmark::DoNotOptimize(s.screen.PushVisitor(&capture));
    state.PauseTiming();
    s.screen.DropQueued();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPushesPerRound);
}
BENCHMARK(BM_PushVisitor)->Unit(benchmark::kMicrosecond);

void BM_LockedListPush(benchmark::State& state) {
  std::mutex mutex;
  std::list<_CAPTURE_RECORD*> queue, pool;
  for (int i = 0; i < kPushesPerRound; ++i) pool.push_back(new _CAPTURE_RECORD());
  _CAPTURE_RECORD capture = Visitor();
  for (auto _ : state) {
    for (int i = 0; i < kPushesPerRound; ++i) {
      _CAPTURE_RECORD* record = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex);
        record = pool.front();
        pool.pop_front();
      }
      *record = capture;
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(record);
    }
    state.PauseTiming();
    pool.splice(pool.end(), queue);
    state.ResumeTiming();
  }
  for (_CAPTURE_RECORD* record : pool) delete record;
  state.SetItemsProcessed(state.iterations() * kPushesPerRound);
}
BENCHMARK(BM_LockedListPush)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  g_strSkinDir = CString(TELVANE_BENCH_SKIN_DIR) + L"/";
  std::printf("welcome screen: repaints of 1920x1080 stretched to 570x320, and visitors pushed from one thread\n");
  return bench::RunWithRatios(argc, argv,
                              {{"welcome repaint vs QPainter alone", "BM_WelcomeRepaint/real_time",
                                "BM_QtWelcomeRepaint/real_time", 1.5},
                               {"PushVisitor vs locked list push", "BM_PushVisitor", "BM_LockedListPush", 2.0}});
}
