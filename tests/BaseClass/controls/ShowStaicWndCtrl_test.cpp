// The picture static and the video window: where a picture goes in the area (a table of sizes), the picture
// rebuilt when a field changes, and the video window's full-screen switch, its keys and its click notice.
#include "BaseClass/controls/ShowStaic.h"
#include "BaseClass/controls/WndCtrl.h"

#include <QImage>

#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;
using controlstest::PixelOf;

// For 1920x1080 in 704x576 the width fits, the height becomes 1080 * 704 / 1920 = 396, and (576 -
// 396) / 2 = 90 is left above, so the picture spans 90 to 486. A picture smaller than the area is
// never enlarged while the shape is kept.
TEST(ShowStaicPlacement, PictureGoesWhereItFits) {
  struct Case {
    // W and H are the area's size, w and h the picture's.
    int W, H, w, h;
    bool keep;
    CRect expect;
  } cases[] = {
      {704, 576, 1920, 1080, true, CRect(0, 90, 704, 486)},   // both larger, wider picture: width fits
      {704, 576, 320, 240, true, CRect(192, 168, 512, 408)},  // smaller: natural size, centred
      {400, 300, 1000, 200, true, CRect(0, 110, 400, 190)},   // only wider: width fits
      {400, 300, 200, 1000, true, CRect(170, 0, 230, 300)},   // only taller: height fits
      {400, 300, 800, 600, true, CRect(0, 0, 400, 300)},      // same shape
      {400, 300, 320, 240, false, CRect(0, 0, 400, 300)},     // stretched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.W << "x" << c.H);
    EXPECT_EQ(CShowStaic::PlaceImage(c.W, c.H, c.w, c.h, c.keep), c.expect);
  }
}

// A picture file of one colour, loaded as a GDI+ bitmap.
std::unique_ptr<Gdiplus::Bitmap> SolidPicture(const QTemporaryDir& dir, int width, int height, QColor color) {
  const std::wstring path = uibase::WriteStrip(dir, "solid.png", width, height, {color});
  return std::make_unique<Gdiplus::Bitmap>(path.c_str());
}

TEST(ShowStaic, ChangedFieldsShowOnTheNextPaint) {
  HostWnd host;
  ASSERT_TRUE(host.CreateHost(704, 576));
  CShowStaic picture;
  ASSERT_TRUE(picture.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 704, 576), &host, 100));
  // Declared before the bitmap so that it is destroyed after it: GDI+ keeps the file in use as
  // long as the bitmap lives, and the directory deletes it.
  QTemporaryDir dir;
  auto image = SolidPicture(dir, 1920, 1080, QColor(0, 200, 0));
  // The test keeps ownership of the bitmap, which must stay alive through the paints that follow.
  picture.SetImage(image.get());
  QImage shown = controlstest::Picture(host.m_hWnd);
  // The picture spans y 90 to 486, as in the placement table, so 89 and 487 lie just outside it
  // and 91 just inside.
  EXPECT_EQ(PixelOf(shown, 352, 89), RGB(0, 0, 0)) << "background above the picture";
  EXPECT_EQ(PixelOf(shown, 352, 91), RGB(0, 200, 0));
  EXPECT_EQ(PixelOf(shown, 352, 487), RGB(0, 0, 0));

  picture.SetBkColor(RGB(0, 0, 255));
  picture.SetText(L"无录像文件");
  shown = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(shown, 352, 40), RGB(0, 0, 255)) << "the new background";
  bool textDrawn = false;
  // Searches a small box around the centre (352, 288) for one orange pixel, because the exact
  // place of the strokes depends on the font. The green picture, the blue background and black
  // have no red at all, so a hit can only come from the text.
  for (int x = 300; x < 404 && !textDrawn; ++x)
    for (int y = 278; y < 298 && !textDrawn; ++y) {
      const COLORREF c = PixelOf(shown, x, y);
      textDrawn = GetRValue(c) > 200 && GetGValue(c) > 100 && GetGValue(c) < 180 && GetBValue(c) < 60;
    }
  EXPECT_TRUE(textDrawn) << "the text in orange on black, centred";

  picture.SetShowImage(0);
  shown = controlstest::Picture(host.m_hWnd);
  // This point lies inside the picture's area, so it would be green if the picture were still
  // drawn.
  EXPECT_EQ(PixelOf(shown, 100, 200), RGB(0, 0, 255)) << "no picture while the flag is clear";
}

class WndCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateHost(400, 300));
    ASSERT_TRUE(video.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 170, 130), &host, 1200));
  }
  HostWnd host;
  CWndCtrl video;
};

TEST_F(WndCtrlTest, InnerStaticIsInsetAndTheFrameIsDrawn) {
  ASSERT_TRUE(video.Inner().m_hWnd);
  EXPECT_EQ(video.Inner().GetDlgCtrlID(), 0xFFFF);
  CRect inner;
  video.Inner().GetWindowRect(&inner);
  video.ScreenToClient(&inner);
  // The window is 160 by 120, so the inner static leaves a frame one pixel wide on each side.
  EXPECT_EQ(inner, CRect(1, 1, 159, 119));
  video.CreateInner();  // a second call changes nothing
  const QImage plain = controlstest::Picture(host.m_hWnd);
  // Picture coordinates are the host's: x 10 is the video window's left frame column, and (90, 70)
  // is its middle.
  EXPECT_EQ(PixelOf(plain, 10, 60), RGB(236, 233, 216));
  EXPECT_EQ(PixelOf(plain, 90, 70), RGB(0, 0, 0));
  video.m_bHighlight = 1;
  video.Invalidate();
  EXPECT_EQ(PixelOf(controlstest::Picture(host.m_hWnd), 10, 60), RGB(255, 0, 0));
}

TEST_F(WndCtrlTest, ClickTellsTheParentAndDoubleClicksSwitchFullScreen) {
  ui::testing::Click(video.m_hWnd, CPoint(50, 50));
  const auto clicks = host.Of(WM_WNDCTRL_CLICK);
  ASSERT_EQ(clicks.size(), 1u);
  // The notice carries the window's address, so a parent with several video windows can tell which
  // one was clicked.
  EXPECT_EQ(clicks[0].wParam, reinterpret_cast<WPARAM>(&video));

  ui::testing::KeyPress(video.m_hWnd, VK_ESCAPE);
  ui::testing::PumpFor(10);
  EXPECT_FALSE(video.IsFullScreen()) << "Esc in place does nothing";
  EXPECT_TRUE(video.m_hWnd) << "and closes nothing";

  ui::testing::DoubleClick(video.m_hWnd, CPoint(50, 50));  // over the inner static
  ui::testing::PumpFor(10);
  ASSERT_TRUE(video.IsFullScreen());
  // Full screen detaches the window from the host, so its rectangle can cover the whole screen
  // from (0, 0).
  EXPECT_EQ(video.GetParent(), nullptr);
  CRect full;
  video.GetWindowRect(&full);
  EXPECT_EQ(full, CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  CRect inner;
  video.Inner().GetClientRect(&inner);
  // One frame pixel on each side remains in full screen, hence the 2.
  EXPECT_EQ(inner.Width(), full.Width() - 2) << "the inner static follows";

  ui::testing::KeyPress(video.m_hWnd, VK_ESCAPE);
  ui::testing::PumpFor(10);
  EXPECT_FALSE(video.IsFullScreen());
  EXPECT_EQ(video.GetParent(), &host);
  CRect back;
  video.GetWindowRect(&back);
  // GetWindowRect gives screen coordinates, so they are converted to the host's before comparing
  // with the rectangle used in SetUp.
  host.ScreenToClient(&back);
  EXPECT_EQ(back, CRect(10, 10, 170, 130));
}

TEST_F(WndCtrlTest, ClearMessageFillsBlack) {
  video.PostMessage(WM_WNDCTRL_CLEAR, 0, 0);
  // The message is posted, so it is handled only when messages are pumped.
  ui::testing::PumpFor(20);
  EXPECT_EQ(PixelOf(controlstest::Picture(host.m_hWnd), 90, 70), RGB(0, 0, 0));
}

}  // namespace
