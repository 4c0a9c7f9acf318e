/*
 * Turns the staff page into a modal picker that ends with IDOK once a person is chosen. It reuses
 * the page's window, query and row collecting, but steps over the staff page's own start-up and
 * layout, which would bring back the commands hidden here. The mode decides the way out: in single
 * mode a double click fills PickedUserId and PickedUserName, otherwise OnConfirm gathers ticked
 * rows into PickedRows. PickUserId and PickStaff wrap construction, the modal run and the reading
 * of these results for calling pages.
 */
#include "client/attendance/AttendSelectUserDlg.h"

#include "core/TextConvert.h"
#include "client/AppServices.h"
#include "client/StaffPick.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

const RecordColumn kColumns[] = {{L"UserID", "ATTENDDLG_LSITEM_UID", L"员工ID", 180},
                                 {L"UserName", "ATTENDDLG_LSITEM_UNAME", L"员工姓名", 200},
                                 {L"RuleName", "ATTENDDLG_LSITEM_RULE", L"考勤规则", 140},
                                 {L"DeptName", "ATTENDDLG_LSITEM_DEPT", L"部门名称", 200}};

const int kHiddenIds[] = {IDC_BTN_CHANGEMODE, IDC_BTN_BATEXPUSER,  IDC_BNT_SENDTODEVICE, IDC_COMBO_SENDDEVICE,
                          IDC_CHK_DWALLREC,   IDC_BTN_BATEDIT,     IDC_BTN_BATDELETE};

}  // namespace

IMPLEMENT_DYNAMIC(CAttendSelectUserDlg, CAttendUserDlg)

CAttendSelectUserDlg::CAttendSelectUserDlg(CWnd* parent, const wchar_t* lang, int mode, void*, void*,
                                           const wchar_t* caption)
    : CAttendUserDlg(parent, lang), Mode(mode), Caption(caption != nullptr ? caption : L"") {
  // With IsStaffPage at 0, the batch edit and delete handlers of the staff page return at once.
  IsStaffPage = 0;
  m_bShowPaging = 1;
  m_bShowSelectButtons = 1;
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(GetText("TITLE_ATTEND_USER_DLG", L"选择用户"), RGB(255, 255, 255));
}

CAttendSelectUserDlg::~CAttendSelectUserDlg() = default;

void CAttendSelectUserDlg::PreSubclassWindow() {
  CAttendUserDlg::PreSubclassWindow();
  // The dialog template is the staff page's own, so the style is changed here, before OnInitDialog
  // sizes and centres the window as a pop-up.
  ModifyStyle(WS_CHILD, WS_POPUP);
}

BOOL CAttendSelectUserDlg::OnInitDialog() {
  // This calls the record base directly, not CAttendUserDlg::OnInitDialog. The columns, department
  // combo and LargeImages that the staff page would set up are therefore set up below.
  CAttendRecordBaseDlg::OnInitDialog();
  SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
  if (CWnd* parent = GetParent()) CenterWindow(parent);
  SetColumnFields(kColumns);
  FillDepartCombo(&DepartCombo);
  LargeImages.Create(100, 100, ILC_COLORDDB | ILC_MASK, 100, 100);
  if (::IsWindow(m_list.GetSafeHwnd())) m_list.SetImageList(&LargeImages, LVSIL_NORMAL);
  static const int kFilterRow[] = {IDC_ATTEND_DEPIDNAME, IDC_COMBO_DEPART, IDC_ATTEND_USERNAME, IDC_EDIT_USERNAMEFILTER,
                                   IDC_BNT_FINDLOG,      IDC_BTN_ADDUSER,  IDC_BNT_CONFIRM,     0};
  PlaceFilterRow(kFilterRow);
  if (CWnd* confirm = GetDlgItem(IDC_BNT_CONFIRM)) confirm->ShowWindow(Mode >= kPickSome ? SW_SHOW : SW_HIDE);
  for (const int id : kHiddenIds) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  }
  const bool add = AppServices().HasRight("attend", "adduser");
  for (const int id : {IDC_BTN_ADDUSER, IDC_BTN_BATADDUSER}) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(add ? SW_SHOW : SW_HIDE);
  }
  LayoutPage();
  SetCloseButton();
  LoadText();
  return TRUE;
}

int CAttendSelectUserDlg::InitLayout() {
  // The staff page's InitLayout is bypassed because it shows controls again by right, which would
  // undo the hiding done in OnInitDialog.
  CHttpRecordTBaseDialog::InitLayout();
  return LayoutPage();
}

