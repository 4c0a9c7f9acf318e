// The camera tools' model against simulated cameras: a search lists and logs in each camera once whatever the
// number of reports, the not-activated count, the account a camera is logged in with; status events and replies
// as one table each (texts, connection and upgrade states, the upgrade verdict on an injected clock, a camera
// added by address, the identity reply, malformed XML); and the batch senders' outcome texts and the camera's
// answer that follows them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <deque>
#include <map>

#include "client/CameraToolsModel.h"
#include "client/NetAddressModel.h"
#include "client/cameratools/ToolsCommands.h"
#include "tests/client/cameratools/ToolsSim.h"
#include "tests/support/Wait.h"

namespace {

using tools_test::RecordingView;
namespace fs = std::filesystem;

// Connects the model to simulated cameras. Status events and replies go straight from the
// callbacks into the model, while search results are queued under m_resultLock and reach it when a
// test calls Feed(). Results arrive asynchronously, so tests poll with Eventually and read copies
// of the records instead of sleeping for a fixed time.
class CameraToolsModelTest : public tools_test::ToolsSimTest {
 protected:
  // The base fixture must be up first; if it failed, no model is made, which is why TearDown
  // checks for null. The routes are set last because their lambdas use m_model as soon as an event
  // comes in.
  void SetUp() override {
    ToolsSimTest::SetUp();
    if (HasFatalFailure()) return;
    m_model = std::make_unique<CCameraToolsModel>(&m_view, nullptr);
    std::lock_guard<std::mutex> lock(m_routeLock);
    m_routes.status = [this](LONGLONG h, LONG code, const char* data) { m_model->OnStatusEvent(h, code, data); };
    m_routes.reply = [this](LONGLONG h, DWORD command, DWORD status, const char* data) {
      m_model->OnAuxResponse(h, static_cast<int>(command), static_cast<int>(status), data);
    };
    // Only stores a copy. The model is not called from here, since adding a result can start a
    // login.
    m_routes.search = [this](LONG status, const _IPC_SEARCH_RECORD& record) {
      std::lock_guard<std::mutex> results(m_resultLock);
      m_results.emplace_back(status, record);
    };
  }
  // The order matters: the routes are emptied first so that no new callback is directed at the
  // model, then the devices are logged out and the base is shut down. The model is destroyed last,
  // after everything that might still refer to it.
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
      // The queue is swapped out so that the lock is held only briefly. AddSearchResult then runs
      // without it, and callbacks can keep queuing results while a login is in progress.
      results.swap(m_results);
    }
    for (const auto& [status, record] : results) {
      ++m_reports[SerialKey(record)];
      // The lambda hands out the next row number. The model asks for one when it lists a new
      // camera, not for a repeated report, so m_rows also counts the cameras listed.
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
        // The login state alone is not enough: "---" is the version text before the camera has
        // reported one. Waiting for it as well keeps that late reply from arriving in the middle
        // of a test and lets tests compare versions.
        if (record.nConnectState != kConnectLoggedIn || record.strOldVersion == L"---") return false;
      }
      return true;
    }));
    IP_NET_DVR_StopSearchIPC();
  }

  // Returns a copy, so a snapshot taken before an event stays unchanged for comparison. For an
  // unknown serial the test is marked as failed and a fresh, unfilled record comes back.
  _SEARCH_DEVICE_INFO Record(const std::string& serial) {
    _SEARCH_DEVICE_INFO record;
    EXPECT_TRUE(m_model->CopyBySerial(serial, &record)) << serial;
    return record;
  }

  RecordingView m_view;
  std::unique_ptr<CCameraToolsModel> m_model;
  // Guards m_results, which the search callback fills and Feed() empties. m_reports and m_rows
  // need no lock because they are used on the test's own thread.
  std::mutex m_resultLock;
  std::deque<std::pair<LONG, _IPC_SEARCH_RECORD>> m_results;
  std::map<std::string, int> m_reports;
  int m_rows = 0;
};

