// The device registry against simulated cameras: which cameras a rebuild places (administrator and role rights over
// organisations and their ancestors), login with the subscriptions each device's settings ask for, one login when the
// worker and a pane log a camera in together, sessions kept, made or retired by a rebuild whatever the order of the
// ids, logout, the lookups by login handle, and the device states the status events report as a camera drops and comes
// back.
#include "client/devices/DeviceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/RanvikClientApp.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "core/TextConvert.h"
#include "client/shell/RecvQueue.h"
#include "platform/win/thread.h"
#include "tests/platform/camsdk/SdkFixture.h"

namespace {

using camsdk::test::SdkTest;

// Records the items a rebuild inserts.
struct TreeRecorder : IDeviceTreeSink {
  void DeleteAllItems() override { items.clear(); }
  uint64_t InsertItem(uint64_t parent, const CString& text, int image, int, void*) override {
    items.push_back({parent, text, image});
    return items.size();
  }
  void SetItemText(uint64_t item, const CString& text) override { items[item - 1].text = text; }
  void SetRedraw(bool) override {}
  void ExpandAll() override {}
  std::vector<CString> Texts() const {
    std::vector<CString> out;
    for (const auto& i : items) out.push_back(i.text);
    return out;
  }
  struct Item {
    uint64_t parent;
    CString text;
    int image;
  };
  std::vector<Item> items;
};

class DeviceRegistryTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    g_pDataCache = new CDataCache();
    AddOrgan(1, 0, L"Site");
    AddOrgan(2, 1, L"Hall");
    AddOrgan(3, 1, L"Yard");
    theApp.m_nAdminFlag = 1;
    theApp.m_nRoleId = 9;
    theApp.m_nVirtualRootOrganId = 1;
  }
  void TearDown() override {
    m_registry.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }
  void AddOrgan(int id, int parent, const wchar_t* name) {
    auto* organ = new _ORGAN_INFO;
    organ->id = id;
    organ->parent_id = parent;
    organ->name = name;
    g_pDataCache->addOrgan(organ);
  }
  // A cached camera on a new simulated camera.
  _DEVICE_INFO* AddDevice(int64_t id, int64_t organ, const wchar_t* name, int recvFace = 0) {
    camsim::Camera* camera = AddCamera();
    auto* device = new _DEVICE_INFO;
    device->id = id;
    device->idText.Format(L"%lld", id);
    device->organ_id = organ;
    device->device_type = 1;
    device->name = name;
    device->ip = L"127.0.0.1";
    device->ptzport = camera->port();
    device->user = L"admin";
    device->pwd = L"907135";
    device->RecvFace = recvFace;
    g_pDataCache->addDevice(device);
    m_cameras.push_back(camera);
    _DEVICE_INFO* cached = nullptr;
    g_pDataCache->getDeviceById(device->idText, cached);
    return cached;
  }
  LONGLONG WaitOnline(_DEVICE_INFO* device) {
    const LONGLONG handle = m_registry->GetLoginHandle(device->id);
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(rec_.WaitEvent(handle, IPC_EVENT_LOGIN_OK));
    return handle;
  }

  std::unique_ptr<CDeviceRegistry> m_registry = std::make_unique<CDeviceRegistry>();
  TreeRecorder m_tree;
  std::vector<camsim::Camera*> m_cameras;
};

TEST_F(DeviceRegistryTest, LoginSubscribesWhatTheDeviceAsksFor) {
  struct Case {
    int recvFace, isAttend, roomId;
    std::string reportList;
    bool aiAlarms;
  } cases[] = {
      {0, 0, 0, "0", false},
      {5, 0, 0, "0,1,2001,3,2003", true},
      {31, 0, 0, "0,1,2001,2,2002,3,2003,4,2004,5,2005", true},
      {0, 1, 0, "0", true},
      {0, 0, 4, "0", true},
  };
  int64_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportList);
    _DEVICE_INFO* device = AddDevice(id++, 2, L"cam", c.recvFace);
    device->IsAttend = c.isAttend;
    device->RoomID = c.roomId;
    EXPECT_EQ(CDeviceRegistry::ReportTypeList(c.recvFace), c.reportList);
    EXPECT_EQ(std::string(CDeviceRegistry::AlarmTypeList(*device)).find("AI_FACEDETECT_REPORT") != std::string::npos,
              c.aiAlarms);
  }
  m_registry->RefreshDeviceTree(&m_tree);
  m_registry->LoginAllDevice();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    _DEVICE_INFO* device = nullptr;
    ASSERT_TRUE(g_pDataCache->getDeviceById(FormatInt64(static_cast<int64_t>(10 + i)), device));
    WaitOnline(device);
    camsim::Camera* camera = m_cameras[i];
    // The subscriptions travel after the login; an alarm of a subscribed kind reaches the connection.
    const int kinds = cases[i].recvFace;
    ASSERT_TRUE(Eventually([&] {
      return camera->SendAlarm(5, "x", "IO_ALARM") == 1 && camera->Subscribed(1) == ((kinds & 1) != 0) &&
             camera->Subscribed(2) == ((kinds & 2) != 0) && camera->Subscribed(3) == ((kinds & 4) != 0) &&
             camera->Subscribed(5) == ((kinds & 16) != 0);
    }));
    EXPECT_EQ(camera->SendAlarm(41, "x", "AI_FACEDETECT_REPORT"), cases[i].aiAlarms ? 1 : 0);
  }
}

