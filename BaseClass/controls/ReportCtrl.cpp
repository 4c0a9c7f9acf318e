/*
 * Extends a report list with cell colours, in-place editing and sorting by column. InsertItem
 * hangs a record on each row's item data, holding colours, editable columns and the caller's own
 * value, so callers go through GetRowData and SetRowData. A click on an editable cell arms a
 * timer, which opens one shared edit box; methods that change rows or columns end that edit first.
 * A header click sorts an index list and then rewrites the rows in the new order, records
 * included.
 */
#include "BaseClass/controls/ReportCtrl.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>

#include "platform/win/time.h"

namespace {

const COLORREF kMarkedRow = RGB(255, 0, 0);

// A whole text read as an unsigned hexadecimal number (32-bit, saturating as the C conversion does there). A
// text with a sign is not unsigned: "-1" is the number -1, not 4294967295.
bool ReadHex(const wchar_t* text, uint32_t& value) {
  if (*text == 0) return false;
  const wchar_t* p = text;
  while (std::iswspace(static_cast<wint_t>(*p))) ++p;
  // wcstoull skips leading blanks and accepts a sign itself, so the sign has to be looked for
  // behind the blanks.
  if (*p == L'-' || *p == L'+') return false;
  wchar_t* end = nullptr;
  // wcstoull sets errno on overflow but does not clear it, so an old ERANGE would otherwise count
  // as this text's.
  errno = 0;
  const unsigned long long read = std::wcstoull(text, &end, 16);
  // The whole text has to be used up: "1A" reads as 26, "1A kg" is refused.
  if (end == text || *end != 0) return false;
  value = (errno == ERANGE || read > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32_t>(read);
  return true;
}

// A decimal number that ends the text or stands before a final "%".
bool ReadNumber(const wchar_t* text, double& value) {
  if (*text == 0) return false;
  wchar_t* end = nullptr;
  value = std::wcstod(text, &end);
  if (end == text) return false;
  // "45" and "45%" are both 45, while "45 %" and "45 km" are refused.
  return *end == 0 || (*end == L'%' && end[1] == 0);
}

bool ReadDate(const wchar_t* text, COleDateTime& value) {
  DATE date = 0;
  // The text is read by the user's regional settings, so the same column may sort differently
  // under another locale.
  if (FAILED(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &date))) return false;
  value = COleDateTime(date);
  return value.GetStatus() == COleDateTime::valid;
}

// The order of a character's UTF-16 code units: supplementary characters (surrogate pairs) come after
// U+D7FF and before U+E000.
int64_t UnitOrder(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  // U+1F600 becomes 0x1CE00, which stays below the 0x20E000 that U+E000 gets on the next line.
  if (code >= 0x10000) return 0xD800 + static_cast<int64_t>(code - 0x10000);
  if (code >= 0xE000) return code + 0x200000;
  return code;
}

template <typename T>
int Order(T a, T b) {
  // Needs no more than operator<, so it serves COleDateTime as well as numbers. A NaN compares
  // equal to everything.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

IMPLEMENT_DYNAMIC(CReportCtrl, CXListCtrl)

BEGIN_MESSAGE_MAP(CReportCtrl, CXListCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
END_MESSAGE_MAP()

CReportCtrl::~CReportCtrl() {
  // Without a window OnDestroy has already freed the records, and there are no rows left to ask.
  if (m_hWnd) FreeRowColors();
}

BOOL CReportCtrl::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT;
  // The view type is a two-bit value: report is 1, small icon 2, list 3. The small icon bit has to
  // go, or adding report to it would give the list view.
  cs.style &= ~static_cast<LONG>(LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON);
  return CXListCtrl::PreCreateWindow(cs);
}

void CReportCtrl::PreSubclassWindow() {
  // The same styles as in PreCreateWindow, for a window that was created before it was attached.
  ModifyStyle(LVS_NOSCROLL | LVS_EDITLABELS | LVS_SMALLICON,
              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT);
  SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  CXListCtrl::PreSubclassWindow();
}

int CReportCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CXListCtrl::OnCreate(cs) == -1) return -1;
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  return 0;
}

void CReportCtrl::OnDestroy() {
  // The records are reached through the rows, so they must be freed while the control still holds
  // its items.
  FreeRowColors();
  CXListCtrl::OnDestroy();
}

