/*
 * Creates, lists and exports monthly attendance reports, and writes a detail workbook with each
 * person's days. The button handlers copy the controls into members such as ReportTime,
 * CreateDepartId, ExportQuery and DetailQuery and set a job code; Thread then picks the matching
 * work on the job thread. Jobs do not touch the controls: they post texts with an id, and OnText
 * shows them and restores the buttons. Reports of a month have to be created first, because the
 * detail export starts from the stored report rows and stops when there are none.
 */
#include "client/attendance/AttendReportDlg.h"

#include <cstdio>

#include "BaseClass/RecordExport.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "client/RightsCatalogue.h"
#include "client/RecordPageSources.h"
#include "client/attendance/AttendDaliyRecordDlg.h"
#include "client/SystemSettings.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/attendance/DetailReportWorkbook.h"
#include "platform/win/thread.h"
#include "client/attendance/StaffQueries.h"
#include "client/AppServices.h"
#include "platform/ui/msgbox.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

// OnListDblClick reads the person from column 0 and the month from column 2, so these two must
// keep their places. The numbers in the text keys are names only and do not follow the column
// order: 13 and 14 stand before 10.
const RecordColumn kColumns[] = {
    {L"UserID", "ATTENDRPTLS_ITEMNAME_0", L"用户ID", 100},
    {L"UserName", "ATTENDRPTLS_ITEMNAME_1", L"用户名称", 180},
    {L"ReportMonth", "ATTENDRPTLS_ITEMNAME_2", L"月份", 80},
    {L"DeptName", "ATTENDRPTLS_ITEMNAME_3", L"部门", 160},
    {L"AllDays", "ATTENDRPTLS_ITEMNAME_4", L"本月天数", 80},
    {L"WorkDays", "ATTENDRPTLS_ITEMNAME_5", L"工作日数", 80},
    {L"NormDays", "ATTENDRPTLS_ITEMNAME_6", L"正常上班数", 100},
    {L"OverDays", "ATTENDRPTLS_ITEMNAME_7", L"加班数", 60},
    {L"AbsentDays", "ATTENDRPTLS_ITEMNAME_8", L"缺席数", 60},
    {L"LateDays", "ATTENDRPTLS_ITEMNAME_9", L"迟到数", 60},
    {L"LeaveEarlyDays", "ATTENDRPTLS_ITEMNAME_13", L"早退数", 80},
    {L"LeaveDays", "ATTENDRPTLS_ITEMNAME_14", L"请假数", 70},
    {L"LateMinutes", "ATTENDRPTLS_ITEMNAME_10", L"迟到时长", 80},
    {L"OverMinutes", "ATTENDRPTLS_ITEMNAME_11", L"加班时长", 80},
    {L"LeaveEarlyMinutes", "ATTENDRPTLS_ITEMNAME_12", L"早退时长", 100},
};

}  // namespace

const EXPORT_COMMAND CAttendReportDlg::kExport = {IDC_BNT_REPORTEXP, "IDC_BNT_REPORTEXP", L"导出报表",
                                                  "IDC_BNT_REPORTEXP_STOP", L"停止导出", kExportJob};

// Shares its stop caption with kExport but has its own job code, by which Thread tells the two
// exports apart.
const EXPORT_COMMAND CAttendReportDlg::kDetail = {IDC_BNT_DETAILREPORTEXP, "IDC_BNT_DETAILREPORTEXP", L"详细报表",
                                                  "IDC_BNT_REPORTEXP_STOP", L"停止导出", kDetailJob};

IMPLEMENT_DYNAMIC(CAttendReportDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendReportDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BNT_SELECTUSER, OnSelectUser)
ON_BN_CLICKED(IDC_BNT_CREATEREPORT, OnCreateReport)
ON_BN_CLICKED(IDC_BNT_REPORTEXP, OnExportReport)
ON_BN_CLICKED(IDC_BNT_DETAILREPORTEXP, OnDetailReport)
END_MESSAGE_MAP()

