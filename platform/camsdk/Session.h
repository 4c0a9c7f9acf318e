// One login: its connection, its thread (connect, login, read, write, keep-alive, reconnect) and its file
// transfers. The thread reports through a SessionSink; it is the only thread that calls the sink for this login.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/Protocol.h"
#include "platform/win/types.h"

namespace camsdk {

class SessionSink {
 public:
  virtual ~SessionSink() = default;
  // data is followed by a NUL byte.
  virtual void OnStatus(LONGLONG handle, LONG code, std::string& data) = 0;
  virtual void OnReply(LONGLONG handle, DWORD value, std::string& data) = 0;
};

struct LoginParams {
  LONGLONG handle = 0;
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;  // kept for reconnection; never logged
  bool autoReconnect = true;
};

struct TimeSyncSetting {
  bool enabled = false;
  int allowedDiffSeconds = 5;
  int intervalSeconds = 60;
};

class Session {
 public:
  Session(LoginParams params, SessionSink* sink);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // Asks the thread to end; it reports nothing more once a callback in progress has returned.
  void RequestStop();
  // Waits for the thread; returns false (and waits not) when called on this login's own thread.
  bool Join();
  // The thread has left its loop: a join returns at once.
  bool Ended() const { return ended_.load(); }

  LONGLONG handle() const { return params_.handle; }
  // Fixed at construction.
  const LoginParams& params() const { return params_; }
  bool online() const { return online_.load(); }
  void SetAutoReconnect(bool enable) { autoReconnect_.store(enable); }
  void SetFastUpload(bool enable) { fastUpload_.store(enable); }
  void SetTimeSync(const TimeSyncSetting& setting);

  // Queues a request; IPC_OK, IPC_ERR_NOT_LOGGED_IN or IPC_ERR_SEND_QUEUE_FULL.
  LONG SendRequest(std::string_view messageType, uint32_t command, int32_t argument, std::string body,
                   bool internal = false);
  LONG QueuedMessages() const;
  void SetAlarmTypes(std::string types);
  void SetReportTypes(std::string types);
  std::string DeviceInfo() const;

  // Two-way talk: the answer comes as status event 6 (on) or 35-37 (refused); the stop as event 7.
  LONG StartTalk();
  LONG StopTalk();
  bool TalkOn() const { return talkOn_.load(); }

  // Uploads a file (path native) or bytes; IPC_OK when started.
  LONG StartUpload(proto::FileKind kind, const std::string& nativePath, std::string name, std::string bytes,
                   bool fromBytes);
  LONG CancelUpload();
  LONG StartDownload(int32_t fileType, std::string remoteName, std::string nativeLocalPath);

 private:
  struct Upload {
    bool active = false;
    bool ended = false;  // UploadEnd sent, waiting for the result
    proto::FileKind kind = proto::kFileFirmware;
    std::string name;
    FILE* file = nullptr;
    std::string bytes;
    bool fromBytes = false;
    long long total = 0;
    long long sent = 0;
    int lastPercent = -1;
  };
  struct Download {
    bool requested = false;  // wanted by the program, (re)started at each login
    bool running = false;    // its request is out on this connection
    int32_t fileType = 0;
    std::string remote;
    std::string localPath;
    std::string partPath;
    FILE* file = nullptr;
    long long total = -1;
    long long received = 0;
    int lastPercent = -1;
  };

  void Run();
  bool ConnectAndLogin(bool* refused);
  void AfterLogin();
  void Pump();
  void HandleMessage(const proto::Message& m);
  void HandleEvent(const proto::Message& m);
  void HandleReply(const proto::Message& m);
  // True when the reply's sequence, command and kind are those of a request sent on this connection.
  bool AnswersOpenRequest(const proto::Header& reply);
  // Remembers a request as answerable; mutex_ held.
  void OpenRequestLocked(const proto::Header& request);
  // Forgets every request: the connection they went out on is gone; mutex_ held.
  void ClearRequestsLocked();
  void HandleDownload(const proto::Message& m);
  void StartPendingDownload();
  void SyncTimeWhenDue();
  void FeedUpload();
  void FinishUpload(int32_t status);
  void CloseUploadFile();
  void ConnectionLost(const char* why);
  bool WriteQueued();
  bool ReceiveOne(proto::Message* message, int timeoutMs);
  void WaitQuietly(int ms);
  // Reports to the sink unless the login is being stopped; never called with mutex_ held.
  void Emit(LONG code, std::string data);
  void Enqueue(std::string bytes);
  void EnqueueLocked(std::string bytes);
  // Never 0: a reply with sequence 0 answers nothing.
  uint32_t NextSequence() {
    uint32_t next = 0;
    while (next == 0) next = sequence_.fetch_add(1) + 1;
    return next;
  }
  long long LogId() const { return params_.handle; }
  // A failed connect or login attempt (login thread): the first of a run of identical failures is logged, the
  // same failure again only at 10, 100, 1000... attempts with the count, so that a camera switched off for days
  // writes a handful of lines. A login that works ends the run and says how many attempts failed.
  void LogFailedAttempt(int level, const std::string& what);
  void LogReachableAgain();

  LoginParams params_;
  SessionSink* sink_;
  std::thread thread_;
  net::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> online_{false};
  std::atomic<bool> autoReconnect_;
  std::atomic<bool> fastUpload_{false};
  std::atomic<bool> talkOn_{false};
  std::atomic<uint32_t> sequence_{0};
  int fd_ = -1;
  proto::FrameReader reader_;
  int64_t lastReceiveMs_ = 0;
  std::string lastFailure_;       // the failure of the run of failed attempts (login thread)
  long long failedAttempts_ = 0;  // its attempts so far
  int64_t messageStartMs_ = 0;  // when the message now partly received began arriving; 0 between messages
  int64_t lastSendMs_ = 0;
  int64_t nextTimeSyncMs_ = 0;
  int refusals_ = 0;  // refused or unproven logins in a row; the login's thread only

  mutable std::mutex mutex_;  // guards what callers set: queue, subscriptions, device info, transfers asked
  std::deque<std::string> queue_;
  size_t queueFront_ = 0;  // bytes of the queue's first message already written
  size_t queueBytes_ = 0;
  // Requests queued or sent on this connection, by sequence, the oldest first in openOrder_. A request stays
  // answerable after its first reply (a face registration is answered twice); the oldest is forgotten past the
  // bound.
  struct OpenRequest {
    uint32_t command = 0;
    bool internal = false;
  };
  std::unordered_map<uint32_t, OpenRequest> openRequests_;
  std::deque<uint32_t> openOrder_;
  std::string alarmTypes_;
  std::string reportTypes_;
  std::string deviceInfo_;
  TimeSyncSetting timeSync_;
  Upload upload_;
  Download download_;
};

}  // namespace camsdk
