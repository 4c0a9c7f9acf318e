// CDataCache: devices (filing, look-up, state, organisation, tree items, counts), the device page's writes,
// attendance devices, sign-in rooms and recording plans.
#include <algorithm>
#include <ctime>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "core/LockPtr.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/AppServices.h"
#include "client/DataCache.h"
#include "client/SqlText.h"
#include "mysql/XMysql.h"

namespace {

// One attendance statement names at most this many devices, so that it stays well inside its buffer.
constexpr size_t kAttendIdsPerStatement = 101;

bool ValidTree(int tree) { return tree >= 0 && tree < DEVICE_TREE_COUNT; }

// A device number for the din column: milliseconds of the current time with a random last three digits.
int64_t MakeDeviceNumber() {
  static thread_local std::minstd_rand generator(std::random_device{}());
  std::uniform_int_distribution<int> lastDigits(0, 999);
  return static_cast<int64_t>(std::time(nullptr)) * 1000 + lastDigits(generator);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Filing and look-up

bool CDataCache::addDevice(_DEVICE_INFO* device) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(device->idText);
  if (cached == deviceMap.end()) {
    if (FileDevice(device)) return true;
    delete device;
    return false;
  }
  if (cached->second == device) return true;

  // Another record for a cached id: its values go into the cached record, whose address, ports, storage
  // folder, account and tree item stay.
  _DEVICE_INFO& to = *cached->second;
  to.magic = device->magic;
  to.id = device->id;
  to.proj_id = device->proj_id;
  to.organ_id = device->organ_id;
  to.name = device->name;
  to.idText = device->idText;
  to.sn = device->sn;
  to.product_id = device->product_id;
  to.device_type = device->device_type;
  to.dt_name = device->dt_name;
  to.position = device->position;
  to.status = device->status;
  to.remark = device->remark;
  to.session = device->session;
  to.RoomID = device->RoomID;
  to.InOut = device->InOut;
  to.IsAttend = device->IsAttend;
  to.RecProjId = device->RecProjId;
  to.RecvFace = device->RecvFace;
  delete device;
  return true;
}

// Files a new device under its address key (an earlier device keeps a shared key) and its id text.
bool CDataCache::FileDevice(_DEVICE_INFO* device) {
  const CString key = MakeDeviceAddressKey(*device);
  bool filedByAddress = false;
  try {
    filedByAddress = deviceIpPortMap.emplace(key, device).second;
    deviceMap.emplace(device->idText, device);
    return true;
  } catch (const std::bad_alloc&) {
    if (filedByAddress) deviceIpPortMap.erase(key);
    Json::Value entry;
    entry["ac"] = "addDevice";
    entry["devname"] = WstringToUtf8(std::wstring(device->name.View()));
    entry["msg"] = "add device err";
    entry["func"] = "CDataCache::addDevice";
    WRITE_LOG(entry, 2);
    return false;
  }
}

bool CDataCache::getDeviceById(CString idText, _DEVICE_INFO*& device) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return false;
  device = cached->second;
  return true;
}

bool CDataCache::getDeviceCopy(const CString& idText, _DEVICE_INFO& device) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return false;
  device = *cached->second;
  return true;
}

void CDataCache::changeDevice(_DEVICE_INFO* device, const std::function<void(_DEVICE_INFO&)>& change) {
  if (device == nullptr) return;
  CLockPtrGuard guard(m_pLock);
  change(*device);
}

void CDataCache::setDeviceSession(const CString& idText, _DEVICE_HANDLE* session) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached != deviceMap.end()) cached->second->session = session;
}

void CDataCache::dropDeviceSession(const CString& idText, const _DEVICE_HANDLE* session) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached != deviceMap.end() && cached->second->session == session) cached->second->session = nullptr;
}

void CDataCache::setDeviceSessions(const std::vector<std::pair<const _DEVICE_INFO*, _DEVICE_HANDLE*>>& links) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& [device, session] : links) const_cast<_DEVICE_INFO*>(device)->session = session;
}

