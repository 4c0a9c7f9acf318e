// CDeviceCfgUpgradeDlg: the modal remote configuration window: the camera SDK's configuration window for one
// logged-in camera, outside the device tabs (opened from a live-video pane and from the camera tools). It owns
// the configuration bridge (CSDKConfigClss), whose reply and status handlers are registered with the SDK from
// the window's construction to its destruction, beside the main window's. The opener gives the login with
// SetLoginInfo before DoModal; only the login handle is kept (the window keeps no camera password). Without a
// login the window shows its title bar only.
#pragma once

#include <memory>

#include "BaseClass/TBaseDialog.h"
#include "client/devices/SDKConfigClss.h"

class CDeviceCfgUpgradeDlg : public TBaseDialog {
  DECLARE_DYNAMIC(CDeviceCfgUpgradeDlg)

 public:
  static constexpr int kTitleHeight = 40;

  // observer: hears every action of the configuration window first (not owned; may be null).
  CDeviceCfgUpgradeDlg(CWnd* parent, const wchar_t* language, CPtzActionInterface* observer);
  ~CDeviceCfgUpgradeDlg() override;

  // The camera's login. The address, port, user and password are the opener's and are not kept.
  void SetLoginInfo(LONGLONG loginHandle, const CString& address, int port, const CString& user,
                    const CString& password);

  BOOL OnInitDialog() override;
  void OnDestroy() override;

  CSDKConfigClss& Bridge() { return *m_pBridge; }
  LONGLONG LoginHandle() const { return m_lLoginHandle; }

 private:
  std::unique_ptr<CSDKConfigClss> m_pBridge;
  CPtzActionInterface* m_pObserver;
  LONGLONG m_lLoginHandle = 0;
};

// Opens the remote configuration window for a login, modally (the live-video panes' opener).
void OpenRemoteConfigWindow(CWnd* parent, const wchar_t* language, LONGLONG loginHandle, const CString& address,
                            int port, const CString& user, const CString& password);
