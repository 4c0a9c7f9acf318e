/*
 * Runs one playback window: it collects a device's recordings of one day, plays them back to back
 * through the camera SDK and draws its own frame and title. PlayDay fills in the day and title and
 * starts the worker; Thread finds the files, publishes the player key and stays in PlayLoop until
 * the files run out or it is stopped. The worker reports by posted messages, while the UI steers
 * it through the seek, speed and step fields. ClosePlayer has to end the worker before it deletes
 * the stream. A second path asks the camera itself for its records, page by page.
 */
#include "client/video/PlayBackDlg.h"

#include <json/json.h>

#include <vector>

#include "core/AppMessages.h"
#include "core/FileNameUtil.h"
#include "core/PathUtil.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "BaseClass/controls/VideoRecordTimeCtrl.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AppServices.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/PlaybackCalendar.h"
#include "client/video/PlaybackToolbar.h"
#include "client/video/RecordSearchForm.h"
#include "platform/win/codepage.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/PlayerStreams.h"
#include "platform/ui/dc.h"
#include "platform/kits/BCMenu.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "platform/win/file.h"
#include "resources/resource.h"

namespace {

// Must match the frame drawn in OnPaint: 1 black pixel, 1 white pixel and the 16-pixel strip make
// 18. RedrawTitle and the band copying both rely on it.
constexpr int kTitleStripHeight = 18;
constexpr UINT kFileEndMessage = WM_USER + 13;  // the player tells the picture area; nothing handles it
// Passed to Wait in every playing pass, so it sets how soon PlayLoop notices a seek and how often
// the time bar moves.
constexpr int kPassMs = 100;
constexpr COLORREF kSelectedTitle = RGB(53, 68, 225);
constexpr COLORREF kTitleColor = RGB(112, 112, 112);
constexpr int kRecordSearchCommand = 1021;

}  // namespace

IMPLEMENT_DYNAMIC(CPlayBackDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CPlayBackDlg, CDialogEx)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONUP()
  ON_WM_CTLCOLOR()
  ON_COMMAND(ID_PLAYBACK_MENU_STOP, OnMenuStop)
  ON_COMMAND(ID_PLAYBACK_MENU_STOPALL, OnMenuStopAll)
  ON_COMMAND(ID_PLAYBACK_MENU_CAPIMG, OnCapture)
  ON_MESSAGE(WM_TIMEBAR_PICK, OnTimeBarPick)
  ON_MESSAGE(WM_PLAYBACK_ENDED, OnPlaybackEnded)
  ON_MESSAGE(WM_PLAYBACK_READY, OnPlaybackReady)
  ON_MESSAGE(WM_PLAYBACK_NOT_FOUND, OnPlaybackNotFound)
  ON_MESSAGE(WM_PLAYBACK_NO_FILE, OnPlaybackNoFile)
  ON_MESSAGE(WM_PLAYBACK_STATE, OnPlaybackState)
  ON_MESSAGE(WM_PLAYBACK_SNAPSHOT, OnSnapshotWritten)
  ON_MESSAGE(WM_RECORD_SEARCH_REPLY, OnRecordSearchReply)
END_MESSAGE_MAP()

CPlayBackDlg::CPlayBackDlg(const wchar_t* lang) : CDialogEx(IDD_PLAYBACK_DLG, nullptr), CLang(lang, this) {
  // OnCtlColor hands this brush to Windows for painting the children, so it has to live as long as
  // the window.
  m_brBlack.CreateSolidBrush(RGB(0, 0, 0));
}

CPlayBackDlg::~CPlayBackDlg() {
  // OnDestroy has normally closed the player by now. For an object destroyed without it,
  // ClosePlayer still works, because its calls on this window and the picture area check for a
  // handle first.
  if (HasPlayer() || IsRunning()) ClosePlayer();
  Kill(-1);
}

void CPlayBackDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, IDC_PLAYBACK_PICTURE, m_picture);
}

BOOL CPlayBackDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_picture.SetBkColor(RGB(0, 0, 0));
  return TRUE;
}

void CPlayBackDlg::SetChannel(int index, CVideoRecordTimeCtrl* timeBar, CPlayBackMngDlg* page) {
  // The index is both this window's channel on the time bar and its number on the page. While it
  // is negative, or the bar is null, AddTimeBarSegment and ClosePlayer leave the bar alone.
  m_nIndex = index;
  m_pTimeBar = timeBar;
  m_pPage = page;
}

