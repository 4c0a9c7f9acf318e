/*
 * Opens with preset account values and, when the save button is pressed, copies the controls into
 * the public members the caller reads after IDOK. The account texts must survive conversion to the
 * cameras' code page before the port is read and the dialog ends; a failed conversion returns
 * early and leaves the dialog open for correction.
 */
#include "client/cameratools/BatAddDeviceDlg.h"

#include <cwchar>

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "client/SearchDeviceInfo.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

// "%d.%d.%d.%d" of the control; blank fields are 0.
std::string ReadAddress(CIPAddressCtrl& control) {
  BYTE a = 0, b = 0, c = 0, d = 0;
  // A blank control skips GetAddress, so the bytes keep their initial zeros and the text is four
  // zeros joined by dots, not an empty string.
  if (!control.IsBlank()) control.GetAddress(a, b, c, d);
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

}  // namespace

IMPLEMENT_DYNAMIC(CBatAddDeviceDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CBatAddDeviceDlg, TBaseDialog)
  ON_BN_CLICKED(IDC_BNT_SAVEIP, OnBnClickedSave)
END_MESSAGE_MAP()

CBatAddDeviceDlg::CBatAddDeviceDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_BATADDDEV_DLG, parent, L"", (InstallLangWindowHost(), lang)) {
  // The base initializer's comma expression runs InstallLangWindowHost() before the base
  // constructor is entered; its value is dropped and lang is what gets passed.
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 40);
  m_nCloseButton = 1;
}

CBatAddDeviceDlg::~CBatAddDeviceDlg() = default;

void CBatAddDeviceDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_BATADD_STARTIP, m_ipStart);
  DDX_Control(dx, IDC_BATADD_ENDIP, m_ipEnd);
}

BOOL CBatAddDeviceDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  std::string user;
  std::string password;
  // On -1 the built-in password is used instead. The user name read here goes unused, because the
  // account field starts as "admin".
  if (ReadDefaultPasswordFile(g_strProgramDir, &user, &password) == -1) password = DefaultDevicePassword();
  SetDlgItemText(IDC_BATADD_USER, L"admin");
  SetDlgItemText(IDC_BATADD_PASS, CString(win::AnsiToWide(password).c_str()));
  SetDlgItemText(IDC_BATADD_PORT, L"8091");
  const CString title = GetText("BATADDDEV_DLG_TITLE", L"批量增加");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  SetItemText(IDC_TIP_STARTIP, "IDC_TIP_STARTIP", L"起始IP地址");
  SetItemText(IDC_BATADD_ENDLABEL, "IDC_TIP_ENDIP", L"结束IP地址");
  SetItemText(IDC_BATADD_USERLABEL, "IDC_TIP_BATADD_USER", L"登录帐号");
  SetItemText(IDC_BATADD_PASSLABEL, "IDC_TIP_BATADD_PASS", L"登录密码");
  SetItemText(IDC_BATADD_PORTLABEL, "IDC_TIP_BATADD_PORT", L"登录端口");
  SetItemText(IDC_BNT_SAVEIP, "IDC_BNT_SAVEIP", L"确定");
  return TRUE;
}

void CBatAddDeviceDlg::OnBnClickedSave() {
  m_strStartIp = ReadAddress(m_ipStart);
  m_strEndIp = ReadAddress(m_ipEnd);
  CString user;
  CString password;
  GetDlgItemText(IDC_BATADD_USER, user);
  GetDlgItemText(IDC_BATADD_PASS, password);
  // The account goes to the cameras in their code page: a character it lacks would log in as another account.
  if (!WideToAnsiExact(user, &m_strUser) || !WideToAnsiExact(password, &m_strPassword)) {
    ShowMessage(GetText("IDS_ERROR_ACCOUNT_CODEPAGE", L"帐号或密码中有摄像机无法识别的字符"), g_strMsgTitle);
    return;
  }
  CString text;
  GetDlgItemText(IDC_BATADD_PORT, text);
  // wcstol stops at the first character that is not a digit, so "80a" gives 80, and text without a
  // leading number gives 0.
  m_nPort = static_cast<int>(std::wcstol(text, nullptr, 10));
  EndDialog(IDOK);
}

void CBatAddDeviceDlg::OnDestroy() {
  // Deleted and set to null before the base handler runs, so that it finds a null pointer and not
  // a dangling one. Deleting a null pointer does nothing.
  delete m_pMemDC;
  m_pMemDC = nullptr;
  TBaseDialog::OnDestroy();
}
