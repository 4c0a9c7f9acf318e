/*
 * Runs the page where cameras are added, edited, deleted, found on the LAN and given new
 * addresses. The edit form works on the camera in m_nPickedDeviceId, where 0 means that a save
 * adds a new one. Search replies arrive through OfferSearchResultToDeviceList, are stored in
 * m_searchMap by serial number and are posted to the UI thread, which alone touches the list. The
 * timed automatic add runs a worker thread that posts countdown and subnet passes to the same
 * message handler. g_sheetLock guards the page pointer, m_mapLock the map.
 */
#include "client/devices/pages/DeviceCfgSheetDlg.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>

#include "BaseClass/EditLimits.h"
#include "core/PathUtil.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextFill.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/ColumnWidths.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DevDlg.h"
#include "client/devices/pages/DevicePages.h"
#include "client/NetAddressModel.h"
#include "client/devices/DeviceListModel.h"
#include "client/devices/LanSearchModel.h"
#include "client/ShellMessages.h"
#include "platform/camsdk/LanSearch.h"
#include "platform/win/codepage.h"
#include "client/AppServices.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

struct ColumnText {
  const char* key;
  const wchar_t* text;
  int width;
};
// ShowSearchRow fills its five texts in this order. Column 2, the serial number, doubles as the
// key into m_searchMap: RowOf, OnListDblClick and TickedSerials read it back from the list, so
// moving it means changing them too.
const ColumnText kColumns[] = {{"TIP_IPADDR", L"IP地址", 120},
                               {"TIP_MAC", L"物理地址", 120},
                               {"TIP_SN", L"序列号", 140},
                               {"TIP_DEVTYPE", L"设备类型", 115},
                               {"TIP_NOWSTATE", L"当前状态", 240}};

struct ControlText {
  int id;
  const char* key;
  const wchar_t* text;
};
const ControlText kTexts[] = {
    {IDC_TIP_GRP_DEVADD, "IDC_TIP_GRP_DEVADD", L"设备增加"},
    {IDC_TXT_ADDDEV_DEVNAME, "IDC_TXT_ADDDEV_DEVNAME", L"设备名称"},
    {IDC_TXT_ADDDEV_IP, "IDC_TXT_ADDDEV_IP", L"IP地址"},
    {IDC_TXT_ADDDEV_PORT, "IDC_TXT_ADDDEV_PORT", L"辅助通道端口"},
    {IDC_TXT_ADDDEV_USER, "IDC_TXT_ADDDEV_USER", L"登录帐户"},
    {IDC_TXT_ADDDEV_PASS, "IDC_TXT_ADDDEV_PASS", L"登录密码"},
    {IDC_TXT_ADDDEV_VPORT, "IDC_TXT_ADDDEV_VPORT", L"视频端口"},
    {IDC_TXT_ADDDEV_SAVEDIR, "IDC_TXT_ADDDEV_SAVEDIR", L"存储目录"},
    {IDC_BNT_GETDIR, "IDC_BNT_GETDIR", L"选择"},
    {IDC_BNT_SELECTITEM, "IDC_BNT_SELECTITEM", L"接收人脸"},
    {IDC_BNT_DELETECFG, "IDC_BNT_DELETECFG", L"删除设备"},
    {IDC_BNT_SAVEDEVCFG, "IDC_BNT_SAVEDEVCFG", L"保存设备"},
    {IDC_BNT_SEARCH, "IDC_BNT_SEARCH", L"开始搜索"},
    {IDC_BNT_SELECTINV, "IDC_BNT_SELECTINV", L"反选"},
    {IDC_BNT_ADDDEV, "IDC_BNT_ADDDEV", L"批量增加"},
    {IDC_BATCHANGEIP, "IDC_BATCHANGEIP", L"批量修改IP"},
    {IDC_TXT_SEARCHSTATE, "IDC_TXT_ADDDEV_GROUPNAME", L"设备分组"},
    {IDC_BNTRECV_CAR, "IDC_BNTRECV_CAR", L"是否接收机动车识别"},
    {IDC_BNTRECV_BODY, "IDC_BNTRECV_BODY", L"是否接收人形识别"},
    {IDC_BNTRECV_CARNUM, "IDC_BNTRECV_CARNUM", L"是否接收车牌识别"},
    {IDC_BNTRECV_BIKE, "IDC_BNTRECV_BIKE", L"是否接收非机动车识别"},
};

// The receive-flag boxes with their bits; all but the first need the "pfv_cfg" switch.
struct RecvBox {
  int id;
  int bit;
};
const RecvBox kRecvBoxes[] = {{IDC_BNT_SELECTITEM, 1}, {IDC_BNTRECV_BODY, 2}, {IDC_BNTRECV_CAR, 4},
                              {IDC_BNTRECV_CARNUM, 8}, {IDC_BNTRECV_BIKE, 16}};

// The status line and the buttons of the row under the list, left to right.
const int kBottomRow[] = {IDC_TXT_SEARCHSTATE, IDC_BATCHANGEIP, IDC_BNT_SEARCH, IDC_BNT_SELECTINV, IDC_BNT_ADDDEV};

// The bottom row begins this far from the right edge: in a client area 1000 wide it starts at x =
// 120.
constexpr int kBottomRowStart = 880;
constexpr int kBottomRowGap = 8;
constexpr int kStatusTopFromBottom = 36;
// kClearStatus and kTimedSearchEnded travel in the same LPARAM as the countdown, so they must stay
// outside its range of 1 to kSearchSeconds.
constexpr LPARAM kClearStatus = -1;
constexpr LPARAM kTimedSearchEnded = 8888;
constexpr int kSearchSeconds = 10;
constexpr int kSubnetPasses = 20;
constexpr int kThreadStackBytes = 64000;
constexpr size_t kShortRecordBytes = 4068;  // a record of version 1001 or lower ends here

// Guards g_pDeviceCfgSheet against the SDK's search callback.
std::mutex g_sheetLock;

CString Wide(const std::string& text) { return CString(win::AnsiToWide(text).c_str()); }

// One network setting of this computer as text. As used below, index 0 is the address, 1 the mask,
// 2 the gateway, 3 and 4 the DNS servers.
std::string NetworkParam(int index) {
  char buffer[32] = {};
  IP_NET_DVR_GetNetworkParam(index, buffer, sizeof buffer);
  return FieldText(buffer);
}

