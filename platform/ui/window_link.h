// Windows of the same user's other processes: FindWindow reaches their top-level windows, and IsIconic,
// ShowWindow, SetForegroundWindow and GetLastActivePopup act on what it found.
//
// Every process that shows top-level windows listens on a UNIX-domain socket named after its process id in a
// folder only the user can open ($XDG_RUNTIME_DIR/winlink, else /tmp/winlink-<uid> with mode 0700). Peers are
// accepted only when the kernel reports the same user id (SO_PEERCRED) on both ends. Requests are answered on
// the UI thread; a peer that does not answer within a short time counts as having no window. Sockets left by
// processes that ended are removed by the next process that finds them refusing. UI_WINDOW_LINK=off in the
// environment turns all of this off (the test programs run so, side by side).
//
// A window of another process is a handle of its own kind (never a handle of this process); the window
// functions of window.h hand it to the functions below.
#pragma once

#include "platform/win/types.h"

namespace ui {

// Starts listening (once per process, on the UI thread; later calls do nothing).
void StartWindowLink();
// True for a handle that stands for a window of another process.
bool IsRemoteWindow(HWND hwnd);
// A visible, titled top-level window of another process of this user matching class and title (either may be
// null), or null.
HWND FindRemoteWindow(LPCTSTR className, LPCTSTR windowName);
BOOL RemoteIsIconic(HWND hwnd);
BOOL RemoteShowWindow(HWND hwnd, int command);
BOOL RemoteSetForegroundWindow(HWND hwnd);
HWND RemoteLastActivePopup(HWND hwnd);
// FindWindow within this process only.
HWND FindLocalWindow(LPCTSTR className, LPCTSTR windowName);

}  // namespace ui
