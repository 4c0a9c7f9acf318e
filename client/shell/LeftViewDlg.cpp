#include "client/shell/LeftViewDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/TBaseDialog.h"
#include "client/devices/DevDlg.h"

CLeftViewDlg::CLeftViewDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_LEFTVIEW_DLG, parent), CLang((InstallLangWindowHost(), language), this) {}

CLeftViewDlg::~CLeftViewDlg() = default;

int CLeftViewDlg::PrepareChildren() {
  if (!m_pDevDlg) m_pDevDlg = std::make_unique<CDevDlg>();
  return 0;
}

BOOL CLeftViewDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(RGB(16, 52, 110));
  return TRUE;
}
