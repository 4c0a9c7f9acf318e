/*
 * Turns alarm messages into row texts and keeps the alarm video windows, one for each device id.
 * ShowAlarmPopup leads through ShowAlarmVideo, which finds or creates the window and fills its
 * pane, to the window's AddAlarmMessage. Closing goes in two steps: CloseAlarmVideo moves the
 * pointer from m_windows to m_retired, and a posted message later makes DeleteRetired free it.
 * m_lock guards both containers, while windows are destroyed outside it, from lists swapped out
 * beforehand.
 */
#include "client/capture/AlarmWindows.h"

#include <cstdlib>
#include <ctime>

#include "core/AppMessages.h"
#include "core/TextConvert.h"
#include "client/DataCache.h"
#include "client/capture/AlarmVideoDlg.h"
#include "client/capture/CaptureQueries.h"
#include "client/PendingAlarms.h"
#include "client/RoleCameras.h"
#include "client/AppServices.h"
#include "resources/resource.h"

int64_t AlarmNumber(const Json::Value& message, const char* key) {
  if (!message.isObject() || !message.isMember(key)) return 0;
  const Json::Value& value = message[key];
  if (value.isBool()) return value.asBool() ? 1 : 0;
  // Tested before isDouble, which JsonCpp also answers with true for integers. An unsigned value
  // above the int64_t range, such as 18446744073709551615, gives 0, because asInt64 would throw on
  // it.
  if (value.isIntegral()) return value.isUInt64() && !value.isInt64() ? 0 : value.asInt64();
  if (value.isDouble()) {
    const double number = value.asDouble();
    // Converting a real outside the int64_t range is undefined, so the bounds sit just inside it.
    // 12.9 gives 12, -3.7 gives -3, and NaN fails both comparisons and gives 0.
    return number > -9.2e18 && number < 9.2e18 ? static_cast<int64_t>(number) : 0;
  }
  // Reads leading digits only: "123abc" gives 123 and "abc" gives 0.
  if (value.isString()) return std::strtoll(value.asCString(), nullptr, 10);
  return 0;
}

CString AlarmText(const Json::Value& message, const char* key) {
  if (!message.isObject() || !message.isMember(key)) return CString();
  const Json::Value& value = message[key];
  if (value.isString()) return Utf8ToCStringLenient(value.asString().c_str());
  // Objects and arrays are sorted out first because asString throws on them. Numbers pass through,
  // so a "from" of 12 and one of "12" give the same text.
  if (value.isNull() || value.isObject() || value.isArray()) return CString();
  return Utf8ToCStringLenient(value.asString().c_str());
}

CString AlarmTimeText(const Json::Value& message) {
  // A "value" object without "time" gives an empty text, not the current time. The isObject test
  // on the message comes first because JsonCpp allows a look-up by name only on objects and null.
  if (message.isObject() && message["value"].isObject()) return AlarmText(message["value"], "time");
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return CString(text);
}

CAlarmWindows::CAlarmWindows() { InitializeCriticalSection(&m_lock); }

CAlarmWindows::~CAlarmWindows() {
  // Has to come before the critical section is deleted, since DestroyAll enters it.
  DestroyAll();
  DeleteCriticalSection(&m_lock);
}

CPendingAlarmStore* CAlarmWindows::PendingAlarms() { return nullptr; }

void CAlarmWindows::UpdateAlarmBadge() {}

int CAlarmWindows::RemovePendingAlarm(int64_t) { return -1; }

CString CAlarmWindows::AlarmTypeName(int) { return CString(); }

bool CAlarmWindows::ReadUnhandledAlarms(const ClearedAlarmIds& cleared, int page, int pageSize,
                                        UnhandledAlarmPage& out) {
  return ::ReadUnhandledAlarms(AppServices().Database(), cleared, UserCameraScope(), page, pageSize, out);
}

