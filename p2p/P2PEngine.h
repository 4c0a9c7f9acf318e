// The protocol-independent part of camera work: connect with the session limit and one retry, the order of the
// stop steps, video, audio and talk start and stop through requests, frame delivery and state changes. The
// transport is left to the do* operations of a derived engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "p2p/QNFrame.h"
#include "p2p/QNLock.h"
#include "p2p/QNObject.h"
#include "p2p/QNResult.h"

namespace quillon {

class QNCamera;
class P2PCommand;
class P2PEngineHandler;

// The session library's answers that mean its session table is full.
constexpr int kPPPPMaxSession = -3017;
constexpr int kPPPPSessionTableFull = -18;
// Open sessions beyond which connects that are not forced are refused.
constexpr int kMaxOpenSessions = 256;
// Stream type that keeps the camera's current one.
constexpr int kKeepStreamType = 8;

// Request numbers the engine sends itself.
enum P2PRequest {
  kReqStopVideo = 0x2FF,
  kReqStartAudio = 0x300,
  kReqStopAudio = 0x301,
  kReqStartTalk = 0x350,
  kReqStopTalk = 0x351,
  kReqStopPlayback = 0x31A,
  kReqStopPlaybackAuth = 0x31AE,
};

class P2PEngine : public QNObject {
 public:
  explicit P2PEngine(P2PEngineHandler* handler);
  ~P2PEngine() override;

  virtual int startEngine();
  virtual int restartEngine();
  virtual void stopEngine();
  virtual int connectCamera(QNCamera* camera, bool force);
  virtual int disconnectCamera(QNCamera* camera);
  virtual int startVideo(QNCamera* camera, uint64_t startTime, int streamType);
  virtual int startLiveVideo(QNCamera* camera, int streamType);
  virtual int stopVideo(QNCamera* camera);
  virtual int stopPlayback(QNCamera* camera);
  virtual int startAudio(QNCamera* camera);
  virtual int stopAudio(QNCamera* camera);
  virtual int startTalk(QNCamera* camera);
  virtual int stopTalk(QNCamera* camera);
  virtual int sendAudioFrame(QNCamera* camera, QNTalkFrame* frame);
  virtual int sendP2PCommand(QNCamera* camera, P2PCommand* command);
  virtual bool isConnected(QNCamera* camera);
  virtual int doConnectCamera(QNCamera* camera);
  virtual int doDisconnectCamera(QNCamera* camera);
  virtual int doStartVideo(QNCamera* camera, uint64_t startTime);
  virtual int doSendP2PCommand(QNCamera* camera, P2PCommand* command);
  virtual int doSendAudioFrame(QNCamera* camera, QNTalkFrame* frame);
  virtual void onCommandResponse(QNCamera* camera, P2PCommand* command, int result);
  virtual void convertByteOrder(P2PCommand* command, bool toHost);
  virtual void onCameraState(QNCamera* camera, int state);
  virtual void onP2PError(QNCamera* camera, int code);
  virtual void onConnectResult(QNCamera* camera, int value, bool attempted);
  virtual void onRecvVideoFrame(QNCamera* camera, QNVideoFrame* frame);
  virtual void onRecvAudioFrame(QNCamera* camera, QNAudioFrame* frame);
  virtual void makeVideoFrame(QNCamera* camera, const uint8_t* data, uint32_t size, const QNFrameInfo& info,
                              uint8_t sessionCount);
  virtual void makeAudioFrame(QNCamera* camera, const uint8_t* data, uint32_t size, const QNFrameInfo& info);
  virtual void onSessionTooMany(QNCamera* camera, int count, bool asynchronous);
  virtual void authenticate(QNCamera* camera);

  P2PEngineHandler* handler() const { return handler_; }
  bool isStarted() const { return started_; }
  int openSessionCount();

 protected:
  void setStarted(bool started) { started_ = started; }
  // One unit of the open-session count per camera holding a session or attempting one; given back once.
  void addSessionCount(QNCamera* camera);
  void releaseSessionCount(QNCamera* camera);
  // Builds a request with a zeroed payload of size bytes (with one u32 put at wordOffset when it is 0 or
  // above), sends it and gives the command back.
  int sendRequest(QNCamera* camera, int commandType, int size, int wordOffset = -1, uint32_t word = 0);

  P2PEngineHandler* handler_;
  std::atomic<bool> started_{false};
  QNLock lock_;
  int openSessionCount_ = 0;
};

}  // namespace quillon
