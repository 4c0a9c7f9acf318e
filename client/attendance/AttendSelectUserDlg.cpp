#include "client/attendance/AttendSelectUserDlg.h"

#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendSelectUserDlg, CAttendRecordBaseDlg)

CAttendSelectUserDlg::CAttendSelectUserDlg(CWnd* parent, const wchar_t* lang, int mode, void*, void*,
                                           const wchar_t* okText)
    : CAttendRecordBaseDlg(IDD_ATTENDSELECTUSER_DLG, parent, nullptr, lang),
      Mode(mode),
      OkText(okText != nullptr ? okText : L"确认") {
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  SetTitle(GetText("ATTENDSELECTUSER_TITLE", L"选择人员"), RGB(255, 255, 255));
  m_bCheckBoxes = mode == kPickMany ? 1 : 0;
  m_bShowPaging = 0;
}

CAttendSelectUserDlg::~CAttendSelectUserDlg() { Kill(-1); }

BOOL CAttendSelectUserDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  m_vecColumns = {L"UserID", L"UserName", L"DeptName"};
  SetCloseButton();
  LoadText();
  Query();
  return TRUE;
}

CString CAttendSelectUserDlg::BuildQuery(int) { return L"select * from attend_user_v limit 0,1000"; }

int CAttendSelectUserDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  CHeaderCtrl* header = m_list.GetHeaderCtrl();
  if (header == nullptr || header->GetItemCount() == 0) {
    m_list.InsertColumn(0, GetText("ATTENDABSDLG_ID", L"用户ID"), LVCFMT_CENTER, 120);
    m_list.InsertColumn(1, GetText("ATTENDABSDLG_NAME", L"用户名称"), LVCFMT_CENTER, 160);
    m_list.InsertColumn(2, GetText("ATTENDABSDLG_DEPT", L"部门"), LVCFMT_CENTER, 160);
  }
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  if (CWnd* ok = GetDlgItem(IDC_BNT_CONFIRM)) {
    ok->SetWindowText(OkText);
    ok->ShowWindow(Mode == kPickMany ? SW_SHOW : SW_HIDE);
  }
  return 0;
}

void CAttendSelectUserDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (Mode != kPickOne || activate == nullptr || activate->iItem < 0 || JobBusy()) return;
  PickedUserId = m_list.GetItemText(activate->iItem, 0).GetString();
  EndDialog(IDOK);
}

void CAttendSelectUserDlg::OnConfirm() {
  PickedRows.clear();
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (!m_list.GetCheck(i)) continue;
    const auto* row = reinterpret_cast<const XMysqlRecord*>(m_list.GetItemData(i));
    if (row == nullptr) continue;
    RowFieldMap fields;
    for (const auto& [name, value] : row->m_Fields) fields[name] = value;
    PickedRows[row->GetValue(L"UserID")] = fields;
  }
  EndDialog(IDOK);
}
