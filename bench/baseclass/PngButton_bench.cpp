// Painting a PNG button into a memory DC, 10,000 times per round: the state picture and its white caption, as
// the owner-draw call does it. The baseline copies the same state picture with QPainter alone, the least any
// drawing of the button must cost.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "BaseClass/PngButton.h"
#include "bench/common/RatioReport.h"
#include "platform/ui/app.h"

namespace {

constexpr int kPaintsPerRound = 10000;
constexpr int kStateWidth = 90, kHeight = 30;

// Empty until main has saved the strip; both benchmarks load their picture through it, so they
// must run after that.
QString g_stripPath;

void BM_PngButtonPaint(benchmark::State& state) {
  CPngButton button;
  button.LoadImage(g_stripPath.toStdWString().c_str(), 4);
  button.SetText(L"登录");
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(kStateWidth, kHeight, 1, 32, nullptr);
  // The bitmap is declared after the DC and so destroyed before it; the old one is kept to be
  // selected back first.
  CBitmap* old = dc.SelectObject(&bitmap);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.hDC = dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, kStateWidth, kHeight);
  for (auto _ : state) {
    for (int i = 0; i < kPaintsPerRound; ++i) {
      // Alternates between pressed and plain, so consecutive paints never ask for the same state.
      dis.itemState = (i & 1) ? ODS_SELECTED : 0;
      button.DrawItem(&dis);
    }
  }
  dc.SelectObject(old);
  state.SetItemsProcessed(state.iterations() * kPaintsPerRound);
}
BENCHMARK(BM_PngButtonPaint)->Unit(benchmark::kMillisecond);

void BM_QPainterStateCopy(benchmark::State& state) {
  const QImage strip(g_stripPath);
  QImage target(kStateWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (int i = 0; i < kPaintsPerRound; ++i) {
      // A new painter for each copy, so its setup and end are part of the baseline's time.
      QPainter painter(&target);
      // Even passes copy from x = 0, odd ones from x = 90, the strip's second picture.
      painter.drawImage(QPoint(0, 0), strip, QRect((i & 1) * kStateWidth, 0, kStateWidth, kHeight));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPaintsPerRound);
}
BENCHMARK(BM_QPainterStateCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the application's creation, when Qt picks its platform; the 0 keeps a value
  // already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  // Deletes its folder when main returns, so the strip outlasts both benchmarks.
  QTemporaryDir dir;
  QImage strip(4 * kStateWidth, kHeight, QImage::Format_ARGB32);
  // Integer division gives each 90-pixel state one hue: x = 200 is in state 2, hue 160.
  for (int x = 0; x < strip.width(); ++x)
    for (int y = 0; y < kHeight; ++y) strip.setPixelColor(x, y, QColor::fromHsv((x / kStateWidth) * 80, 200, 200));
  g_stripPath = dir.filePath("normbnt.png");
  strip.save(g_stripPath);
  std::printf("PNG button painted %d times per round into a memory DC (items_per_second is paints per second)\n",
              kPaintsPerRound);
  return bench::RunWithRatios(argc, argv,
                              {{"PNG button paint vs QPainter state copy", "BM_PngButtonPaint", "BM_QPainterStateCopy", 0}});
}
