// CTabDlg: the main navigation bar across the top of the main window (80 pixels high). Until the navigation
// subsystem gives it its page buttons, clock, user and alarm badge it holds only the close button, which runs
// the main window's close flow (command 290). UI thread only.
#pragma once

#include "BaseClass/Lang.h"
#include "BaseClass/PngButton.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CTabDlg : public CDialogEx, public CLang {
 public:
  CTabDlg(CWnd* parent, const wchar_t* language);
  ~CTabDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnBnClickedClose();
  DECLARE_MESSAGE_MAP()

 private:
  CPngButton m_btnClose;
};
