/*
 * Turns the frames of one live stream into an .mp4 file through libavformat and an output context
 * that writes to a plain file descriptor. Open only checks the stream header and creates the file;
 * the first key frame given to WriteVideo runs Start, which sets up the tracks and writes the
 * container header. From then on video and audio both pass through Write, which stamps, orders and
 * flushes them. An error on that path ends in Fail, whose flag turns later writes away, and Close
 * writes the trailer only while that flag is clear.
 */
#include "platform/camsdk/Mp4Writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"

namespace camsdk {
namespace {

constexpr int kIoBufferSize = 256 * 1024;
constexpr AVRational kMilliseconds{1, 1000};
constexpr int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Shared by all writers and read again for each buffer, so a change also reaches files that are
// already open.
std::atomic<RecordWriteFn> g_write{nullptr};

ssize_t DefaultWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

// libavformat's output callback; opaque is the address of fd_. It loops over short writes itself,
// because libavformat does not send the rest again after a partial count.
int WritePacket(void* opaque, uint8_t* buffer, int size) {
  const int fd = *static_cast<int*>(opaque);
  RecordWriteFn write = g_write.load();
  if (write == nullptr) write = &DefaultWrite;
  int done = 0;
  while (done < size) {
    const ssize_t n = write(fd, buffer + done, size_t(size - done));
    if (n > 0) {
      done += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 or fails without setting errno becomes EIO, so a sink that takes
    // nothing cannot keep the loop spinning.
    return n < 0 && errno != 0 ? AVERROR(errno) : AVERROR(EIO);
  }
  return size;
}

bool IsStartCode(const BYTE* p, size_t left) {
  return (left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) || (left >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1);
}

// The SPS and PPS units in front of a key frame (Annex B, with their start codes); empty when there are none.
std::vector<BYTE> ParameterSets(const BYTE* data, size_t size) {
  std::vector<BYTE> out;
  size_t i = 0;
  while (i < size) {
    if (!IsStartCode(data + i, size - i)) {
      ++i;
      continue;
    }
    const size_t start = i;
    // In 00 00 01 the third byte is 1 and the unit begins 3 bytes on; in 00 00 00 01 it is 0 and
    // the unit begins 4 bytes on.
    i += data[i + 2] == 1 ? 3 : 4;
    if (i >= size) break;
    // The low five bits hold the H.264 unit type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS), 0x65
    // gives 5 (a slice of a key picture).
    const int type = data[i] & 0x1F;
    size_t end = i;
    while (end < size && !IsStartCode(data + end, size - end)) ++end;
    if (type == 7 || type == 8) out.insert(out.end(), data + start, data + end);
    if (type >= 1 && type <= 5) break;  // the picture itself: no parameter set follows
    i = end;
  }
  return out;
}

// The memory must come from libavutil's allocator, since libavformat frees it along with the
// stream, and needs the zeroed padding because bitstream readers may read past the end.
bool SetExtra(AVCodecParameters* par, const BYTE* data, size_t size) {
  if (size == 0) return true;
  par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata == nullptr) return false;
  std::memcpy(par->extradata, data, size);
  par->extradata_size = int(size);
  return true;
}

// The AudioSpecificConfig of AAC LC at this rate and channel count, for headers that bring none.
std::vector<BYTE> AacConfig(int sampleRate, int channels) {
  // 8 is the place of 16000 in kSampleRates and stands in for a rate the table does not hold.
  int index = 8;
  for (int i = 0; i < int(std::size(kSampleRates)); ++i)
    if (kSampleRates[i] == sampleRate) index = i;
  // Five bits of object type (2 is LC), four of rate index, four of channels. 8000 Hz mono has
  // index 11: 0x1000 | 0x580 | 0x08 = 0x1588, so the bytes are 15 88.
  const unsigned value = (2u << 11) | (unsigned(index) << 7) | (unsigned(channels & 0xF) << 3);
  return {BYTE(value >> 8), BYTE(value & 0xFF)};
}

// Bytes of the ADTS header in front of an AAC frame (0 when the frame carries none).
size_t AdtsHeaderSize(const BYTE* data, size_t size) {
  // The mask keeps the sync bits and the two layer bits, which are 0 in ADTS, and ignores the
  // version and checksum bits. A second byte of F1 means 7 bytes; F0 means 9, with the checksum.
  if (size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) return 0;
  return (data[1] & 1) ? 7 : 9;
}

}  // namespace

void SetRecordWriteFunction(RecordWriteFn fn) { g_write.store(fn); }

Mp4Writer::~Mp4Writer() { Close(); }

int Mp4Writer::Open(const std::string& nativePath, const _STREAM_HEADER& header, bool replace) {
  if (header.Video.Codec != IPC_CODEC_H264 || header.Video.Width <= 0 || header.Video.Height <= 0)
    return IPC_ERR_INVALID_ARGUMENT;
  fd_ = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
  if (fd_ < 0) {
    openError_ = errno;
    // The caller of a non-replacing open picks another name or makes the folder; it reports what stays failed.
    if (replace) Log(1, "recording file %s cannot be created: %s", nativePath.c_str(), std::strerror(openError_));
    return IPC_ERR_OPEN_FILE;
  }
  openError_ = 0;
  path_ = nativePath;
  header_ = header;
  return IPC_OK;
}

int Mp4Writer::Start(const BYTE* keyFrame, size_t size) {
  if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || format_ == nullptr) return Fail();
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  io_ = buffer ? avio_alloc_context(buffer, kIoBufferSize, 1, &fd_, nullptr, &WritePacket, nullptr) : nullptr;
  if (io_ == nullptr) {
    av_free(buffer);
    return Fail();
  }
  io_->seekable = 0;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  const _IPC_VIDEO_HEADER& v = header_.Video;
  AVStream* video = avformat_new_stream(format_, nullptr);
  if (video == nullptr) return Fail();
  video->time_base = kMilliseconds;
  video->avg_frame_rate = AVRational{v.FrameRate > 0 ? v.FrameRate : 25, 1};
  AVCodecParameters* vp = video->codecpar;
  vp->codec_type = AVMEDIA_TYPE_VIDEO;
  vp->codec_id = AV_CODEC_ID_H264;
  vp->width = v.Width;
  vp->height = v.Height;
  const size_t extra = size_t(std::clamp<LONG>(v.ExtraSize, 0, IPC_VIDEO_EXTRA_MAX));
  const std::vector<BYTE> sets = extra > 0 ? std::vector<BYTE>(v.Extra, v.Extra + extra) : ParameterSets(keyFrame, size);
  if (!SetExtra(vp, sets.data(), sets.size())) return Fail();

