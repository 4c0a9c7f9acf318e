/*
 * Keeps one login to a camera alive on a thread of its own. Run connects and logs in, Pump then
 * serves the socket until the connection is lost, and Run pauses and tries again. Public calls run
 * on the program's threads: under mutex_ they put encoded messages into queue_ or record an upload
 * or download, then mostly wake the thread, which does the socket work. What the camera sends
 * passes through HandleMessage to the sink. The sink is called without mutex_ held, so it may call
 * back into the session.
 */
#include "platform/camsdk/Session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/camsdk/Handlers.h"
#include "platform/camsdk/MessageWait.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/win/thread.h"

namespace camsdk {
namespace {

// The two queue bounds are checked in SendRequest only; pings, pongs, the login and file chunks go
// in through EnqueueLocked without them.
constexpr size_t kMaxQueuedMessages = 4096;
constexpr size_t kMaxQueuedBytes = 64u * 1024 * 1024;
constexpr size_t kUploadChunk = 64 * 1024;
constexpr size_t kMaxEventData = 64 * 1024;  // events other than capture reports
// 1 GiB is 1073741824, below the int32_t maximum of 2147483647, so the sizes and offsets of an
// upload fit the header's argument.
constexpr long long kMaxUploadSize = 1024LL * 1024 * 1024;
// At the normal chunk size this keeps about 256 KiB of a file in memory, and requests wait behind
// a few chunks instead of the whole file.
constexpr size_t kUploadQueueDepth = 4;  // chunks in flight before the file is read further
// As large as the queue bound: a request that still waits in the queue is then never pushed out of
// the open requests by newer ones.
constexpr size_t kMaxOpenRequests = kMaxQueuedMessages;

// Event codes the layer reports itself; a camera that sends them is not believed.
bool IsLayerEvent(uint32_t code) {
  switch (code) {
    case IPC_EVENT_CONNECTING:
    case IPC_EVENT_CONNECTED:
    case IPC_EVENT_CONNECT_FAILED:
    case IPC_EVENT_NETWORK_ERROR:
    case IPC_EVENT_LOGIN_OK:
    case IPC_EVENT_TALK_ON:
    case IPC_EVENT_TALK_OFF:
    case IPC_EVENT_TALK_BUSY:
    case IPC_EVENT_TALK_BAD_PARAMETERS:
    case IPC_EVENT_TALK_AUDIO_DISABLED:
    case IPC_EVENT_LOGIN_FAILED:
    case IPC_EVENT_DOWNLOAD_OK:
    case IPC_EVENT_DOWNLOAD_FAILED:
    case IPC_EVENT_RECORD_STATE:
    case IPC_EVENT_UPLOAD_PROGRESS:
    case IPC_EVENT_UPLOAD_RESULT:
    case IPC_EVENT_DOWNLOAD_PROGRESS:
    case IPC_EVENT_DOWNLOAD_RESTART:
    case IPC_EVENT_DOWNLOAD_START: return true;
    default: return false;
  }
}

// Element "UploadProgress" with 65536 of 200000 bytes gives <UploadProgress start="65536"
// filesize="200000" />. The buffer has room for the layer's element names and two numbers of full
// length.
std::string ProgressXml(const char* element, long long done, long long total) {
  char text[128];
  std::snprintf(text, sizeof text, "<%s start=\"%lld\" filesize=\"%lld\" />", element, done, total);
  return text;
}

std::string UtcTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &utc);
  return text;
}

}  // namespace

Session::Session(LoginParams params, SessionSink* sink)
    : params_(std::move(params)), sink_(sink), autoReconnect_(params_.autoReconnect) {}

// The thread must be done before the socket and files are closed. A thread cannot join itself, and
// destroying a std::thread that is still joinable ends the program, so on the login's own thread
// the object is handed over instead.
Session::~Session() {
  RequestStop();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      win::HandOverOwnThread(std::move(thread_));  // joined once this thread has ended
    else
      thread_.join();
  }
  net::CloseFd(fd_);
  CloseUploadFile();
  if (download_.file) std::fclose(download_.file);
}

// Returns before anything is connected; the outcome of the login arrives as status events.
void Session::Start() {
  thread_ = std::thread([this] { Run(); });
}

// The flag is set before the wake, so a thread roused from poll already sees it.
void Session::RequestStop() {
  stop_.store(true);
  wake_.Wake();
}

// True also when there is no thread or it was joined before; false on the login's own thread,
// where joining would wait for itself.
bool Session::Join() {
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  thread_.join();
  return true;
}

// The thread is not woken here. Pump looks at the setting once per round, so the request follows
// within one poll, at most about 200 ms.
void Session::SetTimeSync(const TimeSyncSetting& setting) {
  std::lock_guard<std::mutex> lock(mutex_);
  timeSync_ = setting;
  nextTimeSyncMs_ = 0;  // apply at once
}

