// GDI+ on Qt: pictures from files and streams, and Graphics drawing them onto device contexts.
#include "platform/ui/gdiplus.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ui/gdi_qt.h"
#include "tests/platform/ui/gui_environment.h"

using namespace Gdiplus;
using uitest::Rgb;

namespace {

// A four-state strip like the skin's button pictures: 120 x 10, states red, green, blue, grey; the red state
// is half transparent at its left column.
QImage StripPicture() {
  QImage strip(120, 10, QImage::Format_ARGB32);
  const QRgb states[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)};
  // x / 30 turns a column into its state: 0-29 give state 0, 90-119 give state 3. State n
  // therefore begins at x = 30 * n, which the source rectangles below rely on.
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 10; ++y) strip.setPixel(x, y, states[x / 30]);
  // Runs after the fill, which would otherwise overwrite the half-transparent column.
  for (int y = 0; y < 10; ++y) strip.setPixel(0, y, qRgba(255, 0, 0, 128));
  return strip;
}

// Each test gets the strip saved as a PNG in a temporary directory and a white 60 x 20 memory DC.
// Tests draw through a Graphics on that DC and read the result back with At.
class GdiplusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = QDir(dir.path()).filePath("strip.png");
    ASSERT_TRUE(StripPicture().save(path));
    wpath = path.toStdWString();
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    bitmap.CreateCompatibleBitmap(&mem, 60, 20);
    old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 60, 20, RGB(255, 255, 255));
  }
  // The bitmap member is destroyed before the DC, so it has to be deselected first; GDI does not
  // delete a bitmap that is still selected.
  void TearDown() override { mem.SelectObject(old); }
  // Coordinates are logical, so they shift with the window origin. The result is a COLORREF, to be
  // compared with RGB() and not with qRgb().
  unsigned At(int x, int y) { return mem.GetPixel(x, y); }

  QTemporaryDir dir;
  QString path;
  std::wstring wpath;
  CDC mem;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

TEST_F(GdiplusTest, LoadsPicturesFromFilesAndStreams) {
  Bitmap file(wpath.c_str());
  EXPECT_EQ(file.GetLastStatus(), Ok);
  EXPECT_EQ(file.GetWidth(), 120u);
  EXPECT_EQ(file.GetHeight(), 10u);
  Color c;
  ASSERT_EQ(file.GetPixel(0, 0, &c), Ok);
  EXPECT_NEAR(c.GetA(), 128, 1);
  EXPECT_EQ(c.GetR(), 255);
  // Column 65 is in state 2 (65 / 30), the blue one.
  file.GetPixel(65, 5, &c);
  EXPECT_EQ(c.GetValue(), Color(0, 0, 255).GetValue());

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  StripPicture().save(&buffer, "BMP");
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.constData()), static_cast<UINT>(bytes.size()));
  std::unique_ptr<Image> fromStream(Image::FromStream(stream));
  // The caller's reference goes before the picture is examined, so the picture may not depend on
  // the caller keeping the stream.
  stream->Release();
  EXPECT_EQ(fromStream->GetLastStatus(), Ok);
  EXPECT_EQ(fromStream->GetWidth(), 120u);

  // Failures are statuses, and the picture is empty.
  Bitmap missing(L"no/such/picture.png");
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  EXPECT_EQ(missing.GetWidth(), 0u);
  const BYTE junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  IStream* junkStream = SHCreateMemStream(junk, sizeof(junk));
  Bitmap garbage(junkStream);
  junkStream->Release();
  EXPECT_EQ(garbage.GetLastStatus(), UnknownImageFormat);
  EXPECT_EQ(Graphics(mem.m_hDC).DrawImage(&garbage, 0, 0), InvalidParameter);
}

