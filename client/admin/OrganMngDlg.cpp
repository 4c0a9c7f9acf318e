/*
 * Shows the groups as a tree, keeps one of them selected and runs the button actions on it.
 * InitLayout builds the tree from the cache; a click passes through OnNMClickOrganTree to
 * SelectItem, which records the selection, fills the fields and the device list and sets the
 * buttons. The selection is held twice: m_hSelected is valid only until the tree is rebuilt, while
 * m_nOrganId outlives the rebuild and is used to find the item again. Each button handler checks
 * the user's right first, and a successful change is patched into the existing tree, so the other
 * item handles stay valid.
 */
#include "client/admin/OrganMngDlg.h"

#include <algorithm>
#include <vector>

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/admin/AdminPageStyle.h"
#include "client/admin/OrganAddDlg.h"
#include "client/admin/OrganAllocateDeviceDlg.h"
#include "client/RightsCatalogue.h"
#include "client/AppServices.h"
#include "client/devices/DeviceRegistry.h"
#include "resources/resource.h"

namespace {

// Index into m_images, used for both the normal and the selected picture, so an item looks the
// same in both states.
constexpr int kOrganImage = 4;

}  // namespace

IMPLEMENT_DYNAMIC(COrganMngDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(COrganMngDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BTN_ADD_MNGGRP, OnBnClickedAddGroup)
ON_BN_CLICKED(IDC_BTN_MODIFY_MNGGRP, OnBnClickedModifyGroup)
ON_BN_CLICKED(IDC_BTN_DEL_MNGGRP, OnBnClickedDeleteGroup)
ON_BN_CLICKED(IDC_BTN_ORGAN_AUTHDEV, OnBnClickedAllocateDevices)
ON_NOTIFY(NM_CLICK, IDC_TREE_ORGAN, OnNMClickOrganTree)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

COrganMngDlg::COrganMngDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ORGANMNG_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

void COrganMngDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TREE_ORGAN, m_tree);
  DDX_Control(dx, IDC_LIST_ORGANDEVICE, m_list);
  DDX_Control(dx, IDC_BTN_ADD_MNGGRP, m_btnAdd);
  DDX_Control(dx, IDC_BTN_MODIFY_MNGGRP, m_btnModify);
  DDX_Control(dx, IDC_BTN_DEL_MNGGRP, m_btnDelete);
  DDX_Control(dx, IDC_BTN_ORGAN_AUTHDEV, m_btnAllocate);
  DDX_Text(dx, IDC_EDIT_ORGANNAME, m_strName);
  DDX_Text(dx, IDC_EDIT_ORGANDESC, m_strRemark);
}

BOOL COrganMngDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  LoadAdminButtons({&m_btnAdd, &m_btnModify, &m_btnDelete, &m_btnAllocate});
  // The two fields only display the group; its texts are changed through COrganAddDlg.
  GetDlgItem(IDC_EDIT_ORGANNAME)->EnableWindow(FALSE);
  GetDlgItem(IDC_EDIT_ORGANDESC)->EnableWindow(FALSE);
  // The strip is cut into pictures 16 pixels wide, and magenta marks their transparent parts.
  m_images.Create(IDB_TREE_IMAGES, 16, 0, RGB(255, 0, 255));
  m_tree.SetItemHeight(20);
  // The tree control does not own its image list, so the list is a member and lives as long as the
  // page.
  m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  m_tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  // Nothing is selected yet. The add button stays enabled because it can fall back on the first
  // top-level group.
  SetGroupButtons(FALSE, FALSE, FALSE);
  LoadText();
  return TRUE;
}

int COrganMngDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(
      m_list, *this,
      {{"STR_DEVICEID", L"设备ID", 100}, {"STR_DEVICEIP", L"设备IP", 200}, {"STR_DEVICENAME", L"设备名称", 300}},
      LVCFMT_LEFT);
  SetItemText(IDC_BTN_ADD_MNGGRP, "IDC_BTN_ADD_MNGGRP", L"添加组");
  SetItemText(IDC_BTN_MODIFY_MNGGRP, "IDC_BTN_MODIFY_MNGGRP", L"修改组");
  SetItemText(IDC_BTN_DEL_MNGGRP, "IDC_BTN_DEL_MNGGRP", L"删除组");
  SetItemText(IDC_BTN_ORGAN_AUTHDEV, "IDC_BTN_ORGAN_AUTHDEV", L"分配设备");
  SetItemText(IDC_STATIC_ORGANLIST, "IDC_STATIC_ORGANLIST", L"设备分组");
  SetItemText(IDC_STATIC_ORGANDESC, "IDC_STATIC_ORGANDESC", L"分组描述");
  SetItemText(IDC_STATIC_ORGANDEVICES, "IDC_STATIC_ORGANDEVICES", L"分组设备列表");
  SetItemText(IDC_ORGSTATIC_NAME, "IDC_ORGSTATIC_NAME", L"分组名称");
  StyleAdminButtons(*this, {&m_btnAdd, &m_btnModify, &m_btnDelete, &m_btnAllocate});
  // Has to follow the texts above, since the labels are widened to fit what they now show.
  PlaceFields();
  return 0;
}

