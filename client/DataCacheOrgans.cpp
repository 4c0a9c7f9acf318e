// CDataCache: organisations, program users and login, roles, the rights of roles, camera groups, and their
// database writes. The db operations here never change the cache (except dbAssignOrganDevices): the pages
// apply the same change through the matching in-memory operation.
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/LockPtr.h"
#include "core/PasswordDigest.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/SqlText.h"
#include "mysql/XMysql.h"
#include "platform/win/debug.h"

namespace {

std::string Narrow(const CString& text) { return WstringToUtf8(std::wstring(text.View())); }

// A digest of the current work factor that no password is checked against for real: a name nobody holds is
// checked against it, so that a refusal takes as long whether the name exists or not. Made again when the factor
// changes (tests lower it).
std::string DecoyDigest() {
  // The lock covers the check and the making together, so threads that find the factor changed at
  // the same moment make the digest once; the others wait and get a copy of it.
  static std::mutex lock;
  static int factor = 0;
  static std::string decoy;
  std::lock_guard<std::mutex> guard(lock);
  // A digest that could not be made is left empty, and the empty test makes the next call try
  // again although the factor has not changed since.
  if (factor != PasswordWorkFactor() || decoy.empty()) {
    factor = PasswordWorkFactor();
    if (!MakePasswordDigest(CString(L"no user holds this name"), decoy)) decoy.clear();
  }
  return decoy;
}

// Files a record under its id, or copies it into the cached record of that id and frees it.
template <typename Record, typename Map, typename Copy>
void AddOrMerge(Map& map, Record* record, Copy copy) {
  // The map owns its records, so a caller gives its record up here and must not use the pointer
  // afterwards unless it was the one filed. Merging into the cached record, rather than swapping
  // pointers, keeps valid what getOrgan or getUser handed out before.
  const auto cached = map.find(record->id);
  if (cached == map.end()) {
    // This pointer test matters: a record added a second time is its own cached record, and
    // without the test it would be freed while the map still points to it.
    map.emplace(record->id, record);
  } else if (cached->second != record) {
    copy(*cached->second, *record);
    delete record;
  }
}

template <typename Map>
bool EraseRecord(Map& map, int64_t id) {
  // Frees the record as well as the entry, so pointers to it from the get operations dangle from
  // here on.
  const auto cached = map.find(id);
  if (cached == map.end()) return false;
  delete cached->second;
  map.erase(cached);
  return true;
}

template <typename Map, typename Record>
bool FindRecord(Map& map, int64_t id, Record*& record) {
  // On a miss the caller's pointer keeps its old value; only the result tells whether it was set.
  const auto cached = map.find(id);
  if (cached == map.end()) return false;
  record = cached->second;
  return true;
}

CString TextOrEmpty(const wchar_t* text) { return text == nullptr ? CString() : CString(text); }

bool DeviceIdFromText(const CString& text, int64_t& id) { return ParseWholeInt64(WstringToUtf8(std::wstring(text.View())), id); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Organisations

bool CDataCache::addOrgan(_ORGAN_INFO* organ) {
  // The guard locks m_pLock until the operation returns. Operations here call each other while
  // holding it, as applyOrganDelete does with delOrgan, so the lock has to let its holder take it
  // again.
  CLockPtrGuard guard(m_pLock);
  AddOrMerge(organMap, organ, [](_ORGAN_INFO& to, const _ORGAN_INFO& from) { to = from; });
  return true;
}

bool CDataCache::delOrgan(int64_t id) {
  CLockPtrGuard guard(m_pLock);
  return EraseRecord(organMap, id);
}

// Takes over only the name and the remark, the same two fields that dbUpdateOrgan writes; the
// cached parent_id stays, so an organisation cannot be moved in the tree this way. An id that is
// not cached gives false and adds nothing.
bool CDataCache::updateOrgan(const _ORGAN_INFO& organ) {
  CLockPtrGuard guard(m_pLock);
  _ORGAN_INFO* cached = nullptr;
  if (!FindRecord(organMap, organ.id, cached)) return false;
  cached->name = organ.name;
  cached->remark = organ.remark;
  return true;
}

// Hands out the cached record itself, not a copy. The lock is released on return, so the pointer
// is good only until delOrgan or applyOrganDelete removes that id.
bool CDataCache::getOrgan(int64_t id, _ORGAN_INFO*& organ) {
  CLockPtrGuard guard(m_pLock);
  return FindRecord(organMap, id, organ);
}

bool CDataCache::getOrganMap(OrganMap& organs) {
  CLockPtrGuard guard(m_pLock);
  // Replaces what the caller's map held. The map is copied but the records are shared: a later
  // addOrgan does not show in the copy, while a later updateOrgan shows through its pointers.
  organs = organMap;
  return true;
}

// Appends to the caller's list without clearing it, and looks one level down only: with 1 the
// parent of 2 and 2 the parent of 3, asking for 1 adds 2 and not 3. A whole subtree needs a call
// for each level.
bool CDataCache::getChildOrgans(int64_t parentId, OrganList& organs) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : organMap) {
    if (entry.second->parent_id == parentId) organs.push_back(entry.second);
  }
  return true;
}

