// The device record reader against a simulated camera through the camera layer and the test server: a pull of
// 1,000 records (pictures inline, by name, by the second name only, and refused with Code 1) writes each once
// while the database connections are killed mid-pull, and a second pull adds none; with an injected clock and a
// camera that stops answering, a page is asked again after 10 s and at most 5 pictures are outstanding; hostile
// record ids and picture names write nothing outside the picture folder, the temperature switch gives its
// verdicts, and a picture too large for the camera layer is dropped without losing its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <tuple>

#include "client/attendance/AttendDevRegRecordDlg.h"
#include "platform/camsdk/NetSdk.h"
#include "tests/client/attendance/RecordPullFixture.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/RecognitionLog.h"
#include "tools/camsim/Simulator.h"

namespace {

using namespace attend_test;
using camsim::RecognitionRecord;

// The camera layer's replies, kept until the window thread hands them to the reader (as the records page does).
std::mutex g_replyLock;
std::deque<std::tuple<LONGLONG, DWORD, std::string>> g_replies;
std::atomic<LONGLONG> g_loggedIn{0};

LONG OnReply(LONGLONG handle, DWORD value, char* data, LONG length, void*) {
  std::lock_guard<std::mutex> lock(g_replyLock);
  g_replies.emplace_back(handle, value, std::string(data, static_cast<size_t>(length)));
  return 0;
}

LONG OnStatus(LONGLONG handle, LONG code, char*, LONG, void*) {
  if (code == IPC_EVENT_LOGIN_OK) g_loggedIn.store(handle);
  return 0;
}

class SimReader : public TestReader {
 public:
  using TestReader::TestReader;

  // Hands the replies that arrived so far to the reader (window thread).
  void Deliver() {
    std::deque<std::tuple<LONGLONG, DWORD, std::string>> replies;
    {
      std::lock_guard<std::mutex> lock(g_replyLock);
      replies.swap(g_replies);
    }
    for (const auto& [handle, value, text] : replies) OnAuxResponse(handle, IPC_REPLY_COMMAND(value), text.c_str());
  }
};

std::string Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char day[32];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
  return day;
}

// A record of today, `second` seconds after midnight.
RecognitionRecord Record(int second, const std::string& id, const std::string& user, int result, int temp = 365) {
  char time[64];
  std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", Today().c_str(), second / 3600, second / 60 % 60,
                second % 60);
  RecognitionRecord r;
  r.attributes = {{"Id", id},
                  {"PersonId", user},
                  {"FaceId", "f" + id},
                  {"PersonName", "n"},
                  {"addtm", time},
                  {"FaceScore", std::to_string(60 + second % 40) + ".7"},
                  {"LiveScore", "88.2"},
                  {"Result", std::to_string(result)},
                  {"Temp", std::to_string(temp)},
                  {"TempOk", "1"}};
  return r;
}

class AttendRecordPullSimTest : public RecordPullFixture {
 protected:
  void SetUp() override {
    RecordPullFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    camsim::PictureFor(0);  // made once per process, not inside a wait
    m_sim = std::make_unique<camsim::Simulator>();
    ASSERT_TRUE(m_sim->ok());
    ASSERT_TRUE(IP_NET_DVR_Init());
    IP_NET_DVR_SetStatusEventCallBack(&OnStatus, nullptr);
    IP_NET_DVR_SetAUXResponseCallBack(&OnReply, nullptr);
    camsim::CameraConfig config;
    config.recognitionRecords = 0;
    m_camera = m_sim->AddCamera(config);
    ASSERT_NE(m_camera, nullptr);
    m_handle = IP_NET_DVR_Login("127.0.0.1", m_camera->port(), "admin", "907135", 0);
    ASSERT_NE(m_handle, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_loggedIn.load() == m_handle; }, 10000));
  }

  void TearDown() override {
    IP_NET_DVR_Cleanup();
    m_sim.reset();
    {
      std::lock_guard<std::mutex> lock(g_replyLock);
      g_replies.clear();
    }
    AttendPageFixture::TearDown();
  }

  void Open(SimReader& reader) { RecordPullFixture::Open(reader, L"127.0.0.1", m_handle); }

  // Runs a pull to its end, handing the camera's replies to the reader.
  static void Pull(SimReader& reader, int killAfter = -1) {
    PullToEnd(reader, [&] { reader.Deliver(); }, killAfter);
    reader.Deliver();
  }

  size_t Requests(const std::string& prefix) {
    const auto requests = m_camera->RecognitionRequests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const std::string& r) {
      return r.compare(0, prefix.size(), prefix) == 0;
    }));
  }

  std::unique_ptr<camsim::Simulator> m_sim;
  camsim::Camera* m_camera = nullptr;
  LONGLONG m_handle = 0;
};