TEST_F(DeviceRegistryTest, RebuildKeepsVisibleSessionsAndRetiresTheOthers) {
  _DEVICE_INFO* kept = AddDevice(1, 2, L"b-kept");
  _DEVICE_INFO* gone = AddDevice(2, 3, L"a-gone");
  m_registry->RefreshDeviceTree(&m_tree);
  EXPECT_EQ(m_tree.Texts(), (std::vector<CString>{L"Site(2)", L"Hall(1)", L"b-kept", L"Yard(1)", L"a-gone"}));
  m_registry->LoginAllDevice();
  const LONGLONG keptHandle = WaitOnline(kept);
  WaitOnline(gone);
  std::shared_ptr<_DEVICE_HANDLE> keptSession = m_registry->GetSession(1);

  g_pDataCache->setDeviceOrgan(gone->idText, 77);  // no longer below any shown organisation
  m_registry->RefreshDeviceTree(&m_tree);
  EXPECT_EQ(m_registry->SessionCount(), 1u);
  EXPECT_EQ(m_registry->GetSession(1), keptSession);
  EXPECT_EQ(m_registry->GetLoginHandle(1), keptHandle);
  EXPECT_EQ(gone->session, nullptr);
  EXPECT_TRUE(Eventually([&] { return m_cameras[1]->LoggedInConnections() == 0; }));
  EXPECT_EQ(m_cameras[0]->LoggedInConnections(), 1);
  EXPECT_EQ(m_cameras[0]->LoginCount(), 1);

  int64_t id = 0;
  EXPECT_TRUE(m_registry->FindDeviceIdByLogin(keptHandle, id));
  EXPECT_EQ(id, 1);
}

