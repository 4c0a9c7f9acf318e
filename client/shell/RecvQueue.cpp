/*
 * Carries capture reports and alarms between threads in pooled items. QueueCaptureReport checks a
 * report's lengths, parses its XML, copies the bytes into a free or new item and queues it;
 * PopReport hands out the oldest, and ReturnItem makes it available again. Whoever takes an item
 * off a list owns it until it is pushed or returned, and one lock guards all four lists.
 */
#include "client/shell/RecvQueue.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/LockPtr.h"
#include "core/WriteLog.h"
#include "platform/camsdk/CameraXml.h"

namespace {

constexpr int32_t kMaxPictureLessData = 1024;  // a report without pictures carries at most this "datalen"

// The C library's decimal reading of an attribute: leading digits, 0 when missing or without digits; values
// beyond 64 bits saturate, so a hostile length cannot wrap.
long long AttributeNumber(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  if (text == nullptr) return 0;
  errno = 0;
  return std::strtoll(text, nullptr, 10);
}

// The caller passes its own line, so the entry points to the check that refused the report and not
// to this helper.
void LogDropped(const char* msg, LONGLONG loginHandle, DWORD code, int line) {
  Json::Value entry;
  entry["ac"] = "statecb";
  entry["msg"] = msg;
  entry["handle"] = static_cast<Json::Int64>(loginHandle);
  entry["code"] = static_cast<Json::UInt>(code);
  entry["func"] = "CRanvikClientDlg::OnStatusEvent";
  entry["f"] = __FILE__;
  entry["ln"] = line;
  g_WriteLog.Write(entry, 2);
}

}  // namespace

// The picture bytes run from picture to the end of the copied data: with 1000 bytes copied and the
// picture at offset 204, the result is 796.
int32_t _RECV_ITEM::PictureLength() const {
  if (picture == nullptr) return 0;
  return length - static_cast<int32_t>(picture - Data());
}

// Only the header is initialised; the data area holds arbitrary bytes until a report is copied in.
_RECV_ITEM* _RECV_ITEM::New(int32_t capacity) {
  if (capacity < 0) return nullptr;
  void* block = std::malloc(sizeof(_RECV_ITEM) + static_cast<size_t>(capacity));
  if (block == nullptr) return nullptr;
  _RECV_ITEM* item = new (block) _RECV_ITEM();
  item->capacity = capacity;
  return item;
}

void _RECV_ITEM::Free(_RECV_ITEM* item) {
  if (item == nullptr) return;
  delete item->document;
  item->~_RECV_ITEM();
  std::free(item);
}

CRecvQueue::CRecvQueue() : m_pLock(NewLockPtr()) {}

// Frees only what is on the lists, so items still held by a thread must have come back first.
// Report items are malloc blocks and need Free, while alarms come from new.
CRecvQueue::~CRecvQueue() {
  for (_RECV_ITEM* item : m_recvQueue) _RECV_ITEM::Free(item);
  for (_RECV_ITEM* item : m_recvFree) _RECV_ITEM::Free(item);
  for (_ALARM_ITEM* item : m_alarmQueue) delete item;
  for (_ALARM_ITEM* item : m_alarmFree) delete item;
  FreeLockPtr(m_pLock);
}

_RECV_ITEM* CRecvQueue::TakeFreeItem() {
  CLockPtrGuard guard(m_pLock);
  if (m_recvFree.empty()) return nullptr;
  _RECV_ITEM* item = m_recvFree.front();
  m_recvFree.pop_front();
  return item;
}

void CRecvQueue::PushReport(_RECV_ITEM* item) {
  CLockPtrGuard guard(m_pLock);
  m_recvQueue.push_back(item);
}

_RECV_ITEM* CRecvQueue::PopReport() {
  CLockPtrGuard guard(m_pLock);
  if (m_recvQueue.empty()) return nullptr;
  _RECV_ITEM* item = m_recvQueue.front();
  m_recvQueue.pop_front();
  return item;
}

// The document is deleted before the lock is taken, so freeing a large tree does not hold up the
// camera threads. The other fields keep their old values until the next report overwrites them.
void CRecvQueue::ReturnItem(_RECV_ITEM* item) {
  if (item == nullptr) return;
  delete item->document;
  item->document = nullptr;
  CLockPtrGuard guard(m_pLock);
  m_recvFree.push_back(item);
}

size_t CRecvQueue::ReportCount() {
  CLockPtrGuard guard(m_pLock);
  return m_recvQueue.size();
}

size_t CRecvQueue::FreeItemCount() {
  CLockPtrGuard guard(m_pLock);
  return m_recvFree.size();
}

// A reused alarm still holds its previous contents, so the caller must fill every field. Null
// means that the pool was empty and the allocation failed.
_ALARM_ITEM* CRecvQueue::TakeFreeAlarm() {
  {
    CLockPtrGuard guard(m_pLock);
    if (!m_alarmFree.empty()) {
      _ALARM_ITEM* item = m_alarmFree.front();
      m_alarmFree.pop_front();
      return item;
    }
  }
  return new (std::nothrow) _ALARM_ITEM();
}

// Returns 1 when the oldest alarm had to make room, otherwise 0. PushAlarmFront does not check the
// limit, so the queue can stand above it; a push then removes one and adds one, and the length
// stays the same.
int CRecvQueue::PushAlarm(_ALARM_ITEM* item) {
  CLockPtrGuard guard(m_pLock);
  int dropped = 0;
  if (m_alarmQueue.size() >= kMaxQueuedAlarms) {
    m_alarmFree.push_back(m_alarmQueue.front());
    m_alarmQueue.pop_front();
    dropped = 1;
  }
  m_alarmQueue.push_back(item);
  return dropped;
}

