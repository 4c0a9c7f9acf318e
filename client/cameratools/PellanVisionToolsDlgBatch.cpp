// The camera tools page's batch commands: the address, language and time menus, the password, reboot, focus lock
// and storage format. Each gathers the checked cameras and its input, then calls the model.
#include <filesystem>
#include <map>
#include <set>

#include "core/Globals.h"
#include "client/RightsCatalogue.h"
#include "client/cameratools/BatAddDeviceDlg.h"
#include "client/cameratools/BatChangeIPAddrDlg.h"
#include "client/cameratools/InputDefaultPassDlg.h"
#include "client/NetAddressModel.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/cameratools/ToolsCommands.h"
#include "client/AppServices.h"
#include "BaseClass/ShellHelpers.h"
#include "platform/ui/app.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/printers.h"
#include "platform/win/file.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "resources/resource.h"

namespace {

// The positions of the sub-menus of menu 1317.
constexpr int kLanguageMenu = 0;
constexpr int kTimeMenu = 1;
constexpr int kAddressMenu = 2;

// Shows a sub-menu of 1317 at the cursor with the page as owner; texts of the items by command id.
void PopUp(CWnd* page, CLang& lang, int position, const std::map<UINT, std::pair<const char*, const wchar_t*>>& texts) {
  // The local menu object owns the loaded menu and the sub-menu taken from it, so it has to live
  // until TrackPopupMenu returns. If loading fails or the position does not exist, nothing is
  // shown and no message appears.
  CMenu menu;
  if (!menu.LoadMenu(IDR_TOOLS_MENU)) return;
  CMenu* sub = menu.GetSubMenu(position);
  if (sub == nullptr) return;
  for (UINT i = 0; i < sub->GetMenuItemCount(); ++i) {
    const UINT id = sub->GetMenuItemID(static_cast<int>(i));
    auto it = texts.find(id);
    // An item whose id is not in the map keeps the text stored in the resource. The language menu
    // relies on this: it passes an empty map, so none of its items is changed.
    if (it == texts.end()) continue;
    const CString text = lang.GetText(it->second.first, it->second.second);
    // An empty translation would leave a blank item, so the resource text stays in that case too.
    // The item is addressed by position, but its id is passed again because ModifyMenu would
    // otherwise replace it.
    if (!text.IsEmpty()) sub->ModifyMenu(i, MF_BYPOSITION | MF_STRING, id, text);
  }
  CPoint cursor;
  ::GetCursorPos(&cursor);
  // TPM_RETURNCMD is not given, so the choice does not come back here. It reaches the page as an
  // ordinary WM_COMMAND and so passes through OnCommand like a button click.
  sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, page);
}

}  // namespace

// Guard for the commands that change cameras. It shows the refusal itself, so a caller simply
// returns on false. AutoUpgrade asks for the right directly instead, because it must not open a
// message box.
bool CPellanVisionToolsDlg::MayConfigureDevices() {
  if (HandlerRightHeld("syscfg", "devupgrade", "CPellanVisionToolsDlg::MayConfigureDevices")) return true;
  ShowMessage(GetText("TOOLS_TIP_NORIGHT", L"您没有配置设备的权限"), g_strMsgTitle);
  return false;
}

// Handed to the model, or called between two cameras, so that messages are handled while a batch
// runs on this thread. What the pump reports as refused is added to the same counter OnCommand
// uses, and RunBatch turns the sum into one notice.
void CPellanVisionToolsDlg::Pump() {
  m_nRefusedInBatch += ui::PumpDuringCommand(GetSafeHwnd(), WM_TOOLS_ROW_UPDATE, WM_TOOLS_SERIAL_UPDATE);
}

