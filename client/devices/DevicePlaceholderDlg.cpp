/*
 * Fills in for a page with a single title line, loaded from the language table when the dialog
 * opens and kept across the top when it is resized.
 */
#include "client/devices/DevicePlaceholderDlg.h"

#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CDevicePlaceholderDlg, TBaseDialog)

CDevicePlaceholderDlg::CDevicePlaceholderDlg(CWnd* parent, const wchar_t* language, const char* titleKey,
                                             const wchar_t* title)
    : TBaseDialog(IDD_DEVPLACEHOLDER_DLG, parent, nullptr, language), m_strTitleKey(titleKey), m_strTitle(title) {}

CDevicePlaceholderDlg::~CDevicePlaceholderDlg() = default;

BOOL CDevicePlaceholderDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LoadText();
  return TRUE;
}

int CDevicePlaceholderDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  return SetItemText(IDC_DEVPLACEHOLDER_TITLE, m_strTitleKey.c_str(), m_strTitle);
}

void CDevicePlaceholderDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // The control may not exist yet when a size message arrives. Width 300 gives a title of 260; at
  // 40 or less the full width is used, so it never turns negative.
  if (CWnd* title = GetDlgItem(IDC_DEVPLACEHOLDER_TITLE)) title->MoveWindow(20, 20, cx > 40 ? cx - 40 : cx, 24);
}