// A free address of this computer's subnet for the camera; empty when the SDK has none.
std::string FreeAddressFor(const std::string& serial) {
  // The buffer serves both ways: the serial number goes in and the address comes back in its
  // place.
  char buffer[64] = {};
  SetFieldText(buffer, serial);
  if (IP_NET_DVR_GetOneIPAddress(buffer, sizeof buffer) < 0) return std::string();
  const std::string address = FieldText(buffer);
  return address.size() >= 8 ? address : std::string();
}

}  // namespace

// Set in OnInitDialog, cleared in OnDestroy and again in the destructor, each time under
// g_sheetLock. Code on another thread must hold that lock for as long as it uses the page.
CDeviceCfgSheetDlg* g_pDeviceCfgSheet = nullptr;

// Takes a raw search reply to the page, if one exists. The short form is copied first because the
// version that tells whether more bytes follow lies within it; for a short record the rest of the
// copy stays zero. The lock is held through OnSearchResult, so the page cannot be torn down in the
// middle of a reply.
void OfferSearchResultToDeviceList(const char* record) {
  if (record == nullptr) return;
  _IPC_SEARCH_RECORD copy{};
  std::memcpy(&copy, record, kShortRecordBytes);
  if (copy.RecordVersion > 1001) std::memcpy(&copy, record, sizeof copy);
  std::lock_guard<std::mutex> lock(g_sheetLock);
  if (g_pDeviceCfgSheet != nullptr) g_pDeviceCfgSheet->OnSearchResult(copy);
}

IMPLEMENT_DYNAMIC(CDeviceCfgSheetDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CDeviceCfgSheetDlg, CHttpRecordTBaseDialog)
  ON_BN_CLICKED(IDC_BNT_SAVEDEVCFG, OnSaveDevice)
  ON_BN_CLICKED(IDC_BNT_DELETECFG, OnDeleteDevice)
  ON_BN_CLICKED(IDC_BNT_SELECTINV, OnInvertSelection)
  ON_BN_CLICKED(IDC_BNT_GETDIR, OnChooseDirectory)
  ON_EN_CHANGE(IDC_EDIT_DEVNAME, OnNameChanged)
  ON_EN_CHANGE(IDC_EDIT_DEVIP, OnAddressChanged)
  ON_EN_CHANGE(IDC_EDIT_DEVPORT, OnAddressChanged)
  ON_BN_CLICKED(IDC_BNT_SEARCH, OnSearch)
  ON_BN_CLICKED(IDC_BNT_ADDDEV, OnBatchAdd)
  ON_BN_CLICKED(IDC_BATCHANGEIP, OnBatchChangeIP)
  ON_NOTIFY(NM_DBLCLK, IDC_LIST_SEARCHDEV, OnListDblClick)
  ON_MESSAGE(WM_LANSEARCH_NOTIFY, OnLanSearchNotify)
END_MESSAGE_MAP()

CDeviceCfgSheetDlg::CDeviceCfgSheetDlg(CWnd* parent, const wchar_t* language)
    : CHttpRecordTBaseDialog(IDD_DEVICECFGSHEET_DLG, parent, nullptr, language) {}

// Clears the pointer first, which waits for a reply being handled and keeps later ones out, then
// ends the worker and stops a search still running. OnDestroy does part of this already; the
// repeat covers an object whose window was never made.
CDeviceCfgSheetDlg::~CDeviceCfgSheetDlg() {
  {
    std::lock_guard<std::mutex> lock(g_sheetLock);
    if (g_pDeviceCfgSheet == this) g_pDeviceCfgSheet = nullptr;
  }
  Kill(-1);
  if (m_nSearching != 0) IP_NET_DVR_StopSearchIPC();
}

void CDeviceCfgSheetDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // Data exchange can run more than once; a control that is already attached is left alone.
  if (m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_SEARCHDEV, m_list);
  if (m_cmbGroup.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEVGROUP, m_cmbGroup);
}

BOOL CDeviceCfgSheetDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  LimitEditTexts(*this, {{IDC_EDIT_DEVNAME, column_width::kDeviceName},
                         {IDC_EDIT_DEVIP, column_width::kDeviceIp},
                         {IDC_EDIT_DEVUSER, column_width::kDeviceUser},
                         {IDC_EDIT_DEVPASS, column_width::kDevicePassword},
                         {IDC_EDIT_SAVEDIR, column_width::kDeviceSaveDir}});
  {
    // Published only after the base class has set up the dialog, since a reply may come in on
    // another thread as soon as the pointer is visible and posts to this window.
    std::lock_guard<std::mutex> lock(g_sheetLock);
    g_pDeviceCfgSheet = this;
  }
  // ModifyStyle clears the first set of bits before it adds the second, so LVS_REPORT ends up set
  // although LVS_LIST contains its bit.
  m_list.ModifyStyle(LVS_EDITLABELS | LVS_ICON | LVS_SMALLICON | LVS_LIST, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  m_list.SetSortable(TRUE);
  FillGroupCombo();
  // With no camera picked yet, the form starts with receive flag 1 set.
  CheckDlgButton(IDC_BNT_SELECTITEM, BST_CHECKED);
  LoadText();
  return TRUE;
}

// The pointer is cleared before the window goes, so no search reply can post to a window that is
// being destroyed. OnSearchResult posts rather than sends for a related reason: a send would wait
// for this thread while this thread waits for g_sheetLock.
void CDeviceCfgSheetDlg::OnDestroy() {
  {
    std::lock_guard<std::mutex> lock(g_sheetLock);
    if (g_pDeviceCfgSheet == this) g_pDeviceCfgSheet = nullptr;
  }
  m_nSubnetState = -2;  // a running timed search ends its passes
  CHttpRecordTBaseDialog::OnDestroy();
  Kill(-1);
}

bool CDeviceCfgSheetDlg::PfvEnabled() {
  return AppServices().UiConfig().IsEnabled("CDeviceCfgSheetDlg", "pfv_cfg") != 0;
}

