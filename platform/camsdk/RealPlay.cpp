/*
 * Keeps one live stream of a camera running on a thread of its own. Run repeats Connect (login and
 * stream request) and Receive, which passes media through Deliver to the recorder and then to the
 * program's callback; a lost connection is tried again after a pause, a refusal is not. Other
 * threads end it with RequestStop, which sets stop_ and wakes the polls, and then Join. The
 * recorder and the last stream header are shared with StartRecord and StopRecord under
 * recordMutex_.
 */
#include "platform/camsdk/RealPlay.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/camsdk/Handlers.h"
#include "platform/camsdk/MessageWait.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkLog.h"
#include "platform/camsdk/SdkSettings.h"
#include "platform/win/thread.h"

namespace camsdk {

RealPlay::RealPlay(RealPlayParams params) : params_(std::move(params)) {}

// The thread is stopped before the socket is closed, as it may still be polling it. When the last
// user lets go inside a callback, this runs on the stream thread, which cannot join itself;
// destroying a joinable std::thread would end the process, so it is handed over.
RealPlay::~RealPlay() {
  RequestStop();
  if (thread_.joinable()) {
    if (OnOwnThread())
      win::HandOverOwnThread(std::move(thread_));  // joined once this thread has ended
    else
      thread_.join();
  }
  net::CloseFd(fd_);
  StopRecord();
}

// Call once: assigning to a std::thread that is still joinable ends the process. The lambda holds
// a bare pointer and does not keep the object alive.
void RealPlay::Start() {
  thread_ = std::thread([this] { Run(); });
}

// The flag is set before the wake. The other way round, the thread could wake, drain, see no stop
// and go back to waiting.
void RealPlay::RequestStop() {
  stop_.store(true);
  wake_.Wake();
}

// False means the caller is on the stream thread, for example in the callback, and the thread is
// still running. Call RequestStop first, since Run does not return without it.
bool RealPlay::Join() {
  if (!thread_.joinable()) return true;
  if (OnOwnThread()) return false;
  thread_.join();
  return true;
}

void RealPlay::Run() {
  MarkSdkThread();
  while (!stop_.load()) {
    Outcome outcome = Connect();
    // Connect returns Lost both for a failed try and for an open stream; a descriptor still in fd_
    // tells them apart.
    if (outcome == Outcome::Lost && fd_ >= 0) outcome = Receive();
    net::CloseFd(fd_);
    // The thread stays here until the stop, so a recorder is not closed by the refusal but by the
    // StopRecord at the end of Run.
    if (outcome == Outcome::Refused) {
      // The camera will not give this stream to this account; trying again would only repeat the refusal.
      while (!stop_.load()) Wait(200);
      break;
    }
    if (stop_.load()) break;
    Wait(GetTimings().reconnectMs);
  }
  net::CloseFd(fd_);
  // The stream ends (stop, logout, cleanup): its recording file is closed cleanly.
  StopRecord();
}

LONG RealPlay::StartRecord(const PlanRecordSettings& settings) {
  std::unique_ptr<PlanRecorder> old;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Equal settings keep the current recorder, so a repeated call does not begin a new file.
    if (recorder_ && recorder_->settings() == settings) return IPC_OK;
    old = std::move(recorder_);
    recorder_ = std::make_unique<PlanRecorder>(settings);
    // A recorder that starts in mid-stream gets the last header seen, as the camera may not send
    // it again.
    if (!lastHeader_.empty())
      recorder_->SetHeader(reinterpret_cast<const BYTE*>(lastHeader_.data()), lastHeader_.size());
  }
  LogFor(Id(), 2, "play %lld: recording to %s, %d s per file", Id(), settings.folder.c_str(),
         int(settings.fileSeconds));
  // Closed after the lock is released, so the stream thread does not wait in Record while the old
  // file is finished.
  if (old) old->Close();
  return IPC_OK;
}

LONG RealPlay::StopRecord() {
  std::unique_ptr<PlanRecorder> old;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Whoever moves the pointer out under the lock closes the recorder, so a stop that meets the
    // end of a recording in Record does not close it twice. The loser finds null.
    old = std::move(recorder_);
  }
  if (!old) return IPC_ERR_INVALID_ARGUMENT;
  old->Close();
  return IPC_OK;
}

