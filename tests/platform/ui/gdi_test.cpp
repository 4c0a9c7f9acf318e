// GDI on Qt: pixels drawn by device contexts into window surfaces and memory bitmaps.
#include "platform/ui/gdi.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include "platform/ui/gdi_qt.h"
#include "platform/ui/surface.h"
#include "tests/platform/ui/gui_environment.h"

using uitest::Rgb;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// 0x00RRGGBB of a COLORREF, to compare with picture pixels.
unsigned Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class DcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = std::make_shared<ui::Surface>(200, 100);
    ASSERT_TRUE(dc.AttachToSurface(surface));
    dc.FillSolidRect(0, 0, 200, 100, kWhite);
  }
  QImage Picture() const { return surface->Snapshot(); }
  // The bounding box of the pixels that are not white; empty when there are none.
  QRect InkBox() const {
    const QImage image = Picture();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (Rgb(image, x, y) != 0xFFFFFFu) box |= QRect(x, y, 1, 1);
    return box;
  }

  std::shared_ptr<ui::Surface> surface;
  CDC dc;
};

TEST_F(DcTest, FillsCoverTheirRectangleWithoutTheRightAndBottomEdges) {
  dc.FillSolidRect(CRect(10, 10, 20, 30), kRed);
  const QImage image = Picture();
  EXPECT_EQ(Rgb(image, 10, 10), Px(kRed));
  EXPECT_EQ(Rgb(image, 19, 29), Px(kRed));
  EXPECT_EQ(Rgb(image, 20, 15), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 15, 30), 0xFFFFFFu);
  // FillSolidRect leaves its colour as the background colour, as the framework does.
  EXPECT_EQ(dc.GetBkColor(), kRed);

  // A system-colour index passed as a brush, and a frame one pixel wide.
  CRect face(30, 30, 40, 40);
  ::FillRect(dc, &face, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
  CBrush blue(kBlue);
  CRect frame(50, 50, 60, 60);
  dc.FrameRect(&frame, &blue);
  const QImage after = Picture();
  EXPECT_EQ(Rgb(after, 35, 35), Px(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(Rgb(after, 50, 55), Px(kBlue));
  EXPECT_EQ(Rgb(after, 59, 59), Px(kBlue));
  EXPECT_EQ(Rgb(after, 55, 55), 0xFFFFFFu);
}

TEST_F(DcTest, LinesLeaveTheirEndPointAndRasterOperationsCombineWithThePicture) {
  CPen red(PS_SOLID, 1, kRed);
  CPen* old = dc.SelectObject(&red);
  dc.MoveTo(10, 5);
  dc.LineTo(20, 5);
  dc.LineTo(20, 15);
  QImage image = Picture();
  EXPECT_EQ(Rgb(image, 10, 5), Px(kRed));
  EXPECT_EQ(Rgb(image, 19, 5), Px(kRed));
  EXPECT_EQ(Rgb(image, 20, 14), Px(kRed));
  EXPECT_EQ(Rgb(image, 20, 15), 0xFFFFFFu);
  EXPECT_EQ(dc.GetCurrentPosition(), CPoint(20, 15));

  // R2_NOT inverts what lies under the line; drawing it again restores it.
  dc.SetROP2(R2_NOT);
  dc.MoveTo(0, 50);
  dc.LineTo(100, 50);
  EXPECT_EQ(Rgb(Picture(), 40, 50), 0u);
  dc.MoveTo(0, 50);
  dc.LineTo(100, 50);
  EXPECT_EQ(Rgb(Picture(), 40, 50), 0xFFFFFFu);
  dc.SelectObject(old);
}

TEST_F(DcTest, ShapesOutlineWithThePenAndFillWithTheBrush) {
  CPen blue(PS_SOLID, 1, kBlue);
  CBrush red(kRed);
  dc.SelectObject(&blue);
  dc.SelectObject(&red);
  dc.Rectangle(10, 10, 30, 20);
  QImage image = Picture();
  EXPECT_EQ(Rgb(image, 10, 10), Px(kBlue));
  EXPECT_EQ(Rgb(image, 29, 19), Px(kBlue));
  EXPECT_EQ(Rgb(image, 30, 15), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 20, 15), Px(kRed));

  dc.SelectStockObject(NULL_PEN);
  dc.Ellipse(50, 10, 90, 50);
  image = Picture();
  EXPECT_EQ(Rgb(image, 70, 30), Px(kRed));
  EXPECT_EQ(Rgb(image, 51, 11), 0xFFFFFFu);  // outside the ellipse

  const POINT triangle[] = {{100, 10}, {140, 10}, {100, 50}};
  dc.Polygon(triangle, 3);
  image = Picture();
  EXPECT_EQ(Rgb(image, 105, 15), Px(kRed));
  EXPECT_EQ(Rgb(image, 135, 45), 0xFFFFFFu);
  dc.SelectStockObject(BLACK_PEN);
  dc.SelectStockObject(WHITE_BRUSH);
}

TEST_F(DcTest, CoordinatesFollowTheWindowAndViewportOrigins) {
  // A memory DC over part of a window: logical (100, 50) is the bitmap's (0, 0).
  dc.SetViewportOrg(5, 5);
  dc.SetWindowOrg(100, 50);
  dc.FillSolidRect(100, 50, 2, 2, kRed);
  EXPECT_EQ(Rgb(Picture(), 5, 5), Px(kRed));
  CRect clip;
  dc.GetClipBox(&clip);
  EXPECT_EQ(clip, CRect(95, 45, 295, 145));
  CPoint p(100, 50);
  dc.LPtoDP(&p);
  EXPECT_EQ(p, CPoint(5, 5));
}

TEST_F(DcTest, ClipRegionsLimitDrawing) {
  CRgn region;
  region.CreateRectRgn(10, 10, 20, 20);
  dc.SelectClipRgn(&region);
  dc.FillSolidRect(0, 0, 200, 100, kRed);
  EXPECT_EQ(InkBox(), QRect(10, 10, 10, 10));

  dc.SelectClipRgn(nullptr);
  dc.FillSolidRect(0, 0, 200, 100, kWhite);
  dc.IntersectClipRect(0, 0, 50, 50);
  dc.ExcludeClipRect(10, 10, 40, 40);
  dc.FillSolidRect(0, 0, 200, 100, kBlue);
  const QImage image = Picture();
  EXPECT_EQ(Rgb(image, 5, 5), Px(kBlue));
  EXPECT_EQ(Rgb(image, 20, 20), 0xFFFFFFu);
  EXPECT_EQ(Rgb(image, 60, 60), 0xFFFFFFu);

  // SaveDC/RestoreDC bring the clipping and colours back.
  const int saved = dc.SaveDC();
  dc.SelectClipRgn(nullptr);
  dc.SetTextColor(kRed);
  dc.RestoreDC(saved);
  EXPECT_EQ(dc.GetTextColor(), kBlack);
  EXPECT_FALSE(dc.PtVisible(20, 20));
}

TEST(RegionTest, CombinesAndTestsPoints) {
  CRgn a, b, result;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 15, 15);
  result.CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int type;
    POINT inside;
    POINT outside;
  };
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {2, 2}, {12, 2}},
      {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_XOR, COMPLEXREGION, {12, 12}, {7, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result.CombineRgn(&a, &b, c.mode), c.type) << c.mode;
    EXPECT_TRUE(result.PtInRegion(c.inside)) << c.mode;
    EXPECT_FALSE(result.PtInRegion(c.outside)) << c.mode;
  }
  CRect box;
  EXPECT_EQ(a.GetRgnBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, CRect(0, 0, 10, 10));
  EXPECT_FALSE(a.PtInRegion(10, 5));  // right edge excluded

  // A rounded window shape: corners cut off, edges in.
  CRgn round;
  round.CreateRoundRectRgn(0, 0, 101, 61, 16, 16);
  EXPECT_FALSE(round.PtInRegion(0, 0));
  EXPECT_TRUE(round.PtInRegion(50, 0));
  EXPECT_TRUE(round.PtInRegion(8, 8));
  EXPECT_EQ(CombineRgn(nullptr, a, b, RGN_AND), ERROR);
}

