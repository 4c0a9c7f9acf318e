/*
 * Carries the main window from its creation to its end: the message table, the object's setup and
 * teardown, and the handlers around the start-up. OnInitDialog shows the loading window, starts
 * the camera SDK, hooks its callbacks and arms a timer; OnTimer then runs DoInit, logs how long it
 * took and closes the dialog on a negative result. The destructor, OnDestroy and a failed start
 * all go through UnInit, whose flag lets just the first call do the work. Progress texts set
 * during the start are stored here and passed on to the loading window while it exists.
 */
#include "client/shell/RanvikClientDlg.h"

#include "client/shell/MainAlarmWindows.h"

#include "BaseClass/LangWindowHost.h"
#include "core/Globals.h"
#include "client/CaptureCounts.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/CameraSdk.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/ReceivePaths.h"
#include "client/ShellMessages.h"
#include "client/ModelRefreshThread.h"
#include "client/video/RecordSystemThread.h"
#include "client/video/PreviewToolbar.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoViewMenu.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

// The system menu's about command (its low four bits are not compared).
constexpr UINT kSysCommandAbout = 16;

}  // namespace

BEGIN_MESSAGE_MAP(CRanvikClientDlg, CDialogEx)
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_SYSCOMMAND()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_CAPTURE_COUNTS, OnRecvStat)
  ON_MESSAGE(WM_ALARM_POPUP, OnAlarmSaved)
  ON_MESSAGE(WM_ALARM_BADGE, OnAlarmBadge)
  ON_MESSAGE(WM_FINISH_CLOSE, OnFinishClose)
  ON_MESSAGE(WM_CAMERA_DROPS, OnCameraDrops)
  ON_MESSAGE(WM_MODEL_REFRESH, OnModelRefresh)
  ON_COMMAND(IDC_BTN_MAINCLOSE, OnCloseApp)
  ON_COMMAND(IDC_BTN_MINIMIZE, OnMinimize)
  ON_COMMAND(IDC_BTN_MAXIMIZE, OnMaximize)
  ON_COMMAND(IDC_BTN_RESTORE, OnRestore)
  ON_COMMAND(IDC_BTN_SETTINGS, OnSettingsMenu)
  ON_COMMAND(ID_MENU_AUTOLOGIN, OnAutoLoginItem)
  ON_COMMAND(ID_MENU_CHANGEPASSWD, OnOwnAccount)
  ON_COMMAND(ID_MENU_EXITADMIN, OnExitAsAdmin)
  ON_COMMAND(ID_MENU_ABOUT, OnAbout)
  ON_COMMAND_RANGE(kViewMenuFirst, kViewMenuLast, OnViewCommand)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CRanvikClientDlg::CRanvikClientDlg(const wchar_t* language, CWnd* parent)
    : CDialogEx(IDD_RANVIKCLIENT_DIALOG, parent),
      CLang((InstallLangWindowHost(), language), this),
      m_pSdk(&DefaultCameraSdk()),
      m_splash(this),
      m_pRecordThread(std::make_unique<CRecordSystemThread>(this)) {
  m_pReceive = std::make_unique<CReceivePaths>(*this);
  m_pAlarmWindows = std::make_unique<CMainAlarmWindows>(this);
  // Page creation and UnInit both take this section, so it has to exist before either can run.
  InitializeCriticalSection(&m_csPages);
  g_pMainDlg = this;
  SetMainWindowServices(this);
}

// Both threads are told to stop before UnInit waits for them. UnInit runs as this class's version
// of every virtual it calls, because a derived part is already gone here. The critical section
// goes last, since DestroyPages still enters it.
CRanvikClientDlg::~CRanvikClientDlg() {
  Kill(0);
  if (m_pRecordThread) m_pRecordThread->Kill(0);
  UnInit();
  m_pRecordThread.reset();
  Kill(-1);
  if (g_pMainDlg == this) g_pMainDlg = nullptr;
  ClearMainWindowServices(this);
  DeleteCriticalSection(&m_csPages);
}

