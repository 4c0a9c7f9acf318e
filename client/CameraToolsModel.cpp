/*
 * Keeps the records of cameras found by search or added by address, logs in to them, and turns SDK
 * events and replies into row texts and states. Records are filed by serial; an event carries only
 * a login handle, so it finds its record through a handle-to-serial map. Cameras added by address
 * wait in a second map until their serial reply moves them over. One recursive mutex guards the
 * maps, and SDK calls are made with it released, because callbacks on other threads need it. Batch
 * senders, address changes and upgrades work on lists of serials.
 */
#include "client/CameraToolsModel.h"

#include <tinyxml.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <sstream>

#include "core/AddressCheck.h"
#include "core/FileNameUtil.h"
#include "core/Lang.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "client/NetAddressModel.h"
#include "platform/camsdk/CameraXml.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/filefind.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

constexpr const char* kControlMessage = "SYSTEM_CONTROL_MESSAGE";
constexpr const char* kConfigSetMessage = "SYSTEM_CONFIG_SET_MESSAGE";
constexpr const char* kFactoryUid = "QXRT4WZKD7PLMC2HJN6S";
// How long after an upgrade's start an unchanged version still leaves the upgrade open.
// OnVersionReply closes it as failed once more than five seconds have passed.
constexpr ULONGLONG kUpgradeVerdictMs = 5000;
// Upper bound for events kept for handles that nothing has filed, so that unknown handles cannot
// make the map grow without end.
constexpr size_t kUnroutedStatesKept = 1024;

// The first element of a camera's XML text; null when the text is refused, is no XML or has no element.
const TiXmlElement* FirstElement(TiXmlDocument& doc, const char* data, LONGLONG loginHandle, const char* what) {
  if (camsdk::ReadCameraXml(doc, data, {loginHandle, what}) != camsdk::kXmlRead) return nullptr;
  return doc.FirstChildElement();
}

// A decimal attribute as a 64-bit value; false when the attribute is absent.
bool ReadDecimal(const TiXmlElement* e, const char* name, long long* value) {
  // A present attribute without leading digits reads as 0 and still returns true. A caller that
  // cannot work with 0 tests for it, as the progress event does with size < 1.
  const char* text = e->Attribute(name);
  if (text == nullptr) return false;
  *value = std::strtoll(text, nullptr, 10);
  return true;
}

// Puts the percentage into the language text: its first "%0.2f" / "%0.1f" takes the number, "%%" becomes "%".
// The text is never used as a format.
CString PutPercent(const CString& text, float percent) {
  std::wstring out(static_cast<const wchar_t*>(text));
  // Two decimals are looked for before one, and the first token found ends the loop. With 45.678
  // the text "升级上传%0.2f%%" becomes "升级上传45.68%%" here and "升级上传45.68%" after the loop below.
  for (const auto& [token, decimals] : {std::pair{L"%0.2f", 2}, std::pair{L"%0.1f", 1}}) {
    const size_t at = out.find(token);
    if (at == std::wstring::npos) continue;
    wchar_t number[64];
    std::swprintf(number, 64, decimals == 2 ? L"%0.2f" : L"%0.1f", static_cast<double>(percent));
    out.replace(at, std::wcslen(token), number);
    break;
  }
  // Searching on from at + 1 keeps the sign that stays from pairing with the next one: "%%%%" ends
  // as "%%", not as a single "%".
  for (size_t at = out.find(L"%%"); at != std::wstring::npos; at = out.find(L"%%", at + 1)) out.erase(at, 1);
  return CString(out.c_str());
}

// ApplyStatusEvent looks an event up in rows of this kind. An event without a row is ignored,
// except the upload result, which is handled before the lookup.
struct EventText {
  int event;
  const char* key;
  const wchar_t* text;
  int connection;  // 0: unchanged
  bool action;     // the text goes to the action text, else the state text
};

// Rows with a non-zero connection state are the events that are kept while a login's handle is not
// filed yet. The talk, download and upload rows have 0: they change a text and leave the
// connection state alone.
constexpr EventText kEventTexts[] = {
    {IPC_EVENT_CONNECTING, "TIP_EVENT_CONNECTING", L"连接中...", kConnectConnecting, false},
    {IPC_EVENT_CONNECTED, "TIP_EVENT_CONNECTOK", L"连接成功", kConnectConnected, false},
    {IPC_EVENT_CONNECT_FAILED, "TIP_EVENT_CONNECTFAILED", L"连接失败", kConnectFailed, false},
    {IPC_EVENT_NETWORK_ERROR, "TIP_EVENT_SOCKETERROR", L"网络错误", kConnectNetworkError, false},
    {IPC_EVENT_LOGIN_OK, "TIP_EVENT_LOGINOK", L"登录成功", kConnectLoggedIn, false},
    {IPC_EVENT_LOGIN_FAILED, "TIP_EVENT_LOGINFAILED", L"登录失败", kConnectLoginFailed, false},
    {IPC_EVENT_TALK_ON, "TIP_EVENT_STARTAUDIOOK", L"对讲成功", 0, false},
    {IPC_EVENT_TALK_OFF, "TIP_EVENT_STARTAUDIOFAIL", L"对讲失败", 0, false},
    {IPC_EVENT_DOWNLOAD_OK, "TIP_EVENT_DOWNLOADOK", L"下载配置文件成功", 0, true},
    {IPC_EVENT_DOWNLOAD_FAILED, "TIP_EVENT_DOWNLOADFAILED", L"下载配置文件失败", 0, true},
    {IPC_EVENT_UPLOAD_PROGRESS, "EVENT_UPLOAD_PROCESS", L"升级上传%0.2f%%", 0, false},
    {IPC_EVENT_DOWNLOAD_PROGRESS, "TIP_EVENT_DOWNLOAD_PROCESS", L"已下载:%0.1f%%", 0, true},
    {IPC_EVENT_DOWNLOAD_RESTART, "TIP_EVENT_DOWNLOAD_RETRY_ANDRESTAR", L"重新开始下载配置...", 0, true},
    {IPC_EVENT_DOWNLOAD_START, "TIP_EVENT_DOWNLOAD_START", L"开始下载配置中...", 0, true},
};

// OnAuxResponse takes the ok pair for status 0 and the fail pair for any other status. A command
// listed here returns before the switch that reads XML replies.
struct ReplyText {
  int command;
  const char* okKey;
  const wchar_t* okText;
  const char* failKey;
  const wchar_t* failText;
};

constexpr ReplyText kReplyTexts[] = {
    {222, "IDS_MODIFY_TIMEMODE_OK", L"修改时间模式成功", "IDS_MODIFY_TIMEMODE_ERR", L"修改时间模式失败"},
    {223, "IDS_MODIFY_USPASS_OK", L"修改密码成功", "IDS_MODIFY_USPASS_ERR", L"修改密码失败"},
    {227, "IDS_MODIFY_LANG_OK", L"修改语言成功", "IDS_MODIFY_LANG_ERR", L"修改语言失败"},
    {525, "IDS_MODIFY_TITLE_OK", L"修改标题成功", "IDS_MODIFY_TITLE_ERR", L"修改标题失败"},
    {1005, "IDS_MODIFY_TIME_OK", L"修改时间成功", "IDS_MODIFY_TIME_ERR", L"修改时间失败"},
    {1002, "IDS_RESTORE_DEFCFG_OK", L"恢复出厂配置成功", "IDS_RESTORE_DEFCFG_ERR", L"恢复出厂配置失败"},
    {1017, "IDS_FORMAT_SD_OK", L"格式化成功", "IDS_FORMAT_SD_ERR", L"格式化失败"},
};

}  // namespace

// Upgrade times are read through m_tickCount, while the wait in RestoreFactory reads
// GetTickCount64 directly. Replacing the function therefore changes the upgrade verdicts but not
// that wait.
CCameraToolsModel::CCameraToolsModel(IToolsView* view, CLang* lang)
    : m_tickCount([] { return GetTickCount64(); }), m_pView(view), m_pLang(lang) {}

CCameraToolsModel::~CCameraToolsModel() = default;

CString CCameraToolsModel::Text(const char* key, const wchar_t* defaultText) {
  return m_pLang != nullptr ? m_pLang->GetText(key, defaultText) : CString(defaultText);
}

// Looks a text up once and keeps it, so that a burst of batch answers does not repeat the language
// lookup for each camera. The reference points into m_answerTexts and must be used before the lock
// is released, because ReloadTexts empties the map.
const CString& CCameraToolsModel::AnswerTextLocked(const char* key, const wchar_t* defaultText) {
  auto it = m_answerTexts.find(key);
  if (it == m_answerTexts.end()) it = m_answerTexts.emplace(key, Text(key, defaultText)).first;
  return it->second;
}

