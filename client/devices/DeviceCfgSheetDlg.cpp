/*
 * Turns the device form into stored camera records and back, and keeps the list under it laid out
 * and translated. Saving and deleting read the form, leave the decision to DeviceListModel and
 * show a message box when it refuses. After success they go through g_pDevDlg to rebuild the tree,
 * and a save also logs the devices in again. In the other direction SelectDevice fills the form
 * from a record, and a deletion uses it to show the neighbouring camera. The group combo is backed
 * by m_organs, so the two have to be refilled together, which FillGroupCombo does.
 */
#include "client/devices/DeviceCfgSheetDlg.h"

#include "BaseClass/PathUtil.h"
#include "BaseClass/ShellHelpers.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DevDlg.h"
#include "client/devices/DeviceListModel.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/msgbox.h"
#include "resources/resource.h"

namespace {

struct ColumnText {
  const char* key;
  const wchar_t* text;
  int width;
};
// The position in this table is the column index in the list; LoadText walks exactly five entries,
// so its loop bound has to follow a change here.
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
// The text key equals the control's id name except for IDC_TXT_SEARCHSTATE, the control in the
// bottom row, which shows the group caption.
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
// Each bit is independent and the set is stored as one number: faces (1) and number plates (8)
// together give 9.
const RecvBox kRecvBoxes[] = {{IDC_BNT_SELECTITEM, 1}, {IDC_BNTRECV_BODY, 2}, {IDC_BNTRECV_CAR, 4},
                              {IDC_BNTRECV_CARNUM, 8}, {IDC_BNTRECV_BIKE, 16}};

// The status line and the buttons of the row under the list, left to right.
const int kBottomRow[] = {IDC_TXT_SEARCHSTATE, IDC_BATCHANGEIP, IDC_BNT_SEARCH, IDC_BNT_SELECTINV, IDC_BNT_ADDDEV};

// Distance from the right edge of the window to the left end of the row: at a client width of 1200
// the first control starts at x = 320.
constexpr int kBottomRowStart = 880;
constexpr int kBottomRowGap = 8;
constexpr int kStatusTopFromBottom = 36;

}  // namespace

CDeviceCfgSheetDlg* g_pDeviceCfgSheet = nullptr;

IMPLEMENT_DYNAMIC(CDeviceCfgSheetDlg, CHttpRecordTBaseDialog)

BEGIN_MESSAGE_MAP(CDeviceCfgSheetDlg, CHttpRecordTBaseDialog)
  ON_BN_CLICKED(IDC_BNT_SAVEDEVCFG, OnSaveDevice)
  ON_BN_CLICKED(IDC_BNT_DELETECFG, OnDeleteDevice)
  ON_BN_CLICKED(IDC_BNT_SELECTINV, OnInvertSelection)
  ON_BN_CLICKED(IDC_BNT_GETDIR, OnChooseDirectory)
  ON_EN_CHANGE(IDC_EDIT_DEVNAME, OnNameChanged)
END_MESSAGE_MAP()

CDeviceCfgSheetDlg::CDeviceCfgSheetDlg(CWnd* parent, const wchar_t* language)
    : CHttpRecordTBaseDialog(IDD_DEVICECFGSHEET_DLG, parent, nullptr, language) {}

CDeviceCfgSheetDlg::~CDeviceCfgSheetDlg() {
  // OnDestroy normally clears the pointer; this covers an object that goes without it. The
  // comparison keeps the pointer of another instance intact.
  if (g_pDeviceCfgSheet == this) g_pDeviceCfgSheet = nullptr;
  Kill(-1);
}

void CDeviceCfgSheetDlg::DoDataExchange(CDataExchange* dx) {
  CHttpRecordTBaseDialog::DoDataExchange(dx);
  // The exchange can run more than once, and a control that is already attached must not be
  // attached again.
  if (m_list.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_LIST_SEARCHDEV, m_list);
  if (m_cmbGroup.GetSafeHwnd() == nullptr) DDX_Control(dx, IDC_COMBO_DEVGROUP, m_cmbGroup);
}

