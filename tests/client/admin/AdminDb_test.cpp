// The administration actions against the private test server: roles, their devices, users and
// organisations written database first, with failures injected mid-way leaving database and cache as they
// were; the escalation rules (users edited and deleted within the editor's rights, devices given within the
// allocator's own, the own account only with its current password); every catalogue key of this program's
// administration refused without its right (nothing written, a log entry) and done with it; and the operation
// log's paged, filtered reply.
#include "client/admin/AdminModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/PasswordDigest.h"
#include "core/TextConvert.h"
#include "client/ComputerAddress.h"
#include "client/DataCache.h"
#include "client/RightsCatalogue.h"
#include "client/UserLogTypes.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/win/adapters.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestSkin.h"

namespace {

// Calls the administration actions with the program's globals pointed at a test database, then
// compares the return code, the rows read back over the separate Db() connection and the contents
// of the data cache. The fixture opens the program's connection, logs in an administrator and
// loads the cache; tests change the acting user by overwriting the rights, user id and role id in
// theApp. Rows written with Exec bypass the cache: a test reloads it to make the program aware of
// them, or leaves it stale to play another workstation. A trigger set by FailOn breaks a chosen
// write midway. The address choice is tested without a database.
constexpr const char* kResetSql =
    "DROP TRIGGER IF EXISTS t_admin_fail;"
    "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_user WHERE id<>1;"
    "DELETE FROM sys_role WHERE id<>1; DELETE FROM sys_role_device; DELETE FROM sys_role_organ;"
    "DELETE FROM sys_cameraGroup; DELETE FROM sys_systemlog;";

// The actions take no connection or cache as arguments, so the fixture has to set theApp and
// g_pDataCache before a test calls one, and put them back afterwards because they outlive the
// test.
class AdminDbTest : public telvane::test::SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The trigger is dropped first in this batch: one left behind by a test that stopped early
    // would make the deletes after it fail. The rows with id 1 in the organisation, user and role
    // tables stay, and the tests build on them.
    ASSERT_TRUE(Db().Execute(kResetSql));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    // Project 1 is the proj_id used by the rows the tests insert themselves, so rows written by
    // the actions and by Exec belong to the same project.
    theApp.m_projectInfo.id = 1;
    theApp.m_nVirtualRootOrganId = 1;
    SetPasswordWorkFactor(1000);  // many users are made: each digest would cost the program's 50 ms
    LoginAsAdministrator();
    m_cache = std::make_unique<CDataCache>();
    // A plain pointer to the object m_cache owns; it has to be set again whenever m_cache is
    // replaced, as FreshCache does.
    g_pDataCache = m_cache.get();
    m_cache->setHost("10.1.2.3");
    // Loading comes after the connection is open and the project id is set, and after the reset,
    // so the cache starts out equal to the emptied tables.
    ASSERT_TRUE(m_cache->reloadAll());
  }
  // The global pointer is cleared before the cache it points to is destroyed. The login and the
  // password work factor are process-wide too and go back to their normal values, so that a later
  // test does not inherit a narrow user or cheap digests.
  void TearDown() override {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    LoginAsAdministrator();
    SetPasswordWorkFactor(kDefaultPasswordIterations);
  }

  // Sets the session state directly, with no password check and no look at the user table. Passing
  // another user id gives an administrator who is not user 1, which matters where the rules for
  // one's own account differ from those for other accounts.
  static void LoginAsAdministrator(int64_t userId = 1) {
    telvane::test::ResetRights();
    theApp.m_nUserId = userId;
    theApp.m_nRoleId = 1;
    theApp.m_strUserName = L"admin";
  }
  // An ordinary user holding exactly these keys, of the given role.
  void LoginWith(std::initializer_list<const char*> keys, int64_t userId = 1, int64_t roleId = 0) {
    // The keys come from the list and not from the role's stored text, so a test can give the
    // session rights that its role row does not hold. With the defaults the session is user 1
    // without a role; the user name is left as it was.
    telvane::test::GrantRights(std::vector<std::string>(keys.begin(), keys.end()));
    theApp.m_nUserId = userId;
    theApp.m_nRoleId = roleId;
  }
  // Reads the database and not the cache, so it shows what was really written.
  static std::string StoredDigest(int64_t userId) {
    return Value("SELECT pwd FROM sys_user WHERE id=" + std::to_string(userId));
  }

  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }
  // The ASSERT leaves this helper and not the calling test, so after a failed statement the test
  // is marked as failed but carries on.
  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }
  // The condition is SQL and may refer to NEW; "1" fails on the first row touched. The trigger
  // fires per row, so the table must hold a matching row for anything to fail. The name is fixed,
  // so one trigger has to be dropped before the next is made.
  static void FailOn(const std::string& table, const std::string& when, const std::string& condition) {
    Exec("CREATE TRIGGER t_admin_fail " + when + " ON " + table + " FOR EACH ROW BEGIN IF " + condition +
         " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='injected'; END IF; END");
  }

  // Goes through SaveRole under the current login, so the session needs the right to add roles and
  // the rights it gives away. SaveRole puts the new id into the input.
  int64_t AddRole(const char* name, const std::string& rights) {
    RoleInput role;
    role.name = CString(Utf8ToWstring(name).c_str());
    role.rightsText = rights;
    EXPECT_EQ(SaveRole(role), ADMIN_OK);
    return role.id;
  }

  // Adds a user through the action; the input with its new id.
  UserInput AddUser(const wchar_t* name, const wchar_t* password, int64_t roleId) {
    // The stored digest stays empty here, so the password counts as typed. The returned input
    // carries the new id and can serve as the start of a later edit.
    UserInput user;
    user.name = name;
    user.password = password;
    user.roleId = roleId;
    EXPECT_EQ(SaveUser(user), ADMIN_OK);
    return user;
  }

  // The editor's input of a stored user, every field as stored (the password field holds the digest).
  static UserInput InputOf(const _USER_INFO& user) {
    UserInput input;
    input.id = user.id;
    input.name = user.name;
    input.roleId = user.role_id;
    // Handing in the same digest as stored value and as password is how an editor says the
    // password was not touched. A test that changes the password overwrites the password field and
    // leaves this one.
    input.storedDigest = user.pwd;
    input.password = user.pwd;
    input.mobile = user.mobile;
    input.qq = user.qq;
    input.weixin = user.weixin;
    // The row stores a deleted flag while the input asks for enabled, so the value is turned
    // round: flag 1 becomes enabled 0.
    input.enabled = user.deleted_flag != 0 ? 0 : 1;
    return input;
  }

  // A cache loaded anew from the database, as a program started now has it.
  void FreshCache() {
    // The global is cleared before the assignment below destroys the old cache. Pointers obtained
    // from the old cache with getUser, getOrgan or getDeviceById must not be used after this call.
    g_pDataCache = nullptr;
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    m_cache->setHost("10.1.2.3");
    ASSERT_TRUE(m_cache->reloadAll());
  }

  std::unique_ptr<CDataCache> m_cache;
};

