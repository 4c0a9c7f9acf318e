// CUserLoginDlg: the login window. The application object creates the one instance at start-up (g_pLoginDlg)
// and keeps it for the run; the start-up runs it modally once the data cache is loaded, and a cancelled login
// ends the program. The login checks the name and password against the cached users, takes the user's role
// and rights into the application object and reloads the project data.
//
// This window checks on the UI thread and remembers no logins; the login thread, the remembered users and the
// language choice come with the login subsystem's own window.
#pragma once

#include <string>

#include "BaseClass/TBaseDialog.h"
#include "resources/resource.h"

class CUserLoginDlg : public TBaseDialog {
 public:
  CUserLoginDlg(CWnd* owner, int autoLogin, const wchar_t* language);
  ~CUserLoginDlg() override;

  // The database settings dialog; 1 when saved. It is not part of this window: always 0 (cancelled).
  int ShowDbConfigDlg(CWnd* owner);

  // 1 logged in (the user and rights are in theApp, the cache reloaded); 0 refused (the status line says why).
  int TryLogin(const CString& name, const CString& password);

  int LoadText() override;

  int m_nAutoLogin;
  int NoPassExit = 1;
  int AutoLogin = 0;
  int RememberPw = 0;
  std::string m_strPassword;  // the logged-in user's password (system code page), for the exit dialog

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

 private:
  void CenterOnWorkArea();
};

extern CUserLoginDlg* g_pLoginDlg;
