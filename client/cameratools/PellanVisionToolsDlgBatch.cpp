// The camera tools page's batch commands: the address, language and time menus, the password, reboot, focus lock
// and storage format. Each gathers the checked cameras and its input, then calls the model.
#include <map>

#include "BaseClass/Globals.h"
#include "client/cameratools/BatChangeIPAddrDlg.h"
#include "client/cameratools/InputDefaultPassDlg.h"
#include "client/cameratools/NetAddressModel.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/cameratools/ToolsCommands.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/menu.h"
#include "platform/win/codepage.h"
#include "resources/resource.h"

namespace {

// The positions of the sub-menus of menu 1317.
constexpr int kLanguageMenu = 0;
constexpr int kTimeMenu = 1;
constexpr int kAddressMenu = 2;

// Shows a sub-menu of 1317 at the cursor with the page as owner; texts of the items by command id.
void PopUp(CWnd* page, CLang& lang, int position, const std::map<UINT, std::pair<const char*, const wchar_t*>>& texts) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_TOOLS_MENU)) return;
  CMenu* sub = menu.GetSubMenu(position);
  if (sub == nullptr) return;
  for (UINT i = 0; i < sub->GetMenuItemCount(); ++i) {
    const UINT id = sub->GetMenuItemID(static_cast<int>(i));
    auto it = texts.find(id);
    if (it == texts.end()) continue;
    const CString text = lang.GetText(it->second.first, it->second.second);
    if (!text.IsEmpty()) sub->ModifyMenu(i, MF_BYPOSITION | MF_STRING, id, text);
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, page);
}

}  // namespace

bool CPellanVisionToolsDlg::MayConfigureDevices() {
  if (theApp.HasRight("syscfg", "devupgrade")) return true;
  ShowMessage(GetText("TOOLS_TIP_NORIGHT", L"您没有配置设备的权限"), g_strMsgTitle);
  return false;
}

void CPellanVisionToolsDlg::Pump() { PumpMessages(); }

// ---------------------------------------------------------------------------------------------------------------
// Address change.

void CPellanVisionToolsDlg::OnBatchAddressMenu() {
  PopUp(this, *this, kAddressMenu,
        {{ID_AUTOBAT_CHANGEIP, {"ID_AUTOBAT_CHANGEIP", L"自动批量修改"}},
         {ID_EDITBAT_IP, {"ID_EDITBAT_IP", L"手动配置修改"}},
         {ID_EDITBAT_FIXIP, {"ID_EDITBAT_FIXIP", L"批量改成固定IP"}}});
}

void CPellanVisionToolsDlg::OnBatchAutoIp() {
  if (!MayConfigureDevices()) return;
  std::vector<NetAdapter> adapters;
  GetAdapterList(&adapters);
  std::string mask;
  std::string gateway;
  for (const NetAdapter& adapter : adapters) {
    for (const NetAdapterIp& entry : adapter.addresses) {
      if (!IsValidNetParams(entry.address, entry.mask, entry.gateway)) continue;
      mask = entry.mask;
      gateway = entry.gateway;
      break;
    }
    if (!mask.empty()) break;
  }
  if (mask.empty()) {
    ShowMessage(GetText("RUN_AT_ADMIN_TIP", L"请使用管理员运行"), g_strMsgTitle);
    return;
  }
  m_model.ChangeAddressAuto(
      CheckedSerials(), mask, gateway, [this](const std::string& serial) { MarkRowRed(serial); }, [this] { Pump(); });
}

void CPellanVisionToolsDlg::OnBatchManualIp() { BatchAddressFromDialog(false); }

void CPellanVisionToolsDlg::OnBatchFixedIp() { BatchAddressFromDialog(true); }

void CPellanVisionToolsDlg::BatchAddressFromDialog(bool fixed) {
  if (!MayConfigureDevices()) return;
  const std::vector<std::string> serials = CheckedSerials();
  _SEARCH_DEVICE_INFO templ;
  if (!m_model.MakeAddressTemplate(serials, &templ)) {
    ShowMessage(GetText("SELECT_DEVICE_FIRST", L"请先选择需要修改的设备"),
                GetText("SELECT_INFO_ERROR_TIP", L"选择错误"));
    return;
  }
  CBatChangeIPAddrDlg dialog(this, GetLanguage(), templ);
  if (dialog.DoModal() != IDOK) return;
  m_model.ChangeAddress(
      serials, dialog.m_record.SearchRecord, fixed, [this](const std::string& serial) { MarkRowRed(serial); },
      [this] { Pump(); });
}

