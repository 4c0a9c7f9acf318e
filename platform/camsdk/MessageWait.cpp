/*
 * Turns a socket's byte stream into messages. Each round first asks the frame reader for a message
 * it already holds, and only when there is none does it wait on the socket and the wake pipe
 * together and feed what arrives back to the reader.
 */
#include "platform/camsdk/MessageWait.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace camsdk {

bool ReadNextMessage(int fd, net::WakePipe& wake, const std::atomic<bool>& stop, proto::FrameReader& reader,
                     proto::Message* message, int timeoutMs, bool skipPings) {
  const int64_t deadline = net::NowMs() + timeoutMs;
  // Large enough that a login answer near its bound arrives in a few dozen reads, not a thousand.
  std::vector<char> buffer(64 * 1024);
  while (!stop.load() && fd >= 0) {
    // Asked before the clock is looked at, so a message already buffered is returned even when the
    // deadline has passed.
    if (reader.Next(message)) {
      if (skipPings && message->header.kind == proto::MessageKind::Ping) continue;
      return true;
    }
    if (reader.failed()) return false;
    const int64_t left = deadline - net::NowMs();
    if (left <= 0) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
    const int n = ::poll(p, 2, int(left));
    if (n < 0 && errno != EINTR) return false;
    if (p[1].revents & POLLIN) wake.Drain();
    if (p[0].revents) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
      if (got > 0) reader.Feed(buffer.data(), size_t(got));
    }
  }
  return false;
}

}  // namespace camsdk
