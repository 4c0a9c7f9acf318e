/*
 * Plays the part of a network camera on a TCP port so that a client can be run against it. One
 * thread polls the sockets, greets a new client with a random challenge, decodes its messages and
 * answers them once the login is proven. Answers land in a connection's output buffer at once or
 * wait with a due time; each pass of the loop moves the due ones over, adds the stream frames
 * whose time has come, and writes what the socket takes. Other threads set faults, push events and
 * read logs through methods that take the same mutex. That mutex is not recursive: the handlers
 * run with it held and must not call a method that locks it.
 */
#include "tools/camsim/Camera.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tools/camsim/Catalogue.h"
#include "tools/camsim/Media.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/Xml.h"

namespace camsim {

namespace proto = camsdk::proto;
using camsdk::net::NowMs;

// One client's socket with its decoder, waiting output and upload or stream state. A negative fd
// marks it closed; the object stays in the list until the end of the pass, so a handler still
// holding a reference can test fd.
struct Camera::Connection {
  int fd = -1;
  proto::FrameReader reader;
  std::string out;
  // Bytes of out already sent, so out.size() - outOffset is what still waits. WriteOut resets it
  // when the buffer is emptied or cut.
  size_t outOffset = 0;
  std::vector<std::pair<int64_t, std::string>> delayed;  // (due, bytes), in due order
  // Kept apart from delayed because these answers have delays of their own: they are inserted by
  // due time, so a quick later answer may overtake a slow earlier one, while delayed is only
  // appended to.
  std::vector<std::pair<int64_t, std::string>> scheduled;  // face-library answers (due, bytes), in due order
  bool loggedIn = false;
  // Sent in the challenge when the connection is accepted; the client's login proof is checked
  // over it.
  proto::Nonce nonce{};
  std::string user;
  std::string group;
  std::set<std::string> alarmKinds;
  std::set<int> reportKinds;
  bool uploading = false;
  // The size announced at the start of the upload; data may not go beyond it and the end must
  // match it.
  long long uploadExpected = 0;
  UploadedFile upload;
  // A real play: the stream it plays (-1 none), its loop and where in it the sender stands.
  int stream = -1;
  std::shared_future<std::shared_ptr<const MediaLoop>> encoding;  // until the loop is ready
  std::shared_ptr<const MediaLoop> loop;
  int64_t streamStartMs = 0;  // monotonic
  int64_t wallStartMs = 0;    // the camera's clock at the start, for the time stamps
  // Counts frames since the stream began, not a position in the loop: the remainder by the loop's
  // length picks the packet, and the count itself gives the due time.
  long long nextVideo = 0;
  long long nextAudio = 0;
  bool waitKey = false;  // the client does not keep up: frames are left out until the next key frame
  // Asks for one header of the wrong size before the next packet; SetStreamFaults sets it and
  // PumpStream clears it.
  bool oddHeaderPending = false;
  // Start of the throttle's budget, with slowSent the bytes sent since then.
  int64_t slowStartMs = 0;
  long long slowSent = 0;
};

namespace {

// Largest piece of a download: a file of 150000 bytes goes out as 65536, 65536 and 18928.
constexpr size_t kFileChunk = 64 * 1024;
// A stream whose client lets more than this wait in the send buffer loses frames up to the next key frame.
constexpr size_t kMaxStreamBacklog = 4u * 1024 * 1024;

// The host's wall clock, which may jump when it is set. It gives a stream its first time stamp;
// durations and due times use NowMs instead.
int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Garbage in the middle of every NAL unit's payload; start codes and NAL headers stay, so the damage reaches the
// decoder rather than the framing.
std::string Corrupt(std::string data) {
  // The seed comes from the size alone, so the same frame is damaged the same way on each turn of
  // the loop.
  uint32_t seed = uint32_t(data.size()) * 2654435761u;
  // Touches every third byte of the middle third: of 900 bytes these are 300, 303 and so on to
  // 597, a hundred in all.
  for (size_t i = data.size() / 3; i < data.size() * 2 / 3; i += 3) {
    seed = seed * 1103515245u + 12345u;
    // Takes the top byte because the low bits of such a generator repeat after a few steps.
    data[i] = char(seed >> 24);
  }
  return data;
}

// Builds the encoded bytes of one control message. The argument's meaning depends on the kind: a
// byte offset for download data, the stream number for a stream answer, the request's own argument
// for a reply.
std::string Message(proto::MessageKind kind, uint32_t sequence, uint32_t command, int32_t argument, int32_t status,
                    std::string label, std::string body, uint16_t flags = 0) {
  proto::Message m;
  m.header.kind = kind;
  m.header.flags = flags;
  m.header.sequence = sequence;
  m.header.command = command;
  m.header.argument = argument;
  m.header.status = status;
  m.label = std::move(label);
  m.body = std::move(body);
  return proto::Encode(std::move(m));
}

// "YYYYMMDD hh:mm:ss" -> broken-down time; false when malformed.
bool ParseCompactTime(const char* text, std::tm* out) {
  // Null stands for a missing attribute, so callers can pass Attribute() straight in. The result
  // is written only after the checks have passed; on failure the caller's value is untouched.
  if (!text) return false;
  std::tm t{};
  // The widths split the run of digits: "20240315 08:05:09" gives 2024, 3, 15, 8, 5 and 9. Fewer
  // than six numbers make the text malformed.
  if (std::sscanf(text, "%4d%2d%2d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
    return false;
  // Only month and day are checked here, and 31 passes for any month; timegm and mktime carry the
  // excess over, so 31 April becomes 1 May.
  if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31) return false;
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  *out = t;
  return true;
}

// Raises the number at the end of a version: "1.2.9" becomes "1.2.10". Leading zeros of that
// number are lost, so "1.007" becomes "1.8".
std::string NextVersion(const std::string& version) {
  size_t end = version.size();
  size_t start = end;
  while (start > 0 && std::isdigit(uint8_t(version[start - 1]))) --start;
  // No digit at the end, or an empty text, leaves nothing to raise: "beta" becomes "beta.1".
  if (start == end) return version + ".1";
  return version.substr(0, start) + std::to_string(std::stoll(version.substr(start)) + 1);
}

// Fills a fixed-size character field of a record; the array's length is deduced, so the call needs
// no size argument.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  // Clearing the whole field first ends the text with a zero byte and leaves no old bytes behind
  // it.
  std::memset(field, 0, N);
  // Keeps the last byte free for the terminator: 20 characters put into a 16-byte field are cut to
  // 15.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

// Sets up the state a new camera has; the port is opened and the thread started by Start.
Camera::Camera(CameraConfig config) : config_(std::move(config)), catalogue_(CatalogueXml()) {
  // Colour 0 means none was chosen, so the first colour of the series is taken.
  if (config_.colour == 0) config_.colour = CameraColour(0);
  DefaultConfigBlocks();
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[40];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // The sample log is dated with the host's local day at construction; a clock offset set later
  // does not move it.
  recognitionLog_ = SampleRecognitionLog(today, config_.recognitionRecords);
}

// The flood goes first because its thread calls SendCapture and SendAlarm on this object. Both
// threads must be joined before the members go, as destroying a joinable std::thread ends the
// program.
Camera::~Camera() {
  StopFlood();
  Stop();
}

void Camera::StartFlood(const FloodSpec& spec) {
  // A running flood has to be joined before the flag is cleared, or it could miss the request to
  // stop; assigning to a thread that is still joinable would end the program.
  StopFlood();
  floodStop_.store(false);
  floodThread_ = std::thread([this, spec] { RunFlood(spec); });
}

// Does no harm when no flood runs. Never call it with mutex_ held: the flood thread takes that
// mutex and the join would wait for ever.
void Camera::StopFlood() {
  floodStop_.store(true);
  if (floodThread_.joinable()) floodThread_.join();
}

// Unsent bytes of the logged-in connection that lags most, 0 when there is none. Answers still
// waiting for their due time are not counted.
size_t Camera::LargestBacklog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t largest = 0;
  for (const auto& c : connections_)
    if (c->fd >= 0 && c->loggedIn) largest = std::max(largest, c->out.size() - c->outOffset);
  return largest;
}

// Paces reports by comparing how many were made with how many should have been made since the
// start, so a late wake-up is caught up and the rate does not drift.
void Camera::RunFlood(FloodSpec spec) {
  const int64_t start = NowMs();
  int64_t captures = 0, alarms = 0;
  // An empty description asks for running numbers, F1, F2 and so on, by which a receiver can see
  // gaps.
  const bool numbered = spec.capture.description.empty();
  while (!floodStop_.load()) {
    // Holds the flood while a client is too far behind, which keeps the output buffers from
    // growing without end. Time runs on meanwhile, so the missed reports follow as soon as the
    // backlog shrinks.
    if (LargestBacklog() > spec.backlogBytes) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    const int64_t elapsed = NowMs() - start;
    // At 20 a second, 500 ms after the start, captures are due until ten have been made. A rate of
    // 0 or less means as fast as the backlog allows.
    const bool captureDue = spec.capturesPerSecond <= 0 || captures < elapsed * spec.capturesPerSecond / 1000;
    // Unlike captures, alarms have an off setting: 0 is as fast as possible and a negative rate
    // sends none.
    const bool alarmDue =
        spec.alarmsPerSecond == 0 || (spec.alarmsPerSecond > 0 && alarms < elapsed * spec.alarmsPerSecond / 1000);
    if (captureDue) {
      ++captures;
      CaptureSpec capture = spec.capture;
      if (numbered) capture.description = "F" + std::to_string(captures);
      // Counts only captures queued for at least one subscriber, so the running number may be
      // ahead of this count.
      if (SendCapture(capture) > 0) ++floodCaptures_;
    }
    if (alarmDue) {
      ++alarms;
      if (SendAlarm(IPC_ALARM_TYPE_IO_INPUT, "flood " + std::to_string(alarms), "IO_ALARM") > 0) ++floodAlarms_;
    }
    // With nothing due, a short sleep keeps the loop from using a whole processor core.
    if (!captureDue && !alarmDue) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

// Opens the port before the thread exists, so the caller learns of a failure at once and knows the
// port number on return. After a failure no thread is running.
bool Camera::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!OpenPort()) return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Wake ends a poll in progress. The mutex is taken only after the join, since the thread needs it
// to finish its pass; the sockets are then closed with nobody else using them.
void Camera::Stop() {
  stop_.store(true);
  wake_.Wake();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  CloseAll();
  camsdk::net::CloseFd(listenFd_);
}

bool Camera::OpenPort() {
  uint16_t bound = 0;
  // A camera moved within 127.0.0.0/8 serves at its new address (and only there).
  in_addr at{};
  // ListenAt takes the address in host byte order, hence ntohl. A configured address that does not
  // parse falls back to the loopback address.
  const uint32_t address = ::inet_pton(AF_INET, config_.ip.c_str(), &at) == 1 ? ntohl(at.s_addr) : INADDR_LOOPBACK;
  listenFd_ = camsdk::net::ListenAt(address, config_.port != 0 ? config_.port : port_.load(), &bound);
  if (listenFd_ < 0) return false;
  port_.store(bound);
  config_.port = bound;  // a camera keeps its port across reboots
  return true;
}

// Hands out a copy made under the lock, so the caller is not affected when the camera's thread
// changes the configuration.
CameraConfig Camera::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

std::string Camera::serial() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.serial;
}

std::string Camera::version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.version;
}

// ---- the camera's thread ----

void Camera::Run() {
  // Poll slots: 0 is the wake-up descriptor, 1 the listener, and connection i sits at i + 2. A
  // pass prepares them under the lock, polls without it so that other threads can get in, then
  // locks again to serve, flush and write.
  std::vector<pollfd> fds;
  while (!stop_.load()) {
    // The longest wait of an idle pass; it lets the end of a reboot be noticed without a timer of
    // its own.
    int timeout = 100;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const int64_t now = NowMs();
      // 0 means that no reboot is under way, so the field is both the flag and the deadline.
      if (rebootUntilMs_ != 0 && now >= rebootUntilMs_) rebootUntilMs_ = 0;
      if (dropRequested_) {
        CloseAll();
        dropRequested_ = false;
      }
      // Being offline and rebooting look the same from outside: the listener and the connections
      // are closed. Once neither holds, the port is opened again, and an attempt that fails is
      // repeated on the next pass.
      const bool away = offline_ || rebootUntilMs_ != 0;
      if (away && listenFd_ >= 0) {
        camsdk::net::CloseFd(listenFd_);
        CloseAll();
      } else if (!away && listenFd_ < 0) {
        OpenPort();
      }
      AdvancePtz(now);
      fds.assign(1, pollfd{wake_.fd(), POLLIN, 0});
      // The listener keeps its slot even while closed. poll skips a negative descriptor, and the
      // connections stay at i + 2.
      fds.push_back(pollfd{listenFd_, POLLIN, 0});
      for (const auto& c : connections_) {
        // Runs before pending is worked out, so frames queued just now already make the poll wait
        // for room in the socket.
        timeout = PumpStream(*c, now, timeout);
        const bool pending = c->out.size() > c->outOffset;
        // A throttled stream is written on time-outs, not whenever the socket could take more.
        const bool throttled = c->stream >= 0 && streamFaults_.slowBytesPerSecond > 0;
        // Without POLLOUT nothing would wake the loop for a throttled stream, so it looks again
        // after at most 10 ms.
        if (throttled && pending) timeout = std::min(timeout, 10);
        fds.push_back(pollfd{c->fd, short(POLLIN | (pending && !throttled ? POLLOUT : 0)), 0});
        // Shortens the wait to the first due answer: due in 30 ms with a timeout of 100 gives 30,
        // and one already overdue gives 0.
        if (!c->delayed.empty()) timeout = int(std::clamp<int64_t>(c->delayed.front().first - now, 0, timeout));
        if (!c->scheduled.empty())
          timeout = int(std::clamp<int64_t>(c->scheduled.front().first - now, 0, timeout));
      }
    }
    // The mutex is free during the wait; calls from other threads change state here and use wake_
    // to cut the wait short. A signal does not end the loop, another poll error does.
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    std::lock_guard<std::mutex> lock(mutex_);
    if (fds[0].revents & POLLIN) wake_.Drain();
    if (listenFd_ >= 0 && fds[1].fd == listenFd_ && (fds[1].revents & POLLIN)) AcceptAll();
    // AcceptAll may just have appended connections that have no slot in fds; the second condition
    // leaves them for the next pass. Existing connections keep their index, since none is erased
    // between filling fds and this loop.
    for (size_t i = 0; i < connections_.size() && i + 2 < fds.size(); ++i) {
      Connection& c = *connections_[i];
      if (c.fd >= 0 && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) ServeReadable(c);
    }
    // Tries each connection whatever poll reported, because the handlers above may have queued
    // answers and waiting ones may have come due.
    for (auto& c : connections_) {
      FlushDue(*c);
      WriteOut(*c);
    }
    // Closed connections are removed after the handlers are done; erasing one earlier would leave
    // a handler with a dangling reference and shift the poll slots.
    connections_.erase(
        std::remove_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->fd < 0; }),
        connections_.end());
  }
}

