/*
 * Runs the records page of CAttendRecordDlg as a pop-up for one person and one period.
 * OnInitDialog carries UserIdText and the parsed PeriodText into the filter controls, hides three
 * buttons and then starts the query, so both texts must be set before the window opens.
 */
#include "client/attendance/AttendDaliyRecordDlg.h"

#include "client/attendance/AttendQueries.h"
#include "resources/resource.h"

namespace {

const RecordColumn kColumns[] = {
    {L"RecordID", "STR_ATTEND_RECID", L"记录ID", 210},       {L"FaceID", "TITLE_STR_FACEID", L"人脸ID", 100},
    {L"AddTM", "TITLE_STR_RECVTM", L"接收时间", 150},        {L"UserName", "TITLE_STR_USERNAME", L"用户名称", 100},
    {L"RecTime", "TITLE_STR_FACEREGTIME", L"刷脸时间", 150}, {L"DevName", "TITLE_STR_DEVICENAME", L"归属设备", 200},
    {L"Score", "TITLE_STR_FACESCORE", L"人脸得分", 70},      {L"LiveScore", "TITLE_STR_FACELIVE", L"活体得分", 70},
    {L"DeptName", "TITLE_STR_DEPARTNAME", L"所属部门", 140}};

}  // namespace

IMPLEMENT_DYNAMIC(CAttendDaliyRecordDlg, CAttendRecordDlg)

CAttendDaliyRecordDlg::CAttendDaliyRecordDlg(CWnd* parent, const wchar_t* lang) : CAttendRecordDlg(parent, lang) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(GetText("TITLE_ATTEND_RECORD_DLG", L"详细记录"), RGB(255, 255, 255));
}

CAttendDaliyRecordDlg::~CAttendDaliyRecordDlg() = default;

void CAttendDaliyRecordDlg::PreSubclassWindow() {
  CAttendRecordDlg::PreSubclassWindow();
  // The records page is a child window by style; the swap to WS_POPUP happens before the window is
  // attached, so it stands on its own.
  ModifyStyle(WS_CHILD, WS_POPUP);
}

BOOL CAttendDaliyRecordDlg::OnInitDialog() {
  // Goes past CAttendRecordDlg straight to the base page, so the columns, pickers and filter row
  // are set up here.
  CAttendRecordBaseDlg::OnInitDialog();
  SetCloseButton();
  FormattedCells = 0;
  SetColumnFields(kColumns);
  StartTimePicker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  EndTimePicker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  SYSTEMTIME start{};
  SYSTEMTIME end{};
  // A period that cannot be parsed leaves both pickers at the time they already show.
  if (attend::ParsePeriod(PeriodText, start, end)) {
    StartTimePicker.SetTime(&start);
    EndTimePicker.SetTime(&end);
  }
  SetDlgItemText(IDC_EDIT_USERID, UserIdText.c_str());
  for (int id : {IDC_BNT_SELECTUSER, IDC_BNT_DEVRECORD, IDC_BNT_DEVEXPFACEREC}) {
    if (CWnd* button = GetDlgItem(id)) button->ShowWindow(SW_HIDE);
  }
  static const int kFilterRow[] = {
      IDC_ALARM_USERIDNAME, IDC_EDIT_USERID, IDC_ATTEND_DEVIDNAME, IDC_COMBO_DEVICE, IDC_SIGIN_STARTTM,
      IDC_DATETIME_START,   IDC_SIGIN_ENDTM, IDC_DATETIME_END,     IDC_BNT_FINDLOG,  0};
  PlaceFilterRow(kFilterRow);
  // Comes after the user id and both times are in their controls.
  Query();
  LoadText();
  FillDeviceCombo(&DeviceCombo, TRUE);
  if (DeviceCombo.GetCurSel() < 0) DeviceCombo.SetCurSel(0);
  return TRUE;
}

void CAttendDaliyRecordDlg::OnCancel() { CAttendRecordBaseDlg::OnCancel(); }

void CAttendDaliyRecordDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  // Overrides the inherited double click, so a row here opens nothing.
  if (result != nullptr) *result = 0;
}

int CAttendDaliyRecordDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetFilterTexts();
  return 0;
}