CAttendReportDlg::CAttendReportDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDREPORT_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_nTitleHeight = 0;
  m_bShowPaging = 1;
  m_bCheckBoxes = 0;
}

// Ends the job while the members it reads, such as the queries and ReportTime, still exist.
CAttendReportDlg::~CAttendReportDlg() { Kill(-1); }

void CAttendReportDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  if (MonthPicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_REPORTMONTH, MonthPicker);
  if (DepartCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEPART, DepartCombo);
}

BOOL CAttendReportDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  SetColumnFields(kColumns);
  static const int kFilterRow[] = {IDC_ALARM_USERIDNAME,      IDC_EDIT_USERID,          IDC_BNT_SELECTUSER,
                                   IDC_ATTEND_DEPIDNAME,      IDC_COMBO_DEPART,         IDC_ATTEND_REPORTDATENAME,
                                   IDC_DATETIME_REPORTMONTH,  IDC_BNT_CREATEREPORT,     IDC_BNT_FINDLOG,
                                   IDC_BNT_REPORTEXP,         IDC_BNT_DETAILREPORTEXP,  0};
  PlaceFilterRow(kFilterRow);
  MonthPicker.SetFormat(L"yyyy-MM");
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SYSTEMTIME first{};
  SYSTEMTIME last{};
  // The picker starts at the last complete month: a page opened in January 2025 shows 2024-12.
  // Only the first day is used.
  attend::PreviousMonthRange(now.wYear, now.wMonth, first, last);
  MonthPicker.SetTime(&first);
  FillDepartCombo(&DepartCombo);
  LoadText();
  return TRUE;
}

int CAttendReportDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  FillDepartCombo(&DepartCombo);
  // Each button is tied to one sub-right of "attend"; both exports share "attendexpreport". The
  // create and export handlers check their right again when clicked.
  const std::pair<int, const char*> buttons[] = {{IDC_BNT_SELECTUSER, "listuser"},
                                                 {IDC_BNT_FINDLOG, "attendlistreport"},
                                                 {IDC_BNT_CREATEREPORT, "attendcreatereport"},
                                                 {IDC_BNT_REPORTEXP, "attendexpreport"},
                                                 {IDC_BNT_DETAILREPORTEXP, "attendexpreport"}};
  for (const auto& [id, sub] : buttons) {
    if (CWnd* button = GetDlgItem(id)) button->ShowWindow(AppServices().HasRight("attend", sub) ? SW_SHOW : SW_HIDE);
  }
  return 0;
}

int CAttendReportDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  SetListColumns(kColumns);
  SetPagingTexts();
  SetItemText(IDC_BNT_SELECTUSER, "IDC_BNT_SELECTUSER", L"选择");
  SetItemText(IDC_ALARM_USERIDNAME, "IDC_ATTEND_USERIDNAME", L"用户ID");
  SetItemText(IDC_ATTEND_DEPIDNAME, "IDC_ATTEND_DEPARTNAME", L"部门:");
  SetItemText(IDC_BNT_CREATEREPORT, "IDC_BNT_CREATEREPORT", L"创建报表");
  SetItemText(IDC_ATTEND_REPORTDATENAME, "IDC_ATTEND_REPORTDATENAME", L"报表月份");
  SetExportCommandText(*this, kExport);
  SetExportCommandText(*this, kDetail);
  return 0;
}

// ReportTime is the month shared by the list query, the create job and the detail export. Without
// a picker window it keeps its former value.
void CAttendReportDlg::ReadReportTime() {
  if (MonthPicker.GetSafeHwnd() != nullptr) MonthPicker.GetTime(&ReportTime);
}

int CAttendReportDlg::CalcPageSize() {
  CRect client;
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.GetClientRect(&client);
  m_nPageSize = attend::StaffPageSize(0, client.Width(), client.Height());
  return m_nPageSize;
}

