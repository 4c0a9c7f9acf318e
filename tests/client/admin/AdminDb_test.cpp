// The administration actions against the private test server: roles, their devices, users and
// organisations written database first, with failures injected mid-way leaving database and cache as they
// were; the escalation rules; every catalogue key of this program's administration refused without its
// right (nothing written, a log entry) and done with it; and the operation log's paged, filtered reply.
#include "client/admin/AdminModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "BaseClass/TextConvert.h"
#include "client/DataCache.h"
#include "client/admin/RightsCatalogue.h"
#include "client/admin/UserLogTypes.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/support/TestDb.h"

namespace {

constexpr const char* kResetSql =
    "DROP TRIGGER IF EXISTS t_admin_fail;"
    "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_user WHERE id<>1;"
    "DELETE FROM sys_role WHERE id<>1; DELETE FROM sys_role_device; DELETE FROM sys_role_organ;"
    "DELETE FROM sys_cameraGroup; DELETE FROM sys_systemlog;";

class AdminDbTest : public telvane::test::SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(kResetSql));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.m_nVirtualRootOrganId = 1;
    LoginAsAdministrator();
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
    m_cache->setHost("10.1.2.3");
    ASSERT_TRUE(m_cache->reloadAll());
  }
  void TearDown() override {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
    LoginAsAdministrator();
  }

  static void LoginAsAdministrator() {
    theApp.m_nAdminFlag = 1;
    theApp.m_nUserId = 1;
    theApp.m_strUserName = L"admin";
    theApp.m_mapRights.clear();
  }
  // An ordinary user holding exactly these keys.
  void LoginWith(std::initializer_list<const char*> keys, int64_t userId = 1) {
    theApp.m_nAdminFlag = 0;
    theApp.m_nUserId = userId;
    theApp.m_mapRights.clear();
    for (const char* key : keys) theApp.m_mapRights[key] = 1;
  }

  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }
  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }
  static void FailOn(const std::string& table, const std::string& when, const std::string& condition) {
    Exec("CREATE TRIGGER t_admin_fail " + when + " ON " + table + " FOR EACH ROW BEGIN IF " + condition +
         " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='injected'; END IF; END");
  }

  int64_t AddRole(const char* name, const std::string& rights) {
    RoleInput role;
    role.name = CString(Utf8ToWstring(name).c_str());
    role.rightsText = rights;
    EXPECT_EQ(SaveRole(role), ADMIN_OK);
    return role.id;
  }

  std::unique_ptr<CDataCache> m_cache;
};

TEST_F(AdminDbTest, RolesAreAddedEditedAndDeletedDatabaseFirst) {
  const int64_t id = AddRole("guards", "{\"video\":1}\n");
  ASSERT_GT(id, 1);
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=" + std::to_string(id)), "{\"video\":1}\n");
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

  FailOn("sys_role_organ", "BEFORE DELETE", "1");
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, " + std::to_string(id) + ", 1)");
  EXPECT_EQ(DeleteRole(id), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role WHERE id=" + std::to_string(id)), "1") << "rolled back";
  EXPECT_TRUE(m_cache->getRole(id, cached));
  Exec("DROP TRIGGER t_admin_fail");

  Exec("INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (5, 1, " + std::to_string(id) + ", 'u', 'x')");
  m_cache->reloadAll();
  EXPECT_EQ(DeleteRole(id), ADMIN_IN_USE);
  Exec("DELETE FROM sys_user WHERE id=5");
  m_cache->delUser(5);
  EXPECT_EQ(DeleteRole(id), ADMIN_OK);
  EXPECT_FALSE(m_cache->getRole(id, cached));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_organ WHERE role_id=" + std::to_string(id)), "0");
  EXPECT_EQ(DeleteRole(1), ADMIN_NOT_FOUND) << "the built-in role stays";
}

