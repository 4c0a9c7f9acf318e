// The door camera of the visitor welcome screen as the camera SDK offers it: calls keyed by the camera's address,
// a stream drawn into a window, and a callback after each drawn frame with the frame's device context, so that
// the screen can draw its overlay on the video. Tests put a recorder in its place (SetDoorCamera).
//
// Threads: the calls come from the window thread; the display-finish callback runs on the SDK's drawing thread.
#pragma once

#include <string>

#include "platform/win/types.h"

// (context, device context of the drawn frame, its width and height).
typedef void (*DoorDisplayFinish)(void* context, HDC dc, int width, int height);

class IDoorCamera {
 public:
  virtual ~IDoorCamera() = default;
  // The login always goes to the camera's SDK port; its result only matters to the stream that follows.
  virtual LONG Login(const std::string& address, int port, const std::string& user, const std::string& password) = 0;
  virtual LONG Logout(const std::string& address) = 0;
  // Negative on failure. Stream 0 is the main stream, 1 the sub-stream.
  virtual LONG OpenStream(const std::string& address, const std::string& user, const std::string& password,
                          HWND window, int stream) = 0;
  virtual LONG SetDisplayFinishCallBack(const std::string& address, int stream, DoorDisplayFinish callback,
                                        void* context) = 0;
  virtual LONG SetFullFill(const std::string& address, int stream, int fullFill) = 0;
  virtual LONG CloseStream(const std::string& address, int stream) = 0;
};

// The SDK port every door camera login uses.
constexpr int kDoorCameraLoginPort = 8091;

// The door camera calls in use; the SDK's unless a test set its own. Null restores the SDK's.
IDoorCamera& DoorCamera();
void SetDoorCamera(IDoorCamera* calls);