// Reads the month, person and department afresh on each call, so ReportTime changes with it. Page
// -100 gives every row of the month for the exports.
CString CAttendReportDlg::BuildQuery(int page) {
  ReadReportTime();
  CString user;
  GetDlgItemText(IDC_EDIT_USERID, user);
  const int index = DepartCombo.GetSafeHwnd() != nullptr ? DepartCombo.GetCurSel() : -1;
  // The item data of a combo entry is the department number. A typed person sets it to -1, as does
  // an empty selection, so the person is found in whatever department they belong to.
  const int64_t depart =
      user.IsEmpty() && index >= 0 ? static_cast<int64_t>(static_cast<intptr_t>(DepartCombo.GetItemData(index))) : -1;
  // Paged like the staff list, in person order.
  const int size = page != -100 ? CalcPageSize() : 0;
  const std::string sql =
      attend::MonthlyReportQuery(CStringToUtf8(user), depart, ReportTime.wYear, ReportTime.wMonth, page, size);
  return Utf8ToWide(sql).c_str();
}

void CAttendReportDlg::OnListItemChanged(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
}

void CAttendReportDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // A double-click on the empty part of the list comes with item -1 and opens nothing.
  if (activate == nullptr || activate->iItem < 0 || activate->iItem >= m_list.GetItemCount()) return;
  CAttendDaliyRecordDlg details(this, GetLanguage());
  // The details window gets the person and the "YYYY-MM" text exactly as the row shows them; a
  // month without a day stands for the whole month there.
  details.UserIdText = m_list.GetItemText(activate->iItem, 0).GetString();
  details.PeriodText = m_list.GetItemText(activate->iItem, 2).GetString();
  details.DoModal();
}

void CAttendReportDlg::OnSelectUser() { CAttendSelectUserDlg::PickUserId(this, GetLanguage(), IDC_EDIT_USERID); }

// The one button both starts and cancels a run. During a create job a click asks whether to cancel
// it; during another job it only shows a message. Otherwise the inputs are copied to members and
// the job starts.
void CAttendReportDlg::OnCreateReport() {
  if (!HandlerRightHeld("attend", "attendcreatereport", "CAttendReportDlg::OnCreateReport")) return;
  if (IsRunning() || JobBusy()) {
    if (IsRunning() && m_nJobKind == kCreateJob) {
      if (::MessageBox(GetSafeHwnd(), GetText("MSG_CREATEREPORT_STOPIT", L"正在创建报表，确定取消吗?"), L"Telvane",
                       MB_YESNO) == IDYES) {
        SetItemText(IDC_BNT_CREATEREPORT, "IDC_BNT_CREATEREPORT", L"创建报表");
        // Kill(0) ends the run in progress. Reports made up to then stay made, as each was its own
        // database call.
        Kill(0);
      }
    } else {
      ShowMessage(GetText("MSG_ATTREPORT_ACTION", L"当前正在操作，不能导出"), L"Telvane");
    }
    return;
  }
  ReadReportTime();
  // The department is read here, on the window thread, before the job starts.
  const int index = DepartCombo.GetSafeHwnd() != nullptr ? DepartCombo.GetCurSel() : -1;
  // Only the department limits a run; a person typed in the filter has no effect on it. With
  // nothing selected, -1 covers all departments.
  CreateDepartId = index >= 0 ? static_cast<int64_t>(static_cast<intptr_t>(DepartCombo.GetItemData(index))) : -1;
  CreatedCount = 0;
  CreateTotal = 0;
  // Set before Start, because the new thread reads the code as soon as it enters Thread. If the
  // start fails it goes back to 0, or the page would seem to have a create job.
  m_nJobKind = kCreateJob;
  // No job time-out: a large staff takes longer than a list query; progress shows and the button stops it.
  if (Start(kJobStackBytes) != 0) m_nJobKind = 0;
}

