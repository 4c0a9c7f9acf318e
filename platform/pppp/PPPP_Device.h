// The device side of the session library: a camera that listens under its camera id on 127.0.0.1, checks the
// connect key of each client, and reads and writes the channels of the sessions it accepts. Tests and the test
// cameras use it; it can also misbehave on purpose (refuse, answer slowly, stop answering, drop a connection).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pppp/PPPP_API.h"

namespace pppp {

class Session;

struct DeviceOptions {
  std::string key;                  // the connect key clients must prove; empty accepts any key
  uint8_t mode = PPPP_MODE_DIRECT;  // what the client's PPPP_Check reports (PPPP_MODE_RELAY: a relayed session)
  int maxSessions = 0;              // open sessions above which connects get ERROR_PPPP_MAX_SESSION; 0: no limit
};

// One accepted session. Reads and writes have the semantics of PPPP_Read and PPPP_Write; a write waits up to
// its time-out for room in the queue. Destroying it force-closes the session.
class DeviceSession {
 public:
  explicit DeviceSession(std::shared_ptr<Session> session);
  ~DeviceSession();

  int read(uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs);
  int write(uint8_t channel, const char* data, int32_t size, uint32_t timeoutMs = PPPP_WAIT_FOREVER);
  int buffered(uint8_t channel, uint32_t* toWrite, uint32_t* toRead) const;
  int check(PPPP_SessionInfo* info) const;
  // 0 while open, else the code reads end with.
  int status() const;
  // True when the client connected with PPPP_WakeUp_And_Connect.
  bool wokenUp() const;

  // Sends what is queued, then closes: the client's reads drain and return ERROR_PPPP_SESSION_CLOSED.
  void close();
  // Resets the connection at once: the client's reads drain and return ERROR_PPPP_SESSION_LOST.
  void drop();
  // Stops answering (takes nothing off the connection, sends nothing) until resumed.
  void stall(bool stalled);

 private:
  std::shared_ptr<Session> session_;
};

class Device {
 public:
  explicit Device(std::string cameraId, DeviceOptions options = {});
  ~Device();  // stop()
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Starts listening on 127.0.0.1 and an ephemeral port: 0, or a negative code.
  int listen();
  uint16_t port() const;
  const std::string& cameraId() const;
  // "CAMERA-ID=127.0.0.1:PORT": the server string that reaches this device.
  std::string serverString() const;

  // The next session a client opened, or null when none came within the time-out or the device stopped.
  std::shared_ptr<DeviceSession> accept(uint32_t timeoutMs);
  // Sessions accepted and still open.
  int openSessions() const;

  // Refuses every new connect with this code (ERROR_PPPP_MAX_SESSION, ERROR_PPPP_OUT_OF_RESOURCES, ...);
  // 0 accepts again.
  void refuseConnects(int code);
  // While held, new connects wait unanswered, as with a device that is slow to answer.
  void holdConnects(bool hold);
  // True while a client's connect waits in the backlog, not yet taken (as it does while connects are held).
  bool connectWaiting() const;

  // Stops listening and force-closes every session it accepted.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pppp
