// The staged start-up of the main window: pages, database connection with the local service, default data and
// upgrade scripts, data cache, login, devices, watchdog and threads, all behind the loading window with the
// window's messages pumped between the steps.
#include "client/capture/AIMainDlg.h"
#include "client/capture/AlarmRecordListDlg.h"
#include "client/capture/AlarmWindows.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/shell/RanvikClientDlg.h"

#include "core/Globals.h"
#include "BaseClass/PictureEx.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/admin/SystemMainCfgDlg.h"
#include "client/admin/UserMainDlg.h"
#include "client/shell/DefaultData.h"
#include "client/shell/JournalReplay.h"
#include "client/devices/DevDlg.h"
#include "client/devices/pages/DeviceCfgMainDlg.h"
#include "client/devices/pages/DeviceMainDlg.h"
#include "client/shell/LeftViewDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/ReceivePaths.h"
#include "client/shell/TabDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "client/signin/SignInMainDlg.h"
#include "client/attendance/AttendMainDlg.h"
#include "client/video/PlayBackMngDlg.h"
#include "client/video/RecordSystemThread.h"
#include "client/video/VideoManagerDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

#include <algorithm>

namespace {

// The upper limit of messages dispatched by one ordinary pumping step, so that a busy queue cannot
// hold up the start.
constexpr int kPumpCount = 64;
// Connects per round. The local service is started while more than one is left, so 3 allows two
// service starts: 3 to 2, 2 to 1, then the round has failed.
constexpr int kConnectTries = 3;
constexpr int kWorkerStackBytes = 64000;
constexpr int kConnectPollMs = 50;
constexpr UINT kMainPageTemplate = 790;

// One row per page: what switches it on, which template its window uses and what the loading
// window says meanwhile. A template of 0 means InitPages makes no window for the page.
struct PageInfo {
  const char* className;  // the "ui.xml" switch under "CRanvikClientDlg"; null: always created
  UINT templateId;
  const char* progressKey;  // null: no progress text
  const wchar_t* progressDefault;
};

// Indexed by MainPage.
const PageInfo kPages[] = {
    {"CAttendMainDlg", kMainPageTemplate, "CLIENTDLG_TIPINFO_INITSYSCFG", L"初始化系统配置中..."},
    {nullptr, IDD_TAB_DLG, "CLIENTDLG_TIPINFO_INITMENU", L"初始化菜单中..."},
    {nullptr, IDD_LEFTVIEW_DLG, nullptr, nullptr},
    {"CSystemMainCfgDlg", kMainPageTemplate, "CLIENTDLG_TIPINFO_INITCFG", L"初始化配置管理中..."},
    {"CAlarmRecordListDlg", 0, nullptr, nullptr},
    {"CVideoManagerDlg", 132, "CLIENTDLG_TIPINFO_INITPLAY", L"初始化播放控件中..."},
    {"CTemperatureFilterDlg", 279, nullptr, nullptr},
    {"CUserMainDlg", kMainPageTemplate, "CLIENTDLG_TIPINFO_INITUSR", L"初始化用户管理中..."},
    {"CDeviceMainDlg", kMainPageTemplate, "CLIENTDLG_TIPINFO_INITDEV", L"初始化设备管理中..."},
    {"CPlayBackMngDlg", 199, "CLIENTDLG_TIPINFO_INITPLAYBACK", L"初始化回放控件中..."},
    {"CDeviceCfgMainDlg", kMainPageTemplate, nullptr, nullptr},
    {nullptr, kMainPageTemplate, nullptr, nullptr},  // the AI page is always made
    {"CSignInMainDlg", kMainPageTemplate, "CLIENTDLG_TIPINFO_INITSIGIN", L"初始化签到系统中..."},
};
// Catches a missing or extra row but not two swapped ones: the rows must be kept in the order of
// the enum by hand.
static_assert(sizeof(kPages) / sizeof(kPages[0]) == static_cast<size_t>(MainPage::Count));

// There is no range check, so MainPage::Count must not be passed.
const PageInfo& Info(MainPage page) { return kPages[static_cast<int>(page)]; }

// The order in which InitPages creates the windows.
const MainPage kWindowOrder[] = {MainPage::Tab,          MainPage::LeftView,      MainPage::SystemCfg,
                                 MainPage::VideoManager, MainPage::Temperature,   MainPage::User,
                                 MainPage::DeviceMain,   MainPage::DeviceCfgMain, MainPage::PlayBack,
                                 MainPage::AI,           MainPage::Attend,        MainPage::SignIn};

}  // namespace

