// The one interface object of the process: turns host requests into messages for the camera threads, runs
// those messages against the engines, and forwards what the engines report to the host's listener and result
// callbacks.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "p2p/P2PEngineHandler.h"
#include "p2p/P2PEngineManager.h"
#include "p2p/QNCameraManager.h"
#include "p2p/QNLock.h"
#include "p2p/QNMessage.h"
#include "p2p/Quillon.h"
#include "platform/win/types.h"

namespace quillon {

class QuillonImpl : public Quillon, public P2PEngineHandler, public QNObject {
 public:
  explicit QuillonImpl(P2PEngineFactory engineFactory);
  // Ends the camera threads and timers, then deletes the registry and the engines.
  ~QuillonImpl() override;
  QuillonImpl(const QuillonImpl&) = delete;
  QuillonImpl& operator=(const QuillonImpl&) = delete;

  // Stores the listener unless one is stored already or the argument is null.
  void setListener(QuillonListener* listener);
  QuillonListener* listener() const { return listener_; }

  int init() override;
  void uninit() override;
  void registerCamera(const char* cameraID, int p2pType, const char* reservedText, const char* password,
                              bool wakeUp, const char* serverString, const char* p2pKey) override;
  void reservedOperation() override;
  int connectCamera(const char* cameraID, bool force) override;
  int disconnectCamera(const char* cameraID) override;
  bool isConnected(const char* cameraID) override;
  // startTime: seconds since 1970, 0 for live video.
  int startVideoAt(const char* cameraID, uint64_t startTime, int streamType,
                           QuillonResultCallback callback) override;
  int startVideo(const char* cameraID, int streamType, QuillonResultCallback callback) override;
  int stopVideo(const char* cameraID) override;
  int startAudio(const char* cameraID, QuillonResultCallback callback) override;
  int stopAudio(const char* cameraID) override;
  int unsupportedA(const char* cameraID, int value, QuillonResultCallback callback) override;
  int unsupportedB(const char* cameraID, int value, QuillonResultCallback callback) override;
  int startTalk(const char* cameraID, int talkParam, int reserved, QuillonResultCallback callback) override;
  int stopTalk(const char* cameraID) override;
  void sendTalkAudio(const uint8_t* audio, int size, bool withPrefix) override;

