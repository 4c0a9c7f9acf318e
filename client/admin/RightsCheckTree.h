// CRightsCheckTree: the role editor's rights tree with check boxes. Items can be locked: a locked item keeps
// the check state it was locked with whatever is clicked (also when a click on its module would carry a new
// state down to it) and is drawn in the grey of disabled text. The editor locks the rights the logged-in user
// does not hold, so a user who is not the administrator grants only rights they hold. Window thread only.
#pragma once

#include <map>

#include "client/CheckBoxTree.h"

class CRightsCheckTree : public CCheckBoxTree {
 public:
  // Locks the item in its current check state.
  void Lock(HTREEITEM item);
  bool IsLocked(HTREEITEM item) const { return m_locked.count(item) != 0; }
  // A click on the item's check box: nothing for a locked item, else the toggle with its carrying rules and
  // every locked item put back.
  void ClickCheck(HTREEITEM item);

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  std::map<HTREEITEM, BOOL> m_locked;
};
