/*
 * Turns a connect request into a started client session. openClientSession looks up the camera's
 * address, connects a socket and lets runHandshake exchange the four messages; then the socket
 * passes from its guard to the Session. All network waits share the request's one deadline and its
 * break descriptor, so slow early steps leave less time for later ones. Each failure ends in a
 * null session and a code in *result.
 */
#include "platform/pppp/Connector.h"

#include <cerrno>
#include <utility>

#include "platform/pppp/ServerString.h"
#include "platform/pppp/Wire.h"

namespace pppp {

using net::Io;

namespace {

// Owns a socket until a session takes it.
struct SocketGuard {
  int fd = -1;
  ~SocketGuard() { net::closeFd(fd); }
  // Leaves -1 behind, which closeFd ignores, so the destructor no longer closes the descriptor.
  int release() { return std::exchange(fd, -1); }
};

bool outOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// Meant for results other than Io::Ok, which would also fall into the default.
int codeOfWait(Io io) {
  switch (io) {
    case Io::Woken: return ERROR_PPPP_USER_CONNECT_BREAK;
    case Io::TimedOut: return ERROR_PPPP_TIME_OUT;
    default: return ERROR_PPPP_PROTOCOL;  // the device hung up in the middle of the handshake
  }
}

// Codes a device may refuse a session with; anything else is not this protocol.
int refusalCode(int32_t status) {
  // The status comes from the peer, so a value outside this list, such as a positive 7, is not
  // passed on to the caller as a result.
  switch (status) {
    case ERROR_PPPP_OUT_OF_RESOURCES:
    case ERROR_PPPP_INVALID_ID:
    case ERROR_PPPP_INVALID_KEY:
    case ERROR_PPPP_DEVICE_NOT_ONLINE:
    case ERROR_PPPP_MAX_SESSION: return status;
    default: return ERROR_PPPP_PROTOCOL;
  }
}

// Hello, challenge, proof, welcome. Returns 0 with the device's mode, or a negative code.
int runHandshake(int fd, const ConnectRequest& request, uint8_t* mode) {
  wire::Hello hello;
  hello.flags = request.wakeUp ? wire::kFlagWakeUp : 0;
  hello.cameraId = request.cameraId;
  if (!wire::makeNonce(&hello.nonce)) return ERROR_PPPP_OUT_OF_RESOURCES;
  auto helloBytes = wire::encodeHello(hello);
  Io io = net::sendAll(fd, helloBytes.data(), helloBytes.size(), request.breakFd, request.deadline);
  if (io != Io::Ok) return codeOfWait(io);

  uint8_t challengeBytes[wire::kChallengeSize];
  io = net::recvAll(fd, challengeBytes, sizeof challengeBytes, request.breakFd, request.deadline, nullptr);
  if (io != Io::Ok) return codeOfWait(io);
  auto challenge = wire::decodeChallenge(challengeBytes);
  if (!challenge) return ERROR_PPPP_PROTOCOL;
  if (challenge->status != 0) return refusalCode(challenge->status);

  wire::Proof proof;
  // Mixes in the nonces of both sides, which ties the proof to this one exchange.
  if (!wire::makeProof(request.key, hello.nonce, challenge->nonce, request.cameraId, &proof))
    return ERROR_PPPP_OUT_OF_RESOURCES;
  io = net::sendAll(fd, proof.data(), proof.size(), request.breakFd, request.deadline);
  if (io != Io::Ok) return codeOfWait(io);

  uint8_t welcomeBytes[wire::kWelcomeSize];
  io = net::recvAll(fd, welcomeBytes, sizeof welcomeBytes, request.breakFd, request.deadline, nullptr);
  if (io != Io::Ok) return codeOfWait(io);
  auto welcome = wire::decodeWelcome(welcomeBytes);
  if (!welcome) return ERROR_PPPP_PROTOCOL;
  if (welcome->status != 0) return refusalCode(welcome->status);
  *mode = welcome->mode;
  return 0;
}

}  // namespace

std::unique_ptr<Session> openClientSession(const ConnectRequest& request, int* result) {
  const auto startedAt = net::Clock::now();
  auto entries = parseServerString(request.serverString);
  if (!entries) {
    *result = ERROR_PPPP_INVALID_SERVER_STRING;
    return nullptr;
  }
  // Points into entries, which therefore has to outlive the connect.
  const ServerEntry* where = findServerEntry(*entries, request.cameraId);
  if (!where) {
    *result = ERROR_PPPP_DEVICE_NOT_ONLINE;
    return nullptr;
  }

  SocketGuard sock{net::openStreamSocket()};
  if (sock.fd < 0) {
    *result = outOfResources(errno) ? ERROR_PPPP_OUT_OF_RESOURCES : ERROR_PPPP_DEVICE_NOT_ONLINE;
    return nullptr;
  }
  Io io = net::connectTo(sock.fd, where->addr, where->port, request.breakFd, request.deadline);
  // A connect that fails means an unreachable device, whereas codeOfWait would turn Io::Failed
  // into a protocol error.
  if (io != Io::Ok) {
    *result = io == Io::Failed ? ERROR_PPPP_DEVICE_NOT_ONLINE : codeOfWait(io);
    return nullptr;
  }

  uint8_t mode = PPPP_MODE_DIRECT;
  if (int rc = runHandshake(sock.fd, request, &mode); rc != 0) {
    *result = rc;
    return nullptr;
  }

  SessionSetup setup;
  setup.role = PPPP_ROLE_CLIENT;
  setup.mode = mode;
  setup.wakeUp = request.wakeUp;
  setup.cameraId = request.cameraId;
  // Runs from before the server string was parsed until after the welcome, in whole milliseconds:
  // 123.9 ms is stored as 123.
  setup.connectTimeMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(net::Clock::now() - startedAt).count());
  // From here the setup carries the descriptor; the guard kept it until now so that the early
  // returns above close it.
  setup.fd = sock.release();
  auto session = std::make_unique<Session>(std::move(setup));
  *result = session->start();
  if (*result != 0) return nullptr;
  return session;
}

}  // namespace pppp