// Needed after a change of language: a kept answer text is not looked up again until the map is
// cleared.
void CCameraToolsModel::ReloadTexts() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_answerTexts.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Search.

void CCameraToolsModel::LogoutAllDevices() {
  // Handles are gathered under the lock and logged out after it, so that no SDK call runs while a
  // callback may be waiting for the lock.
  std::vector<LONGLONG> handles;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto& [serial, record] : m_deviceSearchMap) {
      if (record.lLoginHandle != 0) handles.push_back(record.lLoginHandle);
      record.lLoginHandle = 0;
    }
    for (auto& [handle, record] : m_addedDeviceMap) {
      if (record.lLoginHandle != 0) handles.push_back(record.lLoginHandle);
      record.lLoginHandle = 0;
    }
    // The two caches hold pointers into m_deviceSearchMap and m_actionSeq, so they must be emptied
    // in the same locked block as the records. m_handleSerialMap keeps its entries: a late event
    // of an old handle then finds a serial but no record, and it is not kept as an unrouted event
    // either.
    m_deviceSearchMap.clear();
    m_filedCache.clear();
    m_serialCache.clear();
    m_addedDeviceMap.clear();
    m_unroutedStates.clear();
    m_replayPending.clear();
    m_actionSeq.clear();
    m_expectedMoves.clear();
  }
  for (LONGLONG handle : handles) IP_NET_DVR_LogoutWithoutWait(handle);
}

// Files one search answer under its serial and returns a copy of the record for the row. It works
// on a local copy and takes the lock only in short blocks, because appendRow and the login run
// without it. A new serial gets a row and a login, a known one without a login is logged in again,
// and one logged in at the same address and port keeps its login.
_SEARCH_DEVICE_INFO CCameraToolsModel::AddSearchResult(int status, const _IPC_SEARCH_RECORD& record,
                                                       const std::function<int()>& appendRow, bool fastUpload) {
  const std::string serial = SerialKey(record);
  _SEARCH_DEVICE_INFO work;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_deviceSearchMap.find(serial);
    if (it != m_deviceSearchMap.end()) {
      work = it->second;
    } else {
      // The empty entry is made before the login, so the serial counts as taken from now on. If a
      // camera added by address reports the same serial meanwhile, OnSerialReply drops that second
      // login instead of filing the camera twice.
      m_deviceSearchMap.emplace(serial, _SEARCH_DEVICE_INFO());
    }
  }
  // A logged-in camera stays where it is when another address (or control port) answers for its serial: anything
  // on the network can answer so, and a login there would hand it the account's proof. The row shows the other
  // address until the operator chooses (MoveToConflictAddress).
  // The one move taken without asking is the one this page made: the address it gave the camera.
  LONGLONG moved = 0;
  if (work.lLoginHandle != 0 && (FieldText(work.SearchRecord.IpAddress) != FieldText(record.IpAddress) ||
                                 work.SearchRecord.ControlPort != record.ControlPort)) {
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      // ExpectMove noted the address when the SDK accepted the change. The noted address must
      // match exactly, and a match uses the note up, so a later answer from yet another address is
      // treated as a conflict again.
      const auto expected = m_expectedMoves.find(serial);
      if (expected == m_expectedMoves.end() || expected->second != FieldText(record.IpAddress))
        return NoteConflict(serial, record);
      m_expectedMoves.erase(expected);
    }
    // The local copy forgets the old login, which sends it through the login branch below. The old
    // handle lives on in moved until it has been logged out and unmapped.
    moved = work.lLoginHandle;
    work.lLoginHandle = 0;
    work.nConnectState = kConnectNone;
    work.strConflictRecord.clear();
  }
  std::memcpy(&work.SearchRecord, &record, sizeof(record));
  work.nSearchStatus = status;
  bool listed = false;
  // A negative row means that the camera has no line in the list yet. Without appendRow the row
  // stays -1, and the next answer tries again.
  if (work.nRow < 0) {
    work.nRow = appendRow ? appendRow() : -1;
    GetDefaultLoginAccount(work, record);
    listed = true;
  }
  // Once the old handle is unmapped, its remaining events find no record and cannot write over the
  // texts of the new login.
  if (moved != 0) {
    IP_NET_DVR_LogoutWithoutWait(moved);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_handleSerialMap.erase(moved);
    m_filedCache.erase(moved);
  }
  if (work.lLoginHandle == 0) {
    // A moved camera keeps the account it was logged in with; the others take the default account
    // that fits their answer.
    if (moved == 0) GetDefaultLoginAccount(work, record);
    const LONGLONG handle = LoginAt(record, work, fastUpload);
    int replayed = -1;
    {
      // Login and filing are separate steps, so callbacks can arrive in between with a handle that
      // no map knows. FileLoginLocked maps the handle and returns the connection event kept for it
      // meanwhile, or -1 when there was none.
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      work.lLoginHandle = handle;
      replayed = FileLoginLocked(handle, serial);
      _SEARCH_DEVICE_INFO& stored = m_deviceSearchMap[serial];
      // Events of the new login may already have changed the stored texts; the search data and login are ours.
      std::memcpy(&stored.SearchRecord, &work.SearchRecord, sizeof(work.SearchRecord));
      stored.nSearchStatus = work.nSearchStatus;
      stored.nRow = work.nRow;
      stored.strLoginUser = work.strLoginUser;
      stored.strLoginPassword = work.strLoginPassword;
      stored.lLoginHandle = handle;
      if (moved != 0) {
        stored.nConnectState = kConnectNone;
        stored.strConflictRecord.clear();
      }
      work = stored;
    }
    if (m_afterFiling) m_afterFiling(handle);
    // A connection event that came before the handle was known is applied now.
    if (replayed >= 0) {
      // Applied without the lock, since a login event makes ApplyStatusEvent send requests to the
      // camera. The record is read again afterwards because the event may have changed its texts
      // and connection state.
      ApplyStatusEvent(handle, replayed, nullptr, true);
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      work = m_deviceSearchMap[serial];
      std::memcpy(&work.SearchRecord, &record, sizeof(record));
    }
  } else if (listed) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_deviceSearchMap[serial].nRow = work.nRow;
  }
  return work;
}

// Stores the other address's raw answer for MoveToConflictAddress and returns the record, which
// still holds the address of the login. AddSearchResult calls this while it holds the lock, so the
// mutex has to be recursive.
_SEARCH_DEVICE_INFO CCameraToolsModel::NoteConflict(const std::string& serial, const _IPC_SEARCH_RECORD& record) {
  const std::string address = FieldText(record.IpAddress);
  RowPost post;
  _SEARCH_DEVICE_INFO shown;
  bool first = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    _SEARCH_DEVICE_INFO& stored = m_deviceSearchMap[serial];
    // The whole record is compared: repeated searches that bring the same bytes add neither a log
    // entry nor a row refresh, while a difference in any byte counts as a new conflict.
    first = stored.strConflictRecord.empty() ||
            std::memcmp(stored.strConflictRecord.data(), &record, sizeof(record)) != 0;
    if (first) {
      stored.strConflictRecord.assign(reinterpret_cast<const char*>(&record), sizeof(record));
      const CString text = FillText(Text("TIP_TOOLS_SERIAL_CONFLICT", L"地址%s也以此序列号应答,双击选择"),
                                    {CString(win::ToWide(address, CP_UTF8).c_str())});
      post = SetRowActionTextLocked(serial, stored, text);
    }
    shown = stored;
  }
  if (first) {
    Json::Value entry;
    entry["ac"] = "cameratools";
    entry["msg"] = "another address answers for a logged-in camera's serial; the camera stays where it is";
    entry["serial"] = serial;
    entry["logged_in_at"] = FieldText(shown.SearchRecord.IpAddress);
    entry["answer_from"] = address;
    entry["func"] = "CCameraToolsModel::AddSearchResult";
    WRITE_LOG(entry, 1);
    Post(post);
  }
  return shown;
}

// Takes the address and port from one record and the account from the other, so a camera can be
// tried at a new address with the user it already has. A handle of 0 means no login. The new
// handle is not filed here: callers do that under the lock with FileLoginLocked, and should not
// hold the lock during this call.
LONGLONG CCameraToolsModel::LoginAt(const _IPC_SEARCH_RECORD& at, const _SEARCH_DEVICE_INFO& account, bool fastUpload) {
  const LONGLONG handle = IP_NET_DVR_Login(FieldText(at.IpAddress).c_str(), at.ControlPort,
                                           account.strLoginUser.c_str(), account.strLoginPassword.c_str(), 0);
  if (handle != 0 && fastUpload) IP_NET_DVR_SetFastUploadMode(handle, 1);
  if (m_afterLogin) m_afterLogin(handle);
  return handle;
}

