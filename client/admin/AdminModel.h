// The administration actions without windows: roles, their devices, program users and organisations. Each
// action checks the logged-in user's right itself (a forged call from a page is refused like a click), writes
// the database first and changes the cache only after the database took the change, and writes its entry
// into the operation log. The pages gather input, call one action and show its result. An edit writes only
// what the editor changed, and only while the row still holds what the editor opened; otherwise another
// workstation changed it (ADMIN_CHANGED_ELSEWHERE) and the editor shows the current record. Names are unique
// in the database too: a name another workstation took meanwhile is refused as taken.
//
// Escalation rules: a user who is not the administrator grants only rights that user holds; gives, keeps or
// reaches through another user only roles within their own - not built-in, with keys, organisations and
// devices all held by their own role (MayAssignRole) - and never changes their own role; edits in any way, or
// deletes, only users whose role is within their own (MayManageUser); edits or deletes only roles within their
// own (their own role may lose keys but gain none); gives a role only organisations and devices their own role
// holds, and never gives anything to their own role. Every edit of one's own account needs its current
// password.
//
// Threads: window thread only (the cache's database writes run on the shared connection).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "platform/win/cstring.h"

struct _USER_INFO;

// Results of the actions.
enum AdminResult {
  ADMIN_OK = 0,
  ADMIN_NO_RIGHT = -1,      // the user lacks the action's right
  ADMIN_EMPTY_NAME = -2,    // name (or password) empty
  ADMIN_DB_FAILED = -3,     // the server refused or matched nothing; nothing changed
  ADMIN_NAME_TAKEN = -4,    // another user of the project has the name
  ADMIN_BAD_PASSWORD = -5,  // over 127 bytes, or characters outside the system code page
  ADMIN_ESCALATION = -6,    // a right, role or own-role change beyond the user's own rights
  ADMIN_IN_USE = -7,        // a role that users still hold
  ADMIN_NOT_FOUND = -8,     // no such record, or a built-in one the action may not touch
  ADMIN_DEVICE_HELD = -9,   // a device to move into a group is in a role's device list
  ADMIN_WRONG_PASSWORD = -10,  // an edit of one's own account without its current password
  ADMIN_USER_BEYOND = -11,     // a password, enabled flag, role change or delete of a user beyond the editor
  ADMIN_DEVICES_BEYOND = -12,  // a group or device the allocator's role lacks, or the allocator's own role
  ADMIN_ROLE_BEYOND = -13,     // an edit or delete of a role with a key, group or device beyond the editor's
  ADMIN_CHANGED_ELSEWHERE = -14,  // another workstation changed or deleted the record since the editor opened
                                  // it: nothing saved, the cache holds the current record for the editor to show
};

// Message key and Chinese default of a result, for the pages' message boxes.
struct AdminMessage {
  const char* key;
  const wchar_t* defaultText;
};
AdminMessage AdminResultMessage(int result);

struct RoleInput {
  int64_t id = -1;  // -1 adds a role; set to the new id by an add
  CString name;
  CString remark;
  std::string rightsText;  // the rights text to store
};
int SaveRole(RoleInput& role);
int DeleteRole(int64_t roleId);
// Replaces the role's organisations and devices. A user who is not the administrator may add only what their
// own role holds, never changes their own role's lists, and leaves what the role holds beyond their own role
// as it was (they are not shown it).
int AllocateRoleDevices(int64_t roleId, const std::list<int64_t>& organs, const std::list<CString>& devices);

struct UserInput {
  int64_t id = -1;  // -1 adds a user; set to the new id by an add
  CString name;
  CString password;       // the typed text, or the stored digest unchanged
  CString storedDigest;   // the digest the editor opened with (edits)
  CString currentPassword;  // the logged-in user's current password: needed for an edit of their own row
  CString mobile, qq, weixin;
  int64_t roleId = -1;
  int enabled = 1;
  CString language;  // the editor's language: a new user's default camera groups are named in it
  // The user as the editor opened it (edits): the save writes only what differs from it, and only while the row
  // still holds it. Null: the cache's record at the save.
  std::shared_ptr<const _USER_INFO> opened;
};
// A password field that still holds the stored digest (the editor opened with it, or the cache holds it)
// keeps the cached digest; any other text is a new password, stored through MakePasswordDigest
// (PasswordDigest.h). The caller's digest text itself is never written.
int SaveUser(UserInput& user);
int DeleteUser(int64_t userId);
// True when the typed text is the logged-in user's stored password.
bool CurrentPasswordMatches(const CString& typed);

// True when the logged-in user may grant every key of the set (the administrator may grant anything).
bool MayGrantKeys(const std::set<std::string>& keys);
// True when the role may be assigned by the logged-in user: the administrator any; anyone else one that is
// not built-in and whose keys, organisations and devices are all their own role's.
bool MayAssignRole(int64_t roleId);
// True when the logged-in user may edit another user in any way, or delete them: the administrator always;
// anyone else only a user who is not built-in and whose role they may assign.
bool MayManageUser(int64_t userId);

// Organisations (device groups).
int AddOrgan(int64_t parentId, const CString& name, const CString& remark, int64_t& newId);
int EditOrgan(int64_t organId, const CString& name, const CString& remark);
// Moves the organisation's devices to the default group, removes its role rows and the organisation.
int DeleteOrgan(int64_t organId);
// Makes the chosen devices the organisation's: devices newly chosen move in, devices no longer chosen move
// to the default group, in one transaction (log 1300 for one device moved, 1301 for several). Refused with
// nothing changed when any role's device list holds a device to move in.
int AllocateOrganDevices(int64_t organId, const std::list<CString>& chosen);
