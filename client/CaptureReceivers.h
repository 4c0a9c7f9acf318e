// The receivers a capture record is handed to: a capture pane and the visitor welcome screen. The pages
// implement them; the receive path (client/shell/ReceiveHost.h) finds them through its host. Both are called
// from the worker thread, so neither touches a window: they copy the record under their own lock.
#pragma once

#include "platform/win/types.h"

struct _CAPTURE_RECORD;

// What AddCaptureRecord returns when the record's camera is over its share of the pane's writer queue.
constexpr int kPaneOverShare = -20;

// A capture pane: copies the record into its own queues under its own lock. Returns 0 when it took the record,
// a negative result when it refused it.
class ICapturePane {
 public:
  virtual int AddCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) = 0;
  // Whether the pane would store a capture of the record's camera now: the receive path asks before it writes
  // the pictures, so that a capture no pane takes leaves none. Only the worker adds, so the answer holds until
  // its AddCaptureRecord.
  virtual bool HasRoomFor(const _CAPTURE_RECORD&) { return true; }

 protected:
  ~ICapturePane() = default;
};

// The visitor welcome screen: -1 not running, -2 no face result, -3 not a listed visitor, 0 copied.
class IVisitorScreen {
 public:
  virtual int PushVisitor(_CAPTURE_RECORD* record) = 0;

 protected:
  ~IVisitorScreen() = default;
};
