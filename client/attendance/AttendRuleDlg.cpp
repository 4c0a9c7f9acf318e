/*
 * Shows the attendance rules and the days of one month for the chosen rule, and writes changes to
 * both. A double click on a rule sets CurrentRule; LoadMonth then fills m_monthLoad and starts the
 * job, Thread leaves the rows in m_loaded under m_pMonthLock, and OnMonthReady moves them into
 * m_monthRows and fills the day list and calendar. List query and month load share one job thread,
 * told apart by m_nJobKind, so handlers that use row pointers first test IsRunning and JobBusy.
 * DayRows and the day list's item data point into m_monthRows and are valid until the next month
 * replaces it.
 */
#include "client/attendance/AttendRuleDlg.h"

#include <cstdio>

#include "core/Globals.h"
#include "core/TextConvert.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "client/DataCache.h"
#include "client/RightsCatalogue.h"
#include "client/RoleCameras.h"
#include "client/attendance/AttendQueries.h"
#include "client/RecordPageSources.h"
#include "client/attendance/AttendSelectDevDlg.h"
#include "client/AppServices.h"
#include "platform/ui/msgbox.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

// Posted by the job thread when a month's rows are ready.
constexpr UINT WM_RULE_MONTH_READY = WM_APP + 1311;

// RuleID has to stay the first column: ChooseRule reads the id back from the text of column 0.
const RecordColumn kRuleColumns[] = {
    {L"RuleID", "ATTENDRULE_LSITEM_RULEID", L"规则ID", 100},
    {L"RuleName", "ATTENDRULE_LSITEM_RULE", L"规则名称", 180},
    {L"WorkDate", "ATTENDRULE_LSITEM_WROKDAY", L"工作日", 140},
    {L"BeginTM", "ATTENDRULE_LSITEM_STARTTM", L"上班时间", 110},
    {L"EndTM", "ATTENDRULE_LSITEM_ENDTM", L"下班时间", 110},
    {L"OverTM", "ATTENDRULE_LSITEM_OVERTM", L"加班时间", 110},
    {L"NextDateTM", "ATTENDRULE_LSITEM_NEXTDAYTM", L"次日时间", 110},
    {L"WorkTime", "ATTENDRULE_LSITEM_WORKTIME", L"工作时长", 80},
};
// The order is tied to OnMonthReady, which writes RuleDate, IsWorkDate, Info and WorkTime to
// columns 0 to 3 by number.
const RecordColumn kDayColumns[] = {
    {L"RuleDate", "ATTENDRULE_LSITEM_RULEDATE", L"日期", 110},
    {L"IsWorkDate", "ATTENDRULE_LSITEM_ISHOLDAY", L"是否节日", 70},
    {L"Info", "ATTENDRULE_LSITEM_INFO", L"备注", 100},
    {L"WorkTime", "ATTENDRULE_LSITEM_WORKTIME", L"工作时长", 80},
};

struct RightButton {
  int id;
  const char* sub;
};
// InitLayout uses this table just to show or hide the buttons. The add, edit, delete, device and
// init handlers test the same right names again when they run, so a renamed right must change in
// both places.
const RightButton kRightButtons[] = {{IDC_BNT_FINDLOG, "listrule"}, {IDC_BTNADD, "addrule"},
                                     {IDC_BTNMODIFY, "editrule"},   {IDC_BTNDEL, "delrule"},
                                     {IDC_BNT_SETATTENDDEVICE, "editattenddevice"},
                                     {IDC_BTN_INITRULE, "initrule"}};

// The text must be a number to its very end: "12" gives 12, while "12a" and an empty text give 0.
// ChooseRule and OnEditRule take 0 as "no rule".
int64_t ParseId(const std::wstring& text) {
  wchar_t* end = nullptr;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  return end != text.c_str() && end != nullptr && *end == L'\0' ? value : 0;
}

// A month asked for while a job runs is tried again this often.
constexpr UINT_PTR kMonthRetryTimer = 2301;
constexpr UINT kMonthRetryMs = 50;

}  // namespace

