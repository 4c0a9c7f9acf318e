// Input: Qt's mouse and key events become window messages posted to the window's queue, so that they pass the
// message loop (and PreTranslateMessage) in order with posted messages. A native control (one Qt draws) gets the
// original event back when the message reaches its class's default procedure; a control whose subclass swallows
// the message never sees it. Focus, capture, mouse tracking (TrackMouseEvent hover and leave) and cursors.
#include <QApplication>

#include <atomic>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

// Ties a posted message to the Qt event it came from, so that the event can be found again by the
// message's four values when the message is handled. The target is a QPointer because the widget
// may be deleted while the message still waits; Replay then does nothing. The event is an owned
// clone, since Qt's own object lives only during its delivery.
struct PendingInput {
  MSG msg;
  QPointer<QObject> target;
  std::unique_ptr<QEvent> event;
  bool charsPosted = false;  // a key press whose WM_CHAR messages follow
};

// One instance serves every window, and access takes no lock. The focus, capture and active
// handles may outlive their windows, so the public getters test them with IsWindow and
// ForgetInputState clears them.
struct InputState {
  std::deque<PendingInput> pending;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  QPoint cursor;             // last known cursor position on the screen
  Qt::MouseButtons buttons;  // buttons down, for GetKeyState
  Qt::KeyboardModifiers modifiers;
  // Set while Replay sends a stored event back into Qt. The filter lets everything through
  // meanwhile; otherwise the replayed event would be posted as a message again, without end.
  bool replaying = false;
  HCURSOR cursorShape = nullptr;
  // A window moved by dragging its caption (WM_NCLBUTTONDOWN with HTCAPTION).
  HWND dragged = nullptr;
  // Where the cursor and the window were when the drag began. Each step is worked out from these
  // two, not from the previous step, so rounding or missed moves do not add up.
  QPoint dragStartCursor;
  QPoint dragStartPos;
};

InputState& Input() {
  static InputState state;
  return state;
}

// The MK_ bits that mouse messages carry in wParam: the left button held with Ctrl gives
// MK_LBUTTON | MK_CONTROL.
UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// The three range tests rely on both key sets numbering letters, digits and function keys in
// sequence: Key_F5 is four past Key_F1, so it gives VK_F1 + 4, which is VK_F5. A key without a
// case keeps the low byte of its Qt code, so the result stays within 0 to 255.
int VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Slash: return 0xBF;
    default: return key & 0xFF;
  }
}

// The window that receives the mouse: the capture window when there is one, else the window under it.
HWND MouseTarget(HWND hwnd) {
  HWND capture = Input().capture;
  return capture && IsWindow(capture) ? capture : hwnd;
}

// True when input for the window must be held back: it, or the top-level window it is in, is disabled.
bool InputBlocked(HWND hwnd) {
  // A disabled parent anywhere on the way up blocks the window too. The climb ends at the first
  // window that is not a child, so whatever a top-level window has as its parent does not block
  // it. An unknown handle counts as not blocked.
  for (WindowPtr state = FindWindowAnyThread(hwnd); state; state = FindWindowAnyThread(state->parent)) {
    if (!state->Enabled()) return true;
    if (!state->IsChild()) break;
  }
  return false;
}

// The entry is queued before the message is posted and taken off again if posting fails, so no
// entry is left waiting for a message that never comes. Both must carry the same four values,
// because FindPending and InputMessageDone match on them.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, QObject* target, const QEvent* event) {
  PendingInput entry;
  entry.msg = MSG{hwnd, message, wParam, lParam, 0, POINT{Input().cursor.x(), Input().cursor.y()}};
  entry.target = target;
  if (event) entry.event.reset(event->clone());
  Input().pending.push_back(std::move(entry));
  if (!PostMessage(hwnd, message, wParam, lParam)) Input().pending.pop_back();
}

// Searches from the oldest entry. Equal messages, such as two repeats of a held key, leave the
// queue in the order they were posted, so the first match belongs to the one being handled. The
// pointer holds until that entry is erased.
PendingInput* FindPending(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  for (auto& entry : Input().pending) {
    if (entry.msg.hwnd == hwnd && entry.msg.message == message && entry.msg.wParam == wParam &&
        entry.msg.lParam == lParam) {
      return &entry;
    }
  }
  return nullptr;
}

