// Drives the camera SDK layer against simulated cameras on loopback: short network timings, recorders for the
// three callbacks and for the layer's log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/SdkSettings.h"
#include "tools/camsim/Simulator.h"

namespace camsdk::test {

// The factor by which waits and the layer's time-outs stretch in slow (sanitizer) runs: TELVANE_TEST_TIME_SCALE.
int TimeScale();

// What ffprobe reads from a recording file: codec names, the video's size and the duration; video empty when it
// cannot read the file.
struct Probe {
  std::string video, audio;
  int width = 0, height = 0;
  double duration = -1;
};
Probe ProbeFile(const std::string& path);

struct StatusEvent {
  LONGLONG handle;
  LONG code;
  std::string data;
};

struct Reply {
  LONGLONG handle;
  DWORD value;
  std::string data;
};

struct SearchResult {
  LONG status;
  std::string record;  // the 4,328 bytes as delivered
};

// Everything the callbacks delivered, with waits for what a test expects.
class Recorder {
 public:
  void Add(StatusEvent e) {
    Push([&] { events_.push_back(std::move(e)); });
  }
  void Add(Reply r) {
    Push([&] { replies_.push_back(std::move(r)); });
  }
  void Add(SearchResult s) {
    Push([&] { searches_.push_back(std::move(s)); });
  }

  // Waits until pred(events) holds; false after the time-out.
  template <typename Pred>
  bool WaitEvents(Pred pred, int timeoutMs = 5000) {
    return Wait([&] { return pred(events_); }, timeoutMs);
  }
  template <typename Pred>
  bool WaitReplies(Pred pred, int timeoutMs = 5000) {
    return Wait([&] { return pred(replies_); }, timeoutMs);
  }
  template <typename Pred>
  bool WaitSearches(Pred pred, int timeoutMs = 5000) {
    return Wait([&] { return pred(searches_); }, timeoutMs);
  }
  bool WaitEvent(LONGLONG handle, LONG code, int timeoutMs = 5000) {
    return WaitEvents([&](const std::vector<StatusEvent>& es) { return Find(es, handle, code) != nullptr; }, timeoutMs);
  }
  bool WaitReply(LONGLONG handle, DWORD command, int timeoutMs = 5000) {
    return WaitReplies(
        [&](const std::vector<Reply>& rs) {
          for (const Reply& r : rs)
            if (r.handle == handle && IPC_REPLY_COMMAND(r.value) == command) return true;
          return false;
        },
        timeoutMs);
  }

  std::vector<StatusEvent> events() { return Copy(events_); }
  std::vector<Reply> replies() { return Copy(replies_); }
  std::vector<SearchResult> searches() { return Copy(searches_); }
  std::vector<LONG> Codes(LONGLONG handle) {
    std::vector<LONG> out;
    for (const StatusEvent& e : events())
      if (e.handle == handle) out.push_back(e.code);
    return out;
  }
  StatusEvent Last(LONGLONG handle, LONG code) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->handle == handle && it->code == code) return *it;
    return {};
  }
  Reply LastReply(LONGLONG handle, DWORD command) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = replies_.rbegin(); it != replies_.rend(); ++it)
      if (it->handle == handle && IPC_REPLY_COMMAND(it->value) == command) return *it;
    return {};
  }

  static const StatusEvent* Find(const std::vector<StatusEvent>& es, LONGLONG handle, LONG code) {
    for (const StatusEvent& e : es)
      if (e.handle == handle && e.code == code) return &e;
    return nullptr;
  }
  static size_t Count(const std::vector<StatusEvent>& es, LONGLONG handle, LONG code) {
    size_t n = 0;
    for (const StatusEvent& e : es) n += (e.handle == handle && e.code == code);
    return n;
  }

 private:
  template <typename F>
  void Push(F f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      f();
    }
    changed_.notify_all();
  }
  template <typename Pred>
  bool Wait(Pred pred, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs * TimeScale()), pred);
  }
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    return v;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StatusEvent> events_;
  std::vector<Reply> replies_;
  std::vector<SearchResult> searches_;
};

// The layer's log lines, for tests that expect a refusal to be logged.
class LogCapture {
 public:
  static void Hook(int level, long long login, const char* text);
  static void Clear();
  static bool Contains(const std::string& part);
  static bool WaitFor(const std::string& part, int timeoutMs = 5000);
  // The lines that carry the text.
  static int Count(const std::string& part);
};

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static LONG OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void* user);
  static LONG OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void* user);
  static LONG OnSearch(LONGLONG, LONG status, char* record, void* user);

  camsim::Camera* AddCamera(camsim::CameraConfig config = {});
  // Logs in as admin with the camera's default password and waits for the login event.
  LONGLONG LoginOk(camsim::Camera* camera);
  LONGLONG Login(camsim::Camera* camera, const char* user = "admin", const char* password = "907135");
  // Subscribes every alarm and report kind, then waits until the camera has taken the subscription.
  void SubscribeAll(LONGLONG handle, camsim::Camera* camera);
  static bool Eventually(const std::function<bool()>& condition, int timeoutMs = 5000);

  Recorder rec_;
  std::unique_ptr<camsim::Simulator> sim_;
};

}  // namespace camsdk::test
