// Pictures that declare a size far beyond what they hold: a few hundred bytes that a decoder would turn into
// gigabytes of pixels. They are made in the tests from a small real picture, never kept as files.
#pragma once

#include <cstdint>
#include <string>

namespace telvane::test {

// The JPEG with the size in its first frame header rewritten; the JPEG is returned unchanged when it has none.
inline std::string DeclareJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
  size_t pos = 2;
  while (pos + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[pos + 1]);
    const size_t length = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) | static_cast<unsigned char>(jpeg[pos + 3]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      jpeg[pos + 5] = static_cast<char>(height >> 8);
      jpeg[pos + 6] = static_cast<char>(height & 0xFF);
      jpeg[pos + 7] = static_cast<char>(width >> 8);
      jpeg[pos + 8] = static_cast<char>(width & 0xFF);
      break;
    }
    pos += 2 + length;
  }
  return jpeg;
}

// The 30000 x 30000 picture of a 634-byte file: 900 megapixels.
inline constexpr uint16_t kBombSide = 30000;

}  // namespace telvane::test
