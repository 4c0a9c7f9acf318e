/*
 * Hosts the camera's own configuration window inside a page and stands between that window and the
 * logged-in device. SelectDevice tears down the old window, takes the device's login handle,
 * creates a new window and registers the callbacks. The window's requests then go to the SDK under
 * that handle, while replies and events for the same handle are passed back to it. Live frames
 * reach it through Relay, one Slot per channel. Handle, window id and device id are atomics, with
 * 0, -1 and 0 meaning none, and a method that finds none does nothing.
 */
#include "client/devices/pages/AIIPCConfigSheetDlg.h"

#include <memory>
#include <string>

#include "client/devices/ConfigBridgeModel.h"
#include "client/devices/ConfigRequests.h"
#include "client/devices/DevDlg.h"
#include "client/AppServices.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

constexpr LONG kDeviceInfoBytes = 102400;

}  // namespace

IMPLEMENT_DYNAMIC(CAIIPCConfigSheetDlg, CHttpRecordTBaseDialog)

CAIIPCConfigSheetDlg::CAIIPCConfigSheetDlg(CWnd* parent, const wchar_t* language)
    : CHttpRecordTBaseDialog(IDD_AIIPCCONFIGSHEET_DLG, parent, nullptr, language) {
  // The address of a slot is later registered as the user pointer of a stream callback, so the
  // slots must stay in place while a stream is attached. The index tells ReleaseChannels which
  // stream a slot belongs to.
  for (int i = 0; i < kChannelSlots; ++i) {
    m_slots[static_cast<size_t>(i)].index = i;
    m_slots[static_cast<size_t>(i)].sheet = this;
  }
}

// Repeats the work of OnDestroy for a page whose window was never destroyed. A second run does no
// harm: ReleaseChannels returns on device id 0 and DeleteWindow on a negative window id.
CAIIPCConfigSheetDlg::~CAIIPCConfigSheetDlg() {
  UnlistConfigPage(this);
  ReleaseChannels();
  DeleteWindow();
}

BOOL CAIIPCConfigSheetDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  ReleaseChannels();
  DeleteWindow();
  // DeleteWindow clears the handle only if there was a window, so a handle still set here has no
  // window yet and gets one.
  if (m_lLoginHandle.load() != 0) {
    std::string user;
    std::string group;
    ReadAccount("admin", user, group);
    CreateWindowFor(user, group);
  }
  CRect client;
  GetClientRect(&client);
  m_config.ShowConfigDlg(m_nWindowId.load(), &client);
  LoadText();
  return TRUE;
}

void CAIIPCConfigSheetDlg::OnSize(UINT type, int cx, int cy) {
  CHttpRecordTBaseDialog::OnSize(type, cx, cy);
  // The configuration window is made for a size: a new size rebuilds it for the same device.
  const int64_t deviceId = m_nDeviceId.load();
  // The id is copied first because SelectDevice resets m_nDeviceId through ReleaseChannels. Sizes
  // that arrive before a window exists are ignored.
  if (m_nWindowId.load() < 0 || deviceId == 0 || g_pDevDlg == nullptr) return;
  if (_DEVICE_INFO* device = g_pDevDlg->GetDevice(deviceId)) SelectDevice(device, true);
}

void CAIIPCConfigSheetDlg::OnDestroy() {
  UnlistConfigPage(this);
  ReleaseChannels();
  DeleteWindow();
  CHttpRecordTBaseDialog::OnDestroy();
}

int CAIIPCConfigSheetDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  // The entry made here is taken back in OnTabNotify, OnDestroy and the destructor, so the list
  // does not keep a pointer to a page that is gone.
  ListConfigPage(this);
  return 0;
}

int CAIIPCConfigSheetDlg::OnTabNotify(WPARAM a, LPARAM b, LPARAM c) {
  UnlistConfigPage(this);
  return CHttpRecordTBaseDialog::OnTabNotify(a, b, c);
}

int CAIIPCConfigSheetDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetItemText(IDC_CONFIGSHEET_TIP, "IDC_TIP_CLICK_ANDSEL_DEVICE", L"请双击左边树型列表进行对设备配置");
  return 0;
}

void CAIIPCConfigSheetDlg::DeleteWindow() {
  const LONG id = m_nWindowId.load();
  if (id < 0) return;
  // Both values are cleared before the window is deleted. A request, reply or event that comes in
  // during the deletion then finds no handle or no window and is dropped.
  m_lLoginHandle = 0;
  m_nWindowId = -1;
  m_config.DeleteConfigDlg(id);
}

