/*
 * Moves device rows between two lists and writes nothing until OK, so Cancel drops every move. The
 * left list is filled from the virtual root organisation and the right one from m_nOrganId, which
 * the caller must set before DoModal. The id text in column 1 identifies a row. OK collects these
 * ids from the right list and passes the whole resulting membership, not the differences, to
 * AllocateOrganDevices.
 */
#include "client/admin/OrganAllocateDeviceDlg.h"

#include <vector>

#include "BaseClass/LangWindowHost.h"
#include "BaseClass/controls/ListColumns.h"
#include "client/DataCache.h"
#include "client/admin/AdminModel.h"
#include "client/admin/AdminPageStyle.h"
#include "client/AppServices.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(COrganAllocateDeviceDlg, TBaseDialog)

BEGIN_MESSAGE_MAP(COrganAllocateDeviceDlg, TBaseDialog)
ON_BN_CLICKED(IDC_BTN_ADD_ORG, OnBnClickedAdd)
ON_BN_CLICKED(IDC_BTN_DEL_ORG, OnBnClickedRemove)
ON_NOTIFY(NM_CLICK, IDC_LIST_ORGALLOC_CHOSEN, OnNMClickChosenList)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
END_MESSAGE_MAP()

COrganAllocateDeviceDlg::COrganAllocateDeviceDlg(CWnd* parent, const wchar_t* lang)
    : TBaseDialog(IDD_ORGANALLOCDEV_DLG, parent, L"titlebg.png", (InstallLangWindowHost(), lang)) {
  m_nSkinStyle = kSkinTitleStrip;
  m_nTitleHeight = 40;
}

void COrganAllocateDeviceDlg::DoDataExchange(CDataExchange* dx) {
  TBaseDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_ORGALLOC_FREE, m_freeList);
  DDX_Control(dx, IDC_LIST_ORGALLOC_CHOSEN, m_chosenList);
}

BOOL COrganAllocateDeviceDlg::OnInitDialog() {
  TBaseDialog::OnInitDialog();
  // Only the left list gets check boxes: several devices can be moved in at once, while moving
  // back works on the one clicked row.
  m_freeList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  m_chosenList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  SetCloseButton();
  // The columns are set up before the rows, since AddRow writes the id into column 1.
  LoadText();
  FillList(m_freeList, AppServices().VirtualRootOrganId());
  FillList(m_chosenList, m_nOrganId);
  return TRUE;
}

int COrganAllocateDeviceDlg::LoadText() {
  if (GetSafeHwnd() == nullptr) return 0;
  for (CListCtrl* list : {&m_freeList, &m_chosenList}) {
    // The id column has width 0: the user does not see it, but the move and save steps read the
    // ids from it.
    SetColumnTitles(*list, *this, {{"TXT_DEVICE_NAME", L"设备名称", 200}, {"TXT_DEVICE_ID", L"设备ID", 0}},
                    LVCFMT_LEFT);
  }
  const CString title = GetText("ORGANDEV_TITLE_DLG", L"分配设备");
  SetWindowText(title);
  SetTitle(title, RGB(255, 255, 255));
  SetItemText(IDC_BTN_ADD_ORG, "IDC_BTN_ADD_ORG", L"-->");
  SetItemText(IDC_BTN_DEL_ORG, "IDC_BTN_DEL_ORG", L"<--");
  SetItemText(IDOK, "IDOK", L"确定");
  SetItemText(IDCANCEL, "IDCANCEL", L"取消");
  SetItemText(IDC_ORANALLOC_DEV_ALLDEV, "IDC_ORANALLOC_DEV_ALLDEV", L"可选设备列表");
  SetItemText(IDC_ORANALLOC_DEV_SELECTED, "IDC_ORANALLOC_DEV_SELECTED", L"已选设备");
  return 0;
}

void COrganAllocateDeviceDlg::AddRow(CListCtrl& list, const CString& name, const CString& id) {
  const int row = list.InsertItem(list.GetItemCount(), name);
  list.SetItemText(row, 1, id);
}

void COrganAllocateDeviceDlg::FillList(CListCtrl& list, int64_t organId) {
  list.DeleteAllItems();
  CDataCache::DeviceList listed;
  // The list is already empty here, so without a cache it shows no rows instead of old ones.
  if (g_pDataCache == nullptr) return;
  g_pDataCache->getDevicesByOrgan(organId, listed);
  std::vector<_DEVICE_INFO*> devices(listed.begin(), listed.end());
  SortDevicesByName(devices);
  for (const _DEVICE_INFO* device : devices) AddRow(list, device->name, device->idText);
}

std::list<CString> COrganAllocateDeviceDlg::ChosenIds() {
  std::list<CString> ids;
  for (int row = 0; row < m_chosenList.GetItemCount(); ++row) ids.push_back(m_chosenList.GetItemText(row, 1));
  return ids;
}

// Ticked rows move; one whose device the chosen list already holds just leaves the available list.
void COrganAllocateDeviceDlg::OnBnClickedAdd() {
  const std::list<CString> chosen = ChosenIds();
  for (int row = 0; row < m_freeList.GetItemCount(); ++row) {
    if (!m_freeList.GetCheck(row)) continue;
    const CString id = m_freeList.GetItemText(row, 1);
    bool present = false;
    // Compares ids, not names, because two devices may share a name. The search covers rows added
    // earlier in this same loop too.
    for (int other = 0; other < m_chosenList.GetItemCount() && !present; ++other) {
      present = m_chosenList.GetItemText(other, 1) == id;
    }
    if (!present) AddRow(m_chosenList, m_freeList.GetItemText(row, 0), id);
  }
  // Runs from the bottom because a deletion moves the later rows up. With rows 1 and 2 ticked,
  // going upwards would delete row 1, then look at row 2, which was row 3, and miss one.
  for (int row = m_freeList.GetItemCount() - 1; row >= 0; --row) {
    if (m_freeList.GetCheck(row)) m_freeList.DeleteItem(row);
  }
}

void COrganAllocateDeviceDlg::OnBnClickedRemove() {
  // The row is -1 before the first click, after a move and after a click beside the rows.
  if (m_nClickedRow < 0 || m_nClickedRow >= m_chosenList.GetItemCount()) return;
  AddRow(m_freeList, m_chosenList.GetItemText(m_nClickedRow, 0), m_chosenList.GetItemText(m_nClickedRow, 1));
  m_chosenList.DeleteItem(m_nClickedRow);
  // The next row has moved up to this index; keeping it would let a second press move a device
  // nobody clicked.
  m_nClickedRow = -1;
}

void COrganAllocateDeviceDlg::OnNMClickChosenList(NMHDR*, LRESULT* result) {
  CPoint point;
  GetCursorPos(&point);
  m_chosenList.ScreenToClient(&point);
  // HitTest expects client coordinates and gives -1 when the point is on no row.
  m_nClickedRow = m_chosenList.HitTest(point);
  *result = 0;
}

void COrganAllocateDeviceDlg::OnBnClickedOk() {
  const int result = AllocateOrganDevices(m_nOrganId, ChosenIds());
  if (result != ADMIN_OK) {
    const AdminMessage message = AdminResultMessage(result);
    ShowMessage(GetText(message.key, message.defaultText), L"Telvane");
    return;
  }
  EndDialog(IDOK);
}
