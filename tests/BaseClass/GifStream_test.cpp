// Splitting GIFs into frames: what the animated picture control plays is exactly what the walk finds.
#include "BaseClass/GifStream.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include "platform/win/types.h"
#include "resources/skin/GifWriter.h"

namespace {

// Checks that the walk over a GIF finds each frame with its place and timing, and that a frame can
// be cut out as a GIF of its own. Frame and Encode build small files in memory, ParseGifLayout
// records where the frames begin and end, and BuildFrameGif combines the original bytes with one
// recorded frame. A layout holds offsets into the bytes it was parsed from, so it must be parsed
// again whenever those bytes change.
const QList<QRgb> kPalette = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};

// Gives a frame of one flat colour, so a single pixel identifies it. In an Indexed8 image fill
// takes an index into the table, not a colour.
skin::GifFrame Frame(int colorIndex, int delayCs, int disposal, QPoint offset = {}, QSize size = {8, 6}) {
  skin::GifFrame frame;
  frame.pixels = QImage(size, QImage::Format_Indexed8);
  frame.pixels.setColorTable(kPalette);
  frame.pixels.fill(colorIndex);
  frame.delayCs = delayCs;
  frame.disposal = disposal;
  frame.offset = offset;
  return frame;
}

std::string Encode(const std::vector<skin::GifFrame>& frames, int backgroundIndex = 2) {
  const QByteArray bytes = skin::EncodeGif(QSize(16, 12), kPalette, backgroundIndex, frames);
  // The length is passed explicitly because GIF data contains zero bytes.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The pointer is valid only while the string lives unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

QImage DecodeFrameGif(const std::string& gif) {
  // The buffer reads from this array without owning it, so both must outlive the reader. A failed
  // decode gives a null image.
  QByteArray data(gif.data(), static_cast<qsizetype>(gif.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "gif");
  return reader.read();
}

}  // namespace

TEST(GifStreamTest, FramesCarryDelayDisposalAndPlacement) {
  const std::string gif = Encode({Frame(1, 3, 2), Frame(2, 20, 3, {4, 2}, {6, 4}), Frame(3, 7, 1)});
  GIF_LAYOUT layout;
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), gif.size(), &layout));
  EXPECT_EQ(layout.width, 16);
  EXPECT_EQ(layout.height, 12);
  // Each colour takes three bytes, so 4 * 3 = 12.
  EXPECT_EQ(layout.globalTableBytes, 12);  // four colours
  // Encode's default background index is 2, the red entry of the palette.
  EXPECT_EQ(layout.background, RGB(255, 0, 0));
  ASSERT_EQ(layout.frames.size(), 3u);
  EXPECT_EQ(layout.frames[0].delay, 3u);
  EXPECT_EQ(layout.frames[0].disposal, 2);
  EXPECT_EQ(layout.frames[1].delay, 20u);
  EXPECT_EQ(layout.frames[1].disposal, 3);
  EXPECT_EQ(layout.frames[1].left, 4);
  EXPECT_EQ(layout.frames[1].top, 2);
  EXPECT_EQ(layout.frames[1].width, 6);
  EXPECT_EQ(layout.frames[1].height, 4);
  EXPECT_EQ(layout.frames[2].disposal, 1);
}

TEST(GifStreamTest, EachFrameGifDecodesToItsOwnPicture) {
  const std::string gif = Encode({Frame(1, 10, 1), Frame(3, 10, 1)});
  GIF_LAYOUT layout;
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), gif.size(), &layout));
  ASSERT_EQ(layout.frames.size(), 2u);
  // The second frame is taken because it differs in colour from the first; index 3 is blue.
  const QImage second = DecodeFrameGif(BuildFrameGif(Bytes(gif), layout, layout.frames[1]));
  ASSERT_FALSE(second.isNull());
  // The mask drops the alpha byte and leaves red, green and blue.
  EXPECT_EQ(second.pixel(0, 0) & 0xFFFFFFu, 0x0000FFu);  // blue
  const std::string single = BuildFrameGif(Bytes(gif), layout, layout.frames[0]);
  // 0x3B is the GIF trailer, which has to close the built file as well.
  EXPECT_EQ(static_cast<uint8_t>(single.back()), 0x3B);
  GIF_LAYOUT again;
  ASSERT_TRUE(ParseGifLayout(Bytes(single), single.size(), &again));
  EXPECT_EQ(again.frames.size(), 1u);
}

TEST(GifStreamTest, FrameWithoutGraphicControlHasNoDelay) {
  std::string gif = Encode({Frame(1, 10, 1)});
  GIF_LAYOUT layout;
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), gif.size(), &layout));
  ASSERT_EQ(layout.frames.size(), 1u);
  // Cut the 8-byte graphic control extension out: the image alone is the frame.
  gif.erase(layout.frames[0].begin, 8);
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), gif.size(), &layout));
  ASSERT_EQ(layout.frames.size(), 1u);
  // A missing delay has its own value, so it can be told from a delay of 0.
  EXPECT_EQ(layout.frames[0].delay, kGifNoDelay);
  EXPECT_EQ(layout.frames[0].disposal, 0);
  // 0x2C introduces an image, which is now the first thing in the frame.
  EXPECT_EQ(static_cast<uint8_t>(gif[layout.frames[0].begin]), 0x2C);
}

TEST(GifStreamTest, TruncatedOrForeignDataIsBounded) {
  const std::string gif = Encode({Frame(1, 10, 1), Frame(2, 10, 1)});
  GIF_LAYOUT layout;
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), gif.size(), &layout));
  const size_t cut = layout.frames[1].end - 3;  // inside the second image's data
  // A cut inside a frame is no failure: the complete frames before it are kept. The same layout
  // held two frames before this call, so the parse also replaces old contents.
  ASSERT_TRUE(ParseGifLayout(Bytes(gif), cut, &layout));
  EXPECT_EQ(layout.frames.size(), 1u);

  const struct {
    const char* name;
    std::string data;
  } foreign[] = {{"empty", ""}, {"png", "\x89PNG\r\n\x1a\n0000000"}, {"header only", "GIF89a"},
                 {"old version", "GIF88a\x10\x00\x10\x00\x00\x00\x00"}};
  for (const auto& c : foreign) {
    EXPECT_FALSE(ParseGifLayout(Bytes(c.data), c.data.size(), &layout)) << c.name;
  }
  // A global colour table longer than the data.
  std::string shortTable("GIF89a\x10\x00\x10\x00\xF7\x00\x00", 13);
  // The flag byte 0xF7 announces 256 colours, which take 768 bytes, but only these 10 follow the
  // 13 bytes of header and screen descriptor.
  shortTable += std::string(10, '\0');
  EXPECT_FALSE(ParseGifLayout(Bytes(shortTable), shortTable.size(), &layout));
}
