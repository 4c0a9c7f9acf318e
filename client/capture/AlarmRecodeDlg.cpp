/*
 * Supplies the alarm-specific parts of the paged record query: the filter controls, the columns,
 * the statement and the cell texts. OnInitDialog sets up fields, pickers, texts and layout and
 * only then starts the first query. BuildQuery turns the current filters into the statement for
 * one page, or returns an empty string when the right is missing or the time range is refused.
 * GetCellText afterwards turns a row's type number and message into texts for the operator.
 */
#include "client/capture/AlarmRecodeDlg.h"

#include "core/WriteLog.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/RecordPageSources.h"
#include "client/capture/CaptureQueries.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AlarmPresentation.h"
#include "client/AppServices.h"
#include "resources/resource.h"

namespace {

// Used for both the row height and the picture width, so the thumbnail's cell is square.
constexpr int kRowPixels = 48;

// The first text of an entry is the field name that GetCellText compares with columnName, so
// renaming AlarmTypeID or AlarmInfo here must be matched there. The second and third are the text
// key and its default caption, the last is the width.
const RecordColumn kColumns[] = {{L"RecordID", "STR_ATTEND_RECID", L"记录ID", 210},
                                 {L"DeviceID", "TITLE_STR_DEVICEID", L"设备ID", 100},
                                 {L"DevName", "TITLE_STR_DEVICENAME", L"归属设备", 200},
                                 {L"AddTM", "TITLE_STR_ALARMRECVTM", L"告警时间", 160},
                                 {L"AlarmTypeID", "TITLE_STR_ALARM_TYPE", L"告警类型", 140},
                                 {L"AlarmInfo", "TITLE_STR_ALARM_INFO", L"告警消息", 200},
                                 {L"CheckTM", "TITLE_STR_ALARM_CHECKTM", L"处理时间", 160},
                                 {L"UserName", "TITLE_STR_ALARM_CHECKUSER", L"处理用户", 140},
                                 {L"CheckInfo", "TITLE_STR_ALARM_CHECKRET", L"处理结果", 200}};

}  // namespace

IMPLEMENT_DYNAMIC(CAlarmRecodeDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAlarmRecodeDlg, CAttendRecordBaseDlg)
  ON_BN_CLICKED(IDC_BNT_DEVRECORD, OnDeviceRecords)
END_MESSAGE_MAP()

CAlarmRecodeDlg::CAlarmRecodeDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ALARMRECORD_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  m_nCloseButton = 1;  // a pop-up of its own: closed from its title strip
  m_nRowHeight = kRowPixels;
  m_nPictureWidth = kRowPixels;
  m_strPictureColumn = L"ImagePath";
  m_bCheckBoxes = 0;
  m_bShowPaging = 1;
}

// Ends the job while this class's part of the object still exists, before the base destructors
// run.
CAlarmRecodeDlg::~CAlarmRecodeDlg() { Kill(-1); }

bool CAlarmRecodeDlg::MayQuery() { return AppServices().HasRight("attend", "facerecord"); }

void CAlarmRecodeDlg::PreSubclassWindow() {
  CAttendRecordBaseDlg::PreSubclassWindow();
  // Swaps the child style for the pop-up style while the window is being attached, before
  // OnInitDialog runs.
  ModifyStyle(WS_CHILD, WS_POPUP);
}

void CAlarmRecodeDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // The exchange can run more than once for a dialog, and a control that is already attached must
  // not be subclassed again; the same test guards the other two.
  if (m_pickStart.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, m_pickStart);
  if (m_pickEnd.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, m_pickEnd);
  if (m_comboDevice.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEVICE, m_comboDevice);
}

BOOL CAlarmRecodeDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  SetColumnFields(kColumns);
  InitTodayPickers(m_pickStart, m_pickEnd);
  // The user picker, the device records and the export have no function here.
  static const int kHidden[] = {IDC_BNT_SELECTUSER, IDC_BNT_DEVRECORD, IDC_BNT_DEVEXPFACEREC};
  // This list is passed with its count, so the 3 must follow any change to kHidden; kFilterRow
  // below ends with a 0 instead.
  ShowControls(kHidden, 3, FALSE);
  SetTitle(GetText("TITLE_ALARM_RECORD_DLG", L"告警记录"), RGB(255, 255, 255));
  static const int kFilterRow[] = {IDC_ALARM_USERIDNAME, IDC_EDIT_USERID, IDC_ATTEND_DEVIDNAME, IDC_COMBO_DEVICE,
                                   IDC_SIGIN_STARTTM,    IDC_DATETIME_START, IDC_SIGIN_ENDTM, IDC_DATETIME_END,
                                   IDC_BNT_FINDLOG,      0};
  InitLayout();
  LoadText();
  // The filter row once its texts are in, each label and button as wide as its text.
  WidenToText(this, kFilterRow);
  PlaceFilterRow(kFilterRow);
  FillDeviceCombo(&m_comboDevice, TRUE);
  SetCloseButton();
  Query();
  return TRUE;
}

int CAlarmRecodeDlg::InitLayout() {
  // Calls the layout of CHttpRecordTBaseDialog directly and so passes over any layout step of
  // CAttendRecordBaseDlg.
  CHttpRecordTBaseDialog::InitLayout();
  FillDeviceCombo(&m_comboDevice, TRUE);
  if (CWnd* query = GetDlgItem(IDC_BNT_FINDLOG)) query->ShowWindow(MayQuery() ? SW_SHOW : SW_HIDE);
  return 0;
}

