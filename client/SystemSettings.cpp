/*
 * Reads the settings XML into the process-wide record, fills in defaults and writes the record
 * back. Load parses the given file or the one in the program folder, then applies the common,
 * database and storage sections, and last the folder rule, which needs the storage paths already
 * read. The key tables drive both reading and writing, so an option added to a table is handled on
 * both sides. Save writes to the path that Load remembered. The language hook is kept outside the
 * record and affects only the title that a Load reads.
 */
#include "client/SystemSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <strings.h>

#include "core/Credential.h"
#include "core/PathUtil.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/fsutil.h"
#include "platform/win/path.h"

const wchar_t kDefaultAppTitle[] = L"泰维智能摄像机客户端";

namespace {

constexpr int kCredentialBufferBytes = 1024;
constexpr char kSettingsFileName[] = "config\\setting.xml";

// Null means that titles stay as read. It is atomic because the hook can be set on one thread
// while another loads settings.
std::atomic<SettingsLangTextFn> g_langTextHook{nullptr};

// The integer options of COMMONCFG in file order. A key without a default keeps the field's value when
// its element is missing; AppTitle sits between ShowCapturePicture and AutoSynTime.
struct IntKey {
  const char* name;
  // A pointer to the member lets one loop read or write every option of a table.
  int SystemSettings::*field;
  // When false, defaultValue is ignored and a missing element leaves the field alone.
  bool hasDefault;
  int defaultValue;
};

const IntKey kLeadingIntKeys[] = {
    {"ShowCaption", &SystemSettings::ShowCaption, false, 0},
    {"DefaultSplitScreen", &SystemSettings::DefaultSplitScreen, true, 16},
    {"RestorePreviewStatus", &SystemSettings::RestorePreviewStatus, false, 0},
    {"AutoRun", &SystemSettings::AutoRun, true, 0},
    {"ShowCapturePicture", &SystemSettings::ShowCapturePicture, false, 0},
};

const IntKey kTrailingIntKeys[] = {
    {"AutoSynTime", &SystemSettings::AutoSynTime, true, 0},
    {"SynInterval", &SystemSettings::SynInterval, true, 60},
    {"SynDiffVal", &SystemSettings::SynDiffVal, true, 5},
    {"PlayMainStream", &SystemSettings::PlayMainStream, true, 1},
    {"BufferTick", &SystemSettings::BufferTick, true, 200},
    {"FullFill", &SystemSettings::FullFill, true, 1},
    {"HwEnable", &SystemSettings::HwEnable, true, 0},
    {"HwMaxCnt", &SystemSettings::HwMaxCnt, true, 4},
    {"HwMinRes", &SystemSettings::HwMinRes, true, 1920},
    {"DShow", &SystemSettings::DShow, true, 0},
    {"BlackUserPoPRec", &SystemSettings::BlackUserPoPRec, true, 0},
    {"OtherAlarmPoPRec", &SystemSettings::OtherAlarmPoPRec, true, 0},
    {"UnknowUserPoPRec", &SystemSettings::UnknowUserPoPRec, true, 0},
    {"BlackUserPoP", &SystemSettings::BlackUserPoP, true, 0},
    {"OtherAlarmPoP", &SystemSettings::OtherAlarmPoP, true, 0},
    {"UnknowUserPoP", &SystemSettings::UnknowUserPoP, true, 0},
    {"DisplayAlarmList", &SystemSettings::DisplayAlarmList, true, 0},
    {"LogMaxMB", &SystemSettings::LogMaxMB, true, 512},
    {"LogKeepDays", &SystemSettings::LogKeepDays, true, 30},
};

// The StoragePath texts in file order.
struct TextKey {
  const char* name;
  // The type names the whole array, so only buffers of exactly kTextChars fit the table.
  // CopyToBuffer relies on that size.
  wchar_t (SystemSettings::*field)[SystemSettings::kTextChars];
};

const TextKey kStorageKeys[] = {
    {"RecordPath", &SystemSettings::RecordPath},           {"FacePath", &SystemSettings::FacePath},
    {"RecvPath", &SystemSettings::RecvPath},               {"BlackSoundAlarm", &SystemSettings::BlackSoundAlarm},
    {"UKUserSoundAlarm", &SystemSettings::UKUserSoundAlarm}, {"OtherSoundAlarm", &SystemSettings::OtherSoundAlarm},
};

// The value of a key: the first text reached through the element's first children; null when the element
// is missing or holds no text.
const char* KeyText(const TiXmlElement* section, const char* key) {
  // The result points into the parsed document and is valid only as long as that document lives.
  // An element with empty text gives null, so callers treat it like a missing one.
  const TiXmlElement* element = section->FirstChildElement(key);
  if (element == nullptr) return nullptr;
  const TiXmlNode* node = element->FirstChild();
  while (node != nullptr && node->ToText() == nullptr) node = node->FirstChild();
  if (node == nullptr) return nullptr;
  const char* text = node->Value();
  return (text != nullptr && *text != '\0') ? text : nullptr;
}

// Leading white space, an optional sign and digits up to the first other character; 0 for no number.
int LeadingInt(const char* text) {
  // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would be
  // mistaken for one of this call. "12abc" gives 12, "abc" gives 0 and "99999999999" is held at
  // INT_MAX, whether long has 32 or 64 bits.
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return value < 0 ? INT_MIN : INT_MAX;
  return static_cast<int>(value);
}

void CopyToBuffer(wchar_t* buffer, const std::wstring& text) {
  // At most 2047 characters are copied, which leaves room for the terminating zero; a longer text
  // is cut without notice.
  const size_t n = std::min(text.size(), static_cast<size_t>(SystemSettings::kTextChars - 1));
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
}

void ReadIntKeys(SystemSettings& settings, const TiXmlElement* section, const IntKey* keys, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The default stands in for a missing or empty element, not for a bad one: SynInterval becomes
    // 60 when absent but 0 when its text is "abc".
    if (const char* text = KeyText(section, keys[i].name)) {
      settings.*keys[i].field = LeadingInt(text);
    } else if (keys[i].hasDefault) {
      settings.*keys[i].field = keys[i].defaultValue;
    }
  }
}

