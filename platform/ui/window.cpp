// The window registry: creation and destruction, relatives, long values, text, visibility, position, regions
// and the window's own scroll bars. Painting is in paint.cpp, input in input.cpp, loops in app.cpp.
#include "platform/ui/window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/window_link.h"
#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"
#include "platform/win/error.h"
#include "platform/win/thread.h"

namespace ui {
namespace {

// One lock guards both containers. The map holds a shared reference to each window's state and the
// vector holds the same handles in order, so a handle must enter and leave both together, as in
// CreateWindowEx and ui::ForgetWindow.
struct Registry {
  std::mutex lock;
  std::unordered_map<HWND, WindowPtr> windows;
  std::vector<HWND> order;  // creation order: z-order among siblings (later is on top)
};

// The registry is allocated once and never freed, so windows can still be looked up while static
// objects are being destroyed at exit.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

thread_local std::vector<MSG> t_messages;  // the messages being handled on this thread, innermost last
// The windows of those messages, each kept alive by its handler: found without the registry's lock.
thread_local std::vector<WindowState*> t_handling;

// Name of the dynamic Qt property that links a widget back to its handle: TagWidget writes it,
// HwndOfWidget reads it and ForgetWindow clears it.
const char* kHwndProperty = "telvaneHwnd";

LRESULT WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void* userdata);

void ForgetWindow(WindowState& state);

// Destroys the children of a window after its WM_DESTROY, the last created first.
void DestroyChildren(HWND hwnd) {
  // ChildWindows returns a copy of the handles, so the registry may change under the loop as each
  // child is destroyed.
  auto children = ChildWindows(hwnd);
  for (auto it = children.rbegin(); it != children.rend(); ++it) ::DestroyWindow(*it);
}

// Entry point for a window's messages. The userdata is the raw state pointer given to
// CreateWindowHandle. The message and the state are pushed on the thread's stacks for the length
// of the handler, so that CurrentMessage and HandledWindowState can find them, and the two
// destruction messages then get their follow-up work here.
LRESULT WindowProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void* userdata) {
  auto* raw = static_cast<WindowState*>(userdata);
  WindowPtr keep = raw->shared_from_this();  // the state outlives this call even if the window goes
  // Once ForgetWindow has run, a late message is answered with 0 and reaches neither the CWnd nor
  // the behaviour.
  if (keep->gone) return 0;
  t_messages.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
  t_handling.push_back(keep.get());
  // A procedure set through GWLP_WNDPROC gets the message first. It can pass the message on with
  // CallWindowProc and the null procedure that it read as the old value.
  LRESULT result = keep->subclassProc ? keep->subclassProc(hwnd, message, wParam, lParam)
                                      : CallWindowObject(keep.get(), message, wParam, lParam);
  t_handling.pop_back();
  t_messages.pop_back();
  // The window's own handler has finished by now, so it could still reach its children during
  // WM_DESTROY. They go before the parent is forgotten.
  if (message == WM_DESTROY) DestroyChildren(hwnd);
  if (message == WM_NCDESTROY) ForgetWindow(*keep);
  return result;
}

// Called once the window's last message is handled: unbinds its CWnd, drops its widget and its entry.
void ForgetWindow(WindowState& state) {
  // Set before anything else: from here on FindWindowState and ChildWindows treat the window as
  // absent, even if the calls below ask for it.
  state.gone = true;
  ForgetInputState(state.hwnd);
  if (state.behaviour) state.behaviour->Destroyed(state);
  // The surface is shared through WindowSurface and may outlive the window, so its callback is cut
  // before the state goes away.
  if (state.surface) state.surface->SetDirtyCallback(nullptr);
  if (state.widget) {
    QWidget* widget = state.widget;
    widget->hide();
    // An invalid QVariant removes the property, so a look-up from this widget no longer yields the
    // dead handle.
    widget->setProperty(kHwndProperty, QVariant());
    // Deletion waits for the event loop, because this code may be running inside an event of the
    // same widget.
    widget->deleteLater();
    state.widget = nullptr;
  }
  // The window has owned its region since SetWindowRgn, so it is deleted here.
  if (state.region) ::DeleteObject(state.region), state.region = nullptr;
  // The object is taken out before both bindings are cleared, since it is still needed for the
  // notification at the end.
  CWnd* wnd = state.wnd ? state.wnd : state.permanent;
  state.wnd = nullptr;
  state.permanent = nullptr;
  state.temporary.reset();
  // Declared outside the locked block so that the registry's reference is dropped after the lock
  // is released, and no state is destroyed while the lock is held.
  WindowPtr keep;
  {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto found = registry.windows.find(state.hwnd);
    if (found != registry.windows.end()) keep = std::move(found->second), registry.windows.erase(found);
    std::erase(registry.order, state.hwnd);
  }
  // This comes last and without the lock: PostNcDestroy may call window functions, and an override
  // may delete the object, so wnd is not touched afterwards. The handle is cleared first, so the
  // object no longer names a window.
  if (wnd) {
    wnd->m_hWnd = nullptr;
    wnd->PostNcDestroy();
  }
}

void RaiseWidget(QWidget* widget) {
  if (widget->isWindow() && Headless()) return;
  widget->raise();
}

// Gives null when the parent belongs to another thread, since FindWindowState finds only windows
// of the calling thread.
QWidget* ParentWidget(HWND parent) {
  WindowState* state = FindWindowState(parent);
  return state ? state->widget.data() : nullptr;
}

// The widget of the top-level window that owns a window (for owned popups).
QWidget* TopWidget(HWND hwnd) {
  // Climbs from child to parent until it meets a window that is not a child. A null or unknown
  // handle ends the loop and gives null.
  while (WindowState* state = FindWindowState(hwnd)) {
    if (!state->IsChild()) return state->widget;
    hwnd = state->parent;
  }
  return nullptr;
}

