/*
 * Carries out the administration of roles, users and organisations for the logged-in user. A
 * change first passes the right for the action, the checks of the input and record, and the rule
 * that nobody but the administrator hands out more than their own role holds. Then the database is
 * written, and only after its success the shared cache g_pDataCache, so the order of these steps
 * matters. When another workstation was faster, the cached rows are read again. Refusals come back
 * as result codes, which AdminResultMessage turns into texts.
 */
#include "client/admin/AdminModel.h"

#include <json/json.h>

#include <algorithm>

#include "core/Lang.h"
#include "core/PasswordDigest.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "client/DataCache.h"
#include "client/RightsCatalogue.h"
#include "client/UserLogTypes.h"
#include "client/AppServices.h"

namespace {

constexpr int kDefaultCameraGroups = 5;

std::string Utf8(const CString& text) { return WstringToUtf8(std::wstring(text.View())); }

std::set<std::string> HeldKeys() { return AppServices().GrantedRights(); }

// The id is that of the record acted on, or of the role asked for when a role assignment is
// refused; a negative id belongs to a record not yet stored.
void LogRefusal(const char* func, const char* msg, int64_t id) {
  Json::Value entry;
  entry["ac"] = "admin";
  entry["msg"] = msg;
  entry["id"] = static_cast<Json::Int64>(id);
  entry["user"] = static_cast<Json::Int64>(AppServices().UserId());
  entry["func"] = func;
  WRITE_LOG(entry, 1);
}

CString Number(int64_t value) { return CString(std::to_wstring(value).c_str()); }

// The operation-log entries of the administration actions, in the program's language.
void LogRole(int code, const CString& name, int64_t id) {
  AddUserLog(code, "USERLOG_INFO_ROLE", L"角色：%s（编号 %s）", {name, Number(id)});
}
void LogUser(int code, const CString& name, int64_t id) {
  AddUserLog(code, "USERLOG_INFO_USER", L"用户：%s（编号 %s）", {name, Number(id)});
}
void LogOrgan(int code, const CString& name, int64_t id) {
  AddUserLog(code, "USERLOG_INFO_ORGAN", L"设备分组：%s（编号 %s）", {name, Number(id)});
}

bool NameTaken(const CString& name, int64_t exceptId) {
  CDataCache::UserMap users;
  g_pDataCache->getUserMap(users);
  for (const auto& [id, user] : users) {
    // Names need to be unique only within the project. The exceptId lets a user keep their own
    // name, and the negative id of a new user excludes nobody. This looks at the cache alone, so
    // the insert can still report a name taken by another workstation.
    if (id != exceptId && user->name == name && user->proj_id == AppServices().ProjectId()) return true;
  }
  return false;
}

// True when every organisation and device the role would get that it does not hold already is one the
// logged-in user's role holds (anything for the administrator).
bool AddsOnlyOwnDevices(int64_t roleId, const std::list<int64_t>& organs, const std::list<CString>& devices) {
  if (AppServices().IsAdministrator()) return true;
  const int64_t own = AppServices().RoleId();
  for (int64_t organ : organs) {
    // An item passes if either role holds it. With own role {1,2} and target role {3}, the request
    // {1,3} passes, while {4} is refused. Items taken away are not looked at here.
    if (!g_pDataCache->isRoleOrgan(roleId, organ) && !g_pDataCache->isRoleOrgan(own, organ)) return false;
  }
  for (const CString& device : devices) {
    if (!g_pDataCache->isRoleDevice(roleId, device) && !g_pDataCache->isRoleDevice(own, device)) return false;
  }
  return true;
}

// True when every organisation and device the role holds is one the logged-in user's own role holds too.
bool RoleDevicesWithinOwn(int64_t roleId) {
  const int64_t own = AppServices().RoleId();
  // A role is within itself by definition, so the lists need not be compared.
  if (roleId == own) return true;
  CDataCache::IdList organs;
  g_pDataCache->getRoleOrgans(roleId, organs);
  for (int64_t organ : organs) {
    if (!g_pDataCache->isRoleOrgan(own, organ)) return false;
  }
  CDataCache::DeviceIdTextList devices;
  g_pDataCache->getRoleDevices(roleId, devices);
  for (const CString& device : devices) {
    if (!g_pDataCache->isRoleDevice(own, device)) return false;
  }
  return true;
}

// The rule of every role a user who is not the administrator gives, keeps or reaches through another user, and
// of every role they edit or delete: not built-in, and its keys, organisations and devices all within their own.
bool RoleWithinOwn(const _ROLE_INFO& role) {
  return role.registered_role == 0 && MayGrantKeys(ParseRightsText(Utf8(role.rolejson))) &&
         RoleDevicesWithinOwn(role.id);
}

// What the role holds beyond the logged-in user's own role stays with it: that user neither sees nor chooses
// it (nothing for the administrator, who sees everything).
void KeepUnseenRoleDevices(int64_t roleId, std::list<int64_t>& organs, std::list<CString>& devices) {
  if (AppServices().IsAdministrator()) return;
  const int64_t own = AppServices().RoleId();
  CDataCache::IdList heldOrgans;
  g_pDataCache->getRoleOrgans(roleId, heldOrgans);
  for (int64_t organ : heldOrgans) {
    // With own role {1,2}, edited role {2,3} and choice {1}, the result is {1,3}: 2 was visible
    // and deliberately left out, 3 was not visible and is put back. The search of the list keeps
    // an item that was chosen anyway from being added twice.
    if (g_pDataCache->isRoleOrgan(own, organ) || std::find(organs.begin(), organs.end(), organ) != organs.end()) {
      continue;
    }
    organs.push_back(organ);
  }
  CDataCache::DeviceIdTextList heldDevices;
  g_pDataCache->getRoleDevices(roleId, heldDevices);
  for (const CString& device : heldDevices) {
    if (g_pDataCache->isRoleDevice(own, device) || std::find(devices.begin(), devices.end(), device) != devices.end()) {
      continue;
    }
    devices.push_back(device);
  }
}

// The action's result of a row edit (RowSaveResult); a record changed elsewhere is read again first.
template <typename Reload>
int EditResult(int64_t saved, Reload reload) {
  // The reload is passed in because roles, users and organisations are read again by different
  // calls. It runs only for a row changed elsewhere, so that the dialog can show the current
  // content; after the other failures the cache stays as it is.
  switch (saved) {
    case kRowSaved: return ADMIN_OK;
    case kRowNameTaken: return ADMIN_NAME_TAKEN;
    case kRowChangedElsewhere:
      reload();
      return ADMIN_CHANGED_ELSEWHERE;
    default: return ADMIN_DB_FAILED;
  }
}

}  // namespace

