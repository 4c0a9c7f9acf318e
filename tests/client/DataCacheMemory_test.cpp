// CDataCache operations that work on the cached records alone: filing and merging, look-ups and their
// orders, login checks, rights lists, tree items, counts, the version comparison, and the cache's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/LockPtr.h"
#include "core/PasswordDigest.h"
#include "client/DataCache.h"

namespace {

_DEVICE_INFO* NewDevice(int64_t id, const wchar_t* ip, int port, int64_t organ = 1, int type = 1) {
  auto* device = new _DEVICE_INFO;
  device->id = id;
  device->idText.Format(L"%lld", id);
  device->ip = ip;
  device->ptzport = port;
  device->organ_id = organ;
  device->device_type = type;
  device->name.Format(L"cam%lld", id);
  return device;
}

// Stores the digest of the password in pwd, as the login checks expect, never the plain text. A
// test that needs another stored form has to overwrite pwd before filing the user.
_USER_INFO* NewUser(int id, const wchar_t* name, const CString& password, int role, int deleted = 0) {
  auto* user = new _USER_INFO;
  user->id = id;
  user->name = name;
  std::string digest;
  MakePasswordDigest(password, digest);
  user->pwd = CString(digest.c_str());
  user->role_id = role;
  user->deleted_flag = deleted;
  return user;
}

_ROLE_INFO* NewRole(int id, const wchar_t* name) {
  auto* role = new _ROLE_INFO;
  role->id = id;
  role->name = name;
  return role;
}

// Reduces a list to its id texts in list order, so one comparison checks both membership and
// order.
std::vector<CString> IdTexts(const CDataCache::DeviceList& devices) {
  std::vector<CString> ids;
  for (const _DEVICE_INFO* device : devices) ids.push_back(device->idText);
  return ids;
}

class DataCacheMemoryTest : public ::testing::Test {
 protected:
  // The work factor is set through a free function rather than on the cache, so it outlives the
  // fixture. The destructor puts the default back, or later tests in the same process would go on
  // with 1000.
  DataCacheMemoryTest() { SetPasswordWorkFactor(1000); }
  ~DataCacheMemoryTest() override { SetPasswordWorkFactor(kDefaultPasswordIterations); }
  CDataCache m_cache;
};

TEST_F(DataCacheMemoryTest, DevicesSharingAnAddressAreBothFiledAndTheFirstKeepsTheKey) {
  _DEVICE_INFO* first = NewDevice(5, L"10.0.0.1", 8000);
  _DEVICE_INFO* second = NewDevice(6, L"10.0.0.1", 8000);
  ASSERT_TRUE(m_cache.addDevice(first));
  ASSERT_TRUE(m_cache.addDevice(second));
  EXPECT_EQ(m_cache.getDeviceCount(), 2);

  _DEVICE_INFO* found = nullptr;
  ASSERT_TRUE(m_cache.getDeviceByIpPort(L"10.0.0.1_8000", found));
  EXPECT_EQ(found, first);
  ASSERT_TRUE(m_cache.getDeviceById(L"6", found));
  EXPECT_EQ(found, second);
  EXPECT_FALSE(m_cache.getDeviceById(L"7", found));
  // A known id normally means merge and free. Here the argument is the cached record itself, so
  // freeing it would leave the maps pointing at released memory.
  EXPECT_TRUE(m_cache.addDevice(first)) << "filing the same record again changes nothing";
  EXPECT_EQ(m_cache.getDeviceCount(), 2);
}

TEST_F(DataCacheMemoryTest, ACopyOfADeviceIsWholeWhileTheRecordIsRewrittenInPlace) {
  _DEVICE_INFO* device = NewDevice(5, L"10.0.0.1", 8000);
  // Ties remark to name, so a copy can be checked on its own: a remark that isn't its name plus
  // "-remark" mixes two states of the record.
  device->remark = device->name + L"-remark";
  ASSERT_TRUE(m_cache.addDevice(device));
  _DEVICE_INFO copy;
  EXPECT_FALSE(m_cache.getDeviceCopy(L"6", copy));
  ASSERT_TRUE(m_cache.getDeviceCopy(L"5", copy));
  EXPECT_EQ(copy.name, CString(L"cam5"));
  EXPECT_EQ(copy.ip, CString(L"10.0.0.1"));

  // The UI thread merges new values into the cached record (as a reload does) while another thread copies it:
  // every copy holds one merge's name and remark together.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      _DEVICE_INFO seen;
      if (m_cache.getDeviceCopy(L"5", seen) && seen.remark != seen.name + L"-remark") ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    _DEVICE_INFO* update = NewDevice(5, L"10.0.0.1", 8000);
    // Name lengths alternate: i = 7 gives "name 7 a longer text that reallocates", i = 8 only
    // "name 8 ". Each merge thus changes the text's size, which makes a copy taken halfway more
    // likely to show.
    update->name.Format(L"name %d %s", i, i % 2 ? L"a longer text that reallocates" : L"");
    update->remark = update->name + L"-remark";
    ASSERT_TRUE(m_cache.addDevice(update));
  }
  // The reader loops until this flag is set, so setting it has to come before the join.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// The merge writes into the record already cached, so the pointer in cached stays valid and shows
// the result. The update itself must not be touched after addDevice.
TEST_F(DataCacheMemoryTest, AddingAKnownIdMergesButKeepsAddressAccountAndTreeItem) {
  _DEVICE_INFO* cached = NewDevice(5, L"10.0.0.1", 8000);
  cached->user = L"admin";
  cached->pwd = L"old";
  cached->treeItem = 77;
  m_cache.addDevice(cached);

  _DEVICE_INFO* update = NewDevice(5, L"10.9.9.9", 9000);
  update->name = L"renamed";
  update->pwd = L"new";
  update->status = 1;
  update->RecvFace = 3;
  ASSERT_TRUE(m_cache.addDevice(update));  // frees update

  EXPECT_EQ(cached->name, CString(L"renamed"));
  EXPECT_EQ(cached->status, 1);
  EXPECT_EQ(cached->RecvFace, 3);
  EXPECT_EQ(cached->ip, CString(L"10.0.0.1"));
  EXPECT_EQ(cached->ptzport, 8000);
  EXPECT_EQ(cached->pwd, CString(L"old"));
  EXPECT_EQ(cached->treeItem, 77u);
  _DEVICE_INFO* found = nullptr;
  // The address keys stay as they were too: the update's address never becomes a way to find
  // device 5.
  EXPECT_FALSE(m_cache.getDeviceByIpPort(L"10.9.9.9_9000", found));
}

TEST_F(DataCacheMemoryTest, OrganisationListsFollowIdTextOrderAndCamerasAreFiltered) {
  m_cache.addDevice(NewDevice(2, L"a", 1, 4));
  m_cache.addDevice(NewDevice(9, L"b", 1, 4));
  m_cache.addDevice(NewDevice(10, L"c", 1, 4));
  // Device type 3 instead of the default 1: it belongs to the organisation's devices but is left
  // out of its cameras.
  m_cache.addDevice(NewDevice(11, L"d", 1, 4, 3));
  m_cache.addDevice(NewDevice(12, L"e", 1, 5));

  CDataCache::DeviceList devices;
  ASSERT_TRUE(m_cache.getDevicesByOrgan(4, devices));
  // Ids compare as text, not as numbers, so "10" and "11" come before "2" and "9".
  EXPECT_EQ(IdTexts(devices), (std::vector<CString>{L"10", L"11", L"2", L"9"}));

  CDataCache::DeviceList cameras;
  ASSERT_TRUE(m_cache.getCamerasByOrgan(4, cameras));
  EXPECT_EQ(IdTexts(cameras), (std::vector<CString>{L"10", L"2", L"9"}));

  ASSERT_TRUE(m_cache.setDeviceOrgan(L"12", 4));
  EXPECT_FALSE(m_cache.setDeviceOrgan(L"99", 4));
  cameras.clear();
  m_cache.getCamerasByOrgan(4, cameras);
  // Device 12 has moved from organisation 5 to 4 and joins 2, 9 and 10; device 11 is still
  // filtered out by its type.
  EXPECT_EQ(cameras.size(), 4u);
}

TEST_F(DataCacheMemoryTest, StatesNamesAndCounts) {
  m_cache.addDevice(NewDevice(1, L"a", 1));
  m_cache.addDevice(NewDevice(2, L"b", 1));
  m_cache.addDevice(NewDevice(3, L"c", 1));
  m_cache.setDeviceTreeItem(L"2", 555, 0);

  // The out value is preset to 9 before each call, so an untouched value can be told from one the
  // call wrote. The return value says whether the state changed, not whether the device exists.
  uint64_t item = 9;
  EXPECT_TRUE(m_cache.updateDeviceState(L"2", 1, item));
  EXPECT_EQ(item, 555u);
  item = 9;
  EXPECT_FALSE(m_cache.updateDeviceState(L"2", 1, item)) << "same state";
  EXPECT_EQ(item, 555u) << "the tree item is reported all the same";
  item = 9;
  EXPECT_FALSE(m_cache.updateDeviceState(L"42", 1, item));
  EXPECT_EQ(item, 9u);
  EXPECT_TRUE(m_cache.setDeviceState(L"3", 2));
  EXPECT_FALSE(m_cache.setDeviceState(L"42", 2));

  _CAPTURE_COUNTS counts;
  // A preset face count shows that only the two device counts are written and the rest of the
  // structure is left alone.
  counts.faces = 17;
  EXPECT_EQ(m_cache.countDeviceStates(counts), 0);
  // State 1 (device 2) and state 2 (device 3) both count as online; device 1, whose state was
  // never set, is the offline one.
  EXPECT_EQ(counts.onlineDevices, 2);
  EXPECT_EQ(counts.offlineDevices, 1);
  EXPECT_EQ(counts.faces, 17);

  CDataCache::DeviceMap online;
  _DEVICE_INFO callerOwn;
  online[L"2"] = &callerOwn;
  m_cache.getOnlineDevices(online);
  EXPECT_EQ(online.size(), 2u);
  EXPECT_EQ(online[L"2"], &callerOwn) << "entries already in the caller's map stay";

  // Three results: 0 for the same name, 1 for a different one, where case counts, and -1 for an
  // unknown device.
  EXPECT_EQ(m_cache.compareDeviceName(L"1", L"cam1"), 0);
  EXPECT_EQ(m_cache.compareDeviceName(L"1", L"CAM1"), 1);
  EXPECT_EQ(m_cache.compareDeviceName(L"42", L"cam1"), -1);
}

TEST_F(DataCacheMemoryTest, TreeItems) {
  m_cache.addDevice(NewDevice(1, L"a", 1));
  EXPECT_TRUE(m_cache.setDeviceTreeItem(L"1", 100, 1));
  EXPECT_FALSE(m_cache.setDeviceTreeItem(L"organ-3", 200, 1)) << "not a device, but registered in the tree";

  struct Case {
    const wchar_t* key;
    int tree;
    uint64_t item;
  };
  // With a second out value the look-up goes by key and tree, and it returns true even when
  // nothing is registered, giving 0. Device 1 was registered in tree 1 only, so tree 0 gives 0, as
  // does tree 5, which clearDeviceTreeItems refuses below.
  for (const Case& c : {Case{L"1", 1, 100}, Case{L"organ-3", 1, 200}, Case{L"1", 0, 0}, Case{L"1", 5, 0}}) {
    uint64_t item = 1, item2 = 1;
    EXPECT_TRUE(m_cache.getDeviceTreeItem(c.key, item, c.tree, &item2));
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(item2, c.item);
  }

  uint64_t item = 0;
  EXPECT_TRUE(m_cache.getDeviceTreeItem(L"1", item, 0));
  EXPECT_EQ(item, 100u) << "without a second out value the device's own item is read";
  // The device's own item lives in its record, and "organ-3" has no record, so this form fails
  // although the key is registered in tree 1.
  EXPECT_FALSE(m_cache.getDeviceTreeItem(L"organ-3", item, 1));

  EXPECT_EQ(m_cache.clearDeviceTreeItems(5), -1);
  EXPECT_EQ(m_cache.clearDeviceTreeItems(1), 0);
  uint64_t item2 = 1;
  m_cache.getDeviceTreeItem(L"organ-3", item, 1, &item2);
  EXPECT_EQ(item2, 0u);
}

TEST_F(DataCacheMemoryTest, RemovingByAddressThatIsNotFiledOrOnlyUnfilingTheAddress) {
  _DEVICE_INFO* device = NewDevice(1, L"10.0.0.1", 80);
  m_cache.addDevice(device);
  EXPECT_EQ(m_cache.removeDevice(L"10.0.0.2_80", 0), nullptr);
  // With 1 as second argument only the address key goes. The returned record still belongs to the
  // cache, so the caller must not free it.
  EXPECT_EQ(m_cache.removeDevice(L"10.0.0.1_80", 1), device);
  _DEVICE_INFO* found = nullptr;
  EXPECT_FALSE(m_cache.getDeviceByIpPort(L"10.0.0.1_80", found));
  EXPECT_TRUE(m_cache.getDeviceById(L"1", found)) << "the cache still owns it";
}

TEST_F(DataCacheMemoryTest, OrganisationsMergeAndChildrenAppendInIdOrder) {
  auto organ = [](int id, int parent, const wchar_t* name) {
    auto* record = new _ORGAN_INFO;
    record->id = id;
    record->parent_id = parent;
    record->name = name;
    return record;
  };
  // Filed as 7 before 3, so the order of the children below can only come from the ids.
  m_cache.addOrgan(organ(7, 0, L"seven"));
  m_cache.addOrgan(organ(3, 0, L"three"));
  m_cache.addOrgan(organ(5, 3, L"five"));
  m_cache.addOrgan(organ(7, 0, L"seven again"));

  _ORGAN_INFO* found = nullptr;
  ASSERT_TRUE(m_cache.getOrgan(7, found));
  EXPECT_EQ(found->name, CString(L"seven again"));

  // The list starts with an entry of the caller's, which must stay in front: the result is
  // callerOwn, 3, 7. Organisation 5 is missing because its parent is 3.
  _ORGAN_INFO callerOwn;
  CDataCache::OrganList children = {&callerOwn};
  ASSERT_TRUE(m_cache.getChildOrgans(0, children));
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children.front(), &callerOwn);
  EXPECT_EQ((*std::next(children.begin()))->id, 3);
  EXPECT_EQ(children.back()->id, 7);

