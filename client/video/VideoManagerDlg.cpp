/*
 * Runs the live-view grid: 64 slots with one pane each, laid out by SetSplitScreen and driven by
 * mouse messages, timers and messages about devices and talk. A slot's position in m_slots, its
 * m_nSlot and its pane's m_nIndex must agree, because layout, hit test and playing index by them.
 * PlayVideoInCurWnd and PlayVideoInWnd check the user's right, stop the same device elsewhere
 * unless PlayMoreEnabled, choose a stream and start the player. Changes to what plays arm a
 * delayed save, so a run of them writes once. One talk handle, m_lTalkHandle, serves the whole
 * grid.
 */
#include "client/video/VideoManagerDlg.h"

#include "BaseClass/MainDlgServices.h"
#include "client/SystemSettings.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "client/video/PlayBase.h"
#include "client/video/PreviewToolbar.h"
#include "client/video/VideoMessages.h"
#include "client/video/VideoSdk.h"
#include "client/video/VideoText.h"
#include "client/video/VideoWndCoord.h"
#include "platform/ui/dc.h"
#include "platform/win/file.h"
#include "platform/win/time.h"
#include "resources/resource.h"

CVideoManagerDlg* g_pVideoManagerDlg = nullptr;

namespace {

constexpr UINT kTourPeriodMs = 5000;
constexpr UINT kRefreshPeriodMs = 300;
constexpr int kMaxShownForMain = 9;
PresetRefreshFn g_presetRefresher = nullptr;

}  // namespace

// The function is called after each left or right press on a pane, once that pane is current. Null
// switches the call off.
void SetPresetRefresher(PresetRefreshFn refresher) { g_presetRefresher = refresher; }

CPSManager::CPSManager(int slot, CVideoManagerDlg* owner)
    : m_pPane(new CVideoDlg(0, owner)), m_nSlot(slot), m_pOwner(owner) {}

// The window goes before the object, because window messages are still delivered to the pane while
// it is being destroyed; its OnDestroy deletes the player.
CPSManager::~CPSManager() {
  if (m_pPane != nullptr && m_pPane->GetSafeHwnd() != nullptr) m_pPane->DestroyWindow();
  delete m_pPane;
}

BEGIN_MESSAGE_MAP(CVideoManagerDlg, TBaseDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_TALK_STATE, OnTalkState)
ON_MESSAGE(WM_LOAD_SCREENSAVE, OnLoadScreenSave)
ON_MESSAGE(WM_RESTART_DEVICE_PLAYERS, OnRestartDevicePlayers)
ON_MESSAGE(WM_DEVICE_PLAYERS_LOST, OnDevicePlayersLost)
ON_MESSAGE(WM_RECORD_STATE_STOP, OnRecordStateStop)
END_MESSAGE_MAP()

CVideoManagerDlg::CVideoManagerDlg(CWnd* parent, const wchar_t* language)
    : TBaseDialog(IDD_VIDEOMANAGER_DLG, parent, L"", language) {
  m_fullScreen.m_pOwner = this;
  for (int i = 0; i < kSlotCount; ++i) m_slots[i] = new CPSManager(i, this);
}

CVideoManagerDlg::~CVideoManagerDlg() {
  // Taken by reference so that the array entry itself becomes null and not a copy of it.
  for (CPSManager*& slot : m_slots) {
    delete slot;
    slot = nullptr;
  }
  if (m_pToolbar && m_pToolbar->GetSafeHwnd() != nullptr) m_pToolbar->DestroyWindow();
  m_pToolbar.reset();
  if (g_pVideoManagerDlg == this) g_pVideoManagerDlg = nullptr;
  if (m_fullScreen.GetSafeHwnd() != nullptr) m_fullScreen.DestroyWindow();
}

BOOL CVideoManagerDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  CreatePaneWindows();
  SetTimer(kTourTimer, kTourPeriodMs, nullptr);
  // Set only once the panes have windows. Until then OnSize leaves the layout alone, also for
  // sizes that arrive while CreatePaneWindows pumps messages.
  m_bInitialised = 1;
  InitVideoWnds();
  return TRUE;
}