// IPC_OK means that the request is queued, not that it was sent or answered. A reply comes later
// through HandleReply, matched by the sequence number given here.
LONG Session::SendRequest(std::string_view messageType, uint32_t command, int32_t argument, std::string body,
                          bool internal) {
  if (!online_.load()) return IPC_ERR_NOT_LOGGED_IN;
  proto::Message m;
  m.header.kind = proto::MessageKind::Request;
  m.header.flags = internal ? proto::kFlagInternal : 0;
  m.header.sequence = NextSequence();
  m.header.command = command;
  m.header.argument = argument;
  m.label = std::string(messageType);
  m.body = std::move(body);
  // Kept aside because Encode takes the message over, while the open request still needs its
  // header.
  const proto::Header header = m.header;
  std::string bytes = proto::Encode(std::move(m));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kMaxQueuedMessages || queueBytes_ + bytes.size() > kMaxQueuedBytes)
      return IPC_ERR_SEND_QUEUE_FULL;
    queueBytes_ += bytes.size();
    queue_.push_back(std::move(bytes));
    // Registered under the same lock that queues it: the thread cannot send the request and read
    // its reply before the reply can be matched.
    OpenRequestLocked(header);
  }
  wake_.Wake();
  return IPC_OK;
}

// Only asks the camera. talkOn_ turns true in HandleReply once the camera has accepted, and that
// also raises the event.
LONG Session::StartTalk() {
  if (talkOn_.load()) return IPC_OK;
  return SendRequest(proto::kTypeTalkStart, 0, 0, {}, true);
}

LONG Session::StopTalk() {
  if (!talkOn_.load()) return IPC_OK;
  // The camera's answer reports the end (event 7); a lost connection reports it as well.
  return SendRequest(proto::kTypeTalkStop, 0, 0, {}, true);
}

// Counts whole messages of every kind, pings and file chunks included, and one that is partly
// written still counts.
LONG Session::QueuedMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return LONG(queue_.size());
}

// The list is stored first because SendRequest fails while offline; that result is ignored, and
// AfterLogin subscribes with the stored list at the next login.
void Session::SetAlarmTypes(std::string types) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alarmTypes_ = types;
  }
  SendRequest(proto::kTypeSubscribeAlarms, 0, 0, std::move(types), true);
}

// Works as SetAlarmTypes: stored for later logins, sent now when online.
void Session::SetReportTypes(std::string types) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reportTypes_ = types;
  }
  SendRequest(proto::kTypeSubscribeReports, 0, 0, std::move(types), true);
}

// A copy, taken under the lock because the login's thread replaces the text at each login. A lost
// connection does not clear it.
std::string Session::DeviceInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceInfo_;
}

// Checks and opens the source on the caller's thread, so a bad path or size is returned at once;
// the sending is left to FeedUpload. Once stored, the open file belongs to upload_. One upload
// runs at a time.
LONG Session::StartUpload(proto::FileKind kind, const std::string& nativePath, std::string name, std::string bytes,
                          bool fromBytes) {
  if (!online_.load()) return IPC_ERR_NOT_LOGGED_IN;
  FILE* file = nullptr;
  long long total = 0;
  if (fromBytes) {
    total = (long long)bytes.size();
  } else {
    file = std::fopen(nativePath.c_str(), "rb");
    if (!file) return IPC_ERR_OPEN_FILE;
    // A failed seek leaves total at 0 and a failed ftell makes it -1; the size check below turns
    // both away.
    if (std::fseek(file, 0, SEEK_END) == 0) total = std::ftell(file);
    std::rewind(file);
  }
  // Empty content is refused too: FeedUpload divides by the total for its percentage.
  if (total <= 0 || total > kMaxUploadSize) {
    if (file) std::fclose(file);
    return IPC_ERR_FILE_SIZE;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked only now because the file work above is done without the lock; the file just opened
    // must be closed again here.
    if (upload_.active) {
      if (file) std::fclose(file);
      return IPC_ERR_BUSY;
    }
    upload_ = Upload{};
    upload_.active = true;
    upload_.kind = kind;
    upload_.name = std::move(name);
    upload_.file = file;
    upload_.bytes = std::move(bytes);
    upload_.fromBytes = fromBytes;
    upload_.total = total;
  }
  wake_.Wake();
  return IPC_OK;
}

// IPC_OK also when no upload runs. No result event follows, because FinishUpload ignores an answer
// once no upload is active. The file is closed before the reset, which would only drop the
// pointer.
LONG Session::CancelUpload() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (upload_.active)
    LogFor(LogId(), 2, "login %lld: upload of %s closed before its end", LogId(), upload_.name.c_str());
  CloseUploadFile();
  upload_ = Upload{};
  return IPC_OK;
}

// Only records the wish; StartPendingDownload on the login's thread sends the request. requested
// stays set through a reconnection, so the record is busy until the download ends or fails.
LONG Session::StartDownload(int32_t fileType, std::string remoteName, std::string nativeLocalPath) {
  if (!online_.load()) return IPC_ERR_NOT_LOGGED_IN;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (download_.requested) return IPC_ERR_BUSY;
    download_ = Download{};
    download_.requested = true;
    download_.fileType = fileType;
    download_.remote = std::move(remoteName);
    download_.localPath = std::move(nativeLocalPath);
    // The data goes into a neighbour file that is renamed when complete, so localPath never holds
    // half a file.
    download_.partPath = download_.localPath + ".part";
  }
  wake_.Wake();
  return IPC_OK;
}

// ---- the login's thread ----