// ---- Entry -----------------------------------------------------------------------------------------------

int CPlayBackDlg::SearchDeviceRecord(CPlayBackMngDlg* page, int64_t deviceId, const CString& name) {
  // Stopping comes first because PlayDay refuses to start while the worker runs. The previous
  // playback is therefore gone even when the user then cancels the dialog and -1 is returned.
  StopPlayback();
  m_pPage = page;
  m_nDeviceId = deviceId;
  CPlaybackToolbar* toolbar = m_pPage != nullptr ? m_pPage->Toolbar() : nullptr;
  // The toolbar's switch chooses the source: on, the camera is asked over its login; off, or
  // without a toolbar, the day's local recording files are played.
  if (toolbar != nullptr && toolbar->GetSafeHwnd() != nullptr && toolbar->IsDeviceSearchOn()) {
    CString day;
    std::string mediaType;
    if (!AskRecordSearch(day, mediaType)) return -1;
    return StartRecordSearch(deviceId, day, mediaType);
  }
  COleDateTime day;
  if (!AskDay(deviceId, day)) return -1;
  return PlayDay(deviceId, name, day);
}

int CPlayBackDlg::PlayDay(int64_t deviceId, const CString& name, const COleDateTime& day) {
  // The worker reads m_dtPlayDate and m_strDeviceName's companions without a lock, so nothing here
  // may change while it is running.
  if (IsRunning()) return -1;
  m_nDeviceId = deviceId;
  m_strDeviceName = name;
  SetSelected(true);
  // Set before Start, since the worker moves the state on to kScanning by itself and a later write
  // here could overwrite that.
  m_nPlayState = kStarting;
  UpdateToolbar();
  // The worker reads the day and the title first thing.
  m_dtPlayDate = day;
  // A device named Gate on 5 March 2024 gives "Gate/2024-03-05".
  m_strTitle.Format(L"%s/%04d-%02d-%02d", name.GetString(), day.GetYear(), day.GetMonth(), day.GetDay());
  RedrawTitle();
  return Start(64000) == 0 ? 0 : -1;
}

bool CPlayBackDlg::AskDay(int64_t deviceId, COleDateTime& day) {
  CPlaybackCalendar calendar(GetLanguage());
  calendar.m_nDeviceId = deviceId;
  // On cancel the caller's day stays untouched and nothing is started.
  if (calendar.DoModal() != IDOK) return false;
  day = calendar.SelectedDay();
  return true;
}

// The snapshot viewer of the live panes shows the picture.
void CPlayBackDlg::ShowSnapshot(const CString& path) { ShowPictureFile(path); }

bool CPlayBackDlg::AskRecordSearch(CString& day, std::string& mediaType) {
  return RunRecordSearchForm(this, GetLanguage(), day, mediaType);
}

// ---- Selection, toolbar, time bar --------------------------------------------------------------------------

void CPlayBackDlg::SetSelected(bool on) {
  m_bSelected = on;
  UpdateToolbar();
  RedrawTitle();
}

int CPlayBackDlg::UpdateToolbar() {
  CPlaybackToolbar* toolbar = m_pPage != nullptr ? m_pPage->Toolbar() : nullptr;
  if (toolbar == nullptr || toolbar->GetSafeHwnd() == nullptr) return -1;
  // The page's windows share one toolbar, so a window that is not selected must not change it;
  // that still counts as success, while -1 means there is no toolbar.
  if (!m_bSelected) return 0;
  // In a state that is neither idle nor playing, the play buttons keep what they last showed.
  if (m_nPlayState == kIdle) toolbar->EnablePlayButtons(false);
  if (m_nPlayState == kPlaying) toolbar->EnablePlayButtons(true);
  toolbar->UpdateSpeedText();
  return 0;
}

void CPlayBackDlg::AddTimeBarSegment(const PlaybackSegment& segment) {
  // Called on the worker thread for each segment, before playing begins.
  if (m_pTimeBar == nullptr || m_nIndex < 0) return;
  const int y = m_dtPlayDate.GetYear(), mo = m_dtPlayDate.GetMonth(), d = m_dtPlayDate.GetDay();
  // Segments count seconds from midnight: 3725 becomes hour 1, minute 62 % 60 = 2, second 5.
  const _rectime_t start{y, mo, d, segment.start / 3600, segment.start / 60 % 60, segment.start % 60, 0};
  const _rectime_t end{y, mo, d, segment.end / 3600, segment.end / 60 % 60, segment.end % 60, 0};
  m_pTimeBar->AddSegment(m_nIndex, start, end);
}

