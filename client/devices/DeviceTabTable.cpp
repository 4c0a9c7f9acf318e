/*
 * Holds the tab rows as constants and answers questions about them by linear search. Both tab
 * lists copy the same row constants, so a page carries the same class name and rights in either.
 * HoldsTabRights and DevicePageClass can therefore search the main list alone, which has a row for
 * each page. PlanDeviceTabs filters a list, and DeviceListTabIndex works on its result.
 */
#include "client/devices/DeviceTabTable.h"

namespace {

// Must stand above the rows: they copy these vectors, and constants of one source file are
// initialised from top to bottom.
const std::vector<const char*> kListRights = {"adddevice", "deletevice", "modifydevice", "changedevip"};
const std::vector<const char*> kFaceRights = {"devaddface", "devdelface", "devlistface"};

const DeviceTabRow kOrganRow{kDevOrganPage, "COrganMngDlg", "DEVMAINDLG_DEVGRP", L"设备分组", {"devicegroup"},
                           kTabIconGroup};
const DeviceTabRow kListRow{kDevListPage, "CDeviceCfgSheetDlg", "DEVMAINDLG_DEVCFG", L"设备管理", kListRights,
                          kTabIconCamera};
const DeviceTabRow kFaceRow{kDevFacePage, "CFaceImportSheetDlg", "DEVMAINDLG_FACEMANG", L"人脸管理", kFaceRights,
                          kTabIconFace};
const DeviceTabRow kRemoteRow{kDevRemoteCfgPage, "CAIIPCConfigSheetDlg", "DEVMAINDLG_DEVREMOTCFG", L"远程配置",
                              {"devicecfg"}, kTabIconSettings};
const DeviceTabRow kRecordRow{kDevRecordPage, "CDeviceRecordDlg", "DEVMAINDLG_RECORDCFG", L"录像配置", {"recordcfg"},
                            kTabIconSchedule};
const DeviceTabRow kFixPosRow{kDevFixPosPage, "CAICfgFixPosDlg", "AICFG_POSFIX_TITLE", L"位置校准", kListRights,
                            kTabIconCamera};
// The black-body tab goes with the face rights, not with "devicecfg".
const DeviceTabRow kBlackBodyRow{kDevBlackBodyPage, "CAICFGConsTepmDlg", "AICFG_COMSTEMP_TITLE", L"黑体配置",
                                 kFaceRights, kTabIconTemperature};
const DeviceTabRow kCompensateRow{kDevCompensatePage, "CAICfgCompensateDlg", "AICFG_COMPENSATE_TITLE", L"环境补偿",
                                  kListRights, kTabIconTemperature};

}  // namespace

const std::vector<DeviceTabRow>& DeviceMainTabs() {
  static const std::vector<DeviceTabRow> rows = {kOrganRow,  kListRow,   kFaceRow,      kRemoteRow,
                                                 kRecordRow, kFixPosRow, kBlackBodyRow, kCompensateRow};
  return rows;
}

const std::vector<DeviceTabRow>& DeviceCfgTabs() {
  static const std::vector<DeviceTabRow> rows = {kFixPosRow, kBlackBodyRow, kCompensateRow, kRemoteRow};
  return rows;
}

// Unlike PlanDeviceTabs, this does not ask whether the page is enabled. kDevPageCount matches no
// row and gives false.
bool HoldsTabRights(DevicePage page, const std::function<bool(const char* right)>& hasRight) {
  for (const DeviceTabRow& row : DeviceMainTabs()) {
    if (row.page != page) continue;
    for (const char* right : row.rights) {
      if (hasRight(right)) return true;
    }
  }
  return false;
}

const char* DevicePageClass(DevicePage page) {
  for (const DeviceTabRow& row : DeviceMainTabs()) {
    if (row.page == page) return row.className;
  }
  return "";
}

// The result points into rows, so the caller keeps that vector alive and unchanged while it uses
// the tabs.
std::vector<const DeviceTabRow*> PlanDeviceTabs(const std::vector<DeviceTabRow>& rows,
                                                const std::function<bool(const char*)>& enabled,
                                                const std::function<bool(const char*)>& hasRight) {
  std::vector<const DeviceTabRow*> tabs;
  for (const DeviceTabRow& row : rows) {
    if (!enabled(row.className)) continue;
    for (const char* right : row.rights) {
      if (hasRight(right)) {
        tabs.push_back(&row);
        // One held right is enough; going on would add the row twice for a user with both
        // "adddevice" and "deletevice".
        break;
      }
    }
  }
  return tabs;
}

// This is a position among the planned tabs, not the DevicePage value: without the right
// "devicegroup" the list page, whose value is 1, moves to index 0.
int DeviceListTabIndex(const std::vector<const DeviceTabRow*>& tabs) {
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i]->page == kDevListPage) return static_cast<int>(i);
  }
  return -1;
}
