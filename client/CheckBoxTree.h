// CCheckBoxTree: a tree control with a check box on every item, for the role dialogs: the organisation tree with
// its devices (checked where the role filter's role holds them) and trees of rights the owners fill themselves.
// A click on a check box carries the new state down to every item below and up to the ancestors: checking
// checks every ancestor, unchecking unchecks each ancestor that has nothing checked below it any more.
//
// Item data point into the data cache's records (valid until it reloads). UI thread only.
#pragma once

#include <cstdint>
#include <list>

#include "platform/ui/imagelist.h"
#include "platform/ui/treectrl.h"
#include "platform/win/cstring.h"

class CCheckBoxTree : public CTreeCtrl {
 public:
  static constexpr int kOrganImage = 4;

  CCheckBoxTree();
  ~CCheckBoxTree() override;

  // Creates the window (child of the dialog, empty rectangle) and InitTree; 0 when it cannot be made.
  int CreateTree(UINT id, CWnd* parent);
  virtual bool IsOrganChecked(int64_t organId);
  virtual bool IsDeviceChecked(const CString& deviceId);
  virtual int InitTree();

  // Adds the organisations below a parent with their devices; organisations with nothing below are left out.
  // Returns the device count.
  int AddOrganItems(HTREEITEM parent, int64_t parentOrganId);
  int AddOrganDevices(HTREEITEM parent, int64_t organId);
  void ExpandAll(HTREEITEM item);
  // Appends the ids of checked organisations and the id texts of checked devices below the start item.
  void GetCheckedItems(HTREEITEM start, std::list<int64_t>& organs, std::list<CString>& devices);

  // The check-box click on an item: toggles it and carries the state down and up.
  void ToggleCheck(HTREEITEM item);
  void CheckSubtree(HTREEITEM item, BOOL check);
  void UncheckAncestors(HTREEITEM item);
  bool HasCheckedBelow(HTREEITEM item);

  int m_nRoleFilter = 0;  // -1 checks everything
  // -1 lists every organisation and device; otherwise only the devices this role holds (and the organisations
  // above them): what a user who is not the administrator may give away.
  int64_t m_nOfferRole = -1;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  bool IsOrganItem(HTREEITEM item);
  CImageList m_images;
};
