// A hostile camera the program is logged in to, through the real camera layer, the program's callbacks' routing,
// the camera tools' handlers, the alarm writer and the device record reader on the test server: it sends a reply
// 100,000 levels deep that nobody asked for, a capture report nested past the bound, an alarm and a page of
// records whose texts are GBK. The program stays up, the records and the alarm are stored (U+FFFD where the bytes
// were not UTF-8), the camera's own answers still arrive, and the program's event log names what was dropped.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <tuple>

#include "client/CameraToolsModel.h"
#include "client/shell/AlarmWriter.h"
#include "client/shell/CameraSdkLog.h"
#include "client/PendingAlarms.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "platform/camsdk/NetSdk.h"
#include "platform/win/codepage.h"
#include "tests/client/attendance/RecordPullFixture.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/RecognitionLog.h"
#include "tools/camsim/Simulator.h"

namespace {

using namespace attend_test;

constexpr int64_t kDeviceId = 1;

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

std::string ReadEventLogs() {
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("jslog", error)) {
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    all += text.str();
  }
  return all;
}

size_t Occurrences(const std::string& part) {
  const std::string log = ReadEventLogs();
  size_t count = 0;
  for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++count;
  return count;
}

// What the main window gives the callbacks' routing and the alarm writer: the camera is device 1, alarms go to the
// writer, the database is the test server's; the windows the routing would post to are absent.
class ProgramHost : public IStatusEventHost, public IAlarmHost {
 public:
  explicit ProgramHost(LONGLONG handle) : m_handle(handle) {}

  // IStatusEventHost
  void OfferToConfigPages(LONGLONG, LONG, const char*) override {}
  int AddAlarm(LONGLONG loginHandle, const char* data, int length, const CString& path) override {
    return writer->AddAlarm(loginHandle, data, length, path);
  }
  bool StorePtzText(LONGLONG, const std::string&) override { return false; }
  bool CurrentPlayerShows(LONGLONG) override { return false; }
  void PostPtzTextChanged(LONGLONG) override {}
  bool FindDeviceIdByLogin(LONGLONG loginHandle, int64_t& deviceId) override {
    deviceId = kDeviceId;
    return loginHandle == m_handle;
  }
  void PostDeviceState(int64_t, int) override {}
  void PostRecordStateStop(LONGLONG) override {}
  void PostTalkState(LONGLONG, LONG) override {}
  bool ReceivingReports() override { return true; }
  void OnDeviceEvent(LONGLONG, LONG, const char*) override {}

  // IAlarmHost
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override { return std::make_shared<_ALARM_SETTINGS>(); }
  void PlayAlarmSound(const CString&) override {}
  void GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                          int& port) override {
    const DbSettings& db = GetSystemSettings().DbCfg;
    host = db.DbHost, schema = db.DbScheme, user = db.DbUser, password = db.DbPass, port = db.DbPort;
  }
  void OnAlarmPending() override {}
  bool PostAlarmPopup(int64_t, Json::Value*) override { return false; }

  CAlarmWriter* writer = nullptr;
  std::atomic<LONGLONG> m_handle;
};

// The callbacks as the main window registers them: every event and reply first to the camera tools' handlers,
// then to the program's routing; replies for the record reader wait for its window thread.
struct Program {
  ProgramHost* host = nullptr;
  std::atomic<LONGLONG> loggedIn{0};
  CCameraToolsModel* tools = nullptr;
  CRecvQueue queue;
  std::atomic<int> alarms{0};
  std::mutex lock;
  std::deque<std::tuple<LONGLONG, DWORD, std::string>> replies;
};
Program* g_program = nullptr;

LONG OnStatus(LONGLONG handle, LONG code, char* data, LONG length, void*) {
  if (code == IPC_EVENT_LOGIN_OK) g_program->loggedIn = handle;
  g_program->tools->OnStatusEvent(handle, code, data);
  RouteStatusEvent(*g_program->host, g_program->queue, &g_program->alarms, handle, static_cast<DWORD>(code), data,
                   length);
  return 0;
}