IMPLEMENT_DYNAMIC(CAttendRuleDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendRuleDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BTN_INITRULE, OnInitRule)
ON_BN_CLICKED(IDC_BTNADD, OnAddRule)
ON_BN_CLICKED(IDC_BTNMODIFY, OnEditRule)
ON_BN_CLICKED(IDC_BTNDEL, OnDeleteRule)
ON_BN_CLICKED(IDC_BNT_SETATTENDDEVICE, OnSetAttendDevices)
ON_NOTIFY(NM_DBLCLK, IDC_LIST_RULEDAYS, OnDayListDblClickMsg)
ON_MESSAGE(WM_RULE_MONTH_READY, OnMonthReady)
ON_WM_TIMER()
END_MESSAGE_MAP()

CAttendRuleDlg::CAttendRuleDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDRULE_DLG, parent, nullptr, lang, ProgramRecordSources()),
      Calendar(this, lang),
      m_monthRows(std::make_unique<XMysqlRecordList>()),
      m_pMonthLock(new CRITICAL_SECTION) {
  // The lock has to be ready before the first month job, since Thread enters it.
  InitializeCriticalSection(m_pMonthLock);
  m_nTitleHeight = 0;
  m_bCheckBoxes = 0;
  m_bShowPaging = 0;
  Calendar.m_toolbar.SetTipMode(1);
}

CAttendRuleDlg::~CAttendRuleDlg() {
  // The job is ended before the lock goes, because Thread enters m_pMonthLock and writes m_loaded.
  Kill(-1);
  DeleteCriticalSection(m_pMonthLock);
  delete m_pMonthLock;
}

void CAttendRuleDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  if (DayList.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_RULEDAYS, DayList);
}

BOOL CAttendRuleDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  DayList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  DayList.SetRowHeight();
  DayList.m_Header.m_R = DayList.m_Header.m_G = DayList.m_Header.m_B = 230;
  DayList.m_Header.m_Gradient = 0;
  SetColumnFields(kRuleColumns);
  DayColumns.clear();
  for (const RecordColumn& column : kDayColumns) DayColumns.emplace_back(column.field);
  // Created without a size; LayoutPage places it, and skips it as long as it has no window, so
  // this has to come before the LayoutPage call below.
  Calendar.Create(WS_CHILD | WS_VISIBLE, 0, 0, this);
  Calendar.m_crBack = RGB(204, 204, 204);
  Calendar.m_crMarkText = RGB(255, 0, 0);
  Calendar.ApplyColors();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString year;
  year.Format(L"%d", static_cast<int>(now.wYear));
  // The box starts with the current year so that a year is there before any month load; LoadMonth
  // later overwrites it with the calendar's year.
  SetDlgItemText(IDC_EDIT_RULEYEAR, year);
  LayoutPage();
  LoadText();
  return TRUE;
}

// The right 380 pixels hold the calendar above the day list, with a gap of 20 to the rule list.
// With a client area of 1200 x 800 and m_nTopOffset 0, the rule list is 800 x 705 at y 50, the
// calendar starts at x 820 and ends at y 310, the day list takes 435 from there to y 745, and both
// button rows sit at y 760.
int CAttendRuleDlg::LayoutPage() {
  if (!::IsWindow(m_list.GetSafeHwnd())) return 0;
  CRect client;
  GetClientRect(&client);
  const int cx = client.Width();
  const int cy = client.Height();
  const int top = m_nTopOffset;
  // The sizes are held at 0 or more, as a window narrower than 400 or lower than the margins would
  // otherwise give negative ones.
  m_list.MoveWindow(0, top + 50, std::max(0, cx - 400), std::max(0, cy - top - 95));
  if (::IsWindow(Calendar.GetSafeHwnd())) Calendar.MoveWindow(cx - 380, top + 50, 380, 260);
  if (::IsWindow(DayList.GetSafeHwnd())) DayList.MoveWindow(cx - 380, top + 310, 380, std::max(0, cy - top - 365));
  static const int kRuleButtons[] = {IDC_BTNADD, IDC_BTNMODIFY, IDC_BTNDEL, 0};
  static const int kYearRow[] = {IDC_ATTEND_RULEYEAR, IDC_EDIT_RULEYEAR, IDC_BTN_INITRULE, 0};
  PlaceRowListAt(this, kRuleButtons, cx - 820, cy - 40, 5, 0, 0);
  PlaceRowListAt(this, kYearRow, cx - 340, cy - 40, 5, 0, 0);
  return 0;
}

int CAttendRuleDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  for (const RightButton& button : kRightButtons) {
    if (CWnd* window = GetDlgItem(button.id))
      window->ShowWindow(AppServices().HasRight("attend", button.sub) ? SW_SHOW : SW_HIDE);
  }
  return 0;
}

int CAttendRuleDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  SetListColumns(kRuleColumns);
  SetColumnTitles(DayList, *this, ListColumnsOf(kDayColumns));
  SetItemText(IDC_BTNADD, "IDC_BTNADD", L"增加");
  SetItemText(IDC_BTNDEL, "IDC_BTNDEL", L"删除");
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  SetItemText(IDC_BTNMODIFY, "IDC_BTNMODIFY", L"修改");
  SetItemText(IDC_BTN_INITRULE, "IDC_BTNINITRULE", L"初始化");
  SetItemText(IDC_ATTEND_RULEID, "IDC_ATTEND_RULEID", L"规则ID");
  SetItemText(IDC_ATTEND_RULENAME, "IDC_ATTEND_RULENAME", L"规则名称");
  SetItemText(IDC_ATTEND_RULEYEAR, "IDC_ATTEND_RULEYEAR", L"年份");
  SetItemText(IDC_BNT_SETATTENDDEVICE, "IDC_BNT_SETATTENDDEVICE", L"配置设备");
  Calendar.SetLanguage(GetLanguage());
  // The filter row, its labels and button as wide as their texts in the page's language.
  static const int kFilterRow[] = {IDC_ATTEND_RULEID, IDC_EDIT_RULEID, IDC_ATTEND_RULENAME, IDC_EDIT_RULENAME,
                                   IDC_BNT_FINDLOG,   IDC_BNT_SETATTENDDEVICE, 0};
  // Runs after the texts are set, whose widths it needs, and before the row is placed, so that the
  // controls are lined up at their final widths.
  WidenToText(this, kFilterRow);
  PlaceFilterRow(kFilterRow);
  return 0;
}

// The page number is ignored, as the constructor turns paging off. The id is read leniently,
// unlike in ParseId: "12a" filters by 12, and an empty or non-numeric box passes 0.
CString CAttendRuleDlg::BuildQuery(int) {
  CString idText;
  CString name;
  GetDlgItemText(IDC_EDIT_RULEID, idText);
  GetDlgItemText(IDC_EDIT_RULENAME, name);
  return Utf8ToWide(attend::RuleListQuery(std::wcstoll(idText.GetString(), nullptr, 10), name)).c_str();
}

// Reads the leading digits, so "2024x" gives 2024. The 0 of an empty box is refused by OnInitRule
// and raised to 2020 by OnAddRule.
int CAttendRuleDlg::YearBoxValue() {
  CString text;
  GetDlgItemText(IDC_EDIT_RULEYEAR, text);
  return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10));
}

// ---------------------------------------------------------------------------------------------------------------
// Rules.

void CAttendRuleDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate != nullptr) ChooseRule(activate->iItem);
}

// A double click beside the rows arrives as item -1 and is ignored. CurrentRule changes only once
// a positive id has been read, so a refused click keeps the former rule; the calendar stays on its
// month, which is loaded for the new rule.
bool CAttendRuleDlg::ChooseRule(int item) {
  if (IsRunning() || JobBusy() || item < 0 || item >= m_list.GetItemCount()) return false;
  const int64_t rule = ParseId(m_list.GetItemText(item, 0).GetString());
  if (rule <= 0) return false;
  CurrentRule = rule;
  return LoadMonth();
}

// The month loads that follow wait for the list job (LoadMonth), so the new rows show first.
void CAttendRuleDlg::RefreshRules() { Query(); }

// Returns the first highlighted row that has a record attached. The record belongs to the list, so
// callers copy what they need before the list is queried again.
const XMysqlRecord* CAttendRuleDlg::SelectedRule() {
  POSITION position = m_list.GetFirstSelectedItemPosition();
  while (position != nullptr) {
    const int item = m_list.GetNextSelectedItem(position);
    const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(item));
    if (row != nullptr) return row;
  }
  return nullptr;
}

// The answer is whether the call could be executed; the value it hands back is dropped.
bool CAttendRuleDlg::RunInitRule(int64_t rule, int year) {
  int64_t value = 0;
  return AppServices().Database().ExecSql(attend::InitRuleCall(rule, year), value);
}