// Returns from the function that uses it, which must therefore return an int result code. The
// do/while makes it a single statement, so it can stand under an if without braces.
#define PUMP_OR_EXIT()                                                         \
  do {                                                                         \
    if (DoEvents(kPumpCount) == kInitExitRequested) return kInitExitRequested; \
  } while (0)

// Keeps the windows alive between two steps and reports a requested exit. After kInitExitRequested
// a caller must return without touching the pages, because UnInit may have deleted them.
int CRanvikClientDlg::DoEvents(int count) {
  if (m_bExitRequested.load() != 0) {
    UnInit();
    if (GetSafeHwnd() != nullptr) EndDialog(IDCANCEL);
    return kInitExitRequested;
  }
  // The loading window gets a practically unlimited pump (1048576 messages) so that it keeps
  // painting between long steps.
  if (m_splash.GetSafeHwnd() != nullptr) ui::PumpMessages(1 << 20);
  if (m_pTabDlg != nullptr && m_pTabDlg->GetSafeHwnd() != nullptr) ui::PumpMessages(1000);
  const int dispatched = ui::PumpMessages(count);
  // An exit requested during the pump above is reported without shutting down here. The code
  // travels up through DoInit to OnTimer, which then calls UnInit.
  if (m_bExitRequested.load() != 0) return kInitExitRequested;
  return dispatched;
}

bool CRanvikClientDlg::PageEnabled(const char* className) const {
  return theApp.m_uiConfig.IsEnabled("CRanvikClientDlg", className) != 0;
}

// Returns the member itself by reference, so that CreatePages can store a new page through it.
CDialog*& CRanvikClientDlg::PageSlot(MainPage page) {
  switch (page) {
    case MainPage::Attend: return m_pAttendMainDlg;
    case MainPage::Tab: return m_pTabDlg;
    case MainPage::LeftView: return m_pLeftViewDlg;
    case MainPage::SystemCfg: return m_pSystemMainCfgDlg;
    case MainPage::AlarmList: return m_pAlarmRecordListDlg;
    case MainPage::VideoManager: return m_pVideoManagerDlg;
    case MainPage::Temperature: return m_pTemperatureFilterDlg;
    case MainPage::User: return m_pUserMainDlg;
    case MainPage::DeviceMain: return m_pDeviceMainDlg;
    case MainPage::PlayBack: return m_pPlayBackMngDlg;
    case MainPage::DeviceCfgMain: return m_pDeviceCfgMainDlg;
    case MainPage::AI: return m_pAIMainDlg;
    case MainPage::SignIn: return m_pSignInMainDlg;
    case MainPage::Count: break;
  }
  return m_pCurrentPage;  // not reached
}

// Makes the object alone; the window follows in InitPages. The navigation bar and the alarm list
// keep pointers into m_pReceive and m_pAlarmWindows, which the constructor made and which outlive
// the pages, as UnInit deletes those first.
CDialog* CRanvikClientDlg::CreatePageObject(MainPage page) {
  switch (page) {
    case MainPage::Tab: {
      auto* bar = new CTabDlg(this, GetLanguage(), &m_pReceive->PendingAlarms());
      // The badge counts what the alarm list holds: the unhandled alarms of earlier runs too.
      bar->SetUnhandledCounter([this] { return m_pAlarmWindows ? m_pAlarmWindows->UnhandledCount() : -1; });
      return bar;
    }
    case MainPage::LeftView: {
      auto* left = new CLeftViewDlg(this, GetLanguage());
      left->PrepareChildren();
      return left;
    }
    case MainPage::VideoManager: return new CVideoManagerDlg(this, GetLanguage());
    case MainPage::SystemCfg: return new CSystemMainCfgDlg(this, GetLanguage());
    case MainPage::User: return new CUserMainDlg(this, GetLanguage());
    case MainPage::AI: return new CAIMainDlg(this, GetLanguage());
    case MainPage::DeviceMain: return new CDeviceMainDlg(this, GetLanguage());
    case MainPage::DeviceCfgMain: return new CDeviceCfgMainDlg(this, GetLanguage());
    case MainPage::PlayBack: {
      auto* playback = new CPlayBackMngDlg(this, GetLanguage());
      playback->CreateToolbar();
      return playback;
    }
    case MainPage::SignIn: return new CSignInMainDlg(this, GetLanguage());
    case MainPage::Attend: return new CAttendMainDlg(this, GetLanguage());
    case MainPage::Temperature: return new CTemperatureFilterDlg(this, GetLanguage());
    case MainPage::AlarmList: return new CAlarmRecordListDlg(this, GetLanguage(), m_pAlarmWindows.get());
    default: return nullptr;  // built by its own subsystem
  }
}

