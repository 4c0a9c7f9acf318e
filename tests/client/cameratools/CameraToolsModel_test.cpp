// The camera tools' model against simulated cameras: a search lists and logs in each camera once whatever the
// number of reports, the not-activated count, the account a camera is logged in with; status events and replies
// as one table each (texts, connection and upgrade states, the upgrade verdict on an injected clock, a camera
// added by address, the identity reply, malformed XML); and the batch senders' outcome texts and the camera's
// answer that follows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "client/cameratools/CameraToolsModel.h"
#include "client/cameratools/ToolsCommands.h"
#include "tests/client/cameratools/ToolsSim.h"

namespace {

using tools_test::RecordingView;

class CameraToolsModelTest : public tools_test::ToolsSimTest {
 protected:
  void SetUp() override {
    ToolsSimTest::SetUp();
    if (HasFatalFailure()) return;
    m_model = std::make_unique<CCameraToolsModel>(&m_view, nullptr);
    std::lock_guard<std::mutex> lock(m_routeLock);
    m_routes.status = [this](LONGLONG h, LONG code, const char* data) { m_model->OnStatusEvent(h, code, data); };
    m_routes.reply = [this](LONGLONG h, DWORD command, DWORD status, const char* data) {
      m_model->OnAuxResponse(h, static_cast<int>(command), static_cast<int>(status), data);
    };
    m_routes.search = [this](LONG status, const _IPC_SEARCH_RECORD& record) {
      std::lock_guard<std::mutex> results(m_resultLock);
      m_results.emplace_back(status, record);
    };
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(m_routeLock);
      m_routes = {};
    }
    if (m_model != nullptr) m_model->LogoutAllDevices();
    ToolsSimTest::TearDown();
    m_model.reset();
  }

  // Hands the search results that arrived to the model, as the page's UI thread does; returns how many.
  int Feed() {
    std::deque<std::pair<LONG, _IPC_SEARCH_RECORD>> results;
    {
      std::lock_guard<std::mutex> lock(m_resultLock);
      results.swap(m_results);
    }
    for (const auto& [status, record] : results) {
      ++m_reports[SerialKey(record)];
      m_model->AddSearchResult(status, record, [this] { return m_rows++; }, false);
    }
    return static_cast<int>(results.size());
  }

  // Searches until every serial was reported at least `reports` times and is logged in.
  void SearchUntilLoggedIn(const std::vector<std::string>& serials, int reports = 1) {
    IP_NET_DVR_StartSearchIPC();
    ASSERT_TRUE(Eventually([&] {
      Feed();
      for (const std::string& serial : serials) {
        _SEARCH_DEVICE_INFO record;
        if (m_reports[serial] < reports || !m_model->CopyBySerial(serial, &record)) return false;
        if (record.nConnectState != kConnectLoggedIn || record.strOldVersion == L"---") return false;
      }
      return true;
    }));
    IP_NET_DVR_StopSearchIPC();
  }

  _SEARCH_DEVICE_INFO Record(const std::string& serial) {
    _SEARCH_DEVICE_INFO record;
    EXPECT_TRUE(m_model->CopyBySerial(serial, &record)) << serial;
    return record;
  }

  RecordingView m_view;
  std::unique_ptr<CCameraToolsModel> m_model;
  std::mutex m_resultLock;
  std::deque<std::pair<LONG, _IPC_SEARCH_RECORD>> m_results;
  std::map<std::string, int> m_reports;
  int m_rows = 0;
};

TEST_F(CameraToolsModelTest, TenReportsOfACameraListItOnceAndLogItInOnce) {
  camsim::Camera* a = AddCamera("SN-A");
  camsim::Camera* fe = AddCamera("FE0001");
  camsim::CameraConfig operators;
  operators.accounts = {{"op1", "p1", "Operator", "Enable"}, {"boss", "b0ss", "Administrator", "Enable"}};
  camsim::Camera* c = AddCamera("SN-C", operators);
  ASSERT_TRUE(a && fe && c);
  SearchUntilLoggedIn({"SN-A", "FE0001", "SN-C"}, 10);
  EXPECT_EQ(m_rows, 3);
  for (camsim::Camera* camera : {a, fe, c}) EXPECT_EQ(camera->LoginCount(), 1) << camera->serial();
  int devices = 0;
  int notActivated = 0;
  m_model->Counts(&devices, &notActivated);
  EXPECT_EQ(devices, 3);
  EXPECT_EQ(notActivated, 1);
  const _SEARCH_DEVICE_INFO record = Record("SN-C");
  EXPECT_EQ(record.strLoginUser, "boss") << "the administrator account is chosen";
  EXPECT_EQ(record.strStateText, CString(L"登录成功"));
  EXPECT_EQ(record.strOldVersion, CString(L"V2.0.1.5"));
  EXPECT_EQ(record.nRow, 2);
}