// Reloads the groups and shows only what the user may use. The save button serves both adding and
// changing, so either right brings it up.
int CDeviceCfgSheetDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  FillGroupCombo();
  const auto show = [this](int id, bool visible) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  show(IDC_BNT_SAVEDEVCFG,
       AppServices().HasRight("device", "adddevice") || AppServices().HasRight("device", "modifydevice"));
  show(IDC_BNT_DELETECFG, AppServices().HasRight("device", "deletevice"));
  show(IDC_BATCHANGEIP, AppServices().HasRight("device", "changedevip"));
  const bool pfv = PfvEnabled();
  for (int id : {IDC_BNTRECV_CAR, IDC_BNTRECV_BODY, IDC_BNTRECV_CARNUM, IDC_BNTRECV_BIKE}) show(id, pfv);
  return 0;
}

// Stretches the list to the window's width and to 50 above the bottom, then sets the bottom row
// from left to right. With cy = 600 and the list's top at 200, the list becomes 350 high; a window
// too low for it gives height 0 instead of a negative one.
void CDeviceCfgSheetDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // Sizes can arrive before the controls are attached.
  if (m_list.GetSafeHwnd() == nullptr) return;
  const CRect list = ChildRectOf(this, IDC_LIST_SEARCHDEV);
  m_list.MoveWindow(5, list.top, cx - 10, std::max(0, cy - 50 - static_cast<int>(list.top)));
  if (GetDlgItem(IDC_TXT_SEARCHSTATE) == nullptr) return;
  const int centre = cy - kStatusTopFromBottom + ChildRectOf(this, IDC_TXT_SEARCHSTATE).Height() / 2;
  int x = cx - kBottomRowStart;
  for (int id : kBottomRow) {
    CWnd* control = GetDlgItem(id);
    if (control == nullptr) continue;
    const CRect rect = ChildRectOf(this, id);
    control->MoveWindow(x, centre - rect.Height() / 2, rect.Width(), rect.Height());
    x += rect.Width() + kBottomRowGap;
  }
}

int CDeviceCfgSheetDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  SetColumnTitles(m_list, *this, ListColumnsOf(kColumns), LVCFMT_CENTER);
  for (const ControlText& item : kTexts) SetItemText(item.id, item.key, item.text);
  // Must come after the loop, which sets the group box title to its "add" wording; this puts the
  // "edit" wording back when a camera is picked.
  OnAddressChanged();
  return 0;
}

// Reloads the groups from the cache and keeps the chosen one by id, not by index, because groups
// added or removed shift the positions. If the remembered group is gone the first becomes
// selected; an empty map leaves no selection.
void CDeviceCfgSheetDlg::FillGroupCombo() {
  if (m_cmbGroup.GetSafeHwnd() == nullptr || g_pDataCache == nullptr) return;
  const int selected = m_cmbGroup.GetCurSel();
  const int64_t remembered = selected >= 0 ? static_cast<int64_t>(m_cmbGroup.GetItemData(selected)) : -1;
  m_organs.clear();
  g_pDataCache->getOrganMap(m_organs);
  m_cmbGroup.ResetContent();
  int choose = 0;
  for (const auto& [id, organ] : m_organs) {
    // Entries go in in map order and must stay in it: SelectedOrganId turns a combo index back
    // into a map position.
    const int index = m_cmbGroup.AddString(organ->name);
    m_cmbGroup.SetItemData(index, static_cast<DWORD_PTR>(id));
    if (id == remembered) choose = index;
  }
  if (m_cmbGroup.GetCount() > 0) m_cmbGroup.SetCurSel(choose);
}

// The id of the chosen group, found by stepping through m_organs: index 2 gives the third entry.
// With no selection, or an index beyond the map, the virtual root group is used.
int64_t CDeviceCfgSheetDlg::SelectedOrganId() {
  const int selected = m_cmbGroup.GetSafeHwnd() != nullptr ? m_cmbGroup.GetCurSel() : -1;
  if (selected < 0) return AppServices().VirtualRootOrganId();
  // The combo lists the organ map in its order.
  auto organ = m_organs.begin();
  for (int i = 0; i < selected && organ != m_organs.end(); ++i) ++organ;
  return organ != m_organs.end() ? organ->first : AppServices().VirtualRootOrganId();
}

// Adds up the bits of the ticked boxes: the first box and IDC_BNTRECV_CAR ticked give 1 | 4 = 5.
// Without the "pfv_cfg" switch only bit 1 can be set, since InitLayout hides the other boxes and
// their state must not count.
int CDeviceCfgSheetDlg::GetRecvFaceFlags() {
  const bool pfv = PfvEnabled();
  int flags = 0;
  for (const RecvBox& box : kRecvBoxes) {
    if ((box.bit == 1 || pfv) && IsDlgButtonChecked(box.id) == BST_CHECKED) flags |= box.bit;
  }
  return flags;
}