// The list styles are set before LoadText inserts the columns, and the combo is filled as far as
// the cache exists; InitLayout fills it again.
BOOL CDeviceCfgSheetDlg::OnInitDialog() {
  CHttpRecordTBaseDialog::OnInitDialog();
  g_pDeviceCfgSheet = this;
  m_list.ModifyStyle(LVS_EDITLABELS | LVS_ICON | LVS_SMALLICON | LVS_LIST, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  m_list.SetSortable(TRUE);
  FillGroupCombo();
  // Face reception is on for a new camera until SelectDevice sets the boxes from a record.
  CheckDlgButton(IDC_BNT_SELECTITEM, BST_CHECKED);
  LoadText();
  return TRUE;
}

void CDeviceCfgSheetDlg::OnDestroy() {
  if (g_pDeviceCfgSheet == this) g_pDeviceCfgSheet = nullptr;
  CHttpRecordTBaseDialog::OnDestroy();
}

bool CDeviceCfgSheetDlg::PfvEnabled() {
  return theApp.m_uiConfig.IsEnabled("CDeviceCfgSheetDlg", "pfv_cfg") != 0;
}

// Applies the user's rights by hiding buttons. The save button serves both adding and changing, so
// either right shows it; the four extra receive boxes depend on the "pfv_cfg" switch alone.
int CDeviceCfgSheetDlg::InitLayout() {
  CHttpRecordTBaseDialog::InitLayout();
  FillGroupCombo();
  const auto show = [this](int id, bool visible) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  show(IDC_BNT_SAVEDEVCFG, theApp.HasRight("device", "adddevice") || theApp.HasRight("device", "modifydevice"));
  show(IDC_BNT_DELETECFG, theApp.HasRight("device", "deletevice"));
  show(IDC_BATCHANGEIP, theApp.HasRight("device", "changedevip"));
  const bool pfv = PfvEnabled();
  for (int id : {IDC_BNTRECV_CAR, IDC_BNTRECV_BODY, IDC_BNTRECV_CARNUM, IDC_BNTRECV_BIKE}) show(id, pfv);
  return 0;
}

void CDeviceCfgSheetDlg::OnSize(UINT type, int cx, int cy) {
  TBaseDialog::OnSize(type, cx, cy);
  // A size message can arrive before the exchange has attached the list.
  if (m_list.GetSafeHwnd() == nullptr) return;
  CRect list;
  m_list.GetWindowRect(&list);
  ScreenToClient(&list);
  // The list keeps its top and ends 50 above the bottom edge: with cy = 700 and a top of 300 it
  // becomes 350 high. The clamp to 0 keeps a very low window from giving a negative height.
  m_list.MoveWindow(5, list.top, cx - 10, std::max(0, cy - 50 - static_cast<int>(list.top)));
  CWnd* status = GetDlgItem(IDC_TXT_SEARCHSTATE);
  if (status == nullptr) return;
  CRect statusRect;
  status->GetWindowRect(&statusRect);
  // The row is aligned on the middle of the status text, whose top lies 36 above the bottom. With
  // cy = 700 and a text 20 high the centre is 664 + 10 = 674, and a button 30 high gets its top at
  // 659.
  const int centre = cy - kStatusTopFromBottom + statusRect.Height() / 2;
  int x = cx - kBottomRowStart;
  for (int id : kBottomRow) {
    CWnd* control = GetDlgItem(id);
    // An absent control takes no room; the next one moves into its place.
    if (control == nullptr) continue;
    CRect rect;
    control->GetWindowRect(&rect);
    control->MoveWindow(x, centre - rect.Height() / 2, rect.Width(), rect.Height());
    x += rect.Width() + kBottomRowGap;
  }
}

int CDeviceCfgSheetDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  CHeaderCtrl* header = m_list.GetHeaderCtrl();
  // The first call inserts the columns. Later calls, such as after a language change, replace only
  // the captions, so no column is doubled and the widths stay.
  const bool fresh = header == nullptr || header->GetItemCount() == 0;
  for (int i = 0; i < 5; ++i) {
    const CString text = GetText(kColumns[i].key, kColumns[i].text);
    if (fresh) {
      m_list.InsertColumn(i, text, LVCFMT_CENTER, kColumns[i].width);
    } else {
      m_list.SetHeaderText(i, text);
    }
  }
  for (const ControlText& item : kTexts) SetItemText(item.id, item.key, item.text);
  return 0;
}

