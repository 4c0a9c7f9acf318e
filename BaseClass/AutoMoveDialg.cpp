/*
 * Lets registered child windows be dragged by running a message loop of its own from the press
 * until the button is released or the thread quits. PreTranslateMessage offers every message to
 * TrackChildMove first, and a press on a registered child starts the loop. Mouse capture brings
 * the later mouse input to the dialog, while other messages are dispatched so that the rest keeps
 * working.
 */
#include "BaseClass/AutoMoveDialg.h"

#include <algorithm>

#include "platform/ui/app.h"
#include "platform/win/thread.h"

IMPLEMENT_DYNAMIC(CAutoMoveDialg, CDialog)

namespace {

constexpr DWORD kIdleWaitMs = 5;

// The coordinates are signed: under capture the pointer can be left of the window, and 0xFFFB must
// read as -5, not 65531.
CPoint MessagePoint(const MSG& msg) {
  return CPoint(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
}

}  // namespace

BOOL CAutoMoveDialg::PreTranslateMessage(MSG* msg) {
  TrackChildMove(msg);
  return CDialog::PreTranslateMessage(msg);
}

int CAutoMoveDialg::SetMoveListener(CAutoMoveListener* listener) {
  m_pListener = listener;
  return 1;
}

bool CAutoMoveDialg::IsMovable(HWND hwnd) const {
  return hwnd != nullptr && std::find(m_movable.begin(), m_movable.end(), hwnd) != m_movable.end();
}

void CAutoMoveDialg::Notify(UINT message, HWND child) {
  if (m_pListener != nullptr) m_pListener->OnChildMove(message, child);
}

bool CAutoMoveDialg::NextMessage(MSG* msg) {
  for (;;) {
    if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) return true;
    // Sleeps only if the pump handled nothing and the queue is empty, so waiting does not keep a
    // processor busy.
    if (ui::PumpMessages(0) == 0 && !PeekMessage(msg, nullptr, 0, 0, PM_NOREMOVE)) Sleep(kIdleWaitMs);
  }
}

int CAutoMoveDialg::TrackChildMove(MSG* msg) {
  if (msg == nullptr || msg->message != WM_LBUTTONDOWN || !IsMovable(msg->hwnd)) return 0;
  const HWND child = msg->hwnd;
  SetCapture();
  Notify(WM_LBUTTONDOWN, child);
  CPoint last = MessagePoint(*msg);
  ::MapWindowPoints(child, m_hWnd, &last, 1);
  int moved = 0;
  for (;;) {
    MSG next;
    NextMessage(&next);
    if (next.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(next.wParam));  // for the loop around
      break;
    }
    if (next.message == WM_MOUSEMOVE) {
      CPoint point = MessagePoint(next);
      if (next.hwnd != m_hWnd) ::MapWindowPoints(next.hwnd, m_hWnd, &point, 1);
      if (point != last) {
        Notify(WM_MOUSEMOVE, child);
        CRect rect;
        ::GetWindowRect(child, &rect);
        ScreenToClient(&rect);
        // Both points are in the dialog's client coordinates: from (10,10) to (14,9) shifts the
        // child by 4 and -1.
        rect.OffsetRect(point.x - last.x, point.y - last.y);
        ::MoveWindow(child, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
        last = point;
        moved = 1;
      }
      continue;
    }
    if (next.message == WM_LBUTTONDOWN) continue;
    if (next.message == WM_LBUTTONUP) {
      ReleaseCapture();
      Notify(WM_LBUTTONUP, child);
      break;
    }
    DispatchMessage(&next);
  }
  return moved;
}