TEST_F(AdminDbTest, RolesAreAddedEditedAndDeletedDatabaseFirst) {
  const int64_t id = AddRole("guards", "{\"video\":1}\n");
  // Id 1 belongs to the built-in role, which the reset keeps.
  ASSERT_GT(id, 1);
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=" + std::to_string(id)), "{\"video\":1}\n");
  // The role input has no value for this column, so it is written behind the program's back and
  // brought into the cache by the reload. The edit that follows must carry the cached 7 through.
  Exec("UPDATE sys_role SET roleRight=7 WHERE id=" + std::to_string(id));
  m_cache->reloadAll();

  RoleInput edit;
  edit.id = id;
  edit.name = L"guards2";
  edit.rightsText = "null\n";
  EXPECT_EQ(SaveRole(edit), ADMIN_OK);
  _ROLE_INFO cached;
  ASSERT_TRUE(m_cache->getRole(id, cached));
  EXPECT_EQ(cached.name, CString(L"guards2"));
  EXPECT_EQ(cached.roleRight, 7) << "an edit keeps the cached roleRight";

  // A role without organisation rows would be deleted without firing this trigger; the next line
  // therefore gives it one. The insert itself passes, as the trigger watches deletes.
  FailOn("sys_role_organ", "BEFORE DELETE", "1");
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, " + std::to_string(id) + ", 1)");
  EXPECT_EQ(DeleteRole(id), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role WHERE id=" + std::to_string(id)), "1") << "rolled back";
  EXPECT_TRUE(m_cache->getRole(id, cached));
  Exec("DROP TRIGGER t_admin_fail");

  // A user holding the role blocks its deletion. Once the user is taken out of both the table and
  // the cache, the same call succeeds.
  Exec("INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (5, 1, " + std::to_string(id) + ", 'u', 'x')");
  m_cache->reloadAll();
  EXPECT_EQ(DeleteRole(id), ADMIN_IN_USE);
  Exec("DELETE FROM sys_user WHERE id=5");
  m_cache->delUser(5);
  EXPECT_EQ(DeleteRole(id), ADMIN_OK);
  EXPECT_FALSE(m_cache->getRole(id, cached));
  // Deleting the role takes its organisation rows along, including the one inserted above.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_organ WHERE role_id=" + std::to_string(id)), "0");
  EXPECT_EQ(DeleteRole(1), ADMIN_NOT_FOUND) << "the built-in role stays";
}

TEST_F(AdminDbTest, AllocatingSixThousandDevicesIsOneTransaction) {
  const int64_t role = AddRole("wall", "{\"video\":1}\n");
  std::list<CString> devices;
  // The ids are plain texts with no device rows behind them; the administrator's allocation stores
  // the list as given.
  for (int i = 1; i <= 6000; ++i) devices.push_back(CString(std::to_wstring(i).c_str()));
  // Starts from a one-device list, so that a rollback can be told from a list that was merely
  // emptied.
  ASSERT_EQ(AllocateRoleDevices(role, {1}, {L"77"}), ADMIN_OK);

  // Fails at a device far into the list. Afterwards the role must hold 77 alone, neither nothing
  // nor the first 4499 devices, and the cache must agree with the table.
  FailOn("sys_role_device", "BEFORE INSERT", "NEW.device_din=4500");
  EXPECT_EQ(AllocateRoleDevices(role, {1}, devices), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(device_din) FROM sys_role_device WHERE role_id=" + std::to_string(role)), "77");
  CDataCache::DeviceIdTextList cached;
  m_cache->getRoleDevices(role, cached);
  EXPECT_EQ(cached, (CDataCache::DeviceIdTextList{L"77"}));
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(AllocateRoleDevices(role, {1}, devices), ADMIN_OK);
  // Device 77 is among the 6000, so a leftover second row for it would make the count 6001.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=" + std::to_string(role)), "6000");
  m_cache->getRoleDevices(role, cached);
  EXPECT_EQ(cached.size(), 6000u);
}

TEST_F(AdminDbTest, UsersKeepTheirDigestAndRefuseBadPasswordsAndTakenNames) {
  const int64_t role = AddRole("ops", "{\"video\":1}\n");
  // The password mixes a Latin letter with a Chinese one, which code page 936 can hold; the case
  // table below has one it cannot.
  const UserInput user = AddUser(L"zhang", L"A中", role);
  const std::string id = std::to_string(user.id);
  const std::string digest = StoredDigest(user.id);
  EXPECT_EQ(CheckPasswordDigest(L"A中", digest), PasswordMatch::kYes) << digest;
  EXPECT_EQ(digest.find("a64747dd1026a2d3a88fe4c7b6487874"), std::string::npos) << "no MD5 stored";
  // A new user gets five camera groups numbered from 0 to 4. No language is set in this input, and
  // the names come out in Chinese.
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(name,':',seq) ORDER BY seq) FROM sys_cameraGroup WHERE user_id=" + id),
            "分组1:0,分组2:1,分组3:2,分组4:3,分组5:4");

  // An edit with the stored digest in both fields: the mobile changes and the digest in the row
  // stays the same to the letter.
  UserInput edit = user;
  edit.password = CString(digest.c_str());
  edit.storedDigest = edit.password;
  edit.mobile = L"555";
  EXPECT_EQ(SaveUser(edit), ADMIN_OK);
  EXPECT_EQ(Value("SELECT CONCAT(pwd,'/',mobile) FROM sys_user WHERE id=" + id), digest + "/555");

  // A digest handed in as "unchanged" that is not the stored one is a typed password, never stored as it is.
  const CString forged = L"21232f297a57a5a743894a0e4a801fc3";
  edit.password = forged;
  edit.storedDigest = forged;
  // The save succeeds, because the text is taken as a new password and digested. Were it stored as
  // handed in, the row would equal it, and whoever knew a password belonging to that digest could
  // log in.
  EXPECT_EQ(SaveUser(edit), ADMIN_OK);
  EXPECT_NE(StoredDigest(user.id), "21232f297a57a5a743894a0e4a801fc3");
  EXPECT_EQ(CheckPasswordDigest(L"admin", StoredDigest(user.id)), PasswordMatch::kNo);

  struct Case {
    const char* name;
    CString userName;
    CString password;
    int result;
  };
  // In each row one thing is wrong: a password of 128 bytes, a character outside the code page, a
  // name already in use, an empty password. The last one answers with the same code as an empty
  // name.
  const Case cases[] = {
      {"128 bytes", L"li", CString(std::wstring(128, L'x').c_str()), ADMIN_BAD_PASSWORD},
      {"outside code page 936", L"li", L"pass😀", ADMIN_BAD_PASSWORD},
      {"taken name", L"zhang", L"pw", ADMIN_NAME_TAKEN},
      {"empty password", L"li", L"", ADMIN_EMPTY_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserInput other;
    other.name = c.userName;
    other.password = c.password;
    other.roleId = role;
    EXPECT_EQ(SaveUser(other), c.result);
  }
  // The built-in administrator and zhang; the four refused saves added nobody.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_user"), "2");
}