// Loads a camera into the form for editing; a null device leaves the form as it is. The group
// combo is refilled first so that the camera's group can be looked up in a current map.
int CDeviceCfgSheetDlg::SelectDevice(_DEVICE_INFO* device, bool) {
  if (device == nullptr) return 0;
  // Set before the fields are filled: writing the name raises EN_CHANGE, and OnNameChanged leaves
  // the folder alone once an id is set.
  m_nPickedDeviceId = device->id;
  // A copy of the camera as it was when the form opened. OnSaveDevice hands it to SaveDeviceForm
  // with the edits, and the save can then come back as kDeviceChangedElsewhere.
  m_pPickedOpened = std::make_shared<const _DEVICE_INFO>(*device);
  m_strAutoFolder.Empty();
  FillGroupCombo();
  SetDlgItemInt(IDC_EDIT_DEVVPORT, device->videoport);
  SetDlgItemInt(IDC_EDIT_DEVPORT, device->ptzport);
  SetDlgItemText(IDC_EDIT_DEVUSER, device->user);
  SetDlgItemText(IDC_EDIT_DEVPASS, device->pwd);
  SetDlgItemText(IDC_EDIT_DEVIP, device->ip);
  SetDlgItemText(IDC_EDIT_DEVNAME, device->name);
  SetDlgItemText(IDC_EDIT_SAVEDIR, device->savedir);
  for (const RecvBox& box : kRecvBoxes) {
    // A RecvFace of 5 ticks the boxes with bits 1 and 4 and clears the rest.
    CheckDlgButton(box.id, (device->RecvFace & box.bit) != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  const auto organ = m_organs.find(device->organ_id);
  if (organ != m_organs.end()) m_cmbGroup.SelectString(-1, organ->second->name);
  OnAddressChanged();
  return 0;
}

void CDeviceCfgSheetDlg::OnNameChanged() {
  // A stored camera keeps its folder; a new camera's folder follows its name until the user types another.
  if (m_nPickedDeviceId != 0) return;
  CString current;
  GetDlgItemText(IDC_EDIT_SAVEDIR, current);
  // A folder that differs from the last one proposed was typed or chosen by the user and is kept.
  if (!current.IsEmpty() && current != m_strAutoFolder) return;
  CString name;
  GetDlgItemText(IDC_EDIT_DEVNAME, name);
  // Remembered before it is shown, so the next change of the name recognises the folder as its own
  // proposal and may replace it. An empty name empties the folder as well.
  m_strAutoFolder = name.IsEmpty() ? CString() : DefaultDeviceFolder(name);
  SetDlgItemText(IDC_EDIT_SAVEDIR, m_strAutoFolder);
}

// Sets only the title of the group box, "edit" with a camera picked and "add" without; the address
// itself is not read. Whatever changes m_nPickedDeviceId calls this afterwards to keep the title
// in step.
void CDeviceCfgSheetDlg::OnAddressChanged() {
  if (GetSafeHwnd() == nullptr) return;
  if (m_nPickedDeviceId != 0) {
    SetItemText(IDC_TIP_GRP_DEVADD, "IDC_TIP_GRP_DEVEDIT", L"设备修改");
  } else {
    SetItemText(IDC_TIP_GRP_DEVADD, "IDC_TIP_GRP_DEVADD", L"设备增加");
  }
}

void CDeviceCfgSheetDlg::OnChooseDirectory() {
  const CString title = GetText("STR_TIP_INPUT_SELDIR", L"请选择存储目录");
  wchar_t name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = GetSafeHwnd();
  info.pszDisplayName = name;
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  CString chosen;
  if (LPITEMIDLIST item = SHBrowseForFolder(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDList(item, path)) chosen = path;
    // The shell allocates the item list and leaves it to the caller to free.
    CoTaskMemFree(item);
  }
  // The folder is stored with a closing separator: "D:\faces" becomes "D:\faces\", while a drive
  // root such as "D:\" already has one.
  if (!chosen.IsEmpty() && chosen.Right(1) != L"\\" && chosen.Right(1) != L"/") chosen += L"\\";
  SetDlgItemText(IDC_EDIT_SAVEDIR, chosen);
}

void CDeviceCfgSheetDlg::OnInvertSelection() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck(row, !m_list.GetCheck(row));
}

// Copies the controls into the form without checking them. A port that is empty or not a number
// reads as 0. The device id and the opened copy are not set here; OnSaveDevice fills those in.
void CDeviceCfgSheetDlg::ReadForm(DeviceForm& form) {
  GetDlgItemText(IDC_EDIT_DEVNAME, form.name);
  GetDlgItemText(IDC_EDIT_DEVIP, form.address);
  GetDlgItemText(IDC_EDIT_DEVUSER, form.user);
  GetDlgItemText(IDC_EDIT_DEVPASS, form.password);
  GetDlgItemText(IDC_EDIT_SAVEDIR, form.saveDir);
  form.ptzPort = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEVPORT, nullptr, TRUE));
  form.videoPort = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEVVPORT, nullptr, TRUE));
  form.recvFace = GetRecvFaceFlags();
  form.organId = SelectedOrganId();
}

// Tells the user about a result; one without a message key shows nothing. The name is put into the
// text only for kDeviceAddressTaken, so other callers may leave it out.
void CDeviceCfgSheetDlg::ShowResult(int result, const CString& clashName) {
  const DeviceListMessage message = DeviceListResultMessage(result);
  if (message.key == nullptr) return;
  CString text = GetText(message.key, message.text);
  if (result == kDeviceAddressTaken) text = FillText(text, {clashName});
  ::MessageBox(GetSafeHwnd(), text, L"Telvane", MB_OK);
}

// Decides whether a save changes the picked camera (IDYES), adds another (IDNO) or is dropped
// (IDCANCEL). The question comes up only when the address or port no longer leads to the picked
// camera. A camera that has left the cache cannot be changed, so the answer is then IDNO without
// asking.
int CDeviceCfgSheetDlg::AskMoveOrAdd(const DeviceForm& form) {
  CString idText;
  idText.Format(L"%lld", static_cast<long long>(m_nPickedDeviceId));
  _DEVICE_INFO* picked = nullptr;
  if (!g_pDataCache->getDeviceById(idText, picked) || picked == nullptr) return IDNO;
  if (StoredDeviceAt(form.address, form.ptzPort) == picked) return IDYES;  // its own address and port
  const CString question =
      FillText(GetText("DEVCFG_MOVE_OR_ADD", L"地址或端口已改动。选“是”把设备“%s”改到新地址，选“否”增加一台新设备。"),
               {picked->name});
  return ::MessageBox(GetSafeHwnd(), question, L"Telvane", MB_YESNOCANCEL | MB_ICONQUESTION);
}

void CDeviceCfgSheetDlg::RefreshDevices() {
  if (g_pDevDlg == nullptr) return;
  g_pDevDlg->RefreshDeviceTree();
  g_pDevDlg->LoginAllDevice();
}

