/*
 * Shows the login window, checks the entered or stored name and password on a worker thread, and
 * closes with IDOK once the session data is loaded. OnLogin and LoginAutomatically fill m_strUser
 * and m_strPwd, StartLoginThread copies them with the check box choices into m_login, and Thread
 * works from that copy. The worker reports back by posting WM_LOGIN_PROGRESS, while status text
 * crosses between the threads in m_strStatus under m_csStatus. The remembered logins in m_users
 * are read when the window opens, updated by RecordLogin after an accepted login and written out
 * by SaveUserList.
 */
#include "client/shell/UserLoginDlg.h"

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/UserLogTypes.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "platform/ui/combobox.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

CUserLoginDlg* g_pLoginDlg = nullptr;

namespace {

constexpr COLORREF kTextColor = RGB(255, 255, 255);
constexpr COLORREF kTitleColor = RGB(5, 231, 236);
// The same height serves the drag area and the title text, so the title is centred in the strip
// that moves the window.
constexpr int kDragBand = 40;
constexpr int kLoginStackBytes = 64000;
// Counts the terminating null, so a name fits with at most 63 wide characters.
constexpr int kNameChars = 64;
constexpr int kButtonStyle = 20124;  // four state images, the window text as white caption, size 12
constexpr int kInitStepPump = 128;

}  // namespace

// WM_LOGIN_INIT_STEP has no entry here because WindowProc takes it before the map is consulted.
BEGIN_MESSAGE_MAP(CUserLoginDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_LOGIN_CONFIG, OnConfig)
  ON_BN_CLICKED(IDC_LOGIN_REMEMBERPW, OnRememberPw)
  ON_BN_CLICKED(IDC_LOGIN_AUTOLOGIN, OnAutoLoginBox)
  ON_CBN_SELCHANGE(IDC_LOGIN_USER, OnSelectUser)
  ON_CBN_SELCHANGE(IDC_LOGIN_LANGUAGE, OnSelectLanguage)
  ON_MESSAGE(WM_LOGIN_PROGRESS, OnLoginProgress)
END_MESSAGE_MAP()

CUserLoginDlg::CUserLoginDlg(CWnd* owner, int autoLogin, const wchar_t* language)
    : TBaseDialog(IDD_USERLOGIN_DLG, owner, L"login.png", language),
      m_strProgramDir(theApp.m_strProgramDir),
      m_nAutoLogin(autoLogin) {
  // SetStatus enters this lock from both threads, so it has to exist before the window opens or a
  // login starts.
  InitializeCriticalSection(&m_csStatus);
}

CUserLoginDlg::~CUserLoginDlg() {
  // Waits for the worker first: it still uses the lock deleted next and the members destroyed
  // after that.
  Kill(-1);
  DeleteCriticalSection(&m_csStatus);
}

