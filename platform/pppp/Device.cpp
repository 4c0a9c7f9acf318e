/*
 * Plays the camera's side of the protocol on a loopback port. One acceptor thread takes
 * connections, runs each handshake in serveConnection and queues the finished session, which
 * accept() hands to the caller as a DeviceSession. The mutex in State guards the flags, the queue
 * and the session list shared by that thread and the callers. listen() has to succeed before
 * clients can connect, and stop() ends the thread and the sessions for good, since nothing resets
 * its flag.
 */
#include "platform/pppp/PPPP_Device.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/pppp/Net.h"
#include "platform/pppp/ServerString.h"
#include "platform/pppp/Session.h"
#include "platform/pppp/Wire.h"

namespace pppp {

using net::Io;

namespace {
// How long a client may take over its part of the handshake before the device gives up on it.
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);
// Pause after accept() failed for lack of descriptors, so that a pending connection does not make the loop spin.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);
}  // namespace

// ---- DeviceSession ----

DeviceSession::DeviceSession(std::shared_ptr<Session> session) : session_(std::move(session)) {}

// Closes explicitly, because another owner, such as the list that stop() collects, may keep the
// session object alive a little longer.
DeviceSession::~DeviceSession() { session_->forceClose(); }

int DeviceSession::read(uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs) {
  return session_->read(channel, buffer, size, timeoutMs);
}

int DeviceSession::write(uint8_t channel, const char* data, int32_t size, uint32_t timeoutMs) {
  return session_->write(channel, data, size, timeoutMs);
}

int DeviceSession::buffered(uint8_t channel, uint32_t* toWrite, uint32_t* toRead) const {
  return session_->buffered(channel, toWrite, toRead);
}

int DeviceSession::check(PPPP_SessionInfo* info) const { return session_->check(info); }

int DeviceSession::status() const { return session_->status(); }

bool DeviceSession::wokenUp() const {
  PPPP_SessionInfo info;
  session_->check(&info);
  return info.wakeUp != 0;
}

void DeviceSession::close() { session_->closeGracefully(); }

void DeviceSession::drop() { session_->drop(); }

void DeviceSession::stall(bool stalled) { session_->setStalled(stalled); }

// ---- Device ----

struct Device::State {
  std::string cameraId;
  DeviceOptions options;
  int listenFd = -1;
  // Wakes the acceptor out of socket waits, while changed wakes it out of condition waits; stop()
  // needs both.
  int stopFd = -1;
  uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable changed;  // hold released, session accepted, stop
  bool stopped = false;
  bool held = false;
  int refusal = 0;
  std::deque<std::shared_ptr<DeviceSession>> accepted;
  // Weak, so the device can count and close sessions without keeping them alive; the DeviceSession
  // objects own them.
  std::vector<std::weak_ptr<Session>> sessions;

  // The caller holds mutex. A session that is still referenced but has a non-zero status is not
  // counted.
  int openSessionsLocked() const {
    int n = 0;
    for (const auto& w : sessions)
      if (auto s = w.lock(); s && s->status() == 0) ++n;
    return n;
  }

  void acceptLoop();
  void serveConnection(int fd);
  // What the device answers a hello for this id with: 0 or the code it refuses with.
  int admission(const std::string& clientId);
};

void Device::State::acceptLoop() {
  for (;;) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopped || !held; });
      if (stopped) return;
    }
    if (net::waitFor(listenFd, POLLIN, stopFd, net::kNoDeadline) != Io::Ok) return;
    {
      // Checked again because holdConnects(true) may have come while the thread sat in waitFor.
      std::lock_guard lock(mutex);
      if (held) continue;  // leave the connection waiting in the backlog
    }
    int fd = net::acceptConnection(listenFd);
    if (fd < 0) {
      // The pause ends early on stop. After other errors, such as a client that has already gone,
      // the loop goes straight back to waiting.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, kAcceptRetryPause, [&] { return stopped; });
      }
      continue;
    }
    serveConnection(fd);
  }
}

// The id is compared first, then a set refusal, then the limit: with maxSessions 2 and two open
// sessions a third client gets ERROR_PPPP_MAX_SESSION. A limit of 0 or less means none.
int Device::State::admission(const std::string& clientId) {
  if (clientId != cameraId) return ERROR_PPPP_INVALID_ID;
  std::lock_guard lock(mutex);
  if (refusal != 0) return refusal;
  if (options.maxSessions > 0 && openSessionsLocked() >= options.maxSessions) return ERROR_PPPP_MAX_SESSION;
  return 0;
}