// Saves the form as a change or as a new camera. SaveDeviceForm may adjust the form it is given,
// so the folder and the port are written back to the controls afterwards, and the port as typed is
// kept for comparison. A camera changed elsewhere is handled before that, because its current
// values replace the whole form.
void CDeviceCfgSheetDlg::OnSaveDevice() {
  DeviceForm form;
  ReadForm(form);
  const int typedPort = form.ptzPort;
  NewDeviceTexts texts{GetText("DEVTYPE_IPC", L"摄像头"), GetText("DEVTYPE_LOCAL", L"本地")};
  if (m_nPickedDeviceId != 0) {
    const int answer = AskMoveOrAdd(form);
    if (answer == IDCANCEL) return;
    // Id 0 makes the save add a camera; the opened copy goes along only when an existing one is
    // changed.
    form.deviceId = answer == IDYES ? m_nPickedDeviceId : 0;
    if (form.deviceId != 0) form.opened = m_pPickedOpened;
  }
  DeviceSaveOutcome outcome;
  const int result = SaveDeviceForm(form, texts, outcome);
  if (result == kDeviceChangedElsewhere) {
    ShowResult(result);
    ShowCurrentRow(outcome.device);
    return;
  }
  if (result != kDeviceBadName && result != kDeviceAddressTaken) SetDlgItemText(IDC_EDIT_SAVEDIR, form.saveDir);
  if (form.ptzPort != typedPort) SetDlgItemInt(IDC_EDIT_DEVPORT, form.ptzPort);
  if (result != kDeviceOk) {
    ShowResult(result, outcome.clashName);
    return;
  }
  // The form now edits the camera just saved, so a second click changes it instead of adding it
  // again. The opened copy is renewed too, otherwise the next save would be compared with values
  // from before this one.
  m_nPickedDeviceId = outcome.device != nullptr ? outcome.device->id : 0;
  m_pPickedOpened.reset();
  if (outcome.device != nullptr) m_pPickedOpened = std::make_shared<const _DEVICE_INFO>(*outcome.device);
  m_strAutoFolder.Empty();
  // The old session ends before RefreshDevices asks for logins, so that the login pass finds this
  // camera logged out.
  if (outcome.endSession && g_pDevDlg != nullptr) g_pDevDlg->LogoutDevice(outcome.device);
  RefreshDevices();
  OnAddressChanged();
}

// The camera as the database holds it now, after a save found it changed at another workstation; a camera deleted
// there leaves the form to add a new one.
void CDeviceCfgSheetDlg::ShowCurrentRow(_DEVICE_INFO* current) {
  RefreshDevices();
  if (current != nullptr) {
    SelectDevice(current, false);
    return;
  }
  m_nPickedDeviceId = 0;
  m_pPickedOpened.reset();
  OnAddressChanged();
}

// Deletes the camera found by the address and port in the form, which need not be the one picked.
// CheckDeviceDelete runs before the question and supplies the name shown in it. Afterwards the
// tree item and the video pane are cleared and the form moves on to the neighbouring camera, if
// there is one.
void CDeviceCfgSheetDlg::OnDeleteDevice() {
  CString address;
  CString port;
  GetDlgItemText(IDC_EDIT_DEVIP, address);
  GetDlgItemText(IDC_EDIT_DEVPORT, port);
  CString name;
  const int checked = CheckDeviceDelete(address, port, name);
  if (checked != kDeviceOk) {
    ShowResult(checked);
    return;
  }
  // A delete takes the camera off every page and its sessions: nothing brings it back.
  const CString question = FillText(GetText("DEVCFG_DELETE_ASK", L"确定删除设备“%s”（%s）吗？删除后无法恢复。"),
                                    {name, address});
  if (::MessageBox(GetSafeHwnd(), question, L"Telvane", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  _DEVICE_INFO* deleted = nullptr;
  const int result = DeleteDeviceByKey(address, port, deleted);
  if (result != kDeviceOk) {
    ShowResult(result);
    return;
  }
  // When the form was editing the deleted camera, it turns into a form for a new one.
  if (m_nPickedDeviceId == deleted->id) {
    m_nPickedDeviceId = 0;
    OnAddressChanged();
  }
  if (g_pDevDlg == nullptr) return;
  // The neighbour has to be taken while the tree still has its old order, before RefreshDeviceTree
  // rebuilds it.
  const int64_t neighbour = g_pDevDlg->RemoveDeviceItem(deleted);
  g_pDevDlg->StopFirstPaneOf(deleted->id);
  g_pDevDlg->RefreshDeviceTree();
  CString neighbourName;
  _DEVICE_INFO* next = nullptr;
  if (neighbour > 0 && g_pDevDlg->FindDeviceName(neighbour, neighbourName)) {
    CString idText;
    idText.Format(L"%lld", static_cast<long long>(neighbour));
    if (g_pDataCache->getDeviceById(idText, next)) SelectDevice(next, false);
  }
}

// ---- LAN search ----------------------------------------------------------------------------------------------

size_t CDeviceCfgSheetDlg::SearchEntryCount() {
  std::lock_guard<std::mutex> lock(m_mapLock);
  return m_searchMap.size();
}

// Stores one search reply and tells the UI thread about it. The entry is copied out, given its
// login account and written back in a second locked step, so GetDefaultLoginAccount runs without
// the map lock. It touches no control itself, because it runs on the thread that delivers the
// reply.
int CDeviceCfgSheetDlg::OnSearchResult(const _IPC_SEARCH_RECORD& record) {
  _IPC_SEARCH_RECORD terminated = record;
  camsdk::TerminateRecordTexts(terminated);  // texts are read within their fields only
  const std::string serial = SerialKey(terminated);
  _SEARCH_DEVICE_INFO copy;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    copy = m_searchMap[serial];
  }
  copy.SearchRecord = terminated;
  GetDefaultLoginAccount(copy, terminated);
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    // Only the three fields worked out here are written, which keeps a row number that
    // ShowSearchRow may have stored in between. If a new search has emptied the map meanwhile, the
    // entry is made again.
    _SEARCH_DEVICE_INFO& entry = m_searchMap[serial];
    entry.SearchRecord = copy.SearchRecord;
    entry.strLoginUser = copy.strLoginUser;
    entry.strLoginPassword = copy.strLoginPassword;
  }
  // The string passes to OnLanSearchNotify with the message. If the post fails nobody receives it,
  // so it is freed here.
  auto* notice = new std::string(serial);
  if (!PostMessage(WM_LANSEARCH_NOTIFY, reinterpret_cast<WPARAM>(notice), 0)) delete notice;
  return 0;
}

// Searches the list itself instead of using the stored nRow, since the list is sortable and its
// rows can move. Returns -1 when the serial number has no row.
int CDeviceCfgSheetDlg::RowOf(const std::string& serial) {
  const CString key = Wide(serial);
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (m_list.GetItemText(row, 2) == key) return row;
  }
  return -1;
}

CString CDeviceCfgSheetDlg::SearchStateText(const _SEARCH_DEVICE_INFO& entry) {
  return IsCameraAdded(entry) ? GetText("DEVCFG_SEARCH_ADDED", L"已添加") : GetText("DEVCFG_SEARCH_NOTADDED", L"未添加");
}

