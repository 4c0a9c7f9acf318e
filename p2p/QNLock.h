// A recursive lock over one critical section, and a scope guard for it.
#pragma once

#include "p2p/QNObject.h"
#include "platform/win/sync.h"

namespace quillon {

class QNLock : public QNObject {
 public:
  QNLock();
  ~QNLock() override;
  QNLock(const QNLock&) = delete;
  QNLock& operator=(const QNLock&) = delete;

  void lock();
  bool tryLock();
  void unlock();

 private:
  CRITICAL_SECTION section_;
};

class QNAutoLock {
 public:
  explicit QNAutoLock(QNLock& lock) : lock_(lock) { lock_.lock(); }
  ~QNAutoLock() { lock_.unlock(); }
  QNAutoLock(const QNAutoLock&) = delete;
  QNAutoLock& operator=(const QNAutoLock&) = delete;

 private:
  QNLock& lock_;
};

}  // namespace quillon
