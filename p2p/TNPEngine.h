// The engine of TNP cameras (p2pType 0): P2P sessions through the session library, six receive threads per
// connected camera (channel 0 commands, 1 audio, 2 to 5 video), TNP requests with their authentication field,
// the requests waiting for an answer, and the turning of responses and media into results and frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>

#include "p2p/P2PEngine.h"
#include "p2p/QNCamera.h"
#include "p2p/QNLock.h"
#include "platform/pppp/PPPP_API.h"

namespace quillon {

// Receive buffer of each channel; a packet must be smaller than its channel's buffer.
constexpr int kCommandBufferSize = 102400;
constexpr int kAudioBufferSize = 10240;
constexpr int kLargeVideoBufferSize = 1048576;  // channels 2 and 4
constexpr int kSmallVideoBufferSize = 307200;   // channels 3 and 5
constexpr int kReceiveChannels = 6;
// Talk frames are refused while more than this many bytes wait to be sent on the audio channel.
constexpr uint32_t kTalkQueueLimit = 150000;

int receiveBufferSize(int channel);

class TNPEngine : public P2PEngine {
 public:
  explicit TNPEngine(P2PEngineHandler* handler);
  // Disconnects every camera that still has receive threads, then stops the session library.
  ~TNPEngine() override;

  int startEngine() override;
  void stopEngine() override;
  int stopVideo(QNCamera* camera) override;
  bool isConnected(QNCamera* camera) override;
  int doConnectCamera(QNCamera* camera) override;
  int doDisconnectCamera(QNCamera* camera) override;
  int doStartVideo(QNCamera* camera, uint64_t startTime) override;
  int doSendP2PCommand(QNCamera* camera, P2PCommand* command) override;
  int doSendAudioFrame(QNCamera* camera, QNTalkFrame* frame) override;
  void convertByteOrder(P2PCommand* command, bool toHost) override;
  void authenticate(QNCamera* camera) override;

  // PPPP_Check of the camera's session (-3011 without one).
  int checkSession(QNCamera* camera, PPPP_SessionInfo* info);
  // The same; a failed check disconnects the camera, a good one refreshes its connectMode.
  int checkSessionAndRefresh(QNCamera* camera);

  // What the receive threads hand over, one packet body each (a zero byte follows the size bytes).
  void processCommandData(TNPCamera* camera, const uint8_t* bytes, int size);
  void processAudioData(TNPCamera* camera, const uint8_t* bytes, int size);
  void processVideoData(TNPCamera* camera, const uint8_t* bytes, int size, uint8_t sessionCount);

  // Packets refused because they were shorter than their headers require.
  uint64_t refusedPackets() const { return refusedPackets_; }

 private:
  class ReceiveThread;

  int sendTNPCommand(TNPCamera* camera, int commandType, const uint8_t* extension, int extensionSize,
                     const uint8_t* payload, int payloadSize);
  // Sends a request waiting under oldNumber again under a new number. 0 on success, else the result code the
  // response is reported with.
  int resendPending(TNPCamera* camera, uint16_t oldNumber);
  // Under the pending lock: keeps the command under the number it was sent with and moves to the next one.
  void storePendingAndAdvance(TNPCamera* camera, P2PCommand* command);
  void advanceCommandNumber(TNPCamera* camera);
  // Drops the waiting request; false when the number was not waiting.
  bool takePending(TNPCamera* camera, uint16_t number);

  void startReceiveDataThread(TNPCamera* camera);
  void startReceiveDataThread(TNPCamera* camera, int channel);
  void stopReceiveDataThread(TNPCamera* camera, bool force);
  void stopReceiveDataThread(TNPCamera* camera, int channel, bool force);
  static bool receiveDataThreadProcessor(void* context, WPARAM value);
  // The receive loop of one channel: 0 when it ended quietly, else the code it ended with.
  int receiveLoop(TNPCamera* camera, int channel, int session, QNThreadWindows& thread);
  void dispatchPacket(TNPCamera* camera, int channel, const uint8_t* bytes, int size, uint8_t sessionCount);
  void refusePacket(TNPCamera* camera, int channel, int size, const char* what);

  void applySessionMode(QNCamera* camera, const PPPP_SessionInfo& info);

  QNLock activeLock_;
  std::set<TNPCamera*> activeCameras_;  // cameras with receive threads
  std::atomic<uint64_t> refusedPackets_{0};
};

}  // namespace quillon
