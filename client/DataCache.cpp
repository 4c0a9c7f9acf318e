// CDataCache: construction, destruction, the shared-connection helpers, the service operations, the stubs,
// and the free text helpers (escaping, version comparison).
#include "client/DataCache.h"

#include <ctime>
#include <vector>

#include "core/Globals.h"
#include "core/LockPtr.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"
#include "client/ModelChanges.h"
#include "client/SqlText.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"

CDataCache* g_pDataCache = nullptr;

namespace {

template <typename Map>
void DeleteMapRecords(Map& map) {
  for (auto& entry : map) delete entry.second;
  map.clear();
}

}  // namespace

CDataCache::CDataCache() : hostText(g_strApiHost), m_pLock(NewLockPtr()) {
  Json::Value entry;
  entry["ac"] = "sethost";
  entry["host"] = hostText;
  entry["func"] = "CDataCache::CDataCache";
  WRITE_LOG(entry, 2);
}

CDataCache::~CDataCache() {
  {
    CLockPtrGuard guard(m_pLock);
    DeleteMapRecords(userMap);
    DeleteMapRecords(roleMap);
    deviceIpPortMap.clear();
    DeleteMapRecords(deviceMap);
    for (_DEVICE_INFO* device : retiredDevices) delete device;
    retiredDevices.clear();
    for (_ORGAN_INFO* organ : retiredOrgans) delete organ;
    for (_USER_INFO* user : retiredUsers) delete user;
    for (_ROLE_INFO* role : retiredRoles) delete role;
    DeleteMapRecords(organMap);
    DeleteMapRecords(cameraGroupMap);
    for (_GROUP_ITEM* item : groupItems) delete item;
    groupItems.clear();
    DeleteMapRecords(recordProjectMap);
    roleDeviceMap.clear();
    roleOrganMap.clear();
    for (auto& items : treeItemMaps) items.clear();
    deviceChildMap.clear();
  }
  FreeLockPtr(m_pLock);
  if (g_pDataCache == this) g_pDataCache = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The shared connection

XMysql& CDataCache::Db() { return AppServices().Database(); }

int64_t CDataCache::CurrentProjectId() const { return AppServices().ProjectId(); }

bool CDataCache::QueryRows(const std::string& sql, std::list<XMysqlRecord>& rows) {
  XMysql& db = Db();
  CLockPtrGuard guard(db.GetLock());
  int64_t count = 0;
  return db.Select_SQL_V1(sql.c_str(), rows, count);
}

bool CDataCache::Write(const std::string& sql, int64_t& value) {
  const unsigned tables = modelchange::TablesWritten(sql);
  if (tables == 0 || m_nTransactionDepth > 0 || m_nChangeCounters == 0) {
    const bool ok = Db().ExecSqlA(sql.c_str(), value);
    if (ok) m_nPendingChanges |= tables;
    return ok;
  }
  // A write of a watched table outside a transaction becomes one, with its counter.
  if (RunTransaction([&] { return Write(sql, value); })) return true;
  value = -1;
  return false;
}

int64_t CDataCache::Exec(const std::string& sql) {
  int64_t value = 0;
  if (!Write(sql, value) && value >= 0) value = -1;
  return value;
}

namespace {
// The server's number for a value refused as another row's under a unique key.
constexpr unsigned int kDuplicateKeyErrno = 1062;
}  // namespace

int64_t CDataCache::ExecUnique(const std::string& sql) {
  XMysql& db = Db();
  CLockPtrGuard guard(db.GetLock());  // the error number read is this statement's
  int64_t value = 0;
  unsigned int refusal = 0;
  // In a transaction, so that the table's change counter goes with the write and the refusal is read before the
  // rollback.
  const bool stored = RunTransaction([&] {
    if (Write(sql, value)) return true;
    refusal = db.GetLastErrno();
    return false;
  });
  if (stored) return value;
  return refusal == kDuplicateKeyErrno ? kRowNameTaken : kRowRefused;
}

// The connection counts matched rows: a statement that matches none found the row changed or gone.
int64_t CDataCache::ExecRowUpdate(const RowUpdate& update) {
  if (!update.Changed()) return kRowSaved;
  const int64_t matched = ExecUnique(update.Statement());
  if (matched < 0) return matched;
  return matched > 0 ? kRowSaved : kRowChangedElsewhere;
}

bool CDataCache::RunTransaction(const std::function<bool()>& body) {
  XMysql& db = Db();
  CLockPtrGuard lock(db.GetLock());
  if (m_nTransactionDepth > 0) return body();  // a part of the transaction already open
  ++m_nTransactionDepth;
  const bool committed = db.RunTransaction([&] {
    m_nPendingChanges = 0;  // a run again starts from nothing
    if (!body()) return false;
    // The counters of what the transaction wrote go with it: a workstation that sees them raised reads the rows.
    if (m_nPendingChanges == 0 || m_nChangeCounters == 0) return true;
    int64_t value = 0;
    return db.ExecSqlA(modelchange::BumpSql(m_nPendingChanges).c_str(), value);
  });
  --m_nTransactionDepth;
  m_nPendingChanges = 0;
  return committed;
}

std::string CDataCache::Esc(const CString& text) {
  if (text.IsEmpty()) return std::string();
  return Db().EscapeText(WstringToUtf8(std::wstring(text.View())));
}

std::string CDataCache::Esc(const wchar_t* text) { return text == nullptr ? std::string() : Esc(CString(text)); }

std::string CDataCache::Quote(const CString& text) { return "'" + Esc(text) + "'"; }

std::string CDataCache::Secret(const CString& text) {
  return Db().QuoteSecret(WstringToUtf8(std::wstring(text.View())));
}

// ---------------------------------------------------------------------------------------------------------
// Service operations and stubs

int CDataCache::setOwner(void* newOwner) {
  CLockPtrGuard guard(m_pLock);
  owner = newOwner;
  return 0;
}

int CDataCache::setHost(const std::string& host) {
  CLockPtrGuard guard(m_pLock);
  hostText = host;
  return 0;
}

int64_t CDataCache::getServerTime() {
  CLockPtrGuard guard(m_pLock);
  return static_cast<int64_t>(std::time(nullptr)) + timeOffset;
}

std::string CDataCache::getStoredText(std::string& text) {
  CLockPtrGuard guard(m_pLock);
  text = storedText;
  return text;
}

bool CDataCache::reserved38() { return true; }
bool CDataCache::reserved59() { return true; }
bool CDataCache::reserved62() { return false; }
bool CDataCache::reserved74() { return true; }
bool CDataCache::loadGroupItems() { return true; }
int CDataCache::reserved77() { return 0; }
int CDataCache::reserved79() { return 0; }
int CDataCache::reserved80() { return 0; }
int CDataCache::reserved81() { return 0; }
int CDataCache::reserved82() { return 0; }
int CDataCache::reserved100(const std::string&, const std::string&) { return 0; }
int CDataCache::reserved104() { return 0; }

// ---------------------------------------------------------------------------------------------------------
// Free helpers

std::list<std::string> SplitVersion(const std::string& version) {
  std::list<std::string> pieces;
  if (version.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    if (dot == std::string::npos) break;
    if (dot > start) pieces.push_back(version.substr(start, dot - start));
    start = dot + 1;
  }
  pieces.push_back(version.substr(start));  // the rest always counts, even when empty
  return pieces;
}

bool IsClientVersionLower(std::string clientVersion) {
  std::string registered;
  if (g_pDataCache != nullptr) {
    CLockPtrGuard guard(g_pDataCache->m_pLock);
    registered = g_pDataCache->versionText;
  }
  const std::list<std::string> client = SplitVersion(clientVersion);
  const std::list<std::string> server = SplitVersion(registered);
  auto c = client.begin();
  auto s = server.begin();
  for (; c != client.end() && s != server.end(); ++c, ++s) {
    const int64_t mine = ParseLeadingInt64(win::AnsiToWide(*c));
    const int64_t theirs = ParseLeadingInt64(win::AnsiToWide(*s));
    if (mine < theirs) return true;
    if (mine > theirs) return false;
  }
  return client.size() < server.size();
}

bool ReadsProgramUsers(XMysql& connection) {
  XMysqlRecord row;
  int64_t count = 0;
  connection.GetFirtRecord("select id from  sys_user limit 1;", row, count);
  return count == 1 && !row.GetString(L"id").IsEmpty() && row.GetInt(L"id") >= 0;
}
