// A test build of the library whose engine for p2pType 0 opens and closes real sessions of the session library
// and does nothing else: no receive loops, no camera protocol. Requests are accepted and dropped.
#include "p2p/P2PEngine.h"
#include "p2p/P2PEngineManager.h"
#include "p2p/QNCamera.h"
#include "p2p/QNLog.h"
#include "p2p/QNSettings.h"
#include "platform/pppp/PPPP_API.h"

namespace quillon {
namespace {

// Drives real PPPP sessions for cameras of p2pType 0, with the camera's sessionID linking connect,
// check and close. PPPP_Initialize runs in startEngine and is undone by stopEngine, which the
// destructor also calls, and the started flag keeps the two paired. A connect opens the session,
// checks it to learn its mode and reports the states on the way; if either step fails, it ends in
// doDisconnectCamera, which closes or breaks whatever exists.
class SessionTestEngine : public P2PEngine {
 public:
  using P2PEngine::P2PEngine;
  ~SessionTestEngine() override { stopEngine(); }

  int startEngine() override {
    if (isStarted()) return 0;
    PPPP_Config_Debug(1, 0x95);
    PPPP_Initialize(nullptr, 0x102);
    setStarted(true);
    return 0;
  }

  void stopEngine() override {
    if (!isStarted()) return;
    PPPP_DeInitialize();
    setStarted(false);
  }

  bool isConnected(QNCamera* camera) override {
    auto* tnp = dynamic_cast<TNPCamera*>(camera);
    return tnp && tnp->sessionID >= 0 && PPPP_Check(tnp->sessionID, nullptr) >= 0;
  }

  int doConnectCamera(QNCamera* camera) override {
    auto* tnp = dynamic_cast<TNPCamera*>(camera);
    if (!tnp) return kQNInvalidArgument;
    onCameraState(camera, kStateConnecting);
    std::string key = tnp->p2pKey().empty() ? defaultConnectKey() : tnp->p2pKey();
    std::string id = camera->cameraID();
    std::string server = tnp->serverString();
    int session = camera->wakeUp ? PPPP_WakeUp_And_Connect(id.c_str(), 0x49, 0, server.c_str(), key.c_str())
                                 : PPPP_Connect(id.c_str(), 0x49, 0, server.c_str(), key.c_str());
    tnp->sessionID = session;
    PPPP_SessionInfo info{};
    // A negative session is already the error code, so rc carries the failure of either step back
    // to the caller.
    int rc = session >= 0 ? PPPP_Check(session, &info) : session;
    if (rc >= 0) {
      if (info.mode <= 1) camera->connectMode = info.mode;
      // Modes 0 and 1 are stored as they are, while 2 becomes 3 in connectMode.
      if (info.mode == 2) camera->connectMode = 3;
      onCameraState(camera, kStateSessionUp);
      onCameraState(camera, kStateReceiving);
      return rc;
    }
    onCameraState(camera, kStateConnectFailed);
    doDisconnectCamera(camera);
    return rc;
  }

  int doDisconnectCamera(QNCamera* camera) override {
    auto* tnp = dynamic_cast<TNPCamera*>(camera);
    if (!tnp) return 0;
    camera->lock();
    // Closing needs a session id. A connect still in progress has none yet, so it is broken by
    // camera ID instead.
    if (tnp->sessionID >= 0) {
      PPPP_ForceClose(tnp->sessionID);
      releaseSessionCount(camera);
    } else if (camera->state == kStateConnecting) {
      PPPP_Connect_Break(camera->cameraID().c_str());
    }
    camera->reset();
    camera->unlock();
    return 0;
  }
};

}  // namespace

P2PEngine* createDefaultEngine(int p2pType, P2PEngineHandler* handler) {
  return p2pType == 0 ? new SessionTestEngine(handler) : nullptr;
}

}  // namespace quillon
