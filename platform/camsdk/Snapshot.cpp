/*
 * Fetches one JPEG over a short-lived connection: resolve, connect, answer the peer's challenge,
 * check the login result, ask for the picture, then write it to disk. Connection turns the socket
 * into whole messages and bounds every wait by an absolute deadline on the net::NowMs() clock. The
 * login steps share one deadline, and the picture request and its reply share a second.
 */
#include "platform/camsdk/Snapshot.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/SdkSettings.h"

namespace camsdk {
namespace {

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() { net::CloseFd(fd_); }

  // A partial write moves done forward: if 60 of 100 bytes are taken, the next send starts at byte
  // 60 with 40 left. Retries do not extend the deadline.
  bool Send(const std::string& bytes, int64_t deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (!WaitFor(POLLOUT, deadline)) return false;
    }
    return true;
  }

  bool Receive(proto::Message* m, int64_t deadline) {
    char buffer[64 * 1024];
    for (;;) {
      // Messages already buffered come first, since one recv may bring several; waiting on the
      // socket for one already held could run into the deadline.
      if (reader_.Next(m)) return true;
      if (reader_.failed() || !WaitFor(POLLIN, deadline)) return false;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
      if (n > 0) reader_.Feed(buffer, size_t(n));
    }
  }

 private:
  // Polls only for the time left: with a deadline of 5000 and a clock at 4200, at most 800 ms. A
  // passed deadline fails without polling.
  bool WaitFor(short events, int64_t deadline) {
    const int64_t left = deadline - net::NowMs();
    if (left <= 0) return false;
    pollfd p{fd_, events, 0};
    return ::poll(&p, 1, int(left)) > 0;
  }

  int fd_;
  proto::FrameReader reader_;
};

}  // namespace

LONG FetchSnapshot(const std::string& host, uint16_t port, int channel, int quality, const std::string& user,
                   const std::string& password, const std::string& nativePath) {
  const Timings t = GetTimings();
  sockaddr_in address{};
  if (!net::Resolve(host, port, &address)) return IPC_ERR_NETWORK;
  int fd = -1;
  if (net::ConnectTcp(address, t.connectTimeoutMs, -1, &fd) != net::ConnectResult::Connected) return IPC_ERR_NETWORK;
  // From here the Connection owns fd, so each return below closes it.
  Connection c(fd);
  const int64_t deadline = net::NowMs() + t.loginTimeoutMs;
  proto::ClientLogin exchange(user, password);
  proto::Message m;
  // The peer speaks first: its challenge has to be taken before MakeLogin builds the answer.
  if (!c.Receive(&m, deadline) || !exchange.TakeChallenge(m)) return IPC_ERR_NETWORK;
  if (!c.Send(proto::Encode(exchange.MakeLogin(0)), deadline) || !c.Receive(&m, deadline) ||
      m.header.kind != proto::MessageKind::LoginResult)
    return IPC_ERR_NETWORK;
  switch (exchange.Check(m)) {
    case proto::ClientLogin::Answer::Accepted: break;
    case proto::ClientLogin::Answer::Refused: return IPC_ERR_REFUSED;
    case proto::ClientLogin::Answer::Unproven:
      Log(1, "snapshot of %s: the peer did not prove it holds the account of user %s; not taken as the camera",
          host.c_str(), user.c_str());
      return IPC_ERR_REFUSED;
  }
  proto::Message ask;
  ask.header.kind = proto::MessageKind::Request;
  ask.header.flags = proto::kFlagInternal;
  ask.header.sequence = 1;
  ask.header.argument = channel;
  ask.label = std::string(proto::kTypeSnapshot);
  ask.body = "<Snapshot Quality=\"" + std::to_string(quality) + "\" />";
  // The picture gets a time-out of its own: the camera may take a while to encode it.
  const int64_t answerDeadline = net::NowMs() + t.loginTimeoutMs;
  if (!c.Send(proto::Encode(ask), answerDeadline)) return IPC_ERR_NETWORK;
  // Other messages may arrive ahead of the reply and are dropped. They do not renew the deadline,
  // so a chatty peer cannot prolong the wait.
  do {
    if (!c.Receive(&m, answerDeadline)) return IPC_ERR_NO_ANSWER;
  } while (m.header.kind != proto::MessageKind::Reply || m.header.sequence != 1);
  // A JPEG starts with FF D8. The size test guards the indexing, and the casts matter because a
  // signed char holding FF would compare as -1.
  if (m.header.status != 0 || m.body.size() < 4 || uint8_t(m.body[0]) != 0xFF || uint8_t(m.body[1]) != 0xD8) {
    Log(1, "snapshot of %s: the camera gave no JPEG (status %d)", host.c_str(), m.header.status);
    return IPC_ERR_REFUSED;
  }
  const std::string part = nativePath + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return IPC_ERR_OPEN_FILE;
  const bool written = std::fwrite(m.body.data(), 1, m.body.size(), f) == m.body.size();
  // fclose stands first so that it runs even after a short write; it also flushes buffered bytes,
  // so a full disk may show only here. The rename comes last, once the data is complete.
  if (std::fclose(f) != 0 || !written || std::rename(part.c_str(), nativePath.c_str()) != 0) {
    std::remove(part.c_str());
    return IPC_ERR_OPEN_FILE;
  }
  return IPC_OK;
}

}  // namespace camsdk