// Runs twice during the start: from DoInit before the database is connected and again from
// InitPages. Filled slots are skipped, so the second pass makes no page twice. The lock is held
// while DoEvents pumps; an exit may run DestroyPages on this same thread, which works because a
// critical section can be entered again by its owner.
int CRanvikClientDlg::CreatePages() {
  win::CritSecLock lock(&m_csPages);
  for (int i = 0; i < static_cast<int>(MainPage::Count); ++i) {
    const auto page = static_cast<MainPage>(i);
    CDialog*& slot = PageSlot(page);
    const char* className = Info(page).className;
    if (slot != nullptr || (className != nullptr && !PageEnabled(className))) continue;
    slot = CreatePageObject(page);
    // Pages not named here are followed by the next one without a pump.
    const bool pumpAfter = page == MainPage::Attend || page == MainPage::LeftView || page == MainPage::SystemCfg ||
                           page == MainPage::VideoManager || page == MainPage::Temperature || page == MainPage::User ||
                           page == MainPage::DeviceCfgMain || page == MainPage::SignIn;
    if (pumpAfter && DoEvents(kPumpCount) == kInitExitRequested) return kInitExitRequested;
  }
  return 0;
}

// The root group was named before the login, in the language the program started with: it is named again in the
// language of the login, in the database and in the cache the trees are built from.
void CRanvikClientDlg::NameRootGroup() {
  NameProjectRootGroup(theApp.m_mysql, *this, theApp.m_projectInfo.id);
  _ORGAN_INFO* root = nullptr;
  // Without a cached root the new name still stands in the database, just not in the cache.
  if (g_pDataCache == nullptr || !g_pDataCache->getOrgan(theApp.m_nVirtualRootOrganId, root) || root == nullptr) return;
  // A copy is changed and handed to updateOrgan, so the cache makes the change itself instead of
  // being written through the pointer.
  _ORGAN_INFO renamed = *root;
  renamed.name = GetText("DEVICE_GROPROOT", L"设备列表");
  g_pDataCache->updateOrgan(renamed);
}

// Gives the page objects their windows, in kWindowOrder rather than in the order of creation.
// Needs the pages' parent window and runs after the cache is loaded.
int CRanvikClientDlg::InitPages() {
  PUMP_OR_EXIT();
  if (CreatePages() == kInitExitRequested) return kInitExitRequested;
  win::CritSecLock lock(&m_csPages);
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // Puts the still 1 by 1 window in the middle of the work area: with 1920 by 1040 at the origin
  // that is (960, 520).
  MoveWindow((work.left + work.right) / 2, (work.top + work.bottom) / 2, 1, 1, FALSE);
  for (MainPage page : kWindowOrder) {
    CDialog* dialog = PageSlot(page);
    // A null slot is a page that is switched off; one with a window was made before.
    if (dialog == nullptr || dialog->GetSafeHwnd() != nullptr) continue;
    const PageInfo& info = Info(page);
    if (info.templateId == 0) continue;
    if (info.progressKey != nullptr) {
      SetProgressKey(info.progressKey, info.progressDefault);
      // Lets the loading window draw the menu text before the navigation bar is built.
      if (page == MainPage::Tab) PUMP_OR_EXIT();
    }
    if (auto* lang = dynamic_cast<CLang*>(dialog)) lang->SetLanguage(GetLanguage());
    dialog->Create(info.templateId, this);
    dialog->ShowWindow(SW_HIDE);
    if (page == MainPage::VideoManager) {
      if (auto* grid = dynamic_cast<CVideoManagerDlg*>(dialog)) {
        // From here OnRecvStat can reach the toolbar; counts that arrive earlier are dropped.
        g_pVideoManagerDlg = grid;
        grid->InitVideoWnds();
      }
    }
    if (page != MainPage::AI) PUMP_OR_EXIT();
    if (page != MainPage::AI) PUMP_OR_EXIT();
  }
  return 0;
}

