// One player stream: its queue, its player thread (decode, scale, draw, sound, snapshots) and the picture it
// shows last. The calls of PlayerStreams.h find a stream by key and forward here.
//
// Ownership: the registry (PlayerApi.cpp) holds streams by shared pointer; a call holds its own reference while
// it runs. The player thread is started by the first Play or ShowPicture and joined by Stop(wait).
// Locking: m_mutex guards the queue and every setting the callers change; the thread copies what it needs under
// it and decodes and draws without it. m_frameMutex guards the last picture (read by IP_TPS_CatchYuvBuffer on
// the caller's thread); it may be taken while m_mutex is held, never the other way round. Drawing takes the window
// surface's lock (scaling straight into it, or inside the window layer), never while m_mutex is held.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/camsdk/player/VideoDecoder.h"

namespace ui {
class Surface;
}

namespace camsdk::player {

// The 1040-byte display object as the caller hands it over.
struct DisplayObject {
  std::array<BYTE, 1040> bytes{};
};

class PlayerStream {
 public:
  explicit PlayerStream(void* key);
  ~PlayerStream();
  PlayerStream(const PlayerStream&) = delete;
  PlayerStream& operator=(const PlayerStream&) = delete;

  void* Key() const { return m_key; }
  LONG OpenVideo(const _IPC_VIDEO_HEADER& header);
  LONG OpenAudio(const _IPC_AUDIO_HEADER& header);
  LONG Play(HWND window);
  void SetBufferTick(LONG ticks);
  void SetFullFill(LONG fullFill);
  bool BufferIsFull(LONG level);
  LONG InputVideo(const BYTE* data, LONG size, bool keyFrame, LONGLONG timeStamp);
  LONG InputAudio(const BYTE* data, LONG size);
  void ClearBuffer();
  void Refresh();
  void AddDisplayObject(const std::string& name, const DisplayObject& object);
  void SetStatusCallback(fPlayerStatusCallBack callback, void* user);
  void SetDisplayFinish(fDisplayFinishCallBack callback, void* user);
  LONG CatchPicture(const std::string& nativePath);
  void SetSound(bool on);
  LONG ShowPicture(HWND window, const std::string& nativePath);
  LONG CatchYuv(BYTE* area, LONG* size, LONG* width, LONG* height, LONG* stride);

  // Sound alone (IP_TPS_PlaySound): while a key is set only its stream is heard; null gives every stream its own
  // switch back.
  static void SetSoloSound(void* key);
  static void* SoloSound();
  // Ends the player thread; with wait, returns once it has ended (it draws nothing after that).
  void Stop(bool wait);
  bool Stopped() const { return m_stop.load(); }

 private:
  struct Packet {
    BufferPtr data;  // padded for the decoders
    int size = 0;
    bool keyFrame = false;
    int64_t timeStamp = 0;
    std::chrono::steady_clock::time_point arrival{};  // when the caller handed it over (video)
  };
  using Clock = std::chrono::steady_clock;

  void StartThread();  // m_mutex held
  BufferPtr SpareBuffer(size_t size);  // m_mutex held
  void Run();
  struct Tools;  // what the player thread decodes and draws with
  // One pass of the player thread; returns false when it should end.
  bool Pass(Tools& tools);
  Clock::time_point DueTime(const Packet& packet, Clock::time_point now);  // m_mutex held
  void Decode(Tools& tools, const Packet& packet, bool newerDue);
  void Draw(Tools& tools);
  bool DrawIntoSurface(Tools& tools, ui::Surface& surface, const AVFrame& frame, bool fill, HWND window,
                       const std::map<std::string, DisplayObject>& objects);
  void WriteSnapshots(Tools& tools, const std::vector<std::string>& paths);
  void SetLastFrame(FramePtr frame);

  void* const m_key;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};

  // Guarded by m_mutex.
  HWND m_window = nullptr;
  std::deque<Packet> m_video;
  std::deque<Packet> m_audio;
  std::vector<BufferPtr> m_spare;  // buffers of decoded video, for the next input
  int64_t m_queuedBytes = 0;
  _IPC_VIDEO_HEADER m_videoHeader{};
  bool m_reopen = false;   // the thread reopens its decoder with m_videoHeader
  bool m_flush = false;    // the thread drops its decoder's state (buffer cleared)
  bool m_redraw = false;
  int m_bufferTick = 0;
  int m_fullFill = 1;
  bool m_soundOn = false;
  std::map<std::string, DisplayObject> m_objects;
  fPlayerStatusCallBack m_callback = nullptr;
  void* m_callbackUser = nullptr;
  fDisplayFinishCallBack m_displayFinish = nullptr;
  void* m_displayUser = nullptr;
  std::vector<std::string> m_snapshots;  // native paths waiting for the next picture
  FramePtr m_picture;  // a picture file to show, handed to the thread
  // The clock of the jitter buffer: the camera time stamp shown at m_baseWall + m_bufferTick.
  bool m_clockSet = false;
  int64_t m_baseStamp = 0;
  Clock::time_point m_baseWall;

  // Player thread only.
  bool m_waitKey = true;
  int m_errors = 0;
  int m_drawnWidth = 0, m_drawnHeight = 0;  // window size of the last drawing
  Clock::time_point m_lastDraw;

  std::mutex m_frameMutex;
  FramePtr m_lastFrame;  // guarded by m_frameMutex
};

}  // namespace camsdk::player
