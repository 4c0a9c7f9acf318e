// Two workstations on one test database: workstation A is a loaded project model with its poller on a connection
// of its own; workstation B is a second model whose writes go through the program's own write operations (or, for
// what B's pages write elsewhere, plain SQL with its counter). What B writes reaches A within seconds: a camera
// added is filed, one reached another way is to be logged in again, one deleted is retired; a role's rights
// reduced hold at once for the user logged in at A, and a disabled user keeps no right. Every write raises
// the counters of exactly the tables it wrote, in its transaction (a refused one raises none), and A's attendance
// save leaves the marks of cameras A does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/DataCache.h"
#include "client/ModelChanges.h"
#include "client/ModelRefreshThread.h"
#include "client/shell/RanvikClientApp.h"
#include "mysql/XMysql.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

namespace {

using telvane::test::SeededDbTestGroup;
using telvane::test::WaitUntil;

constexpr const char* kResetSql =
    "DROP TRIGGER IF EXISTS t_refuse_device;"
    "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_user WHERE id<>1;"
    "DELETE FROM sys_role WHERE id<>1; DELETE FROM sys_role_device; DELETE FROM sys_role_organ;"
    "DELETE FROM sys_record_project; DELETE FROM signin_room;";

class ModelRefreshDbTest : public SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(kResetSql));
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    telvane::test::ResetRights();
    theApp.m_nRoleId = 0;
    m_a = std::make_unique<CDataCache>();
    m_b = std::make_unique<CDataCache>();
    g_pDataCache = m_a.get();
  }

  void TearDown() override {
    if (m_poller) m_poller->Kill(-1);
    m_poller.reset();
    g_pDataCache = nullptr;
    m_a.reset();
    m_b.reset();
    telvane::test::ResetRights();
    theApp.m_nUserId = 0;
    theApp.m_nRoleId = 0;
    theApp.m_mysql.Close();
  }

  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }
  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  // A's poller, started from the counters A was loaded at; what it delivers waits for the test, which applies it
  // to A as the window thread does.
  void StartPolling() {
    ASSERT_TRUE(m_a->reloadAll());
    bool counted = false;
    modelchange::Versions loaded = m_a->changeVersions(&counted);
    ASSERT_TRUE(counted);
    CModelRefreshThread::Account account{Db().host(), Db().database(), Db().user(), Db().password(),
                                         static_cast<int>(Db().port())};
    m_poller = std::make_unique<CModelRefreshThread>(
        account, 1, std::move(loaded), 50, [this](std::unique_ptr<modelchange::Refresh> refresh) {
          std::lock_guard<std::mutex> lock(m_deliveredLock);
          m_delivered.push_back(std::move(refresh));
        });
    ASSERT_EQ(m_poller->Start(0), 0);
    ASSERT_TRUE(m_b->reloadAll());
  }

  // Applies what arrives to A until the condition holds on the results gathered (false after 10 s).
  bool ApplyUntil(const std::function<bool(const ModelRefreshResult&)>& done, ModelRefreshResult& gathered) {
    gathered = ModelRefreshResult();
    return WaitUntil(
        [&] {
          std::vector<std::unique_ptr<modelchange::Refresh>> arrived;
          {
            std::lock_guard<std::mutex> lock(m_deliveredLock);
            arrived.swap(m_delivered);
          }
          for (const auto& refresh : arrived) {
            ModelRefreshResult result;
            m_a->applyRefresh(*refresh, result);
            gathered.tables |= result.tables;
            const auto append = [](std::vector<int64_t>& into, const std::vector<int64_t>& from) {
              into.insert(into.end(), from.begin(), from.end());
            };
            append(gathered.addedDevices, result.addedDevices);
            append(gathered.removedDevices, result.removedDevices);
            append(gathered.reconnectDevices, result.reconnectDevices);
          }
          return done(gathered);
        },
        10000, 20);
  }

  // Runs one of B's writes with B as the program's cache (the device page's writes reach it through g_pDataCache).
  template <typename Write>
  auto AtB(Write write) {
    g_pDataCache = m_b.get();
    auto result = write();
    g_pDataCache = m_a.get();
    return result;
  }

  _DEVICE_INFO* DeviceAt(CDataCache& cache, int64_t id) {
    _DEVICE_INFO* device = nullptr;
    return cache.getDeviceById(CString(std::to_wstring(id).c_str()), device) ? device : nullptr;
  }

  static modelchange::Versions Counters() {
    XMysql db;
    EXPECT_TRUE(db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                        static_cast<int>(Db().port())));
    std::list<XMysqlRecord> rows;
    int64_t count = 0;
    EXPECT_TRUE(db.Select_SQL_V1(modelchange::kReadVersionsSql, rows, count));
    return modelchange::VersionsFromRows(rows);
  }

  std::unique_ptr<CDataCache> m_a;
  std::unique_ptr<CDataCache> m_b;
  std::unique_ptr<CModelRefreshThread> m_poller;
  std::mutex m_deliveredLock;
  std::vector<std::unique_ptr<modelchange::Refresh>> m_delivered;
};

