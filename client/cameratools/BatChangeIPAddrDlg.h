// CBatChangeIPAddrDlg: the modal editor of the network settings a batch address change gives to cameras (DHCP
// switch, first address, subnet mask, gateway, two DNS servers). The camera tools page and the device pages fill a
// template record (a camera's record with this computer's mask, gateway and DNS servers and a proposed address),
// run the dialog and, after IDOK, take the network block of m_record. UI thread only.
//
// With DHCP off, OK refuses (with a message, the dialog stays open) an invalid address, mask or gateway, a mask
// that is not contiguous and a gateway outside the address's subnet. An empty field shows blank and a blank
// control gives an empty text back.
#pragma once

#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "client/SearchDeviceInfo.h"
#include "platform/ui/ipaddress.h"

class CBatChangeIPAddrDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CBatChangeIPAddrDlg)

 public:
  // The template is copied; it need outlive only this call.
  CBatChangeIPAddrDlg(CWnd* parent, const wchar_t* lang, const _SEARCH_DEVICE_INFO& templateRecord);
  ~CBatChangeIPAddrDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy() override;

  CWnd* m_pParent;
  _SEARCH_DEVICE_INFO m_record;  // read by the caller after IDOK
  CIPAddressCtrl m_ipAddress;
  CIPAddressCtrl m_ipMask;
  CIPAddressCtrl m_ipGateway;
  CIPAddressCtrl m_ipDns1;
  CIPAddressCtrl m_ipDns2;
  CSkinCheckBox m_chkDhcp;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBnClickedSave();
  DECLARE_MESSAGE_MAP()
};
