// The camera tools page's commands on one camera (the list's menu, the PTZ test and the configuration folder) and
// the batch configuration: one camera's configuration window whose every action is repeated on the other checked
// cameras.
#include <map>

#include "core/Globals.h"
#include "BaseClass/ShellHelpers.h"
#include "client/RightsCatalogue.h"
#include "client/cameratools/AuxPtzDlg.h"
#include "client/cameratools/DeviceCommands.h"
#include "client/cameratools/MediaOSD.h"
#include "client/cameratools/SYSTimeSet.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/cameratools/PlayVideoDlg.h"
#include "client/devices/DeviceCfgUpgradeDlg.h"
#include "platform/ui/menu.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "resources/resource.h"

namespace {

CString Wide(const std::string& text) { return CString(win::AnsiToWide(text).c_str()); }

}  // namespace

// Works on the highlighted row, not on the check marks the batch commands use. Without a
// highlighted row the result is an empty string, which callers have to expect.
std::string CPellanVisionToolsDlg::SelectedSerial() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  return row < 0 ? std::string() : RowSerial(row);
}

// ---------------------------------------------------------------------------------------------------------------
// The list's menu.

CMenu* CPellanVisionToolsDlg::LoadListMenu(CMenu& menu) {
  if (!menu.LoadMenu(IDR_TOOLS_LISTMENU)) return nullptr;
  CMenu* sub = menu.GetSubMenu(0);
  if (sub == nullptr) return nullptr;
  const std::map<UINT, CString> texts = {
      {ID_MENU_GOTOWEB, GetText("ID_MENU_GOTOWEB", L"前往WEB登录")},
      {ID_MENU_GOTOCFG, GetText("ID_MENU_GOTOCFG", L"远程配置")},
      {ID_MENU_REBOOT, GetText("ID_MENU_REBOOT", L"重启设备")},
      {ID_MENU_RESET, GetText("ID_MENU_RESET", L"恢复默认设备")},
  };
  for (UINT i = 0; i < sub->GetMenuItemCount(); ++i) {
    const UINT id = sub->GetMenuItemID(static_cast<int>(i));
    auto it = texts.find(id);
    if (it != texts.end() && !it->second.IsEmpty()) sub->ModifyMenu(i, MF_BYPOSITION | MF_STRING, id, it->second);
  }
  return sub;
}

void CPellanVisionToolsDlg::OnListRightClick(NMHDR* /*header*/, LRESULT* result) {
  if (result != nullptr) *result = 0;
  CMenu menu;
  CMenu* sub = LoadListMenu(menu);
  if (sub == nullptr) return;
  CPoint cursor;
  ::GetCursorPos(&cursor);
  sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, this);
}

void CPellanVisionToolsDlg::OnMenuGotoWeb() {
  _SEARCH_DEVICE_INFO record;
  if (!m_model.CopyBySerial(SelectedSerial(), &record)) return;
  // Only an address that is one: a camera's reported text never reaches the shell otherwise.
  const CString url = DeviceWebAddress(FieldText(record.SearchRecord.IpAddress), record.SearchRecord.WebPort);
  if (!url.IsEmpty()) OpenWebAddress(url);
}

void CPellanVisionToolsDlg::OnMenuRemoteConfig() {
  _SEARCH_DEVICE_INFO record;
  // Tested before the right, so a camera that is gone or not logged in ends the command silently,
  // without a message about rights.
  if (!m_model.CopyBySerial(SelectedSerial(), &record) || record.lLoginHandle == 0) return;
  // The window sends whatever is changed in it to the camera (reboot and reset included).
  if (!MayConfigureDevices()) return;
  // The null last argument means there is no batch target: changes go to this one camera.
  // OnBatchConfigure passes the page in its place.
  CDeviceCfgUpgradeDlg dialog(this, GetLanguage(), nullptr);
  dialog.SetLoginInfo(record.lLoginHandle, Wide(FieldText(record.SearchRecord.IpAddress)),
                      record.SearchRecord.ControlPort, Wide(record.strLoginUser), Wide(record.strLoginPassword));
  dialog.DoModal();
}

void CPellanVisionToolsDlg::OnMenuReboot() {
  const std::string serial = SelectedSerial();
  if (serial.empty() || !MayConfigureDevices()) return;
  // A list of one serial takes the same path as the batch reboot, so the command and the action
  // text are the same in both.
  m_model.BatchWriteAUXString({serial}, "SYSTEM_CONTROL_MESSAGE", "1007", "",
                              GetText("BAT_RESTORE_CONFIG_TIP2", L"重启设备"));
}

void CPellanVisionToolsDlg::OnMenuRestoreDefault() {
  const std::string serial = SelectedSerial();
  if (serial.empty() || !MayConfigureDevices()) return;
  if (MessageBox(GetText("TIP_STR_YESNO_RESTOREDEV", L"确定要恢复出厂所选的设备吗？"), g_strMsgTitle, MB_OKCANCEL) !=
      IDOK) {
    return;
  }
  // Sends the restore alone. OnFactoryConfig follows the same "1002" with the reboot command
  // "1007".
  m_model.BatchWriteAUXString({serial}, "SYSTEM_CONTROL_MESSAGE", "1002", "",
                              GetText("BAT_RESTORE_CONFIG_TIP", L"恢复出厂配置中"));
}

