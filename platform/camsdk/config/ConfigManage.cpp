/*
 * Hands out configuration windows by number and forwards each call to the window behind that
 * number. CreateConfigDlg registers a slot, a window with its inbox, and builds the window; the
 * other calls look the slot up through Find. Settings go straight to the window, while replies and
 * events are put in the inbox and handled later on the window's thread. m_lock guards the map of
 * slots alone and is not held while a window is built, used or destroyed.
 */
#include "platform/camsdk/ConfigManage.h"

#include <atomic>
#include <cstring>

#include "platform/camsdk/config/ConfigWindow.h"

using camsdk::config::ConfigWindow;
using camsdk::config::Inbox;

// These bodies do nothing and return 0. ConfigWindow takes only negative results as a failed
// request, so it shows no error when one of them runs.
LONG CPtzActionInterface::WriteAUXStringEx(const char*, LONG, LONG, const char*) { return 0; }
LONG CPtzActionInterface::PTZControlEx(const char*) { return 0; }
LONG CPtzActionInterface::SystemControl(LONG, LONG, const char*) { return 0; }
LONG CPtzActionInterface::GetDVRConfig(LONG, LONG, void*, LONG, LONG* pReturned) {
  if (pReturned != nullptr) *pReturned = 0;
  return 0;
}
LONG CPtzActionInterface::SetDVRConfig(LONG, LONG, const void*, LONG) { return 0; }
LONG CPtzActionInterface::UploadMediaFile(LONG, const char*, const char*, LONG) { return 0; }

// A window and its inbox. The inbox outlives the window while a caller on another thread still holds the slot.
struct CConfigManage::Slot {
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  std::unique_ptr<ConfigWindow> window;  // touched on the window's thread only
};

namespace {

// The counter is shared by all managers of the process, so two windows do not get the same number
// even when they belong to different managers. Numbers start at 1, clear of the -1 that reports
// failure.
LONG NextWindowId() {
  static std::atomic<LONG> next{1};
  return next.fetch_add(1);
}

}  // namespace

CConfigManage::CConfigManage() = default;

CConfigManage::~CConfigManage() {
  // The slots are moved out under the lock and the windows destroyed after it is released.
  // Destroying a window runs message handlers, and one that came back into this class would block
  // on the mutex, which is not recursive.
  std::map<LONG, std::shared_ptr<Slot>> slots;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    slots.swap(m_slots);
  }
  for (auto& [id, slot] : slots) slot->window.reset();
}

// Returns a shared copy of the slot, so it stays alive for the caller even if DeleteConfigDlg
// removes it from the map right after the lock is released.
std::shared_ptr<CConfigManage::Slot> CConfigManage::Find(LONG id) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_slots.find(id);
  return it != m_slots.end() ? it->second : nullptr;
}

LONG CConfigManage::CreateConfigDlg(const char* sLanguage, LONGLONG lLoginHandle, const char* sUser,
                                    const char* sGroup, CWnd* pParent, LONG nMode, CPtzActionInterface* pInterface) {
  if (pParent == nullptr || pParent->GetSafeHwnd() == nullptr || pInterface == nullptr) return -1;
  camsdk::config::WindowParams params;
  params.id = NextWindowId();
  params.language = sLanguage != nullptr ? sLanguage : "zh-cn";
  params.login = lLoginHandle;
  params.user = sUser != nullptr ? sUser : "";
  params.group = sGroup != nullptr ? sGroup : "";
  params.mode = nMode;
  params.actions = pInterface;
  auto slot = std::make_shared<Slot>();
  slot->window = std::make_unique<ConfigWindow>(params, slot->inbox);
  {
    // Registered before it is built, so that replies to the first requests already find it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_slots[params.id] = slot;
  }
  if (!slot->window->Build(pParent)) {
    // The local slot still holds a reference, so erasing the entry does not destroy the window
    // under the lock; that happens on return, after the guard is gone.
    std::lock_guard<std::mutex> guard(m_lock);
    m_slots.erase(params.id);
    return -1;
  }
  return params.id;
}

LONG CConfigManage::ShowConfigDlg(LONG nWindowId, const RECT* pRect) {
  auto slot = Find(nWindowId);
  if (!slot || !slot->window || pRect == nullptr) return -1;
  slot->window->Place(*pRect);
  return 0;
}

LONG CConfigManage::DeleteConfigDlg(LONG nWindowId) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_slots.find(nWindowId);
    if (it == m_slots.end()) return -1;
    slot = it->second;
    m_slots.erase(it);
  }
  // Reset here and not left to the last reference: a thread inside AddReply may still hold the
  // slot, and the window would then be destroyed on that thread.
  slot->window.reset();
  return 0;
}

LONG CConfigManage::CFGSetConfigCallBack(LONG nWindowId, fCFGConfigCallBack pCallBack, void* pUser) {
  auto slot = Find(nWindowId);
  if (!slot || !slot->window) return -1;
  slot->window->SetConfigCallBack(pCallBack, pUser);
  return 0;
}

LONG CConfigManage::CFGSetEventCallBack(LONG nWindowId, fCFGEventCallBack pCallBack, void* pUser) {
  auto slot = Find(nWindowId);
  if (!slot || !slot->window) return -1;
  slot->window->SetEventCallBack(pCallBack, pUser);
  return 0;
}

LONG CConfigManage::CFGSetStreamControl(LONG nWindowId, fCFGStreamControl pCallBack, void* pUser) {
  auto slot = Find(nWindowId);
  if (!slot || !slot->window) return -1;
  slot->window->SetStreamControl(pCallBack, pUser);
  return 0;
}

// Touches the inbox and not the window, which lets a thread other than the window's call it. The
// bytes are copied, so pData need only last for the call. A negative nLength means zero-terminated
// text; dwValue carries command and status together, as ConfigWindow::OnReply expects.
LONG CConfigManage::AddReply(LONG nWindowId, DWORD dwValue, const char* pData, LONG nLength) {
  auto slot = Find(nWindowId);
  if (!slot) return -1;
  Inbox::Item item;
  item.reply = true;
  item.value = dwValue;
  if (pData != nullptr) item.data.assign(pData, nLength >= 0 ? size_t(nLength) : std::strlen(pData));
  slot->inbox->Push(std::move(item));
  return 0;
}

LONG CConfigManage::OnStateEvent(LONG nWindowId, LONG nEvent, const char* pData) {
  auto slot = Find(nWindowId);
  if (!slot) return -1;
  Inbox::Item item;
  item.reply = false;
  // Drain converts this back to LONG, so negative event numbers survive. Events share the queue
  // with replies, which keeps the two in order of arrival.
  item.value = DWORD(nEvent);
  if (pData != nullptr) item.data = pData;
  slot->inbox->Push(std::move(item));
  return 0;
}

HWND CConfigManage::GetConfigWnd(LONG nWindowId) {
  auto slot = Find(nWindowId);
  return slot && slot->window ? slot->window->GetSafeHwnd() : nullptr;
}
