/*
 * Runs one video pane: paints the black ground and the frame, sizes the player window inside it
 * and turns mouse presses into selection, device-tree requests and pane swaps. Messages pass
 * through PreTranslateMessage to the grid and the mouse handler; WindowProc then handles button
 * presses and play states. EnsurePlayerWindow is called from several paths because the player
 * object can exist before the pane has a window to hold it. All panes share g_pCurVideoDlg, which
 * decides the frame colour at paint time.
 */
#include "client/video/VideoDlg.h"

#include "client/devices/DevDlg.h"
#include "client/ShellMessages.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"
#include "client/video/VideoManagerDlg.h"
#include "client/video/VideoMessages.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

CVideoDlg* g_pCurVideoDlg = nullptr;

namespace {

constexpr COLORREF kCurrentFrame = RGB(255, 0, 0);
constexpr COLORREF kFrame = RGB(100, 100, 100);

}  // namespace

IMPLEMENT_DYNAMIC(CVideoDlg, CAutoMoveDialg)

BEGIN_MESSAGE_MAP(CVideoDlg, CAutoMoveDialg)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVideoDlg::CVideoDlg(int kind, CVideoManagerDlg* grid)
    : CAutoMoveDialg(IDD_VIDEO_DLG, grid), m_nKind(kind), m_pGrid(grid) {}

// The global is cleared first so that SelectPane of another pane cannot reach a deleted one. If
// the window was destroyed earlier, OnDestroy has already deleted the player and set the pointer
// to null, which turns the delete here into a no-op.
CVideoDlg::~CVideoDlg() {
  if (g_pCurVideoDlg == this) g_pCurVideoDlg = nullptr;
  delete m_pPlayer;
  m_pPlayer = nullptr;
  if (m_pBar && m_pBar->GetSafeHwnd() != nullptr) m_pBar->DestroyWindow();
  m_pBar.reset();
}

BOOL CVideoDlg::OnInitDialog() {
  CAutoMoveDialg::OnInitDialog();
  if (m_pPlayer == nullptr) m_pPlayer = new CPlayBase(0, this, L"zh-cn");
  m_pBar = std::make_unique<CVideoBar>(this);
  if (m_pBar->Create(IDD_VIDEOBAR_DLG, this)) m_pBar->ShowWindow(SW_HIDE);
  EnsurePlayerWindow();
  return TRUE;
}

void CVideoDlg::EnsurePlayerWindow() {
  if (m_pPlayer == nullptr || m_pPlayer->GetSafeHwnd() != nullptr || GetSafeHwnd() == nullptr) return;
  // Made with an empty rectangle; SetWndRect gives the window its real size.
  m_pPlayer->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
}

BOOL CVideoDlg::DrawFrame(CDC* dc) {
  EnsurePlayerWindow();
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  CBrush brush(g_pCurVideoDlg == this ? kCurrentFrame : kFrame);
  dc->FrameRect(&client, &brush);
  return TRUE;
}

void CVideoDlg::SetPlayState(int state) {
  InvalidateFrame();
  if (m_pBar) m_pBar->SetPlayState(state);
}

void CVideoDlg::OnPaint() {
  CPaintDC dc(this);
  DrawFrame(&dc);
}

HBRUSH CVideoDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) { return CAutoMoveDialg::OnCtlColor(dc, wnd, ctlColor); }

BOOL CVideoDlg::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  DrawFrame(dc);
  return TRUE;
}

void CVideoDlg::ShowPane(BOOL show) {
  CAutoMoveDialg::OnShowWindow(show, 0);
  if (!show) return;
  EnsurePlayerWindow();
  InvalidateFrame();
  if (m_pPlayer != nullptr) SetPlayState(m_pPlayer->PlayState());
}

void CVideoDlg::ReleaseVideo() {
  delete m_pPlayer;
  m_pPlayer = nullptr;
  CAutoMoveDialg::OnDestroy();
}

void CVideoDlg::OnShowWindow(BOOL show, UINT) { ShowPane(show); }

void CVideoDlg::OnDestroy() { ReleaseVideo(); }

// Example: a rectangle of 400 x 300 puts a 398 x 298 inner window at (1, 1), which leaves a
// one-pixel border for the frame. The grid's hit test and SwapPanes read m_rect through Placement,
// so a pane must be moved through this method and not by a bare MoveWindow.
void CVideoDlg::SetWndRect(const VideoRect& rect) {
  EnsurePlayerWindow();
  CWnd* inner = GetDlgItem(kPlayerControlId);
  if (inner == nullptr) inner = m_pPlayer;
  if (inner != nullptr && inner->GetSafeHwnd() != nullptr) {
    inner->MoveWindow(1, 1, rect.width - 2, rect.height - 2, TRUE);
  }
  MoveWindow(rect.x, rect.y, rect.width, rect.height, TRUE);
  m_rect = rect;
}

