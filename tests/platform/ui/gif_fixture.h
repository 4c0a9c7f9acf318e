// Hand-made GIF files for the picture tests (Qt reads GIFs but cannot write them). Four-colour global table;
// each frame may carry a graphic control extension (delay, disposal, transparent index).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

struct GifFrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> pixels;  // colour indices 0..3, row by row; one index repeated when it has one entry
  int delay = -1;               // hundredths of a second; < 0: no graphic control extension
  int disposal = 0;
  int transparent = -1;         // transparent colour index, < 0 for none
};

namespace gifdetail {

inline void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// LZW with a two-bit minimum code size, sending a clear code before every second pixel so that the code width
// stays at three bits: the simplest stream every decoder accepts.
inline std::string LzwIndices(const std::vector<uint8_t>& indices) {
  std::string data;
  uint32_t bits = 0;
  int nbits = 0;
  auto putCode = [&](uint32_t code) {
    bits |= code << nbits;
    nbits += 3;
    while (nbits >= 8) {
      data += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      nbits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) putCode(4);  // clear
    putCode(indices[i] & 3u);
  }
  putCode(5);  // end of information
  if (nbits > 0) data += static_cast<char>(bits & 0xFF);
  std::string blocks;
  blocks += static_cast<char>(2);  // minimum code size
  for (size_t i = 0; i < data.size(); i += 255) {
    const std::string chunk = data.substr(i, 255);
    blocks += static_cast<char>(chunk.size());
    blocks += chunk;
  }
  blocks += static_cast<char>(0);
  return blocks;
}

}  // namespace gifdetail

// palette: four 0xRRGGBB colours.
inline std::string MakeGif(int width, int height, const uint32_t (&palette)[4], const std::vector<GifFrameSpec>& frames,
                           int backgroundIndex = 0) {
  std::string out = "GIF89a";
  gifdetail::Put16(out, width);
  gifdetail::Put16(out, height);
  out += static_cast<char>(0x80 | 0x10 | 0x01);  // global table of 4 entries
  out += static_cast<char>(backgroundIndex);
  out += static_cast<char>(0);
  for (uint32_t c : palette) {
    out += static_cast<char>((c >> 16) & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
    out += static_cast<char>(c & 0xFF);
  }
  for (const GifFrameSpec& f : frames) {
    if (f.delay >= 0) {
      out += "\x21\xF9\x04";
      out += static_cast<char>(((f.disposal & 7) << 2) | (f.transparent >= 0 ? 1 : 0));
      gifdetail::Put16(out, f.delay);
      out += static_cast<char>(f.transparent >= 0 ? f.transparent : 0);
      out += static_cast<char>(0);
    }
    out += static_cast<char>(0x2C);
    gifdetail::Put16(out, f.left);
    gifdetail::Put16(out, f.top);
    gifdetail::Put16(out, f.width);
    gifdetail::Put16(out, f.height);
    out += static_cast<char>(0);
    std::vector<uint8_t> indices = f.pixels;
    if (indices.size() == 1) indices.assign(static_cast<size_t>(f.width * f.height), f.pixels[0]);
    out += gifdetail::LzwIndices(indices);
  }
  out += static_cast<char>(0x3B);
  return out;
}

}  // namespace uitest