// Adds or updates the row of one camera. A camera that answers several times keeps a single row,
// because RowOf is asked before anything is inserted. The entry is copied under the lock and the
// list is changed without it, so search replies are not held up by the drawing.
void CDeviceCfgSheetDlg::ShowSearchRow(const std::string& serial) {
  CString texts[5];
  _SEARCH_DEVICE_INFO entry;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    const auto found = m_searchMap.find(serial);
    if (found == m_searchMap.end()) return;  // a new search removed it
    entry = found->second;
  }
  const _IPC_SEARCH_RECORD& record = entry.SearchRecord;
  texts[0] = Wide(FieldText(record.IpAddress));
  texts[1] = Wide(FieldText(record.MacAddress));
  texts[2] = Wide(serial);
  texts[3] = Wide(FieldText(record.DeviceType));
  texts[4] = SearchStateText(entry);
  int row = RowOf(serial);
  if (row < 0) {
    // An edit in progress is closed before the list gains a row.
    m_list.EndEdit(TRUE);
    row = m_list.InsertItem(m_list.GetItemCount(), L"");
  }
  m_list.SetItemText(row, 0, texts[0]);
  for (int column = 1; column < 5; ++column) m_list.SetItemText(row, column, texts[column]);
  std::lock_guard<std::mutex> lock(m_mapLock);
  // Looked up again because the lock was released in between and the entry may be gone.
  const auto found = m_searchMap.find(serial);
  if (found != m_searchMap.end()) found->second.nRow = row;
}

// Receives three kinds of message, told apart by wParam: a value above 1 is a pointer to a serial
// number, 1 is a subnet pass with its number in lParam, and 0 is a status code or the seconds left
// in the countdown. New codes must not use a wParam above 1, which would be taken as a pointer.
LRESULT CDeviceCfgSheetDlg::OnLanSearchNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam > 1) {
    // Takes over the string posted by OnSearchResult and frees it on return.
    std::unique_ptr<std::string> serial(reinterpret_cast<std::string*>(wParam));
    ShowSearchRow(*serial);
    return 0;
  }
  CString status;
  if (wParam == 1) {
    const int count = FixOtherSubnetDevices(static_cast<int>(lParam));
    if (count > 0) status = FillText(GetText("IDS_TIP_WAITCHANGEIP_PROCESS_FMT", L"正在修改设备IP地址中共%d个..."),
                                     {NumberText(count)});
    if (count > 0) SetDlgItemText(IDC_TXT_SEARCHSTATE, status);
    return 0;
  }
  if (lParam == kClearStatus) {
    SetDlgItemText(IDC_TXT_SEARCHSTATE, L"");
  } else if (lParam == kTimedSearchEnded) {
    OnAutoSearchDone();
  } else {
    status = FillText(GetText("IDS_TIP_SHOWSEARH_PROCESS_FMT", L"搜索设备中%d,共搜索到%d个..."),
                      {NumberText(static_cast<long long>(lParam)), NumberText(m_list.GetItemCount())});
    SetDlgItemText(IDC_TXT_SEARCHSTATE, status);
  }
  return 0;
}

// Switches the search on or off. Stopping needs no right and keeps the results; starting needs
// "adddevice" and empties both the map and the list first, so that they hold the replies of one
// search. They are emptied before the SDK starts, or early replies would be lost.
void CDeviceCfgSheetDlg::OnSearch() {
  if (m_nSearching != 0) {
    IP_NET_DVR_StopSearchIPC();
    m_nSearching = 0;
    SetItemText(IDC_BNT_SEARCH, "IDC_BNT_SEARCH_START", L"开始搜索");
    return;
  }
  if (!AppServices().HasRight("device", "adddevice")) {
    ShowResult(kDeviceNoActionRight);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    m_searchMap.clear();
  }
  m_list.DeleteAllItems();
  IP_NET_DVR_StartSearchIPC();
  m_nSearching = 1;
  SetItemText(IDC_BNT_SEARCH, "IDC_BNT_SEARCH_STOP", L"停止搜索");
}

// Puts the selected search result into the form as a new camera. Nothing is stored until the user
// saves.
void CDeviceCfgSheetDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  const std::string serial = win::WideToAnsi(m_list.GetItemText(row, 2).GetString());
  SearchedCamera camera;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    const auto found = m_searchMap.find(serial);
    if (found == m_searchMap.end()) return;
    camera = CameraOfEntry(found->second);
  }
  CreateMultiDir(ReceiveFolder().GetString());
  m_nPickedDeviceId = 0;  // a camera of the search list is a new one
  m_strAutoFolder.Empty();
  SetDlgItemInt(IDC_EDIT_DEVVPORT, camera.videoPort);
  SetDlgItemInt(IDC_EDIT_DEVPORT, camera.ptzPort);
  SetDlgItemText(IDC_EDIT_DEVUSER, camera.user);
  SetDlgItemText(IDC_EDIT_DEVPASS, camera.password);
  SetDlgItemText(IDC_EDIT_DEVIP, camera.ip);
  SetDlgItemText(IDC_EDIT_SAVEDIR, CString());
  SetDlgItemText(IDC_EDIT_DEVNAME, camera.ip);
  // Setting the name above has already made OnNameChanged propose a folder from the address. This
  // replaces it with the camera's own folder name, or the receive folder when it has none, and
  // records it so that a later change of the name may still replace it.
  m_strAutoFolder = camera.folderName.IsEmpty() ? ReceiveFolder() : DefaultDeviceFolder(camera.folderName);
  SetDlgItemText(IDC_EDIT_SAVEDIR, m_strAutoFolder);
  OnAddressChanged();
}

std::vector<std::string> CDeviceCfgSheetDlg::TickedSerials() {
  std::vector<std::string> serials;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (m_list.GetCheck(row)) serials.push_back(win::WideToAnsi(m_list.GetItemText(row, 2).GetString()));
  }
  return serials;
}

