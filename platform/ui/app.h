// The application object and the message loops. The Qt event loop and platform/win's message queue of the UI
// thread are one loop: a message arriving in the queue wakes Qt (win::SetQueueWakeHook), and Qt then hands the
// waiting messages out in batches, each through PreTranslateMessage (the window, its parents and the main
// window) and then to the window procedure. Modal loops (DoModal, message boxes) nest; WM_QUIT ends the
// innermost loop, and a modal loop it ends passes it on to the loop around it.
#pragma once

#include <functional>

#include "platform/ui/object.h"
#include "platform/win/cstring.h"

class CWnd;

namespace ui {

// Starts the Qt application on the calling thread (the UI thread) when there is none yet. Without a display
// (no DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM) it runs headless on the offscreen platform.
void EnsureApplication();

// Dispatches at most maxCount waiting messages of the calling thread without waiting (input events waiting in
// Qt are turned into messages first); returns how many it dispatched. WM_QUIT stays queued for the loop.
int PumpMessages(int maxCount);

// The pump of a window thread inside a long command of its own, which must not start another: Qt's events are
// handled (windows paint; input becomes messages), then mouse movement, and the waiting messages of `window`
// numbered first..last. Input that can start a command (keys, mouse buttons and wheel, caption clicks) and
// commands (WM_COMMAND, WM_SYSCOMMAND, WM_CLOSE) are taken off the queue unhandled; every other message waits
// for the loop. Returns how many key presses, clicks and commands it refused.
int PumpDuringCommand(HWND window, UINT first, UINT last);

// Runs the calling thread's message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Runs a modal loop for a window until EndModalLoop is called for it (or WM_QUIT arrives: the result is then
// -1 and WM_QUIT is posted again for the loop around). Returns the result given to EndModalLoop.
INT_PTR RunModalLoop(HWND window);
// Ends the modal loop of a window (at once when it is the innermost; else when the loops inside it end). FALSE
// when the window has no modal loop running.
BOOL EndModalLoop(HWND window, INT_PTR result);
bool InModalLoop(HWND window);
// Called with each window whose modal loop starts, once it shows (test scripts answer dialogs through it).
void SetModalStartHook(std::function<void(HWND)> hook);

// Offers a retrieved message to PreTranslateMessage of its window's chain and of the application; TRUE when
// one of them took it. The loops call this before dispatching.
BOOL PreTranslate(MSG* msg);

}  // namespace ui

// The framework's thread and application objects.
class CWinThread : public CCmdTarget {
 public:
  CWinThread();
  ~CWinThread() override;
  CWnd* m_pMainWnd = nullptr;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int Run();
  virtual int ExitInstance() { return m_exitCode; }
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count) { return FALSE; }
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

 protected:
  int m_exitCode = 0;
};

class CWinApp : public CWinThread {
 public:
  // The one application object; its name is the program's title (message box captions).
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  CString m_strAppName;
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_lpCmdLine = L"";
  HINSTANCE m_hInstance = nullptr;
  int m_nCmdShow = 1;
  virtual HCURSOR LoadCursor(UINT id) const;
  virtual HCURSOR LoadStandardCursor(LPCTSTR name) const;
  virtual HICON LoadIcon(UINT id) const;

 private:
  CString m_cmdLine;
  friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCTSTR AfxGetAppName();
void AfxPostQuitMessage(int exitCode);
// The framework's entry: starts Qt, runs the application object's InitInstance, then its Run (when InitInstance
// returned TRUE), then ExitInstance; returns the exit code. The program's main() calls it.
int AfxWinMain(int argc, char** argv);
// Message boxes with the program's title (msgbox.cpp).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = (UINT)-1);
