// Painting: the widget that shows a window's backing picture, invalidation, WM_ERASEBKGND/WM_PAINT through
// BeginPaint/EndPaint, window DCs from any thread, and the scroll bars a window shows itself.
#include <QApplication>
#include <QHideEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_qt.h"
#include "platform/ui/textwatch.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

// Shows a window's backing picture; paints it through WM_PAINT first when the window is invalid.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(WindowState& state, QWidget* parent) : QWidget(parent), m_hwnd(state.hwnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    WindowState* state = FindWindowState(m_hwnd);
    if (!state || !state->surface) return;
    // A hidden window painted all the same (a grab) gets its pixels back, painted whole.
    if (state->surface->RestorePixels()) InvalidateState(*state, QRegion(state->ClientRect()), true);
    PaintWindowNow(*state);
    if (!IsWindow(m_hwnd)) return;  // the window went while painting
    QPainter painter(this);
    std::lock_guard lock(state->surface->Mutex());
    painter.drawImage(event->rect(), state->surface->Image(), event->rect());
  }

  // A window that cannot be seen (hidden itself or with a hidden parent) holds no pixels; shown again, it is
  // painted whole. A minimised window keeps them: its icon is drawn into them.
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    WindowState* state = FindWindowState(m_hwnd);
    if (event->spontaneous() || isMinimized() || !state || !state->surface) return;
    state->surface->ReleasePixels();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    WindowState* state = FindWindowState(m_hwnd);
    if (state && state->surface && state->surface->RestorePixels())
      InvalidateState(*state, QRegion(state->ClientRect()), true);
  }

 private:
  HWND m_hwnd;
};

// The picture under a child window, taken from its parent's picture: a child paints over what its parent shows,
// as on the original platform, so that transparent drawing keeps the parent's background.
void SeedFromParent(WindowState& state, const QRegion& region) {
  if (!state.IsChild()) return;
  WindowState* parent = FindWindowState(state.parent);
  if (!parent || !parent->surface || parent->surface == state.surface) return;
  QImage under;
  {
    // Only the child's rectangle is copied: a grid of video panes seeds each pane on every frame.
    std::lock_guard parentLock(parent->surface->Mutex());
    if (parent->surface->HeldImage().isNull()) return;  // nothing drawn there yet: the child starts black
    under = parent->surface->HeldImage().copy(state.rect);
  }
  std::lock_guard lock(state.surface->Mutex());
  QPainter painter(&state.surface->Image());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setClipRegion(region);
  painter.drawImage(0, 0, under);
}

// Repaint requests from other threads, merged per window and across windows: while one request waits for the
// window thread, later drawing only widens a window's area or adds the window to it. The window thread takes them
// at most once per kRepaintSpacing (less than one frame of a 60 Hz display): a grid of video panes drawn by dozens
// of player threads then wakes it about a hundred times a second, not once per pane and frame, while a single
// pane's frames still show as soon as they are drawn.
constexpr auto kRepaintSpacing = std::chrono::milliseconds(10);

struct PendingRepaint {
  QPointer<QWidget> widget;  // read on the window thread only
  QRect area;                // guarded by RepaintQueue::mutex, as is `waiting`
  bool waiting = false;
};

struct RepaintQueue {
  std::mutex mutex;
  std::vector<std::shared_ptr<PendingRepaint>> waiting;
  bool posted = false;  // a request is on its way to the window thread (or its timer runs)
  std::chrono::steady_clock::time_point lastTaken{};  // window thread only
};

RepaintQueue& Repaints() {
  static auto* queue = new RepaintQueue();  // outlives every window and drawing thread
  return *queue;
}

// On the window thread: the areas drawn since the request was posted.
void TakeRepaints() {
  std::vector<std::pair<QPointer<QWidget>, QRect>> areas;
  {
    RepaintQueue& queue = Repaints();
    std::lock_guard lock(queue.mutex);
    queue.posted = false;
    queue.lastTaken = std::chrono::steady_clock::now();
    areas.reserve(queue.waiting.size());
    for (const auto& pending : queue.waiting) {
      areas.emplace_back(pending->widget, pending->area);
      pending->area = QRect();
      pending->waiting = false;
    }
    queue.waiting.clear();
  }
  for (const auto& [widget, area] : areas)
    if (widget) widget->update(area);
}

