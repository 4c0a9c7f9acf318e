/*
 * Runs one form for both creating and editing a device group. The caller sets the mode, the ids
 * and the starting texts as public members before DoModal and reads them back after IDOK.
 * OnInitDialog puts the members into the edit boxes; OK takes them out again, calls AddOrgan or
 * EditOrgan by mode, and closes with IDOK only on ADMIN_OK.
 */
#include "client/admin/OrganAddDlg.h"

#include "BaseClass/EditLimits.h"
#include "BaseClass/LangWindowHost.h"
#include "client/ColumnWidths.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(COrganAddDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(COrganAddDlg, TBaseDialog)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
END_MESSAGE_MAP()

COrganAddDlg::COrganAddDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ORGANADD_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

void COrganAddDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_EDIT_ORGADD_NAME, m_strName);
  DDX_Text(dx, IDC_EDIT_ORGADD_DESC, m_strRemark);
}

BOOL COrganAddDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LimitEditTexts(
      *this, {{IDC_EDIT_ORGADD_NAME, column_width::kOrganName}, {IDC_EDIT_ORGADD_DESC, column_width::kOrganRemark}});
  LoadText();
  // Shows the texts the caller set before DoModal; in edit mode these are the group's current
  // values.
  UpdateData(FALSE);
  return TRUE;
}

int COrganAddDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  // The title depends on the mode, so m_nMode must be set before the window is created.
  const CString title =
      m_nMode == MODE_EDIT ? GetText("ORG_TITLE_EDIT", L"修改组信息") : GetText("ORG_TITLE_ADD", L"新建分组");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  SetItemText(IDOK, "IDOK", L"确定");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  SetItemText(IDC_ORGADD_NAMELABEL, "IDC_ORGADD_NAME", L"组名称");
  SetItemText(IDC_STATIC_ORGANDESC, "IDC_ORGADD_DESC", L"组描述");
  static const LabelRow kRows[] = {{IDC_ORGADD_NAMELABEL, IDC_EDIT_ORGADD_NAME, 0},
                                   {IDC_STATIC_ORGANDESC, IDC_EDIT_ORGADD_DESC, 0},
                                   {0, 0, 0}};
  CRect client;
  GetClientRect(&client);
  const CRect label = ChildRectOf(this, IDC_ORGADD_NAMELABEL);
  // With a client width of 400 and labels starting at 20, the limit is 380, which leaves 20 free
  // on both sides.
  AlignFieldsAfterLabels(this, kRows, 6, client.right - label.left);  // as far from the right edge as the labels
  return 0;
}

void COrganAddDlg::OnBnClickedOk() {
  UpdateData(TRUE);
  if (m_strName.IsEmpty()) {
    ShowMessage(GetText("TIP_ORGAN_GRPNAME_EMPTYERR", L"组名称不能为空"), L"Telvane");
    return;
  }
  int result = ADMIN_OK;
  if (m_nMode == MODE_EDIT) {
    result = EditOrgan(m_nOrganId, m_strName, m_strRemark);
  } else {
    int64_t id = -1;
    result = AddOrgan(m_nParentId, m_strName, m_strRemark, id);
    // The id is taken over only on success, so a failed add leaves m_nOrganId as it was and OK can
    // be pressed again.
    if (result == ADMIN_OK) m_nOrganId = id;
  }
  if (result == ADMIN_DB_FAILED) {
    ShowMessage(m_nMode == MODE_EDIT ? GetText("ORG_TIP_EDIT_FAILED", L"修改分组失败")
                                     : GetText("ORG_TIP_ADD_FAILED", L"添加分组失败"),
                L"Telvane");
    return;
  }
  if (result != ADMIN_OK) {
    const AdminMessage message = AdminResultMessage(result);
    ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
    // The typed texts give way to the stored ones, and the user has to press OK again to save.
    if (result == ADMIN_CHANGED_ELSEWHERE) ShowStoredOrgan();
    return;
  }
  EndDialog(IDOK);
}

// After a save found the group changed at another workstation: the group as now stored, or the editor closes when
// it was deleted there.
void COrganAddDlg::ShowStoredOrgan() {
  _ORGAN_INFO* organ = nullptr;
  if (g_pDataCache == nullptr || !g_pDataCache->getOrgan(m_nOrganId, organ) || organ == nullptr) {
    // IDCANCEL tells the caller that nothing was saved, so it leaves its own display alone.
    EndDialog(IDCANCEL);
    return;
  }
  m_strName = organ->name;
  m_strRemark = organ->remark;
  UpdateData(FALSE);
}
