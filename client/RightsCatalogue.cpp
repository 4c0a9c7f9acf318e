/*
 * Turns a fixed table of rights, grouped into modules with sub-rights, into a JSON catalogue, and
 * converts a role's rights between key sets and JSON text. BuildRightsCatalogueValue walks the
 * table once, leaves out what the configuration switches off and nests each sub-right under its
 * module; RightsCatalogueKeys flattens the result into keys such as "video" and "video_record".
 * The text functions and the handler table use the same joined keys, so a spelling has to agree in
 * all of them. When an action is tried, HandlerRightHeld asks for the right and logs a refusal,
 * and CheckHandlerRight also tells the user.
 */
#include "client/RightsCatalogue.h"

#include <cstring>
#include <memory>

#include "core/JsonRead.h"
#include "core/Lang.h"
#include "core/TextConvert.h"
#include "core/UiConfigDoc.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"


// Null until it is filled; RightsCatalogueKeys returns no keys for a null catalogue.
Json::Value g_RightsCatalogue;

namespace {

// These two are the main names under which RowPresent looks up a switch. The table's "attend" row
// uses the first and its sub-rights the second, so an attendance sub-right needs both its module's
// switch and its own group's switch on.
constexpr const char* kMain = "CRanvikClientDlg";
constexpr const char* kAttend = "CAttendMainDlg";

// Issues that build the handlers named in the handler table.
constexpr int kIssueShell = 12;
constexpr int kIssueLogin = 14;
constexpr int kIssueVideo = 15;
constexpr int kIssueDevicePages = 16;
constexpr int kIssueRecording = 17;
constexpr int kIssueAiViews = 18;
constexpr int kIssueAiPanes = 19;
constexpr int kIssueAttendRecords = 20;
constexpr int kIssueAttendRules = 21;
constexpr int kIssueSignIn = 23;
constexpr int kIssueAdmin = 24;
constexpr int kIssueCameraTools = 25;

// A row with an empty switchMain is present whatever the configuration says, as with "video",
// "device", "syscfg" and "usercfg"; its switchSub is then not looked at. For the other rows any
// non-zero answer of IsEnabled counts as on.
bool RowPresent(const RightsCatalogueEntry& row, const UiConfigDoc& ui) {
  return row.switchMain[0] == '\0' || ui.IsEnabled(row.switchMain, row.switchSub) != 0;
}

}  // namespace

