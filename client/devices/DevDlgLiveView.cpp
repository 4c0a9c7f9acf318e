// What the device tree hands to the pages, through the viewers the program registered (DeviceViewers.h): a double
// click opens the camera in the live view's current pane, the AI page's view or the playback search, a drop in the
// pane under the cursor, a click makes the pane that shows the camera current or hands the camera to the device
// tabs' current page, and a login reopens it (in the grid, in the AI views and in the main window's temperature
// page).
#include "client/devices/DevDlg.h"
#include "client/AppServices.h"
#include "client/ShellMessages.h"
#include "client/devices/DeviceViewers.h"

void CDevDlg::PlayInCurrentPane(int64_t deviceId, const CString& name) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->PlayInCurrentPane(deviceId, name);
}

int CDevDlg::PaneFromPoint(POINT screen) {
  IDeviceViewers* viewers = DeviceViewers();
  return viewers != nullptr ? viewers->PaneFromPoint(screen) : -1;
}

int CDevDlg::PaneCount() {
  IDeviceViewers* viewers = DeviceViewers();
  return viewers != nullptr ? viewers->PaneCount() : 0;
}

void CDevDlg::PlayInPane(int pane, int64_t deviceId, const CString& name, int stream) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->PlayInPane(pane, deviceId, name, stream);
}

void CDevDlg::SelectPaneOf(int64_t deviceId) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->SelectPaneOf(deviceId);
}

void CDevDlg::StopFirstPaneOf(int64_t deviceId) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->StopFirstPaneOf(deviceId);
}

int CDevDlg::SearchPlayback(POINT* screen, int64_t deviceId, const CString& name) {
  IDeviceViewers* viewers = DeviceViewers();
  return viewers != nullptr ? viewers->SearchPlayback(screen, deviceId, name) : -1;
}

void CDevDlg::PlayInAiPage(int64_t deviceId, const CString& name) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->PlayInAiPage(deviceId, name);
}

void CDevDlg::SelectInDeviceTab(int page, _DEVICE_INFO* device, bool sameItem) {
  if (IDeviceViewers* viewers = DeviceViewers()) viewers->SelectInDeviceTab(page, device, sameItem);
}

void CDevDlg::RestartDevicePlayers(const _DEVICE_INFO* device) {
  // Logins also run on the main worker: the grid and the AI page are reached only by posted messages.
  if (device == nullptr) return;
  IDeviceViewers* viewers = DeviceViewers();
  CWnd* grid = viewers != nullptr ? viewers->LiveViewWindow() : nullptr;
  CWnd* aiPage = viewers != nullptr ? viewers->AiPageWindow() : nullptr;
  for (CWnd* page : {grid, aiPage, TemperaturePage()}) {
    if (page != nullptr && page->GetSafeHwnd() != nullptr) {
      ::PostMessage(page->GetSafeHwnd(), WM_RESTART_DEVICE_PLAYERS, static_cast<WPARAM>(device->id), 0);
    }
  }
}

void CDevDlg::MarkDevicePlayersLost(const _DEVICE_INFO* device) {
  if (device == nullptr) return;
  IDeviceViewers* viewers = DeviceViewers();
  CWnd* grid = viewers != nullptr ? viewers->LiveViewWindow() : nullptr;
  if (grid != nullptr && grid->GetSafeHwnd() != nullptr) {
    ::PostMessage(grid->GetSafeHwnd(), WM_DEVICE_PLAYERS_LOST, static_cast<WPARAM>(device->id), 0);
  }
}

CWnd* CDevDlg::TemperaturePage() {
  IMainWindowServices* main = MainWindowServices();
  return main != nullptr ? main->TemperaturePage() : nullptr;
}
