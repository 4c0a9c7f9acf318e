/*
 * Keeps one current role, held in m_nRoleId, m_nRow and the text members, and redraws the rights,
 * organisations and devices from the data cache when it changes. A click in the role list runs
 * through SelectRole to ShowCurrentRole; a click on an organisation then narrows the device list
 * to it. The button handlers check the user's right, call the editor, the allocation dialog or
 * DeleteRole, and patch the list row themselves instead of reloading the list. Handlers that need
 * a role stop when m_nRoleId is negative.
 */
#include "client/admin/RoleManagerDlg.h"

#include "core/Globals.h"
#include "BaseClass/LangWindowHost.h"
#include "core/TextConvert.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/admin/AdminPageStyle.h"
#include "client/RightsCatalogue.h"
#include "client/admin/RoleAddDlg.h"
#include "client/admin/RoleAllocateDeviceDlg.h"
#include "client/AppServices.h"
#include "resources/resource.h"

namespace {

// Role 1 sees every organisation and every device.
constexpr int64_t kAllDevicesRole = 1;
// Zero-based positions in the IDB_TREE_IMAGES strip, which OnInitDialog cuts into pictures 16
// pixels wide: 4 starts at pixel 64, 3 at pixel 48.
constexpr int kOrganImage = 4;
constexpr int kOrganSelectedImage = 3;

}  // namespace

IMPLEMENT_DYNAMIC(CRoleManagerDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CRoleManagerDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BTN_ADDROLE, OnAddRole)
ON_BN_CLICKED(IDC_BTN_MODIFYROLE, OnEditRole)
ON_BN_CLICKED(IDC_BTN_DELROLE, OnDeleteRole)
ON_BN_CLICKED(IDC_BTN_AUTHDEV, OnAuthoriseDevices)
ON_NOTIFY(NM_CLICK, IDC_LIST_ROLE, OnRoleListClick)
ON_NOTIFY(NM_CLICK, IDC_TREE_ROLEORGAN, OnOrganTreeClick)
END_MESSAGE_MAP()

CRoleManagerDlg::CRoleManagerDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ROLEMANAGER_DLG, parent, L"", (InstallLangWindowHost(), lang)) {}

// The first exchange attaches the control members to their windows, so the lists, trees and
// buttons can be used only after the base OnInitDialog has run. The two text lines are why
// UpdateData(FALSE) follows changes of m_strName and m_strRemark.
void CRoleManagerDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_ROLE, m_roleList);
  DDX_Control(dx, IDC_LIST_ROLEDEVICE, m_deviceList);
  DDX_Control(dx, IDC_TREE_ROLERIGHT, m_rightsTree);
  DDX_Control(dx, IDC_TREE_ROLEORGAN, m_organTree);
  DDX_Control(dx, IDC_BTN_ADDROLE, m_btnAdd);
  DDX_Control(dx, IDC_BTN_MODIFYROLE, m_btnEdit);
  DDX_Control(dx, IDC_BTN_DELROLE, m_btnDel);
  DDX_Control(dx, IDC_BTN_AUTHDEV, m_btnAuth);
  DDX_Text(dx, IDC_EDIT_ROLE_NAME, m_strName);
  DDX_Text(dx, IDC_EDIT_ROLE_DESC, m_strRemark);
}

BOOL CRoleManagerDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // Magenta is the mask colour: pixels of that colour in the strip are drawn transparent.
  m_organImages.Create(IDB_TREE_IMAGES, 16, 0, RGB(255, 0, 255));
  m_organTree.SetItemHeight(20);
  m_organTree.SetImageList(&m_organImages, TVSIL_NORMAL);
  for (CListCtrl* list : {&m_roleList, &m_deviceList}) {
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  }
  LoadAdminButtons({&m_btnAdd, &m_btnEdit, &m_btnDel, &m_btnAuth});
  // The catalogue has to be built before the tree, which takes its items from g_RightsCatalogue.
  BuildRightsCatalogue();
  // Mode 101 is at least 100, which gives the picture strip, and 101 % 10 = 1, which expands every
  // module.
  BuildRightsTree(this, &m_rightsTree, m_keyToItem, m_itemToKey, 101);
  // Name and description are for display here; changing them goes through the role editor.
  GetDlgItem(IDC_EDIT_ROLE_NAME)->EnableWindow(FALSE);
  GetDlgItem(IDC_EDIT_ROLE_DESC)->EnableWindow(FALSE);
  m_btnDel.EnableWindow(FALSE);
  m_btnEdit.EnableWindow(FALSE);
  LoadText();
  LoadRoleList();
  return TRUE;
}

