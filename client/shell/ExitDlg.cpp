/*
 * Asks for a password before an exit or another guarded step goes ahead. OnInitDialog binds the
 * controls and adapts them to m_nMode. OK then copies the typed texts into the members,
 * CheckPassword turns them into a result code, and OnOK either shows the message for that code and
 * stays open or ends the dialog with IDOK. The background comes from a memory bitmap that
 * OnEraseBkgnd keeps between repaints.
 */
#include "client/shell/ExitDlg.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/TBaseDialog.h"
#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/dc.h"

namespace {

constexpr int kButtonStyle = 20124;
constexpr int kAdministratorRole = 1;

}  // namespace

BEGIN_MESSAGE_MAP(CExitDlg, CDialogEx)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CExitDlg::CExitDlg(CWnd* parent, const wchar_t* language, int mode)
    : CDialogEx(IDD_EXIT_DLG, parent),
      CLang((InstallLangWindowHost(), language), this),
      m_strUser(theApp.m_strUserName),
      m_nMode(mode) {
  // The flag remembers whether the picture loaded; without it OnEraseBkgnd leaves the plain colour
  // fill.
  m_bBackground = m_background.Load(g_strSkinDir + L"login.png");
}

CExitDlg::~CExitDlg() = default;

BOOL CExitDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_lblUser.SubclassDlgItem(IDC_LOGIN_USERLABEL, this);
  m_lblPwd.SubclassDlgItem(IDC_LOGIN_PWDLABEL, this);
  m_lblUser.m_crText = RGB(255, 255, 255);
  m_lblPwd.m_crText = RGB(255, 255, 255);
  m_title.SubclassDlgItem(IDC_EXIT_TITLE, this);
  m_chkNoShow.SubclassDlgItem(IDC_EXIT_NOSHOW, this);
  m_chkNoShow.LoadBitmap(g_strSkinDir + L"checkboxes.bmp");
  m_btnOk.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  SetDlgItemText(IDC_EXIT_USER, m_strUser);
  SetRoundWindowRgn(this);
  LoadText();
  // This must follow LoadText, which sets the OK caption of the other modes and would otherwise
  // overwrite the administrator one.
  if (m_nMode == kModeAdmin) {
    GetDlgItem(IDC_EXIT_USER)->EnableWindow(TRUE);
    m_chkNoShow.ShowWindow(SW_HIDE);
    SetItemText(IDOK, "LOGOUTAPP_IDOK", L"关闭");
  }
  m_btnOk.LoadImage(g_strSkinDir + L"login_btn.png", kButtonStyle);
  m_btnCancel.LoadImage(g_strSkinDir + L"login_btn.png", kButtonStyle);
  CenterWindow();
  return TRUE;
}

int CExitDlg::LoadText() {
  SetItemText(IDOK, "ID_EXIT_LOGIN", L"退出");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  SetItemText(IDC_LOGIN_USERLABEL, "IDC_STATIC_NAME", L"用户账户");
  SetItemText(IDC_LOGIN_PWDLABEL, "IDC_STATIC_PWD", L"用户密码");
  SetItemText(IDC_EXIT_TITLE, "IDC_STATIC_TITLE", L"退出登录");
  SetItemText(IDC_EXIT_NOSHOW, "IDC_EXIT_NOSHOW", L"不再显示");
  static const int kBox[] = {IDC_EXIT_NOSHOW, 0};
  WidenToText(this, kBox);
  return 0;
}

// In administrator mode a positive id from checkUserLogin is not enough: a correct login whose
// registered_role is 2 gives -3, the same as a wrong password. A null g_pDataCache counts as a
// failed check, giving -3 here and -2 in the other modes.
int CExitDlg::CheckPassword() {
  if (m_strPassword.IsEmpty()) return -1;
  if (m_nMode == kModeAdmin) {
    _ROLE_INFO role;
    role.id = -1;
    const int64_t user = g_pDataCache != nullptr ? g_pDataCache->checkUserLogin(m_strUser, m_strPassword, role) : -1;
    return user > 0 && role.registered_role == kAdministratorRole ? 0 : -3;
  }
  const bool matches = g_pDataCache != nullptr && g_pDataCache->checkUserIdPassword(theApp.m_nUserId, m_strPassword);
  return matches ? 0 : -2;
}

void CExitDlg::OnOK() {
  // Without a window the members keep the texts the caller put there, and the check runs on those.
  if (GetSafeHwnd() != nullptr) {
    GetDlgItemText(IDC_EXIT_USER, m_strUser);
    GetDlgItemText(IDC_LOGIN_PASSWORD, m_strPassword);
  }
  switch (CheckPassword()) {
    case -1: ShowMessage(GetText("PASSWORD_NOALLOW_EMPTY", L"用户密码不能为空"), L"Telvane"); return;
    case -2: ShowMessage(GetText("USERLOGIN_PASS_ERR", L"密码错误，请重新输入"), L"Telvane"); return;
    case -3: ShowMessage(GetText("LOGIN_TIP_NOADMIN", L"此用户不是管理员，无法退出程序"), L"Telvane"); return;
    default: break;
  }
  if (m_nMode == kModeClose && m_chkNoShow.GetCheck() != 0 && g_pLoginDlg != nullptr) g_pLoginDlg->ToggleNoPassExit();
  if (m_nMode != kModeConfirm) CRanvikClientDlg::EndWatchdog();
  EndDialog(IDOK);
}

void CExitDlg::OnCancel() { EndDialog(IDCANCEL); }

BOOL CExitDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // The bitmap is rebuilt on the first erase and when the client size changes. The fill comes
  // before the picture, so the area has a colour even if no picture was loaded.
  if (m_pMemDC == nullptr || m_pMemDC->Area().Size() != client.Size()) {
    m_pMemDC = std::make_unique<TMemDC>(dc, &client, false);
    m_pMemDC->FillSolidRect(&client, RGB(0, 34, 93));
    if (m_bBackground) m_background.Draw(m_pMemDC.get(), client);
  }
  dc->BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
  return TRUE;
}

// Constructing and destroying the paint DC marks the window as painted; without it the paint
// request would keep coming back. The drawing itself is done in OnEraseBkgnd.
void CExitDlg::OnPaint() { CPaintDC validate(this); }