// Maps a new handle to its serial and returns the connection event kept for it, or -1 for none and
// for handle 0. The cache entry is erased so that a lookup made under an earlier mapping of the
// same number is not served again.
int CCameraToolsModel::FileLoginLocked(LONGLONG handle, const std::string& serial) {
  if (handle == 0) return -1;
  m_handleSerialMap[handle] = serial;
  m_filedCache.erase(handle);
  return TakeUnroutedStateLocked(handle);
}

// Called after the SDK accepted an address change, so that AddSearchResult follows the camera to
// the new address without asking. One address is kept for each serial, and a second change
// replaces the first.
void CCameraToolsModel::ExpectMove(const std::string& serial, const _IPC_SEARCH_RECORD& change) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_expectedMoves[serial] = FieldText(change.IpAddress);
}

// Carries out the operator's choice: logs the camera out, logs in at the conflict address with the
// same account and files the new handle. It returns 0 after a login, -1 when the serial is unknown
// or has no conflict, and -2 when the login gave no handle. In this last case the record has still
// moved to the chosen address, with handle 0.
int CCameraToolsModel::MoveToConflictAddress(const std::string& serial, bool fastUpload) {
  _SEARCH_DEVICE_INFO work;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_deviceSearchMap.find(serial);
    // The size test protects the copy into the struct below: an empty string means no conflict,
    // and nothing but a complete record may be copied.
    if (it == m_deviceSearchMap.end() || it->second.strConflictRecord.size() != sizeof(_IPC_SEARCH_RECORD))
      return -1;
    work = it->second;
  }
  _IPC_SEARCH_RECORD chosen;
  std::memcpy(&chosen, work.strConflictRecord.data(), sizeof(chosen));
  const LONGLONG old = work.lLoginHandle;
  if (old != 0) IP_NET_DVR_LogoutWithoutWait(old);
  const LONGLONG handle = LoginAt(chosen, work, fastUpload);
  int replayed = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The old handle is unmapped before the new one is filed. If the SDK gave out the same number
    // again, erasing afterwards would remove the new mapping.
    if (old != 0) {
      m_handleSerialMap.erase(old);
      m_filedCache.erase(old);
    }
    _SEARCH_DEVICE_INFO& stored = m_deviceSearchMap[serial];
    std::memcpy(&stored.SearchRecord, &chosen, sizeof(chosen));
    stored.strConflictRecord.clear();
    stored.strActionText = L"---";
    stored.lLoginHandle = handle;
    stored.nConnectState = kConnectNone;
    replayed = FileLoginLocked(handle, serial);
  }
  if (m_afterFiling) m_afterFiling(handle);
  if (replayed >= 0) ApplyStatusEvent(handle, replayed, nullptr, true);
  return handle != 0 ? 0 : -2;
}

// Both numbers come from one locked pass over the serials, so they fit each other. A camera added
// by address is counted once its serial reply has filed it.
void CCameraToolsModel::Counts(int* devices, int* notActivated) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  int count = 0;
  for (const auto& entry : m_deviceSearchMap) count += IsNotActivatedId(entry.first) ? 1 : 0;
  *devices = static_cast<int>(m_deviceSearchMap.size());
  *notActivated = count;
}

// ---------------------------------------------------------------------------------------------------------------
// Records.

CCameraToolsModel::Filed CCameraToolsModel::FindFiledLocked(LONGLONG loginHandle) {
  // Resolves a handle in two steps, handle to serial and serial to record, and caches pointers to
  // the serial, the record and the action count. A camera added by address is mapped to an empty
  // serial at first, so its record is found here after its serial reply. The pointers are for use
  // under the lock.
  if (auto cached = m_filedCache.find(loginHandle); cached != m_filedCache.end()) return cached->second;
  auto name = m_handleSerialMap.find(loginHandle);
  if (name == m_handleSerialMap.end()) return Filed{nullptr, nullptr, nullptr};
  auto it = m_deviceSearchMap.find(name->second);
  if (it == m_deviceSearchMap.end()) return Filed{nullptr, nullptr, nullptr};
  // Indexing m_actionSeq creates a count of 0 for a camera that has none, so a found record comes
  // with a valid count pointer.
  const Filed filed{&name->second, &it->second, &m_actionSeq[name->second]};
  m_filedCache.emplace(loginHandle, filed);
  return filed;
}

CCameraToolsModel::Filed CCameraToolsModel::FindBySerialLocked(const std::string& serial) {
  // A miss is not cached, so a serial that is filed later is found by the next call.
  if (auto cached = m_serialCache.find(serial); cached != m_serialCache.end()) return cached->second;
  auto it = m_deviceSearchMap.find(serial);
  if (it == m_deviceSearchMap.end()) return Filed{nullptr, nullptr, nullptr};
  const Filed filed{&it->first, &it->second, &m_actionSeq[serial]};
  m_serialCache.emplace(serial, filed);
  return filed;
}

// The pointer may be used while the lock is held; LogoutAllDevices can remove the record after
// that. The serial is written when a record was found and is left alone otherwise.
_SEARCH_DEVICE_INFO* CCameraToolsModel::FindByHandleLocked(LONGLONG loginHandle, std::string* serial) {
  const Filed filed = FindFiledLocked(loginHandle);
  if (filed.record != nullptr && serial != nullptr) *serial = *filed.serial;
  return filed.record;
}

bool CCameraToolsModel::CopyByHandle(LONGLONG loginHandle, _SEARCH_DEVICE_INFO* record, std::string* serial) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  _SEARCH_DEVICE_INFO* found = FindByHandleLocked(loginHandle, serial);
  if (found == nullptr) return false;
  *record = *found;
  return true;
}

void CCameraToolsModel::CopyRowTexts(const std::vector<std::pair<LONGLONG, int>>& rows, std::vector<RowTexts>* texts) {
  // The entries are reused: their strings keep their room, and only the texts of each code are valid.
  texts->resize(rows.size());
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (size_t i = 0; i < rows.size(); ++i) {
    RowTexts& entry = (*texts)[i];
    // Reset before each lookup: a reused entry still holds the row of the last refresh, and a
    // handle without a record would otherwise bring that row back.
    entry.row = -1;
    entry.loginHandle = 0;
    // A refresh without cells (the automatic upgrade check) needs no texts.
    if (rows[i].second != kRowLoggedIn) CopyRowTexts(rows[i].first, rows[i].second, &entry);
  }
}

// Copies the fields that belong to the code: state and action, the versions, or the uid.
// kRowAddedSerial takes both serials, the state, the action and the versions, but not the uid.
// Without a record it returns false and leaves the entry as it was. Calls from the batch form
// above take the recursive lock a second time.
bool CCameraToolsModel::CopyRowTexts(LONGLONG loginHandle, int code, RowTexts* texts) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  _SEARCH_DEVICE_INFO* found = FindByHandleLocked(loginHandle, code == kRowAddedSerial ? &texts->serial : nullptr);
  if (found == nullptr) return false;
  texts->row = found->nRow;
  texts->loginHandle = found->lLoginHandle;
  const bool all = code == kRowAddedSerial;
  if (all || code == kRowStateAction) {
    texts->state = found->strStateText;
    texts->action = found->strActionText;
  }
  if (all || code == kRowVersions) {
    texts->oldVersion = found->strOldVersion;
    texts->newVersion = found->strNewVersion;
  }
  if (code == kRowUid) texts->uid = found->strUid;
  if (all) texts->reportedSerial = found->strReportedSerial;
  return true;
}

bool CCameraToolsModel::CopyBySerial(const std::string& serial, _SEARCH_DEVICE_INFO* record) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_deviceSearchMap.find(serial);
  if (it == m_deviceSearchMap.end()) return false;
  *record = it->second;
  return true;
}

void CCameraToolsModel::SetRow(const std::string& serial, int row) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_deviceSearchMap.find(serial);
  if (it != m_deviceSearchMap.end()) it->second.nRow = row;
}

// Looks among the cameras added by address first: they already have a row, but no record under a
// serial until their reply comes. Handle 0 stands for no login and names no single camera, so it
// is passed over.
void CCameraToolsModel::SetRowByHandle(LONGLONG loginHandle, int row) {
  if (loginHandle == 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (auto added = m_addedDeviceMap.find(loginHandle); added != m_addedDeviceMap.end()) {
    added->second.nRow = row;
  } else if (_SEARCH_DEVICE_INFO* found = FindByHandleLocked(loginHandle, nullptr)) {
    found->nRow = row;
  }
}

// The function runs with the lock held, so it should do no more than change the record. No refresh
// is posted; a change that the row must show needs SetActionText or a post of its own.
bool CCameraToolsModel::Update(const std::string& serial, const std::function<void(_SEARCH_DEVICE_INFO&)>& f) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_deviceSearchMap.find(serial);
  if (it == m_deviceSearchMap.end()) return false;
  f(it->second);
  return true;
}

