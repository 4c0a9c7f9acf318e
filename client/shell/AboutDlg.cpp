#include "client/shell/AboutDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "client/shell/RanvikClientApp.h"

CAboutDlg::CAboutDlg(const wchar_t* language, CWnd* parent)
    : CDialogEx(IDD_ABOUTBOX, parent), CLang((InstallLangWindowHost(), language), this) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CString version;
  GetFileVersionText(version);  // empty when the program file carries no version
  SetDlgItemText(IDC_ABOUT_VERSIONTEXT, version);
  LoadText();
  return TRUE;
}

int CAboutDlg::LoadText() {
  SetItemText(IDOK, "ABOUT_IDOK", L"确定");
  SetItemText(IDC_ABOUT_VERSIONLABEL, "IDC_ABOUT_VERSION", L"版本:");
  SetItemText(IDC_ABOUT_NAMELABEL, "IDC_ABOUT_NAME", L"名称:");
  SetItemText(IDC_ABOUT_NAMETEXT, "IDC_ABOUT_SOFTNAME", L"Telvane");
  return 0;
}
