// Window surfaces shared between a drawing worker thread and the window thread that shows them.
#include "platform/ui/surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/gdi.h"
#include "tests/platform/ui/gui_environment.h"

namespace {

TEST(SurfaceThreadsTest, AWorkerDrawsWhileTheWindowThreadReadsAndResizes) {
  auto surface = std::make_shared<ui::Surface>(120, 80);
  std::atomic<int> dirtyCount{0};
  surface->SetDirtyCallback([&](const QRect&) { ++dirtyCount; });
  std::atomic<bool> stop{false};

  // The worker keeps one DC for its whole life, as a video pane's thread does.
  std::thread worker([&] {
    CDC dc;
    ASSERT_TRUE(dc.AttachToSurface(surface));
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap frame;
    frame.CreateCompatibleBitmap(&dc, 40, 30);
    CBitmap* old = mem.SelectObject(&frame);
    for (int i = 0; i < 200 && !stop; ++i) {
      mem.FillSolidRect(0, 0, 40, 30, RGB(i % 256, 0, 255));
      dc.StretchBlt(0, 0, 120, 80, &mem, 0, 0, 40, 30, SRCCOPY);
      CRect box(0, 0, 120, 20);
      dc.SetBkMode(TRANSPARENT);
      dc.DrawText(L"通道 01", -1, &box, DT_SINGLELINE | DT_CENTER);
    }
    mem.SelectObject(old);
  });

  for (int i = 0; i < 100; ++i) {
    const QImage picture = surface->Snapshot();
    ASSERT_FALSE(picture.isNull());
    if (i == 50) surface->Resize(160, 90);
  }
  worker.join();
  EXPECT_GT(dirtyCount.load(), 0);
  const QImage last = surface->Snapshot();
  EXPECT_EQ(last.size(), QSize(160, 90));
  EXPECT_EQ(qBlue(last.pixel(60, 60)), 255);  // the last frame covers the old area
}

}  // namespace
