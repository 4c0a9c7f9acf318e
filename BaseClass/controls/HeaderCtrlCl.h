// CHeaderCtrlCl: the header of CListCtrlCl, painted as a vertical colour gradient (the start colour lowered by
// a step per pixel line) with texts of its own in its own font and colour. The list keeps its texts and
// alignments in step with its columns. The pages set the colour fields directly (230,230,230 with step 0 for a
// flat header). UI thread only.
#pragma once

#include <vector>

#include "platform/ui/header.h"

class CHeaderCtrlCl : public CHeaderCtrl {
  DECLARE_DYNAMIC(CHeaderCtrlCl)

 public:
  CHeaderCtrlCl() = default;

  // The width a section needs to paint the whole text in the header's font, with its inset.
  int TitleWidth(const CString& text);

  std::vector<CString> m_HChar;  // one text per column, painted in place of the items' own
  CString m_Format;              // one character per column: '0' left, '2' right, any other centred
  int m_R = 171, m_G = 199, m_B = 235;
  int m_Gradient = 8;     // subtracted from each component per pixel line
  float m_Height = 1.0f;  // the header's height factor
  int m_fontHeight = 15;
  int m_fontWith = 0;
  COLORREF m_color = RGB(0, 0, 0);

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void FillGradient(CDC& dc, int left, int right, int top, int bottom) const;
};