// The order of the rows matters: a module's own row, the one with an empty sub, must come first
// and its sub-rights directly after it, because the builder attaches a sub-right only to the
// module it has open. The row order is also the order of the catalogue. Module and sub names form
// the keys kept in stored role texts, so even an odd spelling such as "deletevice" has to stay:
// under a new name, roles that hold the old key would no longer match.
const std::vector<RightsCatalogueEntry>& RightsCatalogueTable() {
  // Built at the first call and kept until the program ends, so callers may hold on to the
  // reference and to its rows.
  static const std::vector<RightsCatalogueEntry> table = {
      {"video", "", "ROLERIGHT_VIDEO", L"实时预览", "", ""},
      {"video", "playvideo", "ROLERIGHT_PLAYVIDEO", L"播放视频", "", ""},
      {"video", "ptzctrl", "ROLERIGHT_PTZCTRL", L"云台控制", "", ""},
      {"video", "record", "ROLERIGHT_RECORD", L"手动录像", "", ""},
      {"video", "capimg", "ROLERIGHT_CAPIMG", L"图像抓拍", "", ""},
      {"video", "softptz", "ROLERIGHT_SOFTPTZ", L"电子云台", "", ""},
      {"video", "closeapp", "ROLERIGHT_CLOSEAPP", L"关闭程序", "", ""},
      {"playback", "", "ROLERIGHT_PLAYBACK", L"视频回放", kMain, "CPlayBackMngDlg"},
      {"ai", "", "ROLERIGHT_URIGHT", L"智能识别", kMain, "CAIMainDlg"},
      {"ai", "aiface", "ROLERIGHT_AI_URIGHT", L"人脸识别", kMain, "CAIMainDlg"},
      {"ai", "aipvf", "ROLERIGHT_AI_PVFAI", L"机非人识别", kMain, "CAIMainDlg"},
      {"ai", "aitemp", "AITEMPERATURE_DLG_TITLE", L"体温筛查", kMain, "CAIMainDlg"},
      {"ai", "aipvfrec", "ROLERIGHT_AI_PVFAIREC", L"机非人识别记录", kMain, "CAIMainDlg"},
      {"device", "", "ROLERIGHT_DEVICDE", L"设备管理", "", ""},
      {"device", "devicegroup", "ROLERIGHT_DEVICEGRP", L"设备分组", "", ""},
      {"device", "adddevice", "ROLERIGHT_ADDDEVICE", L"设备增加", "", ""},
      {"device", "deletevice", "ROLERIGHT_DELDEVICE", L"设备删除", "", ""},
      {"device", "modifydevice", "ROLERIGHT_EDITDEVICE", L"设备修改", "", ""},
      {"device", "changedevip", "ROLERIGHT_CHANGEDEVIP", L"修改设备IP", "", ""},
      {"device", "devlistface", "ROLERIGHT_DEVLISTFACE", L"读取设备人脸", "", ""},
      {"device", "devaddface", "ROLERIGHT_DEVADDFACE", L"导入设备人脸", "", ""},
      {"device", "devdelface", "ROLERIGHT_DEVDELFACE", L"删除设备人脸", "", ""},
      {"device", "devicecfg", "ROLERIGHT_DEVICECFG", L"远程配置设备", "", ""},
      {"device", "recordcfg", "ROLERIGHT_RECORDCFG", L"录像计划配置", "", ""},
      {"signin", "", "ROLERIGHT_SINGIN", L"签到管理", kMain, "CSignInMainDlg"},
      {"signin", "delsiginuser", "ROLERIGHT_DELSIGINUSER", L"删除宾客", kMain, "CSignInMainDlg"},
      {"signin", "addsiginuser", "ROLERIGHT_ADDSIGUSR", L"增加宾客", kMain, "CSignInMainDlg"},
      {"signin", "modifyuser", "ROLERIGHT_EDITUSR", L"修改宾客类型", kMain, "CSignInMainDlg"},
      {"attend", "", "ROLERIGHT_ATTEND", L"考勤管理", kMain, "CAttendMainDlg"},
      {"attend", "listdept", "ROLERIGHT_ATTEND_LISTDEPT", L"查询部门", kAttend, "CAttendDepartDlg"},
      {"attend", "adddept", "ROLERIGHT_ATTEND_ADDDEPT", L"增加部门", kAttend, "CAttendDepartDlg"},
      {"attend", "modifydept", "ROLERIGHT_ATTEND_MODIFYDEPT", L"修改部门", kAttend, "CAttendDepartDlg"},
      {"attend", "deldept", "ROLERIGHT_ATTEND_DELDEPT", L"删除部门", kAttend, "CAttendDepartDlg"},
      {"attend", "listuser", "ROLERIGHT_ATTEND_LISTUSR", L"查询人员", kAttend, "CAttendUserDlg"},
      {"attend", "adduser", "ROLERIGHT_ATTEND_ADDUSR", L"增加人员", kAttend, "CAttendUserDlg"},
      {"attend", "edituser", "ROLERIGHT_ATTEND_EDITUSR", L"修改人员", kAttend, "CAttendUserDlg"},
      {"attend", "deluser", "ROLERIGHT_ATTEND_DELUSR", L"删除人员", kAttend, "CAttendUserDlg"},
      {"attend", "expuser", "ROLERIGHT_ATTENDE_EXPUSR", L"导出人员记录", kAttend, "CAttendUserDlg"},
      {"attend", "listrule", "ROLERIGHT_ATTENDE_LISTATTENRULE", L"查询考勤规则", kAttend, "CAttendRuleDlg"},
      {"attend", "addrule", "ROLERIGHT_ATTENDE_ADDATTENRULE", L"增加考勤规则", kAttend, "CAttendRuleDlg"},
      {"attend", "editrule", "ROLERIGHT_ATTENDE_EDITATTENRULE", L"修改考勤规则", kAttend, "CAttendRuleDlg"},
      {"attend", "delrule", "ROLERIGHT_ATTENDE_DELATTENRULE", L"删除考勤规则", kAttend, "CAttendRuleDlg"},
      {"attend", "editattenddevice", "ROLERIGHT_ATTENDE_CHANGEATTENDEV", L"考勤设备配置", kAttend, "CAttendRuleDlg"},
      {"attend", "initrule", "ROLERIGHT_ATTENDE_INITATTENDEV", L"初始化规则", kAttend, "CAttendRuleDlg"},
      {"attend", "facerecord", "ROLERIGHT_ATTENDE_FACEREC", L"识别记录查询", kAttend, "CAttendRecordDlg"},
      {"attend", "delfacerecord", "ROLERIGHT_ATTENDE_DELFACEREC", L"识别记录删除", kAttend, "CAttendRecordDlg"},
      {"attend", "attenddayoff", "ROLERIGHT_ATTENDE_ADDDAYOFF", L"考勤补签管理", kAttend, "CAttendReportDlg"},
      {"attend", "attendlistreport", "ROLERIGHT_ATTENDE_LISTREPORT", L"考勤报表查询", kAttend, "CAttendReportDlg"},
      {"attend", "attendcreatereport", "ROLERIGHT_ATTENDE_CREATEREPORT", L"考勤报表创建", kAttend,
       "CAttendReportDlg"},
      {"attend", "attendexpreport", "ROLERIGHT_ATTENDE_ATTENDEXPORT", L"考勤报表导出", kAttend, "CAttendReportDlg"},
      {"syscfg", "", "ROLERIGHT_SYSCFG", L"配置管理", "", ""},
      {"syscfg", "listbasecfg", "ROLERIGHT_SYSCFG_LISTBASECFG", L"查看系统配置", "", ""},
      {"syscfg", "basecfg", "ROLERIGHT_SYSCFG_EDITBASECFG", L"修改系统配置", "", ""},
      {"syscfg", "devupgrade", "ROLERIGHT_SYSCFG_ADVDEVUPGRD", L"设备管理配置", "", ""},
      {"syscfg", "backup", "ROLERIGHT_SYSCFG_BACKUP", L"数据备份（非管理员的备份不含密码）", "", ""},
      {"usercfg", "", "ROLERIGHT_USRCFG", L"用户管理", "", ""},
      {"usercfg", "adduser", "ROLERIGHT_USRCFG_ADDUSR", L"增加用户", "", ""},
      {"usercfg", "edituser", "ROLERIGHT_USRCFG_EDITUSR", L"修改用户", "", ""},
      {"usercfg", "deluser", "ROLERIGHT_USRCFG_DELUSR", L"删除用户", "", ""},
      {"usercfg", "addrole", "ROLERIGHT_USRCFG_ADDROLE", L"增加角色", "", ""},
      {"usercfg", "editrole", "ROLERIGHT_USRCFG_EDITROLE", L"修改角色", "", ""},
      {"usercfg", "delrole", "ROLERIGHT_USRCFG_DELROLE", L"删除角色", "", ""},
      {"usercfg", "changeroledev", "ROLERIGHT_USRCFG_CHANGEROLEDEV", L"授权角色访问设备", "", ""},
  };
  return table;
}

