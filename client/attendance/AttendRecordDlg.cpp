/*
 * Lists recognition records page by page under user, device and time filters, exports the filtered
 * set to a workbook, and opens the device record reader for one camera. BuildQuery turns the
 * controls into SQL; the export's SQL is kept in ExportQuery, which the job thread reads once
 * Thread sees the export code. Camera replies find the page through an atomic page pointer and an
 * atomic window handle, both set at the end of OnInitDialog and cleared in OnDestroy. They come
 * back as WM_AUX_REPLY messages, so the reader is touched on the window thread only.
 */
#include "client/attendance/AttendRecordDlg.h"

#include <cwchar>

#include "BaseClass/RecordExport.h"
#include "core/TextConvert.h"
#include "client/RecordPageSources.h"
#include "client/attendance/AttendDevRegRecordDlg.h"
#include "client/attendance/AttendQueries.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "resources/resource.h"

namespace {

constexpr int kRowPixels = 48;

// SetColumnFields and SetListColumns both take this array, so fields and titles stay in step. A
// name in the first position must be a column of the queried view.
const RecordColumn kColumns[] = {
    {L"RecordID", "STR_ATTEND_RECID", L"记录ID", 210},       {L"FaceID", "TITLE_STR_FACEID", L"人脸ID", 100},
    {L"AddTM", "TITLE_STR_RECVTM", L"接收时间", 150},        {L"UserName", "TITLE_STR_USERNAME", L"用户名称", 100},
    {L"RecTime", "TITLE_STR_FACEREGTIME", L"刷脸时间", 150}, {L"Temperature", "TITLE_STR_TEMPERATURE", L"体温", 60},
    {L"DevName", "TITLE_STR_DEVICENAME", L"归属设备", 200},  {L"Score", "TITLE_STR_FACESCORE", L"人脸得分", 70},
    {L"LiveScore", "TITLE_STR_FACELIVE", L"活体得分", 70},   {L"DeptName", "TITLE_STR_DEPARTNAME", L"所属部门", 140},
    {L"RuleName", "TITLE_STR_ATTENDRULE", L"考勤规则", 140}, {L"Helmet", "TITLE_STR_HELMET", L"安全帽", 60},
    {L"FaceMask", "TITLE_STR_FACEMASK", L"口罩", 60},        {L"TempIsOK", "TITLE_STR_TEMPSTATE", L"体温状态", 60},
    {L"UserID", "TITLE_STR_USERID", L"用户ID", 100},         {L"DevID", "TITLE_STR_DEVICEID", L"设备ID", 100}};

// Holds the page initialised last. A page clears it only while it still points to that page.
std::atomic<CAttendRecordDlg*> g_routedPage{nullptr};

}  // namespace

const EXPORT_COMMAND CAttendRecordDlg::kExport = {
    IDC_BNT_DEVEXPFACEREC, "IDC_BNT_DEVEXPFACEREC", L"导出记录", "IDC_BNT_REPORTEXP_STOP", L"停止导出", kExportJob};

IMPLEMENT_DYNAMIC(CAttendRecordDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendRecordDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BNT_FINDLOG, OnQueryRecords)
ON_BN_CLICKED(IDC_BNT_SELECTUSER, OnSelectUser)
ON_BN_CLICKED(IDC_BNT_DEVRECORD, OnDeviceRecords)
ON_BN_CLICKED(IDC_BNT_DEVEXPFACEREC, OnExport)
ON_MESSAGE(WM_AUX_REPLY, OnAuxReply)
END_MESSAGE_MAP()

CAttendRecordDlg::CAttendRecordDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDRECORD_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_nRowHeight = kRowPixels;
  m_nPictureWidth = kRowPixels;
  m_strPictureColumn = L"ImagePath";
  m_bCheckBoxes = 0;
}

CAttendRecordDlg::~CAttendRecordDlg() {
  // The job is ended here rather than left to a base destructor: ExportRecords reads ExportDir and
  // ExportQuery, which are gone by the time a base destructor runs.
  Kill(-1);
  CAttendRecordDlg* self = this;
  // The exchange writes to its first argument on failure, so it gets a local copy of this. If page
  // B registered after page A, destroying A leaves B in place.
  g_routedPage.compare_exchange_strong(self, nullptr);
}

CAttendRecordDlg* CAttendRecordDlg::RoutedPage() { return g_routedPage.load(); }

void CAttendRecordDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // Data exchange can run more than once; a control that already has its window is not attached
  // again.
  if (StartTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_START, StartTimePicker);
  if (EndTimePicker.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_DATETIME_END, EndTimePicker);
  if (DeviceCombo.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEVICE, DeviceCombo);
}

