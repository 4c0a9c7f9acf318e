/*
 * Decodes one stream's AAC packets and hands them to ALSA as interleaved 16-bit samples, without
 * ever blocking on the device. Play creates the decoder on first use and passes the frames it
 * yields to Write, which gets a device from OpenDevice before writing. The device is tied to a
 * sample rate and channel count taken from the decoded frame, so a change in the stream reopens
 * it. Close drops the device but keeps the decoder.
 */
#include "platform/camsdk/player/SoundOut.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/camsdk/SdkLog.h"

namespace camsdk::player {
namespace {

// The sound library writes its complaints to stderr; the player logs what matters itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

int16_t ToS16(float value) { return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

SoundOut::SoundOut() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
  m_packet = av_packet_alloc();
  m_frame = av_frame_alloc();
}

SoundOut::~SoundOut() {
  Close();
  avcodec_free_context(&m_decoder);
  av_packet_free(&m_packet);
  av_frame_free(&m_frame);
}

void SoundOut::Close() {
  if (m_pcm != nullptr) snd_pcm_close(m_pcm);
  m_pcm = nullptr;
  m_rate = m_channels = 0;
  // Forgetting the failure lets the next Play try the device again, even with the same format.
  m_deviceFailed = false;
}

void SoundOut::Play(const uint8_t* data, int size) {
  if (data == nullptr || size <= 0 || m_packet == nullptr || m_frame == nullptr) return;
  if (m_decoder == nullptr) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return;
    m_decoder = avcodec_alloc_context3(codec);
    if (m_decoder == nullptr || avcodec_open2(m_decoder, codec, nullptr) < 0) {
      avcodec_free_context(&m_decoder);
      return;
    }
  }
  // The packet keeps its payload after Play returns, so the previous one is released here before a
  // new one is allocated.
  av_packet_unref(m_packet);
  if (av_new_packet(m_packet, size) < 0) return;
  std::memcpy(m_packet->data, data, static_cast<size_t>(size));
  if (avcodec_send_packet(m_decoder, m_packet) < 0) return;
  while (avcodec_receive_frame(m_decoder, m_frame) >= 0) {
    Write(*m_frame);
    av_frame_unref(m_frame);
  }
}

bool SoundOut::OpenDevice(int rate, int channels) {
  if (m_pcm != nullptr && m_rate == rate && m_channels == channels) return true;
  // A refused format is remembered; otherwise each decoded frame would retry the device and log
  // again.
  if (m_deviceFailed && m_rate == rate && m_channels == channels) return false;
  Close();
  m_rate = rate;
  m_channels = channels;
  snd_pcm_t* pcm = nullptr;
  int result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  // The last two arguments allow ALSA to resample and ask for 200000 microseconds of latency,
  // which is 9600 sample frames at 48000 Hz.
  if (result >= 0)
    result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1, 200000);
  if (result < 0) {
    if (pcm != nullptr) snd_pcm_close(pcm);
    m_deviceFailed = true;
    Log(2, "player: no sound device for %d Hz, %d channels (%s); the stream stays silent", rate, channels,
        snd_strerror(result));
    return false;
  }
  m_pcm = pcm;
  return true;
}

void SoundOut::Write(const AVFrame& frame) {
  const int channels = frame.ch_layout.nb_channels;
  if (channels <= 0 || channels > 8 || frame.sample_rate <= 0 || frame.nb_samples <= 0) return;
  if (!OpenDevice(frame.sample_rate, channels)) return;
  const int samples = frame.nb_samples;
  m_samples.resize(static_cast<size_t>(samples) * static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < samples; ++i) {
      int16_t value = 0;
      // Planar formats keep one plane per channel; packed ones hold all channels in the first
      // plane, so sample 3 of channel 1 in stereo sits at index 7.
      switch (frame.format) {
        case AV_SAMPLE_FMT_FLTP: value = ToS16(reinterpret_cast<const float*>(frame.extended_data[c])[i]); break;
        case AV_SAMPLE_FMT_FLT: value = ToS16(reinterpret_cast<const float*>(frame.data[0])[i * channels + c]); break;
        case AV_SAMPLE_FMT_S16P: value = reinterpret_cast<const int16_t*>(frame.extended_data[c])[i]; break;
        case AV_SAMPLE_FMT_S16: value = reinterpret_cast<const int16_t*>(frame.data[0])[i * channels + c]; break;
        default: return;
      }
      m_samples[static_cast<size_t>(i * channels + c)] = value;
    }
  }
  // The length counts sample frames, not single values: 1024 stereo frames are 2048 values. A full
  // device gives a short count or an error at once, and what it did not take is not offered again.
  snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, m_samples.data(), static_cast<snd_pcm_uframes_t>(samples));
  if (written == -EPIPE || written == -ESTRPIPE) {
    // An underrun after a pause in the stream: start again with these samples.
    if (snd_pcm_recover(m_pcm, static_cast<int>(written), 1) >= 0)
      snd_pcm_writei(m_pcm, m_samples.data(), static_cast<snd_pcm_uframes_t>(samples));
  }
}

}  // namespace camsdk::player