void RealPlay::Record(LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame) {
  std::unique_ptr<PlanRecorder> ended;
  PlanRecorder::Result result = PlanRecorder::Result::Recording;
  {
    std::lock_guard<std::mutex> lock(recordMutex_);
    // The header is kept even when nothing is recording, for a later StartRecord.
    if (type == IPC_STREAM_DATA_HEADER) lastHeader_.assign(data, size_t(size));
    if (!recorder_) return;
    result = recorder_->Input(type, reinterpret_cast<const BYTE*>(data), size_t(size), frame.KeyFrame != 0,
                              frame.TimeStamp);
    if (result != PlanRecorder::Result::Recording) ended = std::move(recorder_);
  }
  if (!ended) return;
  ended->Close();
  if (result == PlanRecorder::Result::Failed) {
    LogFor(Id(), 1, "play %lld: recording to %s failed and stopped", Id(), ended->settings().folder.c_str());
    // Raised with recordMutex_ free, so a handler may call StartRecord or StopRecord without a
    // deadlock.
    if (params_.raiseStatus)
      params_.raiseStatus(params_.login, IPC_EVENT_RECORD_STATE,
                          "<RecordState playHandle=\"" + std::to_string(Id()) + "\" state=\"stopped\" />");
  }
}

// The steps are TCP connect, Challenge, Login, LoginResult, StreamOpen and StreamAnswer, and each
// read has the full loginTimeoutMs. The Refused returns leave fd_ open for Run to close.
RealPlay::Outcome RealPlay::Connect() {
  const Timings t = GetTimings();
  sockaddr_in address{};
  if (!net::Resolve(params_.host, params_.port, &address)) {
    LogFor(Id(), 1, "play %lld: address %s cannot be resolved", Id(), params_.host.c_str());
    return Outcome::Lost;
  }
  const net::ConnectResult r = net::ConnectTcp(address, t.connectTimeoutMs, wake_.fd(), &fd_);
  if (r == net::ConnectResult::Interrupted) return Outcome::Stopped;
  if (r == net::ConnectResult::Failed) {
    LogFor(Id(), 2, "play %lld: cannot connect to %s:%u", Id(), params_.host.c_str(), unsigned(params_.port));
    return Outcome::Lost;
  }
  // The old reader may have failed or hold half a message of the previous connection.
  reader_ = proto::FrameReader();
  proto::ClientLogin exchange(params_.user, params_.password);
  proto::Message m;
  if (!ReadMessage(&m, t.loginTimeoutMs) || !exchange.TakeChallenge(m)) {
    if (!stop_.load()) LogFor(Id(), 1, "play %lld: camera %s gave no login challenge", Id(), params_.host.c_str());
    net::CloseFd(fd_);
    return stop_.load() ? Outcome::Stopped : Outcome::Lost;
  }
  proto::Message open;
  open.header.kind = proto::MessageKind::StreamOpen;
  open.header.argument = params_.stream;
  if (!SendAll(proto::Encode(exchange.MakeLogin(0))) || !ReadMessage(&m, t.loginTimeoutMs) ||
      m.header.kind != proto::MessageKind::LoginResult) {
    if (!stop_.load()) LogFor(Id(), 1, "play %lld: camera %s did not answer the login", Id(), params_.host.c_str());
    net::CloseFd(fd_);
    return stop_.load() ? Outcome::Stopped : Outcome::Lost;
  }
  switch (exchange.Check(m)) {
    case proto::ClientLogin::Answer::Accepted: break;
    case proto::ClientLogin::Answer::Refused:
      LogFor(Id(), 1, "play %lld: camera %s refused user %s", Id(), params_.host.c_str(), params_.user.c_str());
      return Outcome::Refused;
    // Counts as a refusal, so Run does not send this peer another login.
    case proto::ClientLogin::Answer::Unproven:
      LogFor(Id(), 1,
             "play %lld: the peer at %s did not prove it holds the account of user %s; not taken as the camera", Id(),
             params_.host.c_str(), params_.user.c_str());
      return Outcome::Refused;
  }
  if (!SendAll(proto::Encode(std::move(open))) || !ReadMessage(&m, t.loginTimeoutMs) ||
      m.header.kind != proto::MessageKind::StreamAnswer) {
    if (!stop_.load())
      LogFor(Id(), 1, "play %lld: camera %s did not answer the stream request", Id(), params_.host.c_str());
    net::CloseFd(fd_);
    return stop_.load() ? Outcome::Stopped : Outcome::Lost;
  }
  if (m.header.status != 0) {
    LogFor(Id(), 1, "play %lld: camera %s refused stream %d (status %d)", Id(), params_.host.c_str(), params_.stream,
           m.header.status);
    return Outcome::Refused;
  }
  LogFor(Id(), 2, "play %lld: stream %d of %s open", Id(), params_.stream, params_.host.c_str());
  // All three clocks start afresh; values from before the reconnect could trip the dead time-out
  // in the first round of Receive.
  lastReceiveMs_ = lastSendMs_ = lastMediaMs_ = net::NowMs();
  idleLogged_ = false;
  return Outcome::Lost;  // connected: the caller goes on receiving
}