// The format puts the quotes around the texts, so name and remark must go through Esc; the other
// values are numbers and are formatted directly.
int64_t CDataCache::dbAddOrgan(int64_t projId, const CString& name, int64_t parentId, int virtualRoot,
                               const CString& remark) {
  CLockPtrGuard guard(m_pLock);
  return ExecUnique(SqlFormat(
      "insert into sys_organ(proj_id,name,parent_id,virtualRoot,remark) values('%lld','%s','%lld','%d','%s')",
      projId, Esc(name).c_str(), parentId, virtualRoot, Esc(remark).c_str()));
}

// The row is found by the opened record's id, and each column gets the value as opened beside the
// value as edited. Both records should therefore describe the same organisation.
int64_t CDataCache::dbUpdateOrgan(const _ORGAN_INFO& opened, const _ORGAN_INFO& edited) {
  CLockPtrGuard guard(m_pLock);
  RowUpdate update("sys_organ", SqlFormat("id=%lld", static_cast<long long>(opened.id)));
  update.Text("name", Quote(opened.name), Quote(edited.name));
  update.Text("remark", Quote(opened.remark), Quote(edited.remark));
  return ExecRowUpdate(update);
}

// Removes the rights that name the organisation before the organisation itself. The devices in it
// are not touched; dbDelOrganMovingDevices is the operation that gives them a new place. A refused
// delete of the organisation gives -2, not the -1 used by most operations around it.
int64_t CDataCache::dbDelOrgan(int64_t projId, int64_t organId) {
  CLockPtrGuard guard(m_pLock);
  Exec(SqlFormat("DELETE FROM sys_role_organ where proj_id='%lld' and organ_id=%lld", projId, organId));
  if (Exec(SqlFormat("delete  from sys_organ where id=%lld ", organId)) < 0) return -2;
  return organId;
}

int64_t CDataCache::dbDelOrganMovingDevices(int64_t projId, int64_t organId, int64_t targetOrganId) {
  CLockPtrGuard guard(m_pLock);
  // Starts below zero and is set only by the last statement, after the devices have moved and the
  // rights are gone.
  int64_t deleted = -1;
  const bool ok = RunTransaction([&]() {
    if (Exec(SqlFormat("update sys_device set organ_id=%lld where organ_id=%lld and proj_id=%lld", targetOrganId,
                       organId, projId)) < 0 ||
        Exec(SqlFormat("delete from sys_role_organ where proj_id=%lld and organ_id=%lld", projId, organId)) < 0) {
      return false;
    }
    deleted = Exec(SqlFormat("delete from sys_organ where id=%lld and proj_id=%lld", organId, projId));
    // Zero rows counts as failure too. If organisation 5 belongs to another project, the delete
    // finds nothing, the transaction fails, and the caller gets -1 instead of 5.
    return deleted > 0;
  });
  return ok ? organId : -1;
}

namespace {

// "update ... where ... id in (...)" of the device id texts; false when one is not a whole number.
bool DeviceMoveStatement(int64_t projId, int64_t organId, const CDataCache::DeviceIdTextList& devices,
                         std::string& sql) {
  // The ids are written back from the parsed numbers, not from the caller's text, so the statement
  // holds digits and commas only. The texts "12" and "15" become "12,15" and end up as "id in
  // (12,15)".
  std::string ids;
  for (const CString& text : devices) {
    int64_t deviceId = 0;
    if (!DeviceIdFromText(text, deviceId)) return false;
    ids += (ids.empty() ? "" : ",") + std::to_string(deviceId);
  }
  // An empty list is valid and gives an empty statement, because MySQL does not accept "in ()".
  // The caller has to skip it.
  sql = ids.empty() ? std::string()
                    : SqlFormat("update sys_device set organ_id=%lld where proj_id=%lld and id in (", organId, projId) +
                          ids + ")";
  return true;
}

}  // namespace