// Takes the clients waiting in the queue until accept fails, which needs a non-blocking listener
// to end.
void Camera::AcceptAll() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->nonce = proto::MakeNonce();
    // The challenge goes straight into the output buffer, so it is the first thing a client
    // receives and neither the reply delay nor the silent switch holds it back.
    c->out = Message(proto::MessageKind::Challenge, 0, 0, 0, 0, {},
                     std::string(reinterpret_cast<const char*>(c->nonce.data()), c->nonce.size()));
    connections_.push_back(std::move(c));
  }
}

// Reads until the socket is empty, feeding the pieces to the reader, which hands out whole
// messages. A message may be spread over several reads.
void Camera::ServeReadable(Connection& c) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      c.reader.Feed(buffer, size_t(n));
      // Handling a message can close the connection, for instance when a reboot flushes the output
      // and the send fails, so fd is tested before the next message is taken.
      proto::Message m;
      while (c.fd >= 0 && c.reader.Next(&m)) HandleMessage(c, m);
      // After a framing error the start of the next message cannot be found again, so the
      // connection ends.
      if (c.reader.failed()) CloseConnection(c);
      if (c.fd < 0) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    // Reached when the client has closed its side (0 bytes) or on a real socket error.
    CloseConnection(c);
    return;
  }
}

void Camera::HandleMessage(Connection& c, const proto::Message& m) {
  // The silent switch drops messages after reading them, logins and pings included; the connection
  // itself stays open.
  if (silent_) return;
  if (!c.loggedIn) {
    if (m.header.kind == proto::MessageKind::Login) HandleLogin(c, m);
    return;  // nothing else is served before the login
  }
  switch (m.header.kind) {
    // The pong is queued like an answer, so it waits behind earlier delayed ones.
    case proto::MessageKind::Ping: Queue(c, Message(proto::MessageKind::Pong, 0, 0, 0, 0, {}, {}), true); break;
    case proto::MessageKind::Request: HandleRequest(c, m); break;
    case proto::MessageKind::StreamOpen: OpenStream(c, m); break;
    case proto::MessageKind::UploadBegin:
    case proto::MessageKind::UploadData:
    case proto::MessageKind::UploadEnd: HandleUpload(c, m); break;
    default: break;
  }
}

// Checks a login by a proof computed from the account's password, the challenge and the user name;
// the password itself is not in the message. A refusal leaves the connection open for another try.
void Camera::HandleLogin(Connection& c, const proto::Message& m) {
  const Account* account = nullptr;
  // Disabled accounts are passed over, so they are refused in the same way as unknown names.
  for (const Account& a : config_.accounts)
    if (a.user == m.label && a.status == "Enable") account = &a;
  std::string proof;
  proto::Nonce clientNonce{};
  const int64_t now = NowMs();
  const bool locked = loginGuard_.Locked(now);
  // The tests stop at the first failure. While logins are locked the proof is not even looked at,
  // so the right password is refused too.
  const bool proven = !locked && !refuseLogin_ && account && proto::ReadLoginBody(m.body, &proof, &clientNonce) &&
                      proto::ProofMatches(proof, account->password, c.nonce, m.label);
  if (proven) {
    loginGuard_.Proven();
    c.loggedIn = true;
    c.user = account->user;
    c.group = account->group;
    ++logins_;
    // The camera proves in turn that it holds the account, over the nonce the client chose.
    Queue(c,
          Message(proto::MessageKind::LoginResult, m.header.sequence, 0, 0, 0,
                  proto::CameraProof(account->password, clientNonce, c.nonce, m.label), DeviceInfoXml()),
          true);
    return;
  }
  // The fault switch refuses without a guess having been made; everything else counts against the guesser.
  if (!locked && !refuseLogin_) {
    // Refused gives the length of a lock that starts with this failure, or 0 when the count is
    // still below the limit. Attempts made during a lock do not get here and so do not lengthen
    // it.
    if (const int lockMs = loginGuard_.Refused(now, config_)) {
      locks_.push_back("login " + std::to_string(lockMs));
      std::fprintf(stderr, "camsim %s: logins locked for %d ms after wrong passwords\n", config_.serial.c_str(), lockMs);
    }
  }
  const std::string refusal = Message(proto::MessageKind::LoginResult, m.header.sequence, 0, 0,
                                      locked ? proto::kLoginLocked : proto::kLoginRefused, {}, {});
  // Later than any answer already waiting, so that the connection's order holds.
  const int64_t due = std::max(now + config_.refusalDelayMs, c.delayed.empty() ? 0 : c.delayed.back().first);
  c.delayed.emplace_back(due, refusal);
}

// Counts a wrong proof and returns the lock it causes in milliseconds. With a limit of 5, the
// first four return 0 and the fifth locks. The count is not reset here, so after a lock has run
// out the next wrong proof locks again at once.
int ProofGuard::Refused(int64_t now, const CameraConfig& rule) {
  if (++failures_ < rule.failuresBeforeLock) return 0;
  const int lockMs = nextLockMs_ == 0 ? rule.firstLockMs : nextLockMs_;
  // Doubles the next lock up to the maximum: from 1000 with a maximum of 5000 the locks last 1000,
  // 2000, 4000 and then 5000. The product is formed in 64 bits so that it cannot overflow an int.
  nextLockMs_ = int(std::min<int64_t>(int64_t(lockMs) * 2, rule.maxLockMs));
  lockedUntil_ = now + lockMs;
  return lockMs;
}

