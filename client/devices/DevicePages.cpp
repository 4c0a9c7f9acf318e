/*
 * Turns a page number of the device management tab into its dialog object or its dialog template,
 * through two switches over the same enumeration. The group and face pages share one placeholder
 * class and differ only in title key and default title.
 */
#include "client/devices/DevicePages.h"

#include "client/devices/AICfgCompensateDlg.h"
#include "client/devices/DeviceCfgSheetDlg.h"
#include "client/devices/DevicePlaceholderDlg.h"
#include "client/devices/DeviceRecordDlg.h"
#include "resources/resource.h"

TBaseDialog* NewDevicePage(DevicePage page, CWnd* parent, const wchar_t* language) {
  switch (page) {
    case kDevOrganPage: return new CDevicePlaceholderDlg(parent, language, "DEVMAINDLG_DEVGRP", L"设备分组");
    case kDevFacePage: return new CDevicePlaceholderDlg(parent, language, "DEVMAINDLG_FACEMANG", L"人脸管理");
    case kDevListPage: return new CDeviceCfgSheetDlg(parent, language);
    case kDevRecordPage: return new CDeviceRecordDlg(parent, language);
    case kDevCompensatePage: return new CAICfgCompensateDlg(parent, language);
    default: return nullptr;
  }
}

// Keep in step with NewDevicePage: a page added there needs its template here, and an unknown page
// gives 0 where the other gives null.
unsigned DevicePageTemplate(DevicePage page) {
  switch (page) {
    case kDevOrganPage:
    case kDevFacePage: return IDD_DEVPLACEHOLDER_DLG;
    case kDevListPage: return IDD_DEVICECFGSHEET_DLG;
    case kDevRecordPage: return IDD_DEVICERECORD_DLG;
    case kDevCompensatePage: return IDD_AICFGCOMPENSATE_DLG;
    default: return 0;
  }
}
