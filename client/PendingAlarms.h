// The pending alarms: alarms the alarm writer stored and nobody has handled yet, by alarm id (the
// device_alarm row id), oldest first. The navigation bar owns the store; the alarm writer adds to it, the
// alarm list copies and clears it, the alarm windows remove handled alarms.
//
// Ownership: the store owns the messages; Copy hands out copies.
// Locking: every operation takes the store's lock and releases it before returning; no caller holds it while
// touching a window. Count reads the size under the lock too.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/win/sync.h"

class CPendingAlarmStore {
 public:
  // Pending alarms kept once the badge shows its plus sign.
  static constexpr size_t kMaxShownAlarms = 998;

  CPendingAlarmStore();
  ~CPendingAlarmStore();
  CPendingAlarmStore(const CPendingAlarmStore&) = delete;
  CPendingAlarmStore& operator=(const CPendingAlarmStore&) = delete;

  // Stores the alarm message under its id, replacing an entry of the same id.
  void Add(int64_t alarmId, const Json::Value& message);
  // 0 removed, -1 not pending.
  int Remove(int64_t alarmId);
  void Clear();
  void Copy(std::map<int64_t, Json::Value>& out);
  size_t Count();
  // Drops the oldest alarms while more than 998 are pending; returns how many it dropped.
  size_t TrimOldest();

 private:
  CRITICAL_SECTION* m_pLock;
  std::map<int64_t, Json::Value> m_alarms;
};
