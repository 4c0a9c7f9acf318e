/*
 * Shows the rooms in a list beside two camera trees, one for free cameras and one for the selected
 * room's door cameras. Selecting a row fills the id and name fields and rebuilds both trees from
 * the device cache. The move buttons shift checked cameras between the trees on screen only;
 * adding or modifying a room sends the door tree's content to the model. After a successful action
 * the list is queried again, and the result's message is shown either way.
 */
#include "client/signin/SignInRoomDlg.h"

#include "BaseClass/RecordQueries.h"
#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "client/RecordPageSources.h"
#include "client/signin/SignInModel.h"
#include "resources/resource.h"

namespace {

// SelectRow reads the id from column 0 and the name from column 1, so these two entries must stay
// first and in this order.
const RecordColumn kColumns[] = {{L"RoomID", "SIGNIN_ITEM_ROOMID", L"会议室ID", 120},
                                 {L"RoomName", "SIGNIN_ITEM_NAME", L"会议室名称", 200},
                                 {L"RoomInfo", "SIGNIN_ITEM_INFO", L"描述信息", 260}};

}  // namespace

IMPLEMENT_DYNAMIC(CSignInRoomDlg, CAttendRecordBaseDlg)

BEGIN_MESSAGE_MAP(CSignInRoomDlg, CAttendRecordBaseDlg)
  ON_BN_CLICKED(IDC_BTNADD, OnAddRoom)
  ON_BN_CLICKED(IDC_BTNMODIFY, OnModifyRoom)
  ON_BN_CLICKED(IDC_BTNDEL, OnDeleteRoom)
  ON_BN_CLICKED(IDC_BTN_ADDTOGROUP, OnMoveToRoom)
  ON_BN_CLICKED(IDC_BTN_DELFROMGROUP, OnMoveFromRoom)
END_MESSAGE_MAP()

CSignInRoomDlg::CSignInRoomDlg(CWnd* parent, const wchar_t* lang)
    : CAttendRecordBaseDlg(IDD_SIGNINROOM_DLG, parent, nullptr, lang, ProgramRecordSources()) {
  m_bShowPaging = 0;  // every room is on one page
}

CSignInRoomDlg::~CSignInRoomDlg() = default;

void CSignInRoomDlg::DoDataExchange(CDataExchange* dx) {
  CAttendRecordBaseDlg::DoDataExchange(dx);
  // Data exchange can run many times in a dialog's life; the handle test binds each tree control
  // on the first run only.
  if (m_treeFree.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_TREE_FREEDEV, m_treeFree);
  if (m_treeDoor.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_TREE_ROOMDEV, m_treeDoor);
}

BOOL CSignInRoomDlg::OnInitDialog() {
  CAttendRecordBaseDlg::OnInitDialog();
  SetColumnFields(kColumns);
  // The closing 0 ends the list of control ids.
  static const int kFilterRow[] = {IDC_SIGIN_ROOMID, IDC_EDIT_ROOMID, IDC_SIGIN_ROOMNAME, IDC_EDIT_ROOMNAME,
                                   IDC_BTNADD, IDC_BTNMODIFY, IDC_BTNDEL, IDC_BNT_FINDLOG, 0};
  PlaceFilterRow(kFilterRow);
  // Every room is on one page: the paging row has nothing to do here.
  for (int id : {IDC_BNT_PREPAGE, IDC_BNT_NEXTPAGE, IDC_SKIPTOTIP, IDC_EDIT_PAGE, IDC_BNT_GOTO, IDC_PAGE_ALLCOUNT}) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
  }
  LoadText();
  InitLayout();
  return TRUE;
}

// Fills the trees only; positions are set by PlaceControls.
int CSignInRoomDlg::InitLayout() { return FillDeviceTrees(); }

void CSignInRoomDlg::OnSize(UINT type, int cx, int cy) {
  // Names TBaseDialog's handler directly; PlaceControls then arranges this page's own controls.
  TBaseDialog::OnSize(type, cx, cy);
  PlaceControls();
}