// Logs the request and passes it on by label and command. File downloads and face-library requests
// queue their own messages; the others get a single reply at the end of this method.
void Camera::HandleRequest(Connection& c, const proto::Message& m) {
  // Logged before any answer is attempted, so refused and unanswered requests appear too. The form
  // is "label:command", and the second list adds ":argument".
  requests_.push_back(m.label + ":" + std::to_string(m.header.command));
  requestsWithSub_.push_back(requests_.back() + ":" + std::to_string(m.header.argument));
  lastRequestSequence_ = m.header.sequence;
  if (m.label == proto::kTypeGetFile) {
    SendFile(c, m.body);
    return;
  }
  if (FaceLibrary::Handles(m.label, m.header.command)) {
    HandleFaceRequest(c, m);
    return;
  }
  int32_t status = 0;
  std::string body;
  // Recognition queries travel under the same labels as reading a configuration block; only the
  // command number tells them apart.
  const bool recognition = (m.label == "SYSTEM_CONFIG_GET_MESSAGE" || m.label == proto::kTypeGetConfig) &&
                           (m.header.command == uint32_t(kRecognitionPageCommand) ||
                            m.header.command == uint32_t(kRecognitionPictureCommand));
  if (recognition) {
    // False means that a fault switch asks for silence: the client gets no reply at all, not an
    // error.
    if (!AnswerRecognition(m.header.command, m.body, &body)) return;
  } else {
    AnswerRequest(c, m, &status, &body);
  }
  // The request's sequence, command, argument, label and flags go back unchanged, so the client
  // can match the reply to its request.
  Queue(c,
        Message(proto::MessageKind::Reply, m.header.sequence, m.header.command, m.header.argument, status, m.label,
                std::move(body), m.header.flags),
        true);
}

// Fills in the status and body that HandleRequest sends. They start as 0 and empty, so a branch
// that sets neither still gives a plain success.
void Camera::AnswerRequest(Connection& c, const proto::Message& m, int32_t* status, std::string* body) {
  const std::string& type = m.label;
  const uint32_t command = m.header.command;
  if (type == proto::kTypeSubscribeAlarms) {
    // A new list replaces the old one. Empty items are skipped, so an empty list ends the alarm
    // subscription.
    c.alarmKinds.clear();
    std::stringstream list(m.body);
    for (std::string kind; std::getline(list, kind, ',');)
      if (!kind.empty()) c.alarmKinds.insert(kind);
  } else if (type == proto::kTypeSubscribeReports) {
    // "0" and then (kind, report code) pairs.
    c.reportKinds.clear();
    std::vector<long> values;
    std::stringstream list(m.body);
    for (std::string item; std::getline(list, item, ',');) values.push_back(std::strtol(item.c_str(), nullptr, 10));
    // Skips the leading "0" and takes the first number of each pair: "0,5,12,6,13" subscribes to
    // kinds 5 and 6.
    for (size_t i = 1; i < values.size(); i += 2) c.reportKinds.insert(int(values[i]));
  } else if (type == proto::kTypeTimeSync) {
    // The document owns the element that Root returns, so it has to live as long as e is used.
    TiXmlDocument doc;
    const TiXmlElement* e = xml::Root(doc, m.body);
    std::tm utc{};
    if (!e || !ParseCompactTime(e->Attribute("UTCTime"), &utc)) {
      *status = 1;
      return;
    }
    const int64_t theirs = int64_t(timegm(&utc));
    const int64_t now = int64_t(std::time(nullptr));
    const int64_t allowed = proto::ReadDecimal(e->Attribute("AllowedDiff"));
    // The camera's clock is the host's time plus clockOffset_. If the client's time is 10 seconds
    // ahead, an allowed difference of 5 sets the offset, while one of 30 leaves the clock alone.
    // The sync is counted either way.
    if (std::llabs(now + clockOffset_ - theirs) > allowed) clockOffset_ = theirs - now;
    ++timeSyncs_;
  } else if (type == proto::kTypeSnapshot) {
    *body = PictureFor(0);
  } else if (type == "SYSTEM_CONTROL_MESSAGE") {
    AnswerSystemControl(c, command, m.body, status, body);
  } else if (type == "SYSTEM_CONFIG_GET_MESSAGE" || type == proto::kTypeGetConfig) {
    if (command == uint32_t(proto::kConfigCatalogueCommand)) {
      *body = catalogue_;
    } else if (command == 223) {
      // Accounts are built from the live configuration rather than from a stored block, and the
      // passwords are left out.
      TiXmlElement users("UserConfig");
      for (const Account& a : config_.accounts) {
        TiXmlElement e("Account");
        e.SetAttribute("Username", a.user.c_str());
        e.SetAttribute("Group", a.group.c_str());
        e.SetAttribute("Status", a.status.c_str());
        users.InsertEndChild(e);
      }
      *body = xml::Print(users);
    } else {
      // A block that was never set gives an empty element with status 0, not an error.
      auto it = configBlocks_.find(command);
      *body = it != configBlocks_.end() ? it->second : "<RESPONSE_PARAM />";
    }
  } else if (type == "SYSTEM_CONFIG_SET_MESSAGE") {
    AnswerConfigSet(command, m.body, status);
  } else if (type == proto::kTypeSetConfig) {
    // A section of the catalogue names its save command; otherwise a set command is its get command + 1.
    const int32_t block = CatalogueBlockOfSave(int32_t(command));
    // Without a catalogue entry, 2101 is taken as the save command of block 2100, while an even
    // number is used as it stands.
    AnswerConfigSet(block >= 0 ? uint32_t(block) : command % 2 == 1 ? command - 1 : command, m.body, status);
  } else if (type == proto::kTypePtzControl || type == proto::kTypePtzMove || type == proto::kTypePtzPreset) {
    AnswerPtz(c, m, status);
  } else if (type == proto::kTypeTalkStart) {
    // The refusal switch comes first; otherwise one connection at a time may talk. A second start
    // from the one already talking succeeds.
    if (talkRefusal_ != 0)
      *status = talkRefusal_;
    else if (talker_ && talker_ != &c)
      *status = proto::kTalkBusy;
    else
      talker_ = &c;
  } else if (type == proto::kTypeTalkStop) {
    // Only the connection that holds the talk channel can release it; closing that connection
    // releases it as well.
    if (talker_ == &c) talker_ = nullptr;
  } else if (type == "DECODER_CONTROL_MESSAGE") {
    // Lens and decoder commands change nothing the simulation keeps.
  } else {
    *status = 1;
  }
}

// Runs one numbered control command. Attributes gathered in answer are printed at the end, while
// 1020 and 1021 return a body of their own. On failure status is 1 and the reply stays as it was.
bool Camera::AnswerSystemControl(Connection& c, uint32_t command, const std::string& body, int32_t* status,
                                 std::string* reply) {
  TiXmlElement answer("RESPONSE_PARAM");
  switch (command) {
    case 1019: answer.SetAttribute("SerialNumber", emptySerial_ ? "" : config_.serial.c_str()); break;
    case 1012:
      answer.SetAttribute("FileSystemVersion", config_.version.c_str());
      answer.SetAttribute("DeviceType", config_.type.c_str());
      break;
    case 1005: {
      TiXmlDocument doc;
      const TiXmlElement* e = xml::Root(doc, body);
      std::tm local{};
      std::tm utc{};
      // With IsUTCTime="1" the UTC time sets the clock; otherwise the local time does.
      const char* isUtc = e ? e->Attribute("IsUTCTime") : nullptr;
      // A missing or malformed UTC time is no error by itself: the local time below is tried next.
      if (e && isUtc && std::string(isUtc) == "1" && ParseCompactTime(e->Attribute("UTCTime"), &utc)) {
        clockOffset_ = int64_t(timegm(&utc)) - int64_t(std::time(nullptr));
        break;
      }
      if (!e || !ParseCompactTime(e->Attribute("Time"), &local)) {
        *status = 1;
        return false;
      }
      // -1 lets mktime work out whether daylight saving applies on that date in the host's time
      // zone. Only an offset is kept; the host's clock is not touched.
      local.tm_isdst = -1;
      clockOffset_ = int64_t(std::mktime(&local)) - int64_t(std::time(nullptr));
      break;
    }
    // The reply is queued after this call returns. Unless a reply delay holds it, the current pass
    // writes it before the next pass closes the connections.
    case 1007: StartReboot(); break;
    case 1017: {
      // Only the card the camera has can be formatted (no name: every card).
      TiXmlDocument doc;
      const TiXmlElement* e = xml::Root(doc, body);
      const char* name = e ? e->Attribute("DevName") : nullptr;
      if (!storageCard_ || (name && std::string(name) != "sd1")) {
        *status = 1;
        return false;
      }
      // Formatting is only counted; the recordings stay as they are.
      ++formats_;
      break;
    }
    // Resets the stored blocks but keeps the user data and does not reboot, unlike RestoreFactory.
    case 1002: DefaultConfigBlocks(); break;
    case 1033: {
      TiXmlDocument doc;
      // Writing is optional: without UserDevData the command only reads, and both cases answer
      // with the values now held.
      if (const TiXmlElement* e = xml::Root(doc, body); e && e->Attribute("UserDevData")) {
        // The search record holds at most 259 bytes of it.
        if (std::strlen(e->Attribute("UserDevData")) > 259) {
          *status = 1;
          return false;
        }
        config_.userData = e->Attribute("UserDevData");
      }
      answer.SetAttribute("tutk_uid", config_.p2pUid.c_str());
      answer.SetAttribute("data", config_.userData.c_str());
      break;
    }
    case 1046:
      AnswerIrCut(body, status);
      if (*status != 0) return false;
      break;
    case 1020: *reply = DeviceInfoXml(); return true;
    case 1021: *reply = AnswerRecordSearch(body); return true;
    default: *status = 1; return false;
  }
  *reply = xml::Print(answer);
  return true;
}

// Checks the blocks that have rules and then stores the text exactly as sent, so a later read
// returns the same bytes.
void Camera::AnswerConfigSet(uint32_t command, const std::string& body, int32_t* status) {
  TiXmlDocument doc;
  const TiXmlElement* root = xml::Root(doc, body);
  if (!root) {
    *status = 1;
    return;
  }
  // 525 comes in two forms: the camera tools' overlay dialog (<Overlay>, checked field by field) and the
  // configuration window's catalogue block (<OSD .../>), stored as sent.
  const bool overlayForm = command == 525 && std::string(root->Value()) == "Overlay";
  // CheckOverlay also keeps the decoded title when it succeeds; CheckTimeConfig has no effect
  // beyond its result.
  if ((overlayForm && !CheckOverlay(*root)) || (command == 222 && !CheckTimeConfig(*root))) {
    *status = 1;
    return;
  }
  if (command == 227) {
    // The tools' form (<MiscConfig Language="..."/>) takes the five languages the camera speaks, nothing else.
    static const std::set<std::string> kLanguages = {"en_us", "zh_cn", "zh_tw", "jp_jp", "ko_ko"};
    const char* code = root->Attribute("Language");
    // The check applies only when a Language attribute is there; a block in the other form, such
    // as the default with Value, is stored as it is.
    if (code && kLanguages.count(code) == 0) {
      *status = 1;
      return;
    }
  }
  // Command 223 is not kept as text: its accounts are merged into the configuration, where the
  // login check reads them.
  if (command != 223) {
    configBlocks_[command] = body;
    return;
  }
  // Accounts: every named account must exist; its password, group and status change.
  std::vector<Account> accounts = config_.accounts;
  // The root may be a single Account or an element holding several. Changes go into a copy of the
  // list.
  for (const TiXmlElement* e = root->Value() == std::string("Account") ? root : root->FirstChildElement("Account"); e;
       e = e->NextSiblingElement("Account")) {
    const char* user = e->Attribute("Username");
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return user && a.user == user; });
    // A missing or unknown name refuses the whole request; the copy is thrown away, so accounts
    // already changed in it keep their old values.
    if (it == accounts.end()) {
      *status = 1;
      return;
    }
    // Only the attributes that are present change, so a group can be set without sending the
    // password.
    if (const char* p = e->Attribute("Password")) it->password = p;
    if (const char* g = e->Attribute("Group")) it->group = g;
    if (const char* s = e->Attribute("Status")) it->status = s;
  }
  // The changes take effect together, after all the named accounts were found.
  config_.accounts = std::move(accounts);
}

