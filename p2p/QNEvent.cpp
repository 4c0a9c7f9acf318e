/*
 * Wraps a Win32 event whose handle is created with the object and closed with it. If creation
 * failed, the handle is null and set, reset and wait return false. The wrapper builds on an
 * auto-reset event, so one set releases one waiter.
 */
#include "p2p/QNEvent.h"

#include "platform/win/handle.h"
#include "platform/win/sync.h"

namespace quillon {

QNEvent::QNEvent(bool manualReset, bool initiallySet)
    : handle_(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr)) {}

QNEvent::~QNEvent() {
  if (handle_) CloseHandle(handle_);
}

bool QNEvent::set() { return handle_ && SetEvent(handle_) != FALSE; }
bool QNEvent::reset() { return handle_ && ResetEvent(handle_) != FALSE; }
bool QNEvent::wait(DWORD milliseconds) {
  return handle_ && WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

QNEventWrapperImpl::QNEventWrapperImpl() : event_(false, false) {}

bool QNEventWrapperImpl::set() {
  event_.set();
  return true;
}

int QNEventWrapperImpl::wait(DWORD milliseconds) {
  return event_.wait(milliseconds) ? kQNWaitSignaled : kQNWaitTimeout;
}

}  // namespace quillon