// Runs a blocking database job on the worker while this thread goes on pumping, then returns once
// the worker has ended. The result is not the return value: read m_bConnected for it.
int CRanvikClientDlg::RunWorkerCommand(int command) {
  // Stored before Start, because the new thread reads the command to know what to do.
  m_nWorkerCmd = command;
  Start(kWorkerStackBytes);
  while (IsRunning()) {
    // Leaving here can leave the worker running; UnInit, which follows every exit, stops it and
    // waits.
    PUMP_OR_EXIT();
    Sleep(kConnectPollMs);
  }
  return 0;
}

int CRanvikClientDlg::WaitBeforeRetry(int pause, int round) {
  // The 64-bit tick count does not wrap after 49.7 days as the 32-bit one does. A pause of 0 skips
  // the loop.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(pause);
  int shown = -1;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    // Rounds up, so the count does not show 0 while time is left: 2000 ms give 2, 1001 ms give 2,
    // 1 ms gives 1.
    const int seconds = static_cast<int>((end - now + 999) / 1000);
    // The loop turns about every 50 ms, but the text is set just when the second changes.
    if (seconds != shown) {
      shown = seconds;
      CString text;
      text.Format(GetText("DBERR_CONNECTFAIL_RETRYIN", L"连接数据库失败，%d秒后第%d次重试..."), seconds, round);
      SetProgress(text);
    }
    PUMP_OR_EXIT();
    Sleep(kConnectPollMs);
  }
  return 0;
}

// Returns 0 to connect again, kInitDbRefused to end the start, or kInitExitRequested.
int CRanvikClientDlg::AskToReconfigure() {
  const CString question = GetText("DBERR_TIP_CONNECTFAIL_RETRY", L"连接MYSQL数据库失败,重新配置数据库吗？");
  const HWND owner = m_splash.GetSafeHwnd();
  const int answer = ::MessageBoxTimeout(owner, question, L"Telvane", MB_YESNO | MB_ICONQUESTION,
                                         static_cast<DWORD>(m_nQuestionCloseMs));
  if (answer == MB_TIMEDOUT) {
    Json::Value entry;
    entry["ac"] = "appinit";
    entry["msg"] = "no answer to the database question, connecting again";
    entry["func"] = "CRanvikClientDlg::RunConnectLoop";
    WRITE_LOG(entry, 2);
    return 0;
  }
  // Anything but Yes ends the start, including a message box that could not be shown.
  if (answer != IDYES) return kInitDbRefused;
  PUMP_OR_EXIT();
  // The connect loop looks at m_settings, so saved changes have to be copied there or it would
  // test the old host. If the dialog ends otherwise, the next round uses the old settings.
  if (g_pLoginDlg != nullptr && g_pLoginDlg->ShowDbConfig(&m_splash) == 1) {
    const SystemSettings& saved = GetSystemSettings();
    m_settings = saved;
  }
  return 0;
}

// Repeats rounds until the database answers, the person declines or exit is requested; there is no
// limit on the rounds. A round tries a plain connect, then, for a local database, starting its
// service, and finally waits or asks.
int CRanvikClientDlg::RunConnectLoop() {
  int tries = kConnectTries;
  int round = 0;
  SetProgressKey("DBERR_CONNECT_DATABASE", L"连接数据库中...");
  PUMP_OR_EXIT();
  for (;;) {
    if (RunWorkerCommand(kWorkerConnect) == kInitExitRequested) return kInitExitRequested;
    if (m_bConnected.load() != 0) {
      m_nWorkerCmd = kWorkerReceive;
      return 0;
    }
    PUMP_OR_EXIT();
    // Only the exact local address starts the local service ("localhost" or a padded text never do).
    if (tries > 1 && m_settings.DbCfg.DbHost == "127.0.0.1") {
      --tries;
      SetProgressKey("DBERR_CONNECTFAIL_TRYINSTALL", L"连接数据库失败,尝试启动本地数据库中...");
      if (RunWorkerCommand(kWorkerStartService) == kInitExitRequested) return kInitExitRequested;
      PUMP_OR_EXIT();
      SetProgressKey("DBERR_CONNECTFAIL_INSTALLOK", L"重新连接数据库中...");
      // The service command connects too, but its outcome is not looked at here: the next turn
      // makes a fresh connect and judges that one.
      continue;
    }
    SetProgressKey("DBERR_CONNECTFAIL", L"连接数据库失败");
    PUMP_OR_EXIT();
    ++round;
    if (m_bUnattendedStart) {
      // Nobody may be at the screen: wait, longer each round, and try again until the database answers.
      const int doublings = std::min(round - 1, 16);
      // With the default values the pauses are 2, 4, 8, 16 and then 30 seconds, as 32 is cut to
      // the longest. The limit of 16 doublings and the 64-bit arithmetic keep the shift from
      // overflowing in a program that retries for days.
      const int pause = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_nConnectPauseFirstMs) << doublings,
                                                           m_nConnectPauseLongestMs));
      Json::Value entry;
      entry["ac"] = "appinit";
      entry["msg"] = "database not reached, connecting again";
      entry["cnt"] = round;
      entry["du"] = pause;
      entry["func"] = "CRanvikClientDlg::RunConnectLoop";
      WRITE_LOG(entry, 1);
      // The text names the coming attempt: after the first failed round it announces number 2.
      if (WaitBeforeRetry(pause, round + 1) == kInitExitRequested) return kInitExitRequested;
      SetProgressKey("DBERR_CONNECTFAIL_INSTALLOK", L"重新连接数据库中...");
    } else {
      const int answer = AskToReconfigure();
      if (answer != 0) return answer;
    }
    // A new round may start the local service again, also when the host has just been changed to
    // the local address.
    tries = kConnectTries;
  }
}