// The order matters: the language list is filled before the remembered user is shown, because that
// user's language is looked up in it, and the captions come last so that they use the language
// finally chosen.
BOOL CUserLoginDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  m_strTitle = GetSystemSettings().AppTitle;
  SetWindowText(m_strTitle);

  m_lblUser.SubclassDlgItem(IDC_LOGIN_USERLABEL, this);
  m_lblPwd.SubclassDlgItem(IDC_LOGIN_PWDLABEL, this);
  m_lblLanguage.SubclassDlgItem(IDC_LOGIN_LANGLABEL, this);
  for (CTransparentStatic* label : {&m_lblUser, &m_lblPwd, &m_lblLanguage}) label->m_crText = kTextColor;
  m_chkRememberPw.SubclassDlgItem(IDC_LOGIN_REMEMBERPW, this);
  m_chkAutoLogin.SubclassDlgItem(IDC_LOGIN_AUTOLOGIN, this);
  m_chkRememberPw.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  m_chkAutoLogin.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  m_btnLogin.SubclassDlgItem(IDOK, this);
  m_btnConfig.SubclassDlgItem(IDC_LOGIN_CONFIG, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);

  m_lblStatus.SubclassDlgItem(IDC_LOGIN_STATUS, this);
  m_lblStatus.m_crText = kTextColor;
  FillLanguages();
  GetDlgItem(IDC_LOGIN_LANGUAGE)->ShowWindow(SW_HIDE);
  GetDlgItem(IDC_LOGIN_LANGLABEL)->ShowWindow(SW_HIDE);
  if (theApp.m_uiConfig.IsEnabled("CUserLoginDlg", "UI_LANGUAGE_CHANGE_LIST") != 0) {
    GetDlgItem(IDC_LOGIN_LANGUAGE)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_LOGIN_LANGLABEL)->ShowWindow(SW_SHOW);
    SetLayout(30, 160, 10, -1);
    SetRowY(320, -1);
    // The list is as wide as the user name's box above it.
    PlaceRowById(IDC_LOGIN_LANGLABEL, IDC_LOGIN_LANGUAGE, -1, -1, ChildRectOf(this, IDC_LOGIN_USER).Width());
  }
  CenterWindow();

  bool versionLower = false;
  if (g_pDataCache != nullptr && IsClientVersionLower(std::string(CStringA(theApp.m_strVersion)))) {
    versionLower = true;
    const CString text = FillText(GetText("SOFT_HAVE_NEWVER", L"软件已有版本更新，请联系管理员更新程序(%s)"),
                                  {CString(win::Utf8ToWide(g_pDataCache->versionText).c_str())});
    SetStatus(text);
    // The disabled button is also the flag that OnLogin and LoginAutomatically test, so the Return
    // key is blocked along with the mouse.
    m_btnLogin.EnableWindow(FALSE);
  }

  // Has to come before ShowRememberedUser, which takes the default user and the rows from the
  // loaded list.
  LoadUserList();
  ShowRememberedUser();
  // Cleared only now, because ShowRememberedUser copies AutoLogin from the stored entry and would
  // set it again. The check box below then appears unticked.
  if (versionLower) AutoLogin = 0;
  // A login button the version check disabled also keeps the automatic login from starting.
  if ((AutoLogin != 0 || m_nAutoLogin != 0) && !versionLower) PostMessage(WM_LOGIN_INIT_STEP, 1, 0);

  m_chkRememberPw.SetCheck(RememberPw);
  m_chkAutoLogin.SetCheck(AutoLogin);
  LoadText();
  return TRUE;
}

// Each row index returned by the combo box is mapped to its language code, which is how a
// selection is turned back into a code later. Resources without a name or a code get no row, and a
// document without a "lang" element leaves the list empty.
void CUserLoginDlg::FillLanguages() {
  CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_LANGUAGE));
  if (combo == nullptr) return;
  combo->ResetContent();
  m_mapLanguages.clear();
  // Row 0 stays selected when no listed code equals the current language.
  int selected = 0;
  const TiXmlElement* lang = g_LangDoc.FirstChildElement("lang");
  for (const TiXmlElement* res = lang != nullptr ? lang->FirstChildElement("Resources") : nullptr; res != nullptr;
       res = res->NextSiblingElement("Resources")) {
    const char* name = res->Attribute("name");
    const char* code = res->Attribute("lan");
    if (name == nullptr || code == nullptr || *name == '\0' || *code == '\0') continue;
    const int index = combo->AddString(win::Utf8ToWide(name).c_str());
    m_mapLanguages[index] = code;
    if (CString(win::Utf8ToWide(code).c_str()) == GetLanguage()) selected = index;
  }
  combo->SetCurSel(selected);
}