TEST_F(DcTest, DrawTextAlignsAndColoursItsText) {
  CFont font;
  font.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, L"Arial");
  dc.SelectObject(&font);
  dc.SetTextColor(kRed);
  dc.SetBkMode(TRANSPARENT);
  struct Case {
    UINT format;
    const char* name;
  };
  for (const Case& c : {Case{DT_LEFT | DT_TOP | DT_SINGLELINE, "left"}, Case{DT_CENTER | DT_VCENTER | DT_SINGLELINE, "centre"},
                        Case{DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, "right"}}) {
    dc.FillSolidRect(0, 0, 200, 100, kWhite);
    CRect box(20, 10, 180, 90);
    dc.DrawText(L"MMM", -1, &box, c.format);
    const QRect ink = InkBox();
    ASSERT_FALSE(ink.isEmpty()) << c.name;
    EXPECT_TRUE(QRect(20, 10, 160, 80).contains(ink)) << c.name;
    const int left = ink.left() - 20, right = 180 - ink.right() - 1;
    const int top = ink.top() - 10, bottom = 90 - ink.bottom() - 1;
    if (c.format & DT_CENTER) {
      EXPECT_NEAR(left, right, 3) << c.name;
      EXPECT_NEAR(top, bottom, 6) << c.name;
    } else if (c.format & DT_RIGHT) {
      EXPECT_LT(right, 4) << c.name;
      EXPECT_LT(bottom, 8) << c.name;
    } else {
      EXPECT_LT(left, 4) << c.name;
      EXPECT_LT(top, 8) << c.name;
    }
    EXPECT_EQ(Rgb(Picture(), ink.center().x(), ink.top() + 1) == Px(kRed) ||
                  Rgb(Picture(), ink.left() + 1, ink.center().y()) == Px(kRed),
              true)
        << c.name;
  }
}