void Replay(PendingInput& entry) {
  if (!entry.target || !entry.event) return;
  Input().replaying = true;
  QCoreApplication::sendEvent(entry.target, entry.event.get());
  Input().replaying = false;
  // Dropping the event means that a second pass through the default procedure cannot deliver it
  // twice.
  entry.event.reset();
}

void StopHover(WindowState& state) {
  if (state.hoverTimer) state.hoverTimer->stop();
}

// Starting a running timer begins its wait again, so every movement puts the hover off and
// WM_MOUSEHOVER comes only after the mouse has rested for the whole time.
void StartHover(WindowState& state) {
  if (!(state.trackFlags & TME_HOVER)) return;
  if (!state.hoverTimer) {
    // The widget owns the timer when there is one, so the timer goes away with it; otherwise it
    // lives as long as the application.
    state.hoverTimer = new QTimer(state.widget ? static_cast<QObject*>(state.widget) : qApp);
    state.hoverTimer->setSingleShot(true);
    HWND hwnd = state.hwnd;
    // The handler captures the handle and not the state, because the window may be gone by the
    // time the timer fires; the lookup then gives null.
    QObject::connect(state.hoverTimer, &QTimer::timeout, [hwnd] {
      WindowState* s = FindWindowState(hwnd);
      if (!s || !(s->trackFlags & TME_HOVER) || !s->mouseInside) return;
      // A hover request is good for one message. The window has to call TrackMouseEvent again for
      // the next one.
      s->trackFlags &= ~TME_HOVER;
      PostMessage(hwnd, WM_MOUSEHOVER, MouseKeyFlags(), MAKELPARAM(s->lastMouse.x(), s->lastMouse.y()));
    });
  }
  DWORD time = state.hoverTime == HOVER_DEFAULT ? 400 : state.hoverTime;
  state.hoverTimer->start(static_cast<int>(time));
}

// A leave request is also answered once, and it takes a pending hover request with it. When only
// hover was asked for, its flag stays and the timer starts again with the next movement over the
// window.
void MouseLeft(WindowState& state) {
  state.mouseInside = false;
  StopHover(state);
  if (state.trackFlags & TME_LEAVE) {
    state.trackFlags = 0;
    PostMessage(state.hwnd, WM_MOUSELEAVE, 0, 0);
  }
}

// Without CS_DBLCLKS the second press of a double click is an ordinary button-down, so such a
// window sees down, up, down, up. Zero means that the button has no message here.
UINT MouseMessage(QEvent::Type type, Qt::MouseButton button, bool doubleClicks) {
  const bool dbl = type == QEvent::MouseButtonDblClick && doubleClicks;
  const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  switch (button) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
  }
}

