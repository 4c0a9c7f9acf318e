// What the device tree hands to the live view: a double click opens the camera in the current pane, a drop in
// the pane under the cursor, a click makes the pane that shows the camera current, and a login reopens it.
#include "client/devices/DevDlg.h"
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

void CDevDlg::RestartDevicePlayers(_DEVICE_INFO* device) {
  // Logins also run on the main worker: the grid is reached only by a posted message.
  if (device == nullptr || g_pVideoManagerDlg == nullptr || g_pVideoManagerDlg->GetSafeHwnd() == nullptr) return;
  ::PostMessage(g_pVideoManagerDlg->GetSafeHwnd(), WM_RESTART_DEVICE_PLAYERS, static_cast<WPARAM>(device->id), 0);
}

void CDevDlg::StopFirstPaneOf(int64_t deviceId) {
  if (g_pVideoManagerDlg != nullptr) g_pVideoManagerDlg->StopDevicePane(deviceId);
}
