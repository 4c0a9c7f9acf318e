// The lists of (callback, user value) behind the three callback registrations, and the mark of the layer's own
// threads.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace camsdk {

// Set on every thread the layer starts: calls made there must not wait for the layer's threads.
bool OnSdkThread();
void MarkSdkThread();

// Handlers keyed by user value. Dispatch runs on the caller's (an SDK) thread over a snapshot of the list; a
// detach outside an SDK thread waits until that handler has left every running call.
template <typename Fn>
class HandlerList {
 public:
  void Set(Fn fn, void* user) {
    std::shared_ptr<Entry> removed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto next = std::make_shared<List>(*list_);
      for (auto it = next->begin(); it != next->end(); ++it)
        if ((*it)->user == user) {
          removed = *it;
          next->erase(it);
          break;
        }
      if (fn) next->push_back(std::make_shared<Entry>(fn, user));
      list_ = std::move(next);
    }
    if (removed) Retire(removed);
  }

  void Clear() {
    std::shared_ptr<const List> old;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      old = list_;
      list_ = std::make_shared<List>();
    }
    for (const auto& e : *old) Retire(e);
  }

  template <typename Call>
  void Dispatch(Call&& call) {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      snapshot = list_;
    }
    for (const auto& e : *snapshot) {
      if (e->removed.load()) continue;
      e->inflight.fetch_add(1);
      if (!e->removed.load()) call(e->fn, e->user);
      e->inflight.fetch_sub(1);
    }
  }

 private:
  struct Entry {
    Entry(Fn f, void* u) : fn(f), user(u) {}
    Fn fn;
    void* user;
    std::atomic<int> inflight{0};
    std::atomic<bool> removed{false};
  };
  using List = std::vector<std::shared_ptr<Entry>>;

  static void Retire(const std::shared_ptr<Entry>& e) {
    e->removed.store(true);
    if (OnSdkThread()) return;  // the running call may be our own caller
    while (e->inflight.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::mutex mutex_;
  std::shared_ptr<const List> list_ = std::make_shared<List>();
};

}  // namespace camsdk