Qt::WindowFlags TopLevelFlags(const WindowState& state) {
  Qt::WindowFlags flags = state.owner ? Qt::Dialog : Qt::Window;
  // WS_CAPTION is made of two bits, one of which is WS_BORDER, so the whole mask is compared. A
  // window with WS_BORDER alone still counts as having no caption and becomes frameless.
  if ((state.style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  if (state.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (state.exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
  return flags;
}

// Makes the Qt side of a window. A child is created directly inside its parent's widget; a
// top-level one is created without a parent and then attached to its owner's top-level widget,
// because the window flags have to be passed along with that parent. If no widget is made,
// state.widget stays null, which the rest of the code tests for.
void MakeWidget(WindowState& state) {
  if (!IsGuiThread()) return;  // a message-only window
  QWidget* parent = state.IsChild() ? ParentWidget(state.parent) : TopWidget(state.owner);
  QWidget* widget = state.behaviour->CreateWidget(state, state.IsChild() ? parent : nullptr);
  if (!widget) return;
  if (!state.IsChild()) {
    widget->setParent(parent, TopLevelFlags(state));
    // Closing must not delete the widget: its lifetime follows the handle, and ForgetWindow
    // disposes of it.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->setWindowTitle(QString::fromWCharArray(state.text.c_str()));
  }
  // The rectangle is relative to the parent for a child and to the screen for a top-level window,
  // which is also how Qt reads it. Qt's geometry leaves out the frame, so the rectangle describes
  // the client area.
  widget->setGeometry(state.rect);
  state.widget = widget;
  TagWidget(widget, state.hwnd);
  WatchWidget(widget, state.hwnd);
  // Only a child passes its disabled state on to Qt, the same rule that EnableWindow follows.
  if (state.IsChild() && !state.Enabled()) widget->setEnabled(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Registry access.

WindowState* HandledWindowState(HWND hwnd) {
  // Searches from the innermost message outwards. The state found may already be gone, and the
  // caller has to check that.
  for (auto it = t_handling.rbegin(); it != t_handling.rend(); ++it) {
    if ((*it)->hwnd == hwnd && (*it)->threadId == GetCurrentThreadId()) return *it;
  }
  return nullptr;
}

// The usual look-up for code that changes a window. It gives null for a null or unknown handle,
// for a window already gone and for one owned by another thread. The pointer is not a reference:
// sending a message can destroy the window, so code that needs the state across messages must hold
// shared_from_this or ask IsWindow again.
WindowState* FindWindowState(HWND hwnd) {
  if (!hwnd) return nullptr;
  // Most look-ups are of a window whose message this thread is handling.
  if (WindowState* handled = HandledWindowState(hwnd)) return handled->gone ? nullptr : handled;
  WindowPtr state = FindWindowAnyThread(hwnd);
  if (!state || state->threadId != GetCurrentThreadId() || state->gone) return nullptr;
  return state.get();  // owner thread: the registry keeps it alive until WM_NCDESTROY on this thread
}

// Works from any thread and returns a shared reference, so the state stays alive while the caller
// reads it. The lock covers the look-up only, and a window marked as gone can still be returned
// until its entry is erased.
WindowPtr FindWindowAnyThread(HWND hwnd) {
  auto& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.windows.find(hwnd);
  return found == registry.windows.end() ? nullptr : found->second;
}

// These two Qt platforms have no real desktop behind them. RaiseWidget and SetWindowRgn leave
// top-level windows alone there.
bool Headless() {
  return QGuiApplication::platformName() == QLatin1String("offscreen") ||
         QGuiApplication::platformName() == QLatin1String("minimal");
}

// Returns a snapshot in creation order, so callers can send messages or destroy windows while
// walking it without holding the lock, which is not recursive.
std::vector<WindowPtr> AllWindows() {
  auto& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::vector<WindowPtr> all;
  // Indexing relies on each handle in the order list having a map entry; a missing one would be
  // inserted here as null.
  for (HWND hwnd : registry.order) all.push_back(registry.windows[hwnd]);
  return all;
}

// Lists direct children only, oldest first, leaving out those already gone. Callers that want the
// topmost child walk the list backwards.
std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> children;
  for (const auto& state : AllWindows()) {
    if (state->IsChild() && state->parent == parent && !state->gone) children.push_back(state->hwnd);
  }
  return children;
}

void TagWidget(QObject* object, HWND hwnd) {
  object->setProperty(kHwndProperty, QVariant::fromValue(reinterpret_cast<qulonglong>(hwnd)));
}

// Climbs the object tree until it finds a tagged object, so a widget nested inside a control
// resolves to the window that contains it. Gives null when nothing on the way up is tagged.
HWND HwndOfWidget(const QObject* object) {
  for (; object; object = object->parent()) {
    QVariant value = object->property(kHwndProperty);
    if (value.isValid()) return reinterpret_cast<HWND>(value.toULongLong());
  }
  return nullptr;
}

// Delivers a message past any subclass procedure: to the bound CWnd if there is one, otherwise to
// the default handling of the window's class.
LRESULT CallWindowObject(WindowState* state, UINT message, WPARAM wParam, LPARAM lParam) {
  if (state->wnd) return state->wnd->WindowProc(message, wParam, lParam);
  return state->behaviour->DefProc(*state, message, wParam, lParam);
}

// Ties a CWnd to a window, or unties it when wnd is null. Binding the same object again is
// accepted, but a window bound to A refuses B until A has been unbound with null.
BOOL BindWindowObject(HWND hwnd, CWnd* wnd) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  if (wnd && state->wnd && state->wnd != wnd) return FALSE;
  state->wnd = wnd;
  state->permanent = wnd;
  return TRUE;
}

CWnd* WindowObject(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  return state ? state->permanent : nullptr;
}

// The returned reference keeps the surface alive even if its window is destroyed meanwhile, and
// the call works from any thread.
std::shared_ptr<Surface> WindowSurface(HWND hwnd) {
  WindowPtr state = FindWindowAnyThread(hwnd);
  return state ? state->surface : nullptr;
}

// Only a surface that has been released counts as unseen. A window without a surface, or an
// unknown handle, gives true.
bool WindowCanBeSeen(HWND hwnd) {
  const std::shared_ptr<Surface> surface = WindowSurface(hwnd);
  return surface == nullptr || !surface->Released();
}

CString WindowClassName(HWND hwnd) {
  WindowPtr state = FindWindowAnyThread(hwnd);
  return state ? CString(state->className.c_str()) : CString();
}

// The behaviour is asked first, since a control may hold the current text itself; the stored text
// serves when it declines.
std::wstring TextOf(const WindowState& state) {
  std::wstring text;
  if (state.behaviour && state.behaviour->ReadText(state, text)) return text;
  return state.text;
}

// The pointer leads into the thread's message stack. It holds only until that message ends or
// another one starts, because a push can move the vector's storage.
const MSG* CurrentMessage() { return t_messages.empty() ? nullptr : &t_messages.back(); }

// Reports an event to the parent, or to the owner of a top-level window. The id goes in the low
// word and the code in the high word: id 5 with code 2 gives 0x00020005. The call returns after
// the parent has handled it.
void NotifyParentCommand(WindowState& state, UINT code) {
  HWND parent = state.IsChild() ? state.parent : state.owner;
  if (!parent) return;
  ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(state.id, code), reinterpret_cast<LPARAM>(state.hwnd));
}

// Fills in the sender's handle and id, leaves the code to the caller, and passes the parent's
// answer back. The header is sent by address, so it may be the first member of a larger structure
// that the parent reads or writes. Without a parent the answer is 0.
LRESULT NotifyParent(WindowState& state, NMHDR& header) {
  header.hwndFrom = state.hwnd;
  header.idFrom = static_cast<UINT_PTR>(state.id);
  HWND parent = state.IsChild() ? state.parent : state.owner;
  if (!parent) return 0;
  return ::SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(state.id), reinterpret_cast<LPARAM>(&header));
}

}  // namespace ui

using ui::FindWindowState;
using ui::WindowState;

// -----------------------------------------------------------------------------------------------------------------
// Creation and destruction.

HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  // A message-only window is remembered by this flag while its parent becomes null. It then skips
  // both the Qt application and the widget.
  const bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;
  // A child needs a parent that belongs to this thread, since FindWindowState answers only for
  // those. A null parent and an unusable one get different error codes.
  if ((style & WS_CHILD) && (!parent || !FindWindowState(parent))) {
    SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : 1406u /* ERROR_TLW_WITH_WSCHILD */);
    return nullptr;
  }
  if (!messageOnly) ui::EnsureApplication();
  auto state = std::make_shared<WindowState>();
  // The class name may be an atom packed into the pointer, which must not be read as text.
  std::wstring name = IS_INTRESOURCE(className) || !className ? L"" : className;
  state->behaviour = ui::MakeBehaviour(name, &state->classStyle);
  state->className = ui::CanonicalClassName(name);
  ui::ClassSettings(state->className, &state->classStyle, &state->classBrush, &state->classCursor);
  state->style = style;
  state->exStyle = exStyle;
  state->text = windowName && !IS_INTRESOURCE(windowName) ? windowName : L"";
  // The same argument carries two things: the numeric id for a child and the menu handle for any
  // other window.
  if (style & WS_CHILD) {
    state->parent = parent;
    state->id = static_cast<int>(reinterpret_cast<INT_PTR>(menuOrId));
  } else {
    // The owner is always stored as a top-level window: naming a button inside a dialog as the
    // owner makes the dialog the owner.
    state->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    state->menu = menuOrId;
  }
  // A default x replaces y as well, and a default width replaces the height too, so the second
  // value of each pair is ignored then.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = 400, height = 300;
  state->rect = QRect(x, y, std::max(width, 0), std::max(height, 0));
  // Must be set before the first look-up, because FindWindowState compares it with the calling
  // thread.
  state->threadId = GetCurrentThreadId();
  HWND hwnd = win::CreateWindowHandle(&ui::WindowProcThunk, state.get());
  state->hwnd = hwnd;
  {
    auto& registry = ui::TheRegistry();
    std::lock_guard guard(registry.lock);
    // From here on the window can be found by its handle. The binding, the widget and the messages
    // below depend on that.
    registry.windows[hwnd] = state;
    registry.order.push_back(hwnd);
  }
  // A CWnd being created takes its messages from the first one on (the framework's creation hook).
  if (CWnd* creating = ui::TakeCreatingWindowObject()) {
    creating->m_hWnd = hwnd;
    ui::BindWindowObject(hwnd, creating);
  }
  if (!messageOnly) ui::MakeWidget(*state);
  if (state->widget && !state->IsChild()) ui::StartWindowLink();
  // Hidden explicitly until ShowWindow: a child made without WS_VISIBLE must not appear when its parent shows.
  if (state->widget && state->IsChild()) state->widget->setVisible(false);
  if (state->widget && !state->behaviour->Native()) ui::ResizeSurface(*state);
  state->behaviour->Created(*state);

  // CREATESTRUCT puts cy before cx and y before x, which is why height and width appear in this
  // order. It carries the caller's full style, including WS_VISIBLE.
  CREATESTRUCT cs{param, instance, menuOrId, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                  className, exStyle};
  // The visible bit is remembered and taken off, because ShowWindow returns early when the window
  // already counts as visible.
  const DWORD visible = style & WS_VISIBLE;
  state->style &= ~WS_VISIBLE;  // shown after WM_CREATE
  // A handler refuses creation by answering 0 to WM_NCCREATE, in which case WM_CREATE is not sent,
  // or -1 to WM_CREATE. The error is set after DestroyWindow so that the teardown cannot overwrite
  // it.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(1400u /* ERROR_INVALID_WINDOW_HANDLE-like: creation refused */);
    return nullptr;
  }
  // A handler may have destroyed the window during WM_CREATE without refusing it.
  if (!IsWindow(hwnd)) return nullptr;
  // The first size and position were stored directly and not through SetWindowPos, so the handlers
  // are told here. The width is in the low word: 400 by 300 gives 0x012C0190.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(state->rect.width(), state->rect.height()));
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(state->rect.x(), state->rect.y()));
  if (visible && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Starts the destruction; only the owning thread may do it. The registry entry, the widget and the
// CWnd binding remain until WM_NCDESTROY has passed through WindowProcThunk.
BOOL DestroyWindow(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) {
    SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Lets a handler call DestroyWindow again during the destruction without starting it a second
  // time.
  if (state->destroying) return TRUE;
  state->destroying = true;
  // The loop below still reads the state after other windows have run their handlers, so a
  // reference is held until the function returns.
  ui::WindowPtr keep = state->shared_from_this();
  if (state->widget) state->widget->hide();
  // Capture and focus are given up while the window can still be found, so that neither stays with
  // a handle that is about to disappear. The focus may also be on a descendant.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (HWND focus = GetFocus(); focus && (focus == hwnd || IsChild(hwnd, focus))) ui::ClearFocus();
  // Owned top-level windows go before their owner.
  for (const auto& other : ui::AllWindows()) {
    if (!other->IsChild() && other->owner == hwnd && other->threadId == state->threadId) DestroyWindow(other->hwnd);
  }
  return win::DestroyWindowHandle(hwnd);
}

// Goes straight to the class behaviour, past the subclass procedure and the CWnd, so a handler can
// pass a message here without getting it back.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return 0;
  return state->behaviour->DefProc(*state, message, wParam, lParam);
}

