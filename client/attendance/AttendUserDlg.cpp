/*
 * Runs the staff page: it lists people with their pictures, adds and edits them through forms, and
 * imports, exports, edits and deletes them in batches. A command handler checks the right, gathers
 * what the job needs into members and starts one page job; Thread then picks the work by
 * m_nJobKind. Job code doesn't touch controls but posts texts with an id, and OnText turns these
 * into labels, an opened workbook or a renewed query. A job's inputs must therefore be set before
 * the start and left alone until it ends.
 */
#include "client/attendance/AttendUserDlg.h"

#include <algorithm>

#include "core/Globals.h"
#include "BaseClass/ImageEx.h"
#include "core/PathUtil.h"
#include "core/PictureSize.h"
#include "BaseClass/RecordExport.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "core/XlsxHelper.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "client/DataCache.h"
#include "client/RecordPageSources.h"
#include "client/SystemSettings.h"
#include "client/RightsCatalogue.h"
#include "client/attendance/AttendImportUserDlg.h"
#include "client/attendance/StaffFaceServices.h"
#include "client/AppServices.h"
#include "platform/kits/CxImage.h"
#include "platform/ui/msgbox.h"
#include "platform/win/file.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"
#include "resources/resource.h"

namespace {

// Sent by a batch job when it ends: the page lists the current page again once the job thread is gone.
constexpr UINT WM_STAFF_REQUERY = WM_APP + 1310;

// OnInitDialog takes the field names from this table and LoadText the titles, both filtered by the
// same switch test. If the two tests differed, titles would stand over the wrong cells.
struct Column {
  const wchar_t* field;
  const char* sub;  // the "ui.xml" switch under CAttendUserDlg, or null for the fixed columns
  const char* key;
  const wchar_t* text;
  int width;
};
const Column kColumns[] = {
    {L"UserName", nullptr, "ATTENDDLG_LSITEM_UNAME", L"员工姓名", 190},
    {L"UserID", nullptr, "ATTENDDLG_LSITEM_UID", L"员工ID", 100},
    {L"RuleName", nullptr, "ATTENDDLG_LSITEM_RULE", L"考勤规则", 140},
    {L"DeptName", nullptr, "ATTENDDLG_LSITEM_DEPT", L"部门名称", 200},
    {L"UserCardID", nullptr, "ATTENDDLG_LSITEM_CID", L"用户卡号", 100},
    {L"Phone", nullptr, "ATTENDDLG_LSITEM_PHONE", L"联系手机", 110},
    {L"AddTM", nullptr, "ATTENDDLG_LSITEM_ADDTM", L"增加时间", 156},
    {L"StartTM", nullptr, "ATTENDDLG_LSITEM_STARTTM", L"生效开始", 156},
    {L"EndTM", nullptr, "ATTENDDLG_LSITEM_ENDTM", L"生效结束", 156},
    {L"CompanyName", "LISTITEM_CompanyName", "ATTENDDLG_LSITEM_COMPNAME", L"公司名称", 156},
    {L"Birthday", "LISTITEM_Birthday", "ATTENDDLG_LSITEM_BIRTHDAY", L"出生日期", 156},
    {L"AllInDay", "LISTITEM_AllInDay", "ATTENDDLG_LSITEM_ALLDAYS", L"工龄", 156},
    {L"UserLevel", "LISTITEM_UserLevel", "ATTENDDLG_LSITEM_USERLEVE", L"用户等级", 156},
    {L"HealthInfo", "LISTITEM_HealthInfo", "ATTENDDLG_LSITEM_HEALTHINFO", L"健康状态", 156},
    {L"Info1", "LISTITEM_Info1", "ATTENDDLG_LSITEM_INFO1", L"备用1", 156},
    {L"Info2", "LISTITEM_Info2", "ATTENDDLG_LSITEM_INFO2", L"备用2", 156},
    {L"Info3", "LISTITEM_Info3", "ATTENDDLG_LSITEM_INFO3", L"备用3", 156},
};

// The extra staff columns, with the switch each is written under by the import and the export.
const char* const kExtraColumns[] = {"CompanyName", "Birthday", "JoinInTime", "UserLevel",
                                     "HealthInfo",  "Info1",    "Info2",      "Info3"};

// The list is handed to BuildSqlValueList for the import call and, with zDataResult added, gives
// the columns of the result workbook. A change in order or content reaches both.
const std::vector<std::string> kImportArguments = {"UserName", "UserCardID", "DeptName", "StartTM",
                                                   "EndTM",    "DeptID",     "RuleID",   "Face1",
                                                   "Face2",    "Face3",      "UserID"};
// The position in this list matters: CheckImportFaces builds it into its error codes.
const std::vector<std::string> kFaceColumns = {"Face1", "Face2", "Face3"};

// Gives local time as 14 digits, with month 3 written as 03, so names sort by time. Two calls
// within one second return the same text, so picture names add a number or an ending of their own.
std::wstring Stamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t buffer[32];
  swprintf(buffer, 32, L"%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  return buffer;
}

// A folder of that name counts as no file, and so does a path whose attributes can't be read.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "/" made "\" and doubled separators made single, as stored paths spell them.
CString SingleBackslashes(CString path) {
  path.Replace(L"/", L"\\");
  // One pass isn't enough: four backslashes become two, and only the next pass makes them one. The
  // loop ends when a pass replaces nothing.
  while (path.Replace(L"\\\\", L"\\") > 0) {
  }
  return path;
}

std::wstring UserFaceFolder() {
  // The result ends in a separator whichever source it came from, so callers append a file name
  // directly. The folder is created on the way when it's missing.
  CString folder = AppServices().UserFaceDir();
  if (folder.IsEmpty()) folder = g_strProgramDir + L"RecvFile\\UserFace\\";
  if (folder.Right(1) != L"\\" && folder.Right(1) != L"/") folder += L"\\";
  CreateMultiDir(folder);
  return folder.GetString();
}

// Returns -1 when the control isn't attached or nothing is selected, so callers test for a
// negative number or for less than 1.
int64_t ComboData(CComboBox& combo) {
  if (combo.GetSafeHwnd() == nullptr) return -1;
  const int index = combo.GetCurSel();
  if (index < 0) return -1;
  // The step through intptr_t keeps the sign. On a 32-bit build, item data of 0xFFFFFFFF becomes
  // -1 and not 4294967295.
  return static_cast<int64_t>(static_cast<intptr_t>(combo.GetItemData(index)));
}

}  // namespace

const EXPORT_COMMAND CAttendUserDlg::kExport = {IDC_BTN_BATEXPUSER,        "IDC_BTN_BATEXPUSER", L"导出记录",
                                                "IDC_BTN_BATEXPUSER_STOP", L"停止导出",          kExportJob};