// Fills the user list and preselects the default user. Without a default user no rows are added,
// and the operator types the name.
void CUserLoginDlg::ShowRememberedUser() {
  if (m_users.DefaultUser.empty()) return;
  CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_USER));
  int selected = -1;
  for (const _LOGIN_USER_ITEM& item : m_users.Users) {
    std::wstring name = win::Utf8ToWide(item.Name);
    // A name of 63 characters passes, since 63 + 1 is not above 64. One of 64 characters gets an
    // empty row.
    if (name.size() + 1 > static_cast<size_t>(kNameChars)) name.clear();
    const int index = combo->AddString(name.c_str());
    // Compares the stored UTF-8 name, not the row's text, and takes the first match if a name
    // occurs twice.
    if (item.Name == m_users.DefaultUser && selected < 0) {
      selected = index;
      ApplyEntry(item);
      NoPassExit = item.NoPassExit;
      m_strUser = name.c_str();
    }
  }
  if (selected >= 0) {
    combo->SetCurSel(selected);
    SetDlgItemText(IDC_LOGIN_PASSWORD, m_strPwd);
  }
}

// Copies a stored entry into the dialog's current choices. NoPassExit is not among them: both
// callers copy it themselves.
void CUserLoginDlg::ApplyEntry(const _LOGIN_USER_ITEM& item) {
  AutoLogin = item.AutoLogin;
  RememberPw = item.RememberPw;
  // Emptied first, so that switching to a user whose password is not remembered does not keep the
  // previous user's password.
  m_strPwd.Empty();
  // The name takes part in unscrambling, so a stored password can only be read together with the
  // name it was saved under.
  if (item.RememberPw) m_strPwd = win::Utf8ToWide(UnscrambleLoginPassword(item.Name, item.Password)).c_str();
  ChooseLanguage(item.Language);
}

// Leaves the language as it is when the code is empty, the language list is switched off in the
// configuration, or the code is not among the listed ones.
void CUserLoginDlg::ChooseLanguage(const std::string& code) {
  if (code.empty() || theApp.m_uiConfig.IsEnabled("CUserLoginDlg", "UI_LANGUAGE_CHANGE_LIST") == 0) return;
  for (const auto& [index, listed] : m_mapLanguages) {
    if (listed != code) continue;
    if (CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_LANGUAGE))) combo->SetCurSel(index);
    SetLanguage(win::Utf8ToWide(code).c_str());
    ui::SetStandardTextLanguage(GetLanguage().GetString());
    if (::IsWindow(GetSafeHwnd())) Invalidate();
    return;
  }
}

int CUserLoginDlg::LoadText() {
  SetItemText(IDOK, "USERLOGIN_IDOK", L"登录");
  SetItemText(IDCANCEL, "USERLOGIN_IDCANCEL", L"取消");
  SetItemText(IDC_LOGIN_CONFIG, "IDC_BNTCONFIG", L"配置");
  SetItemText(IDC_LOGIN_USERLABEL, "IDC_STATIC_NAME", L"用户账户");
  SetItemText(IDC_LOGIN_PWDLABEL, "IDC_STATIC_PWD", L"用户密码");
  SetItemText(IDC_LOGIN_REMEMBERPW, "IDC_CHKREMEMBERPW", L"记住密码");
  SetItemText(IDC_LOGIN_AUTOLOGIN, "IDC_CHKAUTOLOGIN", L"自动登录");
  SetItemText(IDC_LOGIN_LANGLABEL, "IDC_LOGIN_LANGUAGE", L"语言");
  // The two boxes under the password, side by side and as wide as their texts.
  static const int kBoxes[] = {IDC_LOGIN_REMEMBERPW, IDC_LOGIN_AUTOLOGIN, 0};
  if (GetDlgItem(IDC_LOGIN_REMEMBERPW) != nullptr) {
    // Has to follow the caption calls above, because the widths come from the texts. The row is
    // then placed from the first box's own corner, so calling LoadText again does not move it.
    WidenToText(this, kBoxes);
    const CRect rect = ChildRectOf(this, IDC_LOGIN_REMEMBERPW);
    PlaceRowListAt(this, kBoxes, rect.left, rect.top, 16, 0, 0);
  }
  for (CPngButton* button : {&m_btnLogin, &m_btnConfig, &m_btnCancel}) {
    // Skipped for a button that has no window yet, so LoadText can run before OnInitDialog has
    // attached the controls.
    if (button->GetSafeHwnd() != nullptr) button->LoadImage(g_strSkinDir + L"login_btn.png", kButtonStyle);
  }
  return 0;
}

