// The imaging kit: loading by content or by named format, saving and encoding, pixel arrays, crop, resample and
// drawing onto device contexts.
#include "platform/kits/CxImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/ui/gif_fixture.h"
#include "tests/platform/ui/gui_environment.h"

namespace {

// Left half red, right half blue, with a green top-left pixel: shows flips, mirrors and crops.
QImage Marked(int w, int h) {
  // Format_RGB32 holds four bytes per pixel, so rows have no padding and callers can pass w * 4 as
  // the line size, such as 16 for a width of 4.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  // Set after the fill, because the loop would otherwise paint this corner red again.
  image.setPixel(0, 0, qRgb(0, 255, 0));
  return image;
}

// The mask drops the alpha byte, so expected values can be written as plain 0xRRGGBB.
unsigned Rgb(const CxImage& image, int x, int y) { return image.Picture().pixel(x, y) & 0xFFFFFFu; }

class CxImageTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a usable folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Only joins the names and touches no disk, so it also serves for files that are meant to be
  // missing.
  std::wstring Path(const QString& name) const { return QDir(dir.path()).filePath(name).toStdWString(); }
  // The local QFile closes when the function returns, so the bytes are written out before the
  // caller opens the path.
  std::wstring WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(QDir(dir.path()).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Path(name);
  }
  // The content follows the format argument alone; the name is free to disagree with it, which the
  // loading tests rely on.
  std::wstring WritePicture(const QString& name, const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 95));
    return WriteFile(name, bytes);
  }
  QTemporaryDir dir;
};

TEST_F(CxImageTest, LoadsEachKitFormatByContentWhateverTheName) {
  // Index 3, used by the frame below, is 0x0000FF: the blue that the check on the last pixel (5,
  // 3) expects.
  const uint32_t palette[4] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
  uitest::GifFrameSpec frame;
  frame.width = 6, frame.height = 4, frame.pixels = {3};
  const std::string gif = uitest::MakeGif(6, 4, palette, {frame, frame});
  struct Case {
    std::wstring path;
    DWORD type;
  } cases[] = {
      {WritePicture("a.bin", Marked(6, 4), "BMP"), CXIMAGE_FORMAT_BMP},
      {WritePicture("b.png.jpg", Marked(6, 4), "PNG"), CXIMAGE_FORMAT_PNG},
      {WritePicture("c", Marked(6, 4), "JPEG"), CXIMAGE_FORMAT_JPG},
      {WriteFile("d.gif", QByteArray::fromStdString(gif)), CXIMAGE_FORMAT_GIF},
  };
  // CXIMAGE_FORMAT_UNKNOWN leaves the choice to the content: "b.png.jpg" must come out as PNG, and
  // "c" has no extension to go by.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CxImage image;
    ASSERT_TRUE(image.Load(c.path.c_str(), CXIMAGE_FORMAT_UNKNOWN)) << image.GetLastError();
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetType(), c.type);
    EXPECT_EQ(image.GetWidth(), 6u);
    EXPECT_EQ(image.GetHeight(), 4u);
  }
  // Uses the GIF by its position, so it has to stay the fourth case.
  CxImage gifImage(cases[3].path.c_str(), CXIMAGE_FORMAT_GIF);
  EXPECT_EQ(Rgb(gifImage, 5, 3), 0x0000FFu) << "the first image of an animation";
}