void CAIIPCConfigSheetDlg::ReadAccount(const char* defaultUser, std::string& user, std::string& group) {
  auto info = std::make_unique<char[]>(kDeviceInfoBytes);
  // If the SDK call writes nothing, the parser still gets an empty, terminated text.
  info[0] = '\0';
  IP_NET_DVR_GetDeviceInfo(m_lLoginHandle.load(), info.get(), kDeviceInfoBytes);
  ReadDeviceInfoAccount(info.get(), kDeviceInfoBytes, defaultUser, user, group);
}

LONG CAIIPCConfigSheetDlg::CreateWindowFor(const std::string& user, const std::string& group) {
  const std::string language = win::WideToAnsi(std::wstring_view(GetLanguage().GetString()));
  // The login handle is passed in at creation, so it must be set before this method is called.
  const LONG id = m_config.CreateConfigDlg(language.c_str(), m_lLoginHandle.load(), user.c_str(), group.c_str(), this,
                                           kWindowMode, this);
  m_nWindowId = id;
  return id;
}

// Replaces the configuration window with one for the given device. The old streams and window go
// first, so a refused or failed selection leaves the page without a window instead of showing the
// previous device. Returns -1 in those cases.
int CAIIPCConfigSheetDlg::SelectDevice(_DEVICE_INFO* device, bool) {
  ReleaseChannels();
  DeleteWindow();
  // The camera's own configuration is opened only with the right that gives this page its tab.
  if (!AppServices().HasRight("device", "devicecfg")) return -1;
  if (device == nullptr || g_pDevDlg == nullptr || g_pDevDlg->GetSession(device->id) == nullptr) return -1;
  m_nDeviceId = device->id;
  m_lLoginHandle = g_pDevDlg->GetLoginHandle(device->id);
  if (m_lLoginHandle.load() == 0) return -1;
  std::string user;
  std::string group;
  // Only the group is used from this call, as the user name is replaced just below.
  ReadAccount("admin", user, group);
  // The window shows the account the device was logged in with.
  user = win::WideToAnsi(std::wstring_view(device->user.GetString(), static_cast<size_t>(device->user.GetLength())));
  const LONG id = CreateWindowFor(user, group);
  CRect screen;
  GetClientRect(&screen);
  ClientToScreen(&screen);
  // The callbacks are registered before the window is shown. They are static functions, so the
  // page travels as the user pointer and StreamControl casts it back.
  m_config.CFGSetConfigCallBack(id, &CAIIPCConfigSheetDlg::ConfigSaved, this);
  m_config.CFGSetStreamControl(id, &CAIIPCConfigSheetDlg::StreamControl, this);
  m_config.ShowConfigDlg(id, &screen);
  if (CWnd* tip = GetDlgItem(IDC_CONFIGSHEET_TIP)) tip->ShowWindow(SW_HIDE);
  return 0;
}

LONG CAIIPCConfigSheetDlg::WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand,
                                            const char* sText) {
  // The handle is loaded once, so the test and the call see the same value even if DeleteWindow
  // clears it in between. The request methods below work the same way and answer 0 without a
  // login.
  const LONGLONG handle = m_lLoginHandle.load();
  if (handle == 0) return 0;
  return IP_NET_DVR_WriteAUXStringEx(handle, sMessageType, nCommand, nSubCommand, sText);
}

LONG CAIIPCConfigSheetDlg::PTZControlEx(const char* sText) {
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : IP_NET_DVR_PTZControlEx(handle, sText);
}

LONG CAIIPCConfigSheetDlg::SystemControl(LONG nCommand, LONG nValue, const char* sData) {
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : configreq::SystemControl(handle, nCommand, nValue, sData, nullptr);
}

LONG CAIIPCConfigSheetDlg::GetDVRConfig(LONG nCommand, LONG nChannel, void* pBuffer, LONG nBufferSize,
                                        LONG* pReturned) {
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : configreq::GetDVRConfig(handle, nCommand, nChannel, pBuffer, nBufferSize, pReturned);
}

LONG CAIIPCConfigSheetDlg::SetDVRConfig(LONG nCommand, LONG nChannel, const void* pData, LONG nSize) {
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : IP_NET_DVR_SetDVRConfig(handle, nCommand, nChannel, pData, nSize);
}

