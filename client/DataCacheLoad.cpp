// CDataCache: reading the project model from the sys_* tables. Every query filters on the current project's
// id (the application's project record). A failed query leaves the cache as it was.
#include <cstring>
#include <set>

#include "core/LockPtr.h"
#include "core/TextConvert.h"
#include "client/AppServices.h"
#include "client/DataCache.h"
#include "client/ModelChanges.h"
#include "client/SqlText.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"

namespace {

// Version texts that need more bytes than this in the system code page are not kept.
constexpr size_t kMaxVersionBytes = 1023;

// The length is passed along with the pointer, so the copy doesn't depend on a terminator and
// keeps a value with an embedded zero character whole.
CString Text(const XMysqlRecord& row, const wchar_t* name) {
  const std::wstring value = row.GetValue(name);
  return CString(value.c_str(), static_cast<int>(value.size()));
}

int Int32(const XMysqlRecord& row, const wchar_t* name) { return row.GetInt(name); }

// Reads the column as text and parses it to 64 bits instead of going through GetInt, so values
// beyond the int range, such as 3000000000, can be carried.
int64_t Int64(const XMysqlRecord& row, const wchar_t* name) { return ParseLeadingInt64(row.GetValue(name)); }

// The application id or password as wide text; a text that does not fit 127 bytes reads as empty.
CString AppKeyText(const char* key) {
  // strnlen never looks past the buffer size. A key with no terminator inside the buffer gives
  // exactly that size and is turned away by the next test, so no byte behind the buffer is read.
  const size_t length = strnlen(key, APP_KEY_BUFFER_BYTES);
  if (length >= APP_KEY_BUFFER_BYTES) return CString();
  const std::wstring wide = win::AnsiToWide(std::string_view(key, length));
  return CString(wide.c_str(), static_cast<int>(wide.size()));
}

// Copies the fields a device row holds; the runtime state (validity word, status, session, tree item) stays.
void CopyDeviceColumns(_DEVICE_INFO& to, const _DEVICE_INFO& from) {
  // This list has to match the columns NewDeviceFromRow fills, apart from status. A column added
  // there but not here would reach newly added devices, while devices already cached would keep
  // the old value after a refresh.
  to.id = from.id;
  to.proj_id = from.proj_id;
  to.organ_id = from.organ_id;
  to.videoport = from.videoport;
  to.ptzport = from.ptzport;
  to.RecvFace = from.RecvFace;
  to.device_type = from.device_type;
  to.RecProjId = from.RecProjId;
  to.RoomID = from.RoomID;
  to.InOut = from.InOut;
  to.IsAttend = from.IsAttend;
  to.name = from.name;
  to.idText = from.idText;
  to.sn = from.sn;
  to.product_id = from.product_id;
  to.dt_name = from.dt_name;
  to.position = from.position;
  to.remark = from.remark;
  to.ip = from.ip;
  to.savedir = from.savedir;
  to.user = from.user;
  to.pwd = from.pwd;
}

// Device rows of this type are never loaded.
constexpr int kHiddenDeviceType = 15;

// True when the session of the first record still fits the second: the camera is reached and logged in to the
// same way and asked for the same reports.
bool SameConnection(const _DEVICE_INFO& a, const _DEVICE_INFO& b) {
  // Only fields that affect the session are compared, so a changed name, remark or organisation
  // does not lead to a reconnect, while a changed port or password does.
  return a.ip == b.ip && a.ptzport == b.ptzport && a.videoport == b.videoport && a.user == b.user &&
         a.pwd == b.pwd && a.RecvFace == b.RecvFace && a.device_type == b.device_type;
}

// Takes the records whose id the rows no longer hold out of the map; they are kept (pages may still hold them)
// until the cache goes.
template <typename Map, typename Record>
void RetireMissing(Map& map, const std::set<int64_t>& read, std::list<Record*>& retired) {
  // With ids 1, 2 and 3 in the map and 1 and 3 in the read set, record 2 moves to the retired
  // list. An empty read set retires the whole map, so the caller must pass ids from a query that
  // succeeded. The iterator advances either by ++ or through erase's return value, because the
  // erased one is no longer usable.
  for (auto entry = map.begin(); entry != map.end();) {
    if (read.count(entry->first) != 0) {
      ++entry;
      continue;
    }
    retired.push_back(entry->second);
    entry = map.erase(entry);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Project and root organisation

bool CDataCache::getProject(_PROJECT_INFO& out) {
  // loadProject takes the same lock again while this guard holds it, so m_pLock must be re-entrant
  // for its thread. The outer guard also keeps the project from changing between the load and the
  // copy into out.
  CLockPtrGuard guard(m_pLock);
  if (!loadProject()) return false;
  out = project;
  return true;
}

bool CDataCache::loadProject() {
  CLockPtrGuard guard(m_pLock);
  // The id goes between quotes written in the format, the password does not, so Secret has to
  // deliver a complete SQL expression and Esc only the inside of a literal. The temporary strings
  // behind c_str() live until the end of this statement, which is long enough for SqlFormat.
  const std::string sql = SqlFormat("SELECT * FROM sys_project  where appid='%s' and apppwd=%s",
                                    Esc(AppKeyText(AppServices().AppId())).c_str(),
                                    Secret(AppKeyText(AppServices().AppPassword())).c_str());
  std::list<XMysqlRecord> rows;
  // No matching row is treated like a failed query: the result is false and project keeps its
  // earlier values. If several rows match, the first one counts.
  if (!QueryRows(sql, rows) || rows.empty()) return false;
  const XMysqlRecord& row = rows.front();
  project.id = Int32(row, L"id");
  project.name = Text(row, L"name");
  project.appid = Text(row, L"appid");
  project.apppwd = Text(row, L"apppwd");
  project.create_date = Text(row, L"create_date");
  project.effective_date = Text(row, L"effective_date");
  project.manager_id = Int32(row, L"manager_id");
  project.remark = Text(row, L"remark");
  return true;
}

bool CDataCache::getVirtualRootOrganId(int64_t& organId) {
  CLockPtrGuard guard(m_pLock);
  const std::string sql =
      SqlFormat("SELECT * FROM sys_organ  where proj_id='%lld' and virtualRoot=1", CurrentProjectId());
  std::list<XMysqlRecord> rows;
  // On failure organId is left untouched, so the caller must check the result before using it.
  if (!QueryRows(sql, rows) || rows.empty()) return false;
  organId = Int32(rows.front(), L"id");
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Whole-model loads

bool CDataCache::reloadAll() {
  CLockPtrGuard guard(m_pLock);
  // The counters first: a write that lands between them and the rows is read again at the next poll.
  std::list<XMysqlRecord> counters;
  // Remembers whether the counters could be read at all; changeVersions passes this on through its
  // present argument.
  m_nChangeCounters = QueryRows(modelchange::kReadVersionsSql, counters) ? 1 : 0;
  m_changeVersions = modelchange::VersionsFromRows(counters);
  // The results of the steps are not looked at: one that fails leaves its part of the cache alone,
  // the next ones still run, and the method returns true either way. Recording plans are not among
  // these steps; loadRecordProjects reads them.
  loadProject();
  loadOrgans();
  loadDevices();
  loadUsers();
  loadRoles();
  loadRoleDevices();
  loadRoleOrgans();
  loadVersion();
  return true;
}

namespace {

// Returns a new record that belongs to the caller, who hands it on to addOrgan. UserFromRow and
// RoleFromRow work the same way with addUser and addRole.
_ORGAN_INFO* OrganFromRow(const XMysqlRecord& row) {
  auto* organ = new _ORGAN_INFO;
  organ->proj_id = Int32(row, L"proj_id");
  organ->id = Int32(row, L"id");
  organ->name = Text(row, L"name");
  organ->remark = Text(row, L"remark");
  organ->parent_id = Int32(row, L"parent_id");
  return organ;
}

_USER_INFO* UserFromRow(const XMysqlRecord& row) {
  auto* user = new _USER_INFO;
  user->id = Int32(row, L"id");
  user->proj_id = Int32(row, L"proj_id");
  user->name = Text(row, L"name");
  user->pwd = Text(row, L"pwd");
  user->mobile = Text(row, L"mobile");
  user->qq = Text(row, L"qq");
  user->weixin = Text(row, L"weixin");
  user->role_id = Int32(row, L"role_id");
  user->deleted_flag = Int32(row, L"deleted_flag");
  user->remark = Text(row, L"remark");
  user->registered_user = Int32(row, L"registered_user");
  return user;
}

_ROLE_INFO* RoleFromRow(const XMysqlRecord& row) {
  auto* role = new _ROLE_INFO;
  role->id = Int32(row, L"id");
  role->proj_id = Int32(row, L"proj_id");
  role->name = Text(row, L"name");
  // The rights value is read as a 64-bit number, unlike the other numbers of this row, so it is
  // not cut to the int range on the way.
  role->roleRight = Int64(row, L"roleRight");
  role->level = Int32(row, L"level");
  role->remark = Text(row, L"remark");
  role->registered_role = Int32(row, L"registered_role");
  role->rolejson = Text(row, L"rolejson");
  return role;
}

// The table name goes into the statement unescaped, so it must be a fixed name from the code, as
// the three row reloads pass it. Because of the project condition, a row that belongs to another
// project counts as gone.
std::string ProjectRow(const char* table, int64_t id, int64_t projectId) {
  return SqlFormat("SELECT * FROM %s where id=%lld and proj_id=%lld", table, id, projectId);
}

}  // namespace

bool CDataCache::loadOrgans() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  // With false the rows are merged in: organisations missing from the result stay cached.
  // applyRefresh passes true to have them retired. Users and roles follow the same pattern.
  if (QueryRows(modelchange::TableQuery(modelchange::kOrgans, CurrentProjectId()), rows)) ApplyOrganRows(rows, false);
  return true;
}

void CDataCache::ApplyOrganRows(const std::list<XMysqlRecord>& rows, bool dropMissing) {
  std::set<int64_t> read;
  for (const XMysqlRecord& row : rows) {
    _ORGAN_INFO* organ = OrganFromRow(row);
    // The id is noted before addOrgan receives the record, so this loop does not touch the record
    // once it has been handed over.
    read.insert(organ->id);
    addOrgan(organ);
  }
  if (dropMissing) RetireMissing(organMap, read, retiredOrgans);
}

bool CDataCache::loadUsers() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(modelchange::TableQuery(modelchange::kUsers, CurrentProjectId()), rows)) ApplyUserRows(rows, false);
  return true;
}

void CDataCache::ApplyUserRows(const std::list<XMysqlRecord>& rows, bool dropMissing) {
  std::set<int64_t> read;
  for (const XMysqlRecord& row : rows) {
    _USER_INFO* user = UserFromRow(row);
    read.insert(user->id);
    addUser(user);
  }
  // The read set holds every id of the result, so this step must come after the loop; run earlier,
  // it would retire users that still have a row.
  if (dropMissing) RetireMissing(userMap, read, retiredUsers);
}

bool CDataCache::loadRoles() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(modelchange::TableQuery(modelchange::kRoles, CurrentProjectId()), rows)) ApplyRoleRows(rows, false);
  return true;
}

