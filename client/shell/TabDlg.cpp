#include "client/shell/TabDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/TBaseDialog.h"

CTabDlg::CTabDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_TAB_DLG, parent), CLang((InstallLangWindowHost(), language), this) {}

CTabDlg::~CTabDlg() = default;

BOOL CTabDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(kBaseDlgBackColor);
  return TRUE;
}
