// The animated picture control: files and still pictures, frame timing and disposal as the worker draws them,
// the shared busy animation with its time-out, and the worker's end with the window.
#include <QFile>

#include <gtest/gtest.h>

#include "BaseClass/PictureEx.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "resources/skin/GifWriter.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"

namespace {

using ui::testing::PumpUntil;

// Drives the picture control in a real window and reads its surface while a worker plays the
// frames. Small GIFs of flat colours are written to a temporary folder, loaded and drawn; the
// tests then pump messages until an expected colour appears, because the frames advance on the
// worker's clock. Files loaded by name belong to one control, whereas the busy animation comes
// from the global g_GifFrames, which must be filled before SetImage can succeed. Freeing the
// picture or destroying the window ends the worker.
const QList<QRgb> kPalette = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 128, 0)};

skin::GifFrame Frame(int colorIndex, int delayCs, int disposal, QPoint offset, QSize size) {
  skin::GifFrame frame;
  frame.pixels = QImage(size, QImage::Format_Indexed8);
  frame.pixels.setColorTable(kPalette);
  frame.pixels.fill(colorIndex);
  frame.delayCs = delayCs;
  frame.disposal = disposal;
  frame.offset = offset;
  return frame;
}

// The background defaults to index 3, green, which no frame in these tests uses, so a restored
// background cannot be mistaken for a frame.
std::wstring WriteGif(const QTemporaryDir& dir, const char* name, const std::vector<skin::GifFrame>& frames,
                      int backgroundIndex = 3) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  // The file is closed when the function returns, so the data is complete before a control loads
  // it.
  file.write(skin::EncodeGif(QSize(40, 30), kPalette, backgroundIndex, frames));
  return path.toStdWString();
}

class PictureExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Create(IDD_UIBASE_GALLERY, nullptr));
    host.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The controls are locals of the test bodies, so they are already gone when the host window is
    // destroyed here.
    if (::IsWindow(host.GetSafeHwnd())) host.DestroyWindow();
  }
  void CreateControl(CPictureEx& picture) {
    // Created with an empty rectangle: the control takes its size from the picture it loads.
    ASSERT_TRUE(picture.Create(L"gifPic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &host,
                               CPictureEx::kBusyAnimationId));
  }
  QTemporaryDir dir;
  CDialog host;
};

TEST(PictureExTimingTest, FramesShowAtLeastTheMinimumTime) {
  // Delays come in hundredths of a second: 3 is 30 ms and is raised to 50, while 20 gives 200 ms.
  // The value that marks a missing delay also gives the minimum instead of a huge time.
  EXPECT_EQ(CPictureEx::FrameDisplayMs(3), 50);
  EXPECT_EQ(CPictureEx::FrameDisplayMs(20), 200);
  EXPECT_EQ(CPictureEx::FrameDisplayMs(0xFFFFFFFFu), 50) << "no graphic control extension";
}

TEST_F(PictureExTest, LoadingTheSameFileAgainDoesNotDecode) {
  CPictureEx picture;
  CreateControl(picture);
  const std::wstring gif = WriteGif(dir, "two.gif", {Frame(1, 10, 1, {0, 0}, {40, 30}), Frame(2, 10, 1, {0, 0}, {40, 30})});
  // A failed load returns 0 and leaves no file name behind; a remembered name would make the next
  // attempt look like a repeat.
  EXPECT_EQ(picture.Load(L"/nonexistent.gif"), 0);
  EXPECT_TRUE(picture.GetLoadedFileName().IsEmpty()) << "a failed load is tried again next time";
  ASSERT_EQ(picture.Load(gif.c_str()), 1);
  EXPECT_EQ(picture.GetFrameCount(), 2u);
  EXPECT_EQ(picture.GetPictureSize().cx, 40);
  EXPECT_EQ(picture.GetBackgroundColor(), RGB(0, 128, 0));
  QFile::remove(QString::fromStdWString(gif));  // a second decode would fail now
  // The file is gone, so success here can only come from the picture already held.
  EXPECT_EQ(picture.Load(gif.c_str()), 1);
  EXPECT_EQ(picture.GetFrameCount(), 2u);
}