// A module is appended once all its sub-rights are in; a module whose switch is off takes no index. Sub-rights
// of attendance carry their group's switch; the attendance module exists even with every group off.
void BuildRightsCatalogueValue(Json::Value& catalogue, CLang& lang, const UiConfigDoc& ui) {
  catalogue = Json::Value(Json::objectValue);
  Json::Value modules(Json::arrayValue);
  Json::Value module;
  // Closes the open module, if there is one, and leaves module null. A null module means that none
  // is open, so a flush before the first row, or after a module that was left out, adds nothing.
  const auto flush = [&]() {
    if (!module.isNull()) modules.append(module);
    module = Json::Value();
  };
  for (const RightsCatalogueEntry& row : RightsCatalogueTable()) {
    // The catalogue holds its texts as UTF-8, in the language that lang has at the time of the
    // build; after a change of language it has to be built again to show the new texts.
    const std::string text = WstringToUtf8(std::wstring(lang.GetText(row.textKey, row.defaultText).View()));
    if (row.sub[0] == '\0') {
      // A module row ends the module before it, whether or not the new one is present. With the
      // switch of "ai" off, its row closes "playback" and opens nothing, its sub-rights are passed
      // over, and "device" takes index 2 instead of 3.
      flush();
      if (!RowPresent(row, ui)) continue;
      module = Json::Value(Json::objectValue);
      module["name"] = row.module;
      module["val"] = text;
      continue;
    }
    // Skips the sub-rights of a module that was left out, where module is null, and a row that
    // stands under another module's heading. Only then does the row's own switch decide.
    if (module.isNull() || module["name"].asString() != row.module || !RowPresent(row, ui)) continue;
    Json::Value node(Json::objectValue);
    node["name"] = row.sub;
    node["val"] = text;
    // The list comes into being with the first sub-right, so a module without one, such as
    // "playback", has no "ls" member at all; readers have to allow for that.
    module["ls"].append(node);
  }
  // No further module row follows the last module, so it has to be closed here or it would be
  // missing.
  flush();
  catalogue["ls"] = modules;
}