// Runs the batch synchronously, so lambdas may capture the caller's locals by reference. The depth
// is above zero for the whole run, which is what makes OnCommand refuse other commands. For
// example, three refused clicks during one batch give a count of 3 and a single message at the
// end.
void CPellanVisionToolsDlg::RunBatch(const std::function<void()>& batch) {
  // The old depth is tested, so only the outermost batch clears the counter; a nested one keeps
  // adding to it.
  if (m_nBatchDepth++ == 0) m_nRefusedInBatch = 0;
  batch();
  // The depth drops before the message is shown, so the page accepts commands again by then. An
  // inner batch leaves the notice to the outer one, and a run without refusals ends silently.
  if (--m_nBatchDepth > 0 || m_nRefusedInBatch == 0) return;
  m_nRefusedInBatch = 0;
  ShowMessage(GetText("TOOLS_TIP_BATCH_BUSY", L"批量操作进行中，期间的其他操作未执行"), g_strMsgTitle);
}

// Refuses commands while a batch runs. Edit notifications have higher codes, such as EN_CHANGE
// with 0x0300, and still reach the base class. CBN_SELCHANGE is also 1, so a new choice in a combo
// box is counted as refused as well.
BOOL CPellanVisionToolsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Menu items and button clicks (notification code 0) and accelerators (1) start commands.
  if (m_nBatchDepth > 0 && HIWORD(wParam) <= 1) {
    // Returning TRUE marks the command as handled, so no handler runs and nothing is queued for
    // later. The user has to repeat the command after the batch.
    ++m_nRefusedInBatch;
    return TRUE;
  }
  return TBaseDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------------------------
// Address change.

void CPellanVisionToolsDlg::OnBatchAddressMenu() {
  PopUp(this, *this, kAddressMenu,
        {{ID_AUTOBAT_CHANGEIP, {"ID_AUTOBAT_CHANGEIP", L"自动批量修改"}},
         {ID_EDITBAT_IP, {"ID_EDITBAT_IP", L"手动配置修改"}},
         {ID_EDITBAT_FIXIP, {"ID_EDITBAT_FIXIP", L"批量改成固定IP"}}});
}

// Uses this computer's own network as the pattern: the mask and gateway of the first adapter entry
// that passes IsValidNetParams go to every checked camera. Entries are tried in the order
// GetAdapterList returns them, so with several usable adapters the first one decides.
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
    // The break above leaves only the loop over one adapter's addresses. The filled mask serves as
    // the "found" flag that ends the outer loop, and as the test for failure below.
    if (!mask.empty()) break;
  }
  if (mask.empty()) {
    ShowMessage(GetText("RUN_AT_ADMIN_TIP", L"请使用管理员运行"), g_strMsgTitle);
    return;
  }
  // The checked serials are read inside the batch, before the model starts, so ticks changed while
  // messages are pumped do not alter the set of cameras being worked on.
  RunBatch([&] {
    m_model.ChangeAddressAuto(
        CheckedSerials(), mask, gateway, [this](const std::string& serial) { MarkRowRed(serial); }, [this] { Pump(); });
  });
}

void CPellanVisionToolsDlg::OnBatchManualIp() { BatchAddressFromDialog(false); }

void CPellanVisionToolsDlg::OnBatchFixedIp() { BatchAddressFromDialog(true); }

// Shared by the manual and the fixed address commands, which differ only in the flag passed on to
// the model. The order matters: right, template from the checked cameras, dialog filled from that
// template, and only after OK the change itself.
void CPellanVisionToolsDlg::BatchAddressFromDialog(bool fixed) {
  if (!MayConfigureDevices()) return;
  // Taken once, before the dialog opens. The template and the later change therefore refer to the
  // same cameras, even if the list changes in between.
  const std::vector<std::string> serials = CheckedSerials();
  _SEARCH_DEVICE_INFO templ;
  // No template can be made when there is no suitable checked camera, and the user is then asked
  // to select one before any dialog opens.
  if (!m_model.MakeAddressTemplate(serials, &templ)) {
    ShowMessage(GetText("SELECT_DEVICE_FIRST", L"请先选择需要修改的设备"),
                GetText("SELECT_INFO_ERROR_TIP", L"选择错误"));
    return;
  }
  CBatChangeIPAddrDlg dialog(this, GetLanguage(), templ);
  if (dialog.DoModal() != IDOK) return;
  RunBatch([&] {
    m_model.ChangeAddress(
        serials, dialog.m_record.SearchRecord, fixed, [this](const std::string& serial) { MarkRowRed(serial); },
        [this] { Pump(); });
  });
}