void CDeviceCfgSheetDlg::FillGroupCombo() {
  if (m_cmbGroup.GetSafeHwnd() == nullptr || g_pDataCache == nullptr) return;
  const int selected = m_cmbGroup.GetCurSel();
  // The choice is remembered by organisation id, because a row index may mean another organisation
  // after the refill.
  const int64_t remembered = selected >= 0 ? static_cast<int64_t>(m_cmbGroup.GetItemData(selected)) : -1;
  m_organs.clear();
  g_pDataCache->getOrganMap(m_organs);
  m_cmbGroup.ResetContent();
  // Row 0 is chosen when nothing was selected or the remembered organisation has gone.
  int choose = 0;
  for (const auto& [id, organ] : m_organs) {
    const int index = m_cmbGroup.AddString(organ->name);
    m_cmbGroup.SetItemData(index, static_cast<DWORD_PTR>(id));
    if (id == remembered) choose = index;
  }
  if (m_cmbGroup.GetCount() > 0) m_cmbGroup.SetCurSel(choose);
}

// Translates the combo row into an id by stepping through m_organs: row 2 gives the third key in
// ascending order. Without a selection, or with a row beyond the map, the project's virtual root
// is returned.
int64_t CDeviceCfgSheetDlg::SelectedOrganId() {
  const int selected = m_cmbGroup.GetSafeHwnd() != nullptr ? m_cmbGroup.GetCurSel() : -1;
  if (selected < 0) return theApp.m_nVirtualRootOrganId;
  // The combo lists the organ map in its order.
  auto organ = m_organs.begin();
  for (int i = 0; i < selected && organ != m_organs.end(); ++i) ++organ;
  return organ != m_organs.end() ? organ->first : theApp.m_nVirtualRootOrganId;
}

int CDeviceCfgSheetDlg::GetRecvFaceFlags() {
  const bool pfv = PfvEnabled();
  int flags = 0;
  for (const RecvBox& box : kRecvBoxes) {
    // With the switch off, the hidden boxes do not count even if SelectDevice ticked them: a
    // record with 5 ticks faces and cars, yet this returns 1.
    if ((box.bit == 1 || pfv) && IsDlgButtonChecked(box.id) == BST_CHECKED) flags |= box.bit;
  }
  return flags;
}

int CDeviceCfgSheetDlg::SelectDevice(_DEVICE_INFO* device, bool) {
  if (device == nullptr) return 0;
  // Refilled first so that the lookup of the record's organisation below uses the cache's present
  // map.
  FillGroupCombo();
  SetDlgItemInt(IDC_EDIT_DEVVPORT, device->videoport);
  SetDlgItemInt(IDC_EDIT_DEVPORT, device->ptzport);
  SetDlgItemText(IDC_EDIT_DEVUSER, device->user);
  SetDlgItemText(IDC_EDIT_DEVPASS, device->pwd);
  SetDlgItemText(IDC_EDIT_DEVIP, device->ip);
  SetDlgItemText(IDC_EDIT_DEVNAME, device->name);
  // Has to come after the name: setting the name raises the edit's change notification, and
  // OnNameChanged then writes a directory derived from the name. The stored directory must be the
  // last one written.
  SetDlgItemText(IDC_EDIT_SAVEDIR, device->savedir);
  for (const RecvBox& box : kRecvBoxes) {
    CheckDlgButton(box.id, (device->RecvFace & box.bit) != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  const auto organ = m_organs.find(device->organ_id);
  // An organisation that is not in the map leaves the combo as FillGroupCombo set it.
  if (organ != m_organs.end()) m_cmbGroup.SelectString(-1, organ->second->name);
  return 0;
}

// Proposes a storage directory for each change of the name and replaces what the directory box
// held. Only the common receive folder is created here, not the camera's own.
void CDeviceCfgSheetDlg::OnNameChanged() {
  CString name;
  GetDlgItemText(IDC_EDIT_DEVNAME, name);
  const CString folder = ReceiveFolder();
  CreateMultiDir(folder.GetString());
  CString dir = folder + L"\\" + name + L"\\";
  dir.Replace(L"\\\\", L"\\");
  SetDlgItemText(IDC_EDIT_SAVEDIR, dir);
}

void CDeviceCfgSheetDlg::OnChooseDirectory() {
  const CString title = GetText("STR_TIP_INPUT_SELDIR", L"请选择存储目录");
  wchar_t name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = GetSafeHwnd();
  // The shell writes the chosen item's display name here and expects room for MAX_PATH characters.
  info.pszDisplayName = name;
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  CString chosen;
  if (LPITEMIDLIST item = SHBrowseForFolder(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDList(item, path)) chosen = path;
    // The item list returned by the shell belongs to the caller, also when it has no file system
    // path.
    CoTaskMemFree(item);
  }
  // Ends the path in a separator, as the directories made by OnNameChanged do; a path ending in
  // either kind of slash stays as it is.
  if (!chosen.IsEmpty() && chosen.Right(1) != L"\\" && chosen.Right(1) != L"/") chosen += L"\\";
  SetDlgItemText(IDC_EDIT_SAVEDIR, chosen);
}

void CDeviceCfgSheetDlg::OnInvertSelection() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck(row, !m_list.GetCheck(row));
}

void CDeviceCfgSheetDlg::ReadForm(DeviceForm& form) {
  GetDlgItemText(IDC_EDIT_DEVNAME, form.name);
  GetDlgItemText(IDC_EDIT_DEVIP, form.address);
  GetDlgItemText(IDC_EDIT_DEVUSER, form.user);
  GetDlgItemText(IDC_EDIT_DEVPASS, form.password);
  GetDlgItemText(IDC_EDIT_SAVEDIR, form.saveDir);
  // Text that is not a number reads as 0, since no success flag is requested; judging the value is
  // left to the save.
  form.ptzPort = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEVPORT, nullptr, TRUE));
  form.videoPort = static_cast<int>(GetDlgItemInt(IDC_EDIT_DEVVPORT, nullptr, TRUE));
  form.recvFace = GetRecvFaceFlags();
  form.organId = SelectedOrganId();
}

