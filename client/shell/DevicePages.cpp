/*
 * Turns a device page number into its dialog object and, separately, its dialog template id, and
 * runs the modal batch address dialog on one device record. The two switches cover the same eight
 * pages and share no table, so a new page needs a case in both.
 */
#include "client/devices/pages/DevicePages.h"

#include "client/admin/OrganMngDlg.h"
#include "client/cameratools/BatChangeIPAddrDlg.h"
#include "client/devices/pages/AICFGConsTepmDlg.h"
#include "client/devices/pages/AICfgCompensateDlg.h"
#include "client/devices/pages/AICfgFixPosDlg.h"
#include "client/devices/pages/AIIPCConfigSheetDlg.h"
#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/devices/pages/DeviceRecordDlg.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "resources/resource.h"

// The object comes from plain new and no pointer to it is kept here; a value without a case gives
// null, so check before use.
TBaseDialog* NewDevicePage(DevicePage page, CWnd* parent, const wchar_t* language) {
  switch (page) {
    case kDevOrganPage: return new COrganMngDlg(parent, language);
    case kDevFacePage: return new CFaceImportSheetDlg(parent, language);
    case kDevListPage: return new CDeviceCfgSheetDlg(parent, language);
    case kDevRecordPage: return new CDeviceRecordDlg(parent, language);
    case kDevCompensatePage: return new CAICfgCompensateDlg(parent, language);
    case kDevBlackBodyPage: return new CAICFGConsTepmDlg(parent, language);
    case kDevFixPosPage: return new CAICfgFixPosDlg(parent, language);
    case kDevRemoteCfgPage: return new CAIIPCConfigSheetDlg(parent, language);
    default: return nullptr;
  }
}

// 0 stands for a page without a template, matching the null above.
unsigned DevicePageTemplate(DevicePage page) {
  switch (page) {
    case kDevOrganPage: return IDD_ORGANMNG_DLG;
    case kDevFacePage: return IDD_FACEIMPORTSHEET_DLG;
    case kDevListPage: return IDD_DEVICECFGSHEET_DLG;
    case kDevRecordPage: return IDD_DEVICERECORD_DLG;
    case kDevCompensatePage: return IDD_AICFGCOMPENSATE_DLG;
    case kDevBlackBodyPage: return IDD_AICFGCONSTEMP_DLG;
    case kDevFixPosPage: return IDD_AICFGFIXPOS_DLG;
    case kDevRemoteCfgPage: return IDD_AIIPCCONFIGSHEET_DLG;
    default: return 0;
  }
}

bool EditBatchAddress(CWnd* parent, const wchar_t* language, _SEARCH_DEVICE_INFO& record) {
  CBatChangeIPAddrDlg dialog(parent, language, record);
  // Any result but IDOK, a failed DoModal included, leaves before the copy back into the caller's
  // record.
  if (dialog.DoModal() != IDOK) return false;
  record = dialog.m_record;
  return true;
}