RealPlay::Outcome RealPlay::Receive() {
  const Timings t = GetTimings();
  char buffer[64 * 1024];
  while (!stop_.load()) {
    proto::Message m;
    // Buffered messages come before the poll: the read that brought the StreamAnswer may have
    // taken in the first frames too, and poll does not report bytes already read.
    while (!stop_.load() && reader_.Next(&m)) {
      switch (m.header.kind) {
        case proto::MessageKind::Media: Deliver(m); break;
        case proto::MessageKind::Ping: {
          proto::Message pong;
          pong.header.kind = proto::MessageKind::Pong;
          if (!SendAll(proto::Encode(std::move(pong)))) return Outcome::Lost;
          break;
        }
        default: break;
      }
    }
    if (stop_.load()) return Outcome::Stopped;
    // Next returns false for an incomplete message and for a bad header alike, so the error is
    // asked for separately.
    if (reader_.failed()) {
      LogFor(Id(), 1, "play %lld: malformed message from camera %s (%s); connection dropped", Id(),
             params_.host.c_str(), proto::Describe(reader_.error()));
      return Outcome::Lost;
    }
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // The wait is at most 200 ms, so the clocks below are checked even when the camera sends
    // nothing.
    const int n = ::poll(p, 2, std::min(t.keepAliveMs, 200));
    if (n < 0 && errno != EINTR) return Outcome::Lost;
    if (p[1].revents & POLLIN) wake_.Drain();
    if (stop_.load()) return Outcome::Stopped;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        lastReceiveMs_ = net::NowMs();
        reader_.Feed(buffer, size_t(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        LogFor(Id(), 2, "play %lld: camera %s closed stream %d", Id(), params_.host.c_str(), params_.stream);
        return Outcome::Lost;
      }
    }
    const int64_t now = net::NowMs();
    // Any received byte counts as life, a Pong too. On a stream without frames, deadTimeoutMs must
    // leave time for a ping after keepAliveMs and its answer.
    if (now - lastReceiveMs_ > t.deadTimeoutMs) {
      LogFor(Id(), 1, "play %lld: camera %s stopped answering; stream %d dropped", Id(), params_.host.c_str(),
             params_.stream);
      return Outcome::Lost;
    }
    // Missing frames are logged once and the connection is kept; Deliver clears the flag with the
    // next valid frame.
    if (!idleLogged_ && now - lastMediaMs_ > t.framesMissingMs) {
      idleLogged_ = true;
      LogFor(Id(), 1, "play %lld: no frame from camera %s for %lld ms", Id(), params_.host.c_str(),
             (long long)(now - lastMediaMs_));
    }
    if (now - lastSendMs_ > t.keepAliveMs) {
      proto::Message ping;
      ping.header.kind = proto::MessageKind::Ping;
      if (!SendAll(proto::Encode(std::move(ping)))) return Outcome::Lost;
    }
  }
  return Outcome::Stopped;
}