void CRoleManagerDlg::BuildRightsCatalogue() {
  BuildRightsCatalogueValue(g_RightsCatalogue, *this, AppServices().UiConfig());
}

int CRoleManagerDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_roleList, *this, {{"ROLEDLG_NAME", L"名称", 244}}, LVCFMT_LEFT);
  SetColumnTitles(m_deviceList, *this,
                  {{"ROLEDLG_NO", L"编号", 70}, {"ROLEDLG_DEVID", L"设备ID", 200}, {"ROLEDLG_ROLENAME", L"名称", 200}},
                  LVCFMT_LEFT);
  SetItemText(IDC_BTN_ADDROLE, "IDC_BTN_ADDROLE", L"创建角色");
  SetItemText(IDC_BTN_MODIFYROLE, "IDC_BTN_MODIFYROLE", L"修改角色");
  SetItemText(IDC_BTN_DELROLE, "IDC_BTN_DELROLE", L"删除角色");
  SetItemText(IDC_BTN_AUTHDEV, "IDC_BTN_AUTHDEV", L"授权设备");
  SetItemText(IDC_STATIC_ROLELIST, "IDC_STATIC_ROLELIST", L"角色列表");
  SetItemText(IDC_STATIC_ROLEINFO, "IDC_STATIC_ROLEINFO", L"角色信息");
  SetItemText(IDC_STATIC_ROLENAME, "IDC_STATIC_ROLENAME", L"角色名称");
  SetItemText(IDC_STATIC_ROLEDESC, "IDC_STATIC_ROLEDESC", L"角色描述");
  SetItemText(IDC_STATIC_DEVICES, "IDC_STATIC_DEVICES", L"授权设备列表");
  SetItemText(IDC_STATIC_ORGAN, "IDC_STATIC_ORGAN", L"已授权设备列表");
  SetItemText(IDC_STATIC_ROLERIGHT, "IDC_STATIC_ROLERIGHT", L"角色权限");
  StyleAdminButtons(*this, {&m_btnAdd, &m_btnEdit, &m_btnDel, &m_btnAuth});
  return 0;
}

int CRoleManagerDlg::InitLayout() {
  TBaseDialog::InitLayout();
  // Rights decide whether a button is visible, while the selected role decides whether it is
  // enabled. The two are set separately, so changing one does not disturb the other.
  m_btnAdd.ShowWindow(AppServices().HasRight("usercfg", "addrole") ? SW_SHOW : SW_HIDE);
  m_btnEdit.ShowWindow(AppServices().HasRight("usercfg", "editrole") ? SW_SHOW : SW_HIDE);
  m_btnDel.ShowWindow(AppServices().HasRight("usercfg", "delrole") ? SW_SHOW : SW_HIDE);
  m_btnAuth.ShowWindow(AppServices().HasRight("usercfg", "changeroledev") ? SW_SHOW : SW_HIDE);
  return 0;
}

void CRoleManagerDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // Size messages can arrive while the window is being created and has no child controls yet.
  if (GetDlgItem(IDC_STATIC_ROLELIST) == nullptr) return;
  GetDlgItem(IDC_STATIC_ROLELIST)->MoveWindow(12, 8, 260, 28);
  // Leaves 38 pixels above and below the list. With cy = 600 it runs from 38 to 562, and the
  // buttons below it from 567 to 593.
  m_roleList.MoveWindow(2, 38, 260, cy - 76);
  int x = 2;
  for (CPngButton* button : {&m_btnAdd, &m_btnEdit, &m_btnDel}) {
    button->MoveWindow(x, cy - 33, 82, 26);
    // The buttons start at 2, 87 and 172; the last ends at 254, inside the list's right edge at
    // 262.
    x += 82 + 3;
  }
  // y moves down one kRow at a time: 38 for the heading, 66 for the name, 94 for the description,
  // 122 for the column titles and 150 for the trees.
  constexpr int kLeft = 270, kLabel = 140, kGap = 5, kRow = 28;
  int y = 38;
  GetDlgItem(IDC_STATIC_ROLEINFO)->MoveWindow(kLeft, y, kLabel, 24);
  y += kRow;
  GetDlgItem(IDC_STATIC_ROLENAME)->MoveWindow(kLeft, y, kLabel, 24);
  GetDlgItem(IDC_EDIT_ROLE_NAME)->MoveWindow(kLeft + kLabel + kGap, y, 240, 24);
  m_btnAuth.MoveWindow(660, y, 82, 26);
  y += kRow;
  GetDlgItem(IDC_STATIC_ROLEDESC)->MoveWindow(kLeft, y, kLabel, 24);
  GetDlgItem(IDC_EDIT_ROLE_DESC)->MoveWindow(kLeft + kLabel + kGap, y, 240, 24);
  y += kRow;
  // The rights tree is as wide as its longest translated right at its deepest level.
  constexpr int kTree = 270, kOrgan = kLeft + kTree + 5, kDevices = kOrgan + 245;
  // The three columns start at 270, 270 + 270 + 5 = 545 and 545 + 245 = 790.
  GetDlgItem(IDC_STATIC_ROLERIGHT)->MoveWindow(kLeft, y, kTree, 24);
  GetDlgItem(IDC_STATIC_ORGAN)->MoveWindow(kOrgan, y, 240, 24);
  GetDlgItem(IDC_STATIC_DEVICES)->MoveWindow(kDevices, y, 240, 24);
  y += kRow;
  // Whole rows of the trees only: a row cut by the bottom edge would show the top half of its text.
  CRect window, client;
  m_rightsTree.GetWindowRect(&window);
  m_rightsTree.GetClientRect(&client);
  // The part of the window height that is not client area, such as the border; it is taken off
  // before counting rows and added again afterwards.
  const int frame = std::max(0, window.Height() - client.Height());
  // At least 1, because the next statement divides by it.
  const int row = std::max(1, static_cast<int>(m_rightsTree.GetItemHeight()));
  // Integer division drops the partial row. With cy = 600, y = 150, frame = 4 and row = 20, 438
  // pixels are free, which is 21 rows or 420 pixels, so the height is 424. The organisation tree
  // and the device list take the same height to end on one line.
  const int height = std::max(cy - 8 - y - frame, 0) / row * row + frame;
  m_rightsTree.MoveWindow(kLeft, y, kTree, height);
  m_organTree.MoveWindow(kOrgan, y, 240, height);
  m_deviceList.MoveWindow(kDevices, y, std::max(cx - 2 - kDevices, 0), height);
}

void CRoleManagerDlg::LoadRoleList() {
  m_roleList.DeleteAllItems();
  CDataCache::RoleMap roles;
  if (g_pDataCache != nullptr) g_pDataCache->getRoleMap(roles);
  for (const auto& [id, role] : roles) {
    const int row = m_roleList.InsertItem(m_roleList.GetItemCount(), role->name);
    // The item data ties a row to its role; SelectRole reads the id from there, so every inserted
    // row needs it.
    m_roleList.SetItemData(row, static_cast<DWORD_PTR>(id));
  }
}

// The add button is left out because adding needs no current role.
void CRoleManagerDlg::EnableRoleButtons(BOOL enable) {
  m_btnAuth.EnableWindow(enable);
  m_btnEdit.EnableWindow(enable);
  m_btnDel.EnableWindow(enable);
}

void CRoleManagerDlg::SelectRole(int row) {
  if (row < 0) {
    // Dropping the id is enough to stop the handlers. m_nRow may stay, since it is read only after
    // the m_nRoleId test.
    m_nRoleId = -1;
    m_nRegistered = 0;
    EnableRoleButtons(FALSE);
    return;
  }
  _ROLE_INFO role;
  const int64_t id = static_cast<int64_t>(m_roleList.GetItemData(row));
  if (g_pDataCache == nullptr || !g_pDataCache->getRole(id, role)) return;
  m_nRow = row;
  m_nRoleId = role.id;
  m_strName = role.name;
  m_strRemark = role.remark;
  // The cache holds the rights as wide text; the rights functions and the editor take UTF-8.
  m_strRights = WstringToUtf8(std::wstring(role.rolejson.View()));
  m_nRegistered = role.registered_role;
  // A built-in role, marked by a non-zero registered_role, gets all three buttons disabled.
  EnableRoleButtons(role.registered_role != 0 ? FALSE : TRUE);
  ShowCurrentRole();
}

// The organisation tree, the device list and the rights of the current role.
void CRoleManagerDlg::ShowCurrentRole() {
  m_deviceList.DeleteAllItems();
  m_organTree.DeleteAllItems();
  // Starts at parent 0, the top level, and appends, so the tree has to be emptied first.
  AddRoleOrganItems(TVI_ROOT, 0);
  ShowRoleDevices(m_nRoleId);
  for (HTREEITEM item = m_organTree.GetRootItem(); item != nullptr; item = m_organTree.GetNextSiblingItem(item)) {
    ExpandAll(item);
  }
  // m_nRegistered is passed as allGranted: for a built-in role every item is ticked whatever its
  // rights text says.
  ApplyRightsToTree(&m_rightsTree, m_strRights, m_keyToItem, m_nRegistered);
  UpdateData(FALSE);
}