CReportCtrl::RowColors* CReportCtrl::ColorsOf(int row) const {
  // Reads the raw item data, which is the record's address. The row is not checked here; callers
  // with an outside index check it first or use GetRowColors.
  return reinterpret_cast<RowColors*>(CXListCtrl::GetItemData(row));
}

DWORD_PTR CReportCtrl::GetRowData(int row) const {
  const RowColors* colors = ColorsOf(row);
  // 0 can mean a row without a record as well as a stored 0.
  return colors != nullptr ? colors->data : 0;
}

BOOL CReportCtrl::SetRowData(int row, DWORD_PTR data) {
  RowColors* colors = ColorsOf(row);
  if (colors == nullptr) return FALSE;
  colors->data = data;
  return TRUE;
}

const CReportCtrl::RowColors* CReportCtrl::GetRowColors(int row) const {
  return row >= 0 && row < GetItemCount() ? ColorsOf(row) : nullptr;
}

void CReportCtrl::FreeRowColors() {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    RowColors* colors = ColorsOf(i);
    if (!colors) continue;
    // The caller's value goes back into the item so that no freed address stays there. From here
    // on the item data is no record, so the rows must go before ColorsOf is used on them again.
    CXListCtrl::SetItemData(i, colors->data);
    delete colors;
  }
}

void CReportCtrl::ResetSortState() {
  // With no column remembered, the next header click sorts ascending whichever column it hits.
  m_nSortColumn = -1;
  m_bSortAscending = TRUE;
}

// ---- In-place editing ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CReportCellEdit, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

UINT CReportCellEdit::OnGetDlgCode() { return DLGC_WANTALLKEYS | static_cast<UINT>(Default()); }

void CReportCellEdit::OnKeyDown(UINT ch, UINT, UINT) {
  if (ch == VK_RETURN) {
    // Enter keeps the text and Escape drops it. Both reach the edit inside a dialog because
    // OnGetDlgCode asks for all keys.
    m_list.EndEdit(TRUE);
  } else if (ch == VK_ESCAPE) {
    m_list.EndEdit(FALSE);
  } else {
    Default();
  }
}

// Enter and Escape end the edit on their key-down; their characters would only beep.
void CReportCellEdit::OnChar(UINT ch, UINT, UINT) {
  if (ch == L'\r' || ch == 27) return;
  Default();
}

void CReportCellEdit::OnKillFocus(CWnd* newWnd) {
  CEdit::OnKillFocus(newWnd);
  // Leaving the cell keeps the text. When EndEdit itself hid the box, the edit is already marked
  // as over and this call returns at once.
  m_list.EndEdit(TRUE);
}

void CReportCtrl::SetEditable(int row, int column, BOOL editable) {
  // An index outside the rows or a negative column is ignored. The set belongs to the row's
  // record, so it moves with the row in a sort and goes when the row is deleted.
  RowColors* record = row >= 0 && row < GetItemCount() && column >= 0 ? ColorsOf(row) : nullptr;
  if (record == nullptr) return;
  if (editable) {
    record->editable.insert(column);
  } else {
    record->editable.erase(column);
  }
}

BOOL CReportCtrl::IsEditable(int row, int column) const {
  const RowColors* record = GetRowColors(row);
  return record != nullptr && record->editable.count(column) != 0;
}

void CReportCtrl::RedrawCell(int row, int column) {
  CRect cell;
  if (!m_hWnd || !GetSubItemRect(row, column, LVIR_BOUNDS, cell)) return;
  InvalidateRect(&cell);
  UpdateWindow();
}

