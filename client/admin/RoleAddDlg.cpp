/*
 * Fills the role editor's fields and rights tree when the window is made, and turns them into one
 * SaveRole call on OK. BuildRightsTree fills two maps that link rights keys to tree items: one
 * serves to tick a stored rights text, the other to read the ticks back and to lock items. The
 * caller sets the mode, and for a modified role its data, before DoModal; after IDOK the same
 * members carry the saved values. A refused save leaves the dialog open unless the role turns out
 * to be gone.
 */
#include "client/admin/RoleAddDlg.h"

#include "BaseClass/EditLimits.h"
#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "client/ColumnWidths.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/RightsCatalogue.h"
#include "client/AppServices.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CRoleAddDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CRoleAddDlg, TBaseDialog)
END_MESSAGE_MAP()

CRoleAddDlg::CRoleAddDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ROLEADD_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

void CRoleAddDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_EDIT_ROLEADD_NAME, m_strName);
  DDX_Text(dx, IDC_EDIT_ROLEADD_DESC, m_strRemark);
}

BOOL CRoleAddDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LimitEditTexts(
      *this, {{IDC_EDIT_ROLEADD_NAME, column_width::kRoleName}, {IDC_EDIT_ROLEADD_DESC, column_width::kRoleRemark}});
  LoadText();
  CRect client;
  GetClientRect(&client);
  // The template's control has the same id as the tree made next; if it stayed, two children would
  // share the id.
  if (CWnd* placeholder = GetDlgItem(IDC_TREE_ROLEADD_RIGHTS)) placeholder->DestroyWindow();
  m_tree.CreateTree(IDC_TREE_ROLEADD_RIGHTS, this);
  m_tree.SetItemHeight(20);
  m_tree.MoveWindow(5, 50, 275, client.Height() - 60);
  m_tree.ShowWindow(SW_SHOW);
  BuildRightsTree(this, &m_tree, m_keyToItem, m_itemToKey, 1);
  // Ticks come before locks, so that an item is locked in the state the role has stored.
  ShowRights();
  LockUnheldRights();
  m_tree.EnsureVisible(m_tree.GetRootItem());
  UpdateData(FALSE);
  return TRUE;
}

void CRoleAddDlg::ShowRights() {
  // Clears every item first, because ShowStoredRole runs this on a tree that is already ticked and
  // a key missing from the new text would otherwise stay ticked.
  for (const auto& entry : m_itemToKey) m_tree.SetCheck(entry.first, FALSE);
  if (m_nMode != MODE_EDIT) return;
  for (const std::string& key : ParseRightsText(m_strRights)) {
    const auto found = m_keyToItem.find(key);
    if (found == m_keyToItem.end()) continue;
    m_tree.SetCheck(found->second, TRUE);
    // One stored key is enough to tick its module as well; a module's own key has no parent item.
    if (HTREEITEM parent = m_tree.GetParentItem(found->second)) m_tree.SetCheck(parent, TRUE);
  }
}

// After a save found the role changed at another workstation: the role as now stored, or the editor closes when it
// was deleted there.
void CRoleAddDlg::ShowStoredRole() {
  _ROLE_INFO role;
  if (g_pDataCache == nullptr || !g_pDataCache->getRole(m_nRoleId, role)) {
    EndDialog(IDCANCEL);
    return;
  }
  m_strName = role.name;
  m_strRemark = role.remark;
  // The next save merges against m_strRights, so it has to be the text now stored, not the one the
  // editor was opened with.
  m_strRights = WstringToUtf8(std::wstring(role.rolejson.View()));
  ShowRights();
  UpdateData(FALSE);
}

// Rights the user does not hold keep their stored state; the administrator holds every right.
void CRoleAddDlg::LockUnheldRights() {
  if (AppServices().IsAdministrator()) return;
  for (const auto& [item, key] : m_itemToKey) {
    if (!MayGrantKeys({key})) m_tree.Lock(item);
  }
}

int CRoleAddDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  const CString title = m_nMode == MODE_EDIT ? GetText("ROLEDLG_TITLE_EDIT", L"修改角色")
                                             : GetText("ROLEDLG_TITLE_ADD", L"创建角色");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  SetItemText(IDOK, "IDC_ROLEADD_IDOK", L"确定");
  SetItemText(IDCANCEL, "IDC_ROLEADD_IDCANCEL", L"取消");
  SetItemText(IDC_ROLEADD_ROLENAME, "IDC_ROLEADD_ROLENAME", L"角色名称");
  SetItemText(IDC_ROLEADD_ROLEINFO, "IDC_ROLEADD_ROLEINFO", L"角色描述");
  return 0;
}

std::string CRoleAddDlg::BuildRightsText() {
  UpdateData(TRUE);
  std::set<std::string> shown;
  for (const auto& entry : m_keyToItem) shown.insert(entry.first);
  // Stored keys outside the shown set survive the merge: with a, b and x stored, a and b in the
  // tree and only a ticked, the result holds a and x. An add has no stored text to keep.
  return MergeRightsText(TickedRightKeys(&m_tree, m_itemToKey), shown, m_nMode == MODE_EDIT ? m_strRights : "");
}

void CRoleAddDlg::Message(const char* key, const wchar_t* text) { ShowMessage(GetText(key, text), L"Telvane"); }

void CRoleAddDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strName.IsEmpty()) return Message("ROLEDLG_TIP_ROLENAME_EMPTYERR", L"角色名称不能为空");
  RoleInput input;
  // An add passes -1, and input.id is read back after the save as the new role's id.
  input.id = m_nMode == MODE_EDIT ? m_nRoleId : -1;
  input.name = m_strName;
  input.remark = m_strRemark;
  input.rightsText = BuildRightsText();
  const int result = SaveRole(input);
  if (result == ADMIN_DB_FAILED) {
    return m_nMode == MODE_EDIT ? Message("ROLEDLG_TIP_EDITROLE_FAIL", L"修改角色失败")
                                : Message("ROLEDLG_TIP_ADDROLEERR", L"增加角色失败");
  }
  if (result != ADMIN_OK) {
    const AdminMessage message = AdminResultMessage(result);
    Message(message.key, message.defaultText);
    // The message comes first, since ShowStoredRole may close the dialog; otherwise it replaces
    // what the user typed with the stored role.
    if (result == ADMIN_CHANGED_ELSEWHERE) ShowStoredRole();
    return;
  }
  m_nRoleId = input.id;
  m_strRights = input.rightsText;
  EndDialog(IDOK);
}