bool CDataCache::getDeviceByIpPort(CString addressKey, _DEVICE_INFO*& device) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceIpPortMap.find(addressKey);
  if (cached == deviceIpPortMap.end()) return false;
  device = cached->second;
  return true;
}

int CDataCache::getDeviceCount() {
  CLockPtrGuard guard(m_pLock);
  return static_cast<int>(deviceMap.size());
}

int CDataCache::compareDeviceName(const CString& idText, const CString& name) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return -1;
  return cached->second->name == name ? 0 : 1;
}

bool CDataCache::getDeviceMap(DeviceMap& devices) {
  CLockPtrGuard guard(m_pLock);
  devices = deviceMap;
  return true;
}

bool CDataCache::getOnlineDevices(DeviceMap& devices) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : deviceMap) {
    if (entry.second->status != 0) devices.emplace(entry.first, entry.second);
  }
  return true;
}

bool CDataCache::getDevicesByOrgan(int64_t organId, DeviceList& devices) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : deviceMap) {
    if (entry.second->organ_id == organId) devices.push_back(entry.second);
  }
  return true;
}

bool CDataCache::getCamerasByOrgan(int64_t organId, DeviceList& devices) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : deviceMap) {
    if (entry.second->organ_id == organId && IsCameraDeviceType(entry.second->device_type)) {
      devices.push_back(entry.second);
    }
  }
  return true;
}

bool CDataCache::getCamerasByOrgans(std::unordered_map<int64_t, std::vector<_DEVICE_INFO*>>& groups) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : deviceMap) {
    if (IsCameraDeviceType(entry.second->device_type)) groups[entry.second->organ_id].push_back(entry.second);
  }
  return true;
}

_DEVICE_INFO* CDataCache::removeDevice(CString addressKey, int keep, bool* dbFailed) {
  CLockPtrGuard guard(m_pLock);
  if (dbFailed != nullptr) *dbFailed = false;
  const auto filed = deviceIpPortMap.find(addressKey);
  if (filed == deviceIpPortMap.end()) return nullptr;
  _DEVICE_INFO* device = filed->second;
  if (keep != 0) {
    deviceIpPortMap.erase(filed);
    return device;
  }
  // The rows go first, in one transaction: a refused delete leaves the device where it was.
  if (!RunTransaction([device] { return DbDeleteDevice(*device) >= 0; })) {
    if (dbFailed != nullptr) *dbFailed = true;
    return nullptr;
  }
  deviceIpPortMap.erase(filed);
  const auto owned = deviceMap.find(device->idText);
  if (owned != deviceMap.end() && owned->second == device) deviceMap.erase(owned);
  // The record stays readable for pages that still hold it: its validity word is cleared and the cache keeps
  // it until it is destroyed. Nobody else frees it.
  RetireDevice(device);
  return device;
}

// ---------------------------------------------------------------------------------------------------------
// State, organisation, tree items, counts

bool CDataCache::updateDeviceState(const CString& idText, int state, uint64_t& treeItem) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return false;
  treeItem = cached->second->treeItem;
  if (cached->second->status == state) return false;
  cached->second->status = state;
  return true;
}

bool CDataCache::setDeviceState(const CString& idText, int state) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return false;
  cached->second->status = state;
  return true;
}

bool CDataCache::setDeviceOrgan(const CString& idText, int64_t organId) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = deviceMap.find(idText);
  if (cached == deviceMap.end()) return false;
  cached->second->organ_id = organId;
  return true;
}

bool CDataCache::setDeviceTreeItem(const CString& key, uint64_t treeItem, int tree) {
  CLockPtrGuard guard(m_pLock);
  if (ValidTree(tree)) treeItemMaps[tree][key] = treeItem;
  const auto cached = deviceMap.find(key);
  if (cached == deviceMap.end()) return false;
  cached->second->treeItem = treeItem;
  return true;
}