AdminMessage AdminResultMessage(int result) {
  switch (result) {
    case ADMIN_NO_RIGHT: return {"ADMIN_TIP_NORIGHT", L"您没有此操作权限"};
    case ADMIN_EMPTY_NAME: return {"ADMIN_TIP_EMPTYNAME", L"名称不能为空"};
    case ADMIN_NAME_TAKEN: return {"ADMIN_TIP_NAME_TAKEN", L"名称已被占用"};
    case ADMIN_CHANGED_ELSEWHERE:
      return {"ADMIN_TIP_CHANGED_ELSEWHERE", L"另一工作站已修改或删除此记录，未保存。现显示当前内容，请核对后重新保存。"};
    case ADMIN_BAD_PASSWORD: return {"USERADD_PASS_INVALID", L"密码过长或含有不支持的字符"};
    case ADMIN_ESCALATION: return {"ADMIN_TIP_ESCALATION", L"不能授予超出自身权限的权限或角色"};
    case ADMIN_IN_USE: return {"ROLEMAN_TIP_DELFIND_USERERR", L"已经有用户被分配该角色，请先删除角色下用户后重新操作"};
    case ADMIN_NOT_FOUND: return {"ADMIN_TIP_NOTFOUND", L"记录不存在或不可修改"};
    case ADMIN_WRONG_PASSWORD: return {"USERADD_CURPASS_ERR", L"当前密码错误，请重新输入"};
    case ADMIN_USER_BEYOND: return {"ADMIN_TIP_USER_BEYOND", L"不能修改或删除权限超出自身的用户"};
    case ADMIN_ROLE_BEYOND: return {"ADMIN_TIP_ROLE_BEYOND", L"不能修改或删除权限或设备超出自身的角色"};
    case ADMIN_DEVICES_BEYOND:
      return {"ADMIN_TIP_DEVICES_BEYOND", L"只能分配自身角色拥有的分组和设备，且不能修改自身角色的设备"};
    case ADMIN_DEVICE_HELD:
      return {"ORGAN_ALLOC_NOALLOW_EDIT", L"已经有角色分配分配了该设备，不允许被分配，请释放该角色对该设备的权限后再试"};
    // Also answers for codes without a case of their own, ADMIN_OK among them, so ask for a
    // message only after a failure.
    default: return {"ADMIN_TIP_DBFAILED", L"保存到数据库失败"};
  }
}

