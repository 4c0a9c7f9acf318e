// CInputDefaultPassDlg: asks a new device password twice for the camera tools' batch password command. OK only
// through its save button, and only for a password the cameras' code page (936) holds whole; the password (that
// code page) is valid after IDOK and is never logged or stored.
#pragma once

#include <string>

#include "BaseClass/TBaseDialog.h"

class CInputDefaultPassDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CInputDefaultPassDlg)

 public:
  CInputDefaultPassDlg(CWnd* parent, const wchar_t* lang);
  ~CInputDefaultPassDlg() override;

  BOOL OnInitDialog() override;
  void OnDestroy() override;

  std::string m_strPassword;

 protected:
  afx_msg void OnBnClickedSave();
  DECLARE_MESSAGE_MAP()
};