TEST_F(DcTest, DrawTextMeasuresWrapsAndShortens) {
  CFont font;
  font.CreatePointFont(90, L"宋体", &dc);
  dc.SelectObject(&font);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);

  // DT_CALCRECT measures without drawing.
  CRect one(0, 0, 1000, 0);
  const int height = dc.DrawText(L"Camera 01", -1, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(height, tm.tmHeight);
  EXPECT_EQ(one.Height(), tm.tmHeight);
  EXPECT_EQ(one.Width(), dc.GetTextExtent(L"Camera 01").cx);
  EXPECT_TRUE(InkBox().isEmpty());

  // Word breaks and line breaks give more lines; a long word stays whole.
  CRect wrapped(0, 0, dc.GetTextExtent(L"front door").cx + 2, 0);
  EXPECT_EQ(dc.DrawText(L"front door camera\nlobby", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK), 3 * tm.tmHeight);

  // An end ellipsis keeps the text inside its rectangle.
  dc.SetBkMode(TRANSPARENT);
  CRect narrow(10, 10, 60, 40);
  dc.DrawText(L"a very long device name that does not fit", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
  const QRect ink = InkBox();
  EXPECT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.right(), 59);

  // Prefixes: "&&" is one ampersand; DT_NOPREFIX keeps the text as it is.
  CRect a(0, 0, 1000, 0), b(0, 0, 1000, 0);
  dc.DrawText(L"R&&D", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  dc.DrawText(L"R&D", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(a.Width(), b.Width());
}

TEST_F(DcTest, OpaqueTextPaintsItsBackground) {
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(kBlue);
  dc.TextOut(10, 10, CString(L"Hi"));
  const CSize size = dc.GetTextExtent(CString(L"Hi"));
  const QImage image = Picture();
  EXPECT_EQ(Rgb(image, 10, 10), Px(kBlue));
  EXPECT_EQ(Rgb(image, 10 + size.cx - 1, 10 + size.cy - 1), Px(kBlue));
  EXPECT_EQ(Rgb(image, 10 + size.cx + 1, 10), 0xFFFFFFu);
}

TEST(FontTest, ChineseSystemFacesResolveToTheCjkFont) {
  for (const wchar_t* face : {L"宋体", L"微软雅黑", L"SimSun"}) {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(120, face));
    const QFontInfo info(ui::FontOf(font));
    EXPECT_TRUE(info.family().contains("WenQuanYi")) << info.family().toStdString();
    LOGFONT lf{};
    font.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -16);  // 12 points at 96 dpi
  }
  // Positive heights are cell heights.
  CFont cell;
  cell.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  mem.SelectObject(&cell);
  TEXTMETRIC tm{};
  mem.GetTextMetrics(&tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  CString face;
  mem.GetTextFace(face);
  EXPECT_NE(face.Find(L"WenQuanYi"), -1);
}

class MemoryDcTest : public DcTest {
 protected:
  void SetUp() override {
    DcTest::SetUp();
    ASSERT_TRUE(mem.CreateCompatibleDC(&dc));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 40, 20));
    old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, 20, 20, kRed);
    mem.FillSolidRect(20, 0, 20, 20, kBlue);
  }
  void TearDown() override { mem.SelectObject(old); }
  CDC mem;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

