// CDataCache against the private test server: loading the seeded project, devices and rights, reloads that
// keep records valid, login refusals, and every write - with names holding quotes and backslashes, hostile
// id texts, failing statements, and the secrets that must never reach the event log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/PasswordDigest.h"
#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "client/shell/RanvikClientApp.h"
#include "client/DataCache.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TestDb.h"

using telvane::test::SeededDbTestGroup;

namespace {

// Leaves the rows with id 1 in organisations, users, roles and projects, because the tests log in
// as the seeded admin and use organisation 1 as the root; rows a test adds itself therefore start
// at id 2. The trigger goes first: one left by a test that stopped early would refuse device
// updates in the next.
constexpr const char* kResetSql =
    "DROP TRIGGER IF EXISTS t_refuse_device;"
    "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_user WHERE id<>1;"
    "DELETE FROM sys_role WHERE id<>1; DELETE FROM sys_role_device; DELETE FROM sys_role_organ;"
    "DELETE FROM sys_role_right; DELETE FROM sys_record_project; DELETE FROM sys_version;"
    "DELETE FROM signin_room; DELETE FROM sys_cameraGroup; DELETE FROM sys_project WHERE id<>1;";

// Texts that break statements built carelessly.
const std::vector<CString>& TrickyTexts() {
  // Each text breaks a different shortcut. The trailing backslash would swallow the closing quote
  // of a literal, the quote followed by a statement would end it early, and the Chinese text puts
  // a backslash and a quote between multi-byte characters. The last entry is looked up again with
  // back() once the round-trip loop is over.
  static const std::vector<CString> texts = {L"O'Brien", L"back\\slash\\", L"say \"hi\"", L"'; DROP TABLE sys_user; --",
                                             L"门口 \\' 摄像头", L"tab\there\nline"};
  return texts;
}

// The cache holds wide text while the database helper returns UTF-8, so expected values are
// converted before they are compared or logged.
std::string Utf8(const CString& text) { return WstringToUtf8(std::wstring(text.View())); }

// Gives each test a reset database, a client connection and an empty cache. Tests prepare and
// check rows through Db(), but the code under test also reads global state: theApp for project,
// keys and role, and g_pDataCache for the cache. Rows written through Db() reach the cache only
// when a test calls a load or reload.
class DataCacheDbTest : public SeededDbTestGroup {
 protected:
  // An ASSERT in the base class only leaves the base SetUp, so its outcome has to be asked for
  // here before the database is touched.
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(kResetSql));
    // The client gets a connection of its own beside the one behind Db(), so what a test checks
    // through Db() is what another client would see.
    ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                    Db().password().c_str(), static_cast<int>(Db().port())));
    // theApp outlives each test, so project, keys, rights and role are set back here; otherwise
    // one test's project 2 or role 6 would carry over into the next.
    theApp.m_projectInfo = _PROJECT_INFO();
    theApp.m_projectInfo.id = 1;
    theApp.SetAppKeys(APP_DEFAULT_APPID, APP_DEFAULT_APPPWD);
    telvane::test::ResetRights();
    theApp.m_nRoleId = 0;
    NewCache();
  }

  // Runs even when SetUp stopped early, so m_cache may still be null, which reset() accepts. The
  // global pointer is cleared before the cache dies, and the connection is closed last, when no
  // cache is left.
  void TearDown() override {
    g_pDataCache = nullptr;
    m_cache.reset();
    theApp.m_mysql.Close();
  }

  // Also used in the middle of a test to prove that data comes from the database and not from
  // records already in memory. The global is nulled first so that it never points at the old cache
  // while that one is destroyed.
  void NewCache() {
    g_pDataCache = nullptr;
    m_cache = std::make_unique<CDataCache>();
    g_pDataCache = m_cache.get();
  }

  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }
  // ASSERT_TRUE returns from this helper only: a failed statement marks the test as failed, but
  // the test body runs on. The text may hold several statements separated by semicolons.
  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }

  // Writes the row only, so a load must follow before Device() can find it. The address is placed
  // in the statement unescaped and must be plain text. Name, user and password are fixed, for id 4
  // 'dev4', 'admin' and 'pw'.
  static void InsertDevice(int64_t id, const std::string& ip, int port, int64_t organ = 1, int type = 1,
                           int64_t project = 1) {
    Exec("INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, ip, ptzport, user, pwd) VALUES (" +
         std::to_string(id) + "," + std::to_string(project) + "," + std::to_string(organ) + ",'dev" +
         std::to_string(id) + "'," + std::to_string(type) + ",'" + ip + "'," + std::to_string(port) +
         ",'admin','pw')");
  }

  // Refuses device updates that set the column to the value for one device, as a broken row would.
  static void RefuseDeviceUpdate(const std::string& column, int64_t value, int64_t deviceId) {
    // NEW is the row as it would be after the update, so with ("IsAttend", 1, 255) any update that
    // leaves device 255 marked fails, even if the mark was already there. The trigger name is
    // fixed, so an earlier trigger has to be dropped before the next is created.
    Exec("CREATE TRIGGER t_refuse_device BEFORE UPDATE ON sys_device FOR EACH ROW BEGIN IF NEW." + column + "=" +
         std::to_string(value) + " AND NEW.id=" + std::to_string(deviceId) +
         " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by test'; END IF; END");
  }

  // Turns the found flag and output pointer into one pointer, null when the id is not cached. The
  // record belongs to the cache; callers must not delete it.
  _DEVICE_INFO* Device(const wchar_t* idText) {
    _DEVICE_INFO* device = nullptr;
    return m_cache->getDeviceById(idText, device) ? device : nullptr;
  }

  // The sole owner of the cache; g_pDataCache only points at the same object.
  std::unique_ptr<CDataCache> m_cache;
};

// ---------------------------------------------------------------------------------------------------------
// Project, root organisation, login