LONG CAIIPCConfigSheetDlg::UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) {
  const LONGLONG handle = m_lLoginHandle.load();
  return handle == 0 ? 0 : configreq::UploadMediaFile(handle, nFirst, sFile, pData, nSecond);
}

int CAIIPCConfigSheetDlg::OnConfigReply(int64_t loginHandle, uint32_t value, const char* text) {
  const LONG id = m_nWindowId.load();
  // Replies are matched by login handle, so an answer meant for another device, or for an earlier
  // login, does not reach the current window.
  if (id < 0 || loginHandle != m_lLoginHandle.load()) return 0;
  m_config.AddReply(id, value, text, -1);
  return 0;
}

int CAIIPCConfigSheetDlg::OnConfigEvent(int64_t loginHandle, long code, const char* text) {
  const LONG id = m_nWindowId.load();
  if (id < 0 || loginHandle != m_lLoginHandle.load()) return 0;
  m_config.OnStateEvent(id, static_cast<LONG>(code), text);
  return 0;
}

LONG CAIIPCConfigSheetDlg::StreamControl(LONG nChannel, fCFGStreamDataCallBack pData, void* pDataUser, void* pUser) {
  auto* sheet = static_cast<CAIIPCConfigSheetDlg*>(pUser);
  return sheet == nullptr ? 0 : sheet->RequestStream(nChannel, pData, pDataUser);
}

// Attaches a channel to the live stream when callBack is set and detaches it when callBack is
// null. Index 0 uses stream 0 and other indexes use stream 1. Channels that share stream 1 are
// told apart by the address of their slot.
LONG CAIIPCConfigSheetDlg::RequestStream(LONG index, fCFGStreamDataCallBack callBack, void* user) {
  const int64_t deviceId = m_nDeviceId.load();
  if (deviceId == 0 || g_pDevDlg == nullptr) return 0;
  const int stream = index == 0 ? 0 : 1;
  if (callBack != nullptr) {
    if (index < 0 || index >= kChannelSlots) return -2;
    Slot& slot = m_slots[static_cast<size_t>(index)];
    // The user pointer is stored before the callback. Relay loads them in the opposite order, so
    // once it sees the new callback it also finds the matching user.
    slot.user = user;
    slot.callBack = callBack;
    return static_cast<LONG>(g_pDevDlg->AddRealPlayCallBack(deviceId, &CAIIPCConfigSheetDlg::Relay, stream, &slot));
  }
  const std::shared_ptr<_DEVICE_HANDLE> session = g_pDevDlg->GetSession(deviceId);
  if (session == nullptr) return -1;
  if (index < 0 || index >= kChannelSlots) return 0;
  Slot& slot = m_slots[static_cast<size_t>(index)];
  // Clearing the callback first makes Relay drop a frame that arrives while the registration is
  // still being removed.
  slot.callBack = nullptr;
  session->RemoveCallBack(session->SlotOf(stream).playHandle.load(), &slot);
  return 0;
}

LONG CAIIPCConfigSheetDlg::Relay(LONGLONG, LONG type, char* data, LONG length, _IPC_FRAME_RECORD* frame) {
  if (frame == nullptr) return 0;
  auto* slot = static_cast<Slot*>(frame->User);
  if (slot == nullptr) return 0;
  // The callback is copied before the test, because another thread may clear the slot between the
  // test and the call.
  const fCFGStreamDataCallBack callBack = slot->callBack.load();
  if (callBack == nullptr) return 0;
  return callBack(type, data, length, frame->KeyFrame, frame->TimeStamp, slot->user.load());
}

void CAIIPCConfigSheetDlg::ReleaseChannels() {
  const int64_t deviceId = m_nDeviceId.load();
  if (deviceId == 0) return;
  const std::shared_ptr<_DEVICE_HANDLE> session = g_pDevDlg != nullptr ? g_pDevDlg->GetSession(deviceId) : nullptr;
  for (Slot& slot : m_slots) {
    // The slots are emptied even when the session is already gone. The user pointer goes last,
    // after the callback has been cleared and unregistered.
    slot.callBack = nullptr;
    if (session != nullptr) session->RemoveCallBack(session->SlotOf(slot.index == 0 ? 0 : 1).playHandle.load(), &slot);
    slot.user = nullptr;
  }
  // Marks the channels as released, so a repeated call returns at once and RequestStream refuses
  // new streams until a device is selected.
  m_nDeviceId = 0;
}
