/*
 * Lists the users held in the data cache by name and lets the operator view, add, edit or delete
 * one. Each row carries the user's id as item data; a click turns the row back into that id, looks
 * the user up and fills the detail fields. The selected id and row are the state the click and
 * button handlers share: add and edit refresh the details from the editor's fields, delete clears
 * them. FillList rebuilds the rows without touching that state, so its caller has to reselect
 * afterwards.
 */
#include "client/admin/UserDlg.h"

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/admin/AdminPageStyle.h"
#include "client/RightsCatalogue.h"
#include "client/admin/UserAddDlg.h"
#include "client/AppServices.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CUserDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CUserDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BTN_ADDUSER, OnBnClickedAdd)
ON_BN_CLICKED(IDC_BTN_MODIFYUSER, OnBnClickedEdit)
ON_BN_CLICKED(IDC_BTN_DELUSER, OnBnClickedDel)
ON_NOTIFY(NM_CLICK, IDC_LIST_USER, OnListClick)
END_MESSAGE_MAP()

CUserDlg::CUserDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_USER_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

// DDX_Control ties each member to its control. Until that has happened the list and button members
// have no window to work on.
void CUserDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_USER, m_list);
  DDX_Control(dx, IDC_BTN_ADDUSER, m_btnAdd);
  DDX_Control(dx, IDC_BTN_MODIFYUSER, m_btnEdit);
  DDX_Control(dx, IDC_BTN_DELUSER, m_btnDel);
}

BOOL CUserDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  LoadAdminButtons({&m_btnAdd, &m_btnEdit, &m_btnDel});
  // Nothing is selected yet, so there is no user to edit or delete; SelectRow enables the buttons
  // once it has found a user.
  m_btnEdit.EnableWindow(FALSE);
  m_btnDel.EnableWindow(FALSE);
  GetDlgItem(IDC_USERDLG_ENABLE)->ShowWindow(SW_HIDE);  // kept for the flag; nothing on the page shows it
  LoadText();
  FillList();
  return TRUE;
}

int CUserDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_list, *this, {{"USERDLG_USERNAME", L"用户名", 244}}, LVCFMT_LEFT);
  SetItemText(IDC_BTN_ADDUSER, "IDC_BTN_ADDUSER", L"增加用户");
  SetItemText(IDC_BTN_MODIFYUSER, "IDC_BTN_MODIFYUSER", L"修改用户");
  SetItemText(IDC_BTN_DELUSER, "IDC_BTN_DELUSER", L"删除用户");
  SetItemText(IDC_USERDLG_USERNAME, "IDC_USERDLG_USERNAME", L"用户名:");
  SetItemText(IDC_USERDLG_PHONE, "IDC_USERDLG_PHONE", L"手机号码:");
  SetItemText(IDC_USERDLG_QQ, "IDC_USERDLG_QQ", L"QQ：");
  SetItemText(IDC_USERDLG_WX, "IDC_USERDLG_WX", L"微信号：");
  SetItemText(IDC_USERDLG_ROLE, "IDC_USERDLG_ROLE", L"所属角色:");
  SetItemText(IDC_USERDLG_GROUP, "IDC_USERDLG_GROUP", L"用户信息");
  SetItemText(IDC_USERDLG_ENABLE, "IDC_USERDLG_ENABLE", L"启用账号");
  SetItemText(IDC_STATIC_USERLIST, "IDC_STATIC_USERLIST", L"用户列表");
  StyleAdminButtons(*this, {&m_btnAdd, &m_btnEdit, &m_btnDel});
  return 0;
}

int CUserDlg::InitLayout() {
  TBaseDialog::InitLayout();
  // Rights decide only whether a button is visible, while the selection decides whether Edit and
  // Delete are enabled. Because the two are set apart, selecting a user does not bring back a
  // button hidden here.
  m_btnAdd.ShowWindow(AppServices().HasRight("usercfg", "adduser") ? SW_SHOW : SW_HIDE);
  m_btnEdit.ShowWindow(AppServices().HasRight("usercfg", "edituser") ? SW_SHOW : SW_HIDE);
  m_btnDel.ShowWindow(AppServices().HasRight("usercfg", "deluser") ? SW_SHOW : SW_HIDE);
  return 0;
}

void CUserDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive while the window is still being created, before the child controls
  // moved below exist.
  if (GetDlgItem(IDC_STATIC_USERLIST) == nullptr) return;
  // With cy = 600 the list spans 30 to 565 and the buttons 568 to 594. The buttons are 82 wide and
  // start 85 apart, which leaves 3 pixels between them.
  m_list.MoveWindow(0, 30, 250, cy - 65);
  m_btnAdd.MoveWindow(1, cy - 32, 82, 26);
  m_btnEdit.MoveWindow(86, cy - 32, 82, 26);
  m_btnDel.MoveWindow(171, cy - 32, 82, 26);
}

void CUserDlg::FillList() {
  m_list.DeleteAllItems();
  CDataCache::UserMap users;
  if (g_pDataCache != nullptr) g_pDataCache->getUserMap(users);
  for (const auto& [id, user] : users) {
    if (id == 1) continue;
    const int row = m_list.InsertItem(m_list.GetItemCount(), user->name);
    // The id travels with the row, so SelectRow can find the user whatever the row's position or
    // caption.
    m_list.SetItemData(row, static_cast<DWORD_PTR>(id));
  }
}