  m_cache.setRoleOrgans(2, {5, 8});
  CDataCache::OrganList records;
  EXPECT_TRUE(m_cache.getRoleOrganRecords(2, records)) << "8 is not cached and is skipped";
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.front()->id, 5);
  m_cache.clearRoleOrgans(2);
  records.clear();
  EXPECT_FALSE(m_cache.getRoleOrganRecords(2, records));

  // updateOrgan copies out of a record the caller keeps, so one on the stack will do, whereas
  // addOrgan takes over a heap record.
  _ORGAN_INFO edit;
  edit.id = 5;
  edit.name = L"renamed";
  edit.parent_id = 99;
  EXPECT_TRUE(m_cache.updateOrgan(edit));
  m_cache.getOrgan(5, found);
  EXPECT_EQ(found->name, CString(L"renamed"));
  EXPECT_EQ(found->parent_id, 3) << "update copies name and remark only";
  edit.id = 6;
  EXPECT_FALSE(m_cache.updateOrgan(edit));
  EXPECT_TRUE(m_cache.delOrgan(5));
  EXPECT_FALSE(m_cache.delOrgan(5));
}

// A match returns the user's id and a refusal returns -1, whatever the reason for it.
TEST_F(DataCacheMemoryTest, PasswordCheckIsExactAndRefusesDeletedUsersAndOverlongPasswords) {
  m_cache.addUser(NewUser(1, L"admin", L"admin", 1));
  m_cache.addUser(NewUser(2, L"gone", L"pw", 1, 1));
  m_cache.addUser(NewUser(3, L"blank", L"", 1));
  m_cache.addUser(NewUser(4, L"李雷", L"密码", 1));
  _USER_INFO* older = NewUser(5, L"older", L"", 1);
  older->pwd = L"5301da37e5ffca1823a5cef67488d4bf";  // MD5 of "中" in code page 936, as earlier versions stored it
  m_cache.addUser(older);

  struct Case {
    const wchar_t* name;
    CString password;
    int64_t id;
  };
  // Name and password both compare with case. For the user with the older digest, the password
  // text is accepted, but typing the stored digest itself is not.
  for (const Case& c : {Case{L"admin", L"admin", 1}, Case{L"Admin", L"admin", -1}, Case{L"admin", L"Admin", -1},
                        Case{L"gone", L"pw", -1}, Case{L"blank", L"", 3}, Case{L"blank", CString(L'x', 128), -1},
                        Case{L"李雷", L"密码", 4}, Case{L"nobody", L"admin", -1}, Case{L"older", L"中", 5},
                        Case{L"older", L"5301da37e5ffca1823a5cef67488d4bf", -1}}) {
    EXPECT_EQ(m_cache.checkUserPassword(c.name, c.password), c.id) << CStringA(c.name).GetString();
  }
}