int CVideoManagerDlg::InitVideoWnds() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_slots[i] == nullptr) m_slots[i] = new CPSManager(i, this);
  }
  if (!m_pToolbar) {
    m_pToolbar = std::make_unique<CPreviewToolbar>(this);
    if (GetSafeHwnd() != nullptr && m_pToolbar->Create(IDD_PREVIEWTOOLBAR_DLG, this)) m_pToolbar->ShowWindow(SW_SHOW);
  }
  CreatePaneWindows();
  return 0;
}

// Can be called again: panes that have a window are skipped, and without a grid window only
// missing slots are made. Messages are pumped after each new pane, so other handlers may run in
// the middle of the loop; a negative pump result ends it with -100. A completed run makes slot 0's
// pane current.
int CVideoManagerDlg::CreatePaneWindows() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_slots[i] == nullptr) m_slots[i] = new CPSManager(i, this);
    CVideoDlg* pane = m_slots[i]->m_pPane;
    if (GetSafeHwnd() == nullptr || pane->GetSafeHwnd() != nullptr) continue;
    pane->Create(IDD_VIDEO_DLG, this);
    pane->m_nIndex = i;
    pane->ShowWindow(SW_HIDE);
    if (PumpMessages() < 0) return -100;
  }
  g_pCurVideoDlg = m_slots[0]->m_pPane;
  PumpMessages();
  return 0;
}

CRect CVideoManagerDlg::PaneArea() {
  CRect client;
  GetClientRect(&client);
  client.bottom -= kToolbarHeight;
  return client;
}

// Shows the panes whose place is below n and hides the others. If the coordinate helper returns no
// rectangles for n, the panes, the selection and m_nShownCount stay as they are. Redrawing is off
// during the moves, so the area is repainted once at the end.
void CVideoManagerDlg::SetSplitScreen(int n) {
  m_bMaximised = 0;
  SetRedraw(FALSE);
  CVideoWndCoord coord;
  const CRect area = PaneArea();
  coord.m_rcSource = area;
  coord.m_nCount = n;
  coord.Calculate();
  const VideoRect* rects = coord.Rects(n);
  if (rects != nullptr) {
    for (int i = 0; i < kSlotCount; ++i) {
      CVideoDlg* pane = m_slots[i]->m_pPane;
      const auto place = static_cast<unsigned>(pane->m_nIndex);
      // With n = 9, places 0 to 8 are shown, and 9 is greater than 8 and hidden. The cast makes a
      // negative place a huge number, so it is hidden too.
      if (place > static_cast<unsigned>(n - 1)) {
        pane->m_bShown = 0;
        if (pane->GetSafeHwnd() != nullptr) pane->ShowWindow(SW_HIDE);
        continue;
      }
      if (n == 64) pane->SetRedraw(FALSE);
      pane->m_bShown = 1;
      if (pane->GetSafeHwnd() != nullptr) {
        pane->SetWndRect(rects[place]);
        pane->ShowWindow(SW_SHOW);
      }
      if (n == 64) pane->SetRedraw(TRUE);
    }
    if (n == 1) m_nCurIndex = 0;
    // Example: going from 16 panes to 9 with m_nCurIndex at 12 gives 12 > 8, so the selection
    // returns to the first pane and does not stay on a hidden one.
    if (n != 64 && static_cast<unsigned>(m_nCurIndex) > static_cast<unsigned>(n - 1)) m_nCurIndex = 0;
    m_slots[m_nCurIndex]->m_pPane->SelectPane();
    m_nShownCount = n;
  }
  m_nLayoutType = n;
  SetRedraw(TRUE);
  if (m_pToolbar && m_pToolbar->GetSafeHwnd() != nullptr) {
    CRect client;
    GetClientRect(&client);
    m_pToolbar->MoveWindow(0, client.Height() - kToolbarHeight, client.Width(), kToolbarHeight, TRUE);
  }
  InvalidateRect(&area, TRUE);
}

void CVideoManagerDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  // A resize lays the grid out again, which also ends an enlarged view because SetSplitScreen
  // clears m_bMaximised. The MoveWindow in SetFullScreen resizes the panes by this route.
  if (m_bInitialised != 0) SetSplitScreen(m_nLayoutType);
}

// Called by a pane for the messages it pre-translates, before they are dispatched to it. A press
// only selects; a double click switches between the grid and one enlarged pane.
void CVideoManagerDlg::OnPaneMessage(MSG* msg, int place) {
  if (msg == nullptr || place < 0 || place >= kSlotCount) return;
  if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN) {
    m_nCurIndex = place;
    m_slots[place]->m_pPane->SelectPane();
    if (g_presetRefresher != nullptr) g_presetRefresher();
    return;
  }
  if (msg->message != WM_LBUTTONDBLCLK) return;
  if (m_bMaximised != 0) {
    SetSplitScreen(m_nLayoutType);
    for (int i = 0; i < m_nShownCount && i < kSlotCount; ++i) m_slots[i]->m_pPane->Invalidate(TRUE);
    m_slots[m_nCurIndex]->m_pPane->SelectPane();
    // OnRefreshTimer redraws the playing panes once this deadline has passed. The deadline only
    // moves forward, so a second restore shortly after the first postpones the redraw.
    const ULONGLONG deadline = GetTickCount64() + kRefreshPeriodMs;
    if (m_nRefreshDeadline < deadline) m_nRefreshDeadline = deadline;
    SetTimer(kRefreshTimer, kRefreshPeriodMs, nullptr);
    m_bMaximised = 0;
    return;
  }
  m_bMaximised = 1;
  m_nCurIndex = place;
  for (CPSManager* slot : m_slots) slot->m_pPane->ShowWindow(SW_HIDE);
  const CRect area = PaneArea();
  CVideoDlg* pane = m_slots[place]->m_pPane;
  // This overwrites the pane's Placement with the whole area; its grid cell comes back with the
  // next SetSplitScreen.
  pane->SetWndRect({area.left, area.top, area.Width(), area.Height()});
  pane->ShowWindow(SW_SHOW);
  pane->Invalidate(TRUE);
  pane->SelectPane();
}

void CVideoManagerDlg::OnRefreshTimer() {
  if (m_nRefreshDeadline == 0) {
    KillTimer(kRefreshTimer);
    return;
  }
  // A tick that comes too early leaves the timer running, and the next one checks again.
  if (GetTickCount64() < m_nRefreshDeadline) return;
  KillTimer(kRefreshTimer);
  m_nRefreshDeadline = 0;
  for (int i = 0; i < kSlotCount && i < m_nShownCount; ++i) {
    CPlayBase* player = m_slots[i]->m_pPane->Player();
    if (player != nullptr && player->PlayState() != 0) player->RefreshSurface();
  }
}

void CVideoManagerDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kRefreshTimer: OnRefreshTimer(); break;
    case kSaveTimer:
      // Windows timers repeat, so killing it here makes each ArmSave lead to a single save.
      KillTimer(kSaveTimer);
      SaveScreenSave();
      break;
    case kTourTimer:
      for (int i = 0; i < kSlotCount; ++i) {
        // A slot with one entry has nothing to change to. PlayVideoOnPane leaves exactly one
        // entry, so a pane started there stays on its camera.
        if (m_slots[i]->m_tours.size() >= 2) TourStep(i);
      }
      break;
    default: break;
  }
}