// A null procedure stands for the window's own handling. That matches GetWindowLongPtr, which
// returns null for GWLP_WNDPROC on a window that has not been subclassed, so code that saves and
// later calls the old procedure works unchanged.
LRESULT CallWindowProc(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procedure) return procedure(hwnd, message, wParam, lParam);
  WindowState* state = FindWindowState(hwnd);
  return state ? ui::CallWindowObject(state, message, wParam, lParam) : 0;
}

int GetClassName(HWND hwnd, LPTSTR buffer, int maxCount) {
  WindowState* state = FindWindowState(hwnd);
  if (!state || !buffer || maxCount <= 0) return 0;
  // One place is kept for the terminator: with room for 4 characters the name "Button" becomes
  // "But" and the result is 3.
  int n = std::min<int>(static_cast<int>(state->className.size()), maxCount - 1);
  std::copy_n(state->className.c_str(), n, buffer);
  buffer[n] = 0;
  return n;
}

HWND FindWindow(LPCTSTR className, LPCTSTR windowName) {
  // Windows of this process take precedence; the remote look-up runs only when none of them
  // matches.
  if (HWND local = ui::FindLocalWindow(className, windowName)) return local;
  return ui::FindRemoteWindow(className, windowName);
}

// Returns the oldest top-level window that matches. A null name, or a class given as an atom,
// places no condition. The title is compared exactly, with the stored text and not with TextOf.
HWND ui::FindLocalWindow(LPCTSTR className, LPCTSTR windowName) {
  for (const auto& state : ui::AllWindows()) {
    if (state->IsChild() || state->gone) continue;
    if (className && !IS_INTRESOURCE(className) && state->className != ui::CanonicalClassName(className)) continue;
    if (windowName && state->text != windowName) continue;
    return state->hwnd;
  }
  return nullptr;
}