TEST_F(DataCacheMemoryTest, LoginNeedsAnExistingRole) {
  m_cache.addRole(NewRole(1, L"admins"));
  m_cache.addUser(NewUser(1, L"admin", L"admin", 1));
  // Role 9 is never added, so this user's password is right but the login still has to fail.
  m_cache.addUser(NewUser(2, L"orphan", L"pw", 9));

  _ROLE_INFO role;
  EXPECT_EQ(m_cache.checkUserLogin(L"admin", L"admin", role), 1);
  EXPECT_EQ(role.id, 1);
  EXPECT_EQ(role.name, CString(L"admins"));

  EXPECT_EQ(m_cache.checkUserLogin(L"orphan", L"pw", role), -1);
  // role still held the admins record from the login before, so -1 shows that a failed login
  // overwrites it.
  EXPECT_EQ(role.id, -1);
  EXPECT_EQ(m_cache.getUserRoleId(2), 9);
  EXPECT_EQ(m_cache.getUserRoleId(3), -1);
}

TEST_F(DataCacheMemoryTest, RolesMergeWithoutTheirMarkerAndTheCallersMapWins) {
  _ROLE_INFO* cached = NewRole(3, L"three");
  m_cache.addRole(cached);
  m_cache.addRole(NewRole(4, L"four"));
  _ROLE_INFO* again = NewRole(3, L"three again");
  again->magic = ROLE_INFO_PAGE_MAGIC;
  again->idText = L"3";
  m_cache.addRole(again);
  EXPECT_EQ(cached->name, CString(L"three again"));
  EXPECT_EQ(cached->idText, CString(L"3"));
  // The merge takes over name and idText but not magic, which stays 0 as in the cached record.
  EXPECT_EQ(cached->magic, 0u);

  _ROLE_INFO callerOwn;
  // Key 3 is already taken by the caller's record, so getRoleMap adds only role 4 and the size
  // becomes 2.
  CDataCache::RoleMap roles = {{3, &callerOwn}};
  m_cache.getRoleMap(roles);
  EXPECT_EQ(roles[3], &callerOwn);
  EXPECT_EQ(roles.size(), 2u);

  m_cache.addUser(NewUser(1, L"u", L"p", 4));
  EXPECT_TRUE(m_cache.isRoleInUse(4));
  EXPECT_FALSE(m_cache.isRoleInUse(3));
  CString name;
  EXPECT_TRUE(m_cache.getRoleName(4, name));
  EXPECT_EQ(name, CString(L"four"));
  // delRole doesn't refuse a role in use: user 1 still has role 4 here. A caller that cares has to
  // ask isRoleInUse first.
  EXPECT_TRUE(m_cache.delRole(4));
  EXPECT_FALSE(m_cache.getRoleName(4, name));
}