void CPellanVisionToolsDlg::OnPtzMisc() {
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) {
    ShowMessage(GetText("IDS_ERROR_SELECT_NULLDEVICE", L"请先选择需要测试的设备"), nullptr);
    return;
  }
  CAuxPtzDlg dialog(this, GetLanguage());
  // The record is copied straight into the dialog before it opens, so the dialog works on a
  // snapshot. If the model has no record for the row, no window appears.
  if (!m_model.CopyBySerial(SelectedSerial(), &dialog.m_device)) return;
  dialog.DoModal();
}

void CPellanVisionToolsDlg::OnBatchOsd() {
  CMediaOSD dialog(this, GetLanguage());
  dialog.DoModal();
}

void CPellanVisionToolsDlg::OnBatchTimeConfig() {
  CSYSTimeSet dialog(this, GetLanguage());
  dialog.DoModal();
}

void CPellanVisionToolsDlg::OnPlayVideo() {
  if (!CheckHandlerRight(this, *this, "video", "playvideo", "CPellanVisionToolsDlg::OnPlayVideo")) return;
  // The window object is kept between uses, so it has to be given the current language each time
  // before it is shown.
  m_playVideo->SetLanguage(GetLanguage());
  m_playVideo->DoModal();
}

void CPellanVisionToolsDlg::OnOpenConfigDir() {
  const CString folder = g_strProgramDir + L"config\\";
  // Makes sure there is a folder to show even if nothing has been downloaded yet; failing because
  // it already exists does not matter.
  CreateDirectory(folder, nullptr);
  ShowPictureFile(folder);
}

// ---------------------------------------------------------------------------------------------------------------
// Batch configuration.

void CPellanVisionToolsDlg::OnBatchConfigure() {
  // Opens one camera's configuration window on behalf of all checked ones. That makes sense only
  // if their settings match, so each checked row goes into the check with its serial and the
  // version text from column 6.
  if (!MayConfigureDevices()) return;
  std::vector<CheckedRow> rows;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (m_list.GetCheck(row)) rows.push_back({RowSerial(row), m_list.GetItemText(row, 6)});
  }
  std::string serial;
  // Every result but kOk shows its own message and ends the command. On kOk, serial names the
  // camera whose window is opened.
  switch (CheckBatchConfigRows(rows, &serial)) {
    case BatchConfigCheck::kVersionUnknown:
      ShowMessage(GetText("TOOLCFG_DEV_VERSION_ISEMPTY", L"批量修改的设备，必须是在线且已获取到版本号!"),
                  g_strMsgTitle);
      return;
    case BatchConfigCheck::kVersionsDiffer:
      ShowMessage(GetText("TOOLCFG_DEV_VERSION_ERROR", L"批量修改的设备，必须是相同设备且版本号一致!"), g_strMsgTitle);
      return;
    case BatchConfigCheck::kNothingChecked:
      ShowMessage(GetText("TOOLCFG_DEV_SELECTDEV_FIRST", L"请先选择需要批量修改的设备!"), g_strMsgTitle);
      return;
    case BatchConfigCheck::kOk: break;
  }
  _SEARCH_DEVICE_INFO record;
  m_model.CopyBySerial(serial, &record);  // a camera gone meanwhile opens the window without login
  // Passing the page as the last argument lets the window call back WriteAUXStringEx, PTZControlEx
  // and UploadMediaFile below, which pass each action on to the checked cameras.
  CDeviceCfgUpgradeDlg dialog(this, GetLanguage(), this);
  // Tells the model which login the window itself is using. It must be set before DoModal, since
  // the window's actions arrive while that call is running.
  m_model.m_lModelDevice = record.lLoginHandle;
  dialog.SetLoginInfo(record.lLoginHandle, Wide(FieldText(record.SearchRecord.IpAddress)),
                      record.SearchRecord.ControlPort, Wide(record.strLoginUser), Wide(record.strLoginPassword));
  dialog.DoModal();
  // DoModal returns only when the window is closed, so the handle is cleared right after it and
  // does not carry over into later batch commands.
  m_model.m_lModelDevice = 0;
}

// The model takes the command as text, so the number is converted first: 223 becomes "223". The
// sub-command goes last, after the action text. The checked cameras are read again on each call,
// so every action uses the ticks as they are at that moment.
LONG CPellanVisionToolsDlg::WriteAUXStringEx(const char* sMessageType, LONG nCommand, LONG nSubCommand,
                                             const char* sText) {
  const std::string command = std::to_string(nCommand);
  return m_model.BatchWriteAUXString(CheckedSerials(), sMessageType, command.c_str(), sText,
                                     GetText("DEVCFG_TOOL_BATSEND_ACTIP", L"批量发送"), nSubCommand);
}

LONG CPellanVisionToolsDlg::PTZControlEx(const char* sText) {
  return m_model.BatchPTZControl(CheckedSerials(), sText, GetText("PTZ_CMD_TIPINFO", L"执行云台命令"));
}

// Returns 0 in all cases, so the caller cannot tell from the result whether an upload succeeded.
LONG CPellanVisionToolsDlg::UploadMediaFile(LONG nFirst, const char* sFile, const char* pData, LONG nSecond) {
  m_model.BatchUploadMediaFile(CheckedSerials(), nFirst, sFile, pData, nSecond,
                               GetText("DEVCFG_TOOL_BATUPLOAD_ACTIP", L"批量上传"));
  return 0;
}