// Takes one upload at a time per connection: a begin with kind, name and size, then data pieces,
// then an end.
void Camera::HandleUpload(Connection& c, const proto::Message& m) {
  // Reports the outcome and ends the upload, so pieces that arrive after a failure are ignored
  // until the next begin.
  auto result = [&](int32_t status) {
    Queue(c, Message(proto::MessageKind::UploadResult, 0, c.upload.kind, 0, status, c.upload.name, {}), true);
    c.uploading = false;
  };
  switch (m.header.kind) {
    case proto::MessageKind::UploadBegin:
      // A second begin drops an unfinished upload without a result.
      c.uploading = true;
      c.upload = UploadedFile{proto::FileKind(m.header.command), m.label, {}};
      c.uploadExpected = m.header.argument;
      break;
    case proto::MessageKind::UploadData:
      if (!c.uploading) return;
      // The argument is the piece's offset and must equal the bytes already held: after 4096 bytes
      // the next piece has to say 4096. Lost, repeated or reordered pieces fail here, as does data
      // beyond the announced size.
      if (m.header.argument != int32_t(c.upload.bytes.size()) ||
          (long long)(c.upload.bytes.size() + m.body.size()) > c.uploadExpected) {
        result(2);
        return;
      }
      c.upload.bytes += m.body;
      break;
    case proto::MessageKind::UploadEnd: {
      if (!c.uploading) return;
      // The upload ended before all the announced bytes came.
      if ((long long)c.upload.bytes.size() != c.uploadExpected) {
        result(2);
        return;
      }
      // A configuration file is taken apart into its blocks, in the form that ConfigFileXml
      // writes. Blocks the file does not name keep their text; one that is not a Config document
      // changes nothing.
      if (c.upload.kind == proto::kFileConfig) {
        TiXmlDocument doc;
        const TiXmlElement* root = xml::Root(doc, c.upload.bytes);
        if (!root || root->Value() != std::string("Config")) {
          result(3);
          return;
        }
        for (const TiXmlElement* b = root->FirstChildElement("Block"); b; b = b->NextSiblingElement("Block"))
          if (b->Attribute("command") && b->Attribute("text"))
            configBlocks_[uint32_t(proto::ReadDecimal(b->Attribute("command")))] = b->Attribute("text");
      }
      uploads_.push_back(c.upload);
      // The result has to be queued before the reboot below starts, because StartReboot writes out
      // what is waiting.
      result(0);
      if (c.upload.kind == proto::kFileFirmware) {
        // With the firmware fault set, the upload succeeds and the camera reboots, but it comes
        // back with its old version.
        if (!firmwareFault_) config_.version = NextVersion(config_.version);
        StartReboot();
      }
      break;
    }
    default: break;
  }
}

// Sends a file as a begin with its size, data pieces with their offsets, and an end. A path other
// than the configuration file's is answered by a begin with size and status -1 and nothing more.
void Camera::SendFile(Connection& c, const std::string& remote) {
  if (remote != "/mnt/nand/config.xml") {
    Queue(c, Message(proto::MessageKind::DownloadBegin, 0, 0, -1, -1, {}, {}), true);
    return;
  }
  // The text is built once, so the announced size and the pieces belong to the same state.
  const std::string file = ConfigFileXml();
  Queue(c, Message(proto::MessageKind::DownloadBegin, 0, 0, int32_t(file.size()), 0, {}, {}), true);
  for (size_t offset = 0; offset < file.size(); offset += kFileChunk)
    Queue(c, Message(proto::MessageKind::DownloadData, 0, 0, int32_t(offset), 0, {}, file.substr(offset, kFileChunk)),
          true);
  Queue(c, Message(proto::MessageKind::DownloadEnd, 0, 0, int32_t(file.size()), 0, {}, {}), true);
}

// Puts bytes into the output, now or after the reply delay. Events and stream answers pass false
// and may overtake waiting answers.
void Camera::Queue(Connection& c, std::string bytes, bool delayed) {
  // A waiting entry holds back later answers even when the delay is 0 by now: behind one due at
  // 5000, an answer queued at 1000 leaves at 5000, because FlushDue stops at the first entry not
  // yet due.
  if (delayed && (replyDelayMs_ > 0 || !c.delayed.empty())) {
    c.delayed.emplace_back(NowMs() + replyDelayMs_, std::move(bytes));  // keeps the order of earlier answers
    return;
  }
  c.out += bytes;
}

// Moves the due entries from the front of both lists into the output buffer; the bytes are sent by
// WriteOut.
void Camera::FlushDue(Connection& c) {
  const int64_t now = NowMs();
  size_t due = 0;
  while (due < c.delayed.size() && c.delayed[due].first <= now) c.out += c.delayed[due++].second;
  c.delayed.erase(c.delayed.begin(), c.delayed.begin() + long(due));
  due = 0;
  while (due < c.scheduled.size() && c.scheduled[due].first <= now) c.out += c.scheduled[due++].second;
  c.scheduled.erase(c.scheduled.begin(), c.scheduled.begin() + long(due));
}