TEST_F(DataCacheDbTest, ProjectIsSelectedByApplicationIdAndPassword) {
  _PROJECT_INFO project;
  // Uses the default keys from SetUp, which belong to the seeded project 1.
  ASSERT_TRUE(m_cache->getProject(project));
  EXPECT_EQ(project.id, 1);
  EXPECT_EQ(project.name, CString(L"本地项目"));
  EXPECT_EQ(project.appid, CString(L"telvane"));
  // A value that no lookup would give, so an output left untouched can be told from one set to 0
  // or -1.
  int64_t root = -5;
  ASSERT_TRUE(m_cache->getVirtualRootOrganId(root));
  EXPECT_EQ(root, 1);

  // One pair has a wrong password and one a wrong id. In the third, both texts would turn the
  // condition into one that is true for every row if they were placed in the statement as they
  // are. The name "kept" shows that a refusal leaves the caller's record alone.
  for (const auto& keys : std::vector<std::pair<const char*, const char*>>{
           {"telvane", "wrong"}, {"other", "telvane-local"}, {"x' OR '1'='1", "x' OR '1'='1"}}) {
    theApp.SetAppKeys(keys.first, keys.second);
    _PROJECT_INFO untouched;
    untouched.name = L"kept";
    EXPECT_FALSE(m_cache->getProject(untouched)) << keys.first;
    EXPECT_EQ(untouched.name, CString(L"kept"));
  }

  theApp.m_projectInfo.id = 2;  // a project without a root organisation
  root = -5;
  EXPECT_FALSE(m_cache->getVirtualRootOrganId(root));
  EXPECT_EQ(root, -5);
}

// checkUserLogin returns the user's id on success and -1 on refusal. It works on the loaded users,
// so the rows have to be in place before reloadAll.
TEST_F(DataCacheDbTest, LoginRefusesDeletedUsersMissingRolesAndWrongCase) {
  Exec("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (2, 1, 'viewers', '{\"video\":1}')");
  // Each user but the first has one flaw: 3 is flagged deleted, 4 names role 9, which does not
  // exist, and 5 belongs to project 2. All share the password 'pw', so the password cannot be the
  // reason for a refusal.
  Exec("INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag) VALUES "
       "(2, 1, 2, 'viewer', MD5('pw'), 0), (3, 1, 2, 'gone', MD5('pw'), 1), (4, 1, 9, 'orphan', MD5('pw'), 0),"
       "(5, 2, 2, 'elsewhere', MD5('pw'), 0)");
  m_cache->reloadAll();

  _ROLE_INFO role;
  EXPECT_EQ(m_cache->checkUserLogin(L"admin", L"admin", role), 1);
  EXPECT_NE(role.registered_role, 0);
  EXPECT_EQ(m_cache->checkUserLogin(L"viewer", L"pw", role), 2);
  EXPECT_EQ(role.id, 2);
  // With the administrator flag off, the answers depend on the role's JSON: {"video":1} grants
  // video and leaves device refused.
  theApp.m_nAdminFlag = 0;
  theApp.SetLoginUser(role);
  EXPECT_TRUE(theApp.HasRight("video"));
  EXPECT_FALSE(theApp.HasRight("device"));

  // Differs from the stored name in its first letter only. Database collations often ignore case,
  // so this holds the login to an exact comparison.
  EXPECT_EQ(m_cache->checkUserLogin(L"Viewer", L"pw", role), -1);
  EXPECT_EQ(m_cache->checkUserLogin(L"gone", L"pw", role), -1);
  EXPECT_EQ(m_cache->checkUserLogin(L"orphan", L"pw", role), -1);
  // The last successful login had left role 2 in this record; a refusal has to overwrite it so
  // that a caller cannot go on with the earlier user's rights.
  EXPECT_EQ(role.id, -1);
  EXPECT_EQ(m_cache->checkUserLogin(L"elsewhere", L"pw", role), -1) << "users of other projects are not loaded";
  // A password of 128 letters for an existing user is refused like any other wrong one.
  EXPECT_EQ(m_cache->checkUserLogin(L"admin", CString(L'a', 128), role), -1);
}

// Declared here because the password test below needs it, while the definition stands with the
// event log tests at the end.
std::string ReadEventLogs();

// A digest of the older MD5 form is stored again in the salted form at a login that matched it, and only where
// the row still holds the digest that was checked: a password changed meanwhile by another client stays.
TEST_F(DataCacheDbTest, AnOlderDigestIsRenewedAtLoginOnlyWhereTheRowStillHoldsIt) {
  // Fewer iterations keep the repeated digests quick. The setting outlives the test, so the
  // default is put back at the end.
  SetPasswordWorkFactor(1000);
  Exec("INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (2, 1, 'viewers', '{\"video\":1}');"
       "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (2, 1, 2, 'viewer', MD5('pw'))");
  m_cache->reloadAll();
  const auto stored = [] { return Db().QueryValue("SELECT pwd FROM sys_user WHERE id=2").value_or(""); };
  _ROLE_INFO role;

  // From here the cache holds MD5('pw') and the row MD5('changed'). The login with "pw" matches
  // the cached digest, but the renewal must find the row no longer holding that digest and write
  // nothing.
  Exec("UPDATE sys_user SET pwd=MD5('changed') WHERE id=2");  // another client, after this one loaded
  EXPECT_EQ(m_cache->checkUserLogin(L"viewer", L"pw", role), 2) << "the cache still holds the old digest";
  // The two fallbacks differ, "" and "?", so two failed queries cannot pass as equal.
  EXPECT_EQ(stored(), Db().QueryValue("SELECT MD5('changed')").value_or("?")) << "the change is kept";

  // After the reload the cache and the row agree again. Now "pw" is refused, and "changed" both
  // matches and renews the row.
  m_cache->reloadAll();
  EXPECT_EQ(m_cache->checkUserLogin(L"viewer", L"pw", role), -1);
  EXPECT_EQ(m_cache->checkUserLogin(L"viewer", L"changed", role), 2);
  const std::string renewed = stored();
  // The salt makes the new digest unpredictable, so it is checked against the password and not
  // compared with a fixed text.
  EXPECT_EQ(CheckPasswordDigest(L"changed", renewed), PasswordMatch::kYes) << renewed;
  _USER_INFO* cached = nullptr;
  // The cached record has to take the new digest along with the row; with the old one still
  // cached, later logins would go on comparing against a digest the row no longer holds.
  ASSERT_TRUE(m_cache->getUser(2, cached));
  EXPECT_EQ(Utf8(cached->pwd), renewed);
  EXPECT_EQ(m_cache->checkUserLogin(L"viewer", L"changed", role), 2);
  EXPECT_EQ(stored(), renewed) << "a digest of today's form is left alone";
  // Searches the log for the part after the last '$'. Without any '$', rfind gives npos, npos + 1
  // wraps to 0, and the whole digest is searched for.
  EXPECT_EQ(ReadEventLogs().find(renewed.substr(renewed.rfind('$') + 1)), std::string::npos);
  SetPasswordWorkFactor(kDefaultPasswordIterations);
}