TEST_F(PictureExTest, OneFrameIsAStillPicture) {
  CPictureEx picture;
  CreateControl(picture);
  ASSERT_EQ(picture.Load(WriteGif(dir, "one.gif", {Frame(2, 10, 1, {0, 0}, {40, 30})}).c_str()), 1);
  // The frame count is 0 and not 1, because a single frame needs no animation: Draw shows it
  // without starting a worker.
  EXPECT_EQ(picture.GetFrameCount(), 0u);
  EXPECT_EQ(picture.Draw(), 1);
  EXPECT_FALSE(picture.IsRunning());
  EXPECT_EQ(picture.GetSurfacePixel(20, 15), RGB(0, 0, 255));
  CRect window;
  picture.GetWindowRect(&window);
  // The control was created 0 wide and has grown to the picture's 40 pixels.
  EXPECT_EQ(window.Width(), 40);
}

TEST_F(PictureExTest, DisposalRestoresBackgroundOrWhatWasUnder) {
  CPictureEx picture;
  CreateControl(picture);
  // Frame 0 fills the screen blue; frame 1 (disposal 3) puts red over it and is taken away again; frame 2
  // (disposal 2) is replaced by the background colour.
  const std::wstring gif = WriteGif(dir, "dispose.gif",
                                    {Frame(2, 5, 1, {0, 0}, {40, 30}), Frame(1, 10, 3, {5, 5}, {10, 10}),
                                     Frame(1, 10, 2, {20, 5}, {10, 10}), Frame(2, 100, 1, {0, 25}, {2, 2})});
  ASSERT_EQ(picture.Load(gif.c_str()), 1);
  ASSERT_EQ(picture.Draw(), 1);
  // Frame 1 covers x and y from 5 to 14, so this point turns red when it is shown.
  ASSERT_TRUE(PumpUntil([&] { return picture.GetSurfacePixel(8, 8) == RGB(255, 0, 0); }));
  // Frame 2 covers x from 20 to 29. Once it is visible frame 1 must already have been taken away,
  // which is why the blue can be checked next without waiting.
  ASSERT_TRUE(PumpUntil([&] { return picture.GetSurfacePixel(25, 8) == RGB(255, 0, 0); }));
  EXPECT_EQ(picture.GetSurfacePixel(8, 8), RGB(0, 0, 255)) << "disposal 3 restored what was under";
  // The last frame is a 2x2 dot in the bottom left corner that stays for a second, leaving the
  // green area in view long enough to be seen.
  ASSERT_TRUE(PumpUntil([&] { return picture.GetSurfacePixel(25, 8) == RGB(0, 128, 0); }))
      << "disposal 2 restored the background colour";
  // FreePicture ends the worker and drops the picture, so both states can be checked at once
  // without pumping.
  picture.FreePicture();
  EXPECT_FALSE(picture.IsRunning());
  EXPECT_FALSE(picture.IsReady());
}

// Full-screen frames, transparent (index 0) but for a square of `colorIndex`; disposal 2.
skin::GifFrame SpotFrame(int colorIndex, QRect spot) {
  skin::GifFrame frame = Frame(0, 10, 2, {0, 0}, {40, 30});
  // QRect's right and bottom are inclusive, hence the <=: QRect(5, 5, 10, 10) covers 5 to 14.
  for (int y = spot.top(); y <= spot.bottom(); ++y)
    for (int x = spot.left(); x <= spot.right(); ++x) frame.pixels.setPixel(x, y, colorIndex);
  frame.transparentIndex = 0;
  return frame;
}

