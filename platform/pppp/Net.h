// Socket helpers of the session transport: non-blocking TCP on IPv4, every wait bounded by a deadline and
// cut short by a wake descriptor (an eventfd that stays readable once signalled).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace pppp::net {

using Clock = std::chrono::steady_clock;
inline constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

enum class Io {
  Ok,
  Eof,       // the peer ended its side of the connection
  Failed,    // reset or another socket error
  Woken,     // the wake descriptor was signalled
  TimedOut,  // the deadline passed
};

// A new eventfd for waking waiters, or -1.
int makeWakeFd();
// Makes every present and future wait on this descriptor return Io::Woken.
void signalWake(int wakeFd);
void closeFd(int fd);

// Waits until fd reports one of `events` (POLLIN/POLLOUT), the wake descriptor fires or the deadline passes.
Io waitFor(int fd, short events, int wakeFd, Clock::time_point deadline);

// Sends all bytes; never raises SIGPIPE.
Io sendAll(int fd, const void* data, size_t size, int wakeFd, Clock::time_point deadline);
// Receives exactly size bytes; *received tells how many arrived before a result other than Io::Ok.
Io recvAll(int fd, void* data, size_t size, int wakeFd, Clock::time_point deadline, size_t* received);

// A non-blocking TCP socket, or -1 with errno set.
int openStreamSocket();
// Starts a connect to a numeric IPv4 address and waits for it. Returns Io::Ok, Io::Failed (errno holds the
// reason), Io::Woken or Io::TimedOut.
Io connectTo(int fd, uint32_t addrNetOrder, uint16_t port, int wakeFd, Clock::time_point deadline);
// A listening socket on 127.0.0.1 and an ephemeral port (written to *port), or -1.
int listenLoopback(uint16_t* port);
// Accepts one pending connection as a non-blocking socket, or -1.
int acceptConnection(int listenFd);

// Makes the next close() reset the connection instead of ending it in order.
void setResetOnClose(int fd);
// Ends our sending side in order; the peer reads to the end and then sees Io::Eof.
void shutdownSending(int fd);

struct Endpoints {
  uint32_t localAddr = 0, remoteAddr = 0;  // network order
  uint16_t localPort = 0, remotePort = 0;  // network order
};
Endpoints endpointsOf(int fd);

// The deadline timeoutMs from now; PPPP_WAIT_FOREVER (0xFFFFFFFF) gives kNoDeadline.
Clock::time_point deadlineAfter(uint32_t timeoutMs);

}  // namespace pppp::net