int CAttendSelectUserDlg::LayoutPage() {
  CAttendRecordBaseDlg::LayoutPage();
  if (!::IsWindow(GetSafeHwnd()) || !AppServices().HasRight("attend", "adduser")) return 0;
  CWnd* import = GetDlgItem(IDC_BTN_BATADDUSER);
  if (import == nullptr) return 0;
  static const int kImport[] = {IDC_BTN_BATADDUSER, 0};
  // The button is widened first, so the rectangle measured below already fits its text in the
  // current language.
  WidenToText(this, kImport);
  CRect client;
  GetClientRect(&client);
  const CRect rect = ChildRectOf(this, IDC_BTN_BATADDUSER);
  import->MoveWindow(20, client.Height() - 40, rect.Width(), rect.Height());
  import->ShowWindow(SW_SHOW);
  return 0;
}

int CAttendSelectUserDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  SetListColumns(kColumns, LVCFMT_LEFT);
  LoadControlTexts();
  SetItemText(IDC_BNT_CONFIRM, "IDC_BNT_SELECTUSER_OK", L"确定");
  SetItemText(IDC_BNT_SELECTALL, "IDC_BNT_SELECTUSER_ALL", L"全选");
  SetItemText(IDC_BNT_SELECTINV, "IDC_BNT_SELECTUSER_INV", L"反选");
  LayoutPage();  // the rows again, as wide as the new texts
  return 0;
}

int CAttendSelectUserDlg::CalcPageSize() {
  // Modes below 100 load 100 rows a page and the ticking modes 1000, whatever the size of the
  // list. Ticks count only on the page on display, so a larger page lets more people be picked at
  // once.
  m_nPageSize = Mode < kPickSome ? 100 : 1000;
  return m_nPageSize;
}

void CAttendSelectUserDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate == nullptr || IsRunning() || JobBusy()) return;
  // A double click on empty space gives -1 and is ignored, as is a row whose record pointer is
  // null.
  if (activate->iItem < 0 || activate->iItem >= m_list.GetItemCount()) return;
  const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(activate->iItem));
  if (row == nullptr) return;
  PickedUserId = row->GetValue(L"UserID");
  PickedUserName = row->GetValue(L"UserName");
  // In the ticking modes the two fields are set but the dialog stays open, as only OnConfirm ends
  // it there.
  if (Mode == kPickOne) EndDialog(IDOK);
}

void CAttendSelectUserDlg::OnConfirm() {
  // The base call must come first: it refreshes m_vecChecked, which the test below reads, and
  // PickedRows, which PickStaff reads after the dialog has closed.
  CAttendUserDlg::OnConfirm();
  if (!m_vecChecked.empty()) {
    EndDialog(IDOK);
    return;
  }
  ::MessageBox(GetSafeHwnd(), GetText("ATTENDDLG_SELECTREC_FIRST", L"请通过勾选进行选择记录"), L"Telvane", MB_OK);
}

// The empty body keeps Enter from closing the picker with IDOK while nobody is chosen.
void CAttendSelectUserDlg::OnOK() {}

void CAttendSelectUserDlg::OnCancel() { EndDialog(IDCANCEL); }

bool CAttendSelectUserDlg::PickUserId(CWnd* page, const wchar_t* lang, int editId) {
  CAttendSelectUserDlg picker(page, lang, kPickOne, nullptr, nullptr, L"确认");
  if (picker.DoModal() != IDOK) return false;
  page->SetDlgItemText(editId, picker.PickedUserId.c_str());
  return true;
}

INT_PTR CAttendSelectUserDlg::PickStaff(CWnd* parent, const wchar_t* lang, bool single,
                                        std::vector<PickedStaff>& picked) {
  // Cleared before the dialog runs, so a cancelled pick leaves the caller an empty list and not an
  // earlier choice.
  picked.clear();
  CAttendSelectUserDlg picker(parent, lang, single ? kPickOne : kPickSome, nullptr, nullptr, L"确认");
  const INT_PTR result = picker.DoModal();
  if (result != IDOK) return result;
  if (single) {
    PickedStaff one;
    one.userId = WideToUtf8(picker.PickedUserId);
    one.userName = picker.PickedUserName.c_str();
    picked.push_back(one);
    return result;
  }
  // PickedRows is keyed by UserID, so a person appears once. A row without a UserName field still
  // counts and keeps the default name.
  for (const auto& [id, row] : picker.PickedRows) {
    PickedStaff one;
    one.userId = WideToUtf8(id);
    const auto name = row.find(L"UserName");
    if (name != row.end()) one.userName = name->second.c_str();
    picked.push_back(one);
  }
  return result;
}
