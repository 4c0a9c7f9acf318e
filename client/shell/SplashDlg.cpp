/*
 * Draws the start-up window from a cached memory context and lets the user drag it by its surface.
 * OnInitDialog loads the images, sizes the window and fills in the texts; OnEraseBkgnd then
 * renders picture and title when there is no cache or the client size has changed, and otherwise
 * just copies the cache. The progress line is a separate control, so its text can change without a
 * new rendering.
 */
#include "client/shell/SplashDlg.h"

#include "BaseClass/DrawHelpers.h"
#include "core/Globals.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientDlg.h"
#include "platform/ui/dc.h"

namespace {

// The title band of the picture, and a press anywhere up to this height drags the window.
constexpr int kTitleTop = 80;
constexpr int kTitleBottom = 140;
// Larger than the window's height of 468, so a press at any height in the client area counts.
constexpr int kDragBandHeight = 1920;
constexpr int kCloseSize = 32;
// Four state images side by side (code % 10), no caption.
constexpr int kCloseButtonStyle = 4;

}  // namespace

BEGIN_MESSAGE_MAP(CSplashDlg, CDialogEx)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_NCHITTEST()
  ON_BN_CLICKED(IDC_BTN_CLOSE, OnBnClickedClose)
END_MESSAGE_MAP()

CSplashDlg::CSplashDlg(CRanvikClientDlg* owner) : CDialogEx(IDD_SPLASH_DLG, nullptr), m_pOwner(owner) {
  // Kept as a member because OnCtlColor hands out its handle, which must stay valid after the
  // handler returns.
  m_brProgress.CreateSolidBrush(RGB(255, 255, 255));
}

CSplashDlg::~CSplashDlg() = default;

BOOL CSplashDlg::Create(CWnd* parent) { return CDialogEx::Create(IDD_SPLASH_DLG, parent); }

void CSplashDlg::SetProgressText(const CString& text) {
  // Kept even without a window, so that OnInitDialog can show a text set earlier.
  m_strProgress = text;
  if (GetSafeHwnd() != nullptr) SetDlgItemText(IDC_SPLASH_PROGRESS, text);
}

BOOL CSplashDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // A window created again reuses the picture; after a failed load the next creation tries again,
  // and Render shows the plain fill meanwhile.
  if (!m_bPictureLoaded) m_bPictureLoaded = m_picture.Load(g_strSkinDir + L"ranvik_splash.png");
  m_btnClose.SubclassDlgItem(IDC_BTN_CLOSE, this);
  m_btnClose.LoadImage(g_strSkinDir + L"splash_close.png", kCloseButtonStyle);
  MoveWindow(0, 0, kWidth, kHeight, TRUE);
  SetRoundWindowRgn(this);
  CRect client;
  GetClientRect(&client);
  // In a client 700 wide the button spans 654 to 686.
  m_btnClose.MoveWindow(client.Width() - 46, 1, kCloseSize, kCloseSize, TRUE);
  m_btnClose.ShowWindow(SW_SHOW);
  CenterWindow();
  m_strTitle = GetSystemSettings().AppTitle;
  SetWindowText(m_strTitle);
  SetDlgItemText(IDC_SPLASH_PROGRESS, m_strProgress);
  return TRUE;
}

void CSplashDlg::Render(const CRect& client) {
  ++m_nRenderCount;
  m_pMemDC->FillSolidRect(&client, RGB(0, 34, 93));
  if (m_bPictureLoaded) m_picture.Draw(m_pMemDC.get(), client);
  CFont font;
  LOGFONT face = {};
  // Starts from the dialog's own font so the typeface carries over; only height, width and weight
  // are replaced.
  if (const CFont* dialogFont = GetFont()) dialogFont->GetLogFont(&face);
  face.lfHeight = 32;
  face.lfWidth = 16;
  face.lfWeight = 800;
  font.CreateFontIndirect(&face);
  CFont* old = m_pMemDC->SelectObject(&font);
  m_pMemDC->SetBkMode(TRANSPARENT);
  m_pMemDC->SetTextColor(RGB(255, 255, 255));
  CRect band(0, kTitleTop, client.Width(), kTitleBottom);
  m_pMemDC->DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The local font must be deselected before it is destroyed at the end of this method.
  m_pMemDC->SelectObject(old);
}

BOOL CSplashDlg::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return TRUE;
  CRect client;
  GetClientRect(&client);
  if (m_pMemDC == nullptr || m_pMemDC->Area().Size() != client.Size()) {
    m_pMemDC = std::make_unique<TMemDC>(dc, &client, false);
    Render(client);
  }
  dc->BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
  return TRUE;
}

// CPaintDC's BeginPaint triggers the erase handler, which does the drawing, and its EndPaint
// completes the validation. Without it Windows would keep sending WM_PAINT.
void CSplashDlg::OnPaint() { CPaintDC validate(this); }

HBRUSH CSplashDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd != nullptr && wnd->GetDlgCtrlID() == IDC_SPLASH_PROGRESS) {
    dc->SetBkColor(RGB(255, 255, 255));
    return reinterpret_cast<HBRUSH>(m_brProgress.GetSafeHandle());
  }
  return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

void CSplashDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (point.x > 0 && point.y <= kDragBandHeight) {
    m_bDragging = 1;
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  }
  CDialogEx::OnLButtonDown(flags, point);
}

void CSplashDlg::OnLButtonUp(UINT flags, CPoint point) {
  m_bDragging = 0;
  CDialogEx::OnLButtonUp(flags, point);
}

LRESULT CSplashDlg::OnNcHitTest(CPoint point) {
  const LRESULT hit = CDialogEx::OnNcHitTest(point);
  CRect rect;
  GetWindowRect(&rect);
  if (m_bDragging && rect.PtInRect(point)) return HTCAPTION;
  return hit;
}

void CSplashDlg::OnBnClickedClose() {
  if (m_pOwner == nullptr) return;
  // Set before the dialog is ended, and also when the owner has no window yet.
  m_pOwner->m_bExitRequested = 1;
  if (m_pOwner->GetSafeHwnd() != nullptr) m_pOwner->EndDialog(IDCANCEL);
}