bool CCameraToolsModel::SetActionText(const std::string& serial, const CString& text) {
  RowPost post;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_deviceSearchMap.find(serial);
    if (it == m_deviceSearchMap.end()) return false;
    post = SetRowActionTextLocked(serial, it->second, text);
  }
  Post(post);
  return true;
}

// Raises the camera's action count together with the text, by which Walk notices that a newer text
// overtook its own. The returned post names the row by handle, or by serial when the camera has no
// login. Callers keep it and hand it to Post after their locked block.
CCameraToolsModel::RowPost CCameraToolsModel::SetRowActionTextLocked(const std::string& serial,
                                                                     _SEARCH_DEVICE_INFO& record, const CString& text) {
  record.strActionText = text;
  ++m_actionSeq[serial];
  RowPost post;
  post.loginHandle = record.lLoginHandle;
  post.code = kRowStateAction;
  if (record.lLoginHandle == 0) post.serial = serial;
  return post;
}

void CCameraToolsModel::Post(const RowPost& post) {
  // Callers may hand over a post that they had no reason to fill, so a negative code sends
  // nothing.
  if (m_pView == nullptr || post.code < 0) return;
  if (post.loginHandle != 0) {
    m_pView->PostRowUpdate(post.loginHandle, post.code);
  } else {
    m_pView->PostSerialRowUpdate(post.serial);
  }
}

std::vector<_SEARCH_DEVICE_INFO> CCameraToolsModel::AddedDevices() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::vector<_SEARCH_DEVICE_INFO> records;
  for (const auto& entry : m_addedDeviceMap) records.push_back(entry.second);
  return records;
}

// Files a camera whose serial is not known yet under its handle. The empty serial in
// m_handleSerialMap marks the handle as filed, so ApplyStatusEvent stops keeping its connection
// events as unrouted.
void CCameraToolsModel::AddAddedDevice(LONGLONG loginHandle, const _SEARCH_DEVICE_INFO& record) {
  int replayed = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_addedDeviceMap[loginHandle] = record;
    m_handleSerialMap[loginHandle] = std::string();
    m_filedCache.erase(loginHandle);
    replayed = TakeUnroutedStateLocked(loginHandle);
  }
  // The login may have succeeded before its handle was filed: its serial number is asked for again then.
  if (replayed >= 0) ApplyStatusEvent(loginHandle, replayed, nullptr, true);
}

// Hands out the kept event once and marks the handle as waiting for its replay. Suppose
// "connected" was kept and a live "login OK" arrives before the replay: the live event removes the
// mark, the replay finds it gone, and the state stays logged in.
int CCameraToolsModel::TakeUnroutedStateLocked(LONGLONG loginHandle) {
  auto state = m_unroutedStates.find(loginHandle);
  if (state == m_unroutedStates.end()) return -1;
  const int event = state->second;
  m_unroutedStates.erase(state);
  m_replayPending.insert(loginHandle);
  return event;
}

// ---------------------------------------------------------------------------------------------------------------
// Status events.

int CCameraToolsModel::OnStatusEvent(LONGLONG loginHandle, int event, const char* data) {
  return ApplyStatusEvent(loginHandle, event, data, false);
}

// Handles live events and replays alike: it finds the table row, builds the text, changes the
// record under the lock and posts the refresh after releasing it. A replay differs in one point:
// it is dropped when a newer connection event has come in. The result is 0 in each case.
int CCameraToolsModel::ApplyStatusEvent(LONGLONG loginHandle, int event, const char* data, bool replay) {
  if (event == IPC_EVENT_UPLOAD_RESULT) {
    OnUploadResult(loginHandle, data);
    return 0;
  }
  const EventText* entry = nullptr;
  for (const EventText& e : kEventTexts) {
    if (e.event == event) entry = &e;
  }
  if (entry == nullptr) return 0;
  // The requests go out before the record is looked up, so a camera that is not filed yet is asked
  // too, and a replay after filing asks again. The answers come back through OnAuxResponse to
  // OnSerialReply (1019) and OnVersionReply (1012).
  if (event == IPC_EVENT_LOGIN_OK) {
    if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowLoggedIn);
    IP_NET_DVR_WriteAUXStringEx(loginHandle, kControlMessage, 1019, 0, "");
    IP_NET_DVR_WriteAUXStringEx(loginHandle, kControlMessage, 1012, 0, "");
  }
  CString text = Text(entry->key, entry->text);
  bool finished = false;
  if (event == IPC_EVENT_UPLOAD_PROGRESS || event == IPC_EVENT_DOWNLOAD_PROGRESS) {
    TiXmlDocument doc;
    const TiXmlElement* e = FirstElement(doc, data, loginHandle, "progress event");
    long long start = 0;
    long long size = 0;
    // A size below 1 would make the division below meaningless, so such an event leaves the row as
    // it was. A missing start counts as 0.
    if (e == nullptr || !ReadDecimal(e, "filesize", &size) || size < 1) return 0;
    if (!ReadDecimal(e, "start", &start)) start = 0;
    // Stays at 100 when start has reached or passed size, so the row shows no more than that.
    // Otherwise 262144 of 1048576 bytes gives 25.
    float percent = 100.0f;
    if (start >= size) {
      // Only a finished upload means a restart; a finished download is reported by event 16.
      finished = event == IPC_EVENT_UPLOAD_PROGRESS;
    } else {
      percent = static_cast<float>(static_cast<double>(start) * 100.0 / static_cast<double>(size));
    }
    text = PutPercent(text, percent);
  }
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  _SEARCH_DEVICE_INFO* record = FindByHandleLocked(loginHandle);
  if (record == nullptr) {
    // The login call has not returned its handle yet: keep its latest connection event for then.
    if (entry->connection != 0 && m_handleSerialMap.find(loginHandle) == m_handleSerialMap.end()) {
      // At 1024 kept handles the first entry of the map makes room. A login whose event was pushed
      // out is filed without a replay.
      if (m_unroutedStates.size() >= kUnroutedStatesKept) m_unroutedStates.erase(m_unroutedStates.begin());
      m_unroutedStates[loginHandle] = event;
    }
    return 0;
  }
  if (entry->connection != 0) {
    // A kept event is applied only while no newer connection event of the login came in meanwhile.
    const bool pending = m_replayPending.erase(loginHandle) != 0;
    if (replay && !pending) return 0;
  }
  if (entry->action) {
    record->strActionText = text;
  } else {
    record->strStateText = text;
  }
  // The rebooting state is what lets OnVersionReply judge the upgrade: after the restart the
  // camera logs in, its version is asked for again, and the reply is compared with the old one. It
  // also keeps StartUpload from putting its start text over this one.
  if (finished) {
    record->strActionText = Text("MSG_UPLOAD_FILE_FINISH", L"上传完成,重启中...");
    record->nUpgradeState = kUpgradeRebooting;
  }
  if (entry->connection != 0) record->nConnectState = entry->connection;
  lock.unlock();
  if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowStateAction);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Auxiliary replies.

int CCameraToolsModel::OnAuxResponse(LONGLONG loginHandle, int command, int status, const char* data) {
  // A command of the table needs nothing but its status, so its answer is handled without reading
  // any XML. The remaining commands go on to the switch below.
  for (const ReplyText& r : kReplyTexts) {
    if (r.command != command) continue;
    RowPost post;
    {
      // Short: every camera's answer to a batch command arrives now, each on its own thread.
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      const Filed filed = FindFiledLocked(loginHandle);
      if (filed.record == nullptr) return 0;
      filed.record->strActionText = status == 0 ? AnswerTextLocked(r.okKey, r.okText)
                                                : AnswerTextLocked(r.failKey, r.failText);
      // Tells Walk that the answer came before it stored its own "..." text, which it then drops.
      ++*filed.actionSeq;
      post.code = kRowStateAction;
      post.loginHandle = filed.record->lLoginHandle;
      if (post.loginHandle == 0) post.serial = *filed.serial;
    }
    Post(post);
    return 0;
  }
  switch (command) {
    case 1012: {
      TiXmlDocument doc;
      const TiXmlElement* e = FirstElement(doc, data, loginHandle, "reply 1012");
      const char* version = e != nullptr ? e->Attribute("FileSystemVersion") : nullptr;
      if (version != nullptr && version[0] != '\0') OnVersionReply(loginHandle, version);
      break;
    }
    case 1019: OnSerialReply(loginHandle, data); break;
    case 1020: {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      if (_SEARCH_DEVICE_INFO* record = FindByHandleLocked(loginHandle)) record->strDeviceInfo = data != nullptr ? data : "";
      break;
    }
    case 1033: OnUidReply(loginHandle, data); break;
    default: break;
  }
  return 0;
}