bool MayGrantKeys(const std::set<std::string>& keys) {
  if (AppServices().IsAdministrator()) return true;
  const std::set<std::string> held = HeldKeys();
  // An empty set passes for everyone, which is how a save that adds no keys gets through.
  for (const std::string& key : keys) {
    if (held.count(key) == 0) return false;
  }
  return true;
}

bool MayAssignRole(int64_t roleId) {
  // The administrator passes before the role is looked up, so true does not prove that the role
  // exists. For others an unknown role or a missing cache means refusal.
  if (AppServices().IsAdministrator()) return true;
  _ROLE_INFO role;
  if (g_pDataCache == nullptr || !g_pDataCache->getRole(roleId, role)) return false;
  return RoleWithinOwn(role);
}

bool MayManageUser(int64_t userId) {
  if (AppServices().IsAdministrator()) return true;
  _USER_INFO* user = nullptr;
  if (g_pDataCache == nullptr || !g_pDataCache->getUser(userId, user) || user == nullptr) return false;
  // A user is judged by the role they have now: whoever may not assign that role may not change or
  // delete its users either. Built-in users are left to the administrator.
  return user->registered_user == 0 && MayAssignRole(user->role_id);
}

// ---------------------------------------------------------------------------------------------------------
// Roles

int SaveRole(RoleInput& input) {
  // A negative id asks for a new role; on success the new id is written back into input.
  const bool add = input.id < 0;
  if (!HandlerRightHeld("usercfg", add ? "addrole" : "editrole", "SaveRole")) return ADMIN_NO_RIGHT;
  if (input.name.IsEmpty()) return ADMIN_EMPTY_NAME;
  // Keys the role already had may stay; a key newly granted must be one the user holds.
  std::set<std::string> added = ParseRightsText(input.rightsText);
  if (!add) {
    _ROLE_INFO stored;
    if (!g_pDataCache->getRole(input.id, stored)) return ADMIN_NOT_FOUND;
    // To anyone but the administrator a built-in role is answered as not found.
    if (stored.registered_role != 0 && !AppServices().IsAdministrator()) return ADMIN_NOT_FOUND;
    // The user's own role is let through here, but the key check below still applies to it, so
    // nobody can add rights to themselves this way.
    if (!AppServices().IsAdministrator() && input.id != AppServices().RoleId() && !RoleWithinOwn(stored)) {
      LogRefusal("SaveRole", "role beyond the user's own", input.id);
      return ADMIN_ROLE_BEYOND;
    }
    // Only the difference is checked: a role holding {a,b} that is saved as {a,c} needs the editor
    // to hold c. Key a may stay although the editor lacks it, and dropping b needs no right of its
    // own.
    for (const std::string& key : ParseRightsText(Utf8(stored.rolejson))) added.erase(key);
  }
  if (!MayGrantKeys(added)) {
    LogRefusal("SaveRole", "right beyond the user's own", input.id);
    return ADMIN_ESCALATION;
  }
  const CString rights(Utf8ToWstring(input.rightsText).c_str());
  if (add) {
    const int64_t id = g_pDataCache->dbAddRole(AppServices().ProjectId(), input.name, rights, 2, input.remark);
    if (id == kRowNameTaken) {
      // The name belongs to a role this cache may not have yet, so the roles are read again before
      // the caller shows the message.
      g_pDataCache->loadRoles();
      return ADMIN_NAME_TAKEN;
    }
    if (id <= 0) return ADMIN_DB_FAILED;
    auto* role = new _ROLE_INFO();
    role->magic = ROLE_INFO_PAGE_MAGIC;
    role->id = static_cast<int>(id);
    role->proj_id = AppServices().ProjectId();
    role->name = input.name;
    role->remark = input.remark;
    role->rolejson = rights;
    role->level = 2;
    g_pDataCache->addRole(role);
    // With the id set, saving the same input again edits this role instead of adding another.
    input.id = id;
    LogRole(USERLOG_ADDROLE, input.name, id);
    return ADMIN_OK;
  }
  _ROLE_INFO opened;
  // The unchanged copy goes to the database call beside the new values, as the state the edit
  // started from. The new row also begins as that copy, so fields the input does not carry keep
  // their values.
  g_pDataCache->getRole(input.id, opened);
  _ROLE_INFO role = opened;
  role.name = input.name;
  role.remark = input.remark;
  role.rolejson = rights;
  const int written =
      EditResult(g_pDataCache->dbUpdateRole(opened, role), [&] { g_pDataCache->reloadRole(input.id); });
  // The cache must not take the new values before the database has, or this workstation would show
  // an edit that was never stored.
  if (written != ADMIN_OK) return written;
  g_pDataCache->updateRole(role);
  LogRole(USERLOG_EDITROLE, input.name, input.id);
  return ADMIN_OK;
}

