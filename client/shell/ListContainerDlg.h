// ListContainerDlg: the device list of the left view. It creates and owns the device tree panel CDevDlg, the
// program's one device registry (g_pDevDlg): the object with the container, so the registry exists before the
// start-up logs devices in, and its window with the container's window. UI thread only.
#pragma once

#include <memory>

#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CDevDlg;

class ListContainerDlg : public CDialogEx, public CLang {
 public:
  ListContainerDlg(CWnd* parent, const wchar_t* language);
  ~ListContainerDlg() override;

  int CreateChildren();
  // Shows the device tree (the device-list and group-list commands).
  void OnDeviceList();
  // Gives the device tree panel the container's language, which reloads its texts.
  int LoadText() override;
  CDevDlg* GetDevDlg() { return m_pDevDlg.get(); }
  int m_bCreated = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<CDevDlg> m_pDevDlg;
  CPngButton m_btnDevices;
  CPngButton m_btnGroups;
  CPngButton m_btnMap;
};
