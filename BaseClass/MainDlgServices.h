// What the dialog bases ask of the main window: its language, its window, and a message pump that also
// notices when the program is closing. The main window implements it and sets g_pMainDlg in its constructor;
// before that the pointer is empty.
#pragma once

class CLang;
class CWnd;

class CMainDlgServices {
 public:
  // -100 when the program is closing (after its shutdown ran), otherwise the number of messages of the last
  // batch dispatched (at most count).
  virtual int DoEvents(int count) = 0;
  // The main window's language part (the program's language).
  virtual CLang& GetLang() = 0;
  virtual CWnd* GetWnd() = 0;

 protected:
  ~CMainDlgServices() = default;
};

extern CMainDlgServices* g_pMainDlg;

// The program's language part: the main window's, or g_Lang before there is a main window.
CLang& ProgramLang();
