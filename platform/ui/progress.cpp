// The "msctls_progress32" class, painted through WM_PAINT: the background, then the done part in the bar colour.
#include "platform/ui/progress.h"

#include "platform/ui/behaviours.h"
#include "platform/ui/window_state.h"

namespace ui {
namespace {

// Answers the progress bar's messages from its own fields. SetRange and SetPos keep m_low <= m_pos
// <= m_high, which Paint relies on; other code should change the position or range through them.
class ProgressBehaviour : public Behaviour {
 public:
  LRESULT DefProc(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case PBM_SETRANGE: {
        // Packed before SetRange overwrites the limits. Each one keeps only its low 16 bits, so a
        // wider range does not come back whole.
        const LRESULT old = MAKELONG(m_low, m_high);
        // The casts to short restore the sign: a low word of 0xFFF6 becomes -10, not 65526.
        SetRange(state, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return old;
      }
      case PBM_SETRANGE32: {
        const LRESULT old = MAKELONG(m_low, m_high);
        SetRange(state, static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
      }
      case PBM_GETRANGE:
        if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = PBRANGE{m_low, m_high};
        // The result carries one limit, chosen by wParam; a caller wanting both passes a PBRANGE,
        // which may be null.
        return wParam ? m_low : m_high;
      case PBM_GETPOS:
        return m_pos;
      case PBM_SETPOS:
        return SetPos(state, static_cast<int>(wParam));
      case PBM_DELTAPOS:
        return SetPos(state, m_pos + static_cast<int>(wParam));
      case PBM_SETSTEP:
        return std::exchange(m_step, static_cast<int>(wParam));
      case PBM_STEPIT: {
        // Stepping past the end starts again from the beginning.
        int next = m_pos + m_step;
        // With range 0 to 100, position 95 and step 10, next is 105 and wraps to 5. Landing
        // exactly on 100 stays there, and a negative step stops at m_low through SetPos.
        if (next > m_high) next = m_low + (next - m_high);
        return SetPos(state, next);
      }
      case PBM_SETBARCOLOR:
        // Invalidating first is fine: painting comes later, when the new colour is already stored.
        InvalidateRect(state.hwnd, nullptr, TRUE);
        return std::exchange(m_bar, static_cast<COLORREF>(lParam));
      case PBM_SETBKCOLOR:
        InvalidateRect(state.hwnd, nullptr, TRUE);
        return std::exchange(m_back, static_cast<COLORREF>(lParam));
      case WM_ERASEBKGND:
        // Nonzero reports the background as erased; Paint fills the whole client area itself.
        return 1;
      case WM_PAINT:
        Paint(state);
        return 0;
      default:
        return PlainDefWindowProc(state, message, wParam, lParam);
    }
  }

 private:
  void SetRange(WindowState& state, int low, int high) {
    m_low = low;
    // A high limit below the low one collapses the range to a single value, since std::clamp needs
    // ordered bounds: 50 and 20 give 50 to 50.
    m_high = std::max(high, low);
    m_pos = std::clamp(m_pos, m_low, m_high);
    InvalidateRect(state.hwnd, nullptr, TRUE);
  }

  // Returns the position before the change and repaints only when clamping leaves a different one.
  LRESULT SetPos(WindowState& state, int pos) {
    const int old = m_pos;
    m_pos = std::clamp(pos, m_low, m_high);
    if (m_pos != old) InvalidateRect(state.hwnd, nullptr, TRUE);
    return old;
  }

  void Paint(WindowState& state) {
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(state.hwnd, &paint);
    if (hdc) {
      const int width = state.rect.width(), height = state.rect.height();
      RECT client{0, 0, width, height};
      Fill(hdc, client, m_back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : m_back);
      const bool vertical = state.style & PBS_VERTICAL;
      // An empty range counts as nothing done, which avoids dividing by zero.
      const double done = m_high > m_low ? double(m_pos - m_low) / double(m_high - m_low) : 0.0;
      // A vertical bar grows upwards from the bottom edge. At a quarter done, a height of 200 puts
      // its top at 150, and a width of 200 makes a horizontal bar 50 wide.
      RECT bar = vertical ? RECT{0, height - static_cast<int>(height * done), width, height}
                          : RECT{0, 0, static_cast<int>(width * done), height};
      Fill(hdc, bar, m_bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : m_bar);
    }
    // Called even when BeginPaint gave no DC; EndPaint skips deleting a null one.
    EndPaint(state.hwnd, &paint);
  }

  static void Fill(HDC hdc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
  }

  int m_low = 0;
  int m_high = 100;
  int m_pos = 0;
  int m_step = 10;
  COLORREF m_bar = CLR_DEFAULT;
  COLORREF m_back = CLR_DEFAULT;
};

}  // namespace

std::unique_ptr<Behaviour> MakeProgressBehaviour() { return std::make_unique<ProgressBehaviour>(); }

}  // namespace ui

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"msctls_progress32", L"", style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  // Zeroed so that both limits read 0 if nothing fills it in.
  PBRANGE range{};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}