// Turns Qt input on a window's widget (or one of its parts) into messages.
class InputFilter : public QObject {
 protected:
  // Returning true keeps the event from the widget, returning false lets Qt deliver it as usual.
  // Mouse, wheel and key events are normally held back and reach the widget later through Replay.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (Input().replaying) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return Mouse(object, static_cast<QMouseEvent*>(event));
      case QEvent::Wheel:
        return Wheel(object, static_cast<QWheelEvent*>(event));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(object, static_cast<QKeyEvent*>(event));
      case QEvent::Enter:
        if (WindowState* state = FindWindowState(HwndOfWidget(object))) state->mouseInside = true;
        return false;
      case QEvent::Leave:
        if (WindowState* state = FindWindowState(HwndOfWidget(object))) {
          // Entering a part of the same window (a viewport) is no leave.
          if (static_cast<QWidget*>(object) == state->widget) MouseLeft(*state);
        }
        return false;
      case QEvent::FocusIn:
        // Qt moved the focus by itself, so the message side has to follow. The comparison stops
        // the loop: SetFocus stores the new handle before it focuses the widget, and the FocusIn
        // that this causes finds the two equal.
        if (HWND hwnd = HwndOfWidget(object); hwnd && Input().focus != hwnd) SetFocus(hwnd);
        return false;
      case QEvent::Close:
        return Close(object, event);
      case QEvent::Resize:
      case QEvent::Move:
        return Geometry(object);
      default:
        return false;
    }
  }

 private:
  bool Mouse(QObject* object, QMouseEvent* event) {
    HWND source = HwndOfWidget(object);
    WindowState* sourceState = FindWindowState(source);
    if (!sourceState) return false;
    const QPoint global = event->globalPosition().toPoint();
    // Recorded before the checks for a drag or a disabled window, so GetCursorPos and GetKeyState
    // stay current even when no message is posted.
    Input().cursor = global;
    Input().buttons = event->buttons();
    Input().modifiers = event->modifiers();
    if (Input().dragged) return DragMove(event, global);
    HWND hwnd = MouseTarget(source);
    WindowState* state = FindWindowState(hwnd);
    if (!state) return false;
    if (InputBlocked(hwnd)) return true;
    // Relative to the receiving window, which under capture may not be the one below the cursor,
    // so values can be negative: with the origin at (100, 50) and the cursor at (90, 60) the point
    // is (-10, 10), and x is packed as 0xFFF6.
    const QPoint client = global - ClientOrigin(hwnd);
    const LPARAM lParam = MAKELPARAM(client.x(), client.y());
    const WPARAM wParam = KeyFlags(event->buttons(), event->modifiers());
    UINT message = WM_MOUSEMOVE;
    if (event->type() != QEvent::MouseMove) {
      message = MouseMessage(event->type(), event->button(), state->classStyle & CS_DBLCLKS);
      if (!message) return true;
    } else {
      // Qt may report a move without any change of place. Posting it would also restart the hover
      // wait, so it goes straight to the widget instead.
      if (client == state->lastMouse && state->mouseInside) return false;  // no move
      MouseMovedOver(*state, client);
    }
    // When capture redirects the message, the event must be replayed to the capturing window's
    // widget and not to the one it first arrived at.
    PostInput(hwnd, message, wParam, lParam, hwnd == source ? object : static_cast<QObject*>(state->widget), event);
    return true;
  }

  // The caption drag eats the mouse until the left button goes up.
  bool DragMove(QMouseEvent* event, QPoint global) {
    auto& input = Input();
    WindowState* state = FindWindowState(input.dragged);
    // A move without the left button ends the drag as well, which covers a release that never
    // arrived here. A window that is gone ends it too.
    if (!state || event->type() == QEvent::MouseButtonRelease || !(event->buttons() & Qt::LeftButton)) {
      input.dragged = nullptr;
      return true;
    }
    // With the window at (200, 100) and the cursor at (250, 110) at the start, a cursor now at
    // (260, 130) has travelled (10, 20) and puts the window at (210, 120).
    QPoint to = input.dragStartPos + (global - input.dragStartCursor);
    SetWindowPos(state->hwnd, nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }

  bool Wheel(QObject* object, QWheelEvent* event) {
    HWND hwnd = MouseTarget(HwndOfWidget(object));
    if (!FindWindowState(hwnd)) return false;
    if (InputBlocked(hwnd)) return true;
    const QPoint global = event->globalPosition().toPoint();
    const int delta = event->angleDelta().y();
    // The high word holds the signed turn: -120 goes through short to WORD as 0xFF88, and the
    // receiver reads it back as a short.
    WPARAM wParam = MAKEWPARAM(KeyFlags(event->buttons(), event->modifiers()), static_cast<WORD>(static_cast<short>(delta)));
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the client
    // origin is not subtracted.
    PostInput(hwnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(global.x(), global.y()), object, event);
    return true;
  }

  bool Key(QObject* object, QKeyEvent* event) {
    HWND hwnd = HwndOfWidget(object);
    // Keys follow the focus kept here, whichever widget Qt handed the key to.
    if (Input().focus && IsWindow(Input().focus)) hwnd = Input().focus;
    if (!FindWindowState(hwnd)) return false;
    if (InputBlocked(hwnd)) return true;
    Input().modifiers = event->modifiers();
    const bool down = event->type() == QEvent::KeyPress;
    const int vk = VirtualKey(event->key());
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Bit 0 is a repeat count of one, bit 29 says Alt is down, bit 30 that the key was down
    // before, and bit 31 that it is going up. A plain release sets both upper bits and gives
    // 0xC0000001; an auto-repeated press gives 0x40000001.
    LPARAM lParam = 1 | (event->isAutoRepeat() ? (1LL << 30) : 0) | (down ? 0 : (3LL << 30)) | (alt ? (1LL << 29) : 0);
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    WindowState* state = FindWindowState(hwnd);
    PostInput(hwnd, message, static_cast<WPARAM>(vk), lParam, hwnd == HwndOfWidget(object) ? object : static_cast<QObject*>(state->widget), event);
    return true;
  }

  // The desktop's close box of a top-level window: the window decides (WM_SYSCOMMAND SC_CLOSE -> WM_CLOSE).
  bool Close(QObject* object, QEvent* event) {
    HWND hwnd = HwndOfWidget(object);
    WindowState* state = FindWindowState(hwnd);
    // A window already being destroyed must let Qt close its widget; asking it again through
    // SC_CLOSE would hold that up.
    if (!state || state->destroying || static_cast<QWidget*>(object) != state->widget) return false;
    event->ignore();
    PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }

  // A top-level window that the desktop moved or resized.
  bool Geometry(QObject* object) {
    HWND hwnd = HwndOfWidget(object);
    WindowState* state = FindWindowState(hwnd);
    if (!state || state->IsChild() || static_cast<QWidget*>(object) != state->widget) return false;
    QRect now = state->widget->geometry();
    // Nothing to do when the recorded rectangle already agrees, which spares a second SetWindowPos
    // for a change that has been recorded.
    if (now == state->rect) return false;
    SetWindowPos(hwnd, nullptr, now.x(), now.y(), now.width(), now.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
  }
};

// A single filter serves all widgets, as it keeps no state of its own. It is never deleted, so it
// outlives the widgets it watches.
InputFilter* TheFilter() {
  static InputFilter* filter = new InputFilter;
  return filter;
}

}  // namespace

