/*
 * Computes the face page's geometry and paints its two lists around the video pane. LayoutPage
 * turns the client size into list counts and rectangles, hands the counts to the pane, places the
 * pane and the collapse button, and draws. Painting, resizing and toggling the card column all
 * lead to DrawFaceLists, which composes the lists on a canvas kept between calls and copies them
 * to the target. The canvas, the layout values and the strip share one draw lock, so the pane's
 * display has to stop before they are torn down.
 */
#include "client/capture/AIFaceMainDlg.h"

#include "core/Globals.h"
#include "BaseClass/ShellHelpers.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/AppServices.h"
#include "client/video/PlayBase.h"
#include "platform/ui/dc.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAIFaceMainDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAIFaceMainDlg, TBaseDialog)
  ON_WM_LBUTTONDBLCLK()
  ON_BN_CLICKED(IDC_BTN_DETAILTOGGLE, OnToggleCards)
END_MESSAGE_MAP()

CAIFaceMainDlg::CAIFaceMainDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_AIFACEMAIN_DLG, parent, nullptr, lang), m_pPane(new CFaceVieoDlg(this)),
      m_btnCollapse(CPngButton::kModeStripResize) {
  InitializeCriticalSection(&m_drawLock);
  m_pStrip = std::make_unique<CAIFaceImgDlg>(this);
  m_fullScreen.m_pOwner = this;
}

// The display is stopped first, because its thread draws through this page's strip, canvas and
// lock. The lock goes last, after everything that is used under it.
CAIFaceMainDlg::~CAIFaceMainDlg() {
  m_pPane->StopDisplay();
  m_pAreaDC.reset();
  m_pStrip.reset();
  delete m_pPane;
  DeleteCriticalSection(&m_drawLock);
}

int CAIFaceMainDlg::LoadText() {
  if (m_pStrip == nullptr) return 0;
  {
    // The texts are swapped under the draw lock, so a draw pass on the other thread sees either
    // the old set or the new one, not a mixture.
    win::CritSecLock lock(&m_drawLock);
    m_pStrip->LoadTexts(*this);
  }
  if (GetSafeHwnd() != nullptr) Invalidate();
  return 0;
}

void CAIFaceMainDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  // Data exchange can run more than once; the handle test keeps the button from being attached a
  // second time.
  if (m_btnCollapse.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_BTN_DETAILTOGGLE, m_btnCollapse);
}

BOOL CAIFaceMainDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  if (m_pPane->Create(CFaceVieoDlg::kTemplateId, this)) m_pPane->ShowWindow(SW_SHOW);
  m_pPane->SetBarEnable(0);
  m_btnCollapse.LoadImage(g_strSkinDir + L"toleft.png", 4);
  CRect client;
  GetClientRect(&client);
  LayoutPage(client);
  return TRUE;
}

// Example with the default sizes on a 1280 by 720 page with cards: 720 / 106 gives 6 cards, (1280
// - 22 - 320) / 120 gives 7 captures, and the strip is 120 + 18 + 22 = 160 high. The pane then
// becomes 954 by 560 and the button starts at (720 - 160 - 40) / 2 = 260.
int CAIFaceMainDlg::LayoutPage(const CRect& area) {
  const int width = area.Width();
  const int height = area.Height();
  {
    win::CritSecLock lock(&m_drawLock);
    m_rcArea = area;
    // An empty area is still recorded, so that DrawFaceLists stops on it too; the counts and the
    // pane keep their last values until a real size arrives.
    if (width <= 0 || height <= 0) return -1;
    m_nCardCount = height / (m_nMargin + m_nCardHeight);
    int available = width - m_nReserve;
    if ((m_nDisplayFlags & 2) != 0) available -= m_nCardWidth;
    m_nCaptureCount = available / m_nThumbSize;
    m_nStripHeight = m_nThumbSize + 3 * m_nMargin + m_nReserve;
  }
  m_pPane->m_nCaptureCount = m_nCaptureCount;
  m_pPane->m_nCardCount = m_nCardCount;
  m_pPane->m_nDisplayFlags = m_nDisplayFlags;
  const int buttonTop = (height - m_nStripHeight - 40) / 2;
  const bool cards = (m_nDisplayFlags & 2) != 0;
  if (::IsWindow(m_pPane->GetSafeHwnd())) {
    const int paneWidth = cards ? width - m_nMargin - m_nCardWidth : width;
    const int paneHeight = height - m_nStripHeight;
    m_pPane->SetWndRect(VideoRect{0, 0, paneWidth, paneHeight});
    if (cards) {
      // A null region removes the notch left from the time the cards were hidden.
      m_pPane->SetWindowRgn(nullptr, TRUE);
    } else {
      HRGN region = ::CreateRectRgn(0, 0, paneWidth, paneHeight);
      // Without the card column the pane reaches the page's right edge, where the button sits; a
      // 12 by 40 notch is cut out of the pane so that the button shows through.
      HRGN notch = ::CreateRectRgn(paneWidth - 12, buttonTop, paneWidth, buttonTop + 40);
      ::CombineRgn(region, region, notch, RGN_DIFF);
      ::DeleteObject(notch);
      // After this call the system owns the region, so it must not be deleted here, unlike the
      // notch.
      m_pPane->SetWindowRgn(region, TRUE);
    }
    m_pPane->ShowWindow(SW_SHOW);
  }
  if (CDC* dc = GetDC()) {
    DrawFaceLists(dc);
    ReleaseDC(dc);
  }
  // Laid out behind another page: its canvas waits for the page to show.
  if (!::IsWindowVisible(GetSafeHwnd())) DropCanvases();
  if (::IsWindow(m_btnCollapse.GetSafeHwnd())) {
    ::SetWindowPos(m_btnCollapse.GetSafeHwnd(), HWND_TOP, area.right - 12, buttonTop, 12, 40, SWP_SHOWWINDOW);
  }
  return 0;
}

