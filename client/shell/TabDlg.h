// CTabDlg: the main navigation bar across the top of the main window (80 pixels high). A blank child until the
// navigation subsystem gives it its buttons, clock, user and alarm badge. UI thread only.
#pragma once

#include "BaseClass/Lang.h"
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
};