void CPlayBackDlg::StopPlayback() {
  // Also a window still collecting its files stops (nothing plays after this returns), and an idle window's
  // channel is cleared.
  ClosePlayer();
  CPlaybackToolbar* toolbar = m_pPage != nullptr ? m_pPage->Toolbar() : nullptr;
  if (toolbar != nullptr && toolbar->GetSafeHwnd() != nullptr) {
    toolbar->EnablePlayButtons(false);
    toolbar->UpdateSpeedText();
  }
}

void CPlayBackDlg::ClosePlayer() {
  // The worker ends within one pass; only then are the file and the player closed.
  Kill(-1);
  // The exchange takes the key exactly once, so a repeated call does not stop or delete the stream
  // twice, and toolbar commands from here on find no player.
  if (void* key = m_pPlayerKey.exchange(nullptr)) {
    IP_TPS_StopPlayLocFile(key);
    IP_TPS_DeleteStream(key);
  }
  m_nSpeedLevel = 0;
  m_nPlayState = kIdle;
  // A pick that the ended worker never consumed would otherwise make the next playback jump as
  // soon as it starts.
  m_bSeekRequested = 0;
  UpdateToolbar();
  if (m_pTimeBar != nullptr && m_nIndex >= 0) {
    m_pTimeBar->SetActive(m_nIndex, FALSE);
    m_pTimeBar->ClearSegments(m_nIndex);
    RedrawTimeBar();
  }
  SetTip(CString());
  // The state is idle by now, so a full repaint also replaces the recording's title.
  if (GetSafeHwnd() != nullptr) Invalidate();
}

void CPlayBackDlg::RedrawTimeBar() {
  if (m_pTimeBar != nullptr && m_pTimeBar->GetSafeHwnd() != nullptr) m_pTimeBar->Invalidate(FALSE);
}

void CPlayBackDlg::SetTip(const CString& text) {
  if (m_picture.GetSafeHwnd() == nullptr) return;
  m_picture.SetText(text);
  m_picture.Invalidate();
}