// Finds the row by serial on each call, because a row number noted earlier may be out of date once
// messages have been pumped. No colour is chosen here: the list is only told to apply the row's
// colours again. A serial that has no row is ignored.
void CPellanVisionToolsDlg::MarkRowRed(const std::string& serial) {
  const int row = FindRow(serial);
  if (row >= 0) m_list.ApplyRowColors(row);
}

// ---------------------------------------------------------------------------------------------------------------
// Language and time.

void CPellanVisionToolsDlg::OnBatchLanguage() { PopUp(this, *this, kLanguageMenu, {}); }

// One handler for the whole language menu: the command id selects the code that is sent, for
// example ID_TOOLS_LANG_JP gives "jp_jp". An id outside the five cases returns before the kept
// list is refilled or a camera is addressed. A new menu item needs its own case here.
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
  // The walk does not pump messages, so the kept list cannot change under it.
  CheckedSerials(&m_checkedSerials);
  m_model.BatchSetLanguage(m_checkedSerials, code);
}

void CPellanVisionToolsDlg::OnBatchTime() {
  PopUp(this, *this, kTimeMenu,
        {{ID_AUTOSYNPCTIME, {"ID_AUTOSYNPCTIME", L"批量同步本机时间"}},
         {ID_CHANGETIME, {"ID_CHANGETIME", L"批量配置时间"}}});
}

void CPellanVisionToolsDlg::OnSyncLocalTime() {
  if (!MayConfigureDevices()) return;
  // The clock is read once and the text is built before the send, so all checked cameras receive
  // the same time, however long the walk over them takes.
  const std::string text = BuildTimeSyncText(m_clock());
  m_model.BatchWriteAUXString(CheckedSerials(), "SYSTEM_CONTROL_MESSAGE", "1005", text.c_str(),
                              GetText("CHANGE_DEV_TIME_TIP", L"修改时间"));
}

void CPellanVisionToolsDlg::OnLanguageComboChange() {
  // Index 1 is zh-cn and 2 is zh-tw. Anything else, including -1 for no selection, falls back to
  // en-us, so the order of the box's entries must match this mapping.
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
  // Each camera is handled on its own: a failure is written into its row and the loop goes on with
  // the next. A serial the model no longer knows is skipped without a text.
  for (const std::string& serial : CheckedSerials()) {
    _SEARCH_DEVICE_INFO record;
    if (!m_model.CopyBySerial(serial, &record)) continue;
    // Handle 0 means not logged in. Without a login there is no connection to send over, so the
    // row shows the failure text with the reason appended.
    if (record.lLoginHandle == 0) {
      m_model.SetActionText(serial, refused + GetText("DEV_STATE_NOLOGIN_TIP", L",未登录"));
      continue;
    }
    // The text goes first: the camera's answer may come back before the send returns.
    m_model.SetActionText(serial, sending);
    // The new password is set for the account this camera is logged in with, so the text has to be
    // built per camera and cannot be shared by the batch.
    const std::string text = BuildAccountPasswordText(record.strLoginUser, dialog.m_strPassword);
    // Only a negative result is a failure at this point. Otherwise the "sending" text stays in the
    // row until something replaces it, since the outcome on the camera is not known yet.
    if (IP_NET_DVR_WriteAUXStringEx(record.lLoginHandle, "SYSTEM_CONFIG_SET_MESSAGE", 223, 0, text.c_str()) < 0) {
      m_model.SetActionText(serial, refused);
    }
  }
}