void CDataCache::ApplyRoleRows(const std::list<XMysqlRecord>& rows, bool dropMissing) {
  std::set<int64_t> read;
  for (const XMysqlRecord& row : rows) {
    _ROLE_INFO* role = RoleFromRow(row);
    read.insert(role->id);
    addRole(role);
  }
  if (dropMissing) RetireMissing(roleMap, read, retiredRoles);
}

// The reloads of one row after an editor's save found it changed elsewhere. A row that is gone leaves the cache; a
// failed query changes nothing.
bool CDataCache::ReloadRow(const char* table, int64_t id, const std::function<void(const XMysqlRecord*)>& apply) {
  // The callback runs under the lock and before the method returns, so it may capture locals by
  // reference, but it must not keep the row pointer, which dies with rows. It gets null when the
  // row is gone. False means either a failed query or a missing row; only in the second case has
  // the cache been changed.
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (!QueryRows(ProjectRow(table, id, CurrentProjectId()), rows)) return false;
  apply(rows.empty() ? nullptr : &rows.front());
  return !rows.empty();
}

bool CDataCache::reloadOrgan(int64_t id) {
  return ReloadRow("sys_organ", id,
                   [&](const XMysqlRecord* row) { row ? addOrgan(OrganFromRow(*row)) : delOrgan(id); });
}

