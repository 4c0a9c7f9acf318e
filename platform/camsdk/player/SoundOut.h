// Sound of one player stream: AAC frames (ADTS) decoded and played on the default sound device. Without a
// sound device, or when the device refuses the format, the stream stays silent; that is noted once in the log.
//
// Ownership: one SoundOut belongs to one player thread; nothing here is shared.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
typedef struct _snd_pcm snd_pcm_t;

namespace camsdk::player {

class SoundOut {
 public:
  SoundOut();
  ~SoundOut();
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Decodes one AAC frame and queues its samples on the device. Samples the device has no room for are dropped
  // (live sound never waits).
  void Play(const uint8_t* data, int size);
  // Closes the device (sound switched off); the next Play opens it again.
  void Close();
  // True once a device was opened and took samples.
  bool Audible() const { return m_pcm != nullptr; }

 private:
  bool OpenDevice(int rate, int channels);
  void Write(const AVFrame& frame);

  AVCodecContext* m_decoder = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  snd_pcm_t* m_pcm = nullptr;
  int m_rate = 0, m_channels = 0;
  bool m_deviceFailed = false;  // no device for this rate and channel count: silent until they change
  std::vector<int16_t> m_samples;
};

}  // namespace camsdk::player