TEST_F(AttendRecordPullSimTest, AThousandRecordsReachTheDatabaseOnce) {
  std::vector<RecognitionRecord> log;
  for (int i = 0; i < 1000; ++i) {
    RecognitionRecord r = Record(i, "r" + std::to_string(i), std::to_string(11 + i % 3), i % 5 == 0 ? 2 : 1);
    switch (i % 4) {
      case 0: r.inlinePicture = true; break;
      case 1: r.attributes.emplace_back("image_file", "pic" + std::to_string(i)); break;
      case 2:
        r.attributes.emplace_back("image_file", "");
        r.attributes.emplace_back("image_file_2", "second" + std::to_string(i));
        break;
      default:
        r.attributes.emplace_back("image_file", "refused" + std::to_string(i));
        r.pictureCode = 1;
    }
    log.push_back(std::move(r));
  }
  m_camera->SetRecognitionLog(log);
  SimReader reader(m_host.get(), L"zh-cn");
  Open(reader);
  Pull(reader, 300);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "1000");
  EXPECT_EQ(Value("SELECT COUNT(DISTINCT RecTime, UserID, Score) FROM attend_record"), "1000");
  // Every record saved once or found saved; a page asked again on a slow answer is skipped the second time.
  EXPECT_LE(reader.Saved.load(), 1000);
  EXPECT_GE(reader.Saved.load() + reader.Skipped.load(), 1000);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE Result=2 AND UserID<>0"), "0") << "strangers";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath=''"), "250") << "refused pictures";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath LIKE '%opendoor_rec%rec_second%'"), "250");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath LIKE '%opendoor_rec%rec_r%'"), "250");
  EXPECT_GE(Requests("760:51"), 1u) << "the empty page after the last";
  EXPECT_EQ(Requests("760:52"), 0u);
  EXPECT_TRUE(fs::exists(m_save / "opendoor_rec" / "rec_pic1.jpg"));
  CString status;
  PumpUntil(
      [&] {
        reader.GetDlgItemText(IDC_STATIC_STATUS, status);
        return status.Find(L"同步完成") == 0;
      },
      10000);
  EXPECT_EQ(status.Find(L"同步完成,共50页"), 0) << CStringA(status).GetString();

  // A second pull adds nothing.
  const DbSettings& db = GetSystemSettings().DbCfg;
  ASSERT_TRUE(theApp.m_mysql.Open(db.DbHost.c_str(), db.DbScheme.c_str(), db.DbUser.c_str(), db.DbPass.c_str(),
                                  db.DbPort));
  Pull(reader);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "1000");
  EXPECT_EQ(reader.Saved.load(), 0);
  // A page asked again after a slow answer brings its records twice: each is skipped again.
  EXPECT_GE(reader.Skipped.load(), 1000);
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullSimTest, SilentCameraPacingWithAnInjectedClock) {
  std::vector<RecognitionRecord> log;
  for (int i = 0; i < 20; ++i) {
    RecognitionRecord r = Record(i, "r" + std::to_string(i), "11", 1);
    r.attributes.emplace_back("image_file", "pic" + std::to_string(i));
    log.push_back(std::move(r));
  }
  m_camera->SetRecognitionLog(log);
  camsim::RecognitionFaults faults;
  faults.silentPictures = true;
  m_camera->SetRecognitionFaults(faults);
  SimReader reader(m_host.get(), L"zh-cn");
  reader.fakeClock = true;
  Open(reader);
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
  // Page 1 is answered; from then on the camera answers no page.
  // The waits below end when the reader got that far; their limit only matters on a loaded machine, where the
  // reader stores page 1 on a busy server before it asks on.
  constexpr int kReaderSteps = 30000;
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::lock_guard<std::mutex> lock(g_replyLock);
        return std::any_of(g_replies.begin(), g_replies.end(),
                           [](const auto& reply) { return IPC_REPLY_COMMAND(std::get<1>(reply)) == 760; });
      },
      kReaderSteps));
  faults.silentPages = true;
  m_camera->SetRecognitionFaults(faults);
  reader.Deliver();
  ASSERT_TRUE(PumpUntil([&] { return Requests("760:2") == 1 && Requests("761:") >= 1; }, kReaderSteps))
      << "page 2 asked " << Requests("760:2") << " times, pictures " << Requests("761:");
  ui::testing::PumpFor(400);
  EXPECT_EQ(Requests("760:"), 2u) << "page 2 waits for its answer";
  // A picture pass that ran while page 1 was still being listed asked for fewer than 5; none are added until the
  // 5 s are up.
  const size_t first = Requests("761:");
  EXPECT_LE(first, 5u) << "at most 5 pictures outstanding";
  EXPECT_EQ(reader.RequestedCount(), first);
  reader.clock += 5001;
  ASSERT_TRUE(PumpUntil([&] { return Requests("761:") >= first + 5; }, kReaderSteps));
  ui::testing::PumpFor(200);
  EXPECT_EQ(Requests("761:"), first + 5) << "the same asked again, then topped up to 5";
  EXPECT_EQ(reader.RequestedCount(), 5u);
  reader.clock += 5000;
  ASSERT_TRUE(PumpUntil([&] { return Requests("760:2") == 2; }, kReaderSteps)) << "the same page again after 10 s";
  EXPECT_EQ(Requests("760:"), 3u);
  reader.Kill(-1);
  reader.DestroyWindow();
}