bool CDataCache::reloadUser(int64_t id) {
  return ReloadRow("sys_user", id, [&](const XMysqlRecord* row) { row ? addUser(UserFromRow(*row)) : delUser(id); });
}

bool CDataCache::reloadRole(int64_t id) {
  return ReloadRow("sys_role", id, [&](const XMysqlRecord* row) { row ? addRole(RoleFromRow(*row)) : delRole(id); });
}

// ---------------------------------------------------------------------------------------------------------
// Devices

_DEVICE_INFO* CDataCache::NewDeviceFromRow(const XMysqlRecord& row) const {
  auto* device = new _DEVICE_INFO;
  device->id = Int64(row, L"id");
  device->proj_id = Int64(row, L"proj_id");
  device->organ_id = Int64(row, L"organ_id");
  device->name = Text(row, L"name");
  // The id column is read a second time as text, because deviceMap is keyed by this text and not
  // by the number.
  device->idText = Text(row, L"id");
  device->sn = Text(row, L"sn");
  device->product_id = Text(row, L"product_id");
  device->position = Text(row, L"position");
  device->device_type = Int32(row, L"device_type");
  device->dt_name = Text(row, L"dt_name");
  device->remark = Text(row, L"remark");
  device->ip = Text(row, L"ip");
  device->savedir = Text(row, L"savedir");
  device->user = Text(row, L"user");
  device->pwd = Text(row, L"pwd");
  device->ptzport = Int32(row, L"ptzport");
  device->videoport = Int32(row, L"videoport");
  device->RecProjId = Int32(row, L"RecProjId");
  device->InOut = Int32(row, L"InOut");
  device->RoomID = Int32(row, L"RoomID");
  device->IsAttend = Int32(row, L"IsAttend");
  device->status = 0;
  device->RecvFace = Int32(row, L"RecvFace");
  return device;
}