void CAIFaceMainDlg::DropCanvases() {
  win::CritSecLock lock(&m_drawLock);
  m_pAreaDC.reset();
}

int CAIFaceMainDlg::OnTabNotify(WPARAM, LPARAM, LPARAM) {
  DropCanvases();
  return 0;
}

int CAIFaceMainDlg::DrawFaceLists(CDC* dc) {
  if (dc == nullptr || m_pStrip == nullptr) return 0;
  win::CritSecLock lock(&m_drawLock);
  const int width = m_rcArea.Width();
  const int height = m_rcArea.Height();
  if (width <= 0 || height <= 0) return 0;
  // The canvas is reused as long as its size fits the page; a fresh one is blackened once, because
  // the lists cover only part of it.
  if (m_pAreaDC == nullptr || m_pAreaDC->Area().Width() != width || m_pAreaDC->Area().Height() != height) {
    CRect area(0, 0, width, height);
    m_pAreaDC = std::make_unique<TMemDC>(dc, &area, false);
    m_pAreaDC->FillSolidRect(&area, RGB(0, 0, 0));
  }
  const bool cards = (m_nDisplayFlags & 2) != 0;
  // On the 1280 by 720 page with cards the strip ends at x 953 and the cards start at 954, so the
  // two copies do not overlap. Only these rectangles are copied, which leaves the video area of
  // the target alone.
  m_rcStrip = CRect(1, height - m_nStripHeight, width - (cards ? m_nCardWidth : 0) - m_nMargin - 1, height - 2);
  m_pStrip->DrawCaptureList(m_pAreaDC.get(), m_rcStrip, m_nMargin, m_nCaptureCount, m_nTitleSize, m_nThumbSize);
  dc->BitBlt(m_rcStrip.left, m_rcStrip.top, m_rcStrip.Width(), m_rcStrip.Height(), m_pAreaDC.get(), m_rcStrip.left,
             m_rcStrip.top, SRCCOPY);
  if (cards) {
    m_rcCards = CRect(width - m_nCardWidth - m_nMargin, 1, width - 2, height - 2);
    m_pStrip->DrawRegList(m_pAreaDC.get(), m_rcCards, m_nMargin, m_nCardCount, m_nTitleSize);
    dc->BitBlt(m_rcCards.left, m_rcCards.top, m_rcCards.Width(), m_rcCards.Height(), m_pAreaDC.get(),
               m_rcCards.left, m_rcCards.top, SRCCOPY);
  }
  return 0;
}

BOOL CAIFaceMainDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, RGB(0, 0, 0));
  return TRUE;
}

void CAIFaceMainDlg::OnPaint() {
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
  DrawFaceLists(&dc);
}

int CAIFaceMainDlg::DrawExtra(CDC* memDc, CDC*, const CRect&, bool) { return DrawFaceLists(memDc); }

void CAIFaceMainDlg::OnSize(UINT type, int cx, int cy) {
  CDialogEx::OnSize(type, cx, cy);
  LayoutPage(CRect(0, 0, cx, cy));
}