TEST_F(AdminDbTest, AllocatingSixThousandDevicesIsOneTransaction) {
  const int64_t role = AddRole("wall", "{\"video\":1}\n");
  std::list<CString> devices;
  for (int i = 1; i <= 6000; ++i) devices.push_back(CString(std::to_wstring(i).c_str()));
  ASSERT_EQ(AllocateRoleDevices(role, {1}, {L"77"}), ADMIN_OK);

  FailOn("sys_role_device", "BEFORE INSERT", "NEW.device_din=4500");
  EXPECT_EQ(AllocateRoleDevices(role, {1}, devices), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(device_din) FROM sys_role_device WHERE role_id=" + std::to_string(role)), "77");
  CDataCache::DeviceIdTextList cached;
  m_cache->getRoleDevices(role, cached);
  EXPECT_EQ(cached, (CDataCache::DeviceIdTextList{L"77"}));
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(AllocateRoleDevices(role, {1}, devices), ADMIN_OK);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=" + std::to_string(role)), "6000");
  m_cache->getRoleDevices(role, cached);
  EXPECT_EQ(cached.size(), 6000u);
}

TEST_F(AdminDbTest, UsersKeepTheirDigestAndRefuseBadPasswordsAndTakenNames) {
  const int64_t role = AddRole("ops", "{\"video\":1}\n");
  UserInput user;
  user.name = L"zhang";
  user.password = L"A中";
  user.roleId = role;
  ASSERT_EQ(SaveUser(user), ADMIN_OK);
  const std::string id = std::to_string(user.id);
  EXPECT_EQ(Value("SELECT pwd FROM sys_user WHERE id=" + id), "a64747dd1026a2d3a88fe4c7b6487874");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(name,':',seq) ORDER BY seq) FROM sys_cameraGroup WHERE user_id=" + id),
            "分组1:0,分组2:1,分组3:2,分组4:3,分组5:4");

  UserInput edit = user;
  edit.password = L"a64747dd1026a2d3a88fe4c7b6487874";
  edit.storedDigest = edit.password;
  edit.mobile = L"555";
  EXPECT_EQ(SaveUser(edit), ADMIN_OK);
  EXPECT_EQ(Value("SELECT CONCAT(pwd,'/',mobile) FROM sys_user WHERE id=" + id),
            "a64747dd1026a2d3a88fe4c7b6487874/555");

  struct Case {
    const char* name;
    CString userName;
    CString password;
    int result;
  };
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
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_user"), "2");
}

TEST_F(AdminDbTest, AUserCannotGrantBeyondTheirOwnRights) {
  const int64_t wide = AddRole("wide", "{\"video\":1,\"device\":1}\n");
  const int64_t narrow = AddRole("narrow", "{\"usercfg\":1,\"usercfg_adduser\":1}\n");
  UserInput self;
  self.name = L"clerk";
  self.password = L"pw";
  self.roleId = narrow;
  ASSERT_EQ(SaveUser(self), ADMIN_OK);

  LoginWith({"usercfg", "usercfg_adduser"}, self.id);
  UserInput builtIn;
  builtIn.name = L"boss";
  builtIn.password = L"pw";
  builtIn.roleId = 1;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_ESCALATION) << "built-in roles are the administrator's to give";
  builtIn.roleId = wide;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_ESCALATION) << "a role with rights the clerk lacks";
  builtIn.roleId = narrow;
  EXPECT_EQ(SaveUser(builtIn), ADMIN_OK);

  UserInput own = self;
  _USER_INFO* stored = nullptr;
  ASSERT_TRUE(m_cache->getUser(self.id, stored));
  own.password = stored->pwd;
  own.storedDigest = stored->pwd;
  own.roleId = wide;
  EXPECT_EQ(SaveUser(own), ADMIN_ESCALATION) << "nobody changes their own role";
  own.roleId = narrow;
  own.qq = L"1234";
  EXPECT_EQ(SaveUser(own), ADMIN_OK) << "the own account without the edit right";

  LoginWith({"usercfg", "usercfg_editrole"}, self.id);
  RoleInput forged;
  forged.id = narrow;
  forged.name = L"narrow";
  forged.rightsText = "{\"syscfg\":1,\"usercfg\":1,\"usercfg_adduser\":1}\n";
  EXPECT_EQ(SaveRole(forged), ADMIN_ESCALATION);
  EXPECT_EQ(Value("SELECT rolejson FROM sys_role WHERE id=" + std::to_string(narrow)),
            "{\"usercfg\":1,\"usercfg_adduser\":1}\n");
}

