// The main window's camera callbacks as the camera SDK calls them: the camera tools page sees each event first,
// alarms are queued with the device id of their login handle (unknown handles dropped) and counted, reports wait
// in the queue before the worker runs, device texts reach the device's session, and the start-up's login of all
// devices places the devices first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/DataCache.h"
#include "client/devices/DevDlg.h"
#include "client/shell/ReceivePaths.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/client/shell/ShellFixture.h"

namespace {

LONGLONG FakeLogin(const char*, LONG port, const char*, const char*, LONG) { return 9000 + port; }
LONG FakeLogout(LONGLONG) { return 0; }

class RoutingDlg : public CRanvikClientDlg {
 public:
  RoutingDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&m_log) { m_pSdk = &m_sdk; }
  std::vector<std::string> m_log;
  shelltest::RecordingSdk m_sdk;
};

struct Tools : ICameraToolsHandler {
  void OnStatusEvent(LONGLONG, LONG code, const char*, LONG) override { codes.push_back(code); }
  void OnAuxResponse(LONGLONG, DWORD command, DWORD status, const char*, LONG) override {
    replies.push_back({command, status});
  }
  bool PostSearchResult(_SEARCH_RESULT_MSG*) override { return false; }
  std::vector<LONG> codes;
  std::vector<std::pair<DWORD, DWORD>> replies;
};

class WindowRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = GetDeviceStreamSdk();
    GetDeviceStreamSdk().Login = &FakeLogin;
    GetDeviceStreamSdk().Logout = &FakeLogout;
    GetDeviceStreamSdk().LogoutWithoutWait = &FakeLogout;
    g_pDataCache = new CDataCache();
    auto* organ = new _ORGAN_INFO;
    organ->id = 1;
    g_pDataCache->addOrgan(organ);
    auto* device = new _DEVICE_INFO;
    device->id = 31;
    device->idText = L"31";
    device->organ_id = 1;
    device->device_type = 1;
    device->ptzport = 7;
    device->ip = L"10.0.0.31";
    g_pDataCache->addDevice(device);
    theApp.m_nAdminFlag = 1;
    // The alarm writer finds no database here: queued alarms stay queued.
    SystemSettings settings = GetSystemSettings();
    settings.DbCfg.DbHost = "127.0.0.1";
    settings.DbCfg.DbPort = 1;
    m_window.m_pReceive->ReloadSettings(settings);
  }
  void TearDown() override {
    m_devices.reset();
    delete g_pDataCache;
    g_pDataCache = nullptr;
    theApp.m_nAdminFlag = 0;
    GetDeviceStreamSdk() = m_saved;
  }

  DeviceStreamSdk m_saved;
  RoutingDlg m_window;
  std::unique_ptr<CDevDlg> m_devices = std::make_unique<CDevDlg>();
};

TEST_F(WindowRoutingTest, CallbacksReachTheToolsPageTheAlarmQueueAndTheSessions) {
  m_window.LoginAllDevice();  // on the UI thread: the devices are placed first
  const LONGLONG handle = g_pDevDlg->GetLoginHandle(31);
  ASSERT_EQ(handle, 9007);

  Tools tools;
  m_window.m_pReceive->ToolsSlot().Register(&tools);
  _ALARM_RECORD alarm{};
  alarm.type = 5;
  std::strcpy(alarm.info, "door");
  CRanvikClientDlg::StatusEventCallBack(handle, 23, reinterpret_cast<char*>(&alarm), sizeof alarm, &m_window);
  CRanvikClientDlg::StatusEventCallBack(4242, 23, reinterpret_cast<char*>(&alarm), sizeof alarm, &m_window);
  std::string report = "<r count=\"1\" datalen=\"0\"><Face/></r>";
  report.append(4, '\0');
  CRanvikClientDlg::StatusEventCallBack(handle, 201, report.data(), static_cast<LONG>(report.size()), &m_window);
  CRanvikClientDlg::AUXResponseCallBack(handle, (2u << 24) | 1020, const_cast<char*>("model=F2"), 8, &m_window);
  m_window.m_pReceive->ToolsSlot().Withdraw();

  EXPECT_EQ(tools.codes, (std::vector<LONG>{23, 23, 201}));
  EXPECT_EQ(tools.replies, (std::vector<std::pair<DWORD, DWORD>>{{1020, 2}}));
  EXPECT_EQ(m_window.m_nAlarmCount.load(), 2);
  ASSERT_EQ(m_window.m_recvQueue.AlarmCount(), 1u);  // the unknown login handle's alarm was dropped
  _ALARM_ITEM* queued = m_window.m_recvQueue.PopAlarm();
  EXPECT_EQ(queued->deviceId, 31);
  EXPECT_STREQ(queued->record.info, "door");
  m_window.m_recvQueue.ReturnAlarm(queued);
  EXPECT_EQ(m_window.m_recvQueue.ReportCount(), 1u);             // it waits for the worker, which does not run yet
  EXPECT_TRUE(g_pDevDlg->GetSession(31)->DeviceText().empty());  // 1020 with a status counts only as 1020 exactly

  CRanvikClientDlg::AUXResponseCallBack(handle, 1020, const_cast<char*>("model=F2"), 8, &m_window);
  EXPECT_EQ(g_pDevDlg->GetSession(31)->DeviceText(), "model=F2");
}

}  // namespace