int64_t CDataCache::dbAllocateOrganDevices(int64_t projId, int64_t organId, const DeviceIdTextList& added,
                                           int64_t releaseOrganId, const DeviceIdTextList& released) {
  CLockPtrGuard guard(m_pLock);
  // Both statements are built before the transaction starts, so a bad id in either list returns -1
  // before anything is sent to the server. The added devices go to organId, the released ones to
  // releaseOrganId.
  std::string addSql;
  std::string releaseSql;
  if (!DeviceMoveStatement(projId, organId, added, addSql) ||
      !DeviceMoveStatement(projId, releaseOrganId, released, releaseSql)) {
    return -1;
  }
  int64_t moved = 0;
  const bool ok = RunTransaction([&]() {
    moved = 0;  // a run that goes again counts afresh
    // The releases run second, so a device named in both lists ends up in releaseOrganId. With
    // counts of 3 and 2 from Exec the result is 5; two empty lists give 0, which is a success.
    for (const std::string* sql : {&addSql, &releaseSql}) {
      if (sql->empty()) continue;
      const int64_t count = Exec(*sql);
      if (count < 0) return false;
      moved += count;
    }
    return true;
  });
  return ok ? moved : -1;
}

// The in-memory side of dbDelOrganMovingDevices, with no database write of its own. It holds the
// lock throughout, so no other thread holding the lock sees a device still in an organisation that
// is already gone.
void CDataCache::applyOrganDelete(int64_t organId, int64_t targetOrganId) {
  CLockPtrGuard guard(m_pLock);
  for (auto& entry : deviceMap) {
    if (entry.second->organ_id == organId) entry.second->organ_id = targetOrganId;
  }
  // Takes the id out of each role's list, however often it stands there; otherwise isRoleOrgan
  // would go on answering true for it.
  for (auto& entry : roleOrganMap) entry.second.remove(organId);
  delOrgan(organId);
}

// Device ids arrive as text; only a whole number names a device (the server would read "1' or ..." as 1).
int64_t CDataCache::dbSetDeviceOrgan(int64_t organId, const CString& deviceIdText, int64_t projId) {
  CLockPtrGuard guard(m_pLock);
  int64_t deviceId = 0;
  if (!DeviceIdFromText(deviceIdText, deviceId)) return -1;
  // A projId of -1 stands for no project: the device is then found by its id alone. With any other
  // value the row must also belong to that project, and a device of another project is left as it
  // is.
  if (projId == -1) {
    return Exec(SqlFormat("update sys_device set organ_id = '%lld' where id = '%lld' ", organId, deviceId));
  }
  return Exec(SqlFormat("update sys_device set organ_id = '%lld' where id = '%lld' and proj_id='%lld' ", organId,
                        deviceId, projId));
}

// Finds the device by id in whatever project it is, as dbSetDeviceOrgan does for a projId of -1.
int64_t CDataCache::dbMoveDevice(const CString& deviceIdText, int64_t organId) {
  CLockPtrGuard guard(m_pLock);
  int64_t deviceId = 0;
  if (!DeviceIdFromText(deviceIdText, deviceId)) return -1;
  return Exec(SqlFormat("update sys_device set organ_id = '%lld' where id = '%lld' ", organId, deviceId));
}

