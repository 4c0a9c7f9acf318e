// CBatAddDeviceDlg: asks an address range and one login account for adding cameras to the camera tools' list by
// address. It only collects the values; the page walks the range. The password edit is masked and pre-filled
// with the default device password ("defpass.txt", else the built-in value).
#pragma once

#include <string>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/ipaddress.h"

class CBatAddDeviceDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CBatAddDeviceDlg)

 public:
  CBatAddDeviceDlg(CWnd* parent, const wchar_t* lang);
  ~CBatAddDeviceDlg() override;

  BOOL OnInitDialog() override;
  void OnDestroy() override;

  // Valid after IDOK.
  std::string m_strStartIp;
  std::string m_strEndIp;
  std::string m_strUser;
  std::string m_strPassword;
  int m_nPort = 0;
  CIPAddressCtrl m_ipStart;
  CIPAddressCtrl m_ipEnd;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBnClickedSave();
  DECLARE_MESSAGE_MAP()
};
