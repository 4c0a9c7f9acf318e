/*
 * Draws a picture and a line of text into an off-screen DC and copies that to the window. The
 * setters store a value and call MarkStale; OnPaint calls Build when the buffer is absent, stale
 * or of another size, and otherwise only copies it.
 */
#include "BaseClass/controls/ShowStaic.h"

#include "BaseClass/TMemDC.h"
#include "platform/ui/dc.h"

namespace {

const COLORREF kTextColor = RGB(255, 142, 0);

// Full width, height from the aspect a, centred vertically: W = 100, H = 100, a = 2 gives height
// 50 and the rectangle (0, 25, 100, 75).
CRect WidthFits(int W, int H, float a) {
  const float height = static_cast<float>(W) / a;
  const float top = (static_cast<float>(H) - height) / 2;
  return CRect(0, static_cast<int>(top), W, static_cast<int>(top + height));
}

CRect HeightFits(int W, int H, float a) {
  const float width = static_cast<float>(H) * a;
  const float left = (static_cast<float>(W) - width) / 2;
  return CRect(static_cast<int>(left), 0, static_cast<int>(left + width), H);
}

}  // namespace

IMPLEMENT_DYNAMIC(CShowStaic, CStatic)

BEGIN_MESSAGE_MAP(CShowStaic, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CShowStaic::CShowStaic() = default;

CShowStaic::~CShowStaic() = default;

void CShowStaic::MarkStale() {
  m_bStale = true;
  // Setters may run before the window exists; the flag then waits for the first paint.
  if (m_hWnd) Invalidate(FALSE);
}

void CShowStaic::SetBkColor(COLORREF color) {
  m_crBkColor = color;
  MarkStale();
}

void CShowStaic::SetShowImage(int show) {
  m_bShowImage = show;
  MarkStale();
}

void CShowStaic::SetKeepAspect(int keep) {
  m_bKeepAspect = keep;
  MarkStale();
}

void CShowStaic::SetImage(Gdiplus::Image* image) {
  // Build reads the image through this pointer later, so the image must stay valid until it is
  // replaced here.
  m_pImage = image;
  MarkStale();
}

void CShowStaic::SetText(const CString& text) {
  m_strText = text;
  MarkStale();
}

CRect CShowStaic::PlaceImage(int W, int H, int w, int h, bool keepAspect) {
  if (!keepAspect || w <= 0 || h <= 0 || W <= 0 || H <= 0) return CRect(0, 0, W, H);
  const float a = static_cast<float>(w) / static_cast<float>(h);
  // An image that fits is centred at its own size, never enlarged: 200 x 100 in 400 x 300 gives
  // (100, 100, 300, 200).
  if (W >= w && H >= h) return CRect((W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h);
  if (W >= w) return HeightFits(W, H, a);
  if (H >= h) return WidthFits(W, H, a);
  const float ratio = static_cast<float>(W) / static_cast<float>(H);
  if (ratio == a) return CRect(0, 0, W, H);
  return ratio < a ? WidthFits(W, H, a) : HeightFits(W, H, a);
}

BOOL CShowStaic::OnEraseBkgnd(CDC*) { return TRUE; }

void CShowStaic::Build(CDC& target, const CRect& client) {
  // Released first, because make_unique would otherwise build the new buffer while the old one
  // still exists.
  m_pMemDC.reset();
  m_pMemDC = std::make_unique<TMemDC>(&target, &client, false);
  m_builtSize = client.Size();
  m_bStale = false;
  CDC& dc = *m_pMemDC;
  dc.FillSolidRect(&client, m_crBkColor);
  if (m_bShowImage && m_pImage != nullptr) {
    const CRect place = PlaceImage(client.Width(), client.Height(), static_cast<int>(m_pImage->GetWidth()),
                                   static_cast<int>(m_pImage->GetHeight()), m_bKeepAspect != 0);
    const Gdiplus::Point corners[3] = {{place.left, place.top}, {place.right, place.top}, {place.left, place.bottom}};
    // The Graphics object ends with this block, before GDI draws the text on the same DC.
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.DrawImage(m_pImage, corners, 3);
  }
  if (!m_strText.IsEmpty()) {
    CFont font;
    font.CreateFont(12, 6, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"宋体");
    CFont* old = dc.SelectObject(&font);
    dc.SetTextColor(kTextColor);
    dc.SetBkColor(RGB(0, 0, 0));
    dc.SetBkMode(OPAQUE);
    CRect box = client;
    dc.DrawText(m_strText, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The local font must leave the DC before its destructor deletes it.
    dc.SelectObject(old);
  }
}

void CShowStaic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  if (!m_pMemDC || m_bStale || m_builtSize != client.Size()) Build(dc, client);
  dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC.get(), 0, 0, SRCCOPY);
}

void CShowStaic::OnDestroy() {
  m_pMemDC.reset();
  CStatic::OnDestroy();
}