void COrganMngDlg::PlaceFields() {
  static const int kLabels[] = {IDC_ORGSTATIC_NAME, IDC_STATIC_ORGANDESC, 0};
  WidenToText(this, kLabels);
  if (GetDlgItem(IDC_ORGSTATIC_NAME) == nullptr || GetDlgItem(IDC_STATIC_ORGANDESC) == nullptr) return;
  const CRect nameRect = ChildRectOf(this, IDC_ORGSTATIC_NAME);
  const CRect descRect = ChildRectOf(this, IDC_STATIC_ORGANDESC);
  // Both fields start 6 pixels after the wider label. With labels ending at 90 and 120 this is
  // 126: a field at 100 moves right by 26, while one already at 140 stays. Nothing is moved to the
  // left.
  const int fieldX = std::max(nameRect.right, descRect.right) + 6;
  int right = 0;
  for (const int id : {IDC_EDIT_ORGANNAME, IDC_EDIT_ORGANDESC}) {
    CWnd* field = GetDlgItem(id);
    if (field == nullptr) continue;
    CRect rect = ChildRectOf(this, id);
    if (rect.left < fieldX) rect.OffsetRect(fieldX - rect.left, 0);
    field->MoveWindow(rect);
    right = rect.right;
  }
  if (m_btnAllocate.GetSafeHwnd() == nullptr) return;
  CRect button = ChildRectOf(this, IDC_BTN_ORGAN_AUTHDEV);
  // Here right is the edge of the last field placed. If that is 326, the button must start at 336
  // or later, so one at 330 moves by 6.
  if (button.left < right + 10) button.OffsetRect(right + 10 - button.left, 0);
  m_btnAllocate.MoveWindow(button);
}

int COrganMngDlg::InitLayout() {
  TBaseDialog::InitLayout();
  m_tree.DeleteAllItems();
  // Deleting the items made the old handle invalid; the selection is looked up again below by its
  // id.
  m_hSelected = nullptr;
  // Parent id 0 stands for the top level, so this call adds the top-level groups and, by
  // recursion, all groups below them.
  AddChildOrgans(TVI_ROOT, 0);
  m_tree.Expand(TVI_ROOT, TVE_EXPAND);
  // There can be several top-level groups, and each one's subtree is opened.
  for (HTREEITEM item = m_tree.GetRootItem(); item != nullptr; item = m_tree.GetNextSiblingItem(item)) ExpandAll(item);
  if (m_nOrganId < 0) return 0;
  m_hSelected = FindOrganItem(TVI_ROOT, m_nOrganId);
  if (m_hSelected != nullptr) {
    // This is the control's own SelectItem and only moves the highlight. The fields, device list
    // and buttons keep what the last click gave them.
    m_tree.SelectItem(m_hSelected);
    return 0;
  }
  // The organisation went away meanwhile (deleted on the page's other instance).
  m_nOrganId = -1;
  m_strName.Empty();
  m_strRemark.Empty();
  m_list.DeleteAllItems();
  SetGroupButtons(FALSE, FALSE, FALSE);
  UpdateData(FALSE);
  return 0;
}

void COrganMngDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // WM_SIZE can arrive while the window is being created, before its child controls exist.
  if (GetDlgItem(IDC_STATIC_ORGANLIST) == nullptr) return;
  m_btnAdd.MoveWindow(2, cy - 32, 82, 26);
  m_btnModify.MoveWindow(87, cy - 32, 82, 26);
  m_btnDelete.MoveWindow(172, cy - 32, 82, 26);
  // With a client area of 800 by 600 the list is 540 by 450 and ends at 795, 565. The tree also
  // ends at 565, 3 pixels above the buttons at 568. The max calls keep a very small window from
  // giving negative sizes.
  m_list.MoveWindow(255, 115, std::max(cx - 260, 0), std::max(cy - 150, 0));
  m_tree.MoveWindow(2, 40, 248, std::max(cy - 75, 0));
  Invalidate();
}

void COrganMngDlg::OnShowWindow(BOOL show, UINT status) {
  if (show) Invalidate();
  TBaseDialog::OnShowWindow(show, status);
}