IMPLEMENT_DYNAMIC(CAttendUserDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendUserDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BTN_CHANGEMODE, OnChangeMode)
ON_BN_CLICKED(IDC_BTN_BATADDUSER, OnBatchImport)
ON_BN_CLICKED(IDC_BTN_ADDUSER, OnAddUser)
ON_BN_CLICKED(IDC_BNT_SENDTODEVICE, OnSendToDevice)
ON_BN_CLICKED(IDC_BTN_BATEXPUSER, OnExport)
ON_BN_CLICKED(IDC_BTN_BATEDIT, OnBatchEdit)
ON_BN_CLICKED(IDC_BTN_BATDELETE, OnDeleteUsers)
ON_MESSAGE(WM_STAFF_REQUERY, OnRequery)
END_MESSAGE_MAP()

CAttendUserDlg::CAttendUserDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDUSER_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_nTitleHeight = 0;
  m_bShowSelectButtons = 1;
  m_nRowHeight = 30;
  m_nPictureWidth = 30;
  m_nImagesAdded = 0;
  ImportRows.reserve(16);
}

// The job thread works on members such as ImportRows and BatchIds, which are destroyed as soon as
// this body ends. Kill therefore has to stand here and not only in a base destructor.
CAttendUserDlg::~CAttendUserDlg() { Kill(-1); }

void CAttendUserDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // Each control is attached once and only if the dialog has it. A member left without a window is
  // a valid state, which ComboData and OnSendToDevice test for.
  if (DepartCombo.GetSafeHwnd() == nullptr && GetDlgItem(IDC_COMBO_DEPART) != nullptr)
    DDX_Control(dx, IDC_COMBO_DEPART, DepartCombo);
  if (DeviceCombo.GetSafeHwnd() == nullptr && GetDlgItem(IDC_COMBO_SENDDEVICE) != nullptr)
    DDX_Control(dx, IDC_COMBO_SENDDEVICE, DeviceCombo);
  if (SendAllBox.GetSafeHwnd() == nullptr && GetDlgItem(IDC_CHK_DWALLREC) != nullptr)
    DDX_Control(dx, IDC_CHK_DWALLREC, SendAllBox);
}

// A null name yields false, so a fixed column needs its own null test before this call, as the
// loops over kColumns do.
bool CAttendUserDlg::Switched(const char* sub) const {
  return sub != nullptr && AppServices().UiConfig().IsEnabled("CAttendUserDlg", sub) != 0;
}

BOOL CAttendUserDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  // The base has run by now, so its column list is replaced here by the fixed fields and the
  // switched-on ones.
  m_vecColumns.clear();
  for (const Column& column : kColumns) {
    if (column.sub == nullptr || Switched(column.sub)) m_vecColumns.emplace_back(column.field);
  }
  LargeImages.Create(100, 100, ILC_COLORDDB | ILC_MASK, 100, 100);
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.SetImageList(&LargeImages, LVSIL_NORMAL);
  InitLayout();
  if (SendAllBox.GetSafeHwnd() != nullptr) SendAllBox.SetCheck(BST_UNCHECKED);
  LoadText();
  return TRUE;
}

// The texts of the controls the page and its picker share.
void CAttendUserDlg::LoadControlTexts() {
  SetPagingTexts();
  SetItemText(IDC_BTN_CHANGEMODE, "IDC_BTN_CHANGEMODE", L"显示模式");
  SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER", L"批量导入");
  SetItemText(IDC_ATTEND_DEPIDNAME, "IDC_ATTEND_DEPARTNAME", L"部门:");
  SetItemText(IDC_ATTEND_USERNAME, "IDC_ATTEND_USERNAME", L"用户姓名");
  SetItemText(IDC_BTN_BATEXPUSER, "IDC_BTN_BATEXPUSER", L"导出记录");
  SetItemText(IDC_BTN_ADDUSER, "IDC_BTN_ADDUSER", L"增加人员");
  SetItemText(IDC_BTN_CLOSE, "IDC_BNT_CLOSEWND", L"X");
  SetItemText(IDC_BTN_BATEDIT, "IDC_BTN_BATEDIT", L"批量修改");
  SetItemText(IDC_BTN_BATDELETE, "IDC_BTN_BATDELETE", L"删除用户");
  SetItemText(IDC_CHK_DWALLREC, "IDC_CHK_DWALLREC", L"下发搜索所有记录");
  SetItemText(IDC_BNT_SENDTODEVICE, "IDC_BNT_SENDTODEVICE", L"下发至设备");
}

int CAttendUserDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  std::vector<ListColumn> titles;
  for (const Column& column : kColumns) {
    if (column.sub == nullptr || Switched(column.sub)) titles.push_back({column.key, column.text, column.width});
  }
  SetColumnTitles(m_list, *this, titles, LVCFMT_CENTER);
  LoadControlTexts();
  SetItemText(IDC_BNT_SELECTALL, "IDC_BNT_SELECTALL", L"全选");
  SetItemText(IDC_BNT_SELECTINV, "IDC_BNT_SELECTINV", L"反选");
  // Texts come first because PlaceFilters and LayoutPage size the controls to them. Placed
  // earlier, the rows would keep the widths of the previous language.
  PlaceFilters();
  LayoutPage();
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Layout and rights.

namespace {
// Ties a control to the right that shows it. InitLayout applies the whole table, and LayoutPage
// looks up the bottom buttons in it again, so a new guarded button needs an entry here to be
// hidden in both.
struct RightControl {
  int id;
  const char* key;
  const char* sub;
};
const RightControl kRightControls[] = {
    {IDC_BNT_FINDLOG, "attend", "listuser"},      {IDC_BTN_BATDELETE, "attend", "deluser"},
    {IDC_BTN_BATADDUSER, "attend", "adduser"},    {IDC_BTN_ADDUSER, "attend", "adduser"},
    {IDC_BTN_BATEDIT, "attend", "edituser"},      {IDC_BTN_BATEXPUSER, "attend", "expuser"},
    {IDC_BNT_SENDTODEVICE, "device", "devaddface"}, {IDC_COMBO_SENDDEVICE, "device", "devaddface"},
    {IDC_CHK_DWALLREC, "device", "devaddface"},
};
}  // namespace

int CAttendUserDlg::InitLayout() {
  m_bShowSelectButtons = AppServices().HasRight("attend", "listuser") ? 1 : 0;
  CHttpRecordTBaseDialog::InitLayout();
  LayoutPage();
  FillDeviceCombo(&DeviceCombo, FALSE);
  FillDepartCombo(&DepartCombo);
  PlaceFilters();
  // Rights are applied last, so whatever the layout steps before showed or hid, the right decides
  // what is visible.
  for (const RightControl& control : kRightControls) {
    if (CWnd* window = GetDlgItem(control.id)) {
      window->ShowWindow(AppServices().HasRight(control.key, control.sub) ? SW_SHOW : SW_HIDE);
    }
  }
  return 0;
}