TEST_F(CameraToolsModelTest, TenReportsOfACameraListItOnceAndLogItInOnce) {
  camsim::Camera* a = AddCamera("SN-A");
  camsim::Camera* fe = AddCamera("FE0001");
  camsim::CameraConfig operators;
  // The operator account comes first on purpose: a model that took the camera's first account
  // would log in as op1, and the check for "admin" below would fail.
  operators.accounts = {{"op1", "p1", "Operator", "Enable"}, {"admin", "907135", "Administrator", "Enable"}};
  camsim::Camera* c = AddCamera("SN-C", operators);
  ASSERT_TRUE(a && fe && c);
  // Ten reports for each serial make sure that repeated answers reached the model before logins
  // and rows are counted.
  SearchUntilLoggedIn({"SN-A", "FE0001", "SN-C"}, 10);
  EXPECT_EQ(m_rows, 3);
  for (camsim::Camera* camera : {a, fe, c}) EXPECT_EQ(camera->LoginCount(), 1) << camera->serial();
  int devices = 0;
  int notActivated = 0;
  m_model->Counts(&devices, &notActivated);
  EXPECT_EQ(devices, 3);
  // Of the three, FE0001 is the one counted as not activated; it is still listed and logged in
  // like the others.
  EXPECT_EQ(notActivated, 1);
  const _SEARCH_DEVICE_INFO record = Record("SN-C");
  EXPECT_EQ(record.strLoginUser, "admin") << "search answers carry no passwords: the default account logs in";
  EXPECT_EQ(record.strStateText, CString(L"登录成功"));
  EXPECT_EQ(record.strOldVersion, CString(L"V2.0.1.5"));
  // Rows count from 0, so the third camera listed has row 2.
  EXPECT_EQ(record.nRow, 2);
}

