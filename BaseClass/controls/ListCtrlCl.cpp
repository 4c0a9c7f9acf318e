/*
 * Draws the rows of a report list cell by cell: check box, background, then text. The owner-draw
 * style is set on both ways a window can come to the class, and the header is attached as soon as
 * it exists. AddColumnFormat feeds the header's text and alignment lists, and DrawItem reads the
 * same alignments, so cells line up with their titles. Background rules live until the rows are
 * cleared or the list is destroyed.
 */
#include "BaseClass/controls/ListCtrlCl.h"

namespace {

constexpr int kMaxCellText = 2047;

}  // namespace

IMPLEMENT_DYNAMIC(CListCtrlCl, CListCtrl)

BEGIN_MESSAGE_MAP(CListCtrlCl, CListCtrl)
ON_WM_CREATE()
END_MESSAGE_MAP()

CListCtrlCl::~CListCtrlCl() { ClearColors(); }

BOOL CListCtrlCl::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= LVS_OWNERDRAWFIXED;
  return CListCtrl::PreCreateWindow(cs);
}

void CListCtrlCl::PreSubclassWindow() {
  // A window that already exists when it is attached never passes PreCreateWindow, so the style is
  // added here.
  ModifyStyle(0, LVS_OWNERDRAWFIXED);
  CListCtrl::PreSubclassWindow();
  SubclassHeader();
}

int CListCtrlCl::OnCreate(LPCREATESTRUCT cs) {
  if (CListCtrl::OnCreate(cs) == -1) return -1;
  SubclassHeader();
  return 0;
}

void CListCtrlCl::SubclassHeader() {
  // Both creation hooks call this; whichever first finds a header attaches it, and a later call
  // stops here.
  if (m_Header.m_hWnd) return;
  if (HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))) m_Header.SubclassWindow(header);
}

int CListCtrlCl::AddColumnFormat(int column, LPCTSTR heading, int width) {
  // Text and alignment go to the end of their lists whatever the index, so columns must be added
  // left to right for entry i to belong to column i.
  m_Header.m_HChar.push_back(heading ? heading : L"");
  m_Header.m_Format += L'0';
  return InsertColumn(column, heading, LVCFMT_LEFT, width);
}

void CListCtrlCl::SetRowHeight() {
  m_nRowHeight = 26;
  CRect rect;
  GetWindowRect(&rect);
  WINDOWPOS pos{m_hWnd,
                nullptr,
                0,
                0,
                rect.Width(),
                rect.Height(),
                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
  // The size is unchanged; the message makes the control ask for the item height again, which
  // MeasureItem answers with 26.
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void CListCtrlCl::ClearColors() {
  // The rules are deleted here, so each one appended must come from new and belong to this list
  // alone.
  for (stColor* rule : m_ptrListCol) delete rule;
  m_ptrListCol.clear();
}

BOOL CListCtrlCl::DeleteAllItems() {
  const BOOL result = CListCtrl::DeleteAllItems();
  // Rules name rows by index and would otherwise colour whatever rows are inserted next.
  ClearColors();
  return result;
}

LONG CListCtrlCl::RuleColor(int row, int column) const {
  for (const stColor* rule : m_ptrListCol) {
    // The earliest match wins: with a rule for row -1, column 2 ahead of one for row 5, column 2,
    // cell (5, 2) takes the first.
    if ((rule->nRow == row || rule->nRow == -1) && (rule->nCol == column || rule->nCol == -1)) {
      return static_cast<LONG>(rule->rgb);
    }
  }
  return -1;
}

void CListCtrlCl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (m_nRowHeight > 0) mis->itemHeight = static_cast<UINT>(m_nRowHeight);
}

void CListCtrlCl::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  const int row = static_cast<int>(dis->itemID);
  DrawCheckBox(*dc, row);
  const int columns = GetHeaderCtrl() ? GetHeaderCtrl()->GetItemCount() : 0;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  for (int column = 0; column < columns; ++column) {
    CRect text;
    if (!GetSubItemRect(row, column, LVIR_LABEL, text)) continue;
    CRect fill = text;
    text.left += 2;
    wchar_t buffer[kMaxCellText + 1] = {};
    GetItemText(row, column, buffer, kMaxCellText + 1);
    if (selected) {
      // Selection hides the rules: a selected cell is not checked against them.
      dc->FillSolidRect(&fill, GetSysColor(COLOR_HIGHLIGHT));
    } else {
      dc->FillSolidRect(&fill, GetBkColor());
      const LONG rule = RuleColor(row, column);
      if (rule != -1) dc->FillSolidRect(&fill, static_cast<COLORREF>(rule));
    }
    dc->SelectStockObject(DEFAULT_GUI_FONT);
    const wchar_t format = column < m_Header.m_Format.GetLength() ? m_Header.m_Format[column] : L'0';
    const UINT align = format == L'0' ? DT_LEFT : format == L'2' ? DT_RIGHT : DT_CENTER;
    TEXTMETRIC metrics{};
    dc->GetTextMetrics(&metrics);
    text.OffsetRect(2, (text.Height() - metrics.tmHeight) / 2);
    dc->SetTextColor(m_color);
    dc->SetBkMode(TRANSPARENT);
    CFont font;
    font.CreateFont(m_fontHeight, m_fontWith, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L"宋体");
    dc->SelectObject(&font);
    dc->DrawText(buffer, -1, &text, align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The font dies at the end of this pass, so a stock font takes its place in the device context
    // first.
    dc->SelectStockObject(SYSTEM_FONT);
  }
}

// The rows of an owner-drawn list leave their check box to the owner: the row's state image from the list's
// state images, in the room left of the first column's label, on the list's background.
void CListCtrlCl::DrawCheckBox(CDC& dc, int row) {
  if ((GetExtendedStyle() & LVS_EX_CHECKBOXES) == 0) return;
  HIMAGELIST states = GetImageList(LVSIL_STATE);
  // The state image number is one-based in bits 12 to 15: 0x2000 gives 2 and so image 1, while 0
  // gives -1, a row without a box.
  const int image = static_cast<int>(GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) - 1;
  int cx = 0, cy = 0;
  CRect bounds;
  if (states == nullptr || image < 0 || !ImageList_GetIconSize(states, &cx, &cy) ||
      !GetItemRect(row, &bounds, LVIR_BOUNDS)) {
    return;
  }
  const CRect box(bounds.left, bounds.top, bounds.left + cx, bounds.bottom);
  dc.FillSolidRect(&box, GetBkColor());
  ImageList_Draw(states, image, dc.GetSafeHdc(), box.left, box.top + (box.Height() - cy) / 2, ILD_TRANSPARENT);
}
