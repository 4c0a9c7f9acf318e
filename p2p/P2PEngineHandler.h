// What engines report back through; the facade implements it and forwards to the host.
#pragma once

#include "p2p/QNObject.h"

namespace quillon {

class QNCamera;
class P2PCommand;
class QNVideoFrame;
class QNAudioFrame;

class P2PEngineHandler {
 public:
  virtual void onCameraState(QNCamera* camera, int state) = 0;
  virtual void onP2PError(QNCamera* camera, int code) = 0;
  virtual void onCommandResponse(QNCamera* camera, P2PCommand* command, int result) = 0;
  virtual void onConnectResult(QNCamera* camera, int value, bool attempted) = 0;
  // The handler owns the frame from here on.
  virtual void onRecvVideoFrame(QNCamera* camera, QNVideoFrame* frame) = 0;
  virtual void onRecvAudioFrame(QNCamera* camera, QNAudioFrame* frame) = 0;
  // Releases up to count idle sessions of the camera's kind, by posted disconnects when asynchronous.
  virtual void onSessionTooMany(QNCamera* camera, int count, bool asynchronous) = 0;
  // The stream type to ask the camera for.
  virtual int getStreamType(QNCamera* camera, int requested) = 0;
  virtual ~P2PEngineHandler() = default;
};

}  // namespace quillon
