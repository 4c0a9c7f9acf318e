/*
 * Decodes H.264 packets into reference-counted frames, and converts frames to BGRA for drawing or
 * to packed 4:2:0 planes in a caller's memory. Packet data needs zeroed padding behind it, which
 * CopyToBuffer supplies; Open must succeed before Decode can yield pictures. FrameScaler keeps its
 * swscale context between calls with the same shape, while CopyYuv420 makes a temporary one only
 * for frames that are not already planar 4:2:0.
 */
#include "platform/camsdk/player/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <mutex>

namespace camsdk::player {
namespace {

// swscale may store whole vector blocks past the end of the last row it writes.
constexpr size_t kScalerSlack = 1024;

// libav's own messages would flood the log on a damaged stream; the player reports what it does about them.
void QuietLibav() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The full-range variants decode the same planes; swscale wants the plain format and the range apart.
AVPixelFormat PlainFormat(int format, bool* fullRange) {
  *fullRange = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    default: *fullRange = false; return static_cast<AVPixelFormat>(format);
  }
}

// Builds a scaler the caller must free, or returns null. For full-range sources it reads the
// current colour settings and writes them back with only the source range changed; otherwise
// swscale would take luma 16 as black and 235 as white and clip the shades beyond. If the settings
// cannot be read, the context is still returned with its defaults.
SwsContext* MakeContext(const AVFrame& frame, int width, int height, AVPixelFormat target) {
  bool fullRange = false;
  const AVPixelFormat source = PlainFormat(frame.format, &fullRange);
  SwsContext* context =
      sws_getContext(frame.width, frame.height, source, width, height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (context != nullptr && fullRange) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(context, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0)
      sws_setColorspaceDetails(context, inverse, 1, table, dstRange, brightness, contrast, saturation);
  }
  return context;
}

}  // namespace

void AVFrameFree::operator()(AVFrame* frame) const { av_frame_free(&frame); }

// Drops one reference; the memory is freed only when the last holder, such as a decoder still
// using the packet, lets go.
void AVBufferUnref::operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }

BufferPtr CopyToBuffer(const uint8_t* data, int size) {
  if (data == nullptr || size <= 0) return nullptr;
  BufferPtr buffer(av_buffer_alloc(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!buffer) return nullptr;
  std::memcpy(buffer->data, data, static_cast<size_t>(size));
  // libav's bit readers may read past the end of a packet, so the padding must exist and hold
  // zeros rather than leftover bytes.
  std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  return buffer;
}

// Adds a reference to a counted frame's pixels instead of copying them, so the holders share one
// picture and must not write to it.
FramePtr RefFrame(const AVFrame* frame) {
  if (frame == nullptr) return nullptr;
  FramePtr copy(av_frame_alloc());
  if (!copy || av_frame_ref(copy.get(), frame) < 0) return nullptr;
  return copy;
}

FramePtr FrameFromBgra(const uint8_t* rows, int width, int height, int stride) {
  FramePtr frame(av_frame_alloc());
  if (!frame || rows == nullptr || width <= 0 || height <= 0) return nullptr;
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  // Source and frame may have different row lengths, so rows are copied one by one: 100 pixels in
  // a 416-byte stride copy 400 bytes each. The caller keeps ownership of its rows.
  av_image_copy_plane(frame->data[0], frame->linesize[0], rows, stride, width * 4, height);
  return frame;
}

VideoDecoder::VideoDecoder() {
  QuietLibav();
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
}

VideoDecoder::~VideoDecoder() {
  avcodec_free_context(&m_context);
  av_packet_free(&m_packet);
  av_frame_free(&m_frame);
}

bool VideoDecoder::Open(const uint8_t* extra, int extraSize) {
  // The old decoder goes first, so after a failed Open there is no context and Decode answers
  // Error.
  avcodec_free_context(&m_context);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr || m_packet == nullptr || m_frame == nullptr) return false;
  m_context = avcodec_alloc_context3(codec);
  if (m_context == nullptr) return false;
  // One thread and no frame delay: a grid runs dozens of decoders, and a live picture should not wait for
  // frames behind it.
  m_context->thread_count = 1;
  m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (extra != nullptr && extraSize > 0) {
    // The context takes ownership and frees this block with libav's allocator, so it must come
    // from av_mallocz, which also zeroes the padding. It has to be set before avcodec_open2 reads
    // it.
    m_context->extradata =
        static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (m_context->extradata != nullptr) {
      std::memcpy(m_context->extradata, extra, static_cast<size_t>(extraSize));
      m_context->extradata_size = extraSize;
    }
  }
  if (avcodec_open2(m_context, codec, nullptr) < 0) {
    avcodec_free_context(&m_context);
    return false;
  }
  return true;
}

