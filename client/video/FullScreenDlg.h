// CFullScreenDlg: a borderless window over the whole screen. A page that shows its video full screen embeds one:
// it shows the window and moves its video area into it, and moves the area back and hides the window to leave.
// The window only covers the screen, paints a plain background and turns Escape into the owner's request to
// leave full screen; Enter, Space, Alt+F4 and the system menu's Close never close it. Shown, it takes the keyboard
// focus (keys go to the focus window, which may be a control left behind on the page: the first Escape must
// leave); hidden, it hands the focus back to the window that had it. UI thread only.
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
  // Hides the window and gives the focus back to where it was before ShowFullScreen, when that still shows.
  void HideFullScreen();

  void* m_pReserved = nullptr;
  TBaseDialog* m_pOwner = nullptr;  // set by the owner page

 private:
  HWND m_hFocusBefore = nullptr;  // the focus window when the screen was last shown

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
