/*
 * Shows each row's buffer of kind characters as coloured cells and lets mouse and keys act on
 * them. A press records the start cell, a move decides between click and drag, and the release
 * either leaves the work to the click handler, which toggles one cell, or fills a rectangle. Both
 * paths write straight into the buffers reached through the item data, so these must outlive the
 * rows. Grid column c stands for character c - 1, because column 0 is the label. The current cell,
 * moved by clicks and keys, is separate from the drag's start cell.
 */
#include "BaseClass/controls/XListColorCtrl.h"

#include <cstdlib>
#include <cstring>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/dc.h"

namespace {

// Fill of the current cell in OnCustomDraw: the first while the list has the keyboard focus, the
// second while another window has it.
const COLORREF kCurrentFocused = RGB(49, 106, 179);
const COLORREF kCurrentUnfocused = RGB(170, 0, 170);
// A press and release within this distance is a click, not a drag.
constexpr int kDragDistance = 2;

}  // namespace

IMPLEMENT_DYNAMIC(CXListColorCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CXListColorCtrl, CListCtrl)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT(LVN_KEYDOWN, OnKeyDownNotice)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

COLORREF CXListColorCtrl::KindColor(char kind, COLORREF background) {
  switch (kind) {
    case '1': return RGB(32, 109, 223);
    case '2': return RGB(213, 205, 98);
    case '3': return RGB(180, 75, 29);
    case '4': return RGB(172, 219, 245);
    case '5': return RGB(215, 129, 190);
    // '0' and unknown characters take the caller's background, so an empty cell looks like the
    // bare list.
    default: return background;
  }
}

// Reads exactly count characters and needs no terminator. "1102" has two runs: '1' at 0 opens one,
// the second '1' continues it, '0' is skipped and '2' opens the next. "1122" also has two, since a
// change of kind opens a run without a gap.
int CXListColorCtrl::CountRuns(const char* cells, int count) {
  int runs = 0;
  for (int i = 0; i < count; ++i) {
    if (cells[i] == '0') continue;
    if (i == 0 || cells[i - 1] == '0' || cells[i - 1] != cells[i]) ++runs;
  }
  return runs;
}

// Covers a list made through Create; PreSubclassWindow sets the same style for a list attached to
// an existing window, which does not pass through here.
BOOL CXListColorCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= LVS_OWNERDRAWFIXED;
  return CListCtrl::PreCreateWindow(cs);
}

void CXListColorCtrl::PreSubclassWindow() {
  ModifyStyle(0, LVS_OWNERDRAWFIXED);
  CListCtrl::PreSubclassWindow();
}

// Null for a row outside the list, and also for a row whose item data was never set, so callers
// test the result before reading.
char* CXListColorCtrl::Cells(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<char*>(CListCtrl::GetItemData(row));
}

// cells must not be null. With m_nColCount 8 the result is at most 7, the label column being left
// out; below 2 there is no column limit and the terminator alone ends the count.
int CXListColorCtrl::CellCount(const char* cells) const {
  // A row buffer holds one character per time column; the terminator may be missing when the owner keeps more
  // after the row, so the count never runs past the grid's columns.
  if (m_nColCount < 2) return static_cast<int>(std::strlen(cells));
  return static_cast<int>(strnlen(cells, static_cast<size_t>(m_nColCount - 1)));
}

// Outside the rows the hit test leaves iItem at -1, and column is then forced to -1 too, so a
// caller never sees a column without a row.
void CXListColorCtrl::CellAt(CPoint point, int& row, int& column) {
  LVHITTESTINFO hit{point, 0, -1, 0};
  SubItemHitTest(&hit);
  row = hit.iItem;
  column = hit.iItem >= 0 ? hit.iSubItem : -1;
}

// Indexes off the grid are ignored, which lets callers pass a neighbour such as m_nCurCol - 1 or
// the initial -1 unchecked. The cell is only marked for painting, without erasing its background.
void CXListColorCtrl::RepaintCell(int row, int column) {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= m_nColCount) return;
  CRect cell;
  if (GetSubItemRect(row, column, LVIR_BOUNDS, cell)) InvalidateRect(&cell, FALSE);
}

// Posted rather than sent, so the owner reacts after the running mouse handler has finished with
// the buffers and drag state.
void CXListColorCtrl::PostChange() {
  if (m_pNotifyWnd && m_pNotifyWnd->m_hWnd) m_pNotifyWnd->PostMessage(WM_POST_TEXT, 0, 0);
}

// ---- Drawing ------------------------------------------------------------------------------------------------

void CXListColorCtrl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (m_nRowHeight > 0) mis->itemHeight = static_cast<UINT>(m_nRowHeight);
}

void CXListColorCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  const int row = static_cast<int>(dis->itemID);
  const char* cells = Cells(row);
  const size_t length = cells ? static_cast<size_t>(CellCount(cells)) : 0;
  const int columns = GetHeaderCtrl() ? GetHeaderCtrl()->GetItemCount() : 0;
  for (int column = 0; column < columns; ++column) {
    CRect text;
    if (!GetSubItemRect(row, column, LVIR_LABEL, text)) continue;
    CRect fill = text;
    if (column == 0) fill.left -= 2;
    const CString label = GetItemText(row, column);
    // For column 0 this wraps to a huge number, but the label test comes first and it is never
    // used as an index. A row without a buffer has length 0, so its cells all take the background.
    const size_t at = static_cast<size_t>(column - 1);
    const COLORREF color = column == 0 || at >= length ? GetBkColor() : KindColor(cells[at], GetBkColor());
    dc->FillSolidRect(&fill, color);
    TEXTMETRIC metrics{};
    dc->GetTextMetrics(&metrics);
    // Centres one line by hand: in a rectangle 20 high with a font 16 high the top moves down by
    // 2.
    text.top += (text.Height() - metrics.tmHeight) / 2;
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(label, -1, &text, DT_CENTER | DT_NOPREFIX);
    dc->SelectStockObject(SYSTEM_FONT);
  }
}

void CXListColorCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = 0;
  // The list asks in stages. The answer here requests a notice per row, the row's answer requests
  // one per cell, and the cell stage paints. With m_bCustomDraw 0 the result stays 0 and the list
  // paints by itself.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    if (m_bCustomDraw) *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    *result = CDRF_NOTIFYSUBITEMDRAW;
    return;
  }
  if (draw->nmcd.dwDrawStage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return;
  const int row = static_cast<int>(draw->nmcd.dwItemSpec), column = draw->iSubItem;
  CRect cell;
  // The bounds of subitem 0 span the whole row, so the label column needs its label rectangle
  // instead.
  if (column == 0)
    GetItemRect(row, &cell, LVIR_LABEL);
  else
    GetSubItemRect(row, column, LVIR_BOUNDS, cell);
  CDC* dc = CDC::FromHandle(draw->nmcd.hdc);
  if (row == m_nCurRow && column == m_nCurCol) {
    dc->FillSolidRect(&cell, GetFocus() == this ? kCurrentFocused : kCurrentUnfocused);
  }
  // Moved only after the fill, so the highlight starts at the cell's edge while the text is
  // indented by 5.
  cell.OffsetRect(5, 0);
  dc->DrawText(GetItemText(row, column), -1, &cell, DT_LEFT | DT_TOP | DT_NOPREFIX);
  *result = CDRF_SKIPDEFAULT;
}

// ---- Clicks and drags ---------------------------------------------------------------------------------------

void CXListColorCtrl::OnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
  const int row = click->iItem, column = click->iSubItem;
  // A click beside the cells changes neither the buffers nor the current cell.
  if (row < 0 || column < 0) {
    RepaintCell(m_nCurRow, m_nCurCol);
    return;
  }
  m_nCurRow = row;
  m_nCurCol = column;
  const CString text = GetItemText(row, 0);
  char* cells = Cells(row);
  const int count = cells ? CellCount(cells) : 0;
  if (column > 0 && column - 1 < count) {
    char& cell = cells[column - 1];
    // Clearing has no condition. Painting counts the runs before the change, so a row already
    // holding 8 takes no further cell by click, even one beside a run of the same kind.
    if (cell != '0') {
      cell = '0';
    } else if (m_nColCount < 2 || CountRuns(cells, count) < kMaxRuns) {
      cell = m_chPaintKind;
    }
  }
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  // pszText points into text, so that copy must live until SetItem returns. The same buffer
  // pointer goes back as item data.
  item.pszText = const_cast<LPTSTR>(text.GetString());
  item.lParam = reinterpret_cast<LPARAM>(cells);
  SetItem(&item);
  RepaintCell(m_nCurRow, m_nCurCol);
  m_bLeftDrag = 0;
  ReleaseCapture();
}

// Begins a drag for either button. The flag and capture are set before the hit test, so a press
// outside the cells still has to be ended by Release or OnMouseLeave.
void CXListColorCtrl::Press(bool right, CPoint point) {
  (right ? m_bRightDrag : m_bLeftDrag) = 1;
  SetCapture();
  int row = -1, column = -1;
  CellAt(point, row, column);
  m_bPressInCell = row >= 0 && column >= 0;
  if (!m_bPressInCell) return;
  m_nStartRow = row;
  m_nStartCol = column;
  // A leave request serves once: after WM_MOUSELEAVE it is spent, so OnMouseLeave clears
  // m_bTracking and the next press asks again.
  if (!m_bTracking) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    m_bTracking = TrackMouseEvent(&track) ? 1 : 0;
  }
  m_ptStart = m_ptLast = point;
  m_bMovedSincePress = false;
  Default();
}

void CXListColorCtrl::OnLButtonDown(UINT, CPoint point) { Press(false, point); }
void CXListColorCtrl::OnRButtonDown(UINT, CPoint point) { Press(true, point); }