// Two answers for one serial: a second device answering for a logged-in camera's serial (here a camera of the same
// serial at another address, whose account would take the login) never moves the login; the row shows the other
// address, and only the operator's choice logs in there.
TEST_F(CameraToolsModelTest, ASecondAddressAnsweringForALoggedInSerialIsShownNotFollowed) {
  camsim::Camera* real = AddCamera("SN-TWO");
  ASSERT_NE(real, nullptr);
  SearchUntilLoggedIn({"SN-TWO"});
  // Snapshot of the first login. Its handle and row are compared after the second address has
  // answered and again after the move.
  const _SEARCH_DEVICE_INFO before = Record("SN-TWO");
  camsim::Camera* other = AddCamera("SN-TWO", tools_test::AtAddress("127.0.0.9"));
  ASSERT_NE(other, nullptr);

  // Through the real search, and once more as an answer that also carries a password of its own choosing.
  IP_NET_DVR_StartSearchIPC();
  ASSERT_TRUE(Eventually([&] {
    Feed();
    // The conflict record is filled once the second address has been noticed, so this wait ends
    // when the model has really seen both answers.
    return !Record("SN-TWO").strConflictRecord.empty();
  }));
  IP_NET_DVR_StopSearchIPC();
  _IPC_SEARCH_RECORD forged = other->SearchRecord();
  SetFieldText(forged.Accounts[0].Password, "chosen-by-the-answer");
  m_model->AddSearchResult(1, forged, [this] { return m_rows++; }, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a window for a wrong login to show

  const _SEARCH_DEVICE_INFO after = Record("SN-TWO");
  EXPECT_EQ(after.lLoginHandle, before.lLoginHandle);
  EXPECT_EQ(FieldText(after.SearchRecord.IpAddress), "127.0.0.1");
  EXPECT_EQ(after.strLoginPassword, "907135") << "a password the answer carries is never taken";
  EXPECT_EQ(after.strActionText, CString(L"地址127.0.0.9也以此序列号应答,双击选择"));
  EXPECT_EQ(after.nRow, before.nRow);
  // The second address got no row of its own; both answers share the row of the serial.
  EXPECT_EQ(m_rows, 1);
  EXPECT_EQ(real->LoginCount(), 1);
  EXPECT_EQ(other->LoginCount(), 0) << "the other address was given a login";

  // The operator chooses the other address: the login moves there with the same account.
  EXPECT_EQ(m_model->MoveToConflictAddress("SN-TWO", false), 0);
  // Both conditions are awaited because the login at the new address and the end of the old
  // session are seen by two different cameras and need not happen together.
  ASSERT_TRUE(Eventually([&] { return other->LoginCount() == 1 && real->LoggedInConnections() == 0; }));
  const _SEARCH_DEVICE_INFO moved = Record("SN-TWO");
  EXPECT_EQ(FieldText(moved.SearchRecord.IpAddress), "127.0.0.9");
  EXPECT_TRUE(moved.strConflictRecord.empty());
  EXPECT_NE(moved.lLoginHandle, before.lLoginHandle);
  EXPECT_EQ(m_model->MoveToConflictAddress("SN-TWO", false), -1) << "no conflict is left to choose";
}

// Events can arrive for a handle the model has not filed yet. They are kept and replayed once the
// handle is filed, and the replay must not overwrite a newer event that came in between. The two
// hooks place events exactly at those points, so the test does not depend on thread timing.
TEST_F(CameraToolsModelTest, AConnectionEventKeptForItsLoginNeverHidesANewerOne) {
  AddCamera("SN-K1");
  AddCamera("SN-K2");
  {
    std::lock_guard<std::mutex> lock(m_routeLock);
    m_routes.status = nullptr;  // only the events below reach the model
  }
  // The login reports "connected" before its handle is filed, and "logged in" between the filing and the replay.
  m_model->m_afterLogin = [this](LONGLONG h) { m_model->OnStatusEvent(h, IPC_EVENT_CONNECTED, ""); };
  m_model->m_afterFiling = [this](LONGLONG h) { m_model->OnStatusEvent(h, IPC_EVENT_LOGIN_OK, ""); };
  // The record is handed over without a search, and both hooks run inside this call, so the result
  // can be checked straight afterwards. The replayed "connected" is older than "logged in" and
  // must lose.
  m_model->AddSearchResult(0, m_sim->camera(0)->SearchRecord(), [] { return 0; }, false);
  EXPECT_EQ(Record("SN-K1").strStateText, CString(L"登录成功"));
  EXPECT_EQ(Record("SN-K1").nConnectState, kConnectLoggedIn);
  // Nothing newer: the kept event is applied.
  m_model->m_afterFiling = nullptr;
  // The same kept event with nothing after it must be applied; dropping kept events altogether
  // would pass the first half and fail here.
  m_model->AddSearchResult(0, m_sim->camera(1)->SearchRecord(), [] { return 1; }, false);
  EXPECT_EQ(Record("SN-K2").strStateText, CString(L"连接成功"));
  EXPECT_EQ(Record("SN-K2").nConnectState, kConnectConnected);
  m_model->m_afterLogin = nullptr;
}

// Adding by address starts without a serial, so the record has to be found by its handle first.
// This test forces the hard order: the login-success event is processed before the handle is
// filed, and the camera must still end up under its serial.
TEST_F(CameraToolsModelTest, ACameraAddedByAddressThatLogsInBeforeItsHandleIsFiledGetsItsSerial) {
  AddCamera("SN-EARLY");
  // The login's events reach the model before the login call's caller files the handle.
  std::atomic<LONGLONG> loggedIn{0};
  {
    std::lock_guard<std::mutex> lock(m_routeLock);
    m_routes.status = [this, &loggedIn](LONGLONG h, LONG code, const char* data) {
      m_model->OnStatusEvent(h, code, data);
      // Set after the model has handled the event, so the hook below is released only once the
      // early event has really passed through the model. It is atomic because it is written by the
      // event's thread and read by the waiting one.
      if (code == IPC_EVENT_LOGIN_OK) loggedIn = h;
    };
  }
  m_model->m_afterLogin = [&](LONGLONG h) {
    // Holds the login's caller back before it files the handle, for at most 8 seconds, so that a
    // login event that never comes cannot hang the test.
    telvane::test::WaitUntil([&] { return loggedIn == h; }, 8000);
  };
  const camsim::Camera* camera = m_sim->camera(0);
  uint32_t address = 0;
  ASSERT_TRUE(ParseIpv4(camera->config().ip, &address));
  // First and last address are the same, so the range holds one camera and the call returns 1.
  EXPECT_EQ(m_model->AddByAddress(address, address, "admin", "907135", camera->port(), {},
                                  [](const std::string&) { return 0; }),
            1);
  m_model->m_afterLogin = nullptr;
  _SEARCH_DEVICE_INFO filed;
  // The caller never supplied this serial; the lookup can succeed only after the camera has
  // reported it, which may be later than the return of AddByAddress.
  ASSERT_TRUE(Eventually([&] { return m_model->CopyBySerial("SN-EARLY", &filed); }));
  EXPECT_EQ(filed.strActionText, CString(L"登录成功"));
}

TEST_F(CameraToolsModelTest, StatusEventsSetTextsAndStates) {
  AddCamera("SN-E");
  SearchUntilLoggedIn({"SN-E"});
  const LONGLONG handle = Record("SN-E").lLoginHandle;
  // The rows run in order on one record, so each expected state includes what earlier rows left
  // behind. 512 of 1024 gives 50.00%; a zero or missing file size and malformed XML leave that
  // text alone. 1 of 3000000000000 gives 0.00% and needs more than 32 bits. 2048 of 1024 is held
  // at 100%. A finished upload starts the restart wait, which the later network error does not
  // cancel, since a restarting camera drops its connection.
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
    // A copy taken before each event supplies the expected text for the fields given as null.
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
  // The model reads its time from this function, so advancing the local variable moves the clock
  // and the 5 second limit is tested without waiting.
  m_model->m_tickCount = [&] { return now; };
  // Puts the record into the state it has after a finished upload: waiting for the restart, with
  // the wait starting now.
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
    // The UID is kept in the ANSI code page, so the UTF-8 literal goes through wide text before
    // the comparison.
    EXPECT_EQ(r.strUid, win::WideToAnsi(win::Utf8ToWide(c.uid)));
  }
  EXPECT_EQ(Record("SN-R").nHasUid, 1);
  // The same reply that gave SN-R its UID must not give one to a camera that is not activated: the
  // text says so and nHasUid stays 0.
  m_model->OnAuxResponse(inactive, 1033, 0, "<RESPONSE_PARAM tutk_uid=\"ABCD1234EFGH5678IJKL\" />");
  EXPECT_EQ(Record("FE0009").strUid, win::WideToAnsi(L"设备未激活"));
  EXPECT_EQ(Record("FE0009").nHasUid, 0);

  // The verdict after 5 s: an unchanged version ends the wait.
  m_model->Update("SN-R", [&](_SEARCH_DEVICE_INFO& r) {
    r.nUpgradeState = kUpgradeRebooting;
    r.nUpgradeStart = static_cast<LONGLONG>(now);
  });
  // One millisecond past the limit of 5000. The same old version that kept the wait in the first
  // row now ends it.
  now += 5001;
  m_model->OnAuxResponse(handle, 1012, 0, "<R FileSystemVersion=\"V2.0.1.5\" />");
  EXPECT_EQ(Record("SN-R").strActionText, CString(L"升级失败"));
  EXPECT_EQ(Record("SN-R").nUpgradeState, kUpgradeNone);
}

