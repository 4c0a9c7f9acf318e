// Inside the window registry: what the layer keeps per HWND and the class behaviours (the default window
// procedure of "Button", "Edit", "#32770", ...). Used by the files of platform/ui only.
#pragma once

#include <QCursor>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/surface.h"
#include "platform/ui/window.h"

class QTimer;

namespace ui {

class Behaviour;

struct WindowState : std::enable_shared_from_this<WindowState> {
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::wstring className;
  UINT classStyle = 0;
  HBRUSH classBrush = nullptr;
  HCURSOR classCursor = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;   // top-level windows
  std::wstring text;
  QRect rect;  // parent client coordinates for children, screen coordinates for top-level windows
  HFONT font = nullptr;
  HRGN region = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR dialogResult = 0;  // DWLP_MSGRESULT
  WNDPROC subclassProc = nullptr;
  HMENU menu = nullptr;
  std::map<std::wstring, HANDLE> props;
  HICON bigIcon = nullptr;  // WM_SETICON; the window does not own them
  HICON smallIcon = nullptr;

  CWnd* wnd = nullptr;        // the CWnd whose WindowProc gets the messages
  CWnd* permanent = nullptr;  // the CWnd FromHandlePermanent finds (wnd, or one attached without routing)
  std::unique_ptr<CWnd> temporary;  // FromHandle's stand-in for windows without a CWnd

  std::unique_ptr<Behaviour> behaviour;
  QPointer<QWidget> widget;
  SurfacePtr surface;  // windows that paint through WM_PAINT

  // Painting.
  bool invalid = false;
  bool erase = false;
  QRegion invalidRegion;
  bool painting = false;
  bool redrawOff = false;  // WM_SETREDRAW FALSE

  // Mouse tracking (TrackMouseEvent) and hover.
  bool mouseInside = false;
  DWORD trackFlags = 0;
  DWORD hoverTime = 0;
  QPoint lastMouse;
  QTimer* hoverTimer = nullptr;

  // Scroll bars of the window itself.
  SCROLLINFO scroll[2] = {{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0}, {sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0}};
  bool scrollDisabled[2] = {false, false};

  bool desktopChild = false;  // a child that SetParent(null) made a window of the desktop
  bool destroying = false;
  bool gone = false;  // WM_NCDESTROY handled

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool Visible() const { return (style & WS_VISIBLE) != 0; }
  bool Enabled() const { return (style & WS_DISABLED) == 0; }
  QRect ClientRect() const { return QRect(0, 0, rect.width(), rect.height()); }
};

using WindowPtr = std::shared_ptr<WindowState>;

// The state of a window of the calling thread; null for unknown windows and windows of other threads.
WindowState* FindWindowState(HWND hwnd);
// A window whose message this thread is handling (alive while it is handled), or null: no lock taken.
WindowState* HandledWindowState(HWND hwnd);
// The state of any window, for the few reads other threads may do (surface, size).
WindowPtr FindWindowAnyThread(HWND hwnd);
// Every window in creation order (owner-thread use).
std::vector<WindowPtr> AllWindows();
std::vector<HWND> ChildWindows(HWND parent);  // direct children, in creation (z) order
HWND HwndOfWidget(const QObject* object);     // the window a widget (or one of its parts) belongs to
void TagWidget(QObject* object, HWND hwnd);   // marks a widget part as belonging to a window
// The window that takes a mouse event aimed at `hwnd` at a client point: a shaped window lets it through
// outside its region.

// The default behaviour of a window class: its window procedure and its Qt widget.
class Behaviour {
 public:
  virtual ~Behaviour() = default;
  // The widget that shows the window; the default shows the backing picture painted through WM_PAINT.
  virtual QWidget* CreateWidget(WindowState& state, QWidget* parent);
  // The class's default procedure; the base is the plain window's DefWindowProc.
  virtual LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam);
  // True for controls drawn by Qt (edit, combo box, list view...): their input reaches Qt when it reaches the
  // class's default procedure. False for windows that paint through WM_PAINT into their backing picture.
  virtual bool Native() const { return false; }
  // Hooks after the layer changed the window's state.
  virtual void TextChanged(WindowState& state) {}
  virtual void StyleChanged(WindowState& state, DWORD oldStyle) {}
  virtual void FontChanged(WindowState& state) {}
  virtual void EnableChanged(WindowState& state) {}
  virtual void Created(WindowState& state) {}
  // Called once when the window goes (after WM_NCDESTROY), before its widget is deleted.
  virtual void Destroyed(WindowState& state) {}
  // The window's current text when the class keeps it in its widget (edit boxes).
  virtual bool ReadText(const WindowState& state, std::wstring& text) const { return false; }
};

// The plain window's default procedure (text, painting, erasing, closing, hit testing, ...).
LRESULT PlainDefWindowProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam);
// The behaviour for a class name: the standard controls, the dialog class, or a plain window.
std::unique_ptr<Behaviour> MakeBehaviour(const std::wstring& className, UINT* classStyle);
// Canonical spelling of the standard class names ("button" -> "Button").
std::wstring CanonicalClassName(const std::wstring& name);

// Painting (paint.cpp).
QWidget* MakeSurfaceWidget(WindowState& state, QWidget* parent);
void PaintWindowNow(WindowState& state);
void ResizeSurface(WindowState& state);
void InvalidateState(WindowState& state, const QRegion& region, bool erase);

// Input (input.cpp).
void WatchWidget(QWidget* widget, HWND hwnd);  // routes its Qt input to the window as messages
// Replays to Qt the input event behind the message now reaching a native control's default procedure.
bool PassInputToQt(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam);
// Called by the pump for an input message it is about to dispatch or has dropped.
void InputMessageDone(const MSG& msg);
void MouseMovedOver(WindowState& state, QPoint client);
void ForgetInputState(HWND hwnd);
UINT MouseKeyFlags();
// The Qt cursor behind a cursor handle (LoadCursor, SetCursor); Qt's arrow for null or unknown handles.
QCursor CursorOf(HCURSOR handle);

// Sends a notification to the parent (WM_COMMAND with the control's id and the code).
void NotifyParentCommand(WindowState& state, UINT code);
LRESULT NotifyParent(WindowState& state, NMHDR& header);

// The CWnd being created by CWnd::CreateEx on this thread: CreateWindowEx binds it before the first message.
void SetCreatingWindowObject(CWnd* wnd);
CWnd* TakeCreatingWindowObject();
// Settings of a registered window class (RegisterClass, AfxRegisterWndClass); unknown names keep the defaults.
void ClassSettings(const std::wstring& name, UINT* style, HBRUSH* brush, HCURSOR* cursor);
// The message being handled on this thread (innermost), or null.
const MSG* CurrentMessage();
// The client area's top-left corner in screen coordinates.
QPoint ClientOrigin(HWND hwnd);
// True on the offscreen platform (tests): no raising of windows, no window masks on the desktop.
bool Headless();
// Focus and activation bookkeeping of the UI thread (input.cpp).
void ClearFocus();
// Moves a top-level window with the mouse until the left button goes up (a caption drag).
void BeginWindowDrag(HWND hwnd);
void NoteActiveWindow(HWND hwnd);

// The text of a window as the registry or its class holds it.
std::wstring TextOf(const WindowState& state);
// The program's title for message boxes (the application's name).
CString ProgramTitle();

}  // namespace ui
