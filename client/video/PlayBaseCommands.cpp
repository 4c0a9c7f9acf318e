// The operator's commands on a video window: snapshots, local recording, the recording folder, sound, digital
// zoom, stop, stream and layout switches, talk, remote configuration, and the context menu that offers them.
#include "core/FileNameUtil.h"
#include "core/Globals.h"
#include "core/PathUtil.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "client/SystemSettings.h"
#include "client/SearchDeviceInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AppServices.h"
#include "client/RightsCatalogue.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoSdk.h"
#include "client/video/VideoText.h"
#include "platform/kits/BCMenu.h"
#include "platform/ui/menu.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/time.h"

namespace {

// Thresholds for EnoughSpace, in megabytes. The test there is "less than", so a snapshot goes
// ahead with exactly 10 MB free and is refused at 9.
constexpr int64_t kSnapshotFreeMB = 10;
constexpr int64_t kRecordFreeMB = 500;
constexpr int kRemoteConfigPort = 8091;

// Each id must stay distinct, because OnCommand runs the same id through both the layout loop and
// the switch. The layout ids have gaps (951 is not used, 49 and 64 panes sit at 855 and 856), so
// the pane count comes from kLayouts and cannot be computed from the id.
enum : UINT {
  kCmd1V = 943, kCmd4V = 944, kCmd6V = 945, kCmd8V = 946, kCmd9V = 947, kCmd10V = 948, kCmd13V = 949,
  kCmd16V = 950, kCmd25V = 952, kCmd36V = 953, kCmd49V = 855, kCmd64V = 856,
  kCmdMainStream = 857, kCmdSubStream = 858, kCmdSoftPtz = 941, kCmdSound = 942, kCmdTalk = 2858,
  kCmdStartRec = 922, kCmdStopRec = 923, kCmdOpenRecDir = 924, kCmdCapture = 917, kCmdStop = 915,
  kCmdRemoteCfg = 936,
};

// One row serves both ends of a layout command: BuildContextMenu takes id, key and text for the
// menu item, OnCommand takes id and panes to carry it out.
struct LayoutItem {
  UINT id;
  int panes;
  const char* key;
  const wchar_t* text;
};
// Row order is the order in the layout submenu. Choosing the item with id 948 finds the row with
// 10 panes and calls SetSplitScreen(10).
const LayoutItem kLayouts[] = {
    {kCmd1V, 1, "STR_PLAYBASE_1V", L"1分屏"},     {kCmd4V, 4, "STR_PLAYBASE_4V", L"4分屏"},
    {kCmd6V, 6, "STR_PLAYBASE_6V", L"6分屏"},     {kCmd8V, 8, "STR_PLAYBASE_8V", L"8分屏"},
    {kCmd9V, 9, "STR_PLAYBASE_9V", L"9分屏"},     {kCmd10V, 10, "STR_PLAYBASE_10V", L"10分屏"},
    {kCmd13V, 13, "STR_PLAYBASE_13V", L"13分屏"}, {kCmd16V, 16, "STR_PLAYBASE_16V", L"16分屏"},
    {kCmd25V, 25, "STR_PLAYBASE_25V", L"25分屏"}, {kCmd36V, 36, "STR_PLAYBASE_36V", L"36分屏"},
    {kCmd49V, 49, "STR_PLAYBASE_49V", L"49分屏"}, {kCmd64V, 64, "STR_PLAYBASE_64V", L"64分屏"},
};

// Null until an opener is installed; OpenRemoteConfig tests it at each use and does nothing while
// it is null.
RemoteConfigFn g_remoteConfig = nullptr;

// Reads the setting at each call, so whoever holds this function gets the folder as it is set now,
// not as it was at program start.
CString RecordFolder() { return CString(GetSystemSettings().RecordPath); }
// The recording folder may be opened from the windows' commands and the snapshot viewer.
const bool g_recordFolderInstalled = (SetRecordFolderSource(&RecordFolder), true);

bool MenuSwitch(const char* name) { return AppServices().UiConfig().IsEnabled("CPlayBase", name) != 0; }

// Free space of the recording folder's volume against a threshold: true when enough, else the message shown. The
// folder itself may not exist yet (the first snapshot or recording makes it).
bool EnoughSpace(HWND owner, const CString& recordPath, int64_t neededMB) {
  const int64_t freeMB = GetVideoSdk().DiskFreeMB(FreeSpaceProbe(recordPath));
  // -1 means the query itself failed. It has to be tested first, because -1 is also below any
  // threshold and would otherwise be reported as a full disk.
  if (freeMB == -1) {
    VideoMessage(owner, "STR_PLAYBASE_DISKERROR", L"获取磁盘空间失败");
    return false;
  }
  if (freeMB < neededMB) {
    VideoMessage(owner, "STR_PLAYBASE_DISKFULL", L"磁盘空间太小，无法启动录像");
    return false;
  }
  return true;
}

}  // namespace