// Workstation B is the test's own connection on the same database; A is this program, whose cache never saw B's
// writes. B changes the password and disables the account; A's editor, opened before, changes only the mobile.
TEST_F(AdminDbTest, AnEditAtAnotherWorkstationIsNeverUndone) {
  const int64_t role = AddRole("ops", "{\"video\":1}\n");
  const UserInput added = AddUser(L"li", L"pw-a", role);
  const std::string id = std::to_string(added.id);
  // Points at the cache's own record. A refused save refreshes that record in place, which is why
  // the test can read the other workstation's values through this pointer further down.
  _USER_INFO* cached = nullptr;
  ASSERT_TRUE(m_cache->getUser(added.id, cached));
  UserInput edit = InputOf(*cached);
  // A copy and not the pointer: the cached record changes when the cache is refreshed, while the
  // snapshot has to keep what the editor was opened with.
  edit.opened = std::make_shared<const _USER_INFO>(*cached);  // the editor opens
  std::string digestB;
  ASSERT_TRUE(MakePasswordDigest(L"pw-b", digestB));
  // Written past the program, so A's cache and the snapshot still hold the old password and flag
  // when A saves.
  Exec("UPDATE sys_user SET pwd='" + digestB + "', deleted_flag=1 WHERE id=" + id);

  edit.mobile = L"13900000000";
  EXPECT_EQ(SaveUser(edit), ADMIN_CHANGED_ELSEWHERE);
  // The mobile comes last: an empty one leaves the text ending in a bar, so "digest|1|" shows that
  // A's number was not written.
  const std::string row = "SELECT CONCAT_WS('|',pwd,deleted_flag,mobile) FROM sys_user WHERE id=" + id;
  EXPECT_EQ(Value(row), digestB + "|1|") << "B's password and disabled account stay";
  EXPECT_EQ(cached->pwd, CString(digestB.c_str())) << "A's cache holds the current row for the editor to show";
  EXPECT_EQ(cached->deleted_flag, 1);

  // Input and snapshot are both taken from the refreshed record, so the row now matches what the
  // editor opened and the save goes through with B's password and flag intact.
  UserInput again = InputOf(*cached);  // the editor shows the current row; the user types the mobile again
  again.opened = std::make_shared<const _USER_INFO>(*cached);
  again.mobile = L"13900000000";
  EXPECT_EQ(SaveUser(again), ADMIN_OK);
  EXPECT_EQ(Value(row), digestB + "|1|13900000000");

  {
    SCOPED_TRACE("a column the editor did not change is not written, though the editor's value is older");
    UserInput stale = InputOf(*cached);  // opened before B's next change, and changes only the QQ
    stale.opened = std::make_shared<const _USER_INFO>(*cached);
    // B changes a column that A does not touch. The save is refused all the same, since the row
    // differs from the snapshot: the QQ stays empty and B's value stays, giving "|wx-b".
    Exec("UPDATE sys_user SET weixin='wx-b' WHERE id=" + id);
    stale.qq = L"12345";
    EXPECT_EQ(SaveUser(stale), ADMIN_CHANGED_ELSEWHERE);
    EXPECT_EQ(Value("SELECT CONCAT_WS('|',qq,weixin) FROM sys_user WHERE id=" + id), "|wx-b");
  }
  {
    SCOPED_TRACE("deleted at B: nothing comes back, and A's cache lets the user go");
    UserInput gone = InputOf(*cached);
    gone.opened = std::make_shared<const _USER_INFO>(*cached);
    // With the row gone there is nothing to compare or update. The answer is the same code as for
    // a changed row, and the save must not insert the user again.
    Exec("DELETE FROM sys_user WHERE id=" + id);
    gone.mobile = L"1";
    EXPECT_EQ(SaveUser(gone), ADMIN_CHANGED_ELSEWHERE);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_user WHERE id=" + id), "0");
    _USER_INFO* none = nullptr;
    EXPECT_FALSE(m_cache->getUser(added.id, none));
  }
}

TEST_F(AdminDbTest, RoleAndGroupEditsAtAnotherWorkstationAreNeverUndone) {
  const int64_t role = AddRole("ops", "{\"video\":1}\n");
  int64_t organ = -1;
  ASSERT_EQ(AddOrgan(1, L"Gate", L"", organ), ADMIN_OK);
  // Both changes go straight to the database without a reload, so A's cache still holds the first
  // rights text and the name "Gate".
  Exec("UPDATE sys_role SET rolejson='{\"video\":1,\"playback\":1}' WHERE id=" + std::to_string(role));
  Exec("UPDATE sys_organ SET name='Gate B' WHERE id=" + std::to_string(organ));

  // A's input repeats the old rights text and adds a remark. Written as a whole it would take
  // "playback" away from the role again; the refusal keeps both the rights and the empty remark.
  RoleInput edit;
  edit.id = role;
  edit.name = L"ops";
  edit.remark = L"remark at A";
  edit.rightsText = "{\"video\":1}\n";
  EXPECT_EQ(SaveRole(edit), ADMIN_CHANGED_ELSEWHERE);
  EXPECT_EQ(EditOrgan(organ, L"Gate", L"remark at A"), ADMIN_CHANGED_ELSEWHERE);
  EXPECT_EQ(Value("SELECT CONCAT_WS('|',rolejson,remark) FROM sys_role WHERE id=" + std::to_string(role)),
            "{\"video\":1,\"playback\":1}|");
  EXPECT_EQ(Value("SELECT CONCAT_WS('|',name,remark) FROM sys_organ WHERE id=" + std::to_string(organ)), "Gate B|");
  _ROLE_INFO current;
  // The refusal also refreshed the cache, for the role and for the group, so an editor that reads
  // the cache again starts from B's values.
  ASSERT_TRUE(m_cache->getRole(role, current));
  EXPECT_EQ(current.rolejson, CString(L"{\"video\":1,\"playback\":1}")) << "the editor shows the current role";
  _ORGAN_INFO* group = nullptr;
  ASSERT_TRUE(m_cache->getOrgan(organ, group));
  EXPECT_EQ(group->name, CString(L"Gate B"));

  // The same remark is accepted once the name handed in matches the current row.
  EXPECT_EQ(EditOrgan(organ, L"Gate B", L"remark at A"), ADMIN_OK) << "saved over the current row";
  EXPECT_EQ(Value("SELECT CONCAT_WS('|',name,remark) FROM sys_organ WHERE id=" + std::to_string(organ)),
            "Gate B|remark at A");
}

// A name B stored is refused at A, whose cache does not hold it, by the database's unique keys.
TEST_F(AdminDbTest, ANameTakenAtAnotherWorkstationIsRefusedAsTaken) {
  // No reload follows these three inserts. A check against the cache alone would find the names
  // free, so the refusal has to come from the database.
  Exec("INSERT INTO sys_user (proj_id, role_id, name) VALUES (1, 1, 'li')");
  Exec("INSERT INTO sys_role (proj_id, name, rolejson) VALUES (1, 'guards', '{}')");
  Exec("INSERT INTO sys_organ (proj_id, name, parent_id) VALUES (1, 'Gate', 1)");
  // One text with the three row counts, compared again after the cases to show that no refused
  // save left a row.
  const std::string before = Value("SELECT CONCAT_WS('|',(SELECT COUNT(*) FROM sys_user),(SELECT COUNT(*) FROM "
                                   "sys_role),(SELECT COUNT(*) FROM sys_organ))");
  struct Case {
    const char* what;
    std::function<int()> save;
  };
  const auto addUser = [](const wchar_t* name) {
    UserInput user;
    user.name = name;
    user.password = L"pw";
    user.roleId = 1;
    return SaveUser(user);
  };
  // "LI" is refused because of "li": for user names letter case makes no difference.
  const Case cases[] = {
      {"user", [&] { return addUser(L"li"); }},
      {"user, other letter case", [&] { return addUser(L"LI"); }},
      {"role", [] {
         RoleInput role;
         role.name = L"guards";
         role.rightsText = "{}";
         return SaveRole(role);
       }},
      {"device group under the same parent", [] {
         int64_t id = -1;
         return AddOrgan(1, L"Gate", L"", id);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.save(), ADMIN_NAME_TAKEN);
  }
  EXPECT_EQ(Value("SELECT CONCAT_WS('|',(SELECT COUNT(*) FROM sys_user),(SELECT COUNT(*) FROM sys_role),(SELECT "
                  "COUNT(*) FROM sys_organ))"),
            before);
  int64_t elsewhere = -1;
  // Group names have to be unique within one parent. "Gate" is taken under parent 1 and still free
  // under parent 0.
  EXPECT_EQ(AddOrgan(0, L"Gate", L"", elsewhere), ADMIN_OK) << "a group of that name under another parent";
}

// The program-wide language stays "zh-cn" whatever the operator chose: the editor's own language names the groups.
TEST_F(AdminDbTest, ANewUsersCameraGroupsAreNamedInTheEditorsLanguage) {
  ASSERT_TRUE(telvane::test::UseTestSkin());
  const int64_t role = AddRole("ops", "{\"video\":1}\n");
  struct Case {
    const wchar_t* user;
    const wchar_t* language;
    const char* groups;
  };
  const Case cases[] = {
      {L"ann", L"en-us", "Group 1,Group 2,Group 3,Group 4,Group 5"},
      {L"bo", L"ru-ru", "Группа 1,Группа 2,Группа 3,Группа 4,Группа 5"},
      {L"cy", L"zh-cn", "分组1,分组2,分组3,分组4,分组5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.language).GetString());
    UserInput user;
    user.name = c.user;
    user.password = L"pw";
    user.roleId = role;
    // The language travels with the input, so three users made in the same session get their five
    // groups in three languages.
    user.language = c.language;
    ASSERT_EQ(SaveUser(user), ADMIN_OK);
    // Ordered by seq, so the text also proves that the numbers in the names follow the order of
    // the groups.
    EXPECT_EQ(
        Value("SELECT GROUP_CONCAT(name ORDER BY seq) FROM sys_cameraGroup WHERE user_id=" + std::to_string(user.id)),
        c.groups);
  }
}

TEST_F(AdminDbTest, AUserCannotGrantBeyondTheirOwnRights) {
  const int64_t wide = AddRole("wide", "{\"video\":1,\"device\":1}\n");
  const int64_t narrow = AddRole("narrow", "{\"usercfg\":1,\"usercfg_adduser\":1}\n");
  const UserInput self = AddUser(L"clerk", L"pw", narrow);

  // The session holds exactly the keys of the "narrow" role and acts as the clerk's own row, so
  // the saves below test both what may be given to others and what may be done to oneself.
  LoginWith({"usercfg", "usercfg_adduser"}, self.id);
  UserInput builtIn;
  builtIn.name = L"boss";
  builtIn.password = L"pw";
  builtIn.roleId = 1;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_ESCALATION) << "built-in roles are the administrator's to give";
  // "wide" contains "video" and "device", neither of which the clerk holds. "narrow" contains just
  // the clerk's own two keys, so giving that role to a new user is allowed.
  builtIn.roleId = wide;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_ESCALATION) << "a role with rights the clerk lacks";
  builtIn.roleId = narrow;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_OK);

  UserInput own = self;
  _USER_INFO* stored = nullptr;
  ASSERT_TRUE(m_cache->getUser(self.id, stored));
  own.password = stored->pwd;
  own.storedDigest = stored->pwd;
  // The correct current password is supplied, so the refusal that follows can come from the
  // changed role and from nothing else.
  own.currentPassword = L"pw";
  own.roleId = wide;
  EXPECT_EQ(SaveUser(own), ADMIN_ESCALATION) << "nobody changes their own role";
  own.roleId = narrow;
  own.qq = L"1234";
  // The session has no "usercfg_edituser" key. Changing one's own contact data passes without it,
  // as the role is back to the stored one and the current password is right.
  EXPECT_EQ(SaveUser(own), ADMIN_OK) << "the own account without the edit right";

  // Now the clerk may edit roles and is a member of the one being edited. Adding "syscfg" would
  // hand the clerk a key they lack, so the stored text must stay as it was.
  LoginWith({"usercfg", "usercfg_editrole"}, self.id, narrow);
  RoleInput forged;
  forged.id = narrow;
  forged.name = L"narrow";
  forged.rightsText = "{\"syscfg\":1,\"usercfg\":1,\"usercfg_adduser\":1}\n";
  EXPECT_EQ(SaveRole(forged), ADMIN_ESCALATION);
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=" + std::to_string(narrow)),
            "{\"usercfg\":1,\"usercfg_adduser\":1}\n");
}