void CDataCache::setDeviceTreeItems(const std::vector<std::pair<const _DEVICE_INFO*, uint64_t>>& items, int tree) {
  CLockPtrGuard guard(m_pLock);
  if (!ValidTree(tree)) return;
  auto& map = treeItemMaps[tree];
  map.reserve(items.size());
  for (const auto& [device, item] : items) {
    map[device->idText] = item;
    const_cast<_DEVICE_INFO*>(device)->treeItem = item;
  }
  // A cleared entry no rebuild placed again belongs to a device the tree no longer shows.
  std::erase_if(map, [](const auto& entry) { return entry.second == 0; });
}

bool CDataCache::getDeviceTreeItem(const CString& key, uint64_t& treeItem, int tree, uint64_t* treeItem2) {
  CLockPtrGuard guard(m_pLock);
  if (treeItem2 != nullptr) {
    treeItem = 0;
    *treeItem2 = 0;
    if (ValidTree(tree)) {
      const auto item = treeItemMaps[tree].find(key);
      if (item != treeItemMaps[tree].end()) treeItem = *treeItem2 = item->second;
    }
    return true;
  }
  const auto cached = deviceMap.find(key);
  if (cached == deviceMap.end()) return false;
  treeItem = cached->second->treeItem;
  return true;
}

// The entries are zeroed rather than erased (a lookup gives 0 either way): a rebuild that places the same
// devices again then reuses them instead of allocating each anew.
int CDataCache::clearDeviceTreeItems(int tree) {
  CLockPtrGuard guard(m_pLock);
  if (!ValidTree(tree)) return -1;
  for (auto& entry : treeItemMaps[tree]) entry.second = 0;
  return 0;
}