void CPellanVisionToolsDlg::OnBatchReboot() {
  if (!MayConfigureDevices()) return;
  if (MessageBox(GetText("TIP_STR_YESNO_REBOOTDEV", L"确定要重启选择的所有设备吗？"), g_strMsgTitle, MB_OKCANCEL) !=
      IDOK) {
    return;
  }
  // "1007" is the reboot command; the list menu's reboot and the last step of OnFactoryConfig send
  // the same one.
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

// ---------------------------------------------------------------------------------------------------------------
// Configuration download, factory restore, factory configuration.

void CPellanVisionToolsDlg::OnBatchDownloadConfig() {
  if (!MayConfigureDevices()) return;
  // The folder name is appended without a separator, so g_strProgramDir has to end with a
  // backslash. OnOpenConfigDir builds the same path to show the downloaded files.
  const CString folder = g_strProgramDir + L"config\\";
  // The result is ignored because the call also fails when the folder already exists, which is the
  // normal case after the first download.
  CreateDirectory(folder, nullptr);
  m_model.DownloadConfigs(CheckedSerials(), folder);
}

void CPellanVisionToolsDlg::OnBatchRestoreFactory() {
  if (!MayConfigureDevices()) return;
  if (MessageBox(GetText("TIP_STR_YESNO_RESTOREDEV", L"确定要恢复出厂所选的设备吗？"), g_strMsgTitle, MB_OKCANCEL) !=
      IDOK) {
    return;
  }
  // Runs as a batch because the model is given a waiting time and the pump: the page keeps
  // handling messages meanwhile, and other commands have to be held off.
  RunBatch([&] { m_model.RestoreFactory(CheckedSerials(), m_nRestoreWaitMs, [this] { Pump(); }); });
}

void CPellanVisionToolsDlg::OnFactoryConfig() {
  if (!MayConfigureDevices()) return;
  if (MessageBox(GetText("TIP_STR_YESNO_RESTOREDEV", L"确定要恢复出厂所选的设备吗？"), g_strMsgTitle, MB_OKCANCEL) !=
      IDOK) {
    return;
  }
  const CString action = GetText("IDS_TIP_BAT_RESTORE_TILEINFO", L"恢复出厂配置");
  // Both commands below use this one list, so exactly the cameras that were sent the restore are
  // also sent the reboot.
  const std::vector<std::string> serials = CheckedSerials();
  // "1002" restores the defaults and "1007" reboots, so this order must be kept. Both steps use
  // the same action text, so the user sees them as one operation.
  m_model.BatchWriteAUXString(serials, "SYSTEM_CONTROL_MESSAGE", "1002", "", action);
  m_model.BatchWriteAUXString(serials, "SYSTEM_CONTROL_MESSAGE", "1007", "", action);
}

// ---------------------------------------------------------------------------------------------------------------
// Device information export and identity list.

void CPellanVisionToolsDlg::OnExportDeviceInfo() {
  // Writes the checked rows as text, using what the list shows and not the model's records. The
  // file is opened before the text is collected, so an unwritable folder is reported at once. With
  // no row checked the file holds just the header line.
  const std::time_t now = m_clock();
  std::tm local{};
  localtime_r(&now, &local);
  const CString path = g_strProgramDir + CString(win::AnsiToWide(ExportFileName(local)).c_str());
  FILE* file = win::OpenFile(std::wstring_view(static_cast<const wchar_t*>(path)), L"wb");
  if (file == nullptr) {
    ShowMessage(GetText("IDS_ERROR_OPEN_EXPORT_FILE_ERROR", L"创建文件失败"), nullptr);
    return;
  }
  const auto cell = [this](int row, int column) {
    return win::WideToAnsi(static_cast<const wchar_t*>(m_list.GetItemText(row, column)));
  };
  std::string text = ExportHeaderLine();
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    // A row whose data is 0 is left out even when it is checked.
    if (!m_list.GetCheck(row) || m_list.GetRowData(row) == 0) continue;
    text += ExportRowLine(cell(row, 0), cell(row, 1), RowSerial(row), cell(row, 6), cell(row, 9));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Both results are computed before they are tested, so the file is closed even after a failed
  // write. The close is checked too, because buffered data may reach the disk only then and a full
  // disk would otherwise go unnoticed.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    ShowMessage(GetText("IDS_ERROR_OPEN_EXPORT_FILE_ERROR", L"创建文件失败"), nullptr);
    return;
  }
  OpenWrittenDocument(this, *this, path);
}

