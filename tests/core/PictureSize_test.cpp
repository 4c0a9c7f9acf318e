// Picture sizes read from headers alone, in memory and from files: the four formats, the segments a JPEG may put
// before its frame header, the bound itself, and headers that give no size.
#include "core/PictureSize.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Big-endian for JPEG and PNG, little-endian for GIF and BMP. The 16-bit forms expect values up to
// 65535, since the high byte is taken without a mask.
std::string Be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// A JPEG segment's length counts its own two bytes but not the marker, hence the 2 added to the
// payload size.
std::string Segment(unsigned char marker, const std::string& payload) {
  return std::string("\xFF") + static_cast<char>(marker) + Be16(static_cast<unsigned>(payload.size() + 2)) + payload;
}
// Height comes before width in a frame header: 640 by 480 is written as 08 01 E0 02 80. The
// strings get explicit lengths because a zero byte would otherwise end them early.
std::string Frame(unsigned char marker, unsigned width, unsigned height) {
  return Segment(marker, std::string("\x08", 1) + Be16(height) + Be16(width) + std::string("\x01\x11\x00", 3));
}
const std::string kSoi = "\xFF\xD8";
const std::string kApp0 = Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const std::string kScan = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34\xFF\xD9";

// 13 is the length of the header chunk's data: two 4-byte sizes and five further bytes. The
// checksum is written as zero, yet the valid cases expect a size, so the reader must not depend on
// it.
std::string Png(uint32_t width, uint32_t height, const char* chunk = "IHDR") {
  return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + chunk + Be32(width) + Be32(height) +
         std::string("\x08\x02\0\0\0", 5) + Be32(0);
}
std::string Gif(unsigned width, unsigned height) {
  return "GIF89a" + Le16(width) + Le16(height) + std::string(3, '\0');
}
// A negative height marks rows stored from the top down. The cast keeps its two's complement bits,
// which the reader has to turn back into a signed value before measuring.
std::string Bmp(int32_t width, int32_t height) {
  return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(static_cast<uint32_t>(width)) +
         Le32(static_cast<uint32_t>(height)) + Le16(1) + Le16(24) + std::string(24, '\0');
}
// The oldest header is 12 bytes long and holds 16-bit sizes, so the pixels start at 14 + 12 = 26
// instead of 54.
std::string OldBmp(unsigned width, unsigned height) {
  return "BM" + Le32(0) + Le32(0) + Le32(26) + Le32(12) + Le16(width) + Le16(height) + Le16(1) + Le16(24);
}

// The bound is on the pixel count: 8000 x 6250 is exactly 50,000,000 and fits, 8001 x 6250 is
// 50,006,250 and does not. The largest PNG sides multiply to more than a signed 64-bit number
// holds, so a plain product would overflow there.
TEST(PictureSize, HeadersGiveTheSizeAndTheBoundRefuses) {
  // Large enough that the frame header lies far from the start, yet within the 65535 a segment
  // length can state. Cutting the file at 3000 bytes ends inside this segment.
  const std::string exif = Segment(0xE1, "Exif" + std::string(65000, 'e'));
  // Marker C4 holds Huffman tables although it lies among the frame header markers, so a reader
  // that takes the whole C0 to CF range as frames would read a false size here.
  const std::string tables = Segment(0xDB, std::string(65, 'q')) + Segment(0xC4, std::string(30, 'h'));
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"baseline JPEG", kSoi + kApp0 + Frame(0xC0, 640, 480) + kScan, kPictureFits},
      {"progressive JPEG of 900 megapixels", kSoi + kApp0 + Frame(0xC2, 30000, 30000) + kScan, kPictureTooLarge},
      {"JPEG with metadata and tables first", kSoi + exif + tables + Frame(0xC1, 30000, 2000) + kScan,
       kPictureTooLarge},
      {"fill bytes and stray bytes before a marker",
       kSoi + std::string("\x00\x17\xFF\xFF", 4) + Frame(0xC0, 8001, 6250).substr(1), kPictureTooLarge},
      {"exactly the bound", kSoi + Frame(0xC0, 8000, 6250), kPictureFits},
      {"JPEG whose scan comes before any frame header", kSoi + kApp0 + kScan, kPictureUnreadable},
      {"JPEG cut inside its metadata", (kSoi + exif).substr(0, 3000), kPictureUnreadable},
      {"JPEG that leaves its height to later", kSoi + Frame(0xC0, 640, 0) + kScan, kPictureUnreadable},
      {"PNG", Png(1920, 1080), kPictureFits},
      {"PNG of 900 megapixels", Png(30000, 30000), kPictureTooLarge},
      {"PNG of 4 billion pixels a side", Png(0xFFFFFFFF, 0xFFFFFFFF), kPictureTooLarge},
      {"PNG without its header chunk first", Png(10, 10, "IDAT"), kPictureUnreadable},
      {"GIF", Gif(640, 480), kPictureFits},
      {"GIF of the largest screen", Gif(65535, 65535), kPictureTooLarge},
      {"BMP", Bmp(1024, 768), kPictureFits},
      {"BMP stored top-down", Bmp(7072, -7072), kPictureTooLarge},
      {"BMP with the oldest header", OldBmp(640, 480), kPictureFits},
      {"BMP of no width", Bmp(0, 100), kPictureUnreadable},
      {"another format", std::string("II*\0", 4) + std::string(20, '\0'), kPictureUnreadable},
      {"no bytes", "", kPictureUnreadable},
  };
  const fs::path file = fs::temp_directory_path() / ("picturesize_" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckPictureBytes(c.bytes.data(), c.bytes.size()), c.result);
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the next line reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(CheckPictureFile(file.wstring()), c.result) << "the same from a file";
  }
  fs::remove(file);
  EXPECT_EQ(CheckPictureFile(file.wstring()), kPictureUnreadable) << "no file";

  int64_t width = 0, height = 0;
  // The data ends right after the frame header, so the size must be found without any scan
  // following it.
  const std::string jpeg = kSoi + exif + Frame(0xC0, 4000, 3000);
  ASSERT_TRUE(ReadPictureSize(jpeg.data(), jpeg.size(), width, height));
  EXPECT_EQ(width, 4000);
  EXPECT_EQ(height, 3000);
}

}  // namespace