void Session::Run() {
  MarkSdkThread();
  int refusedPauseMs = 0;
  // Each round is one connection attempt and, if it succeeds, the whole life of that connection,
  // since Pump returns only when it is lost or the session stops.
  while (!stop_.load()) {
    bool refused = false;
    if (ConnectAndLogin(&refused)) {
      refusals_ = 0;
      refusedPauseMs = 0;
      Pump();
    }
    if (stop_.load()) break;
    while (!stop_.load() && !autoReconnect_.load()) WaitQuietly(200);
    if (stop_.load()) break;
    // Failures other than a refusal, and the loss of a working connection, wait the fixed pause
    // and end the row of refusals.
    if (!refused) {
      refusals_ = 0;
      refusedPauseMs = 0;
      WaitQuietly(GetTimings().reconnectMs);
      continue;
    }
    // Anything may have answered at the camera's address once (a camera rebooting, another device taking the
    // address for a while): the login is tried again, ever less often, and never given up.
    const Timings t = GetTimings();
    ++refusals_;
    // With the default timings the pauses are 3000, 6000, 12000, 24000, 48000 and then 60000 ms,
    // since twice 48000 is cut to the maximum.
    refusedPauseMs = refusedPauseMs == 0 ? t.refusedRetryMs : std::min(refusedPauseMs * 2, t.refusedRetryMaxMs);
    LogFor(LogId(), 1, "login %lld: %d refused logins at %s in a row; the next try in %d ms", LogId(), refusals_,
           params_.host.c_str(), refusedPauseMs);
    const int64_t retryAt = net::NowMs() + refusedPauseMs;
    // Any wake ends WaitQuietly early, so the loop waits out the rest. The condition keeps the
    // remaining time positive; a negative timeout would let poll wait without end.
    for (int64_t now = net::NowMs(); !stop_.load() && now < retryAt; now = net::NowMs())
      WaitQuietly(int(retryAt - now));
  }
  net::CloseFd(fd_);
  online_.store(false);
  // Set last, when the socket is closed and online_ is off.
  ended_.store(true);
}

// Resolves, connects, takes the camera's challenge, sends the login and checks the answer. True
// leaves the session online with an open socket. *refused is only ever set to true, so the caller
// must start it at false.
bool Session::ConnectAndLogin(bool* refused) {
  const Timings t = GetTimings();
  // While the camera refuses, its retries keep the program's view at "refused" until the result changes.
  const bool retryingRefused = refusals_ > 0;
  if (!retryingRefused) Emit(IPC_EVENT_CONNECTING, {});
  sockaddr_in address{};
  if (!net::Resolve(params_.host, params_.port, &address)) {
    LogFailedAttempt(1, "address " + params_.host + " cannot be resolved");
    Emit(IPC_EVENT_CONNECT_FAILED, {});
    return false;
  }
  // The wake pipe is passed along so that RequestStop can break off a connect that is still
  // waiting.
  const net::ConnectResult r = net::ConnectTcp(address, t.connectTimeoutMs, wake_.fd(), &fd_);
  if (r == net::ConnectResult::Interrupted) return false;
  if (r == net::ConnectResult::Failed) {
    LogFailedAttempt(2, "cannot connect to " + params_.host + ":" + std::to_string(params_.port));
    Emit(IPC_EVENT_CONNECT_FAILED, {});
    return false;
  }
  if (!retryingRefused) Emit(IPC_EVENT_CONNECTED, {});
  // A fresh reader: bytes left from the previous connection would otherwise be taken for the start
  // of this one.
  reader_ = proto::FrameReader();

  proto::ClientLogin exchange(params_.user, params_.password);
  proto::Message challenge;
  if (!ReceiveOne(&challenge, t.loginTimeoutMs) || !exchange.TakeChallenge(challenge)) {
    // A stop also ends the wait without a challenge; it must not be logged or reported as the
    // camera's failure.
    if (stop_.load()) return false;
    LogFailedAttempt(1, "camera " + params_.host + " gave no login challenge");
    net::CloseFd(fd_);
    Emit(IPC_EVENT_NETWORK_ERROR, {});
    return false;
  }
  {
    // Nothing from before may go ahead of the login on the new connection, and a partly sent front
    // message must not be resumed, hence the reset of queueFront_.
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    queueBytes_ = 0;
    queueFront_ = 0;
    ClearRequestsLocked();
    EnqueueLocked(proto::Encode(exchange.MakeLogin(NextSequence())));
  }
  proto::Message answer;
  const int64_t deadline = net::NowMs() + t.loginTimeoutMs;
  bool answered = false;
  // The socket may take the login in pieces, so writing and waiting alternate until the deadline.
  // The first message that arrives decides: any kind other than LoginResult counts as no answer.
  while (!stop_.load() && net::NowMs() < deadline) {
    if (!WriteQueued()) break;
    // The deadline can pass between the loop's check and this call; at least 1 ms keeps the
    // timeout from reaching zero or below.
    if (ReceiveOne(&answer, int(std::max<int64_t>(1, deadline - net::NowMs())))) {
      answered = answer.header.kind == proto::MessageKind::LoginResult;
      break;
    }
    if (fd_ < 0 || reader_.failed()) break;
  }
  if (!answered) {
    if (stop_.load()) return false;
    LogFailedAttempt(1, "camera " + params_.host + " did not answer the login");
    net::CloseFd(fd_);
    Emit(IPC_EVENT_NETWORK_ERROR, {});
    return false;
  }
  const proto::ClientLogin::Answer verdict = exchange.Check(answer);
  // A refusal and a peer that fails its own proof differ only in the log line. Both set *refused,
  // which puts Run on the growing pauses.
  if (verdict != proto::ClientLogin::Answer::Accepted) {
    if (verdict == proto::ClientLogin::Answer::Refused)
      LogFor(LogId(), 1, "login %lld: camera %s refused user %s (status %d)", LogId(), params_.host.c_str(),
             params_.user.c_str(), answer.header.status);
    else
      LogFor(LogId(), 1,
             "login %lld: the peer at %s did not prove it holds the account of user %s; not taken as the camera",
             LogId(), params_.host.c_str(), params_.user.c_str());
    net::CloseFd(fd_);
    *refused = true;
    Emit(IPC_EVENT_LOGIN_FAILED, {});
    return false;
  }
  // Device information past the bound is not kept (the login still holds), and the log says so.
  const bool infoFits = answer.body.size() <= proto::kMaxReplyText;
  if (!infoFits)
    LogFor(LogId(), 1, "login %lld: camera %s sent %zu bytes of device information, more than %zu: not kept", LogId(),
           params_.host.c_str(), answer.body.size(), proto::kMaxReplyText);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    deviceInfo_ = infoFits ? answer.body : std::string();
  }
  // The silence and keep-alive clocks start here, so the time spent on connecting and logging in
  // does not count against them.
  lastReceiveMs_ = lastSendMs_ = net::NowMs();
  // The read that brought the login answer may also have brought the start of the next message;
  // its time bound then runs from now.
  messageStartMs_ = reader_.pending() > 0 ? lastReceiveMs_ : 0;
  // Must come before AfterLogin, because SendRequest refuses everything while online_ is false.
  online_.store(true);
  LogReachableAgain();
  // The subscriptions are queued before the login event, so requests the program makes in answer
  // to that event go out after them.
  AfterLogin();
  Emit(IPC_EVENT_LOGIN_OK, {});
  return true;
}

