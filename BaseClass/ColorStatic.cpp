/*
 * Gives a static control its own text and background colours by answering the colour query
 * reflected to it. The setters store the new state and repaint only if a window exists, so they
 * also work before creation.
 */
#include "BaseClass/ColorStatic.h"

IMPLEMENT_DYNAMIC(CColorStatic, CStatic)

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_MESSAGE(WM_SETFONT, OnSetFont)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorStatic::CColorStatic() : m_crBack(::GetSysColor(COLOR_BTNFACE)), m_crText(::GetSysColor(COLOR_BTNTEXT)) {
  // Kept as a member because CtlColor hands out its handle, which must stay valid after the call.
  // It has to match m_crBack.
  m_brBack.CreateSolidBrush(m_crBack);
}

CColorStatic::~CColorStatic() = default;

void CColorStatic::SetTextColor(COLORREF color) {
  m_crText = color;
  if (m_hWnd != nullptr) Invalidate();
}

void CColorStatic::SetBackColor(COLORREF color) {
  m_crBack = color;
  m_brBack.DeleteObject();
  m_brBack.CreateSolidBrush(color);
  if (m_hWnd != nullptr) Invalidate();
}

void CColorStatic::SetTransparent(bool transparent) {
  m_bTransparent = transparent;
  if (m_hWnd != nullptr) Invalidate();
}

HBRUSH CColorStatic::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_crText);
  if (m_bTransparent) {
    dc->SetBkMode(TRANSPARENT);
    // The null brush paints nothing, so the parent's picture remains.
    return reinterpret_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  }
  dc->SetBkColor(m_crBack);
  return static_cast<HBRUSH>(m_brBack);
}

// A transparent text does not paint its own background: the parent repaints what was under the old text.
void CColorStatic::EraseUnderneath() {
  if (!m_bTransparent) return;
  CWnd* parent = GetParent();
  if (parent == nullptr) return;
  CRect rect;
  GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  parent->InvalidateRect(&rect, TRUE);
}

LRESULT CColorStatic::OnSetText(WPARAM, LPARAM) {
  // This only marks the area for repainting; Default then stores the new text before the painting
  // happens.
  EraseUnderneath();
  return Default();
}

LRESULT CColorStatic::OnSetFont(WPARAM, LPARAM) {
  EraseUnderneath();
  return Default();
}

void CColorStatic::OnDestroy() {
  CStatic::OnDestroy();
  m_brBack.DeleteObject();
}