// Titles written in the Chinese ANSI code page are recognised by the first two characters of the default
// title; anything else is UTF-8.
std::wstring DecodeTitle(const char* raw) {
  // The same two characters have other bytes in UTF-8, so finding the ANSI bytes tells the
  // encodings apart. The marker is checked for being empty because strstr finds an empty string in
  // every text, which would send all titles through the ANSI conversion.
  const std::string marker = win::WideToAnsi(std::wstring_view(kDefaultAppTitle, 2));
  if (!marker.empty() && std::strstr(raw, marker.c_str()) != nullptr) return win::AnsiToWide(raw);
  return Utf8ToWstring(raw);
}

void ApplyTitle(SystemSettings& settings, const char* raw) {
  CopyToBuffer(settings.AppTitle, DecodeTitle(raw));
  // The hook is read once, so the null test and the call use the same pointer even if it is
  // changed in between.
  const SettingsLangTextFn hook = g_langTextHook.load();
  if (hook == nullptr) return;
  // Only the two built-in titles are replaced by the language table's text; a title the user chose
  // stays as written.
  if (std::wcscmp(settings.AppTitle, kDefaultAppTitle) == 0 || std::wcscmp(settings.AppTitle, L"Telvane") == 0) {
    const CString title = hook("APP_TITLE", kDefaultAppTitle);
    CopyToBuffer(settings.AppTitle, std::wstring(title.GetString()));
  }
}

void ReadCommonSection(SystemSettings& settings, const TiXmlElement* section) {
  ReadIntKeys(settings, section, kLeadingIntKeys, std::size(kLeadingIntKeys));
  if (const char* title = KeyText(section, "AppTitle")) ApplyTitle(settings, title);
  ReadIntKeys(settings, section, kTrailingIntKeys, std::size(kTrailingIntKeys));
  if (const char* server = KeyText(section, "NtpServer")) settings.NtpServer = server;
}