// ---------------------------------------------------------------------------------------------------------
// Devices: loading and reloading

TEST_F(DataCacheDbTest, DevicesLoadWithoutHiddenTypeAndFileByAddress) {
  // Five rows, of which three count: 2 has type 15 and 5 belongs to project 2. Device 5 repeats
  // the address and port of device 1, so a load that ignored the project could file the wrong
  // record under that address.
  InsertDevice(1, "10.0.0.1", 80);
  InsertDevice(2, "10.0.0.2", 80, 1, 15);
  InsertDevice(3, "", 90);
  InsertDevice(4, "10.0.0.4", 80);
  InsertDevice(5, "10.0.0.1", 80, 1, 1, 2);
  m_cache->loadDevices();

  EXPECT_EQ(m_cache->getDeviceCount(), 3);
  EXPECT_EQ(Device(L"2"), nullptr) << "type 15 never enters the cache";
  EXPECT_EQ(Device(L"5"), nullptr) << "another project's device";
  _DEVICE_INFO* found = nullptr;
  // The address key is the ip, an underscore and the port, so a device with an empty ip and port
  // 90 is filed under "_90".
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"_90", found));
  EXPECT_EQ(found->id, 3);
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.1_80", found));
  EXPECT_EQ(found->id, 1) << "not the other project's device of that address";
  ASSERT_NE(Device(L"4"), nullptr);
  EXPECT_EQ(Device(L"4")->status, 0);
  EXPECT_EQ(Device(L"4")->user, CString(L"admin"));
}

TEST_F(DataCacheDbTest, ReloadUpdatesRecordsInPlaceAndRetiresRemovedOnes) {
  InsertDevice(1, "10.0.0.1", 80);
  InsertDevice(7, "10.0.0.7", 80);
  m_cache->reloadDevices();
  _DEVICE_INFO* first = Device(L"1");
  ASSERT_NE(first, nullptr);
  first->status = 1;
  // Only a non-null marker that has to survive the reload; it points at the record itself and is
  // not a real session.
  first->session = reinterpret_cast<_DEVICE_HANDLE*>(first);

  Exec("UPDATE sys_device SET name='moved', ip='10.0.0.9' WHERE id=1; DELETE FROM sys_device WHERE id=7");
  InsertDevice(8, "10.0.0.8", 80);
  // The second reload meets device 7 already retired and device 1 already filed under its new
  // address, and must change nothing more.
  m_cache->reloadDevices();
  m_cache->reloadDevices();

  EXPECT_EQ(Device(L"1"), first) << "the same record, updated";
  EXPECT_EQ(first->magic, DEVICE_INFO_MAGIC);
  EXPECT_EQ(first->name, CString(L"moved"));
  // Status and session were set on the cached record and not in the row, so a reload that built
  // the record anew would lose them.
  EXPECT_EQ(first->status, 1);
  EXPECT_NE(first->session, nullptr);
  EXPECT_EQ(Device(L"7"), nullptr);
  ASSERT_NE(Device(L"8"), nullptr);
  // Devices 1 and 8; the retired record of device 7 is not counted.
  EXPECT_EQ(m_cache->getDeviceCount(), 2);

  _DEVICE_INFO* found = nullptr;
  ASSERT_TRUE(m_cache->getDeviceByIpPort(L"10.0.0.9_80", found));
  EXPECT_EQ(found, first);
  // The address lookup has to follow the move as well: the old key must be gone, or it would still
  // lead to device 1 at an address it no longer has.
  EXPECT_FALSE(m_cache->getDeviceByIpPort(L"10.0.0.1_80", found)) << "the address the device left";
  EXPECT_FALSE(m_cache->getDeviceByIpPort(L"10.0.0.7_80", found));
}

TEST_F(DataCacheDbTest, ARemovedDeviceKeepsAReadableRecordWithItsValidityWordCleared) {
  InsertDevice(7, "10.0.0.7", 80);
  m_cache->loadDevices();
  _DEVICE_INFO* held = Device(L"7");  // as a page would keep it as list-item data
  ASSERT_NE(held, nullptr);
  Exec("DELETE FROM sys_device WHERE id=7");
  m_cache->reloadDevices();
  // Reading through the old pointer is allowed because the cache retires a removed record and does
  // not free it. Holders tell a live record from a retired one by comparing magic with
  // DEVICE_INFO_MAGIC; the other fields, such as idText, stay readable.
  EXPECT_EQ(held->magic, 0u);
  EXPECT_EQ(held->idText, CString(L"7"));
}

// ---------------------------------------------------------------------------------------------------------
// Organisations, rights, version, plans: loading

TEST_F(DataCacheDbTest, LoadingAgainRefreshesRecordsAndNeverDuplicatesRights) {
  ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {{2, "first"}}, {}));
  // Role 2's device 12 is there to show that rights are kept apart by role: it must not turn up in
  // the list of role 1.
  Exec("INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 1, 10), (1, 1, 11), (2, 1, 12)");
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 1, 2)");
  m_cache->loadOrgans();
  m_cache->loadRoleDevices();
  m_cache->loadRoleOrgans();
  // The second load meets one renamed record, one right that is gone and others unchanged, so it
  // has to update, drop and keep in the same pass.
  Exec("UPDATE sys_organ SET name='second' WHERE id=2; DELETE FROM sys_role_device WHERE device_din=11");
  m_cache->loadOrgans();
  m_cache->loadRoleDevices();
  m_cache->loadRoleOrgans();

  CDataCache::OrganMap organs;
  m_cache->getOrganMap(organs);
  ASSERT_EQ(organs.size(), 2u);
  EXPECT_EQ(organs[2]->name, CString(L"second"));
  CDataCache::DeviceIdTextList devices;
  ASSERT_TRUE(m_cache->getRoleDevices(1, devices));
  // A load that only appended would give 10, 11, 10 here; the expected list has neither the
  // removed 11 nor a second 10.
  EXPECT_EQ(devices, (CDataCache::DeviceIdTextList{L"10"}));
  CDataCache::IdList organIds;
  ASSERT_TRUE(m_cache->getRoleOrgans(1, organIds));
  EXPECT_EQ(organIds, (CDataCache::IdList{2}));
  EXPECT_TRUE(m_cache->reloadRoleDevices());
  m_cache->getRoleDevices(1, devices);
  EXPECT_EQ(devices.size(), 1u);
}