BOOL CRanvikClientDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  g_pMainDlg = this;
  // Out of sight until the start-up ends; the loading window is the visible part of the program.
  MoveWindow(-100, -100, 1, 1, FALSE);
  m_splash.Create(nullptr);
  m_splash.ShowWindow(SW_SHOW);
  ui::PumpMessages(1 << 20);

  StartCameraSdk(*m_pSdk, GetSystemSettings());
  AttachCameraCallbacks(*m_pSdk, StatusEventCallBack, AUXResponseCallBack, SearchStatusCallBack, this);

  SetWindowText(L"Telvane");
  // DoInit pumps messages for a long time and may end the dialog, so it is put off until
  // OnInitDialog has returned.
  SetTimer(kInitTimerId, kInitTimerMs, nullptr);
  // The connect loop reads the database host from m_settings, so the copy is made before the timer
  // can start DoInit.
  ReloadSettings();
  return TRUE;
}

void CRanvikClientDlg::OnTimer(UINT_PTR id) {
  if (id != kInitTimerId) return;
  // DoInit pumps messages, so a timer left running would enter this handler again in the middle of
  // the start. The flag below stops a tick that was already queued.
  KillTimer(kInitTimerId);
  if (m_bInitTimerFired) return;
  m_bInitTimerFired = true;
  const DWORD started = GetTickCount();
  const int result = DoInit();
  m_nInitResult = result;
  Json::Value entry;
  entry["ac"] = "appinit";
  entry["msg"] = "finish";
  entry["du"] = static_cast<Json::Int64>(GetTickCount() - started);
  entry["ret"] = result;
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "CRanvikClientDlg::OnTimer";
  g_WriteLog.Write(entry, 2);
  // When the exit request has already run UnInit inside DoEvents, this second call returns at
  // once.
  if (result < 0) {
    UnInit();
    EndDialog(IDCANCEL);
  }
}

void CRanvikClientDlg::OnOK() {}

// The system's close goes the same way as the close button, with its check of the right and the
// exit dialog.
void CRanvikClientDlg::OnCancel() { OnCloseApp(); }

BOOL CRanvikClientDlg::PreTranslateMessage(MSG* msg) {
  // Escape and Enter never close a page or the program.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialogEx::PreTranslateMessage(msg);
}

void CRanvikClientDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // For example, 19 & 0xFFF0 is 16 and opens the about window.
  if ((id & 0xFFF0u) == kSysCommandAbout) {
    CAboutDlg about(GetLanguage());
    about.DoModal();
    return;
  }
  CDialogEx::OnSysCommand(id, lParam);
}

void CRanvikClientDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  LayoutPages(cx, cy);
}

LRESULT CRanvikClientDlg::OnRecvStat(WPARAM, LPARAM lParam) {
  // The live-view toolbar shows the counts once the live view exists and the worker runs; else they are dropped.
  std::unique_ptr<_CAPTURE_COUNTS> counts(reinterpret_cast<_CAPTURE_COUNTS*>(lParam));
  // The message handed over ownership of the record, so the smart pointer frees it on these early
  // returns too.
  if (counts == nullptr || g_pVideoManagerDlg == nullptr || IsRunning() == 0) return 0;
  CPreviewToolbar* toolbar = g_pVideoManagerDlg->Toolbar();
  if (toolbar == nullptr) return 0;
  CVideoStateDlg& strip = toolbar->StateStrip();
  strip.m_nQueue = counts->queueLength;
  strip.m_nNormal = counts->onlineDevices;
  strip.m_nOffline = counts->offlineDevices;
  strip.m_nAlarm = counts->alarms;
  strip.m_nFace = counts->faces;
  strip.m_nRecognised = counts->recognisedFaces;
  if (strip.GetSafeHwnd() != nullptr) strip.Invalidate(FALSE);
  return 0;
}

void CRanvikClientDlg::OnDestroy() {
  // The pages are child windows of this one and are taken down while it still exists.
  UnInit();
  CDialogEx::OnDestroy();
}

void CRanvikClientDlg::SetProgress(const CString& text) {
  m_strProgress = text;
  if (m_splash.GetSafeHwnd() != nullptr) m_splash.SetProgressText(text);
}

void CRanvikClientDlg::SetProgressKey(const char* key, const wchar_t* defaultText) {
  SetProgress(GetText(key, defaultText));
}