  const _IPC_AUDIO_HEADER& a = header_.Audio;
  if (header_.AudioPresent != 0 && a.Codec == IPC_CODEC_AAC && a.SampleRate > 0 && a.Channels > 0) {
    AVStream* audio = avformat_new_stream(format_, nullptr);
    if (audio == nullptr) return Fail();
    audio->time_base = kMilliseconds;
    AVCodecParameters* ap = audio->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = AV_CODEC_ID_AAC;
    ap->sample_rate = a.SampleRate;
    av_channel_layout_default(&ap->ch_layout, a.Channels);
    ap->frame_size = 1024;
    const size_t aextra = size_t(std::clamp<LONG>(a.ExtraSize, 0, IPC_AUDIO_EXTRA_MAX));
    const std::vector<BYTE> config =
        aextra > 0 ? std::vector<BYTE>(a.Extra, a.Extra + aextra) : AacConfig(a.SampleRate, a.Channels);
    if (!SetExtra(ap, config.data(), config.size())) return Fail();
    audioIndex_ = audio->index;
  }

  AVDictionary* options = nullptr;
  // empty_moov puts a header without samples first and frag_keyframe starts a fragment at each
  // video key frame, so nothing already written needs patching. With seekable at 0 a plain .mp4
  // could not be written.
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  const int r = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (r < 0 || io_->error < 0) return Fail();
  started_ = true;
  return IPC_OK;
}