// On false, name and deviceType keep what the caller put in them.
bool CAlarmWindows::FindDevice(const CString& idText, CString& name, int& deviceType) {
  _DEVICE_INFO* device = nullptr;
  if (g_pDataCache == nullptr || !g_pDataCache->getDeviceById(idText, device) || device == nullptr) return false;
  name = device->name;
  deviceType = device->device_type;
  return true;
}

CWnd* CAlarmWindows::MainWindow() { return nullptr; }

CString CAlarmWindows::Language() { return CString(L"zh-cn"); }

void CAlarmWindows::ShowAlarmList() {}

AlarmRowTexts CAlarmWindows::RowTexts(const Json::Value& message) {
  AlarmRowTexts row;
  row.id.Format(L"%lld", static_cast<long long>(AlarmNumber(message, "id")));
  const CString from = AlarmText(message, "from");
  CString name;
  int type = 0;
  row.device = FindDevice(from, name, type) ? name : from;
  row.type = AlarmTypeName(static_cast<int>(AlarmNumber(message, "code")));
  row.time = AlarmTimeText(message);
  return row;
}

CAlarmVideoDlg* CAlarmWindows::FindWindow(int64_t deviceId) {
  win::CritSecLock lock(&m_lock);
  auto it = m_windows.find(deviceId);
  return it != m_windows.end() ? it->second : nullptr;
}

size_t CAlarmWindows::WindowCount() {
  win::CritSecLock lock(&m_lock);
  return m_windows.size();
}

int64_t CAlarmWindows::UnhandledCount() {
  UnhandledAlarmPage page;
  // Only the total is wanted, so the page asked for holds a single row.
  if (ReadUnhandledAlarms(m_cleared, 0, 1, page)) return page.total;
  CPendingAlarmStore* store = PendingAlarms();
  return store != nullptr ? static_cast<int64_t>(store->Count()) : -1;
}