// Adds the ticked cameras with the group and receive flags of the form. Ticked rows whose entry
// has left the map are passed over. A refusal or other failure is reported and returns before any
// session is ended or the tree is refreshed.
void CDeviceCfgSheetDlg::OnBatchAdd() {
  const CString folder = ReceiveFolder();
  SetDlgItemText(IDC_EDIT_SAVEDIR, folder);
  // The ticked entries are copied under the map lock; the writes run without it.
  std::vector<SearchedCamera> cameras;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (const std::string& serial : TickedSerials()) {
      const auto found = m_searchMap.find(serial);
      if (found != m_searchMap.end()) cameras.push_back(CameraOfEntry(found->second));
    }
  }
  const NewDeviceTexts texts{GetText("TIP_DEVCFG_DEVTYP_0", L"摄像头"), GetText("TIP_DEVCFG_LOCADDR", L"本地")};
  CString refused;
  std::vector<_DEVICE_INFO*> endSessions;
  const int result = BatchAddCameras(cameras, GetRecvFaceFlags(), SelectedOrganId(), texts, refused, endSessions);
  if (result == kDeviceNotRoleDevice) {
    CString text = GetText("DEVCFG_BATADD_DEVICE_NORIGHT", L"没有权限访问设备{devip},请联系管理员!");
    text.Replace(L"{devip}", refused);
    ::MessageBox(GetSafeHwnd(), text, L"Telvane", MB_OK);
    return;
  }
  if (result != kDeviceOk) {
    ShowResult(result, refused);
    return;
  }
  // As in OnSaveDevice, sessions end before the refresh asks for logins.
  for (_DEVICE_INFO* device : endSessions) {
    if (g_pDevDlg != nullptr) g_pDevDlg->LogoutDevice(device);
  }
  RefreshDevices();
  // The state column is worked out when a row is shown, so the ticked rows are shown again to
  // reflect what was added.
  for (const std::string& serial : TickedSerials()) ShowSearchRow(serial);
}

// Begins the one-click add once the user confirms: a search is started unless one is running, and
// Thread then times it. The return value is 0 whether or not it went ahead.
int CDeviceCfgSheetDlg::AutoAddDevice() {
  if (!AppServices().HasRight("device", "adddevice")) return 0;
  if (::MessageBox(GetSafeHwnd(), GetText("MSG_AUTOADDDEV_TIPMSG", L"需要执行一键自动添加设备吗？"), L"Telvane",
                   MB_YESNO) != IDYES) {
    return 0;
  }
  if (m_nSearching == 0) OnSearch();
  Start(kThreadStackBytes);
  return 0;
}

// Times the automatic add by posting messages; the work on controls and cameras happens in
// OnLanSearchNotify. It counts down from 10 to 1, one second each, then makes up to 20 subnet
// passes, and finally reports the end so that the cameras found are added. When Wait returns 0 the
// thread leaves at once, without that final message.
int CDeviceCfgSheetDlg::Thread() {
  for (int n = kSearchSeconds; n >= 1; --n) {
    PostMessage(WM_LANSEARCH_NOTIFY, 0, n);
    if (Wait(1000, 200) == 0) return 0;
  }
  // States of the subnet fix: -1 not yet decided, 0 agreed, 1 no camera left to move, -2 declined
  // or the page is closing. The last two end the passes.
  m_nSubnetState = -1;
  for (int n = kSubnetPasses; n >= 1; --n) {
    const int state = m_nSubnetState.load();
    if (state == -2 || state == 1) break;
    PostMessage(WM_LANSEARCH_NOTIFY, 1, n);
    // Holds back the next pass until FixOtherSubnetDevices has decided, which includes the time
    // its question stays open. That box handles messages while m_subnetLock is held, so a further
    // pass arriving then would enter the function again on the same thread.
    while (m_nSubnetState.load() == -1) {
      if (Wait(200, 200) == 0) return 0;
    }
    if (Wait(1000, 200) == 0) return 0;
  }
  PostMessage(WM_LANSEARCH_NOTIFY, 0, kTimedSearchEnded);
  return 0;
}

// Ticks every row and adds them all, then switches off the search that is still running; OnSearch
// acts as the stop button here.
void CDeviceCfgSheetDlg::OnAutoSearchDone() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck(row, TRUE);
  OnBatchAdd();
  SetDlgItemText(IDC_TXT_SEARCHSTATE, L"");
  if (m_nSearching != 0) OnSearch();
}

// Moves found cameras from other subnets to free addresses here. The first pass that finds any
// asks the user; later ones act on the stored answer. Returns how many were outside, 0 when none
// are left.
int CDeviceCfgSheetDlg::FixOtherSubnetDevices(int pass) {
  std::lock_guard<std::mutex> subnet(m_subnetLock);
  uint32_t pcAddress = 0;
  uint32_t mask = 0;
  ParseIpv4(NetworkParam(0), &pcAddress);
  ParseIpv4(NetworkParam(1), &mask);
  std::vector<std::string> outside;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (const auto& [serial, entry] : m_searchMap) {
      if (OutsideSubnet(FieldText(entry.SearchRecord.IpAddress), pcAddress, mask) && MayReaddressCamera(entry)) {
        outside.push_back(serial);
      }
    }
  }
  if (outside.empty()) {
    m_nSubnetState = 1;
    return 0;
  }
  if (m_nSubnetState.load() == -1) {
    // Moving cameras needs the right of the batch address change; without it the fix ends as declined.
    const bool agreed =
        AppServices().HasRight("device", "changedevip") &&
        ::MessageBox(GetSafeHwnd(), GetText("MSG_FIND_DIFFIPADDR", L"检测到不同网络的设备IP地址，是否自动批量修改？"),
                     L"Telvane", MB_YESNO) == IDYES;
    m_nSubnetState = agreed ? 0 : -2;
    if (!agreed) return 1;
  }
  // New addresses go out only in passes divisible by 10. Counting down from 20, that is pass 20,
  // right after the user agrees, and pass 10 as a second try; the passes between only refresh the
  // count.
  if (m_nSubnetState.load() != 0 || pass % 10 != 0) return static_cast<int>(outside.size());
  for (const std::string& serial : outside) {
    const std::string address = FreeAddressFor(serial);
    // With no free address to give, the camera stays where it is and still counts as outside in
    // the next pass.
    if (address.empty()) continue;
    _IPC_SEARCH_RECORD record{};
    {
      std::lock_guard<std::mutex> lock(m_mapLock);
      const auto found = m_searchMap.find(serial);
      if (found == m_searchMap.end()) continue;
      // The new address is also stored in the map, so the camera no longer counts as outside in
      // the next pass unless another reply brings back its old address.
      SetFieldText(found->second.SearchRecord.IpAddress, address);
      record = found->second.SearchRecord;
      // The login account goes into the copy to be sent, not into the record kept in the map.
      SetProvingAccount(record, found->second.strLoginUser, found->second.strLoginPassword);
    }
    IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return static_cast<int>(outside.size());
}