TEST_F(DataCacheMemoryTest, RoleDeviceListsAreCreatedOnFirstUseAndClearedInPlace) {
  CDataCache::DeviceIdTextList devices;
  EXPECT_FALSE(m_cache.getRoleDevices(2, devices)) << "a role without an entry has no list";
  EXPECT_FALSE(m_cache.clearRoleDevices(2));
  m_cache.addRoleDevice(2, L"10");
  m_cache.addRoleDevice(2, L"11");
  EXPECT_TRUE(m_cache.isRoleDevice(2, L"10"));
  // The whole id text has to match; "1" is not found through "10".
  EXPECT_FALSE(m_cache.isRoleDevice(2, L"1"));
  EXPECT_FALSE(m_cache.isRoleDevice(3, L"10"));
  ASSERT_TRUE(m_cache.getRoleDevices(2, devices));
  EXPECT_EQ(devices, (CDataCache::DeviceIdTextList{L"10", L"11"}));
  m_cache.setRoleDevices(2, {L"12"});
  // The list still holds "10" and "11" from the call before, yet only "12" comes back:
  // getRoleDevices replaces the caller's list, where getChildOrgans appends to it.
  m_cache.getRoleDevices(2, devices);
  EXPECT_EQ(devices, (CDataCache::DeviceIdTextList{L"12"}));
  // Clearing empties the list but keeps the role's entry, so the next look-up succeeds with an
  // empty list instead of failing as it did before the first use.
  EXPECT_TRUE(m_cache.clearRoleDevices(2));
  EXPECT_TRUE(m_cache.getRoleDevices(2, devices));
  EXPECT_TRUE(devices.empty());
}