int CDataCache::countDeviceStates(_CAPTURE_COUNTS& counts) {
  CLockPtrGuard guard(m_pLock);
  counts.onlineDevices = 0;
  counts.offlineDevices = 0;
  for (const auto& entry : deviceMap) {
    if (entry.second->status != 0) {
      ++counts.onlineDevices;
    } else {
      ++counts.offlineDevices;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The device page's writes

int64_t DbInsertDevice(_DEVICE_INFO* device) {
  CDataCache* cache = g_pDataCache;
  if (device == nullptr || cache == nullptr) return -1;
  CLockPtrGuard guard(cache->m_pLock);
  const int64_t newId = cache->InsertDeviceRows(*device);
  if (newId < 1) return newId == kRowNameTaken ? kRowNameTaken : -1;
  cache->FileInsertedDevice(device, newId);
  return newId;
}

// The statements of a new device: its row and, for a user who is not the administrator, the role's rights to it
// and its organisation. The new id, kRowNameTaken when another device of the project has the address and port, or
// -1 when a statement was refused.
int64_t CDataCache::InsertDeviceRows(const _DEVICE_INFO& device) {
  const int64_t projectId = CurrentProjectId();
  const int64_t newId = ExecUnique(SqlFormat(
      "insert into sys_device(proj_id, organ_id,name, din,product_id,device_type,dt_name,sn,status,isShare,"
      "gatewayDin,ip,user,pwd,ptzport,videoport,savedir,RecvFace) "
      "values('%lld','%d','%s', '%lld', '%s', '%d', '%s', '%s', '%d','%d','%s','%s','%s',%s,%d,%d,'%s',%d)",
      projectId, static_cast<int>(device.organ_id), Esc(device.name).c_str(), MakeDeviceNumber(),
      Esc(device.product_id).c_str(), device.device_type, Esc(device.dt_name).c_str(), Esc(device.sn).c_str(),
      device.status, 1, "", Esc(device.ip).c_str(), Esc(device.user).c_str(), Secret(device.pwd).c_str(),
      device.ptzport, device.videoport, Esc(device.savedir).c_str(), device.RecvFace));
  if (newId < 1) return newId == kRowNameTaken ? kRowNameTaken : -1;
  if (Exec(SqlFormat("DELETE FROM sys_role_device where proj_id=%lld and  device_din='%lld'", projectId, newId)) < 0) {
    return -1;
  }
  if (!AppServices().IsAdministrator()) {
    const int64_t roleId = AppServices().RoleId();
    if (Exec(SqlFormat("insert into sys_role_device(proj_id,device_din,role_id) values('%lld','%lld','%lld');",
                       projectId, newId, roleId)) < 0) {
      return -1;
    }
    if (!isRoleOrgan(roleId, device.organ_id) &&
        Exec(SqlFormat("insert into sys_role_organ(proj_id,role_id,organ_id ) values('%lld','%lld','%lld')",
                       projectId, roleId, device.organ_id)) < 0) {
      return -1;
    }
  }
  return newId;
}

// Files a device whose rows were written: its id, the cache (which owns it from here on) and the role's rights.
void CDataCache::FileInsertedDevice(_DEVICE_INFO* device, int64_t newId) {
  device->id = newId;
  device->idText.Format(L"%lld", newId);
  const CString idText = device->idText;
  const int64_t organId = device->organ_id;
  addDevice(device);
  if (!AppServices().IsAdministrator()) {
    const int64_t roleId = AppServices().RoleId();
    addRoleDevice(roleId, idText);
    if (!isRoleOrgan(roleId, organId)) addRoleOrgan(roleId, organId);
  }
}

int CDataCache::dbSaveDevices(const std::vector<_DEVICE_INFO*>& added, const std::vector<DeviceEdit>& updated) {
  CLockPtrGuard guard(m_pLock);
  std::vector<int64_t> ids;
  int64_t result = kRowSaved;
  const bool stored = RunTransaction([&] {
    ids.clear();  // a run that goes again inserts afresh
    result = kRowSaved;
    for (const DeviceEdit& edit : updated) {
      result = DbUpdateDevice(*edit.first, *edit.second);
      if (result != kRowSaved) return false;
    }
    for (const _DEVICE_INFO* device : added) {
      const int64_t id = InsertDeviceRows(*device);
      if (id < 1) {
        result = id == kRowNameTaken ? kRowNameTaken : kRowRefused;
        return false;
      }
      ids.push_back(id);
    }
    return true;
  });
  if (!stored) {
    if (result == kRowChangedElsewhere) reloadDevices();
    return result == kRowSaved ? kRowRefused : static_cast<int>(result);
  }
  for (size_t i = 0; i < added.size(); ++i) FileInsertedDevice(added[i], ids[i]);
  return kRowSaved;
}

bool CDataCache::dbDeviceNameAt(const CString& address, int ptzPort, CString& name) {
  CLockPtrGuard guard(m_pLock);
  std::list<XMysqlRecord> rows;
  if (!QueryRows(SqlFormat("select name from sys_device where proj_id=%lld and ip=%s and ptzport=%d",
                           CurrentProjectId(), Quote(address).c_str(), ptzPort),
                 rows) ||
      rows.empty()) {
    return false;
  }
  const std::wstring text = rows.front().GetValue(L"name");
  name = CString(text.c_str(), static_cast<int>(text.size()));
  return true;
}

// The columns the device pages edit; the runtime state (status) and the columns nothing edits stay as stored.
int64_t DbUpdateDevice(const _DEVICE_INFO& opened, const _DEVICE_INFO& edited) {
  CDataCache* cache = g_pDataCache;
  if (cache == nullptr) return kRowRefused;
  CLockPtrGuard guard(cache->m_pLock);
  RowUpdate update("sys_device", SqlFormat("id=%lld and proj_id=%lld", static_cast<long long>(opened.id),
                                           static_cast<long long>(cache->CurrentProjectId())));
  const auto text = [&](const char* column, const CString& before, const CString& after) {
    update.Text(column, cache->Quote(before), cache->Quote(after));
  };
  update.Number("organ_id", opened.organ_id, edited.organ_id);
  text("name", opened.name, edited.name);
  text("product_id", opened.product_id, edited.product_id);
  update.Number("device_type", opened.device_type, edited.device_type);
  text("dt_name", opened.dt_name, edited.dt_name);
  text("sn", opened.sn, edited.sn);
  text("ip", opened.ip, edited.ip);
  text("user", opened.user, edited.user);
  update.Text("pwd", cache->Secret(opened.pwd), cache->Secret(edited.pwd));
  update.Number("ptzport", opened.ptzport, edited.ptzport);
  update.Number("videoport", opened.videoport, edited.videoport);
  text("savedir", opened.savedir, edited.savedir);
  update.Number("RecvFace", opened.RecvFace, edited.RecvFace);
  return cache->ExecRowUpdate(update);
}

int64_t DbDeleteDevice(const _DEVICE_INFO& device) {
  CDataCache* cache = g_pDataCache;
  if (cache == nullptr) return -1;
  CLockPtrGuard guard(cache->m_pLock);
  const int64_t projectId = cache->CurrentProjectId();
  if (cache->Exec(SqlFormat("DELETE FROM sys_role_device where proj_id=%lld and  device_din='%lld' ;", projectId,
                            device.id)) < 0) {
    return -1;
  }
  return cache->Exec(
      SqlFormat("DELETE FROM sys_device where id='%lld'  and  proj_id=%lld ;", device.id, projectId));
}

// ---------------------------------------------------------------------------------------------------------
// Attendance devices: one transaction over the current project's devices, so that a failed batch leaves the
// database and the cache as they were.

int64_t CDataCache::dbSetAttendDevices(const IdList& deviceIds) {
  CLockPtrGuard guard(m_pLock);
  int64_t lastValue = 0;
  int64_t failure = 0;
  // A refused start gives -1, a refused statement its code, a refused commit -2.
  bool started = false;
  const bool committed = RunTransaction([&] {
    started = true;
    lastValue = 0;
    failure = RunAttendStatements(deviceIds, lastValue);
    return failure == 0;
  });
  if (!committed) return failure != 0 ? failure : (started ? -2 : -1);
  ApplyAttendFlags(deviceIds);
  return lastValue;
}

namespace {

// "<prefix><id>,<id>...);" statements of up to kAttendIdsPerStatement ids each, in the list's order.
std::vector<std::string> IdStatements(const std::string& prefix, const std::vector<int64_t>& ids) {
  std::vector<std::string> statements;
  for (size_t first = 0; first < ids.size(); first += kAttendIdsPerStatement) {
    std::string sql = prefix;
    for (size_t at = first; at < ids.size() && at < first + kAttendIdsPerStatement; ++at) {
      sql += (at == first ? "" : ",") + std::to_string(ids[at]);
    }
    statements.push_back(sql + ");");
  }
  return statements;
}

}  // namespace

// Clears the flag of the project's devices this workstation knows and the list leaves out (a device another
// workstation added meanwhile keeps its mark), then sets it for the listed ones; 101 ids a statement. 0 when
// every statement was accepted (lastValue: the last marking statement's count, 0 without one), else -1 when a
// clearing statement was refused and -2 when a marking statement was.
int64_t CDataCache::RunAttendStatements(const IdList& deviceIds, int64_t& lastValue) {
  const int64_t projectId = CurrentProjectId();
  const std::set<int64_t> listed(deviceIds.begin(), deviceIds.end());
  std::vector<int64_t> unlisted;
  for (const auto& entry : deviceMap) {
    if (listed.count(entry.second->id) == 0) unlisted.push_back(entry.second->id);
  }
  std::sort(unlisted.begin(), unlisted.end());
  for (const std::string& sql :
       IdStatements(SqlFormat("update sys_device set IsAttend=0 where proj_id=%lld and id in(", projectId), unlisted)) {
    if (!Write(sql, lastValue)) return -1;
  }
  lastValue = 0;
  const std::vector<int64_t> marked(deviceIds.begin(), deviceIds.end());
  for (const std::string& sql :
       IdStatements(SqlFormat("update sys_device set IsAttend=1 where proj_id=%lld and id in(", projectId), marked)) {
    if (!Write(sql, lastValue)) return -2;
  }
  return 0;
}

void CDataCache::ApplyAttendFlags(const IdList& deviceIds) {
  const std::set<int64_t> marked(deviceIds.begin(), deviceIds.end());
  for (auto& entry : deviceMap) entry.second->IsAttend = marked.count(entry.second->id) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Sign-in rooms. The room name comes escaped by the caller; the room id must be a whole number.

std::string& CDataCache::joinDeviceIds(std::string& text, const IdList& ids, std::string separator) {
  text.clear();
  text.reserve(4096);
  for (auto id = ids.begin(); id != ids.end(); ++id) {
    if (id != ids.begin()) text += separator;
    text += SqlFormat("%lld", *id);
  }
  return text;
}

// The room row and its cameras go in one transaction: a refused camera update leaves no room behind and no camera
// moved. 0 when nothing was stored.
int64_t CDataCache::dbAddRoom(const std::string& escapedName, const IdList& deviceIds) {
  CLockPtrGuard guard(m_pLock);
  int64_t roomId = 0;
  const bool stored = RunTransaction([&] {
    roomId = ExecUnique(SqlFormat("insert into signin_room (RoomName) values('%s');", escapedName.c_str()));
    return roomId > 0 && RunRoomDevices(roomId, deviceIds);
  });
  loadDeviceRooms();
  if (roomId == kRowNameTaken) return kRowNameTaken;
  return stored ? roomId : 0;
}

int64_t CDataCache::dbUpdateRoom(const std::string& roomIdText, const std::string& escapedName,
                                 const IdList& deviceIds) {
  CLockPtrGuard guard(m_pLock);
  int64_t result = -1;
  const bool committed = RunTransaction([&] { return (result = RunRoomUpdate(roomIdText, escapedName, deviceIds)) > 0; });
  if (!committed && result > 0) result = -1;  // the commit was refused
  loadDeviceRooms();
  return result;
}

// 1 when the room was renamed and its devices assigned; 0 when no room has that id (deleted meanwhile),
// kRowNameTaken when another room has the name, -1 when a statement was refused or the id is no whole number.
int64_t CDataCache::RunRoomUpdate(const std::string& roomIdText, const std::string& escapedName,
                                  const IdList& deviceIds) {
  int64_t roomId = 0;
  if (!ParseWholeInt64(roomIdText, roomId)) return -1;
  // The connection counts matched rows, so renaming a room to its own name still finds it.
  const int64_t matched =
      ExecUnique(SqlFormat("update  signin_room set RoomName='%s' where RoomID='%lld';", escapedName.c_str(), roomId));
  if (matched < 0) return matched;
  if (matched == 0) return 0;
  int64_t value = 0;
  if (!Write(SqlFormat("update sys_device set Roomid=0 where Roomid=%lld;", roomId), value)) return -1;
  return RunRoomDevices(roomId, deviceIds) ? 1 : -1;
}

bool CDataCache::RunRoomDevices(int64_t roomId, const IdList& deviceIds) {
  if (deviceIds.empty()) return true;
  std::string ids;
  int64_t value = 0;
  return Write(
      SqlFormat("update sys_device set Roomid=%lld where id in (%s);", roomId, joinDeviceIds(ids, deviceIds, ",").c_str()),
      value);
}

// ---------------------------------------------------------------------------------------------------------
// Recording plans

bool CDataCache::getRecordProjectMap(RecordProjectMap& plans) {
  CLockPtrGuard guard(m_pLock);
  plans = recordProjectMap;
  return true;
}

bool CDataCache::getRecordProject(_RECORD_PROJECT& plan, int64_t planId) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = recordProjectMap.find(planId);
  if (cached == recordProjectMap.end()) {
    plan.proj_id = -1;
    return false;
  }
  plan = *cached->second;
  return true;
}

bool CDataCache::saveRecordProject(const _RECORD_PROJECT& plan, int operation) {
  CLockPtrGuard guard(m_pLock);
  if (operation != RECORD_PROJECT_DELETE && operation != RECORD_PROJECT_INSERT && operation != RECORD_PROJECT_UPDATE) {
    return true;
  }
  // One transaction: a refused statement leaves plans and assignments as they were.
  if (!RunTransaction([&] { return RunRecordProjectStatements(plan, operation); })) return false;
  loadDeviceRecordProjects();
  planChanged = 1;
  return true;
}

// "update sys_device set RecProjId=<plan> where id in(-1,<device>...);" for the plan's devices in key order.
std::string CDataCache::PlanDeviceAssignment(int64_t planId, const _RECORD_PROJECT& plan) const {
  std::string sql = SqlFormat("update sys_device set RecProjId=%lld where id in(-1", planId);
  for (const auto& device : plan.devices) sql += SqlFormat(",%lld", device.first);
  sql += ");";
  return sql;
}

bool CDataCache::RunRecordProjectStatements(const _RECORD_PROJECT& plan, int operation) {
  int64_t value = 0;
  const auto run = [this, &value](const std::string& sql) { return Write(sql, value); };
  const std::string planFields = SqlFormat(
      "%lld,%d,%d,%d,%d,%d,'%s','%s','%s','%s','%s'", CurrentProjectId(), plan.ProjType, plan.FileLen,
      plan.StreamType, plan.AudioOn, plan.IsEnabled, Esc(plan.ProjName).c_str(), Esc(plan.ProjTime).c_str(),
      Esc(plan.Dir1).c_str(), Esc(plan.Dir2).c_str(), Esc(plan.Dir3).c_str());

  switch (operation) {
    case RECORD_PROJECT_DELETE:
      return run(SqlFormat("delete  from sys_record_project where ProjID=%lld", plan.ProjID)) &&
             run(SqlFormat("update sys_device set RecProjId=0 where RecProjId=%lld", plan.ProjID));
    case RECORD_PROJECT_INSERT:
      if (!run("insert into  sys_record_project(proj_id,ProjType,FileLen,StreamType,AudioOn,IsEnabled,ProjName,"
               "ProjTime,Dir1,Dir2,Dir3) values(" + planFields + ");")) {
        return false;
      }
      return run(PlanDeviceAssignment(value, plan));
    case RECORD_PROJECT_UPDATE:
      return run(SqlFormat(
                 "update sys_record_project set  proj_id=%lld,ProjType=%d,FileLen=%d,StreamType=%d,AudioOn=%d,"
                 "IsEnabled=%d,ProjName='%s',ProjTime='%s',Dir1='%s',Dir2='%s',Dir3='%s' where ProjID=%lld ",
                 CurrentProjectId(), plan.ProjType, plan.FileLen, plan.StreamType, plan.AudioOn, plan.IsEnabled,
                 Esc(plan.ProjName).c_str(), Esc(plan.ProjTime).c_str(), Esc(plan.Dir1).c_str(),
                 Esc(plan.Dir2).c_str(), Esc(plan.Dir3).c_str(), plan.ProjID)) &&
             run(SqlFormat("update sys_device set RecProjId=0 where RecProjId=%lld", plan.ProjID)) &&
             run(PlanDeviceAssignment(plan.ProjID, plan));
    default:
      return true;
  }
}

int CDataCache::getChangedRecordAssignments(_RECORD_PLAN_SET& snapshot) {
  CLockPtrGuard guard(m_pLock);
  if (planChanged == 0) return 0;
  planChanged = 0;
  snapshot.devicePlans.clear();
  snapshot.plans.clear();
  snapshot.planDevices.clear();
  for (const auto& entry : deviceMap) {
    const _DEVICE_INFO& device = *entry.second;
    if (device.RecProjId == 0) continue;
    snapshot.devicePlans[device.id] = device.RecProjId;
    snapshot.planDevices[device.RecProjId].push_back(device.id);
  }
  for (const auto& entry : recordProjectMap) snapshot.plans.emplace(entry.first, *entry.second);
  return 1;
}