// Adds the groups below organId in the order the cache lists them, each followed by its own
// subgroups. A failed lookup just ends that branch. The parent links must not form a loop, or the
// recursion would not end.
void COrganMngDlg::AddChildOrgans(HTREEITEM parent, int64_t organId) {
  CDataCache::OrganList organs;
  if (g_pDataCache == nullptr || !g_pDataCache->getChildOrgans(organId, organs)) return;
  for (const _ORGAN_INFO* organ : organs) {
    const HTREEITEM item =
        m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, organ->name, kOrganImage,
                          kOrganImage, 0, 0, static_cast<LPARAM>(organ->id), parent, TVI_LAST);
    AddChildOrgans(item, organ->id);
  }
}

// Searches depth first: an item is compared before its children, and the parent passed in is not
// compared itself.
HTREEITEM COrganMngDlg::FindOrganItem(HTREEITEM parent, int64_t organId) {
  for (HTREEITEM item = parent == TVI_ROOT ? m_tree.GetRootItem() : m_tree.GetChildItem(parent); item != nullptr;
       item = m_tree.GetNextSiblingItem(item)) {
    if (static_cast<int64_t>(m_tree.GetItemData(item)) == organId) return item;
    if (HTREEITEM found = FindOrganItem(item, organId)) return found;
  }
  return nullptr;
}

void COrganMngDlg::ExpandAll(HTREEITEM item) {
  if (item == nullptr) return;
  m_tree.Expand(item, TVE_EXPAND);
  for (HTREEITEM child = m_tree.GetChildItem(item); child != nullptr; child = m_tree.GetNextSiblingItem(child)) {
    ExpandAll(child);
  }
}

void COrganMngDlg::SetGroupButtons(BOOL modify, BOOL remove, BOOL allocate) {
  m_btnModify.EnableWindow(modify);
  m_btnDelete.EnableWindow(remove);
  m_btnAllocate.EnableWindow(allocate);
}

// The rows' first column is the running number, not the device's id.
void COrganMngDlg::FillDevices(DeviceOrder order) {
  m_list.DeleteAllItems();
  CDataCache::DeviceList listed;
  if (g_pDataCache == nullptr || m_nOrganId < 0) return;
  g_pDataCache->getDevicesByOrgan(m_nOrganId, listed);
  // The pointers are used only inside this call; the rows hold copies of the texts, so the list
  // does not depend on cache records later.
  std::vector<_DEVICE_INFO*> devices(listed.begin(), listed.end());
  // For ById nothing is sorted here; the rows keep the order in which the cache returned them.
  if (order == DeviceOrder::ByName) SortDevicesByName(devices);
  for (const _DEVICE_INFO* device : devices) {
    CString number;
    // The row is not inserted yet, so the count plus one gives 1 for the first device.
    number.Format(L"%d", m_list.GetItemCount() + 1);
    const int row = m_list.InsertItem(m_list.GetItemCount(), number);
    m_list.SetItemText(row, 1, device->ip);
    m_list.SetItemText(row, 2, device->name);
  }
}

void COrganMngDlg::SelectItem(HTREEITEM item) {
  m_hSelected = item;
  if (item == nullptr) {
    m_btnModify.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);
    return;
  }
  m_tree.SelectItem(item);
  _ORGAN_INFO* organ = nullptr;
  const int64_t id = static_cast<int64_t>(m_tree.GetItemData(item));
  if (g_pDataCache == nullptr || !g_pDataCache->getOrgan(id, organ) || organ == nullptr) return;
  m_nOrganId = id;
  m_strName = organ->name;
  m_strRemark = organ->remark;
  FillDevices(DeviceOrder::ByName);
  UpdateData(FALSE);
  // A parent id of 0 marks a top-level group: it can be modified, but not deleted or given devices
  // here.
  const BOOL child = organ->parent_id != 0 ? TRUE : FALSE;
  SetGroupButtons(TRUE, child, child);
}

void COrganMngDlg::OnNMClickOrganTree(NMHDR*, LRESULT* result) {
  CPoint point;
  GetCursorPos(&point);
  m_tree.ScreenToClient(&point);
  // The hit flags are not looked at, so a click on an item's plus or minus button selects the item
  // as well.
  SelectItem(m_tree.HitTest(point));
  *result = 0;
}

void COrganMngDlg::RefreshDeviceTree() {
  if (DeviceRegistry() != nullptr) DeviceRegistry()->RefreshDeviceTree();
}

void COrganMngDlg::Message(const char* key, const wchar_t* text) { ShowMessage(GetText(key, text), L"Telvane"); }

