// The Win32 window functions on the window registry: creating and destroying windows of a class (a standard
// control class such as "Button" or "Edit", the dialog class "#32770", or any other name for a plain window that
// paints through WM_PAINT), their position, visibility, text, focus, capture, mouse tracking, invalidation and
// painting, regions and scroll bars.
//
// Windows and their Qt widgets live on the program's UI thread (the thread that runs the Qt application); a
// window created on another thread has no widget (a message-only window). Messages may be posted and sent to any
// window from any thread (platform/win/message.h), and GetDC works from any thread.
//
// Creation sends, in order: WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, then WM_SHOWWINDOW when the window is
// created visible. DestroyWindow sends WM_DESTROY to the window, destroys its children (each gets WM_DESTROY and
// WM_NCDESTROY), then sends WM_NCDESTROY to the window.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/winuser.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CWnd;

namespace ui {
struct WindowState;
class Surface;

// The CWnd's WindowProc, or the class default when the window has none.
LRESULT CallWindowObject(WindowState* state, UINT message, WPARAM wParam, LPARAM lParam);
// Binds a CWnd to a window (NULL unbinds); the framework's Attach/SubclassWindow use it. FALSE when the window
// does not exist or already has another CWnd.
BOOL BindWindowObject(HWND hwnd, CWnd* wnd);
CWnd* WindowObject(HWND hwnd);
// The window's backing picture (client area), for drawing from any thread; null for windows that do not paint
// through messages.
std::shared_ptr<Surface> WindowSurface(HWND hwnd);
// Any thread: false while drawing into the window goes nowhere (the window or a parent is hidden, or it was never
// shown); true for a window that does not paint through messages. A thread that draws into a window through GetDC
// asks this rather than IsWindowVisible, whose window flags only the UI thread may read.
bool WindowCanBeSeen(HWND hwnd);
// True on the thread that runs the Qt application (the UI thread).
bool IsGuiThread();
// The dialog font and the base units of a dialog window (pixels per 4 horizontal and 8 vertical dialog units).
SIZE DialogBaseUnits(HWND dialog);
// The class name as the registry knows it ("Button", "#32770", ...).
CString WindowClassName(HWND hwnd);
}  // namespace ui

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // TRUE when the background still needs erasing (WM_ERASEBKGND answered 0)
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// Window classes. A class registered with a procedure gives its windows that default procedure; the standard
// control classes ("Button", "Edit", ...) and "#32770" are built in.
typedef WORD ATOM;
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCTSTR lpszMenuName;
  LPCTSTR lpszClassName;
};
typedef WNDCLASS WNDCLASSW;
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCTSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCTSTR className, WNDCLASS* wc);

// Creation.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
inline HWND CreateWindow(LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width, int height,
                         HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance, param);
}
#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
BOOL DestroyWindow(HWND hwnd);
// The default behaviour of the window's class.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int GetClassName(HWND hwnd, LPTSTR buffer, int maxCount);
// Finds a top-level window by class name and/or title (either may be null): this process's first, else a visible,
// titled one of the same user's other processes (platform/ui/window_link.h), whose handle IsIconic, ShowWindow,
// SetForegroundWindow and GetLastActivePopup accept.
HWND FindWindow(LPCTSTR className, LPCTSTR windowName);

// Relatives.
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a top-level window
HWND SetParent(HWND hwnd, HWND parent);
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);
HWND WindowFromPoint(POINT screenPoint);
HWND GetDesktopWindow();

// Long values.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value)); }
BOOL SetProp(HWND hwnd, LPCTSTR name, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCTSTR name);
HANDLE RemoveProp(HWND hwnd, LPCTSTR name);

// Text.
BOOL SetWindowText(HWND hwnd, LPCTSTR text);
int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);
BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPTSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Visibility and state.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);  // the window and all its parents are shown
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns TRUE when the window was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// The window's most recently active pop-up (a top-level window it owns), or the window itself.
HWND GetLastActivePopup(HWND hwnd);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();

// Position. Child windows are placed in their parent's client coordinates, top-level windows on the screen; the
// client area of every window is its whole rectangle (frames are the desktop's, not part of the window).
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// The window's normal place: rcNormalPosition in the parent's client coordinates (the screen's for a top-level
// window); showCmd SW_SHOWNORMAL or SW_HIDE. Setting it moves the window there and shows it so.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Gives the window a shape: outside the region nothing is shown and the mouse passes through. The window owns
// the region afterwards (deleted when replaced or when the window goes); a null region removes the shape.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN region);  // copies the shape into `region`; ERROR without one

// Painting. Invalidated areas are painted when the UI thread's event loop runs (or at once by UpdateWindow):
// WM_ERASEBKGND (when an invalidation asked for erasing) and WM_PAINT draw into the window's backing picture
// through BeginPaint/EndPaint (CPaintDC), which is then shown.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A DC on the client area, from any thread; drawing asks the window for a repaint. Give it back with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
BOOL LockWindowUpdate(HWND hwnd);

// Input.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// The rectangle (screen coordinates) the cursor is held in; null frees it. The desktop keeps the pointer free,
// so the rectangle is only recorded and reported back.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(LPRECT rect);
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
inline BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) { return TrackMouseEvent(track); }
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// A cursor of the system (IDC_ARROW ...) with a null instance, else a CURSOR resource of the program.
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name);
HICON LoadIcon(HINSTANCE instance, LPCTSTR name);
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
UINT GetDoubleClickTime();
BOOL MessageBeep(UINT type);

// Scroll bars of a window (SB_HORZ, SB_VERT) or of a scroll-bar control (SB_CTL).
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// System metrics of the (virtual) screen.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SPI_GETWORKAREA 0x0030u
int GetSystemMetrics(int index);
BOOL SystemParametersInfo(UINT action, UINT param, PVOID value, UINT winIni);
DWORD GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, LPRECT rect);

inline HWND CreateWindowExW(DWORD e, LPCTSTR c, LPCTSTR n, DWORD s, int x, int y, int w, int h, HWND p, HMENU m,
                            HINSTANCE i, LPVOID v) {
  return CreateWindowEx(e, c, n, s, x, y, w, h, p, m, i, v);
}
inline LRESULT DefWindowProcW(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
inline BOOL SetWindowTextW(HWND h, LPCTSTR t) { return SetWindowText(h, t); }
inline int GetWindowTextW(HWND h, LPTSTR b, int n) { return GetWindowText(h, b, n); }
