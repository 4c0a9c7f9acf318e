// The pages the device panel hands cameras to: the live view's grid, the playback manager, the AI capture page and
// the device tabs.
// The device panel knows them only through this interface: the shell implements it over the pages it makes
// (ProgramDeviceViewers, client/shell/DeviceViewers.cpp) and the application registers that when it is made.
// Without a registration the panel hands cameras to nobody, as when no page is open.
//
// Locking: the registration is written before any window or worker runs; readers on other threads see it through
// an atomic pointer. UI thread only, except the two windows of a login's restart.
#pragma once

#include <cstdint>

#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CWnd;
struct _DEVICE_INFO;

class IDeviceViewers {
 public:
  // The live view's grid; nothing (-1, 0) while there is none.
  virtual void PlayInCurrentPane(int64_t deviceId, const CString& name) = 0;
  // The pane under a screen point; -1 for none.
  virtual int PaneFromPoint(POINT screen) = 0;
  virtual int PaneCount() = 0;
  virtual void PlayInPane(int pane, int64_t deviceId, const CString& name, int stream) = 0;
  // The pane that shows the camera becomes the current one.
  virtual void SelectPaneOf(int64_t deviceId) = 0;
  virtual void StopFirstPaneOf(int64_t deviceId) = 0;

  // The playback manager searches the camera's recordings (in the window under the point, or the selected one);
  // -1 when no playback window takes it.
  virtual int SearchPlayback(POINT* screen, int64_t deviceId, const CString& name) = 0;
  // The AI page's current view plays the camera.
  virtual void PlayInAiPage(int64_t deviceId, const CString& name) = 0;
  // The current page of the device management tab (page 4) or of the device configuration tab (page 9) takes the
  // camera; sameItem when the tree's click was on the item clicked before.
  virtual void SelectInDeviceTab(int page, _DEVICE_INFO* device, bool sameItem) = 0;

  // Any thread: the windows that reopen a camera's players on WM_RESTART_DEVICE_PLAYERS, the live view's grid
  // and the AI page; null for one that does not exist. Only posted to.
  virtual CWnd* LiveViewWindow() = 0;
  virtual CWnd* AiPageWindow() = 0;

 protected:
  ~IDeviceViewers() = default;
};

// The program's pages, reached through their window pointers (g_pVideoManagerDlg, g_pPlayBackMngDlg, g_pAIMainDlg,
// g_pDeviceMainDlg, g_pDeviceCfgMainDlg).
IDeviceViewers& ProgramDeviceViewers();

// Null before the program registered its pages.
IDeviceViewers* DeviceViewers();
void SetDeviceViewers(IDeviceViewers* viewers);