TEST_F(CameraToolsModelTest, StatusEventsSetTextsAndStates) {
  AddCamera("SN-E");
  SearchUntilLoggedIn({"SN-E"});
  const LONGLONG handle = Record("SN-E").lLoginHandle;
  struct Case {
    int event;
    const char* data;
    const wchar_t* state;   // null: unchanged
    const wchar_t* action;  // null: unchanged
    int connection;
    int upgrade;
  } cases[] = {
      {IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"512\" filesize=\"1024\" />", L"升级上传50.00%", nullptr,
       kConnectLoggedIn, kUpgradeNone},
      {IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"0\" filesize=\"0\" />", L"升级上传50.00%", nullptr,
       kConnectLoggedIn, kUpgradeNone},
      {IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"7\" />", L"升级上传50.00%", nullptr, kConnectLoggedIn,
       kUpgradeNone},
      {IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"1\" filesize=\"3000000000000\" />", L"升级上传0.00%",
       nullptr, kConnectLoggedIn, kUpgradeNone},
      {IPC_EVENT_UPLOAD_PROGRESS, "not xml <", L"升级上传0.00%", nullptr, kConnectLoggedIn, kUpgradeNone},
      {IPC_EVENT_DOWNLOAD_PROGRESS, "<DownloadProgress start=\"2048\" filesize=\"1024\" />", nullptr,
       L"已下载:100.0%", kConnectLoggedIn, kUpgradeNone},  // a finished download is no restart
      {IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"2048\" filesize=\"1024\" />", L"升级上传100.00%",
       L"上传完成,重启中...", kConnectLoggedIn, kUpgradeRebooting},
      {IPC_EVENT_TALK_ON, "", L"对讲成功", nullptr, kConnectLoggedIn, kUpgradeRebooting},
      {IPC_EVENT_NETWORK_ERROR, "", L"网络错误", nullptr, kConnectNetworkError, kUpgradeRebooting},
      {IPC_EVENT_DOWNLOAD_START, "", nullptr, L"开始下载配置中...", kConnectNetworkError, kUpgradeRebooting},
      {99, "", nullptr, nullptr, kConnectNetworkError, kUpgradeRebooting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.event) + " " + c.data);
    const _SEARCH_DEVICE_INFO before = Record("SN-E");
    m_model->OnStatusEvent(handle, c.event, c.data);
    const _SEARCH_DEVICE_INFO after = Record("SN-E");
    EXPECT_EQ(after.strStateText, c.state != nullptr ? CString(c.state) : before.strStateText);
    EXPECT_EQ(after.strActionText, c.action != nullptr ? CString(c.action) : before.strActionText);
    EXPECT_EQ(after.nConnectState, c.connection);
    EXPECT_EQ(after.nUpgradeState, c.upgrade);
  }
}