BOOL CReportCtrl::BeginEdit(int row, int column) {
  // An edit still open elsewhere is stored before the new one starts, even if the new one is then
  // refused.
  EndEdit(TRUE);
  if (!m_hWnd || row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumns() ||
      !IsEditable(row, column)) {
    return FALSE;
  }
  CRect cell;
  if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell)) return FALSE;
  if (column == 0) {
    // The first column's bounds are the whole row; its own width is the column's.
    cell.right = cell.left + GetColumnWidth(0);
  }
  EnsureVisible(row, FALSE);
  // The edit box is created on first use and then only hidden and moved, so one window serves all
  // cells.
  if (!m_edit.m_hWnd && !m_edit.Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, cell, this, 0)) return FALSE;
  m_edit.SetFont(GetFont());
  m_edit.MoveWindow(&cell);
  m_edit.SetWindowText(GetItemText(row, column));
  // m_editRow from 0 up is what marks an edit as running, so it is set once nothing can fail any
  // more.
  m_editRow = row;
  m_editColumn = column;
  m_edit.ShowWindow(SW_SHOW);
  m_edit.SetSel(0, -1);
  m_edit.SetFocus();
  return TRUE;
}

int CReportCtrl::EndEdit(BOOL commit) {
  if (m_hWnd) KillTimer(kEditTimer);
  // Every call also cancels an edit that is still waiting for its timer, which is how a
  // double-click keeps the box from opening.
  m_pendingRow = m_pendingColumn = -1;
  if (m_editRow < 0) return 0;
  const int row = m_editRow, column = m_editColumn;
  // Cleared first: hiding the edit moves the focus, which ends the edit again.
  m_editRow = m_editColumn = -1;
  CString text;
  if (m_edit.m_hWnd) {
    m_edit.GetWindowText(text);
    // Asked before hiding, because hiding moves the focus. The list takes the focus back only from
    // its own edit box, so a control the user has just clicked keeps it.
    const bool hadFocus = GetFocus() == &m_edit;
    m_edit.ShowWindow(SW_HIDE);
    if (hadFocus) SetFocus();
  }
  // The result is 1 only when the cell's text really changed; a dropped or unchanged edit gives 0.
  if (!commit || row >= GetItemCount() || text == GetItemText(row, column)) return 0;
  // The base method is called because the class's own SetItemText would forget the sort column.
  CXListCtrl::SetItemText(row, column, text);
  RedrawCell(row, column);
  return 1;
}

void CReportCtrl::OnTimer(UINT_PTR id) {
  if (id != kEditTimer) {
    Default();
    return;
  }
  KillTimer(kEditTimer);
  const int row = m_pendingRow, column = m_pendingColumn;
  m_pendingRow = m_pendingColumn = -1;
  // The row may have lost its selection while the timer ran; then no edit opens.
  if (row >= 0 && GetItemState(row, LVIS_SELECTED)) BeginEdit(row, column);
}

void CReportCtrl::KeepSingleCheck(int) {}

int CReportCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
  EndEdit(TRUE);
  const int index = CListCtrl::InsertColumn(column, heading, format, width, subItem);
  if (index < 0) return index;
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), back = GetSysColor(COLOR_WINDOW);
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    RowColors* colors = ColorsOf(i);
    if (!colors) continue;
    // A row inserted before there were columns has one colour entry, so the list length need not
    // match the column count; the position is held to its end.
    const size_t at = std::min(static_cast<size_t>(index), colors->text.size());
    colors->text.insert(colors->text.begin() + static_cast<std::ptrdiff_t>(at), text);
    colors->back.insert(colors->back.begin() + static_cast<std::ptrdiff_t>(at), back);
    // Editable columns at or after the new one move one place right with their cells.
    std::set<int> editable;
    // With the new column at 1, the set {0, 1, 3} becomes {0, 2, 4}.
    for (int c : colors->editable) editable.insert(c >= index ? c + 1 : c);
    colors->editable = std::move(editable);
  }
  return index;
}

int CReportCtrl::InsertItem(int item, LPCTSTR text) {
  EndEdit(TRUE);
  ResetSortState();
  const int index = CXListCtrl::InsertItem(item, text);
  if (index < 0) return index;
  // At least one entry, even when the list has no columns yet.
  const size_t columns = static_cast<size_t>(std::max(GetColumns(), 1));
  auto* colors = new RowColors;
  // Whatever item data the base class gave the row is kept as the caller's value before the record
  // takes its place.
  colors->data = CXListCtrl::GetItemData(index);
  colors->text.assign(columns, GetSysColor(COLOR_WINDOWTEXT));
  colors->back.assign(columns, GetSysColor(COLOR_WINDOW));
  CXListCtrl::SetItemData(index, reinterpret_cast<DWORD_PTR>(colors));
  return index;
}

