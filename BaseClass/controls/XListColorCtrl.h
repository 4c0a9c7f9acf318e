// CXListColorCtrl: the week grid of the recording plan page, an owner-drawn list with one row a day, a label
// column 0 and one column a time slot. Each row's item data points to the row's kind buffer (owned by the
// page): one character per time column, '0' empty or '1'..'5', and a terminating zero; the control changes the
// characters in place. A click toggles one cell (a row takes no new run past 8), a left drag paints a rectangle
// of cells with the paint kind, a right drag clears one; the owner hears of drags through WM_POST_TEXT (both
// parameters 0). The page sets the public fields directly. UI thread only.
#pragma once

#include "platform/ui/listctrl.h"

class CXListColorCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CXListColorCtrl)

 public:
  static constexpr int kMaxRuns = 8;

  CXListColorCtrl() = default;

  static COLORREF KindColor(char kind, COLORREF background);
  // The painted runs of a row's buffer: a run starts at a painted cell after an empty one, at the first cell,
  // or where the kind changes.
  static int CountRuns(const char* cells, int count);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

  int m_bCustomDraw = 1;
  int m_nRowCount = 0;
  int m_nColCount = 0;   // with the label column
  int m_nRowHeight = 0;  // 0: the system's height
  char m_chPaintKind = '1';
  CWnd* m_pNotifyWnd = nullptr;
  int m_nCurRow = -1;
  int m_nCurCol = -1;

  // Drag state.
  int m_bLeftDrag = 0;
  int m_bRightDrag = 0;
  int m_nStartRow = -1;
  int m_nStartCol = -1;
  CPoint m_ptStart;
  CPoint m_ptLast;
  int m_bTracking = 0;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PreSubclassWindow() override;
  afx_msg void OnClick(NMHDR* header, LRESULT* result);
  afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
  afx_msg void OnKeyDownNotice(NMHDR* header, LRESULT* result);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  DECLARE_MESSAGE_MAP()

 private:
  char* Cells(int row) const;
  // The characters of a row buffer, at most one per time column.
  int CellCount(const char* cells) const;
  void CellAt(CPoint point, int& row, int& column);
  void RepaintCell(int row, int column);
  void PostChange();
  void Press(bool right, CPoint point);
  void Release(bool right, CPoint point);

  bool m_bMovedSincePress = false;
  bool m_bPressInCell = false;
};