TEST_F(PictureExTest, TransparentFramesShowTheBackdropAndDisposeToIt) {
  CPictureEx picture;
  CreateControl(picture);
  // A colour outside the palette, so a pixel that matches it cannot come from a frame.
  const COLORREF backdrop = RGB(200, 210, 220);
  picture.SetBackdropColor(backdrop);
  ASSERT_EQ(picture.Load(WriteGif(dir, "spots.gif", {SpotFrame(1, QRect(5, 5, 10, 10)),
                                                     SpotFrame(2, QRect(22, 5, 10, 10))}).c_str()), 1);
  ASSERT_EQ(picture.Draw(), 1);
  ASSERT_TRUE(PumpUntil([&] { return picture.GetSurfacePixel(8, 8) == RGB(255, 0, 0); }));
  EXPECT_EQ(picture.GetSurfacePixel(2, 2), backdrop) << "transparent pixels show the backdrop";
  ASSERT_TRUE(PumpUntil([&] { return picture.GetSurfacePixel(25, 8) == RGB(0, 0, 255); }));
  // The file's background colour is green here too, yet a frame with transparency is disposed to
  // the backdrop and not to that colour.
  EXPECT_EQ(picture.GetSurfacePixel(8, 8), backdrop) << "disposal 2 of a transparent frame restores the backdrop";
  EXPECT_EQ(picture.GetSurfacePixel(38, 28), backdrop);
  picture.FreePicture();
}

TEST_F(PictureExTest, SharedAnimationTimesOutToTheStillPictureOrHides) {
  CPictureEx empty;
  CreateControl(empty);
  // With no shared frames SetImage and Draw both return 0, even though a still picture is named.
  g_GifFrames.clear();
  EXPECT_EQ(empty.SetImage(-1, CString(L"no_signal.png")), 0);
  EXPECT_EQ(empty.Draw(), 0);

  {
    CPictureEx loader;
    ASSERT_EQ(loader.Load(g_strSkinDir + L"loading.gif"), 1);
    // The loader never gets a window; loading needs none. TakeFrames lets the frames outlive it
    // for the controls below.
    g_GifFrames = loader.TakeFrames();
  }
  ASSERT_GT(g_GifFrames.size(), 1u);

  CPictureEx video;
  CreateControl(video);
  // The first argument is the time-out in milliseconds: after 300 ms the worker ends and the still
  // picture remains.
  ASSERT_EQ(video.SetImage(300, CString(L"no_signal.png")), 1);
  ASSERT_EQ(video.Draw(), 1);
  EXPECT_TRUE(video.IsRunning());
  ASSERT_TRUE(PumpUntil([&] { return video.IsExited() != 0; }, 5000));
  const SIZE size = video.GetPictureSize();
  // The still picture is smaller than the surface, so the corner shows the black around it.
  EXPECT_EQ(video.GetSurfacePixel(0, 0), RGB(0, 0, 0));
  EXPECT_NE(video.GetSurfacePixel(size.cx / 2, size.cy / 2), RGB(0, 0, 0)) << "no_signal.png centred on black";
  EXPECT_TRUE(video.IsWindowVisible());

  CPictureEx hiding;
  CreateControl(hiding);
  // Without a still picture to fall back on, the time-out hides the control.
  ASSERT_EQ(hiding.SetImage(200, CString()), 1);
  hiding.Draw();
  EXPECT_TRUE(PumpUntil([&] { return !hiding.IsWindowVisible(); }, 5000));
}

TEST_F(PictureExTest, DestroyingTheWindowStopsTheWorkerFirst) {
  CPictureEx picture;
  CreateControl(picture);
  ASSERT_EQ(picture.Load(WriteGif(dir, "loop.gif", {Frame(1, 2, 1, {0, 0}, {40, 30}), Frame(2, 2, 1, {0, 0}, {40, 30})}).c_str()), 1);
  picture.Draw();
  ASSERT_TRUE(picture.IsRunning());
  // Each frame is shown for at least 50 ms, so after 60 ms the worker is in the middle of playing.
  ui::testing::PumpFor(60);
  picture.DestroyWindow();
  // Checked without waiting: DestroyWindow must not return before the worker has ended.
  EXPECT_FALSE(picture.IsRunning());
  EXPECT_TRUE(picture.IsExited());
}

}  // namespace