// Lists each module's key and then those of its sub-rights, in catalogue order. The catalogue must
// be null or an object, since JsonCpp does not look up a member by name in other values.
std::vector<std::string> RightsCatalogueKeys(const Json::Value& catalogue) {
  std::vector<std::string> keys;
  const Json::Value& modules = catalogue["ls"];
  if (!modules.isArray()) return keys;
  for (const Json::Value& module : modules) {
    const std::string name = module["name"].asString();
    keys.push_back(name);
    const Json::Value& subs = module["ls"];
    // A module without sub-rights has no array here and gives only its own key.
    if (!subs.isArray()) continue;
    // The module name in front keeps equal sub names apart: "adduser" occurs under both "attend"
    // and "usercfg" and gives "attend_adduser" and "usercfg_adduser".
    for (const Json::Value& sub : subs) keys.push_back(name + "_" + sub["name"].asString());
  }
  return keys;
}

// Gives the member names of a stored rights object and ignores their values, so {"video":0} yields
// "video" just as {"video":1} does. The set is empty for an empty text, for a text that cannot be
// read and for JSON that is not an object; unreadable, which may be null, is set to true only for
// the second of these.
std::set<std::string> ParseRightsText(const std::string& text, bool* unreadable) {
  std::set<std::string> keys;
  Json::Value value;
  // An empty text counts as read: it stands for a role without rights, not for damaged data.
  const bool read = text.empty() || ReadJsonText(text, value) == kJsonRead;
  if (unreadable != nullptr) *unreadable = !read;
  if (!read || !value.isObject()) return keys;
  for (const std::string& name : value.getMemberNames()) keys.insert(name);
  return keys;
}

// Writes the keys as members with the value 1, on one line that ends in a line break. As the set
// is sorted, equal sets give equal texts. Without a single non-empty key the value stays null and
// the text is "null", from which ParseRightsText again gets an empty set.
std::string MakeRightsText(const std::set<std::string>& keys) {
  Json::Value object;
  for (const std::string& key : keys) {
    if (!key.empty()) object[key] = 1;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, object) + "\n";
}

// Combines the ticks of a page with the rights that page could not show, so that saving a role
// does not take away what was out of sight. With "video" ticked, "video" and "ai" shown, and "ai"
// and "attend" stored, the result is "attend" and "video": "ai" was shown and left unticked, so it
// goes, while "attend" was not shown and stays.
std::string MergeRightsText(const std::set<std::string>& ticked, const std::set<std::string>& shownKeys,
                            const std::string& storedText) {
  std::set<std::string> keys = ticked;
  for (const std::string& key : ParseRightsText(storedText)) {
    // A shown key is decided by its tick alone, so the stored one is taken over only when the page
    // did not show it.
    if (shownKeys.count(key) == 0) keys.insert(key);
  }
  return MakeRightsText(keys);
}