int CDataCache::dbAssignOrganDevices(int64_t organA, const DeviceIdTextList& devicesA, int64_t organB,
                                     const DeviceIdTextList& devicesB) {
  CLockPtrGuard guard(m_pLock);
  // Here each device is moved in the cache and in the database together. List B is worked through
  // after list A, so a device named in both finally belongs to organB.
  for (const CString& id : devicesA) {
    setDeviceOrgan(id, organA);
    dbSetDeviceOrgan(organA, id, CurrentProjectId());
  }
  for (const CString& id : devicesB) {
    setDeviceOrgan(id, organB);
    dbSetDeviceOrgan(organB, id, CurrentProjectId());
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Program users and login

bool CDataCache::addUser(_USER_INFO* user) {
  CLockPtrGuard guard(m_pLock);
  AddOrMerge(userMap, user, [](_USER_INFO& to, const _USER_INFO& from) { to = from; });
  return true;
}

// Changes the cached record in place, so pointers from getUser stay valid and show the new values.
// The pwd field holds a stored digest, which checkUserPassword reads from here; a plain password
// must not be put in it.
bool CDataCache::updateUser(const _USER_INFO& user) {
  CLockPtrGuard guard(m_pLock);
  _USER_INFO* cached = nullptr;
  if (!FindRecord(userMap, user.id, cached)) return false;
  cached->name = user.name;
  cached->pwd = user.pwd;
  cached->mobile = user.mobile;
  cached->qq = user.qq;
  cached->weixin = user.weixin;
  cached->role_id = user.role_id;
  cached->deleted_flag = user.deleted_flag;
  cached->registered_user = user.registered_user;
  cached->remark = user.remark;
  return true;
}

bool CDataCache::getUser(int64_t id, _USER_INFO*& user) {
  CLockPtrGuard guard(m_pLock);
  return FindRecord(userMap, id, user);
}

// The copy shares its records with the cache, so delUser leaves a dangling pointer in maps handed
// out earlier.
bool CDataCache::getUserMap(UserMap& users) {
  CLockPtrGuard guard(m_pLock);
  users = userMap;
  return true;
}

bool CDataCache::delUser(int64_t id) {
  CLockPtrGuard guard(m_pLock);
  return EraseRecord(userMap, id);
}

// The first user, in id order, with the name whose stored digest the password matches; a user marked deleted
// never matches. The digests are computed outside the cache's lock (each costs the work factor).
int64_t CDataCache::checkUserPassword(CString name, CString password) {
  // Holds copies of the id and the digest, not record pointers: once the lock is released, another
  // thread may change or delete the users.
  std::vector<std::pair<int64_t, std::string>> candidates;
  {
    CLockPtrGuard guard(m_pLock);
    for (const auto& entry : userMap) {
      const _USER_INFO& user = *entry.second;
      if (user.deleted_flag == 0 && user.name == name) candidates.emplace_back(user.id, Narrow(user.pwd));
    }
  }
  if (candidates.empty()) {
    // The result is dropped on purpose; the call is made for the time it takes.
    CheckPasswordDigest(password, DecoyDigest());
    return -1;
  }
  // Names need not be unique in the cache. If users 4 and 9 share a name and the password fits
  // only 9, the check of 4 fails first and the result is 9.
  for (const auto& [id, stored] : candidates) {
    if (MatchStoredPassword(id, stored, password)) return id;
  }
  return -1;
}

// The same check for a user already known by id. The digest is copied under the lock and compared
// after it is released, so other threads are not held up by the slow check. An id that is not
// cached gives false at once.
bool CDataCache::checkUserIdPassword(int64_t userId, const CString& password) {
  std::string stored;
  {
    CLockPtrGuard guard(m_pLock);
    const auto cached = userMap.find(userId);
    if (cached == userMap.end()) return false;
    stored = Narrow(cached->second->pwd);
  }
  return MatchStoredPassword(userId, stored, password);
}

// A match against a digest of an older form or strength stores the password again in the current form, only
// where the row still holds the digest that was checked. A failure of that write is logged; the match stands.
bool CDataCache::MatchStoredPassword(int64_t userId, const std::string& stored, const CString& password) {
  // Three outcomes: no match, a match with nothing more to do, and a match whose digest is due for
  // renewal. Only the last goes on past the two returns below.
  const PasswordMatch match = CheckPasswordDigest(password, stored);
  if (match == PasswordMatch::kNo) return false;
  if (match == PasswordMatch::kYes) return true;
  std::string fresh;
  // Stays -1 when no new digest can be made, so that case is logged like a refused write.
  int64_t written = -1;
  if (MakePasswordDigest(password, fresh)) {
    CLockPtrGuard guard(m_pLock);
    const CString freshText(fresh.c_str());
    // The old digest in the condition guards a password changed meanwhile: if the row now holds
    // another digest, no row fits, written is 0 and the newer password stays. The quotes are
    // missing from the format because Secret brings its own, unlike Esc.
    written = Exec(SqlFormat("update sys_user set pwd=%s where id=%lld and pwd=%s", Secret(freshText).c_str(), userId,
                             Secret(CString(stored.c_str())).c_str()));
    const auto cached = userMap.find(userId);
    // The cache follows only after the row was really changed, and only if it still holds the
    // checked digest. The user is looked up again because the lock was not held during the check,
    // and the record may be gone.
    if (written == 1 && cached != userMap.end() && Narrow(cached->second->pwd) == stored) {
      cached->second->pwd = freshText;
    }
  }
  if (written != 1) {
    Json::Value entry;
    entry["ac"] = "login";
    entry["msg"] = "password digest not renewed";
    entry["user"] = static_cast<Json::Int64>(userId);
    entry["func"] = "CDataCache::MatchStoredPassword";
    WRITE_LOG(entry, 1);
  }
  return true;
}

// Gives -1 for a user that is not cached; checkUserLogin passes that on to getRole as it is.
int64_t CDataCache::getUserRoleId(int64_t userId) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = userMap.find(userId);
  return cached == userMap.end() ? -1 : cached->second->role_id;
}

// A user whose role no longer exists is refused: the out role's id is -1 and so is the result.
int64_t CDataCache::checkUserLogin(CString name, CString password, _ROLE_INFO& role) {
  // Runs before the lock is taken here. Moved below the guard, the slow digest work would block
  // every other user of the cache, since checkUserPassword's own release would not free the outer
  // hold.
  const int64_t userId = checkUserPassword(name, password);
  // A failed check returns before role is written, so role means something only when the result is
  // positive.
  if (userId <= 0) return userId;
  CLockPtrGuard guard(m_pLock);
  // The user may have been removed since the password was checked; the role id is then -1 and the
  // login is refused like one whose role is gone.
  if (!getRole(getUserRoleId(userId), role)) {
    role.id = -1;
    return -1;
  }
  return userId;
}

int64_t CDataCache::dbAddUser(int64_t projId, const wchar_t* name, const wchar_t* passwordDigest,
                              const wchar_t* mobile, const wchar_t* qq, const wchar_t* weixin, int64_t roleId,
                              const wchar_t* remark, int64_t registeredUser) {
  // The caller makes the digest: passwordDigest goes into pwd as given, and a plain password here
  // would be stored readable and not as a digest. A null digest is stored as an empty text.
  CLockPtrGuard guard(m_pLock);
  return ExecUnique(SqlFormat(
      "insert into sys_user(proj_id,name,pwd,mobile,qq,weixin,role_id,remark,registered_user) "
      "values('%lld','%s',%s,'%s','%s','%s','%lld','%s','%lld')",
      projId, Esc(name).c_str(), Secret(TextOrEmpty(passwordDigest)).c_str(), Esc(mobile).c_str(),
      Esc(qq).c_str(), Esc(weixin).c_str(), roleId, Esc(remark).c_str(), registeredUser));
}

// Every column the user editor shows takes part; remark and registered_user are not edited and stay as stored.
int64_t CDataCache::dbUpdateUser(const _USER_INFO& opened, const _USER_INFO& edited) {
  // The password digest goes through Secret on both sides and the other texts through Quote, so a
  // change here has to treat the opened and the edited value alike.
  CLockPtrGuard guard(m_pLock);
  RowUpdate update("sys_user", SqlFormat("id=%lld", static_cast<long long>(opened.id)));
  update.Text("name", Quote(opened.name), Quote(edited.name));
  update.Text("pwd", Secret(opened.pwd), Secret(edited.pwd));
  update.Text("mobile", Quote(opened.mobile), Quote(edited.mobile));
  update.Text("qq", Quote(opened.qq), Quote(edited.qq));
  update.Text("weixin", Quote(opened.weixin), Quote(edited.weixin));
  update.Number("deleted_flag", opened.deleted_flag, edited.deleted_flag);
  update.Number("role_id", opened.role_id, edited.role_id);
  return ExecRowUpdate(update);
}

// Removes the row itself. Setting deleted_flag through dbUpdateUser is the milder way: the row
// stays, and checkUserPassword passes the user over.
int64_t CDataCache::dbDelUser(int64_t id) {
  CLockPtrGuard guard(m_pLock);
  return Exec(SqlFormat("delete  from sys_user where id=%lld", id));
}

// ---------------------------------------------------------------------------------------------------------
// Roles

bool CDataCache::addRole(_ROLE_INFO* role) {
  CLockPtrGuard guard(m_pLock);
  AddOrMerge(roleMap, role, [](_ROLE_INFO& to, const _ROLE_INFO& from) {
    // The whole record is assigned, so the cached magic is saved first and put back; the value in
    // the added record is discarded whenever the role was already cached.
    const uint64_t magic = to.magic;
    to = from;
    to.magic = magic;
  });
  return true;
}

// Copies the record out, unlike getOrgan and getUser, so the caller's role stays usable after
// delRole but does not follow later changes.
bool CDataCache::getRole(int64_t id, _ROLE_INFO& role) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = roleMap.find(id);
  if (cached == roleMap.end()) return false;
  role = *cached->second;
  return true;
}