void CXListColorCtrl::OnMouseMove(UINT, CPoint point) {
  if (m_bLeftDrag || m_bRightDrag) {
    // Three pixels on either axis make it a drag. The mark stays until the next press, so moving
    // back to the start does not turn it into a click again.
    if (std::abs(point.x - m_ptStart.x) > kDragDistance || std::abs(point.y - m_ptStart.y) > kDragDistance) {
      m_bMovedSincePress = true;
    }
    m_ptLast = point;
    CClientDC dc(this);
    CRect band(m_ptStart, point);
    band.NormalizeRect();
    dc.DrawFocusRect(&band);
  }
  Default();
}

// A release where the press was, without a move, is the list's click (NM_CLICK toggles one cell); anything
// else ends a drag over the rectangle from the start cell to the release cell.
void CXListColorCtrl::Release(bool right, CPoint point) {
  int& flag = right ? m_bRightDrag : m_bLeftDrag;
  if (m_bPressInCell && !m_bMovedSincePress) {
    m_bPressInCell = false;
    flag = 0;
    ReleaseCapture();
    Default();
    return;
  }
  m_bPressInCell = false;
  if (flag) {
    // DrawFocusRect inverts pixels, so drawing the rectangle up to m_ptLast a second time removes
    // the band last drawn there.
    CClientDC dc(this);
    CRect band(m_ptStart, m_ptLast);
    band.NormalizeRect();
    dc.DrawFocusRect(&band);
  }
  flag = 0;
  ReleaseCapture();
  int row = -1, column = -1;
  CellAt(point, row, column);
  if (row < 0 || column < 0) return;
  // Only drags towards the lower right count. Pressing at row 2, column 5 and releasing at row 1,
  // column 7 changes nothing.
  if (row < m_nStartRow || column < m_nStartCol) {
    m_nStartRow = m_nStartCol = -1;
    return;
  }
  for (int r = m_nStartRow; r <= row; ++r) {
    char* cells = Cells(r);
    if (cells == nullptr) continue;
    const int count = CellCount(cells);
    // From row 1, column 2 to row 2, column 4 this writes characters 1 to 3 of both rows. The
    // label column has no character, and the count keeps writes inside the buffer. The run limit
    // is not applied to drags.
    for (int c = m_nStartCol; c <= column; ++c) {
      if (c >= 1 && c - 1 < count) cells[c - 1] = right ? '0' : m_chPaintKind;
      RepaintCell(r, c);
    }
  }
  m_nStartRow = m_nStartCol = -1;
  PostChange();
}

void CXListColorCtrl::OnLButtonUp(UINT, CPoint point) { Release(false, point); }
void CXListColorCtrl::OnRButtonUp(UINT, CPoint point) { Release(true, point); }

// Leaving the window drops a drag without painting cells; the full redraw wipes any band still on
// screen. The owner is notified whether or not a drag was on.
void CXListColorCtrl::OnMouseLeave() {
  m_bTracking = 0;
  m_bLeftDrag = m_bRightDrag = 0;
  ReleaseCapture();
  PostChange();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- Keys ---------------------------------------------------------------------------------------------------

void CXListColorCtrl::OnKeyDownNotice(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
  // The limits come from the page's fields, not from the list itself; with 8 columns the last is
  // 7, and unset counts give 0.
  const int lastRow = std::max(m_nRowCount - 1, 0), lastCol = std::max(m_nColCount - 1, 0);
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (key->wVKey) {
    case VK_LEFT:
      m_nCurCol = std::max(m_nCurCol - 1, 0);
      RepaintCell(m_nCurRow, m_nCurCol + 1);
      break;
    case VK_RIGHT:
      m_nCurCol = std::min(m_nCurCol + 1, lastCol);
      RepaintCell(m_nCurRow, m_nCurCol - 1);
      break;
    case VK_UP:
      m_nCurRow = std::max(m_nCurRow - 1, 0);
      RepaintCell(m_nCurRow + 1, m_nCurCol);
      break;
    case VK_DOWN:
      m_nCurRow = std::min(m_nCurRow + 1, lastRow);
      RepaintCell(m_nCurRow - 1, m_nCurCol);
      break;
    case VK_PRIOR:
      RepaintCell(m_nCurRow, m_nCurCol);
      m_nCurRow = 0;
      break;
    case VK_NEXT:
      RepaintCell(m_nCurRow, m_nCurCol);
      m_nCurRow = lastRow;
      break;
    case VK_HOME:
    case VK_END: {
      const bool home = key->wVKey == VK_HOME;
      RepaintCell(m_nCurRow, m_nCurCol);
      m_nCurCol = home ? 0 : lastCol;
      // Home and End alone stay in the row; with Ctrl they also go to the first or last row.
      if (ctrl) m_nCurRow = home ? 0 : lastRow;
      if (m_nCurRow >= 0) SetItemState(m_nCurRow, LVIS_FOCUSED, LVIS_FOCUSED);
      *result = 4;
      RepaintCell(m_nCurRow, m_nCurCol);
      break;
    }
    default: break;
  }
}
