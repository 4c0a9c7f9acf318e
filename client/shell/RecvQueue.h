// The main window's report and alarm queues: received capture reports (_RECV_ITEM) wait here for the main
// worker, queued alarms (_ALARM_ITEM) for the alarm writer; processed items go back to free lists and are
// reused.
//
// Ownership: CRecvQueue owns every item on its four lists; an item taken off a list belongs to the taker
// until it hands it back (Push*/Return*). The destructor frees all listed items.
// Locking: one lock (the queue lock) guards all four lists; it is held only for list operations, never while
// parsing, allocating or copying. Every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/win/cstring.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

class TiXmlDocument;

// One received capture report: a header and the data area that follows it in the same heap block.
struct _RECV_ITEM {
  LONGLONG loginHandle = 0;
  int32_t length = 0;                 // bytes copied into the data area: XML text + 4 + "datalen"
  int32_t capacity = 0;               // size of the data area
  TiXmlDocument* document = nullptr;  // the report's parsed XML, owned by the item while it is queued
  char* picture = nullptr;            // report with pictures: 4 bytes past the XML text; otherwise null

  char* Data() { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
  // Picture bytes the report carried (length - XML text - 4), 0 without picture data.
  int32_t PictureLength() const;

  // A new item with a data area of the given capacity; null when the allocation fails.
  static _RECV_ITEM* New(int32_t capacity);
  // Frees the item and the document it still owns.
  static void Free(_RECV_ITEM* item);
};

// The alarm record of status event 23 and of the face alarms (168 bytes).
struct _ALARM_RECORD {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t reserved;
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t type;  // 41 black-listed user, 42 unknown user, other values from the camera
  int32_t flag;
  int32_t level;
  char info[128];  // NUL-terminated narrow text (UTF-8 for face alarms)
};
static_assert(sizeof(_ALARM_RECORD) == 168);

// One queued alarm. The device id is looked up when the alarm is queued and travels with it, so an alarm of a
// device that logs out before the write is still written.
struct _ALARM_ITEM {
  LONGLONG loginHandle = 0;
  int64_t deviceId = 0;
  _ALARM_RECORD record = {};
  CString imagePath;  // empty for device alarms
  std::string recvKey;  // given by the alarm writer when the alarm arrives (NewReceiveKey)
};

class CRecvQueue {
 public:
  // Alarms that may wait for the writer; past this the oldest is dropped.
  static constexpr size_t kMaxQueuedAlarms = 100000;

  CRecvQueue();
  ~CRecvQueue();
  CRecvQueue(const CRecvQueue&) = delete;
  CRecvQueue& operator=(const CRecvQueue&) = delete;

  // Receive side.
  _RECV_ITEM* TakeFreeItem();  // front of the free list, or null
  void PushReport(_RECV_ITEM* item);
  _RECV_ITEM* PopReport();  // front of the receive queue, or null
  void ReturnItem(_RECV_ITEM* item);
  size_t ReportCount();
  size_t FreeItemCount();

  // Alarm side.
  _ALARM_ITEM* TakeFreeAlarm();  // front of the alarm free list, or a new zeroed item
  // Appends; when the queue is full the oldest alarm goes back to the free list. Returns the number dropped
  // (0 or 1).
  int PushAlarm(_ALARM_ITEM* item);
  // Puts an alarm back at the head, ahead of every queued one (a write that lost its connection).
  void PushAlarmFront(_ALARM_ITEM* item);
  _ALARM_ITEM* PopAlarm();  // front of the alarm queue, or null
  void ReturnAlarm(_ALARM_ITEM* item);
  size_t AlarmCount();

 private:
  CRITICAL_SECTION* m_pLock;
  std::deque<_RECV_ITEM*> m_recvQueue;
  std::deque<_RECV_ITEM*> m_recvFree;
  std::deque<_ALARM_ITEM*> m_alarmQueue;
  std::deque<_ALARM_ITEM*> m_alarmFree;
};

// Results of QueueCaptureReport.
enum : int {
  kRecvQueued = 0,
  kRecvNotReceiving = -1,  // the shutdown has begun; logged: "thread is exit,skip cmd"
  kRecvNoElement = -2,      // no XML element
  kRecvRefused = -3,        // report without pictures: "datalen" above 1024 or "packcnt" above 0
  kRecvOutsideEvent = -4,   // logged: the XML is not terminated, or its lengths reach past the event
  kRecvNoMemory = -5,
};

// Spare bytes a new item's data area carries beyond the report that made it.
constexpr int32_t kRecvItemSpare = 10200;

// Copies one capture report (status event 200 or 201) into a queue item and appends it: parses the XML, checks
// that the XML text, its NUL and three bytes and the root's "datalen" picture bytes lie within the event's
// length, and reuses a free item whose capacity holds the report's length + 4. Without `receiving` (the
// shutdown has begun) the report is dropped and logged. Runs on the SDK's threads.
int QueueCaptureReport(CRecvQueue& queue, bool receiving, LONGLONG loginHandle, DWORD code, const char* data,
                       LONG length);

// The device state a status event reports: 0 offline, 1 online, 11 login refused or lost in other ways; -1 for
// codes that report no state.
int DeviceStateOfEvent(LONG code);