BOOL CReportCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  // Ended first, so that an open edit cannot later write its old text over the new one.
  EndEdit(TRUE);
  ResetSortState();
  return CXListCtrl::SetItemText(item, subItem, text);
}

int CReportCtrl::DeleteAllItems() {
  EndEdit(TRUE);
  const int count = GetItemCount();
  // Between the next two calls the rows hold the callers' values instead of records; a repaint in
  // that time would take those values for addresses.
  SetRedraw(FALSE);
  FreeRowColors();
  CXListCtrl::DeleteAllItems();
  SetRedraw(TRUE);
  Invalidate();
  return count;
}

BOOL CReportCtrl::DeleteItem(int item) {
  EndEdit(TRUE);
  if (item < 0 || item >= GetItemCount()) return FALSE;
  RowColors* colors = ColorsOf(item);
  if (colors != nullptr) {
    // Removing a row leaves the others in order, so the sort state is kept here, unlike in
    // InsertItem.
    CXListCtrl::SetItemData(item, colors->data);
    delete colors;
  }
  return CXListCtrl::DeleteItem(item);
}

int CReportCtrl::SetSortable(BOOL sortable) {
  CHeaderCtrl* header = GetHeaderCtrl();
  if ((GetStyle() & LVS_NOCOLUMNHEADER) || !header) return 0;
  // The button style is added even for FALSE: SortItems requires it, while header clicks depend on
  // m_bSortable. After SetSortable(FALSE) the program can still sort, but a click does not.
  header->ModifyStyle(0, HDS_BUTTONS);
  m_bSortable = sortable;
  header->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return 1;
}

int CReportCtrl::SetHeaderText(int column, LPCTSTR text) {
  CHeaderCtrl* header = GetHeaderCtrl();
  if ((GetStyle() & LVS_NOCOLUMNHEADER) || !header) return 0;
  HDITEM item{};
  item.mask = HDI_TEXT;
  // A null text clears the title.
  item.pszText = const_cast<LPTSTR>(text ? text : L"");
  return header->SetItem(column, &item);
}

void CReportCtrl::ApplyRowColors(int row) {
  const int count = GetItemCount();
  // An index outside the rows, such as -1, marks every row. Text colours stay as they are.
  const bool all = row < 0 || row >= count;
  for (int i = all ? 0 : row; i < (all ? count : row + 1); ++i) {
    if (RowColors* colors = ColorsOf(i)) colors->back.assign(colors->back.size(), kMarkedRow);
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- Mouse and keys -----------------------------------------------------------------------------------------

void CReportCtrl::HandleButton(UINT message, UINT flags, CPoint point) {
  const int row = HitTest(point);
  // A changed check box is recognised by comparing the state before and after the default
  // handling, whichever button was used.
  const BOOL before = row >= 0 ? GetCheck(row) : FALSE;
  // A plain click on an editable cell of the row that is already the only one selected edits that cell.
  int editColumn = -1;
  // Judged before the default handling, because that click may itself select the row; the first
  // click on a row is meant to select, the next to edit.
  if (message == WM_LBUTTONDOWN && row >= 0 && !(flags & (MK_SHIFT | MK_CONTROL)) && GetSelectedCount() == 1 &&
      GetItemState(row, LVIS_SELECTED)) {
    LVHITTESTINFO hit{};
    hit.pt = point;
    // A hit on the check box is left out, so ticking a row does not open its first cell.
    if (SubItemHitTest(&hit) == row && (hit.flags & LVHT_ONITEMSTATEICON) == 0 && IsEditable(row, hit.iSubItem)) {
      editColumn = hit.iSubItem;
    }
  }
  EndEdit(TRUE);
  if (message == WM_LBUTTONDOWN) {
    CXListCtrl::OnLButtonDown(flags, point);
  } else if (message == WM_RBUTTONDOWN) {
    CXListCtrl::OnRButtonDown(flags, point);
  } else {
    Default();
  }
  if (m_hWnd && editColumn >= 0 && row < GetItemCount() && GetCheck(row) == before) {
    m_pendingRow = row;
    m_pendingColumn = editColumn;
    // The wait is one double-click time: a second click arrives as a double-click, passes through
    // EndEdit above and cancels the edit.
    SetTimer(kEditTimer, GetDoubleClickTime(), nullptr);
  }
  // The default handling notifies the parent, which may remove rows or the window, so both are
  // checked again before the row is used.
  if (!m_hWnd || row < 0 || row >= GetItemCount() || GetCheck(row) == before) return;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
    // The row whose box changed becomes the only selected one before the parent hears of it, so a
    // parent that reads the selection finds that row.
    SetItemState(i, 0, LVIS_SELECTED);
  }
  SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (CWnd* parent = GetParent()) {
    // Sent, not posted: the parent has handled the change when this returns. It gets the row and
    // the mouse message that caused it.
    parent->SendMessage(WM_REPORT_CHECK_CHANGED, static_cast<WPARAM>(row), static_cast<LPARAM>(message));
  }
}

void CReportCtrl::OnLButtonDown(UINT flags, CPoint point) { HandleButton(WM_LBUTTONDOWN, flags, point); }
void CReportCtrl::OnLButtonDblClk(UINT flags, CPoint point) { HandleButton(WM_LBUTTONDBLCLK, flags, point); }
void CReportCtrl::OnRButtonDown(UINT flags, CPoint point) { HandleButton(WM_RBUTTONDOWN, flags, point); }
void CReportCtrl::OnRButtonDblClk(UINT flags, CPoint point) { HandleButton(WM_RBUTTONDBLCLK, flags, point); }
void CReportCtrl::OnMButtonDown(UINT flags, CPoint point) { HandleButton(WM_MBUTTONDOWN, flags, point); }
void CReportCtrl::OnMButtonDblClk(UINT flags, CPoint point) { HandleButton(WM_MBUTTONDBLCLK, flags, point); }

// The space bar never toggles a check box here: only a click does, and that is what the parent is told of.
void CReportCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  if (ch == VK_SPACE) return;
  Default();
}