TEST_F(CameraToolsModelTest, RepliesGiveVerdictsIdentitiesAndCommandTexts) {
  AddCamera("SN-R");
  AddCamera("FE0009");
  SearchUntilLoggedIn({"SN-R", "FE0009"});
  const LONGLONG handle = Record("SN-R").lLoginHandle;
  const LONGLONG inactive = Record("FE0009").lLoginHandle;
  ULONGLONG now = 100000;
  m_model->m_tickCount = [&] { return now; };
  m_model->Update("SN-R", [&](_SEARCH_DEVICE_INFO& r) {
    r.nUpgradeState = kUpgradeRebooting;
    r.nUpgradeStart = static_cast<LONGLONG>(now);
  });
  struct Case {
    const char* name;
    LONGLONG handle;
    int command;
    int status;
    const char* data;
    ULONGLONG advance;
    const wchar_t* action;
    int upgrade;
    const char* uid;
  } cases[] = {
      {"same version within 5 s: failed, still waiting", handle, 1012, 0, "<R FileSystemVersion=\"V2.0.1.5\" />", 1000,
       L"升级失败", kUpgradeRebooting, ""},
      {"malformed version reply", handle, 1012, 0, "<R FileSystemVersion=", 0, L"升级失败", kUpgradeRebooting, ""},
      {"new version: success", handle, 1012, 0, "<R FileSystemVersion=\"V2.0.1.6\" />", 0, L"升级成功", kUpgradeNone,
       ""},
      {"status 255 of 227", handle, 227, 255, "", 0, L"修改语言失败", kUpgradeNone, ""},
      {"status 0 of 1005", handle, 1005, 0, "", 0, L"修改时间成功", kUpgradeNone, ""},
      {"status 1 of 1017", handle, 1017, 1, "", 0, L"格式化失败", kUpgradeNone, ""},
      {"status 0 of 1002", handle, 1002, 0, "", 0, L"恢复出厂配置成功", kUpgradeNone, ""},
      {"factory UID", handle, 1033, 0, "<RESPONSE_PARAM tutk_uid=\"QXRT4WZKD7PLMC2HJN6S\" />", 0, L"恢复出厂配置成功",
       kUpgradeNone, "无可用TUTK号"},
      {"1033 data text", handle, 1033, 0, "<RESPONSE_PARAM tutk_uid=\"\" data=\"hello\" />", 0, L"hello",
       kUpgradeNone, "无可用TUTK号"},
      {"a real UID", handle, 1033, 0, "<RESPONSE_PARAM tutk_uid=\"ABCD1234EFGH5678IJKL\" />", 0, L"hello",
       kUpgradeNone, "ABCD1234EFGH5678IJKL"},
      {"unknown command", handle, 4242, 0, "", 0, L"hello", kUpgradeNone, "ABCD1234EFGH5678IJKL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now += c.advance;
    m_model->OnAuxResponse(c.handle, c.command, c.status, c.data);
    const _SEARCH_DEVICE_INFO r = Record("SN-R");
    EXPECT_EQ(r.strActionText, CString(c.action));
    EXPECT_EQ(r.nUpgradeState, c.upgrade);
    EXPECT_EQ(r.strUid, win::WideToAnsi(win::Utf8ToWide(c.uid)));
  }
  EXPECT_EQ(Record("SN-R").nHasUid, 1);
  m_model->OnAuxResponse(inactive, 1033, 0, "<RESPONSE_PARAM tutk_uid=\"ABCD1234EFGH5678IJKL\" />");
  EXPECT_EQ(Record("FE0009").strUid, win::WideToAnsi(L"设备未激活"));
  EXPECT_EQ(Record("FE0009").nHasUid, 0);

  // The verdict after 5 s: an unchanged version ends the wait.
  m_model->Update("SN-R", [&](_SEARCH_DEVICE_INFO& r) {
    r.nUpgradeState = kUpgradeRebooting;
    r.nUpgradeStart = static_cast<LONGLONG>(now);
  });
  now += 5001;
  m_model->OnAuxResponse(handle, 1012, 0, "<R FileSystemVersion=\"V2.0.1.5\" />");
  EXPECT_EQ(Record("SN-R").strActionText, CString(L"升级失败"));
  EXPECT_EQ(Record("SN-R").nUpgradeState, kUpgradeNone);
}

TEST_F(CameraToolsModelTest, ACameraAddedByAddressIsFiledUnderItsReportedSerial) {
  _SEARCH_DEVICE_INFO added;
  added.nRow = 4;
  m_model->AddAddedDevice(777, added);
  m_model->OnAuxResponse(777, 1019, 0, "<RESPONSE_PARAM SerialNumber=\"\" />");
  EXPECT_FALSE(m_model->CopyBySerial("", &added)) << "an empty serial is ignored";
  m_model->OnAuxResponse(777, 1019, 0, "<RESPONSE_PARAM SerialNumber=\"SN-ADDED\" />");
  const _SEARCH_DEVICE_INFO filed = Record("SN-ADDED");
  EXPECT_EQ(filed.strReportedSerial, "SN-ADDED");
  EXPECT_EQ(filed.strActionText, CString(L"登录成功"));
  EXPECT_EQ(filed.nRow, 4);
  const auto rows = m_view.Rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(LONGLONG{777}, int{kRowAddedSerial})), rows.end());
  m_model->OnStatusEvent(777, IPC_EVENT_NETWORK_ERROR, "");
  EXPECT_EQ(Record("SN-ADDED").strStateText, CString(L"网络错误")) << "its handle now reaches the record";
}