void CRanvikClientDlg::StoreJournalsOfEarlierRuns() {
  SetProgressKey("DBERR_STORE_JOURNAL", L"保存断线期间的记录中...");
  const bool allUserIds = theApp.m_uiConfig.IsEnabled("CFaceVieoDlg", "WRITE_ALL_USERID") != 0;
  // A long journal keeps the loading window alive and shows how far it got; closing it stops the replay, and the
  // writers store the rest.
  const int64_t stored =
      StoreRecordJournals(theApp.m_mysql, m_settings.DbCfg, allUserIds, std::string(), [this](int64_t done) {
        CString text;
        text.Format(GetText("DBERR_STORE_JOURNAL_COUNT", L"保存断线期间的记录中（已保存%d条）..."), static_cast<int>(done));
        SetProgress(text);
        // False stops the replay. The exit flag stays set, so the pump after this method in DoInit
        // returns the exit code.
        return DoEvents(kPumpCount) != kInitExitRequested;
      });
  // 0 means there was nothing to store; a negative value is logged as records that still wait.
  if (stored == 0) return;
  Json::Value entry;
  entry["ac"] = "appinit";
  entry["msg"] = stored > 0 ? "records kept by an earlier run stored" : "records kept by an earlier run wait";
  entry["cnt"] = static_cast<Json::Int64>(stored);
  entry["func"] = "CRanvikClientDlg::DoInit";
  WRITE_LOG(entry, 2);
}