// Discards reference pictures and pending output but keeps the decoder open with its settings, so
// no new Open is needed.
void VideoDecoder::Flush() {
  if (m_context != nullptr) avcodec_flush_buffers(m_context);
}

// For callers with plain memory: pays one copy to get padding. The overload below takes an already
// padded buffer without copying.
VideoDecoder::Result VideoDecoder::Decode(const uint8_t* data, int size, FramePtr& out) {
  BufferPtr buffer = CopyToBuffer(data, size);
  if (!buffer) return Result::Error;
  return Decode(*buffer, size, out);
}

VideoDecoder::Result VideoDecoder::Decode(AVBufferRef& buffer, int size, FramePtr& out) {
  // The buffer may be larger than the packet, so the length comes separately and must leave room
  // for the padding.
  if (m_context == nullptr || size <= 0 || static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE > buffer.size)
    return Result::Error;
  av_packet_unref(m_packet);
  // The packet gets its own reference, which the decoder may go on sharing after this call; the
  // caller's reference stays untouched.
  m_packet->buf = av_buffer_ref(&buffer);
  if (m_packet->buf == nullptr) return Result::Error;
  m_packet->data = buffer.data;
  m_packet->size = size;
  const int sent = avcodec_send_packet(m_context, m_packet);
  av_packet_unref(m_packet);
  if (sent < 0) return Result::Error;
  Result result = Result::NoPicture;
  // One packet may yield no picture or several, so the decoder is drained until it asks for more
  // input. With several, out keeps the last undamaged one. Error sticks once a damaged picture is
  // seen, so out can hold a new picture although the result is Error.
  for (;;) {
    const int received = avcodec_receive_frame(m_context, m_frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) return Result::Error;
    const bool damaged = (m_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || m_frame->decode_error_flags != 0 ||
                         m_frame->width <= 0 || m_frame->height <= 0;
    if (damaged) {
      av_frame_unref(m_frame);
      result = Result::Error;
      continue;
    }
    out.reset(av_frame_alloc());
    if (!out) return Result::Error;
    // Moves the picture's buffers to out without copying and leaves m_frame empty for the next
    // round.
    av_frame_move_ref(out.get(), m_frame);
    if (result != Result::Error) result = Result::Picture;
  }
  return result;
}

FrameScaler::~FrameScaler() { sws_freeContext(m_context); }

SwsContext* FrameScaler::ContextFor(const AVFrame& frame, int width, int height) {
  const Shape shape{frame.width, frame.height, frame.format, width, height};
  // A context fits exactly one combination of source size, source format and target size; resizing
  // a window from 640x360 to 320x180 therefore rebuilds it. The scaler keeps ownership of the
  // returned context.
  if (m_context != nullptr && shape == m_shape) return m_context;
  sws_freeContext(m_context);
  m_context = MakeContext(frame, width, height, AV_PIX_FMT_BGRA);
  m_shape = m_context != nullptr ? shape : Shape{};
  return m_context;
}

const uint8_t* FrameScaler::ToBgra(const AVFrame& frame, int width, int height) {
  if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0) return nullptr;
  if (ContextFor(frame, width, height) == nullptr) return nullptr;
  // Rows are packed without gaps: 1920x1080 needs 8294400 bytes plus the slack. The returned
  // pointer lasts until the next call of this overload or the end of the scaler.
  m_rows.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + kScalerSlack);
  uint8_t* planes[4] = {m_rows.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  if (sws_scale(m_context, frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) return nullptr;
  return m_rows.data();
}

bool FrameScaler::ToBgra(const AVFrame& frame, int width, int height, uint8_t* rows, int stride) {
  // The caller's memory has no slack behind it, so only widths of whole blocks are accepted here;
  // the other overload takes any positive width.
  if (rows == nullptr || width <= 0 || height <= 0 || width % kWholeBlocks != 0 || stride < width * 4 ||
      frame.width <= 0 || frame.height <= 0)
    return false;
  if (ContextFor(frame, width, height) == nullptr) return false;
  uint8_t* planes[4] = {rows, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  return sws_scale(m_context, frame.data, frame.linesize, 0, frame.height, planes, strides) > 0;
}

// Bytes for one luma plane and two chroma planes of half the stride, with odd heights rounded up:
// stride 6 and height 5 give 30 + 2 * 9 = 48. The 64-bit arithmetic keeps large sizes from
// overflowing.
int64_t Yuv420Size(int stride, int height) {
  const int64_t chroma = static_cast<int64_t>(stride / 2) * ((height + 1) / 2);
  return static_cast<int64_t>(stride) * height + 2 * chroma;
}

// Returns the bytes used, the negated size needed when the area is null or too small, or 0 for an
// empty frame or failed conversion. A 5x5 frame offered 40 bytes answers -48, with stride already
// set to 6, so the caller can allocate and ask again.
int64_t CopyYuv420(const AVFrame& frame, uint8_t* area, int64_t capacity, int* stride) {
  if (frame.width <= 0 || frame.height <= 0) return 0;
  // Rounding up to even makes half the stride wide enough for the chroma: width 5 gives stride 6
  // and chroma rows of 3.
  const int lumaStride = (frame.width + 1) & ~1;
  const int64_t needed = Yuv420Size(lumaStride, frame.height);
  *stride = lumaStride;
  if (area == nullptr || capacity < needed) return -needed;
  const AVFrame* planar = &frame;
  FramePtr converted;
  // The full-range variant has the same plane layout, so it is copied as it stands, with its
  // sample values unchanged.
  if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P) {
    // Into a padded frame first (swscale writes past row ends), then copied out below.
    converted.reset(av_frame_alloc());
    if (!converted) return 0;
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = frame.width;
    converted->height = frame.height;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return 0;
    SwsContext* context = MakeContext(frame, frame.width, frame.height, AV_PIX_FMT_YUV420P);
    if (context == nullptr) return 0;
    const int rows =
        sws_scale(context, frame.data, frame.linesize, 0, frame.height, converted->data, converted->linesize);
    sws_freeContext(context);
    if (rows <= 0) return 0;
    planar = converted.get();
  }
  // The planes follow one another without gaps; for a 5x5 frame they start at bytes 0, 30 and 39.
  const int chromaStride = lumaStride / 2, chromaRows = (frame.height + 1) / 2;
  uint8_t* luma = area;
  uint8_t* first = luma + static_cast<int64_t>(lumaStride) * frame.height;
  uint8_t* second = first + static_cast<int64_t>(chromaStride) * chromaRows;
  av_image_copy_plane(luma, lumaStride, planar->data[0], planar->linesize[0], frame.width, frame.height);
  av_image_copy_plane(first, chromaStride, planar->data[1], planar->linesize[1], (frame.width + 1) / 2, chromaRows);
  av_image_copy_plane(second, chromaStride, planar->data[2], planar->linesize[2], (frame.width + 1) / 2, chromaRows);
  return needed;
}

}  // namespace camsdk::player