TEST_F(CameraToolsModelTest, ACameraAddedByAddressIsFiledUnderItsReportedSerial) {
  _SEARCH_DEVICE_INFO added;
  added.nRow = 4;
  // 777 is a handle made up for this test, with no login behind it. The record is held under the
  // handle until a reply supplies its serial.
  m_model->AddAddedDevice(777, added);
  // Filing under an empty serial would let all cameras without one share a record, so this reply
  // leaves the camera waiting under its handle.
  m_model->OnAuxResponse(777, 1019, 0, "<RESPONSE_PARAM SerialNumber=\"\" />");
  EXPECT_FALSE(m_model->CopyBySerial("", &added)) << "an empty serial is ignored";
  m_model->OnAuxResponse(777, 1019, 0, "<RESPONSE_PARAM SerialNumber=\"SN-ADDED\" />");
  const _SEARCH_DEVICE_INFO filed = Record("SN-ADDED");
  EXPECT_EQ(filed.strReportedSerial, "SN-ADDED");
  EXPECT_EQ(filed.strActionText, CString(L"登录成功"));
  // The row given when the camera was added moves along with the record, so the list does not gain
  // a second row.
  EXPECT_EQ(filed.nRow, 4);
  const auto rows = m_view.Rows();
  // The view is told by handle, which is how it can find the row that had no serial until now.
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(LONGLONG{777}, int{kRowAddedSerial})), rows.end());
  m_model->OnStatusEvent(777, IPC_EVENT_NETWORK_ERROR, "");
  EXPECT_EQ(Record("SN-ADDED").strStateText, CString(L"网络错误")) << "its handle now reaches the record";
}