// The filter row, its labels and buttons as wide as their texts in the page's language.
void CAttendUserDlg::PlaceFilters() {
  // The ids form a row from left to right and need the closing 0, since the two helpers receive
  // only a pointer and no length.
  std::vector<int> row = {IDC_ATTEND_DEPIDNAME, IDC_COMBO_DEPART,   IDC_ATTEND_USERNAME, IDC_EDIT_USERNAMEFILTER,
                          IDC_BNT_FINDLOG,      IDC_BTN_CHANGEMODE, IDC_BTN_ADDUSER};
  if (AppServices().HasRight("device", "devaddface")) {
    // The sending controls join the row only with their right, so they take no space when
    // InitLayout hides them.
    row.insert(row.end(), {IDC_BNT_SENDTODEVICE, IDC_COMBO_SENDDEVICE, IDC_CHK_DWALLREC});
  }
  row.push_back(0);
  WidenToText(this, row.data());
  PlaceFilterRow(row.data());
}

int CAttendUserDlg::LayoutPage() {
  CAttendRecordBaseDlg::LayoutPage();
  // The picker clears IsStaffPage and so never gets this bottom row.
  if (IsStaffPage == 0 || !::IsWindow(GetSafeHwnd())) return 0;
  CRect client;
  GetClientRect(&client);
  static const int kBottomRow[] = {IDC_BTN_BATEDIT, IDC_BTN_BATDELETE, IDC_BTN_BATADDUSER, IDC_BTN_BATEXPUSER, 0};
  WidenToText(this, kBottomRow);
  PlaceRowListAt(this, kBottomRow, 20, client.Height() - 40, 2, 0, 0);
  for (const int* id = kBottomRow; *id != 0; ++id) {
    CWnd* button = GetDlgItem(*id);
    if (button == nullptr) continue;
    // A button without an entry in the rights table stays visible. One with an entry follows its
    // right on each layout, so resizing can't bring back a forbidden command.
    bool allowed = true;
    for (const RightControl& control : kRightControls) {
      if (control.id == *id) allowed = AppServices().HasRight(control.key, control.sub);
    }
    button->ShowWindow(allowed ? SW_SHOW : SW_HIDE);
  }
  return 0;
}

int CAttendUserDlg::CalcPageSize() {
  CRect client;
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.GetClientRect(&client);
  // The size depends on the display mode and the list's present area. BuildUserQuery calls this
  // for each paged query, so a resize or a change of mode takes effect with the next one.
  m_nPageSize = attend::StaffPageSize(DisplayMode, client.Width(), client.Height());
  return m_nPageSize;
}

// Builds the list query from the filter controls as they stand now. Paging asks for a limit;
// export and sending to a device pass page 0 without one and get everything the filter matches. It
// reads controls, so the export stores the text in OnExport and its job uses only ExportQuery.
CString CAttendUserDlg::BuildUserQuery(int page, bool withLimit) {
  CString name;
  if (GetDlgItem(IDC_EDIT_USERNAMEFILTER) != nullptr) GetDlgItemText(IDC_EDIT_USERNAMEFILTER, name);
  const int size = withLimit ? CalcPageSize() : 0;
  return attend::UserListQuery(ComboData(DepartCombo), name.GetString(), page, size, withLimit).c_str();
}

CString CAttendUserDlg::BuildQuery(int page) { return BuildUserQuery(page, true); }

CString CAttendUserDlg::GetCellText(int jobKind, int column, const XMysqlRecord* row, const std::wstring& columnName) {
  // Only the rule column is worded here, from both the rule's id and its name. The other columns,
  // and a missing row, go to the base.
  if (row == nullptr || columnName != L"RuleName") {
    return CAttendRecordBaseDlg::GetCellText(jobKind, column, row, columnName);
  }
  return attend::StaffRuleText(row->GetValue(L"RuleID"), row->GetValue(L"RuleName"),
                               [this](const char* key, const wchar_t* text) { return GetText(key, text); });
}

// Takes the first non-empty path of Face1, Face2 and Face3 and returns the row's image index, or
// -1 for none. When that one file can't be loaded, the stock head picture is shown; the remaining
// paths aren't tried.
int CAttendUserDlg::LoadRowImage(CListCtrl*, const XMysqlRecord* row, int item, CDC* dc) {
  if (row == nullptr) return -1;
  std::wstring path = row->GetValue(L"Face1");
  if (path.empty()) path = row->GetValue(L"Face2");
  if (path.empty()) path = row->GetValue(L"Face3");
  CImageEx picture;
  if (path.empty() || !picture.Load(path.c_str())) {
    if (!picture.Load(g_strSkinDir + L"aiface/head.png")) return -1;
  }
  // Both sizes are made before either list is touched, so a failed scaling can't leave the two
  // lists with different counts and one index meaning two people.
  HBITMAP large = nullptr;
  HBITMAP small = nullptr;
  if (picture.ScaleImageToBitmap(dc, large, 100, 100) != 0 || large == nullptr) return -1;
  if (picture.ScaleImageToBitmap(dc, small, 30, 30) != 0 || small == nullptr) {
    // The large bitmap has no CBitmap owner yet, so it must be freed by hand here. After Attach
    // the destructors do it.
    DeleteObject(large);
    return -1;
  }
  CBitmap largeBitmap;
  CBitmap smallBitmap;
  largeBitmap.Attach(large);
  smallBitmap.Attach(small);
  // Slots are reused by row index, so paging does not grow the lists; both grow together.
  if (item < LargeImages.GetImageCount() && item < m_imgRows.GetImageCount()) {
    LargeImages.Replace(item, &largeBitmap, nullptr);
    m_imgRows.Replace(item, &smallBitmap, nullptr);
    return item;
  }
  // Reached when the row has no slot yet. With four images in both lists, item 3 replaces a slot,
  // while item 4 is added and gets index 4.
  LargeImages.Add(&largeBitmap, static_cast<CBitmap*>(nullptr));
  const int index = m_imgRows.Add(&smallBitmap, static_cast<CBitmap*>(nullptr));
  m_nImagesAdded = index + 1;
  return index;
}

void CAttendUserDlg::OnChangeMode() {
  if (JobBusy()) return;
  // Flips between 0, the report with small pictures, and 1, the icon view with large ones.
  DisplayMode = 1 - DisplayMode;
  if (DisplayMode == 1) {
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_ICON | LVS_AUTOARRANGE);
    // Cells of 135 by 135 leave room around the 100 by 100 pictures, with the name below.
    m_list.SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(135, 135));
    m_list.SetImageList(&LargeImages, LVSIL_NORMAL);
    m_list.SetImageList(nullptr, LVSIL_SMALL);
  } else {
    m_list.ModifyStyle(LVS_TYPEMASK | LVS_AUTOARRANGE, LVS_REPORT);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    m_list.SetImageList(nullptr, LVSIL_NORMAL);
    m_list.SetImageList(&m_imgRows, LVSIL_SMALL);
  }
  // A new query is needed, not just a repaint, because the page size is worked out from the
  // display mode.
  Query();
}

// Collects the ticked rows of the page on display: the ids through CollectChecked, the full fields
// into PickedRows. The fields are copied, so they stay usable after the list drops its records.
// The picker extends this method, and OnSendToDevice calls it to learn whom to send.
void CAttendUserDlg::OnConfirm() {
  CollectChecked(0);
  PickedRows.clear();
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (!m_list.GetCheck(i)) continue;
    const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(i));
    if (row == nullptr) continue;
    RowFieldMap fields;
    CDataBaseDlg::RowToMap(*row, fields);
    // The UserID is the key, so if an id occurs twice, the later row replaces the earlier one.
    PickedRows[fields[L"UserID"]] = fields;
  }
}

