// Short H.264 clips encoded in the test (libavcodec with libx264), as a camera sends them: Annex B, SPS and PPS in
// front of every key frame, one access unit per frame, with the 1,360-byte stream header that opens them.
#pragma once

#include <cstdint>
#include <vector>

namespace camsdktest {

struct EncodedFrame {
  std::vector<uint8_t> data;
  bool key = false;
  int64_t timeStamp = 0;  // ms, 40 apart
};

struct ClipSpec {
  int width = 160;
  int height = 90;
  int frames = 10;
  int keyInterval = 5;
  uint32_t left = 0xFF0000;   // 0xRRGGBB of the left half
  uint32_t right = 0x0000FF;  // and of the right half
  int64_t firstStamp = 1000;
};

std::vector<EncodedFrame> EncodeClip(const ClipSpec& spec);
// A stream header for video of this size (codec H.264, 25 frames per second, no audio).
std::vector<uint8_t> StreamHeader(int width, int height);

}  // namespace camsdktest