TEST_F(GdiplusTest, DrawImageCopiesASourceRectangleIntoTheDc) {
  Bitmap strip(wpath.c_str());
  Graphics graphics(mem.m_hDC);
  // State 2 of the strip, unscaled, at the DC's origin (how a PNG button paints a state).
  EXPECT_EQ(graphics.DrawImage(&strip, Rect(0, 0, 30, 10), 60, 0, 30, 10, UnitPixel), Ok);
  EXPECT_EQ(At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(At(29, 9), RGB(0, 0, 255));
  // The target covers columns 0 to 29, so column 30 must still be white.
  EXPECT_EQ(At(30, 5), RGB(255, 255, 255));

  // Stretched without smoothing: state 1 doubled.
  graphics.SetInterpolationMode(InterpolationModeNearestNeighbor);
  graphics.DrawImage(&strip, Rect(0, 0, 60, 20), 30, 0, 30, 10, UnitPixel);
  EXPECT_EQ(At(59, 19), RGB(0, 255, 0));

  // Transparency composes over what is there.
  mem.FillSolidRect(0, 0, 60, 20, RGB(0, 0, 0));
  // Half-transparent red over black gives 255 * 128 / 255 = 128; the tolerance leaves room for
  // rounding.
  graphics.DrawImage(&strip, 0, 0);
  EXPECT_NEAR(GetRValue(At(0, 0)), 128, 2);
}

TEST_F(GdiplusTest, GraphicsOnADcFollowItsOriginsAndClipping) {
  Bitmap strip(wpath.c_str());
  mem.SetWindowOrg(100, 100);
  // Right and bottom are exclusive: logical columns 100 to 109 stay drawable, which are device
  // columns 0 to 9.
  mem.IntersectClipRect(100, 100, 110, 120);
  Graphics graphics(mem.m_hDC);
  graphics.DrawImage(&strip, Rect(100, 100, 30, 10), 90, 0, 30, 10, UnitPixel);
  // The clip goes before the reading, because GetPixel gives no colour for a point outside it.
  mem.SelectClipRgn(nullptr);
  EXPECT_EQ(At(105, 105), RGB(128, 128, 128));
  EXPECT_EQ(At(115, 105), RGB(255, 255, 255));  // clipped away

  // The three-point form: upper-left, upper-right, lower-left corners of a stretched picture.
  mem.SetWindowOrg(0, 0);
  const Point corners[] = {Point(0, 0), Point(60, 0), Point(0, 20)};
  graphics.SetInterpolationMode(InterpolationModeNearestNeighbor);
  // The Graphics was made while the origin was 100, so it must follow the DC's present origin. The
  // 120 x 10 strip shrinks to half its width: target column 10 shows source column 20 (red), and
  // 50 shows 100 (grey).
  EXPECT_EQ(graphics.DrawImage(&strip, corners, 3), Ok);
  EXPECT_EQ(At(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(At(50, 10), RGB(128, 128, 128));
}

TEST_F(GdiplusTest, BitmapPixelsRoundTrip) {
  Bitmap picture(4, 2, PixelFormat32bppARGB);
  Color c;
  picture.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetA(), 0);  // new ARGB bitmaps are transparent

  BitmapData data;
  Rect all(0, 0, 4, 2);
  ASSERT_EQ(picture.LockBits(&all, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  // The refused second lock must leave data as it was, since the next lines write through it.
  EXPECT_EQ(picture.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
  auto* row = static_cast<BYTE*>(data.Scan0) + data.Stride;  // second row
  row[4] = 10, row[5] = 20, row[6] = 30, row[7] = 255;      // pixel (1, 1): B, G, R, A
  ASSERT_EQ(picture.UnlockBits(&data), Ok);
  picture.GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 30, 20, 10).GetValue());

  // A GDI bitmap composed over a background colour.
  HBITMAP hbitmap = nullptr;
  ASSERT_EQ(picture.GetHBITMAP(Color(255, 0, 0, 255), &hbitmap), Ok);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, hbitmap);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(30, 20, 10));
  // Deselected first so that DeleteObject can free the bitmap, which belongs to the caller.
  SelectObject(dc, previous);
  DeleteObject(hbitmap);

  std::unique_ptr<Bitmap> part(picture.Clone(1, 1, 2, 1, PixelFormat32bppARGB));
  ASSERT_NE(part, nullptr);
  part->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetR(), 30);
  // Columns 3 and 4 are asked for, but the picture ends at column 3, so there is no partial copy.
  EXPECT_EQ(picture.Clone(3, 1, 2, 1, PixelFormat32bppARGB), nullptr);
}

TEST_F(GdiplusTest, GraphicsOnAnImageFillsAndWrites) {
  Bitmap canvas(20, 20, PixelFormat32bppARGB);
  Graphics graphics(&canvas);
  graphics.Clear(Color(255, 255, 255, 255));
  SolidBrush red(Color(255, 255, 0, 0));
  // Covers 5 to 14 both ways, so (10, 10) is inside and (2, 2) keeps the clear colour.
  graphics.FillRectangle(&red, 5, 5, 10, 10);
  Color c;
  canvas.GetPixel(10, 10, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 0, 0).GetValue());
  canvas.GetPixel(2, 2, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 255, 255).GetValue());

  Font font(L"宋体", 12, FontStyleRegular, UnitPixel);
  SolidBrush black(Color(255, 0, 0, 0));
  // A length of -1 means the text runs to its terminating null. Only the status is checked, not
  // the glyphs.
  EXPECT_EQ(graphics.DrawString(L"测试", -1, &font, PointF(0, 0), &black), Ok);

  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  GdiplusShutdown(token);
}

}  // namespace
