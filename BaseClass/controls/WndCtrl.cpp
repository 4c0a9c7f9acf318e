/*
 * Keeps a video area black inside a frame and moves it between its parent and the whole screen.
 * Creation adds the inner static, and sizing, painting and destruction carry it along with the
 * outer window. PreTranslateMessage sees input for both windows and calls ToggleFullScreen, which
 * saves parent and placement on the way out and needs both on the way back.
 */
#include "BaseClass/controls/WndCtrl.h"

#include "platform/ui/dc.h"

namespace {

const COLORREF kFrame = RGB(236, 233, 216);
const COLORREF kHighlightFrame = RGB(255, 0, 0);

}  // namespace

IMPLEMENT_DYNAMIC(CWndCtrl, CWnd)

BEGIN_MESSAGE_MAP(CWndCtrl, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_WNDCTRL_CLEAR, OnClear)
END_MESSAGE_MAP()

CWndCtrl::CWndCtrl(void* owner) : m_pOwnerData(owner), m_hBlack(CreateSolidBrush(RGB(0, 0, 0))) {}

CWndCtrl::~CWndCtrl() {
  if (m_hWnd) DestroyWindow();
  DeleteObject(m_hBlack);
}

BOOL CWndCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  // Without these borders client and window coordinates agree, which OnPaint relies on when it
  // draws the client rectangle on the window DC.
  cs.style &= ~static_cast<LONG>(WS_BORDER);
  cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  if (cs.lpszClass == nullptr || *cs.lpszClass == 0) {
    // CS_DBLCLKS is what makes Windows send double-clicks. A class named by the caller is kept, so
    // it must have that style itself.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW), m_hBlack);
  }
  return CWnd::PreCreateWindow(cs);
}

int CWndCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CreateInner();
  return 0;
}

void CWndCtrl::CreateInner() {
  // Makes repeated calls harmless, and a call before the window exists does nothing.
  if (m_inner.m_hWnd || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  client.DeflateRect(1, 1);
  m_inner.Create(L"", WS_CHILD | WS_VISIBLE | SS_CENTER, client, this, kInnerId);
}

void CWndCtrl::ClearToBlack(HWND hwnd) {
  CWnd* target = hwnd ? CWnd::FromHandle(hwnd) : this;
  if (target == nullptr || !target->m_hWnd) return;
  CRect client;
  target->GetClientRect(&client);
  CDC* dc = target->GetDC();
  if (dc == nullptr) return;
  dc->FillRect(&client, CBrush::FromHandle(reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  target->ReleaseDC(dc);
}

LRESULT CWndCtrl::OnClear(WPARAM wParam, LPARAM) {
  ClearToBlack(reinterpret_cast<HWND>(wParam));
  return 0;
}

void CWndCtrl::OnTimer(UINT_PTR id) {
  if (id != kClearTimer) return CWnd::OnTimer(id);
  // Killed first, so that a repeating timer clears the window only once.
  KillTimer(kClearTimer);
  ClearToBlack(nullptr);
}

void CWndCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_inner.m_hWnd) m_inner.MoveWindow(1, 1, cx - 2, cy - 2);
}

BOOL CWndCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

// The inner static is where the player draws: it stays black between frames.
HBRUSH CWndCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd != nullptr && wnd->m_hWnd == m_inner.m_hWnd) {
    dc->SetBkColor(RGB(0, 0, 0));
    return m_hBlack;
  }
  return CWnd::OnCtlColor(dc, wnd, ctlColor);
}

void CWndCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(0, 0, 0));
  if (m_inner.m_hWnd) ClearToBlack(m_inner.m_hWnd);
  // The frame goes on the control's window DC, over what was painted.
  CDC* window = GetWindowDC();
  if (window == nullptr) return;
  CPen pen(PS_SOLID, 2, m_bHighlight ? kHighlightFrame : kFrame);
  CPen* oldPen = window->SelectObject(&pen);
  // Rectangle also fills its inside with the current brush; the null brush leaves the picture
  // alone.
  CGdiObject* oldBrush = window->SelectStockObject(NULL_BRUSH);
  window->Rectangle(&client);
  window->SelectObject(oldPen);
  window->SelectObject(oldBrush);
  ReleaseDC(window);
}

void CWndCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (m_bFullScreen) {
    // Full screen, a click only puts the window back on top where it is; the parent gets no
    // message.
    CRect rect;
    GetWindowRect(&rect);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, rect.left, rect.top, 0, 0, SWP_NOSIZE);
    return;
  }
  if (CWnd* parent = GetParent()) {
    parent->PostMessage(WM_WNDCTRL_CLICK, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(this));
  }
  CWnd::OnLButtonDown(flags, point);
}

void CWndCtrl::ToggleFullScreen() {
  if (!m_bFullScreen) {
    if (m_pSavedParent == nullptr) m_pSavedParent = GetParent();
    m_placement.length = sizeof(WINDOWPLACEMENT);
    // Saved before SetParent, because a child's placement is relative to its parent. The copy
    // below is changed for full screen, so m_placement stays as the way back.
    GetWindowPlacement(m_hWnd, &m_placement);
    SetParent(nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    WINDOWPLACEMENT full = m_placement;
    full.showCmd = SW_SHOWNORMAL;
    full.rcNormalPosition = RECT{0, 0, width, height};
    SetWindowPlacement(m_hWnd, &full);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, width, height, SWP_SHOWWINDOW);
    m_bFullScreen = TRUE;
  } else {
    // The parent must be back first, since the saved placement is in its coordinates.
    SetParent(m_pSavedParent);
    SetWindowPlacement(m_hWnd, &m_placement);
    m_bFullScreen = FALSE;
  }
}

// Taken before dispatch, so that the inner static's mouse and focus count as the control's.
BOOL CWndCtrl::PreTranslateMessage(MSG* msg) {
  const bool mine = msg->hwnd == m_hWnd || (m_inner.m_hWnd && msg->hwnd == m_inner.m_hWnd);
  if (mine && msg->message == WM_LBUTTONDBLCLK) {
    ToggleFullScreen();
    return TRUE;
  }
  if (mine && msg->message == WM_KEYDOWN) {
    // Returning TRUE stops the key here, so a dialog around the control does not take Enter as its
    // default button. Esc is swallowed too, even when the control is not full screen.
    if (msg->wParam == VK_RETURN) return TRUE;
    if (msg->wParam == VK_ESCAPE) {
      if (m_bFullScreen) ToggleFullScreen();
      return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

void CWndCtrl::OnDestroy() {
  KillTimer(kClearTimer);
  if (m_inner.m_hWnd) m_inner.DestroyWindow();
  CWnd::OnDestroy();
}