int CVideoDlg::ClientXToVideo(int x) {
  if (m_pPlayer == nullptr || GetSafeHwnd() == nullptr) return x;
  CRect client;
  GetClientRect(&client);
  const int video = m_pPlayer->VideoWidth();
  // A pane without a size or a stream without a size has no scale: the coordinate stays as it is.
  if (client.Width() == 0 || video == 0) return x;
  // Example: x = 100 in a pane 400 wide with a 1920-wide stream gives 100 * 1920 / 400 = 480.
  // Multiplying first keeps the fraction that the integer division 1920 / 400 would drop.
  return x * video / client.Width();
}

int CVideoDlg::ClientYToVideo(int y) {
  if (m_pPlayer == nullptr || GetSafeHwnd() == nullptr) return y;
  CRect client;
  GetClientRect(&client);
  const int video = m_pPlayer->VideoHeight();
  if (client.Height() == 0 || video == 0) return y;
  return y * video / client.Height();
}

void CVideoDlg::InvalidateFrame() {
  if (GetSafeHwnd() == nullptr) return;
  CRect client;
  GetClientRect(&client);
  // Only the four edges are invalidated, so the picture area is not erased. The right and bottom
  // bounds are exclusive: in a client area 400 wide the right strip runs from 399 to 400.
  const CRect strips[] = {{client.left, client.top, client.right, client.top + 1},
                          {client.left, client.top, client.left + 1, client.bottom},
                          {client.right - 1, client.top, client.right, client.bottom},
                          {client.left, client.bottom - 1, client.right, client.bottom}};
  for (const CRect& strip : strips) InvalidateRect(&strip, TRUE);
}

void CVideoDlg::SelectPane() {
  if (g_pCurVideoDlg != this) {
    // Both frames are merely marked for repainting here. DrawFrame runs later and compares with
    // the new g_pCurVideoDlg, so the old pane turns grey and this one red.
    if (g_pCurVideoDlg != nullptr) g_pCurVideoDlg->InvalidateFrame();
    g_pCurVideoDlg = this;
    InvalidateFrame();
  }
  if (m_pPlayer != nullptr && m_pPlayer->PlayState() != 0) m_pPlayer->RefreshSurface();
}

void CVideoDlg::SetCurrent() {
  SetFocus();
  SelectPane();
  if (m_pGrid != nullptr) m_pGrid->UpdateAudioButtons(this);
}

BOOL CVideoDlg::PreTranslateMessage(MSG* msg) {
  // Escape is the grid's (it leaves full screen); neither key closes the pane.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_pGrid != nullptr) m_pGrid->OnEscapeKey();
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  if (m_pGrid != nullptr) m_pGrid->OnPaneMessage(msg, m_nIndex);
  if (m_pMouseHandler != nullptr) m_pMouseHandler->OnMouseEvent(msg, m_nIndex);
  TrackChildMove(msg);
  return CDialog::PreTranslateMessage(msg);
}

void CVideoDlg::OnButtonDown() {
  SetCurrent();
  POINT cursor{};
  GetCursorPos(&cursor);
  const bool enlarged = m_pGrid != nullptr && m_pGrid->IsMaximised();
  // The pane is already current at this point; these cases only rule out a drag. An enlarged pane
  // fills the whole pane area, so there is no other pane to drop it on.
  if (enlarged || m_pPlayer == nullptr || m_pPlayer->GetSafeHwnd() == nullptr || m_pPlayer->m_bDigitalZoom != 0) {
    return;
  }
  CRect video;
  m_pPlayer->GetWindowRect(&video);
  if (!video.PtInRect(cursor)) return;
  // With the capture held, the button-up reaches this pane even when the cursor is over another
  // one, which is how OnButtonUp learns the drop target.
  SetCapture();
  m_bDragging = 1;
  const int64_t deviceId = m_pPlayer->m_nDeviceId.load();
  if (deviceId != 0 && g_pDevDlg != nullptr && g_pDevDlg->GetSafeHwnd() != nullptr) {
    g_pDevDlg->PostMessage(WM_SELECT_DEVICE, static_cast<WPARAM>(deviceId), 0);
  }
}

void CVideoDlg::OnButtonUp() {
  POINT cursor{};
  GetCursorPos(&cursor);
  SelectPane();
  if (m_bDragging == 0) return;
  ReleaseCapture();
  m_bDragging = 0;
  if (m_pGrid == nullptr) return;
  const int target = m_pGrid->GetWndIndexFromPoint(cursor);
  if (target != -1 && target != m_nIndex) m_pGrid->SwapPanes(m_nIndex, target);
}

LRESULT CVideoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN && m_nKind == 0) OnButtonDown();
  if (message == WM_LBUTTONUP && m_nKind == 0) OnButtonUp();
  if (message == WM_PLAY_STATE) SetPlayState(static_cast<int>(wParam));
  return CAutoMoveDialg::WindowProc(message, wParam, lParam);
}