TEST_F(DataCacheMemoryTest, CameraGroupsAndItems) {
  auto* group = new _CAMERA_GROUP;
  group->id = 4;
  group->name = L"lobby";
  m_cache.addCameraGroup(group);
  auto* again = new _CAMERA_GROUP;
  again->id = 4;
  again->name = L"hall";
  m_cache.addCameraGroup(again);
  _CAMERA_GROUP* found = nullptr;
  ASSERT_TRUE(m_cache.getCameraGroup(4, found));
  EXPECT_EQ(found, group);
  EXPECT_EQ(group->name, CString(L"hall"));

  CDataCache::GroupItemList items;
  EXPECT_FALSE(m_cache.getGroupItems(4, items));
  m_cache.addGroupItem(new _GROUP_ITEM{L"door", 4, L""});
  m_cache.addGroupItem(new _GROUP_ITEM{L"gate", 5, L""});
  EXPECT_TRUE(m_cache.getGroupItems(4, items));
  EXPECT_EQ(items.size(), 1u);
  // "gate" was filed under group 5 but is found when asked for with 99, so the given group doesn't
  // have to be the item's own.
  EXPECT_TRUE(m_cache.hasGroupItem(99, L"gate"));
  EXPECT_TRUE(m_cache.reloadGroupItems());
  EXPECT_FALSE(m_cache.hasGroupItem(4, L"door"));
}

