// Result codes of the library (0 or above is success). Codes of the P2P session library pass through unchanged.
#pragma once

namespace quillon {

enum QNResult {
  kQNOk = 0,
  kQNPostFailed = -1,               // the camera thread did not take the message after three tries
  kQNEngineNotStarted = -10000,     // engine not started, nothing to send, or the talk queue is full
  kQNNotConnected = -10002,         // the camera is not connected: nothing was sent
  kQNNotRegistered = -10004,        // no camera of that ID was registered
  kQNNoEngine = -10005,             // no engine serves the camera's p2pType
  kQNInvalidArgument = -10007,      // camera ID null or empty; null camera or command; payload too long
  kQNNotSupported = -10012,         // operation not supported
  kQNEngineStartFailed = -10013,    // the P2P engine could not be started
  kQNTooManySessions = -10014,      // 256 or more sessions open and the connect was not forced
  kQNNoSession = -3011,             // the camera has no session
  kQNCameraRefused = -3030,         // the camera answered with result 1
  kQNCameraBusy = -3031,            // the camera answered with result 2 or 4
  kQNMalformed = -3040,             // a received header or size was malformed
  kQNCameraError2349 = -3100,       // the camera reported an error (response 0x2349, first byte not 1)
  kQNCameraError2349One = -3101,    // the same with first byte 1
};

}  // namespace quillon