// Sends as much as the socket, or the throttle, takes and leaves the rest for a later pass. A
// failed send closes the connection, so callers must test fd afterwards.
void Camera::WriteOut(Connection& c) {
  const int slow = c.stream >= 0 ? streamFaults_.slowBytesPerSecond : 0;
  while (c.fd >= 0 && c.outOffset < c.out.size()) {
    size_t chunk = c.out.size() - c.outOffset;
    if (slow > 0) {
      // At 10000 bytes a second, 500 ms after the start, 5000 bytes are allowed in total; with
      // 3000 already sent, 2000 may go now.
      const long long allowed = (long long)slow * (NowMs() - c.slowStartMs) / 1000 - c.slowSent;
      if (allowed <= 0) break;
      chunk = std::min(chunk, size_t(allowed));
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole program.
    const ssize_t n = ::send(c.fd, c.out.data() + c.outOffset, chunk, MSG_NOSIGNAL);
    if (n > 0) {
      c.outOffset += size_t(n);
      // Counted without a throttle too, so SetStreamFaults has to restart the budget when the rate
      // changes.
      c.slowSent += n;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    CloseConnection(c);
    return;
  }
  if (c.outOffset == c.out.size()) {
    c.out.clear();
    c.outOffset = 0;
  } else if (c.outOffset > (1u << 20)) {
    // Erasing moves all the unsent bytes to the front, so it is done only once more than 1 MiB has
    // been sent.
    c.out.erase(0, c.outOffset);
    c.outOffset = 0;
  }
}

// Frees the talk channel along with the socket; otherwise talker_ would point to an object about
// to be erased and others would be told the line is busy. The object itself stays in the list.
void Camera::CloseConnection(Connection& c) {
  if (talker_ == &c) talker_ = nullptr;
  camsdk::net::CloseFd(c.fd);
}

// Destroys the connection objects at once, so it must not be called from a handler that still
// holds a reference to one.
void Camera::CloseAll() {
  for (auto& c : connections_) CloseConnection(*c);
  connections_.clear();
}

void Camera::StartReboot() {
  // The answer that caused the reboot goes out first; the loop then closes everything until the time is up.
  for (auto& c : connections_) {
    FlushDue(*c);
    WriteOut(*c);
  }
  // Only the deadline is set here. The camera's thread closes the listener and connections on its
  // next pass and opens the port again when the time is up.
  rebootUntilMs_ = NowMs() + std::max(1, config_.rebootMs);
  wake_.Wake();
}

// The text given to SetDeviceInfo, if any, replaces the generated one as it stands. It goes out
// with a successful login and as the answer to command 1020.
std::string Camera::DeviceInfoXml() const {
  if (!deviceInfo_.empty()) return deviceInfo_;
  TiXmlElement info("DeviceInfo");
  info.SetAttribute("SerialNumber", config_.serial.c_str());
  info.SetAttribute("DeviceType", config_.type.c_str());
  info.SetAttribute("FileSystemVersion", config_.version.c_str());
  info.SetAttribute("MacAddress", config_.mac.c_str());
  info.SetAttribute("user", config_.accounts.empty() ? "admin" : config_.accounts.front().user.c_str());
  info.SetAttribute("group", config_.accounts.empty() ? "Administrator" : config_.accounts.front().group.c_str());
  return xml::Print(info);
}

// The locking form for other threads; SendFile already runs under the mutex and calls
// ConfigFileXml directly.
std::string Camera::ConfigFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ConfigFileXml();
}

// Writes each stored block as an element with its command number and its XML as an attribute.
// TinyXML escapes the markup inside, so an upload of the file restores the same text.
std::string Camera::ConfigFileXml() const {
  TiXmlElement root("Config");
  root.SetAttribute("SerialNumber", config_.serial.c_str());
  for (const auto& [command, text] : configBlocks_) {
    TiXmlElement block("Block");
    block.SetAttribute("command", int(command));
    block.SetAttribute("text", text.c_str());
    root.InsertEndChild(block);
  }
  return xml::Print(root);
}

void Camera::DefaultConfigBlocks() {
  // Clearing first also removes blocks that were stored under commands without a default.
  configBlocks_.clear();
  // This text would pass CheckTimeConfig itself: 1200 is in its zone list and the interval of 3600
  // lies within 60 to 999999.
  configBlocks_[222] =
      "<TimeConfig TimeMode=\"NTP\" TimeZone=\"1200\"><NTPConfig ServerIP=\"time.telvane.example\" "
      "ServerPort=\"123\" RefreshInterval=\"3600\" /><DST Enable=\"0\" StartTime=\"M03W2D0T02:00:00\" "
      "EndTime=\"M11W1D0T02:00:00\" Delta=\"60\" /></TimeConfig>";
  configBlocks_[227] = "<Language Value=\"zh-cn\" />";
  configBlocks_[525] = "<OSD Title=\"Camera\" TitleEnable=\"1\" TimeEnable=\"1\" />";
  configBlocks_[2100] =
      "<TemptureFixPos Left=\"100\" Top=\"80\" Right=\"540\" Bottom=\"400\" FaceSize=\"120\" Distance=\"300\" />";
  configBlocks_[2110] = "<AICompensate Temperature=\"0\" DisEnable=\"1\" EnvEnable=\"0\" CorrectionTemper=\"0\" />";
  configBlocks_[2120] =
      "<ConstantTemperature Temperature=\"350\" Left=\"20\" Top=\"20\" Right=\"60\" Bottom=\"60\" Enable=\"1\" />";
}

void Camera::OpenStream(Connection& c, const proto::Message& m) {
  // The answer leaves at once; the first encoding of a loop may take a while and the header follows when it is ready.
  const int32_t stream = m.header.argument;
  uint32_t colour = config_.colour;
  // The low byte carries the channel and the remaining bits must match the recorder's stream
  // number.
  if ((stream & ~0xFF) == IPC_NVR_CHANNEL_STREAM) {
    // A recorder's channel: each has a picture of its own colour; a channel it does not have is refused.
    const int channel = stream & 0xFF;
    if (channel < 1 || channel > config_.nvrChannels) {
      Queue(c, Message(proto::MessageKind::StreamAnswer, m.header.sequence, 0, stream, 1, {}, {}), false);
      return;
    }
    // Gives each channel a colour index next to the camera's own: colour 100 and channel 2 give 3
    // * 8 + 2 = 26.
    colour = CameraColour(int(colour % 97) * 8 + channel);
  }
  // From here on the connection counts as a stream, and ToLoggedIn no longer sends events to it.
  c.stream = stream;
  c.encoding = LoopAsync(ShapeFor(c.stream, colour, config_.audio));
  // Dropping the old loop makes PumpStream go through StartStream again when a connection opens a
  // second stream.
  c.loop.reset();
  Queue(c, Message(proto::MessageKind::StreamAnswer, m.header.sequence, 0, c.stream, 0, {}, {}), false);
  ++streamsOpened_;
}

// Starts sending a stream whose loop is ready: the header now, the frames from now on.
bool Camera::StartStream(Connection& c) {
  // A wait of zero only asks whether the loop is ready. Blocking here would stop all the
  // connections, since one thread serves them with the mutex held.
  if (c.encoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  c.loop = c.encoding.get();
  c.encoding = {};
  // The client has already been told that the stream opened, so closing the connection is the way
  // left to report the failure.
  if (c.loop->video.empty()) {
    std::fprintf(stderr, "camsim %s: stream %d cannot be encoded: %s\n", config_.serial.c_str(), c.stream,
                 c.loop->error.c_str());
    CloseConnection(c);
    return false;
  }
  // The origin of the stream's schedule. Due times are measured from it on the monotonic clock.
  c.streamStartMs = c.slowStartMs = NowMs();
  // clockOffset_ is in seconds. Later stamps add the due time to this start, so a clock change
  // during play does not make them jump.
  c.wallStartMs = WallClockMs() + clockOffset_ * 1000;
  c.slowSent = 0;
  c.nextVideo = c.nextAudio = 0;
  c.waitKey = false;
  c.oddHeaderPending = false;
  _STREAM_HEADER h;
  // The loop is shared, so the header is copied before this connection's stream number and start
  // time go in. memcpy also avoids relying on the string's alignment.
  std::memcpy(&h, c.loop->header.data(), sizeof h);
  h.StreamType = c.stream;
  h.StartTime = c.wallStartMs;
  c.out += proto::EncodeMedia(IPC_STREAM_DATA_HEADER, 1, c.wallStartMs,
                              std::string_view(reinterpret_cast<const char*>(&h), sizeof h));
  return true;
}

// Queues the packets due by now and returns the poll timeout, shortened to the time of the next
// one. It does not write to the socket.
int Camera::PumpStream(Connection& c, int64_t now, int bound) {
  if (c.stream < 0 || c.fd < 0) return bound;
  // While the loop is still being encoded, readiness is checked again within 10 ms.
  if (!c.loop && !StartStream(c)) return c.fd < 0 ? bound : std::min(bound, 10);
  const MediaLoop& loop = *c.loop;
  const int64_t elapsed = now - c.streamStartMs;
  auto send = [&](const MediaPacket& p, int64_t due) {
    const int64_t stamp = c.wallStartMs + due;
    // The odd header comes just before a packet and has that packet's time stamp. A larger size is
    // padded with zeros and a smaller one cuts the header.
    if (c.oddHeaderPending) {
      c.oddHeaderPending = false;
      std::string header = loop.header;
      header.resize(size_t(streamFaults_.oddHeaderSize), '\0');
      c.out += proto::EncodeMedia(IPC_STREAM_DATA_HEADER, 1, stamp, header);
    }
    std::string corrupted;
    const std::string* data = &p.data;
    // The damage is done to a copy, because other connections may be playing the same loop.
    // corrupted is declared outside the condition so that it lives until the packet is encoded.
    if (streamFaults_.corruptFrames && p.type == IPC_STREAM_DATA_VIDEO) data = &(corrupted = Corrupt(p.data));
    // With this fault a packet of 500 bytes announces 1500, more than follows it.
    const long long announced = streamFaults_.lengthsBeyondData ? (long long)data->size() + 1000 : -1;
    c.out += proto::EncodeMedia(p.type, p.key, stamp, *data, announced);
    ++mediaPackets_;
  };
  auto backlog = [&] { return c.out.size() - c.outOffset; };
  for (;;) {
    // Computed from the frame count rather than by adding intervals, so rounding does not build
    // up: at 30 frames a second the times are 0, 33, 66 and 100 ms.
    const int64_t due = c.nextVideo * 1000 / loop.fps;
    if (due > elapsed) {
      bound = int(std::min<int64_t>(bound, due - elapsed));
      break;
    }
    // The loop repeats: with 50 packets, frame 120 is packet 20.
    const MediaPacket& p = loop.video[size_t(c.nextVideo % (long long)loop.video.size())];
    // Advanced before the tests below, so a frame left out still uses up its time and the stream
    // stays on schedule.
    ++c.nextVideo;
    if (streamFaults_.framesStopped) continue;
    if (backlog() > kMaxStreamBacklog) c.waitKey = true;
    // The frames up to the next key frame build on the one left out and could not be decoded, so
    // they are dropped too.
    if (c.waitKey && !p.key) continue;
    c.waitKey = false;
    send(p, due);
  }
  if (!loop.audio.empty()) {
    for (;;) {
      // Packet 3 of 40 ms audio is due at 120 ms. The schedule is separate from the video's, with
      // the same origin.
      const int64_t due = c.nextAudio * loop.audioFrameMs;
      if (due > elapsed) {
        bound = int(std::min<int64_t>(bound, due - elapsed));
        break;
      }
      const MediaPacket& p = loop.audio[size_t(c.nextAudio % (long long)loop.audio.size())];
      ++c.nextAudio;
      // A skipped audio packet costs only itself, so unlike video there is no wait for a key
      // packet.
      if (streamFaults_.framesStopped || backlog() > kMaxStreamBacklog) continue;
      send(p, due);
    }
  }
  return bound;
}

void Camera::AnswerPtz(Connection& c, const proto::Message& m, int32_t* status) {
  const uint32_t command = m.header.command;
  if (m.label == proto::kTypePtzControl) {
    // Logged before it is parsed, so refused and unknown texts are found in the log as well.
    ptzLog_.push_back("text " + m.body);
    if (AnswerPtzText(m.body, status)) return;
    if (m.body.find("GetPresetList") == std::string::npos) return;
    // With presets 1 and 4 the event's body is "PresetList^1^4" between newlines. It is queued
    // here, ahead of the reply to the request.
    std::string list = "PresetList";
    for (const auto& preset : ptz_.presets) list += "^" + std::to_string(preset.first);
    Queue(c, Message(proto::MessageKind::Event, 0, IPC_EVENT_PTZ_TEXT, 0, 0, {}, "\n" + list + "\n"), true);
    return;
  }
  if (m.label == proto::kTypePtzMove) {
    TiXmlDocument doc;
    const TiXmlElement* e = xml::Root(doc, m.body);
    // A body that does not parse runs the command at speed 0.
    MovePtz(int(command), e ? int(proto::ReadDecimal(e->Attribute("HSpeed"))) : 0,
            e ? int(proto::ReadDecimal(e->Attribute("VSpeed"))) : 0);
    return;
  }
  PresetPtz(int(command), m.header.argument, status);
}

// Handles the XML form of the PTZ texts. True means the text was dealt with, even if refused
// through status; false leaves it to AnswerPtz to look for a preset list request.
bool Camera::AnswerPtzText(const std::string& body, int32_t* status) {
  // The configuration window's PTZ texts: <xml><cmd>PTZControl</cmd><command>..</command><hspeed>..</hspeed>
  // <vspeed>..</vspeed></xml> and <xml><cmd>PTZPreset</cmd><command>..</command><preset>..</preset></xml>.
  TiXmlDocument doc;
  const TiXmlElement* root = xml::Root(doc, body);
  const TiXmlElement* cmd = root ? root->FirstChildElement("cmd") : nullptr;
  const char* name = cmd ? cmd->GetText() : nullptr;
  if (!name) return false;
  // Tried before the list of other texts, in which these names do not appear and would be refused.
  if (AnswerNamedMove(name)) return true;
  static const std::set<std::string> kOtherTexts = {"PTZControl", "PTZPreset", "GetPresetList", "callpreset"};
  if (kOtherTexts.count(name) == 0) {
    *status = 1;  // no such command
    return true;
  }
  // A missing or empty tag counts as 0.
  auto number = [&](const char* tag) {
    const TiXmlElement* e = root->FirstChildElement(tag);
    return e && e->GetText() ? int(proto::ReadDecimal(e->GetText())) : 0;
  };
  if (std::string(name) == "PTZControl") {
    MovePtz(number("command"), number("hspeed"), number("vspeed"));
    return true;
  }
  if (std::string(name) == "callpreset") {
    // Preset 104 is no place: with flag 1 it locks the lens focus.
    if (number("preset") == 104) {
      ptzLog_.push_back("focus lock " + std::to_string(number("flag")));
      if (number("flag") == 1) focusLocked_ = true;
      return true;
    }
    // Command 39 is the one by which PresetPtz goes to a stored place.
    PresetPtz(39, number("preset"), status);
    return true;
  }
  if (std::string(name) == "PTZPreset") {
    PresetPtz(number("command"), number("preset"), status);
    return true;
  }
  // Only GetPresetList gets this far; AnswerPtz sends the list for it.
  return false;
}

void Camera::MovePtz(int command, int hSpeed, int vSpeed) {
  // The move in progress is credited with the time up to now before its direction and speed are
  // replaced. A move lasts until the next command.
  AdvancePtz(NowMs());
  ptz_.command = command;
  ptz_.hSpeed = hSpeed;
  ptz_.vSpeed = vSpeed;
  ptzLog_.push_back("move " + std::to_string(command) + " " + std::to_string(hSpeed) + " " + std::to_string(vSpeed));
}

void Camera::PresetPtz(int command, int number, int32_t* status) {
  // Brings the position up to date first, so a preset stored during a move gets the place reached
  // by now.
  AdvancePtz(NowMs());
  ptzLog_.push_back("preset " + std::to_string(command) + " " + std::to_string(number));
  auto it = ptz_.presets.find(number);
  // 8 stores the current place, replacing an older one of the same number; 39 goes to it and 9
  // deletes it. Going to or deleting a preset that does not exist fails with status 1.
  if (command == 8) {
    ptz_.presets[number] = {ptz_.pan, ptz_.tilt, ptz_.zoom};
  } else if (command == 39 && it != ptz_.presets.end()) {
    // Going to a preset ends any move and takes effect at once, without travel time.
    ptz_.command = 26;
    ptz_.pan = it->second[0], ptz_.tilt = it->second[1], ptz_.zoom = it->second[2];
  } else if (command == 9 && it != ptz_.presets.end()) {
    ptz_.presets.erase(it);
  } else {
    *status = 1;
  }
}

// Works out pan, tilt and zoom from the time since the last call. It runs on each pass of the loop
// and before each move or preset command.
void Camera::AdvancePtz(int64_t now) {
  const int64_t ms = now - ptzSinceMs_;
  // Updated even when nothing moves, so idle time is not added to the next move. A gap of more
  // than a minute is left out entirely.
  ptzSinceMs_ = now;
  if (ptz_.command == 26 || ms <= 0 || ms > 60000) return;
  // Directions 17 up, 18 down, 19 left, 20 right, 21-24 the diagonals, 25 the automatic pan; 11/12 zoom.
  static const int kPan[9] = {0, 0, -1, 1, -1, 1, -1, 1, 1};
  static const int kTilt[9] = {1, -1, 0, 0, 1, 1, -1, -1, 0};
  const int c = ptz_.command;
  if (c >= 17 && c <= 25) {
    // Speed 10 for 100 ms moves 10 * 10 * 100 / 1000 = 10 units. The command picks the signs from
    // the tables: 21 has index 4, pan -1 and tilt 1, which is up and to the left.
    ptz_.pan += int(kPan[c - 17] * 10LL * ptz_.hSpeed * ms / 1000);
    ptz_.tilt += int(kTilt[c - 17] * 10LL * ptz_.vSpeed * ms / 1000);
  } else if (c == 11 || c == 12) {
    // The zoom uses the horizontal speed but at least 1, so a zoom command without a speed still
    // moves.
    ptz_.zoom += int((c == 11 ? 1 : -1) * 10LL * std::max(ptz_.hSpeed, 1) * ms / 1000);
  }
}

// ---- calls from other threads ----

_IPC_SEARCH_RECORD Camera::SearchRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  _IPC_SEARCH_RECORD r;
  // Clears the record, padding included, so that no stray memory is sent out with it.
  std::memset(&r, 0, sizeof r);
  CopyField(r.SerialNumber, config_.serial);
  CopyField(r.DeviceType, config_.type);
  // At most 20 accounts are written; AccountCount is the number of entries filled, not the number
  // the camera has.
  const size_t accounts = std::min<size_t>(config_.accounts.size(), 20);
  r.AccountCount = LONG(accounts);
  for (size_t i = 0; i < accounts; ++i) {
    // Passwords stay empty: a search answer goes to anyone on the network who asks.
    CopyField(r.Accounts[i].UserName, config_.accounts[i].user);
    CopyField(r.Accounts[i].Group, config_.accounts[i].group);
    CopyField(r.Accounts[i].Status, config_.accounts[i].status);
  }
  r.MediaPort = 554;
  r.ControlPort = port_.load();
  r.WebPort = 80;
  CopyField(r.MacAddress, config_.mac);
  r.Dhcp = config_.dhcp;
  CopyField(r.IpAddress, config_.ip);
  CopyField(r.SubnetMask, config_.mask);
  CopyField(r.Gateway, config_.gateway);
  CopyField(r.Dns1, config_.dns1);
  CopyField(r.Dns2, config_.dns2);
  r.RecordVersion = config_.recordVersion;
  CopyField(r.CloudId, config_.cloudId);
  // The user data is left out for record versions up to 1001.
  if (config_.recordVersion > 1001) CopyField(r.UserData, config_.userData);
  return r;
}

// Gives out a number that CheckCommandProof will accept once. When the list is full the oldest
// goes, and its holder has to ask again.
proto::Nonce Camera::IssueSearchNonce() {
  const proto::Nonce nonce = proto::MakeNonce();
  std::lock_guard<std::mutex> lock(mutex_);
  if (searchNonces_.size() >= kSearchNonces) searchNonces_.erase(searchNonces_.begin());
  searchNonces_.emplace_back(nonce, NowMs());
  return nonce;
}

// Checks that a change sent outside a login comes from an enabled administrator. Returns 0 when
// proven, otherwise the status for the refusal.
int32_t Camera::CheckCommandProof(proto::MessageKind kind, const std::string& user, const proto::Nonce& nonce,
                                  const std::string& proof, const std::string& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t now = NowMs();
  const auto issued = std::find_if(searchNonces_.begin(), searchNonces_.end(),
                                   [&](const auto& entry) { return entry.first == nonce; });
  // An unknown or expired number is refused without counting as a wrong proof, so it does not
  // bring a lock closer.
  if (issued == searchNonces_.end()) return proto::kRequestUnproven;
  // Worked out before the erase, which makes the iterator invalid. The number is used up whatever
  // the outcome.
  const bool fresh = now - issued->second <= kSearchNonceMs;
  searchNonces_.erase(issued);
  if (!fresh) return proto::kRequestUnproven;
  if (requestGuard_.Locked(now)) return proto::kRequestLocked;
  for (const Account& a : config_.accounts) {
    if (a.user != user || a.status != "Enable" || a.group != "Administrator") continue;
    // The proof covers the kind of command, the number, the user and the record, so it fits this
    // one change and no other.
    if (proto::SameBytes(proof, proto::CommandProof(a.password, kind, nonce, user, record))) {
      requestGuard_.Proven();
      return 0;
    }
  }
  // This guard is separate from the one for logins, so wrong proofs here do not lock logins.
  if (const int lockMs = requestGuard_.Refused(now, config_)) {
    locks_.push_back("request " + std::to_string(lockMs));
    std::fprintf(stderr, "camsim %s: address changes and restores locked for %d ms after wrong proofs\n",
                 config_.serial.c_str(), lockMs);
  }
  return proto::kRequestUnproven;
}

int Camera::RefusalDelayMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.refusalDelayMs;
}

