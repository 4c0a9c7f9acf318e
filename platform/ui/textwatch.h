// Watching the texts a window draws: while a watcher is set (tests only), DrawText, ExtTextOut and the standard
// buttons report each text they put on the window being painted, with where its lines lie and the room they had,
// so a test can find texts cut by their control in every language. Reports come only from the thread that set
// the watcher; other threads draw unobserved.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/winuser.h"

namespace ui {

struct DrawnText {
  HWND window = nullptr;  // the window whose WM_PAINT drew it (null outside a paint)
  std::wstring text;      // as given, before any ellipsis
  RECT need{};            // where the lines lie, in the DC's coordinates
  RECT room{};            // the rectangle given, cut to the DC's clip (a window DC's clip is its paint area)
};

// An empty function ends the watching.
void WatchDrawnTexts(std::function<void(const DrawnText&)> watcher);

namespace detail {
bool WatchingTexts();
void ReportDrawnText(HDC hdc, std::wstring text, RECT need, RECT room);
// BeginPaint and EndPaint keep the window being painted on this thread.
void PaintStarted(HWND hwnd);
void PaintEnded(HWND hwnd);
}  // namespace detail

}  // namespace ui