void CAttendRuleDlg::OnAddRule() {
  if (!HandlerRightHeld("attend", "addrule", "CAttendRuleDlg::OnAddRule")) return;
  // The form's starting values: a day shift of 480 minutes.
  // The time fields read times of day: a date in front would leave every picker at its empty time.
  const FormValueMap defaults = {{"BeginTM", "08:00:00"},
                                 {"EndTM", "18:00:00"},
                                 {"OverTM", "19:00:00"},
                                 {"NextDateTM", "23:59:59"},
                                 {"WorkTime", "480"}};
  m_dlgUpdate.SetForm(defaults, kFormRuleAdd, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return;
  std::string sql;
  CString error;
  // A result of 0 or less, or an empty statement, means there is nothing to store, and the handler
  // ends without a message.
  if (m_dlgUpdate.BuildInsertSql("attend_rule", sql, error) <= 0 || sql.empty()) return;
  int64_t inserted = 0;
  // The value handed back serves as the new rule's id and becomes CurrentRule below, so 0 counts
  // as a failed save even when the statement ran.
  if (!AppServices().Database().ExecSql(sql, inserted) || inserted <= 0) {
    ShowMessage(GetText("ATTENDRULE_SAVE_ERR", L"保存规则失败"), L"Telvane");
    return;
  }
  RefreshRules();
  CurrentRule = inserted;
  // The days are built for the year in the box, but not before 2020: an empty box gives 2020, 2026
  // stays 2026. It is read before LoadMonth, which overwrites the box.
  const int year = std::max(YearBoxValue(), 2020);
  RunInitRule(CurrentRule, year);
  LoadMonth();
}

void CAttendRuleDlg::OnEditRule() {
  if (IsRunning() || JobBusy()) return;
  if (!HandlerRightHeld("attend", "editrule", "CAttendRuleDlg::OnEditRule")) return;
  const XMysqlRecord* row = SelectedRule();
  if (row == nullptr) {
    ShowMessage(GetText("ATTENDRULE_SELECTRULE_FIRST", L"请选择需要修改的规则"), L"Telvane");
    return;
  }
  // The id and the form's record are copied out of the row before the form opens; after
  // RefreshRules the row may be gone, so it is not touched again.
  const int64_t rule = ParseId(row->GetValue(L"RuleID"));
  FormValueMap record;
  CDataBaseDlg::RowToUtf8Map(*row, record);
  m_dlgUpdate.SetForm(record, kFormRuleEdit, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return;
  std::string sql;
  CString error;
  if (m_dlgUpdate.BuildUpdateSql("attend_rule", sql, {"RuleID"}, error) <= 0 || sql.empty()) return;
  int64_t value = 0;
  if (!AppServices().Database().ExecSql(sql, value)) {
    ShowMessage(GetText("ATTENDRULE_SAVE_ERR", L"保存规则失败"), L"Telvane");
    return;
  }
  RefreshRules();
  // The edited rule becomes the current one; its days change only by "初始化".
  if (rule > 0) {
    CurrentRule = rule;
    LoadMonth();
  }
}

void CAttendRuleDlg::OnDeleteRule() {
  if (!HandlerRightHeld("attend", "delrule", "CAttendRuleDlg::OnDeleteRule")) return;
  if (IsRunning() || JobBusy()) return;  // the rows are being replaced
  const XMysqlRecord* row = SelectedRule();
  if (row == nullptr) {
    ShowMessage(GetText("ATTENDRULE_SELEDITTRULE_FIRST", L"请选择需要修改的规则"), L"Telvane");
    return;
  }
  XMysqlRecord answer;
  int64_t count = 0;
  AppServices().Database().GetFirtRecord(attend::DeleteRuleCall(ParseId(row->GetValue(L"RuleID"))).c_str(), answer, count);
  // Only an answer of exactly one row with a "ret" of 0 counts as deleted. A failed call, no row
  // or a missing "ret" becomes 1 and leads to the refusal message, leaving the list as it is.
  const int outcome = count == 1 && answer.FindValue(L"ret") != nullptr ? answer.GetInt(L"ret") : 1;
  if (outcome == 0) {
    RefreshRules();
  } else {
    ShowMessage(GetText("ATTENDRULE_DELRULE_ERR", L"此规则正在使用，不能删除"), L"Telvane");
  }
}

void CAttendRuleDlg::OnInitRule() {
  if (!HandlerRightHeld("attend", "initrule", "CAttendRuleDlg::OnInitRule")) return;
  const int year = YearBoxValue();
  // The rule meant here is the one last made current by a double click, an add or an edit, not the
  // row highlighted in the list.
  if (CurrentRule <= 0) {
    ShowMessage(GetText("ATTENDRULE_SELECT_FRIST", L"请先双击左边树形列表选择考勤规则"), L"Telvane");
    return;
  }
  if (year < 2020) {
    ShowMessage(GetText("ATTENDRULE_YEARERROR", L"年份必须大于2019年"), L"Telvane");
    return;
  }
  if (::MessageBox(GetSafeHwnd(), GetText("ATTENDRULE_CONFIRM_REPLACE", L"已设置好的记录将被替换，确定需要初始化规则吗？"),
                   L"Telvane", MB_YESNO) != IDYES) {
    return;
  }
  if (RunInitRule(CurrentRule, year)) {
    // This merely starts or queues the load; the rows arrive later through OnMonthReady, so the
    // success message does not wait for them.
    LoadMonth();
    ShowMessage(GetText("ATTENDRULE_INITOK", L"初始化成功"), L"Telvane");
  } else {
    ShowMessage(GetText("ATTENDRULE_INITERR", L"初始化失败"), L"Telvane");
  }
}

void CAttendRuleDlg::OnSetAttendDevices() {
  if (!HandlerRightHeld("attend", "editattenddevice", "CAttendRuleDlg::OnSetAttendDevices")) return;
  CAttendSelectDevDlg picker(this, GetLanguage());
  if (picker.DoModal() != IDOK) return;
  if (g_pDataCache == nullptr) return;
  // The picker offers only the role's cameras; the attendance cameras beyond the role stay as they are.
  CDataCache::IdList ids;
  for (int64_t id : picker.ChosenDeviceIds) {
    if (RoleHoldsCamera(id)) ids.push_back(id);
  }
  CDataCache::DeviceMap devices;
  g_pDataCache->getDeviceMap(devices);
  // Adds back the attendance cameras the user could not see. With cameras 1, 2 and 3 in the role,
  // 2 and 9 set for attendance and 1 and 3 picked, the list becomes 1, 3, 9: camera 2 is dropped,
  // camera 9 kept.
  for (const auto& [key, device] : devices) {
    if (device != nullptr && device->IsAttend != 0 && !RoleHoldsCamera(device->idText)) ids.push_back(device->id);
  }
  if (g_pDataCache->dbSetAttendDevices(ids) < 0) {
    ShowMessage(GetText("ATTENDRULE_DEVSAVE_ERR", L"保存考勤设备失败"), L"Telvane");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The calendar.

bool CAttendRuleDlg::LoadMonth() {
  const int year = Calendar.m_dtDate.GetYear();
  const int month = Calendar.m_dtDate.GetMonth();
  // The year box follows the calendar even when no rule is chosen, so a year typed there lasts
  // until the next call.
  if (::IsWindow(GetSafeHwnd())) {
    CString text;
    text.Format(L"%d", year);
    SetDlgItemText(IDC_EDIT_RULEYEAR, text);
  }
  if (CurrentRule <= 0 || !::IsWindow(GetSafeHwnd())) return false;
  if (IsRunning() || JobBusy()) {
    // The window never waits for the job (a month load may wait on a locked table): the month shown then is
    // loaded once the job has ended.
    m_bMonthWanted = true;
    // Setting a timer with the same id restarts it, so several asks during one job leave a single
    // timer. The true returned next means the load is pending, not started.
    SetTimer(kMonthRetryTimer, kMonthRetryMs, nullptr);
    return true;
  }
  m_bMonthWanted = false;
  // The number is given to the job first and becomes the expected one only after a successful
  // start. With m_nMonthLoads at 4 the job gets 5; if Start fails, 4 remains the number
  // OnMonthReady accepts.
  m_monthLoad.number = m_nMonthLoads + 1;
  m_monthLoad.query = attend::RuleMonthQuery(CurrentRule, year, month, CCalendarWnd::DaysInMonth(year, month));
  m_monthLoad.year = year;
  m_monthLoad.month = month;
  // Set before Start, because Thread chooses between the month load and the base class's job by
  // it; a failed start puts it back to 0.
  m_nJobKind = kMonthJob;
  if (Start(kJobStackBytes) != 0) {
    m_nJobKind = 0;
    return false;
  }
  m_nMonthLoads = m_monthLoad.number;  // the job's message is handled after this
  return true;
}

int CAttendRuleDlg::Thread() {
  if (m_nJobKind != kMonthJob) return CAttendRecordBaseDlg::Thread();
  // m_monthLoad can be read here without the lock: LoadMonth changes it only when no job is
  // running.
  MonthLoad load;
  load.number = m_monthLoad.number;
  load.year = m_monthLoad.year;
  load.month = m_monthLoad.month;
  load.rows = std::make_unique<XMysqlRecordList>();
  int64_t count = 0;
  if (XMysql* db = JobConnection()) db->Select_SQL_W(m_monthLoad.query.c_str(), *load.rows, count);
  const int number = load.number;
  {
    win::CritSecLock lock(m_pMonthLock);
    m_loaded = std::move(load);
  }
  // Posted after m_loaded is filled, or the window could look for the rows too early. It is posted
  // without a connection too, because OnMonthReady is what ends the job and resets m_nJobKind.
  PostMessage(WM_RULE_MONTH_READY, static_cast<WPARAM>(number), 0);
  return 0;
}

LRESULT CAttendRuleDlg::OnMonthReady(WPARAM wParam, LPARAM) {
  // Only the newest load's message takes its rows; an earlier load's rows were replaced before they were shown.
  if (static_cast<int>(wParam) != m_nMonthLoads) return 0;
  Kill(-1);  // the load has posted its rows and is returning
  // Back to 0, so that the next list query is passed on to the base class's Thread.
  m_nJobKind = 0;
  MonthLoad load;
  {
    win::CritSecLock lock(m_pMonthLock);
    if (m_loaded.number != m_nMonthLoads) return 0;
    load = std::move(m_loaded);
    // Number 0 marks the slot as empty, so a repeated message with the same number fails the test
    // above and changes nothing.
    m_loaded = MonthLoad();
  }
  std::unique_ptr<XMysqlRecordList> rows = std::move(load.rows);
  if (rows == nullptr) rows = std::make_unique<XMysqlRecordList>();
  // The test comes before anything on screen is touched; the old month and its row pointers stay
  // intact until the wanted rows arrive.
  if (m_bMonthWanted) {
    // Another month (or rule) was asked for meanwhile: these rows are not what the calendar shows.
    LoadMonth();
    return 0;
  }
  m_monthYear = load.year;
  m_monthNumber = load.month;
  // The list and DayRows are emptied before m_monthRows is replaced, since both hold pointers into
  // the rows freed by that.
  DayList.DeleteAllItems();
  DayRows.clear();
  m_monthRows = std::move(rows);
  if (m_monthRows->empty()) {
    // The year fills the text's "%d"; a translated text is never used as a format.
    CString question = GetText("ATTENDRULE_FORMATER_INFO", L"当前规则未生成%d年份考勤规则\r\n是否需要生成对应规则？");
    CString year;
    // OnInitRule reads the same box, so the year in the question is the one that would be built,
    // provided the box is not changed in between.
    year.Format(L"%d", YearBoxValue());
    question.Replace(L"%d", year);
    // A text may carry the line break as the four typed characters \r\n; they are turned into a
    // real one here.
    question.Replace(L"\\r\\n", L"\r\n");
    // OnInitRule still applies its own right and year tests and its own confirmation, so a yes
    // here does not build the days by itself.
    if (::MessageBox(GetSafeHwnd(), question, L"Telvane", MB_YESNO) == IDYES) OnInitRule();
    return 0;
  }
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-", m_monthYear, m_monthNumber);
  Calendar.ClearMarks();
  for (const XMysqlRecord& row : *m_monthRows) {
    const std::string date = row.GetValueUtf8(L"RuleDate");
    DayRows[date] = &row;
    // Marks days off that lie in the loaded month. For March 2024 the prefix is "2024-03-": a day
    // off on "2024-03-09" marks 9, while "2024-04-01" would be listed but not marked, as its day
    // number would fall on the wrong month.
    if (row.GetInt(L"IsWorkDate") == 0 && date.rfind(prefix, 0) == 0) {
      int y = 0, m = 0, d = 0;
      if (std::sscanf(date.c_str(), "%04d-%02d-%02d", &y, &m, &d) == 3) Calendar.MarkDay(d);
    }
    const int item = DayList.InsertItem(DayList.GetItemCount(), row.GetValue(L"RuleDate").c_str());
    DayList.SetItemText(item, 1, row.GetValue(L"IsWorkDate").c_str());
    DayList.SetItemText(item, 2, row.GetValue(L"Info").c_str());
    DayList.SetItemText(item, 3, row.GetValue(L"WorkTime").c_str());
    // The pointer stays good because the rows are owned by m_monthRows, which is not changed until
    // the next month is shown.
    DayList.SetItemData(item, reinterpret_cast<DWORD_PTR>(&row));
  }
  Calendar.Invalidate();
  return 0;
}

void CAttendRuleDlg::OnTimer(UINT_PTR id) {
  if (id != kMonthRetryTimer) {
    CAttendRecordBaseDlg::OnTimer(id);
    return;
  }
  // The wish may already have been met, for instance by OnMonthReady calling LoadMonth itself;
  // then the timer just stops.
  if (!m_bMonthWanted) {
    KillTimer(kMonthRetryTimer);
    return;
  }
  if (IsRunning() || JobBusy()) return;
  // Stopped before LoadMonth, which may set the same timer again if a job has started; the other
  // order would cancel that new wait.
  KillTimer(kMonthRetryTimer);
  LoadMonth();
}

void CAttendRuleDlg::OnCalendarDayDblClick() {
  if (IsRunning() || JobBusy()) return;
  char date[16];
  // The key has to match the RuleDate text exactly, zeros included: 9 March 2024 is "2024-03-09".
  // A date without a loaded row finds nothing and the click is ignored.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", Calendar.m_dtDate.GetYear(), Calendar.m_dtDate.GetMonth(),
                Calendar.m_dtDate.GetDay());
  const auto found = DayRows.find(date);
  if (found != DayRows.end()) EditDay(found->second);
}

// The message map needs a fixed handler; passing on to the virtual OnDayListDblClick lets a
// derived class change what the click does.
void CAttendRuleDlg::OnDayListDblClickMsg(NMHDR* notify, LRESULT* result) { OnDayListDblClick(notify, result); }

void CAttendRuleDlg::OnDayListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate == nullptr || activate->iItem < 0 || IsRunning() || JobBusy()) return;
  const auto* row = reinterpret_cast<const XMysqlRecord*>(DayList.GetItemData(activate->iItem));
  if (row != nullptr) EditDay(row);
}

// A refusal is told through the error text alone, as the return value is 0 either way. A form that
// lacks either time field passes without the comparison.
int CAttendRuleDlg::OnFormSave(CDataBaseDlg*, FormValueMap& values, FormValueMap&, CString& error) {
  error.Empty();
  const auto begin = values.find("BeginTM");
  const auto end = values.find("EndTM");
  if (begin != values.end() && end != values.end() && attend::RuleTimesEqual(begin->second, end->second)) {
    error = GetText("ATTENDRULE_SAMETIME_ERR", L"上班时间和下班时间不能相同");
  }
  return 0;
}

bool CAttendRuleDlg::EditDay(const XMysqlRecord* day) {
  if (day == nullptr) return false;
  if (!HandlerRightHeld("attend", "editrule", "CAttendRuleDlg::EditDay")) return false;
  FormValueMap record;
  // The row is copied before the form opens: the form's message loop can let OnMonthReady run,
  // which frees the rows that day points into.
  CDataBaseDlg::RowToUtf8Map(*day, record);
  m_dlgUpdate.SetForm(record, kFormRuleHoliday, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return false;
  std::string sql;
  CString error;
  // Rule and date together identify a day, so the same date under another rule keeps its values.
  if (m_dlgUpdate.BuildUpdateSql("attend_holiday", sql, {"RuleID", "RuleDate"}, error) <= 0 || sql.empty()) return false;
  int64_t value = 0;
  if (!AppServices().Database().ExecSql(sql, value)) {
    ShowMessage(GetText("ATTENDRULE_DAYSAVE_ERR", L"保存日期失败"), L"Telvane");
    return false;
  }
  // Loads the month again to show the stored values. The old rows are freed when the new ones
  // arrive, so callers must not use the day pointer after this call.
  LoadMonth();
  return true;
}
