/*
 * Sends pan-tilt and IR-cut commands from buttons and runs two timed jobs, an IR-cut loop (mode 1)
 * and a recorded step list (mode 2). The job body runs in Thread() and posts WM_AUXPTZ_STEP;
 * OnJobStep does the sending on the window thread to the devices checked on the parent page.
 * m_nRun tags each run's messages, and m_nPendingMode holds a job that waits for the last one to
 * end. Because the worker may need the window thread for its last stop, a button press never waits
 * for it; only OnDestroy, the destructor and RunJob call Kill(-1).
 */
#include "client/cameratools/AuxPtzDlg.h"

#include <chrono>
#include <cwchar>
#include <thread>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/SystemSettings.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/AppServices.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

struct PtzButton {
  UINT id;
  const char* command;
};

// OnPtzButton looks the pressed control up here and does nothing for an id without a row, so a new
// button needs both a row and a message map entry.
constexpr PtzButton kPtzButtons[] = {
    {IDC_AUXPTZ_TOP, "up"},
    {IDC_AUXPTZ_LEFT, "left"},
    {IDC_AUXPTZ_HOME, "back"},
    {IDC_AUXPTZ_RIGHT, "right"},
    {IDC_AUXPTZ_BOTTOM, "down"},
    {IDC_AUXPTZ_ZOOMIN, "zoomtele"},
    {IDC_AUXPTZ_ZOOMOUT, "zoomwide"},
    {IDC_AUXPTZ_IROPEN, "IrisOpenAutoOff"},
    {IDC_AUXPTZ_IRCLOSE, "IrisCloseAutoOff"},
};

struct Text {
  int id;
  const char* key;
  const wchar_t* text;
};

// LoadText runs the whole table through SetItemText, and PlaceTexts then fits the layout to the
// results. The two job buttons get other texts from ShowJobButtons while their job runs.
constexpr Text kTexts[] = {
    {IDC_AUXPTZ_TOP, "IDC_PTZBNT_TOP", L"↑"},
    {IDC_AUXPTZ_LEFT, "IDC_PTZBNT_LEFT", L"←"},
    {IDC_AUXPTZ_HOME, "IDC_PTZBNT_HOME", L"＠"},
    {IDC_AUXPTZ_RIGHT, "IDC_PTZBNT_RIGHT", L"→"},
    {IDC_AUXPTZ_BOTTOM, "IDC_PTZBNT_BOTTOM", L"↓"},
    {IDC_AUXPTZ_ZOOMIN, "IDC_PTZBNT_ZOOMIN", L"变倍+"},
    {IDC_AUXPTZ_ZOOMOUT, "IDC_PTZBNT_ZOOMOUT", L"变倍-"},
    {IDC_AUXPTZ_IROPEN, "IDC_PTZBNT_IROPEN", L"光圈+"},
    {IDC_AUXPTZ_IRCLOSE, "IDC_PTZBNT_IRCLOSE", L"光圈-"},
    {IDC_AUXPTZ_STARTAUDIO, "IDC_PTZBNT_STARTAUDIO", L"语音对讲"},
    {IDC_AUXPTZ_STOPSOUND, "IDC_PTZBNT_STOPSOUND", L"停止音频"},
    {IDC_AUXPTZ_IRCUTON, "IDC_PTZBNT_IRCUNT_OPEN", L"IRCut开"},
    {IDC_AUXPTZ_IRCUTOFF, "IDC_PTZBNT_IRCUTCLOSE", L"IRCut关"},
    {IDC_AUXPTZ_COUNTLABEL, "IDC_TIP_IRCUTALLCNT_INFO", L"IRCut定时执行次数"},
    {IDC_AUXPTZ_INTERVALLABEL, "IDC_TIP_IRESCAP_TIP", L"执行时间间隔（1--72000秒）"},
    {IDC_AUXPTZ_STARTTIMER, "IDC_BNT_STARTTIMER", L"启动执行"},
    {IDC_AUXPTZ_TIMERINFO, "IDC_TIP_IRTIMERINFO", L"IRCut定时执行将针对所有选择的设备"},
    {IDC_AUXPTZ_PAUSELABEL, "IDC_AUXPTZ_PAUSETM", L"暂停时长"},
    {IDC_AUXPTZ_PAUSEUNIT, "IDC_AUXPTZ_PAUSEMISEC", L"毫秒"},
    {IDC_AUXPTZ_RUNLABEL, "IDC_AUXPTZ_RUNTM", L"执行时长"},
    {IDC_AUXPTZ_RUNUNIT, "IDC_AUXPTZ_RUNMISEC", L"毫秒"},
    {IDC_AUXPTZ_ADD, "IDC_BTNADDPTZ", L"增加命令"},
    {IDC_AUXPTZ_DELETE, "IDC_BTNDELITEM", L"删除命令"},
    {IDC_AUXPTZ_STARTPTZ, "IDC_BNTSTARTPTZ", L"执行操作"},
    {IDC_AUXPTZ_TIPTXT, "IDC_AUXPTZ_TIPTXT",
     L"先执行云台命令，再填时间，再点增加命令，即会记录。发完指定命令后会暂停指定时长再自动发停止。"},
};