TEST_F(DataCacheDbTest, VersionIsTheFirstRowOfThisClient) {
  m_cache->loadVersion();
  EXPECT_EQ(m_cache->versionText, "");
  // Row 1 belongs to another application, and row 4 spells the name with capitals. Of the two
  // matching rows the one with the lower id wins, so the result is 1.2.3 although 2.0 is also
  // stored.
  Exec("INSERT INTO sys_version (id, app, version) VALUES (1, 'other', '9.9'), (2, 'ranvikclient', '1.2.3'),"
       "(3, 'ranvikclient', '2.0'), (4, 'RanvikClient', '3.0')");
  m_cache->loadVersion();
  EXPECT_EQ(m_cache->versionText, "1.2.3");
  // The argument is measured against the version just loaded: 1.2.2 is below 1.2.3, while an equal
  // version does not count as lower.
  EXPECT_TRUE(IsClientVersionLower("1.2.2"));
  EXPECT_FALSE(IsClientVersionLower("1.2.3"));
}

// The buffer starts filled with zeros, so the text is terminated wherever the encoder stops; the
// 236 characters of a schedule fit well within 300.
std::string EncodeSchedule(const unsigned char* schedule) {
  char text[300] = {};
  Base64Encode(schedule, RECORD_SCHEDULE_BYTES, text);
  return text;
}

TEST_F(DataCacheDbTest, PlansLoadTheirScheduleFromBase64) {
  unsigned char schedule[RECORD_SCHEDULE_BYTES];
  // Positions 24, 49 and so on hold a zero byte; elsewhere every third position holds '1' and the
  // rest '0'. The zero bytes inside the data catch any copy that treats the schedule as a string
  // and stops at position 24.
  for (int i = 0; i < RECORD_SCHEDULE_BYTES; ++i) schedule[i] = (i % 25 == 24) ? 0 : ((i % 3) ? '0' : '1');
  const std::string stored = EncodeSchedule(schedule);
  // Base64 writes four characters for each started group of three bytes, so 236 characters are 59
  // groups.
  ASSERT_EQ(stored.size(), 236u);
  Exec("INSERT INTO sys_record_project (ProjID, proj_id, ProjName, ProjTime, IsEnabled) VALUES "
       "(3, 1, 'day', '" + stored + "', 1), (4, 1, 'none', '', 0), (5, 2, 'elsewhere', '', 0)");
  ASSERT_TRUE(m_cache->loadRecordProjects());

  CDataCache::RecordProjectMap plans;
  m_cache->getRecordProjectMap(plans);
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(std::memcmp(plans[3]->schedule, schedule, RECORD_SCHEDULE_BYTES), 0);
  EXPECT_EQ(Utf8(plans[3]->ProjTime), stored);
  // An empty stored text has to give a schedule of zero bytes, not leftover memory.
  const unsigned char zeros[RECORD_SCHEDULE_BYTES] = {};
  EXPECT_EQ(std::memcmp(plans[4]->schedule, zeros, RECORD_SCHEDULE_BYTES), 0);

  _RECORD_PROJECT copy;
  ASSERT_TRUE(m_cache->getRecordProject(copy, 3));
  EXPECT_EQ(std::memcmp(copy.schedule, schedule, RECORD_SCHEDULE_BYTES), 0);
  // A failed lookup marks the record through proj_id, which becomes -1, and leaves the other
  // fields as the caller had them.
  _RECORD_PROJECT missing;
  missing.ProjName = L"kept";
  EXPECT_FALSE(m_cache->getRecordProject(missing, 99));
  EXPECT_EQ(missing.proj_id, -1);
  EXPECT_EQ(missing.ProjName, CString(L"kept"));
}

// ---------------------------------------------------------------------------------------------------------
// Writes: every text round-trips exactly