// Takes a screen point and returns the place of the shown pane under it, or -1. The right and
// bottom bounds are exclusive, so neighbours never both match: a pane at x = 0 with width 400
// covers 0 to 399, and 400 belongs to the next one.
int CVideoManagerDlg::GetWndIndexFromPoint(POINT screen) {
  if (GetSafeHwnd() == nullptr) return -1;
  ScreenToClient(&screen);
  for (int i = 0; i < m_nShownCount && i < kSlotCount; ++i) {
    const VideoRect& r = m_slots[i]->m_pPane->Placement();
    if (screen.x >= r.x && screen.x < r.x + r.width && screen.y >= r.y && screen.y < r.y + r.height) return i;
  }
  return -1;
}

// Example with from = 2 and to = 5: pane a takes the rectangle and m_nIndex of place 5, b takes
// those of place 2, and the slot pointers then change places so that m_slots[5] holds a. The
// m_tours lists travel with the slot objects. If one of these steps were left out, the next layout
// or hit test would pick the wrong pane. The selection follows the dragged pane to its new place.
void CVideoManagerDlg::SwapPanes(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= kSlotCount || to >= kSlotCount) return;
  ArmSave();
  CVideoDlg* a = m_slots[from]->m_pPane;
  CVideoDlg* b = m_slots[to]->m_pPane;
  const VideoRect rectA = a->Placement();
  const VideoRect rectB = b->Placement();
  a->SetWndRect(rectB);
  b->SetWndRect(rectA);
  a->m_nIndex = to;
  b->m_nIndex = from;
  std::swap(m_slots[from], m_slots[to]);
  m_slots[from]->m_nSlot = from;
  m_slots[to]->m_nSlot = to;
  m_nCurIndex = to;
  a->SelectPane();
  b->Invalidate(TRUE);
}

void CVideoManagerDlg::SetFullScreen(bool on) {
  // Asking for the state the grid is already in does nothing, so the window is not given a new
  // parent twice.
  if ((m_bFullScreen != 0) == on) return;
  m_bFullScreen = on ? 1 : 0;
  CRect target;
  if (on) {
    target = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (m_fullScreen.ShowFullScreen() != 0) SetParent(&m_fullScreen);
  } else {
    target = m_rcNormal;
    if (g_pMainDlg != nullptr) SetParent(g_pMainDlg->GetWnd());
    if (m_fullScreen.GetSafeHwnd() != nullptr) {
      m_fullScreen.ShowWindow(SW_HIDE);
      m_fullScreen.Invalidate(TRUE);
    }
    ShowWindow(SW_RESTORE);
  }
  // Comes after SetParent because a child window's position is relative to its parent.
  MoveWindow(target.left, target.top, target.Width(), target.Height(), TRUE);
  if (CWnd* parent = GetParent()) {
    parent->InvalidateRect(&target, TRUE);
    parent->UpdateWindow();
  }
  ShowWindow(SW_SHOW);
}

int CVideoManagerDlg::OnEscapeKey() {
  if (m_bFullScreen != 0) SetFullScreen(false);
  return 0;
}

// An explicit stream is returned as it is; -1 asks for a choice. With 16 panes shown the answer is
// 1 whatever the setting, since 16 > 9; with 9 or fewer, PlayMainStream decides between 0 and 1.
int CVideoManagerDlg::ChooseStream(int stream) const {
  if (stream != -1) return stream;
  if (m_nShownCount > kMaxShownForMain) return 1;
  return GetSystemSettings().PlayMainStream != 0 ? 0 : 1;
}

// Only a playing pane counts: one that still holds the device id but is in state 0 is not found.
// The lowest slot wins when several play the device.
int CVideoManagerDlg::SlotOfDevice(int64_t deviceId) const {
  for (int i = 0; i < kSlotCount; ++i) {
    CPlayBase* player = m_slots[i]->m_pPane->Player();
    if (player != nullptr && player->PlayState() != 0 && player->m_nDeviceId.load() == deviceId) return i;
  }
  return -1;
}

// Each call starts the delay afresh, so a burst of changes is saved once, kSaveDelayMs after the
// last of them.
void CVideoManagerDlg::ArmSave() {
  if (GetSafeHwnd() == nullptr) return;
  KillTimer(kSaveTimer);
  SetTimer(kSaveTimer, kSaveDelayMs, nullptr);
}