UINT MouseKeyFlags() { return KeyFlags(Input().buttons, Input().modifiers); }

// Reaches only the parts that exist now; a part created later needs another call, and repeating
// the call is harmless because Qt keeps a filter once per object. Without mouse tracking Qt
// reports moves only while a button is held.
void WatchWidget(QWidget* widget, HWND hwnd) {
  widget->installEventFilter(TheFilter());
  widget->setMouseTracking(true);
  for (QWidget* part : widget->findChildren<QWidget*>()) {
    if (HwndOfWidget(part) != hwnd) continue;  // a part of another window
    part->installEventFilter(TheFilter());
    part->setMouseTracking(true);
  }
}

void MouseMovedOver(WindowState& state, QPoint client) {
  state.mouseInside = true;
  // Compared before lastMouse is overwritten, so only a real change of place restarts the hover
  // wait.
  if (client != state.lastMouse) StartHover(state);
  state.lastMouse = client;
}

// Hands the native control its event, and returns false when the message did not come from Qt
// input. A key press with text takes two rounds: here it is only marked, then InputMessageDone
// moves its event to a WM_CHAR, and that message comes back through here to be replayed. Keys
// without text, such as the arrows, are replayed at once.
bool PassInputToQt(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  PendingInput* entry = FindPending(state.hwnd, message, wParam, lParam);
  if (!entry) return false;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    auto* key = dynamic_cast<QKeyEvent*>(entry->event.get());
    if (key && !key->text().isEmpty() && !entry->charsPosted) {
      // The text goes to Qt with the WM_CHAR that follows, so a subclass can refuse characters.
      entry->charsPosted = true;
      return true;
    }
  }
  Replay(*entry);
  return true;
}

