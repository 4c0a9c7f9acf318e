/*
 * Sends clicks on a check box through ClickCheck, which lets the base class toggle and then
 * restores the states remembered in m_locked, the same map that decides which items are greyed.
 */
#include "client/admin/RightsCheckTree.h"

BEGIN_MESSAGE_MAP(CRightsCheckTree, CCheckBoxTree)
ON_WM_LBUTTONDOWN()
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CRightsCheckTree::Lock(HTREEITEM item) { m_locked[item] = GetCheck(item); }

void CRightsCheckTree::ClickCheck(HTREEITEM item) {
  if (item == nullptr || IsLocked(item)) return;
  ToggleCheck(item);
  // Comes after the toggle, which may have changed locked items along with the clicked one.
  for (const auto& [locked, check] : m_locked) SetCheck(locked, check);
}

void CRightsCheckTree::OnLButtonDown(UINT flags, CPoint point) {
  UINT hit = 0;
  const HTREEITEM item = HitTest(point, &hit);
  if (item == nullptr || (hit & TVHT_ONITEMSTATEICON) == 0) {
    CCheckBoxTree::OnLButtonDown(flags, point);
    return;
  }
  SelectItem(item);
  SetFocus();
  ClickCheck(item);
}

void CRightsCheckTree::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
  *result = CDRF_DODEFAULT;
  // Windows reports single items only if this stage asks for them.
  if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
  } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
             IsLocked(reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec))) {
    draw->clrText = GetSysColor(COLOR_GRAYTEXT);
  }
}