// Returns 0 on success, -1 without the preview right, -2 when there is no usable current pane or
// player, and -10 when the player does not start.
int CVideoManagerDlg::PlayVideoInCurWnd(int64_t deviceId, const CString& name) {
  if (!AppServices().HasRight("video", "playvideo")) {
    VideoMessage(GetSafeHwnd(), "VIDEOMSG_NO_RIGHT_PREVIEW", L"没有设备预览权限");
    return -1;
  }
  if (static_cast<unsigned>(m_nCurIndex) > 63) return -2;
  ArmSave();
  CPlayBase* current = m_slots[m_nCurIndex]->m_pPane->Player();
  if (current == nullptr) return -2;
  current->CloseStream();
  if (!PlayMoreEnabled()) {
    for (CPSManager* slot : m_slots) {
      CPlayBase* player = slot->m_pPane->Player();
      if (player != nullptr && player->PlayState() != 0 && player->m_nDeviceId.load() == deviceId) player->StopVideo();
    }
  }
  const int stream = ChooseStream(-1);
  return current->PlayVideo(deviceId, name, stream) != 0 ? 0 : -10;
}

int CVideoManagerDlg::PlayVideoInWnd(int index, int64_t deviceId, const CString& name, int stream) {
  if (!AppServices().HasRight("video", "playvideo")) {
    VideoMessage(GetSafeHwnd(), "VIDEOMSG_NO_RIGHT_PREVIEW", L"没有设备预览权限");
    return -1;
  }
  if (index < 0 || index >= kSlotCount) return -2;
  return PlayVideoOnPane(m_slots[index]->m_pPane, deviceId, name, stream);
}

// The slot is searched by pane pointer, and a pane outside this grid gives -1. Another pane
// playing the device is stopped before this one starts. The old m_tours list is replaced by a
// single endless entry, which ends a tour that was running in the slot.
int CVideoManagerDlg::PlayVideoOnPane(CVideoDlg* pane, int64_t deviceId, const CString& name, int stream) {
  int index = -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (m_slots[i]->m_pPane == pane) index = i;
  }
  if (index < 0 || pane->Player() == nullptr) return -1;
  if (!PlayMoreEnabled()) {
    const int other = SlotOfDevice(deviceId);
    if (other >= 0) m_slots[other]->m_pPane->Player()->StopVideo();
  }
  pane->Player()->StopVideo();
  CPSManager* slot = m_slots[index];
  slot->m_bPlayed = 0;
  slot->m_nTourIndex = 0;
  slot->m_tours.clear();
  const int chosen = ChooseStream(stream);
  slot->m_tours.push_back({deviceId, CString(), kEndlessDwell, 1, NowSeconds()});
  pane->Player()->PlayVideo(deviceId, name, chosen);
  m_nCurIndex = index;
  pane->SelectPane();
  return 0;
}

bool CVideoManagerDlg::AskStopRecording() {
  return VideoMessage(GetSafeHwnd(), "VIEOMNGDLG_TIP_RECORDWHILE_STOPVIDEO",
                      L"正在录像中，关闭将停止录像，确定继续吗?", MB_YESNO) == IDYES;
}

// An index of -1 means the current pane. If that pane is not in this grid, index stays -1, which
// as unsigned exceeds 63, and the call returns 0 with nothing stopped. A return of -1 means the
// user chose to keep recording. Clearing m_tours keeps the tour timer from starting the pane
// again.
int CVideoManagerDlg::StopVideoWnd(int index) {
  if (index == -1) {
    for (int i = 0; i < kSlotCount; ++i) {
      if (m_slots[i]->m_pPane == g_pCurVideoDlg) index = i;
    }
  }
  if (static_cast<unsigned>(index) > 63) return 0;
  CPlayBase* player = m_slots[index]->m_pPane->Player();
  if (player == nullptr) return 0;
  if (player->m_bRecording.load() != 0 && !AskStopRecording()) return -1;
  ArmSave();
  m_slots[index]->m_tours.clear();
  player->StopVideo();
  return 0;
}