TEST_F(MemoryDcTest, BitBltAndStretchBltCopyBitmapPixels) {
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  EXPECT_EQ(bm.bmWidth, 40);
  EXPECT_EQ(bm.bmHeight, 20);
  EXPECT_EQ(mem.GetPixel(25, 5), kBlue);

  dc.BitBlt(10, 10, 40, 20, &mem, 0, 0, SRCCOPY);
  QImage image = Picture();
  EXPECT_EQ(Rgb(image, 10, 10), Px(kRed));
  EXPECT_EQ(Rgb(image, 49, 29), Px(kBlue));
  EXPECT_EQ(Rgb(image, 50, 29), 0xFFFFFFu);

  // Twice the size; a negative width mirrors.
  dc.StretchBlt(100, 0, 80, 40, &mem, 0, 0, 40, 20, SRCCOPY);
  dc.StretchBlt(100, 99, 40, -20, &mem, 0, 0, 40, 20, SRCCOPY);
  dc.StretchBlt(180, 60, -40, 20, &mem, 0, 0, 40, 20, SRCCOPY);
  image = Picture();
  EXPECT_EQ(Rgb(image, 139, 39), Px(kRed));
  EXPECT_EQ(Rgb(image, 140, 0), Px(kBlue));
  EXPECT_EQ(Rgb(image, 145, 65), Px(kBlue));  // mirrored: the blue half lands on the left
  EXPECT_EQ(Rgb(image, 175, 65), Px(kRed));
  EXPECT_EQ(Rgb(image, 105, 85), Px(kRed));   // flipped upside down, colours unchanged

  // SRCINVERT twice restores the picture.
  dc.BitBlt(10, 40, 40, 20, &mem, 0, 0, SRCINVERT);
  EXPECT_EQ(Rgb(Picture(), 10, 40), 0x00FFFFu);
  dc.BitBlt(10, 40, 40, 20, &mem, 0, 0, SRCINVERT);
  EXPECT_EQ(Rgb(Picture(), 10, 40), 0xFFFFFFu);
}