std::vector<std::string> Camera::Locks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return locks_;
}

// Takes over the network settings from a search record. Returns 1 for an address or mask that does
// not parse, 2 for another camera's MAC address and 0 on success.
int32_t Camera::ApplyNetworkBlock(const _IPC_SEARCH_RECORD& record) {
  in_addr probe{};
  if (::inet_pton(AF_INET, record.IpAddress, &probe) != 1 || ::inet_pton(AF_INET, record.SubnetMask, &probe) != 1)
    return 1;
  std::lock_guard<std::mutex> lock(mutex_);
  // The change names the camera by serial; a network block carrying another camera's MAC address is refused.
  const std::string mac(record.MacAddress, strnlen(record.MacAddress, sizeof record.MacAddress));
  if (!mac.empty() && mac != config_.mac) return 2;
  // Compared before the new address is stored. A change of mask, gateway or DNS alone does not
  // reboot the camera.
  const bool moved = config_.ip != record.IpAddress;
  config_.dhcp = record.Dhcp;
  config_.ip = record.IpAddress;
  config_.mask = record.SubnetMask;
  config_.gateway = record.Gateway;
  config_.dns1 = record.Dns1;
  config_.dns2 = record.Dns2;
  if (moved) StartReboot();  // the network restarts at the new address
  return 0;
}

// Resets the configuration blocks and the user data and reboots; the accounts and network settings
// stay.
int32_t Camera::RestoreFactory() {
  std::lock_guard<std::mutex> lock(mutex_);
  DefaultConfigBlocks();
  config_.userData.clear();
  ++restores_;
  StartReboot();
  return 0;
}

// Makes logins fail without counting them as wrong proofs, so the switch does not lead to a lock.
void Camera::SetRefuseLogin(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseLogin_ = refuse;
}

void Camera::SetStorageCard(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  storageCard_ = present;
}

void Camera::SetEmptySerialReply(bool empty) {
  std::lock_guard<std::mutex> lock(mutex_);
  emptySerial_ = empty;
}

bool Camera::FocusLocked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return focusLocked_;
}

// Reads block 227 in either of its forms: Language is preferred, then Value, so the default gives
// "zh-cn". Empty when neither is there.
std::string Camera::Language() const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = configBlocks_.find(227);
  TiXmlDocument doc;
  const TiXmlElement* e = it != configBlocks_.end() ? xml::Root(doc, it->second) : nullptr;
  const char* code = e ? (e->Attribute("Language") ? e->Attribute("Language") : e->Attribute("Value")) : nullptr;
  return code ? code : "";
}

void Camera::SetFirmwareFault(bool fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  firmwareFault_ = fault;
}

// Also stops events, through ToLoggedIn. Stream frames and bytes already queued still go out.
void Camera::SetStopAnswering(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

// Answers that are already waiting keep the due time they were given.
void Camera::SetReplyDelay(int milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  replyDelayMs_ = std::max(0, milliseconds);
}

void Camera::DropConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the camera's thread closes sockets; it drops them on its next pass.
  dropRequested_ = true;
  wake_.Wake();
}

// Returns before the port has changed; the camera's thread does that on its next pass, and
// PortOpen shows when it is done.
void Camera::SetOffline(bool offline) {
  std::lock_guard<std::mutex> lock(mutex_);
  offline_ = offline;
  wake_.Wake();
}