TEST_F(AttendRecordPullSimTest, HostileNamesTheTemperatureSwitchAndAnOversizedPicture) {
  WriteUiSwitches({"CRanvikClientDlg/TEMPERTURE_CHECK_VALUE_OK"});
  std::vector<RecognitionRecord> log;
  RecognitionRecord a = Record(1, "..\\..\\in1", "11", 1, 372);
  a.inlinePicture = true;
  RecognitionRecord b = Record(2, "b", "11", 1, 373);
  b.attributes.emplace_back("image_file", "..\\..\\evil");
  RecognitionRecord c = Record(3, "c", "11", 1, 0);
  c.attributes.emplace_back("image_file", "/etc/passwd");
  RecognitionRecord d = Record(4, "../../../x", "12", 1);
  d.inlinePicture = true;
  RecognitionRecord e = Record(5, "e", "12", 1);
  e.attributes.emplace_back("image_file", std::string(300, 'n'));
  RecognitionRecord f = Record(6, "f", "12", 1);
  f.attributes.emplace_back("image_file_2", "../up/../../evil2");
  m_camera->SetRecognitionLog({a, b, c, d, e, f});
  SimReader reader(m_host.get(), L"zh-cn");
  Open(reader);
  Pull(reader);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record"), "6");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE ImagePath LIKE '%opendoor_rec_rec%'"), "6");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(TempIsOK ORDER BY RecTime) FROM attend_record WHERE UserID=11"), "1,0,-1");
  // Record pictures only inside the picture folder; nothing beside it.
  for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
    if (entry.is_directory()) continue;
    const std::string path = entry.path().string();
    if (path.find("/save/") != std::string::npos) {
      EXPECT_EQ(entry.path().parent_path(), m_save / "opendoor_rec") << path;
      EXPECT_EQ(entry.path().filename().string().compare(0, 4, "rec_"), 0) << path;
    } else {
      EXPECT_EQ(path.find("evil"), std::string::npos) << path;
      EXPECT_EQ(path.find("passwd"), std::string::npos) << path;
      EXPECT_EQ(path.find("rec_"), std::string::npos) << path;
    }
  }
  EXPECT_FALSE(fs::exists(m_folder / "evil"));

  // A picture beyond what the camera layer takes in a reply: dropped there, asked again, never written; the
  // record stays with the reader when the pull is stopped.
  RecognitionRecord big = Record(100, "g", "13", 1);
  big.attributes.emplace_back("image_file", "big");
  RecognitionRecord plain = Record(101, "h", "13", 1);
  m_camera->SetRecognitionLog({big, plain});
  camsim::RecognitionFaults faults;
  faults.oversizedBase64 = 5u << 20;
  m_camera->SetRecognitionFaults(faults);
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil(
      [&] {
        reader.Deliver();
        return reader.Saved.load() == 1 && Requests("761:big") >= 1;
      },
      20000));
  ui::testing::PumpFor(500);
  reader.Deliver();
  EXPECT_TRUE(reader.IsRunning()) << "one record still waits for its picture";
  EXPECT_EQ(reader.RequestedCount(), 1u);
  EXPECT_FALSE(fs::exists(m_save / "opendoor_rec" / "rec_big.jpg"));
  ui::testing::Click(reader.GetDlgItem(IDC_BNT_SYNRECORD)->GetSafeHwnd());  // stop
  ASSERT_TRUE(PumpUntil([&] { return !reader.IsRunning(); }, 10000));
  EXPECT_EQ(reader.RequestedCount(), 1u) << "kept for the next pull";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_record WHERE UserID=13"), "1");
  reader.DestroyWindow();
}

}  // namespace
