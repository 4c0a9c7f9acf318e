// CIPAddressCtrl: the IP address box ("SysIPAddress32" class): four fields of 0 to 255. Typing that would make a
// field larger than 255 or add a fifth is refused; the parent hears EN_CHANGE after each change.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/wnd.h"

class CIPAddressCtrl : public CWnd {
  DECLARE_DYNAMIC(CIPAddressCtrl)

 public:
  CIPAddressCtrl() = default;
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // The number of fields that are not blank.
  int GetAddress(BYTE& first, BYTE& second, BYTE& third, BYTE& fourth) const;
  int GetAddress(DWORD& address) const {
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
  }
  void SetAddress(BYTE first, BYTE second, BYTE third, BYTE fourth) {
    SetAddress(MAKEIPADDRESS(first, second, third, fourth));
  }
  void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
  void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
  BOOL IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
};