static std::string DeviceQuery(int64_t projectId) { return modelchange::TableQuery(modelchange::kDevices, projectId); }

bool CDataCache::loadDevices() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (!QueryRows(DeviceQuery(CurrentProjectId()), rows)) return true;
  for (const XMysqlRecord& row : rows) {
    // The type is tested on the row, before a record is allocated, so a skipped row leaves nothing
    // to free.
    if (Int32(row, L"device_type") == kHiddenDeviceType) continue;
    addDevice(NewDeviceFromRow(row));
  }
  return true;
}

bool CDataCache::reloadDevices() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  // Without a result object the maps are brought up to date all the same, but added, removed and
  // changed devices are not reported.
  if (QueryRows(DeviceQuery(CurrentProjectId()), rows)) ApplyDeviceRows(rows, nullptr);
  return true;
}

// Brings the device maps to exactly the rows. Records stay where they are: a cached device gets the row's values
// in place (its state, session and tree item stay), a device whose row is gone is retired, and the address map is
// filed afresh in id order, the first device keeping a shared key.
void CDataCache::ApplyDeviceRows(const std::list<XMysqlRecord>& rows, ModelRefreshResult* result) {
  DeviceMap reloaded;
  std::list<_DEVICE_INFO*> ordered;
  for (const XMysqlRecord& row : rows) {
    // A skipped row never enters reloaded. A cached device whose type is changed to the hidden one
    // is therefore retired below and reported as removed, just as if its row had been deleted.
    if (Int32(row, L"device_type") == kHiddenDeviceType) continue;
    _DEVICE_INFO* fresh = NewDeviceFromRow(row);
    _DEVICE_INFO* record = fresh;
    const auto cached = deviceMap.find(fresh->idText);
    if (cached != deviceMap.end()) {
      record = cached->second;
      // The comparison must come before CopyDeviceColumns, which overwrites the old address and
      // login. The count test limits the check to the first row of an id, so a repeated row does
      // not list the device twice.
      if (result != nullptr && reloaded.count(record->idText) == 0 && !SameConnection(*record, *fresh)) {
        result->reconnectDevices.push_back(record->id);
      }
      CopyDeviceColumns(*record, *fresh);
      delete fresh;
    }
    // A repeated id is filed once. If the record is new, the second copy is deleted here; if it
    // was cached, fresh is already gone and the record stays in place, holding the values of the
    // later row.
    if (!reloaded.emplace(record->idText, record).second) {
      if (record == fresh) delete fresh;
      continue;
    }
    if (result != nullptr && record == fresh) result->addedDevices.push_back(record->id);
    ordered.push_back(record);
  }
  // Looks through the old map, which is still complete at this point. Devices not taken over into
  // reloaded are retired, so this has to happen before the swap.
  for (auto& entry : deviceMap) {
    if (reloaded.find(entry.first) != reloaded.end()) continue;
    if (result != nullptr) result->removedDevices.push_back(entry.second->id);
    RetireDevice(entry.second);
  }
  // After the swap, reloaded holds the old entries and drops them at the end of the method. The
  // map stores plain pointers, so the records themselves live on, either in the new map or in the
  // retired list.
  deviceMap.swap(reloaded);
  // The list keeps the order of the rows, which the text keys of the map would not give: as text,
  // "10" sorts before "9".
  RebuildAddressMap(ordered);
}