// -----------------------------------------------------------------------------------------------------------------
// Relatives.

HWND GetParent(HWND hwnd) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state) return nullptr;
  return state->IsChild() ? state->parent : state->owner;
}

// Returns the former parent or owner. Null can therefore mean either a failure or that there was
// none.
HWND SetParent(HWND hwnd, HWND parent) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return nullptr;
  HWND old = state->IsChild() ? state->parent : state->owner;
  if (state->IsChild() && !parent) {
    // The child leaves its parent and becomes a window of the desktop (top-level here, its WS_CHILD style set
    // aside) until SetParent gives it a parent again.
    state->style = (state->style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
    // Remembers that this top-level window is really a child, so that a later call with a parent
    // can swap the styles back.
    state->desktopChild = true;
    state->parent = nullptr;
    if (state->widget) {
      state->widget->setParent(nullptr, ui::TopLevelFlags(*state));
      // The rectangle keeps its numbers but changes its meaning: a child at (10,20) in its parent
      // now stands at (10,20) on the screen.
      state->widget->setGeometry(state->rect);
      state->widget->setVisible(state->Visible());
    }
    return old;
  }
  // The child style is restored before the test below, so that a returning window takes the
  // child's branch and gets its new parent there.
  if (state->desktopChild && parent) {
    state->style = (state->style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD;
    state->desktopChild = false;
  }
  if (state->IsChild()) {
    if (!parent) return nullptr;
    state->parent = parent;
    if (state->widget) {
      state->widget->setParent(ui::ParentWidget(parent));
      state->widget->setGeometry(state->rect);
      // Qt hides a widget when its parent changes, so visibility is set again from the style.
      state->widget->setVisible(state->Visible());
    }
  } else {
    state->owner = parent;
  }
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state) return nullptr;
  // Unlike GetParent, this gives null for a top-level window even if it has an owner.
  if (flags == GA_PARENT) return state->IsChild() ? state->parent : nullptr;
  // The handle moves along with the state, so after the loop it names the last window reached. For
  // a button in dialog D owned by frame F, GA_ROOT stops at D.
  while (state && state->IsChild()) {
    hwnd = state->parent;
    state = ui::FindWindowAnyThread(hwnd);
  }
  // Goes on from the root through the chain of owners: in the same example the answer is F.
  if (flags == GA_ROOTOWNER) {
    while (state && state->owner) {
      hwnd = state->owner;
      state = ui::FindWindowAnyThread(hwnd);
    }
  }
  return hwnd;
}

