// The items of the main window's two queues: a received capture report (_RECV_ITEM) and a queued alarm
// (_ALARM_ITEM). Both are pooled: a processed item goes back to its free list and is reused.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win/cstring.h"

class TiXmlDocument;

// One received capture report: a header and, in the same heap block, a data area of nCapacity bytes (the XML
// text, its NUL, three spare bytes, then the picture bytes). At any time an item is on the free list, being
// filled on a camera thread, on the receive queue or being processed by the worker; never shared.
struct _RECV_ITEM {
  int64_t lLoginHandle = 0;
  int32_t nLength = 0;                 // bytes copied into the data area
  int32_t nCapacity = 0;               // size of the data area
  TiXmlDocument* pDoc = nullptr;       // the report's parsed XML; owned by the item while it is queued
  char* pPicData = nullptr;            // into the data area, or null for a report without pictures

  char* Data() { return reinterpret_cast<char*>(this + 1); }

  // A new item with a data area of `capacity` bytes (zeroed header); null when the memory is not there.
  static _RECV_ITEM* Allocate(int32_t capacity);
  // Deletes the item's parsed document and clears the pointer.
  static void ReleaseDocument(_RECV_ITEM* item);
  // Frees the item and the document it still holds. A null item is ignored.
  static void Free(_RECV_ITEM* item);
};

// The 168-byte alarm record of camera event 23 and of the face alarms.
constexpr int kAlarmRecordBytes = 168;

// One queued alarm: the session that reported it, its record and the picture path (empty for device alarms).
// Items live on the alarm queue or its free list and are never freed during the run.
struct _ALARM_ITEM {
  int64_t lLoginHandle = 0;
  int64_t nDeviceId = 0;  // looked up when queued, so an alarm outlives its device's logout
  unsigned char record[kAlarmRecordBytes] = {};
  CString strPicture;
};