LONG OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void*) {
  g_program->tools->OnAuxResponse(handle, static_cast<int>(IPC_REPLY_COMMAND(value)),
                                  static_cast<int>(IPC_REPLY_STATUS(value)), data);
  std::lock_guard<std::mutex> lock(g_program->lock);
  g_program->replies.emplace_back(handle, value, std::string(data, static_cast<size_t>(length)));
  return 0;
}

class ProgramReader : public TestReader {
 public:
  using TestReader::TestReader;
  void Deliver() {
    std::deque<std::tuple<LONGLONG, DWORD, std::string>> replies;
    {
      std::lock_guard<std::mutex> lock(g_program->lock);
      replies.swap(g_program->replies);
    }
    for (const auto& [handle, value, text] : replies) OnAuxResponse(handle, IPC_REPLY_COMMAND(value), text.c_str());
  }
};

class HostileCameraTest : public RecordPullFixture {
 protected:
  void SetUp() override {
    RecordPullFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camsim::PictureFor(0);
    RouteCameraSdkLog();
    m_sim = std::make_unique<camsim::Simulator>();
    ASSERT_TRUE(m_sim->ok());
    camsim::CameraConfig config;
    config.recognitionRecords = 0;
    m_camera = m_sim->AddCamera(config);
    ASSERT_NE(m_camera, nullptr);
    g_program = &m_program;
    m_program.tools = &m_tools;
    ASSERT_TRUE(IP_NET_DVR_Init());
    IP_NET_DVR_SetStatusEventCallBack(&OnStatus, nullptr);
    IP_NET_DVR_SetAUXResponseCallBack(&OnReply, nullptr);
  }
  void TearDown() override {
    IP_NET_DVR_Cleanup();
    if (m_writer != nullptr) m_writer->Stop(0);
    m_sim.reset();
    UnrouteCameraSdkLog();
    g_program = nullptr;
    RecordPullFixture::TearDown();
  }

  CCameraToolsModel m_tools{nullptr, nullptr};
  Program m_program;
  CPendingAlarmStore m_pending;
  std::unique_ptr<CAlarmWriter> m_writer;
  std::unique_ptr<camsim::Simulator> m_sim;
  camsim::Camera* m_camera = nullptr;
};