void CPlayBackDlg::RedrawTitle() {
  if (GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  client.bottom = client.top + kTitleStripHeight;
  InvalidateRect(&client, FALSE);
}

void CPlayBackDlg::Post(UINT message) {
  const HWND window = GetSafeHwnd();
  // Posting does not wait for the UI thread. A sent message would deadlock when ClosePlayer, on
  // that thread, is waiting for this worker to end.
  if (window != nullptr) ::PostMessage(window, message, 0, 0);
}

// ---- Worker ------------------------------------------------------------------------------------------------

int CPlayBackDlg::Thread() {
  const COleDateTime day = m_dtPlayDate;
  const bool valid = day.GetStatus() == COleDateTime::valid;
  // An invalid date is passed on as -1 for year, month and day.
  const int year = valid ? day.GetYear() : -1, month = valid ? day.GetMonth() : -1, date = valid ? day.GetDay() : -1;
  _DEVICE_INFO device;
  _RECORD_PROJECT plan;
  if (!FindDevice(m_nDeviceId, device)) {
    Post(WM_PLAYBACK_NOT_FOUND);
    return 0;
  }
  // A camera in no recording plan has no recordings on any day: that is no failure.
  if (!FindPlan(device.RecProjId, plan)) {
    Post(WM_PLAYBACK_NO_FILE);
    return 0;
  }
  m_nPlayState = kScanning;
  Post(WM_PLAYBACK_STATE);
  // Handed to the scan and the building of the day so that both can give up early; ClosePlayer
  // waits for the worker on the UI thread.
  const auto stop = [this] { return !Running(); };
  std::map<CString, CString> files;
  if (!ScanRecordDay(PlanDeviceFolders(plan, RecordDeviceFolderName(device)), year, month, date, files, stop))
    return 0;
  if (files.empty()) {
    Post(WM_PLAYBACK_NO_FILE);
    return 0;
  }
  const PlaybackDay playback = BuildPlaybackDay(files, stop);
  // A stop during the building may have left the day incomplete, so neither segments nor the
  // player key are published then.
  if (!Running()) return 0;
  for (const PlaybackSegment& segment : playback.segments) AddTimeBarSegment(segment);
  // The window's own address serves as the stream key. From this point toolbar commands, capture
  // and the player's status callback are let through.
  m_pPlayerKey = this;
  if (m_pTimeBar != nullptr) m_pTimeBar->SetActive(m_nIndex, TRUE);
  // Written before the message is posted, because OnPlaybackReady updates the toolbar from this
  // state. The post itself must precede PlayLoop, which returns only when playing is over.
  m_nPlayState = kPlaying;
  Post(WM_PLAYBACK_READY);
  PlayLoop(files, playback.starts);
  return 0;
}

void CPlayBackDlg::OpenFile(const CString& path) {
  void* key = this;
  const HWND picture = m_picture.GetSafeHwnd();
  // The player takes the path in the system code page: a file it cannot name is skipped (the play time then fails
  // and the loop goes on to the next file), never opened under another name.
  std::string narrow;
  if (!WideToAnsiExact(path, &narrow)) {
    Json::Value entry;
    entry["ac"] = "playback";
    entry["msg"] = "recording path outside the code page";
    entry["file"] = WideToUtf8(path.GetString());
    entry["func"] = "CPlayBackDlg::OpenFile";
    WRITE_LOG(entry, 1);
    return;
  }
  IP_TPS_PlayLocFile(key, picture, narrow.c_str(), 4);
  // Read again for each file, so a changed setting takes effect at the next file or seek.
  IP_TPS_SetFullFillStatus(key, GetSystemSettings().FullFill);
  IP_TPS_SetFileEndMsgWnd(key, picture, kFileEndMessage);
  // The window is passed as user data, which is how the static OnPlayerStatus finds its way back
  // to it.
  IP_TPS_SetStatusEventCallBack(key, &CPlayBackDlg::OnPlayerStatus, this);
}

void CPlayBackDlg::PlayLoop(const PlaybackFiles& files, const std::vector<PlaybackStart>& starts) {
  void* key = this;
  const COleDateTime day = m_dtPlayDate;
  // The starts hold iterators into this same map, so files must stay unchanged and alive for the
  // whole loop.
  auto current = files.begin();
  // Second of the day at which the current file begins; the player only reports time within the
  // file.
  int baseSecond = 0;
  bool next = true;
  // True while the playback mode and speed still have to be given to the newly opened file.
  bool reapply = false;
  while (Running() && current != files.end()) {
    // Taking the flag and clearing it in one step means a pick made while this one is handled
    // raises it again and is served on the next pass.
    if (m_bSeekRequested.exchange(0) != 0) {
      const int target = m_nPickedSecond.load();
      // When no file fits the picked second, the request is dropped and the current file plays on.
      if (const PlaybackStart* pick = PickPlaybackFile(starts, target)) {
        current = pick->file;
        baseSecond = pick->second;
        IP_TPS_StopPlayLocFile(key);
        OpenFile(current->second);
        if (const int offset = PlaybackSeekSeconds(target, pick->second); offset > 0) IP_TPS_SetPlayTime(key, offset);
        reapply = true;
        // The file is already open, so the branch below must not open it again from its beginning.
        next = false;
      }
      continue;
    }
    if (next) {
      int hh = 0, mm = 0, ss = 0;
      // A file name that reads as 13:20:05 gives 46800 + 1200 + 5 = 48005; a name that cannot be
      // parsed counts from midnight.
      baseSecond = ParseRecordFileName(current->first, hh, mm, ss) ? hh * 3600 + mm * 60 + ss : 0;
      next = false;
      OpenFile(current->second);
      reapply = true;
    }
    if (reapply) {
      IP_TPS_SetPlayBackMode(key, 1);
      // In step mode no speed is sent, since that would set the picture running again.
      if (m_bStepMode != 0) {
        reapply = false;
      } else if (const PlaybackSpeed* speed = FindPlaybackSpeed(m_nSpeedLevel)) {
        // A negative result leaves the flag set, so the same speed is tried again on the next pass
        // until the player accepts it.
        reapply = IP_TPS_ControlPlay(key, speed->command, speed->value) < 0;
      }
    }
    if (Wait(kPassMs, 10) == 0) break;
    LONG ms = 0;
    // A failing play time is the sign to move on, whether the file has ended or could not be
    // opened at all. After the last file, current reaches the end and the loop finishes.
    if (IP_TPS_GetPlayTime(key, &ms) != 0) {
      next = true;
      ++current;
      continue;
    }
    // With a base of 48005 and 61500 ms played, the second is 48066, shown as 13:21:06.
    const int second = baseSecond + ms / 1000;
    if (m_pTimeBar != nullptr) m_pTimeBar->SetTimePos(m_nIndex, second / 3600, second / 60 % 60, second % 60);
    (void)day;
  }
  // Reached on every way out of the loop. The stream itself is deleted later, by ClosePlayer on
  // the UI thread.
  IP_TPS_StopPlayLocFile(key);
  // Sent only when the files ran out; after a stop in mid-file the one who stopped does the
  // clearing up.
  if (current == files.end()) Post(WM_PLAYBACK_ENDED);
}

LONG CPlayBackDlg::OnPlayerStatus(void* key, LONG event, LONG, void* user) {
  auto* self = static_cast<CPlayBackDlg*>(user);
  // ClosePlayer clears the key, so an event that arrives after closing no longer matches and is
  // dropped. A snapshot event is posted on, so that the viewer opens on the UI thread.
  if (self == nullptr || key != self->m_pPlayerKey.load() || event != IPC_PLAYER_EVENT_SNAPSHOT_DONE) return 0;
  self->Post(WM_PLAYBACK_SNAPSHOT);
  return 0;
}

// ---- Messages of the worker ----------------------------------------------------------------------------------

LRESULT CPlayBackDlg::OnPlaybackEnded(WPARAM, LPARAM) {
  // If the user stopped the window while this message was still queued, the state is already idle
  // and there is nothing left to close.
  if (m_nPlayState != kPlaying) return 0;
  StopPlayback();
  return 0;
}

LRESULT CPlayBackDlg::OnPlaybackReady(WPARAM, LPARAM) {
  UpdateToolbar();
  // The worker posts this message after adding its last segment, so the merge sees the whole day.
  if (m_pTimeBar != nullptr) m_pTimeBar->MergeSegments(m_nIndex);
  RedrawTimeBar();
  SetTip(CString());
  return 0;
}

LRESULT CPlayBackDlg::OnPlaybackNotFound(WPARAM, LPARAM) {
  if (m_pTimeBar != nullptr) m_pTimeBar->ClearSegments(m_nIndex);
  SetTip(GetText("PLAYBACK_TIP_NOFILE", L"查找文件失败"));
  return 0;
}

LRESULT CPlayBackDlg::OnPlaybackNoFile(WPARAM, LPARAM) {
  if (m_pTimeBar != nullptr) m_pTimeBar->ClearSegments(m_nIndex);
  SetTip(GetText("PLAYBACK_TIP_NORECORD", L"当天没有录像"));
  return 0;
}

LRESULT CPlayBackDlg::OnPlaybackState(WPARAM, LPARAM) {
  UpdateToolbar();
  RedrawTitle();
  return 0;
}

LRESULT CPlayBackDlg::OnTimeBarPick(WPARAM, LPARAM) {
  if (m_pTimeBar == nullptr) return 0;
  const SYSTEMTIME& picked = m_pTimeBar->m_stPicked;
  // The second is stored before the flag is raised; in the other order PlayLoop could take the
  // request with the previous pick's time. A pick at 10:05:00 is stored as 36300.
  m_nPickedSecond = picked.wHour * 3600 + picked.wMinute * 60 + picked.wSecond;
  m_bSeekRequested = 1;
  m_pTimeBar->SetActive(m_nIndex, TRUE);
  RedrawTimeBar();
  return 0;
}

// ---- Toolbar commands --------------------------------------------------------------------------------------

void CPlayBackDlg::Play() {
  // Mode and level are reset as well as the player, because PlayLoop applies them to each file it
  // opens next.
  m_bStepMode = 0;
  m_nSpeedLevel = 0;
  if (void* key = m_pPlayerKey.load()) IP_TPS_ControlPlay(key, kPlaybackNormalCommand, 1);
}

void CPlayBackDlg::Step() {
  // PlayLoop reads this and sends no speed to a newly opened file. The speed level is kept until
  // Play, ChangeSpeed or ClosePlayer resets it.
  m_bStepMode = 1;
  if (void* key = m_pPlayerKey.load()) IP_TPS_ControlPlay(key, kPlaybackStepCommand, 1);
}

void CPlayBackDlg::ChangeSpeed(int direction) {
  int command = kPlaybackNormalCommand, value = 1;
  // The first press after stepping only returns to normal speed, whichever direction was asked.
  if (m_bStepMode != 0) {
    m_bStepMode = 0;
    m_nSpeedLevel = 0;
  } else {
    // At either end of the range a further press keeps the level. The speed table must have an
    // entry for every level between the two bounds, as the lookups below are dereferenced
    // directly.
    const int level = std::clamp(m_nSpeedLevel.load() + direction, kPlaybackSlowest, kPlaybackFastest);
    m_nSpeedLevel = level;
    command = FindPlaybackSpeed(level)->command;
    value = FindPlaybackSpeed(level)->value;
  }
  // Without a player the level is still remembered, so a change made while files are being
  // collected applies to the first one opened.
  if (void* key = m_pPlayerKey.load()) IP_TPS_ControlPlay(key, command, value);
}

void CPlayBackDlg::ToggleSound() {
  void* key = m_pPlayerKey.load();
  if (key == nullptr) return;
  if (m_bSoundOn != 0) {
    // Stopping sound takes no stream key, whereas starting it names this window's stream.
    IP_TPS_StopSound();
    m_bSoundOn = 0;
  } else {
    IP_TPS_PlaySound(key);
    m_bSoundOn = 1;
  }
}

// ---- Menu and snapshot -------------------------------------------------------------------------------------

void CPlayBackDlg::OnRButtonUp(UINT, CPoint point) {
  BCMenu menu;
  menu.CreatePopupMenu();
  // The commands are greyed unless a recording is playing, so they cannot be chosen while files
  // are still being collected.
  const UINT state = m_nPlayState == kPlaying ? MF_ENABLED : MF_GRAYED;
  menu.AppendMenu(MF_SEPARATOR, 0, L"");
  menu.AppendMenu(MF_STRING | state, ID_PLAYBACK_MENU_STOP, GetText("PLAYBACK_MENU_PLAYBACK", L"停止回放"));
  menu.AppendMenu(MF_STRING | state, ID_PLAYBACK_MENU_STOPALL, GetText("PLAYBACK_MENU_STOPALL", L"全停回放"));
  menu.AppendMenu(MF_SEPARATOR, 0, L"");
  menu.AppendMenu(MF_STRING | state, ID_PLAYBACK_MENU_CAPIMG, GetText("PLAYBACK_MENU_CAPIMG", L"抓图"));
  // The click comes in client coordinates, but TrackPopupMenu expects screen coordinates.
  ClientToScreen(&point);
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CPlayBackDlg::OnMenuStop() { StopPlayback(); }

void CPlayBackDlg::OnMenuStopAll() {
  // The page must supply windows 0 to 3. The call after the loop covers a window without a page;
  // otherwise it finds this one already closed.
  if (m_pPage != nullptr)
    for (int i = 0; i < 4; ++i) m_pPage->Window(i)->StopPlayback();
  StopPlayback();
}

void CPlayBackDlg::OnCapture() {
  void* key = m_pPlayerKey.load();
  if (key == nullptr) return;
  if (!AppServices().HasRight("video", "capimg")) {
    ::MessageBox(GetSafeHwnd(), GetText("VIDEOBAR_NO_CAPRIGHT", L"没有图像抓拍权限"), L"Telvane", MB_OK);
    return;
  }
  const CString root = GetSystemSettings().RecordPath;
  const int64_t freeMB = GetDiskFreeMB(FreeSpaceProbe(root));
  // -1 means the free space could not be read and gets its own message; below 10 MB no picture is
  // taken.
  if (freeMB == -1 || freeMB < 10) {
    ::MessageBox(GetSafeHwnd(),
                 freeMB == -1 ? GetText("STR_PLAYBASE_DISKERROR", L"获取磁盘空间失败")
                              : GetText("STR_PLAYBASE_DISKFULL", L"磁盘空间太小，无法启动录像"),
                 L"Telvane", MB_OK);
    return;
  }
  // The live panes' rule: the device name when it is a valid file name, else the device id text.
  CString name = m_strDeviceName;
  if (!IsValidFileName(name)) name.Format(L"%lld", static_cast<long long>(m_nDeviceId));
  const COleDateTime now = COleDateTime::GetCurrentTime();
  const CString folder = root + L"\\Capture\\" + name + L"\\" + now.Format(L"%Y-%m-%d");
  CreateMultiDir(folder.GetString());
  CString path = folder + L"\\" + now.Format(L"%Y%m%d_%H%M%S") + L".jpg";
  path.Replace(L"//", L"\\");
  path.Replace(L"\\\\", L"\\");
  std::string narrow;
  if (!WideToAnsiExact(path, &narrow)) {
    ::MessageBox(GetSafeHwnd(),
                 GetText("STR_PATH_NOT_IN_CODEPAGE", L"文件夹路径含有系统编码无法表示的字符，请换用其它文件夹"),
                 L"Telvane", MB_OK);
    return;
  }
  if (IP_TPS_CatchPicByFileName(key, narrow.c_str(), 1) != 0) {
    ::MessageBox(GetSafeHwnd(), GetText("STR_PLAYBASE_CAPIMGFAIL", L"抓图失败！"), L"Telvane", MB_OK);
    return;
  }
  // The player reports the finished picture by an event that is posted to this thread, so
  // OnSnapshotWritten runs only after this handler has returned and the path is set.
  m_strLastSnapshot = path;
}

LRESULT CPlayBackDlg::OnSnapshotWritten(WPARAM, LPARAM) {
  if (m_strLastSnapshot.IsEmpty() || !PathFileExistsW(m_strLastSnapshot.GetString())) return 0;
  ShowSnapshot(m_strLastSnapshot);
  return 0;
}

// ---- Record search -----------------------------------------------------------------------------------------

int CPlayBackDlg::StartRecordSearch(int64_t deviceId, const CString& day, const std::string& mediaType) {
  m_nRemoteDeviceId = deviceId;
  m_nLoginHandle = GetLoginHandle(deviceId);
  // A handle of 0 means the device is not logged in; the search ends before any of the earlier
  // search's counts are cleared.
  if (m_nLoginHandle.load() == 0) return -1;
  m_strSearchTemplate = BuildRecordSearchTemplate(day, mediaType);
  m_pagesAsked.clear();
  m_pagesAnswered.clear();
  m_nRecordsFound = 0;
  m_nPagelessAnswers = 0;
  SetTip(CString());
  for (int page = 0; page < kRecordSearchFirstPages; ++page) {
    // Noted as asked before sending, since OnRecordSearchReply ignores a page that is not in this
    // set.
    m_pagesAsked.insert(page);
    SendRecordSearch(m_nLoginHandle, RecordSearchRequest(m_strSearchTemplate, page));
  }
  m_nPageCounter = kRecordSearchFirstPages;
  return 0;
}

LRESULT CPlayBackDlg::OnRecordSearchReply(WPARAM, LPARAM lParam) {
  // The handler owns the buffer and frees it on every return path, so the sender must allocate it
  // with new char[] and not touch it after posting.
  std::unique_ptr<char[]> text(reinterpret_cast<char*>(lParam));
  const RecordSearchReply reply = ParseRecordSearchReply(text.get());
  if (reply.records < 0) return 0;
  if (reply.page >= 0) {
    // Only the first reply to a page this window asked counts: two windows on one camera share the replies.
    if (m_pagesAsked.count(reply.page) == 0 || !m_pagesAnswered.insert(reply.page).second) return 0;
  } else if (m_pagesAnswered.size() + static_cast<size_t>(m_nPagelessAnswers) >= m_pagesAsked.size()) {
    return 0;  // a camera that names no page: each reply answers one request still open, none beyond
  } else {
    ++m_nPagelessAnswers;
  }
  // An empty page asks for nothing more, which is how the search runs out. The tip appears only if
  // no earlier page brought a record.
  if (reply.records == 0) {
    if (m_nRecordsFound == 0) SetTip(GetText("PLAYBACK_SEARCH_NONE", L"没有找到新录像记录!"));
    return 0;
  }
  m_nRecordsFound += reply.records;
  if (m_nPageCounter >= kRecordSearchMaxPages) {
    Json::Value entry;
    entry["ac"] = "playback";
    entry["msg"] = "record search stopped at its page bound";
    entry["pages"] = m_nPageCounter;
    entry["func"] = "CPlayBackDlg::OnRecordSearchReply";
    WRITE_LOG(entry, 2);
    return 0;
  }
  // Each counted page with records asks for exactly one more, so the number of open requests does
  // not grow beyond the first batch.
  const int page = m_nPageCounter++;
  m_pagesAsked.insert(page);
  SendRecordSearch(m_nLoginHandle, RecordSearchRequest(m_strSearchTemplate, page));
  return 0;
}

// ---- World -------------------------------------------------------------------------------------------------

bool CPlayBackDlg::FindDevice(int64_t deviceId, _DEVICE_INFO& device) {
  if (g_pDataCache == nullptr) return false;
  CString id;
  id.Format(L"%lld", static_cast<long long>(deviceId));
  return g_pDataCache->getDeviceCopy(id, device);
}

bool CPlayBackDlg::FindPlan(int64_t planId, _RECORD_PROJECT& plan) {
  // A plan id of 0 means the device belongs to no plan, which Thread reports as no recordings.
  return g_pDataCache != nullptr && planId != 0 && g_pDataCache->getRecordProject(plan, planId);
}

LONGLONG CPlayBackDlg::GetLoginHandle(int64_t deviceId) {
  return DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(deviceId) : 0;
}

LONG CPlayBackDlg::SendRecordSearch(LONGLONG loginHandle, const std::string& request) {
  return IP_NET_DVR_SystemControl(loginHandle, kRecordSearchCommand, 0, request.c_str());
}

// ---- Window ------------------------------------------------------------------------------------------------

BOOL CPlayBackDlg::PreTranslateMessage(MSG* msg) {
  // The dialog's default handling would turn Escape and Enter into cancel and OK and close this
  // window, so both keys are swallowed.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

void CPlayBackDlg::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  const CRect picture = ChildRectOf(this, IDC_PLAYBACK_PICTURE);
  // A click on the title strip or frame only takes the focus; selecting needs a click within the
  // picture area.
  if (!picture.PtInRect(point)) return;
  if (m_pPage != nullptr) m_pPage->SelectWindow(m_nIndex);
  UpdateToolbar();
}

void CPlayBackDlg::OnLButtonDblClk(UINT, CPoint point) {
  SetFocus();
  const CRect picture = ChildRectOf(this, IDC_PLAYBACK_PICTURE);
  if (picture.PtInRect(point) && m_pPage != nullptr) m_pPage->ToggleMaximize(m_nIndex);
}

HBRUSH CPlayBackDlg::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetTextColor(kTipColor);
  dc->SetBkColor(RGB(0, 0, 0));
  return reinterpret_cast<HBRUSH>(m_brBlack.GetSafeHandle());
}

// Reporting the background as erased keeps Windows from filling the picture area over the video;
// OnPaint covers the rest.
BOOL CPlayBackDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CPlayBackDlg::OnPaint() {
  // Everything is drawn into a bitmap first and then copied, which avoids flicker.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(client, RGB(0, 0, 0));
  CRect frame = client;
  memory.Draw3dRect(frame, RGB(0, 0, 0), RGB(0, 0, 0));
  frame.DeflateRect(1, 1);
  memory.Draw3dRect(frame, RGB(255, 255, 255), RGB(255, 255, 255));
  frame.DeflateRect(1, 1);
  CRect strip(frame.left, frame.top, frame.right, frame.top + 16);
  memory.FillSolidRect(strip, m_bSelected ? kSelectedTitle : kTitleColor);
  CFont font;
  font.CreatePointFont(90, L"宋体");
  CFont* oldFont = memory.SelectObject(&font);
  memory.SetTextColor(RGB(255, 255, 255));
  memory.SetBkMode(TRANSPARENT);
  CRect textBox = strip;
  textBox.left += 2;
  const CString title = m_nPlayState > 1 ? m_strTitle : GetText("PLAYBACK_TITLE_WND", L"窗口");
  memory.DrawText(title, textBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  memory.SelectObject(oldFont);
  // Only the bands around the picture area: the player draws inside it.
  const CRect inner(client.left + 2, client.top + kTitleStripHeight, client.right - 2, client.bottom - 2);
  // For a 400 by 300 window the inner area is 2,18 to 398,298, so the copies are 400x18 on top,
  // 400x2 below and 2x280 at each side.
  dc.BitBlt(0, 0, client.Width(), inner.top, &memory, 0, 0, SRCCOPY);
  dc.BitBlt(0, inner.bottom, client.Width(), client.Height() - inner.bottom, &memory, 0, inner.bottom, SRCCOPY);
  dc.BitBlt(0, inner.top, inner.left, inner.Height(), &memory, 0, inner.top, SRCCOPY);
  dc.BitBlt(inner.right, inner.top, client.Width() - inner.right, inner.Height(), &memory, inner.right, inner.top,
            SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // before the locals are destroyed.
  memory.SelectObject(old);
}

void CPlayBackDlg::OnDestroy() {
  // Done before the base class call, while the picture area the player draws into still exists.
  if (HasPlayer() || IsRunning()) ClosePlayer();
  CDialogEx::OnDestroy();
}
