#include "client/shell/RanvikClientApp.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "BaseClass/LangWindowHost.h"
#include "core/PictureStore.h"
#include "core/DebugLog.h"
#include "core/Globals.h"
#include "core/Lang.h"
#include "core/PathUtil.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/RightsCatalogue.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/attendance/StaffFaceImport.h"
#include "client/attendance/StaffFaceServices.h"
#include "client/faces/FaceDetectClass.h"
#include "client/faces/SendUserFaceDlg.h"
#include "client/devices/DeviceCfgUpgradeDlg.h"
#include "client/devices/DeviceViewers.h"
#include "client/shell/ExitDlg.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "client/video/PlayBase.h"
#include "client/video/ShowSnapPicDlg.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/processlock.h"
#include "platform/win/profile.h"
#include "platform/win/version.h"

// The staff pages' face detector and face-sending dialog are the face library's; the face library uses the staff
// page's face check, staff pick and import source dialog; the visitor page sends through the face library's
// dialog whether or not a face page was ever made.
void InstallPageServices() {
  CSigninAddMeetingDlg::Picker() = &CAttendSelectUserDlg::PickStaff;
  attend::ImportFaceDetector() = [](const std::wstring& picture, attend::FACE_BOX& box) {
    CFaceDetectClass::CreateInstance();
    CFaceDetectClass* detector = CFaceDetectClass::Instance();
    if (detector == nullptr) return attend::kFaceNone;
    int found[4] = {0, 0, 0, 0};
    const int result = detector->FaceDetect(picture.c_str(), nullptr, found);
    box = attend::FACE_BOX{found[0], found[1], found[2], found[3]};
    return result;
  };
  attend::ImportFaceDetectorLoad() = [] { CFaceDetectClass::CreateInstance(); };
  attend::StaffFaceSendDialog() = [](CWnd* parent, const wchar_t* lang, const UserRowMap& users, _DEVICE_INFO* device,
                                     const std::wstring& query) -> INT_PTR {
    CSendUserFaceDlg dialog(parent, lang);
    dialog.SetSendTarget(users, device, query);
    return dialog.DoModal();
  };
  static CStaffFaceImport staffImport;
  SetFaceStaffImport(&staffImport);
  static CStaffDialogs staffDialogs;
  SetStaffDialogs(&staffDialogs);
  // The visitor page's send command opens the send dialog.
  CSignInVisitorDlg::FaceSender& sender = CSignInVisitorDlg::Sender();
  if (!sender) {
    sender = [](CWnd* parent, const wchar_t* language, const UserRowMap& users, _DEVICE_INFO* device) {
      return RunSendUserFaceDlg(parent, language, users, device, L"");
    };
  }
}

CRanvikClientApp theApp;

