/*
 * Draws the control's text in its own paint handler with no fill behind it, working out the
 * DrawText flags from the static styles at each paint, so a changed style shows at the next
 * repaint.
 */
#include "BaseClass/TransparentStatic.h"

#include "platform/ui/dc.h"

IMPLEMENT_DYNAMIC(CTransparentStatic, CStatic)

BEGIN_MESSAGE_MAP(CTransparentStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CTransparentStatic::CTransparentStatic() = default;

CTransparentStatic::~CTransparentStatic() = default;

UINT CTransparentStatic::TextFormatForStyle(DWORD style) {
  UINT format = 0;
  if (style & SS_CENTER) format |= DT_CENTER;
  if (style & SS_RIGHT) format |= DT_RIGHT;
  // DT_VCENTER has an effect only together with DT_SINGLELINE.
  if (style & SS_CENTERIMAGE) format |= DT_VCENTER | DT_SINGLELINE;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS)) format |= DT_WORD_ELLIPSIS;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if (style & SS_PATHELLIPSIS) format |= DT_PATH_ELLIPSIS;
  // Text wraps only when none of these styles is set: SS_CENTER alone gives DT_CENTER |
  // DT_WORDBREAK, with SS_ENDELLIPSIS added it no longer wraps.
  if ((style & (SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_PATHELLIPSIS | 4 | 8)) == 0) format |= DT_WORDBREAK;
  return format;
}

void CTransparentStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CString text;
  GetWindowText(text);
  CFont* oldFont = dc.SelectObject(GetFont());
  dc.SetBkMode(TRANSPARENT);
  if (m_crText != kKeepTextColor) dc.SetTextColor(m_crText);
  dc.DrawText(text, &client, TextFormatForStyle(GetStyle()));
  if (oldFont != nullptr) dc.SelectObject(oldFont);
}
