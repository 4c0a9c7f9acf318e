// CDevicePlaceholderDlg: a sub-page of the device management tab that shows only its title, standing for a page
// whose subsystem is not part of the program yet (the face management and device group pages).
#pragma once

#include <string>

#include "BaseClass/TBaseDialog.h"

class CDevicePlaceholderDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CDevicePlaceholderDlg)

 public:
  CDevicePlaceholderDlg(CWnd* parent, const wchar_t* language, const char* titleKey, const wchar_t* title);
  ~CDevicePlaceholderDlg() override;

  BOOL OnInitDialog() override;
  int LoadText() override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  std::string m_strTitleKey;
  CString m_strTitle;
};