// Puts an alarm ahead of all waiting ones, so one that was popped and handed back keeps its turn.
void CRecvQueue::PushAlarmFront(_ALARM_ITEM* item) {
  CLockPtrGuard guard(m_pLock);
  m_alarmQueue.push_front(item);
}

_ALARM_ITEM* CRecvQueue::PopAlarm() {
  CLockPtrGuard guard(m_pLock);
  if (m_alarmQueue.empty()) return nullptr;
  _ALARM_ITEM* item = m_alarmQueue.front();
  m_alarmQueue.pop_front();
  return item;
}

void CRecvQueue::ReturnAlarm(_ALARM_ITEM* item) {
  if (item == nullptr) return;
  CLockPtrGuard guard(m_pLock);
  m_alarmFree.push_back(item);
}

size_t CRecvQueue::AlarmCount() {
  CLockPtrGuard guard(m_pLock);
  return m_alarmQueue.size();
}

// The event's bytes are copied, so data need only live for the call. Each refusal after parsing
// deletes the document; once it is stored in the item, the item owns it.
int QueueCaptureReport(CRecvQueue& queue, bool receiving, LONGLONG loginHandle, DWORD code, const char* data,
                       LONG length) {
  if (!receiving) {
    LogDropped("thread is exit,skip cmd", loginHandle, code, __LINE__);
    return kRecvNotReceiving;
  }
  if (data == nullptr || length <= 0) return kRecvNoElement;
  // The XML text ends at its NUL, which must lie inside the event.
  const void* nul = std::memchr(data, '\0', static_cast<size_t>(length));
  if (nul == nullptr) {
    LogDropped("report text not terminated", loginHandle, code, __LINE__);
    return kRecvOutsideEvent;
  }
  const long long xmlLength = static_cast<const char*>(nul) - data;

  TiXmlDocument* document = new (std::nothrow) TiXmlDocument();
  if (document == nullptr) return kRecvNoMemory;
  camsdk::ReadCameraXml(*document, data, {loginHandle, "capture report"}, camsdk::kReportXmlBounds);
  const TiXmlElement* root = nullptr;
  // Declarations and comments may precede the root, so the first node that is an element is taken.
  // Text without one leaves root null and is refused.
  for (const TiXmlNode* node = document->FirstChild(); node != nullptr; node = node->NextSibling()) {
    if ((root = node->ToElement()) != nullptr) break;
  }
  if (root == nullptr) {
    delete document;
    return kRecvNoElement;
  }
  const long long dataLength = AttributeNumber(root, "datalen");
  const bool withPictures = code == 201;
  if (!withPictures && (dataLength > kMaxPictureLessData || AttributeNumber(root, "packcnt") > 0)) {
    delete document;
    return kRecvRefused;
  }
  // Whole-picture reports carry "datalen" bytes after the text; crop reports (datalen 0 or less) carry their
  // crops there, so the copy keeps every byte the event brought.
  long long reportLength = xmlLength + 4;
  // With a 1000-byte event and 200 bytes of text, the pictures start at 204. A datalen of 700
  // gives 904 and passes, 900 gives 1104 and is refused below, and 0 with code 201 keeps all 1000.
  if (reportLength > length) {
    reportLength = -1;
  } else if (dataLength > 0) {
    // The comparison subtracts from the limit instead of adding to dataLength, which may be the
    // largest 64-bit value and would overflow.
    if (dataLength > std::numeric_limits<int32_t>::max() - reportLength)
      reportLength = -1;
    else
      reportLength += dataLength;
  } else if (withPictures) {
    reportLength = length;
  }
  // The upper limit leaves room for the 4 and the spare bytes that are added to copyLength in
  // 32-bit arithmetic further down.
  if (reportLength < 0 || reportLength > length ||
      reportLength > std::numeric_limits<int32_t>::max() - 4 - kRecvItemSpare) {
    delete document;
    LogDropped("report lengths reach past the event", loginHandle, code, __LINE__);
    return kRecvOutsideEvent;
  }
  const int32_t copyLength = static_cast<int32_t>(reportLength);

  _RECV_ITEM* item = queue.TakeFreeItem();
  // A pooled item that is too small is freed and replaced by a larger one, so the pool adapts to
  // the reports it sees. For 904 bytes an item of 908 is reused, one of 800 is not.
  if (item == nullptr || item->capacity < copyLength + 4) {
    _RECV_ITEM::Free(item);
    item = _RECV_ITEM::New(copyLength + kRecvItemSpare);
    if (item == nullptr) {
      delete document;
      return kRecvNoMemory;
    }
  }
  // A reused item carries old values, so each field except capacity is set again. PushReport comes
  // last: from then on the worker may own the item, and it must not be touched here.
  item->loginHandle = loginHandle;
  item->document = document;
  item->length = copyLength;
  std::memcpy(item->Data(), data, static_cast<size_t>(copyLength));
  item->picture = withPictures ? item->Data() + xmlLength + 4 : nullptr;
  queue.PushReport(item);
  return kRecvQueued;
}

// Gives -1 for a code that stands for no device state, so callers must test for it before using
// the result: 4 gives 1, 31 gives 11 and 7 gives -1.
int DeviceStateOfEvent(LONG code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 209:
    case 210:
    case 211:
    case 212: return 0;
    case 4:
    case 213: return 1;
    case 5:
    case 214:
    case 31:
    case 203:
    case 216: return 11;
    default: return -1;
  }
}