// Keeps a camera that is long away from filling the log: a failure is written when its text is
// new, then at its 10th, 100th, 1000th repetition in a row. At attempt 11 mark grows from 10 to
// 100, which differs from 11, so nothing is written. Another text starts the count again at 1.
void Session::LogFailedAttempt(int level, const std::string& what) {
  if (what != lastFailure_) {
    lastFailure_ = what;
    failedAttempts_ = 1;
    LogFor(LogId(), level, "login %lld: %s", LogId(), what.c_str());
    return;
  }
  ++failedAttempts_;
  long long mark = 10;
  while (mark < failedAttempts_ && mark <= LLONG_MAX / 10) mark *= 10;
  if (mark == failedAttempts_)
    LogFor(LogId(), level, "login %lld: still %s, %lld attempts", LogId(), what.c_str(), failedAttempts_);
}

void Session::LogReachableAgain() {
  if (failedAttempts_ > 1)
    LogFor(LogId(), 2, "login %lld: camera %s logged in after %lld failed attempts", LogId(), params_.host.c_str(),
           failedAttempts_);
  lastFailure_.clear();
  failedAttempts_ = 0;
}

// Restores on each new connection what the camera must be told again. The lists are copied out
// first because SendRequest locks mutex_ itself and would block if it were still held here.
void Session::AfterLogin() {
  std::string alarms, reports;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alarms = alarmTypes_;
    reports = reportTypes_;
    // Makes a time synchronisation due in the first round of Pump.
    nextTimeSyncMs_ = 0;
  }
  if (!alarms.empty()) SendRequest(proto::kTypeSubscribeAlarms, 0, 0, alarms, true);
  if (!reports.empty()) SendRequest(proto::kTypeSubscribeReports, 0, 0, reports, true);
}

