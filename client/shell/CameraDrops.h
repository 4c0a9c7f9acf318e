// CCameraDrops: what each camera (by login handle) lost because it sent more than could be kept: reports refused
// by the receive queue, captures refused by a capture pane's writer queue, alarms refused by the alarm queue.
// The counts are reported per camera at most once an interval, with what was lost since the last report, so a
// camera that floods gives one line a minute instead of one per capture.
//
// Locking: one mutex over the counts, held only for a map step; Note runs on the camera SDK's threads, the worker
// and the alarm writer, TakeDue and the totals on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

class CCameraDrops {
 public:
  enum Place : int { kReceive = 0, kWriter = 1, kAlarm = 2, kPlaces = 3 };
  static constexpr uint64_t kDefaultIntervalMs = 60000;

  struct Report {
    LONGLONG loginHandle = 0;
    int64_t counts[kPlaces] = {};  // dropped since the camera's last report, by place
    int64_t total = 0;             // everything the camera dropped since the start
  };

  explicit CCameraDrops(uint64_t intervalMs = kDefaultIntervalMs) : m_intervalMs(intervalMs) {}

  void Note(LONGLONG loginHandle, Place place, int64_t count = 1);
  // The cameras with drops not yet reported whose last report is at least the interval old (or who had none);
  // their counts start again from 0. nowMs is the 64-bit millisecond clock.
  std::vector<Report> TakeDue(uint64_t nowMs);
  // Everything the camera dropped at a place since the start.
  int64_t Total(LONGLONG loginHandle, Place place);

 private:
  struct Camera {
    int64_t pending[kPlaces] = {};
    int64_t totals[kPlaces] = {};
    bool reported = false;
    uint64_t lastReportMs = 0;
  };

  const uint64_t m_intervalMs;
  std::mutex m_lock;
  std::map<LONGLONG, Camera> m_cameras;
};
