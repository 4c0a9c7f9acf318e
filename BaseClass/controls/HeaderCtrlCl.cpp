/*
 * Paints a list header by itself and sets its height. OnPaint lays a gradient over each section
 * and draws the text held for that column, so the items' own texts are not read. TitleWidth
 * measures with a font built from the same fields, which keeps measured and painted widths in
 * step. OnLayout scales the height before the list places its rows.
 */
#include "BaseClass/controls/HeaderCtrlCl.h"

#include <algorithm>

#include "platform/ui/dc.h"

namespace {

const COLORREF kSeparator = RGB(11, 12, 12);

}  // namespace

IMPLEMENT_DYNAMIC(CHeaderCtrlCl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CHeaderCtrlCl, CHeaderCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(HDM_LAYOUT, OnLayout)
END_MESSAGE_MAP()

BOOL CHeaderCtrlCl::OnEraseBkgnd(CDC*) { return TRUE; }

// Each line from the top to the bottom one, inclusive, from one pixel right of `left`; the colour starts over
// for every section, so the section's first column keeps the dark background as a separator.
void CHeaderCtrlCl::FillGradient(CDC& dc, int left, int right, int top, int bottom) const {
  int r = m_R, g = m_G, b = m_B;
  for (int y = top; y <= bottom; ++y) {
    dc.FillSolidRect(left + 1, y, right - left - 1, 1, RGB(r, g, b));
    // Each channel stops at 0 by itself: from 171 with step 8, red is 3 on the 22nd line and 0
    // from the 23rd on.
    r = std::max(r - m_Gradient, 0);
    g = std::max(g - m_Gradient, 0);
    b = std::max(b - m_Gradient, 0);
  }
}

int CHeaderCtrlCl::TitleWidth(const CString& text) {
  constexpr int kInset = 3;
  CClientDC dc(this);
  CFont font;
  font.CreateFont(m_fontHeight, m_fontWith, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"宋体");
  CFont* old = dc.SelectObject(&font);
  // An inset of 3 on each side and 2 spare pixels: a text 40 wide needs 48.
  const int width = dc.GetTextExtent(text).cx + 2 * kInset + 2;
  dc.SelectObject(old);
  return width;
}

void CHeaderCtrlCl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kSeparator);
  CFont font;
  font.CreateFont(m_fontHeight, m_fontWith, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"宋体");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_color);
  const int count = GetItemCount();
  CRect rect;
  for (int i = 0; i < count; ++i) {
    GetItemRect(i, &rect);
    FillGradient(dc, rect.left, rect.right, rect.top, rect.bottom);
    const wchar_t format = i < m_Format.GetLength() ? m_Format[i] : L'1';
    CRect text = rect;
    UINT align = DT_CENTER;
    if (format == L'0') {
      text.left += 3;
      align = DT_LEFT;
    } else if (format == L'2') {
      text.right -= 3;
      align = DT_RIGHT;
    }
    text.top += (rect.Height() - m_fontHeight) / 2;
    // A section without an entry in m_HChar keeps its gradient and gets no text.
    if (i < static_cast<int>(m_HChar.size())) {
      dc.DrawText(m_HChar[static_cast<size_t>(i)], -1, &text, align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  // The part right of the last section gets the gradient without text.
  const int last = count > 0 ? rect.right : client.left - 1;
  // FillGradient starts one pixel right of its left argument, so with no sections the client.left
  // - 1 above makes the fill begin at the edge itself.
  if (last + 1 < client.right) FillGradient(dc, last, client.right, client.top, client.bottom);
  dc.SelectObject(old);
}

LRESULT CHeaderCtrlCl::OnLayout(WPARAM wParam, LPARAM lParam) {
  // The default handler fills in the position and rectangle first; before that there is no height
  // to scale. A height of 24 with factor 1.5 becomes 36, and the rows start below it.
  const LRESULT result = DefWindowProc(HDM_LAYOUT, wParam, lParam);
  auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
  if (layout == nullptr || layout->pwpos == nullptr || layout->prc == nullptr) return result;
  const int height = static_cast<int>(static_cast<float>(layout->pwpos->cy) * m_Height);
  layout->pwpos->cy = height;
  layout->prc->top = layout->pwpos->y + height;
  return result;
}