// Rebuilds the box and preselects a printer whose name contains the searched model; if several
// match, the last one wins. Without a match the first entry is selected. With no printers the box
// stays without a selection, which OnPrintQRCode refuses.
void CPellanVisionToolsDlg::FillPrinters() {
  m_printerBox.ResetContent();
  int selected = -1;
  for (const std::wstring& name : ui::EnumPrinterNames()) {
    const int item = m_printerBox.AddString(name.c_str());
    if (name.find(L"GP-3120") != std::wstring::npos) selected = item;
  }
  if (m_printerBox.GetCount() > 0) m_printerBox.SetCurSel(selected >= 0 ? selected : 0);
}

void CPellanVisionToolsDlg::OnPrintQRCode() {
  if (m_printerBox.GetCurSel() < 0) {
    ShowMessage(GetText("IDS_ERROR_NOSELECT_PRINTER", L"请先选择打印机"),
                GetText("IDS_ERROR_NOPRINTER_TITLE", L"未选打印机"));
    return;
  }
  // Read once, so all identity rows written by one click carry the same time.
  const std::time_t now = m_clock();
  for (const std::string& serial : CheckedSerials()) {
    _SEARCH_DEVICE_INFO record;
    if (!m_model.CopyBySerial(serial, &record)) continue;
    const std::string mac = FieldText(record.SearchRecord.MacAddress);
    // A row is appended only for a complete identity: serial, MAC address and UID. Cameras lacking
    // one of them are passed over without a message, and the rest are still processed.
    if (record.nHasUid == 0 || record.strUid.empty() || serial.empty() || mac.empty()) continue;
    m_identities->AppendIdentityRow(serial, mac, record.strUid, now);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Firmware upgrade and configuration upload.

bool CPellanVisionToolsDlg::CheckUploadFileWithMessage(const CString& path, bool firmware) {
  // One entry serves both kinds of file: the first pair holds the key and default text for
  // firmware, the second pair those for a configuration file.
  struct Texts {
    const char* key;
    const wchar_t* firmware;
    const char* configKey;
    const wchar_t* config;
  };
  // Built on the first call and then kept. Only keys and default texts are stored; GetText runs
  // when a message is shown, so a language changed later still takes effect.
  static const std::map<int, Texts> kMessages = {
      {CCameraToolsModel::kUploadFileEmptyPath,
       {"IDS_TIP_BINFILE_NOFILE", L"请先选择的固件文件", "IDS_TIP_CFGFILE_NOSELECTFILE", L"请先选择的配置文件"}},
      {CCameraToolsModel::kUploadFileMissing,
       {"IDS_TIP_BINFILE_FILENOEXIST", L"所选的固件文件不存在", "IDS_TIP_CFGFILE_NOTEXIST", L"所选的配置文件不存在"}},
      {CCameraToolsModel::kUploadFileUnreadable,
       {"IDS_TIP_BINFILE_OPENERR", L"无法打开固件文件", "IDS_TIP_CFGFILE_OPENERROR", L"无法打开配置文件"}},
      {CCameraToolsModel::kUploadFileSize,
       {"IDS_TIP_BINFILE_BUFSIZE_ERROR", L"固件文件大小错误", "IDS_TIP_CFGFILE_BUFSIZE_ERROR", L"配置文件大小错误"}},
  };
  const int check = CCameraToolsModel::CheckUploadFile(path, firmware);
  auto it = kMessages.find(check);
  // A result without an entry counts as passed, which is how kUploadFileOk gets through. A new
  // error code in CheckUploadFile therefore needs an entry here, or the file would be accepted.
  if (it == kMessages.end()) return true;
  const CString caption = firmware ? GetText("IDS_TIP_BINFILE_ERROR_TITLE", L"固件文件错误")
                                   : GetText("IDS_TIP_CFGFILE_ERRORTIP", L"配置文件错误");
  ShowMessage(firmware ? GetText(it->second.key, it->second.firmware) : GetText(it->second.configKey, it->second.config),
              caption);
  return false;
}

void CPellanVisionToolsDlg::OnBatchFileUpgrade() {
  if (!MayConfigureDevices()) return;
  CString path;
  GetDlgItemText(IDC_TOOLS_BINFILE, path);
  if (!CheckUploadFileWithMessage(path, true)) return;
  // The path was read and checked once before the batch, so editing the box while messages are
  // pumped does not affect the cameras still to come. The serials are likewise fixed when the loop
  // begins.
  RunBatch([&] {
    for (const std::string& serial : CheckedSerials()) {
      m_model.UpgradeDevice(serial, true, path);
      // Pumps after each camera, so the window can react between two upgrades; RunBatch keeps a
      // second command from starting in that gap.
      Pump();
    }
  });
}

void CPellanVisionToolsDlg::OnBatchUploadConfig() {
  if (!MayConfigureDevices()) return;
  CString path;
  GetDlgItemText(IDC_TOOLS_CFGFILE, path);
  if (!CheckUploadFileWithMessage(path, false)) return;
  RunBatch([&] {
    for (const std::string& serial : CheckedSerials()) {
      // Same call as for firmware; the false flag makes it a configuration upload.
      m_model.UpgradeDevice(serial, false, path);
      Pump();
    }
  });
}

void CPellanVisionToolsDlg::OnBatchDirUpgrade() {
  if (!MayConfigureDevices()) return;
  CString folder;
  GetDlgItemText(IDC_TOOLS_BINDIR, folder);
  const CString caption = GetText("IDS_TIP_BINDIR_ERROR_TITLE", L"固件目录错误");
  if (folder.IsEmpty()) {
    ShowMessage(GetText("IDS_TIP_BINDIR_NOSELECT", L"请先选择的固件目录"), caption);
    return;
  }
  std::error_code error;
  // The overload with an error code does not throw. A path that cannot be examined gives false and
  // is reported like a missing folder.
  if (!std::filesystem::is_directory(win::ToNativePath(static_cast<const wchar_t*>(folder)), error)) {
    ShowMessage(GetText("IDS_TIP_BINDIR_NOEXIST", L"所选的固件目录不存在"), caption);
    return;
  }
  if (m_model.UpgradeFromFolders(CheckedSerials(), folder) == 0) {
    // The row text of a refused upgrade has the key "IDS_TIP_UPGRADEDIR_ERROR"; this message has its own.
    ShowMessage(GetText("IDS_TIP_UPGRADEDIR_NODEVICE", L"请先选择需要升级的设备"),
                GetText("IDS_UPGRADEDIR_NODEVSELECT", L"选择错误"));
  }
}

// Starts a firmware upgrade without a click, so every unmet condition ends it silently. The
// feature switch and the fast upgrade box must be on, the camera's row checked, no upgrade under
// way, the right held and the firmware file valid.
void CPellanVisionToolsDlg::AutoUpgrade(const _SEARCH_DEVICE_INFO& record, const std::string& serial) {
  if (!CameraToolsSwitchOn("IDC_BTN_AUTOUPLOAD") || m_chkFastUpgrade.GetCheck() == 0) return;
  if (record.nRow < 0 || !m_list.GetCheck(record.nRow) || record.nUpgradeState != kUpgradeNone) return;
  if (m_autoUpgraded.count(serial) != 0 || !AppServices().HasRight("syscfg", "devupgrade")) return;
  CString path;
  GetDlgItemText(IDC_TOOLS_BINFILE, path);
  if (CCameraToolsModel::CheckUploadFile(path, true) != CCameraToolsModel::kUploadFileOk) return;
  // Recorded only after all checks have passed, so a camera turned away now can still qualify at a
  // later call. Recording it before the upgrade means a failed attempt is not repeated while the
  // serial stays in the set.
  m_autoUpgraded.insert(serial);
  m_model.UpgradeDevice(serial, true, path);
}

// The filter is a translatable text, so each translation must keep the form of name and pattern
// pairs separated by "|" and ended by "||". Cancelling leaves the edit box as it was.
void CPellanVisionToolsDlg::BrowseFileInto(int editId, const char* filterKey, const wchar_t* filter) {
  CFileDialog dialog(TRUE, L"*", nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                     GetText(filterKey, filter), this);
  if (dialog.DoModal() == IDOK) SetDlgItemText(editId, dialog.GetPathName());
}

void CPellanVisionToolsDlg::OnBrowseFirmwareFile() {
  BrowseFileInto(IDC_TOOLS_BINFILE, "TIP_SELECT_FILE_FILTER", L"bin Files (*.bin)|*.bin|ALL Files (*.*)|*.*||");
}

void CPellanVisionToolsDlg::OnBrowseConfigFile() {
  BrowseFileInto(IDC_TOOLS_CFGFILE, "TIP_SELECT_CFGFILE_FILTER", L"配置文件(*.ini)|*.ini|ALL Files (*.*)|*.*||");
}

void CPellanVisionToolsDlg::OnBrowseFirmwareDir() { BrowseDirToItem(IDC_TOOLS_BINDIR, this); }

// ---------------------------------------------------------------------------------------------------------------
// Batch add by address.

void CPellanVisionToolsDlg::OnBatchAddDevices() {
  if (!MayConfigureDevices()) return;
  CBatAddDeviceDlg dialog(this, GetLanguage());
  if (dialog.DoModal() != IDOK) return;
  uint32_t start = 0;
  uint32_t end = 0;
  // Both ends of the range have to parse as IPv4 addresses; otherwise the command ends here
  // without adding a row.
  if (!ParseIpv4(dialog.m_strStartIp, &start) || !ParseIpv4(dialog.m_strEndIp, &end)) return;
  // Column 0 holds the address, so this is the set of addresses already in the list, checked or
  // not. It is passed to the model together with the range.
  std::set<std::string> listed;
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    listed.insert(win::WideToAnsi(static_cast<const wchar_t*>(m_list.GetItemText(row, 0))));
  }
  m_model.AddByAddress(start, end, dialog.m_strUser, dialog.m_strPassword, dialog.m_nPort, listed,
                       [this](const std::string& address) {
                         // The row starts with an empty serial because only the address is known
                         // so far. Its number goes back to the model, which passes it to the
                         // second callback along with the login handle. A negative number means no
                         // row was made, and no cell is written then.
                         const int row = AppendRow(std::string());
                         if (row >= 0) {
                           m_list.SetItemText(row, 0, CString(win::AnsiToWide(address).c_str()));
                           m_list.SetItemText(row, 3, L"---");
                         }
                         return row;
                       },
                       [this](int row, LONGLONG handle) { SetRowHandle(row, handle); });
  // Taken from the list itself after the model returns, so it counts the rows that really exist
  // and not the size of the range.
  CString count;
  count.Format(L"%d", m_list.GetItemCount());
  SetDlgItemText(IDC_TOOLS_COUNT, count);
}