// Outside an upgrade the reported version becomes the old version; during one it becomes the new
// version and, in the rebooting state, decides the outcome. A different version means success, the
// same version means failure. An old version of five characters or fewer counts as not known yet
// and is replaced.
void CCameraToolsModel::OnVersionReply(LONGLONG loginHandle, const std::string& version) {
  const CString reported(win::AnsiToWide(version).c_str());
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  std::string serial;
  _SEARCH_DEVICE_INFO* record = FindByHandleLocked(loginHandle, &serial);
  if (record == nullptr) return;
  RowPost post;
  if (record->strOldVersion.GetLength() > 5 && record->nUpgradeState != kUpgradeNone) {
    record->strNewVersion = reported;
    if (record->nUpgradeState == kUpgradeRebooting) {
      if (record->strNewVersion != record->strOldVersion) {
        post = SetRowActionTextLocked(serial, *record, Text("IDS_SHOWTIP_UPGRADEING_OK", L"升级成功"));
        record->nUpgradeState = kUpgradeNone;
      } else {
        post = SetRowActionTextLocked(serial, *record, Text("IDS_SHOWTIP_UPGRADEING_ERR", L"升级失败"));
        // The first login after the restart may still report the old version; a later reply can still succeed.
        if (m_tickCount() - static_cast<ULONGLONG>(record->nUpgradeStart) > kUpgradeVerdictMs) {
          record->nUpgradeState = kUpgradeNone;
        }
      }
    }
  } else {
    record->strOldVersion = reported;
  }
  lock.unlock();
  Post(post);
  if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowVersions);
}

// A non-zero status ends either kind of upload as failed. Status 0 finishes a configuration upload
// at once, since there is no version to compare. For firmware it changes nothing, because the
// verdict waits for the version reported after the restart. A result without a running upgrade is
// dropped.
void CCameraToolsModel::OnUploadResult(LONGLONG loginHandle, const char* data) {
  TiXmlDocument doc;
  const TiXmlElement* e = FirstElement(doc, data, loginHandle, "upload result");
  long long status = 0;
  if (e == nullptr || !ReadDecimal(e, "status", &status)) return;
  const CString succeeded = Text("IDS_SHOWTIP_UPGRADEING_OK", L"升级成功");
  const CString failed = Text("IDS_SHOWTIP_UPGRADEING_ERR", L"升级失败");
  RowPost post;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::string serial;
    _SEARCH_DEVICE_INFO* record = FindByHandleLocked(loginHandle, &serial);
    if (record == nullptr || record->nUpgradeState == kUpgradeNone) return;
    if (status != 0) {
      post = SetRowActionTextLocked(serial, *record, failed);
      record->nUpgradeState = kUpgradeNone;
    } else if (record->bConfigUpload) {
      post = SetRowActionTextLocked(serial, *record, succeeded);
      record->nUpgradeState = kUpgradeNone;
    }
  }
  Post(post);
}

// Moves a camera added by address into the search map under the serial it reports. A handle that
// is not among the added cameras is ignored, so the same reply from a camera found by search has
// no effect.
void CCameraToolsModel::OnSerialReply(LONGLONG loginHandle, const char* data) {
  TiXmlDocument doc;
  const TiXmlElement* e = FirstElement(doc, data, loginHandle, "reply 1019");
  const char* reported = e != nullptr ? e->Attribute("SerialNumber") : nullptr;
  // An empty serial would file every camera still waiting for its reply under one key.
  if (reported == nullptr || reported[0] == '\0') return;
  const std::string serial = reported;
  const CString loggedIn = Text("TIP_EVENT_LOGINOK", L"登录成功");
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  auto added = m_addedDeviceMap.find(loginHandle);
  if (added == m_addedDeviceMap.end()) return;
  if (m_deviceSearchMap.count(serial) != 0) {
    // The search (or another address) listed this camera already: its row and login stay, this one goes.
    m_addedDeviceMap.erase(added);
    m_handleSerialMap.erase(loginHandle);
    m_filedCache.erase(loginHandle);
    lock.unlock();
    IP_NET_DVR_LogoutWithoutWait(loginHandle);
    if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowAddedTwice);
    return;
  }
  added->second.strReportedSerial = serial;
  added->second.strActionText = loggedIn;
  SetFieldText(added->second.SearchRecord.SerialNumber, serial);
  // The record is copied into the search map before its source is erased. The handle then gets its
  // real serial and loses its cache entry, so the next event finds the record in its new place.
  m_deviceSearchMap.emplace(serial, added->second);
  m_handleSerialMap[loginHandle] = serial;
  m_filedCache.erase(loginHandle);
  m_addedDeviceMap.erase(added);
  lock.unlock();
  if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowAddedSerial);
}

// A non-empty "tutk_uid" goes to the uid cell; failing that, a non-empty "data" text becomes the
// action text. When both are empty or absent the row stays as it was.
void CCameraToolsModel::OnUidReply(LONGLONG loginHandle, const char* data) {
  TiXmlDocument doc;
  if (camsdk::ReadCameraXml(doc, data, {loginHandle, "reply 1033"}) != camsdk::kXmlRead) return;
  const TiXmlElement* e = doc.FirstChildElement("RESPONSE_PARAM");
  if (e == nullptr) return;
  const char* uid = e->Attribute("tutk_uid");
  const char* text = e->Attribute("data");
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  std::string serial;
  _SEARCH_DEVICE_INFO* record = FindByHandleLocked(loginHandle, &serial);
  if (record == nullptr) return;
  if (uid != nullptr && uid[0] != '\0') {
    // The serial is tested first, so a camera that is not activated shows that whatever uid it
    // sent. nHasUid is set in the last branch alone, and the two notices leave it as it is.
    if (IsNotActivatedId(serial)) {
      record->strUid = win::WideToAnsi(static_cast<const wchar_t*>(Text("IDS_ERRTIP_DEVICE_NOACTIVITY", L"设备未激活")));
    } else if (std::strcmp(uid, kFactoryUid) == 0) {
      record->strUid = win::WideToAnsi(static_cast<const wchar_t*>(Text("IDS_ERRTIP_NO_SNKEY", L"无可用TUTK号")));
    } else {
      record->strUid = uid;
      record->nHasUid = 1;
    }
    lock.unlock();
    if (m_pView != nullptr) m_pView->PostRowUpdate(loginHandle, kRowUid);
  } else if (text != nullptr && text[0] != '\0') {
    const RowPost post = SetRowActionTextLocked(serial, *record, CString(win::AnsiToWide(text).c_str()));
    lock.unlock();
    Post(post);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Batch senders.

CString CCameraToolsModel::Suffixed(const CString& action, LONG result) {
  // A result of 0 or more means that the request went out, and "..." stands until the camera's
  // answer replaces it. Callers pass IPC_ERR_NOT_LOGGED_IN themselves for a camera without a
  // handle.
  if (result >= 0) return action + L"...";
  if (result == IPC_ERR_NOT_LOGGED_IN) return action + Text("DEV_STATE_NOLOGIN_TIP", L",未登录");
  return action + Text("DEV_STATE_FAIL_TIP", L",失败");
}

// Sends to a list of cameras in three steps: note records, counts and handles under the lock, send
// without it, then store the texts under it again. The sends stay outside because answers come in
// on SDK threads, and OnAuxResponse needs the lock for them. Must run on the UI thread, on which
// the pointers noted in the first step rest.
void CCameraToolsModel::Walk(const std::vector<std::string>& serials,
                             const std::function<bool(LONGLONG loginHandle, CString* text)>& send) {
  // Records and their counts are erased on the UI thread alone (LogoutAllDevices), as this walk runs, so what the
  // first pass finds stays valid through the sends; the SDK's threads may only add entries meanwhile.
  struct Step {
    const std::string* serial;
    _SEARCH_DEVICE_INFO* record;
    uint64_t* seq;
    uint64_t before;  // the count of the camera's action texts before its send
    LONGLONG handle;
    CString text;
    bool store = false;
  };
  std::vector<Step> steps;
  steps.reserve(serials.size());
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const std::string& serial : serials) {
      const Filed filed = FindBySerialLocked(serial);
      // A serial that is not listed is left out, so there can be fewer steps than serials.
      if (filed.record == nullptr) continue;
      steps.push_back(Step{filed.serial, filed.record, filed.actionSeq, *filed.actionSeq, filed.record->lLoginHandle,
                           CString()});
    }
  }
  // Logins change on the UI thread only, so the handles read above stay the cameras' own.
  for (Step& step : steps) step.store = send(step.handle, &step.text);
  std::vector<std::pair<LONGLONG, int>> rows;  // refreshes of logged-in cameras, posted together
  std::vector<RowPost> others;
  rows.reserve(steps.size());
  {
    // Short: the cameras' answers are arriving now and wait for this lock.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (Step& step : steps) {
      // Dropped when the camera's answer already came back (it is newer).
      if (!step.store || *step.seq != step.before) continue;
      step.record->strActionText = std::move(step.text);
      ++*step.seq;
      if (step.record->lLoginHandle != 0) {
        rows.emplace_back(step.record->lLoginHandle, kRowStateAction);
      } else {
        RowPost post;
        post.code = kRowStateAction;
        post.serial = *step.serial;
        others.push_back(std::move(post));
      }
    }
  }
  // One call carries the refreshes of the logged-in rows. Rows without a login have no handle, so
  // they are named by serial and posted one by one.
  if (m_pView != nullptr && !rows.empty()) m_pView->PostRowUpdates(rows);
  for (const RowPost& post : others) Post(post);
}