// The batch goes to four kinds of serial: one logged in, one whose login is refused, one without a
// handle and one with no record. Cameras that cannot be reached get their failure text at once,
// while SN-OK gets its final text from the camera's reply, so only that one is awaited.
TEST_F(CameraToolsModelTest, SendersShowTheSendOutcomeThenTheCamerasAnswer) {
  camsim::Camera* ok = AddCamera("SN-OK");
  camsim::Camera* refusing = AddCamera("SN-NO");
  AddCamera("SN-OFF");
  refusing->SetRefuseLogin(true);
  IP_NET_DVR_StartSearchIPC();
  // SearchUntilLoggedIn cannot be used here because SN-NO is meant to end in the failed state, so
  // each camera is awaited in its own state.
  ASSERT_TRUE(Eventually([&] {
    Feed();
    _SEARCH_DEVICE_INFO a, b, c;
    return m_model->CopyBySerial("SN-OK", &a) && a.nConnectState == kConnectLoggedIn && a.strOldVersion != L"---" &&
           m_model->CopyBySerial("SN-NO", &b) && b.nConnectState == kConnectLoginFailed &&
           m_model->CopyBySerial("SN-OFF", &c) && c.nConnectState == kConnectLoggedIn;
  }));
  IP_NET_DVR_StopSearchIPC();
  // Logged out outside the model's lock: the logout waits for the login's callbacks, which take that lock.
  LONGLONG off = 0;
  // Clearing the handle in the record makes SN-OFF count as not logged in, although its connection
  // state still says it is.
  m_model->Update("SN-OFF", [&](_SEARCH_DEVICE_INFO& r) {
    off = r.lLoginHandle;
    r.lLoginHandle = 0;
  });
  IP_NET_DVR_Logout(off);
  const std::vector<std::string> checked = {"SN-OK", "SN-NO", "SN-OFF", "SN-UNKNOWN"};
  // A missing command is refused with -1 before any camera is handled, so even the text of the
  // logged-in camera keeps its initial "---".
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
  // The reply text alone does not show that the time was applied, so the simulator's clock is
  // checked too. The 5 second tolerance covers the time between building the text and the camera
  // handling it.
  EXPECT_NEAR(static_cast<double>(ok->ClockOffsetSeconds()), -3600.0, 5.0);

  m_model->BatchFormatStorage(checked, "<REQUEST_PARAM\nDevName=\"sd1\" \n/>", L"格式化存储器");
  ASSERT_TRUE(Eventually([&] { return Record("SN-OK").strActionText == L"格式化成功"; }));
  EXPECT_EQ(Record("SN-OFF").strActionText, CString(L"格式化存储器,未登录"));

  // Makes SN-OK the model camera, the one whose movements the others follow, so the batch must not
  // send the command back to it.
  m_model->m_lModelDevice = Record("SN-OK").lLoginHandle;
  m_model->BatchPTZControl(checked, "<xml><cmd>stop</cmd></xml>", L"云台");
  EXPECT_EQ(Record("SN-OK").strActionText, CString(L"云台...")) << "the model camera is passed over";
  const std::vector<std::string> requests = ok->ReceivedRequests();
  // Counts at the camera that each command was sent exactly once, which the row texts alone could
  // not show.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SYSTEM_CONFIG_SET_MESSAGE:227"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SYSTEM_CONTROL_MESSAGE:1017"), 1);
}