TEST_F(AdminDbTest, DeletingAnOrganisationMovesItsDevicesOrChangesNothing) {
  int64_t hall = 0;
  ASSERT_EQ(AddOrgan(1, L"hall", L"", hall), ADMIN_OK);
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, ip, ptzport) VALUES (1,1," + std::to_string(hall) +
       ",'d1','10.0.0.1',80),(2,1," + std::to_string(hall) + ",'d2','10.0.0.2',80)");
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 1, " + std::to_string(hall) + ")");
  m_cache->reloadAll();

  FailOn("sys_organ", "BEFORE DELETE", "1");
  EXPECT_EQ(DeleteOrgan(hall), ADMIN_DB_FAILED);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id) FROM sys_device"), std::to_string(hall) + "," + std::to_string(hall));
  _ORGAN_INFO* organ = nullptr;
  EXPECT_TRUE(m_cache->getOrgan(hall, organ));
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(DeleteOrgan(hall), ADMIN_OK);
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
  const int64_t spare = AddRole("spare", "null\n");
  const int64_t unused = AddRole("unused", "null\n");
  UserInput target;
  target.name = L"target";
  target.password = L"pw";
  target.roleId = spare;
  ASSERT_EQ(SaveUser(target), ADMIN_OK);
  UserInput victim = target;
  victim.id = -1;
  victim.name = L"victim";
  ASSERT_EQ(SaveUser(victim), ADMIN_OK);
  struct Case {
    const char* key;
    std::function<int()> action;
    std::string written;  // a count that the action changes
  };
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
             u.mobile = CString(std::to_wstring(++serial).c_str()); return SaveUser(u); },
       "SELECT mobile FROM sys_user WHERE id=" + std::to_string(target.id)},
      {"usercfg_deluser", [&] { return DeleteUser(victim.id); }, "SELECT COUNT(*) FROM sys_user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = c.key;
    const std::string module = key.substr(0, key.find('_'));
    LoginWith({module.c_str()}, 1);
    const std::string before = Value(c.written);
    const std::string logged = Value("SELECT COUNT(*) FROM sys_systemlog");
    EXPECT_EQ(c.action(), ADMIN_NO_RIGHT);
    EXPECT_EQ(Value(c.written), before);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_systemlog"), logged);
    LoginWith({module.c_str(), c.key}, 1);
    EXPECT_EQ(c.action(), ADMIN_OK);
    EXPECT_NE(Value(c.written), before);
  }
}

TEST_F(AdminDbTest, TheOperationLogListsAdminActionsPagedAndFiltered) {
  AddRole("logged", "null\n");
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
  ASSERT_EQ(reply["ls"].size(), 1u);
  EXPECT_EQ(reply["ls"][0]["username"].asString(), "admin");
  EXPECT_EQ(reply["ls"][0]["IP"].asString(), "10.1.2.3");
  EXPECT_EQ(reply["ls"][0]["typename"].asString(), "增加角色");

  Exec("DELETE FROM sys_systemlog");
  std::string rows = "INSERT INTO sys_systemlog (proj_id, username, IP, type, Info) VALUES ";
  for (int i = 0; i < 45; ++i) {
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
  ASSERT_EQ(AllocateRoleDevices(role, {}, {L"4"}), ADMIN_OK);
  m_cache->reloadAll();
  const auto organs = [] { return Value("SELECT GROUP_CONCAT(organ_id ORDER BY id) FROM sys_device"); };
  const std::string before = organs();

  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3", L"4"}), ADMIN_DEVICE_HELD) << "any role's list is consulted";
  EXPECT_EQ(organs(), before);
  FailOn("sys_device", "BEFORE UPDATE", "NEW.id=1");
  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3"}), ADMIN_DB_FAILED);
  EXPECT_EQ(organs(), before) << "the move in was rolled back with the failed move out";
  _DEVICE_INFO* device = nullptr;
  ASSERT_TRUE(m_cache->getDeviceById(L"3", device));
  EXPECT_EQ(device->organ_id, 1);
  Exec("DROP TRIGGER t_admin_fail");

  EXPECT_EQ(AllocateOrganDevices(hall, {L"2", L"3"}), ADMIN_OK);
  EXPECT_EQ(organs(), "1," + h + "," + h + ",1");
  EXPECT_EQ(device->organ_id, hall);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_systemlog WHERE type=1301"), "1");
}

}  // namespace
