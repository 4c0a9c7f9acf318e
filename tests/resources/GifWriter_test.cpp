// The GIF writer: what it writes must decode, pixel for pixel, with Qt's own GIF reader.
#include "resources/skin/GifWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <vector>

#include "tests/resources/QtApp.h"

namespace {

QList<QRgb> Palette(int colours) {
  QList<QRgb> palette;
  // The multipliers are odd, so within 256 entries no value of a channel repeats and all colours
  // differ. A wrong index therefore shows as a wrong pixel.
  for (int i = 0; i < colours; ++i) palette.append(qRgb((i * 37) & 0xFF, (i * 91 + 13) & 0xFF, (i * 151 + 7) & 0xFF));
  return palette;
}

// Indices that compress badly (so the string table fills and is cleared) or well, as asked.
QImage Indices(QSize size, int colours, bool noisy, int seed) {
  QImage image(size, QImage::Format_Indexed8);
  image.setColorTable(Palette(colours));
  // The generator needs a state other than 0, because shifts and XORs would keep 0 at 0 for good.
  // A fixed start makes runs repeatable.
  uint32_t state = 2463534242u + seed;
  for (int y = 0; y < size.height(); ++y) {
    // Rows of a QImage are padded to four bytes, so the line address is fetched again for each
    // row.
    uchar* line = image.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // The calm pattern has runs of 7 pixels and bands of 5 rows; the seed shifts it so that
      // frames differ. Both forms stay below colours, as the palette requires.
      line[x] = static_cast<uchar>(noisy ? state % colours : ((x / 7 + y / 5 + seed) % colours));
    }
  }
  return image;
}

std::vector<QImage> Decode(const QByteArray& gif, std::vector<int>* delays) {
  skintest::EnsureQtApp();
  QBuffer buffer;
  buffer.setData(gif);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  std::vector<QImage> frames;
  QImage frame;
  while (reader.read(&frame)) {
    // Converting to RGB32 makes the comparison one of colours, whatever order the decoder gives
    // its palette.
    frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    if (delays != nullptr) delays->push_back(reader.nextImageDelay());
  }
  return frames;
}

TEST(GifWriter, FramesDecodeToTheSamePixels) {
  struct Case {
    const char* what;
    QSize size;
    int colours;
    bool noisy;
  };
  const Case cases[] = {
      {"one pixel, two colours", QSize(1, 1), 2, false},
      {"two colours, smallest code size", QSize(17, 9), 2, true},
      {"full palette, string table filled and cleared many times", QSize(211, 157), 256, true},
      {"long runs compress into long codes", QSize(320, 240), 16, false},
      {"palette that is not a power of two", QSize(40, 30), 100, true},
  };
  for (const Case& c : cases) {
    std::vector<skin::GifFrame> frames;
    // The delays 5, 6 and 7 differ, so swapped or lost frames would show.
    for (int f = 0; f < 3; ++f) frames.push_back({Indices(c.size, c.colours, c.noisy, f), 5 + f, 1, QPoint(), -1});
    std::vector<int> delays;
    const std::vector<QImage> decoded = Decode(skin::EncodeGif(c.size, Palette(c.colours), 0, frames), &delays);
    ASSERT_EQ(decoded.size(), 3u) << c.what;
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(decoded[f], frames[f].pixels.convertToFormat(QImage::Format_RGB32)) << c.what << ", frame " << f;
      // GIF stores delays in hundredths of a second and Qt reports milliseconds, so 5 becomes 50.
      EXPECT_EQ(delays[f], (5 + f) * 10) << c.what;
    }
  }
}

TEST(GifWriter, LzwBlocksAreBoundedAndTerminated) {
  const QImage noisy = Indices(QSize(300, 200), 256, true, 7);
  std::vector<uchar> indices;
  for (int y = 0; y < noisy.height(); ++y) {
    // Copies only the visible width, leaving out any padding at the end of a row.
    indices.insert(indices.end(), noisy.constScanLine(y), noisy.constScanLine(y) + noisy.width());
  }
  const QByteArray blocks = skin::LzwSubBlocks(indices.data(), static_cast<qsizetype>(indices.size()), 8);
  qsizetype at = 0;
  int count = 0;
  while (at < blocks.size() && static_cast<uchar>(blocks[at]) != 0) {
    // A block is a length byte and that many data bytes. The cast matters because char may be
    // signed, and a length above 127 would then step backwards.
    at += 1 + static_cast<uchar>(blocks[at]);
    ++count;
  }
  EXPECT_GT(count, 100);
  // Stopping short of the last byte would mean data after the terminator; running past it would
  // mean a missing terminator or a cut block.
  EXPECT_EQ(at, blocks.size() - 1);  // exactly one zero-length block ends the data
}

TEST(GifWriter, NearestColourMapping) {
  const QList<QRgb> palette = skin::RampPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  ASSERT_EQ(palette.size(), 256);
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(0, 0, 0));
  image.setPixel(1, 0, qRgb(128, 128, 128));
  const QImage indexed = skin::ToIndexed(image, palette);
  // The ramp has 256 steps from black to white, so entry i is grey level i and both pixels have an
  // exact match.
  EXPECT_EQ(indexed.pixelIndex(0, 0), 0);
  EXPECT_EQ(indexed.pixelIndex(1, 0), 128);
}

}  // namespace
