/*
 * Covers the screen with a plain window that a page can move its video area into. ShowFullScreen
 * makes the window on first use and remembers which window had the focus; HideFullScreen gives the
 * focus back and keeps the window for the next time. Escape only reaches the owner page through
 * OnEscapeKey, so the owner has to call HideFullScreen itself.
 */
#include "client/video/FullScreenDlg.h"

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/ui/window.h"

namespace {

constexpr COLORREF kBackColor = RGB(184, 185, 188);

}  // namespace

BEGIN_MESSAGE_MAP(CFullScreenDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CFullScreenDlg::CFullScreenDlg() : CDialogEx(IDD_FULLSCREEN_DLG) {}

CFullScreenDlg::~CFullScreenDlg() {
  if (GetSafeHwnd() != nullptr) DestroyWindow();
}

int CFullScreenDlg::ShowFullScreen() {
  if (GetSafeHwnd() == nullptr && !Create(IDD_FULLSCREEN_DLG, AfxGetMainWnd())) return 0;
  SetWindowPos(nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
               SWP_NOZORDER | SWP_NOREDRAW);
  const HWND focus = ::GetFocus();
  // Focus already inside this window is not recorded, so a second ShowFullScreen keeps the page's
  // window as the one to return to.
  if (focus != GetSafeHwnd() && !::IsChild(GetSafeHwnd(), focus)) m_hFocusBefore = focus;
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  SetFocus();
  return 1;
}

void CFullScreenDlg::HideFullScreen() {
  if (GetSafeHwnd() == nullptr) return;
  const HWND focus = ::GetFocus();
  // Read before the window is hidden, since hiding can itself move the focus.
  const bool focusInside = focus == GetSafeHwnd() || ::IsChild(GetSafeHwnd(), focus);
  ShowWindow(SW_HIDE);
  if (focusInside && ::IsWindow(m_hFocusBefore) && ::IsWindowVisible(m_hFocusBefore)) ::SetFocus(m_hFocusBefore);
  m_hFocusBefore = nullptr;
}

void CFullScreenDlg::OnCancel() {
  if (m_pOwner != nullptr) m_pOwner->OnEscapeKey();
}

BOOL CFullScreenDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_ESCAPE) OnCancel();
    if (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN || IsPressingSpace(msg)) return TRUE;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

void CFullScreenDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of the id internally: 0xF063 masked gives 0xF060, which is
  // SC_CLOSE.
  if ((id & 0xFFF0u) == SC_CLOSE) return;
  CDialogEx::OnSysCommand(id, lParam);
}

BOOL CFullScreenDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, kBackColor);
  return TRUE;
}

void CFullScreenDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kBackColor);
}
