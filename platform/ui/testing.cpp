/*
 * Drives windows as a user would, for tests: it builds Qt mouse and key events and sends them
 * straight to the widget behind a window handle. Click, DoubleClick and KeyPress then pump
 * messages so that the effects can be seen on return, while MouseMove, MouseDown and MouseUp leave
 * that to the caller. A modal window holds up the code that opens it, so its answer must be queued
 * beforehand; the modal start hook takes one script from the queue for each modal. The input
 * helpers send nothing to a handle without a widget.
 */
#include "platform/ui/testing.h"

#include <atomic>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <deque>

#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_state.h"

namespace ui {
extern std::atomic<int> g_beeps;
}  // namespace ui

namespace ui::testing {
namespace {

std::deque<std::function<void(HWND)>>& Scripts() {
  static std::deque<std::function<void(HWND)>> scripts;
  return scripts;
}

void InstallModalHook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetModalStartHook([](HWND window) {
    if (Scripts().empty()) return;
    // Taken off the queue before it runs, so a script that opens another modal leaves the next
    // answer for that one.
    auto script = std::move(Scripts().front());
    Scripts().pop_front();
    // Runs inside the modal loop, once it is running.
    QTimer::singleShot(0, [script = std::move(script), window] {
      // The window may be gone by the time the timer fires.
      if (IsWindow(window)) script(window);
    });
  });
}

QWidget* WidgetOf(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  return state ? state->widget.data() : nullptr;
}

POINT Centre(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return POINT{client.right / 2, client.bottom / 2};
}

// The part of the window's widget that Qt would give the mouse at a point (a list's viewport, say).
QWidget* PartAt(HWND hwnd, QWidget* widget, QPoint& local) {
  QWidget* part = widget->childAt(local);
  // childAt gives the deepest widget, which may belong to a child control with its own handle; the
  // event then stays with this window's widget and local is left as it was.
  if (!part || HwndOfWidget(part) != hwnd) return widget;
  local = part->mapFrom(widget, local);
  return part;
}

void SendMouse(HWND hwnd, QEvent::Type type, POINT client, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  QPoint local(client.x, client.y);
  const QPoint global = QPoint(client.x, client.y) + ClientOrigin(hwnd);
  QWidget* target = PartAt(hwnd, widget, local);
  QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
  // sendEvent delivers at once, without the event queue, so the handlers have run when this
  // returns.
  QCoreApplication::sendEvent(target, &event);
}

Qt::Key QtKey(int vk) {
  // Virtual keys for letters and digits equal their ASCII codes, and Qt's keys run in the same
  // order: 'C' is 2 past 'A' and gives Qt::Key_C.
  if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
  switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    default: return Qt::Key_unknown;
  }
}

}  // namespace

int BeepCount() { return g_beeps.load(); }

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  EnsureApplication();
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // Tested before any pumping and up to twice a turn, so the condition should be cheap and free
    // of side effects. The timeout is looked at between turns, so a slow handler can overrun it.
    if (condition()) return true;
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    PumpMessages(1000);
    if (!condition()) QThread::msleep(1);
  }
}