TEST_F(CameraToolsModelTest, DownloadsEqualTheCamerasConfigurationFiles) {
  camsim::Camera* a = AddCamera("SN-A");
  camsim::Camera* b = AddCamera("SN-B");
  AddCamera("SN-NEVER");
  AddCamera("SN-HOSTILE");
  // Different contents make a mix-up of the two downloads visible when the files are compared.
  a->SetConfigBlock(525, "<OSD Title=\"camera a\" />");
  b->SetConfigBlock(525, "<OSD Title=\"camera b\" />");
  SearchUntilLoggedIn({"SN-A", "SN-B", "SN-NEVER", "SN-HOSTILE"});
  // Both records are altered after the login to bring about refusals: SN-NEVER no longer counts as
  // connected, and the address of SN-HOSTILE, which goes into the file name, would lead out of the
  // chosen folder.
  m_model->Update("SN-NEVER", [](_SEARCH_DEVICE_INFO& r) { r.nConnectState = kConnectNone; });
  m_model->Update("SN-HOSTILE", [](_SEARCH_DEVICE_INFO& r) { SetFieldText(r.SearchRecord.IpAddress, "../../x"); });
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("telvane_cfg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  m_model->DownloadConfigs({"SN-A", "SN-B", "SN-NEVER", "SN-HOSTILE"}, CString((folder.wstring() + L"/").c_str()));
  EXPECT_EQ(Record("SN-NEVER").strActionText, CString(L"设备未正确登录"));
  EXPECT_EQ(Record("SN-HOSTILE").strActionText, CString(L"下载配置文件失败"));
  ASSERT_TRUE(Eventually([&] {
    return Record("SN-A").strActionText == L"下载配置文件成功" && Record("SN-B").strActionText == L"下载配置文件成功";
  })) << ::testing::PrintToString(Record("SN-A").strActionText);
  const auto read = [](const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are, so the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Both cameras have the address 127.0.0.1. The first file is named by the address alone; the
  // second has the serial added so that it does not overwrite the first.
  EXPECT_EQ(read(folder / "127.0.0.1_config.xml"), a->ConfigFile());
  EXPECT_EQ(read(folder / "127.0.0.1_SN-B_config.xml"), b->ConfigFile());
  EXPECT_EQ(Record("SN-A").nDownload, 1);
  std::filesystem::remove_all(folder);
}

// RestoreFactory blocks while it waits for an answer. If it held the model's lock during that
// time, events would stall until it gave up. A second thread therefore sends an event in the
// middle of the wait and notes whether it was applied before the restore returned.
TEST_F(CameraToolsModelTest, ARestoreWaitingOnASilentCameraLetsEventsThrough) {
  camsim::Camera* camera = AddCamera("SN-R");
  SearchUntilLoggedIn({"SN-R"});
  const LONGLONG handle = Record("SN-R").lLoginHandle;
  m_sim->SetSearchAnswering(false);
  std::atomic<bool> restoring{true};
  std::atomic<bool> appliedWhileRestoring{false};
  // The state is read as soon as the event is applied: the reboot the restore ends with drops the session, and
  // its network error replaces the state at a moment of its own.
  CString stateAfterEvent;
  // Read before the restore begins, so that any increase seen by the event thread comes from the
  // restore's own request.
  const size_t unansweredBefore = m_sim->UnansweredRequests();
  std::thread events([&] {
    // The restore's request reached the silent camera: the restore now waits for an answer that does not come.
    EXPECT_TRUE(telvane::test::WaitUntil([&] { return m_sim->UnansweredRequests() > unansweredBefore; }));
    m_model->OnStatusEvent(handle, IPC_EVENT_TALK_ON, "");
    // OnStatusEvent has returned by now. If it had been held up until the restore was over, the
    // flag would normally already be false.
    appliedWhileRestoring = restoring.load();
    stateAfterEvent = Record("SN-R").strStateText;
  });
  m_model->RestoreFactory({"SN-R"}, 0, nullptr);
  restoring = false;
  // The join comes before the results are read: stateAfterEvent is an ordinary string and must not
  // be read while the thread could still write it.
  events.join();
  EXPECT_TRUE(appliedWhileRestoring.load()) << "the event did not wait for the restore";
  EXPECT_EQ(Record("SN-R").strActionText, CString(L"执行恢复出厂失败"));
  EXPECT_EQ(stateAfterEvent, CString(L"对讲成功"));

  m_sim->SetSearchAnswering(true);
  camera->SetConfigBlock(525, "<OSD Title=\"before\" />");
  // The same call against an answering camera. The marker written just before must be gone
  // afterwards, which proves a real reset and not just a success text.
  m_model->RestoreFactory({"SN-R"}, 50, nullptr);
  EXPECT_EQ(Record("SN-R").strActionText, CString(L"执行恢复出厂成功"));
  EXPECT_EQ(camera->ConfigBlock(525).find("before"), std::string::npos) << "the camera's configuration was reset";
}

TEST_F(CameraToolsModelTest, AFirmwareUpgradeReportsProgressRestartAndItsVerdict) {
  camsim::Camera* first = AddCamera("SN-U1");
  camsim::Camera* second = AddCamera("SN-U2");
  camsim::Camera* faulty = AddCamera("SN-U3");
  // This camera still takes the upload but comes back with its old version, which is how the model
  // recognises a failed upgrade.
  faulty->SetFirmwareFault(true);
  SearchUntilLoggedIn({"SN-U1", "SN-U2", "SN-U3"});
  IP_NET_DVR_StartSearchIPC();  // the restarted cameras log in again by themselves (automatic reconnection)
  const fs::path folder = fs::temp_directory_path() / ("telvane_fw_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path firmware = folder / "fw.bin";
  {
    std::ofstream out(firmware, std::ios::binary);
    // Three MiB, large enough for the upload to report progress on the way.
    out << std::string(3 * 1024 * 1024, 'F');
  }
  const CString path(firmware.wstring().c_str());
  ASSERT_EQ(CCameraToolsModel::CheckUploadFile(path, true), CCameraToolsModel::kUploadFileOk);
  bool sawProgress = false;
  // Wraps the normal route: the model still gets each event, and the test also notes that progress
  // was reported.
  m_routes.status = [&](LONGLONG h, LONG code, const char* data) {
    m_model->OnStatusEvent(h, code, data);
    if (code == IPC_EVENT_UPLOAD_PROGRESS) sawProgress = true;
  };
  for (const char* serial : {"SN-U1", "SN-U2", "SN-U3"}) m_model->UpgradeDevice(serial, true, path);
  // The verdict needs the upload, the restart, the new login and the version reply, hence the
  // longer limit of 20 seconds. Feed() keeps passing search results on in the meantime.
  ASSERT_TRUE(Eventually([&] {
    Feed();
    return Record("SN-U1").strActionText == L"升级成功" && Record("SN-U2").strActionText == L"升级成功" &&
           Record("SN-U3").strActionText == L"升级失败";
  }, 20000)) << ::testing::PrintToString(Record("SN-U1").strActionText) << " "
             << ::testing::PrintToString(Record("SN-U3").strActionText);
  IP_NET_DVR_StopSearchIPC();
  EXPECT_TRUE(sawProgress);
  // The old version stays in the record after the upgrade, next to the new one, so both can be
  // compared and shown.
  EXPECT_EQ(Record("SN-U1").strOldVersion, CString(L"V2.0.1.5"));
  EXPECT_EQ(Record("SN-U1").strNewVersion, CString(win::AnsiToWide(first->version()).c_str()));
  EXPECT_NE(first->version(), "V2.0.1.5");
  EXPECT_EQ(Record("SN-U3").strNewVersion, CString(L"V2.0.1.5"));
  EXPECT_EQ(Record("SN-U1").nUpgradeState, kUpgradeNone);
  ASSERT_EQ(second->Uploads().size(), 1u);
  // All 3145728 bytes arrived, in a single upload.
  EXPECT_EQ(second->Uploads()[0].bytes.size(), 3u * 1024 * 1024);
  fs::remove_all(folder);
}

// The first of two words in a camera's version names the subfolder to take the firmware from; a
// version of a single word uses the base folder itself. A first word that would lead out of the
// base is refused with the "no upgrade file" text.
TEST_F(CameraToolsModelTest, TheFolderUpgradeChoosesByVersionWordAndRefusesHostileOnes) {
  camsim::CameraConfig twoWords;
  twoWords.version = "ABC100 V2.1.0";
  camsim::CameraConfig oneWord;
  oneWord.version = "V2.1.0";
  camsim::CameraConfig hostile;
  hostile.version = "../evil V1";
  camsim::Camera* a = AddCamera("SN-F1", twoWords);
  camsim::Camera* b = AddCamera("SN-F2", oneWord);
  AddCamera("SN-F3", hostile);
  SearchUntilLoggedIn({"SN-F1", "SN-F2", "SN-F3"});
  // The base lies one level inside a folder of the test's own, so a folder created by "../evil"
  // would land beside it, where the check below looks and the cleanup reaches.
  const fs::path base = fs::temp_directory_path() / ("telvane_fwdir_" + std::to_string(::getpid())) / "fw";
  // x.bin is a directory, there to show that a folder with a firmware file's name is not picked
  // for upload.
  fs::create_directories(base / "ABC100" / "x.bin");
  // b.bin is written before a.bin, yet a.bin is expected, so the choice does not follow the order
  // of creation.
  for (const char* name : {"ABC100/b.bin", "ABC100/a.bin", "base.bin"}) {
    std::ofstream(base / name, std::ios::binary) << std::string(2048, 'B');
  }
  // The result equals the number of serials passed in, including the refused SN-F3 and the unknown
  // SN-GONE; it is not the number of uploads started.
  EXPECT_EQ(m_model->UpgradeFromFolders({"SN-F1", "SN-F2", "SN-F3", "SN-GONE"}, CString(base.wstring().c_str())), 4);
  EXPECT_EQ(Record("SN-F3").strActionText, CString(L"无可升级文件"));
  EXPECT_FALSE(fs::exists(base.parent_path() / "evil")) << "no folder outside the base";
  // The uploads run on after the call has returned, so the file names are compared only when each
  // camera has received its one file.
  ASSERT_TRUE(Eventually([&] { return a->Uploads().size() == 1 && b->Uploads().size() == 1; }));
  EXPECT_EQ(a->Uploads()[0].name, "a.bin");
  EXPECT_EQ(b->Uploads()[0].name, "base.bin");
  fs::remove_all(base.parent_path());
}

}  // namespace
