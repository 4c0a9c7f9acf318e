/*
 * Joins Qt widgets to the Win32 message flow of this layer. The default procedure hands input to
 * the widget and leaves painting to Qt, while an event filter installed by PrepareWidget asks the
 * parent window for colours at each paint event and stores the answer in the widget's palette. The
 * free functions are text search, sorting, copying and font helpers that need no state of their
 * own.
 */
#include "platform/ui/native.h"

#include <QEvent>
#include <QPalette>

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_qt.h"

namespace ui {
namespace {

// Asks the parent for the colours of a control and gives them to its widget's palette.
void ApplyParentColours(HWND hwnd, UINT colorMessage, QWidget* widget) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return;
  // A child control asks its parent; a top-level one has none and asks its owner.
  HWND parent = state->IsChild() ? state->parent : state->owner;
  if (!parent) return;
  // Nothing is drawn on this DC. It only carries colours: the system defaults are set first, the
  // parent's handler may replace them, and the text colour is read back afterwards.
  HDC hdc = CreateCompatibleDC(nullptr);
  const bool window = colorMessage == WM_CTLCOLOREDIT || colorMessage == WM_CTLCOLORLISTBOX;
  SetTextColor(hdc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessage(parent, colorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, ToQColor(GetTextColor(hdc)));
  palette.setColor(QPalette::WindowText, ToQColor(GetTextColor(hdc)));
  palette.setColor(QPalette::ButtonText, ToQColor(GetTextColor(hdc)));
  LOGBRUSH info{};
  // Only a solid brush has one colour to pass on; with no brush or another style the palette keeps
  // its present backgrounds.
  if (brush && GetObject(brush, sizeof info, &info) && info.lbStyle == BS_SOLID) {
    palette.setColor(QPalette::Base, ToQColor(info.lbColor));
    palette.setColor(QPalette::Window, ToQColor(info.lbColor));
    palette.setColor(QPalette::Button, ToQColor(info.lbColor));
  }
  DeleteDC(hdc);
  // Setting a palette causes a repaint, which would query again, so an unchanged one is not set.
  if (palette != widget->palette()) widget->setPalette(palette);
}

// The QObject parent is the control's main widget: it owns the filter and receives the palette
// even when the paint event belongs to one of its inner parts.
class ColourFilter : public QObject {
 public:
  ColourFilter(HWND hwnd, UINT message, QObject* parent) : QObject(parent), m_hwnd(hwnd), m_message(message) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_inside) {
      m_inside = true;  // a palette change inside the query repaints
      ApplyParentColours(m_hwnd, m_message, static_cast<QWidget*>(parent()));
      m_inside = false;
    }
    return false;
  }

 private:
  HWND m_hwnd;
  UINT m_message;
  bool m_inside = false;
};

}  // namespace

bool IsInputMessage(UINT message) {
  return (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) || message == WM_MOUSEWHEEL ||
         message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

// The start item itself is tried last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. A
// start outside the list begins at 0.
int FindItemText(int count, const std::function<QString(int)>& textOf, int start, const QString& what, bool exact) {
  if (count <= 0) return -1;
  const int first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int n = 0; n < count; ++n) {
    const int index = (first + n) % count;
    const QString text = textOf(index);
    const bool match = exact ? text.compare(what, Qt::CaseInsensitive) == 0 : text.startsWith(what, Qt::CaseInsensitive);
    if (match) return index;
  }
  return -1;
}

// Expects the items to be sorted already, as it stops at the first greater one: "b" into a, B, c
// gives 2.
int SortedInsertIndex(int count, const std::function<QString(int)>& textOf, const QString& text) {
  int index = 0;
  while (index < count && textOf(index).compare(text, Qt::CaseInsensitive) <= 0) ++index;
  return index;
}

// A null buffer only asks for the length. That length leaves out the terminator, so the buffer
// needs one character more.
LRESULT CopyItemText(const QString& text, LPARAM buffer) {
  auto* out = reinterpret_cast<wchar_t*>(buffer);
  const std::wstring value = text.toStdWString();
  if (out) {
    std::copy(value.begin(), value.end(), out);
    out[value.size()] = 0;
  }
  return static_cast<LRESULT>(value.size());
}

QFont ControlFont(const WindowState& state) {
  return FontOf(state.font ? state.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

LRESULT NativeBehaviour::DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsInputMessage(message)) {
    PassInputToQt(state, message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // Qt paints the whole control
    // The empty BeginPaint/EndPaint pair marks the window as painted; in Win32, WM_PAINT would
    // otherwise keep coming.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(state.hwnd, &paint);
      EndPaint(state.hwnd, &paint);
      return 0;
    }
    default:
      return PlainDefWindowProc(state, message, wParam, lParam);
  }
}

void NativeBehaviour::FontChanged(WindowState& state) {
  if (state.widget) state.widget->setFont(ControlFont(state));
}

void NativeBehaviour::Destroyed(WindowState& state) {
  if (state.widget) state.widget->disconnect();
}

// Call it once the widget is fully built: only inner parts that exist now get the filter, and the
// colour message is fixed here.
void NativeBehaviour::PrepareWidget(WindowState& state, QWidget* widget) {
  widget->setFont(ControlFont(state));
  widget->setAutoFillBackground(true);
  auto* filter = new ColourFilter(state.hwnd, ColorMessage(state), widget);
  widget->installEventFilter(filter);
  for (QWidget* part : widget->findChildren<QWidget*>()) part->installEventFilter(filter);
}

}  // namespace ui