TEST(DataCacheVersionTest, SplitVersionCountsPieces) {
  struct Case {
    const char* text;
    std::list<std::string> pieces;
  };
  // Empty pieces are dropped at the start and in the middle but kept at the end: ".1" gives one
  // piece, "1." gives two, and the empty text none.
  for (const Case& c : {Case{"", {}}, Case{"1.2.3", {"1", "2", "3"}}, Case{"1..2", {"1", "2"}},
                        Case{".1", {"1"}}, Case{"1.", {"1", ""}}, Case{"7", {"7"}}}) {
    EXPECT_EQ(SplitVersion(c.text), c.pieces) << c.text;
  }
}

TEST(DataCacheVersionTest, ClientVersionLowerThanRegistered) {
  CDataCache cache;
  // IsClientVersionLower is given only the client's version and reads the registered one through
  // this global pointer, so it has to be set before the first call.
  g_pDataCache = &cache;
  struct Case {
    const char* client;
    const char* registered;
    bool lower;
  };
  // Pieces compare as numbers, so 3 is lower than 10 and 10 is not lower than 9. When all shared
  // pieces are equal, the text with fewer pieces is lower: "1.2" against "1.2.0". With nothing
  // registered, no client counts as lower.
  for (const Case& c : {Case{"1.2.3", "1.2.10", true}, Case{"1.10", "1.9", false}, Case{"1.2", "1.2.0", true},
                        Case{"1.2.0", "1.2", false}, Case{"2", "", false}, Case{"1..2", "1.3", true},
                        Case{"1.2.3", "1.2.3", false}, Case{" 3.x", "3.1", true}}) {
    cache.versionText = c.registered;
    EXPECT_EQ(IsClientVersionLower(c.client), c.lower) << c.client << " vs " << c.registered;
  }
  // The cache is local to this test, so the global pointer must not outlive it.
  g_pDataCache = nullptr;
}

