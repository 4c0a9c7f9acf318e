/*
 * Passes a camera stream's packets on to the player. A header (type 2) opens the stream and starts
 * the play; audio (1) and video (0) count only after that. The feeder's own Key() names the stream
 * in each player call that takes one, and m_open says whether there is a stream to feed or delete.
 */
#include "client/cameratools/PreviewFeeder.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "BaseClass/WriteLog.h"
#include "client/SystemSettings.h"
#include "platform/camsdk/PlayerStreams.h"

CPreviewFeeder::CPreviewFeeder(HWND window, std::string log) : m_window(window), m_log(std::move(log)) {}

CPreviewFeeder::~CPreviewFeeder() { Close(); }

LONG CPreviewFeeder::Feed(LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD* frame) {
  if (data == nullptr) return 0;
  if (type == 2) {
    if (size < IPC_STREAM_HEADER_SIZE) return 0;
    _STREAM_HEADER header;
    std::memcpy(&header, data, sizeof(header));
    if (header.Video.FrameRate <= 0) header.Video.FrameRate = 25;
    IP_TPS_OpenStream(Key(), reinterpret_cast<const BYTE*>(&header.Video), IPC_VIDEO_HEADER_SIZE, 0, 30);
    m_hasAudio = header.AudioPresent != 0;
    if (m_hasAudio) {
      IP_TPS_OpenStream(Key(), reinterpret_cast<const BYTE*>(&header.Audio), IPC_AUDIO_HEADER_SIZE, 1, 30);
      if (m_sound) IP_TPS_PlaySound(Key());
    }
    IP_TPS_Play(Key(), m_window);
    const SystemSettings& settings = GetSystemSettings();
    IP_TPS_SetBufferTick(Key(), settings.BufferTick);
    IP_TPS_SetFullFillStatus(Key(), settings.FullFill);
    // Set last, so packets are dropped until the stream is fully set up.
    m_open = true;
    return 0;
  }
  if (!m_open || frame == nullptr) return 0;
  if (type == 1) {
    IP_TPS_InputAudioData(Key(), reinterpret_cast<const BYTE*>(data), size, frame->TimeStamp);
    return 0;
  }
  if (type != 0) return 0;
  if (m_waitKeyFrame) {
    // Later frames build on a key frame, so a picture started without one would be broken.
    if (frame->KeyFrame == 0) return -1;
    m_waitKeyFrame = false;
  }
  // Six tries with 20 ms after each full buffer hold the calling thread for about 120 ms at most;
  // then the frame is given up.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (IP_TPS_BufferIsFull(Key(), 3) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (IP_TPS_InputVideoData(Key(), reinterpret_cast<const BYTE*>(data), size, frame->KeyFrame, frame->TimeStamp) ==
        0) {
      ++m_fed;
      return 0;
    }
  }
  Json::Value entry;
  entry["ac"] = "video";
  entry["msg"] = "video buffer overflow";
  entry["phandle"] = static_cast<Json::UInt64>(reinterpret_cast<uintptr_t>(Key()));
  entry["func"] = m_log;
  WRITE_LOG(entry, 1);
  IP_TPS_ClearBuffer(Key());
  // The cleared frames are missing for those that follow, so video resumes at the next key frame.
  m_waitKeyFrame = true;
  return 0;
}

void CPreviewFeeder::SetSound(bool on) {
  m_sound = on;
  if (!m_open || !m_hasAudio) return;
  if (on) {
    IP_TPS_PlaySound(Key());
  } else {
    IP_TPS_StopSound();
  }
}

void CPreviewFeeder::Close() {
  // The exchange lets one caller through, so a Close followed by the destructor deletes the stream
  // once.
  if (!m_open.exchange(false)) return;
  if (m_hasAudio && m_sound) IP_TPS_StopSound();
  IP_TPS_DeleteStream(Key());
}
