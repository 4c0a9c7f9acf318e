/*
 * Runs one SDK play and passes its data blocks to a player stream keyed by this object's address.
 * StartStream stores the window and the options, then registers DataCallBack, which finds the
 * object again through the frame record and calls OnData. A header block opens the player stream,
 * and video and audio blocks are ignored until it has. The UI thread and the stream thread meet in
 * the atomic flags: m_streamOpen says whether there is a stream to act on, m_overflow whether
 * video waits for a key frame. Stop ends the play before it deletes the stream, and the destructor
 * calls it too.
 */
#include "client/cameratools/ToolsPreview.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/WriteLog.h"

namespace {

constexpr int kFeedTries = 6;
constexpr LONG kDefaultFrameRate = 25;

}  // namespace

CToolsPreview::CToolsPreview(PreviewPlayerCalls calls) : m_calls(calls) {}

CToolsPreview::~CToolsPreview() { Stop(); }

std::string CToolsPreview::PlayAddress(const std::string& address, bool tps) {
  if (!tps) return address;
  std::string text = "tps://" + address;
  if (text.size() > 255) text.resize(255);
  return text;
}

LONGLONG CToolsPreview::Start(LONGLONG loginHandle, const std::string& address, const std::string& user,
                              const std::string& password, LONG mediaPort, bool tps, HWND window, int bufferTick) {
  return StartStream(loginHandle, PlayAddress(address, tps), user, password, mediaPort, 0, window, bufferTick);
}

LONGLONG CToolsPreview::StartStream(LONGLONG loginHandle, const std::string& playAddress, const std::string& user,
                                    const std::string& password, LONG port, LONG stream, HWND window, int bufferTick,
                                    int fullFill) {
  // The old play ends before the window and options that its header block would read are replaced.
  if (m_playHandle != 0) {
    IP_NET_DVR_StopRealPlay(m_playHandle);
    m_playHandle = 0;
  }
  m_window = window;
  m_nBufferTick = bufferTick;
  m_nFullFill = fullFill;
  // True makes OnData drop video up to the first key frame; false also clears an overflow left by
  // the previous play.
  m_overflow = m_bKeyFrameFirst;
  m_calls.setVideoOn(this, 0);
  _IPC_CLIENT_RECORD request{};
  request.Port = port;
  request.Mode = 1;
  request.Stream = stream;
  // DataCallBack casts this pointer back, so the object must stay at its address and outlive the
  // play.
  request.User = this;
  m_playHandle = IP_NET_DVR_RealPlayEx(loginHandle, playAddress.c_str(), user.c_str(), password.c_str(),
                                       &CToolsPreview::DataCallBack, &request, 1);
  return m_playHandle;
}

// Leaves m_playHandle and m_streamOpen as they are, because Stop needs both to finish the work.
void CToolsPreview::StopWithoutWait() {
  if (m_playHandle != 0) IP_NET_DVR_StopRealPlayWithoutWait(m_playHandle);
  if (m_streamOpen.load()) m_calls.closeStreamWithoutWait(this);
}

void CToolsPreview::Stop() {
  if (m_playHandle != 0) {
    IP_NET_DVR_StopRealPlay(m_playHandle);
    m_playHandle = 0;
  }
  // The exchange lets only one call delete the stream, so the destructor can follow an explicit
  // Stop.
  if (m_streamOpen.exchange(false)) {
    // The preview's sound plays alone, silencing every other stream: it ends with the stream.
    if (m_sound.load()) m_calls.stopSound();
    m_calls.deleteStream(this);
  }
}

// Without an open stream only the wish is stored; the header case of OnData reads it when it opens
// the audio.
void CToolsPreview::SetSound(bool on) {
  const bool was = m_sound.exchange(on);
  if (on && m_streamOpen.load()) {
    m_calls.playSound(this);
  } else if (!on && was && m_streamOpen.load()) {
    // Only a sound this preview started is stopped; another page's sound is left alone.
    m_calls.stopSound();
  }
}

LONG CToolsPreview::DataCallBack(LONGLONG, LONG kind, char* data, LONG length, _IPC_FRAME_RECORD* frame) {
  if (frame == nullptr || frame->User == nullptr) return 0;
  return static_cast<CToolsPreview*>(frame->User)->OnData(kind, reinterpret_cast<const BYTE*>(data), length, frame);
}

LONG CToolsPreview::OnData(LONG kind, const BYTE* data, LONG length, const _IPC_FRAME_RECORD* frame) {
  if (data == nullptr || length <= 0) return 0;
  switch (kind) {
    case IPC_STREAM_DATA_HEADER: {
      if (length < IPC_STREAM_HEADER_SIZE) return 0;  // too short to hold the format blocks
      _STREAM_HEADER header;
      // Works on a local copy, so the frame rate can be corrected without writing into the SDK's
      // block.
      std::memcpy(&header, data, sizeof(header));
      if (header.Video.FrameRate <= 0) header.Video.FrameRate = kDefaultFrameRate;
      m_calls.openStream(this, reinterpret_cast<const BYTE*>(&header.Video), IPC_VIDEO_HEADER_SIZE, 0, 30);
      if (header.AudioPresent != 0) {
        m_calls.openStream(this, reinterpret_cast<const BYTE*>(&header.Audio), IPC_AUDIO_HEADER_SIZE, 1, 30);
        if (m_sound.load()) m_calls.playSound(this);
      }
      m_calls.play(this, m_window);
      m_calls.setBufferTick(this, m_nBufferTick);
      if (m_nFullFill >= 0) m_calls.setFullFill(this, m_nFullFill);
      // Set after the player calls above: until then SetSound only stores its flag and frames are
      // not fed.
      m_streamOpen = true;
      return 0;
    }
    case IPC_STREAM_DATA_VIDEO: {
      if (!m_streamOpen.load()) return 0;  // nothing to feed before a header opened the stream
      const LONG keyFrame = frame != nullptr ? frame->KeyFrame : 0;
      const LONGLONG value = frame != nullptr ? frame->TimeStamp : 0;
      if (m_overflow.load()) {
        // Frames between key frames build on earlier ones that are gone, so they are useless to
        // the decoder here.
        if (keyFrame == 0) return -1;
        m_overflow = false;
      }
      // A full buffer costs one sleep per try, at most 6 x 20 = 120 ms on the stream thread with
      // the default m_nRetryMs. A frame the player refuses (nonzero result) is tried again without
      // a sleep.
      for (int attempt = 0; attempt < kFeedTries; ++attempt) {
        if (m_calls.bufferIsFull(this, 3) != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(m_nRetryMs));
          continue;
        }
        if (m_calls.inputVideo(this, data, length, keyFrame, value) == 0) {
          m_fedFrames.fetch_add(1, std::memory_order_relaxed);
          return 0;
        }
      }
      // Reached when all the tries failed: this frame is lost too, yet the result is 0, and -1
      // starts with the next frame that is not a key frame.
      Json::Value entry;
      entry["ac"] = "video";
      entry["msg"] = "video buffer overflow";
      entry["phandle"] = Json::UInt64(reinterpret_cast<uintptr_t>(this));
      entry["func"] = "CToolsPreview::OnData";
      WRITE_LOG(entry, 1);
      m_calls.clearBuffer(this);
      m_overflow = true;
      return 0;
    }
    case IPC_STREAM_DATA_AUDIO:
      // Audio gets a single try and is not held back by a video overflow.
      if (m_streamOpen.load()) m_calls.inputAudio(this, data, length, frame != nullptr ? frame->TimeStamp : 0);
      return 0;
    default: return 0;
  }
}