void ReadDbSection(DbSettings& db, const TiXmlElement* section) {
  if (const char* text = KeyText(section, "DbHost")) db.DbHost = text;
  if (const char* text = KeyText(section, "DbScheme")) db.DbScheme = text;
  // Unlike the other texts here, a missing character set does not keep the field's earlier value
  // but resets it to UTF-8.
  const char* charset = KeyText(section, "DbCharSet");
  db.DbCharSet = charset != nullptr ? charset : "UTF-8";
  // The user name has to be read before the password, because unscrambling uses it.
  if (const char* text = KeyText(section, "DbUser")) db.DbUser = text;
  if (const char* text = KeyText(section, "DbPass")) {
    // A password written into the file by hand (not scrambled) is used as it stands.
    char plain[kCredentialBufferBytes] = {};
    db.DbPass = UnscrambleCredential(db.DbUser.c_str(), text, plain, sizeof(plain)) ? plain : text;
    std::memset(plain, 0, sizeof(plain));
  }
  if (const char* text = KeyText(section, "DbPort")) {
    // Ports 1 to 65534 are accepted; "0", "70000" and "abc" all give kDefaultDbPort. A missing
    // element keeps the port the record had.
    const int port = LeadingInt(text);
    db.DbPort = (port >= 1 && port <= 65534) ? port : SystemSettings::kDefaultDbPort;
  }
  if (const char* text = KeyText(section, "DbSslCa")) db.DbSslCa = text;
}

void ReadStorageSection(SystemSettings& settings, const TiXmlElement* section) {
  for (const TextKey& key : kStorageKeys) {
    if (const char* text = KeyText(section, key.name)) CopyToBuffer(settings.*key.field, Utf8ToWstring(text));
  }
}

// The program folder a settings file belongs to, with a trailing "\": the folder that holds its "config" folder
// ("<program>\config\setting.xml"), whichever executable reads it (the first-run settings tool writes another
// folder's file); for a file outside a "config" folder, the running program's folder.
std::wstring ProgramFolderOf(const std::string& settingsPath) {
  // Made absolute first, so that a relative "config/setting.xml" gains the working directory as
  // the parent of "config". Without it has_parent_path would be false and the running program's
  // folder would be taken instead.
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(win::ToNativePath(settingsPath.c_str()), ec);
  const std::filesystem::path config = file.parent_path();
  if (ec || strcasecmp(config.filename().c_str(), "config") != 0 || !config.has_parent_path()) {
    return GetExeDir().GetString();
  }
  std::wstring folder = win::ToWindowsPath(config.parent_path().string());
  // ApplyFolderRule appends its folder names directly, so the result has to end in a separator.
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return folder;
}

// An empty path, or one that names no folder, becomes the default folder under the settings file's program
// folder, which is created (its last level only). A configured folder that does not exist is replaced, not
// created.
void ApplyFolderRule(SystemSettings& settings, const std::wstring& programDir) {
  const struct {
    wchar_t (SystemSettings::*field)[SystemSettings::kTextChars];
    const wchar_t* defaultFolder;
  } folders[] = {
      {&SystemSettings::RecordPath, L"RecvFile\\Record\\"},
      {&SystemSettings::FacePath, L"RecvFile\\FaceImage\\"},
      {&SystemSettings::RecvPath, L"RecvFile\\"},
  };
  for (const auto& folder : folders) {
    wchar_t* path = settings.*folder.field;
    // A configured folder is kept only if it exists at this moment; a path on a drive that is not
    // connected is therefore replaced in the record, and a later Save writes the replacement to
    // the file.
    if (path[0] != L'\0' && PathIsDirectoryW(path)) continue;
    CopyToBuffer(path, programDir + folder.defaultFolder);
    CreateDirectoryW(path, nullptr);
  }
}