std::string Narrow(const CString& text) { return win::WideToAnsi(static_cast<const wchar_t*>(text)); }

// Empty or non-numeric text gives 0 and "12x" gives 12, so range checks are left to the callers.
int ReadInt(CWnd* dialog, int id) {
  CString text;
  dialog->GetDlgItemText(id, text);
  return static_cast<int>(std::wcstol(text, nullptr, 10));
}

}  // namespace

// The map uses ON_COMMAND_RANGE even for single buttons because it hands the control id to
// OnPtzButton, which ON_BN_CLICKED does not. The range from HOME to BOTTOM relies on the direction
// buttons having ids between those two.
IMPLEMENT_DYNAMIC(CAuxPtzDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAuxPtzDlg, TBaseDialog)
ON_COMMAND_RANGE(IDC_AUXPTZ_ZOOMIN, IDC_AUXPTZ_ZOOMIN, OnPtzButton)
ON_COMMAND_RANGE(IDC_AUXPTZ_ZOOMOUT, IDC_AUXPTZ_ZOOMOUT, OnPtzButton)
ON_COMMAND_RANGE(IDC_AUXPTZ_IROPEN, IDC_AUXPTZ_IROPEN, OnPtzButton)
ON_COMMAND_RANGE(IDC_AUXPTZ_IRCLOSE, IDC_AUXPTZ_IRCLOSE, OnPtzButton)
ON_COMMAND_RANGE(IDC_AUXPTZ_HOME, IDC_AUXPTZ_BOTTOM, OnPtzButton)
ON_BN_CLICKED(IDC_AUXPTZ_STARTAUDIO, OnStartAudio)
ON_BN_CLICKED(IDC_AUXPTZ_STOPSOUND, OnStopSound)
ON_BN_CLICKED(IDC_AUXPTZ_IRCUTON, OnIrCutDay)
ON_BN_CLICKED(IDC_AUXPTZ_IRCUTOFF, OnIrCutNight)
ON_BN_CLICKED(IDC_AUXPTZ_ADD, OnAddStep)
ON_BN_CLICKED(IDC_AUXPTZ_DELETE, OnDeleteStep)
ON_BN_CLICKED(IDC_AUXPTZ_STARTTIMER, OnStartIrCutLoop)
ON_BN_CLICKED(IDC_AUXPTZ_STARTPTZ, OnStartStepRun)
ON_MESSAGE(WM_AUXPTZ_STEP, OnJobStep)
END_MESSAGE_MAP()

CAuxPtzDlg::CAuxPtzDlg(CPellanVisionToolsDlg* parent, const wchar_t* lang)
    : TBaseDialog(IDD_AUXPTZ_DLG, parent, L"", (InstallLangWindowHost(), lang)), m_pPage(parent) {
  m_nCloseButton = 1;
}

