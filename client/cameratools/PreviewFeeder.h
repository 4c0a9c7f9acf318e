// CPreviewFeeder: feeds one camera's real-play packets into a player stream shown in a window: the stream header
// opens the video (and audio) stream and starts the picture, frames follow. A frame that finds the player's
// buffer full six times (20 ms apart) clears it, and decoding waits for the next key frame. Frames that come
// before a header opened the stream are dropped. The camera tools' previews use it (the PTZ test, the play test).
//
// Threads: Feed runs on the stream's SDK thread; Close and the sound switches on the UI thread, after the real play
// was stopped (no Feed runs any more) for Close.
#pragma once

#include <atomic>
#include <string>

#include "platform/camsdk/StreamRecords.h"
#include "platform/win/types.h"

class CPreviewFeeder {
 public:
  // log: the "func" value of the overflow log entry.
  CPreviewFeeder(HWND window, std::string log);
  ~CPreviewFeeder();
  CPreviewFeeder(const CPreviewFeeder&) = delete;
  CPreviewFeeder& operator=(const CPreviewFeeder&) = delete;

  // One packet of the real play (type 2 header, 0 video, 1 audio); -1 for a dropped video frame, else 0.
  LONG Feed(LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD* frame);
  // Sound of the open stream: on now (when open) and on every later header; off now and for later headers.
  void SetSound(bool on);
  // Deletes the player stream (the real play must be stopped).
  void Close();

  void* Key() { return this; }
  bool IsOpen() const { return m_open.load(); }
  long long FramesFed() const { return m_fed.load(); }

 private:
  HWND m_window;
  std::string m_log;
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_hasAudio{false};
  std::atomic<bool> m_sound{true};
  std::atomic<bool> m_waitKeyFrame{false};
  std::atomic<long long> m_fed{0};
};
