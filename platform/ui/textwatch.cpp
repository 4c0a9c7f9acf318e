/*
 * Passes the texts reported on the watching thread to one process-wide watcher, naming the window
 * whose paint is innermost on the calling thread's stack of open paints.
 */
#include "platform/ui/textwatch.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/ui/gdi_qt.h"

namespace ui {
namespace {

std::function<void(const DrawnText&)> g_watcher;
std::thread::id g_watchingThread;
thread_local std::vector<HWND> t_painting;

}  // namespace

void WatchDrawnTexts(std::function<void(const DrawnText&)> watcher) {
  g_watcher = std::move(watcher);
  g_watchingThread = std::this_thread::get_id();
}

namespace detail {

bool WatchingTexts() { return g_watcher && std::this_thread::get_id() == g_watchingThread; }

void ReportDrawnText(HDC hdc, std::wstring text, RECT need, RECT room) {
  if (!WatchingTexts()) return;
  if (DcPtr dc = LookupDc(hdc); dc && dc->baseClip) {
    const QRect clip = *dc->baseClip;
    room.left = std::max<LONG>(room.left, clip.left());
    room.top = std::max<LONG>(room.top, clip.top());
    // QRect's right() and bottom() are the last pixels inside, RECT's are one past: a clip from 10
    // with width 5 has right() 14 and ends at 15.
    room.right = std::min<LONG>(room.right, clip.right() + 1);
    room.bottom = std::min<LONG>(room.bottom, clip.bottom() + 1);
  }
  g_watcher(DrawnText{t_painting.empty() ? nullptr : t_painting.back(), std::move(text), need, room});
}

void PaintStarted(HWND hwnd) { t_painting.push_back(hwnd); }

void PaintEnded(HWND hwnd) {
  // Searching from the back removes the innermost paint of this window.
  const auto it = std::find(t_painting.rbegin(), t_painting.rend(), hwnd);
  if (it != t_painting.rend()) t_painting.erase(std::next(it).base());
}

}  // namespace detail
}  // namespace ui