// Keys that no page of this client checks (asked by no handler) still appear here with the component that
// would: a key without an entry is a fault the catalogue test reports.
const std::vector<RightHandlerEntry>& RightHandlerTable() {
  // Each key here is the joined form that RightsCatalogueKeys produces, and each row of
  // RightsCatalogueTable has its entry, also those a configuration can switch off. A right added
  // there needs an entry here under the same spelling. The handler texts are descriptions and are
  // not used to call anything.
  static const std::vector<RightHandlerEntry> table = {
      {"video", "CRanvikClientDlg::SwitchPage/PageAllowed, CTabDlg::Buttons", kIssueLogin},
      {"video_playvideo",
       "CVideoManagerDlg::PlayVideoInWnd/PlayVideoInCurWnd, CAIFaceMainDlg::PlayDeviceVideo, "
       "CPellanVisionToolsDlg::OnPlayVideo, CPlayVideoDlg::StartPlay",
       kIssueVideo},
      {"video_ptzctrl", "CPTZDlg::MayControl", kIssueVideo},
      {"video_record", "CVideoBar::OnBnClickedRecord, CPlayBase::OnCommand", kIssueRecording},
      {"video_capimg", "CPlayBase::CapturePicture, CPlayBackDlg::OnCapture", kIssueVideo},
      {"video_softptz", "CPlayBase::OnCommand, CPlayBase::BuildContextMenu", kIssueVideo},
      {"video_closeapp", "CRanvikClientDlg::OnCloseApp", kIssueShell},
      {"playback", "CRanvikClientDlg::SwitchPage/PageAllowed", kIssueRecording},
      {"ai", "CRanvikClientDlg::SwitchPage/PageAllowed", kIssueAiViews},
      {"ai_aiface", "CAIMainDlg::SubPageAllowed", kIssueAiViews},
      {"ai_aipvf", "CAIMainDlg::SubPageAllowed", kIssueAiViews},
      {"ai_aitemp", "CAIMainDlg::SubPageAllowed", kIssueAiPanes},
      {"ai_aipvfrec", "CAIPVFMainDlg::OpenRecordQuery, CAIPVFRecordDlg::BuildQuery", kIssueAiViews},
      {"device", "CRanvikClientDlg::SwitchPage/PageAllowed, CTabDlg::Buttons", kIssueDevicePages},
      {"device_devicegroup",
       "COrganMngDlg::OnBnClickedAddGroup/OnBnClickedModifyGroup/OnBnClickedDeleteGroup/OnBnClickedAllocateDevices",
       kIssueAdmin},
      {"device_adddevice", "SaveDeviceForm, BatchAddCameras, CDeviceCfgSheetDlg::OnSearch/AutoAddDevice", kIssueDevicePages},
      {"device_deletevice", "CheckDeviceDelete", kIssueDevicePages},
      {"device_modifydevice", "SaveDeviceForm, BatchAddCameras", kIssueDevicePages},
      {"device_changedevip", "CDeviceCfgSheetDlg::OnBatchChangeIP/FixOtherSubnetDevices", kIssueDevicePages},
      {"device_devlistface", "CFaceImportSheetDlg::OnReadList/ReadFaceList", kIssueDevicePages},
      {"device_devaddface", "CFaceImportSheetDlg::OnSendUsers/OnImportPictures/OnSyncFaces, CAttendUserDlg::OnSendToDevice, CSignInVisitorDlg::OnSendToDevice", kIssueDevicePages},
      {"device_devdelface", "CFaceImportSheetDlg::DeleteCheckedFaces/ClearDeviceFaces", kIssueDevicePages},
      {"device_devicecfg", "CPlayBase::OpenRemoteConfig, CAIIPCConfigSheetDlg::SelectDevice", kIssueDevicePages},
      {"device_recordcfg", "SaveRecordPlan (CDeviceRecordDlg::Save/OnDeletePlan)", kIssueRecording},
      {"signin", "CRanvikClientDlg::SwitchPage/PageAllowed, AddRoom/ModifyRoom/DeleteRoom", kIssueSignIn},
      {"signin_delsiginuser", "CSignInVisitorDlg::OnClearVisitors", kIssueSignIn},
      {"signin_addsiginuser", "CSignInVisitorDlg::OnAddVisitors", kIssueSignIn},
      {"signin_modifyuser", "CSignInVisitorDlg::OnSetVip/OnSetNotVip", kIssueSignIn},
      {"attend", "CRanvikClientDlg::SwitchPage/PageAllowed", kIssueAttendRules},
      {"attend_listdept", "CAttendDepartDlg::InitLayout/OnQueryDepart", kIssueAttendRules},
      {"attend_adddept", "CAttendDepartDlg::OnAddDepart", kIssueAttendRules},
      {"attend_modifydept", "CAttendDepartDlg::OnModifyDepart", kIssueAttendRules},
      {"attend_deldept", "CAttendDepartDlg::OnDeleteDepart", kIssueAttendRules},
      {"attend_listuser", "CAttendUserDlg::InitLayout", kIssueAttendRules},
      {"attend_adduser", "CAttendUserDlg::OnAddUser/OnBatchImport", kIssueAttendRules},
      {"attend_edituser", "CAttendUserDlg::OnListDblClick/OnBatchEdit", kIssueAttendRules},
      {"attend_deluser", "CAttendUserDlg::OnDeleteUsers", kIssueAttendRules},
      {"attend_expuser", "CAttendUserDlg::OnExport", kIssueAttendRules},
      {"attend_listrule", "CAttendRuleDlg::InitLayout", kIssueAttendRules},
      {"attend_addrule", "CAttendRuleDlg::OnAddRule", kIssueAttendRules},
      {"attend_editrule", "CAttendRuleDlg::OnEditRule/EditDay", kIssueAttendRules},
      {"attend_delrule", "CAttendRuleDlg::OnDeleteRule", kIssueAttendRules},
      {"attend_editattenddevice", "CAttendRuleDlg::OnSetAttendDevices", kIssueAttendRules},
      {"attend_initrule", "CAttendRuleDlg::OnInitRule", kIssueAttendRules},
      {"attend_facerecord", "CAttendRecordDlg::OnQueryRecords/OnDeviceRecords/OnExport", kIssueAttendRecords},
      {"attend_delfacerecord", "CAttendMainDlg::CreatePages (record page)", kIssueAttendRecords},
      {"attend_attenddayoff", "CAttendAbsentDlg::EnterLeave", kIssueAttendRules},
      {"attend_attendlistreport", "CAttendReportDlg::InitLayout", kIssueAttendRules},
      {"attend_attendcreatereport", "CAttendReportDlg::OnCreateReport", kIssueAttendRules},
      {"attend_attendexpreport", "CAttendReportDlg::OnExportReport", kIssueAttendRules},
      {"syscfg", "CSystemMainCfgDlg::CreatePages (every item)", kIssueAdmin},
      {"syscfg_listbasecfg", "CSystemMainCfgDlg::CreatePages (settings item)", kIssueAdmin},
      {"syscfg_basecfg", "CSystemBaseCfgDlg::OnSaveCfg", kIssueAdmin},
      {"syscfg_devupgrade", "CSystemMainCfgDlg::CreatePages (tools item)", kIssueAdmin},
      {"syscfg_backup", "CSystemBackupDlg::OnStartBackup", kIssueAdmin},
      {"usercfg", "CUserMainDlg::CreatePages (user and role items)", kIssueAdmin},
      {"usercfg_adduser", "CUserDlg::OnBnClickedAdd", kIssueAdmin},
      {"usercfg_edituser", "CUserDlg::OnBnClickedEdit", kIssueAdmin},
      {"usercfg_deluser", "CUserDlg::OnBnClickedDel", kIssueAdmin},
      {"usercfg_addrole", "CRoleManagerDlg::OnAddRole", kIssueAdmin},
      {"usercfg_editrole", "CRoleManagerDlg::OnEditRole", kIssueAdmin},
      {"usercfg_delrole", "CRoleManagerDlg::OnDeleteRole", kIssueAdmin},
      {"usercfg_changeroledev", "CRoleManagerDlg::OnAuthoriseDevices", kIssueAdmin},
  };
  return table;
}