void Session::Pump() {
  // Read once per connection: changed timings take effect here only after the next login.
  const Timings t = GetTimings();
  char buffer[64 * 1024];
  while (!stop_.load() && fd_ >= 0) {
    // These three may queue messages, so they run before the queue is looked at; otherwise their
    // messages would miss this round's POLLOUT.
    FeedUpload();
    StartPendingDownload();
    SyncTimeWhenDue();
    bool wantWrite;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wantWrite = !queue_.empty();
    }
    // POLLOUT is asked for only with something to send. A socket is writable nearly all the time,
    // and poll would otherwise return at once and spin.
    pollfd p[2] = {{fd_, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {wake_.fd(), POLLIN, 0}};
    // The short timeout lets the time bounds below, a due time synchronisation and a waiting
    // download be looked at even on a silent connection. After EINTR, revents are still the zeros
    // set above and the round goes on.
    const int n = ::poll(p, 2, std::min(t.keepAliveMs, 200));
    if (n < 0 && errno != EINTR) {
      ConnectionLost("poll failed");
      return;
    }
    if (p[1].revents & POLLIN) wake_.Drain();
    if (stop_.load()) return;
    // Hang-up and error are read as well: recv first yields what is still buffered and then tells
    // how the connection ended.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got > 0) {
          // Any byte counts as an answer: a long message on a slow link is not silence. A message that never
          // completes is caught by the message bound below.
          lastReceiveMs_ = net::NowMs();
          reader_.Feed(buffer, size_t(got));
          proto::Message m;
          bool completed = false;
          // One read can hold several messages or only part of one, so the reader is emptied after
          // each feed. A handler may lead to a stop, which ends the loop before the next message.
          while (!stop_.load() && reader_.Next(&m)) {
            completed = true;
            HandleMessage(m);
            if (fd_ < 0) return;
          }
          // Zero means that no message is begun. If messages were completed and bytes remain,
          // those belong to a new message, whose time starts now. If nothing was completed, the
          // old start stays, so a message that trickles in cannot renew its own bound.
          if (reader_.pending() == 0)
            messageStartMs_ = 0;
          else if (completed || messageStartMs_ == 0)
            messageStartMs_ = lastReceiveMs_;
          if (reader_.failed()) {
            LogFor(LogId(), 1, "login %lld: malformed message from camera %s (%s); connection dropped", LogId(),
                   params_.host.c_str(), proto::Describe(reader_.error()));
            ConnectionLost("malformed message");
            return;
          }
          continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0 && errno == EINTR) continue;
        if (reader_.pending() > 0)
          LogFor(LogId(), 1, "login %lld: camera %s closed the connection inside a message (%zu bytes of it came)",
                 LogId(), params_.host.c_str(), reader_.pending());
        ConnectionLost(got == 0 ? "closed by the camera" : "receive failed");
        return;
      }
    }
    if (stop_.load()) return;
    // Tried in each round, whether or not poll reported the socket writable; a full socket buffer
    // is no failure for WriteQueued.
    if (!WriteQueued()) {
      ConnectionLost("send failed");
      return;
    }
    const int64_t now = net::NowMs();
    if (messageStartMs_ != 0 && now - messageStartMs_ > t.messageTimeoutMs) {
      LogFor(LogId(), 1, "login %lld: camera %s left a message unfinished for %lld ms (%zu bytes of it came)", LogId(),
             params_.host.c_str(), (long long)(now - messageStartMs_), reader_.pending());
      ConnectionLost("message not completed");
      return;
    }
    if (now - lastReceiveMs_ > t.deadTimeoutMs) {
      LogFor(LogId(), 1, "login %lld: camera %s stopped answering (%lld ms, %zu pending)", LogId(),
             params_.host.c_str(), (long long)(now - lastReceiveMs_), reader_.pending());
      ConnectionLost("no answer");
      return;
    }
    // Only our own sending counts as activity here: a camera that sends without pause still gets
    // pings when nothing else goes out.
    if (now - lastSendMs_ > t.keepAliveMs) {
      proto::Message ping;
      ping.header.kind = proto::MessageKind::Ping;
      Enqueue(proto::Encode(std::move(ping)));
      // Set already now, although the ping is only queued: a blocked socket would otherwise
      // collect a further ping in each round.
      lastSendMs_ = now;
    }
  }
}

void Session::HandleMessage(const proto::Message& m) {
  switch (m.header.kind) {
    case proto::MessageKind::Ping: {
      proto::Message pong;
      pong.header.kind = proto::MessageKind::Pong;
      Enqueue(proto::Encode(std::move(pong)));
      break;
    }
    // Nothing to do: Pump noted the time of receipt when the bytes came in.
    case proto::MessageKind::Pong: break;
    case proto::MessageKind::Reply: HandleReply(m); break;
    case proto::MessageKind::Event: HandleEvent(m); break;
    case proto::MessageKind::UploadResult: FinishUpload(m.header.status); break;
    case proto::MessageKind::DownloadBegin:
    case proto::MessageKind::DownloadData:
    case proto::MessageKind::DownloadEnd: HandleDownload(m); break;
    default:
      LogFor(LogId(), 1, "login %lld: unexpected message kind %d from camera %s; ignored", LogId(), int(m.header.kind),
             params_.host.c_str());
      break;
  }
}

// Drops a reply that is too large, out of range or unasked for. Replies to the layer's own
// requests are used up here; the others go on to the sink.
void Session::HandleReply(const proto::Message& m) {
  const bool internal = (m.header.flags & proto::kFlagInternal) != 0;
  if (!internal && m.body.size() > proto::kMaxReplyText) {
    LogFor(LogId(), 1, "login %lld: reply %u of camera %s larger than allowed (%zu bytes); dropped", LogId(),
           m.header.command, params_.host.c_str(), m.body.size());
    return;
  }
  // 0x00FFFFFF leaves the command 24 bits; it is combined with the status into one value for the
  // sink below.
  if (!internal && m.header.command > 0x00FFFFFFu) {
    LogFor(LogId(), 1, "login %lld: reply with command %u out of range; dropped", LogId(), m.header.command);
    return;
  }
  if (!AnswersOpenRequest(m.header)) {
    LogFor(LogId(), 1, "login %lld: reply %u of camera %s answers no request (sequence %u, %zu bytes); dropped",
           LogId(), m.header.command, params_.host.c_str(), m.header.sequence, m.body.size());
    return;
  }
  if (internal) {
    if (m.label == proto::kTypeTalkStart) {
      if (m.header.status == 0) {
        talkOn_.store(true);
        Emit(IPC_EVENT_TALK_ON, {});
      } else {
        const int32_t s = m.header.status;
        LogFor(LogId(), 1, "login %lld: camera %s refused talk (status %d)", LogId(), params_.host.c_str(), s);
        // The busy and audio-disabled statuses are passed on as event codes themselves; any other
        // refusal is reported as bad parameters.
        Emit(s == proto::kTalkBusy || s == proto::kTalkAudioDisabled ? LONG(s) : IPC_EVENT_TALK_BAD_PARAMETERS, {});
      }
      return;
    }
    if (m.label == proto::kTypeTalkStop) {
      // The exchange lets only one of the camera's answer and a lost connection report the end of
      // a talk.
      if (talkOn_.exchange(false)) Emit(IPC_EVENT_TALK_OFF, {});
      return;
    }
    if (m.header.status != 0)
      LogFor(LogId(), 1, "login %lld: camera %s refused %s (status %d)", LogId(), params_.host.c_str(), m.label.c_str(),
             m.header.status);
    return;
  }
  std::string data = m.body;
  if (!stop_.load()) sink_->OnReply(LogId(), IPC_MAKE_REPLY_VALUE(m.header.status, LONG(m.header.command)), data);
}