// On the window thread, when a drawing thread's request arrives: taken now, or when the spacing has passed.
void RepaintRequested() {
  const auto since = std::chrono::steady_clock::now() - Repaints().lastTaken;
  if (since >= kRepaintSpacing) {
    TakeRepaints();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(kRepaintSpacing - since);
  QTimer::singleShot(wait, Qt::PreciseTimer, qApp, &TakeRepaints);
}

// Shows changes that drawing through a DC made, from whatever thread drew.
void ConnectDirtyCallback(WindowState& state) {
  HWND hwnd = state.hwnd;
  auto pending = std::make_shared<PendingRepaint>();
  pending->widget = state.widget;
  state.surface->SetDirtyCallback([hwnd, pending](const QRect& rect) {
    if (IsGuiThread()) {
      WindowState* s = FindWindowState(hwnd);
      if (pending->widget && s && !s->painting) pending->widget->update(rect);
      return;
    }
    RepaintQueue& queue = Repaints();
    {
      std::lock_guard lock(queue.mutex);
      pending->area |= rect;
      if (!pending->waiting) {
        pending->waiting = true;
        queue.waiting.push_back(pending);
      }
      if (queue.posted) return;
      queue.posted = true;
    }
    QMetaObject::invokeMethod(qApp, &RepaintRequested, Qt::QueuedConnection);
  });
}

HDC DcOnSurface(const SurfacePtr& surface, const RECT* clip) {
  CDC dc;
  if (!dc.AttachToSurface(surface, POINT{0, 0}, clip)) return nullptr;
  return dc.Detach();
}

}  // namespace

QWidget* MakeSurfaceWidget(WindowState& state, QWidget* parent) {
  auto* widget = new SurfaceWidget(state, parent);
  return widget;
}

void ResizeSurface(WindowState& state) {
  if (!state.widget || state.behaviour->Native()) return;
  if (!state.surface) {
    state.surface = std::make_shared<Surface>(std::max(state.rect.width(), 0), std::max(state.rect.height(), 0));
    // Not yet seen: drawing into it goes nowhere until it shows, as while it is hidden later, and its first show
    // paints it whole. Pages laid out and drawn before they are ever opened hold no picture for it.
    if (!state.widget->isVisible()) state.surface->ReleasePixels();
    ConnectDirtyCallback(state);
  } else {
    state.surface->Resize(std::max(state.rect.width(), 0), std::max(state.rect.height(), 0));
  }
  InvalidateState(state, QRegion(state.ClientRect()), true);
}

void InvalidateState(WindowState& state, const QRegion& region, bool erase) {
  QRegion area = region.intersected(QRegion(state.ClientRect()));
  if (area.isEmpty() && !region.isEmpty()) return;
  if (!state.surface) {
    if (state.widget) state.widget->update(area.boundingRect());
    return;
  }
  state.invalid = true;
  state.erase = state.erase || erase;
  state.invalidRegion += area;
  if (state.widget && !state.redrawOff) state.widget->update(area.boundingRect());
}

void PaintWindowNow(WindowState& state) {
  if (!state.invalid || state.painting || !state.surface) return;
  // A window that cannot be seen holds no pixels to paint into; it stays invalid and is painted whole when shown.
  if (state.surface->Released()) return;
  WindowPtr keep = state.shared_from_this();
  state.painting = true;
  ::SendMessage(state.hwnd, WM_PAINT, 0, 0);
  state.painting = false;
  // A WM_PAINT handler that did not call BeginPaint leaves the window valid anyway (no endless painting).
  state.invalid = false;
  state.erase = false;
  state.invalidRegion = QRegion();
}

// The window's own scroll bars (WS_HSCROLL / WS_VSCROLL) lie over the right and bottom edges of the client area.
void ScrollBarsChanged(WindowState& state) {
  if (!state.widget) return;
  for (int bar = 0; bar < 2; ++bar) {
    const bool vertical = bar == 1;
    const QString name = vertical ? "telvaneVScroll" : "telvaneHScroll";
    auto* scroll = state.widget->findChild<QScrollBar*>(name, Qt::FindDirectChildrenOnly);
    const bool wanted = state.style & (vertical ? WS_VSCROLL : WS_HSCROLL);
    if (!wanted) {
      if (scroll) scroll->hide();
      continue;
    }
    if (!scroll) {
      scroll = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, state.widget);
      scroll->setObjectName(name);
      HWND hwnd = state.hwnd;
      QObject::connect(scroll, &QScrollBar::actionTriggered, scroll, [hwnd, scroll, vertical](int action) {
        static const int codes[] = {-1, SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN, SB_PAGEUP, SB_THUMBTRACK, SB_TOP, SB_BOTTOM};
        int code = action >= 1 && action <= 7 ? codes[action] : -1;
        if (code < 0) return;
        int pos = scroll->sliderPosition();
        PostMessage(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
      });
    }
    const SCROLLINFO& info = state.scroll[bar];
    const int thickness = 17;
    QRect client = state.ClientRect();
    scroll->setGeometry(vertical ? QRect(client.right() - thickness + 1, 0, thickness, client.height())
                                 : QRect(0, client.bottom() - thickness + 1, client.width(), thickness));
    const int page = std::max(static_cast<int>(info.nPage), 0);
    QSignalBlocker block(scroll);
    scroll->setRange(info.nMin, std::max(info.nMin, info.nMax - std::max(page - 1, 0)));
    scroll->setPageStep(std::max(page, 1));
    scroll->setValue(info.nPos);
    scroll->setEnabled(!state.scrollDisabled[bar] && info.nMax > info.nMin);
    scroll->show();
    scroll->raise();
  }
}

}  // namespace ui

