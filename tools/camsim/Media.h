// The cameras' live streams: a short loop of real H.264 (and optionally AAC) encoded once per camera pattern and
// stream size, replayed by every connection that plays it.
//
// The picture: eight colour bars over the upper three quarters, a dark band below in which a white marker moves
// from left to right once per loop, a block in the camera's colour in the middle (kBlock* of the frame size) and
// the frame counter at the top left. Every camera has its own colour, so a test finds the camera in a picture.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace camsim {

// The block in the camera's colour, as fractions of the frame.
inline constexpr double kBlockLeft = 1.0 / 3, kBlockRight = 2.0 / 3, kBlockTop = 0.25, kBlockBottom = 0.75;
// One loop of each stream; a key frame starts every loop.
inline constexpr int kLoopMs = 2000;

// A distinct, saturated colour (0xRRGGBB) for the camera with this number.
uint32_t CameraColour(int index);

struct StreamShape {
  int width = 1280;
  int height = 720;
  int fps = 25;
  int bitRate = 2000000;
  uint32_t colour = 0x3080E0;
  bool audio = false;
  bool operator<(const StreamShape& o) const;
};
// Main stream (0) and sub stream (any other number).
StreamShape ShapeFor(int stream, uint32_t colour, bool audio);

struct MediaPacket {
  int32_t type = 0;  // 0 video, 1 audio
  int32_t key = 0;   // video: key frame
  std::string data;
};

struct MediaLoop {
  std::string header;              // the 1,360-byte stream header (StreamType and StartTime 0: the sender sets them)
  std::vector<MediaPacket> video;  // one loop, one frame per 1000 / fps ms, the first a key frame
  std::vector<MediaPacket> audio;  // one loop of audio frames, audioFrameMs apart
  int fps = 25;
  int audioFrameMs = 64;
  std::string error;  // why the loop is empty, when it is
};

// Encoded on a thread of its own at the first call for a shape and kept for the process; every caller shares the
// one encoding. LoopFor waits for it.
std::shared_future<std::shared_ptr<const MediaLoop>> LoopAsync(const StreamShape& shape);
std::shared_ptr<const MediaLoop> LoopFor(const StreamShape& shape);

}  // namespace camsim
