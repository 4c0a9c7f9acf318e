#include "client/shell/TabDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/Globals.h"
#include "BaseClass/TBaseDialog.h"

namespace {

constexpr int kCloseSize = 30;
constexpr int kCloseButtonStyle = 4;  // four state images, no caption

}  // namespace

BEGIN_MESSAGE_MAP(CTabDlg, CDialogEx)
  ON_WM_SIZE()
  ON_BN_CLICKED(IDC_BTN_MAINCLOSE, OnBnClickedClose)
END_MESSAGE_MAP()

CTabDlg::CTabDlg(CWnd* parent, const wchar_t* language)
    : CDialogEx(IDD_TAB_DLG, parent), CLang((InstallLangWindowHost(), language), this) {}

CTabDlg::~CTabDlg() = default;

BOOL CTabDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetBackgroundColor(kBaseDlgBackColor);
  m_btnClose.SubclassDlgItem(IDC_BTN_MAINCLOSE, this);
  m_btnClose.LoadImage(g_strSkinDir + L"sysmenu/close.png", kCloseButtonStyle);
  return TRUE;
}

void CTabDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  if (m_btnClose.GetSafeHwnd() != nullptr && cx > 0)
    m_btnClose.MoveWindow(cx - kCloseSize - 8, 6, kCloseSize, kCloseSize, TRUE);
}

void CTabDlg::OnBnClickedClose() {
  if (CWnd* main = GetParent()) main->PostMessage(WM_COMMAND, IDC_BTN_MAINCLOSE, 0);
}
