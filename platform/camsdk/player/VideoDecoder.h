// H.264 decoding for one player stream, and the frame conversions the player needs: a decoded frame scaled to
// 32-bit BGRA rows for drawing and snapshots, and copied out as YUV 4:2:0 planes.
//
// Ownership: one VideoDecoder and one FrameScaler belong to one player thread; nothing here is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camsdk::player {

struct AVFrameFree {
  void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;

struct AVBufferUnref {
  void operator()(AVBufferRef* buffer) const;
};
using BufferPtr = std::unique_ptr<AVBufferRef, AVBufferUnref>;
// A copy of the bytes with the zeroed padding decoders read past the end; null when out of memory.
BufferPtr CopyToBuffer(const uint8_t* data, int size);

// A new frame holding a reference to `frame`'s pictures (no pixel copy).
FramePtr RefFrame(const AVFrame* frame);
// A BGRA frame with a copy of the given rows (pictures shown from files).
FramePtr FrameFromBgra(const uint8_t* rows, int width, int height, int stride);

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // (Re)opens the decoder; `extra` is the stream's SPS and PPS in Annex B form (may be empty). False when no
  // decoder could be opened.
  bool Open(const uint8_t* extra, int extraSize);
  void Flush();

  enum class Result { Picture, NoPicture, Error };
  // Decodes one access unit (Annex B). Picture: `out` holds the newest clean picture it produced. Error: the data
  // did not decode, or the picture is damaged; the caller waits for the next key frame.
  Result Decode(const uint8_t* data, int size, FramePtr& out);
  // The same for bytes already in a padded buffer (CopyToBuffer): the decoder takes a reference, no copy.
  Result Decode(AVBufferRef& buffer, int size, FramePtr& out);

 private:
  AVCodecContext* m_context = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
};

// Scales frames of any size and format to BGRA rows; keeps its context and buffer between calls of one size.
// The context is kept by the sizes and formats it was made for, not by libswscale's own cache: that one makes a
// new context on every call for an output width that is odd (it adds a flag of its own to the context, which then
// never matches the caller's flags again), and building one costs more than scaling a pane's frame.
class FrameScaler {
 public:
  FrameScaler() = default;
  ~FrameScaler();
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;

  // Top-down BGRA rows of width x height (stride width x 4), or null when the frame cannot be converted.
  const uint8_t* ToBgra(const AVFrame& frame, int width, int height);
  // The same into the caller's rows (the first pixel at `rows`, `stride` bytes apart); false when the frame cannot
  // be converted. Only for a width of kWholeBlocks pixels' multiples: swscale stores whole vector blocks, and a
  // row of such a width ends where a block ends, so nothing past the rows is touched.
  static constexpr int kWholeBlocks = 16;
  bool ToBgra(const AVFrame& frame, int width, int height, uint8_t* rows, int stride);

 private:
  // The context for this frame's size and format at width x height; made anew only when one of them changed.
  SwsContext* ContextFor(const AVFrame& frame, int width, int height);

  struct Shape {
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, width = 0, height = 0;
    bool operator==(const Shape&) const = default;
  };
  SwsContext* m_context = nullptr;
  Shape m_shape;  // what m_context was made for
  std::vector<uint8_t> m_rows;
};

// Bytes needed for a frame as YUV 4:2:0 planes with luma stride `stride` (even): luma, then the two chroma
// planes of stride / 2, each of (height + 1) / 2 rows.
int64_t Yuv420Size(int stride, int height);
// Copies the frame as YUV 4:2:0 planes (luma stride = width rounded up to even) into `area` of `capacity` bytes.
// Returns the bytes written, 0 when the frame cannot be converted, or -(bytes needed) when the area is too small.
int64_t CopyYuv420(const AVFrame& frame, uint8_t* area, int64_t capacity, int* stride);

}  // namespace camsdk::player