BOOL CUserLoginDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Return logs in whichever control has the focus. Answering TRUE consumes the key, so the
    // dialog does not also treat it as a press of the default button.
    if (msg->wParam == VK_RETURN) {
      OnLogin();
      return TRUE;
    }
  }
  return TBaseDialog::PreTranslateMessage(msg);
}

LRESULT CUserLoginDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // OnInitDialog posts this message and does not call the step directly, so the check boxes and
  // captions are set before an automatic login begins.
  if (message == WM_LOGIN_INIT_STEP) {
    if (g_pMainDlg != nullptr) g_pMainDlg->DoEvents(kInitStepPump);
    LoginAutomatically();
    return 0;
  }
  return TBaseDialog::WindowProc(message, wParam, lParam);
}

// The automatic step after the window opened. The remembered user who chose automatic login is logged in (in
// automatic-login mode with the stored automatic-login data). A restart in automatic-login mode for a user who
// did not choose it only ends the mode: the window waits for the operator, even with a remembered password.
void CUserLoginDlg::LoginAutomatically() {
  // Two switches meet here: m_nAutoLogin is the mode the window was opened in, AutoLogin the shown
  // user's stored choice. With 1 and 0 this branch runs. With 0 and 1 OnLogin uses the filled-in
  // fields, and with 1 and 1 it tries the stored credentials first.
  if (m_nAutoLogin != 0 && AutoLogin == 0) {
    if (m_btnLogin.GetSafeHwnd() != nullptr && !m_btnLogin.IsWindowEnabled()) return;
    if (IsRunning()) return;
    // The stored name may belong to a listed user other than the default one, so this can succeed
    // although AutoLogin is 0.
    if (TakeAutoLoginCredentials()) {
      StartLoginThread();
      return;
    }
    m_nAutoLogin = 0;
    return;
  }
  OnLogin();
}

void CUserLoginDlg::OnOK() { OnLogin(); }

// A login still reloading the data stops at its next step; RunModal waits for it.
void CUserLoginDlg::OnCancel() {
  Stop();
  EndDialog(IDCANCEL);
}

INT_PTR CUserLoginDlg::RunModal() {
  const INT_PTR result = DoModal();
  // However the window was closed, the worker has ended before the caller gets the result and may
  // destroy the dialog.
  Kill(-1);
  return result;
}

void CUserLoginDlg::OnLogin() {
  // While the version check has disabled the login button, no way of logging in is open.
  if (m_btnLogin.GetSafeHwnd() != nullptr && !m_btnLogin.IsWindowEnabled()) return;
  // The login button and the Return key stay live during a login, so a second press has to be
  // ignored here.
  if (IsRunning()) return;
  if (m_nAutoLogin != 0) {
    if (TakeAutoLoginCredentials()) {
      StartLoginThread();
      return;
    }
    // Nobody chose automatic login: the mode ends and the window logs in as the operator fills it.
    m_nAutoLogin = 0;
  }
  GetDlgItemText(IDC_LOGIN_USER, m_strUser);
  GetDlgItemText(IDC_LOGIN_PASSWORD, m_strPwd);
  if (m_strUser.IsEmpty()) {
    MessageBox(GetText("USER_NOALLOW_EMPTY", L"用户名不能为空"), L"Telvane", MB_OK);
    return;
  }
  if (m_strPwd.IsEmpty()) {
    MessageBox(GetText("PASSWORD_NOALLOW_EMPTY", L"用户密码不能为空"), L"Telvane", MB_OK);
    return;
  }
  StartLoginThread();
}