// A password or enabled-flag change, or a delete: the administrator may do them to anyone (the built-in
// administrator is never deleted); anyone else only to users who are not built-in and whose role lies within
// the editor's own rights.
TEST_F(AdminDbTest, UsersAreChangedOrDeletedOnlyWithinTheEditorsRights) {
  // "limited" and "peer" hold the same keys, "stronger" adds "syscfg" and "weaker" has "video"
  // alone. Measured against the clerk's role these are an equal, a larger and a smaller set.
  const std::string keys = "\"usercfg\":1,\"usercfg_deluser\":1,\"usercfg_edituser\":1,\"video\":1";
  const int64_t limited = AddRole("limited", "{" + keys + "}\n");
  const int64_t peer = AddRole("peer", "{" + keys + "}\n");
  const int64_t stronger = AddRole("stronger", "{\"syscfg\":1," + keys + "}\n");
  const int64_t weaker = AddRole("weaker", "{\"video\":1}\n");
  enum Action { kPassword, kDisable, kDelete };
  constexpr int64_t kAdministrator = 1, kClerk = 20, kSecondAdministrator = 21, kStronger = 30, kEqual = 31,
                    kWeaker = 32;
  // Gives the users fixed ids and puts the password and flag of user 1 back, as earlier cases may
  // have changed or deleted any of them. The reload follows so that the cache matches the rows
  // before a case starts.
  const auto reset = [&] {
    Exec("DELETE FROM sys_user WHERE id<>1; UPDATE sys_user SET pwd=MD5('admin'), deleted_flag=0 WHERE id=1;"
         "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (20,1," + std::to_string(limited) +
         ",'clerk','x'),(21,1,1,'root2','x'),(30,1," + std::to_string(stronger) + ",'strong','x'),(31,1," +
         std::to_string(peer) + ",'equal','x'),(32,1," + std::to_string(weaker) + ",'weak','x')");
    ASSERT_TRUE(m_cache->reloadAll());
  };
  // For a save, the input is a faithful copy of the cached user with one field changed, so a
  // refusal can be traced to that one change.
  const auto act = [&](int64_t id, Action action) -> int {
    if (action == kDelete) return DeleteUser(id);
    _USER_INFO* user = nullptr;
    if (!m_cache->getUser(id, user)) return ADMIN_NOT_FOUND;
    UserInput input = InputOf(*user);
    if (action == kPassword) input.password = L"new-pw";
    if (action == kDisable) input.enabled = 0;
    return SaveUser(input);
  };
  struct Case {
    const char* name;
    bool byAdministrator;
    int64_t target;
    Action action;
    int result;
  };
  // Two rows stand out: deleting the built-in administrator answers "not found" for both editors,
  // while changing its password or flag is open to an administrator and beyond the clerk.
  const Case cases[] = {
      {"administrator sets the administrator's password", true, kAdministrator, kPassword, ADMIN_OK},
      {"administrator disables the administrator", true, kAdministrator, kDisable, ADMIN_OK},
      {"administrator deletes the administrator", true, kAdministrator, kDelete, ADMIN_NOT_FOUND},
      {"administrator sets a stronger user's password", true, kStronger, kPassword, ADMIN_OK},
      {"administrator disables a stronger user", true, kStronger, kDisable, ADMIN_OK},
      {"administrator deletes a stronger user", true, kStronger, kDelete, ADMIN_OK},
      {"administrator deletes a weaker user", true, kWeaker, kDelete, ADMIN_OK},
      {"clerk sets the administrator's password", false, kAdministrator, kPassword, ADMIN_USER_BEYOND},
      {"clerk disables the administrator", false, kAdministrator, kDisable, ADMIN_USER_BEYOND},
      {"clerk deletes the administrator", false, kAdministrator, kDelete, ADMIN_NOT_FOUND},
      {"clerk sets a stronger user's password", false, kStronger, kPassword, ADMIN_USER_BEYOND},
      {"clerk disables a stronger user", false, kStronger, kDisable, ADMIN_USER_BEYOND},
      {"clerk deletes a stronger user", false, kStronger, kDelete, ADMIN_USER_BEYOND},
      {"clerk sets an equal user's password", false, kEqual, kPassword, ADMIN_OK},
      {"clerk disables an equal user", false, kEqual, kDisable, ADMIN_OK},
      {"clerk deletes an equal user", false, kEqual, kDelete, ADMIN_OK},
      {"clerk sets a weaker user's password", false, kWeaker, kPassword, ADMIN_OK},
      {"clerk disables a weaker user", false, kWeaker, kDisable, ADMIN_OK},
      {"clerk deletes a weaker user", false, kWeaker, kDelete, ADMIN_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginAsAdministrator();
    reset();
    if (c.byAdministrator) {
      // User 21 acts and not user 1. Otherwise the cases aimed at user 1 would be edits of one's
      // own account and would need the current password.
      LoginAsAdministrator(kSecondAdministrator);
    } else {
      LoginWith({"usercfg", "usercfg_deluser", "usercfg_edituser", "video"}, kClerk, limited);
    }
    const std::string row = "SELECT CONCAT(pwd, '/', deleted_flag) FROM sys_user WHERE id=" + std::to_string(c.target);
    const std::string before = Value(row);
    EXPECT_EQ(act(c.target, c.action), c.result);
    if (c.result == ADMIN_OK) {
      EXPECT_NE(Value(row), before);
    } else {
      EXPECT_EQ(Value(row), before);
      // A refused action must leave the cache alone too: the target can still be found there.
      _USER_INFO* cached = nullptr;
      EXPECT_TRUE(m_cache->getUser(c.target, cached)) << "still cached";
    }
  }
}

// The rights table, logged in through the program's own login: an editor (the clerk, whose role holds the user
// rights, one group and one camera; or a second administrator) acts on users and roles of each kind. The clerk
// gives, keeps, reaches through or edits only roles within their own: "watchers" holds only keys the clerk has
// but every camera, and is refused like a role with more keys; a refusal changes no row.
TEST_F(AdminDbTest, EditorsActOnUsersAndRolesOnlyWithinTheirOwnKeysGroupsAndCameras) {
  const std::string userKeys =
      "\"usercfg\":1,\"usercfg_adduser\":1,\"usercfg_edituser\":1,\"usercfg_deluser\":1,\"usercfg_addrole\":1,"
      "\"usercfg_editrole\":1,\"usercfg_delrole\":1,\"video\":1";
  // The values are the row ids that the reset inserts. A seventh role, "blank", has no name here;
  // it has no keys, and its one user is the one that gets moved between roles.
  enum Role : int64_t { kBuiltIn = 1, kClerks = 2, kPeers = 3, kWeaker = 4, kWatchers = 5, kStronger = 6 };
  const auto reset = [&] {
    Exec(kResetSql);
    // Camera 11 hangs in group 2 and camera 12 in group 3. The clerks' role gets group 2 with
    // camera 11; "watchers" gets both groups and both cameras, which puts it beyond the clerk
    // although its one key, "video", is among the clerk's.
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {{2, "hall"}, {3, "yard"}},
                                                  {{11, "door", 2, "10.0.0.11", 80}, {12, "gate", 3, "10.0.0.12", 80}}));
    Exec("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (2,1,'clerks','{" + userKeys + "}\n'),"
         "(3,1,'peers','{" + userKeys + "}\n'),(4,1,'weaker','{\"video\":1}\n'),(5,1,'watchers','{\"video\":1}\n'),"
         "(6,1,'stronger','{\"syscfg\":1,\"syscfg_backup\":1," + userKeys + "}\n'),(7,1,'blank','null\n');"
         "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1,2,2),(1,3,2),(1,4,2),(1,5,2),(1,5,3),(1,6,2);"
         "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1,2,11),(1,3,11),(1,4,11),(1,5,11),"
         "(1,5,12),(1,6,11);"
         "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (20,1,2,'clerk',MD5('pw')),"
         "(21,1,1,'root2',MD5('pw')),(31,1,3,'peer','x'),(32,1,4,'weak','x'),(33,1,7,'spare','x'),"
         "(35,1,5,'watcher','x'),(36,1,6,'strong','x')");
    // Replaces the whole cache, so no state from the previous combination can influence the next.
    // Pointers into the old cache end here.
    FreshCache();
  };
  // Uses the real password check and the real role loading, so the session's keys, groups and
  // cameras come from the rows. The rights map is emptied first, so that a key of the previous
  // user cannot linger. This works for the clerk and root2, whose rows hold the digest of "pw".
  const auto login = [&](const wchar_t* name) {
    _ROLE_INFO role;
    const int64_t id = m_cache->checkUserLogin(name, L"pw", role);
    ASSERT_GT(id, 0);
    theApp.m_mapRights.clear();
    theApp.m_strUserName = name;
    theApp.m_nUserId = id;
    theApp.SetLoginUser(role);
  };
  enum Action { kAddInto, kMoveInto, kContact, kPassword, kDisable, kDeleteUser, kRename, kStrip, kDeleteRole };
  // Adding, moving and the role actions look at the role argument, the remaining user actions at
  // the user argument. A caller can therefore pass both from a target and let the action pick.
  const auto act = [&](Action action, int64_t user, int64_t role) -> int {
    if (action == kRename || action == kStrip) {
      _ROLE_INFO stored;
      if (!m_cache->getRole(role, stored)) return ADMIN_NOT_FOUND;
      RoleInput input;
      input.id = role;
      // Renaming keeps the stored keys, and stripping keeps the stored name. Stripping a role to
      // no keys gives nobody anything, yet the clerk is refused it on a role beyond their own: the
      // stored role counts, not just the new text.
      input.name = action == kRename ? CString(L"renamed") : stored.name;
      input.rightsText = action == kStrip ? "null\n" : WstringToUtf8(stored.rolejson.GetString());
      return SaveRole(input);
    }
    if (action == kDeleteRole) return DeleteRole(role);
    if (action == kDeleteUser) return DeleteUser(user);
    if (action == kAddInto) {
      UserInput input;
      input.name = L"newcomer";
      input.password = L"pw";
      input.roleId = role;
      return SaveUser(input);
    }
    _USER_INFO* stored = nullptr;
    // Moving edits user 33, the holder of the role without keys. The clerk may edit that user, so
    // a refusal can be put down to the role the user is moved into.
    const int64_t edited = action == kMoveInto ? 33 : user;
    if (!m_cache->getUser(edited, stored)) return ADMIN_NOT_FOUND;
    UserInput input = InputOf(*stored);
    if (action == kMoveInto) input.roleId = role;
    if (action == kPassword) input.password = L"new-pw";
    if (action == kContact) input.mobile = L"555";
    if (action == kDisable) input.enabled = 0;
    return SaveUser(input);
  };
  struct Target {
    const char* name;
    int64_t user;
    int64_t role;
    bool withinClerk;
  };
  const Target targets[] = {
      {"a peer (same keys, group and camera)", 31, kPeers, true},
      {"a weaker user", 32, kWeaker, true},
      {"a watcher (own keys, every camera)", 35, kWatchers, false},
      {"a stronger user", 36, kStronger, false},
      {"the administrator", 1, kBuiltIn, false},
  };
  // The names below are looked up with the action's enum value, so that array has to follow the
  // order of the enum.
  const Action actions[] = {kAddInto, kMoveInto, kContact, kPassword, kDisable, kDeleteUser, kRename, kStrip, kDeleteRole};
  const char* const actionNames[] = {"adds a user into the role", "moves a weaker user into the role",
                                     "edits the contact fields", "sets the password", "disables the user",
                                     "deletes the user", "renames the role", "strips the role's keys",
                                     "deletes the role"};
  // What the clerk is answered for a target beyond their own.
  const auto beyond = [](Action action, bool builtIn) -> int {
    // Putting a user into such a role is an escalation, built-in or not. Deleting the built-in
    // user and renaming, stripping or deleting the built-in role answer "not found". Contact,
    // password and flag edits fall to the default, "user beyond", for the administrator as well.
    switch (action) {
      case kAddInto:
      case kMoveInto: return ADMIN_ESCALATION;
      case kDeleteUser: return builtIn ? ADMIN_NOT_FOUND : ADMIN_USER_BEYOND;
      case kRename:
      case kStrip: return builtIn ? ADMIN_NOT_FOUND : ADMIN_ROLE_BEYOND;
      case kDeleteRole: return builtIn ? ADMIN_NOT_FOUND : ADMIN_ROLE_BEYOND;
      default: return ADMIN_USER_BEYOND;
    }
  };
  // A fingerprint of every user and role row.
  const std::string rows =
      "SELECT CONCAT((SELECT COUNT(*) FROM sys_user),':',(SELECT SUM(CRC32(CONCAT_WS(':',id,role_id,pwd,mobile,"
      "deleted_flag))) FROM sys_user),'|',(SELECT COUNT(*) FROM sys_role),':',(SELECT SUM(CRC32(CONCAT_WS(':',id,"
      "name,rolejson))) FROM sys_role))";
  // Two editors, five targets and nine actions give 90 combinations, and the seed is rebuilt
  // before each one, since a successful action changes the rows the next would need.
  for (const bool byClerk : {true, false}) {
    for (const Target& target : targets) {
      for (const Action action : actions) {
        SCOPED_TRACE(std::string(byClerk ? "the clerk " : "an administrator ") + actionNames[action] + " of " +
                     target.name);
        const bool builtIn = target.role == kBuiltIn;
        int expected = ADMIN_OK;
        if (byClerk && !target.withinClerk) expected = beyond(action, builtIn);
        // An administrator is stopped in two cases: deleting the built-in user and deleting the
        // built-in role. Renaming or stripping the built-in role is expected to succeed.
        if (!byClerk && builtIn && (action == kDeleteUser || action == kDeleteRole)) expected = ADMIN_NOT_FOUND;
        LoginAsAdministrator();
        reset();
        if (action == kDeleteRole) {  // a role still held is never deleted: its users go first
          // Spares users 1, 20 and 21, so the two editors can still log in. The built-in role
          // therefore keeps its holders, and its deletion must answer "not found" and not "in
          // use".
          Exec("DELETE FROM sys_user WHERE id NOT IN (1,20,21) AND role_id=" + std::to_string(target.role));
          FreshCache();
        }
        // Comes after the reset and the possible second cache, because the login reads the cache
        // that is current at that moment.
        login(byClerk ? L"clerk" : L"root2");
        // Makes sure the login produced the kind of editor the case is about; a clerk who counted
        // as administrator would turn the refusals into a different test.
        ASSERT_EQ(theApp.IsAdministrator(), !byClerk);
        // Taken after the seed and the login, so the comparison covers the action alone.
        const std::string before = Value(rows);
        EXPECT_EQ(act(action, target.user, target.role), expected);
        if (expected == ADMIN_OK) {
          EXPECT_NE(Value(rows), before);
        } else {
          EXPECT_EQ(Value(rows), before) << "a refusal changes nothing";
        }
      }
    }
  }
}