// Has to run after the message has been handled, because PassInputToQt needs the entry until then.
// The entry goes whether or not it was replayed, so an event whose message was swallowed is lost
// with it. A swallowed key press also yields no WM_CHAR, since only PassInputToQt sets the mark.
void InputMessageDone(const MSG& msg) {
  auto& pending = Input().pending;
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->msg.hwnd != msg.hwnd || it->msg.message != msg.message || it->msg.wParam != msg.wParam ||
        it->msg.lParam != msg.lParam) {
      continue;
    }
    if (it->charsPosted && it->event) {
      // Translate: the key's characters follow as WM_CHAR, carrying the event for the native control.
      auto* key = static_cast<QKeyEvent*>(it->event.get());
      const std::wstring text = key->text().toStdWString();
      PendingInput chars;
      chars.msg = it->msg;
      chars.msg.message = WM_CHAR;
      chars.msg.wParam = text.empty() ? 0 : static_cast<WPARAM>(text[0]);
      chars.target = it->target;
      // The event must be moved out before the erase, which destroys the entry it came from.
      chars.event = std::move(it->event);
      pending.erase(it);
      pending.push_back(std::move(chars));
      auto& entry = pending.back();
      PostMessage(entry.msg.hwnd, WM_CHAR, entry.msg.wParam, entry.msg.lParam);
      // Only the first character has an entry, and its event holds the whole text. The others are
      // posted without one, so a key that produces two characters sends two WM_CHAR messages but
      // reaches the native control once.
      for (size_t i = 1; i < text.size(); ++i) PostMessage(entry.msg.hwnd, WM_CHAR, static_cast<WPARAM>(text[i]), entry.msg.lParam);
      return;
    }
    pending.erase(it);
    return;
  }
}

// Clears the fields directly: the window gets no WM_KILLFOCUS, WM_CAPTURECHANGED or WM_ACTIVATE.
void ForgetInputState(HWND hwnd) {
  auto& input = Input();
  std::erase_if(input.pending, [hwnd](const PendingInput& p) { return p.msg.hwnd == hwnd; });
  if (input.focus == hwnd) input.focus = nullptr;
  if (input.capture == hwnd) input.capture = nullptr;
  if (input.active == hwnd) input.active = nullptr;
}

void ClearFocus() { Input().focus = nullptr; }

void BeginWindowDrag(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  // The left button must be down already, since DragMove would end the drag at the first mouse
  // event without it.
  if (!state || state->IsChild() || !(Input().buttons & Qt::LeftButton)) return;
  Input().dragged = hwnd;
  Input().dragStartCursor = Input().cursor;
  Input().dragStartPos = state->rect.topLeft();
}

void NoteActiveWindow(HWND hwnd) {
  HWND old = Input().active;
  if (old == hwnd) return;
  // Stored before either message is sent, so a handler that asks for the active window gets the
  // new one, and a nested call for the same window returns at once.
  Input().active = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
}

}  // namespace ui

using ui::FindWindowState;
using ui::WindowState;