bool CDataCache::updateRole(const _ROLE_INFO& role) {
  CLockPtrGuard guard(m_pLock);
  _ROLE_INFO* cached = nullptr;
  if (!FindRecord(roleMap, role.id, cached)) return false;
  // The editors build records with roleRight 0: the cached value stays.
  cached->name = role.name;
  cached->remark = role.remark;
  cached->rolejson = role.rolejson;
  return true;
}

// Adds to the caller's map and never overwrites: an id the map already has keeps its old pointer.
// Pass an empty map to get the cached roles exactly.
bool CDataCache::getRoleMap(RoleMap& roles) {
  CLockPtrGuard guard(m_pLock);
  for (const auto& entry : roleMap) roles.emplace(entry.first, entry.second);
  return true;
}

bool CDataCache::getRoleName(int64_t id, CString& name) {
  CLockPtrGuard guard(m_pLock);
  const auto cached = roleMap.find(id);
  if (cached == roleMap.end()) return false;
  name = cached->second->name;
  return true;
}

// Goes by the cached users, and one marked deleted still counts: its record keeps the role_id, and
// the role would be missing if the user were restored.
bool CDataCache::isRoleInUse(int64_t roleId) {
  CLockPtrGuard guard(m_pLock);
  return std::any_of(userMap.begin(), userMap.end(),
                     [roleId](const auto& entry) { return entry.second->role_id == roleId; });
}