TEST_F(DataCacheDbTest, TrickyTextsRoundTripThroughEveryWrite) {
  // Every write gets the same text, one text per pass, and the row is read back through the other
  // connection. A text escaped twice, cut short or not escaped at all would show as a difference
  // from expected.
  InsertDevice(1, "10.0.0.1", 80);
  m_cache->loadDevices();
  for (const CString& text : TrickyTexts()) {
    SCOPED_TRACE(Utf8(text));
    const std::string expected = Utf8(text);

    const int64_t organ = m_cache->dbAddOrgan(1, text, 1, 0, text);
    ASSERT_GT(organ, 0);
    EXPECT_EQ(Value("SELECT name FROM sys_organ WHERE id=" + std::to_string(organ)), expected);
    // The update takes the record as it was opened and as it is now, so the opened copy repeats
    // what the insert has just written.
    _ORGAN_INFO openedOrgan;
    openedOrgan.id = static_cast<int>(organ);
    openedOrgan.name = text;
    openedOrgan.remark = text;
    _ORGAN_INFO editedOrgan = openedOrgan;
    editedOrgan.name = text + L"2";
    EXPECT_EQ(m_cache->dbUpdateOrgan(openedOrgan, editedOrgan), kRowSaved);
    EXPECT_EQ(Value("SELECT name FROM sys_organ WHERE id=" + std::to_string(organ)), expected + "2");

    const int64_t user = m_cache->dbAddUser(1, text, L"0123456789abcdef0123456789abcdef", text, text, text, 1, text, 0);
    ASSERT_GT(user, 0);
    // CONCAT gives NULL as soon as one part is NULL, so the match also proves that none of the
    // five columns was lost.
    EXPECT_EQ(Value("SELECT CONCAT(name,mobile,qq,weixin,remark) FROM sys_user WHERE id=" + std::to_string(user)),
              expected + expected + expected + expected + expected);
    _USER_INFO openedUser;
    openedUser.id = static_cast<int>(user);
    openedUser.name = openedUser.mobile = openedUser.qq = openedUser.weixin = text;
    openedUser.pwd = L"0123456789abcdef0123456789abcdef";
    openedUser.role_id = 1;
    _USER_INFO editedUser = openedUser;
    // The emptied mobile number has to be stored as empty, not passed over as unchanged; the bars
    // in the query below make the empty column visible as "||".
    editedUser.pwd = L"";
    editedUser.mobile = L"";
    editedUser.deleted_flag = 1;
    EXPECT_EQ(m_cache->dbUpdateUser(openedUser, editedUser), kRowSaved);
    EXPECT_EQ(Value("SELECT CONCAT(name,'|',mobile,'|',deleted_flag) FROM sys_user WHERE id=" + std::to_string(user)),
              expected + "||1");

    const int64_t role = m_cache->dbAddRole(1, text, text, 3, nullptr);
    ASSERT_GT(role, 0);
    EXPECT_EQ(Value("SELECT CONCAT(name,rolejson,registered_role) FROM sys_role WHERE id=" + std::to_string(role)),
              expected + expected + "0");
    // As with the organisation, the opened copy repeats the stored row. The old rights text holds
    // the difficult characters here, so it has to pass through the update as the previous value
    // too.
    _ROLE_INFO openedRole;
    openedRole.id = static_cast<int>(role);
    openedRole.name = openedRole.rolejson = text;
    _ROLE_INFO editedRole = openedRole;
    editedRole.rolejson = L"{}";
    editedRole.remark = text;
    EXPECT_EQ(m_cache->dbUpdateRole(openedRole, editedRole), kRowSaved);
    EXPECT_EQ(Value("SELECT remark FROM sys_role WHERE id=" + std::to_string(role)), expected);

    const int64_t group = m_cache->dbAddCameraGroup(text, 1, 0, 4, 10, 1, text);
    ASSERT_GT(group, 0);
    EXPECT_EQ(Value("SELECT CONCAT(name,remark) FROM sys_cameraGroup WHERE id=" + std::to_string(group)),
              expected + expected);

    _DEVICE_INFO* device = Device(L"1");
    _DEVICE_INFO editedDevice = *device;
    editedDevice.name = text;
    editedDevice.pwd = text;
    editedDevice.savedir = text;
    // DbUpdateDevice writes the row and the test then copies the edit into the cached record.
    // Without that copy the next pass would open the device with values older than its row.
    EXPECT_EQ(DbUpdateDevice(*device, editedDevice), kRowSaved);
    *device = editedDevice;
    EXPECT_EQ(Value("SELECT CONCAT(name,pwd,savedir) FROM sys_device WHERE id=1"), expected + expected + expected);

    // Allocated with new because a successful insert hands the record to the cache, which keeps
    // this very object.
    auto* inserted = new _DEVICE_INFO;
    inserted->name = text;
    inserted->user = text;
    inserted->pwd = text;
    inserted->ip = text;
    const int64_t insertedId = DbInsertDevice(inserted);
    ASSERT_GT(insertedId, 0);
    EXPECT_EQ(Value("SELECT CONCAT(name,user,pwd,ip) FROM sys_device WHERE id=" + std::to_string(insertedId)),
              expected + expected + expected + expected);

    _RECORD_PROJECT plan;
    plan.ProjName = text;
    plan.Dir1 = text;
    ASSERT_TRUE(m_cache->saveRecordProject(plan, RECORD_PROJECT_INSERT));
    // saveRecordProject reports only success, so the new plan is found as the row with the highest
    // ProjID.
    EXPECT_EQ(Value("SELECT CONCAT(ProjName,Dir1) FROM sys_record_project ORDER BY ProjID DESC LIMIT 1"),
              expected + expected);
    plan.ProjID = std::stoll(Value("SELECT MAX(ProjID) FROM sys_record_project"));
    // The update stores the schedule text as given, even when it is not Base64; decoding belongs
    // to loading.
    plan.ProjTime = text;
    ASSERT_TRUE(m_cache->saveRecordProject(plan, RECORD_PROJECT_UPDATE));
    EXPECT_EQ(Value("SELECT ProjTime FROM sys_record_project WHERE ProjID=" + std::to_string(plan.ProjID)), expected);

    // The room functions expect a name that the caller has already escaped, unlike the other
    // writes in this loop, which take the raw text. Passing it raw here would break the statement.
    const int64_t room = m_cache->dbAddRoom(EscapeSqlText(text), {});
    ASSERT_GT(room, 0);
    EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + std::to_string(room)), expected);
    EXPECT_EQ(m_cache->dbUpdateRoom(std::to_string(room), EscapeSqlText(text + L"!"), {}), 1);
    EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + std::to_string(room)), expected + "!");
  }
  // The seeded user plus one for each text. It also shows that the text with DROP TABLE was stored
  // and not run.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_user"), std::to_string(1 + TrickyTexts().size()));

  // What was written loads back the same.
  NewCache();
  m_cache->reloadAll();
  CDataCache::UserMap users;
  m_cache->getUserMap(users);
  // The map is ordered by id, so its last entry is the user added in the last pass; that user
  // loads although its deleted_flag is 1.
  EXPECT_EQ(users.rbegin()->second->name, TrickyTexts().back());
  EXPECT_EQ(Device(L"1")->pwd, TrickyTexts().back());
}