HWND SetFocus(HWND hwnd) {
  auto& input = ui::Input();
  HWND old = input.focus;
  if (hwnd == old) return old;
  WindowState* state = hwnd ? FindWindowState(hwnd) : nullptr;
  // An unknown or disabled window is refused and the focus stays where it was. Null is allowed and
  // takes the focus away from every window.
  if (hwnd && (!state || ui::InputBlocked(hwnd))) return nullptr;
  input.focus = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere. That later choice stands, and
  // this window then gets no WM_SETFOCUS.
  if (state && input.focus == hwnd) {
    if (state->widget) state->widget->setFocus(Qt::OtherFocusReason);
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() {
  HWND focus = ui::Input().focus;
  return focus && IsWindow(focus) ? focus : nullptr;
}

HWND SetCapture(HWND hwnd) {
  auto& input = ui::Input();
  HWND old = input.capture;
  if (old == hwnd) return old;
  input.capture = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  WindowState* state = FindWindowState(hwnd);
  // The grab brings in events from outside the program's windows. Sending them to the right window
  // does not depend on it, as MouseTarget goes by the stored handle, so capture also works on Qt's
  // offscreen platform.
  if (state && state->widget && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    state->widget->grabMouse();
  }
  return old;
}

BOOL ReleaseCapture() {
  auto& input = ui::Input();
  HWND old = input.capture;
  if (!old) return TRUE;
  // Cleared before WM_CAPTURECHANGED is sent, so a handler that calls ReleaseCapture again finds
  // nothing to release.
  input.capture = nullptr;
  if (WindowState* state = FindWindowState(old); state && state->widget &&
      QGuiApplication::platformName() != QLatin1String("offscreen")) {
    state->widget->releaseMouse();
  }
  if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  HWND capture = ui::Input().capture;
  return capture && IsWindow(capture) ? capture : nullptr;
}

namespace {
std::optional<RECT> g_cursorClip;  // UI thread only
}  // namespace

BOOL ClipCursor(const RECT* rect) {
  if (rect) g_cursorClip = *rect;
  else g_cursorClip.reset();
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  // Without a clip rectangle the answer is the whole virtual screen, with its corner taken as (0,
  // 0).
  if (g_cursorClip) *rect = *g_cursorClip;
  else *rect = RECT{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  return TRUE;
}

HWND GetActiveWindow() {
  HWND active = ui::Input().active;
  return active && IsWindow(active) ? active : nullptr;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  // A smaller structure would lack fields that are read or written below.
  if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  WindowState* state = FindWindowState(track->hwndTrack);
  if (track->dwFlags & TME_QUERY) {
    if (!state) return FALSE;
    track->dwFlags = state->trackFlags;
    track->dwHoverTime = state->hoverTime;
    return TRUE;
  }
  if (!state) return FALSE;
  const DWORD kinds = track->dwFlags & (TME_HOVER | TME_LEAVE);
  if (track->dwFlags & TME_CANCEL) {
    state->trackFlags &= ~kinds;
    // Cancelling only the leave request must not stop a hover wait that is still wanted.
    if (!(state->trackFlags & TME_HOVER)) ui::StopHover(*state);
    return TRUE;
  }
  if (!state->mouseInside) {
    // The mouse is not over the window: a leave request is answered at once.
    if (kinds & TME_LEAVE) PostMessage(state->hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  // Adds to what was asked for before: a hover request after a leave request keeps both.
  state->trackFlags |= kinds;
  if (kinds & TME_HOVER) {
    state->hoverTime = track->dwHoverTime;
    ui::StartHover(*state);
  }
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  // The position of the last mouse event or SetCursorPos call, not a fresh query to Qt.
  QPoint p = ui::Input().cursor;
  *point = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  ui::Input().cursor = QPoint(x, y);
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) QCursor::setPos(x, y);
  return TRUE;
}

// Answers from the last input event seen, for three mouse buttons and Shift, Ctrl and Alt; other
// keys read as up. The value 0x8000 makes the SHORT negative, so callers can test for less than
// zero as well as for the bit.
SHORT GetKeyState(int virtualKey) {
  const auto& input = ui::Input();
  bool down = false;
  switch (virtualKey) {
    case VK_LBUTTON: down = input.buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = input.buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = input.buttons & Qt::MiddleButton; break;
    case VK_SHIFT: down = input.modifiers & Qt::ShiftModifier; break;
    case VK_CONTROL: down = input.modifiers & Qt::ControlModifier; break;
    case VK_MENU: down = input.modifiers & Qt::AltModifier; break;
    default: break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

UINT GetDoubleClickTime() { return 500; }

namespace ui {
std::atomic<int> g_beeps{0};
}  // namespace ui

BOOL MessageBeep(UINT type) {
  ++ui::g_beeps;
  QApplication::beep();
  return TRUE;
}

// -----------------------------------------------------------------------------------------------------------------
// Cursors. A cursor handle stands for a Qt cursor shape or a cursor picture from the program's resources.

namespace ui {
namespace {

struct CursorRecord {
  QCursor cursor;
};

// A handle is the address of its record. The unique_ptr keeps that address fixed while the vector
// grows, and records are not removed, so handles stay valid until the program ends.
std::vector<std::unique_ptr<CursorRecord>>& Cursors() {
  static std::vector<std::unique_ptr<CursorRecord>> cursors;
  return cursors;
}

HCURSOR MakeCursor(const QCursor& cursor) {
  Cursors().push_back(std::make_unique<CursorRecord>(CursorRecord{cursor}));
  return reinterpret_cast<HCURSOR>(Cursors().back().get());
}

Qt::CursorShape SystemShape(UINT id) {
  switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
  }
}

// The hot spot of a .cur file's first picture: its directory entry keeps x at byte 10 and y at byte 12,
// little-endian. Other files (a plain picture) point at the top left corner.
QPoint CursorHotSpot(const FileResource& file) {
  // Byte 13 is the last one read below, so 14 bytes are the least that will do.
  if (file.size < 14) return QPoint(0, 0);
  const unsigned char* bytes = file.data;
  const bool cursorFile = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 2 && bytes[3] == 0;
  if (!cursorFile) return QPoint(0, 0);
  // The bytes 0x2C 0x01 give 0x2C + 0x01 * 256 = 300.
  return QPoint(bytes[10] | (bytes[11] << 8), bytes[12] | (bytes[13] << 8));
}

HCURSOR MakeFileCursor(const FileResource& file) {
  QImage image = QImage::fromData(file.data, static_cast<int>(file.size), "CUR");
  // When the data does not read as a cursor file, Qt may still recognise another picture format by
  // its content.
  if (image.isNull()) image = QImage::fromData(file.data, static_cast<int>(file.size));
  if (image.isNull()) return nullptr;
  const QPoint hotSpot = CursorHotSpot(file);
  return MakeCursor(QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y()));
}

}  // namespace

// The cursor a handle stands for (Qt's arrow for null or unknown handles).
QCursor CursorOf(HCURSOR handle) {
  // Compares addresses and does not follow the handle, so one that was not made here just ends in
  // the arrow.
  for (const auto& record : Cursors()) {
    if (reinterpret_cast<HCURSOR>(record.get()) == handle) return record->cursor;
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace ui

HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name) {
  static std::map<std::pair<bool, UINT>, HCURSOR> loaded;
  if (!IS_INTRESOURCE(name)) return nullptr;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  const bool system = instance == nullptr && id >= 32512;
  // The flag is part of the key because one id can mean a system cursor with a null instance and a
  // resource of the program with another.
  auto key = std::make_pair(system, id);
  if (auto found = loaded.find(key); found != loaded.end()) return found->second;
  HCURSOR cursor = nullptr;
  if (system) {
    cursor = ui::MakeCursor(QCursor(ui::SystemShape(id)));
  } else if (const ui::FileResource* file = ui::FindFileResource(L"CURSOR", id)) {
    cursor = ui::MakeFileCursor(*file);
    if (!cursor) return nullptr;
  }
  // Failures are not remembered, so the next call looks for the resource again.
  if (cursor) loaded[key] = cursor;
  return cursor;
}

// Loaded once per id and shared by every caller, as the system shares them: never destroyed.
HICON LoadIcon(HINSTANCE instance, LPCTSTR name) {
  static std::mutex lock;
  static std::map<UINT, HICON> loaded;
  if (!IS_INTRESOURCE(name)) return nullptr;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (instance == nullptr && id >= 32512) return nullptr;  // the system's icons are not drawn here
  // Held across the load, so two threads asking for the same id load it once. The mutex is not
  // recursive, so LoadImage must not call back into LoadIcon.
  std::lock_guard guard(lock);
  if (auto found = loaded.find(id); found != loaded.end()) return found->second;
  HICON icon = reinterpret_cast<HICON>(LoadImage(instance, name, IMAGE_ICON, 0, 0, 0));
  if (icon) loaded[id] = icon;
  return icon;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& input = ui::Input();
  HCURSOR old = input.cursorShape;
  input.cursorShape = cursor;
  // The cursor shows over the window under the mouse.
  HWND under = WindowFromPoint(POINT{input.cursor.x(), input.cursor.y()});
  // Only the window under the mouse at this moment changes its shape. A null handle shows the
  // arrow, since CursorOf falls back to it.
  if (WindowState* state = FindWindowState(under); state && state->widget) state->widget->setCursor(ui::CursorOf(cursor));
  return old;
}

HCURSOR GetCursor() { return ui::Input().cursorShape; }