// Sequence, command and the internal flag must all agree, so a reply to a program's request cannot
// pass as one of the layer's, or the reverse. The entry is not removed: several replies may answer
// one request.
bool Session::AnswersOpenRequest(const proto::Header& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = openRequests_.find(reply.sequence);
  return it != openRequests_.end() && it->second.command == reply.command &&
         it->second.internal == ((reply.flags & proto::kFlagInternal) != 0);
}

// Needs mutex_ held. Since entries stay after their reply, the oldest is dropped when the table is
// full; a reply to that request would then be discarded as unasked for.
void Session::OpenRequestLocked(const proto::Header& request) {
  if (openOrder_.size() >= kMaxOpenRequests) {
    openRequests_.erase(openOrder_.front());
    openOrder_.pop_front();
  }
  openRequests_[request.sequence] = {request.command, (request.flags & proto::kFlagInternal) != 0};
  openOrder_.push_back(request.sequence);
}

// Needs mutex_ held. Replies on a new connection must not match requests of the old one.
void Session::ClearRequestsLocked() {
  openRequests_.clear();
  openOrder_.clear();
}

void Session::HandleEvent(const proto::Message& m) {
  const uint32_t code = m.header.command;
  // Codes above 0x7FFFFFFF are dropped too, as they would not fit the signed 32-bit LONG handed to
  // the sink.
  if (IsLayerEvent(code) || code > 0x7FFFFFFFu) {
    LogFor(LogId(), 1, "login %lld: camera %s sent event %u that only the layer reports; dropped", LogId(),
           params_.host.c_str(), code);
    return;
  }
  // Reports are checked for their structure and are exempt from kMaxEventData, which bounds the
  // remaining events.
  if (code == IPC_EVENT_REPORT || code == IPC_EVENT_REPORT_PICTURES) {
    proto::ReportView view;
    const proto::ReportError e = proto::CheckReport(m.body, code == IPC_EVENT_REPORT_PICTURES, &view);
    if (e != proto::ReportError::None) {
      LogFor(LogId(), 1, "login %lld: camera %s sent a malformed report (%s); dropped", LogId(), params_.host.c_str(),
             proto::Describe(e));
      return;
    }
  } else if (code == IPC_EVENT_ALARM) {
    // The program reads the record as the fixed layout, Info as a zero-terminated text.
    if (m.body.size() != sizeof(_IPC_ALARM_RECORD) || std::memchr(m.body.data() + offsetof(_IPC_ALARM_RECORD, Info),
                                                                  '\0', sizeof(_IPC_ALARM_RECORD::Info)) == nullptr) {
      LogFor(LogId(), 1, "login %lld: camera %s sent a malformed alarm record (%zu bytes); dropped", LogId(),
             params_.host.c_str(), m.body.size());
      return;
    }
  } else if (m.body.size() > kMaxEventData) {
    LogFor(LogId(), 1, "login %lld: event %u of camera %s larger than allowed (%zu bytes); dropped", LogId(), code,
           params_.host.c_str(), m.body.size());
    return;
  }
  Emit(LONG(code), m.body);
}