TEST_F(CameraToolsModelTest, SendersShowTheSendOutcomeThenTheCamerasAnswer) {
  camsim::Camera* ok = AddCamera("SN-OK");
  camsim::Camera* refusing = AddCamera("SN-NO");
  AddCamera("SN-OFF");
  refusing->SetRefuseLogin(true);
  IP_NET_DVR_StartSearchIPC();
  ASSERT_TRUE(Eventually([&] {
    Feed();
    _SEARCH_DEVICE_INFO a, b, c;
    return m_model->CopyBySerial("SN-OK", &a) && a.nConnectState == kConnectLoggedIn && a.strOldVersion != L"---" &&
           m_model->CopyBySerial("SN-NO", &b) && b.nConnectState == kConnectLoginFailed &&
           m_model->CopyBySerial("SN-OFF", &c) && c.nConnectState == kConnectLoggedIn;
  }));
  IP_NET_DVR_StopSearchIPC();
  m_model->Update("SN-OFF", [](_SEARCH_DEVICE_INFO& r) {
    IP_NET_DVR_Logout(r.lLoginHandle);
    r.lLoginHandle = 0;
  });
  const std::vector<std::string> checked = {"SN-OK", "SN-NO", "SN-OFF", "SN-UNKNOWN"};
  EXPECT_EQ(m_model->BatchWriteAUXString(checked, "SYSTEM_CONTROL_MESSAGE", nullptr, "", L"重启设备"), -1);
  EXPECT_EQ(Record("SN-OK").strActionText, CString(L"---")) << "without a command nothing is touched";

  m_model->BatchSetLanguage(checked, "en_us");
  EXPECT_EQ(Record("SN-NO").strActionText, CString(L"修改默认语言失败,未登录"));
  EXPECT_EQ(Record("SN-OFF").strActionText, CString(L"修改默认语言失败,未登录"));
  ASSERT_TRUE(Eventually([&] { return Record("SN-OK").strActionText == L"修改语言成功"; }))
      << ::testing::PrintToString(Record("SN-OK").strActionText);

  const std::string hourBack = BuildTimeSyncText(std::time(nullptr) - 3600);
  m_model->BatchWriteAUXString(checked, "SYSTEM_CONTROL_MESSAGE", "1005", hourBack.c_str(), L"修改时间");
  EXPECT_EQ(Record("SN-NO").strActionText, CString(L"修改时间,未登录"));
  EXPECT_EQ(Record("SN-OFF").strActionText, CString(L"修改时间,未登录"));
  ASSERT_TRUE(Eventually([&] { return Record("SN-OK").strActionText == L"修改时间成功"; }));
  EXPECT_NEAR(static_cast<double>(ok->ClockOffsetSeconds()), -3600.0, 5.0);

  m_model->BatchFormatStorage(checked, "<REQUEST_PARAM\nDevName=\"sd1\" \n/>", L"格式化存储器");
  ASSERT_TRUE(Eventually([&] { return Record("SN-OK").strActionText == L"格式化成功"; }));
  EXPECT_EQ(Record("SN-OFF").strActionText, CString(L"格式化存储器,未登录"));

  m_model->m_lModelDevice = Record("SN-OK").lLoginHandle;
  m_model->BatchPTZControl(checked, "<xml><cmd>stop</cmd></xml>", L"云台");
  EXPECT_EQ(Record("SN-OK").strActionText, CString(L"云台...")) << "the model camera is passed over";
  const std::vector<std::string> requests = ok->ReceivedRequests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SYSTEM_CONFIG_SET_MESSAGE:227"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SYSTEM_CONTROL_MESSAGE:1017"), 1);
}

}  // namespace