TEST_F(DataCacheDbTest, DeviceIdTextsCannotWidenAStatement) {
  InsertDevice(1, "10.0.0.1", 80, 1);
  InsertDevice(2, "10.0.0.2", 80, 1);
  // The first text closes the literal with a plain quote. The second has a backslash before the
  // quote: escaping only the quote would leave that backslash to cancel the escape, and the
  // literal would still end there.
  for (const CString& id : {CString(L"1' or '1'='1"), CString(L"1\\' or 1=1 -- ")}) {
    EXPECT_EQ(m_cache->dbSetDeviceOrgan(5, id, 1), -1);
    EXPECT_EQ(m_cache->dbSetDeviceOrgan(5, id, -1), -1);
    EXPECT_EQ(m_cache->dbMoveDevice(id, 5), -1);
    EXPECT_EQ(m_cache->dbSetRoleRights(1, 3, {}, {id}), -1);
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE organ_id=5"), "0");
  // MySQL reads a text that starts with digits as that number, so an id shortened to its leading 1
  // would appear here as a right for device 1.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE device_din<>0"), "0");
  // Room ids arrive as text too and have to be a whole number; device 1 must not be assigned when
  // the id is refused.
  EXPECT_EQ(m_cache->dbUpdateRoom("1 or 1=1", "x", {1}), -1);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE RoomID<>0"), "0");
}

// ---------------------------------------------------------------------------------------------------------
// Organisations and rights: writes

TEST_F(DataCacheDbTest, OrganisationDeleteAndDeviceAllocation) {
  // Role 1 holds rights to both organisations, so the delete further down can show that only the
  // right to the removed one goes.
  ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {{2, "hall"}}, {}));
  Exec("INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 1, 2), (1, 1, 1)");
  InsertDevice(1, "a", 1, 1);
  InsertDevice(2, "b", 1, 2);
  m_cache->reloadAll();

  // Swaps the two devices between their organisations in one call. The cached records and the rows
  // are both checked, since each could be updated without the other.
  EXPECT_EQ(m_cache->dbAssignOrganDevices(2, {L"1"}, 1, {L"2"}), 0);
  EXPECT_EQ(Device(L"1")->organ_id, 2);
  EXPECT_EQ(Device(L"2")->organ_id, 1);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id ORDER BY id) FROM sys_device"), "2,1");
  EXPECT_EQ(m_cache->dbMoveDevice(L"1", 1), 1);
  EXPECT_EQ(Value("SELECT organ_id FROM sys_device WHERE id=1"), "1");

  EXPECT_EQ(m_cache->dbDelOrgan(1, 2), 2);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_organ WHERE id=2"), "0");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id) FROM sys_role_organ"), "1");

  // Renaming the table away makes the statement fail on the server, which gives -2. The insert
  // that follows proves that the failure has not left the connection unusable.
  Exec("RENAME TABLE sys_organ TO sys_organ_away");
  EXPECT_EQ(m_cache->dbDelOrgan(1, 1), -2);
  Exec("RENAME TABLE sys_organ_away TO sys_organ");
  EXPECT_GT(m_cache->dbAddOrgan(1, L"x", 1, 0, L""), 2) << "the connection serves on after the refusal";
}

