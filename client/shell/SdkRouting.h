// Routing of the camera SDK's callbacks: status events (alarms, device states, PTZ texts, record state, two-way
// audio, capture reports into the receive queue), auxiliary replies (to the windows that asked, by login handle
// and command) and LAN search results. Everything here runs on the SDK's threads and never touches a window:
// the hosts look up, copy and post.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "client/CameraToolsHandler.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CRecvQueue;

// Window messages of the routing (WM_USER + n).
constexpr UINT kWmAuxReply = 0x0400 + 23;
constexpr UINT kWmRecordSearchReply = 0x0400 + 200;
constexpr UINT kWmDeviceState = 0x0400 + 1295;
constexpr UINT kWmTalkState = 0x0400 + 123;
constexpr UINT kWmAlarmPopup = 0x0400 + 171;

// A zeroed message with the search record copied in: all 4,328 bytes, or only the first 4,068 when the
// record's 32-bit field at offset 4032 is at most 1001. Null when the allocation fails.
_SEARCH_RESULT_MSG* NewSearchResultMessage(int32_t value, const char* record, int64_t fourth);

// The camera tools page's registration. The callbacks call the page while holding the slot's lock, and the page
// withdraws under the same lock, so a page is never called after its withdrawal returned.
class CCameraToolsSlot {
 public:
  void Register(ICameraToolsHandler* page) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_page = page;
  }
  void Withdraw() { Register(nullptr); }
  template <typename F>
  void Call(F f) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_page != nullptr) f(*m_page);
  }

 private:
  std::mutex m_lock;
  ICameraToolsHandler* m_page = nullptr;
};

// What the status-event routing needs of the main window and its pages.
class IStatusEventHost {
 public:
  // Step 1: the open remote-configuration pages that serve this login handle see every event.
  virtual void OfferToConfigPages(LONGLONG loginHandle, LONG code, const char* data) = 0;
  virtual int AddAlarm(LONGLONG loginHandle, const char* data, int length, const CString& imagePath) = 0;
  // Stores the PTZ preset text of a login handle when the PTZ panel exists; true when stored.
  virtual bool StorePtzText(LONGLONG loginHandle, const std::string& text) = 0;
  // True when the current video window's player plays the device of this login handle.
  virtual bool CurrentPlayerShows(LONGLONG loginHandle) = 0;
  virtual void PostPtzTextChanged(LONGLONG loginHandle) = 0;  // WM_AUX_REPLY to the PTZ panel
  virtual bool FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) = 0;
  virtual void PostDeviceState(int64_t deviceId, int state) = 0;  // WM_DEVICE_STATE to the main window
  // The record-state event: the UI thread stops the current player's local recording if it records this device.
  virtual void PostRecordStateStop(LONGLONG loginHandle) = 0;
  virtual void PostTalkState(LONGLONG loginHandle, LONG code) = 0;  // WM_TALK_STATE to the live view
  // False once the shutdown has begun: capture reports are queued from the start (the worker drains what
  // arrived before it ran) and dropped only then.
  virtual bool ReceivingReports() = 0;
  virtual void OnDeviceEvent(LONGLONG loginHandle, LONG code, const char* data) = 0;

 protected:
  ~IStatusEventHost() = default;
};

// One status event. alarmCounter counts event 23. Returns 0.
int RouteStatusEvent(IStatusEventHost& host, CRecvQueue& queue, std::atomic<int>* alarmCounter, LONGLONG loginHandle,
                     DWORD code, const char* data, LONG length);

// A window an auxiliary reply may go to.
struct _AUX_TARGET {
  void* window = nullptr;
  LONGLONG loginHandle = 0;
};

// What the auxiliary-reply routing needs of the main window and its pages.
class IAuxReplyHost {
 public:
  // Steps 1 and 2: the device tabs' face page, remote-configuration sheet and configuration pages (each as its
  // own rules say: the sheet and the pages only while they are their tab's current page).
  virtual void OfferToDevicePages(LONGLONG loginHandle, DWORD value, const char* data) = 0;
  // The playback page's four windows (none without the page).
  virtual std::vector<_AUX_TARGET> PlaybackWindows() = 0;
  // Posts WM_RECORD_SEARCH_REPLY with the heap copy (freed by the receiver, delete[]); false: caller frees.
  virtual bool PostRecordSearchReply(void* window, DWORD value, char* text) = 0;
  // The attendance record page (window null without the attendance page or its record page).
  virtual _AUX_TARGET AttendanceRecordPage() = 0;
  // Posts the reply with the login it came from; the text becomes the page's (false: it stays the caller's).
  virtual bool PostAttendanceReply(void* window, LONGLONG loginHandle, DWORD command, char* text) = 0;
  virtual bool SetDeviceTextByLogin(LONGLONG loginHandle, const std::string& text) = 0;

 protected:
  ~IAuxReplyHost() = default;
};

// One auxiliary reply (value: the command in the low 24 bits, the status in the top 8). Returns 0.
int RouteAuxReply(IAuxReplyHost& host, LONGLONG loginHandle, DWORD value, const char* data, LONG length);