int CAttendUserDlg::OnFormListField(CDataBaseDlg* form, int ctrlId, _FORM_FIELD* field) {
  CAttendRecordBaseDlg::OnFormListField(form, ctrlId, field);
  return 0;
}

int CAttendUserDlg::OnJobResult(const std::string& text, int flag) {
  const std::string copy = text;
  return CAttendRecordBaseDlg::OnJobResult(copy, flag);
}

// Receives the texts that jobs post. The export gets the first look at an id; then the end of an
// import restores its button, and the end of a batch asks for a new query. What isn't finished by
// then is shown in the page count label.
int CAttendUserDlg::OnText(int id, const wchar_t* text) {
  if (ExportCommandText(*this, kExport, ExportDir, id, text)) return 0;
  CWnd* label = GetDlgItem(IDC_PAGE_ALLCOUNT);
  if (id == kImportEndId) {
    SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER", L"批量导入");
    // The result workbook was written before the end was posted: the label names it and it opens.
    if (!ImportResultPath.empty()) {
      const CString path(ImportResultPath.c_str());
      if (label != nullptr) label->SetWindowText(WrittenFileText(*this, text != nullptr ? text : L"", path));
      OpenWrittenDocument(this, *this, path);
      return 0;
    }
  }
  // Posted and not called directly, since the batch job sends its end text while its thread is
  // still running and a query would find the page busy.
  if (id == kBatchEndId) PostMessage(WM_STAFF_REQUERY, 0, 0);
  if (label != nullptr) label->SetWindowText(text);
  return 0;
}

LRESULT CAttendUserDlg::OnRequery(WPARAM, LPARAM) {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  if (JobBusy()) {
    // The batch job's thread is still on its way out: ask again once it has gone.
    PostMessage(WM_STAFF_REQUERY, 0, 0);
    return 0;
  }
  CString page;
  // A current page of 0, as before any query, is raised to 1. GoToPage takes no argument, so the
  // number is put into the page box first.
  page.Format(L"%d", std::max(1, m_nCurPage));
  SetDlgItemText(IDC_EDIT_PAGE, page);
  GoToPage();
  return 0;
}

// Body of the job thread. The kind is read once at the start, and the page's own four jobs reset
// it to 0 when they're done. Any other kind goes to the base, which then also looks after the
// field.
int CAttendUserDlg::Thread() {
  const int code = m_nJobKind;
  int result = 0;
  if (code == kImportJob) {
    result = DoLoadRecord();
  } else if (code == kExportJob) {
    result = ExportRecords();
  } else if (code == attend::kBatchEdit || code == attend::kBatchDelete) {
    result = RunBatchUpdate();
  } else {
    return CAttendRecordBaseDlg::Thread();
  }
  m_nJobKind = 0;
  return result;
}