void RealPlay::Deliver(const proto::Message& m) {
  proto::MediaView view;
  const proto::MediaError e = proto::DecodeMedia(m.body, &view);
  if (e != proto::MediaError::None) {
    LogFor(Id(), 1, "play %lld: camera %s sent a malformed frame (%s); dropped", Id(), params_.host.c_str(),
           proto::Describe(e));
    return;
  }
  const int32_t type = int32_t(m.header.command);
  if (type != IPC_STREAM_DATA_VIDEO && type != IPC_STREAM_DATA_AUDIO && type != IPC_STREAM_DATA_HEADER) {
    LogFor(Id(), 1, "play %lld: frame of unknown type %d; dropped", Id(), type);
    return;
  }
  lastMediaMs_ = net::NowMs();
  if (idleLogged_) {
    idleLogged_ = false;
    LogFor(Id(), 2, "play %lld: frames of camera %s arrive again", Id(), params_.host.c_str());
  }
  // The body string keeps a NUL behind its data; callbacks may write into the packet as they do with the SDK's.
  char* data = const_cast<char*>(m.body.data()) + view.offset;
  LONG size = LONG(view.size);
  if (type == IPC_STREAM_DATA_HEADER && view.size != size_t(IPC_STREAM_HEADER_SIZE)) {
    // Every reader takes a header as the fixed block: a camera's other size is cut or filled with zeros.
    LogFor(Id(), 1, "play %lld: camera %s sent a stream header of %zu bytes; passed on as %d", Id(),
           params_.host.c_str(), view.size, int(IPC_STREAM_HEADER_SIZE));
    // Clearing first keeps bytes of an earlier header from showing behind a shorter one.
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_, data, std::min(view.size, sizeof header_));
    data = reinterpret_cast<char*>(header_);
    size = IPC_STREAM_HEADER_SIZE;
  }
  _IPC_FRAME_RECORD frame{};
  // The argument is a key frame mark for video; audio and headers are passed on as 1.
  frame.KeyFrame = type == IPC_STREAM_DATA_VIDEO ? m.header.argument : 1;
  frame.TimeStamp = view.timeStamp;
  frame.User = params_.userValue;
  if (stop_.load()) return;
  // The recorder comes first because the callback may change the bytes in place. Both pointers the
  // callback gets are good for the length of the call: frame is a local, and data lies in m or
  // header_.
  Record(type, data, size, frame);
  params_.callback(params_.handle, type, data, size, &frame);
  delivered_.fetch_add(1);
}

// Sends all bytes or returns false. The deadline covers the whole message, not each piece, so a
// camera that reads slowly cannot hold the thread longer than about deadTimeoutMs.
bool RealPlay::SendAll(const std::string& bytes) {
  size_t done = 0;
  const int64_t deadline = net::NowMs() + GetTimings().deadTimeoutMs;
  while (done < bytes.size() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would end
    // the process by default.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const int64_t left = deadline - net::NowMs();
    if (left <= 0 || stop_.load()) return false;
    pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
    ::poll(p, 2, int(std::min<int64_t>(left, 200)));
  }
  // A pong or stream request moves this clock as well, so the next ping is due keepAliveMs after
  // the last send of any kind.
  lastSendMs_ = net::NowMs();
  return done == bytes.size();
}

// Uses the same reader_ as Receive, so bytes that arrive behind the wanted message are kept. Pings
// are skipped, or one could be taken for the expected login answer.
bool RealPlay::ReadMessage(proto::Message* m, int timeoutMs) {
  return ReadNextMessage(fd_, wake_, stop_, reader_, m, timeoutMs, /*skipPings=*/true);
}

// Returns early on a wake, so callers test stop_ again. Draining keeps the next poll from
// returning at once for the same wake.
void RealPlay::Wait(int ms) {
  pollfd p{wake_.fd(), POLLIN, 0};
  if (::poll(&p, 1, ms) > 0) wake_.Drain();
}

}  // namespace camsdk
