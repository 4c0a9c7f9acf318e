// CDeviceCfgSheetDlg: the device list page of the device management tab (g_pDeviceCfgSheet, one instance). The
// form adds a camera to the current project or changes the stored camera of the same address and port; the
// delete button removes the camera of the form's address and port. A camera clicked in the device tree fills
// the form. Below the form, the LAN search list: cameras found on the network, which are added in a batch or
// readdressed in a batch.
//
// Handlers read the form and call DeviceListModel; every refusal is a message box and the form keeps its
// contents. After a write the device tree is rebuilt and the devices are logged in again.
// UI thread only, except where stated.
#pragma once

#include <map>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/controls/ReportCtrl.h"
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
  afx_msg void OnInvertSelection();

  CReportCtrl m_list;
  CComboBox m_cmbGroup;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  bool PfvEnabled();
  void ReadForm(DeviceForm& form);
  void ShowResult(int result);
  // Rebuilds the tree and logs in every device without a session (after a write).
  void RefreshDevices();

  std::map<int64_t, _ORGAN_INFO*> m_organs;  // copy of the cache's map; the records are the cache's
};

// The device list page while its window exists.
extern CDeviceCfgSheetDlg* g_pDeviceCfgSheet;