int DeleteRole(int64_t roleId) {
  if (!HandlerRightHeld("usercfg", "delrole", "DeleteRole")) return ADMIN_NO_RIGHT;
  _ROLE_INFO role;
  // Built-in roles cannot be deleted by anyone, the administrator included.
  if (!g_pDataCache->getRole(roleId, role) || role.registered_role != 0) return ADMIN_NOT_FOUND;
  if (!AppServices().IsAdministrator() && !RoleWithinOwn(role)) {
    LogRefusal("DeleteRole", "role beyond the user's own", roleId);
    return ADMIN_ROLE_BEYOND;
  }
  // Checked before anything is written, so that no user is left with a role that is gone.
  if (g_pDataCache->isRoleInUse(roleId)) return ADMIN_IN_USE;
  if (g_pDataCache->dbDelRole(roleId) <= 0) return ADMIN_DB_FAILED;
  g_pDataCache->delRole(roleId);
  // The cache keeps the role's devices and organisations apart from the role, so they are emptied
  // as well and do not outlast it.
  g_pDataCache->setRoleDevices(roleId, {});
  g_pDataCache->setRoleOrgans(roleId, {});
  LogRole(USERLOG_DELROLE, role.name, roleId);
  return ADMIN_OK;
}

int AllocateRoleDevices(int64_t roleId, const std::list<int64_t>& organs, const std::list<CString>& devices) {
  if (!HandlerRightHeld("usercfg", "changeroledev", "AllocateRoleDevices")) return ADMIN_NO_RIGHT;
  _ROLE_INFO role;
  if (!g_pDataCache->getRole(roleId, role) || (role.registered_role != 0 && !AppServices().IsAdministrator())) {
    return ADMIN_NOT_FOUND;
  }
  // The own role needs its own test, because the check that follows looks only at additions and
  // would let users take devices away from their own role.
  if (!AppServices().IsAdministrator() && roleId == AppServices().RoleId()) {
    LogRefusal("AllocateRoleDevices", "own role's devices", roleId);
    return ADMIN_DEVICES_BEYOND;
  }
  if (!AddsOnlyOwnDevices(roleId, organs, devices)) {
    LogRefusal("AllocateRoleDevices", "organisation or device beyond the user's own", roleId);
    return ADMIN_DEVICES_BEYOND;
  }
  // Working copies, since the items the user cannot see are appended to what was chosen. The
  // database, the cache and the counts in the log all use these completed lists.
  std::list<int64_t> organList = organs;
  std::list<CString> deviceList = devices;
  KeepUnseenRoleDevices(roleId, organList, deviceList);
  // Only a negative result is a failure here; zero is accepted, unlike for the inserts and
  // deletes, where it means failure.
  if (g_pDataCache->dbSetRoleRights(AppServices().ProjectId(), roleId, organList, deviceList) < 0) {
    return ADMIN_DB_FAILED;
  }
  g_pDataCache->setRoleOrgans(roleId, organList);
  g_pDataCache->setRoleDevices(roleId, deviceList);
  AddUserLog(USERLOG_ROLEDEVICE, "USERLOG_INFO_ROLEDEVICE", L"角色：%s（编号 %s），%s 个分组，%s 台设备",
             {role.name, Number(roleId), Number(static_cast<int64_t>(organList.size())),
              Number(static_cast<int64_t>(deviceList.size()))});
  return ADMIN_OK;
}