void CUserLoginDlg::StartLoginThread() {
  // Has to come before m_login is written, since the old worker could still be reading it.
  Kill(-1);  // a stopped login may still be returning
  m_login.user = m_strUser;
  m_login.password = m_strPwd;
  m_login.rememberPw = RememberPw;
  m_login.autoLogin = AutoLogin;
  m_login.noPassExit = NoPassExit;
  m_login.language = win::WideToUtf8(GetLanguage().GetString());
  EnableInputs(false);
  // When the thread did not start, nothing will post the message that enables the inputs again, so
  // it is done here.
  if (Start(kLoginStackBytes) != 0) EnableInputs(true);
}

// The login and cancel buttons are left out on purpose: cancel has to work during a login, and
// enabling the login button here would undo the version check's block.
void CUserLoginDlg::EnableInputs(bool enable) {
  if (!::IsWindow(GetSafeHwnd())) return;
  for (int id : {IDC_LOGIN_USER, IDC_LOGIN_PASSWORD, IDC_LOGIN_REMEMBERPW, IDC_LOGIN_AUTOLOGIN, IDC_LOGIN_CONFIG}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
  }
}

// Succeeds only if the stored data can be read, its name is in the user list and that user still
// has automatic login set. Otherwise m_strUser and m_strPwd keep their values, and the caller ends
// the automatic mode.
bool CUserLoginDlg::TakeAutoLoginCredentials() {
  std::string name;
  std::string password;
  if (!ReadAutoLoginData(AutoDataPath(), name, password)) return false;
  const _LOGIN_USER_ITEM* item = m_users.Find(name);
  if (item == nullptr || item->AutoLogin == 0) return false;
  m_strUser = win::Utf8ToWide(name).c_str();
  m_strPwd = win::Utf8ToWide(password).c_str();
  return true;
}

// May be called from either thread: the text is stored under the lock and the control is updated
// later by OnLoginProgress. Messages still waiting in the queue all show the newest text, so a
// short-lived status can be skipped.
void CUserLoginDlg::SetStatus(const CString& text) {
  {
    win::CritSecLock lock(&m_csStatus);
    m_strStatus = text;
  }
  // Posted, not sent: the UI thread may be waiting in Kill(-1) for this very worker, and a sent
  // message would leave both waiting for each other.
  if (::IsWindow(GetSafeHwnd())) PostMessage(WM_LOGIN_PROGRESS, 2, 0);
}