void CDataCache::RetireDevice(_DEVICE_INFO* device) {
  // The record is not freed, so a pointer still held elsewhere stays readable, and the zeroed word
  // shows its holder that the device has left the cache.
  device->magic = 0;
  retiredDevices.push_back(device);
}

void CDataCache::RebuildAddressMap(const std::list<_DEVICE_INFO*>& ordered) {
  deviceIpPortMap.clear();
  // emplace does not replace an existing entry. If devices 4 and 9 share an address key, 4 is
  // found by address and 9 only through deviceMap.
  for (_DEVICE_INFO* device : ordered) deviceIpPortMap.emplace(MakeDeviceAddressKey(*device), device);
}

// Refreshes one column of devices already cached. Rows with an unknown id, such as those of the
// hidden type, are passed over, and no device is added or removed. planChanged is set even when
// the query failed.
int CDataCache::loadDeviceRecordProjects() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(SqlFormat("select id,RecProjId from sys_device where proj_id=%lld;", CurrentProjectId()), rows)) {
    for (const XMysqlRecord& row : rows) {
      const auto cached = deviceMap.find(Text(row, L"id"));
      if (cached != deviceMap.end()) cached->second->RecProjId = static_cast<int>(Int64(row, L"RecProjId"));
    }
  }
  planChanged = 1;
  return 0;
}

// Works like loadDeviceRecordProjects for the RoomID column, but leaves planChanged alone.
int CDataCache::loadDeviceRooms() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(SqlFormat("select id,RoomID from sys_device where proj_id=%lld;", CurrentProjectId()), rows)) {
    for (const XMysqlRecord& row : rows) {
      const auto cached = deviceMap.find(Text(row, L"id"));
      if (cached != deviceMap.end()) cached->second->RoomID = static_cast<int>(Int64(row, L"RoomID"));
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Rights of roles. A load replaces the lists with the rows of the database, so loading again never lists a
// right twice.

bool CDataCache::loadRoleDevices() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(modelchange::TableQuery(modelchange::kRoleDevices, CurrentProjectId()), rows)) {
    ApplyRoleDeviceRows(rows);
  }
  return true;
}

void CDataCache::ApplyRoleDeviceRows(const std::list<XMysqlRecord>& rows) {
  // Callers come here only with rows from a successful query, so an empty list really means that
  // no role has device rights, and clearing is correct.
  roleDeviceMap.clear();
  for (const XMysqlRecord& row : rows) addRoleDevice(Int32(row, L"role_id"), Text(row, L"device_din"));
}

bool CDataCache::loadRoleOrgans() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(modelchange::TableQuery(modelchange::kRoleOrgans, CurrentProjectId()), rows)) {
    ApplyRoleOrganRows(rows);
  }
  return true;
}

void CDataCache::ApplyRoleOrganRows(const std::list<XMysqlRecord>& rows) {
  roleOrganMap.clear();
  // Organisations are listed by number, whereas the device rights above are listed by the text of
  // device_din.
  for (const XMysqlRecord& row : rows) addRoleOrgan(Int32(row, L"role_id"), Int32(row, L"organ_id"));
}

bool CDataCache::reloadRoleDevices() {
  CLockPtrGuard guard(m_pLock);
  loadRoleDevices();
  return true;
}

bool CDataCache::reloadGroupItems() {
  CLockPtrGuard guard(m_pLock);
  // The clearing and the load share one lock, so another thread that takes the lock does not see
  // the emptied state in between.
  clearGroupItems();
  loadGroupItems();
  return true;
}

bool CDataCache::refreshGroupItems() {
  CLockPtrGuard guard(m_pLock);
  // Differs from reloadGroupItems only in this first step, where that method calls
  // clearGroupItems.
  reserved74();
  loadGroupItems();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Version and recording plans

bool CDataCache::loadVersion() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  // This table is read without a project condition; the row is picked by its app column. The
  // ascending order makes the matching row with the lowest id win, and without a match versionText
  // keeps its value.
  if (!QueryRows("SELECT * FROM sys_version order by id  asc", rows)) return true;
  for (const XMysqlRecord& row : rows) {
    if (row.GetValue(L"app") != CLIENT_VERSION_APP) continue;
    const std::string version = win::WideToAnsi(row.GetValue(L"version"));
    // A text that is too long is dropped whole instead of being cut: 1023 bytes are kept, 1024
    // give an empty version.
    versionText = version.size() <= kMaxVersionBytes ? version : std::string();
    break;
  }
  return true;
}