namespace {

// config.ini's hosts when it names none. Nothing connects to them; they are logged only.
constexpr const char* kDefaultApiHost = "http://127.0.0.1/";
constexpr const char* kDefaultMsgHost = "localhost";
constexpr int kHostBufferChars = 10240;
constexpr int kHostUrlMaxBytes = 4095;
constexpr int kLanguageMaxBytes = 64;
// The main window's title, which the single-instance test looks for.
constexpr const wchar_t* kMainWindowTitle = L"Telvane";
// Held by the running copy for its life: one copy per program folder.
constexpr const wchar_t* kProgramLockFile = L"Telvane.lock";

// Copies a narrow text into a key buffer; a text of more than 127 bytes is stored empty.
void CopyAppKey(char (&buffer)[APP_KEY_BUFFER_BYTES], const char* text) {
  std::memset(buffer, 0, sizeof(buffer));
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  if (length >= sizeof(buffer)) return;
  std::memcpy(buffer, text, length);
}

std::string ReadConfigText(const CString& iniPath, const wchar_t* key, const char* defaultValue) {
  // A marker no real value holds tells a missing key from an empty one.
  const wchar_t* const missing = L"\x01missing\x01";
  wchar_t buffer[1024] = {};
  GetPrivateProfileStringW(APP_CONFIG_SECTION, key, missing, buffer, 1024, iniPath.GetString());
  if (std::wcscmp(buffer, missing) == 0) return defaultValue;
  const std::string ansi = win::WideToAnsi(buffer);
  return ansi.size() < APP_KEY_BUFFER_BYTES ? ansi : std::string(defaultValue);
}

// The first maxBytes bytes of a file; empty when it cannot be read.
std::string ReadFileStart(const CString& path, size_t maxBytes) {
  std::ifstream in(win::ToNativePath(path.GetString()), std::ios::binary);
  if (!in) return {};
  std::string bytes(maxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void LogEntry(Json::Value& entry, int line) {
  entry["f"] = __FILE__;
  entry["ln"] = line;
  entry["func"] = "CRanvikClientApp::InitInstance";
  g_WriteLog.Write(entry, 2);
}

// True when another process holds the program folder's lock: the running copy is brought forward, the refusal
// is logged, written to the standard error and (unless the watchdog started this one) shown.
bool RefuseSecondStart(const CString& programDir, bool autoLogin) {
  DWORD holder = 0;
  const std::string lockPath = win::ToNativePath((programDir + kProgramLockFile).GetString());
  const int taken = win::TakeProcessLock(lockPath, &holder);
  if (taken == 0) return false;
  if (taken < 0) {
    // A folder that cannot hold the lock file is no reason not to start; the main window's title still is.
    Json::Value entry;
    entry["ac"] = "single start";
    entry["msg"] = "program folder lock cannot be taken";
    entry["path"] = lockPath;
    LogEntry(entry, __LINE__);
    return false;
  }
  Json::Value entry;
  entry["ac"] = "single start";
  entry["msg"] = "a copy of the program already runs from this folder: not started";
  entry["pid"] = static_cast<Json::Int64>(holder);
  LogEntry(entry, __LINE__);
  CRanvikClientApp::ActivateRunningInstance();
  const CString text = g_Lang.GetText("APP_ALREADY_RUNNING", L"本程序已在运行（同一程序目录），不再启动第二个。",
                                      g_strLanguage.GetString());
  std::fprintf(stderr, "Telvane: %s (pid %lu)\n", win::WideToUtf8(text.GetString()).c_str(),
               static_cast<unsigned long>(holder));
  // A start by the watchdog has nobody to answer a question; the log and the running copy say enough.
  if (!autoLogin) AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace

CRanvikClientApp::CRanvikClientApp() : CWinApp(L"Telvane") {
  m_projectInfo.id = 1;
  CopyAppKey(m_szAppId, APP_DEFAULT_APPID);
  CopyAppKey(m_szAppPwd, APP_DEFAULT_APPPWD);
  if (this == &theApp) {
    DebugInit();
    SetAppServices(this);
    SetDeviceViewers(&ProgramDeviceViewers());
  }
}

CRanvikClientApp::~CRanvikClientApp() {
  if (this == &theApp) DebugRelease();
}

void CRanvikClientApp::SetArguments(int argc, char** argv) {
  m_arguments.clear();
  for (int i = 1; i < argc; ++i) m_arguments.emplace_back(argv[i]);
}

bool CRanvikClientApp::HasAutoLoginArgument(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "autologin") return true;
  }
  return false;
}

void CRanvikClientApp::ReadServerAddresses(const CString& configIni) {
  std::vector<wchar_t> buffer(kHostBufferChars);
  GetPrivateProfileStringW(L"Config", L"apihost", CString(kDefaultApiHost), buffer.data(), kHostBufferChars, configIni);
  g_strApiHost = win::WideToAnsi(buffer.data());
  GetPrivateProfileStringW(L"Config", L"msghost", CString(kDefaultMsgHost), buffer.data(), kHostBufferChars, configIni);
  g_strMsgHost = win::WideToAnsi(buffer.data());
  m_nMsgPort = static_cast<int>(GetPrivateProfileIntW(L"Config", L"msgport", APP_DEFAULT_MSG_PORT, configIni));
  Json::Value entry;
  entry["ac"] = "initserverurl";
  entry["apihost"] = g_strApiHost;
  entry["msghost"] = g_strMsgHost;
  entry["msgport"] = m_nMsgPort;
  LogEntry(entry, __LINE__);
}

void CRanvikClientApp::PrepareFolders() {
  m_strSkinDir = m_strProgramDir + L"Skin\\";
  g_strProgramDir = m_strProgramDir;
  g_strSkinDir = m_strSkinDir;
  const CString recvDir = m_strProgramDir + L"RecvFile\\";
  CreateDirectoryW(recvDir, nullptr);
  m_strBackupDir = recvDir + L"Backup\\";
  m_strUserFaceDir = recvDir + L"UserFace\\";
  CreateDirectoryW(m_strBackupDir, nullptr);
  CreateDirectoryW(m_strUserFaceDir, nullptr);
}

void CRanvikClientApp::LoadDocuments() {
  const std::string langPath = win::WideToUtf8((m_strSkinDir + L"lang.xml").GetString());
  const int loaded = CLang::LoadLangXml(langPath.c_str());
  if (loaded != kLangXmlLoaded) {
    // Without the skin's table every language would show the built-in Chinese texts: the program's own copy of
    // the table answers instead.
    InstallLangWindowHost();
    const int builtin = LoadBuiltinLangTable();
    Json::Value entry;
    entry["ac"] = "load lang";
    entry["msg"] = builtin == kLangXmlLoaded ? "lang.xml unusable: the built-in language table is used"
                                             : "lang.xml unusable and no built-in language table";
    entry["path"] = win::ToNativePath((m_strSkinDir + L"lang.xml").GetString());
    entry["code"] = loaded;
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    entry["func"] = "CRanvikClientApp::LoadDocuments";
    g_WriteLog.Write(entry, 1);
  }
  m_uiConfig.Load(m_strSkinDir + L"ui.xml");
}

void CRanvikClientApp::ReadLanguage() {
  const std::string bytes = ReadFileStart(m_strSkinDir + L"language.txt", kLanguageMaxBytes);
  if (!bytes.empty()) g_strLanguage = CString(win::AnsiToWide(bytes).c_str());
  // The system's own dialogs (message box buttons, the file dialog) speak the program's language.
  ui::SetStandardTextLanguage(g_strLanguage.GetString());
}

bool CRanvikClientApp::ActivateRunningInstance() {
  HWND running = FindWindow(L"#32770", kMainWindowTitle);
  if (running == nullptr) return false;
  if (IsIconic(running)) {
    ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
  } else {
    SetForegroundWindow(GetLastActivePopup(running));
  }
  return true;
}

BOOL CRanvikClientApp::InitInstance() {
  if (m_strProgramDir.IsEmpty()) m_strProgramDir = GetExeDir();
  const CString configIni = m_strProgramDir + L"config.ini";
  ReadServerAddresses(configIni);
  PrepareFolders();
  LoadDocuments();

  const std::string hostUrl = ReadFileStart(m_strProgramDir + L"hosturl.txt", kHostUrlMaxBytes);
  if (!hostUrl.empty()) g_strApiHost = std::string(hostUrl.c_str());  // up to the first zero byte, not trimmed
  m_bAutoLogin = HasAutoLoginArgument(m_arguments) ? 1 : 0;
  const auto argumentsRead = std::chrono::steady_clock::now();

  Json::Value start;
  start["ac"] = "start app";
  start["builddate"] = __DATE__;
  start["buildtm"] = __TIME__;
  start["step"] = 1;
  start["du"] = static_cast<Json::Int64>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - argumentsRead).count());
  LogEntry(start, __LINE__);

