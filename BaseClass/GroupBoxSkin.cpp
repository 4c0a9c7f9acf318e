/*
 * Paints a group box itself: a rounded outline first, then the caption on a filled strip over the
 * outline's top edge. The font is copied once before drawing, and the caption is taken from the
 * window text at the first paint that finds some; both are then kept for later paints.
 */
#include "BaseClass/GroupBoxSkin.h"

#include "platform/ui/dc.h"

IMPLEMENT_DYNAMIC(CGroupBoxSkin, CButton)

BEGIN_MESSAGE_MAP(CGroupBoxSkin, CButton)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CGroupBoxSkin::CGroupBoxSkin() = default;

CGroupBoxSkin::~CGroupBoxSkin() = default;

CGroupBoxSkin& CGroupBoxSkin::SetCaptionFont(CFont*) { return *this; }

BOOL CGroupBoxSkin::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= BS_ICON;
  return CButton::PreCreateWindow(cs);
}

void CGroupBoxSkin::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // A control attached from a dialog template does not pass through PreCreateWindow, so the style
  // is set here too.
  ModifyStyle(0, BS_ICON);
  MakeOwnFont();
}

// A copy of the control's font (the stock system font when it has none).
void CGroupBoxSkin::MakeOwnFont() {
  // The first copy stays: a font given to the control later does not reach the caption.
  if (m_font.GetSafeHandle() != nullptr) return;
  LOGFONT logFont{};
  CFont* current = GetFont();
  if (current != nullptr && current->GetSafeHandle() != nullptr) {
    current->GetLogFont(&logFont);
  } else {
    ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof(logFont), &logFont);
  }
  m_font.CreateFontIndirect(&logFont);
}

void CGroupBoxSkin::OnPaint() {
  CPaintDC dc(this);
  MakeOwnFont();
  CRect frame;
  GetClientRect(&frame);
  frame.DeflateRect(1, 1);
  CFont* oldFont = dc.SelectObject(&m_font);
  if (m_strCaption.IsEmpty()) {
    CString text;
    GetWindowText(text);
    // Once cached, the caption follows a change of window text only if m_strCaption is emptied or
    // set anew.
    if (!text.IsEmpty()) m_strCaption = L" " + text + L" ";
  }
  const CSize extent = m_strCaption.IsEmpty() ? CSize(0, 0) : dc.GetTextExtent(m_strCaption);
  const CRect caption(frame.left + 10, frame.top, frame.left + 10 + extent.cx, frame.top + extent.cy);

  CPen pen(PS_SOLID, 1, m_crBorder);
  CPen* oldPen = dc.SelectObject(&pen);
  // The null brush keeps RoundRect from filling the inside of the box.
  CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
  // The top line runs through the middle of the caption: a text 16 high lowers it by 8, an empty
  // one by 0.
  dc.RoundRect(frame.left, frame.top + extent.cy / 2, frame.right, frame.bottom, 10, 10);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);

  if (!caption.IsRectEmpty()) {
    // The caption's background hides the frame line behind it.
    CRgn clip;
    clip.CreateRectRgnIndirect(&caption);
    dc.SelectClipRgn(&clip);
    dc.FillSolidRect(&caption, m_crCaptionBack);
    const COLORREF oldColor = dc.SetTextColor(m_crCaptionText);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CRect text(caption);
    dc.DrawText(m_strCaption, &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    dc.SelectClipRgn(nullptr);
  }
  dc.SelectObject(oldFont);
}
