/*
 * Paints an owner-drawn button from one GDI+ picture and turns mouse messages into hover state,
 * repaints, a tooltip and a callback. LoadImage sets the mode, picture and state width that
 * DrawItem later reads. The mouse handlers set flags and invalidate, and the next DrawItem paints
 * parent background, picture and caption in that order. The background is skipped until a hover,
 * leave or button message sets its flag, and a successful LoadImage clears that flag again. The
 * picture and both caches are owned raw pointers that are released together.
 */
#include "BaseClass/PngButton.h"

#include "core/PictureSize.h"
#include "BaseClass/TMemDC.h"
#include "platform/ui/tooltip.h"

namespace {

constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;  // 37
constexpr UINT WM_PNGBUTTON_QUERY = WM_USER + 102;
// The state numbers are column indexes into the strip: in a picture 400 pixels wide, state 2
// starts at x = 200.
constexpr int kStateNormal = 0;
constexpr int kStateHover = 1;
constexpr int kStateSelected = 2;
constexpr int kStateDisabled = 3;

}  // namespace

IMPLEMENT_DYNAMIC(CPngButton, CButton)

BEGIN_MESSAGE_MAP(CPngButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSEHOVER, OnMouseHoverMsg)
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMsg)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
  ON_MESSAGE(WM_PNGBUTTON_QUERY, OnQueryOwnerDrawn)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPngButton::CPngButton(int mode) : m_nMode(mode) {}

CPngButton::~CPngButton() { FreePictureAndCaches(); }

void CPngButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // The button type is a value, not a set of flags, so the whole mask is cleared first. Without
  // BS_OWNERDRAW Windows would not ask for DrawItem.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

// Runs on each load, on window destruction and in the destructor, so the pointers are nulled to
// make a repeated call harmless.
void CPngButton::FreePictureAndCaches() {
  delete m_pBackgroundCache;
  m_pBackgroundCache = nullptr;
  delete m_pImage;
  m_pImage = nullptr;
  delete m_pImageCache;
  m_pImageCache = nullptr;
}

// Code 20144 gives white text of height 14 (2014 % 100), and LoadImage takes the final 4 as the
// mode. Codes outside the range leave the caption settings alone.
void CPngButton::ApplyTextCode(int code) {
  if (code < 10000 || code > 29999) return;
  if (m_hWnd != nullptr) GetWindowText(m_strCaption);
  m_crText = code < 20000 ? RGB(0, 0, 0) : RGB(255, 255, 255);
  m_nFontHeight = (code / 10) % 100;
  m_nFormat = kCaptionFormat;
}

int CPngButton::LoadImage(const wchar_t* path, int code) {
  ApplyTextCode(code);
  m_nMode = code % 10;
  // The stretched cache is rebuilt only when the size changes, so one kept across a load would go
  // on showing the old picture.
  FreePictureAndCaches();
  // A form's picture field shows pictures from outside: one that declares a size no camera takes is not decoded.
  if (path != nullptr && CheckPictureFile(path) == kPictureTooLarge) return kLoadNoBitmap;
  m_pImage = Gdiplus::Bitmap::FromFile(path != nullptr ? path : L"");
  if (m_pImage == nullptr) return kLoadNoBitmap;
  m_strFileName = path != nullptr ? path : L"";
  m_nWidth = static_cast<int>(m_pImage->GetWidth());
  m_nHeight = static_cast<int>(m_pImage->GetHeight());
  // With the state width at 0 DrawItem skips the strip, and PaintStretched checks the two sizes
  // itself.
  if (m_nWidth == 0 || m_nHeight == 0) {
    m_nStateWidth = 0;
    return kLoadEmptyPicture;
  }
  // Integer division: a width of 402 gives states of 100 pixels, and the last 2 columns are not
  // shown in the strip modes.
  m_nStateWidth = m_nWidth / 4;
  if (m_hWnd != nullptr) {
    CRect window;
    GetWindowRect(&window);
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates.
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    m_rcButton.SetRect(window.left, window.top, window.left + m_nStateWidth, window.top + m_nHeight);
    if (m_nMode == kModeStripResize) MoveWindow(&m_rcButton, TRUE);
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
  }
  m_bRefreshBackground = false;
  if (m_nMode == kModeStretch && m_hWnd != nullptr) SetWindowRgn(nullptr, FALSE);
  return 0;
}

void CPngButton::RequestRepaint() {
  if (m_hWnd != nullptr) Invalidate();
}

void CPngButton::SetText(const wchar_t* text) {
  // An empty text falls back to the window text, or keeps the current caption while there is no
  // window.
  if (text == nullptr || text[0] == L'\0') {
    if (m_hWnd != nullptr) GetWindowText(m_strCaption);
  } else {
    m_strCaption = text;
  }
  m_nFormat = kCaptionFormat;
  m_crText = RGB(255, 255, 255);
  // Makes PaintCaption ignore a left offset that an earlier SetTextStyle may have stored.
  m_bWholeRect = TRUE;
  m_nFontHeight = 14;
  RequestRepaint();
}