// The question is asked once however many panes record: the first yes covers them all. A no leaves
// everything running, because nothing has been stopped by then.
void CVideoManagerDlg::StopAllVideo() {
  for (CPSManager* slot : m_slots) {
    CPlayBase* player = slot->m_pPane->Player();
    if (player != nullptr && player->m_bRecording.load() != 0) {
      if (!AskStopRecording()) return;
      break;
    }
  }
  ArmSave();
  for (CPSManager* slot : m_slots) {
    slot->m_tours.clear();
    if (CPlayBase* player = slot->m_pPane->Player()) player->CloseStream();
  }
  for (CPSManager* slot : m_slots) {
    slot->m_tours.clear();
    if (CPlayBase* player = slot->m_pPane->Player()) player->StopVideo();
  }
}

// The handle just stopped is remembered to tell a plain stop from a change of device. Talking on
// login 5 with a pane on login 5 current, a press only stops; with a pane on login 8 current, it
// stops 5 and starts 8.
void CVideoManagerDlg::ToggleTalk() {
  const VideoSdk& sdk = GetVideoSdk();
  const LONGLONG stopped = m_lTalkHandle;
  if (m_lTalkHandle != 0) {
    sdk.StopVoiceCom(m_lTalkHandle);
    m_lTalkHandle = 0;
  }
  if (g_pCurVideoDlg == nullptr) return;
  CPlayBase* player = g_pCurVideoDlg->Player();
  if (player != nullptr) {
    const LONGLONG login = player->m_lLoginHandle.load();
    if (login != 0 && login != stopped) {
      m_lTalkHandle = login;
      sdk.StartVoiceCom(login, 0, 0, 0, 0);
    }
  }
  UpdateAudioButtons(g_pCurVideoDlg);
}

void CVideoManagerDlg::UpdateAudioButtons(CVideoDlg* pane) {
  if (!m_pToolbar || pane == nullptr || pane->Player() == nullptr) return;
  CPlayBase* player = pane->Player();
  const bool talking = GetVideoSdk().IsAudioTalkOn(player->m_lLoginHandle.load()) == 1;
  m_pToolbar->ShowAudioState(player->m_bSoundOn != 0, talking);
}

// Code 6 takes the reported handle as the grid's talk and stops a different one still held. Codes
// 35 to 37 are refusals, each with its own text; other codes only refresh the buttons.
LRESULT CVideoManagerDlg::OnTalkState(WPARAM wParam, LPARAM lParam) {
  const auto handle = static_cast<LONGLONG>(wParam);
  const auto code = static_cast<int>(lParam);
  const VideoSdk& sdk = GetVideoSdk();
  const char* key = nullptr;
  const wchar_t* text = nullptr;
  switch (code) {
    case 6:
      if (m_lTalkHandle != 0 && m_lTalkHandle != handle) sdk.StopVoiceCom(m_lTalkHandle);
      m_lTalkHandle = handle;
      break;
    case 35: key = "EVENT_STARTAUDIO_ISBUSY"; text = L"对讲失败，此设备正在对讲中。"; break;
    case 36: key = "EVENT_STARTAUDIO_PARAMERROR"; text = L"对讲失败，参数错误。"; break;
    case 37: key = "EVENT_STARTAUDIO_AUDIODDISABLED"; text = L"对讲失败，设备未启用音频。"; break;
    default: break;
  }
  if (key != nullptr) {
    if (m_pToolbar) m_pToolbar->SetTalkImage(false);
    sdk.StopVoiceCom(handle);
    if (m_lTalkHandle != 0 && m_lTalkHandle != handle) sdk.StopVoiceCom(m_lTalkHandle);
    // A refused talk leaves no talk behind: the next press starts talk again.
    m_lTalkHandle = 0;
  }
  UpdateAudioButtons(g_pCurVideoDlg);
  // The box waits for the user while messages go on being handled, so the handle and the buttons
  // are settled before it opens.
  if (key != nullptr) VideoMessage(GetSafeHwnd(), key, text);
  return 0;
}