TEST_F(MemoryDcTest, AlphaBlendAndTransparentBlt) {
  dc.FillSolidRect(0, 0, 200, 100, kBlack);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(dc.AlphaBlend(0, 0, 20, 20, &mem, 0, 0, 20, 20, half));
  const unsigned red = Rgb(Picture(), 5, 5) >> 16;
  EXPECT_NEAR(static_cast<int>(red), 128, 2);
  // A source rectangle outside the bitmap fails.
  EXPECT_FALSE(dc.AlphaBlend(0, 0, 20, 20, &mem, 30, 0, 20, 20, half));

  // Per-pixel alpha of a picture with transparency.
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 255, 255, 0));
  picture.setPixel(1, 0, qRgba(255, 255, 255, 255));
  CBitmap alpha;
  alpha.Attach(ui::CreateBitmapFromImage(picture));
  CDC alphaDc;
  alphaDc.CreateCompatibleDC(&dc);
  CBitmap* previous = alphaDc.SelectObject(&alpha);
  BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  dc.AlphaBlend(50, 50, 2, 1, &alphaDc, 0, 0, 2, 1, perPixel);
  EXPECT_EQ(Rgb(Picture(), 50, 50), 0u);
  EXPECT_EQ(Rgb(Picture(), 51, 50), 0xFFFFFFu);
  alphaDc.SelectObject(previous);

  // The key colour stays out.
  dc.TransparentBlt(100, 0, 40, 20, &mem, 0, 0, 40, 20, kRed);
  EXPECT_EQ(Rgb(Picture(), 105, 5), 0u);
  EXPECT_EQ(Rgb(Picture(), 125, 5), Px(kBlue));
}

TEST(DibTest, StretchDIBitsReadsBottomUpRows) {
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&mem, 2, 2);
  mem.SelectObject(&bitmap);
  // 24-bit, 2x2, bottom-up: the first row in memory is the bottom row. Rows are padded to 4 bytes.
  const BYTE bits[] = {0, 0, 255, 0, 0, 255, 0, 0,     // bottom: red, red
                       255, 0, 0, 255, 0, 0, 0, 0};    // top: blue, blue
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(mem, 0, 0, 2, 2, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(mem.GetPixel(0, 0), kBlue);
  EXPECT_EQ(mem.GetPixel(1, 1), kRed);
}

// Top-down video frames go straight from the caller's rows into the picture: every source pixel lands where
// the general path puts it, scaled or not, in 24 and 32 bits, inside the clip and at the DC's origin.
TEST_F(DcTest, TopDownDibsLandPixelForPixel) {
  // 4 x 2 source: columns red, green, blue, white on the top row; black, red, green, blue below. The 32-bit
  // rows carry a zero fourth byte, which must not make the window picture transparent.
  const COLORREF top[] = {kRed, RGB(0, 255, 0), kBlue, kWhite};
  const COLORREF bottom[] = {kBlack, kRed, RGB(0, 255, 0), kBlue};
  auto build = [&](int bits) {
    const int stride = ((4 * bits + 31) / 32) * 4;
    std::vector<BYTE> rows(static_cast<size_t>(stride * 2));
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 2; ++y) {
        const COLORREF c = y == 0 ? top[x] : bottom[x];
        BYTE* p = rows.data() + y * stride + x * bits / 8;
        p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
      }
    return rows;
  };
  struct Case {
    int bits;
    int x, y, width, height;  // destination
    int xSrc, ySrc, widthSrc, heightSrc;
    POINT origin;             // viewport origin of the DC
    int probeX, probeY;       // a destination pixel (device coordinates)
    COLORREF expected;
  } cases[] = {
      {32, 0, 0, 4, 2, 0, 0, 4, 2, {0, 0}, 2, 0, kBlue},
      {24, 0, 0, 4, 2, 0, 0, 4, 2, {0, 0}, 3, 1, kBlue},
      {32, 10, 10, 8, 4, 0, 0, 4, 2, {0, 0}, 13, 12, kRed},       // doubled: (13,12) is source (1,1)
      {24, 10, 10, 8, 4, 0, 0, 4, 2, {0, 0}, 17, 11, kWhite},     // source (3,0)
      {32, 0, 0, 2, 1, 2, 1, 2, 1, {0, 0}, 1, 0, kBlue},          // a part of the source: (3,1)
      {32, 0, 0, 2, 1, 0, 0, 4, 2, {0, 0}, 1, 0, kBlue},          // halved: the centre sample is (3,1)
      {24, 0, 0, 4, 2, 0, 0, 4, 2, {50, 20}, 51, 20, RGB(0, 255, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits to " << c.width << "x" << c.height << " probe " << c.probeX
                                    << "," << c.probeY);
    dc.FillSolidRect(0, 0, 200, 100, kWhite);
    dc.SetViewportOrg(c.origin.x, c.origin.y);
    const std::vector<BYTE> rows = build(c.bits);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, static_cast<WORD>(c.bits), BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(StretchDIBits(dc, c.x, c.y, c.width, c.height, c.xSrc, c.ySrc, c.widthSrc, c.heightSrc, rows.data(),
                            &info, DIB_RGB_COLORS, SRCCOPY),
              c.heightSrc);
    dc.SetViewportOrg(0, 0);
    const QImage image = Picture();
    EXPECT_EQ(Rgb(image, c.probeX, c.probeY), Px(c.expected));
    EXPECT_EQ(qAlpha(image.pixel(c.probeX, c.probeY)), 255);
  }

  // The clip holds: only the clipped half of the frame changes.
  dc.FillSolidRect(0, 0, 200, 100, kWhite);
  CRgn clip;
  clip.CreateRectRgn(0, 0, 2, 2);
  dc.SelectClipRgn(&clip);
  const std::vector<BYTE> rows = build(32);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SetDIBitsToDevice(dc, 0, 0, 4, 2, 0, 0, 0, 2, rows.data(), &info, DIB_RGB_COLORS);
  dc.SelectClipRgn(nullptr);
  EXPECT_EQ(InkBox(), QRect(0, 0, 2, 2));
  EXPECT_EQ(Rgb(Picture(), 1, 0), 0x00FF00u);
}

