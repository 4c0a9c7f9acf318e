// CToolsPreview: the camera tools page's quick look at one camera. It opens the camera's main stream with the SDK's
// real play and feeds the player itself: the stream header opens the player stream (and its sound when the stream
// has audio and the sound box asks for it), video frames wait at most six times 20 ms for room in the player's
// buffer before the buffer is cleared, and after such an overflow video frames are dropped until a key frame.
//
// Threads: Start, Stop and SetSound run on the UI thread; OnData runs on the SDK's stream thread and touches only
// the stream state below (atomics) and the player, never a window or the page lock.
// The player stream's key is this object's address; it exists from the first stream header until Stop.
#pragma once

#include <atomic>
#include <string>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/camsdk/StreamRecords.h"

// The player calls the preview makes; tests give recording ones.
struct PreviewPlayerCalls {
  LONG (*openStream)(void*, const BYTE*, LONG, LONG, LONG) = IP_TPS_OpenStream;
  LONG (*play)(void*, HWND) = IP_TPS_Play;
  LONG (*setBufferTick)(void*, LONG) = IP_TPS_SetBufferTick;
  LONG (*setFullFill)(void*, LONG) = IP_TPS_SetFullFillStatus;
  LONG (*bufferIsFull)(void*, LONG) = IP_TPS_BufferIsFull;
  LONG (*inputVideo)(void*, const BYTE*, LONG, LONG, LONGLONG) = IP_TPS_InputVideoData;
  LONG (*inputAudio)(void*, const BYTE*, LONG, LONGLONG) = IP_TPS_InputAudioData;
  LONG (*clearBuffer)(void*) = IP_TPS_ClearBuffer;
  LONG (*playSound)(void*) = IP_TPS_PlaySound;
  LONG (*stopSound)() = IP_TPS_StopSound;
  LONG (*setVideoOn)(void*, LONG) = IP_TPS_SetVideoOn;
  LONG (*deleteStream)(void*) = IP_TPS_DeleteStream;
  LONG (*closeStreamWithoutWait)(void*) = IP_TPS_CloseStreamWitoutWait;
};

class CToolsPreview {
 public:
  explicit CToolsPreview(PreviewPlayerCalls calls = {});
  ~CToolsPreview();
  CToolsPreview(const CToolsPreview&) = delete;
  CToolsPreview& operator=(const CToolsPreview&) = delete;

  // The address the preview asks for: the camera's address, or "tps://" and the address.
  static std::string PlayAddress(const std::string& address, bool tps);
  // Stops a running preview and plays the logged-in camera's main stream from its media port into window. Returns
  // the play handle (0: the SDK refused).
  LONGLONG Start(LONGLONG loginHandle, const std::string& address, const std::string& user, const std::string& password,
                 LONG mediaPort, bool tps, HWND window, int bufferTick);
  // Stops a running play and plays the stream (a stream number of NetSdk.h) of the address as it is given, into
  // window; fullFill 0 or 1 is set on the player stream when the header opens it (-1 leaves the player's default).
  // Returns the play handle (0: the SDK refused).
  LONGLONG StartStream(LONGLONG loginHandle, const std::string& playAddress, const std::string& user,
                       const std::string& password, LONG port, LONG stream, HWND window, int bufferTick,
                       int fullFill = -1);
  // Ends the play and deletes the player stream.
  void Stop();
  // Asks the play to end and the player stream to stop drawing, without waiting for either; Stop finishes them.
  void StopWithoutWait();
  // The sound box: on plays the preview's sound alone (now or once a header opens the stream), off stops it.
  void SetSound(bool on);

  // One block of the stream (SDK stream thread). -1 for a video frame dropped after an overflow, else 0.
  LONG OnData(LONG kind, const BYTE* data, LONG length, const _IPC_FRAME_RECORD* frame);

  LONGLONG PlayHandle() const { return m_playHandle; }
  void* StreamKey() const { return m_streamOpen.load() ? const_cast<CToolsPreview*>(this) : nullptr; }
  bool Overflowed() const { return m_overflow.load(); }
  // Video frames the player took since the object was made.
  long long FedFrames() const { return m_fedFrames.load(std::memory_order_relaxed); }
  // How long a feed waits between tries (tests shorten it).
  int m_nRetryMs = 20;
  // Set before a start: video frames are dropped until the play's first key frame, as after an overflow.
  bool m_bKeyFrameFirst = false;

 private:
  static LONG DataCallBack(LONGLONG playHandle, LONG kind, char* data, LONG length, _IPC_FRAME_RECORD* frame);

  PreviewPlayerCalls m_calls;
  LONGLONG m_playHandle = 0;
  HWND m_window = nullptr;
  int m_nBufferTick = 200;
  int m_nFullFill = -1;
  std::atomic<bool> m_streamOpen{false};  // a stream header opened the player stream
  std::atomic<bool> m_overflow{false};
  std::atomic<bool> m_sound{false};
  std::atomic<long long> m_fedFrames{0};
};