void CPellanVisionToolsDlg::MarkRowRed(const std::string& serial) {
  const int row = FindRow(serial);
  if (row >= 0) m_list.ApplyRowColors(row);
}

// ---------------------------------------------------------------------------------------------------------------
// Language and time.

void CPellanVisionToolsDlg::OnBatchLanguage() { PopUp(this, *this, kLanguageMenu, {}); }

void CPellanVisionToolsDlg::OnLanguageItem(UINT id) {
  if (!MayConfigureDevices()) return;
  const char* code = nullptr;
  switch (id) {
    case ID_TOOLS_LANG_EN: code = "en_us"; break;
    case ID_TOOLS_LANG_CN: code = "zh_cn"; break;
    case ID_TOOLS_LANG_TW: code = "zh_tw"; break;
    case ID_TOOLS_LANG_JP: code = "jp_jp"; break;
    case ID_TOOLS_LANG_KO: code = "ko_ko"; break;
    default: return;
  }
  m_model.BatchSetLanguage(CheckedSerials(), code);
}

void CPellanVisionToolsDlg::OnBatchTime() {
  PopUp(this, *this, kTimeMenu,
        {{ID_AUTOSYNPCTIME, {"ID_AUTOSYNPCTIME", L"批量同步本机时间"}},
         {ID_CHANGETIME, {"ID_CHANGETIME", L"批量配置时间"}}});
}

void CPellanVisionToolsDlg::OnSyncLocalTime() {
  if (!MayConfigureDevices()) return;
  const std::string text = BuildTimeSyncText(m_clock());
  m_model.BatchWriteAUXString(CheckedSerials(), "SYSTEM_CONTROL_MESSAGE", "1005", text.c_str(),
                              GetText("CHANGE_DEV_TIME_TIP", L"修改时间"));
}

void CPellanVisionToolsDlg::OnLanguageComboChange() {
  const int selection = m_langBox.GetCurSel();
  Init(selection == 1 ? L"zh-cn" : selection == 2 ? L"zh-tw" : L"en-us", this);
}

// ---------------------------------------------------------------------------------------------------------------
// Password, reboot, focus lock, storage.

void CPellanVisionToolsDlg::OnBatchSetPassword() {
  if (!MayConfigureDevices()) return;
  CInputDefaultPassDlg dialog(this, GetLanguage());
  if (dialog.DoModal() != IDOK) return;
  const CString sending = GetText("CHANGE_PAS_NOW_TIP", L"修改密码中...");
  const CString refused = GetText("CHANGE_DEV_PAS_FAIL_TIP", L"修改密码失败");
  for (const std::string& serial : CheckedSerials()) {
    _SEARCH_DEVICE_INFO record;
    if (!m_model.CopyBySerial(serial, &record)) continue;
    if (record.lLoginHandle == 0) {
      m_model.SetActionText(serial, refused + GetText("DEV_STATE_NOLOGIN_TIP", L",未登录"));
      continue;
    }
    const std::string text = BuildAccountPasswordText(record.strLoginUser, dialog.m_strPassword);
    const LONG result =
        IP_NET_DVR_WriteAUXStringEx(record.lLoginHandle, "SYSTEM_CONFIG_SET_MESSAGE", 223, 0, text.c_str());
    m_model.SetActionText(serial, result < 0 ? refused : sending);
  }
}

void CPellanVisionToolsDlg::OnBatchReboot() {
  if (!MayConfigureDevices()) return;
  if (MessageBox(GetText("TIP_STR_YESNO_REBOOTDEV", L"确定要重启选择的所有设备吗？"), g_strMsgTitle, MB_OKCANCEL) !=
      IDOK) {
    return;
  }
  m_model.BatchWriteAUXString(CheckedSerials(), "SYSTEM_CONTROL_MESSAGE", "1007", "",
                              GetText("BAT_RESTORE_CONFIG_TIP2", L"重启设备"));
}

void CPellanVisionToolsDlg::OnBatchAfLock() {
  if (!MayConfigureDevices()) return;
  m_model.BatchWriteAUXString(CheckedSerials(), "PTZ_CONTROL_MESSAGE", "PTZ_CMD", kFocusLockCommand,
                              GetText("AUTO_LOCK_TIP_INFO", L"AF镜头锁焦"));
}

void CPellanVisionToolsDlg::OnBatchFormatSd() {
  if (!MayConfigureDevices()) return;
  m_model.BatchFormatStorage(CheckedSerials(), kFormatSdCommand, GetText("BAT_FORMAT_SD_TIP", L"格式化存储器"));
}