// Sends one command, given as decimal text, to the listed cameras. It returns -1 for a null
// command, before any row is touched, and 0 otherwise; how each send went shows in the row's text
// and not in the result.
int CCameraToolsModel::BatchWriteAUXString(const std::vector<std::string>& serials, const char* messageType,
                                           const char* command, const char* data, const CString& action,
                                           int subCommand) {
  if (command == nullptr) return -1;
  const int number = std::atoi(command);
  Walk(serials, [&](LONGLONG loginHandle, CString* text) {
    // The camera whose handle is in m_lModelDevice gets the "..." text like the others, but
    // nothing is sent to it.
    if (loginHandle == 0) {
      *text = Suffixed(action, IPC_ERR_NOT_LOGGED_IN);
    } else if (loginHandle == m_lModelDevice) {
      *text = action + L"...";
    } else {
      *text = Suffixed(action, IP_NET_DVR_WriteAUXStringEx(loginHandle, messageType, number, subCommand,
                                                            data != nullptr ? data : ""));
    }
    return true;
  });
  return 0;
}

int CCameraToolsModel::BatchPTZControl(const std::vector<std::string>& serials, const char* command,
                                       const CString& action) {
  Walk(serials, [&](LONGLONG loginHandle, CString* text) {
    if (loginHandle == 0) {
      *text = Suffixed(action, IPC_ERR_NOT_LOGGED_IN);
    } else if (loginHandle == m_lModelDevice) {
      *text = action + L"...";
    } else {
      // Any negative result gets the plain failure text here, unlike Suffixed, which has its own
      // ending for IPC_ERR_NOT_LOGGED_IN.
      const LONG result = IP_NET_DVR_PTZControlEx(loginHandle, command != nullptr ? command : "");
      *text = result >= 0 ? action + L"..." : action + Text("DEV_STATE_FAIL_TIP", L",失败");
    }
    return true;
  });
  return 0;
}

int CCameraToolsModel::BatchFormatStorage(const std::vector<std::string>& serials, const char* data,
                                          const CString& action) {
  // There is no exception for m_lModelDevice here: that camera is formatted with the others when
  // it is in the list. The result arrives later as reply 1017 and takes its text from kReplyTexts.
  Walk(serials, [&](LONGLONG loginHandle, CString* text) {
    *text = loginHandle == 0
                ? Suffixed(action, IPC_ERR_NOT_LOGGED_IN)
                : Suffixed(action, IP_NET_DVR_SystemControl(loginHandle, 1017, 0, data != nullptr ? data : ""));
    return true;
  });
  return 0;
}

