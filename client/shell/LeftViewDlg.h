// CLeftViewDlg: the left column of the main window (275 pixels wide, under the navigation bar): the device list
// in its list container on top and, when ui.xml enables the PTZ panel, a button that opens and closes the panel
// below it. The main window shows it beside the pages that take cameras from the tree and lays it out through
// LayoutPanels. UI thread only.
//
// Ownership: the list container (and through it the device tree panel g_pDevDlg) and the PTZ panel belong to
// the left view; the main window owns the left view.
#pragma once

#include <memory>

#include "core/Lang.h"
#include "BaseClass/PngButton.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CPTZDlg;
class ListContainerDlg;

class CLeftViewDlg : public CDialogEx, public CLang {
 public:
  static constexpr int kModeList = 1;     // the device list only
  static constexpr int kModeWithPtz = 2;  // the device list with the PTZ panel under it

  CLeftViewDlg(CWnd* parent, const wchar_t* language);
  ~CLeftViewDlg() override;

  // Builds the child objects before the window is created; idempotent.
  int PrepareChildren();
  // Lays the list, the PTZ button and the PTZ panel out for a mode and records it; any other mode does nothing.
  void LayoutPanels(int mode);
  void ShowPtzButton(bool show);
  // The list container over the whole column, the PTZ button and panel hidden (pages without PTZ); a resize keeps
  // it so until the next LayoutPanels, which the live view calls with the recorded mode.
  void ShowListOnly();
  // The list container shows the device tree.
  void ShowDeviceList();
  int LoadText() override;

  ListContainerDlg* GetListContainer() { return m_pList.get(); }
  int m_nLayoutMode = kModeList;
  // The PTZ panel; null while ui.xml does not enable it.
  CDialog* m_pPtzDlg = nullptr;
  CPTZDlg* GetPtzDlg() { return m_pPtz.get(); }
  CPngButton m_btnPtz;
  CPngButton m_btnAlarm;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPtzButton();
  DECLARE_MESSAGE_MAP()

 private:
  bool PtzEnabled() const;

  bool m_bListOnly = false;
  std::unique_ptr<ListContainerDlg> m_pList;
  std::unique_ptr<CPTZDlg> m_pPtz;
};
