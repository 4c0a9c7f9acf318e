// The client API: a process-wide table of sessions by handle, the session limit and the connects in progress.
#include "platform/pppp/PPPP_API.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pppp/Connector.h"
#include "platform/pppp/Session.h"
#include "platform/pppp/Wire.h"

namespace pppp {
namespace {

constexpr uint32_t kApiVersion = 0x01000000;  // 1.0.0.0
constexpr uint32_t kDefaultConnectTimeoutMs = 10'000;

// A positive number from the environment, or 0.
uint32_t positiveFromEnv(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  // The whole text must be the number: "300ms" stops at the m and yields 0, as do "0" and a value
  // above UINT32_MAX, so the caller keeps its own default.
  if (*end != '\0' || v == 0 || v > UINT32_MAX) return 0;
  return static_cast<uint32_t>(v);
}

// Lives on the stack of connect(), while the table holds just a pointer to it. It must leave
// pending_ before connect() returns.
struct PendingConnect {
  std::string cameraId;
  int breakFd = -1;
};

// mutex_ guards the fields below. Work that can block for long, such as opening a session or
// joining its threads, runs with the mutex released, so the calls for other sessions go on
// meanwhile.
class SessionTable {
 public:
  ~SessionTable() { deinitialize(); }  // no session thread may outlive the code it runs

  int initialize(uint32_t maxSessions) {
    std::lock_guard lock(mutex_);
    if (initialized_) return ERROR_PPPP_ALREADY_INITIALIZED;
    limit_ = maxSessions ? maxSessions : PPPP_DEFAULT_MAX_SESSIONS;
    // The environment can lower the limit but not raise it: with maxSessions 0 the limit is 256, a
    // variable of 300 changes nothing and one of 10 makes it 10.
    if (uint32_t lower = positiveFromEnv("TELVANE_PPPP_MAX_SESSIONS"); lower && lower < limit_) limit_ = lower;
    connectTimeoutMs_ = positiveFromEnv("TELVANE_PPPP_CONNECT_TIMEOUT_MS");
    if (!connectTimeoutMs_) connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    initialized_ = true;
    return 0;
  }

  int deinitialize() {
    std::map<int32_t, std::shared_ptr<Session>> closing;
    {
      std::unique_lock lock(mutex_);
      if (!initialized_) return ERROR_PPPP_NOT_INITIALIZED;
      // Cleared before the wait, so that new connects are refused and one that is just finishing
      // discards its session instead of adding it to the table.
      initialized_ = false;
      for (auto* p : pending_) net::signalWake(p->breakFd);
      // The wait releases mutex_, which each connect needs in order to take itself off the list.
      connectsDone_.wait(lock, [&] { return pending_.empty(); });
      closing.swap(sessions_);
    }
    // Closing joins the session's threads, hence the swap into a local map and the closing outside
    // the lock. A caller still inside a read holds its own reference, so the object outlives this
    // map.
    for (auto& [handle, session] : closing) session->forceClose();
    return 0;
  }

  int connect(const char* cameraId, const char* serverString, const char* key, bool wakeUp) {
    if (!cameraId || !serverString) return ERROR_PPPP_INVALID_PARAMETER;
    if (!wire::isValidCameraId(cameraId)) return ERROR_PPPP_INVALID_ID;
    if (key && std::strlen(key) > PPPP_MAX_KEY_LENGTH) return ERROR_PPPP_INVALID_PARAMETER;

    PendingConnect pending{cameraId, net::makeWakeFd()};
    if (pending.breakFd < 0) return ERROR_PPPP_OUT_OF_RESOURCES;
    ConnectRequest request{cameraId, serverString, key ? key : "", wakeUp, {}, pending.breakFd};
    {
      std::lock_guard lock(mutex_);
      if (!initialized_) {
        net::closeFd(pending.breakFd);
        return ERROR_PPPP_NOT_INITIALIZED;
      }
      // Connects in progress count as sessions, so two racing calls cannot both take the last
      // place: with a limit of 4, three sessions and one pending connect refuse the next.
      if (sessions_.size() + pending_.size() >= limit_) {
        net::closeFd(pending.breakFd);
        return ERROR_PPPP_MAX_SESSION;
      }
      request.deadline = net::deadlineAfter(connectTimeoutMs_);
      pending_.push_back(&pending);
    }

    int rc = 0;
    // Blocks without the lock; otherwise connectBreak() and deinitialize() could not get in to
    // signal breakFd.
    std::shared_ptr<Session> session = openClientSession(request, &rc);

    std::unique_lock lock(mutex_);
    // Unlisting and closing the descriptor happen under one lock, the same one the signalling
    // loops hold, so a wake never goes to a closed or reused descriptor.
    pending_.remove(&pending);
    connectsDone_.notify_all();
    net::closeFd(pending.breakFd);
    if (!session) return rc;
    // The table was shut down while this connect ran. The session may have opened just before the
    // wake arrived, and it must not enter a table that has been emptied.
    if (!initialized_) {
      lock.unlock();
      session->forceClose();
      return ERROR_PPPP_NOT_INITIALIZED;
    }
    // INT32_MAX itself is never handed out, which keeps the increment below from overflowing.
    if (nextHandle_ == INT32_MAX) {
      lock.unlock();
      session->forceClose();
      return ERROR_PPPP_OUT_OF_RESOURCES;
    }
    const int32_t handle = nextHandle_++;  // handles are not reused: a stale one can never hit a new session
    sessions_.emplace(handle, std::move(session));
    return handle;
  }

