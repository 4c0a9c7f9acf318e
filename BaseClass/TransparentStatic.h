// CTransparentStatic: a static text that paints only its text, so the parent's background shows around it.
#pragma once

#include "platform/ui/static.h"

class CTransparentStatic : public CStatic {
  DECLARE_DYNAMIC(CTransparentStatic)

 public:
  // Leaves the device context's text colour as it is.
  static constexpr COLORREF kKeepTextColor = static_cast<COLORREF>(-2);

  CTransparentStatic();
  ~CTransparentStatic() override;

  // The text-drawing flags for a static control's style.
  static UINT TextFormatForStyle(DWORD style);

  COLORREF m_crText = kKeepTextColor;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