// Adds the children of one organisation and calls itself for each one added. An organisation the
// role does not hold is skipped together with everything below it, because the walk does not go
// down into it. The organisation id is stored as item data, which ShowOrganDevices needs to find
// the devices.
void CRoleManagerDlg::AddRoleOrganItems(HTREEITEM parent, int64_t parentOrganId) {
  CDataCache::OrganList organs;
  if (g_pDataCache == nullptr || !g_pDataCache->getChildOrgans(parentOrganId, organs)) return;
  for (_ORGAN_INFO* organ : organs) {
    if (m_nRoleId != kAllDevicesRole && !g_pDataCache->isRoleOrgan(m_nRoleId, organ->id)) continue;
    const HTREEITEM item =
        m_organTree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, organ->name, kOrganImage,
                               kOrganSelectedImage, 0, 0, static_cast<LPARAM>(organ->id), parent, TVI_LAST);
    AddRoleOrganItems(item, organ->id);
  }
}

void CRoleManagerDlg::ExpandAll(HTREEITEM item) {
  if (item == nullptr) return;
  m_organTree.Expand(item, TVE_EXPAND);
  for (HTREEITEM child = m_organTree.GetChildItem(item); child != nullptr;
       child = m_organTree.GetNextSiblingItem(child)) {
    ExpandAll(child);
  }
}

void CRoleManagerDlg::AddDeviceRow(const _DEVICE_INFO& device) {
  CString number;
  // The number is the row's position counted from 1, so it restarts when the callers empty the
  // list before filling it.
  number.Format(L"%d", m_deviceList.GetItemCount() + 1);
  const int row = m_deviceList.InsertItem(m_deviceList.GetItemCount(), number);
  m_deviceList.SetItemText(row, 1, device.idText);
  m_deviceList.SetItemText(row, 2, device.name);
}

int CRoleManagerDlg::ShowRoleDevices(int64_t roleId) {
  m_deviceList.DeleteAllItems();
  if (g_pDataCache == nullptr) return 0;
  if (roleId == kAllDevicesRole) {
    CDataCache::DeviceMap devices;
    g_pDataCache->getDeviceMap(devices);
    for (const auto& entry : devices) AddDeviceRow(*entry.second);
  } else {
    CDataCache::DeviceIdTextList ids;
    g_pDataCache->getRoleDevices(roleId, ids);
    for (const CString& id : ids) {
      _DEVICE_INFO* device = nullptr;
      // An id the cache cannot resolve to a device gets no row, so the returned count can be lower
      // than the number of ids the role holds.
      if (g_pDataCache->getDeviceById(id, device) && device != nullptr) AddDeviceRow(*device);
    }
  }
  return m_deviceList.GetItemCount();
}

void CRoleManagerDlg::OnRoleListClick(NMHDR*, LRESULT* result) {
  CPoint point;
  GetCursorPos(&point);
  m_roleList.ScreenToClient(&point);
  // The row is found from the cursor position in list coordinates; HitTest gives -1 off the rows,
  // which SelectRole takes as no role.
  SelectRole(m_roleList.HitTest(point));
  *result = 0;
}

void CRoleManagerDlg::OnOrganTreeClick(NMHDR*, LRESULT* result) {
  CPoint point;
  GetCursorPos(&point);
  m_organTree.ScreenToClient(&point);
  const HTREEITEM item = m_organTree.HitTest(point);
  // The click notification comes before the tree moves its own selection, so the item is selected
  // here.
  if (item != nullptr) m_organTree.SelectItem(item);
  ShowOrganDevices(item);
  *result = 0;
}

// Only the organisation's own devices, not those of organisations below it.
void CRoleManagerDlg::ShowOrganDevices(HTREEITEM item) {
  // Tested before the list is emptied: a click beside the items leaves the devices shown as they
  // are.
  if (item == nullptr || g_pDataCache == nullptr) return;
  m_deviceList.DeleteAllItems();
  const int64_t organId = static_cast<int64_t>(m_organTree.GetItemData(item));
  if (m_nRoleId == kAllDevicesRole) {
    CDataCache::DeviceList devices;
    g_pDataCache->getDevicesByOrgan(organId, devices);
    for (const _DEVICE_INFO* device : devices) AddDeviceRow(*device);
    return;
  }
  // The role's whole device list is read and narrowed by organ_id, so a device of this
  // organisation that the role does not hold stays out.
  CDataCache::DeviceIdTextList ids;
  g_pDataCache->getRoleDevices(m_nRoleId, ids);
  for (const CString& id : ids) {
    _DEVICE_INFO* device = nullptr;
    if (g_pDataCache->getDeviceById(id, device) && device != nullptr && device->organ_id == organId) {
      AddDeviceRow(*device);
    }
  }
}

