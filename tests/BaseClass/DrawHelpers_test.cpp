// Pictures, memory DCs and gradients, checked on the pixels they leave.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "BaseClass/DrawHelpers.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/TMemDC.h"
#include "tests/platform/ui/gui_environment.h"

namespace {

// A memory DC with its own bitmap, filled white.
struct Canvas {
  Canvas(int width, int height) {
    // A new memory DC holds only a one-pixel bitmap, so the 32-bit bitmap has to be selected in
    // before the white fill below can reach the whole canvas.
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(width, height, 1, 32, nullptr);
    // The previous bitmap is kept because the destructor has to put it back.
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
  }
  // Members are destroyed in reverse order, so bitmap goes before dc. Selecting the old bitmap
  // first frees ours from the DC, since GDI does not delete a bitmap that is still selected.
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// Claims to be a printer while drawing into an ordinary bitmap, so the printing branch of TMemDC
// can be checked by pixels.
class PrintingDC : public CDC {
 public:
  BOOL IsPrinting() const override { return TRUE; }
};

// A picture whose left 40 columns are red, right 40 blue and middle green, with a yellow top row.
std::wstring WriteStripPicture(const QTemporaryDir& dir) {
  QImage picture(100, 30, QImage::Format_ARGB32);
  // Green comes first and the side columns paint over it, which leaves columns 40 to 59 green. The
  // yellow row is drawn last so that it crosses all three colours.
  picture.fill(QColor(0, 255, 0));
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) picture.setPixelColor(x, y, QColor(255, 0, 0));
    for (int x = 60; x < 100; ++x) picture.setPixelColor(x, y, QColor(0, 0, 255));
  }
  for (int x = 0; x < 100; ++x) picture.setPixelColor(x, 0, QColor(255, 255, 0));
  const QString path = dir.filePath("strip.png");
  picture.save(path);
  // The file lives only as long as the caller's temporary directory.
  return path.toStdWString();
}

}  // namespace

// After a failed load the size reads as 0 and the drawing calls report failure: FALSE from the
// Draw family, -1 from ScaleImageToBitmap. The last check shows that the canvas was left white.
TEST(ImageExTest, WithoutPictureEverythingFails) {
  CImageEx image;
  Canvas canvas(10, 10);
  EXPECT_FALSE(image.Load(L"/nonexistent/picture.png"));
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_FALSE(image.Draw(&canvas.dc, CRect(0, 0, 10, 10)));
  EXPECT_FALSE(image.DrawPart(&canvas.dc, 0, 0, 5, 5, 0, 0, 5, 5));
  EXPECT_FALSE(image.DrawNineGrid(&canvas.dc, 0, 0, 10, 10, 1, 1, 1, 1));
  HBITMAP bitmap = nullptr;
  EXPECT_EQ(image.ScaleImageToBitmap(&canvas.dc, bitmap, 0, 0), -1);
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
}

// With 40-column borders the 20 green columns in the middle stretch to 938 - 80 = 858, so green
// runs from column 40 to 897. The checks sit on both sides of each seam.
TEST(ImageExTest, NineGridKeepsTheEndsAndStretchesTheMiddle) {
  QTemporaryDir dir;
  CImageEx image;
  ASSERT_TRUE(image.Load(WriteStripPicture(dir).c_str()));
  Canvas canvas(938, 30);
  ASSERT_TRUE(image.DrawNineGrid(&canvas.dc, 0, 0, 938, 30, 40, 2, 40, 2));
  EXPECT_EQ(canvas.At(0, 15), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(39, 15), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(40, 15), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(897, 15), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(898, 15), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(937, 15), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(500, 0), RGB(255, 255, 0));  // the top edge stays one row high
  // Row 1 still belongs to the two-row top border, which is not stretched vertically, so it shows
  // row 1 of the picture and not a smeared yellow.
  EXPECT_EQ(canvas.At(500, 1), RGB(0, 255, 0));
}

TEST(ImageExTest, ZeroBordersStretchTheWholePicture) {
  QTemporaryDir dir;
  CImageEx image;
  ASSERT_TRUE(image.Load(WriteStripPicture(dir).c_str()));
  Canvas canvas(200, 60);
  // Without borders the 100x30 picture is doubled as a whole: red fills columns 0 to 79, green 80
  // to 119 and blue 120 to 199.
  ASSERT_TRUE(image.DrawNineGrid(&canvas.dc, 0, 0, 200, 60, 0, 0, 0, 0));
  EXPECT_EQ(canvas.At(60, 30), RGB(255, 0, 0));   // 40 columns became 80
  EXPECT_EQ(canvas.At(100, 30), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(150, 30), RGB(0, 0, 255));
  // -10 stands for the picture's own size.
  Canvas own(200, 60);
  ASSERT_TRUE(image.DrawNineGrid(&own.dc, 0, 0, CImageEx::kNineGridOwnSize, CImageEx::kNineGridOwnSize, 0, 0, 0, 0));
  // Column 99 is the last one of the 100-pixel picture; column 100 must still be the white of the
  // canvas.
  EXPECT_EQ(own.At(99, 20), RGB(0, 0, 255));
  EXPECT_EQ(own.At(100, 20), RGB(255, 255, 255));
}

TEST(ImageExTest, ScaleImageToBitmapDefaultsToOwnSize) {
  QTemporaryDir dir;
  CImageEx image;
  ASSERT_TRUE(image.Load(WriteStripPicture(dir).c_str()));
  Canvas canvas(1, 1);
  // A size of 0 asks for the picture's own 100x30; the second pair asks for exactly half of it.
  for (const auto& c : {std::pair{0, 0}, std::pair{50, 15}}) {
    HBITMAP handle = nullptr;
    ASSERT_EQ(image.ScaleImageToBitmap(&canvas.dc, handle, c.first, c.second), 0);
    CBitmap owned;
    // Attach hands the returned handle to the CBitmap, which deletes it at the end of each round.
    owned.Attach(handle);
    BITMAP info{};
    owned.GetBitmap(&info);
    EXPECT_EQ(info.bmWidth, c.first > 0 ? c.first : 100);
    EXPECT_EQ(info.bmHeight, c.second > 0 ? c.second : 30);
  }
}

