/*
 * Fills a check-box tree from the data cache and keeps the boxes consistent when one is clicked.
 * AddOrganItems recurses through the organisations, hangs the devices of each below it and sets
 * the first checks from the role filter; GetCheckedItems later walks the same items to read the
 * choice back. Item data hold bare record pointers, and the item's image tells which record type
 * they point to. Both role members must therefore be set before the tree is filled.
 */
#include "client/CheckBoxTree.h"

#include <algorithm>
#include <vector>

#include "client/DataCache.h"
#include "resources/resource.h"

namespace {

// The results are 0, 1 and 11 (status 5 gives 1, for example), never kOrganImage (4). IsOrganItem
// relies on that to tell devices from organisations.
int StateImage(int status) { return status == 11 ? 11 : status != 0 ? 1 : 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CCheckBoxTree, CTreeCtrl)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCheckBoxTree::CCheckBoxTree() = default;
CCheckBoxTree::~CCheckBoxTree() = default;

int CCheckBoxTree::CreateTree(UINT id, CWnd* parent) {
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                      TVS_SHOWSELALWAYS | TVS_CHECKBOXES;
  if (!Create(style, CRect(), parent, id)) return 0;
  return InitTree();
}

int CCheckBoxTree::InitTree() {
  // The image list outlives the window, so a second CreateTree reuses it and only attaches it
  // again.
  if (m_images.GetSafeHandle() == nullptr) m_images.Create(IDB_TREE_IMAGES, 16, 0, RGB(255, 0, 255));
  SetImageList(&m_images, TVSIL_NORMAL);
  ModifyStyle(0, TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  return 1;
}

// A filter of -1 needs no cache; with any other filter, a missing cache leaves the item unchecked.
bool CCheckBoxTree::IsOrganChecked(int64_t organId) {
  return m_nRoleFilter == -1 || (g_pDataCache != nullptr && g_pDataCache->isRoleOrgan(m_nRoleFilter, organId));
}

bool CCheckBoxTree::IsDeviceChecked(const CString& deviceId) {
  return m_nRoleFilter == -1 || (g_pDataCache != nullptr && g_pDataCache->isRoleDevice(m_nRoleFilter, deviceId));
}

int CCheckBoxTree::AddOrganItems(HTREEITEM parent, int64_t parentOrganId) {
  CDataCache::OrganList organs;
  if (g_pDataCache == nullptr || !g_pDataCache->getChildOrgans(parentOrganId, organs)) return 0;
  int total = 0;
  for (_ORGAN_INFO* organ : organs) {
    HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, organ->name, kOrganImage, 3,
                                0, 0, reinterpret_cast<LPARAM>(organ), parent, TVI_LAST);
    SetCheck(item, IsOrganChecked(organ->id));
    // Both calls return device counts, so the total covers the whole subtree: 2 devices of its own
    // and 3 in a child organisation give "name(5)". The item has to exist first, as the parent of
    // what they insert, which is why its text is set again afterwards.
    const int count = AddOrganDevices(item, organ->id) + AddOrganItems(item, organ->id);
    CString text;
    text.Format(L"%s(%d)", organ->name.GetString(), count);
    SetItemText(item, text);
    // The recursion has already removed empty children, so a branch without devices disappears
    // from the bottom up.
    if (GetChildItem(item) == nullptr) DeleteItem(item);
    total += count;
  }
  return total;
}

int CCheckBoxTree::AddOrganDevices(HTREEITEM parent, int64_t organId) {
  CDataCache::DeviceList listed;
  if (g_pDataCache == nullptr || !g_pDataCache->getDevicesByOrgan(organId, listed)) return 0;
  std::vector<_DEVICE_INFO*> devices(listed.begin(), listed.end());
  // Sorting a copy leaves the cache's list alone; devices with equal names keep the order the
  // cache gave them.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const _DEVICE_INFO* a, const _DEVICE_INFO* b) { return a->name.Compare(b->name) < 0; });
  if (m_nOfferRole != -1) {
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [this](const _DEVICE_INFO* device) {
                                   return !g_pDataCache->isRoleDevice(m_nOfferRole, device->idText);
                                 }),
                  devices.end());
  }
  for (_DEVICE_INFO* device : devices) {
    const int image = StateImage(device->status);
    HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, device->name, image, image,
                                0, 0, reinterpret_cast<LPARAM>(device), parent, TVI_LAST);
    SetCheck(item, IsDeviceChecked(device->idText));
  }
  // Counted after the offer role's filter, so the numbers shown match the devices listed.
  return static_cast<int>(devices.size());
}

