#include "client/attendance/AttendUserDlg.h"

#include "client/attendance/AttendImportUserDlg.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendUserDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CAttendUserDlg, CAttendRecordBaseDlg)
ON_BN_CLICKED(IDC_BTN_BATADDUSER, OnBatchImport)
END_MESSAGE_MAP()

CAttendUserDlg::CAttendUserDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_ATTENDUSER_DLG, parent, nullptr, lang) {
  m_bCheckBoxes = 0;
  ImportRows.reserve(16);
}

CAttendUserDlg::~CAttendUserDlg() { Kill(-1); }

BOOL CAttendUserDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  m_vecColumns = {L"UserID", L"UserName", L"DeptName", L"RuleName", L"UserCardID"};
  LoadText();
  return TRUE;
}

CString CAttendUserDlg::BuildQuery(int page) {
  const int size = m_nPageSize > 0 ? m_nPageSize : kDefaultPageSize;
  CString sql;
  sql.Format(L"select * from attend_user_v limit %d,%d", size * (page > 0 ? page - 1 : 0), size);
  return sql;
}

int CAttendUserDlg::LoadText() {
  if (!::IsWindow(GetSafeHwnd())) return -1;
  static const std::pair<const char*, const wchar_t*> kColumns[] = {{"ATTENDUSERDLG_ID", L"用户ID"},
                                                                    {"ATTENDUSERDLG_NAME", L"用户名称"},
                                                                    {"ATTENDEPTDLG_NAME", L"部门名称"},
                                                                    {"TITLE_STR_ATTENDRULE", L"考勤规则"},
                                                                    {"ATTENDUSERDLG_CARDID", L"卡号"}};
  CHeaderCtrl* header = m_list.GetHeaderCtrl();
  const bool fresh = header == nullptr || header->GetItemCount() == 0;
  for (int i = 0; i < 5; ++i) {
    const CString text = GetText(kColumns[i].first, kColumns[i].second);
    if (fresh) {
      m_list.InsertColumn(i, text, LVCFMT_CENTER, 140);
    } else {
      LVCOLUMN column = {};
      column.mask = LVCF_TEXT;
      column.pszText = const_cast<wchar_t*>(text.GetString());
      m_list.SetColumn(i, &column);
    }
  }
  SetItemText(IDC_BTN_BATADDUSER, "IDC_BTN_BATADDUSER", L"批量导入");
  SetItemText(IDC_BNT_FINDLOG, "IDC_BNT_FINDLOG", L"查询");
  return 0;
}

void CAttendUserDlg::OnBatchImport() {
  if (IsRunning()) return;
  ImportFolder.clear();
  CAttendImportUserDlg dialog(this, GetLanguage());
  dialog.DoModal();
}