// Frees the role record only. The lists in roleDeviceMap and roleOrganMap are kept under the same
// id and need clearRoleDevices and clearRoleOrgans.
bool CDataCache::delRole(int64_t id) {
  CLockPtrGuard guard(m_pLock);
  return EraseRecord(roleMap, id);
}

// The level is set here and has no part in dbUpdateRole, so a later edit leaves it as inserted.
int64_t CDataCache::dbAddRole(int64_t projId, const wchar_t* name, const wchar_t* rolejson, int64_t level,
                              const wchar_t* remark) {
  CLockPtrGuard guard(m_pLock);
  return ExecUnique(SqlFormat(
      "insert into sys_role(proj_id,name,rolejson,level,registered_role,  remark) "
      "values('%lld','%s', '%s',  '%lld','0', '%s')",
      projId, Esc(name).c_str(), Esc(rolejson).c_str(), level, Esc(remark).c_str()));
}

int64_t CDataCache::dbUpdateRole(const _ROLE_INFO& opened, const _ROLE_INFO& edited) {
  CLockPtrGuard guard(m_pLock);
  RowUpdate update("sys_role", SqlFormat("id=%lld", static_cast<long long>(opened.id)));
  update.Text("name", Quote(opened.name), Quote(edited.name));
  update.Text("rolejson", Quote(opened.rolejson), Quote(edited.rolejson));
  update.Text("remark", Quote(opened.remark), Quote(edited.remark));
  return ExecRowUpdate(update);
}

// Removes the role and every right that names it, so that no stale right survives a role of the same id, in
// one transaction: the sys_role delete's count, or -1 (nothing removed) when a statement was refused.
int64_t CDataCache::dbDelRole(int64_t id) {
  CLockPtrGuard guard(m_pLock);
  int64_t deleted = -1;
  const bool ok = RunTransaction([&]() {
    deleted = Exec(SqlFormat("delete  from sys_role where id=%lld ", id));
    // A count of 0 passes, so rights left over from a role whose row is already gone are still
    // removed. The chain stops at the first refused statement, and the rows removed from the three
    // rights tables do not show in the result.
    return deleted >= 0 && Exec(SqlFormat("delete  from sys_role_device where role_id=%lld ", id)) >= 0 &&
           Exec(SqlFormat("delete  from sys_role_organ where role_id=%lld ", id)) >= 0 &&
           Exec(SqlFormat("delete  from sys_role_right where role_id=%lld ", id)) >= 0;
  });
  return ok ? deleted : -1;
}

// ---------------------------------------------------------------------------------------------------------
// Rights of roles over devices and organisations