TEST(HandleTest, UnknownHandlesFailAndSelectedObjectsOutliveTheirHandles) {
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x1234)));
  EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(0x1234), 0), CLR_INVALID);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));

  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  EXPECT_EQ(CDC::FromHandle(mem.m_hDC), &mem);
  HBITMAP bitmap = CreateCompatibleBitmap(mem, 4, 4);
  HGDIOBJ old = SelectObject(mem, bitmap);
  EXPECT_EQ(GetObjectType(old), static_cast<DWORD>(OBJ_BITMAP));
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ oldBrush = SelectObject(mem, brush);
  DeleteObject(brush);
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_TRUE(PatBlt(mem, 0, 0, 4, 4, PATCOPY));  // still painting with the selected brush
  EXPECT_EQ(GetPixel(mem, 1, 1), kRed);
  SelectObject(mem, oldBrush);
  SelectObject(mem, old);
  DeleteObject(bitmap);

  // Wrappers for foreign handles, and the MFC object for its own.
  CPen pen(PS_SOLID, 2, kBlue);
  EXPECT_EQ(CPen::FromHandle(pen), &pen);
  LOGPEN lp{};
  EXPECT_EQ(pen.GetLogPen(&lp), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  CGdiObject* stock = CGdiObject::FromHandle(GetStockObject(BLACK_PEN));
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->GetSafeHandle(), GetStockObject(BLACK_PEN));
}

TEST(SurfaceTest, DrawingReportsTheChangedArea) {
  auto surface = std::make_shared<ui::Surface>(100, 50);
  std::vector<QRect> dirty;
  surface->SetDirtyCallback([&](const QRect& r) { dirty.push_back(r); });
  CDC dc;
  const RECT clip{0, 0, 50, 25};
  dc.AttachToSurface(surface, POINT{10, 10}, &clip);  // a child window at (10, 10) of its top-level's surface
  dc.FillSolidRect(0, 0, 5, 5, kRed);
  ASSERT_FALSE(dirty.empty());
  EXPECT_TRUE(dirty.back().contains(QRect(10, 10, 5, 5)));
  EXPECT_EQ(Rgb(surface->Snapshot(), 10, 10), Px(kRed));
  // The child's clip keeps drawing inside it.
  dc.FillSolidRect(0, 0, 1000, 1000, kBlue);
  EXPECT_EQ(Rgb(surface->Snapshot(), 59, 34), Px(kBlue));
  EXPECT_EQ(Rgb(surface->Snapshot(), 60, 35), 0u);
}

}  // namespace
