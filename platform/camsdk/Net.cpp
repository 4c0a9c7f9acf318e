/*
 * Wraps the POSIX calls for IPv4 sockets and the waits around them. The functions that create a
 * socket make it non-blocking and close-on-exec and hand it to the caller, who then owns it; when
 * a later step fails they close it themselves. Time-outs are counted against NowMs, and the read
 * end of a WakePipe can be polled next to a socket so that another thread can cut the wait short.
 */
#include "platform/camsdk/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace camsdk::net {

// If pipe2 fails both ends stay -1. Wake and Drain then do nothing, and poll skips a negative
// descriptor, so waits simply run to their time-outs.
WakePipe::WakePipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    read_ = fds[0];
    write_ = fds[1];
  }
}

WakePipe::~WakePipe() {
  CloseFd(read_);
  CloseFd(write_);
}

void WakePipe::Wake() {
  const char b = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t n = ::write(write_, &b, 1);
}

void WakePipe::Drain() {
  char buf[64];
  // Empties the pipe, so several wake-ups count as one; the loop ends because the read end is
  // non-blocking.
  while (::read(read_, buf, sizeof buf) > 0) {}
}

bool Resolve(const std::string& host, uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  // Dotted text is settled here without a name lookup; getaddrinfo below can block on the
  // resolver.
  if (::inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

ConnectResult ConnectTcp(const sockaddr_in& address, int timeoutMs, int wakeFd, int* fdOut) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return ConnectResult::Failed;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    *fdOut = fd;
    return ConnectResult::Connected;
  }
  if (errno != EINPROGRESS) {
    ::close(fd);
    return ConnectResult::Failed;
  }
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(p, wakeFd >= 0 ? 2 : 1, int(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // The byte is not read, so it stays in the pipe for the owner to drain.
    if (wakeFd >= 0 && (p[1].revents & POLLIN)) {
      ::close(fd);
      return ConnectResult::Interrupted;
    }
    if (p[0].revents) {
      // poll also returns when the connection was refused; SO_ERROR tells that from success.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) break;
      *fdOut = fd;
      return ConnectResult::Connected;
    }
  }
  ::close(fd);
  return ConnectResult::Failed;
}

int ListenLoopback(uint16_t port, uint16_t* boundPort) { return ListenAt(INADDR_LOOPBACK, port, boundPort); }

int ListenAt(uint32_t loopbackAddress, uint16_t port, uint16_t* boundPort) {
  // The top octet decides: 0x7F000002 gives 127 and is kept, 0x0A000001 gives 10 and is replaced.
  if ((loopbackAddress >> 24) != 127) loopbackAddress = INADDR_LOOPBACK;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(loopbackAddress);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  // For port 0 the system picks the number at bind, so it has to be asked for afterwards.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (boundPort) *boundPort = ntohs(a.sin_port);
  return fd;
}

int OpenUdp(bool loopbackOnly, uint16_t port, uint16_t* boundPort) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (boundPort) *boundPort = ntohs(a.sin_port);
  return fd;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace camsdk::net