bool CDataCache::addRoleDevice(int64_t roleId, const CString& deviceIdText) {
  // Makes the role's list on first use and does not look for duplicates; a device added twice
  // stands in it twice. setRoleDevices replaces the list instead.
  CLockPtrGuard guard(m_pLock);
  roleDeviceMap[roleId].push_back(deviceIdText);
  return true;
}

bool CDataCache::setRoleDevices(int64_t roleId, const DeviceIdTextList& devices) {
  CLockPtrGuard guard(m_pLock);
  roleDeviceMap[roleId] = devices;
  return true;
}

// Empties the list but keeps the entry, so getRoleDevices then succeeds with an empty list, while
// a role that never had one gives false.
bool CDataCache::clearRoleDevices(int64_t roleId) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleDeviceMap.find(roleId);
  if (list == roleDeviceMap.end()) return false;
  list->second.clear();
  return true;
}

bool CDataCache::getRoleDevices(int64_t roleId, DeviceIdTextList& devices) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleDeviceMap.find(roleId);
  if (list == roleDeviceMap.end()) return false;
  devices = list->second;
  return true;
}

// Compares the texts, not the numbers: "12" and "012" count as different devices here, though both
// parse to 12 in the database operations.
bool CDataCache::isRoleDevice(int64_t roleId, const CString& deviceIdText) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleDeviceMap.find(roleId);
  if (list == roleDeviceMap.end()) return false;
  return std::find(list->second.begin(), list->second.end(), deviceIdText) != list->second.end();
}

// Takes the id without asking whether such an organisation is cached; getRoleOrganRecords passes
// over those that are not.
bool CDataCache::addRoleOrgan(int64_t roleId, int64_t organId) {
  CLockPtrGuard guard(m_pLock);
  roleOrganMap[roleId].push_back(organId);
  return true;
}

bool CDataCache::setRoleOrgans(int64_t roleId, const IdList& organs) {
  CLockPtrGuard guard(m_pLock);
  roleOrganMap[roleId] = organs;
  return true;
}

bool CDataCache::clearRoleOrgans(int64_t roleId) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleOrganMap.find(roleId);
  if (list == roleOrganMap.end()) return false;
  list->second.clear();
  return true;
}

// On false the caller's list is left as it was, so it must not be read as the role's rights
// without checking the result.
bool CDataCache::getRoleOrgans(int64_t roleId, IdList& organs) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleOrganMap.find(roleId);
  if (list == roleOrganMap.end()) return false;
  organs = list->second;
  return true;
}

bool CDataCache::isRoleOrgan(int64_t roleId, int64_t organId) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleOrganMap.find(roleId);
  if (list == roleOrganMap.end()) return false;
  return std::find(list->second.begin(), list->second.end(), organId) != list->second.end();
}

bool CDataCache::getRoleOrganRecords(int64_t roleId, OrganList& organs) {
  CLockPtrGuard guard(m_pLock);
  const auto list = roleOrganMap.find(roleId);
  // A role with an empty list is treated like one without a list. True means that ids were listed,
  // not that records were found: if none of the organisations is cached, the result is true with
  // nothing appended.
  if (list == roleOrganMap.end() || list->second.empty()) return false;
  for (int64_t organId : list->second) {
    const auto organ = organMap.find(organId);
    if (organ != organMap.end()) organs.push_back(organ->second);
  }
  return true;
}

