// Small POSIX socket helpers shared by the SDK layer and camsim.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace camsdk::net {

// A self-pipe that wakes a poll() loop from another thread.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  int fd() const { return read_; }
  void Wake();
  void Drain();

 private:
  int read_ = -1;
  int write_ = -1;
};

// IPv4 address of a host name or dotted text; false when it cannot be resolved.
bool Resolve(const std::string& host, uint16_t port, sockaddr_in* out);

enum class ConnectResult { Connected, Failed, Interrupted };
// Non-blocking connect with a time-out; a byte on wakeFd (or -1 for none) interrupts it. *fd is set when
// connected (left non-blocking).
ConnectResult ConnectTcp(const sockaddr_in& address, int timeoutMs, int wakeFd, int* fd);

// A listening socket on 127.0.0.1 (port 0: ephemeral); -1 on failure. *boundPort receives the port.
int ListenLoopback(uint16_t port, uint16_t* boundPort);
// The same on one loopback address (host order, within 127.0.0.0/8); anything else listens on 127.0.0.1.
int ListenAt(uint32_t loopbackAddress, uint16_t port, uint16_t* boundPort);
// A UDP socket bound to 127.0.0.1 (loopbackOnly) or to every address, with broadcast allowed.
int OpenUdp(bool loopbackOnly, uint16_t port, uint16_t* boundPort);

void SetNonBlocking(int fd);
void CloseFd(int& fd);
int64_t NowMs();  // monotonic

}  // namespace camsdk::net