// ---------------------------------------------------------------------------------------------------------
// Users

bool CurrentPasswordMatches(const CString& typed) {
  // An empty entry is refused without asking the cache.
  return g_pDataCache != nullptr && !typed.IsEmpty() &&
         g_pDataCache->checkUserIdPassword(AppServices().UserId(), typed);
}

// The escalation rules of a save (AdminModel.h): ADMIN_OK, or the refusal after its log entry.
int CheckUserSave(const UserInput& input, const _USER_INFO* stored) {
  const bool add = stored == nullptr;
  const bool own = !add && input.id == AppServices().UserId();
  const bool roleChanges = add || stored->role_id != input.roleId;
  // Nobody changes the role of their own account or of a built-in user, not even the
  // administrator: this test comes before MayAssignRole, which lets the administrator pass.
  if (roleChanges && (own || (!add && stored->registered_user != 0))) {
    LogRefusal("SaveUser", "role change refused", input.id);
    return ADMIN_ESCALATION;
  }
  if (roleChanges && !MayAssignRole(input.roleId)) {
    LogRefusal("SaveUser", "role beyond the user's own rights", input.roleId);
    return ADMIN_ESCALATION;
  }
  // A new user has no earlier role to judge, and an own account that gets this far keeps its role,
  // so neither needs the test below.
  if (add || own) return ADMIN_OK;
  // This looks at the role the user has now, not the one requested. Without it an editor could
  // take a more powerful user and move them to a weaker role, since MayAssignRole sees only the
  // weaker one.
  if (!MayManageUser(input.id)) {
    LogRefusal("SaveUser", "user beyond the editor's rights", input.id);
    return ADMIN_USER_BEYOND;
  }
  return ADMIN_OK;
}

