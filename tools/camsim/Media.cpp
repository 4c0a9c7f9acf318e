/*
 * Produces the looped test stream: it draws the frames of a synthetic picture, encodes them as
 * H.264 and a sine tone as AAC, and packs the header that describes both. LoopAsync looks a shape
 * up in a process-wide map under a mutex and starts one encoding thread for each new shape. On
 * that thread Encode runs EncodeVideo first, because it writes the header that EncodeAudio reads
 * back and extends. Sound is optional: if its encoding fails, the loop keeps the picture alone.
 */
#include "tools/camsim/Media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/camsdk/StreamRecords.h"

namespace camsim {
namespace {

constexpr int kAudioRate = 16000;
constexpr int kToneHz = 1000;

struct Yuv {
  uint8_t y, u, v;
};

// BT.601 conversion in limited range. The luma weights add up to 219 and each chroma row to 0, so
// white becomes 16 + 219 = 235 with both chroma values at 128.
Yuv ToYuv(uint32_t rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return {uint8_t(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
          uint8_t(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
          uint8_t(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

class Canvas {
 public:
  explicit Canvas(AVFrame* f) : f_(f) {}
  // Fills [x0, x1) x [y0, y1), clipped; chroma by the even-aligned 2x2 cells inside.
  void Fill(int x0, int y0, int x1, int y1, Yuv c) {
    // A rectangle wholly outside the frame ends up with x1 below x0 or y1 below y0. The loops then
    // do nothing, and the max in memset turns a negative width into 0 instead of a huge size_t.
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(f_->width, x1), y1 = std::min(f_->height, y1);
    for (int y = y0; y < y1; ++y)
      std::memset(f_->data[0] + y * f_->linesize[0] + x0, c.y, size_t(std::max(0, x1 - x0)));
    // Chroma has half the resolution, so starts round up and ends round down: rows 3 to 9 (end
    // excluded) fill chroma rows 2 and 3, which are picture rows 4 to 7. Cells only partly covered
    // keep their old colour.
    for (int y = (y0 + 1) / 2; y < y1 / 2; ++y) {
      const int cx0 = (x0 + 1) / 2, cx1 = x1 / 2;
      if (cx1 <= cx0) continue;
      std::memset(f_->data[1] + y * f_->linesize[1] + cx0, c.u, size_t(cx1 - cx0));
      std::memset(f_->data[2] + y * f_->linesize[2] + cx0, c.v, size_t(cx1 - cx0));
    }
  }

 private:
  AVFrame* f_;
};

// 3 x 5 digits, one bit per cell, rows from the top.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void DrawCounter(Canvas& canvas, int x, int y, int cell, int value) {
  const Yuv black = ToYuv(0x000000), white = ToYuv(0xFFFFFF);
  // 17 cells wide: one of margin, then four digits of three cells, each followed by a gap. Seven
  // high: five rows with a margin above and below.
  canvas.Fill(x, y, x + cell * 17, y + cell * 7, white);
  for (int d = 0; d < 4; ++d) {
    // Digits from the left with leading zeros: for 49, d = 2 gives 49 / 10 % 10 = 4 and d = 3
    // gives 9. From 10000 on the upper digits are cut off.
    const int digit = (value / int(std::pow(10, 3 - d))) % 10;
    // Bit 14 is the top left cell, and the bits run left to right, then down: row 1, column 2
    // tests bit 14 - 3 - 2 = 9.
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (kDigits[digit] & (1 << (14 - row * 3 - col)))
          canvas.Fill(x + cell * (1 + d * 4 + col), y + cell * (1 + row), x + cell * (2 + d * 4 + col),
                      y + cell * (2 + row), black);
  }
}

void DrawPattern(AVFrame* f, const StreamShape& shape, int frame, int frames) {
  static const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  Canvas canvas(f);
  const int w = shape.width, h = shape.height, band = h * 3 / 4;
  // Both edges are computed from i, so rounding leaves no gaps between bars and the last one ends
  // exactly at w.
  for (int i = 0; i < 8; ++i) canvas.Fill(w * i / 8, 0, w * (i + 1) / 8, band, ToYuv(kBars[i]));
  // Sensor noise over the bars gives the frames the sizes of a real scene; the camera's block stays clean.
  uint32_t seed = 0x9E3779B9u * uint32_t(frame + 1);
  for (int y = 0; y < band; ++y) {
    uint8_t* row = f->data[0] + y * f->linesize[0];
    for (int x = 0; x < w; ++x) {
      // The seed starts from the frame number alone, so the noise differs between frames but is
      // the same on every run. The top three bits give 0 to 7, an offset of -3 to 4, and the clamp
      // keeps luma in its limited range.
      seed = seed * 1664525u + 1013904223u;
      row[x] = uint8_t(std::clamp(int(row[x]) + int(seed >> 29) - 3, 16, 235));
    }
  }
  // What is drawn from here on has to follow the noise, which would otherwise speckle the block
  // and the counter.
  canvas.Fill(0, band, w, h, ToYuv(0x282828));
  canvas.Fill(int(w * kBlockLeft), int(h * kBlockTop), int(w * kBlockRight), int(h * kBlockBottom),
              ToYuv(shape.colour));
  const int marker = h / 12;
  // Scaled so that the marker stays inside the picture: at 1280 x 720 with 50 frames it is 60 wide
  // and moves 24.4 pixels a frame, reaching x = 1195 in the last one.
  const int mx = (w - marker) * frame / std::max(1, frames);
  canvas.Fill(mx, band + (h - band - marker) / 2, mx + marker, band + (h - band + marker) / 2, ToYuv(0xFFFFFF));
  DrawCounter(canvas, w / 50, h / 30, std::max(2, h / 90), frame);
}

// Annex B NAL units of types 7 and 8 (SPS, PPS) of a packet, each behind a 4-byte start code.
std::string ParameterSets(const uint8_t* data, size_t size) {
  std::string out;
  size_t i = 0;
  // Matches a four-byte code at its first zero, so that zero is not taken for the tail of the unit
  // before it.
  auto startAt = [&](size_t k) {
    return k + 3 <= size && data[k] == 0 && data[k + 1] == 0 &&
           (data[k + 2] == 1 || (k + 4 <= size && data[k + 2] == 0 && data[k + 3] == 1));
  };
  while (i < size && !startAt(i)) ++i;
  while (i < size) {
    // The scan stops only at a start code or at size, so i + 2 is in range here.
    const size_t codeLength = data[i + 2] == 1 ? 3 : 4;
    const size_t begin = i + codeLength;
    size_t end = begin;
    while (end < size && !startAt(end)) ++end;
    if (begin < size) {
      const int type = data[begin] & 0x1F;
      if (type == 7 || type == 8) {
        // The length is passed because the literal starts with zero bytes, at which a plain append
        // would stop.
        out.append("\0\0\0\1", 4);
        out.append(reinterpret_cast<const char*>(data + begin), end - begin);
      }
    }
    i = end;
  }
  return out;
}

// Writes the seven-byte form without a checksum. The 13-bit length includes the header and is
// spread over bytes 3 to 5: a payload of 200 gives 207, stored as 0, 25 and 7. The profile is
// stored less one, so AAC-LC, 2, goes in as 1.
std::string AdtsHeader(size_t payload, int profile, int rateIndex, int channels) {
  const size_t length = payload + 7;
  std::string h(7, '\0');
  h[0] = char(0xFF);
  h[1] = char(0xF1);
  h[2] = char(((profile - 1) << 6) | (rateIndex << 2) | (channels >> 2));
  h[3] = char(((channels & 3) << 6) | (length >> 11));
  h[4] = char((length >> 3) & 0xFF);
  h[5] = char(((length & 7) << 5) | 0x1F);
  h[6] = char(0xFC);
  return h;
}

// Owns the FFmpeg objects so that every early return frees them. The free functions accept null,
// so a context that is only partly set up can be destroyed too.
struct CodecContext {
  AVCodecContext* c = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~CodecContext() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
  }
};

bool EncodeVideo(const StreamShape& shape, MediaLoop* loop) {
  static std::once_flag quiet;
  // The log level is global to the process and several shapes may be encoding at once, so it is
  // set a single time.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) {
    loop->error = "no H.264 encoder";
    return false;
  }
  CodecContext e;
  e.c = avcodec_alloc_context3(codec);
  const int frames = shape.fps * kLoopMs / 1000;
  e.c->width = shape.width;
  e.c->height = shape.height;
  e.c->time_base = AVRational{1, shape.fps};
  e.c->framerate = AVRational{shape.fps, 1};
  e.c->pix_fmt = AV_PIX_FMT_YUV420P;
  // The key frame interval spans the whole loop, 50 frames at 25 fps. Leaving out B-frames keeps
  // the packets in display order, so they can be replayed one after another.
  e.c->gop_size = frames;
  e.c->keyint_min = frames;
  e.c->max_b_frames = 0;
  e.c->bit_rate = shape.bitRate;
  e.c->thread_count = 1;
  av_opt_set(e.c->priv_data, "preset", "ultrafast", 0);
  av_opt_set(e.c->priv_data, "tune", "zerolatency", 0);
  // Repeated headers put SPS and PPS into the key frame's packet, where ParameterSets looks for
  // them below. Without scenecut=0, x264 could insert further key frames.
  av_opt_set(e.c->priv_data, "x264-params", "scenecut=0:repeat-headers=1", 0);
  if (avcodec_open2(e.c, codec, nullptr) < 0) {
    loop->error = "the H.264 encoder does not open";
    return false;
  }
  e.frame = av_frame_alloc();
  e.frame->format = e.c->pix_fmt;
  e.frame->width = shape.width;
  e.frame->height = shape.height;
  e.packet = av_packet_alloc();
  if (av_frame_get_buffer(e.frame, 0) < 0) return false;
  auto drain = [&]() {
    while (avcodec_receive_packet(e.c, e.packet) == 0) {
      MediaPacket p;
      p.type = IPC_STREAM_DATA_VIDEO;
      p.key = (e.packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
      p.data.assign(reinterpret_cast<const char*>(e.packet->data), size_t(e.packet->size));
      loop->video.push_back(std::move(p));
      av_packet_unref(e.packet);
    }
  };
  for (int i = 0; i < frames; ++i) {
    // The encoder may still hold a reference to the last frame's buffer; drawing into it unchecked
    // could alter a picture not yet encoded.
    if (av_frame_make_writable(e.frame) < 0) return false;
    DrawPattern(e.frame, shape, i, frames);
    e.frame->pts = i;
    if (avcodec_send_frame(e.c, e.frame) < 0) return false;
    drain();
  }
  // A null frame starts the flush, and the drain after it collects packets the encoder still
  // holds.
  avcodec_send_frame(e.c, nullptr);
  drain();
  // Decoding can only start at a key frame, and the parameter sets are read from this packet, so
  // the loop must begin with one.
  if (loop->video.empty() || !loop->video.front().key) {
    loop->error = "the encoder gave no key frame";
    return false;
  }
  const std::string& first = loop->video.front().data;
  const std::string sets = ParameterSets(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  _STREAM_HEADER h{};
  std::memcpy(h.Magic, IPC_STREAM_MAGIC, 4);
  h.Version = 1;
  h.VideoPresent = 1;
  h.Video.Codec = IPC_CODEC_H264;
  h.Video.ExtraSize = LONG(std::min(sets.size(), size_t(IPC_VIDEO_EXTRA_MAX)));
  std::memcpy(h.Video.Extra, sets.data(), size_t(h.Video.ExtraSize));
  h.Video.Width = shape.width;
  h.Video.Height = shape.height;
  h.Video.BitRate = shape.bitRate;
  h.Video.FrameRate = shape.fps;
  h.Video.KeyInterval = frames;
  // With the SPS first, bytes 0 to 3 are the start code, byte 4 the NAL header and byte 5 the
  // profile.
  h.Video.Profile = sets.size() > 5 ? uint8_t(sets[5]) : 0;
  loop->header.assign(reinterpret_cast<const char*>(&h), sizeof h);
  loop->fps = shape.fps;
  return true;
}

bool EncodeAudio(MediaLoop* loop) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  CodecContext e;
  e.c = avcodec_alloc_context3(codec);
  e.c->sample_rate = kAudioRate;
  e.c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e.c->bit_rate = 32000;
  // Makes the encoder put its AAC configuration into extradata, which is copied into the stream
  // header below.
  e.c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_channel_layout_default(&e.c->ch_layout, 1);
  if (avcodec_open2(e.c, codec, nullptr) < 0) return false;
  e.frame = av_frame_alloc();
  e.frame->format = e.c->sample_fmt;
  e.frame->nb_samples = e.c->frame_size;
  e.frame->sample_rate = kAudioRate;
  av_channel_layout_copy(&e.frame->ch_layout, &e.c->ch_layout);
  if (av_frame_get_buffer(e.frame, 0) < 0) return false;
  e.packet = av_packet_alloc();
  constexpr int kRateIndex = 8;  // 16 kHz in the ADTS table
  auto drain = [&]() {
    while (avcodec_receive_packet(e.c, e.packet) == 0) {
      MediaPacket p;
      p.type = IPC_STREAM_DATA_AUDIO;
      p.key = 1;
      p.data = AdtsHeader(size_t(e.packet->size), 2, kRateIndex, 1);
      p.data.append(reinterpret_cast<const char*>(e.packet->data), size_t(e.packet->size));
      loop->audio.push_back(std::move(p));
      av_packet_unref(e.packet);
    }
  };
  // Rounds down to whole frames: with 1,024 samples a frame, 32,000 / 1,024 gives 31 frames, or
  // 1,984 ms. The frame size is known only once the encoder is open.
  const int frames = kLoopMs * kAudioRate / 1000 / e.c->frame_size;
  long long sample = 0;
  for (int i = 0; i < frames; ++i) {
    if (av_frame_make_writable(e.frame) < 0) return false;
    auto* out = reinterpret_cast<float*>(e.frame->data[0]);
    // The sample counter runs on across frames, so the sine has no jump where two frames meet.
    for (int k = 0; k < e.c->frame_size; ++k, ++sample)
      out[k] = 0.25f * float(std::sin(2 * M_PI * kToneHz * double(sample) / kAudioRate));
    // The counter has already moved past this frame, so its size is taken off to get the time of
    // its first sample.
    e.frame->pts = sample - e.c->frame_size;
    if (avcodec_send_frame(e.c, e.frame) < 0) return false;
    drain();
  }
  avcodec_send_frame(e.c, nullptr);
  drain();
  if (loop->audio.empty()) return false;
  loop->audioFrameMs = e.c->frame_size * 1000 / kAudioRate;
  // Extends the header EncodeVideo wrote. It is stored back as the last step, so after an earlier
  // failure it still says that there is no audio.
  _STREAM_HEADER h;
  std::memcpy(&h, loop->header.data(), sizeof h);
  h.AudioPresent = 1;
  h.Audio.Codec = IPC_CODEC_AAC;
  h.Audio.SampleRate = kAudioRate;
  h.Audio.Channels = 1;
  h.Audio.BitsPerSample = 16;
  h.Audio.BitRate = 32000;
  h.Audio.ExtraSize = LONG(std::min(e.c->extradata_size, int(IPC_AUDIO_EXTRA_MAX)));
  if (h.Audio.ExtraSize > 0) std::memcpy(h.Audio.Extra, e.c->extradata, size_t(h.Audio.ExtraSize));
  loop->header.assign(reinterpret_cast<const char*>(&h), sizeof h);
  return true;
}

std::shared_ptr<const MediaLoop> Encode(const StreamShape& shape) {
  auto loop = std::make_shared<MediaLoop>();
  if (EncodeVideo(shape, loop.get()) && shape.audio && !EncodeAudio(loop.get())) loop->audio.clear();
  // Gives a reason to failures that set none, such as a frame buffer that could not be allocated.
  if (loop->video.empty() && loop->error.empty()) loop->error = "the H.264 encoder failed";
  return loop;
}

}  // namespace

// Splits the colour wheel into six sectors and maps each channel to 40 to 240. Index 1 has the hue
// 137.508 / 60 = 2.29, so green is full, blue is 0.29 and the channels are 40, 240 and 98.
uint32_t CameraColour(int index) {
  // Hues a golden angle apart; full saturation, bright.
  const double hue = std::fmod(index * 137.508, 360.0) / 60.0;
  const double x = 1 - std::fabs(std::fmod(hue, 2.0) - 1);
  double r = 0, g = 0, b = 0;
  switch (int(hue)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
  }
  auto channel = [](double v) { return uint32_t(std::lround(40 + v * 200)); };
  return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Orders the keys of the map in LoopAsync. A field that affects the encoding but is missing here
// would let two different shapes share one loop.
bool StreamShape::operator<(const StreamShape& o) const {
  return std::tie(width, height, fps, bitRate, colour, audio) <
         std::tie(o.width, o.height, o.fps, o.bitRate, o.colour, o.audio);
}

StreamShape ShapeFor(int stream, uint32_t colour, bool audio) {
  StreamShape s;
  if (stream != 0) {
    s.width = 640;
    s.height = 360;
    s.fps = 15;
    s.bitRate = 512000;
  }
  s.colour = colour;
  s.audio = audio;
  return s;
}

std::shared_future<std::shared_ptr<const MediaLoop>> LoopAsync(const StreamShape& shape) {
  using Future = std::shared_future<std::shared_ptr<const MediaLoop>>;
  static std::mutex mutex;
  static auto* loops = new std::map<StreamShape, Future>;  // never destroyed: an encoding may outlive main
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loops->find(shape);
  if (it != loops->end()) return it->second;
  auto promise = std::make_shared<std::promise<std::shared_ptr<const MediaLoop>>>();
  Future future = promise->get_future().share();
  // Entered before the thread starts and under the lock, so a second caller with the same shape
  // gets this future instead of encoding again. A failed encoding stays in the map as well, and
  // later callers get its error.
  loops->emplace(shape, future);
  // The thread shares ownership of the promise, which therefore outlives this call. Encoding runs
  // without the lock, so other shapes are not held up.
  std::thread([promise, shape] { promise->set_value(Encode(shape)); }).detach();
  return future;
}

std::shared_ptr<const MediaLoop> LoopFor(const StreamShape& shape) { return LoopAsync(shape).get(); }

}  // namespace camsim