TEST_F(DataCacheDbTest, RoleRightsAreReplacedAndGoWithTheRole) {
  // Role 3 shares device 7 with role 2, so a delete by device instead of by role would be noticed.
  Exec("INSERT INTO sys_role (id, proj_id, name) VALUES (2, 1, 'r2'), (3, 1, 'r3')");
  Exec("INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 2, 7), (1, 3, 7)");
  Exec("INSERT INTO sys_role_right (proj_id, role_id, right_key) VALUES (1, 2, 'video')");

  // The new sets replace the old ones: device 7 has to disappear when 8 and 9 are written.
  EXPECT_GT(m_cache->dbSetRoleRights(1, 2, {4, 5}, {L"8", L"9"}), 0) << "the last insert's id";
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(device_din ORDER BY device_din) FROM sys_role_device WHERE role_id=2"), "8,9");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(organ_id ORDER BY organ_id) FROM sys_role_organ WHERE role_id=2"), "4,5");

  EXPECT_GE(m_cache->dbDelRole(2), 0);
  for (const char* table : {"sys_role", "sys_role_device", "sys_role_organ", "sys_role_right"}) {
    // The role table is keyed by id, while the three tables of rights refer to it through role_id.
    const std::string column = std::strcmp(table, "sys_role") == 0 ? "id" : "role_id";
    EXPECT_EQ(Value(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + "=2"), "0") << table;
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=3"), "1") << "other roles keep theirs";

  Exec("INSERT INTO sys_user (id, proj_id, role_id, name) VALUES (7, 1, 3, 'temp')");
  EXPECT_EQ(m_cache->dbDelUser(7), 1);
  // The result is the number of rows removed, so deleting the same user again gives 0 and not an
  // error.
  EXPECT_EQ(m_cache->dbDelUser(7), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The device page's writes

TEST_F(DataCacheDbTest, InsertedDeviceIsCachedAndGrantedToANonAdministratorsRole) {
  // The grant depends on these two globals: only a user who is not an administrator needs a right
  // to see the new device. Role 6 has no row of its own; the grants need just its number.
  theApp.m_nAdminFlag = 0;
  theApp.m_nRoleId = 6;
  m_cache->reloadAll();

  auto* device = new _DEVICE_INFO;
  device->organ_id = 1;
  device->ip = L"10.1.1.1";
  device->ptzport = 8000;
  device->name = L"gate";
  const int64_t id = DbInsertDevice(device);
  ASSERT_GT(id, 0);
  const CString idText(std::to_wstring(id).c_str());
  // Compares pointers: the cache holds the caller's object and not a copy, so the caller must
  // neither delete it nor let it go out of scope.
  EXPECT_EQ(Device(idText), device);
  EXPECT_EQ(device->idText, idText);
  EXPECT_NE(Value("SELECT din FROM sys_device WHERE id=" + std::to_string(id)), "0");
  EXPECT_EQ(Value("SELECT isShare FROM sys_device WHERE id=" + std::to_string(id)), "1");
  EXPECT_TRUE(m_cache->isRoleDevice(6, idText));
  EXPECT_TRUE(m_cache->isRoleOrgan(6, 1));

  auto* second = new _DEVICE_INFO;
  second->organ_id = 1;
  second->ip = L"10.1.1.2";
  const int64_t secondId = DbInsertDevice(second);
  ASSERT_GT(secondId, id);
  // Two devices in the same organisation give two device rights but a single organisation right.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=6"), "2");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_organ WHERE role_id=6"), "1") << "the organisation is granted once";

  // For an administrator the insert writes no device right.
  theApp.m_nAdminFlag = 1;
  auto* third = new _DEVICE_INFO;
  third->organ_id = 3;
  const int64_t thirdId = DbInsertDevice(third);
  ASSERT_GT(thirdId, 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device WHERE device_din=" + std::to_string(thirdId)), "0");
}

TEST_F(DataCacheDbTest, FailedDeviceInsertLeavesCacheAndRightsAlone) {
  theApp.m_nAdminFlag = 0;
  theApp.m_nRoleId = 6;
  Exec("RENAME TABLE sys_device TO sys_device_away");
  // A local object works only because the insert is bound to fail; a successful one would put its
  // address into the cache.
  _DEVICE_INFO device;  // stays the caller's
  device.organ_id = 1;
  EXPECT_EQ(DbInsertDevice(&device), -1);
  Exec("RENAME TABLE sys_device_away TO sys_device");
  EXPECT_EQ(m_cache->getDeviceCount(), 0);
  EXPECT_EQ(device.id, 0);
  CDataCache::DeviceIdTextList rights;
  // No list was started for role 6, so the lookup reports false. The rights must not be granted
  // before the device row exists.
  EXPECT_FALSE(m_cache->getRoleDevices(6, rights));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_role_device"), "0");
}

TEST_F(DataCacheDbTest, RemovedDeviceLeavesMapsAndDatabase) {
  InsertDevice(1, "10.0.0.1", 80);
  // The right to device 3 belongs to the same role and has to survive; only the right to the
  // removed device may go.
  Exec("INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 2, 1), (1, 2, 3)");
  m_cache->loadDevices();
  _DEVICE_INFO* removed = m_cache->removeDevice(L"10.0.0.1_80", 0);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->id, 1);
  EXPECT_EQ(removed->magic, 0u) << "a removed record is marked invalid and stays owned by the cache";
  EXPECT_EQ(Device(L"1"), nullptr);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device"), "0");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(device_din) FROM sys_role_device"), "3");
  // The address no longer leads to a record, so a second removal finds nothing and returns null.
  EXPECT_EQ(m_cache->removeDevice(L"10.0.0.1_80", 0), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Attendance devices and rooms

TEST_F(DataCacheDbTest, AttendanceDevicesAreMarkedInBatchesOfTheCurrentProject) {
  // All 260 rows go in with one statement. They share one ip and differ by port, so each has its
  // own address key.
  std::string values;
  for (int id = 1; id <= 260; ++id) {
    values += (id > 1 ? "," : "") + std::string("(") + std::to_string(id) + ",1,1,'10.0.0.1'," + std::to_string(id) + ")";
  }
  Exec("INSERT INTO sys_device (id, proj_id, device_type, ip, ptzport) VALUES " + values);
  Exec("INSERT INTO sys_device (id, proj_id, device_type, IsAttend) VALUES (900, 2, 1, 1)");
  m_cache->loadDevices();

  CDataCache::IdList ids;
  for (int id = 1; id <= 250; ++id) ids.push_back(id);
  // The return value covers only the last statement, not the whole list: the statements before it
  // carried the other 202 of the 250 ids.
  EXPECT_EQ(m_cache->dbSetAttendDevices(ids), 48) << "the last statement holds the last 48 ids";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE proj_id=1 AND IsAttend=1"), "250");
  EXPECT_EQ(Value("SELECT IsAttend FROM sys_device WHERE id=900"), "1") << "another project's device";
  EXPECT_EQ(Device(L"250")->IsAttend, 1);
  EXPECT_EQ(Device(L"251")->IsAttend, 0);

  // A batch refused in its third statement leaves database and cache as they were.
  RefuseDeviceUpdate("IsAttend", 1, 255);
  CDataCache::IdList more = ids;
  more.push_back(255);
  more.push_front(251);
  EXPECT_EQ(m_cache->dbSetAttendDevices(more), -2);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE proj_id=1 AND IsAttend=1"), "250");
  EXPECT_EQ(Device(L"1")->IsAttend, 1);
  EXPECT_EQ(Device(L"251")->IsAttend, 0);
  Exec("DROP TRIGGER t_refuse_device");

  // An empty list clears every mark in the current project; the one mark left belongs to device
  // 900 of project 2.
  EXPECT_EQ(m_cache->dbSetAttendDevices({}), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE IsAttend=1"), "1");
  EXPECT_EQ(Device(L"1")->IsAttend, 0);
}

TEST_F(DataCacheDbTest, RoomsAssignTheirDevicesAndReportFailures) {
  for (int id = 1; id <= 3; ++id) InsertDevice(id, "10.0.0.1", id);
  m_cache->loadDevices();

  const int64_t room = m_cache->dbAddRoom("hall", {1, 2});
  ASSERT_GT(room, 0);
  EXPECT_EQ(Device(L"1")->RoomID, room);
  EXPECT_EQ(Device(L"3")->RoomID, 0);
  std::string joined;
  // The separator stands between ids only, not before the first or after the last.
  EXPECT_EQ(m_cache->joinDeviceIds(joined, {1, 22, 333}, ", "), "1, 22, 333");

  const std::string roomText = std::to_string(room);
  // The list replaces the room's devices: going from 1 and 2 to 2 and 3 releases device 1, keeps 2
  // and adds 3.
  EXPECT_EQ(m_cache->dbUpdateRoom(roomText, "big hall", {2, 3}), 1);
  EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + roomText), "big hall");
  EXPECT_EQ(Device(L"1")->RoomID, 0);
  EXPECT_EQ(Device(L"2")->RoomID, room);
  EXPECT_EQ(Device(L"3")->RoomID, room);

  // A refused device leaves the room as it was: its name and its devices.
  RefuseDeviceUpdate("RoomID", room, 1);
  EXPECT_EQ(m_cache->dbUpdateRoom(roomText, "hall", {1}), -1);
  // An id with trailing letters is refused as a whole; it is not read as room 12.
  EXPECT_EQ(m_cache->dbUpdateRoom("12abc", "hall", {1}), -1);
  EXPECT_EQ(Value("SELECT RoomName FROM signin_room WHERE RoomID=" + roomText), "big hall");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(id ORDER BY id) FROM sys_device WHERE RoomID=" + roomText), "2,3");
  EXPECT_EQ(Device(L"2")->RoomID, room);
  Exec("DROP TRIGGER t_refuse_device");
  // The id of a room still to be added is unknown, so the helper, which compares with one value,
  // cannot be used. This trigger refuses device 1 for any room but still lets it be released.
  Exec("CREATE TRIGGER t_refuse_device BEFORE UPDATE ON sys_device FOR EACH ROW BEGIN IF NEW.id=1 AND NEW.RoomID<>0 "
       "THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by test'; END IF; END");
  // Adding the room itself succeeds and then fails at device 1, so the room row has to be taken
  // back; 0 tells the caller that there is no new room.
  EXPECT_EQ(m_cache->dbAddRoom("annex", {3, 1}), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_room"), "1") << "no room without its devices";
  // A room deleted meanwhile takes no devices.
  Exec("DROP TRIGGER t_refuse_device");
  Exec("DELETE FROM signin_room");
  EXPECT_EQ(m_cache->dbUpdateRoom(roomText, "hall", {1}), 0);
  EXPECT_EQ(Value("SELECT RoomID FROM sys_device WHERE id=1"), "0");
  EXPECT_EQ(Device(L"1")->RoomID, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Recording plans

TEST_F(DataCacheDbTest, SavingPlansAssignsDevicesAndTellsTheRecordingThread) {
  for (int id = 1; id <= 3; ++id) InsertDevice(id, "10.0.0.1", id);
  m_cache->loadDevices();
  _RECORD_PLAN_SET snapshot;
  // Loading devices alone does not count as a change of assignments.
  EXPECT_EQ(m_cache->getChangedRecordAssignments(snapshot), 0);

  // A plan without devices is a case of its own: its empty list must neither produce a broken
  // statement nor assign any device.
  _RECORD_PROJECT empty;
  empty.ProjName = L"no devices";
  ASSERT_TRUE(m_cache->saveRecordProject(empty, RECORD_PROJECT_INSERT));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_device WHERE RecProjId<>0"), "0");

  _RECORD_PROJECT plan;
  plan.ProjName = L"nights";
  plan.IsEnabled = 1;
  plan.devices = {{1, 1}, {3, 3}};
  ASSERT_TRUE(m_cache->saveRecordProject(plan, RECORD_PROJECT_INSERT));
  const int64_t planId = std::stoll(Value("SELECT MAX(ProjID) FROM sys_record_project"));
  EXPECT_EQ(Value("SELECT proj_id FROM sys_record_project WHERE ProjID=" + std::to_string(planId)), "1");
  EXPECT_EQ(Device(L"1")->RecProjId, planId);
  EXPECT_EQ(Device(L"2")->RecProjId, 0);

  // The snapshot copies the cached plans, so the two new rows have to be loaded first; they are
  // the two plans counted below.
  m_cache->loadRecordProjects();
  ASSERT_EQ(m_cache->getChangedRecordAssignments(snapshot), 1);
  EXPECT_EQ(snapshot.devicePlans, (std::map<int64_t, int>{{1, planId}, {3, planId}}));
  EXPECT_EQ(snapshot.planDevices[planId], (std::list<int64_t>{1, 3}));
  EXPECT_EQ(snapshot.plans.size(), 2u);
  // Fetching the snapshot uses up the change, so a thread that asks again gets 0 until the next
  // save.
  EXPECT_EQ(m_cache->getChangedRecordAssignments(snapshot), 0);

  // The test fills in the id it read from the database, because the update finds its row by
  // ProjID. The new list replaces the old one: devices 1 and 3 go back to plan 0 and device 2
  // joins.
  plan.ProjID = planId;
  plan.devices = {{2, 2}};
  ASSERT_TRUE(m_cache->saveRecordProject(plan, RECORD_PROJECT_UPDATE));
  ASSERT_EQ(m_cache->getChangedRecordAssignments(snapshot), 1);
  EXPECT_EQ(snapshot.planDevices[planId], (std::list<int64_t>{2}));
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(RecProjId ORDER BY id) FROM sys_device"), "0," + std::to_string(planId) + ",0");

  EXPECT_TRUE(m_cache->saveRecordProject(plan, 7));
  // Deleting a plan also releases its devices, or device 2 would go on pointing at a plan that is
  // gone.
  ASSERT_TRUE(m_cache->saveRecordProject(plan, RECORD_PROJECT_DELETE));
  EXPECT_EQ(Device(L"2")->RecProjId, 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM sys_record_project WHERE ProjID=" + std::to_string(planId)), "0");

  Exec("RENAME TABLE sys_record_project TO sys_record_project_away");
  EXPECT_FALSE(m_cache->saveRecordProject(plan, RECORD_PROJECT_INSERT));
  Exec("RENAME TABLE sys_record_project_away TO sys_record_project");
}

// ---------------------------------------------------------------------------------------------------------
// Secrets and the event log

std::string ReadEventLogs() {
  std::string all;
  // The folder is relative to the working directory. Without it the result is empty, and a search
  // for a secret would then find nothing for the wrong reason; a test should first prove that
  // something was logged.
  if (!std::filesystem::exists("jslog")) return all;
  for (const auto& entry : std::filesystem::directory_iterator("jslog")) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    all += text.str();
  }
  return all;
}

TEST_F(DataCacheDbTest, RefusedStatementsAreLoggedWithTheirSecretsMasked) {
  // The logs of earlier tests are read as well, so these secrets are texts that are used nowhere
  // else.
  const std::string userDigest = "feedfacefeedfacefeedfacefeedface";
  const CString devicePassword = L"Dev1cePa55-logcheck";
  theApp.SetAppKeys("telvane", "AppPa55-logcheck");
  // With the tables renamed, each write below fails on the server, and its statement text, secrets
  // included, is what goes to be logged.
  Exec("RENAME TABLE sys_user TO sys_user_away; RENAME TABLE sys_device TO sys_device_away;"
       "RENAME TABLE sys_project TO sys_project_away");
  EXPECT_EQ(m_cache->dbAddUser(1, L"u", CString(userDigest.c_str()), L"", L"", L"", 1, L"", 0), -1);
  _USER_INFO openedUser;
  openedUser.id = 1;
  _USER_INFO editedUser = openedUser;
  editedUser.pwd = CString(userDigest.c_str());
  EXPECT_EQ(m_cache->dbUpdateUser(openedUser, editedUser), kRowRefused);
  _DEVICE_INFO device;
  // The device name is not secret and serves as the mark that shows the statements did reach the
  // log.
  device.name = L"logcheck-device";
  device.pwd = devicePassword;
  EXPECT_EQ(DbInsertDevice(&device), -1);
  // Both records carry id 1 and differ in name and password, so the update has changes to write
  // and its statement contains the password.
  device.id = 1;
  _DEVICE_INFO opened;
  opened.id = 1;
  EXPECT_EQ(DbUpdateDevice(opened, device), kRowRefused);
  _PROJECT_INFO project;
  EXPECT_FALSE(m_cache->getProject(project));
  // The tables get their names back before the checks, so a failed assertion cannot leave the
  // database without them for the next test.
  Exec("RENAME TABLE sys_user_away TO sys_user; RENAME TABLE sys_device_away TO sys_device;"
       "RENAME TABLE sys_project_away TO sys_project");

  const std::string logs = ReadEventLogs();
  ASSERT_NE(logs.find("logcheck-device"), std::string::npos) << "the refused device statements were logged";
  EXPECT_EQ(logs.find(userDigest), std::string::npos);
  EXPECT_EQ(logs.find("Dev1cePa55-logcheck"), std::string::npos);
  EXPECT_EQ(logs.find("AppPa55-logcheck"), std::string::npos);
}

}  // namespace