bool CAttendUserDlg::StartPageJob(int code) {
  // The kind must be set before Start, because the new thread reads it at once. If the start is
  // refused, it goes back to 0, so no job seems to be pending.
  m_nJobKind = code;
  if (Start(kJobStackBytes) != 0) {
    m_nJobKind = 0;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Add and edit forms.

void CAttendUserDlg::OnAddUser() {
  if (!HandlerRightHeld("attend", "adduser", "CAttendUserDlg::OnAddUser")) return;
  // The form asks field by field whether to show it. JoinInTime has no list column of its own here
  // and follows the switch of AllInDay, while other fields use their own name after LISTITEM_.
  const CString description = MakeUserForm(false, [this](const char* field) {
    return Switched((std::string("LISTITEM_") + (std::string(field) == "JoinInTime" ? "AllInDay" : field)).c_str());
  });
  // Start values for a new person: rule 1 and a validity wide enough to set no practical limit
  // unless the operator narrows it.
  FormValueMap record;
  record["Face"] = "";
  record["RuleID"] = "1";
  record["StartTM"] = "2000-01-01 00:00:00";
  record["EndTM"] = "2038-01-01 23:59:59";
  m_dlgUpdate.SetForm(record, description, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return;
  FormValueMap& values = m_dlgUpdate.m_mapValues;
  // Name and pictures are checked before anything is copied, so a refused add leaves no files behind.
  const std::string faces = values["Face1"] + values["Face2"] + values["Face3"];
  if (values["UserName"].empty() || faces.empty()) {
    ShowMessage(GetText("ATTEND_TIP_USERDATA_ERR", L"用户数据错误，增加用户失败"), L"Telvane");
    return;
  }
  CopyFormFaces(values);
  // Without an id the server draws one (AUTO_INCREMENT), which no other workstation can draw at the same moment.
  if (values.count("UserID") != 0 && values["UserID"].empty()) values.erase("UserID");
  std::string sql;
  CString error;
  if (m_dlgUpdate.BuildInsertSql("attend_user", sql, error) <= 0 || sql.empty()) {
    ShowMessage(GetText("ATTEND_TIP_USERDATA_ERR", L"用户数据错误，增加用户失败"), L"Telvane");
    return;
  }
  int64_t value = 0;
  if (AppServices().Database().ExecSql(sql, value)) {
    ShowMessage(GetText("ATTEND_TIP_ADDUSEROK", L"增加用户成功"), L"Telvane");
  } else {
    ShowMessage(GetText("ATTEND_TIP_USERDATA_SQLERR", L"增加用户记录失败"), L"Telvane");
  }
}

// Copies pictures chosen in the form into the face folder and puts the new paths into the values.
// It must run before BuildInsertSql, which would otherwise store the operator's original paths.
int CAttendUserDlg::CopyFormFaces(FormValueMap& values) {
  static const char* const kFaces[] = {"Face1", "Face2", "Face3"};
  static const wchar_t* const kEndings[] = {L"_0.jpg", L"_1.jpg", L"_2.jpg"};
  const std::wstring stamp = Stamp();
  const CString folder = SingleBackslashes(UserFaceFolder().c_str());
  // The three copies share one time stamp, and the endings _0, _1 and _2 keep them apart. Values
  // shorter than three characters are passed over as no usable path.
  for (int i = 0; i < 3; ++i) {
    std::string& value = values[kFaces[i]];
    if (value.size() < 3) continue;
    const CString path = SingleBackslashes(Utf8ToWide(value).c_str());
    // A picture already in the folder stays where it is. Both sides went through
    // SingleBackslashes, so mixed slashes or doubled separators don't hide the match.
    if (path.Find(folder) >= 0) continue;
    // The folder keeps its trailing backslash, so the stored name has two before the file name.
    const std::wstring target = std::wstring(UserFaceFolder()) + L"\\" + stamp + kEndings[i];
    CopyFileW(Utf8ToWide(value).c_str(), target.c_str(), FALSE);
    // The value changes only once the copy is there. After a failed copy it still names the source
    // file.
    if (FileExists(target)) value = WideToUtf8(target);
  }
  return 0;
}

void CAttendUserDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate != nullptr) EditUser(activate->iItem);
}

// Returns true only after the update statement has run; a busy page, a missing right, a bad row, a
// cancelled form or a failed statement gives false.
bool CAttendUserDlg::EditUser(int item) {
  if (IsRunning() || JobBusy()) return false;
  if (!HandlerRightHeld("attend", "edituser", "CAttendUserDlg::OnListDblClick")) return false;
  if (item < 0 || item >= m_list.GetItemCount()) return false;
  const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(item));
  if (row == nullptr) return false;
  const CString description = MakeUserForm(true, [this](const char* field) {
    return Switched((std::string("LISTITEM_") + (std::string(field) == "JoinInTime" ? "AllInDay" : field)).c_str());
  });
  FormValueMap record;
  // The record is copied into the form's map before the form opens, and the row pointer isn't used
  // after that.
  CDataBaseDlg::RowToUtf8Map(*row, record);
  record["Face"] = "";
  m_dlgUpdate.SetForm(record, description, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return false;
  FormValueMap& values = m_dlgUpdate.m_mapValues;
  if (values["UserName"].empty() || (values["Face1"] + values["Face2"] + values["Face3"]).empty()) {
    ShowMessage(GetText("ATTEND_TIP_USERDATA_ERR", L"用户数据错误，增加用户失败"), L"Telvane");
    return false;
  }
  std::string sql;
  CString error;
  // UserID is passed as the key column, so the statement is tied to the one person opened.
  if (m_dlgUpdate.BuildUpdateSql("attend_user", sql, {"UserID"}, error) <= 0 || sql.empty()) return false;
  int64_t value = 0;
  if (!AppServices().Database().ExecSql(sql, value)) {
    ShowMessage(GetText("ATTEND_TIP_EDITUSER_SQLERR", L"修改用户记录失败"), L"Telvane");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Batch import.

void CAttendUserDlg::OnBatchImport() {
  // The selected department becomes the default for rows that bring none, so a real one, 1 or
  // higher, is required. No selection gives -1 and is refused.
  const int64_t department = ComboData(DepartCombo);
  if (department < 1) {
    ::MessageBox(GetSafeHwnd(), GetText("USRDLG_SELECTGRP_FIRST", L"请选择需要导入的分组"),
                 GetText("TIP_BOXTITLE_SELECT_ERR", L"选择错误"), MB_OK);
    return;
  }
  if (!HandlerRightHeld("attend", "adduser", "CAttendUserDlg::OnBatchImport")) return;
  // The button has three meanings. On an idle page it opens the import dialog and starts the job;
  // during an import it offers to cancel; during another job it refuses.
  if (!IsRunning() && !JobBusy()) {
    DefaultDeptId = static_cast<int>(department);
    ImportFolder.clear();
    CAttendImportUserDlg dialog(this, GetLanguage());
    if (dialog.DoModal() != IDOK) return;
    StartImport();
    return;
  }
  if (m_nJobKind != kImportJob) {
    ::MessageBox(GetSafeHwnd(), GetText("TIP_BOXTITLE_CANNOTIMP_ERR", L"正在导出或其它操作，不允许导入"),
                 GetText("TIP_BOXTITLE_SELECT_ERR", L"选择错误"), MB_OK);
    return;
  }
  if (::MessageBox(GetSafeHwnd(), GetText("USRDLG_ALERT_CANCELIMP", L"正在批量导入图片，是否要取消导入？"), L"Telvane",
                   MB_YESNO) == IDYES) {
    // The caption is put back here because a stopped import returns without posting its end text,
    // which is what restores it otherwise.
    SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER", L"批量导入");
    Kill(0);
  }
}

bool CAttendUserDlg::StartImport() {
  // The caption changes before the start, so a very short import can't have its end text overtaken
  // by this line. A refused start changes it back.
  SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER_STOP", L"停止导入");
  if (StartPageJob(kImportJob)) return true;
  SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER", L"批量导入");
  return false;
}

// Settles the row's DeptID in a fixed order: the default when empty, the given number if known,
// the department of that name, a newly inserted one, and the default again if inserting fails. For
// example, an unknown 7 with a name listed under 3 becomes 3. The row always leaves with a DeptID,
// which the import call needs.
void CAttendUserDlg::ResolveImportDepartment(XMysql& db, attend::ImportRow& row) {
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "%d", DefaultDeptId);
  const std::string deptText = row["DeptID"];
  if (deptText.empty()) {
    row["DeptID"] = fallback;
    return;
  }
  // Text without leading digits becomes 0 here, so the lookups below still work with a defined
  // number.
  const int64_t id = std::strtoll(deptText.c_str(), nullptr, 10);
  if (m_mapDepartRows.count(id) != 0) {
    row["DeptID"] = attend::NormaliseNumberText(deptText);
    return;
  }
  const auto named = m_mapDepartIds.find(row["DeptName"]);
  if (named != m_mapDepartIds.end()) {
    row["DeptID"] = std::to_string(named->second);
    return;
  }
  const int64_t number = attend::InsertDepart(db, id, row["DeptName"]);
  if (number > 0) {
    row["DeptID"] = std::to_string(number);
    // Adding the new department to the cached rows lets later rows with this number stop at the
    // first lookup and not insert it again.
    RowFieldMap entry;
    entry[L"DeptID"] = Utf8ToWide(row["DeptID"]);
    entry[L"DeptName"] = Utf8ToWide(row["DeptName"]);
    m_mapDepartRows[number] = entry;
    Json::Value log;
    log["ac"] = "import";
    log["DeptID"] = row["DeptID"];
    log["DeptName"] = row["DeptName"];
    log["func"] = "CAttendUserDlg::DoLoadRecord";
    WRITE_LOG(log, 2);
  } else {
    row["DeptID"] = fallback;
  }
}

// Checks each picture named in the row and copies it to the face folder, replacing the row's value
// by the final path. It returns 0, or a negative code at the first bad picture. Pictures handled
// before that one may already be written, so the caller must finish with CommitImportFaces in both
// cases.
int CAttendUserDlg::CheckImportFaces(attend::ImportRow& row, const std::string& keyColumn,
                                     const std::vector<std::string>& faceColumns, const std::string& pictureFolder,
                                     int checkFaces, attend::StagedFaceList* staged) {
  const std::string key = row[keyColumn];
  // DoLoadRecord writes "0" for a row without an id, and such rows take time-based names.
  // Otherwise unrelated people would all share the names starting with 0.
  const bool keyed = key != "0" && attend::IsPlainKeyName(key);
  std::string pictureBase = pictureFolder;
  if (!pictureBase.empty() && pictureBase.back() != '\\' && pictureBase.back() != '/') pictureBase += "\\";
  const std::wstring base = keyed ? Utf8ToWide(key) : Stamp();
  // Keyed pictures count from 1 for each person. With key 42, an empty Face1 and both others
  // filled, the files are 42_1.jpg and 42_2.jpg, because an empty value uses no number. Time-based
  // names go on from the shared counter.
  long long sequence = keyed ? 0 : PictureCounter.load();
  const std::wstring folder = UserFaceFolder();
  int copied = 0;
  for (size_t i = 0; i < faceColumns.size(); ++i) {
    std::string& value = row[faceColumns[i]];
    if (value.empty()) continue;
    ++PictureCounter;
    ++sequence;
    const auto pictureName = [&] { return folder + base + L"_" + std::to_wstring(sequence) + L".jpg"; };
    std::wstring target = pictureName();
    // Time-named pictures never replace a file: the next free number is taken.
    while (!keyed && FileExists(target)) {
      sequence = ++PictureCounter;
      target = pictureName();
    }
    // Pictures named by the key go beside their final name until the person is stored; listed before the
    // write, so that a write that fails halfway is dropped as well.
    const std::wstring written = keyed && staged != nullptr ? target + L".part" : target;
    // The names differ only when staging is in use, so the pointer isn't null here. A call without
    // a staging list writes keyed pictures directly under their final name.
    if (written != target) staged->push_back(attend::StagedFace{written, target});
    // The code tells both cause and picture: ten is subtracted for each position, so a fault in
    // the third picture returns the base code minus 20.
    const int position = static_cast<int>(i);
    std::wstring source;
    // A colon marks a full path with a drive, which is taken as it is. Other values are relative
    // and must stay inside the picture folder before they're joined to it.
    if (value.find(':') != std::string::npos) {
      source = Utf8ToWide(value);
    } else {
      if (!attend::IsInsideFolder(value)) return attend::kImportNotJpeg - 10 * position;
      source = Utf8ToWide(pictureBase + value);
    }
    if (checkFaces != 0) {
      int saved = 0;
      const int found = attend::CropImportFace(source, written, saved);
      if (found < 0) return found - 10 * position;
      // When the face check passes but no cropped picture was saved, the source is copied
      // unchanged.
      if (saved == 0 && !CopyFileW(source.c_str(), written.c_str(), FALSE)) {
        return attend::kImportNotJpeg - 10 * position;
      }
    } else {
      // The size is read from the header first: a picture far too large is refused without decoding it.
      const int size = CheckPictureFile(source);
      if (size == kPictureTooLarge) return attend::kImportTooLarge - 10 * position;
      CxImage picture;
      if (size != kPictureFits || !picture.Load(source.c_str(), CXIMAGE_FORMAT_JPG)) {
        return attend::kImportNotJpeg - 10 * position;
      }
      // The limits apply to width and height separately, so a picture of 1080 by 1920 is refused
      // although it has no more pixels than 1920 by 1080.
      if (picture.GetWidth() > 1920 || picture.GetHeight() > 1080) return attend::kImportTooLarge - 10 * position;
      if (!CopyFileW(source.c_str(), written.c_str(), FALSE)) return attend::kImportNotJpeg - 10 * position;
    }
    // The row gets the final name even while the file still has its .part ending, so the import
    // call stores the path that holds after the commit.
    value = WideToUtf8(target);
    ++copied;
  }
  // A row needs a name and at least one picture. This comes after the copying, so the caller has
  // staged files to drop on this code too.
  if (copied == 0 || row["UserName"].empty()) return attend::kImportNoData;
  return 0;
}

// Ends the staging for one person: the files move over their final names once the person is
// stored, or are deleted when the row failed or the job was stopped. Until then an existing
// person's pictures stay untouched. A listed file that was never written just makes the delete
// fail, which has no effect.
void CAttendUserDlg::CommitImportFaces(const attend::StagedFaceList& staged, bool keep) {
  for (const attend::StagedFace& face : staged) {
    if (keep) {
      MoveFileExW(face.staged.c_str(), face.target.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
      DeleteFileW(face.staged.c_str());
    }
  }
}

int CAttendUserDlg::UpdateImportExtras(XMysql& db, const std::string& userId, const attend::ImportRow& row) {
  std::vector<std::string> columns;
  for (const char* column : kExtraColumns) {
    // Only columns switched on for this installation are written, so the others keep what the
    // database holds.
    if (Switched((std::string("LISTITEM_") + column).c_str())) columns.push_back(column);
  }
  const std::string sql = attend::ImportExtrasUpdate(row, columns, userId);
  // No statement means that no extra column has to be set, and the database isn't asked.
  if (sql.empty()) return 0;
  std::string result;
  db.ExecSqlStr(sql, result);
  return 0;
}

// Job body of the import. For each row it settles the department, fills defaults, stages the
// pictures, calls the import statement and then keeps or drops the pictures. A bad row is counted
// and reported, and the loop goes on with the next. A stop is noticed between these steps and
// leaves without a workbook or an end text.
int CAttendUserDlg::DoLoadRecord() {
  const CString format = GetText("TIP_IMPORT_REPORT_STATEINFO", L"共%d记录，成功:%d,失败:%d");
  const int total = static_cast<int>(ImportRows.size());
  int successes = 0;
  int failures = 0;
  std::string folder = WideToUtf8(ImportFolder);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += "\\";
  // Captures by reference, so each call words the counts as they are at that moment.
  const auto counts = [&] {
    return FillText(format, {NumberText(total), NumberText(successes), NumberText(failures)});
  };
  PostText(kImportProgressId, L"%ls", GetText("TIP_IMPORT_LOADDING_LIB", L"加载识别模块中...").GetString());
  // The detector's model files load here, between the two texts, not at the first picture.
  if (const attend::FaceDetectorLoad& load = attend::ImportFaceDetectorLoad()) load();
  PostText(kImportProgressId, L"%ls", GetText("TIP_IMPORT_LOADDING_LIBOK", L"加载成功，开始导入...").GetString());
  if (!IsRunning()) return 0;
  XMysql* db = JobConnection();
  if (db == nullptr) {
    PostText(kImportEndId, L"%ls", GetText("ATTENDDLG_DBERROR", L"连接数据库失败").GetString());
    return 0;
  }
  const auto text = [this](const char* key, const wchar_t* fallback) { return GetText(key, fallback); };
  for (int i = 0; i < total; ++i) {
    attend::ImportRow& row = ImportRows[static_cast<size_t>(i)];
    // Progress is posted for rows 0, 10, 20 and so on, which keeps a long import from flooding the
    // window with messages.
    if (i % 10 == 0) PostText(kImportProgressId, L"%ls", counts().GetString());
    ResolveImportDepartment(*db, row);
    row["RuleID"] = row["RuleID"].empty() ? "0" : attend::NormaliseNumberText(row["RuleID"]);
    if (row["StartTM"].empty()) row["StartTM"] = "2010-01-01 00:00:00";
    if (row["EndTM"].empty()) row["EndTM"] = "2038-01-01 00:00:00";
    // This "0" stands for no id in what follows: it makes CheckImportFaces use time-based names
    // and is replaced below by the id the database returns.
    if (row["UserID"].empty()) row["UserID"] = "0";
    if (row.count("DeptName") == 0) row["DeptName"] = "";
    row["UserName"] = attend::CutUtf8(row["UserName"], 30);
    if (!IsRunning()) return 0;
    attend::StagedFaceList staged;
    const int code = CheckImportFaces(row, "UserID", kFaceColumns, folder, ImportCheckFaces, &staged);
    if (!IsRunning()) {
      // A stop between copying and storing must drop the staged files, or .part files would stay
      // in the face folder.
      CommitImportFaces(staged, false);
      return 0;
    }
    if (code != 0) {
      CommitImportFaces(staged, false);
      ++failures;
      const std::string message = WideToUtf8(attend::ImportResultText(code, text).GetString());
      row["AddTM"] = message;
      // The reason goes into zDataResult for the workbook, whose columns don't include AddTM, and
      // into AddTM for the row handed to AppendRow.
      row["zDataResult"] = message;
      AppendRow(row, ImportListKey);
      continue;
    }
    std::string values;
    // Built only after the picture check, as it must pick up the final paths that the check wrote
    // into the row.
    attend::BuildSqlValueList(row, kImportArguments, values);
    if (!IsRunning()) {
      CommitImportFaces(staged, false);
      return 0;
    }
    std::string result;
    const bool ran = db->ExecSqlStr(attend::ImportUserCall(values), result);
    // Success needs both a statement that ran and an answer other than "-1". The answer is then
    // used as the person's id.
    if (ran && result != "-1") {
      CommitImportFaces(staged, true);
      // An id text shorter than two characters, such as the "0" set above, gives way to the
      // returned id, so the report names the stored person. An id such as 15 stays as given.
      if (row["UserID"].size() < 2) row["UserID"] = result;
      ++successes;
      row["AddTM"] = WideToUtf8(GetText("IMPORT_STATE_TIP_OK", L"导入成功").GetString());
      row["zDataResult"] = "OK";
      AppendRow(row, ImportListKey);
      // The extra columns follow in a second statement that needs the returned id, so it can't run
      // before the import call.
      UpdateImportExtras(*db, result, row);
    } else {
      CommitImportFaces(staged, false);
      ++failures;
      row["AddTM"] = WideToUtf8(GetText("IMPORT_STATE_TIP_FAIL", L"导入失败").GetString());
      row["zDataResult"] = "Fail";
      AppendRow(row, ImportListKey);
    }
    if (!IsRunning()) return 0;
  }
  if (!IsRunning()) return 0;
  std::vector<std::string> columns = kImportArguments;
  columns.push_back("zDataResult");
  // On failure the writer has already posted an end text of its own, so the counts aren't posted
  // over it.
  if (!WriteImportWorkbook(columns, ImportRows)) return 0;
  PostText(kImportEndId, L"%ls", counts().GetString());
  return 0;
}

// Writes one header row and one row per person, so five people give a sheet of six rows. It sets
// ImportResultPath, which OnText reads when the end text arrives.
bool CAttendUserDlg::WriteImportWorkbook(const std::vector<std::string>& columns, const attend::ImportRowList& rows) {
  std::vector<XlsxTextRow> sheet;
  sheet.reserve(rows.size() + 1);
  XlsxTextRow header;
  for (size_t c = 0; c < columns.size(); ++c) header[static_cast<int>(c)] = Utf8ToWide(columns[c]);
  sheet.push_back(std::move(header));
  for (const attend::ImportRow& row : rows) {
    XlsxTextRow line;
    for (size_t c = 0; c < columns.size(); ++c) {
      // Every cell is given: the writer takes as many columns as a row holds entries.
      const auto found = row.find(columns[c]);
      line[static_cast<int>(c)] = found != row.end() ? Utf8ToWide(found->second) : std::wstring();
    }
    sheet.push_back(std::move(line));
  }
  // A dated folder of its own under "Export\", so the result never lands wherever the current folder is.
  CString base = g_strProgramDir;
  // The separator is added only when missing; an empty base stays empty, which makes the export
  // folder relative.
  if (!base.IsEmpty() && base.Right(1) != L"\\" && base.Right(1) != L"/") base += L"\\";
  base += L"Export\\";
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString folder;
  folder.Format(L"%lsimport_%04d-%02d-%02d_%02d%02d%02d\\", base.GetString(), now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  CreateMultiDir(folder);
  const std::wstring path = std::wstring(folder.GetString()) + Stamp() + L".xlsx";
  XlsxWriteRows(path, sheet);
  // Success is judged by the file being there. Otherwise the path is cleared, so OnText shows the
  // message and opens nothing.
  if (!FileExists(path)) {
    ImportResultPath.clear();
    PostText(kImportEndId, L"%ls", GetText("TIP_IMPORT_RESULT_WRITE_ERR", L"导入结果文件写入失败").GetString());
    return false;
  }
  ImportResultPath = path;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Batch edit, delete, send and export.

void CAttendUserDlg::OnSendToDevice() {
  if (!HandlerRightHeld("device", "devaddface", "CAttendUserDlg::OnSendToDevice")) return;
  SendAllSearched = SendAllBox.GetSafeHwnd() != nullptr && SendAllBox.GetCheck() == BST_CHECKED ? 1 : 0;
  if (SendAllSearched == 0) {
    // Refreshes PickedRows from the ticks on display. With the box for all found records ticked
    // this is skipped, as the query names the people then.
    OnConfirm();
    if (PickedRows.empty()) {
      ShowMessage(GetText("MSG_SENDUSER_SELECTUSR_FIRST", L"请选择需要下发的用户"), L"Telvane");
      return;
    }
  }
  const int64_t deviceId = ComboData(DeviceCombo);
  _DEVICE_INFO* device = nullptr;
  CString idText;
  idText.Format(L"%lld", static_cast<long long>(deviceId));
  // A missing selection gives -1 and stops here. The lookup must also deliver a device, because
  // its pointer goes on to the sender.
  if (deviceId < 0 || g_pDataCache == nullptr || !g_pDataCache->getDeviceById(idText, device) || device == nullptr) {
    ShowMessage(GetText("MSG_SENDUSER_SELECTDEV_FIRST", L"请选择需要下发的设备"), L"Telvane");
    return;
  }
  attend::StaffFaceSender& sender = attend::StaffFaceSendDialog();
  // The sender is a callable that may be unset; calling an empty one would throw, so the operator
  // is told instead.
  if (!sender) {
    ShowMessage(GetText("SIGNINDLG_NOFACESENDER", L"人脸下发不可用"), L"Telvane");
    return;
  }
  // An empty query tells the two cases apart: the sender gets the ticked rows alone, or the query
  // for the whole search without a page limit.
  const std::wstring query = SendAllSearched != 0 ? std::wstring(BuildUserQuery(0, false).GetString()) : std::wstring();
  sender(this, GetLanguage().GetString(), PickedRows, device, query);
}

void CAttendUserDlg::OnExport() {
  if (!HandlerRightHeld("attend", "expuser", "CAttendUserDlg::OnExport")) return;
  // The callback takes the filter text into ExportQuery, so ExportRecords reads no control from
  // its thread.
  RunExportCommand(*this, kExport, ExportDir, [this]() {
    ExportQuery = WideToUtf8(BuildUserQuery(0, false).GetString());
    return true;
  });
}

int CAttendUserDlg::ExportRecords() {
  // The first eleven names are the same columns as in kImportArguments; Phone and the switched-on
  // extras follow.
  std::vector<std::string> fields = {"UserName", "UserCardID", "DeptName", "StartTM", "EndTM",  "DeptID",
                                     "RuleID",   "Face1",      "Face2",    "Face3",   "UserID", "Phone"};
  for (const char* column : kExtraColumns) {
    if (Switched((std::string("LISTITEM_") + column).c_str())) fields.emplace_back(column);
  }
  ExportRecordsToXlsx(this, JobAccount(), ExportDir, fields, ExportQuery, "UserID", {"Face1", "Face2", "Face3"}, {},
                      nullptr);
  return 0;
}

void CAttendUserDlg::OnBatchEdit() {
  if (IsStaffPage == 0) return;
  if (!HandlerRightHeld("attend", "edituser", "CAttendUserDlg::OnBatchEdit")) return;
  if (IsRunning() || JobBusy()) {
    ShowMessage(GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"), L"Telvane");
    return;
  }
  // The ids are gathered before the form opens, so the edit applies to the people ticked at the
  // time of the command.
  CollectChecked(1);
  if (m_vecChecked.empty()) {
    ShowMessage(GetText("MSG_SELECT_EDIT_USERFIRST", L"请先勾选需要修改的用户"), L"Telvane");
    return;
  }
  FormValueMap record;
  // The same start values go to the form and to BatchEditPrefix, which compares the two. Changing
  // them in only one place would make untouched fields look edited.
  record["RuleID"] = "-10000";
  record["DeptID"] = "-10000";
  record["StartTM"] = "2000-01-01 00:00:00";
  record["EndTM"] = "2038-01-01 00:00:00";
  m_dlgUpdate.SetForm(record, kFormUserBatchEdit, CString());
  if (m_dlgUpdate.DoModal() != IDOK) return;
  const std::string prefix = attend::BatchEditPrefix(m_dlgUpdate.m_mapValues, record);
  // An empty prefix means that no field differs from its start value, so no job is started.
  if (prefix.empty()) {
    ShowMessage(GetText("MSG_SELECT_EDIT_NOCHANGE", L"未修改数据项，将取消修改"), L"Telvane");
    return;
  }
  // The job thread reads these two members, so both are set before StartBatchJob and are
  // independent of later ticks.
  BatchPrefix = prefix;
  BatchIds = m_vecChecked;
  StartBatchJob(attend::kBatchEdit);
}

void CAttendUserDlg::OnDeleteUsers() {
  if (IsStaffPage == 0) return;
  if (!HandlerRightHeld("attend", "deluser", "CAttendUserDlg::OnDeleteUsers")) return;
  if (IsRunning() || JobBusy()) {
    ShowMessage(GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"), L"Telvane");
    return;
  }
  CollectChecked(1);
  if (m_vecChecked.empty()) {
    ShowMessage(GetText("MSG_SELECT_DELETE_USERFIRST", L"请先勾选需要删除的用户"), L"Telvane");
    return;
  }
  const CString question =
      GetText("MSG_SELECT_DELETE_ALERT", L"删除用户将同时删除历吏考勤等记录，并且不可恢复，确认要删除吗？");
  if (::MessageBox(GetSafeHwnd(), question, L"Telvane", MB_YESNO) != IDYES) return;
  BatchIds = m_vecChecked;
  StartBatchJob(attend::kBatchDelete);
}

void CAttendUserDlg::StartBatchJob(int code) {
  // A page job may have started while the form or the question was open: the operator is told, nothing is lost.
  if (!StartPageJob(code)) ShowMessage(GetText("STR_MAX_TEXT_EMPTY_ERR", L"正在进行其它操作，请稍候重试!"), L"Telvane");
}

// Job body of batch edit and delete. It turns the ids into statements and runs them in order on a
// connection of its own. However it ends, it posts kBatchEndId, which makes the page list again.
int CAttendUserDlg::RunBatchUpdate() {
  const int code = m_nJobKind;
  const DbSettings account = GetSystemSettings().DbCfg;
  XMysql db;
  std::vector<int> covered;
  int skipped = 0;
  // For each statement, covered holds the running number of people reached once it has run, which
  // serves both the progress text and the count below.
  const std::vector<std::string> statements = attend::BatchStatements(code, BatchPrefix, BatchIds, &covered, &skipped);
  const int total = static_cast<int>(BatchIds.size());
  PostText(kBatchTextId, L"%ls",
           code == attend::kBatchEdit ? GetText("ATTENDDLG_STARTEDIT", L"开始修改用户...").GetString()
                                      : GetText("ATTENDDLG_STARTDEL", L"开始删除用户...").GetString());
  const CString progress = code == attend::kBatchEdit ? GetText("ATTENDDLG_EDITUSR_INDEXTFMT", L"修改第%d个用户中...")
                                                      : GetText("ATTENDDLG_DELFORMATER", L"删除第%d个用户中...");
  int done = 0;
  int failedTries = 0;
  size_t next = 0;
  while (IsRunning() && next < statements.size()) {
    if (!db.IsOpen()) {
      if (!db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(), account.DbPass.c_str(),
                   account.DbPort)) {
        PostText(kBatchProgressId, L"%ls", GetText("ATTENDDLG_DBERROR", L"连接数据库失败").GetString());
        // Failed attempts are counted over the whole job and not per statement, so the job gives
        // up after kBatchConnectTries in total.
        if (++failedTries >= kBatchConnectTries) break;
        // Ten pauses of 100 ms make about one second between attempts, and a stop is noticed
        // within a tenth of it. The statement index hasn't moved, so the same one is tried next.
        for (int wait = 0; wait < 10 && IsRunning(); ++wait) Sleep(100);
        continue;
      }
    }
    PostText(kBatchProgressId, L"%ls", FillText(progress, {NumberText(covered[next])}).GetString());
    int64_t value = 0;
    // Adds only this statement's share. With running numbers 100, 200 and 250, a failure of the
    // second leaves 100 + 50 = 150 done and 100 unchanged.
    if (db.ExecSql(statements[next], value)) done += covered[next] - (next > 0 ? covered[next - 1] : 0);
    // Moves on after a failure too, so one bad statement doesn't hold up the rest and isn't
    // repeated.
    ++next;
  }
  db.Close();
  // Counts everyone not reached, whether a statement failed, the connection was given up or the
  // job was stopped.
  const int unchanged = total - done;
  if (unchanged > 0) {
    PostText(kBatchEndId, L"%ls",
             FillText(GetText("ATTENDDLG_BATCH_UNFINISHED", L"有%d个用户未能修改"), {NumberText(unchanged)}).GetString());
  } else {
    PostText(kBatchEndId, L"%ls", GetText("ATTENDDLG_BATCH_DONE", L"批量操作完成").GetString());
  }
  return 0;
}