HWND GetWindow(HWND hwnd, UINT command) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state) return nullptr;
  if (command == GW_OWNER) return state->IsChild() ? nullptr : state->owner;
  if (command == GW_CHILD) {
    auto children = ui::ChildWindows(hwnd);
    // Siblings are ordered by creation. With A, B and C made in that order, GW_CHILD gives A,
    // GW_HWNDNEXT of A gives B, and both GW_HWNDPREV of A and GW_HWNDNEXT of C give null.
    return children.empty() ? nullptr : children.front();
  }
  if (!state->IsChild()) return nullptr;
  auto siblings = ui::ChildWindows(state->parent);
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return at + 1 < siblings.end() ? *(at + 1) : nullptr;
    case GW_HWNDPREV: return at > siblings.begin() ? *(at - 1) : nullptr;
    default: return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  // Only direct children are searched, and the oldest one wins when several share an id.
  for (HWND child : ui::ChildWindows(dialog)) {
    ui::WindowPtr state = ui::FindWindowAnyThread(child);
    if (state && state->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  return state && state->IsChild() ? state->id : 0;
}

// Climbs from hwnd through its parents, so a descendant at any depth counts. A window is not its
// own child, and owned windows do not count.
BOOL IsChild(HWND parent, HWND hwnd) {
  for (ui::WindowPtr state = ui::FindWindowAnyThread(hwnd); state && state->IsChild();
       state = ui::FindWindowAnyThread(state->parent)) {
    if (state->parent == parent) return TRUE;
  }
  return FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam) {
  for (HWND child : ui::ChildWindows(parent)) {
    if (!procedure(child, lParam)) return TRUE;
    // A child is reported before its own children. If the callback destroyed it, the nested call
    // finds nothing to list.
    EnumChildWindows(child, procedure, lParam);
  }
  return TRUE;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto children = ui::ChildWindows(parent);
  // The point is in the parent's client coordinates. The newest child is tried first, as it lies
  // on top; hidden ones are passed over, but disabled ones are not.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    WindowState* state = FindWindowState(*it);
    if (state && state->Visible() && state->rect.contains(point.x, point.y)) return *it;
  }
  RECT client;
  // With no child under the point the parent itself is the answer, or null if the point lies
  // outside it.
  return GetClientRect(parent, &client) && PtInRect(&client, point) ? parent : nullptr;
}

HWND WindowFromPoint(POINT point) {
  auto all = ui::AllWindows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto& state = *it;
    if (state->IsChild() || !IsWindowVisible(state->hwnd) || !state->rect.contains(point.x, point.y)) continue;
    HWND hwnd = state->hwnd;
    // Descends one level per turn and converts the original screen point afresh each time. With a
    // frame at (100,100), the point (130,150) is (30,50) inside it; a child at (20,40) then sees
    // it as (10,10). The loop ends when no deeper child contains the point.
    for (;;) {
      POINT local = point;
      ScreenToClient(hwnd, &local);
      HWND child = ChildWindowFromPoint(hwnd, local);
      if (!child || child == hwnd) return hwnd;
      hwnd = child;
    }
  }
  return nullptr;
}

// Null stands for the desktop, which suits MapWindowPoints, where a null window means screen
// coordinates.
HWND GetDesktopWindow() { return nullptr; }

