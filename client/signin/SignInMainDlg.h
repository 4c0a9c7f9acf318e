// CSignInMainDlg: the sign-in tab of the main window. It creates its three pages hidden, each under its own
// "ui.xml" switch (CSignInMainDlg_<page class>): the meeting rooms page, the meetings page and the visitor
// reception page, and on its first show gives tab items, for a user with the right "signin", to the visitor
// page ("迎宾管理") and to the rooms and meetings pages. The main window reaches the visitor welcome screen
// through it (VisitorScreen) to hand it recognised faces.
//
// Threads: window thread, except VisitorScreen, which the capture worker calls; the pages it returns live as
// long as the tab's window, and the main window stops its worker before it destroys its pages.
#pragma once

#include "client/MainTabBaseDlg.h"

class CSignInRoomDlg;
class CSigninMeetigDlg;
class CSignInVisitorDlg;
class IVisitorScreen;

class CSignInMainDlg : public CMainTabBaseDlg {
 public:
  CSignInMainDlg(CWnd* parent, const wchar_t* language);
  ~CSignInMainDlg() override;

  // 0, or -1 when the program is closing.
  int CreateSubPages() override;
  int CreatePages() override;
  void OnDestroy() override;

  // The visitor page's welcome screen; null without a visitor page.
  IVisitorScreen* VisitorScreen();

  CSignInRoomDlg* m_pRoomDlg = nullptr;
  CSigninMeetigDlg* m_pMeetingDlg = nullptr;
  CSignInVisitorDlg* m_pVisitorDlg = nullptr;

 private:
  void DestroyPages();
};