int CSignInRoomDlg::LayoutPage() { return PlaceControls(); }

int CSignInRoomDlg::PlaceControls() {
  // Size messages can arrive before the list has its window; there is nothing to place yet.
  if (!::IsWindow(m_list.GetSafeHwnd())) return -1;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width();
  const int h = client.Height();
  m_treeFree.MoveWindow(10, 80, 290, h - 90);
  for (auto [id, y] : {std::pair{IDC_BTN_ADDTOGROUP, 170}, std::pair{IDC_BTN_DELFROMGROUP, 220}}) {
    CWnd* button = GetDlgItem(id);
    if (button == nullptr) continue;
    button->SetWindowPos(nullptr, 305, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  m_treeDoor.MoveWindow(355, 80, 305, 240);
  // The list takes the space right of the free tree and below the door tree. In a client area of
  // 1000 by 700 it is 680 by 360, ending at x 995 and y 690.
  m_list.MoveWindow(315, 330, w - 320, h - 340);
  return 0;
}

// The page number is ignored, because one query returns every room.
CString CSignInRoomDlg::BuildQuery(int) { return CString(kRoomRowsQuery); }

int CSignInRoomDlg::FillDeviceTrees() {
  if (!::IsWindow(m_treeFree.GetSafeHwnd()) || !::IsWindow(m_treeDoor.GetSafeHwnd())) return -1;
  // Rebuilding from the cache discards moves that were not saved.
  m_treeFree.DeleteAllItems();
  m_treeDoor.DeleteAllItems();
  if (g_pDataCache == nullptr) return 0;
  CDataCache::DeviceMap devices;
  g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    // Cameras beyond the user's role are hidden here; ModifyRoom keeps those on their room.
    if (device == nullptr || !RoleHoldsCamera(device->idText)) continue;
    CTreeCtrl* tree = nullptr;
    if (device->RoomID == 0) {
      tree = &m_treeFree;
    } else if (device->RoomID == m_nSelectedRoom) {
      tree = &m_treeDoor;
    }
    // The camera belongs to a room other than the selected one, so it appears in neither tree and
    // cannot be moved away from that room here.
    if (tree == nullptr) continue;
    HTREEITEM item = tree->InsertItem(device->name);
    // The item carries the camera's id, which GetDoorDeviceIds reads back for a save.
    tree->SetItemData(item, static_cast<DWORD_PTR>(device->id));
  }
  return 0;
}

bool CSignInRoomDlg::SelectRow(int item) {
  // While a job runs the selection stays as it is. The range test also covers item -1, which a
  // double click outside the rows reports.
  if (JobBusy() || item < 0 || item >= m_list.GetItemCount()) return false;
  const CString id = m_list.GetItemText(item, 0);
  SetDlgItemText(IDC_EDIT_ROOMID, id);
  SetDlgItemText(IDC_EDIT_ROOMNAME, m_list.GetItemText(item, 1));
  // Must be set before the trees are filled, since FillDeviceTrees compares each camera's room
  // with it.
  m_nSelectedRoom = std::wcstoll(id.GetString(), nullptr, 10);
  FillDeviceTrees();
  return true;
}

void CSignInRoomDlg::OnListDblClick(NMHDR* notify, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(notify);
  if (activate != nullptr) SelectRow(activate->iItem);
}

void CSignInRoomDlg::MoveChecked(CTreeCtrl& from, CTreeCtrl& to) {
  HTREEITEM item = from.GetRootItem();
  while (item != nullptr) {
    // The next sibling is fetched before the item may be deleted, as a deleted handle cannot be
    // used to go on. The walk covers root items only, which is enough because the trees are flat.
    HTREEITEM next = from.GetNextSiblingItem(item);
    if (from.GetCheck(item)) {
      HTREEITEM moved = to.InsertItem(from.GetItemText(item));
      to.SetItemData(moved, from.GetItemData(item));
      // The moved item arrives unchecked, so pressing the opposite button does not send it
      // straight back.
      to.SetCheck(moved, FALSE);
      from.DeleteItem(item);
    }
    item = next;
  }
}

void CSignInRoomDlg::OnMoveToRoom() { MoveChecked(m_treeFree, m_treeDoor); }
void CSignInRoomDlg::OnMoveFromRoom() { MoveChecked(m_treeDoor, m_treeFree); }

// Returns what the door tree shows now, including moves not yet saved.
std::vector<int64_t> CSignInRoomDlg::GetDoorDeviceIds() const {
  std::vector<int64_t> ids;
  for (HTREEITEM item = m_treeDoor.GetRootItem(); item != nullptr; item = m_treeDoor.GetNextSiblingItem(item)) {
    ids.push_back(static_cast<int64_t>(m_treeDoor.GetItemData(item)));
  }
  return ids;
}

void CSignInRoomDlg::ShowResult(const char* key, const wchar_t* text) { ShowMessage(GetText(key, text), L"Telvane"); }

void CSignInRoomDlg::OnAddRoom() {
  CString name;
  GetDlgItemText(IDC_EDIT_ROOMNAME, name);
  int64_t roomId = 0;
  const int result = AddRoom(name, GetDoorDeviceIds(), roomId);
  if (result == SIGNIN_OK) Query();
  const SignInMessage message = RoomAddMessage(result);
  ShowResult(message.key, message.defaultText);
}

void CSignInRoomDlg::OnModifyRoom() {
  CString id;
  CString name;
  GetDlgItemText(IDC_EDIT_ROOMID, id);
  GetDlgItemText(IDC_EDIT_ROOMNAME, name);
  // The id comes from the edit field, not from m_nSelectedRoom. If it is empty, ModifyRoom answers
  // SIGNIN_NO_SELECTION and writes nothing.
  const int result = ModifyRoom(id, name, GetDoorDeviceIds());
  if (result == SIGNIN_OK) Query();
  const SignInMessage message = RoomModifyMessage(result);
  ShowResult(message.key, message.defaultText);
}

void CSignInRoomDlg::OnDeleteRoom() {
  CString id;
  GetDlgItemText(IDC_EDIT_ROOMID, id);
  const int result = DeleteRoom(id);
  if (result == SIGNIN_OK) {
    // The room's cameras are free again: both trees and the cache's room numbers follow. The room is no longer
    // selected, so a later modify cannot name it.
    m_nSelectedRoom = kNoRoom;
    SetDlgItemText(IDC_EDIT_ROOMID, L"");
    SetDlgItemText(IDC_EDIT_ROOMNAME, L"");
    // Works because DeleteRoom has already reloaded the cache's room numbers, so the deleted
    // room's cameras now count as free.
    FillDeviceTrees();
    Query();
  }
  const SignInMessage message = RoomDeleteMessage(result);
  ShowResult(message.key, message.defaultText);
}

int CSignInRoomDlg::LoadText() {
  // The captions go to existing controls, so without a window nothing is set and the result is -1.
  if (!::IsWindow(GetSafeHwnd())) return -1;
  SetListColumns(kColumns);
  SetItemText(IDC_BTNADD, "IDC_BTNADD", L"增加");
  SetItemText(IDC_BTNDEL, "IDC_BTNDEL", L"删除");
  SetItemText(IDC_BTNMODIFY, "IDC_BTNMODIFY", L"修改");
  SetPagingTexts();
  SetItemText(IDC_SIGIN_ROOMID, "IDC_SIGIN_ROOMID", L"会议室ID");
  SetItemText(IDC_SIGIN_ROOMNAME, "IDC_SIGIN_ROOMNAME", L"会议室名称");
  SetItemText(IDC_TIP_RECORDNOSELDEV, "IDC_TIP_RECORDNOSELDEV", L"可选设备");
  SetItemText(IDC_TIP_SELECTDEVICE, "IDC_TIP_SELECTDEVICE", L"会议门口设备");
  return 0;
}