BOOL CAttendRecordDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  // Without this style bit Windows sends the list's parent WM_PARENTNOTIFY when the list is
  // created, destroyed or clicked.
  m_list.ModifyStyleEx(WS_EX_NOPARENTNOTIFY, 0);
  FormattedCells = 1;
  SetColumnFields(kColumns);
  InitTodayPickers(StartTimePicker, EndTimePicker);
  // The 0 ends the list, so a new control id has to go before it.
  static const int kFilterRow[] = {IDC_ALARM_USERIDNAME,
                                   IDC_EDIT_USERID,
                                   IDC_BNT_SELECTUSER,
                                   IDC_ATTEND_DEVIDNAME,
                                   IDC_COMBO_DEVICE,
                                   IDC_SIGIN_STARTTM,
                                   IDC_DATETIME_START,
                                   IDC_SIGIN_ENDTM,
                                   IDC_DATETIME_END,
                                   IDC_BNT_FINDLOG,
                                   IDC_BNT_DEVRECORD,
                                   IDC_BNT_DEVEXPFACEREC,
                                   0};
  PlaceFilterRow(kFilterRow);
  LoadText();
  // The handle is stored before the page pointer: a thread that finds this page through
  // RoutedPage() can already read its window.
  m_hRouted.store(GetSafeHwnd());
  g_routedPage.store(this);
  return TRUE;
}

void CAttendRecordDlg::OnDestroy() {
  // The reverse of the set-up: a thread that fetched the page pointer a moment ago now reads a
  // null window from RoutedWindow(). Both are cleared before the base class handles the
  // destruction.
  m_hRouted.store(nullptr);
  CAttendRecordDlg* self = this;
  g_routedPage.compare_exchange_strong(self, nullptr);
  if (DevRecordDlg != nullptr && DevRecordDlg->GetSafeHwnd() != nullptr) DevRecordDlg->DestroyWindow();
  CAttendRecordBaseDlg::OnDestroy();
}

int CAttendRecordDlg::InitLayout() {
  // Calls CHttpRecordTBaseDialog directly and so passes over CAttendRecordBaseDlg. Hiding the
  // buttons is display only; the click handlers test the same right again.
  CHttpRecordTBaseDialog::InitLayout();
  FillDeviceCombo(&DeviceCombo, TRUE);
  const int show = AppServices().HasRight("attend", "facerecord") ? SW_SHOW : SW_HIDE;
  if (CWnd* query = GetDlgItem(IDC_BNT_FINDLOG)) query->ShowWindow(show);
  if (CWnd* device = GetDlgItem(IDC_BNT_DEVRECORD)) device->ShowWindow(show);
  if (CWnd* exportButton = GetDlgItem(IDC_BNT_DEVEXPFACEREC)) exportButton->ShowWindow(SW_SHOW);
  return 0;
}

bool CAttendRecordDlg::CheckTimeRange() { return AcceptTimeRange(StartTimePicker, EndTimePicker); }

// A refused time range gives an empty text, which callers take as "no query". Page -100 asks for
// the whole filtered set, as the export does.
CString CAttendRecordDlg::BuildQuery(int page) {
  if (!CheckTimeRange()) return CString();
  const int64_t user = GetUserIdFilter();
  const int64_t device = DeviceFilter(DeviceCombo);
  const int size = page == -100 ? 0 : CalcPageSize();
  const std::wstring start = GetDateTimeText(&StartTimePicker).GetString();
  const std::wstring end = GetDateTimeText(&EndTimePicker).GetString();
  const CameraScope cameras = Cameras();
  // The total is built from the same filter values as the page, so the two agree. An export leaves
  // it alone, and the pager's total still belongs to the list on screen.
  if (page != -100) m_strCountQuery = attend::RecordCountQuery(user, device, cameras, start, end).c_str();
  return attend::RecordPageQuery(user, device, cameras, start, end, page, size).c_str();
}

CString CAttendRecordDlg::BuildCountQuery() { return m_strCountQuery; }

void CAttendRecordDlg::GoToPage() {
  // The range is tested here too, so a bad one stops the page change before the base class starts
  // anything.
  if (JobBusy() || IsRunning() || !CheckTimeRange()) return;
  CAttendRecordBaseDlg::GoToPage();
}

CString CAttendRecordDlg::GetCellText(int, int column, const XMysqlRecord* row, const std::wstring& columnName) {
  if (row == nullptr) return CString();
  return attend::RecordCellText(column, columnName, *row, FormattedCells != 0,
                                [this](const char* key, const wchar_t* text) { return GetText(key, text); });
}

int CAttendRecordDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetFilterTexts();
  SetItemText(IDC_BNT_DEVRECORD, "IDC_BNT_DEVRECORD", L"设备记录");
  SetExportCommandText(*this, kExport);
  return 0;
}

void CAttendRecordDlg::SetFilterTexts() {
  SetPagingTexts();
  SetItemText(IDC_BNT_SELECTUSER, "IDC_BNT_SELECTUSER", L"选择");
  SetItemText(IDC_ALARM_USERIDNAME, "IDC_ATTEND_USERIDNAME", L"用户ID");
  SetItemText(IDC_ATTEND_DEVIDNAME, "IDC_ATTEND_DEVIDNAME", L"设备ID");
  SetItemText(IDC_SIGIN_STARTTM, "IDC_ATTEND_STARTTM", L"开始时间");
  SetItemText(IDC_SIGIN_ENDTM, "IDC_ATTEND_ENDTM", L"结束时间");
}

void CAttendRecordDlg::OnQueryRecords() {
  if (!AppServices().HasRight("attend", "facerecord")) return;
  Query();
}

void CAttendRecordDlg::OnSelectUser() { CAttendSelectUserDlg::PickUserId(this, GetLanguage(), IDC_EDIT_USERID); }

void CAttendRecordDlg::OnDeviceRecords() {
  if (!AppServices().HasRight("attend", "facerecord")) return;
  // The reader is made on first use and kept, so its language is set again before each opening.
  if (DevRecordDlg == nullptr) DevRecordDlg = std::make_unique<CAttendDevRegRecordDlg>(this, GetLanguage());
  const int64_t device = DeviceFilter(DeviceCombo);
  // Below 1 means no single device is chosen. The record query reads that as every device, but the
  // reader needs one camera.
  if (device < 1) {
    ShowMessage(GetText("ATTENDSELECT_DEVICE_FIRST", L"请先选择设备"), GetText("SELECT_INFO_ERROR_TIP", L"选择错误"));
    return;
  }
  // Stored before DoModal, which does not return until the reader closes: replies are routed by
  // this handle while it is open.
  DeviceLoginHandle.store(DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(device) : 0);
  DevRecordDlg->SetLanguage(GetLanguage());
  _DEVICE_INFO* record = DeviceRegistry() != nullptr ? DeviceRegistry()->GetDevice(device) : nullptr;
  DevRecordDlg->SetDeviceRecord(record, DeviceLoginHandle.load());
  DevRecordDlg->DoModal();
}

LRESULT CAttendRecordDlg::OnAuxReply(WPARAM, LPARAM lParam) {
  // Takes ownership of the posted reply, so it is freed on every path, also when the reader has
  // been closed meanwhile.
  std::unique_ptr<AttendAuxReply> reply(reinterpret_cast<AttendAuxReply*>(lParam));
  // The reply's own login: one that left the camera before the page changed cameras is not the new camera's.
  if (reply != nullptr && DevRecordDlg != nullptr && DevRecordDlg->GetSafeHwnd() != nullptr)
    DevRecordDlg->OnAuxResponse(reply->loginHandle, reply->command, reply->text);
  return 0;
}

void CAttendRecordDlg::OnExport() {
  if (!AppServices().HasRight("attend", "facerecord")) return;
  RunExportCommand(*this, kExport, ExportDir, [this]() {
    // An invalid range shows its message and starts nothing.
    const CString query = BuildQuery(-100);
    if (query.IsEmpty()) return false;
    // The job works from this copy and not from the controls, so filters changed during an export
    // do not affect it.
    ExportQuery = WideToUtf8(query.GetString());
    return true;
  });
}

int CAttendRecordDlg::Thread() {
  if (m_nJobKind == kExportJob) {
    const int result = ExportRecords();
    // Back to 0 so that the finished export no longer counts as the page's current job.
    m_nJobKind = 0;
    return result;
  }
  return CAttendRecordBaseDlg::Thread();
}

int CAttendRecordDlg::ExportRecords() {
  std::vector<std::string> fields;
  std::vector<CString> titles;
  ColumnFieldsAndTitles(fields, titles);
  ExportValueFormats formats;
  // The table holds tenths of a degree: 365 is written as 36.5.
  formats["Temperature"] = EXPORT_VALUE_FORMAT{10, "%0.1f"};
  ExportRecordsToXlsx(this, JobAccount(), ExportDir, fields, ExportQuery, "RecordID", {"ImagePath"}, titles, &formats);
  return 0;
}

int CAttendRecordDlg::OnText(int id, const wchar_t* text) {
  if (ExportCommandText(*this, kExport, ExportDir, id, text)) return 0;
  return 0;
}