void CDeviceCfgSheetDlg::ShowResult(int result) {
  const DeviceListMessage message = DeviceListResultMessage(result);
  // A result without a message key is passed over silently.
  if (message.key == nullptr) return;
  ::MessageBox(GetSafeHwnd(), GetText(message.key, message.text), L"Telvane", MB_OK);
}

void CDeviceCfgSheetDlg::RefreshDevices() {
  if (g_pDevDlg == nullptr) return;
  g_pDevDlg->RefreshDeviceTree();
  g_pDevDlg->LoginAllDevice();
}

void CDeviceCfgSheetDlg::OnSaveDevice() {
  DeviceForm form;
  ReadForm(form);
  // SaveDeviceForm takes the form by reference and may change it, so the typed port is kept for
  // the comparison below.
  const int typedPort = form.ptzPort;
  NewDeviceTexts texts{GetText("DEVTYPE_IPC", L"摄像头"), GetText("DEVTYPE_LOCAL", L"本地")};
  DeviceSaveOutcome outcome;
  const int result = SaveDeviceForm(form, texts, outcome);
  // Adjusted values are shown even when the save was refused for another reason; only a bad name
  // leaves the directory box untouched.
  if (result != kDeviceBadName) SetDlgItemText(IDC_EDIT_SAVEDIR, form.saveDir);
  if (form.ptzPort != typedPort) SetDlgItemInt(IDC_EDIT_DEVPORT, form.ptzPort);
  if (result != kDeviceOk) {
    ShowResult(result);
    return;
  }
  // The old session has to end before the refresh, because the login that follows takes only
  // devices without a session and would otherwise keep it.
  if (outcome.endSession && g_pDevDlg != nullptr) g_pDevDlg->LogoutDevice(outcome.device);
  RefreshDevices();
}

void CDeviceCfgSheetDlg::OnDeleteDevice() {
  CString address;
  CString port;
  GetDlgItemText(IDC_EDIT_DEVIP, address);
  GetDlgItemText(IDC_EDIT_DEVPORT, port);
  _DEVICE_INFO* deleted = nullptr;
  // The stored camera is found by the address and port now in the boxes, so editing either one
  // after picking a camera changes which record is deleted.
  const int result = DeleteDeviceByKey(address, port, deleted);
  if (result != kDeviceOk) {
    ShowResult(result);
    return;
  }
  if (g_pDevDlg == nullptr) return;
  // The neighbour is read from the tree, so this has to precede the rebuild, which discards the
  // items. The record behind deleted is still read on the next line.
  const int64_t neighbour = g_pDevDlg->RemoveDeviceItem(deleted);
  g_pDevDlg->StopFirstPaneOf(deleted->id);
  g_pDevDlg->RefreshDeviceTree();
  CString name;
  _DEVICE_INFO* next = nullptr;
  // 0 means that no sibling was a device; the form then keeps the deleted camera's data.
  if (neighbour > 0 && g_pDevDlg->FindDeviceName(neighbour, name)) {
    CString idText;
    idText.Format(L"%lld", static_cast<long long>(neighbour));
    if (g_pDataCache->getDeviceById(idText, next)) SelectDevice(next, false);
  }
}
