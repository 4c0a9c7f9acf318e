/*
 * Wraps a Win32 critical section: the owning thread may lock again, but needs one unlock per
 * successful lock.
 */
#include "p2p/QNLock.h"

namespace quillon {

QNLock::QNLock() { InitializeCriticalSection(&section_); }
QNLock::~QNLock() { DeleteCriticalSection(&section_); }
void QNLock::lock() { EnterCriticalSection(&section_); }
bool QNLock::tryLock() { return TryEnterCriticalSection(&section_) != FALSE; }
void QNLock::unlock() { LeaveCriticalSection(&section_); }

}  // namespace quillon