// ---- Drawing ------------------------------------------------------------------------------------------------

void CReportCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  switch (draw->nmcd.dwDrawStage) {
    // Each stage has to ask for the next: without this answer no item stage comes, and without the
    // one below no cell stage, where the colours are set.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYSUBITEMDRAW; break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const RowColors* colors = GetRowColors(static_cast<int>(draw->nmcd.dwItemSpec));
      const auto column = static_cast<size_t>(draw->iSubItem);
      // A row without a record or a column beyond its colour list keeps the control's default
      // colours.
      if (colors && column < colors->text.size()) {
        draw->clrText = colors->text[column];
        draw->clrTextBk = colors->back[column];
      }
      break;
    }
    default: break;
  }
}

// ---- Sorting ------------------------------------------------------------------------------------------------

BOOL CReportCtrl::OnColumnClick(NMHDR* header, LRESULT* result) {
  // FALSE lets the notification go on to the parent; TRUE below keeps it here.
  if (!m_bSortable) return FALSE;
  const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  // Repeated clicks on one column go ascending, descending, ascending; another column starts
  // ascending.
  const BOOL ascending = column != m_nSortColumn || !m_bSortAscending;
  // Sorting rewrites every cell, so drawing waits until all rows are in place.
  SetRedraw(FALSE);
  SortItems(column, ascending);
  SetRedraw(TRUE);
  Invalidate();
  *result = 0;
  return TRUE;
}

int CReportCtrl::CompareTexts(const wchar_t* a, const wchar_t* b) {
  if (*a != 0) {
    uint32_t ha = 0, hb = 0;
    // Both texts must read the same way, or the next reading is tried. "9" and "10" become 9 and
    // 16, which still puts 9 first; "1.5" and "10%" are no hexadecimal numbers and compare as 1.5
    // and 10.
    if (ReadHex(a, ha) && ReadHex(b, hb)) return Order(ha, hb);
    double na = 0, nb = 0;
    if (ReadNumber(a, na) && ReadNumber(b, nb)) return Order(na, nb);
  }
  COleDateTime da, db;
  if (ReadDate(a, da) && ReadDate(b, db)) return Order(da, db);
  for (;; ++a, ++b) {
    // A text that is the beginning of the other comes first: "Door" before "Door 2". An empty text
    // therefore comes before any other.
    if (*a == 0 || *b == 0) return *a == 0 ? (*b == 0 ? 0 : -1) : 1;
    if (*a != *b) return Order(UnitOrder(*a), UnitOrder(*b));
  }
}

