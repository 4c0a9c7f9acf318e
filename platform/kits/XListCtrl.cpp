/*
 * Gives each row inserted here a heap array of cell records whose address sits in the list's item
 * data, so the row's user value moves into the first record. InsertItem allocates the array;
 * DeleteItem and FreeAllCellData free it. Calls qualified with CListCtrl:: reach the raw pointer,
 * while the kit's own SetItemData and GetItemData go through GetCellData.
 */
#include "platform/kits/XListCtrl.h"

namespace {

using CellArray = std::vector<XLISTCTRLDATA>;

CellArray* CellsOf(DWORD_PTR data) { return reinterpret_cast<CellArray*>(data); }

}  // namespace

IMPLEMENT_DYNAMIC(CXHeaderCtrl, CHeaderCtrl)
IMPLEMENT_DYNAMIC(CXListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CXListCtrl, CListCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CXListCtrl::~CXListCtrl() {
  if (m_hWnd) FreeAllCellData();
}

void CXListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  SubclassHeaderControl();
}

int CXListCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CListCtrl::OnCreate(cs) == -1) return -1;
  SubclassHeaderControl();
  return 0;
}

// Tried from both PreSubclassWindow and OnCreate: as long as there is no header window the flag
// stays false, and the later call tries again.
void CXListCtrl::SubclassHeaderControl() {
  if (m_bHeaderIsSubclassed) return;
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (header && m_HeaderCtrl.SubclassWindow(header)) m_bHeaderIsSubclassed = true;
}

int CXListCtrl::GetColumns() const {
  CHeaderCtrl* header = GetHeaderCtrl();
  return header ? header->GetItemCount() : 0;
}

int CXListCtrl::InsertItem(int item, LPCTSTR text) {
  // At least one record, so the user value has a place even before columns exist: 0 columns give 1
  // record, 4 give 4. Columns added later do not enlarge the array.
  auto* cells = new CellArray(static_cast<size_t>(std::max(GetColumns(), 1)));
  const int index = CListCtrl::InsertItem(LVIF_TEXT | LVIF_PARAM, item, text, 0, 0, 0, reinterpret_cast<LPARAM>(cells));
  if (index < 0) delete cells;
  return index;
}

// The list itself refuses an item it does not have (FALSE, or 0 for its data), so neither asks for the count first.
BOOL CXListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  if (item < 0) return FALSE;
  return CListCtrl::SetItemText(item, subItem, text);
}

XLISTCTRLDATA* CXListCtrl::GetCellData(int item) const {
  if (item < 0) return nullptr;
  CellArray* cells = CellsOf(CListCtrl::GetItemData(item));
  return cells && !cells->empty() ? cells->data() : nullptr;
}

BOOL CXListCtrl::SetItemData(int item, DWORD_PTR data) {
  XLISTCTRLDATA* cells = GetCellData(item);
  if (!cells) return FALSE;
  cells[0].dwItemData = data;
  return TRUE;
}

DWORD_PTR CXListCtrl::GetItemData(int item) const {
  const XLISTCTRLDATA* cells = GetCellData(item);
  return cells ? cells[0].dwItemData : 0;
}

BOOL CXListCtrl::DeleteItem(int item) {
  if (item < 0 || item >= GetItemCount()) return FALSE;
  delete CellsOf(CListCtrl::GetItemData(item));
  // Cleared before the base call, so a lookup during the deletion finds null instead of the freed
  // array.
  CListCtrl::SetItemData(item, 0);
  return CListCtrl::DeleteItem(item);
}

// Zeroing the item data makes a repeated pass harmless: OnDestroy and the destructor may both come
// here, and deleting null does nothing.
void CXListCtrl::FreeAllCellData() {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    delete CellsOf(CListCtrl::GetItemData(i));
    CListCtrl::SetItemData(i, 0);
  }
}

BOOL CXListCtrl::DeleteAllItems() {
  FreeAllCellData();
  return CListCtrl::DeleteAllItems();
}

void CXListCtrl::OnDestroy() {
  FreeAllCellData();
  CListCtrl::OnDestroy();
}

// The kit's cells have no editors of their own, so both buttons do what the list does.
void CXListCtrl::OnLButtonDown(UINT, CPoint) { Default(); }
void CXListCtrl::OnRButtonDown(UINT, CPoint) { Default(); }
