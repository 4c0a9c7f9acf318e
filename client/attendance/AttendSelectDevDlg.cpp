/*
 * Shows two device lists and lets the operator move rows between them until OK collects the
 * right-hand one. FillDeviceLists splits the cached devices that pass the role check by their
 * attendance flag, and the two button handlers move rows through AddRow. A row carries its whole
 * state: name in column 0, id text in column 1, numeric id as item data. Nothing else records
 * which side a device is on, so OnOK reads its result straight from the rows of ChosenList.
 */
#include "client/attendance/AttendSelectDevDlg.h"

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/RoleCameras.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CAttendSelectDevDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(CAttendSelectDevDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BTN_ADDROLE, OnAddDevices)
ON_BN_CLICKED(IDC_BTN_DELROLE, OnRemoveDevice)
ON_NOTIFY(NM_CLICK, IDC_LIST_ORGALLOC_CHOSEN, OnChosenListClick)
END_MESSAGE_MAP()

CAttendSelectDevDlg::CAttendSelectDevDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ATTENDSELECTDEV_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

void CAttendSelectDevDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_ORGALLOC_FREE, AvailableList);
  DDX_Control(dx, IDC_LIST_ORGALLOC_CHOSEN, ChosenList);
}

BOOL CAttendSelectDevDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // Only OnOK fills this list again, so after a cancel the caller finds it empty.
  ChosenDeviceIds.clear();
  AvailableList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  ChosenList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  SetCloseButton();
  if (CWnd* close = GetDlgItem(IDC_BTN_CLOSE)) close->ShowWindow(SW_HIDE);
  LoadText();
  FillDeviceLists();
  return TRUE;
}

int CAttendSelectDevDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  const CString title = GetText("TITLE_ATTEND_SELECTDEV_DLG", L"考勤设备");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  // The id column has width 0: the operator doesn't see it, but OnAddDevices compares its text and
  // OnRemoveDevice carries it back.
  static const ListColumn kDevices[] = {{"STR_DEVICENAME", L"设备名称", 200}, {"STR_DEVICEID", L"设备ID", 0}};
  for (CListCtrl* list : {&AvailableList, &ChosenList})
    SetColumnTitles(*list, *this, ListColumnsOf(kDevices), LVCFMT_LEFT);
  SetItemText(IDC_DEVICES_LIST, "IDC_DEVICES_LIST", L"可选设备列表");
  SetItemText(IDC_SELECTED_DEVICES, "IDC_SELECTED_DEVICES", L"已选设备");
  SetItemText(IDOK, "IDOK", L"确定");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  return 0;
}

void CAttendSelectDevDlg::AddRow(CListCtrl& list, const CString& name, const CString& id, DWORD_PTR data) {
  // The row number InsertItem returns is used from here on, so id and data land on the new row
  // wherever the list put it.
  const int row = list.InsertItem(list.GetItemCount(), name);
  list.SetItemText(row, 1, id);
  list.SetItemData(row, data);
}

void CAttendSelectDevDlg::FillDeviceLists() {
  CDataCache::DeviceMap devices;
  if (g_pDataCache != nullptr) g_pDataCache->getDeviceMap(devices);
  for (const auto& entry : devices) {
    const _DEVICE_INFO* device = entry.second;
    if (device == nullptr || !RoleHoldsCamera(device->idText)) continue;
    AddRow(device->IsAttend != 0 ? ChosenList : AvailableList, device->name, device->idText,
           static_cast<DWORD_PTR>(device->id));
  }
}

void CAttendSelectDevDlg::OnAddDevices() {
  // Ticked rows are copied first and deleted in a second pass. A device already on the right isn't
  // added twice, yet its left row still goes.
  for (int row = 0; row < AvailableList.GetItemCount(); ++row) {
    if (!AvailableList.GetCheck(row)) continue;
    const CString id = AvailableList.GetItemText(row, 1);
    bool listed = false;
    for (int chosen = 0; chosen < ChosenList.GetItemCount() && !listed; ++chosen) {
      listed = ChosenList.GetItemText(chosen, 1) == id;
    }
    if (!listed) AddRow(ChosenList, AvailableList.GetItemText(row, 0), id, AvailableList.GetItemData(row));
  }
  for (int row = 0; row < AvailableList.GetItemCount();) {
    if (AvailableList.GetCheck(row)) {
      AvailableList.DeleteItem(row);
    } else {
      // The index advances only past a row that stays. With rows 1 and 2 ticked, deleting row 1
      // turns the old row 2 into row 1, which a plain increment would skip.
      ++row;
    }
  }
}

void CAttendSelectDevDlg::OnChosenListClick(NMHDR* header, LRESULT* result) {
  if (result != nullptr) *result = 0;
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  // A click beside the rows reports -1, which OnRemoveDevice treats as no choice.
  ClickedChosenRow = click != nullptr ? click->iItem : -1;
}

void CAttendSelectDevDlg::OnRemoveDevice() {
  if (ClickedChosenRow < 0 || ClickedChosenRow >= ChosenList.GetItemCount()) {
    ClickedChosenRow = -1;
    return;
  }
  // Texts and data are read before DeleteItem, since the index means another row afterwards.
  AddRow(AvailableList, ChosenList.GetItemText(ClickedChosenRow, 0), ChosenList.GetItemText(ClickedChosenRow, 1),
         ChosenList.GetItemData(ClickedChosenRow));
  ChosenList.DeleteItem(ClickedChosenRow);
  // Forgetting the row keeps a second press from removing the one that slid into its place.
  ClickedChosenRow = -1;
}

void CAttendSelectDevDlg::OnOK() {
  ChosenDeviceIds.clear();
  for (int row = 0; row < ChosenList.GetItemCount(); ++row) {
    ChosenDeviceIds.push_back(static_cast<int64_t>(ChosenList.GetItemData(row)));
  }
  EndDialog(IDOK);
}

void CAttendSelectDevDlg::OnCancel() { EndDialog(IDCANCEL); }
