// CRanvikClientDlg: the main window of Telvane. It shows the loading window, starts the camera SDK and
// registers its callbacks, brings the program up stage by stage (pages, database with the local service, default
// data and upgrade scripts, data cache, login, devices, watchdog, threads), owns every main page, the worker
// thread with the receive queue, the alarm queue, and takes it all apart in a fixed order (UnInit).
//
// Files: RanvikClientDlg.cpp (object, OnInitDialog, messages, layout), RanvikClientDlgInit.cpp (staged start-up
// and page creation), RanvikClientDlgWorker.cpp (worker thread, local database service), RanvikClientDlgClose.cpp
// (watchdog, close flow, UnInit), RanvikClientDlgSeams.cpp (what the device layer fills: device logins, the
// camera callbacks' handlers, received records, the alarm writer).
//
// Threads: the UI thread runs everything here except Thread() (the worker: connect commands 1000 and 2000 during
// the start-up, then the receive loop), the camera callbacks (camera SDK threads) and the alarm writer.
// Ownership: the pages, the loading window, the queues' items and the recording housekeeping thread belong to
// the window; a page pointer stays null while its page is switched off in "ui.xml" or not yet built.
// Locking: m_recvQueue guards the receive queue, the alarm queue and both free lists with its own lock, held
// only around list operations; m_csPages is held by the UI thread while pages are created. The statistics counters are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>
#include <memory>

#include "core/Lang.h"
#include "BaseClass/MainDlgServices.h"
#include "core/ThreadClass.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"
#include "client/SystemSettings.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SplashDlg.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CCameraSdk;
class CReceivePaths;
class CAlarmWindows;
class CLeftViewDlg;
class CModelRefreshThread;
class CRecordSystemThread;
struct ModelRefreshResult;
class CTabDlg;

// Worker commands (m_nWorkerCmd).
constexpr int kWorkerConnect = 1000;       // connect the shared connection
constexpr int kWorkerStartService = 2000;  // install and start the local database service, then connect
constexpr int kWorkerReceive = 0;          // log the devices in, then drain the receive queue

// Results of DoInit.
constexpr int kInitOk = 1;
constexpr int kInitDbRefused = -1;
constexpr int kInitNoProject = -2;
constexpr int kInitLoginCancelled = -4;
constexpr int kInitExitRequested = -100;

// The main pages, in the order CreatePages makes them.
enum class MainPage {
  Attend,
  Tab,
  LeftView,
  SystemCfg,
  AlarmList,
  VideoManager,
  Temperature,
  User,
  DeviceMain,
  PlayBack,
  DeviceCfgMain,
  AI,
  SignIn,
  Count
};