void CAlarmWindows::PlaceNewWindow(CAlarmVideoDlg* window) {
  constexpr int kStep = 32;
  std::vector<CRect> others;
  {
    win::CritSecLock lock(&m_lock);
    for (const auto& [id, open] : m_windows) {
      // The new window is already in the map and must not count as its own obstacle; hidden
      // windows cannot be covered, so they do not count either.
      if (open == window || open == nullptr || !::IsWindow(open->GetSafeHwnd()) || !open->IsWindowVisible()) continue;
      CRect rect;
      open->GetWindowRect(&rect);
      others.push_back(rect);
    }
  }
  CRect rect;
  window->GetWindowRect(&rect);
  const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // Stepped until no other window starts at the same place; back to the top left of the screen at its edge.
  for (size_t tries = 0; tries <= others.size(); ++tries) {
    const bool taken = std::any_of(others.begin(), others.end(),
                                   [&](const CRect& other) { return other.TopLeft() == rect.TopLeft(); });
    if (!taken) break;
    // With others at (100,100) and (132,132), a window starting at (100,100) moves to (132,132),
    // then to (164,164), which is free. Each window can block one place, hence the limit of one
    // try more than there are windows.
    rect.OffsetRect(kStep, kStep);
    if (rect.right > screen.right || rect.bottom > screen.bottom) rect.OffsetRect(-rect.left, -rect.top);
  }
  window->SetWindowPos(nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CAlarmVideoDlg* CAlarmWindows::ShowAlarmVideo(int64_t deviceId, const CString& picture) {
  CString idText;
  idText.Format(L"%lld", static_cast<long long>(deviceId));
  CString name;
  int type = 0;
  // Looked up before the map is touched, so an unknown device leaves no empty slot behind.
  if (!FindDevice(idText, name, type)) return nullptr;
  CAlarmVideoDlg* window = nullptr;
  bool created = false;
  {
    win::CritSecLock lock(&m_lock);
    // A reference into the map: operator[] adds a null slot for a new camera, and the assignment
    // below fills it in place.
    CAlarmVideoDlg*& slot = m_windows[deviceId];
    if (slot == nullptr) slot = MakeVideoWindow();
    window = slot;
    // Also true for a kept object whose window has gone; it is created again instead of being
    // replaced.
    if (window->GetSafeHwnd() == nullptr) {
      window->Create(CAlarmVideoDlg::kTemplateId, nullptr);
      created = true;
    }
  }
  if (created) {
    PlaceNewWindow(window);
    window->ShowWindow(SW_SHOW);
  }
  if (!picture.IsEmpty())
    window->ShowAlarmPicture(deviceId, name, picture);
  else
    window->PlayAlarmVideo(deviceId, name);
  return window;
}

void CAlarmWindows::ShowAlarmPopup(int64_t deviceId, const Json::Value& message, bool showList, bool showVideo) {
  if (showList) {
    ShowAlarmList();
  } else {
    RefreshOpenList();
  }
  if (!showVideo) return;
  const CString picture = AlarmText(message, "imgfile");
  // Comes before AddAlarmMessage because that method drops the message while the list control does
  // not exist.
  if (CAlarmVideoDlg* window = ShowAlarmVideo(deviceId, picture)) {
    window->ShowWindow(SW_SHOW);
    window->BringWindowToTop();
    window->AddAlarmMessage(message, picture);
  }
}

CAlarmVideoDlg* CAlarmWindows::MakeVideoWindow() {
  return new CAlarmVideoDlg(MainWindow(), Language().GetString(), this);
}

void CAlarmWindows::CloseAlarmVideo(int64_t deviceId) {
  CAlarmVideoDlg* window = nullptr;
  {
    win::CritSecLock lock(&m_lock);
    auto it = m_windows.find(deviceId);
    if (it == m_windows.end()) return;
    window = it->second;
    // Once the slot is gone, a new alarm of this camera opens a fresh window even while the old
    // one still waits for deletion.
    m_windows.erase(it);
    if (window == nullptr) return;
    m_retired.push_back(window);
  }
  // The caller is usually the window's own click handler, which must return into a live object.
  if (::IsWindow(window->GetSafeHwnd())) window->ShowWindow(SW_HIDE);
  // The message-only window is made at the first close and reused afterwards.
  if (m_retirer.GetSafeHwnd() == nullptr)
    m_retirer.CreateEx(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
  // Without the message the window waits for the next close or for DestroyAll.
  if (m_retirer.GetSafeHwnd() != nullptr) m_retirer.PostMessage(WM_ALARM_VIDEO_RETIRED, 0, 0);
}

LRESULT CAlarmWindows::CRetirer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ALARM_VIDEO_RETIRED) {
    m_pOwner->DeleteRetired();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CAlarmWindows::DeleteRetired() {
  std::vector<CAlarmVideoDlg*> retired;
  {
    win::CritSecLock lock(&m_lock);
    // Two closes in a row post two messages: the first takes both windows, the second finds an
    // empty list and does nothing.
    retired.swap(m_retired);
  }
  for (CAlarmVideoDlg* window : retired) {
    if (::IsWindow(window->GetSafeHwnd())) window->DestroyWindow();
    delete window;
  }
}

size_t CAlarmWindows::RetiredCount() {
  win::CritSecLock lock(&m_lock);
  return m_retired.size();
}

void CAlarmWindows::DestroyAll() {
  std::map<int64_t, CAlarmVideoDlg*> windows;
  {
    win::CritSecLock lock(&m_lock);
    windows.swap(m_windows);
  }
  for (auto& [id, window] : windows) {
    if (window == nullptr) continue;
    if (::IsWindow(window->GetSafeHwnd())) window->DestroyWindow();
    delete window;
  }
  // Called directly, so closed windows go without waiting for their message; the retirer is
  // destroyed last, and messages still posted to it go with it.
  DeleteRetired();
  if (m_retirer.GetSafeHwnd() != nullptr) m_retirer.DestroyWindow();
}