using ui::FindWindowState;
using ui::WindowState;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) {
    if (!hwnd || !IsWindow(hwnd)) return FALSE;
    // Another thread's window: ask its thread to repaint.
    ui::WindowPtr other = ui::FindWindowAnyThread(hwnd);
    QRect area = rect ? QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)) : QRect();
    QMetaObject::invokeMethod(
        qApp, [hwnd, area, erase] {
          if (WindowState* s = FindWindowState(hwnd)) {
            ui::InvalidateState(*s, area.isNull() ? QRegion(s->ClientRect()) : QRegion(area), erase);
          }
        },
        Qt::QueuedConnection);
    return other != nullptr;
  }
  QRegion region = rect ? QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)))
                        : QRegion(state->ClientRect());
  ui::InvalidateState(*state, region, erase);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  ui::InvalidateState(*state, region ? ui::RegionOf(region) : QRegion(state->ClientRect()), erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  if (!rect) {
    state->invalidRegion = QRegion();
  } else {
    state->invalidRegion -= QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
  }
  if (state->invalidRegion.isEmpty()) state->invalid = false, state->erase = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  // Qt paints no minimised window; its WM_PAINT (the icon it draws) goes straight to its picture.
  if (state->invalid && state->widget && state->widget->isVisible() && !state->widget->isMinimized()) {
    state->widget->repaint(state->invalidRegion);
  } else {
    ui::PaintWindowNow(*state);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  QRegion area = region ? ui::RegionOf(region)
                 : rect  ? QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)))
                         : QRegion(state->ClientRect());
  if (flags & RDW_INVALIDATE) ui::InvalidateState(*state, area, flags & RDW_ERASE);
  if (flags & RDW_VALIDATE) {
    state->invalidRegion -= area;
    if (state->invalidRegion.isEmpty()) state->invalid = false;
  }
  if (flags & RDW_ALLCHILDREN) {
    for (HWND child : ui::ChildWindows(hwnd)) {
      WindowState* c = FindWindowState(child);
      if (!c) continue;
      QRegion childArea = area.intersected(c->rect).translated(-c->rect.topLeft());
      if (!childArea.isEmpty()) RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    }
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  WindowState* state = FindWindowState(hwnd);
  if (!state) return FALSE;
  QRect box = state->invalid ? state->invalidRegion.boundingRect() : QRect();
  if (rect) *rect = box.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  return state->invalid && !box.isEmpty();
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  WindowState* state = FindWindowState(hwnd);
  if (!state || !paint) return nullptr;
  if (ui::detail::WatchingTexts()) ui::detail::PaintStarted(hwnd);
  *paint = PAINTSTRUCT{};
  QRegion region = state->invalid ? state->invalidRegion : QRegion();
  QRect box = region.boundingRect();
  paint->rcPaint = box.isEmpty() ? RECT{0, 0, 0, 0} : RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
  const bool erase = state->erase;
  state->invalid = false;
  state->erase = false;
  state->invalidRegion = QRegion();
  if (!state->surface) return nullptr;
  if (!region.isEmpty()) ui::SeedFromParent(*state, region);
  HDC hdc = ui::DcOnSurface(state->surface, &paint->rcPaint);
  paint->hdc = hdc;
  if (erase && hdc) paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  ui::detail::PaintEnded(hwnd);
  if (paint && paint->hdc) DeleteDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    static QImage* screen = new QImage(1, 1, QImage::Format_RGB32);  // a DC that measures text and draws nowhere
    CDC dc;
    return dc.AttachToImage(screen) ? dc.Detach() : nullptr;
  }
  ui::SurfacePtr surface = ui::WindowSurface(hwnd);
  if (!surface) {
    // A control drawn by Qt: give a private picture of its size so that measuring and drawing still work.
    ui::WindowPtr state = ui::FindWindowAnyThread(hwnd);
    if (!state) return nullptr;
    surface = std::make_shared<ui::Surface>(std::max(state->rect.width(), 1), std::max(state->rect.height(), 1));
  }
  QSize size = surface->Size();
  RECT clip{0, 0, size.width(), size.height()};
  return ui::DcOnSurface(surface, &clip);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC hdc) { return DeleteDC(hdc) ? 1 : 0; }

BOOL LockWindowUpdate(HWND hwnd) {
  static HWND locked = nullptr;
  if (locked) {
    if (WindowState* state = FindWindowState(locked)) {
      state->redrawOff = false;
      if (state->widget) state->widget->update();
    }
  }
  locked = hwnd;
  if (WindowState* state = FindWindowState(hwnd)) state->redrawOff = true;
  return TRUE;
}
