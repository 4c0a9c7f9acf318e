/*
 * Encodes a two-coloured still picture into a short H.264 clip and builds the stream header that
 * goes before it. EncodeClip paints each frame, hands it to the encoder and lets Collect take out
 * whatever packets are ready, then flushes the encoder for the rest. The settings make key frames
 * and time stamps predictable from the ClipSpec.
 */
#include "tests/platform/camsdk/H264Clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>

#include "platform/camsdk/StreamRecords.h"

namespace camsdktest {
namespace {

struct Yuv {
  uint8_t y, u, v;
};

// BT.601, limited range.
Yuv ToYuv(uint32_t rgb) {
  // Integer form of the matrix, scaled by 256, with 128 added for rounding. Pure red, 0xFF0000,
  // gives y 82, u 90, v 240.
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return Yuv{static_cast<uint8_t>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8)),
             static_cast<uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8)),
             static_cast<uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8))};
}

void Collect(AVCodecContext* context, AVPacket* packet, const ClipSpec& spec, std::vector<EncodedFrame>& out) {
  // Ends when the encoder wants more input or is fully flushed; both come back as negative codes.
  while (avcodec_receive_packet(context, packet) >= 0) {
    EncodedFrame frame;
    frame.data.assign(packet->data, packet->data + packet->size);
    frame.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // pts counts frames of 1/25 s, so each is worth 40 ms: frame 3 of a clip starting at 1000 is
    // stamped 1120.
    frame.timeStamp = spec.firstStamp + packet->pts * 40;
    out.push_back(std::move(frame));
    av_packet_unref(packet);
  }
}

}  // namespace

std::vector<EncodedFrame> EncodeClip(const ClipSpec& spec) {
  std::vector<EncodedFrame> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  // An empty result tells the caller that there is no encoder.
  if (codec == nullptr) return out;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = spec.width;
  context->height = spec.height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, 25};
  context->framerate = AVRational{25, 1};
  context->gop_size = spec.keyInterval;
  // Without B-frames, packets leave in display order, so the stamps only rise.
  context->max_b_frames = 0;
  context->thread_count = 1;
  av_opt_set(context->priv_data, "preset", "ultrafast", 0);
  av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  // Repeats SPS and PPS at each key frame, and keeps scene changes from adding key frames beyond
  // the interval.
  av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = spec.width;
  frame->height = spec.height;
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  const Yuv left = ToYuv(spec.left), right = ToYuv(spec.right);
  for (int i = 0; i < spec.frames; ++i) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // one of its own before it is painted.
    av_frame_make_writable(frame);
    for (int y = 0; y < spec.height; ++y)
      for (int x = 0; x < spec.width; ++x) frame->data[0][y * frame->linesize[0] + x] = x < spec.width / 2 ? left.y : right.y;
    for (int y = 0; y < spec.height / 2; ++y)
      for (int x = 0; x < spec.width / 2; ++x) {
        // Chroma planes have half the width, so the colour edge lies at a quarter: column 40 of 80
        // for a 160-pixel picture.
        const Yuv& c = x < spec.width / 4 ? left : right;
        frame->data[1][y * frame->linesize[1] + x] = c.u;
        frame->data[2][y * frame->linesize[2] + x] = c.v;
      }
    frame->pts = i;
    avcodec_send_frame(context, frame);
    Collect(context, packet, spec, out);
  }
  // A null frame starts the flush, and the Collect after it fetches what was held back.
  avcodec_send_frame(context, nullptr);
  Collect(context, packet, spec, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return out;
}

std::vector<uint8_t> StreamHeader(int width, int height) {
  // Zeroed first, so all fields not set below, audio included, read as absent.
  _STREAM_HEADER header{};
  std::memcpy(header.Magic, IPC_STREAM_MAGIC, sizeof header.Magic);
  header.Version = 1;
  header.VideoPresent = 1;
  header.Video.Codec = IPC_CODEC_H264;
  header.Video.Width = width;
  header.Video.Height = height;
  header.Video.FrameRate = 25;
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

}  // namespace camsdktest