// Reads the bytes itself and parses them in memory, so the path goes through the program's own
// UTF-8 conversion and not through TinyXML's file functions. Well-formed XML with another root
// than CONFIG, compared with case, counts as a failure and lets Load try its fallback.
bool ParseSettingsFile(TiXmlDocument& document, const std::string& path, TiXmlEncoding encoding) {
  std::string bytes;
  if (!win::ReadWholeFile(win::Utf8PathToNative(path), &bytes)) return false;
  document.Parse(bytes.c_str(), nullptr, encoding);
  const TiXmlElement* root = document.RootElement();
  return !document.Error() && root != nullptr && std::strcmp(root->Value(), "CONFIG") == 0;
}

TiXmlElement* AppendKey(TiXmlElement* section, const char* key, const std::string& value) {
  // LinkEndChild hands the new nodes to their parent, so they are freed with the document and must
  // not be deleted here. An empty value leaves an element without text, which KeyText later
  // reports as missing.
  TiXmlElement* element = new TiXmlElement(key);
  if (!value.empty()) element->LinkEndChild(new TiXmlText(value.c_str()));
  section->LinkEndChild(element);
  return element;
}

void AppendIntKeys(const SystemSettings& settings, TiXmlElement* section, const IntKey* keys, size_t count) {
  for (size_t i = 0; i < count; ++i) AppendKey(section, keys[i].name, std::to_string(settings.*keys[i].field));
}

// Reads errno, so it has to be called directly after the failed write, before another call can
// change it.
void LogSaveFailure(const std::string& path) {
  Json::Value entry;
  entry["ac"] = "settings";
  entry["msg"] = "save failed";
  entry["path"] = path;
  entry["errno"] = errno;
  entry["func"] = "SystemSettings::Save";
  WRITE_LOG(entry, 1);
}

}  // namespace

// Null switches the translation off again. A title already loaded is not touched; the new hook
// takes effect at the next Load.
void SetSettingsLangTextHook(SettingsLangTextFn hook) { g_langTextHook.store(hook); }

// These values hold until a Load. Afterwards they remain for missing keys that have no default in
// the tables, and for all keys of a section the file lacks; otherwise the table's default replaces
// them, as SynInterval goes from 0 to 60.
SystemSettings::SystemSettings()
    : DefaultSplitScreen(0),
      AutoRun(0),
      RestorePreviewStatus(0),
      ShowCaption(0),
      ShowCapturePicture(0),
      AutoSynTime(0),
      SynInterval(0),
      SynDiffVal(0),
      PlayMainStream(0),
      BufferTick(0),
      FullFill(0),
      DShow(0),
      HwEnable(0),
      HwMaxCnt(0),
      HwMinRes(360000),
      BlackUserPoP(0),
      UnknowUserPoP(0),
      OtherAlarmPoP(0),
      BlackUserPoPRec(0),
      UnknowUserPoPRec(0),
      OtherAlarmPoPRec(0),
      DisplayAlarmList(0),
      LogMaxMB(512),
      LogKeepDays(30),
      AppTitle{},
      RecordPath{},
      FacePath{},
      RecvPath{},
      BlackSoundAlarm{},
      OtherSoundAlarm{},
      UKUserSoundAlarm{} {}

SystemSettings::~SystemSettings() {
  // The password does not outlive the record in memory.
  std::fill(DbCfg.DbPass.begin(), DbCfg.DbPass.end(), '\0');
}