TEST_F(CxImageTest, NamedFormatReadsOnlyThatFormatAndFailuresSayWhy) {
  const std::wstring png = WritePicture("face.jpg", Marked(4, 4), "PNG");
  CxImage image;
  EXPECT_FALSE(image.Load(png.c_str(), CXIMAGE_FORMAT_JPG)) << "a PNG named .jpg is no JPEG";
  EXPECT_FALSE(image.IsValid());
  // Besides showing that the right format works, this leaves a valid picture in the image, which
  // the failed load of the missing file must then clear.
  EXPECT_TRUE(image.Load(png.c_str(), CXIMAGE_FORMAT_PNG));

  EXPECT_FALSE(image.Load(Path("missing.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  EXPECT_STREQ(image.GetLastError(), "file not found");
  EXPECT_FALSE(image.IsValid()) << "a failed load leaves no old picture behind";
  const std::wstring junk = WriteFile("junk.jpg", "definitely not a picture");
  EXPECT_FALSE(image.Load(junk.c_str(), CXIMAGE_FORMAT_UNKNOWN));
  EXPECT_FALSE(image.Load(junk.c_str(), CXIMAGE_FORMAT_JPG));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  Marked(8, 8).save(&buffer, "JPEG");
  // Thirty bytes cannot hold even one 64-entry JPEG quantisation table, so the data ends before
  // any picture. The same buffer at full length decodes next, so the length alone makes the
  // difference.
  EXPECT_FALSE(image.Decode(reinterpret_cast<BYTE*>(jpeg.data()), 30, CXIMAGE_FORMAT_JPG)) << "truncated";
  EXPECT_TRUE(image.Decode(reinterpret_cast<BYTE*>(jpeg.data()), static_cast<DWORD>(jpeg.size()), CXIMAGE_FORMAT_JPG));
}

TEST_F(CxImageTest, LoadsAndSavesPathsInTheProgramsForm) {
  // The folders must exist first: Save fails on a missing folder, as the quality test below
  // checks.
  ASSERT_TRUE(QDir(dir.path()).mkpath("RecvFile/UserFace"));
  const std::wstring windowsForm = Path("RecvFile\\UserFace\\1_2.jpg");
  CxImage image;
  // The temporary picture lives only until the end of this statement, so the pointer from bits()
  // is good for this call and no longer; the Save that follows depends on the image having its own
  // pixels.
  ASSERT_TRUE(image.CreateFromArray(Marked(4, 4).convertToFormat(QImage::Format_RGB32).bits(), 4, 4, 32, 16, true));
  ASSERT_TRUE(image.Save(windowsForm.c_str(), CXIMAGE_FORMAT_JPG)) << image.GetLastError();
  // Looks the file up with forward slashes, which proves that the backslashes were taken as folder
  // separators and not as part of one long file name.
  EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("RecvFile/UserFace/1_2.jpg")));
  CxImage again;
  EXPECT_TRUE(again.Load(windowsForm.c_str(), CXIMAGE_FORMAT_JPG));
}

TEST_F(CxImageTest, SavesWithTheJpegQualityAndNeverLeavesHalfAFile) {
  QImage noisy(64, 64, QImage::Format_RGB32);
  // Neighbouring pixels differ sharply, for example (0, 0, 0) at (0, 0) and (37, 0, 1) at (1, 0).
  // Such noise compresses badly, so the two quality settings give clearly different sizes.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(noisy.bits(), 64, 64, 32, static_cast<DWORD>(noisy.bytesPerLine()), true));
  EXPECT_EQ(image.GetJpegQuality(), 90);
  BYTE* low = nullptr;
  BYTE* high = nullptr;
  LONG lowSize = 0, highSize = 0;
  image.SetJpegQuality(20);
  // Encode hands back a buffer and its size through the references; the caller releases the buffer
  // with FreeMemory.
  ASSERT_TRUE(image.Encode(low, lowSize, CXIMAGE_FORMAT_JPG));
  image.SetJpegQuality(95);
  ASSERT_TRUE(image.Encode(high, highSize, CXIMAGE_FORMAT_JPG));
  EXPECT_LT(lowSize, highSize);
  CxImage decoded(high, static_cast<DWORD>(highSize), CXIMAGE_FORMAT_JPG);
  EXPECT_EQ(decoded.GetWidth(), 64u);
  image.FreeMemory(low);
  image.FreeMemory(high);

  // A save that cannot encode keeps the file that was there.
  const std::wstring target = WriteFile("keep.gif", "old contents");
  EXPECT_FALSE(image.Save(target.c_str(), CXIMAGE_FORMAT_GIF));
  QFile kept(QString::fromStdWString(target));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old contents");
  EXPECT_FALSE(image.Save(Path("no/such/folder/x.jpg").c_str(), CXIMAGE_FORMAT_JPG));
  CxImage empty;
  // An image without a picture has nothing to encode, and the failed save must not create an empty
  // file either.
  EXPECT_FALSE(empty.Save(Path("empty.png").c_str(), CXIMAGE_FORMAT_PNG));
  EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("empty.png")));
}