void CCheckBoxTree::ExpandAll(HTREEITEM item) {
  if (item == nullptr) return;
  Expand(item, TVE_EXPAND);
  for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) ExpandAll(child);
}

bool CCheckBoxTree::IsOrganItem(HTREEITEM item) {
  int image = 0;
  int selected = 0;
  return GetItemImage(item, image, selected) && image == kOrganImage;
}

// The start item itself is not reported, and null starts at the root. The lists are appended to,
// not cleared. Non-zero item data must point to an organisation or device record, because they are
// cast by image alone.
void CCheckBoxTree::GetCheckedItems(HTREEITEM start, std::list<int64_t>& organs, std::list<CString>& devices) {
  for (HTREEITEM item = GetChildItem(start == nullptr ? TVI_ROOT : start); item != nullptr;
       item = GetNextSiblingItem(item)) {
    const DWORD_PTR data = GetItemData(item);
    if (GetCheck(item) && data != 0) {
      if (IsOrganItem(item)) {
        organs.push_back(reinterpret_cast<_ORGAN_INFO*>(data)->id);
      } else {
        devices.push_back(reinterpret_cast<_DEVICE_INFO*>(data)->idText);
      }
    }
    // Goes below unchecked items too: the first checks come from separate role lists, so a checked
    // device can sit under an unchecked organisation.
    GetCheckedItems(item, organs, devices);
  }
}

void CCheckBoxTree::CheckSubtree(HTREEITEM item, BOOL check) {
  SetCheck(item, check);
  for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
    CheckSubtree(child, check);
  }
}

bool CCheckBoxTree::HasCheckedBelow(HTREEITEM item) {
  for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
    if (GetCheck(child) || HasCheckedBelow(child)) return true;
  }
  return false;
}

void CCheckBoxTree::UncheckAncestors(HTREEITEM item) {
  for (HTREEITEM parent = GetParentItem(item); parent != nullptr; parent = GetParentItem(parent)) {
    // One checked descendant also counts for every ancestor higher up, so the walk can stop here.
    // Otherwise this parent must be unchecked before the next step, or it would itself count as
    // checked below its own parent.
    if (HasCheckedBelow(parent)) return;
    SetCheck(parent, FALSE);
  }
}

void CCheckBoxTree::ToggleCheck(HTREEITEM item) {
  if (item == nullptr) return;
  if (!GetCheck(item)) {
    CheckSubtree(item, TRUE);
    for (HTREEITEM parent = GetParentItem(item); parent != nullptr; parent = GetParentItem(parent)) {
      SetCheck(parent, TRUE);
    }
  } else {
    // The subtree is cleared first; UncheckAncestors would otherwise still find the clicked item
    // checked and change nothing.
    CheckSubtree(item, FALSE);
    UncheckAncestors(item);
  }
}

void CCheckBoxTree::OnLButtonDown(UINT flags, CPoint point) {
  UINT hit = 0;
  HTREEITEM item = HitTest(point, &hit);
  if (item == nullptr) return;
  SelectItem(item);
  SetFocus();
  if ((hit & TVHT_ONITEMSTATEICON) == 0) {
    CTreeCtrl::OnLButtonDown(flags, point);
    return;
  }
  // The base handler is not called for the state icon, because the control's own check-box
  // handling would toggle the box a second time. That is also why selection and focus are set
  // above.
  ToggleCheck(item);
}
