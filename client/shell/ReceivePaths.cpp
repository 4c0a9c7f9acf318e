/*
 * Links the camera SDK's threads, the worker and the alarm writer to the device registry and the
 * pages. Questions about a login go to the registry, while news for a window travels as a posted
 * message, so the calling thread does not wait for the UI. ReloadSettings replaces the copies that
 * GetDatabaseAccount and ReceiveFolder later read under the same lock. A heap payload leaves with
 * its message when the post succeeds and otherwise remains with the sending side, which must free
 * it.
 */
#include "client/capture/AIMainDlg.h"
#include "client/shell/ReceivePaths.h"

#include "core/PictureStore.h"

#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"

#include "core/AppMessages.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/faces/FaceReplyRouter.h"
#include "client/devices/ConfigReplyRouter.h"
#include "client/devices/DevDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/ShellMessages.h"
#include "client/signin/SignInMainDlg.h"
#include "client/video/PTZDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoDlg.h"
#include "client/video/VideoMessages.h"
#include "platform/win/message.h"
#include "platform/win/sound.h"

// The window's receive queue must already be constructed, because Drops() is called on it here.
// m_pending is declared before m_writer, so the store exists when the writer is given it; keep
// that order in the class.
CReceivePaths::CReceivePaths(CRanvikClientDlg& window)
    : m_window(window), m_receiver(*this), m_writer(window.m_recvQueue, m_pending, *this) {
  m_receiver.SetCounters(&window.m_nFaceCount, &window.m_nRegCount);
  m_receiver.SetDrops(&window.m_recvQueue.Drops());
}

// The writer calls back into this object through IAlarmHost, so it is stopped in the destructor's
// body, while the settings, the pending alarms and the account copy still exist.
CReceivePaths::~CReceivePaths() { m_writer.Stop(0); }

// The alarm settings are swapped before the lock is taken, so a reader can briefly see new sounds
// beside the old account. The picture store changes under the lock together with the folder copy;
// SetPictureStore must therefore not call ReceiveFolder(), which would wait for the same
// non-recursive mutex.
void CReceivePaths::ReloadSettings(const SystemSettings& settings) {
  m_settings.Store(_ALARM_SETTINGS::From(settings));
  std::lock_guard<std::mutex> lock(m_copyLock);
  m_db = settings.DbCfg;
  m_strReceiveFolder = settings.RecvPath;
  SetPictureStore(m_strReceiveFolder);
}

// The notice copies the id and name out of device, since the message is handled after this call
// has returned and the caller's record may be gone.
void CReceivePaths::OnCameraDrops(const _DEVICE_INFO& device, int64_t captures, int64_t alarms) {
  auto* notice = new CameraDropNotice{device.id, device.name, captures, alarms};
  if (!Post(WM_CAMERA_DROPS, 0, reinterpret_cast<LPARAM>(notice))) delete notice;
}

// False means that the main window does not exist yet or that its message queue refused the
// message. Callers that send a heap pointer must check it, or the payload leaks.
bool CReceivePaths::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = m_window.GetSafeHwnd();
  return window != nullptr && PostMessage(window, message, wParam, lParam) != FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// The device registry

bool CReceivePaths::FindDeviceByLogin(LONGLONG loginHandle, _DEVICE_INFO& device) {
  // Before the device page exists each login counts as unknown; the other registry calls below
  // make the same test.
  return g_pDevDlg != nullptr && g_pDevDlg->FindDeviceByLogin(loginHandle, device);
}

bool CReceivePaths::FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) {
  return g_pDevDlg != nullptr && g_pDevDlg->FindDeviceIdByLogin(loginHandle, deviceId);
}

bool CReceivePaths::SetDeviceTextByLogin(LONGLONG loginHandle, const std::string& text) {
  return g_pDevDlg != nullptr && g_pDevDlg->SetDeviceTextByLogin(loginHandle, text);
}

void CReceivePaths::OnDeviceEvent(LONGLONG loginHandle, LONG code, const char* data) {
  if (g_pDevDlg != nullptr) g_pDevDlg->OnDeviceEvent(loginHandle, code, data);
}