// Runs on the worker thread, so it touches no controls and leaves closing the window and enabling
// the inputs to posted messages: 1 after a finished login, 3 after a refused one.
int CUserLoginDlg::Thread() {
  SetStatus(GetText("LOGIN_TIP_STARTLOGIN", L"用户登录中..."));
  _ROLE_INFO role;
  // Marks the role as not filled in. If it is still -1 after an accepted login, the user has no
  // usable role and the login ends as a server error.
  role.id = -1;
  const int64_t userId =
      g_pDataCache != nullptr ? g_pDataCache->checkUserLogin(m_login.user, m_login.password, role) : -1;
  // A missing data cache gives -1 above, so it ends here like a wrong password.
  if (userId <= 0) {
    if (::IsWindow(GetSafeHwnd())) {
      // Ends the automatic mode, so that the next attempt reads the fields and does not repeat the
      // refused stored credentials.
      m_nAutoLogin = 0;
      SetStatus(GetText("LOGIN_TIP_USERNAME_ERR", L"用户名或者密码错误，请重新输入!"));
    }
    // Ends the running state before the inputs are enabled, because OnLogin ignores a press while
    // IsRunning holds. The argument 0 is used on the worker's own thread, where waiting with -1
    // would mean waiting for itself.
    Kill(0);
    if (::IsWindow(GetSafeHwnd())) PostMessage(WM_LOGIN_PROGRESS, 3, 0);
    return 0;
  }
  if (role.id == -1) {
    SetStatus(GetText("LOGIN_TIP_LOGINERR", L"登录错误服务器内部错误"));
    Kill(0);
    if (::IsWindow(GetSafeHwnd())) PostMessage(WM_LOGIN_PROGRESS, 3, 0);
    return 0;
  }
  theApp.m_strUserName = m_login.user;
  theApp.m_nUserId = userId;
  theApp.SetLoginUser(role);
  // Done before the data is loaded, so the user is remembered even if the operator cancels the
  // loading.
  RecordLogin();

  if (role.registered_role != 0) {
    struct Step {
      const char* key;
      const wchar_t* text;
      bool (CDataCache::*load)();
    };
    // The steps run in this order. One with a null key loads its data while the previous status
    // text stays visible.
    const Step steps[] = {
        {"LOGIN_TIP_LOADPROJ", L"读取项目数据中...", &CDataCache::loadProject},
        {"LOGIN_TIP_LOADUSERGROUP", L"读取分组数据中...", &CDataCache::loadOrgans},
        {"LOGIN_TIP_LOADDEVICE", L"读取设备数据中...", &CDataCache::loadDevices},
        {nullptr, nullptr, &CDataCache::loadRecordProjects},
        {"LOGIN_TIP_LOADUSERLS", L"读取用户数据中...", &CDataCache::loadUsers},
        {"LOGIN_TIP_LOADROLELS", L"读取角色数据中...", &CDataCache::loadRoles},
        {"LOGIN_TIP_LOADROLEDEVS", L"读取设备权限数据中...", &CDataCache::loadRoleDevices},
        {"LOGIN_TIP_LOADROLGROUP", L"读取角色分组数据中...", &CDataCache::loadRoleOrgans},
        {"LOGIN_TIP_LOADVERSION", L"读取版本信息数据中...", &CDataCache::loadVersion},
    };
    for (const Step& step : steps) {
      // Checked between steps, so a cancel takes effect once the loader in progress has returned.
      if (!IsRunning()) break;
      if (step.key != nullptr) SetStatus(GetText(step.key, step.text));
      (g_pDataCache->*step.load)();
    }
  } else {
    SetStatus(GetText("LOGIN_TIP_INITUSRDATA", L"初始化数据中..."));
    g_pDataCache->reserved77();
  }
  if (IsRunning()) {
    // Written once the project is known: the entry belongs to it.
    AddUserLog(USERLOG_LOGIN, FillText(GetText("USERLOG_INFO_LOGIN", L"用户“%s”登录"), {m_strUser}));
    SetStatus(CString());
  }
  // Read before Kill(0) ends the running state. After a cancel it is false, so no message 1 is
  // posted to a window that OnCancel has already closed with IDCANCEL.
  const bool wasRunning = IsRunning() != 0;
  Kill(0);
  if (wasRunning) {
    {
      win::CritSecLock lock(&m_csStatus);
      m_strStatus.Empty();
    }
    if (::IsWindow(GetSafeHwnd())) PostMessage(WM_LOGIN_PROGRESS, 1, 0);
  }
  return 0;
}

// Makes the accepted user the default one and updates that user's entry, adding one if the name is
// new, so a repeated login does not create a second entry.
void CUserLoginDlg::RecordLogin() {
  const std::string name = win::WideToUtf8(m_login.user.GetString());
  const std::string password = win::WideToUtf8(m_login.password.GetString());
  // Kept unscrambled for SaveUserList, which hands it to WriteAutoLoginData when the user chose
  // automatic login.
  m_strPassword = password;
  // Empty when the pair is too long to scramble whole: the password is then not remembered, never cut.
  const std::string scrambled = ScrambleLoginPassword(name, password);
  m_users.DefaultUser = name;
  _LOGIN_USER_ITEM* item = m_users.Find(m_users.DefaultUser);
  if (item == nullptr) {
    m_users.Users.emplace_back();
    // Taken after the insertion, which may move the vector's elements. The pointer holds only
    // until the next insertion.
    item = &m_users.Users.back();
    item->Name = m_users.DefaultUser;
  }
  item->Password = scrambled;
  item->RememberPw = m_login.rememberPw != 0;
  item->AutoLogin = m_login.autoLogin != 0;
  item->NoPassExit = m_login.noPassExit != 0;
  item->Language = m_login.language;
  SaveUserList();
}