// The worker's hooks use this object's members, so the thread has to be finished before they are
// destroyed.
CAuxPtzDlg::~CAuxPtzDlg() { Kill(-1); }

void CAuxPtzDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_AUXPTZ_STEPLIST, m_stepList);
}

BOOL CAuxPtzDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // A starting run time in milliseconds, which OnAddStep reads back when a step is recorded.
  SetDlgItemText(IDC_AUXPTZ_RUNMS, L"300");
  // A camera without login gets no stream; the buttons work all the same.
  m_preview.Start(m_device.lLoginHandle, FieldText(m_device.SearchRecord.IpAddress), m_device.strLoginUser,
                  m_device.strLoginPassword, m_device.SearchRecord.MediaPort, false,
                  GetDlgItem(IDC_AUXPTZ_VIDEO)->GetSafeHwnd(), GetSystemSettings().BufferTick);
  m_preview.SetSound(true);
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetCloseButton();
  LoadText();
  return TRUE;
}

int CAuxPtzDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  // The column order is a contract: OnAddStep writes and RebuildSteps reads command, run time and
  // pause time as columns 0, 1 and 2.
  static const ListColumn kSteps[] = {{"IDS_BATPTZ_CMDTXT", L"控制命令", 120},
                                      {"IDS_BATPTZ_CMDTIME", L"执行时长", 100},
                                      {"IDS_BATPTZ_STOPTIME", L"暂停时长", 100}};
  SetColumnTitles(m_stepList, *this, ListColumnsOf(kSteps), LVCFMT_LEFT);
  for (const Text& t : kTexts) SetItemText(t.id, t.key, t.text);
  const CString title = GetText("IDS_AUXPTZ_TITLEINFO", L"云台控制杂项");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  // Comes after the texts are set, because the widths are taken from them.
  PlaceTexts();
  return 0;
}

