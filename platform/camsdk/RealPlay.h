// One real play: a connection of its own to the camera, a thread that logs in, opens the stream and hands every
// packet to the program's data callback, and reconnects while the play runs.
//
// Ownership: the layer's registry owns it (shared); the thread holds no reference to the registry.
// Locking: the parameters are fixed at construction; stop_ is shared as an atomic. The data callback runs on
// the play's own thread only, with a frame record of the thread's own. The plan recording and the last stream
// header are guarded by recordMutex_: the play's thread writes through it, other threads start and stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/camsdk/Net.h"
#include "platform/camsdk/PlanRecorder.h"
#include "platform/camsdk/Protocol.h"
#include "platform/camsdk/StreamRecords.h"
#include "platform/win/types.h"

namespace camsdk {

struct RealPlayParams {
  LONGLONG handle = 0;  // the play handle
  LONGLONG login = 0;   // the login it belongs to (for the log)
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;  // never logged
  int32_t stream = 0;
  fRealDataCallBack callback = nullptr;
  void* userValue = nullptr;
  // Raises a status event of the login (the layer's own events: a plan recording that failed).
  std::function<void(LONGLONG login, LONG code, std::string text)> raiseStatus;
};

class RealPlay {
 public:
  explicit RealPlay(RealPlayParams params);
  ~RealPlay();
  RealPlay(const RealPlay&) = delete;
  RealPlay& operator=(const RealPlay&) = delete;

  void Start();
  // Asks the thread to end: no data callback starts after the one that may be running.
  void RequestStop();
  // Waits for the thread; false (and waits not) on the play's own thread.
  bool Join();
  bool OnOwnThread() const { return thread_.get_id() == std::this_thread::get_id(); }
  long long Id() const { return params_.handle; }

  LONGLONG handle() const { return params_.handle; }
  LONGLONG login() const { return params_.login; }
  // Plan recording of this stream (see PlanRecorder.h). The same settings again change nothing (IPC_OK); other
  // settings close the running recording and start anew.
  LONG StartRecord(const PlanRecordSettings& settings);
  // IPC_OK; IPC_ERR_INVALID_ARGUMENT when none runs.
  LONG StopRecord();

  // Packets handed to the callback since the start (tests and the log).
  long long delivered() const { return delivered_.load(); }

 private:
  enum class Outcome { Lost, Refused, Stopped };
  void Run();
  Outcome Connect();
  Outcome Receive();
  bool SendAll(const std::string& bytes);
  bool ReadMessage(proto::Message* m, int timeoutMs);
  void Deliver(const proto::Message& m);
  void Wait(int ms);
  void Record(LONG type, const char* data, LONG size, const _IPC_FRAME_RECORD& frame);

  RealPlayParams params_;
  std::thread thread_;
  net::WakePipe wake_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> delivered_{0};
  int fd_ = -1;
  proto::FrameReader reader_;
  int64_t lastReceiveMs_ = 0;
  int64_t lastSendMs_ = 0;
  int64_t lastMediaMs_ = 0;
  bool idleLogged_ = false;
  alignas(8) BYTE header_[IPC_STREAM_HEADER_SIZE];  // a header of another size, brought to the fixed size
  std::mutex recordMutex_;
  std::unique_ptr<PlanRecorder> recorder_;
  std::string lastHeader_;
};

}  // namespace camsdk