  LoadAppKeys(configIni);
  CreateDirectoryW(m_strProgramDir + L"config\\", nullptr);
  ReadLanguage();
  if (RefuseSecondStart(m_strProgramDir, m_bAutoLogin != 0)) return FALSE;
  if (ActivateRunningInstance()) return FALSE;

  auto mainDlg = std::make_unique<CRanvikClientDlg>(g_strLanguage.GetString());
  const std::string settingsPath = win::WideToUtf8((m_strProgramDir + L"config\\setting.xml").GetString());
  if (!GetSystemSettings().Load(settingsPath.c_str())) {
    // Shown in the built-in text: the language table may be what is missing.
    AfxMessageBox(L"获取系统配置文件失败", MB_OK);
    return FALSE;
  }
  ApplyDbTlsSettings(GetSystemSettings().DbCfg);
  // Pictures are stored and read relative to the receive folder from the first statement on.
  SetPictureStore(GetSystemSettings().RecvPath);
  g_WriteLog.SetRetention(static_cast<uint64_t>(std::max(1, GetSystemSettings().LogMaxMB)) << 20,
                          std::max(1, GetSystemSettings().LogKeepDays));
  InstallSnapshotViewer();
  InstallPageServices();
  SetRemoteConfigOpener(&OpenRemoteConfigWindow);
  if (GetFileVersionText(m_strVersion) == 0) {
    AfxMessageBox(mainDlg->GetText("APPMAIN_GETVER_ERROR", L"获取当前软件版本失败"), MB_OK);
    return FALSE;
  }
  CreateMultiDir(m_strBackupDir);
  CreateMultiDir(m_strUserFaceDir);

  m_pDataCache = new CDataCache();
  g_pDataCache = m_pDataCache;
  m_strLayoutDir = m_strProgramDir;
  CreateDirectoryW(m_strLayoutDir, nullptr);
  g_pLoginDlg = new CUserLoginDlg(mainDlg.get(), m_bAutoLogin, g_strLanguage.GetString());
  mainDlg->m_bUnattendedStart = m_bAutoLogin != 0;

  m_pMainDlg = mainDlg.get();
  m_pMainWnd = m_pMainDlg;
  m_pMainDlg->DoModal();

  // The login window's thread uses the data cache: it goes (waiting for that thread) first.
  CUserLoginDlg* login = g_pLoginDlg;
  g_pLoginDlg = nullptr;
  delete login;
  g_pDataCache = nullptr;
  delete m_pDataCache;
  m_pDataCache = nullptr;
  m_pMainWnd = nullptr;
  m_pMainDlg = nullptr;
  mainDlg.reset();
  return FALSE;
}