TEST_F(CxImageTest, PngKeepsTransparencyExactly) {
  QImage picture(3, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
  picture.setPixel(1, 0, qRgba(0, 255, 0, 128));
  picture.setPixel(2, 0, qRgba(0, 0, 255, 0));
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(picture.bits(), 3, 1, 32, 12, true));
  BYTE* png = nullptr;
  LONG size = 0;
  ASSERT_TRUE(image.Encode(png, size, CXIMAGE_FORMAT_PNG));
  CxImage back(png, static_cast<DWORD>(size), CXIMAGE_FORMAT_UNKNOWN);
  // The encoded bytes go away before the checks, so the decoded image must not depend on them.
  image.FreeMemory(png);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.Picture().pixel(1, 0), qRgba(0, 255, 0, 128));
  // Only the alpha is compared here, since a fully transparent pixel shows no colour.
  EXPECT_EQ(qAlpha(back.Picture().pixel(2, 0)), 0);
}

TEST(CxImageArray, TwentyFourBitArraysAreBgrAndBottomUpUnlessFlipped) {
  // Two lines of two pixels, four bytes of padding each: line 0 is (B=1,G=2,R=3), (4,5,6); line 1 all 9s.
  BYTE array[] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0};
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(array, 2, 2, 24, 10, true));
  // Blue is the lowest byte of the pixel value, so the bytes 1, 2, 3 read back as 0x030201.
  EXPECT_EQ(image.Picture().pixel(0, 0) & 0xFFFFFFu, 0x030201u) << "byte 0 is blue, byte 2 red";
  EXPECT_EQ(image.Picture().pixel(1, 0) & 0xFFFFFFu, 0x060504u);
  ASSERT_TRUE(image.CreateFromArray(array, 2, 2, 24, 10, false));
  EXPECT_EQ(image.Picture().pixel(0, 1) & 0xFFFFFFu, 0x030201u) << "unflipped: the first line is the bottom";
  EXPECT_EQ(image.Picture().pixel(0, 0) & 0xFFFFFFu, 0x090909u);

  // Two 24-bit pixels need 2 * 3 = 6 bytes, one more than the 5 given.
  EXPECT_FALSE(image.CreateFromArray(array, 2, 2, 24, 5, true)) << "line shorter than its pixels";
  EXPECT_FALSE(image.CreateFromArray(array, 2, 2, 16, 10, true));
  EXPECT_FALSE(image.CreateFromArray(nullptr, 2, 2, 24, 10, true));
  // The earlier arrays loaded well, so this shows that a refused array also drops the previous
  // picture.
  EXPECT_FALSE(image.IsValid());
}

TEST(CxImageEdit, CropClampsToThePictureAndCanWriteElsewhere) {
  CxImage image;
  QImage source = Marked(10, 6);
  ASSERT_TRUE(image.CreateFromArray(source.bits(), 10, 6, 32, 40, true));
  CxImage part;
  // The negative corner is clamped to (0, 0), which leaves columns 0 to 2 and rows 0 to 1: a 3 by
  // 2 part that still holds the green pixel.
  ASSERT_TRUE(image.Crop(-5, -5, 3, 2, &part));
  EXPECT_EQ(part.GetWidth(), 3u);
  EXPECT_EQ(part.GetHeight(), 2u);
  EXPECT_EQ(Rgb(part, 0, 0), 0x00FF00u);
  EXPECT_EQ(image.GetWidth(), 10u) << "the source stays whole";

  RECT right{5, 1, 100, 100};
  // Without a target the image itself is cut. The rectangle clamps to (5, 1, 10, 6), so 5 by 5
  // remain, and the new corner is the old (5, 1), in the blue half.
  ASSERT_TRUE(image.Crop(right));
  EXPECT_EQ(image.GetWidth(), 5u);
  EXPECT_EQ(image.GetHeight(), 5u);
  EXPECT_EQ(Rgb(image, 0, 0), 0x0000FFu);
  EXPECT_FALSE(image.Crop(20, 0, 30, 5)) << "nothing left";
  // Left equals right, so the width is zero. Unlike a failed load, a failed crop leaves the
  // picture as it was.
  EXPECT_FALSE(image.Crop(2, 2, 2, 4));
  EXPECT_EQ(image.GetWidth(), 5u);
}