// Organisations and devices a role is given: anyone but the administrator gives only what their own role holds,
// leaves what the role holds beyond that as it was, and never changes their own role.
TEST_F(AdminDbTest, DevicesAreGivenOnlyFromTheAllocatorsOwn) {
  int64_t hall = 0, yard = 0, gate = 0;
  ASSERT_EQ(AddOrgan(1, L"hall", L"", hall), ADMIN_OK);
  ASSERT_EQ(AddOrgan(1, L"yard", L"", yard), ADMIN_OK);
  ASSERT_EQ(AddOrgan(1, L"gate", L"", gate), ADMIN_OK);
  // Devices 1 and 2 stand in the hall, 3 and 4 in the yard; the gate has none. The desk role, from
  // which the allocator acts, later gets groups 1 and hall with devices 1 and 2.
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, ip, ptzport) VALUES (1,1," + std::to_string(hall) +
       ",'d1','10.0.0.1',80),(2,1," + std::to_string(hall) + ",'d2','10.0.0.2',80),(3,1," + std::to_string(yard) +
       ",'d3','10.0.0.3',80),(4,1," + std::to_string(yard) + ",'d4','10.0.0.4',80)");
  ASSERT_TRUE(m_cache->reloadAll());
  const int64_t desk = AddRole("desk", "{\"usercfg\":1,\"usercfg_changeroledev\":1}\n");
  const int64_t guards = AddRole("guards", "{\"video\":1}\n");
  ASSERT_EQ(AllocateRoleDevices(desk, {1, hall}, {L"1", L"2"}), ADMIN_OK);
  // Gives a role's groups and devices as one text, for example "1,5 / 3". Both lists are sorted,
  // so the order in which rows were inserted does not matter.
  const auto lists = [&](int64_t role) {
    const std::string id = std::to_string(role);
    return Value("SELECT GROUP_CONCAT(organ_id ORDER BY organ_id) FROM sys_role_organ WHERE role_id=" + id) + " / " +
           Value("SELECT GROUP_CONCAT(device_din ORDER BY device_din) FROM sys_role_device WHERE role_id=" + id);
  };
  // Joins the ids in the order given and does not sort, so the expectations have to name them in
  // ascending order to match the text from the database.
  const auto organs = [](std::initializer_list<int64_t> ids) {
    std::string text;
    for (int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  };
  struct Case {
    const char* name;
    bool byAdministrator;
    int64_t role;
    std::list<int64_t> organs;
    std::list<CString> devices;
    int result;
    std::string after;  // the guards' lists afterwards
  };
  const std::string unchanged = organs({1, yard}) + " / 3";
  // The guards start with groups 1 and yard and device 3. Given group 1, hall and device 1 by the
  // desk, they end with 1, hall, yard and devices 1 and 3. Given nothing, they lose group 1, which
  // the desk holds, and keep yard and device 3, which it does not. The administrator's list simply
  // replaces theirs.
  const Case cases[] = {
      {"a device of the allocator's own; the rest stays", false, guards, {1, hall}, {L"1"}, ADMIN_OK,
       organs({1, hall, yard}) + " / 1,3"},
      {"nothing chosen: what the allocator cannot see stays", false, guards, {}, {}, ADMIN_OK, organs({yard}) + " / 3"},
      {"a device the allocator lacks", false, guards, {1, yard}, {L"3", L"4"}, ADMIN_DEVICES_BEYOND, unchanged},
      {"a group the allocator lacks", false, guards, {1, gate}, {}, ADMIN_DEVICES_BEYOND, unchanged},
      {"the allocator's own role", false, desk, {1, hall}, {L"1"}, ADMIN_DEVICES_BEYOND, unchanged},
      {"the administrator gives anything", true, guards, {1, yard}, {L"4"}, ADMIN_OK, organs({1, yard}) + " / 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginAsAdministrator();
    // Puts the guards' lists back as administrator, so a case does not start from the result of
    // the one before.
    ASSERT_EQ(AllocateRoleDevices(guards, {1, yard}, {L"3"}), ADMIN_OK);
    const std::string desks = lists(desk);
    // The role id is what counts here: the allocator's own groups and devices are those of the
    // desk role, whichever user is acting.
    if (!c.byAdministrator) LoginWith({"usercfg", "usercfg_changeroledev"}, 1, desk);
    EXPECT_EQ(AllocateRoleDevices(c.role, c.organs, c.devices), c.result);
    EXPECT_EQ(lists(guards), c.after);
    // The allocator's own role must come out of every case as it went in, including the case that
    // names it as the target.
    EXPECT_EQ(lists(desk), desks);
    CDataCache::DeviceIdTextList cached;
    m_cache->getRoleDevices(guards, cached);
    std::string cachedText;
    cached.sort();
    for (const CString& id : cached) cachedText += (cachedText.empty() ? "" : ",") + WstringToUtf8(id.GetString());
    // Takes the part after " / " of the expected text, which is the device list, and holds the
    // cached list to the same result as the table.
    EXPECT_EQ(cachedText, c.after.substr(c.after.find(" / ") + 3));
  }
}

// Whichever way the editor reached the row, saving the logged-in user's own account needs its current
// password: a contact change as much as a new password, with or without the right to edit users.
TEST_F(AdminDbTest, EveryEditOfOnesOwnRowNeedsTheCurrentPassword) {
  const int64_t clerks = AddRole("clerks", "{\"usercfg\":1,\"usercfg_edituser\":1}\n");
  const UserInput clerk = AddUser(L"clerk", L"pw", clerks);
  struct Case {
    const char* name;
    int64_t user;
    bool editRight;
    const wchar_t* current;
    bool newPassword;
    int result;
  };
  // The edit right varies along with the password given. The outcomes follow the password alone:
  // missing or wrong is refused even with the right, and correct is accepted even without it. The
  // administrator gets no exception.
  const Case cases[] = {
      {"a contact change without it", clerk.id, true, L"", false, ADMIN_WRONG_PASSWORD},
      {"a new password with a wrong one", clerk.id, true, L"px", true, ADMIN_WRONG_PASSWORD},
      {"a new password without it", clerk.id, false, L"", true, ADMIN_WRONG_PASSWORD},
      {"a contact change with it", clerk.id, true, L"pw", false, ADMIN_OK},
      {"a new password with it, no edit right", clerk.id, false, L"pw", true, ADMIN_OK},
      {"the administrator without it", 1, true, L"", false, ADMIN_WRONG_PASSWORD},
      {"the administrator with it", 1, true, L"admin", true, ADMIN_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginAsAdministrator();
    // A successful case may leave the password "fresh" behind, so both known passwords and the
    // empty QQ are put back before the next one, and the cache is loaded to match.
    Exec("UPDATE sys_user SET pwd=MD5(IF(id=1, 'admin', 'pw')), qq=''");
    ASSERT_TRUE(m_cache->reloadAll());
    if (c.user == 1) {
      LoginAsAdministrator();
    } else if (c.editRight) {
      LoginWith({"usercfg", "usercfg_edituser"}, c.user, clerks);
    } else {
      LoginWith({}, c.user, clerks);
    }
    _USER_INFO* stored = nullptr;
    ASSERT_TRUE(m_cache->getUser(c.user, stored));
    UserInput own;
    own.id = c.user;
    own.name = stored->name;
    own.roleId = stored->role_id;
    own.storedDigest = stored->pwd;
    // Either a typed password or the stored digest, which together with the stored digest field
    // means no change. The QQ below changes in both variants, so an accepted save has something to
    // show in the row.
    own.password = c.newPassword ? CString(L"fresh") : stored->pwd;
    own.qq = L"8";
    own.currentPassword = c.current;
    const std::string row = "SELECT CONCAT(pwd, '/', qq) FROM sys_user WHERE id=" + std::to_string(c.user);
    const std::string before = Value(row);
    EXPECT_EQ(SaveUser(own), c.result);
    if (c.result != ADMIN_OK) {
      EXPECT_EQ(Value(row), before);
    }
    if (c.result == ADMIN_OK) {
      // Compares just the last two characters, "/8", because the digest in front of them may have
      // changed with the password.
      EXPECT_EQ(Value(row).substr(Value(row).size() - 2), "/8");
    }
  }
}

TEST_F(AdminDbTest, DeletingAnOrganisationMovesItsDevicesOrChangesNothing) {
  int64_t hall = 0;
  ASSERT_EQ(AddOrgan(1, L"hall", L"", hall), ADMIN_OK);
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, ip, ptzport) VALUES (1,1," + std::to_string(hall) +
       ",'d1','10.0.0.1',80),(2,1," + std::to_string(hall) + ",'d2','10.0.0.2',80)");
  // Gives a role the group that is about to go, to show that the deletion clears such rows as
  // well.
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 1, " + std::to_string(hall) + ")");
  m_cache->reloadAll();

  // The failure hits the removal of the group itself. The devices must still stand in the hall and
  // the cache must still know it, so moving devices and deleting the group stand or fall together.
  FailOn("sys_organ", "BEFORE DELETE", "1");
  EXPECT_EQ(DeleteOrgan(hall), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id) FROM sys_device"), std::to_string(hall) + "," + std::to_string(hall));
  _ORGAN_INFO* organ = nullptr;
  EXPECT_TRUE(m_cache->getOrgan(hall, organ));
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(DeleteOrgan(hall), ADMIN_OK);
  // Both devices land in group 1, the default group, and the cached device says the same without a
  // reload.
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id) FROM sys_device"), "1,1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_organ"), "0");
  EXPECT_FALSE(m_cache->getOrgan(hall, organ));
  _DEVICE_INFO* device = nullptr;
  ASSERT_TRUE(m_cache->getDeviceById(L"2", device));
  EXPECT_EQ(device->organ_id, 1);
  EXPECT_EQ(DeleteOrgan(1), ADMIN_NOT_FOUND) << "the default group stays";
}