// Gives the ticked cameras consecutive settings from one dialog. The first ticked camera still in
// the map serves as the template; the user edits a start address, mask, gateway and DNS servers.
// Rights and all addresses are checked before the first change is sent, so a refusal at any of
// those steps leaves every camera as it was.
void CDeviceCfgSheetDlg::OnBatchChangeIP() {
  if (!AppServices().HasRight("device", "changedevip")) {
    ShowResult(kDeviceNoActionRight);
    return;
  }
  const std::vector<std::string> ticked = TickedSerials();
  _SEARCH_DEVICE_INFO templateRecord;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (const std::string& serial : ticked) {
      const auto entry = m_searchMap.find(serial);
      if (entry == m_searchMap.end()) continue;
      templateRecord = entry->second;
      found = true;
      break;
    }
  }
  if (!found) {
    ::MessageBox(GetSafeHwnd(), GetText("SELECT_DEVICE_FIRST", L"请先选择需要修改的设备"),
                 GetText("SELECT_INFO_ERROR_TIP", L"选择错误"), MB_OK);
    return;
  }
  std::string start = FreeAddressFor(SerialKey(templateRecord.SearchRecord));
  if (start.empty()) {
    start = NetworkParam(0);
    if (!start.empty()) start.back() = start.back() == '9' ? '2' : '9';
  }
  _IPC_SEARCH_RECORD& proposed = templateRecord.SearchRecord;
  SetFieldText(proposed.IpAddress, start);
  SetFieldText(proposed.SubnetMask, NetworkParam(1));
  SetFieldText(proposed.Gateway, NetworkParam(2));
  SetFieldText(proposed.Dns1, NetworkParam(3));
  SetFieldText(proposed.Dns2, NetworkParam(4));
  // The dialog edits templateRecord in place; cancelling it sends nothing.
  if (!EditBatchAddress(this, GetLanguage(), templateRecord)) return;
  const _IPC_SEARCH_RECORD& edited = templateRecord.SearchRecord;
  uint32_t startAddress = 0;
  uint32_t mask = 0;
  ParseIpv4(FieldText(edited.IpAddress), &startAddress);
  ParseIpv4(FieldText(edited.SubnetMask), &mask);

  // Each ticked camera still in the map, with its own record (its MAC stays its own) and login account.
  std::vector<_SEARCH_DEVICE_INFO> cameras;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (const std::string& serial : ticked) {
      const auto entry = m_searchMap.find(serial);
      if (entry != m_searchMap.end()) cameras.push_back(entry->second);
    }
  }
  // Only cameras of the user's role are re-addressed; one beyond it leaves every camera as it was.
  for (const _SEARCH_DEVICE_INFO& camera : cameras) {
    if (MayReaddressCamera(camera)) continue;
    CString text = GetText("DEVCFG_BATADD_DEVICE_NORIGHT", L"没有权限访问设备{devip},请联系管理员!");
    text.Replace(L"{devip}", Wide(FieldText(camera.SearchRecord.IpAddress)));
    ::MessageBox(GetSafeHwnd(), text, L"Telvane", MB_OK);
    return;
  }
  // Collects the addresses the plan must avoid, beginning with those of the stored cameras. Text
  // that does not parse as an address is passed over.
  std::set<uint32_t> taken;
  CDataCache::DeviceMap devices;
  if (g_pDataCache != nullptr) g_pDataCache->getDeviceMap(devices);
  for (const auto& [key, device] : devices) {
    uint32_t address = 0;
    if (device != nullptr && ParseIpv4(win::WideToAnsi(device->ip.GetString()), &address)) taken.insert(address);
  }
  // Every address in use on that network as the search sees it: the cameras found but not ticked (the ticked
  // ones give theirs up), this computer and the gateway.
  {
    const std::set<std::string> moving(ticked.begin(), ticked.end());
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (const auto& [serial, entry] : m_searchMap) {
      uint32_t address = 0;
      if (moving.count(serial) == 0 && ParseIpv4(FieldText(entry.SearchRecord.IpAddress), &address)) {
        taken.insert(address);
      }
    }
  }
  for (const std::string& own : {NetworkParam(0), FieldText(edited.Gateway)}) {
    uint32_t address = 0;
    if (ParseIpv4(own, &address)) taken.insert(address);
  }
  std::vector<uint32_t> addresses;
  uint32_t bad = 0;
  // Plans one address for each camera, so addresses[i] belongs to cameras[i] below. If the plan
  // fails, the address in bad is shown and nothing is sent.
  if (PlanBatchAddresses(startAddress, mask, cameras.size(), taken, addresses, bad) != kBatchAddressesOk) {
    CString text = GetText("DEVCFG_BATCHIP_BAD_ADDRESS", L"地址{devip}不可用,没有修改任何设备");
    text.Replace(L"{devip}", Wide(FormatIpv4(bad)));
    ::MessageBox(GetSafeHwnd(), text, L"Telvane", MB_OK);
    return;
  }
  // The part of the record from MacAddress up to Reserved2 is taken over from the edited template;
  // outside it only the fields set by name below are filled, the rest stays zero.
  constexpr size_t kBlockStart = offsetof(_IPC_SEARCH_RECORD, MacAddress);
  constexpr size_t kBlockEnd = offsetof(_IPC_SEARCH_RECORD, Reserved2);
  for (size_t i = 0; i < cameras.size(); ++i) {
    _IPC_SEARCH_RECORD record{};
    std::memcpy(reinterpret_cast<char*>(&record) + kBlockStart, reinterpret_cast<const char*>(&edited) + kBlockStart,
                kBlockEnd - kBlockStart);
    // Must follow the block copy, which brought in the template camera's MAC. The camera's own
    // MAC, serial number, planned address and login account then replace the template's values.
    std::memcpy(record.MacAddress, cameras[i].SearchRecord.MacAddress, sizeof record.MacAddress);
    SetFieldText(record.SerialNumber, SerialKey(cameras[i].SearchRecord));
    SetFieldText(record.IpAddress, FormatIpv4(addresses[i]));
    SetProvingAccount(record, cameras[i].strLoginUser, cameras[i].strLoginPassword);
    IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&record), sizeof record);
  }
}