// Runs on the acceptor thread, so handshakes come one at a time and a slow client can hold up the
// next until its deadline. No other thread adds sessions, so the count taken in admission cannot
// grow before this session is listed.
void Device::State::serveConnection(int fd) {
  const auto deadline = net::Clock::now() + kHandshakeTimeout;
  auto giveUp = [fd] { net::closeFd(fd); };

  uint8_t fixed[wire::kHelloFixedSize];
  size_t idLength = 0;
  if (net::recvAll(fd, fixed, sizeof fixed, stopFd, deadline, nullptr) != Io::Ok) return giveUp();
  auto hello = wire::decodeHelloFixed(fixed, &idLength);
  if (!hello) return giveUp();
  std::string clientId(idLength, '\0');
  if (net::recvAll(fd, clientId.data(), idLength, stopFd, deadline, nullptr) != Io::Ok) return giveUp();

  wire::Challenge challenge;
  challenge.status = admission(clientId);
  if (challenge.status == 0 && !wire::makeNonce(&challenge.nonce)) challenge.status = ERROR_PPPP_OUT_OF_RESOURCES;
  auto challengeBytes = wire::encodeChallenge(challenge);
  // A refusal is sent before the socket is closed, so that the client learns the reason from the
  // challenge.
  if (net::sendAll(fd, challengeBytes.data(), challengeBytes.size(), stopFd, deadline) != Io::Ok ||
      challenge.status != 0)
    return giveUp();

  wire::Proof proof;
  if (net::recvAll(fd, proof.data(), proof.size(), stopFd, deadline, nullptr) != Io::Ok) return giveUp();
  wire::Welcome welcome{0, options.mode};
  if (!options.key.empty()) {
    wire::Proof expected;
    // Built from the same two nonces but the device's own key and id, so the proofs match only if
    // both sides used the same key.
    if (!wire::makeProof(options.key, hello->nonce, challenge.nonce, cameraId, &expected))
      welcome.status = ERROR_PPPP_OUT_OF_RESOURCES;
    else if (!wire::proofsEqual(proof, expected))
      welcome.status = ERROR_PPPP_INVALID_KEY;
  }
  auto welcomeBytes = wire::encodeWelcome(welcome);
  if (net::sendAll(fd, welcomeBytes.data(), welcomeBytes.size(), stopFd, deadline) != Io::Ok || welcome.status != 0)
    return giveUp();

  SessionSetup setup;
  setup.fd = fd;
  setup.role = PPPP_ROLE_DEVICE;
  setup.mode = options.mode;
  setup.wakeUp = (hello->flags & wire::kFlagWakeUp) != 0;
  setup.cameraId = cameraId;
  // The session owns fd from here on, so giveUp must not be called any more.
  auto session = std::make_shared<Session>(std::move(setup));
  if (session->start() != 0) return;  // the session closes its socket; the client sees the end at once

  std::lock_guard lock(mutex);
  if (stopped) return;  // the session closes as it goes out of scope
  // Dropped here so that the list does not grow with every past connection.
  std::erase_if(sessions, [](const std::weak_ptr<Session>& w) { return w.expired(); });
  sessions.push_back(session);
  accepted.push_back(std::make_shared<DeviceSession>(session));
  // The acceptor and the callers of accept() wait on the same condition; waking just one could
  // pick a thread that has nothing to do.
  changed.notify_all();
}

Device::Device(std::string cameraId, DeviceOptions options) : state_(std::make_unique<State>()) {
  state_->cameraId = std::move(cameraId);
  state_->options = std::move(options);
}

Device::~Device() {
  stop();
  // Closed only after stop() has joined the acceptor, which polls both descriptors.
  net::closeFd(state_->listenFd);
  net::closeFd(state_->stopFd);
}

int Device::listen() {
  if (state_->listenFd >= 0) return ERROR_PPPP_ALREADY_INITIALIZED;
  if (!wire::isValidCameraId(state_->cameraId)) return ERROR_PPPP_INVALID_ID;
  state_->stopFd = net::makeWakeFd();
  state_->listenFd = state_->stopFd < 0 ? -1 : net::listenLoopback(&state_->port);
  if (state_->listenFd < 0) return ERROR_PPPP_OUT_OF_RESOURCES;
  try {
    state_->acceptor = std::thread([s = state_.get()] { s->acceptLoop(); });
  } catch (const std::system_error&) {
    return ERROR_PPPP_OUT_OF_RESOURCES;
  }
  return 0;
}

uint16_t Device::port() const { return state_->port; }

const std::string& Device::cameraId() const { return state_->cameraId; }

std::string Device::serverString() const { return loopbackServerEntry(state_->cameraId, state_->port); }

std::shared_ptr<DeviceSession> Device::accept(uint32_t timeoutMs) {
  const auto deadline = net::deadlineAfter(timeoutMs);
  std::unique_lock lock(state_->mutex);
  auto ready = [&] { return state_->stopped || !state_->accepted.empty(); };
  if (deadline == net::kNoDeadline)
    state_->changed.wait(lock, ready);
  else
    state_->changed.wait_until(lock, deadline, ready);
  if (state_->stopped || state_->accepted.empty()) return nullptr;
  auto session = std::move(state_->accepted.front());
  state_->accepted.pop_front();
  return session;
}

int Device::openSessions() const {
  std::lock_guard lock(state_->mutex);
  return state_->openSessionsLocked();
}

// Takes effect at the next hello, and 0 admits clients again; sessions already open are left
// alone.
void Device::refuseConnects(int code) {
  std::lock_guard lock(state_->mutex);
  state_->refusal = code;
}

void Device::holdConnects(bool hold) {
  std::lock_guard lock(state_->mutex);
  state_->held = hold;
  state_->changed.notify_all();
}

// Asks without blocking whether a connection sits in the backlog, as it does while connects are
// held.
bool Device::connectWaiting() const {
  if (state_->listenFd < 0) return false;
  pollfd pending{state_->listenFd, POLLIN, 0};
  return ::poll(&pending, 1, 0) == 1 && (pending.revents & POLLIN) != 0;
}

// Collects everything under the lock and closes it outside. The shared pointers in open keep the
// sessions alive until forceClose. A later call, such as the destructor's, finds empty lists and a
// joined thread.
void Device::stop() {
  std::deque<std::shared_ptr<DeviceSession>> unclaimed;
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->changed.notify_all();
    unclaimed.swap(state_->accepted);
    for (const auto& w : state_->sessions)
      if (auto s = w.lock()) open.push_back(std::move(s));
    state_->sessions.clear();
  }
  // The mutex is free by now: the acceptor may need it on its way out, so joining under the lock
  // would deadlock.
  net::signalWake(state_->stopFd);
  if (state_->acceptor.joinable()) state_->acceptor.join();
  for (auto& s : open) s->forceClose();
}

}  // namespace pppp