// Reads the staff that have a rule, then makes one database call per person. A failed call is
// counted out but does not end the run; a stop is noticed between two persons. With 50 people and
// 2 failures the end text says 48/50; stopped after 20 good ones, it says 20/50.
int CAttendReportDlg::CreateReports() {
  const std::string sql = attend::ReportStaffQuery(CreateDepartId);
  PostText(kProgressId, L"%ls", GetText("ATTENDRPTDLG_READINGUSR", L"读取用户信息中...").GetString());
  XMysqlRecordList rows;
  int64_t count = 0;
  if (!AppServices().Database().Select_SQL_V1(sql.c_str(), rows, count)) {
    // No staff list is no "0 of 0 done": the operator learns that nothing was made.
    CreatedCount = 0;
    // Cleared before the end text is posted, so a click while the thread winds up is not answered
    // with the question about cancelling.
    m_nJobKind = 0;
    PostText(kCreateEndId, L"%ls", GetText("TIP_CREATERPT_READUSER_ERR", L"读取用户信息失败，未生成报表").GetString());
    return -1;
  }
  const int total = static_cast<int>(rows.size());
  CreateTotal = total;
  const CString progress = GetText("TIP_CREATERPT_STATEFMT", L"生成报表[%s]中%d/%d...");
  int done = 0;
  bool failed = false;
  int counter = 0;
  for (const XMysqlRecord& row : rows) {
    if (!IsRunning()) break;
    ++counter;
    // Progress is posted once per kProgressEvery persons, not for each, to keep the window's
    // message queue short.
    if (counter % kProgressEvery == 0) {
      PostText(kProgressId, L"%ls",
               FillText(progress, {row.GetValue(L"UserName").c_str(), NumberText(counter), NumberText(total)}).GetString());
    }
    // An empty or non-numeric value becomes 0.
    const long long user = std::strtoll(row.GetValueUtf8(L"UserID").c_str(), nullptr, 10);
    const long long rule = std::strtoll(row.GetValueUtf8(L"RuleID").c_str(), nullptr, 10);
    XMysqlRecord result;
    int64_t resultCount = 0;
    AppServices().Database().GetFirtRecord(attend::CreateReportCall(user, rule, ReportTime.wYear, ReportTime.wMonth).c_str(),
                                 result, resultCount);
    // A negative count marks a failed call; 0 or more counts as a report made.
    if (resultCount < 0) {
      failed = true;
    } else {
      ++done;
    }
  }
  CreatedCount = done;
  m_nJobKind = 0;
  // Success needs the full count and no failure; a stop leaves done below total and so takes the
  // other branch.
  if (done == total && !failed) {
    PostText(kCreateEndId, L"%ls", GetText("TIP_CREATERPT_FINISH", L"生成报表成功").GetString());
  } else {
    PostText(kCreateEndId, L"%ls",
             FillText(GetText("TIP_CREATERPT_UNFINISHED", L"生成报表未完成：%d/%d"), {NumberText(done), NumberText(total)})
                 .GetString());
  }
  return 0;
}

void CAttendReportDlg::OnExportReport() {
  if (!HandlerRightHeld("attend", "attendexpreport", "CAttendReportDlg::OnExportReport")) return;
  ReadReportTime();
  RunExportCommand(*this, kExport, ExportDir, [this]() {
    // The whole month under the current filters, fixed before the job starts. Unlike a time range,
    // a month cannot be refused, so the preparation always agrees to start.
    ExportQuery = CStringToUtf8(BuildQuery(-100));
    return true;
  });
}

int CAttendReportDlg::ExportReport() {
  std::vector<std::string> fields;
  std::vector<CString> titles;
  ColumnFieldsAndTitles(fields, titles);
  // Without picture columns or value formats, unlike the recognition records.
  ExportRecordsToXlsx(this, JobAccount(), ExportDir, fields, ExportQuery, "UserID", {}, titles, nullptr);
  return 0;
}

