// The list kit: CXListCtrl, a report list that keeps for every row an array of cell records (one per column)
// in the row's item data, and CXHeaderCtrl, the header it puts on its list. The row's own data word lives in
// the first cell record: SetItemData/GetItemData of the kit read and write it there, never the item data.
//
// Rows must be added through CXListCtrl::InsertItem, which allocates the cell array; DeleteItem,
// DeleteAllItems and the window's destruction free them.
#pragma once

#include <vector>

#include "platform/ui/header.h"
#include "platform/ui/listctrl.h"

// One cell of a row. Only the first cell's data word is used: it is the row's user data.
struct XLISTCTRLDATA {
  DWORD_PTR dwItemData = 0;
};

// The header the kit puts on its lists: the list view's own header, reached through this object.
class CXHeaderCtrl : public CHeaderCtrl {
  DECLARE_DYNAMIC(CXHeaderCtrl)

 public:
  CXHeaderCtrl() = default;
};

class CXListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CXListCtrl)

 public:
  CXListCtrl() = default;
  ~CXListCtrl() override;

  // -1 when the list refused the row (nothing is allocated then).
  int InsertItem(int item, LPCTSTR text);
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  // The row's cell array, null for a row the kit did not add.
  XLISTCTRLDATA* GetCellData(int item) const;
  int GetColumns() const;

  CXHeaderCtrl m_HeaderCtrl;

 protected:
  void PreSubclassWindow() override;
  // Puts m_HeaderCtrl on the list's header window, once.
  void SubclassHeaderControl();
  // Frees every row's cell array and clears the rows' item data.
  void FreeAllCellData();

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  bool m_bHeaderIsSubclassed = false;
};
