/*
 * Keeps alarm messages in a map sorted by id; the lock that guards it lives exactly as long as the
 * store.
 */
#include "client/PendingAlarms.h"

#include "core/LockPtr.h"

CPendingAlarmStore::CPendingAlarmStore() : m_pLock(NewLockPtr()) {}

CPendingAlarmStore::~CPendingAlarmStore() { FreeLockPtr(m_pLock); }

void CPendingAlarmStore::Add(int64_t alarmId, const Json::Value& message) {
  CLockPtrGuard guard(m_pLock);
  m_alarms[alarmId] = message;
}

int CPendingAlarmStore::Remove(int64_t alarmId) {
  CLockPtrGuard guard(m_pLock);
  // Ids are unique in the map, so erase returns 0 or 1.
  return m_alarms.erase(alarmId) != 0 ? 0 : -1;
}

void CPendingAlarmStore::Clear() {
  CLockPtrGuard guard(m_pLock);
  m_alarms.clear();
}

void CPendingAlarmStore::Copy(std::map<int64_t, Json::Value>& out) {
  CLockPtrGuard guard(m_pLock);
  out = m_alarms;
}

size_t CPendingAlarmStore::Count() {
  CLockPtrGuard guard(m_pLock);
  return m_alarms.size();
}

size_t CPendingAlarmStore::TrimOldest() {
  CLockPtrGuard guard(m_pLock);
  size_t dropped = 0;
  while (m_alarms.size() > kMaxShownAlarms) {
    // begin() is the lowest id: with 1000 pending, the two lowest go and 998 stay.
    m_alarms.erase(m_alarms.begin());
    ++dropped;
  }
  return dropped;
}
