// CFullScreenDlg: a borderless window over the whole screen. A page that shows its video full screen embeds one:
// it shows the window and moves its video area into it, and moves the area back and hides the window to leave.
// The window only covers the screen, paints a plain background and turns Escape into the owner's request to
// leave full screen; Enter, Space, Alt+F4 and the system menu's Close never close it. UI thread only.
#pragma once

#include "platform/ui/dialog.h"
#include "resources/resource.h"

class TBaseDialog;

class CFullScreenDlg : public CDialogEx {
 public:
  CFullScreenDlg();
  ~CFullScreenDlg() override;

  // 1, or 0 when the window cannot be made. Creates the window on first use, then sizes it to the screen and shows it.
  int ShowFullScreen();

  void* m_pReserved = nullptr;
  TBaseDialog* m_pOwner = nullptr;  // set by the owner page

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override;
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 public:
  void Escape() { OnCancel(); }
};