TEST_F(HostileCameraTest, TheProgramStaysUpStoresWhatIsSoundAndLogsWhatItDropped) {
  // GBK texts: a name, a picture name the camera gives the picture by, and an alarm.
  const std::string name = "\xD5\xC5\xC8\xFD";                    // 张三
  const std::string picture = "\xC3\xC5\xBD\xFB_1";               // 门禁_1
  const std::string alarm = "\xC3\xC5\xB4\xC5 \xB1\xA8\xBE\xAF";  // 门磁 报警
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char day[32];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
  std::vector<camsim::RecognitionRecord> log;
  for (int i = 0; i < 3; ++i) {
    camsim::RecognitionRecord r;
    r.attributes = {{"Id", "g" + std::to_string(i)},
                    {"PersonId", std::to_string(11 + i)},
                    {"FaceId", "f1"},
                    {"PersonName", name},
                    {"addtm", std::string(day) + " 08:0" + std::to_string(i) + ":00"},
                    {"FaceScore", "91.5"},
                    {"LiveScore", "88.2"},
                    {"Result", "1"}};
    if (i == 0) r.inlinePicture = true;
    if (i == 1) r.attributes.emplace_back("image_file", picture);
    log.push_back(std::move(r));
  }
  m_camera->SetRecognitionLog(log);

  ProgramHost host(0);
  m_writer = std::make_unique<CAlarmWriter>(m_program.queue, m_pending, host);
  host.writer = m_writer.get();
  m_program.host = &host;
  const LONGLONG handle = IP_NET_DVR_Login("127.0.0.1", m_camera->port(), "admin", "907135", 0);
  ASSERT_NE(handle, 0);
  host.m_handle = handle;
  ASSERT_TRUE(PumpUntil([&] { return m_program.loggedIn.load() == handle; }, 30000));
  // The camera as the tools page files a camera added by address: by the serial its 1019 answer gives.
  _SEARCH_DEVICE_INFO added;
  m_tools.AddAddedDevice(handle, added);
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1019, 0, ""), IPC_OK);
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), IPC_OK);
  _SEARCH_DEVICE_INFO record;
  ASSERT_TRUE(PumpUntil(
      [&] { return m_tools.CopyBySerial(m_camera->serial(), &record) && record.strOldVersion == L"V2.0.1.5"; }, 30000));
  ASSERT_EQ(IP_NET_DVR_SetRecvIPCAlarmType(handle, 0, "IO_ALARM"), IPC_OK);

  // The hostile messages: a version reply nobody asked for, 100,000 levels deep, and a report nested past the bound.
  const std::string deep = "<RESPONSE_PARAM FileSystemVersion=\"V6.6.6.6\">" + Nested(100000) + "</RESPONSE_PARAM>";
  const std::string deepMark = "answers no request (sequence 0, " + std::to_string(deep.size()) + " bytes); dropped";
  const size_t deepLogged = Occurrences(deepMark);
  ASSERT_EQ(m_camera->SendReply(1012, 0, "SYSTEM_CONTROL_MESSAGE", deep), 1);
  std::string report = "<AIReport count=\"1\" datalen=\"0\" filetype=\"1\">" + Nested(9000) + "<Face/></AIReport>";
  report.append(4, '\0');
  const size_t reportsLogged = Occurrences("report XML nested deeper than allowed");
  ASSERT_EQ(m_camera->SendEvent(IPC_EVENT_REPORT, report), 1);
  ASSERT_TRUE(PumpUntil([&] { return m_camera->SendAlarm(5, alarm) == 1; }, 30000));

  // The records, pulled by the page as the operator asks for them.
  ProgramReader reader(m_host.get(), L"zh-cn");
  Open(reader, L"127.0.0.1", handle);
  PullToEnd(
      reader, [&] { reader.Deliver(); }, -1);

  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE DevID=1"), "3");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath LIKE '%rec_g0.jpg'"), "1") << "inline picture";
  ASSERT_EQ(reader.m_list.GetItemCount(), 3);
  EXPECT_EQ(reader.m_list.GetItemText(0, 3), CString(win::Utf8ToWide(name).c_str()));
  EXPECT_GE(reader.m_list.GetItemText(0, 3).Find(L'\xFFFD'), 0);
  EXPECT_TRUE(fs::exists(m_save / "opendoor_rec" / ("rec_" + win::ValidUtf8(picture) + ".jpg")))
      << "the picture the camera named in GBK was asked for by its own bytes";

  ASSERT_TRUE(PumpUntil([&] { return m_pending.Count() == 1; }, 30000)) << "the GBK alarm is stored";
  EXPECT_EQ(Value("SELECT AlarmInfo FROM device_alarm WHERE DeviceID=1"), win::ValidUtf8(alarm));

  // Alive and served: the deep reply never reached the handlers, the camera's own answer still does.
  ASSERT_EQ(IP_NET_DVR_WriteAUXStringEx(handle, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), IPC_OK);
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::lock_guard<std::mutex> lock(m_program.lock);
        for (const auto& [h, value, text] : m_program.replies)
          if (IPC_REPLY_COMMAND(value) == 1012) return true;
        return false;
      },
      30000));
  ASSERT_TRUE(m_tools.CopyBySerial(m_camera->serial(), &record));
  EXPECT_EQ(record.strOldVersion, CString(L"V2.0.1.5"));
  EXPECT_EQ(Occurrences(deepMark), deepLogged + 1) << "the dropped reply is in the program's log";
  EXPECT_EQ(Occurrences("report XML nested deeper than allowed"), reportsLogged + 1);
  reader.DestroyWindow();
}

}  // namespace