void PumpFor(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  // The extra second lets the condition, not the timeout, end the wait.
  PumpUntil([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

void MouseMove(HWND hwnd, POINT client, bool leftHeld) {
  if (QWidget* widget = WidgetOf(hwnd)) {
    QEnterEvent enter(QPointF(client.x, client.y), QPointF(client.x, client.y),
                      QPointF(QPoint(client.x, client.y) + ClientOrigin(hwnd)));
    // Qt sends an enter event before the first move over a widget, so one is sent when the window
    // does not yet count the mouse as inside.
    if (WindowState* state = FindWindowState(hwnd); state && !state->mouseInside) QCoreApplication::sendEvent(widget, &enter);
  }
  SendMouse(hwnd, QEvent::MouseMove, client, Qt::NoButton, leftHeld ? Qt::LeftButton : Qt::NoButton);
}

void MouseLeave(HWND hwnd) {
  if (QWidget* widget = WidgetOf(hwnd)) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
  }
}

void MouseDown(HWND hwnd, POINT client, bool right) {
  Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
  // Qt counts the pressed button among those held at a press but no longer at its release, hence
  // the Qt::NoButton in MouseUp.
  SendMouse(hwnd, QEvent::MouseButtonPress, client, button, button);
}

void MouseUp(HWND hwnd, POINT client, bool right) {
  SendMouse(hwnd, QEvent::MouseButtonRelease, client, right ? Qt::RightButton : Qt::LeftButton, Qt::NoButton);
}

void DoubleClick(HWND hwnd, POINT client) {
  MouseDown(hwnd, client);
  MouseUp(hwnd, client);
  // Qt reports the second press as a double click event in place of a press.
  SendMouse(hwnd, QEvent::MouseButtonDblClick, client, Qt::LeftButton, Qt::LeftButton);
  MouseUp(hwnd, client);
  PumpMessages(1000);
}

void Click(HWND hwnd) { Click(hwnd, Centre(hwnd)); }

void Click(HWND hwnd, POINT client) {
  MouseMove(hwnd, client);
  MouseDown(hwnd, client);
  MouseUp(hwnd, client);
  PumpMessages(1000);
}

void KeyPress(HWND hwnd, int virtualKey, const std::wstring& text) {
  SetFocus(hwnd);
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return;
  QString qtext = QString::fromStdWString(text);
  Qt::Key key = QtKey(virtualKey);
  // For characters outside QtKey's table the key comes from the text, as Qt's codes for Latin-1
  // keys are the characters' own: a full stop with virtual key 0 gives Qt::Key_Period.
  if (key == Qt::Key_unknown && !qtext.isEmpty()) key = static_cast<Qt::Key>(qtext.at(0).toUpper().unicode());
  // Keys go where Qt sends them: to the focus proxy of a compound widget (the edit of a combo box).
  QWidget* target = widget->focusProxy() ? widget->focusProxy() : widget;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, qtext);
  QCoreApplication::sendEvent(target, &press);
  PumpMessages(1000);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, qtext);
  QCoreApplication::sendEvent(target, &release);
  PumpMessages(1000);
}

void Type(HWND hwnd, const std::wstring& text) {
  for (wchar_t ch : text) {
    // Letters give the capital's virtual key and keep their case in the text; characters other
    // than letters and digits pass 0 and rely on KeyPress to find the key.
    int vk = (ch >= L'a' && ch <= L'z') ? ch - L'a' + 'A' : (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') ? ch : 0;
    KeyPress(hwnd, vk, std::wstring(1, ch));
  }
}

bool PickItem(HWND hwnd, const std::wstring& text) {
  const CString cls = WindowClassName(hwnd);
  const bool combo = cls == L"ComboBox";
  const UINT find = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
  LRESULT index = SendMessage(hwnd, find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (index < 0) return false;
  SendMessage(hwnd, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Setting the selection by message does not notify the parent, so the notification that a user's
  // pick would cause is sent by hand.
  if (WindowState* state = FindWindowState(hwnd)) NotifyParentCommand(*state, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
  PumpMessages(1000);
  return true;
}

void AnswerNextModal(std::function<void(HWND)> script) {
  InstallModalHook();
  Scripts().push_back(std::move(script));
}

void AnswerNextMessageBox(int buttonId, std::wstring* text, std::wstring* caption) {
  // The text and caption pointers are kept as they are, so what they point to must live until the
  // box has been answered.
  AnswerNextModal([buttonId, text, caption](HWND box) {
    ReadMessageBox(box, text, caption);
    if (HWND button = GetDlgItem(box, buttonId)) {
      Click(button);
      return;
    }
    // A box without the button the test meant to press is not the box it expected (a question where a notice
    // was due): it is closed, so that the test goes on to fail on what it sees instead of waiting for a person.
    std::fprintf(stderr, "testing: the message box has no button %d; closed unanswered\n", buttonId);
    EndModalLoop(box, IDCANCEL);
  });
}

void AnswerNextPopupMenu(UINT commandId, HMENU* shown) {
  AnswerNextPopup([commandId, shown](HMENU menu) {
    if (shown) *shown = menu;
    return commandId;
  });
}

void AnswerNextFileDialog(std::vector<std::string> nativePaths, FileDialogRequest* seen) {
  ui::AnswerNextFileDialog([paths = std::move(nativePaths), seen](const FileDialogRequest& request,
                                                                   std::vector<std::string>& chosen) {
    if (seen) *seen = request;
    chosen = paths;
    // An empty path list answers false; seen gets a copy of the request and may be null.
    return !paths.empty();
  });
}

// Counts the scripts that no modal has taken yet, so zero does not mean that the last one has run.
int PendingAnswers() { return static_cast<int>(Scripts().size()); }

QImage Grab(HWND hwnd) {
  QWidget* widget = WidgetOf(hwnd);
  if (!widget) return QImage();
  // Paint what is invalid first, then take the picture of the widget and its children.
  PumpMessages(1000);
  return widget->grab().toImage();
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  QImage image = Grab(hwnd);
  return !image.isNull() && image.save(QString::fromStdString(path), "PNG");
}

}  // namespace ui::testing
