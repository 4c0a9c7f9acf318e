// CListCtrlCl: an owner-drawn report list with a fixed row height, the gradient header CHeaderCtrlCl, a font of
// its own for the rows, background colours for chosen cells and, with LVS_EX_CHECKBOXES, each row's check box (the
// alarm list, the alarm video window, the attendance rule page, the user log page). Columns are added only
// through AddColumnFormat, so the header's texts and alignments stay in step with them. UI thread only.
#pragma once

#include <vector>

#include "BaseClass/controls/HeaderCtrlCl.h"
#include "platform/ui/listctrl.h"

// A cell background rule: -1 as row or column matches every row or column.
struct stColor {
  int nRow;
  int nCol;
  COLORREF rgb;
};

class CListCtrlCl : public CListCtrl {
  DECLARE_DYNAMIC(CListCtrlCl)

 public:
  CListCtrlCl() = default;
  ~CListCtrlCl() override;

  // The new column's index, or -1.
  int AddColumnFormat(int column, LPCTSTR heading, int width);
  // Rows 26 pixels high from now on.
  void SetRowHeight();
  void ClearColors();
  virtual BOOL DeleteAllItems();
  // The colour of the first rule matching the cell, or -1 (no rule).
  LONG RuleColor(int row, int column) const;

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

  CHeaderCtrlCl m_Header;
  int m_nRowHeight = 0;                // 0: the system's height
  std::vector<stColor*> m_ptrListCol;  // owned, in the order added; pages append to it
  int m_fontHeight = 14;
  int m_fontWith = 0;
  COLORREF m_color = RGB(0, 0, 0);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PreSubclassWindow() override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()

 private:
  void SubclassHeader();
  void DrawCheckBox(CDC& dc, int row);
};