  // Camera commands.
  int request0330(const char* cameraID, QuillonResultCallback callback) override;
  int request1300(const char* cameraID, QuillonResultCallback callback) override;
  int requestVideoRecords(const char* cameraID, QuillonResultCallback callback) override;
  int switchStream(const char* cameraID, int streamType, QuillonResultCallback callback) override;
  int request1329(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1321(const char* cameraID, int val, int ignored1, int ignored2,
                          QuillonResultCallback callback) override;
  int request1302(const char* cameraID, const char* text, QuillonResultCallback callback) override;
  int request1308(const char* cameraID) override;
  int request1309(const char* cameraID, QuillonResultCallback callback) override;
  int request1304(const char* cameraID, int byte, QuillonResultCallback callback) override;
  int request1305(const char* cameraID, int byte, QuillonResultCallback callback) override;
  int request131F(const char* cameraID, int byte, QuillonResultCallback callback) override;
  int request130A(const char* cameraID, int byte, QuillonResultCallback callback) override;
  int request1315(const char* cameraID, int byte, QuillonResultCallback callback) override;
  int request132D(const char* cameraID, int flag, QuillonResultCallback callback) override;
  int request132F(const char* cameraID, int flag, QuillonResultCallback callback) override;
  int request1325(const char* cameraID, int byte, int val, uint64_t a, uint64_t b,
                          QuillonResultCallback callback) override;
  int request1327(const char* cameraID, QuillonResultCallback callback) override;
  int request132B(const char* cameraID, int val, int val2, uint64_t a, uint64_t b,
                          QuillonResultCallback callback) override;
  int request1335(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1331(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1333(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1337(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1339(const char* cameraID, QuillonResultCallback callback) override;
  int request1341(const char* cameraID, QuillonResultCallback callback) override;
  int request1343(const char* cameraID, QuillonResultCallback callback) override;
  int request133F(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1347(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1349(const char* cameraID, QuillonResultCallback callback) override;
  int request1345(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request03C0(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request133B(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request133D(const char* cameraID, QuillonResultCallback callback) override;
  int request134F(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1351(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request1355(const char* cameraID, QuillonResultCallback callback) override;
  int request4000(const char* cameraID, QuillonResultCallback callback) override;
  int request4002(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request4006(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request4007(const char* cameraID, int val, int val2, QuillonResultCallback callback) override;
  int request4009(const char* cameraID, int val, int val2, QuillonResultCallback callback) override;
  int request400B(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request4010(const char* cameraID, int val, QuillonResultCallback callback) override;
  int request4012(const char* cameraID, int val, int val2) override;
  int request4013(const char* cameraID) override;
  int request4014(const char* cameraID) override;
  int request4015(const char* cameraID, int val, int val2) override;

  void setLogLevel(int level) override;
  void setLogMask(int mask) override;
  void setRelayStreamPolicy(const RelayStreamPolicy* policy) override;
  int sendRawCommand(const char* cameraID, const void* bytes, int size, QuillonResultCallback callback) override;

  void onCameraState(QNCamera* camera, int state) override;
  void onP2PError(QNCamera* camera, int code) override;
  void onCommandResponse(QNCamera* camera, P2PCommand* command, int result) override;
  void onConnectResult(QNCamera* camera, int value, bool attempted) override;
  void onRecvVideoFrame(QNCamera* camera, QNVideoFrame* frame) override;
  void onRecvAudioFrame(QNCamera* camera, QNAudioFrame* frame) override;
  void onSessionTooMany(QNCamera* camera, int count, bool asynchronous) override;
  int getStreamType(QNCamera* camera, int requested) override;

  // Runs one message on the camera's thread; always keeps the loop going.
  bool processMessage(QNCamera* camera, QNMessage* message);

  QNCameraManager& cameras() { return *cameras_; }
  P2PEngineManager& engines() { return *engines_; }
  QNCamera* talkCamera() const { return talkCamera_; }

 private:
  // What a camera thread and the camera's state timer are bound to.
  struct CameraBinding {
    QuillonImpl* impl;
    QNCamera* camera;
  };

  static bool cameraThreadHandler(void* context, WPARAM value);
  static void CALLBACK cameraStateTimerProc(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

  // -10007 for a null or empty ID, -10004 for an unknown one; 0 with the camera otherwise.
  int findRegistered(const char* cameraID, std::shared_ptr<QNCamera>& camera);
  void startCameraThread(const std::shared_ptr<QNCamera>& camera);
  // 0 when the camera thread took the message, -1 (message destroyed) otherwise.
  int postToCamera(QNCamera& camera, QNMessage* message);
  int postSimple(const char* cameraID, int type);
  // A request whose payload does not fit a command header: the ID checks' result, else -10007; nothing posted.
  int refuseOversized(const char* cameraID, int requestType, size_t size);
  // Before a camera's type changes, the engine of its old type disconnects it. False (the change refused) when
  // that would mean waiting on a receive thread for the receive threads.
  bool dropSessionForTypeChange(QNCamera& camera);
  // Validates, builds the request with build (camera -> command), registers the callback under the
  // response number (0: none) and posts the command to the camera thread.
  template <typename Build>
  int postCommand(const char* cameraID, int responseType, QuillonResultCallback callback, Build build);
  // A request of size zeroed bytes with the given u32 words laid down from offset 0.
  int postWords(const char* cameraID, int requestType, int size, int responseType, QuillonResultCallback callback,
                std::initializer_list<uint32_t> words = {});

  void setMessageCallback(int type, QuillonResultCallback callback);
  QuillonResultCallback messageCallback(int type);
  void setResponseCallback(int responseType, QuillonResultCallback callback);
  QuillonResultCallback responseCallback(int responseType);

  void startCameraStateTimer(QNCamera& camera);
  // Kills the camera's state timer; with expected set, only when that timer is still the camera's.
  void stopCameraStateTimer(const std::string& cameraID, UINT expected = 0);
  bool cameraStateTimerRunning(const std::string& cameraID);
  void onUpdateCameraState(QNCamera* camera, int state);

  std::atomic<QuillonListener*> listener_{nullptr};
  std::unique_ptr<QNCameraManager> cameras_;
  std::unique_ptr<P2PEngineManager> engines_;

  QNLock callbackLock_;
  std::map<int, QuillonResultCallback> responseCallbacks_;
  std::map<int, QuillonResultCallback> messageCallbacks_;

  QNLock threadLock_;  // taken while a camera thread is created
  std::map<QNCamera*, std::unique_ptr<CameraBinding>> bindings_;

  QNLock timerLock_;
  std::map<std::string, UINT> cameraStateTimers_;

  QNLock policyLock_;
  RelayStreamPolicy relayPolicy_{};

  std::atomic<QNCamera*> talkCamera_{nullptr};
  std::atomic<int> talkCounter_{0};
};

}  // namespace quillon