CString CAlarmRecodeDlg::BuildQuery(int page) {
  // Hiding the query button is not enough, because OnInitDialog calls Query whatever the rights
  // are; the check here stops that path too.
  if (!MayQuery()) {
    SetDlgItemText(IDC_PAGE_ALLCOUNT, GetText("ALARMRECORD_NO_RIGHT", L"没有查看告警记录的权限"));
    Json::Value entry;
    entry["ac"] = "alarmrecord";
    entry["msg"] = "no right";
    entry["func"] = "CAlarmRecodeDlg::BuildQuery";
    WRITE_LOG(entry, 2);
    return CString();
  }
  if (!CheckTimeRange()) return CString();
  const CString start = GetDateTimeText(&m_pickStart);
  const CString end = GetDateTimeText(&m_pickEnd);
  const int64_t device = DeviceFilter(m_comboDevice);
  // A page size of 0 or less falls back to the default, so the statement is not built with an
  // empty or negative page.
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  return AlarmRecordPageQuery(GetUserIdFilter(), device, Cameras(), start.GetString(), end.GetString(), page, size)
      .c_str();
}

void CAlarmRecodeDlg::OnDeviceRecords() {
  const int64_t device = DeviceFilter(m_comboDevice);
  // A filter value of 0 or less stands for no single device, and a login handle can only be looked
  // up for one.
  if (device <= 0) {
    ShowMessage(GetText("ATTENDSELECT_DEVICE_FIRST", L"请先选择设备"), GetText("SELECT_INFO_ERROR_TIP", L"选择错误"));
    return;
  }
  m_nDeviceLogin = DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(device) : 0;
}

// The type column shows the type's name in the page's language, and the message the camera's standard texts in it.
CString CAlarmRecodeDlg::GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) {
  // Without a row there is no type number to read, so both special columns fall through to the
  // base's text in that case.
  if (columnName == L"AlarmTypeID" && row != nullptr) {
    const CString name = AlarmTypeName(*this, static_cast<unsigned>(row->GetInt(L"AlarmTypeID")));
    GrowColumnToTexts(m_list, column, {name});  // the type names are as long as the language makes them
    return name;
  }
  if (columnName == L"AlarmInfo" && row != nullptr) {
    // The base's text for the cell is fetched first and then passed on with the type number, since
    // the wording depends on both.
    return AlarmInfoText(*this, static_cast<unsigned>(row->GetInt(L"AlarmTypeID")),
                         CAttendRecordBaseDlg::GetCellText(jobKind, column, row, columnName));
  }
  return CAttendRecordBaseDlg::GetCellText(jobKind, column, row, columnName);
}

// Only the export's texts would arrive here, and the export is not offered.
int CAlarmRecodeDlg::OnText(int, const wchar_t*) { return 0; }

int CAlarmRecodeDlg::LoadText() {
  // The texts go into controls, so a call before the window exists or after it is gone does
  // nothing and returns -1.
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetItemText(IDC_BNT_NEXTPAGE, "IDC_BNT_NEXTPAGE", L"下一页");
  SetItemText(IDC_BNT_GOTO, "IDC_BNT_GOTO", L"跳转");
  SetItemText(IDC_BNT_PREPAGE, "IDC_BNT_PREPAGE", L"上一页");
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  SetItemText(IDC_BNT_SELECTUSER, "IDC_BNT_SELECTUSER", L"选择");
  // For a user without the right and with no pages the label is left alone; otherwise reloading
  // the texts would overwrite the reason that BuildQuery put there.
  if (MayQuery() || m_nPageCount > 0) SetItemText(IDC_PAGE_ALLCOUNT, "IDC_PAGE_ALLCOUNT", L"共0页，当前第0页");
  SetItemText(IDC_SKIPTOTIP, "IDC_SKIPTOTIP", L"跳转至");
  SetItemText(IDC_ALARM_USERIDNAME, "IDC_ALARM_USERIDNAME", L"处理用户ID");
  SetItemText(IDC_ATTEND_DEVIDNAME, "IDC_ATTEND_DEVIDNAME", L"设备ID");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_ATTEND_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_ATTEND_ENDTM", L"结束时间");
  SetItemText(IDC_BNT_DEVRECORD, "IDC_BNT_DEVRECORD", L"设备记录");
  // The caption follows the job state at the moment the texts are loaded.
  if (IsRunning() != 0) {
    SetItemText(IDC_BNT_DEVEXPFACEREC, "IDC_BNT_REPORTEXP_STOP", L"停止导出");
  } else {
    SetItemText(IDC_BNT_DEVEXPFACEREC, "IDC_BNT_DEVEXPFACEREC", L"导出记录");
  }
  return 0;
}

bool CAlarmRecodeDlg::CheckTimeRange() { return AcceptTimeRange(m_pickStart, m_pickEnd); }

void CAlarmRecodeDlg::GoToPage() {
  // The busy test comes first, so a click during a running job ends quietly and brings up no
  // message about the range.
  if (JobBusy() || !CheckTimeRange()) return;
  CAttendRecordBaseDlg::GoToPage();
}