// A rebuild finds the sessions of the cameras it places by their ids: new cameras between and around the kept
// ones get sessions of their own, a hidden camera between them loses its session, and every record points at
// the session of its own id.
TEST_F(DeviceRegistryTest, RebuildGivesEachPlacedCameraItsOwnSessionWhateverTheOrderOfTheIds) {
  for (int64_t id : {30, 10, 50, 20}) AddDevice(id, id == 20 ? 3 : 2, L"cam");
  m_registry->RefreshDeviceTree(&m_tree);
  std::shared_ptr<_DEVICE_HANDLE> ten = m_registry->GetSession(10), fifty = m_registry->GetSession(50);
  ASSERT_NE(ten, nullptr);
  ASSERT_NE(fifty, nullptr);

  _DEVICE_INFO* thirty = nullptr;
  ASSERT_TRUE(g_pDataCache->getDeviceById(L"30", thirty));
  g_pDataCache->setDeviceOrgan(thirty->idText, 77);  // hidden between the kept ones
  for (int64_t id : {60, 40, 5, 25}) AddDevice(id, 3, L"cam");
  m_registry->RefreshDeviceTree(&m_tree);

  EXPECT_EQ(m_registry->SessionCount(), 7u);
  EXPECT_EQ(m_registry->GetSession(10), ten);
  EXPECT_EQ(m_registry->GetSession(50), fifty);
  EXPECT_EQ(m_registry->GetSession(30), nullptr);
  EXPECT_EQ(thirty->session, nullptr);
  std::vector<_DEVICE_HANDLE*> seen;
  for (int64_t id : {5, 10, 20, 25, 40, 50, 60}) {
    SCOPED_TRACE(id);
    _DEVICE_INFO* device = nullptr;
    ASSERT_TRUE(g_pDataCache->getDeviceById(FormatInt64(id), device));
    std::shared_ptr<_DEVICE_HANDLE> session = m_registry->GetSession(id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(device->session, session.get());
    seen.push_back(session.get());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two cameras share a session";
}

TEST_F(DeviceRegistryTest, LogoutKeepsTheSessionUntilTheNextRebuild) {
  _DEVICE_INFO* device = AddDevice(1, 2, L"cam");
  m_registry->RefreshDeviceTree(&m_tree);
  m_registry->LoginAllDevice();
  const LONGLONG handle = WaitOnline(device);
  EXPECT_EQ(m_registry->LogoutDevice(device), 0);
  EXPECT_EQ(m_registry->GetLoginHandle(1), 0);
  EXPECT_EQ(m_registry->AddRealPlayCallBack(1, nullptr, 0, this), 0);
  int64_t id = 0;
  EXPECT_FALSE(m_registry->FindDeviceIdByLogin(handle, id));
  _DEVICE_INFO copy;
  EXPECT_FALSE(m_registry->FindDeviceByLogin(handle, copy));
  EXPECT_EQ(m_registry->SessionCount(), 1u);
  EXPECT_EQ(m_registry->LogoutDevice(nullptr), 255);
  _DEVICE_INFO stranger;
  stranger.id = 500;
  EXPECT_EQ(m_registry->LogoutDevice(&stranger), 254);
  EXPECT_EQ(m_registry->StartRecordFile(500, 0, 10, L""), -1);

  m_registry->RefreshDeviceTree(&m_tree);  // placed again, logged in again by the next login of all
  m_registry->LoginAllDevice();
  EXPECT_NE(m_registry->GetLoginHandle(1), 0);
}

// The SDK's login, held open until a second login call arrives (or a while has passed): two callers that both
// found the session without a handle both reach it.
std::atomic<int> g_loginCalls{0};
LONGLONG (*g_realLogin)(const char*, LONG, const char*, const char*, LONG) = nullptr;
LONGLONG LoginAwaitingARival(const char* address, LONG port, const char* user, const char* password, LONG reserved) {
  ++g_loginCalls;
  for (int waited = 0; waited < 30 && g_loginCalls.load() < 2; ++waited) Sleep(10);
  return g_realLogin(address, port, user, password, reserved);
}

TEST_F(DeviceRegistryTest, TheWorkerAndAPaneLogACameraInOnce) {
  _DEVICE_INFO* device = AddDevice(1, 2, L"cam");
  m_registry->RefreshDeviceTree(&m_tree);
  const DeviceStreamSdk saved = GetDeviceStreamSdk();
  g_realLogin = saved.Login;
  g_loginCalls = 0;
  GetDeviceStreamSdk().Login = &LoginAwaitingARival;
  std::barrier gate(2);
  std::thread worker([&] {
    gate.arrive_and_wait();
    m_registry->LoginAllDevice();
  });
  gate.arrive_and_wait();
  EXPECT_EQ(m_registry->LoginDevice(device), 0);  // the pane's play, on its own thread
  worker.join();
  GetDeviceStreamSdk() = saved;
  EXPECT_EQ(g_loginCalls.load(), 1);
  const LONGLONG handle = WaitOnline(device);
  EXPECT_EQ(m_cameras[0]->LoginCount(), 1);
  EXPECT_EQ(m_cameras[0]->LoggedInConnections(), 1) << "a second login's handle would stay connected, unowned";
  int64_t id = 0;
  EXPECT_TRUE(m_registry->FindDeviceIdByLogin(handle, id));
}

TEST_F(DeviceRegistryTest, RoleSeesACameraOnlyWithItsOrganisationAndAncestors) {
  theApp.m_nAdminFlag = 0;
  theApp.m_nVirtualRootOrganId = 0;
  AddOrgan(4, 2, L"Room");
  AddDevice(1, 4, L"visible");
  AddDevice(2, 3, L"organ hidden");
  AddDevice(3, 4, L"device not granted");
  for (int organ : {1, 2, 4}) g_pDataCache->addRoleOrgan(9, organ);
  g_pDataCache->addRoleDevice(9, L"1");
  g_pDataCache->addRoleDevice(9, L"2");
  g_pDataCache->addRoleDevice(9, L"3");
  m_registry->RefreshDeviceTree(&m_tree);
  EXPECT_EQ(m_registry->DeviceCount(), 2u);  // "organ hidden" sits in Yard, which the role lacks

  // Without the middle organisation, nothing below it shows.
  g_pDataCache->clearRoleOrgans(9);
  for (int organ : {1, 4}) g_pDataCache->addRoleOrgan(9, organ);
  m_registry->RefreshDeviceTree(&m_tree);
  EXPECT_EQ(m_registry->DeviceCount(), 0u);
  EXPECT_EQ(m_tree.Texts(), (std::vector<CString>{L"Site(0)"}));
}

TEST_F(DeviceRegistryTest, StatusEventsReportTheStatesOfACameraThatDropsAndComesBack) {
  _DEVICE_INFO* device = AddDevice(1, 2, L"cam");
  m_registry->RefreshDeviceTree(&m_tree);
  m_registry->LoginAllDevice();
  const LONGLONG handle = WaitOnline(device);
  auto lastState = [&] {
    int state = -1;
    for (LONG code : rec_.Codes(handle))
      if (DeviceStateOfEvent(code) >= 0) state = DeviceStateOfEvent(code);
    return state;
  };
  EXPECT_EQ(lastState(), 1);
  m_cameras[0]->SetRefuseLogin(true);
  m_cameras[0]->DropConnections();
  EXPECT_TRUE(Eventually([&] { return lastState() == 11 || lastState() == 0; }));
  m_cameras[0]->SetRefuseLogin(false);
  m_cameras[0]->SetOffline(true);
  EXPECT_TRUE(Eventually([&] { return lastState() == 0; }));
  m_cameras[0]->SetOffline(false);
  EXPECT_TRUE(Eventually([&] { return lastState() == 1; }, 10000));
}

}  // namespace