void COrganMngDlg::OnBnClickedAddGroup() {
  if (!CheckHandlerRight(this, *this, "device", "devicegroup", "COrganMngDlg::OnBnClickedAddGroup")) return;
  // With nothing selected the new group goes under the first top-level group; an empty tree offers
  // no parent, so nothing happens.
  HTREEITEM parent = m_hSelected != nullptr ? m_hSelected : m_tree.GetRootItem();
  if (parent == nullptr) return;
  COrganAddDlg editor(this, GetLanguage());
  editor.m_nMode = COrganAddDlg::MODE_ADD;
  // Read from the tree item, not from m_nOrganId, because the parent may be the fallback item and
  // not the selected group.
  editor.m_nParentId = static_cast<int64_t>(m_tree.GetItemData(parent));
  if (editor.DoModal() != IDOK) return;
  // Adds just the one item under the id the editor received from AddOrgan. The selection stays
  // where it was.
  m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, editor.m_strName, kOrganImage,
                    kOrganImage, 0, 0, static_cast<LPARAM>(editor.m_nOrganId), parent, TVI_LAST);
  ExpandAll(parent);
  m_list.DeleteAllItems();
  RefreshDeviceTree();
  UpdateData(FALSE);
}

void COrganMngDlg::OnBnClickedModifyGroup() {
  if (!CheckHandlerRight(this, *this, "device", "devicegroup", "COrganMngDlg::OnBnClickedModifyGroup")) return;
  _ORGAN_INFO* organ = nullptr;
  // Both are needed: the cache record to fill the editor and the item handle to rename the entry
  // afterwards.
  if (m_hSelected == nullptr || g_pDataCache == nullptr || !g_pDataCache->getOrgan(m_nOrganId, organ) ||
      organ == nullptr) {
    return;
  }
  COrganAddDlg editor(this, GetLanguage());
  editor.m_nMode = COrganAddDlg::MODE_EDIT;
  editor.m_nOrganId = m_nOrganId;
  editor.m_nParentId = organ->parent_id;
  // The editor gets copies, and the record is not used again after DoModal.
  editor.m_strName = organ->name;
  editor.m_strRemark = organ->remark;
  if (editor.DoModal() != IDOK) return;
  m_strName = editor.m_strName;
  m_strRemark = editor.m_strRemark;
  m_tree.SetItemText(m_hSelected, m_strName);
  RefreshDeviceTree();
  UpdateData(FALSE);
}

// Devices of the deleted group move to the default group in the same transaction as the delete.
void COrganMngDlg::OnBnClickedDeleteGroup() {
  if (!CheckHandlerRight(this, *this, "device", "devicegroup", "COrganMngDlg::OnBnClickedDeleteGroup")) return;
  if (m_nOrganId < 0 || m_hSelected == nullptr || g_pDataCache == nullptr) return;
  CDataCache::OrganList children;
  g_pDataCache->getChildOrgans(m_nOrganId, children);
  // Groups with subgroups are turned away before the question is asked, so the item removed
  // further down is a leaf and no other handle is lost with it.
  if (!children.empty()) return Message("ORGANMGN_DEL_SUBGROUP_FIRST", L"请先删除子分组再删除本分组");
  if (MessageBox(GetText("ORGANMGN_TIP_DELYESNO", L"删除该分组后本组设备将转入默认分组，确认删除?"), L"Telvane",
                 MB_OKCANCEL) != IDOK) {
    return;
  }
  // The tree and fields are touched only after this succeeds; a refused or failed delete leaves
  // the page as it was.
  const int result = DeleteOrgan(m_nOrganId);
  if (result == ADMIN_NO_RIGHT) return Message("ADMIN_TIP_NORIGHT", L"您没有此操作权限");
  if (result != ADMIN_OK) return Message("TIP_ORGMNG_DELGRP", L"删除分组失败");
  m_tree.DeleteItem(m_hSelected);
  m_list.DeleteAllItems();
  m_btnModify.EnableWindow(FALSE);
  m_btnDelete.EnableWindow(FALSE);
  m_strName.Empty();
  m_strRemark.Empty();
  // The handle and the id are cleared together, so the modify, delete and allocate handlers return
  // early until another group is clicked.
  m_hSelected = nullptr;
  m_nOrganId = -1;
  RefreshDeviceTree();
  UpdateData(FALSE);
}

void COrganMngDlg::OnBnClickedAllocateDevices() {
  if (!CheckHandlerRight(this, *this, "device", "devicegroup", "COrganMngDlg::OnBnClickedAllocateDevices")) return;
  if (m_nOrganId < 0) return;
  COrganAllocateDeviceDlg allocation(this, GetLanguage());
  // Must be set before DoModal, because the dialog fills its right list from this id while
  // opening.
  allocation.m_nOrganId = m_nOrganId;
  if (allocation.DoModal() != IDOK) return;
  // The membership has changed, so the rows are read from the cache again.
  FillDevices(DeviceOrder::ById);
  RefreshDeviceTree();
}