TEST(TMemDCTest, PaintsOffScreenAndCopiesBackInLogicalCoordinates) {
  Canvas target(100, 100);
  const CRect area(20, 30, 60, 70);
  {
    // The copy back is made when mem goes out of scope, which is why the inner block exists: the
    // target is checked once before its closing brace and again after it.
    TMemDC mem(&target.dc, &area, true);
    EXPECT_TRUE(mem.m_bMemDC);
    // The square covers x 25 to 34 and y 35 to 44 in the target's own coordinates, although the
    // area starts at (20,30). The point (30,40) lies inside it.
    mem.FillSolidRect(25, 35, 10, 10, RGB(10, 20, 30));
    EXPECT_EQ(target.At(30, 40), RGB(255, 255, 255));  // nothing on the target until the copy
  }
  EXPECT_EQ(target.At(30, 40), RGB(10, 20, 30));
  EXPECT_EQ(target.At(21, 31), target.dc.GetBkColor());  // the area was filled with the background colour
  EXPECT_EQ(target.At(10, 10), RGB(255, 255, 255));        // outside the area nothing changed
}

TEST(TMemDCTest, WithoutCopyBackTheTargetStaysUntouched) {
  Canvas target(50, 50);
  const CRect area(0, 0, 50, 50);
  {
    TMemDC mem(&target.dc, &area, false);
    // The whole area is painted, so a copy made by mistake would show at the point checked below.
    mem.FillSolidRect(0, 0, 50, 50, RGB(1, 2, 3));
  }
  EXPECT_EQ(target.At(25, 25), RGB(255, 255, 255));
}

TEST(TMemDCTest, PrintingTargetIsDrawnDirectly) {
  PrintingDC target;
  target.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(40, 40, 1, 32, nullptr);
  CBitmap* old = target.SelectObject(&bitmap);
  const CRect area(0, 0, 40, 40);
  {
    TMemDC mem(&target, &area, true);
    // For a printing target there is no off-screen bitmap, so the fill shows on the target at
    // once, while mem is still alive.
    EXPECT_FALSE(mem.m_bMemDC);
    EXPECT_TRUE(mem.IsPrinting());
    mem.FillSolidRect(5, 5, 5, 5, RGB(200, 0, 0));
    EXPECT_EQ(target.GetPixel(6, 6), RGB(200, 0, 0));
  }
  // The target keeps its handle after the memory DC let go of it.
  EXPECT_EQ(target.GetPixel(6, 6), RGB(200, 0, 0));
  // bitmap is declared after target and is therefore destroyed first, so it must be deselected
  // here.
  target.SelectObject(old);
}

// The return value is the height of a band in rows: 2 for 300 rows, 1 for 100 rows, and still 1
// for a rectangle of no height.
TEST(DrawHelpersTest, GradientBandsFollowTheHeight) {
  Canvas canvas(10, 300);
  EXPECT_EQ(FillVerticalGradient(&canvas.dc, CRect(0, 0, 10, 300), RGB(0, 0, 0), RGB(200, 100, 250)), 2);
  EXPECT_EQ(canvas.At(5, 0), RGB(0, 0, 0));
  const COLORREF bottom = canvas.At(5, 299);
  // A two-row band out of 300 changes red by 200 * 2 / 300 = 1.3 and blue by 1.7, so the bottom
  // band may miss the end colour by that much.
  EXPECT_NEAR(GetRValue(bottom), 200, 2);
  EXPECT_NEAR(GetBValue(bottom), 250, 2);
  Canvas small(10, 100);
  EXPECT_EQ(FillVerticalGradient(&small.dc, CRect(0, 0, 10, 100), RGB(255, 255, 255), RGB(0, 0, 0)), 1);
  EXPECT_EQ(small.At(5, 0), RGB(255, 255, 255));
  EXPECT_EQ(FillVerticalGradient(&small.dc, CRect(0, 0, 10, 0), RGB(1, 1, 1), RGB(2, 2, 2)), 1);
  // 301 rows in 2-row bands: the last band starts above the top and stays at the top colour.
  Canvas odd(4, 301);
  // White at the top makes an overshoot visible, because a component pushed past 255 could not
  // come out as white.
  FillVerticalGradient(&odd.dc, CRect(0, 0, 4, 301), RGB(255, 255, 255), RGB(0, 0, 0));
  EXPECT_EQ(odd.At(1, 0), RGB(255, 255, 255));
}

TEST(DrawHelpersTest, ImageToMemDCStretchesIntoTheRectangle) {
  QTemporaryDir dir;
  // FromFile returns a new object that the caller must delete, which the unique_ptr does.
  std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(WriteStripPicture(dir).c_str()));
  Canvas canvas(60, 20);
  // The 100 columns are squeezed into 50, starting at x = 10: red lands on columns 10 to 29 and
  // blue on 40 to 59.
  DrawImageToMemDC(&canvas.dc, CRect(10, 0, 60, 20), picture.get());
  DrawImageToMemDC(&canvas.dc, CRect(0, 0, 10, 10), nullptr);  // nothing to draw
  DrawImageToMemDC(nullptr, CRect(0, 0, 10, 10), picture.get());
  // This point lies in the rectangle given to the call without a picture and outside the stretched
  // one, so it must still be white.
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(12, 10), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(58, 10), RGB(0, 0, 255));
}