int Mp4Writer::WriteVideo(const BYTE* data, size_t size, bool keyFrame, int64_t stampMs) {
  if (failed_ || closed_ || fd_ < 0) return IPC_ERR_RECORD_STOP;
  if (data == nullptr || size == 0) return IPC_OK;
  if (!started_) {
    if (!keyFrame) return IPC_OK;
    firstStamp_ = stampMs;
    if (Start(data, size) != IPC_OK) return IPC_ERR_RECORD_STOP;
  }
  lastVideoStamp_ = stampMs;
  return Write(0, data, size, stampMs, keyFrame);
}

int Mp4Writer::WriteAudio(const BYTE* data, size_t size, int64_t stampMs) {
  if (failed_ || closed_ || fd_ < 0) return IPC_ERR_RECORD_STOP;
  if (!started_ || audioIndex_ < 0 || data == nullptr || stampMs < firstStamp_) return IPC_OK;
  const size_t skip = AdtsHeaderSize(data, size);
  if (size <= skip) return IPC_OK;
  return Write(audioIndex_, data + skip, size - skip, stampMs, true);
}

int Mp4Writer::Write(int streamIndex, const BYTE* data, size_t size, int64_t stampMs, bool keyFrame) {
  AVStream* st = format_->streams[streamIndex];
  // avformat_write_header may have replaced the millisecond time base, so the stamp is converted
  // to whatever the track uses now.
  int64_t ts = av_rescale_q(stampMs - firstStamp_, kMilliseconds, st->time_base);
  // Stamps must rise strictly within a track: after a last value of 40, incoming values of 40 and
  // 35 are written as 41 and 42.
  if (ts <= lastDts_[streamIndex]) ts = lastDts_[streamIndex] + 1;
  lastDts_[streamIndex] = ts;
  if (packet_ == nullptr && (packet_ = av_packet_alloc()) == nullptr) return Fail();
  AVPacket* packet = packet_;
  // The packet borrows the caller's bytes without a reference count, so av_packet_unref below
  // resets its fields and leaves the frame alone.
  packet->data = const_cast<BYTE*>(data);
  packet->size = int(size);
  packet->stream_index = streamIndex;
  packet->pts = packet->dts = ts;
  if (streamIndex == 0) {
    const int fps = header_.Video.FrameRate > 0 ? header_.Video.FrameRate : 25;
    packet->duration = av_rescale_q(1000 / fps, kMilliseconds, st->time_base);
    if (keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
  } else {
    // An AAC LC frame holds 1024 samples, which at 8000 Hz last 128 ms.
    packet->duration = av_rescale_q(1024, AVRational{1, header_.Audio.SampleRate}, st->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
  }
  const int r = av_write_frame(format_, packet);
  av_packet_unref(packet);
  // A key frame ends the fragment before it: hand that fragment to the file now.
  if (r >= 0 && streamIndex == 0 && keyFrame) avio_flush(io_);
  if (r < 0 || io_->error < 0) return Fail();
  return IPC_OK;
}

int Mp4Writer::Fail() {
  if (!failed_) Log(1, "recording file %s can no longer be written", path_.c_str());
  failed_ = true;
  return IPC_ERR_RECORD_STOP;
}

int Mp4Writer::Close() {
  if (closed_) return IPC_OK;
  closed_ = true;
  int result = failed_ ? IPC_ERR_RECORD_STOP : IPC_OK;
  if (format_ != nullptr && started_ && !failed_) {
    if (av_write_trailer(format_) < 0) result = IPC_ERR_RECORD_STOP;
    avio_flush(io_);
    if (io_->error < 0) result = IPC_ERR_RECORD_STOP;
  }
  if (format_ != nullptr) {
    avformat_free_context(format_);
    format_ = nullptr;
  }
  av_packet_free(&packet_);
  if (io_ != nullptr) {
    // libavformat may have replaced the buffer given to it in Start, so the one to free is read
    // from io_. The format context goes first, since it still points at io_ but does not own it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return result;
}

}  // namespace camsdk
