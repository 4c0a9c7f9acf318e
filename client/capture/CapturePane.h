// CCapturePane: what the capture panes of the AI views share: the pooled copies of the captures handed to them
// by the receive path, the display queue and the display thread that feeds the pane's view. A copy is held by
// every queue it sits in (RefCount); each consumer lowers the count under the pane's lock when it is done, and
// the one that brings it to 0 returns the copy to the free pool. The pane owns every copy it ever made and
// frees them all when it goes, so a view hands back what it still holds before the pane is deleted.
//
// Threads: AddCaptureRecord runs on the main window's worker; the display thread takes batches of at most 50
// off the queue and hands them to ShowBatch; Release runs on either. The lock is held only around the lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "BaseClass/ThreadClass.h"
#include "client/capture/CaptureRecord.h"
#include "client/shell/ReceiveHost.h"
#include "platform/win/sync.h"

class CCapturePane : public CThreadClass, public ICapturePane {
 public:
  static constexpr int kBatch = 50;
  static constexpr int kIdleWaitMs = 200;
  // Captures waiting for display beyond this many are dropped oldest first: the view shows the newest.
  static constexpr size_t kMaxQueued = 2000;
  static constexpr int kThreadStackBytes = 64000;

  CCapturePane();
  ~CCapturePane() override;
  CCapturePane(const CCapturePane&) = delete;
  CCapturePane& operator=(const CCapturePane&) = delete;

  // Copies the capture into a pooled item: into the display queue while the display thread runs, else it is
  // counted only (its database writer is the capture writers' part). Returns 0.
  int AddCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) override;
  // Lowers the copy's count; at 0 (or below) it returns to the free pool. Null is ignored.
  void Release(_CAPTURE_RECORD* record);

  int StartDisplay();
  // Stops the display thread and waits for it; queued captures return to the pool.
  void StopDisplay();
  int Thread() override;

  // Counters (any thread).
  int64_t Received() const { return m_nReceived.load(); }
  size_t QueuedCount();
  size_t PooledCount();
  size_t ItemCount();

 protected:
  // One batch off the display queue, oldest first; queuedAfter captures were still waiting when it was taken,
  // recognisedAfter of them with HasUser. The implementation releases every record it does not keep and
  // returns the number of captures it handed to its view.
  virtual int ShowBatch(std::vector<_CAPTURE_RECORD*>& batch, size_t queuedAfter, size_t recognisedAfter) = 0;
  // Draws the view after a batch that handed it captures.
  virtual void DrawView() = 0;

  CRITICAL_SECTION m_lock;

 private:
  _CAPTURE_RECORD* TakeItem();  // under m_lock

  std::deque<_CAPTURE_RECORD*> m_display;
  std::vector<_CAPTURE_RECORD*> m_pool;
  std::vector<std::unique_ptr<_CAPTURE_RECORD>> m_items;
  size_t m_nQueuedRecognised = 0;
  std::atomic<int64_t> m_nReceived{0};
};
