/*
 * Shows the daily attendance report and lets the operator enter a leave record for one of its
 * rows. BuildQuery turns the filter controls into the SQL for a page, and GetCellText turns result
 * rows into cell texts, using the same state captions that fill the type filter. A double click
 * passes the row to EnterLeave, which copies it into a form, runs the procedure call built from
 * that form and then reloads the page. While the form is open, OnFormSelChange suggests the remark
 * and OnFormSave insists on one.
 */
#include "client/attendance/AttendAbsentDlg.h"

#include "core/TextConvert.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "client/RecordPageSources.h"
#include "client/RightsCatalogue.h"
#include "client/attendance/AttendQueries.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/AppServices.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

// Each entry gives the result column's name, the language key and default text of the title, and
// the width. GetCellText receives a column name and DailyCellText chooses the cell's content by
// it.
const RecordColumn kColumns[] = {
    {L"UserID", "ATTENDABSDLG_ID", L"用户ID", 100},         {L"UserName", "ATTENDABSDLG_NAME", L"用户名称", 180},
    {L"RuleDate", "ATTENDABSDLG_DATE", L"日期", 100},       {L"DeptName", "ATTENDABSDLG_DEPT", L"部门", 130},
    {L"InTime", "ATTENDABSDLG_STARTTM", L"上班时间", 120},  {L"OutTime", "ATTENDABSDLG_ENDTM", L"下班时间", 120},
    {L"OverTime", "ATTENDABSDLG_OVERTM", L"加班时间", 120}, {L"IsWorkDate", "ATTENDRULE_LSITEM_WROKDAY", L"工作日", 60},
    {L"State", "ATTENDABSDLG_STATE", L"状态", 120},         {L"Info", "ATTENDABSDLG_INFO", L"备注", 120},
    {L"EditTime", "ATTENDABSDLG_EDITTM", L"修改时间", 120}};

// A FILETIME counts steps of 100 nanoseconds, so 10,000,000 of them make a second. The result is
// used only as a difference: two midnights three days apart give 259200. A date that cannot be
// converted gives 0.
int64_t Seconds(const SYSTEMTIME& time) {
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  const uint64_t ticks = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ull);
}

}  // namespace

IMPLEMENT_DYNAMIC(CAttendAbsentDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendAbsentDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BNT_SELECTUSER, OnSelectUser)
END_MESSAGE_MAP()

CAttendAbsentDlg::CAttendAbsentDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDABSENT_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_bCheckBoxes = 0;
}

// The job is ended here, while the members and overrides of this class still exist; a base
// destructor would be too late for that.
CAttendAbsentDlg::~CAttendAbsentDlg() { Kill(-1); }

void CAttendAbsentDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // Data exchange can run more than once in a dialog's life, and a control that is already
  // attached must not be attached again.
  if (DepartCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEPART, DepartCombo);
  if (TypeCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_ABSENTTYPE, TypeCombo);
  if (StartPicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, StartPicker);
  if (EndPicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, EndPicker);
}

BOOL CAttendAbsentDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  SetColumnFields(kColumns);
  FillDepartCombo(&DepartCombo);
  // The filter controls in the order they are laid out, each caption before its field. The 0 ends
  // the list, so a new control goes in front of it.
  static const int kFilterRow[] = {IDC_ATTEND_ABSENTTYPE,
                                   IDC_COMBO_ABSENTTYPE,
                                   IDC_ATTEND_DEPIDNAME,
                                   IDC_COMBO_DEPART,
                                   IDC_ALARM_USERIDNAME,
                                   IDC_EDIT_USERID,
                                   IDC_BNT_SELECTUSER,
                                   IDC_SIGIN_STARTTM,
                                   IDC_DATETIME_START,
                                   IDC_SIGIN_ENDTM,
                                   IDC_DATETIME_END,
                                   IDC_BNT_FINDLOG,
                                   0};
  PlaceFilterRow(kFilterRow);
  // The pickers start on the range that PreviousMonthRange works out from today's local date, so a
  // first query has dates without any input.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SYSTEMTIME first{};
  SYSTEMTIME last{};
  attend::PreviousMonthRange(now.wYear, now.wMonth, first, last);
  StartPicker.SetTime(&first);
  EndPicker.SetTime(&last);
  return TRUE;
}

int CAttendAbsentDlg::InitLayout() {
  // This calls CHttpRecordTBaseDialog directly, so an InitLayout in the nearer base,
  // CAttendRecordBaseDlg, would not run for this page.
  CHttpRecordTBaseDialog::InitLayout();
  FillDepartCombo(&DepartCombo);
  return 0;
}

int CAttendAbsentDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  StateTexts.clear();
  for (int i = 0; i < attend::kDayStateCount; ++i) {
    // Keyed by the state number written as text. Both the type filter below and DailyCellText take
    // their captions from this map, so it has to be filled before either is used.
    StateTexts[std::to_string(attend::kDayStates[i].state)] =
        GetText(attend::kDayStates[i].key, attend::kDayStates[i].text);
  }
  const int chosen = TypeCombo.GetCurSel();
  // The choice is remembered by its state value, not its caption, because the captions may be in
  // another language after the refill. The value -1 stands for all states.
  const DWORD_PTR chosenData = chosen >= 0 ? TypeCombo.GetItemData(chosen) : static_cast<DWORD_PTR>(-1);
  TypeCombo.ResetContent();
  TypeCombo.InsertString(0, GetText("ATTENDABSDLG_TYPE_ALL", L"所有"));
  TypeCombo.SetItemData(0, static_cast<DWORD_PTR>(-1));
  // Entry 0, all states, is selected unless the remembered state turns up again in the loop. State
  // i of the table goes to position i + 1.
  int select = 0;
  for (int i = 0; i < attend::kDayStateCount; ++i) {
    const int index = TypeCombo.InsertString(i + 1, StateTexts[std::to_string(attend::kDayStates[i].state)]);
    TypeCombo.SetItemData(index, static_cast<DWORD_PTR>(attend::kDayStates[i].state));
    if (chosen >= 0 && chosenData == static_cast<DWORD_PTR>(attend::kDayStates[i].state)) select = index;
  }
  TypeCombo.SetCurSel(select);
  SetItemText(IDC_ATTEND_ABSENTTYPE, "IDC_ATTEND_ABSENTTYPE", L"类型:");
  SetItemText(IDC_ATTEND_DEPIDNAME, "IDC_ATTEND_DEPARTNAME", L"部门:");
  SetItemText(IDC_ALARM_USERIDNAME, "IDC_ATTEND_USERIDNAME", L"用户ID");
  SetItemText(IDC_BNT_SELECTUSER, "IDC_BNT_SELECTUSER", L"选择");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_ATTEND_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_ATTEND_ENDTM", L"结束时间");
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  SetItemText(IDC_BNT_PREPAGE, "IDC_BNT_PREPAGE", L"上一页");
  SetItemText(IDC_BNT_NEXTPAGE, "IDC_BNT_NEXTPAGE", L"下一页");
  SetItemText(IDC_SKIPTOTIP, "IDC_SKIPTOTIP", L"跳转至");
  SetItemText(IDC_BNT_GOTO, "IDC_BNT_GOTO", L"跳转");
  // Once a result has pages, the label shows their numbers, and a change of language must not put
  // the zero text over them.
  if (m_nPageCount == 0) SetItemText(IDC_PAGE_ALLCOUNT, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页");
  return 0;
}

int CAttendAbsentDlg::CalcPageSize() {
  CRect client;
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.GetClientRect(&client);
  // The page size is worked out anew for each query, so a resized list asks for a number of rows
  // that suits its present height.
  m_nPageSize = attend::DailyPageSize(client.Height());
  return m_nPageSize;
}

CString CAttendAbsentDlg::BuildQuery(int page) {
  CString user;
  GetDlgItemText(IDC_EDIT_USERID, user);
  const int department = DepartCombo.GetCurSel();
  // The cast through intptr_t keeps the sign. Item data is unsigned, so on a 32-bit build a stored
  // -1 reads as 4294967295 and would stay so if widened directly. With nothing selected the filter
  // is -1 as well.
  const int64_t departId =
      department >= 0 ? static_cast<int64_t>(static_cast<intptr_t>(DepartCombo.GetItemData(department))) : -1;
  const int type = TypeCombo.GetCurSel();
  const int64_t state = type >= 0 ? static_cast<int64_t>(static_cast<intptr_t>(TypeCombo.GetItemData(type))) : -1;
  SYSTEMTIME first{};
  SYSTEMTIME last{};
  StartPicker.GetTime(&first);
  EndPicker.GetTime(&last);
  // The pickers also return a time of day. With it cleared, the difference passed on is a whole
  // number of days: 1 to 31 May gives 30 days, or 2592000 seconds.
  first.wHour = first.wMinute = first.wSecond = first.wMilliseconds = 0;
  last.wHour = last.wMinute = last.wSecond = last.wMilliseconds = 0;
  CString start;
  CString end;
  start.Format(L"%04d-%02d-%02d %02d:%02d:%02d", first.wYear, first.wMonth, first.wDay, 0, 0, 0);
  end.Format(L"%04d-%02d-%02d %02d:%02d:%02d", last.wYear, last.wMonth, last.wDay, 0, 0, 0);
  int error = attend::kDailyQueryOk;
  const std::string sql = attend::DailyReportQuery(WideToUtf8(user.GetString()), departId, state,
                                                   WideToUtf8(start.GetString()), WideToUtf8(end.GetString()),
                                                   Seconds(last) - Seconds(first), page, CalcPageSize(), error);
  // The error is only reported to the operator here; the text returned to the caller is whatever
  // DailyReportQuery produced.
  if (error == attend::kDailyEndBeforeStart) {
    ShowMessage(GetText("ATTENDABSDLG_TIMERR", L"结束时间应晚于开始时间"), L"Telvane");
  } else if (error == attend::kDailyRangeTooLong) {
    ShowMessage(GetText("ATTENDABSDLG_DAYOVER", L"未指定人员时，报表查询时间不能超过31天"), L"Telvane");
  } else if (error == attend::kDailyUserIdTooLong) {
    ShowMessage(GetText("ATTENDABSDLG_USERID_TOOLONG", L"用户ID过长"), L"Telvane");
  }
  return Utf8ToWide(sql).c_str();
}