void CPngButton::SetTextStyle(int leftOffset, UINT format, const wchar_t* text, int fontHeight,
                              COLORREF selectedColor) {
  if (text == nullptr || text[0] == L'\0') {
    if (m_hWnd != nullptr) GetWindowText(m_strCaption);
  } else {
    m_strCaption = text;
  }
  m_nTextLeft = leftOffset;
  m_nFormat = format;
  m_nFontHeight = fontHeight;
  m_crText = RGB(255, 255, 255);
  m_crSelectedText = selectedColor;
  m_bWholeRect = FALSE;
  RequestRepaint();
}

// The order of the tests is the precedence: disabled, pressed, selected, hover. A pressed button
// shows column 0 even when it is selected or hovered.
int CPngButton::ChooseState(UINT itemState) const {
  if (itemState & ODS_DISABLED) return kStateDisabled;
  if (itemState & ODS_SELECTED) return kStateNormal;  // pressed
  if (m_bSelected) return kStateSelected;
  if (m_bHover) return kStateHover;
  return kStateNormal;
}

void CPngButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (dc == nullptr) return;
  // The matching RestoreDC undoes the text colour and background mode that PaintCaption sets.
  const int saved = dc->SaveDC();
  if (m_bRefreshBackground) PaintParentBackground(dc);
  COLORREF textColor = m_crText;
  const CRect client(0, 0, dis->rcItem.right - dis->rcItem.left, dis->rcItem.bottom - dis->rcItem.top);
  if (m_nMode == kModeStretch) {
    PaintStretched(dc, client);
  } else {
    const int state = ChooseState(dis->itemState);
    // Stretch mode does not come through here, so its caption keeps m_crText even when the button
    // is selected.
    if (state == kStateSelected && m_crSelectedText != kNoSelectedColor) textColor = m_crSelectedText;
    if (m_pImage != nullptr && m_nStateWidth > 0) {
      Gdiplus::Graphics graphics(dc->GetSafeHdc());
      graphics.DrawImage(m_pImage, Gdiplus::Rect(0, 0, m_nStateWidth, m_nHeight), state * m_nStateWidth, 0,
                         m_nStateWidth, m_nHeight, Gdiplus::UnitPixel);
    }
  }
  PaintCaption(dc, dis->rcItem, textColor);
  dc->RestoreDC(saved);
}

void CPngButton::PaintStretched(CDC* dc, const CRect& client) {
  if (m_pImage == nullptr || m_nWidth == 0 || m_nHeight == 0) return;
  // The picture is scaled once per button size; later paints only copy the cached pixels.
  if (m_pImageCache == nullptr || m_pImageCache->Area().Size() != client.Size()) {
    delete m_pImageCache;
    m_pImageCache = new TMemDC(dc, &client, false);
    Gdiplus::Graphics graphics(m_pImageCache->GetSafeHdc());
    graphics.DrawImage(m_pImage, Gdiplus::Rect(client.left, client.top, client.Width(), client.Height()), 0, 0,
                       m_nWidth, m_nHeight, Gdiplus::UnitPixel);
  }
  dc->BitBlt(client.left, client.top, client.Width(), client.Height(), m_pImageCache, client.left, client.top,
             SRCCOPY);
}

// The parent's pixels under the button, kept until the size changes, so that the transparent parts of the
// picture show the dialog behind it.
void CPngButton::PaintParentBackground(CDC* dc) {
  if (m_hWnd == nullptr) return;
  CRect client;
  GetClientRect(&client);
  if (m_pBackgroundCache == nullptr || m_pBackgroundCache->Area().Size() != client.Size()) {
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    CDC* parentDc = parent->GetDC();
    if (parentDc == nullptr) return;
    // The old cache is deleted only after the parent and its DC are known to exist, so the early
    // returns leave it intact.
    delete m_pBackgroundCache;
    m_pBackgroundCache = new TMemDC(dc, &client, false);
    CRect window;
    GetWindowRect(&window);
    parent->ScreenToClient(&window);
    parent->InvalidateRect(&window, TRUE);
    m_pBackgroundCache->BitBlt(0, 0, client.Width(), client.Height(), parentDc, window.left, window.top, SRCCOPY);
    parent->ReleaseDC(parentDc);
  }
  dc->BitBlt(0, 0, client.Width(), client.Height(), m_pBackgroundCache, 0, 0, SRCCOPY);
}