int SaveUser(UserInput& input) {
  const bool add = input.id < 0;
  const bool own = !add && input.id == AppServices().UserId();
  // Users may save their own account without the right to edit users; the current password is
  // asked for instead.
  if (!own && !HandlerRightHeld("usercfg", add ? "adduser" : "edituser", "SaveUser")) return ADMIN_NO_RIGHT;
  if (input.name.IsEmpty() || input.password.IsEmpty()) return ADMIN_EMPTY_NAME;
  _USER_INFO* stored = nullptr;
  if (!add && (!g_pDataCache->getUser(input.id, stored) || stored == nullptr)) return ADMIN_NOT_FOUND;
  if (!add && stored->name != input.name) return ADMIN_NOT_FOUND;  // names are not edited
  // Copied before the password check, which may replace the digest in the row that stored points
  // to. The copy shows afterwards whether that happened.
  const CString digestBeforeCheck = add ? CString() : stored->pwd;
  if (own && !CurrentPasswordMatches(input.currentPassword)) {
    LogRefusal("SaveUser", "own account without its current password", input.id);
    return ADMIN_WRONG_PASSWORD;
  }
  // The row as the dialog opened it is preferred over the cached one, so that a change made
  // elsewhere while the dialog was open is noticed by dbUpdateUser.
  _USER_INFO opened = add ? _USER_INFO() : input.opened != nullptr ? *input.opened : *stored;
  // The check just made may have stored the same password again in the current form: this program's own write.
  if (own && stored->pwd != digestBeforeCheck && opened.pwd == digestBeforeCheck) opened.pwd = stored->pwd;
  // The password field may carry a digest instead of typed text. If it equals the opened row's
  // digest or storedDigest, the password was not retyped. The second comparison also covers the
  // case where opened.pwd has just been renewed and no longer equals what the field holds.
  const bool keepsPassword = !add && (input.password == opened.pwd || input.password == input.storedDigest);
  const int refused = CheckUserSave(input, stored);
  if (refused != ADMIN_OK) return refused;
  if (NameTaken(input.name, input.id)) return ADMIN_NAME_TAKEN;
  std::string digest;
  if (keepsPassword) {
    // The digest is taken over as it is; running it through MakePasswordDigest would make the
    // digest itself the password and lock the user out.
    digest = Utf8(opened.pwd);
  } else if (!IsStorablePassword(input.password)) {
    return ADMIN_BAD_PASSWORD;
  } else if (!MakePasswordDigest(input.password, digest)) {
    return ADMIN_DB_FAILED;
  }
  const CString digestText(digest.c_str());
  // The input says enabled, the row says deleted, so the value is turned round: any enabled value
  // other than 0 gives 0.
  const int deleted = input.enabled != 0 ? 0 : 1;
  if (add) {
    const int64_t id = g_pDataCache->dbAddUser(AppServices().ProjectId(), input.name, digestText, input.mobile,
                                               input.qq, input.weixin, input.roleId, L"", 0);
    if (id == kRowNameTaken) {
      g_pDataCache->loadUsers();  // the user another workstation added under the name
      return ADMIN_NAME_TAKEN;
    }
    if (id <= 0) return ADMIN_DB_FAILED;
    auto* user = new _USER_INFO();
    user->id = static_cast<int>(id);
    user->proj_id = AppServices().ProjectId();
    user->name = input.name;
    user->pwd = digestText;
    user->mobile = input.mobile;
    user->qq = input.qq;
    user->weixin = input.weixin;
    user->role_id = static_cast<int>(input.roleId);
    user->deleted_flag = deleted;
    g_pDataCache->addUser(user);
    input.id = id;
    // Null stands for no particular language when the input names none.
    const wchar_t* groupLanguage = input.language.IsEmpty() ? nullptr : input.language.GetString();
    // The new user starts with kDefaultCameraGroups groups, named with the numbers 1 to 5, while
    // the second argument counts from 0 to 4. The loop needs the new user's id, so it can only run
    // after the insert.
    for (int n = 1; n <= kDefaultCameraGroups; ++n) {
      const CString groupName =
          FillText(g_Lang.GetText("USERDLG_USERGRP_FORMAT", L"分组%d", groupLanguage), {NumberText(n)});
      g_pDataCache->dbAddCameraGroup(groupName.Left(127), n - 1, 0, 9, 30, id, L"");
    }
    LogUser(USERLOG_ADDUSER, input.name, id);
    return ADMIN_OK;
  }
  _USER_INFO user = opened;
  user.pwd = digestText;
  user.mobile = input.mobile;
  user.qq = input.qq;
  user.weixin = input.weixin;
  user.role_id = static_cast<int>(input.roleId);
  user.deleted_flag = deleted;
  const int written =
      EditResult(g_pDataCache->dbUpdateUser(opened, user), [&] { g_pDataCache->reloadUser(input.id); });
  if (written != ADMIN_OK) return written;
  // These two are not edited here. They come from the cached row because opened may be the
  // dialog's older copy, which would put outdated values back into the cache.
  user.remark = stored->remark;
  user.registered_user = stored->registered_user;
  g_pDataCache->updateUser(user);
  LogUser(USERLOG_EDITUSER, input.name, input.id);
  return ADMIN_OK;
}

