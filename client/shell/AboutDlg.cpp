/*
 * Fills the about box with the version of the program file and the texts of the chosen language.
 */
#include "client/shell/AboutDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/TBaseDialog.h"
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
  // The texts above are set either way, but measuring and aligning need a real window.
  if (GetSafeHwnd() == nullptr) return 0;
  static const LabelRow kRows[] = {{IDC_ABOUT_NAMELABEL, IDC_ABOUT_NAMETEXT, 0},
                                   {IDC_ABOUT_VERSIONLABEL, IDC_ABOUT_VERSIONTEXT, 0},
                                   {0, 0, 0}};
  CRect client;
  GetClientRect(&client);
  // Runs after the texts are set, because the fields are placed after their labels.
  AlignFieldsAfterLabels(this, kRows, 3, client.right - 6);
  return 0;
}