int CRanvikClientApp::ExitInstance() {
  if (m_pDataCache != nullptr) {
    g_pDataCache = nullptr;
    delete m_pDataCache;
    m_pDataCache = nullptr;
  }
  m_mysql.Close();
  return CWinApp::ExitInstance();
}

void CRanvikClientApp::LoadAppKeys(const CString& configIniPath) {
  const std::string appId = ReadConfigText(configIniPath, APP_CONFIG_KEY_APPID, APP_DEFAULT_APPID);
  const std::string appPwd = ReadConfigText(configIniPath, APP_CONFIG_KEY_APPPWD, APP_DEFAULT_APPPWD);
  SetAppKeys(appId.c_str(), appPwd.c_str());
}

void CRanvikClientApp::SetAppKeys(const char* appId, const char* appPassword) {
  CopyAppKey(m_szAppId, appId);
  CopyAppKey(m_szAppPwd, appPassword);
}

int CRanvikClientApp::SetLoginUser(const _ROLE_INFO& role) {
  m_mapRights.clear();
  m_nRoleLevel = role.level;
  m_nRoleId = role.id;
  m_nAdminFlag = role.registered_role;

  // A text nobody can read (broken, or nested past the guarded reader's limit by a direct write or a restored
  // backup) grants nothing; the built-in role passes every check whatever its text, so its users still log in.
  bool unreadable = false;
  for (const std::string& name : ParseRightsText(win::WideToAnsi(role.rolejson.View()), &unreadable)) {
    m_mapRights.emplace(name, 1);
  }
  if (unreadable) {
    Json::Value entry;
    entry["ac"] = "login";
    entry["msg"] = "rights text unreadable: the role gets no rights";
    entry["role"] = static_cast<Json::Int64>(role.id);
    entry["func"] = "CRanvikClientApp::SetLoginUser";
    WRITE_LOG(entry, 1);
  }
  return 0;
}

int CRanvikClientApp::RefreshLoginUser(CDataCache& cache) {
  const std::set<std::string> before = GrantedRights();
  const int64_t roleBefore = m_nRoleId;
  const int adminBefore = m_nAdminFlag;
  _USER_INFO* user = nullptr;
  _ROLE_INFO role;
  if (!cache.getUser(m_nUserId, user) || user == nullptr || user->deleted_flag != 0 ||
      !cache.getRole(user->role_id, role)) {
    SetLoginUser(_ROLE_INFO());
    m_nRoleId = -1;  // no role's cameras either
    Json::Value entry;
    entry["ac"] = "login";
    entry["msg"] = "logged-in user gone or disabled: every right withdrawn";
    entry["user"] = static_cast<Json::Int64>(m_nUserId);
    entry["func"] = "CRanvikClientApp::RefreshLoginUser";
    WRITE_LOG(entry, 1);
    return -1;
  }
  SetLoginUser(role);
  return before != GrantedRights() || roleBefore != m_nRoleId || adminBefore != m_nAdminFlag ? 1 : 0;
}

bool CRanvikClientApp::HasRight(const char* key, const char* subKey) const {
  if (m_nAdminFlag != 0) return true;
  if (key == nullptr) return false;
  const auto granted = [this](const std::string& name) {
    const auto it = m_mapRights.find(name);
    return it != m_mapRights.end() && it->second != 0;
  };
  if (!granted(key)) return false;
  if (subKey == nullptr) return true;
  return granted(std::string(key) + "_" + subKey);
}

std::set<std::string> CRanvikClientApp::GrantedRights() const {
  std::set<std::string> keys;
  for (const auto& [key, value] : m_mapRights) {
    if (value != 0) keys.insert(key);
  }
  return keys;
}

bool CRanvikClientApp::GetLoginOptions(LoginOptions& options) const {
  if (g_pLoginDlg == nullptr) return false;
  options.rememberPassword = g_pLoginDlg->RememberPw != 0;
  options.autoLogin = g_pLoginDlg->AutoLogin != 0;
  options.closeWithoutPassword = g_pLoginDlg->NoPassExit != 0;
  return true;
}

void CRanvikClientApp::ToggleAutoLogin() {
  if (g_pLoginDlg != nullptr) g_pLoginDlg->ToggleAutoLogin();
}

void CRanvikClientApp::ToggleCloseWithoutPassword() {
  if (g_pLoginDlg != nullptr) g_pLoginDlg->ToggleNoPassExit();
}

bool CRanvikClientApp::ConfirmUserPassword(CWnd* parent, const wchar_t* language) {
  CExitDlg confirm(parent, language, CExitDlg::kModeConfirm);
  return confirm.DoModal() == IDOK;
}

int GetFileVersionText(CString& text) {
  wchar_t path[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return 0;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return 0;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &length) || info == nullptr) return 0;
  text.Format(L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
              HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return 1;
}