int CAttendReportDlg::Thread() {
  // Kept in a local because CreateReports clears m_nJobKind itself before it returns.
  const int code = m_nJobKind;
  if (code == kCreateJob) {
    CreateReports();
    m_nJobKind = 0;
    return 0;
  }
  if (code == kDetailJob) {
    ExportDetailReport();
    m_nJobKind = 0;
    return 0;
  }
  if (code == kExportJob) {
    ExportReport();
    m_nJobKind = 0;
    return 0;
  }
  return CAttendRecordBaseDlg::Thread();
}

// Runs for each text a job posts. End ids restore their button first; whatever the export helper
// does not take ends up in the label of the paging row, including the progress and result of a
// create run.
int CAttendReportDlg::OnText(int id, const wchar_t* text) {
  if (id == kCreateEndId) SetItemText(IDC_BNT_CREATEREPORT, "IDC_BNT_CREATEREPORT", L"创建报表");
  // An export that ended early gives the button back as well.
  if (ExportCommandText(*this, kExport, ExportDir, id, text)) return 0;
  CWnd* label = GetDlgItem(IDC_PAGE_ALLCOUNT);
  if (id == kDetailEndId) {
    // The button always comes back; only a saved workbook is named and opened.
    SetItemText(IDC_BNT_DETAILREPORTEXP, kDetail.idleKey, kDetail.idleText);
    // An empty path means the export failed, was stopped early or found no reports; its message
    // then goes to the label below.
    if (!DetailFilePath.IsEmpty()) {
      if (label != nullptr) label->SetWindowText(WrittenFileText(*this, text != nullptr ? text : L"", DetailFilePath));
      OpenWrittenDocument(this, *this, DetailFilePath);
      return 0;
    }
  }
  if (label != nullptr) label->SetWindowText(text);
  return 0;
}

void CAttendReportDlg::OnDetailReport() {
  if (!HandlerRightHeld("attend", "attendexpreport", "CAttendReportDlg::OnDetailReport")) return;
  ReadReportTime();
  RunExportCommand(*this, kDetail, ExportDir, [this]() {
    char month[16];
    // Zero-padded to the program's month form: March 2025 gives "2025-03".
    std::snprintf(month, sizeof month, "%04d-%02d", ReportTime.wYear, ReportTime.wMonth);
    ReportMonthText = month;
    DetailQuery = CStringToUtf8(BuildQuery(-100));
    // Emptied before each run; otherwise a failed export would open the workbook of the one
    // before.
    DetailFilePath.Empty();
    return true;
  });
}