// Replaces the plan map with the database's plans; a failed query keeps the plans cached so far. Either way
// the recording housekeeping is told to look again.
bool CDataCache::loadRecordProjects() {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (QueryRows(modelchange::TableQuery(modelchange::kPlans, CurrentProjectId()), rows)) ApplyPlanRows(rows);
  planChanged = 1;
  return true;
}

void CDataCache::ApplyPlanRows(const std::list<XMysqlRecord>& rows) {
  // Old plans are deleted at once, not retired like devices, so a plan pointer must not be kept
  // past the lock under which it was obtained.
  for (auto& entry : recordProjectMap) delete entry.second;
  recordProjectMap.clear();
  for (const XMysqlRecord& row : rows) {
    auto* plan = new _RECORD_PROJECT;
    plan->ProjID = Int64(row, L"ProjID");
    plan->ProjType = Int32(row, L"ProjType");
    plan->FileLen = Int32(row, L"FileLen");
    plan->StreamType = Int32(row, L"StreamType");
    plan->AudioOn = Int32(row, L"AudioOn");
    plan->IsEnabled = Int32(row, L"IsEnabled");
    plan->ProjName = Text(row, L"ProjName");
    plan->ProjTime = Text(row, L"ProjTime");
    plan->Dir1 = Text(row, L"Dir1");
    plan->Dir2 = Text(row, L"Dir2");
    plan->Dir3 = Text(row, L"Dir3");
    // The schedule is derived from ProjTime, so this call has to follow the assignment of that
    // field.
    DecodeRecordSchedule(plan->ProjTime, plan->schedule);
    const auto inserted = recordProjectMap.emplace(plan->ProjID, plan);
    // For a repeated ProjID the first row stays and the later plan is freed, since the map did not
    // take it over.
    if (!inserted.second) delete plan;
  }
  // Needed here as well as in loadRecordProjects, because applyRefresh calls this method directly.
  planChanged = 1;
}

// ---------------------------------------------------------------------------------------------------------
// Refresh from what another workstation wrote

void CDataCache::applyRefresh(const modelchange::Refresh& refresh, ModelRefreshResult& result) {
  CLockPtrGuard guard(m_pLock);
  // Gives a table's rows only if its bit is set and rows were delivered for it. Null means leave
  // that part of the cache alone; an empty list is not null and means the table has no rows left,
  // which empties that part.
  const auto rowsOf = [&refresh](unsigned table) -> const std::list<XMysqlRecord>* {
    if ((refresh.tables & table) == 0) return nullptr;
    const auto found = refresh.rows.find(table);
    return found == refresh.rows.end() ? nullptr : &found->second;
  };
  // Only the table mask is reset. The device id lists in result are appended to, so ids already in
  // them stay.
  result.tables = 0;
  if (const auto* rows = rowsOf(modelchange::kOrgans)) ApplyOrganRows(*rows, true);
  if (const auto* rows = rowsOf(modelchange::kDevices)) ApplyDeviceRows(*rows, &result);
  if (const auto* rows = rowsOf(modelchange::kUsers)) ApplyUserRows(*rows, true);
  if (const auto* rows = rowsOf(modelchange::kRoles)) ApplyRoleRows(*rows, true);
  if (const auto* rows = rowsOf(modelchange::kRoleDevices)) ApplyRoleDeviceRows(*rows);
  if (const auto* rows = rowsOf(modelchange::kRoleOrgans)) ApplyRoleOrganRows(*rows);
  if (const auto* rows = rowsOf(modelchange::kPlans)) ApplyPlanRows(*rows);
  for (int n = 0; n < modelchange::kTableCount; ++n) {
    // Reports the tables actually applied, not those requested: if the bits for organs and users
    // are set but only organs came with rows, only the organs bit is returned.
    if (rowsOf(modelchange::TableBit(n)) != nullptr) result.tables |= modelchange::TableBit(n);
  }
  // Versions are merged by name, so a counter not contained in the refresh keeps its last known
  // value. They are stored under the same lock as the rows they belong to.
  for (const auto& [name, version] : refresh.versions) m_changeVersions[name] = version;
}

modelchange::Versions CDataCache::changeVersions(bool* present) {
  CLockPtrGuard guard(m_pLock);
  // present may be null if the caller does not need it. It becomes true when the last reloadAll
  // could read the counters, which tells an unreadable counter table from one without entries.
  if (present != nullptr) *present = m_nChangeCounters == 1;
  return m_changeVersions;
}