int DeleteUser(int64_t userId) {
  if (!HandlerRightHeld("usercfg", "deluser", "DeleteUser")) return ADMIN_NO_RIGHT;
  _USER_INFO* user = nullptr;
  // Built-in users and the logged-in user's own account are answered as not found, for the
  // administrator too.
  if (!g_pDataCache->getUser(userId, user) || user == nullptr || user->registered_user != 0 ||
      userId == AppServices().UserId()) {
    return ADMIN_NOT_FOUND;
  }
  if (!MayManageUser(userId)) {
    LogRefusal("DeleteUser", "user beyond the editor's rights", userId);
    return ADMIN_USER_BEYOND;
  }
  // The pointer leads to the cache's own row, so the name is copied before delUser removes the
  // user; the log entry still needs it.
  const CString name = user->name;
  if (g_pDataCache->dbDelUser(userId) <= 0) return ADMIN_DB_FAILED;
  g_pDataCache->delUser(userId);
  LogUser(USERLOG_DELUSER, name, userId);
  return ADMIN_OK;
}

// ---------------------------------------------------------------------------------------------------------
// Organisations

int AddOrgan(int64_t parentId, const CString& name, const CString& remark, int64_t& newId) {
  if (!HandlerRightHeld("device", "devicegroup", "AddOrgan")) return ADMIN_NO_RIGHT;
  if (name.IsEmpty()) return ADMIN_EMPTY_NAME;
  const int64_t id = g_pDataCache->dbAddOrgan(AppServices().ProjectId(), name, parentId, 0, remark);
  if (id == kRowNameTaken) {
    // The name is held by a group this cache may lack, so the groups are read again. The newId
    // stays untouched on every failure.
    g_pDataCache->loadOrgans();
    return ADMIN_NAME_TAKEN;
  }
  if (id <= 0) return ADMIN_DB_FAILED;
  auto* organ = new _ORGAN_INFO();
  organ->id = static_cast<int>(id);
  organ->proj_id = AppServices().ProjectId();
  organ->name = name;
  organ->parent_id = static_cast<int>(parentId);
  organ->remark = remark;
  g_pDataCache->addOrgan(organ);
  newId = id;
  LogOrgan(USERLOG_ADDORGAN, name, id);
  return ADMIN_OK;
}

int EditOrgan(int64_t organId, const CString& name, const CString& remark) {
  if (!HandlerRightHeld("device", "devicegroup", "EditOrgan")) return ADMIN_NO_RIGHT;
  if (name.IsEmpty()) return ADMIN_EMPTY_NAME;
  _ORGAN_INFO* organ = nullptr;
  if (!g_pDataCache->getOrgan(organId, organ) || organ == nullptr) return ADMIN_NOT_FOUND;
  // A copy by value, because the pointer leads to the cached row. It is the state dbUpdateOrgan
  // compares against, and the parent and other fields not edited here are carried over from it.
  const _ORGAN_INFO opened = *organ;
  _ORGAN_INFO changed = opened;
  changed.name = name;
  changed.remark = remark;
  const int written =
      EditResult(g_pDataCache->dbUpdateOrgan(opened, changed), [&] { g_pDataCache->reloadOrgan(organId); });
  if (written != ADMIN_OK) return written;
  g_pDataCache->updateOrgan(changed);
  LogOrgan(USERLOG_EDITORGAN, name, organId);
  return ADMIN_OK;
}

