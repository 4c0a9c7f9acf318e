// Shared by the tests of the owner-drawn controls: a plain top-level window that hosts a control and records
// the messages the control sends or posts to it (WM_USER and up, WM_NOTIFY), and a way to read a window's
// picture as the user sees it.
#pragma once

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ui/testing.h"
#include "platform/ui/wnd.h"
#include "tests/BaseClass/UiBaseFixture.h"

namespace controlstest {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class HostWnd : public CWnd {
 public:
  BOOL CreateHost(int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
  }
  ~HostWnd() override {
    if (m_hWnd) DestroyWindow();
  }

  // Called for a WM_NOTIFY before it is recorded (a control's heap record is read and freed here).
  std::function<void(NMHDR*)> onNotify;
  std::vector<Seen> seen;

  std::vector<Seen> Of(UINT message) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.message == message) out.push_back(s);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      // Recorded after the control had its reflection; a posted record is read and freed by onNotify.
      seen.push_back({message, wParam, lParam});
      if (onNotify) {
        onNotify(reinterpret_cast<NMHDR*>(lParam));
        return 0;
      }
      return CWnd::WindowProc(message, wParam, lParam);
    }
    if (message >= WM_USER && message < 0xC000) {
      seen.push_back({message, wParam, lParam});
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The window's current picture.
inline QImage Picture(HWND hwnd) {
  ui::testing::PumpFor(20);
  return ui::testing::Grab(hwnd);
}

inline COLORREF PixelOf(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

}  // namespace controlstest
