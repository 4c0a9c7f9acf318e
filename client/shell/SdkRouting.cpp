/*
 * Sorts SDK events by code and passes each to the host that can act on it, copying text that must
 * outlive the callback. A status event is offered to the configuration pages first; some codes
 * then finish inside their own case, while the rest go on to the device-state, talk-state and
 * general event steps. An auxiliary reply instead runs through a series of independent tests on
 * its value. Nothing is remembered between calls, and a posted heap copy changes owner only when
 * the post succeeds.
 */
#include "client/shell/SdkRouting.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/shell/RecvQueue.h"

namespace {

constexpr DWORD kRecordSearchReply = 1021;
constexpr DWORD kDeviceTextReply = 1020;
constexpr size_t kSearchRecordShort = 4068;
constexpr size_t kSearchVersionOffset = 4032;

// A camera text as far as the event carries it: up to its NUL, never past the length.
std::string TextWithin(const char* data, LONG length) {
  if (data == nullptr || length <= 0) return std::string();
  const void* nul = std::memchr(data, '\0', static_cast<size_t>(length));
  const size_t n =
      nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - data) : static_cast<size_t>(length);
  return std::string(data, n);
}

// A zero-terminated heap copy of n bytes with extra spare bytes; null when it cannot be made.
char* HeapCopy(const char* data, size_t n, size_t spare) {
  // The trailing parentheses zero the whole block, so a spare of at least 1 leaves the text
  // terminated even when the data brings no NUL.
  char* copy = new (std::nothrow) char[n + spare]();
  if (copy != nullptr && n > 0) std::memcpy(copy, data, n);
  return copy;
}

}  // namespace

_SEARCH_RESULT_MSG* NewSearchResultMessage(int32_t value, const char* record, int64_t fourth) {
  _SEARCH_RESULT_MSG* message = new (std::nothrow) _SEARCH_RESULT_MSG();
  if (message == nullptr) return nullptr;
  message->value = value;
  message->fourth = fourth;
  if (record != nullptr) {
    int32_t version = 0;
    // The field ends at byte 4036, inside the short record, so it can be read before the size is
    // known. A value of 1001 copies 4068 bytes and leaves the rest zero; 1002 reads the full size,
    // which the caller's buffer must then hold.
    std::memcpy(&version, record + kSearchVersionOffset, sizeof version);
    std::memcpy(message->record, record, version <= 1001 ? kSearchRecordShort : sizeof message->record);
  }
  return message;
}

int RouteStatusEvent(IStatusEventHost& host, CRecvQueue& queue, std::atomic<int>* alarmCounter, LONGLONG loginHandle,
                     DWORD code, const char* data, LONG length) {
  host.OfferToConfigPages(loginHandle, static_cast<LONG>(code), data);
  switch (code) {
    case 23:
      if (alarmCounter != nullptr) ++*alarmCounter;
      host.AddAlarm(loginHandle, data, length, CString());
      return 0;
    case 21: {
      std::string text = TextWithin(data, length);
      const size_t first = text.find_first_not_of('\n');
      // Strips newlines at both ends only: "\n\nabc\n" has its first other character at 2 and its
      // last at 4, giving "abc". Text made of newlines alone must become empty here, because
      // substr throws when started at npos.
      text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\n') - first + 1);
      if (!text.empty() && host.StorePtzText(loginHandle, text) && host.CurrentPlayerShows(loginHandle))
        host.PostPtzTextChanged(loginHandle);
      host.OnDeviceEvent(loginHandle, static_cast<LONG>(code), data);
      return 0;
    }
    case 43:
      host.PostRecordStateStop(loginHandle);
      host.OnDeviceEvent(loginHandle, static_cast<LONG>(code), data);
      return 0;
    case 200:
    // Reports end here and do not reach OnDeviceEvent; the queue's result code is dropped.
    case 201: QueueCaptureReport(queue, host.ReceivingReports(), loginHandle, code, data, length); return 0;
    default: break;
  }
  const int state = DeviceStateOfEvent(static_cast<LONG>(code));
  if (state >= 0) {
    int64_t deviceId = 0;
    if (host.FindDeviceIdByLogin(loginHandle, deviceId)) host.PostDeviceState(deviceId, state);
  }
  switch (code) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 35:
    case 36:
    case 37: host.PostTalkState(loginHandle, static_cast<LONG>(code)); break;
    default: break;
  }
  host.OnDeviceEvent(loginHandle, static_cast<LONG>(code), data);
  return 0;
}

int RouteAuxReply(IAuxReplyHost& host, LONGLONG loginHandle, DWORD value, const char* data, LONG length) {
  host.OfferToDevicePages(loginHandle, value, data);
  // Record search results go to the playback windows of that device, only with status 0.
  if (value == kRecordSearchReply && data != nullptr) {
    for (const _AUX_TARGET& target : host.PlaybackWindows()) {
      if (target.window == nullptr || target.loginHandle != loginHandle) continue;
      const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
      // Each matching window gets its own copy because each receiver frees what it was sent.
      // Without a positive length the copy is just a NUL.
      char* copy = HeapCopy(data, n, 1);
      if (copy != nullptr && !host.PostRecordSearchReply(target.window, value, copy)) delete[] copy;
    }
  }
  // Attendance records go to the record page whatever their status.
  const DWORD command = value & 0x00FFFFFFu;
  // The status byte is masked off, so 0x010002F8 still counts as command 760.
  if ((command == 760 || command == 761) && data != nullptr) {
    const _AUX_TARGET page = host.AttendanceRecordPage();
    if (page.window != nullptr && page.loginHandle == loginHandle) {
      // Without a length the data has to be NUL-terminated.
      const size_t n = length >= 1 ? static_cast<size_t>(length) : std::strlen(data);
      char* copy = HeapCopy(data, n, 1024);
      if (copy != nullptr && !host.PostAttendanceReply(page.window, loginHandle, command & 0xFFFFu, copy))
        delete[] copy;
    }
  }
  if (value == kDeviceTextReply && data != nullptr) {
    const std::string text = length > 0 ? TextWithin(data, length) : std::string(data);
    host.SetDeviceTextByLogin(loginHandle, text);
  }
  return 0;
}
