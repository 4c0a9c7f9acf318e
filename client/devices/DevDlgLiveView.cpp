// What the device tree hands to the live view: a double click opens the camera in the current pane, a drop in
// the pane under the cursor, a click makes the pane that shows the camera current, and a login reopens it (in the
// grid, in the AI views and in the main window's temperature page).
#include "client/devices/DevDlg.h"
#include "client/capture/AIMainDlg.h"
#include "client/AppServices.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoMessages.h"

void CDevDlg::PlayInCurrentPane(int64_t deviceId, const CString& name) {
  if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->PlayVideoInCurWnd(deviceId, name);
}

int CDevDlg::PaneFromPoint(POINT screen) {
  return g_pVideoManagerDlg != nullptr ? g_pVideoManagerDlg->GetWndIndexFromPoint(screen) : -1;
}

int CDevDlg::PaneCount() { return g_pVideoManagerDlg != nullptr ? g_pVideoManagerDlg->ShownCount() : 0; }

void CDevDlg::PlayInPane(int pane, int64_t deviceId, const CString& name, int stream) {
  if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->PlayVideoInWnd(pane, deviceId, name, stream);
}

void CDevDlg::SelectPaneOf(int64_t deviceId) {
  if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->SelectSlot(g_pVideoManagerDlg->SlotOfDevice(deviceId));
}

void CDevDlg::RestartDevicePlayers(const _DEVICE_INFO* device) {
  // Logins also run on the main worker: the grid and the AI page are reached only by posted messages.
  if (device == nullptr) return;
  for (CWnd* page : {static_cast<CWnd*>(g_pVideoManagerDlg), static_cast<CWnd*>(g_pAIMainDlg), TemperaturePage()}) {
    if (page != nullptr && page->GetSafeHwnd() != nullptr) {
      ::PostMessage(page->GetSafeHwnd(), WM_RESTART_DEVICE_PLAYERS, static_cast<WPARAM>(device->id), 0);
    }
  }
}

CWnd* CDevDlg::TemperaturePage() {
  IMainWindowServices* main = MainWindowServices();
  return main != nullptr ? main->TemperaturePage() : nullptr;
}

void CDevDlg::StopFirstPaneOf(int64_t deviceId) {
  if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->StopDevicePane(deviceId);
}