void CPngButton::PaintCaption(CDC* dc, const RECT& item, COLORREF color) {
  // A selected colour makes the caption bold from the next paint on, selected or not.
  if (m_crSelectedText != kNoSelectedColor) m_nFontWeight = FW_BOLD;
  if (m_strCaption.IsEmpty()) return;
  CFont font;
  font.CreateFont(m_nFontHeight, 0, 0, 0, m_nFontWeight, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
  CFont* oldFont = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  CRect text(item);
  // Only the left edge moves, so centred text shifts by half the offset: 20 moves it 10 pixels to
  // the right.
  if (!m_bWholeRect) text.left += m_nTextLeft;
  dc->DrawText(m_strCaption, &text, m_nFormat);
  // The font must leave the DC before its destructor runs, since GDI does not delete a font that
  // is still selected.
  dc->SelectObject(oldFont);
}

void CPngButton::OnMouseMove(UINT flags, CPoint point) {
  // One tracking request lasts until the mouse leaves, so it is not repeated on each move. A
  // failed request leaves the flag false and the next move tries again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = 1;
    m_bTracking = _TrackMouseEvent(&track) != FALSE;
  }
  RelayToTip(WM_MOUSEMOVE, point);
  CButton::OnMouseMove(flags, point);
}

void CPngButton::RelayToTip(UINT message, CPoint point) {
  // Once the tooltip exists an emptied text still passes, so that the change reaches it through
  // UpdateTipText.
  if (m_strTip.IsEmpty() && !m_pTip) return;
  if (!m_pTip) {
    m_pTip = std::make_unique<CToolTipCtrl>();
    if (!m_pTip->Create(this)) {
      // Dropping the failed control lets the next relayed message try to create it again.
      m_pTip.reset();
      return;
    }
    m_pTip->AddTool(this, m_strTip);
    m_strTipShown = m_strTip;
  } else if (m_strTipShown != m_strTip) {
    m_pTip->UpdateTipText(m_strTip, this);
    m_strTipShown = m_strTip;
  }
  MSG msg{m_hWnd, message, 0, MAKELPARAM(point.x, point.y), 0, POINT{0, 0}};
  m_pTip->RelayEvent(&msg);
}

LRESULT CPngButton::OnMouseHoverMsg(WPARAM wParam, LPARAM lParam) {
  m_bHover = true;
  m_bRefreshBackground = true;
  Invalidate(TRUE);
  // Called after the state is set, so IsHovering already answers true inside the callback.
  if (m_pHoverCallback != nullptr) m_pHoverCallback(wParam, lParam, 1, m_pHoverContext);
  return 0;
}

LRESULT CPngButton::OnMouseLeaveMsg(WPARAM wParam, LPARAM lParam) {
  if (m_pTip && m_pTip->GetSafeHwnd() != nullptr && GetParent() != nullptr) {
    // A move over the parent takes the tool away, so coming back shows the tip again.
    MSG away{GetParent()->GetSafeHwnd(), WM_MOUSEMOVE, 0, 0, 0, POINT{0, 0}};
    m_pTip->RelayEvent(&away);
  }
  // Lets the next OnMouseMove request tracking again; without this no later hover or leave message
  // would arrive.
  m_bTracking = false;
  m_bHover = false;
  m_bRefreshBackground = true;
  Invalidate(TRUE);
  if (m_pHoverCallback != nullptr) m_pHoverCallback(wParam, lParam, 0, m_pHoverContext);
  return 0;
}

void CPngButton::OnLButtonDown(UINT flags, CPoint point) {
  RelayToTip(WM_LBUTTONDOWN, point);
  m_bRefreshBackground = true;
  Invalidate(TRUE);
  CButton::OnLButtonDown(flags, point);
}

void CPngButton::OnLButtonUp(UINT flags, CPoint point) {
  m_bRefreshBackground = true;
  Invalidate(TRUE);
  CButton::OnLButtonUp(flags, point);
}

// Two quick clicks are two clicks, not a click and a double click.
void CPngButton::OnLButtonDblClk(UINT flags, CPoint point) {
  // The default procedure sees a plain press, so the following button-up completes a second click.
  // OnLButtonDown is bypassed, and with it the tooltip relay and the background flag.
  DefWindowProc(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// TRUE tells Windows that the background is done, so it is not filled before DrawItem paints. In
// the strip modes the old pixels simply stay.
BOOL CPngButton::OnEraseBkgnd(CDC* dc) {
  if (m_nMode == kModeStretch && m_pImage != nullptr && dc != nullptr) {
    CRect client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(dc->GetSafeHdc());
    graphics.DrawImage(m_pImage, Gdiplus::Rect(client.left, client.top, client.Width(), client.Height()), 0, 0,
                       m_nWidth, m_nHeight, Gdiplus::UnitPixel);
  }
  return TRUE;
}

void CPngButton::OnTimer(UINT_PTR) {}

LRESULT CPngButton::OnQueryOwnerDrawn(WPARAM, LPARAM) { return 1; }

void CPngButton::OnDestroy() {
  // The tooltip window goes while the button's own window still exists, and its pointer is reset
  // afterwards.
  if (m_pTip && m_pTip->GetSafeHwnd() != nullptr) m_pTip->DestroyWindow();
  m_pTip.reset();
  FreePictureAndCaches();
  CButton::OnDestroy();
}