// -----------------------------------------------------------------------------------------------------------------
// Long values and properties.

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  // Reading works from any thread, while SetWindowLongPtr needs the owning one. Zero is also a
  // valid value, so only the last error tells a bad handle apart.
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(state->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(state->exStyle);
    case GWL_ID: return state->id;
    case GWLP_USERDATA: return state->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(state->subclassProc);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(state->IsChild() ? state->parent : state->owner);
    case DWLP_MSGRESULT: return state->dialogResult;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWL_STYLE: {
      // A handler of WM_STYLECHANGING may edit styleNew through the pointer, so the code below
      // uses that field and no longer the value passed in.
      STYLESTRUCT change{state->style, static_cast<DWORD>(value)};
      SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
      DWORD oldStyle = state->style;
      // Visibility and the enabled state change only through ShowWindow and EnableWindow.
      state->style = (change.styleNew & ~(WS_VISIBLE | WS_DISABLED)) | (oldStyle & (WS_VISIBLE | WS_DISABLED));
      state->behaviour->StyleChanged(*state, oldStyle);
      SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
      // The visible bit was kept at its old value above, so ShowWindow still sees a real change
      // and does its full work. XOR picks out the bits that differ. SW_SHOWNA shows the window
      // without activating it.
      if ((change.styleNew ^ oldStyle) & WS_VISIBLE) ShowWindow(hwnd, (change.styleNew & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
      if ((change.styleNew ^ oldStyle) & WS_DISABLED) EnableWindow(hwnd, !(change.styleNew & WS_DISABLED));
      break;
    }
    case GWL_EXSTYLE: state->exStyle = static_cast<DWORD>(value); break;
    case GWL_ID: state->id = static_cast<int>(value); break;
    case GWLP_USERDATA: state->userData = value; break;
    case GWLP_WNDPROC: state->subclassProc = reinterpret_cast<WNDPROC>(value); break;
    case DWLP_MSGRESULT: state->dialogResult = value; break;
    default: return 0;
  }
  return old;
}

BOOL SetProp(HWND hwnd, LPCTSTR name, HANDLE data) {
  WindowState* state = FindWindowState(hwnd);
  if (!state || !name) return FALSE;
  state->props[name] = data;
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCTSTR name) {
  WindowState* state = FindWindowState(hwnd);
  if (!state || !name) return nullptr;
  auto found = state->props.find(name);
  return found == state->props.end() ? nullptr : found->second;
}

HANDLE RemoveProp(HWND hwnd, LPCTSTR name) {
  // The value is read before it is erased, since the caller gets it back.
  HANDLE data = GetProp(hwnd, name);
  if (WindowState* state = FindWindowState(hwnd); state && name) state->props.erase(name);
  return data;
}

// -----------------------------------------------------------------------------------------------------------------
// Text.

BOOL SetWindowText(HWND hwnd, LPCTSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // The text goes through a message so that a subclass or CWnd can handle it. Null becomes an
  // empty text, so handlers receive a real pointer.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) != 0;
}

int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Leaves a valid empty string in the buffer if nothing answers the message.
  buffer[0] = 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, LPTSTR buffer, int maxCount) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  CString text;
  // The same bits can print two ways: 0xFFFFFFFF gives "-1" when signed and "4294967295" when
  // unsigned.
  if (isSigned) text.Format(L"%d", static_cast<int>(value));
  else text.Format(L"%u", value);
  return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Failure is reported up front, so each early return below is already correct. The result 0
  // alone is ambiguous, since it may also be the number in the field.
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  int length = GetWindowTextLength(item);
  // The extra place is for the terminator. Afterwards the text is cut to what was really written,
  // which may be shorter than the announced length.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowText(item, text.data(), length + 1);
  text.resize(wcslen(text.c_str()));
  size_t start = text.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return 0;
  wchar_t* end = nullptr;
  // The conversion functions set errno on overflow but never clear it, so an old value has to be
  // removed first.
  errno = 0;
  long long value = isSigned ? wcstoll(text.c_str() + start, &end, 10) : static_cast<long long>(wcstoull(text.c_str() + start, &end, 10));
  while (end && (*end == L' ' || *end == L'\t')) ++end;
  // The whole text must be one number: " 42 " gives 42, while "42a" or a text without digits
  // leaves end on a character and fails. 3000000000 passes as unsigned and fails as signed. An
  // unsigned "-1" wraps to the largest 64-bit value, turns negative in the cast and is refused.
  if (!end || *end != 0 || errno == ERANGE || (isSigned && (value < INT32_MIN || value > INT32_MAX)) ||
      (!isSigned && (value < 0 || value > UINT32_MAX))) {
    return 0;
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  // The range includes both ends and ids without a window are skipped. With 10 to 12 and checkId
  // 11, buttons 10 and 12 are cleared and 11 is set; a checkId outside the range clears them all.
  for (int id = firstId; id <= lastId; ++id) {
    if (HWND item = GetDlgItem(dialog, id)) SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

// -----------------------------------------------------------------------------------------------------------------
// Visibility and state.

BOOL ShowWindow(HWND hwnd, int command) {
  // Windows known through the link are handled first, because FindWindowState would not find them.
  // For local windows the result is the former visibility, not success.
  if (ui::IsRemoteWindow(hwnd)) return ui::RemoteShowWindow(hwnd, command);
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  const BOOL wasVisible = state->Visible();
  const bool show = command != SW_HIDE;
  // A minimised window still has WS_VISIBLE, so restoring it would look like no change further
  // down. It has to be dealt with before that test.
  if (wasVisible && (command == SW_RESTORE || command == SW_SHOWNORMAL) && state->widget && !state->IsChild() &&
      state->widget->isMinimized()) {
    state->widget->showNormal();
    ui::RaiseWidget(state->widget);
    ui::NoteActiveWindow(hwnd);
    return wasVisible;
  }
  const bool minimise = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  // Minimising leaves WS_VISIBLE set, so this too must come before the comparison below.
  if (minimise && wasVisible && state->widget && !state->IsChild()) {
    state->widget->showMinimized();
    return wasVisible;
  }
  if (show == static_cast<bool>(wasVisible)) return wasVisible;
  SendMessage(hwnd, WM_SHOWWINDOW, show, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!IsWindow(hwnd)) return wasVisible;
  if (show) state->style |= WS_VISIBLE;
  else state->style &= ~WS_VISIBLE;
  if (state->widget) {
    if (show && (command == SW_MAXIMIZE || command == SW_SHOWMAXIMIZED) && !state->IsChild()) {
      state->widget->showMaximized();
    } else if (minimise && !state->IsChild()) {
      state->widget->showMinimized();
    } else {
      state->widget->setVisible(show);
    }
    // The two no-activate commands show the window without raising it or making it the active one.
    if (show && !state->IsChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
      ui::RaiseWidget(state->widget);
      ui::NoteActiveWindow(hwnd);
    }
  }
  if (show && state->surface) ui::InvalidateState(*state, QRegion(state->ClientRect()), true);
  // A hidden window must not go on receiving the mouse.
  if (!show && GetCapture() == hwnd) ReleaseCapture();
  return wasVisible;
}

// The whole chain up to the top-level window must be visible: a shown button in a hidden dialog
// gives FALSE.
BOOL IsWindowVisible(HWND hwnd) {
  for (ui::WindowPtr state = ui::FindWindowAnyThread(hwnd); state; state = ui::FindWindowAnyThread(state->parent)) {
    if (!state->Visible()) return FALSE;
    if (!state->IsChild()) return TRUE;
  }
  return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  const BOOL wasDisabled = !state->Enabled();
  // The result tells whether the window was disabled before, not whether the call worked. Enabling
  // an enabled window therefore returns FALSE and sends nothing.
  if (static_cast<bool>(enable) == !wasDisabled) return wasDisabled;
  if (enable) state->style &= ~WS_DISABLED;
  else state->style |= WS_DISABLED;
  // Top-level widgets stay enabled in Qt (a disabled owner must not disable its owned popups); their input is
  // held back by the layer instead.
  if (state->widget && state->IsChild()) state->widget->setEnabled(enable);
  state->behaviour->EnableChanged(*state);
  // Neither a disabled window nor anything inside it may keep the keyboard focus.
  if (!enable && (GetFocus() == hwnd || IsChild(hwnd, GetFocus()))) ui::ClearFocus();
  SendMessage(hwnd, WM_ENABLE, enable, 0);
  if (state->surface) ui::InvalidateState(*state, QRegion(state->ClientRect()), true);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  return state && state->Enabled();
}

BOOL IsIconic(HWND hwnd) {
  if (ui::IsRemoteWindow(hwnd)) return ui::RemoteIsIconic(hwnd);
  WindowState* state = FindWindowState(hwnd);
  return state && !state->IsChild() && state->widget && state->widget->isMinimized();
}

BOOL IsZoomed(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  return state && state->widget && state->widget->isMaximized();
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (ui::IsRemoteWindow(hwnd)) return ui::RemoteSetForegroundWindow(hwnd);
  // A child handle brings its whole top-level window forward.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  WindowState* state = FindWindowState(root);
  if (!state) return FALSE;
  if (state->widget) ui::RaiseWidget(state->widget), state->widget->activateWindow();
  ui::NoteActiveWindow(root);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND GetLastActivePopup(HWND hwnd) {
  if (ui::IsRemoteWindow(hwnd)) return ui::RemoteLastActivePopup(hwnd);
  const HWND active = GetActiveWindow();
  // GetParent gives the owner of a top-level window, so this accepts an active popup owned
  // directly by hwnd.
  if (active != nullptr && active != hwnd && GetParent(active) == hwnd) return active;
  return hwnd;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  SetForegroundWindow(hwnd);
  return old;
}

// -----------------------------------------------------------------------------------------------------------------
// Position.

namespace ui {

QPoint ClientOrigin(HWND hwnd) {  // the client area's top-left corner on the screen
  QPoint origin;
  for (WindowPtr state = FindWindowAnyThread(hwnd); state; state = FindWindowAnyThread(state->parent)) {
    // Adds up the offsets from the window to its top-level ancestor, whose position is already in
    // screen coordinates. A child at (10,20) in a frame at (100,50) starts at (110,70).
    origin += state->rect.topLeft();
    if (!state->IsChild()) break;
  }
  return origin;
}

}  // namespace ui

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  // Values the caller asked to ignore are replaced by the current ones, so that a
  // WM_WINDOWPOSCHANGING handler sees real numbers and the comparison below finds no change.
  if (flags & SWP_NOMOVE) pos.x = state->rect.x(), pos.y = state->rect.y();
  if (flags & SWP_NOSIZE) pos.cx = state->rect.width(), pos.cy = state->rect.height();
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // Built from pos and not from the arguments, since the handler may have edited it. Negative
  // sizes become 0.
  QRect target(pos.x, pos.y, std::max(pos.cx, 0), std::max(pos.cy, 0));
  const bool moved = target.topLeft() != state->rect.topLeft();
  const bool sized = target.size() != state->rect.size();
  // Tells the WM_WINDOWPOSCHANGED handler what really stayed the same: moving a window to where it
  // already stands adds SWP_NOMOVE.
  pos.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  const QRect oldRect = state->rect;
  // Stored before the widget is moved, so that code set off by setGeometry already sees the new
  // place.
  state->rect = target;
  if (state->widget) {
    if (moved || sized) state->widget->setGeometry(target);
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_BOTTOM) state->widget->lower();
      else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) ui::RaiseWidget(state->widget);
      else if (WindowState* after = FindWindowState(insertAfter); after && after->widget) {
        // Qt can only stack a widget under one of its siblings.
        state->widget->stackUnder(after->widget);
      }
    }
  }
  if (sized) ui::ResizeSurface(*state);
  // A shown child that moves or changes size has its parent paint its old and new place and paints itself
  // there (unless SWP_NOREDRAW), as the window system redraws what a move uncovers and covers: a parent may
  // draw around where its children stand, and a child's picture starts from what its parent shows beneath it.
  if ((moved || sized) && !(flags & SWP_NOREDRAW) && state->IsChild() && state->Visible()) {
    if (WindowState* parent = FindWindowState(state->parent)) {
      ui::InvalidateState(*parent, QRegion(oldRect) + QRegion(target), true);
    }
    ui::InvalidateState(*state, QRegion(state->ClientRect()), true);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // ShowWindow above sends messages whose handlers may have destroyed the window.
  if ((moved || sized || (flags & SWP_FRAMECHANGED)) && IsWindow(hwnd)) {
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter means the top, so SWP_NOZORDER is needed to keep the window at its
  // present depth.
  BOOL done = SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
  if (done && repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return done;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state || !rect) return FALSE;
  // The stored rectangle has no frame, so this has the same size as the client area. Right and
  // bottom lie just outside: a 50 by 30 window at (110,70) gives 110, 70, 160, 100.
  QPoint origin = ui::ClientOrigin(hwnd);
  *rect = RECT{origin.x(), origin.y(), origin.x() + state->rect.width(), origin.y() + state->rect.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state || !rect) return FALSE;
  *rect = RECT{0, 0, state->rect.width(), state->rect.height()};
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
  if (!state || !placement) return FALSE;
  const QRect& r = state->rect;
  placement->flags = 0;
  placement->showCmd = (state->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!IsWindow(hwnd) || !placement) return FALSE;
  const RECT& r = placement->rcNormalPosition;
  const UINT show = placement->showCmd == SW_HIDE ? SWP_HIDEWINDOW : SWP_SHOWWINDOW;
  return SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOZORDER | SWP_NOACTIVATE | show);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!IsWindow(hwnd) || !point) return FALSE;
  QPoint origin = ui::ClientOrigin(hwnd);
  point->x += origin.x(), point->y += origin.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!IsWindow(hwnd) || !point) return FALSE;
  QPoint origin = ui::ClientOrigin(hwnd);
  point->x -= origin.x(), point->y -= origin.y();
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window stands for the screen, whose origin is (0,0). Going from an origin of (110,70)
  // to one of (100,50) shifts each point by (10,20), so (5,5) becomes (15,25).
  QPoint a = from ? ui::ClientOrigin(from) : QPoint();
  QPoint b = to ? ui::ClientOrigin(to) : QPoint();
  QPoint delta = a - b;
  for (UINT i = 0; i < count; ++i) points[i].x += delta.x(), points[i].y += delta.y();
  // The shift is returned with x in the low word and y in the high word, here 0x0014000A. Negative
  // shifts must be read back as signed 16-bit values.
  return MAKELONG(static_cast<WORD>(delta.x()), static_cast<WORD>(delta.y()));
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return 0;
  // The window takes ownership of the region, so the caller must not delete it afterwards. The old
  // one is freed unless the same handle is passed again, and null removes the shape.
  if (state->region && state->region != region) DeleteObject(state->region);
  state->region = region;
  if (state->widget) {
    // A top-level window's shape is the desktop's business; headless there is none.
    if (!state->widget->isWindow() || !ui::Headless()) {
      if (region) state->widget->setMask(ui::RegionOf(region));
      else state->widget->clearMask();
    }
  }
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  WindowState* state = FindWindowState(hwnd);
  if (!state || !state->region || !region) return ERROR;
  // The shape is copied into the caller's region, so the window's own handle is never given out.
  return CombineRgn(region, state->region, nullptr, RGN_COPY);
}

