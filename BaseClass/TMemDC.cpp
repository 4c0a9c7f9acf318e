/*
 * Redirects drawing into a bitmap sized to the area, which the destructor copies to the target
 * when copy-back is set, so the target must outlive the object; a printing target is drawn on
 * directly through its borrowed handles.
 */
#include "BaseClass/TMemDC.h"

TMemDC::TMemDC(CDC* target, const RECT* area, bool copyBack) : m_pTarget(target), m_bCopyBack(copyBack) {
  if (target == nullptr) return;
  if (area != nullptr) {
    m_rcArea = *area;
  } else {
    target->GetClipBox(&m_rcArea);
  }
  m_bMemDC = !target->IsPrinting();
  if (m_bMemDC) {
    CreateCompatibleDC(target);
    CRect device = m_rcArea;
    target->LPtoDP(&device);
    m_bitmap.CreateCompatibleBitmap(target, device.Width(), device.Height());
    m_pOldBitmap = SelectObject(&m_bitmap);
    SetMapMode(target->GetMapMode());
    SetWindowExt(target->GetWindowExt());
    SetViewportExt(target->GetViewportExt());
    // The window origin is the area's corner, so the target point (left, top) lands on bitmap
    // pixel (0, 0).
    SetWindowOrg(m_rcArea.left, m_rcArea.top);
  } else {
    // Printing: work on the target's own handles; the destructor lets go of them without closing them.
    m_hDC = target->m_hDC;
    m_hAttribDC = target->m_hAttribDC;
  }
  FillSolidRect(&m_rcArea, target->GetBkColor());
}

TMemDC::~TMemDC() {
  if (m_pTarget == nullptr) return;
  if (m_bMemDC) {
    if (m_bCopyBack) {
      m_pTarget->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), this, m_rcArea.left,
                        m_rcArea.top, SRCCOPY);
    }
    // Deselects m_bitmap before it is destroyed, as GDI won't delete a selected bitmap.
    SelectObject(m_pOldBitmap);
  } else {
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
  }
}