bool Has(const std::vector<int64_t>& ids, int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(ModelRefreshDbTest, CameraAddedChangedAndDeletedAtOneWorkstationReachesTheOther) {
  StartPolling();
  ModelRefreshResult result;

  auto* added = new _DEVICE_INFO;
  added->name = L"gate";
  added->organ_id = 1;
  added->device_type = 1;
  added->ip = L"10.1.1.1";
  added->ptzport = 8000;
  added->user = L"admin";
  added->pwd = L"pw";
  const int64_t id = AtB([&] { return DbInsertDevice(added); });
  ASSERT_GT(id, 0);
  ASSERT_TRUE(ApplyUntil([&](const ModelRefreshResult& r) { return Has(r.addedDevices, id); }, result))
      << "the camera added at B is filed at A";
  _DEVICE_INFO* atA = DeviceAt(*m_a, id);
  ASSERT_NE(atA, nullptr);
  EXPECT_EQ(atA->name, CString(L"gate"));
  EXPECT_TRUE(result.removedDevices.empty());

  // A new name is shown; the session stays.
  const _DEVICE_INFO openedForName = *DeviceAt(*m_b, id);
  _DEVICE_INFO renamed = openedForName;
  renamed.name = L"front gate";
  ASSERT_GE(AtB([&] { return DbUpdateDevice(openedForName, renamed); }), 0);
  ASSERT_TRUE(ApplyUntil([&](const ModelRefreshResult&) { return DeviceAt(*m_a, id)->name == L"front gate"; }, result));
  EXPECT_TRUE(result.reconnectDevices.empty());
  EXPECT_EQ(DeviceAt(*m_a, id), atA) << "the record is updated in place";

  // A new address: the camera is to be logged in again where it now is.
  const _DEVICE_INFO openedForAddress = *DeviceAt(*m_b, id);
  _DEVICE_INFO moved = openedForAddress;
  moved.ip = L"10.1.1.2";
  ASSERT_GE(AtB([&] { return DbUpdateDevice(openedForAddress, moved); }), 0);
  ASSERT_TRUE(ApplyUntil([&](const ModelRefreshResult& r) { return Has(r.reconnectDevices, id); }, result));
  EXPECT_EQ(atA->ip, CString(L"10.1.1.2"));

  // Deleted at B: retired at A, its record kept readable with its validity word cleared.
  ASSERT_GE(AtB([&] { return DbDeleteDevice(*DeviceAt(*m_b, id)); }), 0);
  ASSERT_TRUE(ApplyUntil([&](const ModelRefreshResult& r) { return Has(r.removedDevices, id); }, result));
  EXPECT_EQ(DeviceAt(*m_a, id), nullptr);
  EXPECT_EQ(atA->magic, 0u);
  _DEVICE_INFO copy;
  EXPECT_FALSE(m_a->getDeviceCopy(CString(std::to_wstring(id).c_str()), copy)) << "no thread finds it any more";
}

TEST_F(ModelRefreshDbTest, RightsReducedAtOneWorkstationHoldAtOnceForTheUserLoggedInAtTheOther) {
  Exec("INSERT INTO sys_role (id, proj_id, name, level, registered_role, rolejson) VALUES"
       " (2, 1, 'guard', 1, 0, '{\"device\":1,\"useradmin\":1}');"
       "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user) VALUES"
       " (2, 1, 2, 'li', '', 0, 0);");
  StartPolling();
  _ROLE_INFO role;
  ASSERT_TRUE(m_a->getRole(2, role));
  theApp.m_nUserId = 2;
  theApp.SetLoginUser(role);
  ASSERT_TRUE(theApp.HasRight("useradmin"));

  _ROLE_INFO openedRole;
  ASSERT_TRUE(m_b->getRole(2, openedRole));
  _ROLE_INFO reduced = openedRole;
  reduced.rolejson = L"{\"device\":1}";
  ASSERT_GE(m_b->dbUpdateRole(openedRole, reduced), 0);
  ModelRefreshResult result;
  ASSERT_TRUE(ApplyUntil([](const ModelRefreshResult& r) { return (r.tables & modelchange::kRoles) != 0; }, result));
  EXPECT_EQ(theApp.RefreshLoginUser(*m_a), 1);
  EXPECT_FALSE(theApp.HasRight("useradmin"));
  EXPECT_TRUE(theApp.HasRight("device"));
  EXPECT_EQ(theApp.RefreshLoginUser(*m_a), 0) << "nothing more changed";

  // Another program disables the account: the user keeps no right and no role's cameras.
  Exec("START TRANSACTION; UPDATE sys_user SET deleted_flag=1 WHERE id=2; " +
       modelchange::BumpSql(modelchange::kUsers) + "; COMMIT;");
  ASSERT_TRUE(ApplyUntil([](const ModelRefreshResult& r) { return (r.tables & modelchange::kUsers) != 0; }, result));
  EXPECT_EQ(theApp.RefreshLoginUser(*m_a), -1);
  EXPECT_FALSE(theApp.HasRight("device"));
  EXPECT_EQ(theApp.m_nRoleId, -1);
}

// A poll the database does not answer changes nothing: the change waits for the next poll that is answered, and
// a poll after a delivered one finds nothing new.
TEST_F(ModelRefreshDbTest, APollWithoutAnswerKeepsTheChangeForTheNextOne) {
  ASSERT_TRUE(m_a->reloadAll());
  CModelRefreshThread poller({}, 1, m_a->changeVersions(), 1000, [](std::unique_ptr<modelchange::Refresh>) {});
  Exec("START TRANSACTION; INSERT INTO sys_organ (id, proj_id, name, parent_id) VALUES (7, 1, 'yard', 1); " +
       modelchange::BumpSql(modelchange::kOrgans) + "; COMMIT;");
  XMysql away;  // never connected: every query fails
  bool answered = true;
  EXPECT_EQ(poller.PollOnce(away, answered), nullptr);
  EXPECT_FALSE(answered);

  XMysql db;
  ASSERT_TRUE(db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                      static_cast<int>(Db().port())));
  std::unique_ptr<modelchange::Refresh> refresh = poller.PollOnce(db, answered);
  ASSERT_NE(refresh, nullptr);
  EXPECT_TRUE(answered);
  EXPECT_EQ(refresh->tables, static_cast<unsigned>(modelchange::kOrgans));
  EXPECT_EQ(refresh->rows[modelchange::kOrgans].size(), 2u) << "the root and the new group";
  EXPECT_EQ(poller.PollOnce(db, answered), nullptr);
  EXPECT_TRUE(answered);
}