// Takes the file in the order begin, data, end. Each fault only sets failure, so there is a single
// place that cleans up. Events are collected and raised after the lock is released, because a sink
// that calls StartDownload, for instance, needs the same mutex_.
void Session::HandleDownload(const proto::Message& m) {
  std::vector<std::pair<LONG, std::string>> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Download& d = download_;
    if (!d.running) {
      LogFor(LogId(), 1, "login %lld: download data nobody asked for; ignored", LogId());
      return;
    }
    std::string failure;
    if (m.header.kind == proto::MessageKind::DownloadBegin) {
      if (m.header.status != 0 || m.header.argument < 0) {
        failure = "the camera has no such file";
      } else {
        d.total = m.header.argument;
        d.received = 0;
        // A second begin starts the file over, so the handle of the first one must be closed.
        if (d.file) std::fclose(d.file);
        d.file = std::fopen(d.partPath.c_str(), "wb");
        if (!d.file) failure = "the local file cannot be written";
      }
    } else if (m.header.kind == proto::MessageKind::DownloadData) {
      // The argument is the offset of the chunk and must continue exactly where the last one
      // ended. With 60 of 100 bytes received, a chunk at 60 may hold up to 40 bytes; one of 50
      // would reach 110 and fails the download.
      if (!d.file || m.header.argument != d.received || d.received + (long long)m.body.size() > d.total) {
        failure = "the camera sent data outside the announced file";
      } else if (std::fwrite(m.body.data(), 1, m.body.size(), d.file) != m.body.size()) {
        failure = "the local file cannot be written";
      } else {
        d.received += (long long)m.body.size();
        const int percent = d.total > 0 ? int(d.received * 100 / d.total) : 100;
        // One event for each change of the whole percentage, not for each chunk.
        if (percent != d.lastPercent) {
          d.lastPercent = percent;
          events.emplace_back(IPC_EVENT_DOWNLOAD_PROGRESS, ProgressXml("DownloadProgress", d.received, d.total));
        }
      }
    } else {  // DownloadEnd
      if (!d.file || d.received != d.total) {
        failure = "the camera ended the file early";
      } else {
        // fclose writes out what is still buffered, so a full disk may show only here. The pointer
        // is cleared at once, or the clean-up below would close the file a second time.
        const bool written = std::fclose(d.file) == 0;
        d.file = nullptr;
        if (!written || std::rename(d.partPath.c_str(), d.localPath.c_str()) != 0) {
          failure = "the local file cannot be written";
        } else {
          events.emplace_back(IPC_EVENT_DOWNLOAD_OK, "<DownloadResult file=\"" + d.remote + "\" />");
          // Resets the record only after the event text has used its name; from here on a new
          // download is accepted.
          d = Download{};
        }
      }
    }
    if (!failure.empty()) {
      LogFor(LogId(), 1, "login %lld: download of %s failed: %s", LogId(), d.remote.c_str(), failure.c_str());
      if (d.file) std::fclose(d.file);
      std::remove(d.partPath.c_str());
      d = Download{};
      events.emplace_back(IPC_EVENT_DOWNLOAD_FAILED, "<DownloadResult />");
    }
  }
  for (auto& e : events) Emit(e.first, std::move(e.second));
}

// Sends the request for a recorded download, once per connection: running blocks a second request
// until the download ends or ConnectionLost clears it.
void Session::StartPendingDownload() {
  std::string remote;
  int32_t type = 0;
  bool restart = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!download_.requested || download_.running || !online_.load()) return;
    download_.running = true;
    restart = download_.total >= 0;  // it ran before the connection was lost
    download_.total = -1;
    // A restart fetches the whole file again from byte 0; the partial file was removed when the
    // connection was lost.
    download_.received = 0;
    download_.lastPercent = -1;
    remote = download_.remote;
    type = download_.fileType;
  }
  SendRequest(proto::kTypeGetFile, 0, type, remote, true);
  Emit(restart ? IPC_EVENT_DOWNLOAD_RESTART : IPC_EVENT_DOWNLOAD_START, "<Download file=\"" + remote + "\" />");
}

void Session::SyncTimeWhenDue() {
  std::string body;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = net::NowMs();
    if (!timeSync_.enabled || now < nextTimeSyncMs_) return;
    // An interval of zero or less counts as one second; without that bound a request would go out
    // in every round of Pump.
    nextTimeSyncMs_ = now + int64_t(std::max(1, timeSync_.intervalSeconds)) * 1000;
    body = "<TimeSync UTCTime=\"" + UtcTimeText() + "\" AllowedDiff=\"" + std::to_string(timeSync_.allowedDiffSeconds) +
           "\" />";
  }
  SendRequest(proto::kTypeTimeSync, 0, 0, std::move(body), true);
}

// Tops up the queue with the next chunks of a running upload each time Pump comes round. The
// events wait until mutex_ is released.
void Session::FeedUpload() {
  std::vector<std::pair<LONG, std::string>> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Upload& u = upload_;
    if (!u.active || u.ended || !online_.load()) return;
    // True only before the first message of an upload; setting lastPercent to 0 keeps the begin
    // message from being sent again while sent is still 0.
    if (u.sent == 0 && u.lastPercent < 0) {
      proto::Message begin;
      begin.header.kind = proto::MessageKind::UploadBegin;
      begin.header.command = u.kind;
      begin.header.argument = int32_t(u.total);
      begin.label = u.name.substr(0, proto::kMaxLabel);
      EnqueueLocked(proto::Encode(std::move(begin)));
      u.lastPercent = 0;
    }
    const size_t chunk = fastUpload_.load() ? proto::kMaxChunk : kUploadChunk;
    // The depth counts all queued messages, not just chunks, so other traffic slows the upload
    // down and memory use stays small.
    while (u.active && u.sent < u.total && queue_.size() < kUploadQueueDepth) {
      const size_t want = size_t(std::min<long long>((long long)chunk, u.total - u.sent));
      proto::Message data;
      data.header.kind = proto::MessageKind::UploadData;
      data.header.argument = int32_t(u.sent);
      if (u.fromBytes) {
        data.body = u.bytes.substr(size_t(u.sent), want);
      } else {
        data.body.resize(want);
        // A short read means that the announced size can no longer be met, so the upload is given
        // up.
        if (std::fread(data.body.data(), 1, want, u.file) != want) {
          LogFor(LogId(), 1, "login %lld: reading %s failed; upload ended", LogId(), u.name.c_str());
          CloseUploadFile();
          u = Upload{};
          break;
        }
      }
      EnqueueLocked(proto::Encode(std::move(data)));
      u.sent += (long long)want;
      // Measures what was queued, not what the camera has taken. For 200000 bytes in 65536-byte
      // chunks the events report 32, 65, 98 and 100 percent worth of data.
      const int percent = int(u.sent * 100 / u.total);
      if (percent != u.lastPercent) {
        u.lastPercent = percent;
        events.emplace_back(IPC_EVENT_UPLOAD_PROGRESS, ProgressXml("UploadProgress", u.sent, u.total));
      }
    }
    if (u.active && u.sent == u.total) {
      proto::Message end;
      end.header.kind = proto::MessageKind::UploadEnd;
      end.header.argument = int32_t(u.total);
      EnqueueLocked(proto::Encode(std::move(end)));
      // The upload stays active while the camera's result is awaited; ended keeps a second end
      // message from being queued.
      u.ended = true;
    }
  }
  for (auto& e : events) Emit(e.first, std::move(e.second));
}