// Runs the stages in an order where each builds on the one before: page objects, database, default
// data, cache, page windows, login, devices, threads. OnTimer calls it once and, on a negative
// result, undoes whatever was reached with UnInit, so the returns here clean up nothing
// themselves.
int CRanvikClientDlg::DoInit() {
  SetProgressKey("DBERR_CONNEC_INITDATA", L"初始化数据中...");
  // The frames are loaded once into the global. If the picture cannot be loaded, the start goes on
  // without them.
  if (g_GifFrames.empty()) {
    CPictureEx loader;
    if (loader.Load(g_strSkinDir + L"loading.gif") == 1) g_GifFrames = loader.TakeFrames();
  }
  PUMP_OR_EXIT();
  if (CreatePages() == kInitExitRequested) return kInitExitRequested;

  // The steps below use the shared connection, so nothing after this line may move above it.
  const int connect = RunConnectLoop();
  if (connect != 0) return connect;

  PUMP_OR_EXIT();
  if (InitDefaultGroups(theApp.m_mysql, *this, theApp.m_uiConfig, theApp.m_strProgramDir,
                        [this] { return DoEvents(kPumpCount); }) == kInitExitRequested) {
    return kInitExitRequested;
  }
  PUMP_OR_EXIT();
  StoreJournalsOfEarlierRuns();
  PUMP_OR_EXIT();

  // Also fills m_projectInfo, whose id the naming of the root group needs.
  if (g_pDataCache == nullptr || !g_pDataCache->getProject(theApp.m_projectInfo)) {
    ::MessageBox(GetSafeHwnd(), GetText("TIP_MAINDLG_PROJERROR", L"获取项目信息失败"), L"Telvane", MB_OK);
    return kInitNoProject;
  }
  // The root group is named once the project is known: another project's root keeps its name.
  NameProjectRootGroup(theApp.m_mysql, *this, theApp.m_projectInfo.id);
  // NameRootGroup looks the root up by this id after the login.
  g_pDataCache->getVirtualRootOrganId(theApp.m_nVirtualRootOrganId);
  PUMP_OR_EXIT();
  // Comes after the naming of the root group, so the cache reads the new name. After the login
  // there is no such reload, which is why NameRootGroup updates the cache itself.
  g_pDataCache->reloadAll();
  PUMP_OR_EXIT();
  const DWORD loaded = GetTickCount();
  PUMP_OR_EXIT();
  g_pDataCache->refreshGroupItems();
  PUMP_OR_EXIT();

  SetWindowText(L"Telvane");
  PUMP_OR_EXIT();
  m_bInitialized = 1;
  PUMP_OR_EXIT();
  if (InitPages() == kInitExitRequested) return kInitExitRequested;
  PUMP_OR_EXIT();

  SetProgress(CString());
  // From here SetProgress just keeps its text, and DoEvents leaves out the large pump.
  if (m_splash.GetSafeHwnd() != nullptr) m_splash.DestroyWindow();

  // A cancelled login is waited for before anything it uses goes.
  if (g_pLoginDlg == nullptr || g_pLoginDlg->RunModal() != IDOK) return kInitLoginCancelled;
  // Set before NameRootGroup, which takes the group's name from the window's current language.
  SetLanguage(g_pLoginDlg->GetLanguage());
  NameRootGroup();
  PUMP_OR_EXIT();

  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  MoveWindow(0, 0, work.right - work.left, work.bottom - work.top, TRUE);
  if (m_pTabDlg != nullptr) {
    m_pTabDlg->ShowWindow(SW_SHOW);
    // The page buttons depend on the rights, known only now.
    if (auto* bar = dynamic_cast<CTabDlg*>(m_pTabDlg)) bar->LayoutButtons();
    m_pTabDlg->Invalidate();
  }
  if (m_pLeftViewDlg != nullptr) m_pLeftViewDlg->ShowWindow(SW_SHOW);
  // The tree shows what the logged-in user's role may see.
  if (g_pDevDlg != nullptr && g_pDevDlg->GetSafeHwnd() != nullptr) g_pDevDlg->RefreshDeviceTree();
  // Needs the logged-in user, because SwitchPage checks the right to the page.
  SwitchPage(0);
  PUMP_OR_EXIT();

  // The result is not checked, so the start goes on whatever it is. Captures that arrive now wait
  // in the receive queue until the worker starts below.
  LoginAllDevice();
  PUMP_OR_EXIT();
  if (g_pVideoManagerDlg != nullptr && PageEnabled("CVideoManagerDlg")) g_pVideoManagerDlg->LoadScreenSave();
  PUMP_OR_EXIT();

  ShowWindow(SW_SHOW);
  PUMP_OR_EXIT();
  PUMP_OR_EXIT();

  Json::Value entry;
  entry["ac"] = "appinit";
  entry["msg"] = "start time";
  // Counts from the loaded cache, so it includes the time the login window stood open.
  entry["du"] = static_cast<Json::Int64>(GetTickCount() - loaded);
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  entry["func"] = "CRanvikClientDlg::DoInit";
  g_WriteLog.Write(entry, 2);

  // The result is ignored: the program also runs without the watchdog.
  StartWatcher();
  PUMP_OR_EXIT();
  StartModelRefresh();

  // Filled before the worker starts, because the worker reads this list without a lock.
  m_captureFolders = CaptureFolders();
  m_nWorkerCmd = kWorkerReceive;
  // The same thread object ran the connect commands; RunWorkerCommand waited for their end, so it
  // is free to start again, this time for the receive loop.
  Start(kWorkerStackBytes);
  if (m_pRecordThread) m_pRecordThread->Start(kWorkerStackBytes);
  PUMP_OR_EXIT();
  PUMP_OR_EXIT();
  // A first start without any device opens the device list and offers the automatic add.
  if (g_pDevDlg != nullptr && g_pDevDlg->SessionCount() == 0 && g_pDeviceMainDlg != nullptr) {
    // Makes the device page current before the device list is opened on it.
    RunDeviceCommand();
    g_pDeviceMainDlg->OpenDeviceListForAutoAdd();
  }
  return kInitOk;
}