// Replaces the role's rows in one transaction, the inserts batched: the number of rows inserted, or -1
// with nothing changed when a statement was refused or a device id text is not a whole number.
int64_t CDataCache::dbSetRoleRights(int64_t projId, int64_t roleId, const IdList& organs,
                                    const DeviceIdTextList& devices) {
  // Caps the rows of one insert and so the length of the statement: 1200 devices go out as three
  // inserts of 500, 500 and 200 rows.
  constexpr size_t kBatchRows = 500;
  CLockPtrGuard guard(m_pLock);
  std::vector<std::string> organValues;
  std::vector<std::string> deviceValues;
  for (int64_t organId : organs) organValues.push_back(SqlFormat("(%lld,%lld,%lld)", projId, roleId, organId));
  for (const CString& deviceIdText : devices) {
    int64_t deviceId = 0;
    // Returns before the transaction begins, so the role's existing rows have not been touched
    // yet.
    if (!DeviceIdFromText(deviceIdText, deviceId)) return -1;
    deviceValues.push_back(SqlFormat("(%lld,%lld,%lld)", projId, roleId, deviceId));
  }
  int64_t inserted = 0;
  const auto insertAll = [&](const char* head, const std::vector<std::string>& values) {
    for (size_t start = 0; start < values.size(); start += kBatchRows) {
      std::string sql = head;
      // Both bounds are needed: the batch size ends the full batches, the list size ends the last
      // one. The comma goes before each row except the first of its batch.
      for (size_t i = start; i < values.size() && i < start + kBatchRows; ++i) {
        if (i > start) sql += ',';
        sql += values[i];
      }
      const int64_t count = Exec(sql);
      if (count < 0) return false;
      // Counts the rows sent, not Exec's result. For 1200 values the last batch starts at 1000 and
      // adds min(500, 200) = 200.
      inserted += std::min(kBatchRows, values.size() - start);
    }
    return true;
  };
  const bool ok = RunTransaction([&]() {
    inserted = 0;  // a run that goes again counts afresh
    // The old rows must go before the new ones are inserted, or the deletes would take the new
    // rows too. Empty lists insert nothing, so the role ends up without rights in this project and
    // the result is 0.
    return Exec(SqlFormat("DELETE FROM sys_role_device where proj_id=%lld and role_id=%lld", projId, roleId)) >= 0 &&
           Exec(SqlFormat("DELETE FROM sys_role_organ where proj_id=%lld and role_id=%lld", projId, roleId)) >= 0 &&
           insertAll("insert into sys_role_organ(proj_id,role_id,organ_id) values ", organValues) &&
           insertAll("insert into sys_role_device(proj_id,role_id,device_din) values ", deviceValues);
  });
  return ok ? inserted : -1;
}

// ---------------------------------------------------------------------------------------------------------
// Camera groups (nothing loads them; the operations work on what callers add)

bool CDataCache::addCameraGroup(_CAMERA_GROUP* group) {
  // The cache takes the group over, and frees it at once if its id was already filed under another
  // record.
  CLockPtrGuard guard(m_pLock);
  AddOrMerge(cameraGroupMap, group, [](_CAMERA_GROUP& to, const _CAMERA_GROUP& from) { to = from; });
  return true;
}

bool CDataCache::getCameraGroupMap(CameraGroupMap& groups) {
  CLockPtrGuard guard(m_pLock);
  groups = cameraGroupMap;
  return true;
}

bool CDataCache::getCameraGroup(int64_t id, _CAMERA_GROUP*& group) {
  CLockPtrGuard guard(m_pLock);
  return FindRecord(cameraGroupMap, id, group);
}

// Takes ownership without looking for duplicates. Each item may be added only once, because
// clearGroupItems deletes every pointer in the list.
bool CDataCache::addGroupItem(_GROUP_ITEM* item) {
  CLockPtrGuard guard(m_pLock);
  groupItems.push_back(item);
  return true;
}

bool CDataCache::getGroupItems(int64_t groupId, GroupItemList& items) {
  CLockPtrGuard guard(m_pLock);
  for (_GROUP_ITEM* item : groupItems) {
    if (item->group_id == groupId) items.push_back(item);
  }
  // Tests the caller's list, not the number found: start with an empty list, or items already in
  // it make the result true.
  return !items.empty();
}

bool CDataCache::hasGroupItem(int64_t, const CString& name) {
  CLockPtrGuard guard(m_pLock);
  return std::any_of(groupItems.begin(), groupItems.end(), [&name](const _GROUP_ITEM* item) { return item->name == name; });
}

// Frees the items of all groups together, so pointers from getGroupItems must not be used
// afterwards. The groups themselves stay.
bool CDataCache::clearGroupItems() {
  CLockPtrGuard guard(m_pLock);
  for (_GROUP_ITEM* item : groupItems) delete item;
  groupItems.clear();
  return true;
}

int64_t CDataCache::dbAddCameraGroup(const CString& name, int64_t seq, int64_t circle, int64_t layout, int64_t delay,
                                     int64_t userId, const CString& remark) {
  CLockPtrGuard guard(m_pLock);
  const std::string sql = SqlFormat(
      "insert into sys_cameraGroup(name,seq,circle,layout,delay,user_id,remark)  "
      "values('%s','%lld','%lld','%lld','%lld','%lld','%s')",
      Esc(name).c_str(), seq, circle, layout, delay, userId, Esc(remark).c_str());
  OutputDebugStringA(sql.c_str());
  return Exec(sql);
}