bool Camera::PortOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listenFd_ >= 0;
}

// Queues the bytes for the logged-in connections that wants accepts, leaving out streams, and
// returns how many there were. That count says nothing about delivery. wants runs under the mutex,
// so it must not call a locking method.
int Camera::ToLoggedIn(const std::function<bool(const Connection&)>& wants, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (silent_) return 0;
  int reached = 0;
  for (auto& c : connections_)
    if (c->fd >= 0 && c->loggedIn && c->stream < 0 && wants(*c)) {
      // Events ignore the reply delay and can reach the client before an answer queued earlier.
      Queue(*c, bytes, false);
      ++reached;
    }
  if (reached) wake_.Wake();
  return reached;
}

int Camera::SendCapture(const CaptureSpec& spec) {
  const uint32_t code = spec.withPicture ? IPC_EVENT_REPORT_PICTURES : IPC_EVENT_REPORT;
  // Built before ToLoggedIn is entered, because ClockOffsetSeconds takes the mutex itself. The
  // time in the report is that of the camera's clock.
  const std::string bytes = Message(proto::MessageKind::Event, 0, code, 0, 0, {},
                                    BuildCaptureReport(spec, std::time(nullptr) + ClockOffsetSeconds()));
  const int kind = SubscriptionKind(spec.kind);
  return ToLoggedIn([kind](const Connection& c) { return c.reportKinds.count(kind) > 0; }, bytes);
}

// Only connections subscribed to alarmKind by name get the record; alarmType is just a field
// within it.
int Camera::SendAlarm(int alarmType, const std::string& info, const std::string& alarmKind) {
  const std::string bytes = Message(proto::MessageKind::Event, 0, IPC_EVENT_ALARM, 0, 0, {},
                                    BuildAlarmRecord(alarmType, info, std::time(nullptr) + ClockOffsetSeconds()));
  return ToLoggedIn([&](const Connection& c) { return c.alarmKinds.count(alarmKind) > 0; }, bytes);
}

int Camera::SendEvent(uint32_t code, const std::string& body) {
  return ToLoggedIn([](const Connection&) { return true; },
                    Message(proto::MessageKind::Event, 0, code, 0, 0, {}, body));
}

// Sends a reply that nobody asked for, with sequence 0.
int Camera::SendReply(uint32_t command, int32_t status, const std::string& messageType, const std::string& body) {
  return ToLoggedIn([](const Connection&) { return true; },
                    Message(proto::MessageKind::Reply, 0, command, 0, status, messageType, body));
}

// Sends reports that are wrong on purpose, to show how a client copes with them. Returns the
// number of connections reached.
int Camera::SendHostile(HostileReport kind) {
  const std::time_t now = std::time(nullptr) + ClockOffsetSeconds();
  const std::string& picture = PictureFor(1);
  auto report = [&](const std::string& xml, const std::string& data) {
    std::string body = xml;
    // Four zero bytes end the XML and separate it from the picture data.
    body.append(4, '\0');
    return body + data;
  };
  auto toAll = [&](uint32_t code, const std::string& body) {
    return ToLoggedIn([](const Connection&) { return true; },
                      Message(proto::MessageKind::Event, 0, code, 0, 0, {}, body));
  };
  const std::string time = CameraTime(now);
  switch (kind) {
    // Announces 100000 bytes more than the event holds.
    case HostileReport::DataBeyondEvent:
      return toAll(IPC_EVENT_REPORT_PICTURES,
                   report("<AIReport count=\"1\" datalen=\"" + std::to_string(picture.size() + 100000) +
                              "\" filetype=\"1\" time=\"" + time + "\"><Face offset=\"0\" datalen=\"0\" /></AIReport>",
                          picture));
    // Three crops outside the data: one byte longer than the picture, one starting before it, and
    // one starting 10 bytes before its end with a length too large for a signed 32-bit number.
    case HostileReport::CropOutsideData:
      return toAll(IPC_EVENT_REPORT_PICTURES,
                   report("<AIReport count=\"3\" datalen=\"0\" filetype=\"1\" time=\"" + time +
                              "\"><Face offset=\"0\" datalen=\"" + std::to_string(picture.size() + 1) +
                              "\" /><Face offset=\"-100\" datalen=\"200\" /><Face offset=\"" +
                              std::to_string(picture.size() - 10) + "\" datalen=\"4000000000\" /></AIReport>",
                          picture));
    // Sent without the zero bytes that report() adds, so the text has no terminator.
    case HostileReport::UnterminatedXml:
      return toAll(IPC_EVENT_REPORT_PICTURES,
                   "<AIReport count=\"1\" datalen=\"0\" filetype=\"1\" time=\"" + time + "\"><Face /></AIReport>");
    case HostileReport::OversizedXml:
      return toAll(IPC_EVENT_REPORT_PICTURES,
                   report("<AIReport count=\"1\" datalen=\"0\" filetype=\"1\" description=\"" +
                              std::string(200000, 'x') + "\"><Face /></AIReport>",
                          {}));
    case HostileReport::UnterminatedAlarm: {
      std::string record = BuildAlarmRecord(1, {}, now);
      // Fills the whole text field, leaving no room for a zero byte at its end.
      std::memset(record.data() + offsetof(_IPC_ALARM_RECORD, Info), 'A', sizeof(_IPC_ALARM_RECORD::Info));
      return toAll(IPC_EVENT_ALARM, record);
    }
    case HostileReport::UnterminatedText: return toAll(IPC_EVENT_PTZ_TEXT, "PresetList^1^2^3");
  }
  return 0;
}

// The bytes are not put through Encode, so even the framing can be made wrong.
int Camera::SendRaw(const std::string& bytes) {
  return ToLoggedIn([](const Connection&) { return true; }, bytes);
}

std::string Camera::ConfigBlock(uint32_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = configBlocks_.find(command);
  return it == configBlocks_.end() ? std::string() : it->second;
}

void Camera::SetCatalogue(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  catalogue_ = std::move(text);
}

void Camera::SetDeviceInfo(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceInfo_ = std::move(text);
}

// Stores the block without the checks that AnswerConfigSet makes.
void Camera::SetConfigBlock(uint32_t command, std::string block) {
  std::lock_guard<std::mutex> lock(mutex_);
  configBlocks_[command] = std::move(block);
}

void Camera::AddFace(Face face) {
  std::lock_guard<std::mutex> lock(mutex_);
  faceLibrary_.faces.push_back(std::move(face));
}

std::vector<Face> Camera::Faces() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faceLibrary_.faces;
}

// The callback runs under the mutex, so it must not call a method of the camera that locks.
void Camera::ConfigureFaces(const std::function<void(FaceLibrary&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(faceLibrary_);
}

FaceLibrary Camera::FaceLibraryState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faceLibrary_;
}

// One request may bring several answers, each with its own delay. They go into scheduled, from
// where FlushDue takes them.
void Camera::HandleFaceRequest(Connection& c, const proto::Message& m) {
  const int64_t now = NowMs();
  for (FaceReply& r : faceLibrary_.Answer(m.label, m.header.command, m.body)) {
    // Every answer, the later ones too, carries the sequence of its request. The camera's general answer delay
    // applies to all of them.
    std::string bytes = Message(proto::MessageKind::Reply, m.header.sequence, m.header.command, m.header.argument,
                                r.status, m.label, std::move(r.body), m.header.flags);
    const int64_t due = now + replyDelayMs_ + r.delayMs;
    // upper_bound places a new entry behind those with the same due time, which keeps their order:
    // among 100, 200 and 200, a new 200 goes last and a 150 goes after the 100.
    auto at = std::upper_bound(c.scheduled.begin(), c.scheduled.end(), due,
                               [](int64_t d, const auto& entry) { return d < entry.first; });
    c.scheduled.emplace(at, due, std::move(bytes));
  }
}

// A stream is opened on a connection that has logged in as well, so the opened streams are taken
// off to count the other logins.
int Camera::LoginCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_ - streamsOpened_;
}

int Camera::LoggedInConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(std::count_if(connections_.begin(), connections_.end(),
                           [](const auto& c) { return c->fd >= 0 && c->loggedIn && c->stream < 0; }));
}

std::vector<UploadedFile> Camera::Uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_;
}

std::vector<std::string> Camera::ReceivedRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int64_t Camera::ClockOffsetSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clockOffset_;
}

int Camera::FormatCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return formats_;
}

int Camera::RestoreCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restores_;
}

int Camera::TimeSyncCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeSyncs_;
}

bool Camera::Subscribed(int reportKind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& c : connections_)
    if (c->loggedIn && c->reportKinds.count(reportKind)) return true;
  return false;
}

}  // namespace camsim

namespace camsim {

void Camera::SetStreamFaults(const StreamFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The throttle's budget restarts only when the rate changes; another fault set in between does
  // not give the stream a fresh allowance.
  const bool slowStarts = faults.slowBytesPerSecond != streamFaults_.slowBytesPerSecond;
  streamFaults_ = faults;
  for (auto& c : connections_) {
    // A stream whose loop is not ready is skipped, as StartStream sets these fields itself.
    if (!c->loop) continue;
    c->oddHeaderPending = faults.oddHeaderSize > 0;
    if (slowStarts) {
      c->slowStartMs = NowMs();
      c->slowSent = 0;
    }
  }
  wake_.Wake();
}

void Camera::SetRecordSearchFault(int fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  recordSearchFault_ = fault;
}

std::vector<int> Camera::RecordSearchPages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recordSearchPages_;
}

void Camera::SetRecognitionLog(std::vector<RecognitionRecord> log) {
  std::lock_guard<std::mutex> lock(mutex_);
  recognitionLog_ = std::move(log);
}

void Camera::SetRecognitionFaults(const RecognitionFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  recognitionFaults_ = faults;
}

std::vector<std::string> Camera::RecognitionRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recognitionRequests_;
}

// Returns false when a fault switch asks for no answer; the request is logged before that, so it
// can still be seen.
bool Camera::AnswerRecognition(uint32_t command, const std::string& body, std::string* reply) {
  const int kind = int(command);
  recognitionRequests_.push_back(std::to_string(kind) + ":" + RecognitionRequestKey(kind, body));
  const std::string& picture = PictureFor(1);
  if (kind == kRecognitionPageCommand) {
    if (recognitionFaults_.silentPages) return false;
    *reply = AnswerRecognitionPage(recognitionLog_, body, picture, recognitionFaults_);
    return true;
  }
  if (recognitionFaults_.silentPictures) return false;
  *reply = AnswerRecognitionPicture(recognitionLog_, body, picture, recognitionFaults_);
  return true;
}

