// The client's side of opening a session: reach the address the server string gives for the camera id and
// run the handshake, within a deadline and abortable through a wake descriptor.
#pragma once

#include <memory>
#include <string>

#include "platform/pppp/Net.h"
#include "platform/pppp/Session.h"

namespace pppp {

struct ConnectRequest {
  std::string cameraId;
  std::string serverString;
  std::string key;
  bool wakeUp = false;
  net::Clock::time_point deadline = net::kNoDeadline;
  int breakFd = -1;  // signalled by PPPP_Connect_Break
};

// A started session, or a negative code in *result.
std::unique_ptr<Session> openClientSession(const ConnectRequest& request, int* result);

}  // namespace pppp