void CVideoManagerDlg::SelectSlot(int index) {
  if (index < 0 || index >= kSlotCount) return;
  m_nCurIndex = index;
  m_slots[index]->m_pPane->SelectPane();
}

void CVideoManagerDlg::StopDevicePane(int64_t deviceId) {
  const int index = SlotOfDevice(deviceId);
  if (index < 0) return;
  ArmSave();
  m_slots[index]->m_tours.clear();
  m_slots[index]->m_pPane->Player()->StopVideo();
}

void CVideoManagerDlg::RestartDevicePlayers(int64_t deviceId) {
  // Without a registry the login is 0, which skips the same-login test below, so the pane is
  // played again.
  const LONGLONG login = DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(deviceId) : 0;
  for (CPSManager* slot : m_slots) {
    CPlayBase* player = slot->m_pPane->Player();
    if (player == nullptr || player->m_nDeviceId.load() != deviceId) continue;
    // A pane that subscribed on this very login (its own play logged the device in) needs nothing.
    if (login != 0 && player->m_lLoginHandle.load() == login && player->PlayState() >= 2) return;
    const CString name = player->CameraName();
    player->PlayVideo(deviceId, name, player->m_nStreamType);
    return;
  }
}

LRESULT CVideoManagerDlg::OnRestartDevicePlayers(WPARAM wParam, LPARAM) {
  RestartDevicePlayers(static_cast<int64_t>(wParam));
  return 0;
}

// Goes through all slots, since several panes can hold the same device when PlayMoreEnabled is
// true.
LRESULT CVideoManagerDlg::OnDevicePlayersLost(WPARAM wParam, LPARAM) {
  const auto deviceId = static_cast<int64_t>(wParam);
  for (CPSManager* slot : m_slots) {
    CPlayBase* player = slot->m_pPane->Player();
    if (player != nullptr && player->m_nDeviceId.load() == deviceId) player->MarkCameraLost();
  }
  return 0;
}

LRESULT CVideoManagerDlg::OnRecordStateStop(WPARAM wParam, LPARAM) {
  CVideoDlg* pane = g_pCurVideoDlg;
  CPlayBase* player = pane != nullptr ? pane->Player() : nullptr;
  if (player != nullptr && player->m_lLoginHandle.load() == static_cast<LONGLONG>(wParam) &&
      player->m_bRecording.load() != 0) {
    player->StopRecord();
  }
  return 0;
}

LRESULT CVideoManagerDlg::OnLoadScreenSave(WPARAM, LPARAM) {
  LoadScreenSave();
  return 0;
}

BOOL CVideoManagerDlg::PreTranslateMessage(MSG* msg) {
  // Escape leaves full screen from wherever the focus is in the grid; neither key closes the page.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) OnEscapeKey();
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  if (IsPressingSpace(msg)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

LRESULT CVideoManagerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return TBaseDialog::WindowProc(message, wParam, lParam);
}

BOOL CVideoManagerDlg::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  return TRUE;
}

void CVideoManagerDlg::OnDestroy() {
  // Saving comes first: StopAllVideo empties the m_tours lists and stops the players, so a later
  // save would find that state gone.
  SaveScreenSave();
  StopAllVideo();
  KillTimer(kTourTimer);
  TBaseDialog::OnDestroy();
}

int64_t CVideoManagerDlg::NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

// The file is looked for at each play request, so adding or removing it takes effect without a
// restart. Its content does not matter.
bool CVideoManagerDlg::PlayMoreEnabled() { return PathFileExistsW(L"d:\\playmore.txt") != FALSE; }

// The name is joined on without a separator, so ProgramDir() has to end in a backslash for the
// file to land inside that folder.
CString CVideoManagerDlg::ScreenSavePath() { return AppServices().ProgramDir() + L"ScreenSave.xml"; }
