// CUserLoginDlg: the login window. The application object creates the one instance at start-up (g_pLoginDlg)
// and keeps it for the run; the start-up runs it modally once the data cache is loaded, and a cancelled login
// ends the program. The window offers the remembered users (LoginUserList.h), the password, "remember password"
// and "automatic login", a language choice when ui.xml enables it, and the database settings (ShowDbConfig,
// UserLoginDlgDbConfig.cpp). The login runs on the window's own thread: it checks name and password against the
// cached users, takes the role and rights into the application object, records the user and reloads the
// project data, reporting each step in the status line. After the login the object keeps the logged-in user's
// flags (NoPassExit, AutoLogin, RememberPw) that the main window, the exit dialog and the settings page read
// and toggle.
//
// Ownership: the application object owns the one instance. Threads: the UI thread runs the window and the
// toggles; Thread() is the login thread, which touches no control: it writes the status text under m_csStatus
// and posts WM_LOGIN_PROGRESS. A login works on m_login, the copy of the name, password and check boxes taken
// when it starts; the user list, password, check boxes and database settings are disabled while it runs, so
// the remembered-users list it updates is not read meanwhile. Cancel asks the thread to stop; RunModal returns
// only once it has ended, so nothing it uses goes before it.
// Locking: m_csStatus guards m_strStatus only.
#pragma once

#include <map>
#include <string>

#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "core/ThreadClass.h"
#include "BaseClass/TransparentStatic.h"
#include "BaseClass/forms/FormField.h"
#include "client/shell/LoginUserList.h"
#include "client/SystemSettings.h"
#include "resources/resource.h"

class CDataBaseDlg;

// Posted by the login thread: wParam 1 logged in (end with IDOK), 2 the status text changed, 0 end with IDCANCEL,
// 3 the login ended without logging in (the inputs open again).
constexpr UINT WM_LOGIN_PROGRESS = WM_USER + 55;
// Posted by the window to itself when it logs in without waiting for the user.
constexpr UINT WM_LOGIN_INIT_STEP = WM_USER + 1071;

class CUserLoginDlg : public TBaseDialog, public CThreadClass {
 public:
  CUserLoginDlg(CWnd* owner, int autoLogin, const wchar_t* language);
  ~CUserLoginDlg() override;

  // The database settings dialog: 1 saved (settings tested and written), -1 cancelled.
  int ShowDbConfig(CWnd* owner);
  // The save check of the database settings form; context is a DbConfigContext. Leaves error empty when the
  // entered server answers and its user table can be read.
  static int TestDbConfig(CDataBaseDlg* form, FormValueMap& values, FormValueMap& initial, CString& error,
                          void* context);
  // Once a database was reached (the data cache holds its users), the database settings open only for one of its
  // administrators: this form asks a name and password and closes when they are an administrator's. 1 proven, or
  // no database reached yet; -1 cancelled.
  int ProveAdministrator(CWnd* owner);
  // The administrator form's save check; context is an AdminProofContext (a null cache: nothing reached). Leaves
  // error empty for a user of an administrator's role with that password.
  static int CheckAdministrator(CDataBaseDlg* form, FormValueMap& values, FormValueMap& initial, CString& error,
                                void* context);
  // The form's save command: TestDbConfig, then the accepted values into the settings and config\setting.xml.
  // A file that cannot be written leaves the settings as they were and the form open with the error.
  static int SaveDbConfig(CDataBaseDlg* form, FormValueMap& values, FormValueMap& initial, CString& error,
                          void* context);

  // Remembered logins (config\userlist.xml and config\autodata.xml in the program folder).
  bool LoadUserList();
  // Writes both files; nothing in automatic-login mode.
  void SaveUserList();
  int ToggleNoPassExit();
  // -1 (nothing changed) while RememberPw is 0, else 0.
  int ToggleAutoLogin();

  int LoadText() override;
  int Thread() override;

  // The login command (button, Enter, WM_LOGIN_INIT_STEP).
  void OnLogin();
  // Starts the login thread with the bound texts and the window's flags as they are now.
  void StartLoginThread();
  // DoModal, then the wait for a login thread that is still ending (a cancel during the reload).
  INT_PTR RunModal();
  // The program folder the remembered-login files live in (the application's by default), ending in a separator.
  CString m_strProgramDir;

  int AutoLogin = 0;
  int NoPassExit = 1;
  int RememberPw = 0;
  int m_nAutoLogin;           // automatic-login mode ("autologin" on the command line); ended by a failed login
  std::string m_strPassword;  // the logged-in user's password (UTF-8), for the exit dialog
  LoginUserList m_users;
  CString m_strUser;  // bound to 327
  CString m_strPwd;   // bound to 411

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  LRESULT OnNcHitTest(CPoint point) override;

  afx_msg void OnConfig();
  afx_msg void OnRememberPw();
  afx_msg void OnAutoLoginBox();
  afx_msg void OnSelectUser();
  afx_msg void OnSelectLanguage();
  afx_msg LRESULT OnLoginProgress(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // What one login works on, copied on the UI thread before the thread starts.
  struct LoginInput {
    CString user;
    CString password;
    int rememberPw = 0;
    int autoLogin = 0;
    int noPassExit = 1;
    std::string language;  // the window's language, remembered with the user
  };

  void SetStatus(const CString& text);
  void EnableInputs(bool enable);
  void FillLanguages();
  void ShowRememberedUser();
  void ApplyEntry(const _LOGIN_USER_ITEM& item);
  // Turns the window to a language of the list (the one a user logged in with last); unknown codes, and any
  // code while the installation shows no language list, change nothing.
  void ChooseLanguage(const std::string& code);
  void RecordLogin();
  bool TakeAutoLoginCredentials();
  void LoginAutomatically();
  std::string UserListPath() const;
  std::string AutoDataPath() const;

  CPngButton m_btnLogin;
  CPngButton m_btnConfig;
  CPngButton m_btnCancel;
  CSkinCheckBox m_chkRememberPw;
  CSkinCheckBox m_chkAutoLogin;
  CTransparentStatic m_lblUser;
  CTransparentStatic m_lblPwd;
  CTransparentStatic m_lblLanguage;
  CTransparentStatic m_lblStatus;
  CRITICAL_SECTION m_csStatus;
  CString m_strStatus;
  LoginInput m_login;
  CString m_strTitle;
  int m_bDragging = 0;
  std::map<int, std::string> m_mapLanguages;
};

// The context of TestDbConfig: the settings the form started from and the texts' language.
struct DbConfigContext {
  SystemSettings settings;
  CLang* lang = nullptr;
};

class CDataCache;
struct AdminProofContext {
  CDataCache* cache = nullptr;
  CLang* lang = nullptr;
};

extern CUserLoginDlg* g_pLoginDlg;