void SetRemoteConfigOpener(RemoteConfigFn opener) { g_remoteConfig = opener; }

CString RemoteConfigPassword() {
  return CString(win::AnsiToWide(DefaultLoginPassword(g_strProgramDir)).c_str());
}

void CPlayBase::MakeMediaPath(const wchar_t* kind, CString& folder, CString& timeText) const {
  // One clock reading for the date folder and the file name, so a picture taken just before midnight stays in
  // its own day.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString camera = GetCameraName();
  // A camera caption becomes a folder only when it is a plain file name; otherwise the device id is used.
  if (!IsValidFileName(camera)) camera.Format(L"%lld", static_cast<long long>(m_nDeviceId.load()));
  // With RecordPath D:\Rec, kind "Capture" and camera "Gate" this gives D:\Rec\Capture\Gate
  // followed by a folder for the day. Only the text is built here; callers create the folder.
  folder.Format(L"%s\\%s\\%s\\%04d-%02d-%02d", GetSystemSettings().RecordPath, kind, camera.GetString(), now.wYear,
                now.wMonth, now.wDay);
  // Zero padding gives names of equal length that sort in time order: 9:07:03 becomes 090703.
  timeText.Format(L"%04d%02d%02d_%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
}

// The checks run from cheap to costly and all come before anything is written: a player, the
// right, free space, then the folder. The path is kept in m_strLastSnapshot, from which
// OnSnapshotWritten later shows the picture.
void CPlayBase::CapturePicture() {
  if (m_pPlayerId.load() == nullptr) return;
  if (!AppServices().HasRight("video", "capimg")) {
    VideoMessage(GetSafeHwnd(), "VIDEOBAR_NO_CAPRIGHT", L"没有图像抓拍权限");
    return;
  }
  if (!EnoughSpace(GetSafeHwnd(), GetSystemSettings().RecordPath, kSnapshotFreeMB)) return;
  CString folder, timeText;
  MakeMediaPath(L"Capture", folder, timeText);
  // The kind, camera and day levels may all be absent at the first picture of a day, so the whole
  // chain is created.
  CreateMultiDir(folder);
  const CString file = folder + L"\\" + timeText + L".jpg";
  // The player takes the path in the system code page: a folder it cannot name is refused, not replaced.
  std::string narrow;
  if (!WideToAnsiExact(file, &narrow)) {
    VideoMessage(GetSafeHwnd(), "STR_PATH_NOT_IN_CODEPAGE", L"文件夹路径含有系统编码无法表示的字符，请换用其它文件夹");
    return;
  }
  // Zero is success here, unlike StartRecordStream below, where 0 is the failure value.
  if (GetVideoSdk().CatchPicByFileName(m_pPlayerId, narrow.c_str(), 1) != 0) {
    VideoMessage(GetSafeHwnd(), "STR_PLAYBASE_CAPIMGFAIL", L"抓图失败！");
  }
  m_strLastSnapshot = file;
}

// The message parameters are ignored; the path comes from m_strLastSnapshot, so after two quick
// snapshots the newer one is shown. The existence test also covers an empty path.
LRESULT CPlayBase::OnSnapshotWritten(WPARAM, LPARAM) {
  if (DeviceRegistry() == nullptr || !PathFileExistsW(m_strLastSnapshot)) return 0;
  ShowPictureFile(m_strLastSnapshot);
  return 0;
}

bool CPlayBase::StartRecord() {
  if (m_pPlayerId.load() == nullptr) return false;
  BYTE header[IPC_STREAM_HEADER_SIZE];
  // A private copy, since the stream thread may rewrite the cache meanwhile. The check below and
  // the recorder then work on the same bytes.
  CopyHeader(header);
  const auto* stream = reinterpret_cast<const _STREAM_HEADER*>(header);
  // The cache starts zeroed, so before the first stream header arrives VideoPresent is 0 and the
  // recording is refused.
  if (stream->VideoPresent == 0 || stream->Video.Height <= 0) {
    VideoMessage(GetSafeHwnd(), "STR_PLAYBASE_RECORDFAIL", L"当前未正常播放，不能录像!");
    return false;
  }
  const VideoSdk& sdk = GetVideoSdk();
  // The exchange takes the handle out in one step, so it cannot be stopped a second time by
  // another caller.
  if (const LONGLONG old = m_hRecord.exchange(0)) sdk.StopRecordStream(old);
  if (!EnoughSpace(GetSafeHwnd(), GetSystemSettings().RecordPath, kRecordFreeMB)) return false;
  CString folder, timeText;
  MakeMediaPath(L"RealVideo", folder, timeText);
  CreateMultiDir(folder);
  const CString path = folder + L"\\" + timeText + L".mp4";
  // The conversion writes straight into the member, so a failure clears it and no partial name is
  // left behind.
  if (!WideToAnsiExact(path, &m_strRecordFile)) {
    m_strRecordFile.clear();
    VideoMessage(GetSafeHwnd(), "STR_PATH_NOT_IN_CODEPAGE", L"文件夹路径含有系统编码无法表示的字符，请换用其它文件夹");
    return false;
  }
  const LONGLONG handle = sdk.StartRecordStream(header, m_strRecordFile.c_str(), 60, 60, 2, m_nStreamType, 0);
  if (handle == 0) {
    VideoMessage(GetSafeHwnd(), "STR_PLAYBASE_STARTREC_FAIL", L"开始录像失败！");
    return false;
  }
  // The handle and path are stored before the flag is raised: a thread that sees m_bRecording as 1
  // finds a handle already in place.
  m_hRecord = handle;
  m_strRecordPath = path;
  m_bRecording = 1;
  PostRecordMark();
  return true;
}

// The flag is the gate: the exchange lets one caller through, and a further call gets an empty
// string. The flag drops before the handle is taken, the reverse of the order in StartRecord.
CString CPlayBase::StopRecord() {
  if (m_bRecording.exchange(0) == 0) return CString();
  if (const LONGLONG handle = m_hRecord.exchange(0)) GetVideoSdk().StopRecordStream(handle);
  PostRecordMark();
  return m_strRecordPath;
}

// Opens today's folder of this camera, not the root of the recordings. It is created first, so
// there is something to open even when nothing was recorded today.
void CPlayBase::OpenRecordFolder() {
  if (m_pPlayerId.load() == nullptr) return;
  CString folder, timeText;
  MakeMediaPath(L"RealVideo", folder, timeText);
  folder = NormalizePicturePath(folder);
  CreateMultiDir(folder);
  ShowPictureFile(folder);
}

// Without a player there is nothing to switch, so only the flag is cleared, which also removes the
// check mark from the menu item.
void CPlayBase::ToggleSound() {
  void* id = m_pPlayerId.load();
  if (id == nullptr) {
    m_bSoundOn = 0;
  } else if (m_bSoundOn != 0) {
    GetVideoSdk().StopSoundShare(id);
    m_bSoundOn = 0;
  } else {
    GetVideoSdk().PlaySoundShare(id);
    m_bSoundOn = 1;
  }
}

// Returns without a message when the device registry, the right or the opener is lacking. The
// address is passed empty, so the window has the login handle to identify the camera by. The
// opener runs modally, so this call lasts until that window closes.
void CPlayBase::OpenRemoteConfig() {
  if (DeviceRegistry() == nullptr) return;
  if (!AppServices().HasRight("device", "devicecfg")) return;
  if (g_remoteConfig == nullptr) return;
  g_remoteConfig(this, g_strLanguage.GetString(), m_lLoginHandle, CString(), kRemoteConfigPort, L"admin",
                 RemoteConfigPassword());
}

BOOL CPlayBase::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Layout ids have no case in the switch, so after a match here the switch falls to its default.
  for (const LayoutItem& layout : kLayouts) {
    if (id == layout.id && g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->SetSplitScreen(layout.panes);
  }
  switch (id) {
    case kCmdMainStream: PlayVideo(m_nDeviceId, m_strCameraName, 0); break;
    case kCmdSubStream: PlayVideo(m_nDeviceId, m_strCameraName, 1); break;
    case kCmdTalk:
      if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->ToggleTalk();
      break;
    case kCmdStartRec:
    // Both ids share one toggle: m_bRecording decides what happens, not the id, and the menu greys
    // the item that does not fit the current state.
    case kCmdStopRec:
      // Rights are checked where the recording runs, not only where the item is offered.
      if (m_pOwner == nullptr || !AppServices().HasRight("video", "record")) break;
      if (m_bRecording.load() != 0) {
        StopRecord();
      } else {
        StartRecord();
      }
      break;
    case kCmdOpenRecDir: OpenRecordFolder(); break;
    case kCmdCapture:
      if (m_pOwner != nullptr) CapturePicture();
      break;
    case kCmdStop:
      StopVideo();
      // An embedded window (kind 1) also hides its owner once the video has stopped; a grid pane
      // stays visible.
      if (m_pOwner != nullptr && m_nKind == 1) m_pOwner->ShowWindow(SW_HIDE);
      break;
    case kCmdSound: ToggleSound(); break;
    case kCmdSoftPtz:
      // The right is needed for switching digital zoom off as well as on.
      if (HandlerRightHeld("video", "softptz", "CPlayBase::OnCommand")) m_bDigitalZoom = m_bDigitalZoom != 0 ? 0 : 1;
      break;
    case kCmdRemoteCfg: OpenRemoteConfig(); break;
    default: break;
  }
  return CWnd::OnCommand(wParam, lParam);
}

void CPlayBase::ShowContextMenu(POINT screen) {
  BCMenu menu;
  menu.CreatePopupMenu();
  BuildContextMenu(menu);
  // TrackPopupMenu returns only after the menu has closed, so the local menu object lives long
  // enough. The choice arrives at this window as a command and is handled in OnCommand.
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// The items reflect the state at the moment of the call and are not updated afterwards, so the
// menu is built anew for each opening. Play state 0 greys the commands that need a stream.
void CPlayBase::BuildContextMenu(CMenu& menu) {
  const bool idle = m_nPlayState.load() == 0;
  const UINT greyIdle = idle ? MF_GRAYED : 0;
  CMenu split, stream;
  if (m_nKind == 0) {
    split.CreatePopupMenu();
    for (const LayoutItem& layout : kLayouts) split.AppendMenu(MF_STRING, layout.id, VideoText(layout.key, layout.text));
    // Detach hands the submenu to its parent, which destroys it along with itself. Without it, the
    // local CMenu would destroy the submenu at the end of this function and leave the parent with
    // a dead handle.
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(split.Detach()),
                    VideoText("STR_PLAYBASE_SCREEN", L"分屏设置"));
  }
  stream.CreatePopupMenu();
  const bool playing = m_pPlayerId.load() != nullptr;
  // The stream now playing is greyed: with a player and stream type 0, main is greyed and sub can
  // be chosen. While the window is not idle but has no player yet, both can be chosen.
  stream.AppendMenu(MF_STRING | greyIdle | (playing && m_nStreamType == 0 ? MF_GRAYED : 0), kCmdMainStream,
                    VideoText("STR_PLAYBASE_MAINSTREAM", L"主码流"));
  stream.AppendMenu(MF_STRING | greyIdle | (playing && m_nStreamType == 1 ? MF_GRAYED : 0), kCmdSubStream,
                    VideoText("STR_PLAYBASE_SUBSTREAM", L"子码流"));
  menu.AppendMenu(MF_POPUP | greyIdle, reinterpret_cast<UINT_PTR>(stream.Detach()),
                  VideoText("STR_PLAYBASE_PLAY", L"播放码流"));
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_SOFTPTZ") && AppServices().HasRight("video", "softptz")) {
    menu.AppendMenu(MF_STRING | greyIdle | (m_bDigitalZoom != 0 ? MF_CHECKED : 0), kCmdSoftPtz,
                    VideoText("STR_PLAYBASE_SOFTPTZ", L"电子云台"));
  }
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_SOUND")) {
    menu.AppendMenu(MF_STRING | greyIdle | (m_bSoundOn != 0 ? MF_CHECKED : 0), kCmdSound,
                    VideoText("STR_PLAYBASE_PLAYSOUND", L"开启声音"));
  }
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_AUDIOPTZ") && AppServices().HasRight("video", "record")) {
    menu.AppendMenu(MF_STRING | greyIdle, kCmdTalk, VideoText("STR_PLAYBASE_STARTAUDIO", L"启动对讲"));
  }
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_RECORD")) {
    menu.AppendMenu(MF_SEPARATOR);
    if (AppServices().HasRight("video", "record")) {
      const bool recording = m_bRecording.load() != 0;
      // While recording, Start is greyed and Stop is enabled; otherwise the reverse. In an idle
      // window greyIdle greys both.
      menu.AppendMenu(MF_STRING | greyIdle | (recording ? MF_GRAYED : 0), kCmdStartRec,
                      VideoText("STR_PLAYBASE_STARTREC", L"开始录像"));
      menu.AppendMenu(MF_STRING | greyIdle | (recording ? 0 : MF_GRAYED), kCmdStopRec,
                      VideoText("STR_PLAYBASE_STOPREC", L"停止录像"));
      menu.AppendMenu(MF_STRING, kCmdOpenRecDir, VideoText("STR_PLAYBASE_OPENRECDIR", L"打开存储目录"));
    }
  }
  menu.AppendMenu(MF_SEPARATOR);
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_CAPIMG") && AppServices().HasRight("video", "capimg")) {
    menu.AppendMenu(MF_STRING | greyIdle, kCmdCapture, VideoText("STR_PLAYBASE_CAPIMG", L"抓图"));
  }
  menu.AppendMenu(MF_STRING | greyIdle, kCmdStop, VideoText("STR_PLAYBASE_STOPPLAY", L"停止预览"));
  if (MenuSwitch("VIDEO_RIGHT_MENULIST_CONFIG")) {
    menu.AppendMenu(MF_SEPARATOR);
    if (AppServices().HasRight("device", "devicecfg")) {
      menu.AppendMenu(MF_STRING | greyIdle, kCmdRemoteCfg, VideoText("STR_PLAYBASE_REMOTECFG", L"远程配置"));
    }
  }
}
