// CLeftViewDlg: the left column of the main window (275 pixels wide, under the navigation bar), which holds the
// device list and the PTZ panel. A blank child until those land; PrepareChildren is where they are made.
// UI thread only.
#pragma once

#include <memory>

#include "BaseClass/Lang.h"
#include "platform/ui/dialog.h"
#include "resources/resource.h"

class CDevDlg;

class CLeftViewDlg : public CDialogEx, public CLang {
 public:
  CLeftViewDlg(CWnd* parent, const wchar_t* language);
  ~CLeftViewDlg() override;

  // Builds the child objects before the window is created; idempotent.
  int PrepareChildren();

 protected:
  BOOL OnInitDialog() override;

  std::unique_ptr<CDevDlg> m_pDevDlg;  // the device tree panel and device registry (g_pDevDlg)
  void OnOK() override {}
  void OnCancel() override {}
};