// The language goes into the XML attribute unchanged, so it must be a non-null text that can stand
// there as it is. Suffixed is not used because a refusal has a whole text of its own; the camera's
// later answer to 227 replaces either text.
void CCameraToolsModel::BatchSetLanguage(const std::vector<std::string>& serials, const char* language) {
  const std::string body = std::string("<MiscConfig Language=\"") + language + "\" />";
  const CString action = Text("TIP_TOOLS_CHANGE_DEF_LANG", L"修改默认语言中...");
  const CString refused = Text("TIP_TOOLS_CHANGE_LANG_SENDERR", L"修改默认语言失败");
  Walk(serials, [&](LONGLONG loginHandle, CString* text) {
    const LONG result = loginHandle == 0
                            ? IPC_ERR_NOT_LOGGED_IN
                            : IP_NET_DVR_WriteAUXStringEx(loginHandle, kConfigSetMessage, 227, 0, body.c_str());
    if (result >= 0) {
      *text = action;
    } else {
      *text = result == IPC_ERR_NOT_LOGGED_IN ? refused + Text("DEV_STATE_NOLOGIN_TIP", L",未登录") : refused;
    }
    return true;
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Address changes.

void CCameraToolsModel::ChangeAddressAuto(const std::vector<std::string>& serials, const std::string& mask,
                                          const std::string& gateway, const MarkRow& markRed,
                                          const std::function<void()>& pump) {
  // Handles the cameras one after another. Each works on its own copy of the record, so the lock
  // is free while the SDK looks for an address and sends the change.
  for (const std::string& serial : serials) {
    _SEARCH_DEVICE_INFO record;
    if (!CopyBySerial(serial, &record)) continue;
    SetActionText(serial, Text("START_CHANGE_IP_TIP", L"开始修改IP"));
    if (record.lLoginHandle == 0) {
      SetActionText(serial, Text("PARAM_ERROR_TIPINFO", L"参数错误"));
      continue;
    }
    char proposal[128] = {};
    // The buffer serves both ways: the serial goes in, and the proposed address is read from the
    // same place after the call.
    SetFieldText(proposal, sizeof(proposal), serial);
    const LONG found = IP_NET_DVR_GetOneIPAddress(proposal, sizeof(proposal));
    if (proposal[0] == '\0' || found < 0) {
      // Missing administrator rights are a matter of this program and not of the camera, so the
      // row gets the hint without being marked red.
      if (found == IPC_ERR_NO_ADMIN_RIGHTS) {
        SetActionText(serial, Text("RUN_AT_ADMIN_TIP", L"请使用管理员运行"));
      } else {
        SetActionText(serial, Text("NO_ALI_IP_ERROR_TIP", L"修改IP失败，无可用IP"));
        if (markRed) markRed(serial);
      }
      continue;
    }
    _IPC_SEARCH_RECORD change = record.SearchRecord;
    SetProvingAccount(change, record.strLoginUser, record.strLoginPassword);
    SetFieldText(change.SerialNumber, serial);
    SetFieldText(change.IpAddress, FieldText(proposal, sizeof(proposal)));
    SetFieldText(change.SubnetMask, mask);
    SetFieldText(change.Gateway, gateway);
    const LONG result = IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&change), sizeof(change));
    if (result == 0) {
      ExpectMove(serial, change);
      SetActionText(serial, Text("CHANGE_DEV_IP_OK_TIP", L"执行修改IP成功"));
    } else {
      SetActionText(serial, Text("CHANGE_DEV_IP_FAIL_TIP", L"执行修改IP失败"));
      if (markRed) markRed(serial);
    }
    if (pump) pump();
  }
}

void CCameraToolsModel::ChangeAddress(const std::vector<std::string>& serials, const _IPC_SEARCH_RECORD& settings,
                                      bool fixed, const MarkRow& markRed, const std::function<void()>& pump) {
  // There are three ways to set the address. When address and mask can be read and the mask is
  // contiguous, fixed gives each camera the start address, and otherwise the cameras get rising
  // addresses. When they cannot be read, the address text of the settings goes to the cameras
  // unchanged.
  uint32_t next = 0;
  uint32_t mask = 0;
  const bool counted = ParseIpv4(FieldText(settings.IpAddress), &next) && ParseIpv4(FieldText(settings.SubnetMask), &mask) &&
                       IsContiguousMask(mask);
  const uint32_t start = next;
  bool exhausted = false;
  for (const std::string& serial : serials) {
    _SEARCH_DEVICE_INFO record;
    if (!CopyBySerial(serial, &record)) continue;
    _IPC_SEARCH_RECORD change = record.SearchRecord;
    SetProvingAccount(change, record.strLoginUser, record.strLoginPassword);
    // Saved before the block copy and put back after it, so that the request names the camera's
    // own MAC address and serial and not those of the settings.
    const std::string ownMac = FieldText(change.MacAddress);
    std::memcpy(reinterpret_cast<char*>(&change) + IPC_NETWORK_BLOCK_OFFSET,
                reinterpret_cast<const char*>(&settings) + IPC_NETWORK_BLOCK_OFFSET, IPC_NETWORK_BLOCK_SIZE);
    SetFieldText(change.MacAddress, ownMac);
    SetFieldText(change.SerialNumber, serial);
    if (counted && !fixed) {
      uint32_t address = 0;
      // Once no host address is left the flag stays set, and the remaining cameras are refused
      // without another search. An address is used up even when its change fails: after one ending
      // in 10, the search goes on at 11.
      exhausted = exhausted || !NextHostAddress(next, mask, &address);
      if (exhausted) {
        SetActionText(serial, Text("NO_ALI_IP_ERROR_TIP", L"修改IP失败，无可用IP"));
        if (markRed) markRed(serial);
        continue;
      }
      SetFieldText(change.IpAddress, FormatIpv4(address));
      next = address + 1;
    } else if (counted) {
      SetFieldText(change.IpAddress, FormatIpv4(start));
    }
    const LONG result = IP_NET_DVR_ModifyIPCBySN(reinterpret_cast<const char*>(&change), sizeof(change));
    if (result == 0) {
      ExpectMove(serial, change);
      SetActionText(serial, Text("CHANGE_DEV_IP_OK_TIP", L"执行修改IP成功"));
    } else {
      SetActionText(serial, Text("CHANGE_DEV_IP_FAIL_TIP", L"执行修改IP失败"));
      if (markRed) markRed(serial);
    }
    if (pump) pump();
  }
}

// Starts from the first serial that is still listed and fills in the network fields to offer for
// an address change: mask, gateway and both DNS servers come from the SDK's network parameters,
// the address from the SDK's proposal. It returns false when none of the serials is listed.
bool CCameraToolsModel::MakeAddressTemplate(const std::vector<std::string>& serials, _SEARCH_DEVICE_INFO* info) {
  bool found = false;
  for (const std::string& serial : serials) {
    if (CopyBySerial(serial, info)) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  char params[5][32] = {};
  for (int i = 0; i < 5; ++i) IP_NET_DVR_GetNetworkParam(i, params[i], sizeof(params[i]));
  _IPC_SEARCH_RECORD& r = info->SearchRecord;
  SetFieldText(r.SubnetMask, FieldText(params[1], 32));
  SetFieldText(r.Gateway, FieldText(params[2], 32));
  SetFieldText(r.Dns1, FieldText(params[3], 32));
  SetFieldText(r.Dns2, FieldText(params[4], 32));
  char proposal[64] = {};
  SetFieldText(proposal, sizeof(proposal), FieldText(r.SerialNumber));
  const LONG result = IP_NET_DVR_GetOneIPAddress(proposal, sizeof(proposal));
  std::string address = FieldText(proposal, sizeof(proposal));
  if (result < 0 || address.size() < 8) {
    // This computer's address with its last digit changed; without an address of its own there is no proposal.
    address = FieldText(params[0], 32);
    // An address ending in 25 becomes one ending in 29, and one ending in 29 becomes 22, so the
    // proposal differs from this computer's own. The test for empty is needed because back() must
    // not be called on an empty string.
    if (!address.empty()) address.back() = address.back() == '9' ? '2' : '9';
  }
  SetFieldText(r.IpAddress, address);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Configuration download and factory restore.

void CCameraToolsModel::DownloadConfigs(const std::vector<std::string>& serials, const CString& folder) {
  // Names used in this call. Two cameras that show the same address would otherwise write to one
  // file, so the second gets its serial into the name, provided the serial can be part of a file
  // name.
  std::set<std::string> written;
  for (const std::string& serial : serials) {
    _SEARCH_DEVICE_INFO record;
    if (!CopyBySerial(serial, &record)) continue;
    // The test is on the connection state and not on the handle, so a camera whose login has
    // brought no connection event yet is refused too.
    if (record.nConnectState == kConnectNone) {
      SetActionText(serial, Text("IDS_TIP_NOLOGIN_DEV", L"设备未正确登录"));
      continue;
    }
    // The address text names the file: it must be an address and nothing that could reach another folder.
    const std::string ip = FieldText(record.SearchRecord.IpAddress);
    if (!IsValidIpAddress(win::AnsiToWide(ip).c_str())) {
      SetActionText(serial, Text("TIP_EVENT_DOWNLOADFAILED", L"下载配置文件失败"));
      continue;
    }
    std::string name = ip + "_config.xml";
    if (written.count(name) != 0 && IsValidFileName(CString(win::AnsiToWide(serial).c_str()))) {
      name = ip + "_" + serial + "_config.xml";
    }
    written.insert(name);
    SetActionText(serial, Text("IDS_TIP_DOWNLOADING_CFG_FILE", L"下载配置中..."));
    Update(serial, [](_SEARCH_DEVICE_INFO& r) { r.nDownload = 1; });
    // Folder and name are joined as they are, so the folder must end in a separator.
    const std::string local = win::WideToAnsi(static_cast<const wchar_t*>(folder)) + name;
    // The return value is not needed for the row: success, failure and progress arrive as download
    // events and replace the action text.
    IP_NET_DVR_GetFileByName(record.lLoginHandle, 0, "/mnt/nand/config.xml", local.c_str());
  }
}

// Works in three phases: two passes of reset requests over all serials, a wait, then one more
// control command to the cameras that have a login. A serial that succeeded in the first pass
// keeps its success text even if the second request fails. The pump runs throughout, since this
// call returns only at the end.
void CCameraToolsModel::RestoreFactory(const std::vector<std::string>& serials, int waitMs,
                                       const std::function<void()>& pump) {
  std::set<std::string> succeeded;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& serial : serials) {
      if (pump) pump();
      _SEARCH_DEVICE_INFO record;
      if (!CopyBySerial(serial, &record)) continue;
      _IPC_SEARCH_RECORD request = record.SearchRecord;
      SetProvingAccount(request, record.strLoginUser, record.strLoginPassword);
      const LONG result =
          IP_NET_DVR_RestoreIPCEx(record.nSearchStatus, reinterpret_cast<const char*>(&request), sizeof(request));
      if (result == 0) succeeded.insert(serial);
      // Either request reaching the camera resets it.
      SetActionText(serial, succeeded.count(serial) != 0 ? Text("IDS_TIP_RESTORE_OK", L"执行恢复出厂成功")
                                                         : Text("IDS_TIP_RESTORE_ERROR", L"执行恢复出厂失败"));
    }
  }
  // A zero or negative wait gives a deadline of now, so the loop below has nothing to wait for.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(waitMs > 0 ? waitMs : 0);
  while (GetTickCount64() < until) {
    if (pump) pump();
    Sleep(1);
  }
  for (const std::string& serial : serials) {
    if (pump) pump();
    _SEARCH_DEVICE_INFO record;
    if (!CopyBySerial(serial, &record) || record.lLoginHandle == 0) continue;
    IP_NET_DVR_SystemControl(record.lLoginHandle, 1007, 0, "");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Firmware upgrade and configuration upload.

int CCameraToolsModel::CheckUploadFile(const CString& path, bool firmware) {
  if (path.IsEmpty()) return kUploadFileEmptyPath;
  const std::string native = win::ToNativePath(static_cast<const wchar_t*>(path));
  std::error_code error;
  // With an error code the call returns false instead of throwing, so an absent path and a folder
  // both give this result.
  if (!std::filesystem::is_regular_file(native, error)) return kUploadFileMissing;
  FILE* file = win::OpenFile(std::wstring_view(static_cast<const wchar_t*>(path)), L"rb");
  if (file == nullptr) return kUploadFileUnreadable;
  const bool sought = fseeko(file, 0, SEEK_END) == 0;
  const long long size = sought ? static_cast<long long>(ftello(file)) : -1;
  std::fclose(file);
  // Both limits are included: firmware from 1024 to 104857600 bytes, a configuration from 32 to
  // 4194304. A size that could not be read is -1 and so falls below either lower limit.
  const long long low = firmware ? 1024 : 32;
  const long long high = firmware ? 104857600LL : 4194304LL;
  return size >= low && size <= high ? kUploadFileOk : kUploadFileSize;
}

namespace {

// After an accepted upload the version reported after the last upgrade becomes the one before this upgrade.
void StartUpgradeState(_SEARCH_DEVICE_INFO& r, ULONGLONG now, bool firmware) {
  // More than five characters tells a version from the "---" placeholder. With old A and new B,
  // the upgrade starts from old B and new "---"; without a new version, A stays the one to compare
  // with.
  if (r.strNewVersion.GetLength() > 5) {
    r.strOldVersion = r.strNewVersion;
    r.strNewVersion = L"---";
  }
  r.nUpgradeStart = static_cast<LONGLONG>(now);
  r.nUpgradeState = kUpgradeStarted;
  r.bConfigUpload = !firmware;
}

// A refused upload leaves the camera as it was.
void RestoreUpgradeState(_SEARCH_DEVICE_INFO& r, const _SEARCH_DEVICE_INFO& before) {
  // These are the five fields that StartUpgradeState changes. A field added there has to be
  // restored here as well.
  r.strOldVersion = before.strOldVersion;
  r.strNewVersion = before.strNewVersion;
  r.nUpgradeStart = before.nUpgradeStart;
  r.nUpgradeState = before.nUpgradeState;
  r.bConfigUpload = before.bConfigUpload;
}

// The first "*.bin" file of the folder by name (sub-folders and dot entries passed over); empty when none.
std::string FirstBinFile(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The longer-than-four test passes over a file called just ".bin". The ending is compared with
    // case, so "A.BIN" is not taken.
    if (entry.is_regular_file(error) && name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
      names.push_back(name);
    }
  }
  if (names.empty()) return std::string();
  // A directory walk has no fixed order, so sorting makes the choice repeatable. The comparison
  // goes character by character: "a10.bin" comes before "a2.bin".
  std::sort(names.begin(), names.end());
  return (std::filesystem::path(folder) / names.front()).string();
}

}  // namespace

// The record is copied before anything changes and handed to StartUpload, which restores the
// upgrade fields from it if the upload is refused. A camera without a login gets a text and
// nothing is sent.
void CCameraToolsModel::UpgradeDevice(const std::string& serial, bool firmware, const CString& path) {
  _SEARCH_DEVICE_INFO record;
  if (!CopyBySerial(serial, &record)) return;
  const CString preparing = Text("IDS_TIP_UPGRA_START", L"准备升级...");
  if (record.lLoginHandle == 0) {
    SetActionText(serial, preparing + Text("DEV_STATE_NOLOGIN_TIP", L",未登录"));
    return;
  }
  SetActionText(serial, preparing);
  IP_NET_DVR_CloseUpgradeHandle(record.lLoginHandle);
  const std::string file = win::WideToAnsi(static_cast<const wchar_t*>(path));
  StartUpload(
      serial, record, firmware,
      [&] {
        return firmware ? IP_NET_DVR_Upgrade(record.lLoginHandle, file.c_str())
                        : IP_NET_DVR_SetConfigFile(record.lLoginHandle, file.c_str());
      },
      Text("IDS_ERRTIP_UPGRA_ERROR", L"升级执行失败"), Text("IDS_TIP_UPGRA_NOW", L"开始升级..."));
}

bool CCameraToolsModel::StartUpload(const std::string& serial, const _SEARCH_DEVICE_INFO& record, bool firmware,
                                    const std::function<LONG()>& upload, const CString& failed,
                                    const CString& started) {
  const ULONGLONG now = m_tickCount();
  // The state is set before the upload call, because events can arrive before that call returns
  // and OnUploadResult drops a result while the state is kUpgradeNone. The upload function must
  // return 0 when it was accepted; any other value takes the state back.
  Update(serial, [&](_SEARCH_DEVICE_INFO& r) { StartUpgradeState(r, now, firmware); });
  if (upload() != 0) {
    Update(serial, [&](_SEARCH_DEVICE_INFO& r) { RestoreUpgradeState(r, record); });
    SetActionText(serial, failed);
    return false;
  }
  RowPost post;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_deviceSearchMap.find(serial);
    // The upload's own texts (progress, restart) may already stand; the start text does not replace them.
    if (it != m_deviceSearchMap.end() && it->second.nUpgradeState == kUpgradeStarted) {
      post = SetRowActionTextLocked(serial, it->second, started);
    }
  }
  Post(post);
  return true;
}

// Upgrades each camera with the first "*.bin" file of its folder. The result is the number of
// serials given, counted before any check, and does not tell how many uploads began.
int CCameraToolsModel::UpgradeFromFolders(const std::vector<std::string>& serials, const CString& baseFolder) {
  int named = 0;
  // The folders are walked natively (UTF-8); only the chosen file's path goes back to the narrow form.
  std::wstring base(static_cast<const wchar_t*>(baseFolder));
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  for (const std::string& serial : serials) {
    ++named;
    _SEARCH_DEVICE_INFO record;
    if (!CopyBySerial(serial, &record)) continue;
    std::vector<std::wstring> words;
    std::wistringstream split(std::wstring(static_cast<const wchar_t*>(record.strOldVersion)));
    for (std::wstring word; split >> word;) words.push_back(word);
    std::string folder = win::ToNativePath(base);
    // With two or more words in the version text, the first names the sub-folder: base "fw\" and
    // version "AB12 V3.1" lead to "fw\AB12". A text of one word, or an empty one, uses the base
    // folder itself.
    if (words.size() >= 2) {
      // A camera's version text names a folder only when it is a plain name.
      if (!IsValidFileName(CString(words[0].c_str()))) {
        SetActionText(serial, Text("IDS_TIPDIR_NOBINFILE_FIND", L"无可升级文件"));
        continue;
      }
      folder = win::ToNativePath(base + words[0]);
      std::error_code error;
      // An absent folder is created empty, so this run ends with the text for no upgrade file. A
      // failure to create it is not reported separately and comes to the same end.
      std::filesystem::create_directories(folder, error);
    }
    const CString preparing = Text("IDS_TIPDIR_UPGRADEING_NOT", L"准备升级...");
    if (record.lLoginHandle == 0) {
      SetActionText(serial, preparing + Text("DEV_STATE_NOLOGIN_TIP", L",未登录"));
      continue;
    }
    SetActionText(serial, preparing);
    const std::string file = FirstBinFile(folder);
    if (file.empty()) {
      SetActionText(serial, Text("IDS_TIPDIR_NOBINFILE_FIND", L"无可升级文件"));
      continue;
    }
    const std::string windowsPath = win::ToWindowsPathA(file);
    StartUpload(
        serial, record, true, [&] { return IP_NET_DVR_Upgrade(record.lLoginHandle, windowsPath.c_str()); },
        Text("IDS_TIP_UPGRADEDIR_ERROR", L"升级执行失败"), Text("IDS_TIP_STARTDIR_UPGRADEING", L"开始升级..."));
  }
  return named;
}

// ---------------------------------------------------------------------------------------------------------------
// Cameras added by address.

int CCameraToolsModel::AddByAddress(uint32_t start, uint32_t end, const std::string& user, const std::string& password,
                                    int port, const std::set<std::string>& listed,
                                    const std::function<int(const std::string&)>& appendRow,
                                    const std::function<void(int, LONGLONG)>& loggedIn) {
  // The limit counts the addresses examined, so those already listed use it up too, although no
  // login is tried for them.
  constexpr uint32_t kMaxAddresses = 500;
  int added = 0;
  // Both ends of the range are included, and a start above the end adds nothing. The counter has
  // 64 bits because with an end of 4294967295 a 32-bit one would wrap to 0 and go on from there.
  for (uint64_t value = start, examined = 0; value <= end && examined < kMaxAddresses; ++value, ++examined) {
    const std::string address = FormatIpv4(static_cast<uint32_t>(value));
    if (listed.count(address) != 0) continue;
    _SEARCH_DEVICE_INFO record;
    record.strLoginUser = user;
    record.strLoginPassword = password;
    SetFieldText(record.SearchRecord.IpAddress, address);
    record.SearchRecord.ControlPort = port;
    record.SearchRecord.WebPort = 80;
    record.SearchRecord.MediaPort = 554;
    record.SearchRecord.AddedByAddress = 1;
    record.nRow = appendRow ? appendRow(address) : -1;
    record.lLoginHandle = IP_NET_DVR_Login(address.c_str(), port, user.c_str(), password.c_str(), 0);
    if (m_afterLogin) m_afterLogin(record.lLoginHandle);
    // The caller learns row and handle before AddAddedDevice files the login, and so before the
    // replay of a kept event can post a refresh for that handle.
    if (loggedIn) loggedIn(record.nRow, record.lLoginHandle);
    AddAddedDevice(record.lLoginHandle, record);
    ++added;
  }
  return added;
}

// Follows the same walk and text rules as BatchWriteAUXString, passing over the camera in
// m_lModelDevice likewise. A null file or data text is sent as an empty one.
void CCameraToolsModel::BatchUploadMediaFile(const std::vector<std::string>& serials, LONG channel, const char* file,
                                             const char* data, LONG size, const CString& action) {
  // The window's bridge uploads nothing for this pair; so nothing is repeated either.
  if (channel == -1 && size == -1) return;
  Walk(serials, [&](LONGLONG loginHandle, CString* text) {
    if (loginHandle == 0) {
      *text = Suffixed(action, IPC_ERR_NOT_LOGGED_IN);
    } else if (loginHandle == m_lModelDevice) {
      *text = action + L"...";
    } else {
      *text = Suffixed(action, IP_NET_DVR_UploadMediaFile(loginHandle, file != nullptr ? file : "", channel,
                                                          data != nullptr ? data : "", size));
    }
    return true;
  });
}
