// A host listener that records what the library reports, from any thread, and lets a test wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/Quillon.h"

namespace quillon::test {

// Turns the library's callbacks into a list of events that a test can query or wait on. The
// callbacks run on library threads and go through one private step that notes the calling thread,
// appends under the lock and wakes waiting tests. Readers get copies, so they can go through
// events while new ones arrive. Events are not removed, so counts run from the listener's
// construction.
struct ListenerEvent {
  std::string kind;  // "state", "error", "connect", "video", "audio", "downgrade"
  std::string cameraID;
  int value = 0;
  bool attempted = false;
  std::thread::id thread;
};

class RecordingListener : public QuillonListener {
 public:
  void onCameraState(const char* id, int state) override { add({"state", id, state}); }
  void onP2PError(const char* id, int code) override { add({"error", id, code}); }
  void onConnectResult(const char* id, int value, bool attempted) override {
    add({"connect", id, value, attempted});
  }
  void onVideoFrame(QNVideoFrame* frame) override {
    add({"video", frame->cameraID, frame->seqNumber});
    // The listener owns the frame it is handed; the event keeps only its camera ID and sequence
    // number.
    delete frame;
  }
  void onAudioFrame(QNAudioFrame* frame) override {
    add({"audio", frame->cameraID, frame->seqNumber});
    delete frame;
  }
  void onStreamDowngrade(const char* id, int drawn) override { add({"downgrade", id, drawn}); }

  std::vector<ListenerEvent> events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  std::vector<ListenerEvent> of(const std::string& kind, const std::string& cameraID) {
    std::vector<ListenerEvent> result;
    for (auto& e : events())
      if (e.kind == kind && e.cameraID == cameraID) result.push_back(e);
    return result;
  }
  // Waits until the events satisfy the condition; false after the time-out.
  bool waitFor(const std::function<bool(const std::vector<ListenerEvent>&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The condition runs with lock_ held, so it must use the vector it is given; calling events()
    // or of() inside it would deadlock.
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return condition(events_); });
  }
  bool waitForCount(const std::string& kind, const std::string& cameraID, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitFor(
        [&](const std::vector<ListenerEvent>& events) {
          size_t n = 0;
          for (auto& e : events) n += e.kind == kind && e.cameraID == cameraID;
          // At least, not exactly: a further event arriving before the check does not make the
          // wait fail.
          return n >= count;
        },
        timeout);
  }

 private:
  void add(ListenerEvent event) {
    event.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ListenerEvent> events_;
};

}  // namespace quillon::test
