/*
 * Adds a user account or edits an existing one, as m_nMode says. OnInitDialog loads the stored
 * user before it fills the role list, because FillRoles needs the current role, and then moves the
 * members to the controls. OnOK goes the other way: it checks the input, gathers a UserInput and
 * hands it to SaveUser. The copy taken at loading, m_pOpened, goes with it; when the result is
 * ADMIN_CHANGED_ELSEWHERE, the dialog loads the user again and stays open if the user still
 * exists.
 */
#include "client/admin/UserAddDlg.h"

#include "BaseClass/EditLimits.h"
#include "BaseClass/LangWindowHost.h"
#include "client/ColumnWidths.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/AppServices.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CUserAddDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CUserAddDlg, TBaseDialog)
END_MESSAGE_MAP()

CUserAddDlg::CUserAddDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_USERADD_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

// The current-password box is not exchanged here; OnOK reads it directly, and only for the user's
// own account.
void CUserAddDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_EDIT_USERNAME, m_strName);
  DDX_Text(dx, IDC_EDIT_USERPASS, m_strPassword);
  DDX_Text(dx, IDC_EDIT_QQ, m_strQQ);
  DDX_Text(dx, IDC_EDIT_WEIXIN, m_strWeixin);
  DDX_Text(dx, IDC_EDIT_MOBILE, m_strMobile);
  DDX_Control(dx, IDC_COMBO_ROLE, m_roleList);
}

// The roles the user may give: all for the administrator, otherwise those within the user's own rights and
// never a built-in one; the role the edited user holds is always listed so that it shows. A new user starts with
// none chosen: the operator picks one (the first in the list is the administrator's).
void CUserAddDlg::FillRoles(int64_t currentRoleId) {
  CDataCache::RoleMap roles;
  // Without the cache the map stays empty, so no role can be chosen and OnOK stops at its role
  // check.
  if (g_pDataCache != nullptr) g_pDataCache->getRoleMap(roles);
  for (const auto& [id, role] : roles) {
    if (id != currentRoleId && !MayAssignRole(id)) continue;
    const int item = m_roleList.AddString(role->name);
    // The role id travels with the item, so OnOK and the reload find a role by id and not by its
    // position or name.
    m_roleList.SetItemData(item, static_cast<DWORD_PTR>(id));
    if (id == currentRoleId) m_roleList.SetCurSel(item);
  }
}

BOOL CUserAddDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LimitEditTexts(*this, {{IDC_EDIT_USERNAME, column_width::kUserName},
                         {IDC_EDIT_QQ, column_width::kUserQq},
                         {IDC_EDIT_WEIXIN, column_width::kUserWeixin},
                         {IDC_EDIT_MOBILE, column_width::kUserMobile}});
  int64_t currentRole = -1;
  CString title = GetText("USRDLG_ADDDLG_TITLE", L"添加用户");
  if (m_nMode != MODE_ADD) {
    title = GetText("USRDLG_EDITDLG_TITLE", L"修改用户信息");
    GetDlgItem(IDC_EDIT_USERNAME)->EnableWindow(FALSE);
    // Gives -1 when the user is not in the cache; FillRoles then has no current role to select.
    currentRole = ShowStoredUser();
  }
  FillRoles(currentRole);
  // The members were filled after the base's own initialisation, so they need this exchange to
  // reach the controls.
  UpdateData(FALSE);
  GetDlgItem(IDC_USRDLG_ENABLE)->ShowWindow(SW_HIDE);  // the flag keeps its loaded value; nothing shows it
  if (IsOwnAccount()) {
    GetDlgItem(IDC_USRDLG_CURPASS)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_EDIT_CURPASS)->ShowWindow(SW_SHOW);
  }
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  // Disabling the list keeps its selection readable, so OnOK still sends the unchanged role.
  if (m_nRegistered != 0 || IsOwnAccount()) m_roleList.EnableWindow(FALSE);
  LoadText();
  return TRUE;
}

int64_t CUserAddDlg::ShowStoredUser() {
  _USER_INFO* user = nullptr;
  if (g_pDataCache == nullptr || !g_pDataCache->getUser(m_nUserId, user) || user == nullptr) return -1;
  // A copy of its own, not the cache's pointer, so that it keeps the state the operator saw even
  // if the cached record changes while the dialog is open.
  m_pOpened = std::make_shared<const _USER_INFO>(*user);
  m_strName = user->name;
  m_strQQ = user->qq;
  m_strWeixin = user->weixin;
  m_strMobile = user->mobile;
  // The box starts empty (it never shows the stored digest, which typing would extend); left empty, the
  // stored password stays.
  m_strPassword.Empty();
  m_strStoredDigest = user->pwd;
  // The flag is turned round: a deleted_flag of 0 gives 1, any other value gives 0.
  m_nEnabled = user->deleted_flag == 0 ? 1 : 0;
  m_nRegistered = user->registered_user != 0 ? 1 : 0;
  return user->role_id;
}

int CUserAddDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetItemText(IDOK, "IDOK", L"确定");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  SetItemText(IDC_USRDLG_USER, "IDC_USRDLG_USER", L"用户帐号:");
  SetItemText(IDC_USRDLG_PASS, "IDC_USRDLG_PASS", L"登录密码:");
  SetItemText(IDC_USRDLG_PHONE, "IDC_USRDLG_PHONE", L"手机号码:");
  SetItemText(IDC_USRDLG_QQ, "IDC_USRDLG_QQ", L"联系QQ：");
  SetItemText(IDC_USRDLG_WX, "IDC_USRDLG_WX", L"联系微信号：");
  SetItemText(IDC_USRDLG_ROLE, "IDC_USRDLG_ROLE", L"所属角色:");
  SetItemText(IDC_USRDLG_ENABLE, "IDC_USRDLG_ENABLE", L"启用账号");
  SetItemText(IDC_USRDLG_CURPASS, "IDC_USRDLG_CURPASS", L"当前密码:");
  return 0;
}

// The mode is tested first, so a new user is not taken for the logged-in one whatever m_nUserId
// holds.
bool CUserAddDlg::IsOwnAccount() const { return m_nMode != MODE_ADD && m_nUserId == AppServices().UserId(); }

void CUserAddDlg::Message(const char* key, const wchar_t* text) { ShowMessage(GetText(key, text), L"Telvane"); }

void CUserAddDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strName.IsEmpty()) return Message("USERADD_INPUT_UNAME", L"请输入用户名,用户名不能为空");
  // An empty box is accepted only when editing. The stored digest then goes out as the password,
  // so input.password and input.storedDigest hold the same text; in add mode an empty box is
  // refused.
  const bool keepPassword = m_nMode != MODE_ADD && m_strPassword.IsEmpty();
  if (m_strPassword.IsEmpty() && !keepPassword) return Message("USERADD_INPUT_PASS", L"请输入密码,密码不能为空");
  if (m_roleList.GetCurSel() < 0) return Message("USERADD_SELECT_ROLE", L"请选择用户所属的角色");
  UserInput input;
  if (IsOwnAccount()) {
    GetDlgItemText(IDC_EDIT_CURPASS, input.currentPassword);
    if (input.currentPassword.IsEmpty()) return Message("USERADD_INPUT_CURPASS", L"请输入当前密码");
  }
  input.id = m_nMode == MODE_ADD ? -1 : m_nUserId;
  input.name = m_strName;
  input.password = keepPassword ? m_strStoredDigest : m_strPassword;
  input.storedDigest = m_strStoredDigest;
  input.mobile = m_strMobile;
  input.qq = m_strQQ;
  input.weixin = m_strWeixin;
  const int selected = m_roleList.GetCurSel();
  input.roleId = selected < 0 ? -1 : static_cast<int64_t>(m_roleList.GetItemData(selected));
  input.enabled = m_nEnabled;
  input.language = GetLanguage();
  input.opened = m_pOpened;
  const int result = SaveUser(input);
  if (result == ADMIN_OK) {
    // Read back after the save, so that an id given to a new user, which went in as -1, reaches
    // the dialog's caller.
    m_nUserId = input.id;
    m_nRoleId = input.roleId;
    EndDialog(IDOK);
    return;
  }
  // The dialog stays open with the typed values, so the operator can press OK again.
  if (result == ADMIN_DB_FAILED) {
    return m_nMode == MODE_ADD ? Message("USERADD_ADDUSER_ERROR", L"添加用户失败，请重试")
                               : Message("USERADD_EDITSER_ERROR", L"修改用户失败，请重试");
  }
  const AdminMessage message = AdminResultMessage(result);
  Message(message.key, message.defaultText);
  // Other refusals keep the operator's input for correction. Only a change made elsewhere goes on
  // to replace it with the stored data.
  if (result != ADMIN_CHANGED_ELSEWHERE) return;
  if (ShowStoredUser() < 0) {
    EndDialog(IDCANCEL);  // deleted at the other workstation: nothing left to edit
    return;
  }
  for (int item = 0; item < m_roleList.GetCount(); ++item) {
    // m_pOpened was renewed by the successful ShowStoredUser above, so it is not null here, and
    // the next OK sends the new copy.
    if (static_cast<int64_t>(m_roleList.GetItemData(item)) == m_pOpened->role_id) m_roleList.SetCurSel(item);
  }
  // Shows the reloaded values in place of the typed ones. ShowStoredUser also emptied the
  // password, so a new password has to be typed again.
  UpdateData(FALSE);
}
