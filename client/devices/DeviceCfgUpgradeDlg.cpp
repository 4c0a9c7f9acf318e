/*
 * Hosts the camera SDK's configuration window inside a modal dialog for one login. The constructor
 * registers the bridge with the SDK, OnInitDialog opens the SDK window below the title strip, and
 * the destructor takes the registration back. The login handle must be set before the dialog runs,
 * because it is read once, in OnInitDialog.
 */
#include "client/devices/DeviceCfgUpgradeDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CDeviceCfgUpgradeDlg, TBaseDialog)

CDeviceCfgUpgradeDlg::CDeviceCfgUpgradeDlg(CWnd* parent, const wchar_t* language, CPtzActionInterface* observer)
    : TBaseDialog(IDD_DEVICECFGUPGRADE_DLG, parent, L"", (InstallLangWindowHost(), language)),
      m_pBridge(std::make_unique<CSDKConfigClss>(observer)),
      m_pObserver(observer) {
  // The bridge's handlers join the main window's; each is told apart by its user value.
  IP_NET_DVR_SetAUXResponseCallBack(&CSDKConfigClss::OnAuxReply, m_pBridge.get());
  // The bridge pointer is both the handler's context and the key under which the destructor
  // removes it.
  IP_NET_DVR_SetStatusEventCallBack(&CSDKConfigClss::OnStatusEvent, m_pBridge.get());
  LoadSkinImage(L"titlebg.png", kSkinTitleStrip, kTitleHeight);
  m_nCloseButton = 1;
}

CDeviceCfgUpgradeDlg::~CDeviceCfgUpgradeDlg() {
  // Handlers are removed while the bridge still exists; the member is freed only after this body,
  // so no reply is directed to a freed bridge.
  IP_NET_DVR_SetAUXResponseCallBack(nullptr, m_pBridge.get());
  IP_NET_DVR_SetStatusEventCallBack(nullptr, m_pBridge.get());
  m_pBridge->ReleaseChannels();
}

void CDeviceCfgUpgradeDlg::SetLoginInfo(LONGLONG loginHandle, const CString&, int, const CString&, const CString&) {
  m_lLoginHandle = loginHandle;
}

BOOL CDeviceCfgUpgradeDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  CRect rect;
  GetClientRect(&rect);
  ClientToScreen(&rect);
  if (m_lLoginHandle != 0) {
    // The SDK window gets the client area in screen coordinates, less title and border:
    // (100,100)-(900,700) becomes (102,142)-(898,698).
    rect.top += kTitleHeight;
    rect.DeflateRect(2, 2);
    const std::string language = win::WideToAnsi(std::wstring_view(GetLanguage().GetString()));
    const LONG id = m_pBridge->OpenConfigWindow(language.c_str(), m_lLoginHandle, &rect, this);
    m_pBridge->Manager().ShowConfigDlg(id, &rect);
  }
  const CString title = GetText("DEVICE_CFG_UPGRADEDLG_TITLE", L"远程配置");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetCloseButton();
  return TRUE;
}

void CDeviceCfgUpgradeDlg::OnDestroy() {
  // Releases the channels while the dialog's window still exists. The destructor repeats the call,
  // which also covers a dialog that was never shown.
  m_pBridge->ReleaseChannels();
  TBaseDialog::OnDestroy();
}

void OpenRemoteConfigWindow(CWnd* parent, const wchar_t* language, LONGLONG loginHandle, const CString& address,
                            int port, const CString& user, const CString& password) {
  CDeviceCfgUpgradeDlg window(parent, language, nullptr);
  window.SetLoginInfo(loginHandle, address, port, user, password);
  // Blocks until the window is closed, so the bridge stays registered just that long.
  window.DoModal();
}