// -----------------------------------------------------------------------------------------------------------------
// Scroll bars of a window. The bar of a scroll-bar control (SB_CTL) is the control's own (scrollbar.cpp).

namespace ui {
// Index 0 is the horizontal bar and 1 the vertical one. Other bar values, SB_BOTH included, give
// null.
SCROLLINFO* WindowScrollInfo(WindowState& state, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  return &state.scroll[bar == SB_VERT ? 1 : 0];
}
void ScrollBarsChanged(WindowState& state);  // paint.cpp: shows the window's bars
}  // namespace ui

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  // For SB_CTL the handle is the scroll-bar control itself, which keeps its own values and answers
  // by message.
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  WindowState* state = FindWindowState(hwnd);
  SCROLLINFO* current = state ? ui::WindowScrollInfo(*state, bar) : nullptr;
  if (!current || !info) return 0;
  // Only the fields named in the mask are taken over; the rest keep their values.
  if (info->fMask & SIF_RANGE) current->nMin = info->nMin, current->nMax = info->nMax;
  if (info->fMask & SIF_PAGE) current->nPage = info->nPage;
  if (info->fMask & SIF_POS) current->nPos = info->nPos;
  // The position stays within [min, max - page + 1].
  int limit = std::max(current->nMin, current->nMax - std::max(static_cast<int>(current->nPage) - 1, 0));
  // With range 0 to 99 and page 10 the limit is 90, so position 95 becomes 90; with page 0 it is
  // 99. The limit never falls below the minimum, which std::clamp requires. A new range or page
  // alone can thus also move the position.
  current->nPos = std::clamp(current->nPos, current->nMin, limit);
  ui::ScrollBarsChanged(*state);
  return current->nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  WindowState* state = FindWindowState(hwnd);
  SCROLLINFO* current = state ? ui::WindowScrollInfo(*state, bar) : nullptr;
  if (!current || !info) return FALSE;
  UINT mask = info->fMask;
  // Fields outside the mask are left as the caller had them.
  if (mask & SIF_RANGE) info->nMin = current->nMin, info->nMax = current->nMax;
  if (mask & SIF_PAGE) info->nPage = current->nPage;
  if (mask & SIF_POS) info->nPos = current->nPos;
  if (mask & SIF_TRACKPOS) info->nTrackPos = current->nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // The old position is read first for the result. The structure starts at zero, so 0 is returned
  // if the bar cannot be read.
  GetScrollInfo(hwnd, bar, &info);
  int old = info.nPos;
  info.nPos = pos;
  SetScrollInfo(hwnd, bar, &info, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  // Only the range is in the mask, so the page stays, and SetScrollInfo pulls the position into
  // the new limits.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(hwnd, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &info)) return FALSE;
  if (minPos) *minPos = info.nMin;
  if (maxPos) *maxPos = info.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  // ShowWindow returns the former visibility, so its result is dropped and TRUE returned.
  if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  // Any value other than the two single bars selects both.
  DWORD bits = (bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL);
  if (show) state->style |= bits;
  else state->style &= ~bits;
  ui::ScrollBarsChanged(*state);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  if (bar == SB_CTL) return EnableWindow(hwnd, arrows != ESB_DISABLE_BOTH), TRUE;
  // SB_BOTH matches on both turns, a single bar on one. A bar is marked disabled only when both of
  // its arrows are, and any other value enables it.
  for (int b : {SB_HORZ, SB_VERT}) {
    if (static_cast<int>(bar) == b || bar == SB_BOTH) state->scrollDisabled[b == SB_VERT ? 1 : 0] = arrows == ESB_DISABLE_BOTH;
  }
  ui::ScrollBarsChanged(*state);
  return TRUE;
}

// -----------------------------------------------------------------------------------------------------------------
// System metrics.

int GetSystemMetrics(int index) {
  QSize screen(1920, 1080);
  if (QGuiApplication::primaryScreen()) screen = QGuiApplication::primaryScreen()->size();
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: return screen.width();
    case SM_CYSCREEN: case SM_CYFULLSCREEN: case SM_CYVIRTUALSCREEN: return screen.height();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
  }
}

BOOL SystemParametersInfo(UINT action, UINT param, PVOID value, UINT winIni) {
  if (action != SPI_GETWORKAREA || !value) return FALSE;
  QRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // QRect::right() and bottom() name the last pixel inside, while RECT needs the edge after it,
  // hence the added 1: an area 1920 wide from 0 has right() 1919 and gives 1920.
  if (QGuiApplication::primaryScreen()) area = QGuiApplication::primaryScreen()->availableGeometry();
  *static_cast<RECT*>(value) = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  return TRUE;
}