// Asks for the right and, when it is not held, logs the key, the user and the handler; the user
// sees nothing, so this form suits checks that should not open a message. A null subKey asks for
// the module's own right. key must not be null, as the log entry builds a string from it.
bool HandlerRightHeld(const char* key, const char* subKey, const char* handler) {
  if (AppServices().HasRight(key, subKey)) return true;
  Json::Value entry;
  entry["ac"] = "rights";
  entry["msg"] = "refused: right not held";
  // The same joined form as in the catalogue: "video" with a null subKey, "video_record" with
  // "record".
  entry["key"] = subKey == nullptr ? std::string(key) : std::string(key) + "_" + subKey;
  entry["user"] = static_cast<Json::Int64>(AppServices().UserId());
  entry["func"] = handler;
  WRITE_LOG(entry, 1);
  return false;
}

// For handlers that answer a user's action: the refusal is logged first, then the message appears,
// and the caller has to stop when this returns false. When the right is held, nothing is logged or
// shown.
bool CheckHandlerRight(CWnd*, CLang& lang, const char* key, const char* subKey, const char* handler) {
  if (HandlerRightHeld(key, subKey, handler)) return true;
  lang.ShowMessage(lang.GetText("ADMIN_TIP_NORIGHT", L"您没有此操作权限"), L"Telvane");
  return false;
}
