// TMemDC: an off-screen device context for flicker-free painting. Drawing uses the target's logical
// coordinates; with copy-back set the area is copied onto the target when the object goes. On a printing
// target it draws straight onto the target.
#pragma once

#include "platform/ui/gdi.h"

class TMemDC : public CDC {
 public:
  // area: the painted area in the target's logical coordinates; null means the target's clipping box.
  explicit TMemDC(CDC* target, const RECT* area = nullptr, bool copyBack = true);
  ~TMemDC() override;
  TMemDC(const TMemDC&) = delete;
  TMemDC& operator=(const TMemDC&) = delete;

  BOOL IsPrinting() const override { return !m_bMemDC && m_pTarget != nullptr; }
  const CRect& Area() const { return m_rcArea; }

  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
  CDC* m_pTarget = nullptr;
  CRect m_rcArea;
  bool m_bMemDC = false;

 private:
  bool m_bCopyBack = true;
};