CString CAttendAbsentDlg::GetCellText(int, int, const XMysqlRecord* row, const std::wstring& columnName) {
  if (row == nullptr) return CString();
  return attend::DailyCellText(columnName, *row, StateTexts,
                               [this](const char* key, const wchar_t* text) { return GetText(key, text); });
}

int CAttendAbsentDlg::OnJobResult(const std::string& text, int flag) {
  // The base works on a local copy, so the text stays unchanged for the whole call whatever
  // happens to the caller's string.
  const std::string copy = text;
  return CAttendRecordBaseDlg::OnJobResult(copy, flag);
}

void CAttendAbsentDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  // A double click on the empty part of the list carries item -1, which EnterLeave turns down.
  if (activate != nullptr) EnterLeave(activate->iItem);
}

// Returns true only when the record was written. A missing right, an unusable row, a cancelled
// form or a failed call ends it early without reloading the page.
bool CAttendAbsentDlg::EnterLeave(int item) {
  if (!HandlerRightHeld("attend", "attenddayoff", "CAttendAbsentDlg::EnterLeave")) return false;
  // The item data points into the result rows, so it is not used while a job is busy.
  if (item < 0 || item >= m_list.GetItemCount() || JobBusy()) return false;
  const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(item));
  if (row == nullptr) return false;
  FormValueMap record;
  // The values are copied before the form opens. DoModal handles messages meanwhile, and the form
  // does not depend on the row pointer staying valid.
  CDataBaseDlg::RowToUtf8Map(*row, record);
  m_dlgUpdate.SetForm(record, kFormAbsent, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return false;
  std::string sql;
  CString error;
  if (m_dlgUpdate.BuildCallSql("p_Attend_AddAbsent", kCallColumns, sql, error) == 0) return false;
  int64_t value = 0;
  if (!AppServices().Database().ExecSql(sql, value)) {
    ShowMessage(GetText("ATTENDABSDLG_ADDABSFAIL", L"增加记录失败"), L"Telvane");
    return false;
  }
  // The page is queried again so that the list shows the record as the database now holds it.
  GoToPage();
  return true;
}

// Reacts to the State field alone and copies the chosen caption into Info as a ready-made remark,
// which the operator can still change. If the selection has no caption in itemTexts, Info keeps
// its text.
int CAttendAbsentDlg::OnFormSelChange(CDataBaseDlg* form, int, _FORM_FIELD* field) {
  if (form == nullptr || field == nullptr || field->name != "State") return 0;
  _FORM_FIELD* info = form->FindField("Info");
  CWnd* list = m_dlgUpdate.GetDlgItem(field->ctrlId);
  if (info == nullptr || info->ctrlId == 0 || list == nullptr) return 0;
  const int index = static_cast<int>(list->SendMessage(CB_GETCURSEL));
  const auto caption = field->itemTexts.find(index);
  if (caption != field->itemTexts.end()) m_dlgUpdate.SetDlgItemText(info->ctrlId, caption->second);
  return 0;
}

// The return value is 0 either way, so the error text carries the outcome. It is emptied for valid
// input so that a message from an earlier attempt does not linger.
int CAttendAbsentDlg::OnFormSave(CDataBaseDlg*, FormValueMap& values, FormValueMap&, CString& error) {
  const auto info = values.find("Info");
  if (info == values.end() || info->second.empty()) {
    error = GetText("ATTENDABSDLG_INFOEDMPTY", L"录入原因不能为空");
  } else {
    error.Empty();
  }
  return 0;
}

void CAttendAbsentDlg::OnSelectUser() { CAttendSelectUserDlg::PickUserId(this, GetLanguage(), IDC_EDIT_USERID); }