void CAIFaceMainDlg::OnLButtonDblClk(UINT, CPoint point) {
  const int width = m_rcArea.Width();
  const int height = m_rcArea.Height();
  if (width > 0 && height > 0 && m_nCaptureCount > 0 && point.x < width - m_nCardWidth &&
      point.y > height - m_nStripHeight + 20) {
    // The middle three fifths of a slot are its thumbnail; its outer fifths count as the page.
    const int slot = (width - m_nCardWidth) / m_nCaptureCount;
    // With a page 1280 wide and 7 captures a slot is 960 / 7 = 137 wide and its thumbnail counts
    // from 28 to 108. A click at x 320 has the remainder 46 and opens capture 2; one at x 300 has
    // 26 and counts as the page.
    const int r = slot > 0 ? point.x % slot : 0;
    if (slot > 0 && slot / 5 < r && r < 4 * slot / 5) {
      const CString path = m_pStrip->CapturePath(static_cast<size_t>(point.x / slot));
      // A hit on a slot without a picture ends here as well, without a change of full screen.
      if (!path.IsEmpty()) ShowPictureFile(path);
      return;
    }
  }
  SetFullScreen(m_bFullScreen == 0);
  Invalidate();
}

void CAIFaceMainDlg::SetFullScreen(bool on) {
  win::CritSecLock lock(&m_drawLock);
  // Asking for the state the page is already in does nothing, so the escape key is harmless
  // outside full screen and the saved placement is not overwritten.
  if (on == (m_bFullScreen != 0)) return;
  m_bFullScreen = on ? 1 : 0;
  if (on) {
    m_pOldParent = GetParent();
    m_pPane->SetBarEnable(0);
    // The length has to be set before the call, or Windows refuses to fill in the placement.
    m_placement.length = sizeof m_placement;
    ::GetWindowPlacement(GetSafeHwnd(), &m_placement);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (m_fullScreen.ShowFullScreen() != 0) SetParent(&m_fullScreen);
    // The move sends a size message that lays the page out again while the draw lock is held; that
    // works because a critical section can be entered again by the thread that owns it.
    MoveWindow(0, 0, width, height, TRUE);
  } else {
    m_pPane->SetBarEnable(1);
    ::SetWindowPlacement(GetSafeHwnd(), &m_placement);
    SetParent(m_pOldParent);
    if (::IsWindow(m_fullScreen.GetSafeHwnd())) m_fullScreen.ShowWindow(SW_HIDE);
  }
}

int CAIFaceMainDlg::OnEscapeKey() {
  SetFullScreen(false);
  return 0;
}

void CAIFaceMainDlg::OnToggleCards() {
  bool shown = false;
  {
    win::CritSecLock lock(&m_drawLock);
    // Bit 2 stands for the card column: 3 becomes 1 and hides it, 1 becomes 3 and shows it again.
    m_nDisplayFlags ^= 2;
    shown = (m_nDisplayFlags & 2) != 0;
  }
  m_btnCollapse.LoadImage(g_strSkinDir + (shown ? L"toleft.png" : L"toright.png"), 4);
  Invalidate();
  CRect client;
  GetClientRect(&client);
  LayoutPage(client);
}

void CAIFaceMainDlg::PlayDeviceVideo(int64_t deviceId, const CString& name) {
  if (!AppServices().HasRight("video", "playvideo")) {
    ShowMessage(GetText("USER_NOPLAYVIDEO_RIGHT", L"没有设备预览权限"), L"Telvane");
    return;
  }
  CPlayBase* player = m_pPane->Player();
  if (player == nullptr) return;
  // The pane has one player, so the running stream is closed and the video stopped before the new
  // device is asked for.
  player->CloseStream();
  player->StopVideo();
  player->PlayVideo(deviceId, name, 0);
}

void CAIFaceMainDlg::OnDestroy() {
  if (::IsWindow(m_pPane->GetSafeHwnd())) m_pPane->DestroyWindow();
  // The display has to be stopped before the strip's contents and the canvas are freed below. The
  // destructor stops it again, which covers a page whose window was never made.
  m_pPane->StopDisplay();
  {
    win::CritSecLock lock(&m_drawLock);
    if (m_pStrip != nullptr) m_pStrip->FreeAll();
    m_pAreaDC.reset();
  }
  TBaseDialog::OnDestroy();
}