void CUserDlg::ShowDetails(const CString& name, const CString& qq, const CString& weixin, const CString& mobile,
                           int64_t roleId) {
  // The role name stays empty for a negative role id or without a cache; OnBnClickedDel passes -1
  // to blank the field.
  CString roleName;
  if (roleId >= 0 && g_pDataCache != nullptr) g_pDataCache->getRoleName(roleId, roleName);
  SetDlgItemText(IDC_EDIT_USERNAME, name);
  SetDlgItemText(IDC_EDIT_QQ, qq);
  SetDlgItemText(IDC_EDIT_WEIXIN, weixin);
  SetDlgItemText(IDC_EDIT_MOBILE, mobile);
  SetDlgItemText(IDC_EDIT_ROLENAME, roleName);
}

void CUserDlg::SelectRow(int row) {
  if (row < 0) {
    // The -1 is what makes a later OnBnClickedDel skip the database and the row removal.
    m_nSelectedId = -1;
    m_nSelectedRow = -1;
    return;
  }
  _USER_INFO* user = nullptr;
  const int64_t id = static_cast<int64_t>(m_list.GetItemData(row));
  // The selection is written only after the lookup succeeds, so a row whose user has left the
  // cache leaves the former selection and details as they were.
  if (g_pDataCache == nullptr || !g_pDataCache->getUser(id, user) || user == nullptr) return;
  m_nSelectedRow = row;
  m_nSelectedId = id;
  ShowDetails(user->name, user->qq, user->weixin, user->mobile, user->role_id);
  CheckDlgButton(IDC_USERDLG_ENABLE, user->deleted_flag == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_btnEdit.EnableWindow(TRUE);
  // A user with a non-zero registered_user can be edited, but the delete button stays disabled for
  // it.
  m_btnDel.EnableWindow(user->registered_user == 0);
}

void CUserDlg::OnListClick(NMHDR*, LRESULT* result) {
  CPoint point;
  GetCursorPos(&point);
  m_list.ScreenToClient(&point);
  // The row comes from the cursor position, converted to the list's own coordinates; HitTest gives
  // -1 when no row lies there, and SelectRow takes that as no selection.
  SelectRow(m_list.HitTest(point));
  *result = 0;
}

void CUserDlg::OnBnClickedAdd() {
  if (!CheckHandlerRight(this, *this, "usercfg", "adduser", "CUserDlg::OnBnClickedAdd")) return;
  CUserAddDlg editor(this, GetLanguage());
  editor.m_nMode = CUserAddDlg::MODE_ADD;
  if (editor.DoModal() != IDOK) return;
  // The new row is built from the editor's fields and added at the end, so the rows above keep
  // their numbers and the list need not be filled again.
  const int row = m_list.InsertItem(m_list.GetItemCount(), editor.m_strName);
  m_list.SetItemData(row, static_cast<DWORD_PTR>(editor.m_nUserId));
  m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  m_nSelectedRow = row;
  m_nSelectedId = editor.m_nUserId;
  ShowDetails(editor.m_strName, editor.m_strQQ, editor.m_strWeixin, editor.m_strMobile, editor.m_nRoleId);
}

void CUserDlg::OnBnClickedEdit() {
  if (!CheckHandlerRight(this, *this, "usercfg", "edituser", "CUserDlg::OnBnClickedEdit")) return;
  CUserAddDlg editor(this, GetLanguage());
  editor.m_nMode = CUserAddDlg::MODE_EDIT;
  editor.m_nUserId = m_nSelectedId;
  if (editor.DoModal() != IDOK) return;
  m_nSelectedId = editor.m_nUserId;
  ShowDetails(editor.m_strName, editor.m_strQQ, editor.m_strWeixin, editor.m_strMobile, editor.m_nRoleId);
}

// The database is written first: a refused delete keeps the row, the cache and the selection. A confirmed delete
// with no user selected removes nothing and still leaves the page without a selection.
void CUserDlg::OnBnClickedDel() {
  if (!CheckHandlerRight(this, *this, "usercfg", "deluser", "CUserDlg::OnBnClickedDel")) return;
  if (MessageBox(GetText("USRDLG_NEEDDEL_USR", L"你确定要删除该用户吗?"), L"Telvane", MB_OKCANCEL) != IDOK) return;
  if (m_nSelectedId >= 0) {
    const int result = DeleteUser(m_nSelectedId);
    if (result != ADMIN_OK) {
      const AdminMessage message = AdminResultMessage(result);
      ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
      return;
    }
    // The stored row number must still belong to the stored id. Adding appends at the end, and
    // ShowModelChange reselects by id after it has rebuilt the list.
    m_list.DeleteItem(m_nSelectedRow);
  }
  CheckDlgButton(IDC_USERDLG_ENABLE, BST_UNCHECKED);
  m_btnEdit.EnableWindow(FALSE);
  m_btnDel.EnableWindow(FALSE);
  ShowDetails(L"", L"", L"", L"", -1);
  m_nSelectedId = -1;
  m_nSelectedRow = -1;
}