// ---------------------------------------------------------------------------------------------------------
// Alarms

int CReceivePaths::AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath) {
  m_writer.AddAlarm(loginHandle, record, length, imagePath);
  return 0;
}

int CReceivePaths::AddCaptureAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath,
                                   const std::string& eventKey) {
  m_writer.AddAlarm(loginHandle, record, length, imagePath, eventKey);
  return 0;
}

void CReceivePaths::PlayAlarmSound(const CString& file) {
  // Asynchronous by file name: a new alarm sound replaces one still playing; without a sound device it is silent.
  PlaySoundW(file.GetString(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void CReceivePaths::GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                                       int& port) {
  // All five values are copied under one lock, so a reload in between cannot pair the old host
  // with the new password.
  std::lock_guard<std::mutex> lock(m_copyLock);
  host = m_db.DbHost;
  schema = m_db.DbScheme;
  user = m_db.DbUser;
  password = m_db.DbPass;
  port = m_db.DbPort;
}

void CReceivePaths::OnAlarmPending() {
  // The badge (and its trimming to 998 pending alarms) changes on the UI thread only; without a window to tell,
  // the oldest still make room here.
  if (!Post(WM_ALARM_BADGE, 0, 0)) m_pending.TrimOldest();
}

bool CReceivePaths::PostAlarmPopup(int64_t deviceId, Json::Value* message) {
  return Post(WM_ALARM_POPUP, static_cast<WPARAM>(deviceId), reinterpret_cast<LPARAM>(message));
}

// ---------------------------------------------------------------------------------------------------------
// Pages. The capture panes, the visitor screen, the PTZ panel, the device tabs and the playback and
// attendance record pages are reached here once their pages exist; until then their steps do nothing.

CString CReceivePaths::GetText(const char* key, const wchar_t* defaultText) {
  return m_window.GetText(key, defaultText);
}

CString CReceivePaths::ReceiveFolder() {
  std::lock_guard<std::mutex> lock(m_copyLock);
  return m_strReceiveFolder;
}

bool CReceivePaths::IsUiEnabled(const char* mainName, const char* subName) {
  return theApp.m_uiConfig.IsEnabled(mainName, subName) != 0;
}

// Tests only the page pointer. The pane getters below also need the right page type, so this can
// be true while a pane comes back null.
bool CReceivePaths::HasAIPage() { return m_window.m_pAIMainDlg != nullptr; }
// The AI page's panes; the worker is stopped before the pages go at shutdown.
ICapturePane* CReceivePaths::FacePane() {
  // dynamic_cast gives null both for a null pointer and for a dialog of another type, so one test
  // covers a page that is not there and one that does not fit. The other pane getters and
  // VisitorScreen() work the same way.
  auto* page = dynamic_cast<CAIMainDlg*>(m_window.m_pAIMainDlg);
  return page != nullptr ? page->FacePane() : nullptr;
}
ICapturePane* CReceivePaths::PersonVehiclePane() {
  auto* page = dynamic_cast<CAIMainDlg*>(m_window.m_pAIMainDlg);
  return page != nullptr ? page->PersonVehiclePane() : nullptr;
}
ICapturePane* CReceivePaths::AITemperaturePane() {
  auto* page = dynamic_cast<CAIMainDlg*>(m_window.m_pAIMainDlg);
  return page != nullptr ? page->TemperaturePane() : nullptr;
}
ICapturePane* CReceivePaths::TemperaturePagePane() {
  auto* page = dynamic_cast<CTemperatureFilterDlg*>(m_window.m_pTemperatureFilterDlg);
  return page != nullptr ? page->CapturePane() : nullptr;
}
bool CReceivePaths::HasSignInPage() { return m_window.m_pSignInMainDlg != nullptr; }
IVisitorScreen* CReceivePaths::VisitorScreen() {
  auto* signIn = dynamic_cast<CSignInMainDlg*>(m_window.m_pSignInMainDlg);
  return signIn != nullptr ? signIn->VisitorScreen() : nullptr;
}

void CReceivePaths::OfferToConfigPages(LONGLONG loginHandle, LONG code, const char* data) {
  OfferConfigEvent(loginHandle, code, data);
}
bool CReceivePaths::StorePtzText(LONGLONG loginHandle, const std::string& text) {
  return CPTZDlg::StoreText(loginHandle, text);
}
bool CReceivePaths::CurrentPlayerShows(LONGLONG loginHandle) { return CPTZDlg::ShowsLogin(loginHandle); }
void CReceivePaths::PostPtzTextChanged(LONGLONG loginHandle) { CPTZDlg::PostChanged(loginHandle); }
// This message goes to the video grid's own window, not to the main window, so Post() cannot be
// used and the grid's handle is checked here. It carries no heap data, so a refused post leaves
// nothing to free.
void CReceivePaths::PostRecordStateStop(LONGLONG loginHandle) {
  CDialog* grid = m_window.m_pVideoManagerDlg;
  if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
    PostMessage(grid->GetSafeHwnd(), WM_RECORD_STATE_STOP, static_cast<WPARAM>(loginHandle), 0);
}

void CReceivePaths::PostDeviceState(int64_t deviceId, int state) {
  Post(WM_DEVICE_STATE, static_cast<WPARAM>(deviceId), static_cast<LPARAM>(state));
}

void CReceivePaths::PostTalkState(LONGLONG loginHandle, LONG code) {
  CDialog* grid = m_window.m_pVideoManagerDlg;
  if (grid != nullptr && grid->GetSafeHwnd() != nullptr)
    PostMessage(grid->GetSafeHwnd(), WM_TALK_STATE, static_cast<WPARAM>(loginHandle), static_cast<LPARAM>(code));
}

// The flag is read afresh on each call, so the answer turns false as soon as shutdown begins.
bool CReceivePaths::ReceivingReports() { return m_window.m_bShutdownBegun.load() == 0; }

// Both routers get each reply; neither can claim it and keep it from the other.
void CReceivePaths::OfferToDevicePages(LONGLONG loginHandle, DWORD value, const char* data) {
  OfferConfigReply(loginHandle, value, data);
  OfferFaceReply(loginHandle, value, data);
}
// Takes a snapshot of the playback windows that exist at this moment. Windows not yet created are
// left out, so a position in the result is not a window index: if only windows 0 and 2 exist,
// window 2 is entry 1.
std::vector<_AUX_TARGET> CReceivePaths::PlaybackWindows() {
  std::vector<_AUX_TARGET> windows;
  CPlayBackMngDlg* page = g_pPlayBackMngDlg;
  if (page == nullptr) return windows;
  for (int i = 0; i < CPlayBackMngDlg::kWindows; ++i) {
    CPlayBackDlg* window = page->Window(i);
    if (window->GetSafeHwnd() != nullptr) windows.push_back({window->GetSafeHwnd(), window->LoginHandle()});
  }
  return windows;
}

// The message carries the text pointer itself and not a copy, so after true the caller must
// neither free nor reuse the text.
bool CReceivePaths::PostRecordSearchReply(void* window, DWORD value, char* text) {
  return PostMessage(static_cast<HWND>(window), WM_RECORD_SEARCH_REPLY, value, reinterpret_cast<LPARAM>(text)) != FALSE;
}
// An empty target means that no attendance page is registered to take replies.
_AUX_TARGET CReceivePaths::AttendanceRecordPage() {
  CAttendRecordDlg* page = CAttendRecordDlg::RoutedPage();
  if (page == nullptr) return {};
  return {page->RoutedWindow(), page->DeviceLoginHandle.load()};
}
// The login handle, command and text do not fit into the two message parameters, so they travel in
// one heap object. On success that object and the text both leave with the message.
bool CReceivePaths::PostAttendanceReply(void* window, LONGLONG loginHandle, DWORD command, char* text) {
  auto* reply = new AttendAuxReply{loginHandle, command, text};
  if (PostMessage(static_cast<HWND>(window), WM_AUX_REPLY, 0, reinterpret_cast<LPARAM>(reply))) return true;
  reply->text = nullptr;  // not delivered: the text stays the caller's
  delete reply;
  return false;
}
