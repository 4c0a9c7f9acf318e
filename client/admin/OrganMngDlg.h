// COrganMngDlg: the device group (organisation) page, a sub-page of the users tab and of the device tab (each
// its own instance). On the left the tree of the project's organisations, on the right the clicked
// organisation's name, description and devices; buttons add, modify and delete a group (COrganAddDlg,
// DeleteOrgan) and allocate devices to it (COrganAllocateDeviceDlg). Every change is written to the database
// before the cache and is followed by a rebuild of the device panel's tree.
//
// The tree is rebuilt from the cache each time the page is shown; the page then finds its selection again by
// organisation id, or clears it and disables modify, delete and allocate. Tree items carry organisation ids,
// never cache records. Window thread only.
#pragma once

#include <cstdint>

#include "BaseClass/TBaseDialog.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/treectrl.h"

class COrganMngDlg : public TBaseDialog {
  DECLARE_DYNAMIC(COrganMngDlg)

 public:
  COrganMngDlg(CWnd* parent, const wchar_t* lang);

  BOOL OnInitDialog() override;
  int LoadText() override;
  int InitLayout() override;
  void OnSize(UINT type, int cx, int cy) override;

  afx_msg void OnBnClickedAddGroup();
  afx_msg void OnBnClickedModifyGroup();
  afx_msg void OnBnClickedDeleteGroup();
  afx_msg void OnBnClickedAllocateDevices();
  afx_msg void OnNMClickOrganTree(NMHDR* header, LRESULT* result);
  afx_msg void OnShowWindow(BOOL show, UINT status);

  // Makes the item the selected one as a click on it does (null: a click on empty tree space).
  void SelectItem(HTREEITEM item);
  // The item of an organisation, or null.
  HTREEITEM FindOrganItem(HTREEITEM parent, int64_t organId);
  void AddChildOrgans(HTREEITEM parent, int64_t organId);
  void ExpandAll(HTREEITEM item);

  CTreeCtrl m_tree;
  CListCtrl m_list;
  CPngButton m_btnAdd;
  CPngButton m_btnModify;
  CPngButton m_btnDelete;
  CPngButton m_btnAllocate;
  CImageList m_images;
  HTREEITEM m_hSelected = nullptr;
  int64_t m_nOrganId = -1;  // the selected organisation, -1 for none
  CString m_strName;
  CString m_strRemark;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  // The name and description labels as wide as their texts, their fields and the allocate button after them.
  void PlaceFields();
  enum class DeviceOrder { ByName, ById };
  void FillDevices(DeviceOrder order);
  void SetGroupButtons(BOOL modify, BOOL remove, BOOL allocate);
  void RefreshDeviceTree();
  void Message(const char* key, const wchar_t* text);
};
