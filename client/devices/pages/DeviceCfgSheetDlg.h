// CDeviceCfgSheetDlg: the device list page of the device management tab (g_pDeviceCfgSheet, one instance). The
// form changes the camera it was filled from (a click in the device tree), else adds a camera; a new address or
// port of a filled camera asks whether to move that camera or add another. The delete button removes the camera
// of the form's address and port. A camera clicked in the device tree fills
// the form. Below the form, the LAN search list: cameras found on the network, which are added in a batch or
// readdressed in a batch.
//
// Handlers read the form and call DeviceListModel; every refusal is a message box and the form keeps its
// contents. After a write the device tree is rebuilt and the devices are logged in again.
// UI thread only, except where stated.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/controls/ReportCtrl.h"
#include "client/SearchDeviceInfo.h"
#include "client/devices/DeviceSelectTarget.h"
#include "platform/ui/combobox.h"

struct _ORGAN_INFO;
struct DeviceForm;

class CDeviceCfgSheetDlg : public CHttpRecordTBaseDialog, public CDeviceSelectTarget {
  DECLARE_DYNAMIC(CDeviceCfgSheetDlg)

 public:
  CDeviceCfgSheetDlg(CWnd* parent, const wchar_t* language);
  ~CDeviceCfgSheetDlg() override;

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  int InitLayout() override;
  void OnDestroy() override;
  // Fills the form from a device record (null: nothing). 0.
  int SelectDevice(_DEVICE_INFO* device, bool sameItem) override;
  int LoadText() override;

  // The form's receive flags: 1 for faces; with the "pfv_cfg" switch also 2, 4, 8 and 16.
  int GetRecvFaceFlags();
  // The organisation of a save or batch add: the combo's, else the project's root.
  int64_t SelectedOrganId();
  void FillGroupCombo();

  afx_msg void OnSaveDevice();
  afx_msg void OnDeleteDevice();
  afx_msg void OnChooseDirectory();
  afx_msg void OnNameChanged();
  // The form's title says whether a save adds a device or modifies the camera the form was filled from.
  afx_msg void OnAddressChanged();
  // The camera the form was filled from and a save changes; 0 when a save adds one.
  int64_t PickedDeviceId() const { return m_nPickedDeviceId; }
  afx_msg void OnInvertSelection();

  // LAN search. OnSearchResult runs on the SDK's thread: it merges the record into the search map under the map
  // lock and posts a copy of the serial number; everything else runs on the UI thread.
  int OnSearchResult(const _IPC_SEARCH_RECORD& record);
  afx_msg void OnSearch();
  afx_msg void OnBatchAdd();
  afx_msg void OnBatchChangeIP();
  afx_msg void OnListDblClick(NMHDR* notify, LRESULT* result);
  LRESULT OnLanSearchNotify(WPARAM wParam, LPARAM lParam);
  // The one-key automatic add of a first start: asks, searches for ten seconds, moves cameras of another subnet
  // into this computer's subnet and adds every camera found. 0.
  int AutoAddDevice();
  void OnAutoSearchDone();
  // One pass of the other-subnet fix: the number of cameras found outside this computer's subnet.
  int FixOtherSubnetDevices(int pass);
  // The timed search of the automatic add (the page's thread).
  int Thread() override;

  bool Searching() const { return m_nSearching != 0; }
  size_t SearchEntryCount();

  CReportCtrl m_list;
  CComboBox m_cmbGroup;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  bool PfvEnabled();
  void ReadForm(DeviceForm& form);
  void ShowResult(int result, const CString& clashName = CString());
  void ShowCurrentRow(_DEVICE_INFO* current);
  // For a filled camera whose address or port the user changed: IDYES move it, IDNO add a new camera,
  // IDCANCEL save nothing. IDYES when nothing changed.
  int AskMoveOrAdd(const DeviceForm& form);
  // Rebuilds the tree and logs in every device without a session (after a write).
  void RefreshDevices();

  std::map<int64_t, _ORGAN_INFO*> m_organs;  // copy of the cache's map; the records are the cache's
  // Serial numbers of the ticked rows, in list order.
  std::vector<std::string> TickedSerials();
  void ShowSearchRow(const std::string& serial);
  // "已添加" when a device of the project stands at the camera's address and port, else "未添加".
  CString SearchStateText(const _SEARCH_DEVICE_INFO& entry);
  int RowOf(const std::string& serial);

  int m_nSearching = 0;
  int64_t m_nPickedDeviceId = 0;
  std::shared_ptr<const _DEVICE_INFO> m_pPickedOpened;  // the picked camera's values when the form was filled
  CString m_strAutoFolder;  // the storage folder the page wrote from the name; one the user typed is kept
  DeviceSearchMap m_searchMap;  // guarded by m_mapLock, entries too
  std::mutex m_mapLock;
  std::mutex m_subnetLock;            // held for a pass of the other-subnet fix
  std::atomic<int> m_nSubnetState{1};  // -1 not asked, 0 agreed, -2 declined, 1 nothing to move
};

// Hands a search record to the device list page while it exists (the SDK's search callback; any thread).
void OfferSearchResultToDeviceList(const char* record);

// The device list page while its window exists.
extern CDeviceCfgSheetDlg* g_pDeviceCfgSheet;
