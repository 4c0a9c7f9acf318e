// CDevDlg: the device tree panel of the left view and the program's one device registry (g_pDevDlg). The
// registry (CDeviceRegistry) owns every device session; the left view creates the panel before the start-up
// loads the project and destroys it with itself at shutdown, which logs every device out.
//
// Ownership: owned by the left view; g_pDevDlg points at it from its construction to its destruction.
// Locking: the registry's (see DeviceRegistry.h). The tree is built without a window until the panel's tree
// control exists; the maps and sessions are complete either way.
#pragma once

#include "client/devices/DeviceRegistry.h"

class CDevDlg : public CDeviceRegistry {
 public:
  CDevDlg();
  ~CDevDlg() override;
  CDevDlg(const CDevDlg&) = delete;
  CDevDlg& operator=(const CDevDlg&) = delete;
};

// The one device registry; null before the left view made it and after it is gone.
extern CDevDlg* g_pDevDlg;
