/*
 * Wraps non-blocking sockets so that callers can treat them as blocking ones with a deadline and a
 * way to be interrupted. sendAll, recvAll and connectTo try the system call first and go to
 * waitFor when it cannot finish at once; waitFor polls the socket together with the wake
 * descriptor. Their Io result tells apart success, socket failure, wake-up and time-out, and
 * recvAll adds the end of the stream.
 */
#include "platform/pppp/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pppp::net {

namespace {

// poll()'s time-out for a deadline: -1 for none, otherwise at least 1 ms so that a wait never spins.
int pollTimeout(Clock::time_point deadline) {
  if (deadline == kNoDeadline) return -1;
  // Rounded up, so 0.3 ms left becomes 1 ms. A deadline 90 s away is waited for as 60,000 ms and
  // then, on the next round, about 30,000 ms.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);  // re-checked by the caller's loop
}

bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

// Non-blocking, so that signalWake cannot hang on a full counter.
int makeWakeFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalWake(int wakeFd) {
  if (wakeFd < 0) return;
  uint64_t one = 1;
  // A full counter still leaves the descriptor readable, so a failed write changes nothing.
  [[maybe_unused]] auto n = write(wakeFd, &one, sizeof one);
}

void closeFd(int fd) {
  if (fd >= 0) close(fd);
}

Io waitFor(int fd, short events, int wakeFd, Clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    int count = wakeFd >= 0 ? 2 : 1;
    int timeout = pollTimeout(deadline);
    int n = poll(fds, count, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Io::Failed;
    }
    // Tested before the socket: with both ready the result is Io::Woken, so arriving data does not
    // put off a stop.
    if (count == 2 && (fds[1].revents & POLLIN)) return Io::Woken;
    if (fds[0].revents != 0) return Io::Ok;  // errors and hang-ups surface in the following call
    // A deadline already past still gets one poll with time-out 0, so a ready descriptor is
    // reported before Io::TimedOut.
    if (timeout == 0 || (deadline != kNoDeadline && Clock::now() >= deadline)) return Io::TimedOut;
  }
}

Io sendAll(int fd, const void* data, size_t size, int wakeFd, Clock::time_point deadline) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Wake and deadline are looked at only here, when the socket's buffer is full; data that fits
    // is sent regardless.
    if (n < 0 && wouldBlock(errno)) {
      Io w = waitFor(fd, POLLOUT, wakeFd, deadline);
      if (w != Io::Ok) return w;
      continue;
    }
    return Io::Failed;
  }
  return Io::Ok;
}

Io recvAll(int fd, void* data, size_t size, int wakeFd, Clock::time_point deadline, size_t* received) {
  auto* p = static_cast<char*>(data);
  size_t got = 0;
  Io result = Io::Ok;
  // A size of 0 gives Io::Ok without touching the socket. If the peer ends after 10 of 16 bytes,
  // the result is Io::Eof and *received is 10.
  while (got < size) {
    ssize_t n = recv(fd, p + got, size - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      result = Io::Eof;
      break;
    }
    if (errno == EINTR) continue;
    if (wouldBlock(errno)) {
      Io w = waitFor(fd, POLLIN, wakeFd, deadline);
      if (w == Io::Ok) continue;
      result = w;
      break;
    }
    result = Io::Failed;
    break;
  }
  if (received) *received = got;
  return result;
}

int openStreamSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Commands are small and answered at once: send them without waiting to fill a segment.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

Io connectTo(int fd, uint32_t addrNetOrder, uint16_t port, int wakeFd, Clock::time_point deadline) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addrNetOrder;
  sa.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return Io::Ok;
  // Both mean that the connect goes on in the background, so its end is waited for.
  if (errno != EINPROGRESS && errno != EINTR) return Io::Failed;
  Io w = waitFor(fd, POLLOUT, wakeFd, deadline);
  if (w != Io::Ok) return w;
  // Writable only says that the attempt is over; SO_ERROR tells how it ended, and the value is
  // copied to errno for the caller.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return Io::Failed;
  if (err != 0) {
    errno = err;
    return Io::Failed;
  }
  return Io::Ok;
}

int listenLoopback(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname reads the choice back once bind has made it.
  sa.sin_port = 0;
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || listen(fd, SOMAXCONN) < 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

int acceptConnection(int listenFd) {
  // On Linux an accepted socket does not inherit the non-blocking mode of the listening one, so it
  // is asked for here.
  int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void setResetOnClose(int fd) {
  // Linger switched on with zero seconds: close() discards unsent data and sends a reset.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void shutdownSending(int fd) { shutdown(fd, SHUT_WR); }

Endpoints endpointsOf(int fd) {
  Endpoints e;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET) {
    e.localAddr = sa.sin_addr.s_addr;
    e.localPort = sa.sin_port;
  }
  // Set again because getsockname may have overwritten it. If either call fails, that side's
  // fields stay 0.
  len = sizeof sa;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET) {
    e.remoteAddr = sa.sin_addr.s_addr;
    e.remotePort = sa.sin_port;
  }
  return e;
}

Clock::time_point deadlineAfter(uint32_t timeoutMs) {
  // The largest value is a marker and not a length. A time-out of 0 gives a deadline of now, with
  // which waitFor still polls once.
  if (timeoutMs == 0xFFFFFFFFu) return kNoDeadline;
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace pppp::net
