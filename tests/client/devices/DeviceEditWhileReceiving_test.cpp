// A device edited on the device page while its camera sends captures and the recording housekeeping asks its
// session to record: the page rewrites the cache's record while the worker copies it for every capture and the
// recording thread reads it to start a file. Against a simulated camera and the test server; its point is the
// thread sanitizer's run, where any read of the record that is not a copy taken under the cache's lock is a race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/devices/DeviceListModel.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/client/shell/ReceivingSim.h"
#include "tests/support/TestDb.h"
#include "tools/camsim/Reports.h"

namespace {

using telvane::test::TestDb;
using telvane::test::TestDbOptions;
using telvane::test::TestDbServer;

class DeviceEditWhileReceivingTest : public telvane::test::ReceivingSimTest {
 protected:
  static void SetUpTestSuite() {
    const std::optional<TestDbServer> server = TestDbServer::FromEnvironment();
    if (!server) return;
    TestDbOptions options;
    options.seed = true;
    s_db = std::make_unique<TestDb>(*server, options);
  }
  static void TearDownTestSuite() { s_db.reset(); }
  void SetUp() override {
    if (!s_db) GTEST_SKIP() << "no test database server configured";
    ASSERT_TRUE(s_db->ok()) << s_db->error();
    ReceivingSimTest::SetUp();
  }
  void TearDown() override {
    StopReceiving();
    ForgetCamera();
    theApp.m_mysql.Close();
    theApp.m_nAdminFlag = 0;
    ReceivingSimTest::TearDown();
  }

  static std::unique_ptr<TestDb> s_db;
};

std::unique_ptr<TestDb> DeviceEditWhileReceivingTest::s_db;

TEST_F(DeviceEditWhileReceivingTest, TheDevicePageEditsACameraThatSendsCapturesAndRecords) {
  FileCamera("telvane-edit-receive-");
  const int port = m_camera->port();
  ASSERT_TRUE(
      s_db->Execute("DELETE FROM sys_device; INSERT INTO sys_device(id,proj_id,organ_id,name,device_type,ip,"
                    "user,pwd,ptzport,videoport,RecvFace) VALUES(5,1,1,'Gate',1,'127.0.0.1','admin','907135'," +
                    std::to_string(port) + ",554,31)"));
  ASSERT_TRUE(theApp.m_mysql.Open(s_db->host().c_str(), s_db->database().c_str(), s_db->user().c_str(),
                                  s_db->password().c_str(), static_cast<int>(s_db->port())));
  theApp.m_projectInfo.id = 1;
  theApp.m_nAdminFlag = 1;
  _DEVICE_INFO* filed = nullptr;
  ASSERT_TRUE(g_pDataCache->getDeviceById(L"5", filed));
  ASSERT_TRUE(g_pDataCache->reloadDevices());  // the record as its row has it: a save changes only what it opened
  ASSERT_EQ(filed->videoport, 554);
  StartReceiving({});

  std::atomic<bool> stop{false};
  std::thread captures([&] {
    camsim::CaptureSpec face;
    face.kind = 1;
    while (!stop.load()) {
      m_camera->SendCapture(face);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  const CString records = CString((m_dir / "records").string().c_str());
  std::atomic<int> recordStarts{0};
  std::thread recording([&] {
    while (!stop.load()) {
      if (m_registry->StartRecordFile(5, 1, 60, records) >= 0) recordStarts.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  // The operator renames the camera again and again; the connection stays, so the session goes on.
  for (int i = 0; i < 40; ++i) {
    DeviceForm form;
    form.name.Format(L"Gate%d", i);
    form.address = L"127.0.0.1";
    form.user = L"admin";
    form.password = L"907135";
    form.saveDir = CString(m_dir.string().c_str());
    form.ptzPort = port;
    form.videoPort = 554;
    form.recvFace = 31;
    form.organId = 1;
    form.deviceId = 5;
    DeviceSaveOutcome outcome;
    ASSERT_EQ(SaveDeviceForm(form, NewDeviceTexts(), outcome), kDeviceOk) << i;
    EXPECT_FALSE(outcome.endSession);
  }
  const bool receivedAfterward = Eventually([&] { return recordStarts.load() > 0; }, 10000);
  stop = true;
  captures.join();
  recording.join();
  EXPECT_TRUE(receivedAfterward);
  _DEVICE_INFO device;
  ASSERT_TRUE(g_pDataCache->getDeviceCopy(L"5", device));
  EXPECT_EQ(device.name, CString(L"Gate39"));
  EXPECT_EQ(s_db->QueryValue("SELECT name FROM sys_device WHERE id=5").value_or(""), "Gate39");
  size_t pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
    pictures += entry.path().extension() == ".jpg" ? 1 : 0;
  EXPECT_GT(pictures, 0u) << "the captures reached the worker";
}

}  // namespace
