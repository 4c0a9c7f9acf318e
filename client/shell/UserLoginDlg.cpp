#include "client/shell/UserLoginDlg.h"

#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/window.h"
#include "platform/win/codepage.h"

CUserLoginDlg* g_pLoginDlg = nullptr;

CUserLoginDlg::CUserLoginDlg(CWnd* owner, int autoLogin, const wchar_t* language)
    : TBaseDialog(IDD_USERLOGIN_DLG, owner, L"login.png", language), m_nAutoLogin(autoLogin) {}

CUserLoginDlg::~CUserLoginDlg() = default;

int CUserLoginDlg::ShowDbConfigDlg(CWnd*) { return 0; }

BOOL CUserLoginDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  SetWindowText(GetSystemSettings().AppTitle);
  LoadText();
  CenterOnWorkArea();
  if (CWnd* user = GetDlgItem(IDC_LOGIN_USER)) user->SetFocus();
  return FALSE;
}

void CUserLoginDlg::CenterOnWorkArea() {
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  CRect rect;
  GetWindowRect(&rect);
  MoveWindow((work.left + work.right - rect.Width()) / 2, (work.top + work.bottom - rect.Height()) / 2, rect.Width(),
             rect.Height(), FALSE);
}

int CUserLoginDlg::LoadText() {
  SetItemText(IDOK, "IDC_LOGIN_BTN", L"登录");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  SetItemText(IDC_LOGIN_USERLABEL, "IDC_STATIC_NAME", L"用户账户");
  SetItemText(IDC_LOGIN_PWDLABEL, "IDC_STATIC_PWD", L"用户密码");
  return 0;
}

int CUserLoginDlg::TryLogin(const CString& name, const CString& password) {
  if (g_pDataCache == nullptr) return 0;
  _ROLE_INFO role;
  const int64_t userId = g_pDataCache->checkUserLogin(name, password, role);
  if (userId <= 0) {
    SetDlgItemText(IDC_LOGIN_STATUS, GetText("USERLOGIN_PASS_ERR", L"密码错误，请重新输入"));
    return 0;
  }
  theApp.m_strUserName = name;
  theApp.m_nUserId = userId;
  theApp.SetLoginUser(role);
  m_strPassword = win::WideToAnsi(password.GetString());
  SetDlgItemText(IDC_LOGIN_STATUS, GetText("USERLOGIN_LOADDATA", L"加载数据中..."));
  g_pDataCache->reloadAll();
  return 1;
}

HBRUSH CUserLoginDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Labels and the status line: white text on the background picture.
  if (ctlColor == CTLCOLOR_STATIC) {
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  return TBaseDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Cancel (and Escape) give up the login, which ends the start-up.
void CUserLoginDlg::OnCancel() { EndDialog(IDCANCEL); }

void CUserLoginDlg::OnOK() {
  CString name;
  CString password;
  GetDlgItemText(IDC_LOGIN_USER, name);
  GetDlgItemText(IDC_LOGIN_PASSWORD, password);
  if (TryLogin(name, password) == 1) EndDialog(IDOK);
}
