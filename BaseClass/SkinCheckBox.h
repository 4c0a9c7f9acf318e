// CSkinCheckBox: a check box drawn from a bitmap strip of four images (unchecked, -, checked, -) with its caption
// in a colour of its own, over its parent's background. Every release of the left button toggles it.
#pragma once

#include "platform/ui/button.h"

// The built-in strip (64 x 16) used when the skin's file cannot be read.
constexpr UINT IDB_SKIN_CHECKBOX = 198;

class CSkinCheckBox : public CButton {
  DECLARE_DYNAMIC(CSkinCheckBox)

 public:
  CSkinCheckBox();
  ~CSkinCheckBox() override;

  virtual void Toggle();
  // Only the first call has an effect; a file that does not load gives the built-in strip.
  virtual void LoadBitmap(const wchar_t* path);
  void SetCheck(int state);
  int GetCheck() const { return m_nChecked; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  COLORREF m_crText = RGB(255, 255, 255);

 protected:
  void PreSubclassWindow() override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CBitmap m_bitmap;
  bool m_bLoaded = false;
  int m_nChecked = -2;  // -2 until the window is subclassed
};