void CReportCtrl::QuickSort(std::vector<int>& order, const std::vector<CString>& keys, int low, int high,
                            bool ascending) const {
  // Bounded scans: a mixed column (numbers beside texts) need not order consistently.
  while (low < high) {
    // Only the indexes in order are swapped and the keys stay put, so this reference remains valid
    // during the pass. Keys "30", "10", "20" turn order {0, 1, 2} into {1, 0, 2} and then {1, 2,
    // 0}.
    const CString& pivot = keys[static_cast<size_t>(order[static_cast<size_t>((low + high) / 2)])];
    int i = low, j = high;
    auto compare = [&](int position) {
      const int c = CompareTexts(keys[static_cast<size_t>(order[static_cast<size_t>(position)])], pivot);
      return ascending ? c : -c;
    };
    do {
      while (i < high && compare(i) < 0) ++i;
      while (j > low && compare(j) > 0) --j;
      if (i > j) break;
      // Keys equal to the pivot stop both scans and are swapped too, so rows with equal keys may
      // change places.
      if (i != j) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      ++i;
      --j;
    } while (i <= j);
    // The left part is sorted by a call and the right part by the next turn of the loop.
    if (low < j) QuickSort(order, keys, low, j, ascending);
    low = i;
  }
}

BOOL CReportCtrl::SortItems(int column, BOOL ascending) {
  EndEdit(TRUE);
  CHeaderCtrl* header = GetHeaderCtrl();
  // The header must have the button style, which SetSortable adds.
  if ((GetStyle() & LVS_NOCOLUMNHEADER) || !header || !(header->GetStyle() & HDS_BUTTONS)) return FALSE;
  if (column < 0 || column >= header->GetItemCount()) return FALSE;
  // Remembered even with fewer than two rows, and the parent is told in that case as well.
  m_nSortColumn = column;
  m_bSortAscending = ascending;

  const int count = GetItemCount();
  if (count >= 2) {
    const int columns = header->GetItemCount();
    std::vector<CString> keys(static_cast<size_t>(count));
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // The keys are read once, so the comparisons do not have to ask the control for texts.
      keys[static_cast<size_t>(i)] = GetItemText(i, column);
      order[static_cast<size_t>(i)] = i;
    }
    QuickSort(order, keys, 0, count - 1, ascending != FALSE);

    struct Snapshot {
      UINT state = 0;
      DWORD_PTR data = 0;
      std::vector<int> images;
      std::vector<CString> texts;
    };
    // All rows are copied in their new order before any is written; writing row 0 straight away
    // would destroy a row still to be read.
    std::vector<Snapshot> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const int from = order[static_cast<size_t>(i)];
      Snapshot& row = rows[static_cast<size_t>(i)];
      row.state = GetItemState(from, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
      // This is the record's address, so colours, editable columns and the caller's value travel
      // with the row, as selection, focus and check box do through the state.
      row.data = CXListCtrl::GetItemData(from);
      for (int c = 0; c < columns; ++c) {
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = from;
        item.iSubItem = c;
        row.images.push_back(GetItem(&item) ? item.iImage : -1);
        row.texts.push_back(GetItemText(from, c));
      }
    }
    for (int i = 0; i < count; ++i) {
      const Snapshot& row = rows[static_cast<size_t>(i)];
      SetItemState(i, row.state, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK);
      CXListCtrl::SetItemData(i, row.data);
      for (int c = 0; c < columns; ++c) {
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        item.iSubItem = c;
        item.iImage = row.images[static_cast<size_t>(c)];
        SetItem(&item);
        // The class's own SetItemText would reset the sort column and direction set above, and the
        // next click could not reverse the order.
        CXListCtrl::SetItemText(i, c, row.texts[static_cast<size_t>(c)]);
      }
    }
  }
  if (CWnd* parent = GetParent()) {
    // The rows are already in their new places when the parent gets the column and the direction,
    // 1 for ascending.
    parent->SendMessage(WM_REPORT_SORTED, static_cast<WPARAM>(column), ascending ? 1 : 0);
  }
  return TRUE;
}