  int connectBreak(const char* cameraId) {
    if (!cameraId) return ERROR_PPPP_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    for (auto* p : pending_)
      if (p->cameraId == cameraId) net::signalWake(p->breakFd);
    return 0;
  }

  // The session of a handle, or null with the code for a closed or unknown handle in *code.
  std::shared_ptr<Session> find(int32_t handle, int* code) {
    std::lock_guard lock(mutex_);
    // Handles count up from 0, so nextHandle_ tells a released handle from one never given out:
    // when it is 5, a missing 3 reports closed, while 5 and -1 report invalid.
    auto it = sessions_.find(handle);
    // The copied pointer keeps the session alive for the caller even if another thread
    // force-closes the handle meanwhile.
    if (it != sessions_.end()) return it->second;
    *code = handle >= 0 && handle < nextHandle_ ? ERROR_PPPP_SESSION_CLOSED : ERROR_PPPP_INVALID_SESSION_HANDLE;
    return nullptr;
  }

  int forceClose(int32_t handle) {
    std::shared_ptr<Session> session;
    {
      std::lock_guard lock(mutex_);
      auto it = sessions_.find(handle);
      if (it == sessions_.end())
        return handle >= 0 && handle < nextHandle_ ? ERROR_PPPP_SESSION_CLOSED : ERROR_PPPP_INVALID_SESSION_HANDLE;
      // Taken out of the table before it is closed: the place is free at once, and a second call
      // for the handle gets ERROR_PPPP_SESSION_CLOSED.
      session = std::move(it->second);
      sessions_.erase(it);
    }
    session->forceClose();
    return 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable connectsDone_;
  bool initialized_ = false;
  uint32_t limit_ = PPPP_DEFAULT_MAX_SESSIONS;
  uint32_t connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  std::map<int32_t, std::shared_ptr<Session>> sessions_;
  std::list<PendingConnect*> pending_;
  int32_t nextHandle_ = 0;  // kept across re-initialisation
};

SessionTable& table() {
  // Built on the first call, which C++ makes thread-safe, and destroyed at process exit.
  static SessionTable instance;
  return instance;
}

}  // namespace
}  // namespace pppp

using pppp::table;

extern "C" {

int32_t PPPP_Config_Debug(int32_t output, int32_t level) { return ERROR_PPPP_SUCCESSFUL; }

int32_t PPPP_Initialize(const char* initString, uint32_t maxSessions) { return table().initialize(maxSessions); }

int32_t PPPP_DeInitialize(void) { return table().deinitialize(); }

uint32_t PPPP_GetAPIVersion(void) { return pppp::kApiVersion; }

int32_t PPPP_Connect(const char* cameraId, uint8_t connectFlags, uint16_t localPort, const char* serverString,
                     const char* connectKey) {
  return table().connect(cameraId, serverString, connectKey, false);
}

int32_t PPPP_WakeUp_And_Connect(const char* cameraId, uint8_t connectFlags, uint16_t localPort,
                                const char* serverString, const char* connectKey) {
  return table().connect(cameraId, serverString, connectKey, true);
}

int32_t PPPP_Check(int32_t session, PPPP_SessionInfo* info) {
  int code = 0;
  auto s = table().find(session, &code);
  if (!s) return code;
  int rc = s->check(info);
  // The session does not know its handle and zeroes the whole record, so the handle goes in after
  // check().
  if (info) info->handle = session;
  return rc;
}

int32_t PPPP_Check_Buffer(int32_t session, uint8_t channel, uint32_t* writeSize, uint32_t* readSize) {
  int code = 0;
  auto s = table().find(session, &code);
  return s ? s->buffered(channel, writeSize, readSize) : code;
}

int32_t PPPP_Read(int32_t session, uint8_t channel, char* buffer, int32_t* size, uint32_t timeoutMs) {
  int code = 0;
  auto s = table().find(session, &code);
  if (!s) {
    if (size) *size = 0;
    return code;
  }
  return s->read(channel, buffer, size, timeoutMs);
}

int32_t PPPP_Write(int32_t session, uint8_t channel, const char* buffer, int32_t size) {
  int code = 0;
  auto s = table().find(session, &code);
  // A time-out of 0 makes a full queue return ERROR_PPPP_BUFFER_FULL at once instead of waiting
  // for room.
  return s ? s->write(channel, buffer, size, 0) : code;
}

int32_t PPPP_ForceClose(int32_t session) { return table().forceClose(session); }

int32_t PPPP_Connect_Break(const char* cameraId) { return table().connectBreak(cameraId); }

}  // extern "C"
