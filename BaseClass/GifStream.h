// Splitting a GIF into frames: the animated picture control decodes each frame on its own, so the file is cut
// into one small GIF per frame (the file's header, logical screen descriptor and global colour table, then the
// frame's blocks, then the trailer). The walk is bounded by the data: a block that would run past the end ends
// it, and whatever was complete before still counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Delay of a frame that has no graphic control extension.
constexpr uint32_t kGifNoDelay = 0xFFFFFFFFu;

// One frame as the walk found it: where its blocks lie in the data and what its descriptor says.
struct GIF_FRAME_SPAN {
  size_t begin = 0;  // the graphic control extension, or the image when there is none
  size_t end = 0;    // one past the last byte of the image
  int width = 0, height = 0, left = 0, top = 0;
  uint32_t delay = kGifNoDelay;  // hundredths of a second
  int disposal = 0;              // 2 restore to background, 3 restore to previous
  bool transparent = false;      // the graphic control extension names a transparent colour index
};

struct GIF_LAYOUT {
  int width = 0, height = 0;   // logical screen
  int globalTableBytes = 0;    // 0 without a global colour table
  uint32_t background = 0xFFFFFF;  // COLORREF of the background index in the global table (white without one)
  size_t headerBytes = 0;      // 13 + globalTableBytes: what every frame GIF starts with
  std::vector<GIF_FRAME_SPAN> frames;
};

// True when the data starts with "GIF87a" or "GIF89a".
bool IsGifData(const uint8_t* data, size_t size);
// Reads the screen descriptor and walks the blocks; false when the data is no GIF or too short for its header.
bool ParseGifLayout(const uint8_t* data, size_t size, GIF_LAYOUT* layout);
// The small GIF of one frame: header bytes, the frame's blocks, trailer 0x3B.
std::string BuildFrameGif(const uint8_t* data, const GIF_LAYOUT& layout, const GIF_FRAME_SPAN& frame);