class CRanvikClientDlg : public CDialogEx,
                         public CThreadClass,
                         public CLang,
                         public CMainDlgServices,
                         public IMainWindowServices {
 public:
  explicit CRanvikClientDlg(const wchar_t* language, CWnd* parent = nullptr);
  ~CRanvikClientDlg() override;

  // CMainDlgServices.
  int DoEvents(int count) override;  // -100 when exit was requested (after the shutdown ran)
  CLang& GetLang() override { return *this; }
  CWnd* GetWnd() override { return this; }

  // IMainWindowServices (RanvikClientDlgSeams.cpp), registered from construction to destruction.
  int MainPageIndex() override { return m_nPageIndex; }
  CWnd* TemperaturePage() override { return m_pTemperatureFilterDlg; }
  void WakeRecordHousekeeping() override;
  void RegisterCameraTools(ICameraToolsHandler* page) override;
  void SettingsSaved() override;

  // Staged start-up (RanvikClientDlgInit.cpp): kInitOk or a negative kInit* result.
  int DoInit();
  int CreatePages();  // 0, or -100 when exit was requested
  int InitPages();    // 0, or -100 when exit was requested
  // Names the project's root group in the window's language (after the login chose it).
  void NameRootGroup();
  // The progress text of the loading window (kept when the window is gone).
  virtual void SetProgress(const CString& text);
  void SetProgressKey(const char* key, const wchar_t* defaultText);

  // Worker (RanvikClientDlgWorker.cpp).
  int Thread() override;
  // Installs (through the install command) and starts the local database service; see LocalDbService.h.
  int StartServer(const CString& installCommand);
  // The install command line of the local database service.
  CString ServiceInstallCommand() const;

  // Close and shutdown (RanvikClientDlgClose.cpp).
  // True when the watchdog runs or was started (or no folder could be derived); false when "nowatch.txt"
  // switched it off.
  bool StartWatcher();
  // Up to 20 ends of a running watchdog of the program folder, 100 ms apart, until none is left.
  static void EndWatchdog();
  void OnCloseApp();
  // The settings menu's administrator exit: closes with an administrator's name and password.
  void OnExitAsAdmin();
  // The confirmed close: the watchdog ends, the window hides, every dialog and question open above the main
  // window is cancelled, then (once they have returned) UnInit and the end of the main dialog.
  void CloseProgram();

  // Pages and layout (RanvikClientDlgPages.cpp).
  // Makes the page of the index current (0 live view or temperature, 1 playback, 2 sign-in, 3 users, 4 device
  // management, 6 system settings, 7 AI, 8 attendance, 9 device configuration); a user without the page's
  // right stays where they are. Returns 0, or -1 when refused for the missing right.
  int SwitchPage(int index);
  // The navigation bar's device-management command: the device page becomes current and its button the marked
  // one (SwitchPage alone leaves the bar marking the page before). Without the bar, SwitchPage(4).
  void RunDeviceCommand();
  void ShowLeftView(int show);
  void ShowPage(CDialog* page);
  void FillWorkArea(int redraw);
  void RestoreWindowSize();
  void OnSettingsMenu();
  void OnMinimize();
  void OnMaximize();
  void OnRestore();
  // The settings menu's items in order, with their check marks.
  struct MenuItem {
    UINT id;
    bool checked;
  };
  std::vector<MenuItem> SettingsMenuItems();
  void OnAutoLoginItem();
  void OnOwnAccount();
  void OnAbout();
  // The view menu of the live view (layouts, stop playing).
  void OnViewCommand(UINT id);
  // Shows the alarm list (made on first use when "ui.xml" switches it on), refreshed, on top and centred.
  void ShowAlarmList();
  // The alarm video windows and the alarm windows' way to the pending alarms.
  CAlarmWindows* AlarmWindows() { return m_pAlarmWindows.get(); }
  // The right a page index needs (the navigation bar's table); null for an index without a page.
  static const char* PageRight(int index);
  // True when the logged-in user holds the right of the page (pages without one always).
  static bool PageAllowed(int index);
  // WM_DEVICE_STATE: stores the state and redraws the tree item; 0.
  LRESULT OnDeviceState(WPARAM wParam, LPARAM lParam);

  int m_bDragging = 0;
  int m_nPageIndex = 0;
  std::map<CWnd*, CRect> m_mapPageRects;
  // Takes the running system apart; runs once, later calls return at once.
  void UnInit();

  // Seams filled by the device layer (RanvikClientDlgSeams.cpp).
  virtual int LoginAllDevice();
  virtual int ProcessReceivedRecord(_RECV_ITEM* item);
  virtual void StopAlarmWriter();
  virtual void FreeFaceDetector();
  virtual LONG OnStatusEvent(LONGLONG loginHandle, DWORD code, char* data, LONG length);
  virtual LONG OnAUXResponse(LONGLONG loginHandle, DWORD value, char* data, LONG length);
  static LONG StatusEventCallBack(LONGLONG loginHandle, LONG code, char* data, LONG length, void* user);
  static LONG AUXResponseCallBack(LONGLONG loginHandle, DWORD value, char* data, LONG length, void* user);
  static LONG SearchStatusCallBack(LONGLONG reserved, LONG value, char* record, void* user);

  // The camera SDK the window calls (the SDK layer unless a test gives another before OnInitDialog).
  CCameraSdk* m_pSdk;

  // Pages (owned; null until created or while switched off).
  CDialog* m_pTabDlg = nullptr;       // CTabDlg
  CDialog* m_pLeftViewDlg = nullptr;  // CLeftViewDlg
  CDialog* m_pUserMainDlg = nullptr;
  CDialog* m_pDeviceMainDlg = nullptr;
  CDialog* m_pDeviceCfgMainDlg = nullptr;
  CDialog* m_pPlayBackMngDlg = nullptr;
  CDialog* m_pVideoManagerDlg = nullptr;
  CDialog* m_pAIMainDlg = nullptr;
  CDialog* m_pAttendMainDlg = nullptr;
  CDialog* m_pSystemMainCfgDlg = nullptr;
  CDialog* m_pSignInMainDlg = nullptr;
  CDialog* m_pTemperatureFilterDlg = nullptr;
  CDialog* m_pAlarmRecordListDlg = nullptr;
  CDialog* m_pCurrentPage = nullptr;
  CRITICAL_SECTION m_csPages;

  CSplashDlg m_splash;
  CString m_strProgress;
  // The devices' capture folders, gathered on the UI thread before the worker starts; the worker sweeps them.
  std::vector<CString> m_captureFolders;

  // The receive and alarm queues with their free lists, under the queue's own lock.
  CRecvQueue m_recvQueue;
  std::atomic<int32_t> m_nRegCount{0};    // recognised faces
  std::atomic<int32_t> m_nFaceCount{0};   // faces
  std::atomic<int32_t> m_nAlarmCount{0};  // alarms

  // The receive and alarm paths over the queue and the counters above (RanvikClientDlgSeams.cpp).
  std::unique_ptr<CReceivePaths> m_pReceive;
  std::unique_ptr<CAlarmWindows> m_pAlarmWindows;
  // Copies the settings record into the window and into the alarm path's snapshot. Returns 0.
  int ReloadSettings();
  // The display name of an alarm type (the alarm windows call it).
  CString GetAlarmTypeName(unsigned type);
  // Hands the window's language to every page that exists (the navigation bar, the left view, then the main
  // pages in a fixed order; the device configuration tab is not one of them). Returns 0.
  int LoadText() override;

  std::atomic<int> m_bExitRequested{0};  // set by the loading window's close button
  // Set when UnInit begins; capture reports are queued from the window's creation until then, so those of the
  // first logins wait for the worker instead of being dropped.
  std::atomic<int> m_bShutdownBegun{0};
  int m_bInitialized = 0;                // set by DoInit once the window title is set
  int m_nInitResult = 0;                 // DoInit's result once it ran
  SystemSettings m_settings;             // the window's copy of the settings
  std::atomic<int> m_nWorkerCmd{kWorkerReceive};
  std::atomic<int> m_bConnected{0};  // result of the worker's last connect
  // The start's database connect loop. An unattended start ("autologin": an automatic login or a restart by the
  // watchdog) never asks: it retries after a pause that doubles from the first to the longest, showing when it
  // tries next. A start by hand asks whether to reconfigure the database; the question closes itself after
  // m_nQuestionCloseMs and the loop tries again with the same settings.
  bool m_bUnattendedStart = false;
  int m_nConnectPauseFirstMs = 2000;
  int m_nConnectPauseLongestMs = 30000;
  int m_nQuestionCloseMs = 60000;
  std::unique_ptr<CRecordSystemThread> m_pRecordThread;
  // Polls what other workstations changed in the project model (started after the login; RanvikClientDlgModel.cpp).
  std::unique_ptr<CModelRefreshThread> m_pModelRefresh;
  int m_nModelPollMs = 3000;
  void StartModelRefresh();
  // Acts on a refresh the cache applied: the logged-in user's rights, then the device sessions and the tree.
  void ApplyModelRefresh(const ModelRefreshResult& result);

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg LRESULT OnRecvStat(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAlarmSaved(WPARAM wParam, LPARAM lParam);
  // WM_CAMERA_DROPS: the operation log names the camera that loses captures or alarms and how many.
  afx_msg LRESULT OnCameraDrops(WPARAM wParam, LPARAM lParam);
  // WM_MODEL_REFRESH: applies what the poller read to the cache and acts on it.
  afx_msg LRESULT OnModelRefresh(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg LRESULT OnAlarmBadge(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFinishClose(WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Tells the user through a message box with the program's caption (tests replace it).
  virtual int ShowMessageText(const CString& text, UINT type);
  // Runs the exit dialog in a mode; IDOK or IDCANCEL (tests replace it).
  virtual INT_PTR RunExitDialog(int mode);

  // Worker seams a test replaces: the millisecond clock, the idle wait (0 when a stop ended it), the statistics
  // post (false when it could not be posted) and the worker's log.
  virtual DWORD WorkerTick();
  virtual int WorkerWait(int milliseconds);
  virtual bool PostCaptureCounts(WPARAM queueLength, void* counts);
  virtual void WorkerLog(Json::Value& entry, int level);

  // Creates the object of one page when its owner exists here (the navigation bar and the left view); the pages
  // of later subsystems are built by their own code and stay null until then.
  virtual CDialog* CreatePageObject(MainPage page);

  DECLARE_MESSAGE_MAP()

 private:
  int RunConnectLoop();
  // Runs one worker command (connect, or start the local service and connect) and pumps until it ends: 0, or
  // kInitExitRequested when exit was requested meanwhile. m_bConnected holds the connect's outcome.
  int RunWorkerCommand(int command);
  // Waits `pause` ms before the next connect of an unattended start, showing the seconds left; kInitExitRequested
  // when exit was requested meanwhile, else 0.
  int WaitBeforeRetry(int pause, int round);
  // The person's answer to the question: Yes reconfigures, No ends the start, none in time retries.
  int AskToReconfigure();
  // Stores what the record journals kept from earlier runs (they were left when the database was away), before
  // any camera logs in.
  void StoreJournalsOfEarlierRuns();
  // Cancels the modal loops running above the main window; true when there were any.
  bool EndDialogsInside();
  void FinishClose();
  int ReceiveLoop();
  // Logs and tells the operator which cameras dropped captures or alarms since their last report (worker).
  void ReportCameraDrops();
  // The capture folders of the project's devices (UI thread).
  std::vector<CString> CaptureFolders();
  void ConnectDatabase();
  void LayoutPages(int width, int height);
  CDialog*& PageSlot(MainPage page);
  void DestroyPages();
  bool PageEnabled(const char* className) const;

  bool m_bUnInitDone = false;
  bool m_bInitTimerFired = false;
};

// Timer of the one-shot start of DoInit after OnInitDialog.
constexpr UINT_PTR kInitTimerId = 123;
constexpr UINT kInitTimerMs = 50;