// One page of the recordings of the asked day and media type: records as child elements, the page echoed, an
// empty root after the last page.
std::string Camera::AnswerRecordSearch(const std::string& body) {
  TiXmlDocument doc;
  const TiXmlElement* request = xml::Root(doc, body);
  const char* start = request ? request->Attribute("StartTime") : nullptr;
  const char* media = request ? request->Attribute("MediaType") : nullptr;
  int page = 0;
  if (request) request->QueryIntAttribute("Page", &page);
  // Logged before the fault switches are looked at, so the pages asked for are known even when the
  // answer is broken.
  recordSearchPages_.push_back(page);
  // This fault cuts the XML off in the middle of an element.
  if (recordSearchFault_ == kRecordSearchMalformed) return "<RESPONSE_PARAM Page=\"" + std::to_string(page) + "\"><Record";
  TiXmlElement answer("RESPONSE_PARAM");
  if (recordSearchFault_ != kRecordSearchNoPage) answer.SetAttribute("Page", page);
  // The first eight characters are the day, "20240315" of "20240315 08:00:00". Without a usable
  // start time the day is empty and matches no recording that has one.
  const std::string day = start && std::strlen(start) >= 8 ? std::string(start, 8) : std::string();
  std::vector<Recording> index = config_.recordings;
  // With no recordings configured, one of an hour is made up for each hour of today and the two
  // days before, 72 in all, dated by the camera's clock.
  if (index.empty()) {
    const time_t now = time(nullptr) + time_t(clockOffset_);
    for (int d = 2; d >= 0; --d)
      for (int h = 0; h < 24; ++h) {
        const time_t t = now - d * 86400;
        std::tm local{};
        localtime_r(&t, &local);
        char text[64];
        std::snprintf(text, sizeof text, "%04d%02d%02d %02d:00:00", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, h);
        index.push_back(Recording{text, 3600, config_.audio ? "AUDIOVIDEO" : "VIDEO"});
      }
  }
  // Points into index, which must not change from here on.
  std::vector<const Recording*> matching;
  for (const Recording& r : index)
    if (r.start.compare(0, 8, day) == 0 && (!media || r.media == media)) matching.push_back(&r);
  const size_t per = size_t(std::max(1, config_.recordsPerPage));
  // Page 2 with 10 records a page starts at record 20. A negative page is read as page 0, though
  // the answer echoes the number that was sent.
  const size_t first = size_t(std::max(0, page)) * per;
  for (size_t i = first; i < matching.size() && i < first + per; ++i) {
    TiXmlElement record("Record");
    record.SetAttribute("StartTime", matching[i]->start.c_str());
    record.SetAttribute("Seconds", matching[i]->seconds);
    record.SetAttribute("MediaType", matching[i]->media.c_str());
    answer.InsertEndChild(record);
  }
  // With this fault a page past the end still holds a record, so a client waiting for an empty
  // page never sees one.
  if (recordSearchFault_ == kRecordSearchEndless && answer.FirstChildElement() == nullptr) {
    TiXmlElement record("Record");
    record.SetAttribute("StartTime", (day + " 00:00:00").c_str());
    record.SetAttribute("Seconds", 60);
    answer.InsertEndChild(record);
  }
  return xml::Print(answer);
}

void Camera::SetTalkRefusal(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  talkRefusal_ = status;
}

// 0 counts the connections playing stream 0; any other value counts all those playing a different
// stream, whatever its number.
int Camera::OpenStreams(int stream) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(std::count_if(connections_.begin(), connections_.end(), [&](const auto& c) {
    return c->fd >= 0 && c->stream >= 0 && (stream == 0 ? c->stream == 0 : c->stream != 0);
  }));
}

int Camera::StreamsOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streamsOpened_;
}

long long Camera::MediaPacketsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mediaPackets_;
}

bool Camera::Talking() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return talker_ != nullptr;
}

PtzState Camera::Ptz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ptz_;
}

std::vector<std::string> Camera::PtzLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ptzLog_;
}

// ---- the tools' PTZ and IR-cut test ----

bool Camera::AnswerNamedMove(const std::string& name) {
  // Named moves and the PTZ command numbers they run as (26 stops; "back" runs as the automatic pan; 13/14 move the
  // iris, which changes nothing the simulation keeps).
  static const std::map<std::string, int> kMoves = {
      {"up", 17},       {"down", 18},     {"left", 19},  {"right", 20},
      {"zoomtele", 11}, {"zoomwide", 12}, {"back", 25},  {"IrisOpenAutoOff", 13},
      {"IrisCloseAutoOff", 14}, {"stop", 26},
  };
  auto it = kMoves.find(name);
  if (it == kMoves.end()) return false;
  // Named moves carry no speed, so 10 is used for both axes, which comes to 100 units a second.
  MovePtz(it->second, 10, 10);
  ptzMoves_.push_back({NowMs(), name});
  return true;
}

// Accepts only the two mode names; anything else gives status 1 and leaves the mode and the log as
// they were.
void Camera::AnswerIrCut(const std::string& body, int32_t* status) {
  TiXmlDocument doc;
  const TiXmlElement* e = xml::Root(doc, body);
  const char* mode = e ? e->Attribute("Mode") : nullptr;
  if (!mode || (std::string(mode) != "DayMode" && std::string(mode) != "NightMode")) {
    *status = 1;
    return;
  }
  irCutMode_ = mode;
  irCutLog_.push_back({NowMs(), mode});
}

// Checks the overlay dialog's form field by field and, when it all holds, keeps the decoded title.
bool Camera::CheckOverlay(const TiXmlElement& root) {
  static const std::set<std::string> kFormats = {
      "yyyy-mm-dd hh:mm:ss", "yyyy/mm/dd hh:mm:ss", "yy-mm-dd hh:mm:ss",   "yy/mm/dd hh:mm:ss",
      "hh:mm:ss dd/mm/yyyy", "hh:mm:ss dd-mm-yyyy", "hh:mm:ss mm/dd/yyyy", "hh:mm:ss mm-dd-yyyy",
  };
  const TiXmlElement* time = root.FirstChildElement("TimeOverlay");
  const TiXmlElement* title = root.FirstChildElement("TitleOverlay");
  if (root.Value() != std::string("Overlay") || !time || !title) return false;
  auto inRange = [](const TiXmlElement* e, const char* name, int low, int high) {
    const char* text = e->Attribute(name);
    // Digits only, so signs and blanks are refused. A number too long for strtol comes back as the
    // largest long and fails the range check.
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    const long value = std::strtol(text, nullptr, 10);
    return value >= low && value <= high;
  };
  if (!inRange(&root, "Enable", 0, 1) || !inRange(&root, "Transparency", 0, 3)) return false;
  for (const TiXmlElement* e : {time, title}) {
    if (!inRange(e, "PosX", 0, 2) || !inRange(e, "PosY", 0, 2)) return false;
  }
  const char* format = time->Attribute("Format");
  if (!format || kFormats.count(format) == 0) return false;
  const std::string hex = title->Attribute("Title") ? title->Attribute("Title") : "";
  // Two lower-case hex digits stand for one byte, so 360 digits are a title of 180 bytes. A
  // missing title counts as empty and passes.
  if (hex.size() > 360 || hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  std::string decoded;
  // "4f4b" becomes "OK".
  for (size_t i = 0; i < hex.size(); i += 2) decoded += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  osdTitle_ = decoded;
  return true;
}

bool Camera::CheckTimeConfig(const TiXmlElement& root) {
  static const std::set<long> kZones = {0,   60,  120, 180, 240, 300, 360,  420,  450,  480,  510,  540,
                                        600, 660, 720, 780, 840, 900, 930,  960,  990,  1020, 1050, 1065,
                                        1080, 1110, 1140, 1200, 1260, 1290, 1320, 1380, 1440, 1500};
  // Reads a number made of digits only; the caller's value is untouched on failure.
  auto number = [](const TiXmlElement* e, const char* name, long* value) {
    const char* text = e ? e->Attribute(name) : nullptr;
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    *value = std::strtol(text, nullptr, 10);
    return true;
  };
  const char* mode = root.Attribute("TimeMode");
  // -1 is not in the zone list, so it cannot pass for a zone that was read.
  long zone = -1;
  if (root.Value() != std::string("TimeConfig") || !mode || (std::string(mode) != "NTP" && std::string(mode) != "MANUAL") ||
      !number(&root, "TimeZone", &zone) || kZones.count(zone) == 0) {
    return false;
  }
  const TiXmlElement* ntp = root.FirstChildElement("NTPConfig");
  // The element is required in MANUAL mode as well, but its port and interval are checked only for
  // NTP.
  if (!ntp) return false;
  if (std::string(mode) == "NTP") {
    long port = 0, interval = 0;
    if (!number(ntp, "ServerPort", &port) || port < 1 || port > 65535) return false;
    if (!number(ntp, "RefreshInterval", &interval) || interval < 60 || interval > 999999) return false;
  }
  // Daylight saving is optional. When the element is there it is checked in full, even with Enable
  // set to 0; the shift must be 30, 60, 90 or 120.
  if (const TiXmlElement* dst = root.FirstChildElement("DST")) {
    long enable = 0, delta = 0;
    if (!number(dst, "Enable", &enable) || enable > 1 || !number(dst, "Delta", &delta) || delta % 30 != 0 ||
        delta < 30 || delta > 120) {
      return false;
    }
    for (const char* name : {"StartTime", "EndTime"}) {
      const char* text = dst->Attribute(name);
      int month = 0, week = 0, day = 0, h = 0, m = 0, sec = 0;
      // "M03W2D0T02:00:00" reads as month 3, week 2, day 0 at 02:00:00. All six numbers are
      // needed.
      if (!text || std::sscanf(text, "M%2dW%1dD%1dT%2d:%2d:%2d", &month, &week, &day, &h, &m, &sec) != 6 ||
          month < 1 || month > 12 || week < 1 || week > 5 || day < 0 || day > 6 || h > 23 || m > 59 || sec > 59) {
        return false;
      }
    }
  }
  return true;
}

std::string Camera::OsdTitle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return osdTitle_;
}

std::vector<std::string> Camera::ReceivedRequestsWithSub() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestsWithSub_;
}

uint32_t Camera::LastRequestSequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastRequestSequence_;
}

std::vector<Camera::TimedEntry> Camera::PtzMoves() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ptzMoves_;
}

std::vector<Camera::TimedEntry> Camera::IrCutLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return irCutLog_;
}

std::string Camera::IrCutMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return irCutMode_;
}

}  // namespace camsim