// Does nothing when the upload was cancelled in the meantime. The record is freed before the event
// is raised, so the program can start its next upload while handling that event.
void Session::FinishUpload(int32_t status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!upload_.active) return;
    if (status != 0)
      LogFor(LogId(), 1, "login %lld: camera %s refused the upload of %s (status %d)", LogId(), params_.host.c_str(),
             upload_.name.c_str(), status);
    else
      LogFor(LogId(), 2, "login %lld: camera %s took %s", LogId(), params_.host.c_str(), upload_.name.c_str());
    CloseUploadFile();
    upload_ = Upload{};
  }
  // After the upload's last progress event: both are raised on this session's thread, in this order.
  Emit(IPC_EVENT_UPLOAD_RESULT, "<UploadResult status=\"" + std::to_string(status) + "\" />");
}

// Callers hold mutex_, except the destructor. Clearing the pointer makes a second call harmless.
void Session::CloseUploadFile() {
  if (upload_.file) std::fclose(upload_.file);
  upload_.file = nullptr;
}

// Runs on the login's thread and brings the session back to offline. online_ goes off before the
// queue is emptied, so later requests are refused. Waiting messages are not carried over to the
// next connection.
void Session::ConnectionLost(const char* why) {
  LogFor(LogId(), 2, "login %lld: connection to %s lost: %s", LogId(), params_.host.c_str(), why);
  net::CloseFd(fd_);
  messageStartMs_ = 0;
  online_.store(false);
  bool failDownload = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    queueBytes_ = 0;
    queueFront_ = 0;
    ClearRequestsLocked();
    // An upload is given up here, while a download below is fetched again after the next login if
    // automatic reconnection is on.
    if (upload_.active) {
      LogFor(LogId(), 1, "login %lld: upload of %s interrupted by the lost connection", LogId(), upload_.name.c_str());
      CloseUploadFile();
      upload_ = Upload{};
    }
    if (download_.running) {
      // With running off and requested still on, StartPendingDownload takes the download up again
      // once the session is online.
      download_.running = false;
      if (download_.file) std::fclose(download_.file);
      download_.file = nullptr;
      std::remove(download_.partPath.c_str());
      download_.total = 0;  // marks the restart
      if (!autoReconnect_.load()) {
        download_ = Download{};
        failDownload = true;
      }
    }
  }
  Emit(IPC_EVENT_NETWORK_ERROR, {});
  if (talkOn_.exchange(false)) Emit(IPC_EVENT_TALK_OFF, {});
  if (failDownload) Emit(IPC_EVENT_DOWNLOAD_FAILED, "<DownloadResult />");
}

// Sends until the queue is empty or the socket takes no more. False means that there is no socket
// or that it failed.
bool Session::WriteQueued() {
  for (;;) {
    // Locked anew for each send, so other threads can queue messages in between.
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty() || fd_ < 0) return fd_ >= 0;
    const std::string& front = queue_.front();
    // Continues where the last send stopped: if 600 of 1000 bytes went out, queueFront_ is 600 and
    // the next call offers the other 400. Without MSG_NOSIGNAL, a connection closed by the peer
    // could raise SIGPIPE and end the process.
    const ssize_t n = ::send(fd_, front.data() + queueFront_, front.size() - queueFront_, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    lastSendMs_ = net::NowMs();
    queueFront_ += size_t(n);
    if (queueFront_ == front.size()) {
      queueBytes_ -= front.size();
      queue_.pop_front();
      queueFront_ = 0;
    }
  }
}

bool Session::ReceiveOne(proto::Message* message, int timeoutMs) {
  return ReadNextMessage(fd_, wake_, stop_, reader_, message, timeoutMs, /*skipPings=*/false);
}

// Returns early on any wake, so callers must check their condition again. The drain keeps the next
// poll from returning at once for the same wake.
void Session::WaitQuietly(int ms) {
  pollfd p{wake_.fd(), POLLIN, 0};
  if (::poll(&p, 1, ms) > 0) wake_.Drain();
}

// The stop check keeps new events from starting after RequestStop. Must be called without mutex_
// held.
void Session::Emit(LONG code, std::string data) {
  if (stop_.load()) return;
  sink_->OnStatus(LogId(), code, data);
}

void Session::Enqueue(std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnqueueLocked(std::move(bytes));
}

// Needs mutex_ held and does not wake the thread: its callers run on the login's thread, which
// writes the queue in the same or the next round.
void Session::EnqueueLocked(std::string bytes) {
  queueBytes_ += bytes.size();
  queue_.push_back(std::move(bytes));
}

}  // namespace camsdk