// The step times after their wider label under the step list, the step buttons and the IR-cut timer row each as
// wide as its text, in rows.
void CAuxPtzDlg::PlaceTexts() {
  // The control lists here end with a 0 entry, so new ids go before it.
  static const LabelRow kTimes[] = {{IDC_AUXPTZ_RUNLABEL, IDC_AUXPTZ_RUNMS, IDC_AUXPTZ_RUNUNIT},
                                    {IDC_AUXPTZ_PAUSELABEL, IDC_AUXPTZ_PAUSEMS, IDC_AUXPTZ_PAUSEUNIT},
                                    {0, 0, 0}};
  static const int kUnits[] = {IDC_AUXPTZ_RUNUNIT, IDC_AUXPTZ_PAUSEUNIT, 0};
  static const int kSteps[] = {IDC_AUXPTZ_ADD, IDC_AUXPTZ_DELETE, IDC_AUXPTZ_STARTPTZ, 0};
  static const int kTimer[] = {IDC_AUXPTZ_COUNTLABEL, IDC_AUXPTZ_COUNT,      IDC_AUXPTZ_INTERVALLABEL,
                               IDC_AUXPTZ_INTERVAL,   IDC_AUXPTZ_STARTTIMER, IDC_AUXPTZ_TIMERINFO,
                               0};
  const CRect steps = ChildRectOf(this, IDC_AUXPTZ_STEPLIST);
  // Each group is widened before it is placed, since a control's position in a row depends on the
  // widths before it.
  WidenToText(this, kUnits);
  AlignFieldsAfterLabels(this, kTimes, 6, steps.right);
  WidenToText(this, kSteps);
  PlaceRowListAt(this, kSteps, steps.left, ChildRectOf(this, IDC_AUXPTZ_ADD).top, 6, 0, 0);
  WidenToText(this, kTimer);
  const CRect count = ChildRectOf(this, IDC_AUXPTZ_COUNTLABEL);
  PlaceRowListAt(this, kTimer, count.left, count.top, 10, 0, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Buttons.

void CAuxPtzDlg::OnPtzButton(UINT id) {
  const char* name = nullptr;
  for (const PtzButton& b : kPtzButtons) {
    if (b.id == id) name = b.command;
  }
  if (name == nullptr) return;
  // Remembered before the rights check, so OnAddStep can record the command even when it was not
  // sent.
  m_strLastPtz = PtzCommandText(name);
  if (!MaySend()) return;
  m_pPage->m_model.BatchPTZControl(m_pPage->CheckedSerials(), m_strLastPtz.c_str(),
                                   GetText("PTZ_CMD_TIPINFO", L"执行云台命令"));
}

void CAuxPtzDlg::OnStartAudio() { m_preview.SetSound(true); }

void CAuxPtzDlg::OnStopSound() { m_preview.SetSound(false); }

void CAuxPtzDlg::OnIrCutDay() {
  // Goes to m_device alone through its login handle, unlike the loop's IR-cut steps, which go to
  // the checked devices.
  if (MaySend()) IP_NET_DVR_SystemControl(m_device.lLoginHandle, 1046, 0, kIrCutDayBody);
}

void CAuxPtzDlg::OnIrCutNight() {
  if (MaySend()) IP_NET_DVR_SystemControl(m_device.lLoginHandle, 1046, 0, kIrCutNightBody);
}

// Shows its own message on refusal, so callers simply return. The jobs ask once, before they
// start, not at each step.
bool CAuxPtzDlg::MaySend() {
  if (AppServices().HasRight("syscfg", "devupgrade")) return true;
  ShowMessage(GetText("TOOLS_TIP_NORIGHT", L"您没有配置设备的权限"), g_strMsgTitle);
  return false;
}

void CAuxPtzDlg::OnAddStep() {
  const int runMs = ReadInt(this, IDC_AUXPTZ_RUNMS);
  // Until a pan-tilt button has been pressed there is no command to record, and no row is added.
  if (!m_strLastPtz.empty()) {
    const int row = m_stepList.InsertItem(m_stepList.GetItemCount(), CString(win::AnsiToWide(m_strLastPtz).c_str()));
    CString text;
    text.Format(L"%d", runMs);
    m_stepList.SetItemText(row, 1, text);
    text.Format(L"%d", ReadInt(this, IDC_AUXPTZ_PAUSEMS));
    m_stepList.SetItemText(row, 2, text);
  }
  RebuildSteps();
}

void CAuxPtzDlg::OnDeleteStep() {
  // Takes the first selected row only, so one press removes one step.
  const int row = m_stepList.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  m_stepList.DeleteItem(row);
  RebuildSteps();
}

void CAuxPtzDlg::RebuildSteps() {
  // The list control is the master copy. Keys are row numbers, so after a deletion the steps are
  // numbered from 0 without a gap again, and the new map is handed to m_jobs as a whole.
  std::map<int, _PTZ_STEP> steps;
  for (int row = 0; row < m_stepList.GetItemCount(); ++row) {
    _PTZ_STEP& step = steps[row];
    step.command = Narrow(m_stepList.GetItemText(row, 0));
    step.runMs = static_cast<int>(std::wcstol(m_stepList.GetItemText(row, 1), nullptr, 10));
    step.pauseMs = static_cast<int>(std::wcstol(m_stepList.GetItemText(row, 2), nullptr, 10));
  }
  m_jobs.SetSteps(std::move(steps));
}

// ---------------------------------------------------------------------------------------------------------------
// Jobs.

void CAuxPtzDlg::ShowJobButtons(int runningMode) {
  // runningMode is 1 for the IR-cut loop, 2 for the step run and 0 for neither, which enables both
  // buttons with their start texts.
  SetItemText(IDC_AUXPTZ_STARTTIMER, runningMode == 1 ? "IDC_BNT_STARTTIMER_STOP" : "IDC_BNT_STARTTIMER_START",
              runningMode == 1 ? L"停止执行" : L"开始执行");
  SetItemText(IDC_AUXPTZ_STARTPTZ, runningMode == 2 ? "IDC_BNTSTARTPTZ_STOP" : "IDC_BNTSTARTPTZ",
              runningMode == 2 ? L"停止执行" : L"执行操作");
  PlaceTexts();  // a stop text may be wider than the start text
  // One job at a time: the other job's button waits for this one to end.
  GetDlgItem(IDC_AUXPTZ_STARTTIMER)->EnableWindow(runningMode != 2);
  GetDlgItem(IDC_AUXPTZ_STARTPTZ)->EnableWindow(runningMode != 1);
}

void CAuxPtzDlg::OnStartIrCutLoop() {
  // The button is a toggle, and a start that is still pending counts as running: a second press
  // withdraws it before it has begun.
  if ((IsRunning() && m_nJobMode == 1) || m_nPendingMode == 1) {
    Kill(0);
    m_nPendingMode = 0;
    ShowJobButtons(0);
    return;
  }
  // The other job is active or waiting, so this press does nothing. Past this point no running job
  // reads the two values set below.
  if (IsRunning() || m_nPendingMode != 0) return;
  m_nAllCount = ReadInt(this, IDC_AUXPTZ_COUNT);
  m_nInterval = ReadInt(this, IDC_AUXPTZ_INTERVAL);
  if (!JobCountValid(m_nAllCount)) {
    ShowMessage(GetText("ID_TIP_ALLCOUNT_ERROR", L"执行次数错误"), g_strMsgTitle);
    return;
  }
  if (!IrCutIntervalValid(m_nInterval)) {
    ShowMessage(GetText("ID_TIP_TIMESP_ERROR", L"执行间隔错误"), g_strMsgTitle);
    return;
  }
  if (!MaySend()) return;
  StartJob(1);
}

void CAuxPtzDlg::OnStartStepRun() {
  if ((IsRunning() && m_nJobMode == 2) || m_nPendingMode == 2) {
    Kill(0);
    m_nPendingMode = 0;
    ShowJobButtons(0);
    return;
  }
  // An empty step list also ends here, without a message.
  if (IsRunning() || m_nPendingMode != 0 || m_jobs.StepCount() == 0) return;
  m_nAllCount = ReadInt(this, IDC_AUXPTZ_COUNT);
  // Not range-checked in this mode, because Thread() passes the interval to RunIrCutLoop only.
  m_nInterval = ReadInt(this, IDC_AUXPTZ_INTERVAL);
  if (!JobCountValid(m_nAllCount)) {
    ShowMessage(GetText("ID_TIP_ALLCOUNT_ERROR", L"执行次数错误"), g_strMsgTitle);
    return;
  }
  if (!MaySend()) return;
  StartJob(2);
}

// The buttons change first, even if the start has to wait, so that the user can press again to
// cancel it. Waiting here for the old thread could block for good: it may itself be waiting for a
// message this thread has to handle.
void CAuxPtzDlg::StartJob(int mode) {
  ShowJobButtons(mode);
  if (IsExited() == 0) {
    // The stopped job may be waiting for this thread to send its last stop: it starts the new one when it ends.
    m_nPendingMode = mode;
    return;
  }
  RunJob(mode);
}

void CAuxPtzDlg::RunJob(int mode) {
  m_nPendingMode = 0;
  // Only a body that has posted its end can be left here: it waits for nothing of this thread any more.
  Kill(-1);
  // Mode and run number are set before Start because Thread() reads both. The new number makes an
  // end message still queued from an earlier run compare as old in OnJobStep.
  m_nJobMode = mode;
  m_nRun.fetch_add(1);
  if (Start(64000) != 0) ShowJobButtons(0);
}

int CAuxPtzDlg::Thread() {
  // Copied once, so that all messages of this body carry its own number.
  const int run = m_nRun.load();
  JobHooks hooks;
  hooks.running = [this] { return IsRunning() != 0; };
  // m_wait, when set, takes the place of the thread's own Wait.
  hooks.wait = [this](int ms, int stepMs) { return m_wait ? m_wait(ms, stepMs) : Wait(ms, stepMs) != 0; };
  hooks.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  const HWND window = GetSafeHwnd();
  // PostMessage returns without waiting for the window, so a post cannot hold up the worker; the
  // command itself travels through m_jobs.
  hooks.post = [window, run](int code) {
    ::PostMessage(window, WM_AUXPTZ_STEP, static_cast<WPARAM>(code), static_cast<LPARAM>(run));
  };
  hooks.text = [this](const char* key, const wchar_t* text) { return GetText(key, text); };
  // Lets the job see that the window is closing, when its posts will no longer be answered by
  // OnJobStep.
  hooks.abandoned = [this] { return m_bClosing.load(); };
  if (m_nJobMode == 2) {
    m_jobs.RunSteps(m_nAllCount, hooks);
  } else {
    m_jobs.RunIrCutLoop(m_nAllCount, m_nInterval, hooks);
  }
  return 0;
}

LRESULT CAuxPtzDlg::OnJobStep(WPARAM wParam, LPARAM lParam) {
  // Only the end of a job is compared with the current run. Send steps of an older run are still
  // carried out, so a stop command that arrives late goes out.
  const bool current = static_cast<int>(lParam) == m_nRun.load();
  SetDlgItemText(IDC_AUXPTZ_STATUS, m_jobs.Status());
  // Read anew for each message, so a change of the checked devices takes effect in the middle of a
  // job.
  const std::vector<std::string> serials = m_pPage->CheckedSerials();
  switch (static_cast<int>(wParam)) {
    case kAuxStepSend: {
      std::string command;
      CString tip;
      // When there is no command to take, nothing is sent.
      if (m_jobs.TakeHandOff(&command, &tip)) m_pPage->m_model.BatchPTZControl(serials, command.c_str(), tip);
      break;
    }
    case kAuxStepNight:
      m_pPage->m_model.BatchWriteAUXString(serials, "SYSTEM_CONTROL_MESSAGE", "1046", kIrCutNightBody,
                                           GetText("IDS_TIP_OPENIRCUT", L"打开IRCUT"));
      break;
    case kAuxStepDay:
      m_pPage->m_model.BatchWriteAUXString(serials, "SYSTEM_CONTROL_MESSAGE", "1046", kIrCutDayBody,
                                           GetText("IDS_TIP_CLOSEIRCUT", L"关闭IRCUT"));
      break;
    case kAuxStepJobEnded:
      if (!current) break;  // a newer job owns the buttons
      // A deferred start happens here, once the old job has reported its end. If it was withdrawn
      // meanwhile, m_nPendingMode is 0 and only the buttons are reset.
      if (m_nPendingMode != 0)
        RunJob(m_nPendingMode);
      else
        ShowJobButtons(0);
      break;
    default: break;
  }
  return 0;
}

void CAuxPtzDlg::OnDestroy() {
  // The order matters: the closing flag is up before the worker is told to stop, so its abandoned
  // hook already answers true, and clearing the pending mode keeps a late end message from
  // starting another job.
  m_bClosing = true;
  m_nPendingMode = 0;
  Kill(0);
  m_preview.Stop();  // ends the play, then deletes the player stream
  // This thread handles no posted step while it waits, so a command handed over in that time is
  // still in m_jobs for the check below.
  Kill(-1);
  // A step's stop the worker handed over while the window was closing: no camera is left moving.
  std::string command;
  CString tip;
  // Only an owed stop is sent; a movement command left waiting is dropped, since nothing would end
  // it any more.
  if (m_jobs.StopOwed() && m_jobs.TakeHandOff(&command, &tip)) {
    m_pPage->m_model.BatchPTZControl(m_pPage->CheckedSerials(), command.c_str(), tip);
  }
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
