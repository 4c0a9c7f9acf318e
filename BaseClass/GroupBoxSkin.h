// CGroupBoxSkin: a group box with a rounded white frame and its caption on a background of its own.
#pragma once

#include "platform/ui/button.h"

class CGroupBoxSkin : public CButton {
  DECLARE_DYNAMIC(CGroupBoxSkin)

 public:
  CGroupBoxSkin();
  ~CGroupBoxSkin() override;

  // Kept for the pages that pass their dialog font; the caption keeps its own.
  virtual CGroupBoxSkin& SetCaptionFont(CFont* font);

  const CString& GetCaption() const { return m_strCaption; }

  CString m_strCaption;
  COLORREF m_crBorder = RGB(255, 255, 255);
  COLORREF m_crCaptionBack = RGB(0, 34, 93);
  COLORREF m_crCaptionText = RGB(255, 255, 255);

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void MakeOwnFont();
  CFont m_font;
};