TEST(CxImageEdit, ResampleNearestKeepsExactColours) {
  CxImage image;
  QImage source = Marked(2, 1);
  ASSERT_TRUE(image.CreateFromArray(source.bits(), 2, 1, 32, 8, true));
  CxImage big;
  // Each source pixel becomes three columns: 0 to 2 green, 3 to 5 blue. Columns 2 and 3 meet at
  // the edge, where any blending would show.
  ASSERT_TRUE(image.Resample(6, 3, 1, &big));
  EXPECT_EQ(big.GetWidth(), 6u);
  EXPECT_EQ(big.GetHeight(), 3u);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(Rgb(big, 2, y), 0x00FF00u);
    EXPECT_EQ(Rgb(big, 3, y), 0x0000FFu);
  }
  EXPECT_FALSE(image.Resample(0, 3));
  ASSERT_TRUE(image.Resample(4, 4, 2));
  EXPECT_EQ(image.GetWidth(), 4u);
}

class CxImageDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, 40, 20);
    old = dc.SelectObject(&bitmap);
    // The white ground lets the tests tell untouched pixels from drawn ones.
    dc.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));
    QImage source = Marked(4, 2);
    ASSERT_TRUE(image.CreateFromArray(source.bits(), 4, 2, 32, 16, true));
  }
  // GDI does not delete a bitmap that is still selected, and bitmap is destroyed before dc because
  // it is declared after it, so the old one goes back first.
  void TearDown() override { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  CxImage image;
};

TEST_F(CxImageDrawTest, DrawAndStretchFillTheirRectangles) {
  // The 4 by 2 picture covers x 1 to 4 and y 1 to 2, so (4, 2) is its last pixel and (5, 1) lies
  // just outside.
  ASSERT_EQ(image.Draw(dc, 1, 1), 1);
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(dc.GetPixel(4, 2), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(5, 1), RGB(255, 255, 255)) << "own size";

  CRect client(0, 0, 40, 20);
  dc.SetStretchBltMode(COLORONCOLOR);
  // The scale is 10 both ways: (15, 19) falls in source pixel (1, 1), red, and (39, 19) in (3, 1),
  // blue.
  ASSERT_EQ(image.Stretch(dc, client), 1);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(dc.GetPixel(15, 19), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(39, 19), RGB(0, 0, 255));
  // NOTSRCCOPY writes the inverted source, so blue (0, 0, 255) becomes (255, 255, 0).
  ASSERT_EQ(image.Stretch(dc, 0, 0, 40, 20, NOTSRCCOPY), 1);
  EXPECT_EQ(dc.GetPixel(39, 19), RGB(255, 255, 0));

  // The picture is still stretched over the whole client area, but only x 0 to 19 may change; (30,
  // 10) keeps the inverted colour from the call before.
  RECT clip{0, 0, 20, 20};
  ASSERT_EQ(image.Draw(dc, client, &clip), 1);
  EXPECT_EQ(dc.GetPixel(30, 10), RGB(255, 255, 0)) << "outside the clip rectangle nothing changes";
  EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));

  CxImage empty;
  EXPECT_EQ(empty.Draw(dc, client), 0);
  EXPECT_EQ(empty.Stretch(dc, client), 0);
  EXPECT_EQ(image.Draw(reinterpret_cast<HDC>(0x42), client), 0);
}

TEST_F(CxImageDrawTest, DrawBlendsTransparencyAndMakeBitmapCopiesThePixels) {
  QImage half(1, 1, QImage::Format_ARGB32);
  half.setPixel(0, 0, qRgba(0, 0, 0, 128));
  CxImage shade;
  ASSERT_TRUE(shade.CreateFromArray(half.bits(), 1, 1, 32, 4, true));
  ASSERT_EQ(shade.Draw(dc, 0, 0, 10, 10), 1);
  // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127; the tolerance of 2 allows
  // for rounding.
  EXPECT_NEAR(GetRValue(dc.GetPixel(5, 5)), 127, 2);

  HBITMAP made = image.MakeBitmap(dc);
  ASSERT_NE(made, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObject(made, sizeof(info), &info), 0);
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 2);
  // Pixels are read through a device context, so the new bitmap is selected into one of its own,
  // then deselected before it is deleted.
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  HGDIOBJ previous = SelectObject(memory, made);
  EXPECT_EQ(memory.GetPixel(0, 0), RGB(0, 255, 0));
  SelectObject(memory, previous);
  DeleteObject(made);
  EXPECT_EQ(CxImage().MakeBitmap(), nullptr);
}

}  // namespace
