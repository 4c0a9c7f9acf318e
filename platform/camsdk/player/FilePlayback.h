// Playback of one recording file (.mp4, H.264 with optional AAC) into a player stream: a reader thread demuxes
// the file and hands its frames to the stream at the pace the speed asks for, so decoding, drawing, sound and
// snapshots are the stream's own.
//
// Speeds (IP_TPS_ControlPlay): 1 normal; 4 slower by the value (2, 4, 8); 13 faster by the value (2, 4, 8);
// 3 faster by the value (16, 32) showing key frames only; 5 pause and show the next frame. Anything else is
// refused. The position is the time of the last frame handed over, in ms from the file's start.
//
// Ownership: the player registry owns it beside its stream. Locking: m_mutex guards the commands and the state
// the reader reads; the reader demuxes without it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/types.h"

namespace camsdk::player {

class PlayerStream;

class FilePlayback {
 public:
  FilePlayback(std::shared_ptr<PlayerStream> stream, HWND window);
  ~FilePlayback();
  FilePlayback(const FilePlayback&) = delete;
  FilePlayback& operator=(const FilePlayback&) = delete;

  // Opens the file and starts the reader. IPC_OK; IPC_ERR_OPEN_FILE when it is missing or holds no H.264 video.
  LONG Open(const std::string& nativePath);
  // Ends the reader and waits for it.
  void Stop();
  LONG Control(LONG command, LONG value);
  LONG Seek(LONG seconds);
  // IPC_OK with the position; IPC_ERR_FILE_END once the file has played out or could not be read further.
  LONG Position(LONG* ms);
  void SetEndMessage(HWND window, UINT message);
  // What the commands left in force: the speed as a fraction, key frames only, paused (stepping).
  struct State {
    int speedNum = 1, speedDen = 1;
    bool keyOnly = false;
    bool paused = false;
  };
  State CurrentState();

 private:
  struct Demuxer;
  void Run();
  // Waits until the frame at mediaMs is due; false when the reader is to stop. m_mutex held through lock.
  bool WaitDue(std::unique_lock<std::mutex>& lock, int64_t mediaMs, bool isVideo);

  std::shared_ptr<PlayerStream> m_stream;
  HWND m_window;
  std::unique_ptr<Demuxer> m_demuxer;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;

  // Guarded by m_mutex.
  bool m_stop = false;
  int m_speedNum = 1, m_speedDen = 1;  // speed as a fraction
  bool m_keyOnly = false;
  bool m_paused = false;
  int m_steps = 0;            // frames to show while paused
  int64_t m_seekMs = -1;      // a seek the reader has not done yet
  int64_t m_positionMs = 0;
  bool m_ended = false;
  // The pace: media time m_baseMedia is due at m_baseWall.
  bool m_paceSet = false;
  int64_t m_baseMedia = 0;
  std::chrono::steady_clock::time_point m_baseWall;
  HWND m_endWindow = nullptr;
  UINT m_endMessage = 0;
};

}  // namespace camsdk::player