// Each write raises the counters of exactly the tables it wrote, committed with it; a write the server refuses
// raises none, so no workstation reads again for nothing.
TEST_F(ModelRefreshDbTest, WritesRaiseTheCountersOfTheirTablesInTheirTransaction) {
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, ip, ptzport) VALUES"
       " (1, 1, 1, 'cam', 1, '10.0.0.1', 80)");
  ASSERT_TRUE(m_b->reloadAll());
  g_pDataCache = m_b.get();
  struct Case {
    const char* name;
    std::function<bool()> write;
    unsigned tables;
  } cases[] = {
      {"group added", [&] { return m_b->dbAddOrgan(1, L"hall", 1, 0, L"") > 0; }, modelchange::kOrgans},
      {"attendance cameras", [&] { return m_b->dbSetAttendDevices({1}) >= 0; }, modelchange::kDevices},
      {"room with its camera", [&] { return m_b->dbAddRoom("room", {1}) > 0; }, modelchange::kDevices},
      {"room deleted by the sign-in procedure",
       [&] {
         return Db().Execute("CALL p_SignIn_DeleteRoom('" + Value("SELECT MAX(RoomID) FROM signin_room") + "')") &&
                Value("SELECT COUNT(*) FROM signin_room") == "0";
       },
       modelchange::kDevices},
      {"rights of a role",
       [&] { return m_b->dbSetRoleRights(1, 1, {1}, {L"1"}) >= 0; },
       modelchange::kRoleDevices | modelchange::kRoleOrgans},
      {"refused camera update",
       [&] {
         Exec("CREATE TRIGGER t_refuse_device BEFORE UPDATE ON sys_device FOR EACH ROW"
              " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by test'");
         const _DEVICE_INFO opened = *DeviceAt(*m_b, 1);
         _DEVICE_INFO device = opened;
         device.name = L"refused";
         const bool refused = DbUpdateDevice(opened, device) < 0;
         Exec("DROP TRIGGER t_refuse_device");
         return refused;
       },
       0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const modelchange::Versions before = Counters();
    EXPECT_TRUE(c.write());
    EXPECT_EQ(modelchange::ChangedTables(before, Counters()), c.tables);
  }
}

// A's attendance save clears only the cameras A knows: one that B added after A loaded keeps its mark.
TEST_F(ModelRefreshDbTest, AttendanceSaveKeepsTheMarksOfCamerasThisWorkstationDoesNotKnow) {
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, IsAttend) VALUES"
       " (1, 1, 1, 'a', 1, 1), (2, 1, 1, 'b', 1, 1)");
  ASSERT_TRUE(m_a->reloadAll());
  Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, IsAttend) VALUES (3, 1, 1, 'c', 1, 1)");
  EXPECT_GE(m_a->dbSetAttendDevices({1}), 0);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(id, ':', IsAttend) ORDER BY id) FROM sys_device"), "1:1,2:0,3:1");
}

}  // namespace