int DeleteOrgan(int64_t organId) {
  if (!HandlerRightHeld("device", "devicegroup", "DeleteOrgan")) return ADMIN_NO_RIGHT;
  const int64_t root = AppServices().VirtualRootOrganId();
  _ORGAN_INFO* organ = nullptr;
  // The root takes over the devices of deleted groups, so it can never be deleted itself.
  if (organId == root || !g_pDataCache->getOrgan(organId, organ) || organ == nullptr) return ADMIN_NOT_FOUND;
  CDataCache::OrganList children;
  g_pDataCache->getChildOrgans(organId, children);
  // A group with subgroups is refused, as deleting it would leave them with a parent that does not
  // exist.
  if (!children.empty()) return ADMIN_IN_USE;
  if (g_pDataCache->dbDelOrganMovingDevices(AppServices().ProjectId(), organId, root) <= 0) return ADMIN_DB_FAILED;
  // Repeats the database's change in the cache: the group goes and its devices move to the root.
  g_pDataCache->applyOrganDelete(organId, root);
  return ADMIN_OK;
}

int AllocateOrganDevices(int64_t organId, const std::list<CString>& chosen) {
  if (!HandlerRightHeld("device", "devicegroup", "AllocateOrganDevices")) return ADMIN_NO_RIGHT;
  const int64_t root = AppServices().VirtualRootOrganId();
  CDataCache::DeviceList current;
  g_pDataCache->getDevicesByOrgan(organId, current);
  std::set<CString> currentIds;
  for (const _DEVICE_INFO* device : current) currentIds.insert(device->idText);
  const std::set<CString> chosenIds(chosen.begin(), chosen.end());
  std::list<CString> added;
  std::list<CString> released;
  for (const CString& id : chosen) {
    // With devices {A,B} in the group and {B,C} chosen, C is added and A released; B appears in
    // neither list and is not written.
    if (currentIds.count(id) == 0) added.push_back(id);
  }
  for (const _DEVICE_INFO* device : current) {
    if (chosenIds.count(device->idText) == 0) released.push_back(device->idText);
  }
  CDataCache::RoleMap roles;
  g_pDataCache->getRoleMap(roles);
  for (const CString& id : added) {
    for (const auto& entry : roles) {
      // One device held by a role refuses the whole allocation, and nothing has been written at
      // this point. The test covers the devices moving in, and the administrator is not exempt.
      if (g_pDataCache->isRoleDevice(entry.first, id)) return ADMIN_DEVICE_HELD;
    }
  }
  // An unchanged choice succeeds without a database call or a log entry.
  if (added.empty() && released.empty()) return ADMIN_OK;
  if (g_pDataCache->dbAllocateOrganDevices(AppServices().ProjectId(), organId, added, root, released) < 0) {
    return ADMIN_DB_FAILED;
  }
  for (const CString& id : added) g_pDataCache->setDeviceOrgan(id, organId);
  // Released devices go to the root, not to a state without a group, matching the root id passed
  // to the database call.
  for (const CString& id : released) g_pDataCache->setDeviceOrgan(id, root);
  _ORGAN_INFO* organ = nullptr;
  // Looked up for the log entry alone; a group missing from the cache gives an empty name and does
  // not undo the move.
  const CString organName = g_pDataCache->getOrgan(organId, organ) && organ != nullptr ? organ->name : CString();
  // The count covers both directions: one device in and none out logs a single move, one in and
  // one out logs the plural code.
  const int code = added.size() + released.size() == 1 ? USERLOG_MOVEDEVICE : USERLOG_MOVEDEVICES;
  AddUserLog(code, "USERLOG_INFO_ORGANDEVICE", L"设备分组：%s（编号 %s），移入 %s 台，移出 %s 台",
             {organName, Number(organId), Number(static_cast<int64_t>(added.size())),
              Number(static_cast<int64_t>(released.size()))});
  return ADMIN_OK;
}