bool SystemSettings::Load(const char* path) {
  std::string filePath = path != nullptr ? path : "";
  TiXmlDocument document;
  if (!ParseSettingsFile(document, filePath, TIXML_DEFAULT_ENCODING)) {
    // A fresh document drops the nodes and the error state of the failed parse before the second
    // attempt.
    document = TiXmlDocument();
    filePath = CStringToUtf8(GetExeDir()) + kSettingsFileName;
    if (!ParseSettingsFile(document, filePath, TIXML_ENCODING_UTF8)) return false;
  }
  // No field is written before this point, which is what keeps the record unchanged when Load
  // returns false.
  m_FilePath.value = filePath;

  const TiXmlElement* root = document.RootElement();
  // A missing section is no error: its fields stay as they were, and not even the table defaults
  // are applied.
  if (const TiXmlElement* section = root->FirstChildElement("COMMONCFG")) ReadCommonSection(*this, section);
  if (const TiXmlElement* section = root->FirstChildElement("DBCFG")) ReadDbSection(DbCfg, section);
  if (const TiXmlElement* section = root->FirstChildElement("StoragePath")) ReadStorageSection(*this, section);
  // Runs after the storage section, whose paths it tests, and uses the file that was really read,
  // which may be the fallback.
  ApplyFolderRule(*this, ProgramFolderOf(filePath));
  return true;
}

bool SystemSettings::Save() {
  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
  TiXmlElement* root = new TiXmlElement("CONFIG");
  document.LinkEndChild(root);

  TiXmlElement* common = new TiXmlElement("COMMONCFG");
  root->LinkEndChild(common);
  AppendIntKeys(*this, common, kLeadingIntKeys, std::size(kLeadingIntKeys));
  AppendKey(common, "AppTitle", WstringToUtf8(AppTitle));
  AppendIntKeys(*this, common, kTrailingIntKeys, std::size(kTrailingIntKeys));
  // Left out while empty, since reading an empty element has the same effect as reading none.
  if (!NtpServer.empty()) AppendKey(common, "NtpServer", NtpServer);

  TiXmlElement* storage = new TiXmlElement("StoragePath");
  root->LinkEndChild(storage);
  for (const TextKey& key : kStorageKeys) AppendKey(storage, key.name, WstringToUtf8(this->*key.field));

  TiXmlElement* db = new TiXmlElement("DBCFG");
  root->LinkEndChild(db);
  AppendKey(db, "DbHost", DbCfg.DbHost);
  AppendKey(db, "DbScheme", DbCfg.DbScheme);
  AppendKey(db, "DbCharSet", DbCfg.DbCharSet);
  AppendKey(db, "DbUser", DbCfg.DbUser);
  char scrambled[kCredentialBufferBytes] = {};
  // The user name takes part in the scrambling, so name and password must come from the same
  // record. A file whose DbUser is later changed by hand no longer matches its scrambled password.
  ScrambleCredential(DbCfg.DbUser.c_str(), DbCfg.DbPass.c_str(), scrambled, sizeof(scrambled));
  AppendKey(db, "DbPass", scrambled);
  AppendKey(db, "DbPort", std::to_string(DbCfg.DbPort));
  // Only when set: a file without it is the file of a workstation that trusts the system's authorities.
  if (!DbCfg.DbSslCa.empty()) AppendKey(db, "DbSslCa", DbCfg.DbSslCa);

  // A record that was never loaded gets the program folder's file, and keeps that path for later
  // saves.
  if (m_FilePath.value.empty()) m_FilePath.value = CStringToUtf8(GetExeDir()) + kSettingsFileName;
  TiXmlPrinter printer;
  document.Accept(&printer);
  if (!win::ReplaceOwnerOnlyFile(win::Utf8PathToNative(m_FilePath.value), printer.Str())) {
    LogSaveFailure(m_FilePath.value);
    return false;
  }
  return true;
}

SystemSettings& GetSystemSettings() {
  static SystemSettings instance;  // built once, also under concurrent first calls
  return instance;
}

std::string DbTlsCaFile(const std::string& configured) {
  // Only a leading "/" counts as absolute; "certs/ca.pem" is joined to the program folder.
  if (configured.empty() || configured[0] == '/') return configured;
  return win::Utf8PathToNative(CStringToUtf8(GetExeDir()) + configured);
}

void ApplyDbTlsSettings(const DbSettings& db) { XMysql::SetDefaultTlsCa(DbTlsCaFile(db.DbSslCa)); }
