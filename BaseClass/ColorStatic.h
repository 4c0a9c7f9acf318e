// CColorStatic: a static text in a colour of its own, on a transparent background by default (the parent shows
// through), or on a solid background of its own.
#pragma once

#include "platform/ui/static.h"

class CColorStatic : public CStatic {
  DECLARE_DYNAMIC(CColorStatic)

 public:
  CColorStatic();
  ~CColorStatic() override;

  void SetTextColor(COLORREF color);
  void SetBackColor(COLORREF color);
  void SetTransparent(bool transparent);

  bool m_bTransparent = true;
  COLORREF m_crBack;
  COLORREF m_crText;

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void EraseUnderneath();
  CBrush m_brBack;
};
