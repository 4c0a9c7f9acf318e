/*
 * Reads one recording on its own thread and feeds the H.264 and AAC packets to a player stream
 * when they fall due. Opening turns the file's headers into the stream's form, starts the stream
 * and then the reader, which loops over pending seek, end of file and next packet. Commands change
 * state under the mutex and wake the reader; once it runs, the reader alone touches the file and
 * the filter. Pace is a pair of media time and wall time, discarded by a seek or speed change so
 * that the next frame sets it anew.
 */
#include "platform/camsdk/player/FilePlayback.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/player/PlayerStream.h"
#include "platform/win/message.h"

namespace camsdk::player {
namespace {

using Clock = std::chrono::steady_clock;

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct FilePlayback::Demuxer {
  AVFormatContext* format = nullptr;
  AVBSFContext* annexB = nullptr;
  AVPacket* packet = nullptr;
  int video = -1;
  int audio = -1;
  int64_t startMs = 0;
  // ADTS fields of the audio track.
  int profile = 1, rateIndex = 8, channels = 1;

  // Open can give up halfway, so some pointers may still be null here; the FFmpeg free functions
  // accept that.
  ~Demuxer() {
    av_packet_free(&packet);
    av_bsf_free(&annexB);
    avformat_close_input(&format);
  }

  // Gives ms from the start of the video track, for sound too, so both tracks share one zero. With
  // time base 1/90000 and startMs 500, a stamp of 90000 gives 500; a packet without a stamp counts
  // as 0.
  int64_t Ms(int streamIndex, int64_t ts) const {
    if (ts == AV_NOPTS_VALUE) return 0;
    return av_rescale_q(ts, format->streams[streamIndex]->time_base, AVRational{1, 1000}) - startMs;
  }

  // Puts a 7-byte ADTS header without checksum before a raw AAC packet. The length covers header
  // and data and is split over three bytes: 200 bytes of sound make 207, stored as 0, 25 and 7 (25
  // * 8 + 7).
  std::vector<BYTE> Adts(const BYTE* data, int size) const {
    std::vector<BYTE> out(size_t(size) + 7);
    const int length = size + 7;
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = BYTE(((profile & 3) << 6) | ((rateIndex & 0xF) << 2) | ((channels >> 2) & 1));
    out[3] = BYTE(((channels & 3) << 6) | ((length >> 11) & 3));
    out[4] = BYTE((length >> 3) & 0xFF);
    out[5] = BYTE(((length & 7) << 5) | 0x1F);
    out[6] = 0xFC;
    std::memcpy(out.data() + 7, data, size_t(size));
    return out;
  }
};

FilePlayback::FilePlayback(std::shared_ptr<PlayerStream> stream, HWND window)
    : m_stream(std::move(stream)), m_window(window) {}

FilePlayback::~FilePlayback() { Stop(); }

LONG FilePlayback::Open(const std::string& nativePath) {
  auto d = std::make_unique<Demuxer>();
  if (avformat_open_input(&d->format, nativePath.c_str(), nullptr, nullptr) < 0) {
    Log(2, "recording %s cannot be opened", nativePath.c_str());
    return IPC_ERR_OPEN_FILE;
  }
  if (avformat_find_stream_info(d->format, nullptr) < 0) return IPC_ERR_OPEN_FILE;
  for (unsigned i = 0; i < d->format->nb_streams; ++i) {
    const AVCodecParameters* par = d->format->streams[i]->codecpar;
    if (par->codec_id == AV_CODEC_ID_H264 && d->video < 0) d->video = int(i);
    if (par->codec_id == AV_CODEC_ID_AAC && d->audio < 0) d->audio = int(i);
  }
  if (d->video < 0) {
    Log(2, "recording %s holds no H.264 video", nativePath.c_str());
    return IPC_ERR_OPEN_FILE;
  }
  AVStream* vs = d->format->streams[d->video];
  // MP4 keeps H.264 units behind length prefixes; this filter rewrites them with start codes. It
  // fills par_out during av_bsf_init, so the extradata is read after that.
  const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
  if (filter == nullptr || av_bsf_alloc(filter, &d->annexB) < 0 ||
      avcodec_parameters_copy(d->annexB->par_in, vs->codecpar) < 0) return IPC_ERR_OPEN_FILE;
  d->annexB->time_base_in = vs->time_base;
  if (av_bsf_init(d->annexB) < 0) return IPC_ERR_OPEN_FILE;
  d->packet = av_packet_alloc();
  if (d->packet == nullptr) return IPC_ERR_OPEN_FILE;
  d->startMs = vs->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(vs->start_time, vs->time_base, AVRational{1, 1000});

  _IPC_VIDEO_HEADER video{};
  video.Codec = IPC_CODEC_H264;
  video.Width = vs->codecpar->width;
  video.Height = vs->codecpar->height;
  video.FrameRate = vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate.num / vs->avg_frame_rate.den : 25;
  const AVCodecParameters* out = d->annexB->par_out;
  if (out->extradata_size > 0 && out->extradata_size <= IPC_VIDEO_EXTRA_MAX) {
    video.ExtraSize = out->extradata_size;
    std::memcpy(video.Extra, out->extradata, size_t(out->extradata_size));
  }
  if (d->audio >= 0) {
    const AVCodecParameters* ap = d->format->streams[d->audio]->codecpar;
    if (ap->extradata_size >= 2) {
      // The AAC configuration starts with 5 bits of object type, 4 of rate index and 4 of
      // channels. Bytes 0x12 0x10 give type 2 (profile 1), rate index 4 and 2 channels.
      d->profile = (ap->extradata[0] >> 3) - 1;
      d->rateIndex = ((ap->extradata[0] & 7) << 1) | (ap->extradata[1] >> 7);
      d->channels = (ap->extradata[1] >> 3) & 0xF;
    }
    _IPC_AUDIO_HEADER audio{};
    audio.Codec = IPC_CODEC_AAC;
    audio.SampleRate = ap->sample_rate;
    audio.Channels = ap->ch_layout.nb_channels;
    audio.BitsPerSample = 16;
    audio.ExtraSize = std::min(ap->extradata_size, int(IPC_AUDIO_EXTRA_MAX));
    if (audio.ExtraSize > 0) std::memcpy(audio.Extra, ap->extradata, size_t(audio.ExtraSize));
    m_stream->OpenAudio(audio);
  }
  LONG r = m_stream->OpenVideo(video);
  if (r != IPC_OK) return r;
  // Frames are already paced by the reader, so the stream must add no delay.
  m_stream->SetBufferTick(0);
  r = m_stream->Play(m_window);
  if (r != IPC_OK) return r;
  // Run dereferences m_demuxer at once, so it must be in place before the thread starts.
  m_demuxer = std::move(d);
  m_thread = std::thread([this] { Run(); });
  return IPC_OK;
}

void FilePlayback::Stop() {
  {
    // Set under the mutex, so the reader cannot test m_stop, miss the wake-up and then sleep.
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

// A refused command or value returns before any state changes. Pausing keeps the speed and the
// key-frame mode, so stepping after command 3 goes from key frame to key frame.
LONG FilePlayback::Control(LONG command, LONG value) {
  std::lock_guard lock(m_mutex);
  switch (command) {
    case 1: m_speedNum = m_speedDen = 1; m_keyOnly = m_paused = false; break;
    case 4:
      if (value != 2 && value != 4 && value != 8) return IPC_ERR_INVALID_ARGUMENT;
      m_speedNum = 1, m_speedDen = value, m_keyOnly = m_paused = false;
      break;
    case 13:
      if (value != 2 && value != 4 && value != 8) return IPC_ERR_INVALID_ARGUMENT;
      m_speedNum = value, m_speedDen = 1, m_keyOnly = m_paused = false;
      break;
    case 3:
      if (value != 16 && value != 32) return IPC_ERR_INVALID_ARGUMENT;
      m_speedNum = value, m_speedDen = 1, m_keyOnly = true, m_paused = false;
      break;
    case 5:
      if (value != 1) return IPC_ERR_INVALID_ARGUMENT;
      m_paused = true;
      ++m_steps;
      break;
    default: return IPC_ERR_INVALID_ARGUMENT;
  }
  if (command != 5) m_steps = 0;
  m_paceSet = false;  // the new speed counts from the frame now showing
  m_wake.notify_all();
  return IPC_OK;
}

FilePlayback::State FilePlayback::CurrentState() {
  std::lock_guard lock(m_mutex);
  return State{m_speedNum, m_speedDen, m_keyOnly, m_paused};
}

LONG FilePlayback::Seek(LONG seconds) {
  if (seconds < 0) return IPC_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(m_mutex);
  // A later seek replaces one the reader has not begun. Clearing m_ended lets the end be reported
  // again.
  m_seekMs = int64_t(seconds) * 1000;
  m_ended = false;
  m_wake.notify_all();
  return IPC_OK;
}

LONG FilePlayback::Position(LONG* ms) {
  std::lock_guard lock(m_mutex);
  if (ms != nullptr) *ms = LONG(m_positionMs);
  if (m_ended) return IPC_ERR_FILE_END;
  return IPC_OK;
}

void FilePlayback::SetEndMessage(HWND window, UINT message) {
  std::lock_guard lock(m_mutex);
  m_endWindow = window;
  m_endMessage = message;
}

// Also returns false when a seek is pending, because the frame in hand is then out of date.
bool FilePlayback::WaitDue(std::unique_lock<std::mutex>& lock, int64_t mediaMs, bool isVideo) {
  for (;;) {
    if (m_stop || m_seekMs >= 0) return false;
    if (m_paused) {
      if (isVideo && m_steps > 0) {
        --m_steps;
        return true;
      }
      if (!isVideo) return true;  // the caller drops sound while paused
      m_wake.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (!m_paceSet) {
      m_paceSet = true;
      m_baseMedia = mediaMs;
      m_baseWall = now;
      return true;
    }
    // A frame 40 ms after the base is due after 160 ms at quarter speed and after 5 ms at eight
    // times.
    const auto due = m_baseWall + std::chrono::milliseconds((mediaMs - m_baseMedia) * m_speedDen / m_speedNum);
    if (now >= due) return true;
    m_wake.wait_until(lock, due);
  }
}

void FilePlayback::Run() {
  Demuxer& d = *m_demuxer;
  int64_t skipUntil = -1;  // frames before a seek's target are decoded at once, not shown in time
  int64_t lastMs = 0;
  bool atEnd = false;
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      if (m_stop) return;
      if (m_seekMs >= 0) {
        // Taken before unlocking, so a seek arriving while the file is repositioned stays pending
        // for the next turn.
        const int64_t target = std::exchange(m_seekMs, -1);
        lock.unlock();
        const int64_t ts = av_rescale_q(target + d.startMs, AVRational{1, 1000}, d.format->streams[d.video]->time_base);
        // Lands on a key frame at or before the target, so that decoding can start there;
        // skipUntil then rushes the frames in between.
        av_seek_frame(d.format, d.video, ts, AVSEEK_FLAG_BACKWARD);
        av_bsf_flush(d.annexB);
        m_stream->ClearBuffer();
        lock.lock();
        skipUntil = target;
        atEnd = false;
        m_paceSet = false;
        continue;
      }
      if (atEnd) {
        // Let the last frame show its time, then tell the caller.
        if (WaitDue(lock, lastMs + 40, true) && !m_ended) {
          m_ended = true;
          if (m_endWindow != nullptr) ::PostMessage(m_endWindow, m_endMessage, 0, 0);
        }
        if (m_stop) return;
        // Sleeps until a command comes. Without a seek the loop returns here with m_ended set and
        // posts no second message.
        if (m_seekMs < 0) m_wake.wait(lock);
        continue;
      }
    }
    const int r = av_read_frame(d.format, d.packet);
    if (r < 0) {
      atEnd = true;
      continue;
    }
    if (d.packet->stream_index == d.video) {
      // On success the filter takes the packet's data and leaves d.packet blank to receive the
      // output; on failure the data is still ours to release.
      if (av_bsf_send_packet(d.annexB, d.packet) < 0) av_packet_unref(d.packet);
      while (av_bsf_receive_packet(d.annexB, d.packet) == 0) {
        const int64_t ms = d.Ms(d.video, d.packet->pts != AV_NOPTS_VALUE ? d.packet->pts : d.packet->dts);
        const bool key = (d.packet->flags & AV_PKT_FLAG_KEY) != 0;
        std::unique_lock lock(m_mutex);
        // Before a seek's target the other frames still pass, since the picture at the target
        // builds on them.
        if (m_keyOnly && !key && ms >= skipUntil) {
          av_packet_unref(d.packet);
          continue;
        }
        if (ms >= skipUntil && !WaitDue(lock, ms, true)) {
          av_packet_unref(d.packet);
          break;
        }
        m_positionMs = std::max<int64_t>(ms, 0);
        lastMs = ms;
        lock.unlock();
        // The stream schedules by these stamps. Media times would bring back normal-speed spacing
        // and jump at each seek, so the current time is given.
        m_stream->InputVideo(d.packet->data, d.packet->size, key, WallMs());
        av_packet_unref(d.packet);
      }
    } else if (d.packet->stream_index == d.audio) {
      const int64_t ms = d.Ms(d.audio, d.packet->pts);
      bool play = false;
      {
        std::unique_lock lock(m_mutex);
        // WaitDue comes last, so sound that will be dropped does not hold up the reader.
        play = ms >= skipUntil && m_speedNum == 1 && m_speedDen == 1 && !m_paused && WaitDue(lock, ms, false);
      }
      if (play) {
        const std::vector<BYTE> frame = d.Adts(d.packet->data, d.packet->size);
        m_stream->InputAudio(frame.data(), LONG(frame.size()));
      }
      av_packet_unref(d.packet);
    } else {
      av_packet_unref(d.packet);
    }
  }
}

}  // namespace camsdk::player