// Gathers all persons in memory, then writes the workbook in one go. A stop during gathering still
// saves what was collected, while a database that stays out of reach ends the export without a
// file.
int CAttendReportDlg::ExportDetailReport() {
  const DbSettings account = GetSystemSettings().DbCfg;
  // A connection of the job's own, opened by the first query and kept for the later ones.
  XMysql db;
  const auto text = [this](const char* key, const wchar_t* fallback) { return GetText(key, fallback); };
  // Runs a query on the job's connection, reconnecting and trying again 500 ms apart; false when it gave up
  // (posted) or a stop came.
  auto query = [&](const std::string& sql, XMysqlRecordList& rows) {
    for (int tries = 0; IsRunning(); ++tries) {
      if (tries >= kDetailQueryTries) {
        PostText(kDetailEndId, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
        return false;
      }
      if (!db.IsOpen() && !db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(),
                                   account.DbPass.c_str(), account.DbPort)) {
        PostText(kExportProgressId, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
      } else {
        // Clears what a failed attempt may have left, so rows of two attempts never mix.
        rows.clear();
        int64_t count = 0;
        if (db.Select_SQL_V1(sql.c_str(), rows, count)) return true;
        PostText(kExportProgressId, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
      }
      // The pause is cut into steps of 100 ms so that a stop does not have to wait out the full
      // half second.
      for (int wait = 0; wait < 5 && IsRunning(); ++wait) Sleep(100);
    }
    return false;
  };
  PostText(kExportProgressId, L"%ls", GetText("BASEDLG_EXPORT_RECORD", L"导出记录中...").GetString());
  XMysqlRecordList reports;
  if (!query(DetailQuery, reports)) {
    // False has two causes. After giving up, the end text is already posted; after a stop it is
    // still owed, and without it the button would keep its stop caption.
    if (!IsRunning()) PostText(kDetailEndId, L"%ls", GetText("TIP_DETAILRPT_STOPPED", L"已停止导出").GetString());
    return 0;
  }
  if (reports.empty()) {
    PostText(kDetailEndId, L"%ls",
             GetText("BASEDLG_CREATEREPORT_BEFOR_EXPORT_RECORD", L"请先创建报表再导出详细报表").GetString());
    return -1;
  }
  std::vector<attend::DETAIL_PERSON> persons;
  bool stopped = false;
  for (const XMysqlRecord& report : reports) {
    if (!IsRunning()) {
      stopped = true;
      break;
    }
    attend::DETAIL_PERSON person;
    // Every column of the report row is kept by name, also those the list does not show, such as
    // the RuleID read below.
    for (const auto& [name, value] : report.m_Fields) person.report[WideToUtf8(name)] = WideToUtf8(value);
    PostText(kExportProgressId, L"%ls",
             FillText(GetText("TABSERECORD_EXPORT_DATA_FORMAT", L"导出数据中%d..."),
                  {NumberText(static_cast<long long>(persons.size()) + 1)})
                 .GetString());
    const long long rule = std::strtoll(person.report["RuleID"].c_str(), nullptr, 10);
    const long long user = std::strtoll(person.report["UserID"].c_str(), nullptr, 10);
    XMysqlRecordList days;
    if (!query(attend::DetailDaysQuery(user, rule, ReportMonthText), days)) {
      if (IsRunning()) return 0;  // gave up: posted
      // A stop during this query still adds the person, though their days may be missing. Stopped
      // while the third person is read, the workbook holds three persons; stopped just before, it
      // holds two.
      stopped = true;
    }
    for (const XMysqlRecord& row : days) {
      attend::DETAIL_DAY day;
      day.ruleDate = row.GetValueUtf8(L"RuleDate");
      day.inTime = row.GetValueUtf8(L"InTime");
      day.outTime = row.GetValueUtf8(L"OutTime");
      day.overTime = row.GetValueUtf8(L"OverTime");
      day.state = row.GetInt(L"State");
      day.isWorkDate = row.GetInt(L"IsWorkDate");
      person.days.push_back(day);
    }
    persons.push_back(std::move(person));
    if (stopped) break;
  }
  // The database is no longer needed; the connection is not held while the file is written.
  db.Close();
  PostText(kExportProgressId, L"%ls",
           FillText(GetText("TABSERECORD_WRITERECCNT_FORMAT", L"写入文件中，共%d条记录..."),
                {NumberText(static_cast<long long>(persons.size()))})
               .GetString());
  // The name is fixed, so a second export to the same folder goes to the same path.
  const CString path = ExportDir + L"\\detail_report.xlsx";
  if (!attend::WriteDetailWorkbook(path.GetString(), ReportMonthText, persons, text)) {
    PostText(kDetailEndId, L"%ls", GetText("TIP_DETAILRPT_SAVE_ERR", L"详细报表保存失败").GetString());
    return 0;
  }
  // Set only once the workbook is saved, and before the end text is posted: OnText decides by this
  // path whether there is a file to name and open.
  DetailFilePath = path;
  const CString done = FillText(GetText("TABSERECORD_EXPOK_FORMAT", L"导出数据成功，共%d条记录"),
                            {NumberText(static_cast<long long>(persons.size()))});
  // A stopped export still reports its count and opens its file, with the stop added to the text.
  if (stopped) {
    PostText(kDetailEndId, L"%ls %ls", done.GetString(), GetText("TIP_DETAILRPT_STOPPED", L"已停止导出").GetString());
  } else {
    PostText(kDetailEndId, L"%ls", done.GetString());
  }
  return 0;
}