// The UI side of the worker's messages: 1 closes with IDOK, 0 with IDCANCEL, 2 shows the current
// status text and 3 gives the inputs back to the operator.
LRESULT CUserLoginDlg::OnLoginProgress(WPARAM wParam, LPARAM) {
  if (wParam == 1) {
    EndDialog(IDOK);
  } else if (wParam == 0) {
    EndDialog(IDCANCEL);
  } else if (wParam == 3) {
    EnableInputs(true);
  } else if (wParam == 2) {
    CString text;
    {
      // Only the copy is made under the lock, so the worker is not held up while the control
      // updates.
      win::CritSecLock lock(&m_csStatus);
      text = m_strStatus;
    }
    SetDlgItemText(IDC_LOGIN_STATUS, text);
  }
  return 0;
}

// Anyone at the login window could otherwise point the workstation at a server of their own, and every later
// capture, alarm and login would go there.
void CUserLoginDlg::OnConfig() {
  if (ProveAdministrator(this) == 1) ShowDbConfig(this);
}

void CUserLoginDlg::OnRememberPw() {
  // Automatic login requires a remembered password, so clearing this box clears the other as well:
  // from 1 and 1, one click leads to 0 and 0. Both members are read back afterwards, to match what
  // is shown.
  if (m_chkRememberPw.GetCheck() == 0) m_chkAutoLogin.SetCheck(0);
  RememberPw = m_chkRememberPw.GetCheck();
  AutoLogin = m_chkAutoLogin.GetCheck();
}

void CUserLoginDlg::OnAutoLoginBox() {
  // The same rule from the other side: ticking automatic login ticks the remembered password too,
  // while clearing it leaves that box alone.
  if (m_chkAutoLogin.GetCheck() != 0) m_chkRememberPw.SetCheck(1);
  RememberPw = m_chkRememberPw.GetCheck();
  AutoLogin = m_chkAutoLogin.GetCheck();
}

// Applies the stored choices and password of the picked user. If no entry matches the row's text,
// the fields and boxes stay as they were.
void CUserLoginDlg::OnSelectUser() {
  CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_USER));
  const int index = combo->GetCurSel();
  if (index < 0) return;
  CString chosen;
  combo->GetLBText(index, chosen);
  for (const _LOGIN_USER_ITEM& item : m_users.Users) {
    std::wstring name = win::Utf8ToWide(item.Name);
    if (name.size() > static_cast<size_t>(kNameChars - 1)) name.resize(kNameChars - 1);
    if (chosen != name.c_str()) continue;
    combo->SetCurSel(index);
    ApplyEntry(item);
    // The chosen user's own choice, so that a login never writes one user's choice into another's entry.
    NoPassExit = item.NoPassExit;
    m_chkRememberPw.SetCheck(RememberPw);
    m_chkAutoLogin.SetCheck(AutoLogin);
    SetDlgItemText(IDC_LOGIN_PASSWORD, m_strPwd);
    return;
  }
}

void CUserLoginDlg::OnSelectLanguage() {
  if (theApp.m_uiConfig.IsEnabled("CUserLoginDlg", "UI_LANGUAGE_CHANGE_LIST") == 0) return;
  CComboBox* combo = static_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_LANGUAGE));
  auto it = m_mapLanguages.find(combo->GetCurSel());
  // Without a selection GetCurSel gives -1, which is not a key in the map, so the language stays
  // unchanged.
  if (it == m_mapLanguages.end() || it->second.empty()) return;
  SetLanguage(win::Utf8ToWide(it->second).c_str());
  ui::SetStandardTextLanguage(GetLanguage().GetString());
  Invalidate();
}