// Exposes the cache's lock so that a test can hold it.
class LockableCache : public CDataCache {
 public:
  // Gives out the base class's own lock, since holding any other one would not stop its
  // operations.
  CRITICAL_SECTION*& Lock() { return m_pLock; }
};

// While one thread holds the cache's lock, no operation of another thread gets through.
TEST(DataCacheLockTest, EveryOperationWaitsForTheLock) {
  LockableCache cache;
  // Gives updateDeviceState a cached record to work on.
  cache.addDevice(NewDevice(1, L"a", 1));
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"countDeviceStates", [&] { _CAPTURE_COUNTS c; cache.countDeviceStates(c); }},
      {"getChangedRecordAssignments", [&] { _RECORD_PLAN_SET s; cache.getChangedRecordAssignments(s); }},
      {"getDeviceMap", [&] { CDataCache::DeviceMap m; cache.getDeviceMap(m); }},
      {"addDevice", [&] { cache.addDevice(NewDevice(2, L"b", 1)); }},
      {"updateDeviceState", [&] { uint64_t t; cache.updateDeviceState(L"1", 1, t); }},
      {"getRoleDevices", [&] { CDataCache::DeviceIdTextList l; cache.getRoleDevices(1, l); }},
      {"checkUserPassword", [&] { cache.checkUserPassword(L"a", L"b"); }},
      {"getOrganMap", [&] { CDataCache::OrganMap m; cache.getOrganMap(m); }},
  };
  for (const auto& [name, operation] : operations) {
    EnterCriticalSection(cache.Lock());
    std::atomic<bool> done{false};
    // A critical section lets the thread that owns it enter again, so the operation has to run on
    // another thread; called from this one it would pass straight through.
    std::thread other([&] {
      operation();
      done = true;
    });
    // Time enough for the operation to get past a lock it did not take; nothing to wait for when it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A check that doesn't end the test on failure: returning here would leave the lock held and
    // destroy a thread that is still joinable, which terminates the process.
    EXPECT_FALSE(done.load()) << name << " ran while another thread held the lock";
    // Has to come before the join, or this thread would wait for the other while the other waits
    // for the lock.
    LeaveCriticalSection(cache.Lock());
    other.join();
    EXPECT_TRUE(done.load()) << name;
  }
}

// Readers on other threads (the worker's counts, the recording thread's snapshot) while the UI thread
// files and changes devices; run under the sanitizers.
TEST(DataCacheLockTest, ConcurrentReadersSeeConsistentMaps) {
  CDataCache cache;
  std::atomic<bool> stop{false};
  // Lets the main thread wait for three full passes of the worker, which may not even have started
  // by the time all devices are filed.
  std::atomic<int> reads{0};
  std::thread worker([&] {
    while (!stop) {
      _CAPTURE_COUNTS counts;
      cache.countDeviceStates(counts);
      // Whatever moment the count falls on, no more than the 300 devices filed below can show up
      // in it.
      EXPECT_LE(counts.onlineDevices + counts.offlineDevices, 300);
      CDataCache::DeviceMap devices;
      cache.getDeviceMap(devices);
      ++reads;
    }
  });
  for (int id = 1; id <= 300; ++id) {
    cache.addDevice(NewDevice(id, L"10.0.0.1", id));
    // The changed device is already filed, as id / 2 + 1 never exceeds id: 1 gives 1, 5 gives 3,
    // 300 gives 151. Ids 2 and 3 both give 2, setting it to state 0 and then 1, so states keep
    // changing under the reader.
    cache.setDeviceState(CString(std::to_wstring(id / 2 + 1).c_str()), id % 2);
  }
  while (reads.load() < 3) std::this_thread::yield();
  stop = true;
  worker.join();
  _CAPTURE_COUNTS counts;
  cache.countDeviceStates(counts);
  // With the worker gone, each of the 300 devices is counted exactly once, as online or as
  // offline.
  EXPECT_EQ(counts.onlineDevices + counts.offlineDevices, 300);
}

}  // namespace