void CRoleManagerDlg::Message(int result) {
  const AdminMessage message = AdminResultMessage(result);
  ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
}

void CRoleManagerDlg::OnAddRole() {
  if (!CheckHandlerRight(this, *this, "usercfg", "addrole", "CRoleManagerDlg::OnAddRole")) return;
  CRoleAddDlg editor(this, GetLanguage());
  if (editor.DoModal() != IDOK) return;
  // The new role goes to the end of the list, wherever the cache would order it. SelectRole then
  // reads it from the cache, which SaveRole has updated by now.
  const int row = m_roleList.InsertItem(m_roleList.GetItemCount(), editor.m_strName);
  m_roleList.SetItemData(row, static_cast<DWORD_PTR>(editor.m_nRoleId));
  SelectRole(row);
  // SelectRole changes the page but not the list's highlight, so the row is marked separately.
  m_roleList.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

void CRoleManagerDlg::OnEditRole() {
  if (!CheckHandlerRight(this, *this, "usercfg", "editrole", "CRoleManagerDlg::OnEditRole")) return;
  if (m_nRoleId < 0) return;
  CRoleAddDlg editor(this, GetLanguage());
  // The mode and the role's data must be in place before DoModal, since the editor reads them
  // while its window is made.
  editor.m_nMode = CRoleAddDlg::MODE_EDIT;
  editor.m_nRoleId = m_nRoleId;
  editor.m_strName = m_strName;
  editor.m_strRemark = m_strRemark;
  editor.m_strRights = m_strRights;
  if (editor.DoModal() != IDOK) return;
  m_strName = editor.m_strName;
  m_strRemark = editor.m_strRemark;
  m_strRights = editor.m_strRights;
  if (m_nRow >= 0) m_roleList.SetItemText(m_nRow, 0, m_strName);
  // An edit touches name, description and rights, so the organisation tree and device list need no
  // refill.
  ApplyRightsToTree(&m_rightsTree, m_strRights, m_keyToItem, m_nRegistered);
  UpdateData(FALSE);
}

// The database is written first: a refused delete keeps the row, the cache and the current role.
void CRoleManagerDlg::OnDeleteRole() {
  if (!CheckHandlerRight(this, *this, "usercfg", "delrole", "CRoleManagerDlg::OnDeleteRole")) return;
  if (m_nRoleId < 0) return;
  // Asked before the confirmation, so the user is not made to confirm a delete that would be
  // refused.
  if (g_pDataCache != nullptr && g_pDataCache->isRoleInUse(m_nRoleId)) return Message(ADMIN_IN_USE);
  if (MessageBox(GetText("ROLEMAN_TIP_CHECKDEL_YESNO", L"你确定要删除该角色吗?"), L"Telvane", MB_OKCANCEL) != IDOK) {
    return;
  }
  const int result = DeleteRole(m_nRoleId);
  if (result != ADMIN_OK) return Message(result);
  if (m_nRow >= 0) m_roleList.DeleteItem(m_nRow);
  m_deviceList.DeleteAllItems();
  m_btnEdit.EnableWindow(FALSE);
  m_btnDel.EnableWindow(FALSE);
  m_strName.Empty();
  m_strRemark.Empty();
  m_nRoleId = -1;
  // Deleting a row moves the later ones up, so the old index would now point at another role.
  m_nRow = -1;
  UpdateData(FALSE);
}

void CRoleManagerDlg::OnAuthoriseDevices() {
  if (!CheckHandlerRight(this, *this, "usercfg", "changeroledev", "CRoleManagerDlg::OnAuthoriseDevices")) return;
  if (m_nRoleId < 0) return;
  if (!AppServices().IsAdministrator() && m_nRoleId == AppServices().RoleId()) {
    // Nobody gives their own role devices: the dialog would only end in the same refusal.
    const AdminMessage message = AdminResultMessage(ADMIN_DEVICES_BEYOND);
    ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
    return;
  }
  CRoleAllocateDeviceDlg allocation(this, GetLanguage());
  allocation.m_nRoleId = m_nRoleId;
  if (allocation.DoModal() != IDOK) return;
  // Reads organisations and devices from the cache again; the rights are redrawn from the
  // unchanged m_strRights.
  ShowCurrentRole();
}