// Every administration key this program checks: refused without the right (nothing written, a log entry
// naming it), done with it.
TEST_F(AdminDbTest, EachAdministrationKeyIsCheckedByItsAction) {
  // "spare" is edited and handed out, "unused" is the one to be deleted; it needs to be without
  // users, or the deletion would be refused as in use.
  const int64_t spare = AddRole("spare", "null\n");
  const int64_t unused = AddRole("unused", "null\n");
  const int64_t own = AddRole("own", "null\n");  // the acting user's role: it holds the group to give
  ASSERT_EQ(AllocateRoleDevices(own, {1}, {}), ADMIN_OK);
  UserInput target;
  target.name = L"target";
  target.password = L"pw";
  target.roleId = spare;
  ASSERT_EQ(SaveUser(target), ADMIN_OK);
  UserInput victim = target;
  // Saving target filled in its id, and the copy took it over. With -1 the save adds a second
  // user; with the copied id it would have edited the first.
  victim.id = -1;
  victim.name = L"victim";
  ASSERT_EQ(SaveUser(victim), ADMIN_OK);
  struct Case {
    const char* key;
    std::function<int()> action;
    std::string written;  // a count that the action changes
  };
  // The actions run twice, first refused and then allowed. Counting up gives every run a new name
  // or number, so the allowed one changes the value that is compared.
  int serial = 0;
  const Case cases[] = {
      {"usercfg_addrole", [&] { RoleInput r; r.name = L"r"; r.rightsText = "null\n"; return SaveRole(r); },
       "SELECT COUNT(*) FROM sys_role"},
      {"usercfg_editrole",
       [&] { RoleInput r; r.id = spare; r.name = CString(std::to_wstring(++serial).c_str()); r.rightsText = "null\n";
             return SaveRole(r); },
       "SELECT name FROM sys_role WHERE id=" + std::to_string(spare)},
      {"usercfg_changeroledev", [&] { return AllocateRoleDevices(spare, {1}, {}); },
       "SELECT COUNT(*) FROM sys_role_organ"},
      {"usercfg_adduser",
       [&] { UserInput u; u.name = CString((L"n" + std::to_wstring(++serial)).c_str()); u.password = L"p";
             u.roleId = spare; return SaveUser(u); },
       "SELECT COUNT(*) FROM sys_user"},
      {"device_devicegroup", [&] { int64_t id = 0; return AddOrgan(1, L"g", L"", id); },
       "SELECT COUNT(*) FROM sys_organ"},
      {"usercfg_delrole", [&] { return DeleteRole(unused); }, "SELECT COUNT(*) FROM sys_role"},
      {"usercfg_edituser",
       [&] { UserInput u = target; u.storedDigest = u.password = CString(Value("SELECT pwd FROM sys_user WHERE id=" +
                                                                              std::to_string(target.id)).c_str());
             // The digest is read from the row at the moment of the call and handed in as
             // unchanged, so the mobile is the one thing this save alters.
             u.mobile = CString(std::to_wstring(++serial).c_str()); return SaveUser(u); },
       "SELECT mobile FROM sys_user WHERE id=" + std::to_string(target.id)},
      {"usercfg_deluser", [&] { return DeleteUser(victim.id); }, "SELECT COUNT(*) FROM sys_user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = c.key;
    // "usercfg_addrole" gives the module "usercfg". The first login holds just that module key,
    // which shows that the module alone does not open the action.
    const std::string module = key.substr(0, key.find('_'));
    LoginWith({module.c_str()}, 1, own);
    const std::string before = Value(c.written);
    const std::string logged = Value("SELECT COUNT(*) FROM sys_systemlog");
    EXPECT_EQ(c.action(), ADMIN_NO_RIGHT);
    EXPECT_EQ(Value(c.written), before);
    // The row count of the operation log is expected to stay the same on a refusal.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_systemlog"), logged);
    // The same session with the one key added. As nothing else changed, the key is what decides
    // between refusal and success.
    LoginWith({module.c_str(), c.key}, 1, own);
    EXPECT_EQ(c.action(), ADMIN_OK);
    EXPECT_NE(Value(c.written), before);
  }
}

// The address beside each entry: the local end of the route to a server on another computer, else the address of
// the adapter the computer is seen on (one with a gateway, not a bridge of its own), never a loopback address.
TEST(ComputerAddressTest, TheAddressTheServerSees) {
  // An adapter without a gateway, as a computer's own bridge has. It stands first in the lists
  // below, so picking simply the first address would be noticed.
  const ComputerAdapter bridge{{"172.17.0.1"}, false};
  const ComputerAdapter lan{{"0.0.0.0", "192.168.7.20"}, true};
  const struct {
    const char* name;
    std::vector<ComputerAdapter> adapters;
    std::string route;
    std::string expected;
  } cases[] = {
      {"the route's own address", {bridge, lan}, "10.8.0.4", "10.8.0.4"},
      {"a loopback route: the gateway adapter", {bridge, lan}, "127.0.0.1", "192.168.7.20"},
      {"no route: the gateway adapter", {bridge, lan}, "", "192.168.7.20"},
      {"no gateway anywhere: the first address", {bridge}, "", "172.17.0.1"},
      {"no adapter at all", {}, "", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseComputerAddress(c.adapters, c.route), c.expected);
  }
}

TEST_F(AdminDbTest, TheOperationLogListsAdminActionsPagedAndFiltered) {
  // Replaces the computer's real adapters with one known adapter, so the address in the log entry
  // does not depend on the machine running the test.
  win::SetAdapterSource([] {
    win::AdapterInfo lan;
    lan.addresses = {{"0.0.0.0", "0.0.0.0"}, {"10.1.2.3", "255.0.0.0"}};
    lan.gateway = "10.0.0.1";
    return std::vector<win::AdapterInfo>{lan};
  });
  AddRole("logged", "null\n");
  win::SetAdapterSource({});
  std::string response;
  Json::Value request;
  request["type"] = USERLOG_ADDROLE;
  request["page"] = 1;
  request["cnt"] = 10;
  request["ip"] = "";
  request["user"] = "";
  ASSERT_EQ(m_cache->getUserLog("/dc/GetUserLog.php", "", request, response, 30), 0);
  Json::Value reply;
  Json::Reader().parse(response, reply);
  // The log was emptied in SetUp and the request filters by type, so the role just added is the
  // one entry expected.
  ASSERT_EQ(reply["ls"].size(), 1u);
  EXPECT_EQ(reply["ls"][0]["username"].asString(), "admin");
  EXPECT_EQ(reply["ls"][0]["IP"].asString(), "10.1.2.3");
  EXPECT_EQ(reply["ls"][0]["typename"].asString(), "增加角色");
  EXPECT_EQ(reply["ls"][0]["Info"].asString(), "角色：logged（编号 " + Value("SELECT id FROM sys_role WHERE name='logged'") + "）")
      << "in the program's language";

  // Removes the entry of the added role, so the totals below count the 45 inserted rows and no
  // more.
  Exec("DELETE FROM sys_systemlog");
  std::string rows = "INSERT INTO sys_systemlog (proj_id, username, IP, type, Info) VALUES ";
  for (int i = 0; i < 45; ++i) {
    // Every third row belongs to "li", which makes 15; the five addresses have 9 rows apiece; the
    // 22 odd rows have type 301 and the 23 even ones type 303.
    rows += std::string(i ? "," : "") + "(1,'" + (i % 3 == 0 ? "li" : "wang") + "','192.168.0." +
            std::to_string(i % 5) + "'," + (i % 2 ? "301" : "303") + ",'e" + std::to_string(i) + "')";
  }
  Exec(rows);
  struct Case {
    const char* name;
    int type;
    int page;
    std::string ip, user;
    int allcount;
    unsigned rows;
  };
  // The address filter matches part of the text: "0.3" finds 192.168.0.3. With the three filters
  // of the last case i must be even and divisible by 3 and by 5, which leaves 0 and 30, two rows.
  // Past the end the page is empty while the total stays 45.
  const Case cases[] = {
      {"all, first page", -1, 1, "", "", 45, 10},
      {"all, fifth page", -1, 5, "", "", 45, 5},
      {"past the end", -1, 6, "", "", 45, 0},
      {"by type", 301, 1, "", "", 22, 10},
      {"by user", -1, 2, "", "li", 15, 5},
      {"by address", -1, 1, "0.3", "", 9, 9},
      {"all filters", 303, 1, "0.0", "li", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page size of 10 set further up stays in the request, so page 2 of the 15 rows of "li"
    // holds 5.
    request["type"] = c.type;
    request["page"] = c.page;
    request["ip"] = c.ip;
    request["user"] = c.user;
    response.clear();
    ASSERT_EQ(m_cache->getUserLog("", "", request, response, 30), 0);
    Json::Reader().parse(response, reply);
    EXPECT_EQ(reply["allcount"].asInt(), c.allcount);
    EXPECT_EQ(reply["pageidx"].asInt(), c.page);
    EXPECT_EQ(reply["ls"].size(), c.rows);
  }
}

TEST_F(AdminDbTest, AllocatingDevicesToAGroupMovesInAndOutOrChangesNothing) {
  int64_t hall = 0;
  ASSERT_EQ(AddOrgan(1, L"hall", L"", hall), ADMIN_OK);
  const std::string h = std::to_string(hall);
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, ip, ptzport) VALUES (1,1," + h + ",'d1','10.0.0.1',80),"
       "(2,1," + h + ",'d2','10.0.0.2',80),(3,1,1,'d3','10.0.0.3',80),(4,1,1,'d4','10.0.0.4',80)");
  const int64_t role = AddRole("desk", "null\n");
  // Device 4 stands in group 1 and is also on a role's list, which is what blocks its move below.
  ASSERT_EQ(AllocateRoleDevices(role, {}, {L"4"}), ADMIN_OK);
  m_cache->reloadAll();
  const auto organs = [] { return Value("SELECT GROUP_CONCAT(organ_id ORDER BY id) FROM sys_device"); };
  const std::string before = organs();

  // The list is the group's full new membership: 3 and 4 would come in and 1 would go out. Because
  // device 4 is held by a role the whole request is refused, and device 3 does not move either.
  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3", L"4"}), ADMIN_DEVICE_HELD) << "any role's list is consulted";
  EXPECT_EQ(organs(), before);
  // Breaks the move of device 1 out of the hall, the counterpart to device 3 moving in.
  FailOn("sys_device", "BEFORE UPDATE", "NEW.id=1");
  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3"}), ADMIN_DB_FAILED);
  EXPECT_EQ(organs(), before) << "the move in was rolled back with the failed move out";
  _DEVICE_INFO* device = nullptr;
  ASSERT_TRUE(m_cache->getDeviceById(L"3", device));
  EXPECT_EQ(device->organ_id, 1);
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3"}), ADMIN_OK);
  // In order of device id: 1 went back to the default group, 2 stayed, 3 came in and 4 was not
  // touched.
  EXPECT_EQ(organs(), "1," + h + "," + h + ",1");
  // The pointer was fetched before the successful call, so this also shows that the cache updates
  // the device record in place.
  EXPECT_EQ(device->organ_id, hall);
  // Three calls were made and one succeeded, so a single entry shows that the refused and the
  // rolled-back call left none.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_systemlog WHERE type=1301"), "1");
}

}  // namespace