int CUserLoginDlg::DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) {
  TBaseDialog::DrawExtra(memDc, targetDc, client, freshlyRendered);
  // Prefers the memory context, and draws straight to the target when there is none.
  CDC* dc = memDc != nullptr ? memDc : targetDc;
  if (dc == nullptr) return 0;
  CFont font;
  // Starts zeroed, so the font can still be created when the dialog has no font of its own.
  // Height, width and weight are replaced in either case.
  LOGFONT face = {};
  if (const CFont* dialogFont = CWnd::GetFont()) dialogFont->GetLogFont(&face);
  face.lfHeight = 24;
  face.lfWidth = 12;
  face.lfWeight = 800;
  font.CreateFontIndirect(&face);
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(kTitleColor);
  CRect band(client.left, client.top, client.right, client.top + kDragBand);
  dc->DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The previous font has to be selected back before the local one is destroyed at the end of the
  // method, since GDI objects must not be deleted while selected.
  dc->SelectObject(old);
  return 0;
}

void CUserLoginDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (point.y < kDragBand) {
    m_bDragging = 1;
    // Passing the press on as one on the caption lets the system move the window. A press at y 39
    // drags, one at y 40 goes to the base class.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    return;
  }
  TBaseDialog::OnLButtonDown(flags, point);
}

void CUserLoginDlg::OnLButtonUp(UINT flags, CPoint point) {
  m_bDragging = 0;
  TBaseDialog::OnLButtonUp(flags, point);
}

LRESULT CUserLoginDlg::OnNcHitTest(CPoint point) {
  const LRESULT hit = TBaseDialog::OnNcHitTest(point);
  CRect rect;
  GetWindowRect(&rect);
  // While the drag flag is set, every point inside the window counts as caption, not just the top
  // strip.
  if (m_bDragging && rect.PtInRect(point)) return HTCAPTION;
  return hit;
}

// Remembered logins.

std::string CUserLoginDlg::UserListPath() const {
  return win::ToNativePath((m_strProgramDir + L"config\\userlist.xml").GetString());
}

std::string CUserLoginDlg::AutoDataPath() const {
  return win::ToNativePath((m_strProgramDir + L"config\\autodata.xml").GetString());
}

bool CUserLoginDlg::LoadUserList() { return LoadLoginUserList(UserListPath(), m_users); }

void CUserLoginDlg::SaveUserList() {
  // In the automatic mode neither file is touched, so such a session leaves the remembered logins
  // and the stored credentials as they were.
  if (m_nAutoLogin != 0) return;
  SaveLoginUserList(UserListPath(), m_users);
  // The credentials stay on disk only for a user who chose automatic login.
  const _LOGIN_USER_ITEM* item = m_users.Find(m_users.DefaultUser);
  if (item != nullptr && item->AutoLogin != 0 && !m_users.DefaultUser.empty()) {
    WriteAutoLoginData(AutoDataPath(), m_users.DefaultUser, m_strPassword);
  } else {
    RemoveAutoLoginData(AutoDataPath());
  }
}

int CUserLoginDlg::ToggleNoPassExit() {
  NoPassExit = NoPassExit != 0 ? 0 : 1;
  // The default user's entry is changed along with the member, because the entry is what gets
  // saved.
  if (_LOGIN_USER_ITEM* item = m_users.Find(m_users.DefaultUser)) item->NoPassExit = NoPassExit;
  SaveUserList();
  return 0;
}

int CUserLoginDlg::ToggleAutoLogin() {
  // Refused without a remembered password, the same rule the two check boxes follow. Nothing is
  // changed or saved then.
  if (RememberPw == 0) return -1;
  AutoLogin = AutoLogin != 0 ? 0 : 1;
  if (_LOGIN_USER_ITEM* item = m_users.Find(m_users.DefaultUser)) item->AutoLogin = AutoLogin;
  SaveUserList();
  // The switch also works while the login window is not open. The boxes are updated only when both
  // exist.
  if (::IsWindow(m_chkRememberPw.GetSafeHwnd()) && ::IsWindow(m_chkAutoLogin.GetSafeHwnd())) {
    m_chkRememberPw.SetCheck(RememberPw);
    m_chkAutoLogin.SetCheck(AutoLogin);
    m_chkRememberPw.Invalidate();
    m_chkAutoLogin.Invalidate();
  }
  return 0;
}
