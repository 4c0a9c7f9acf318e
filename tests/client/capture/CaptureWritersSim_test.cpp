// The capture writers against the private database server, fed by simulated cameras through the receive path:
// recognised staff show their registered face on the face view's cards and become attend_record rows, person,
// vehicle and plate captures become device_pvfrec rows, a temperature camera drives the temperature page; a
// steady stream of 50 captures a second is stored once, none lost and none twice, while the server is stopped and
// started again; a capture whose insert ran but whose answer was lost is stored once; the captures of an outage
// wait in the journal, where the writer's stop leaves them, and the next start stores each once; a statement the
// server refuses is dropped and the writer goes on.
#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/devices/DeviceRegistry.h"
#include "client/shell/CaptureReceiver.h"
#include "client/shell/JournalReplay.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "client/shell/SdkRouting.h"
#include "tests/support/Relay.h"
#include "tests/support/RefusedInserts.h"
#include "mysql/XMysql.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/shell/ReceivingSim.h"
#include "tests/support/CaptureViewsSim.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/ProgramEnv.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;
using telvane::test::TestDb;
using telvane::test::TestDbServer;

using Window = telvane::test::ReceivingWindow;

class CaptureWritersSimTest : public telvane::test::CaptureViewsSimTest {
 protected:
  void SetUp() override {
    std::string missing;
    auto server = TestDbServer::FromEnvironment(&missing);
    if (!server) GTEST_SKIP() << "no test database server (" << missing << ")";
    m_db = std::make_unique<TestDb>(*server);
    ASSERT_TRUE(m_db->ok()) << m_db->error();
    telvane::test::UseForWriters(*m_db);

    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    FileCamera("capture_writers_sim_");
    theApp.m_nAdminFlag = 1;
    OpenViews(true);
    if (HasFatalFailure()) return;
    StartReceiving(Window::Panes{.face = m_face->Pane(),
                                 .personVehicle = m_pvf->VideoPane,
                                 .temperaturePage = m_page->CapturePane(),
                                 .uiEnabled = [](const char* main, const char* sub) {
                                   return std::string(main) == "CRanvikClientDlg" &&
                                          std::string(sub) == "CTemperatureFilterDlg";
                                 }});
  }
  void TearDown() override {
    if (!m_db || !m_db->ok()) return;
    StopReceiving();
    CloseViews();
    ForgetCamera();
    m_host->DestroyWindow();
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }
  int64_t Count(const std::string& sql) {
    auto value = m_db->QueryValue(sql);
    return value ? std::atoll(value->c_str()) : -1;
  }
  bool WaitFor(const std::function<bool()>& done, int ms) { return ui::testing::PumpUntil(done, ms); }

  std::unique_ptr<TestDb> m_db;
};

camsim::CaptureSpec Staff() {
  camsim::CaptureSpec capture;
  capture.kind = 1;
  capture.userId = "11";
  capture.faceId = "110";
  capture.userName = "Ann";
  capture.result = 1;
  capture.similar = 9300;
  capture.alive = 95;
  return capture;
}

TEST_F(CaptureWritersSimTest, CapturesBecomeRowsAndCards) {
  ASSERT_TRUE(m_db->Execute("insert into attend_user(UserID,UserName,Face1) values (11,'Ann','/faces/ann.jpg');"));
  m_camera->SendCapture(Staff());
  camsim::CaptureSpec stranger;
  stranger.kind = 1;
  stranger.temperature = 380;
  m_camera->SendCapture(stranger);
  for (int kind : {2, 3, 4, 5}) {
    camsim::CaptureSpec capture;
    capture.kind = kind;
    capture.vehicleCycle = kind == 5 ? 1 : 0;
    m_camera->SendCapture(capture);
  }
  ASSERT_TRUE(WaitFor([&] { return Count("select count(*) from attend_record") >= 2; }, 30000));
  ASSERT_TRUE(WaitFor([&] { return Count("select count(*) from device_pvfrec") >= 6; }, 30000));
  EXPECT_EQ(Count("select count(*) from attend_record where UserID=11 and State=1 and Score=9300"), 1);
  EXPECT_EQ(Count("select count(*) from attend_record where UserID=0 and FaceID='0' and Temperature=380"), 1);
  for (int kind : {1, 2, 3, 4, 5}) {
    EXPECT_GE(Count("select count(*) from device_pvfrec where DeviceID=5 and FileType=" + std::to_string(kind)), 1)
        << kind;
  }
  EXPECT_EQ(Count("select count(*) from device_pvfrec where FileType=4 and Plate_num<>''"), 1);
  // The staff member's card shows the registered face.
  ASSERT_TRUE(WaitFor(
      [&] {
        win::CritSecLock lock(&m_face->Strip().m_cardLock);
        for (auto& card : m_face->Strip().m_cards)
          if (card->m_bRegisteredFace != 0 && card->m_strUserName == L"Ann") return true;
        return false;
      },
      30000));
  // The temperature page counts the two measured faces (one normal, one abnormal) and shows them on top.
  // The pane counts a capture when it takes it, its display thread fills the card later: wait for both cards.
  ASSERT_TRUE(WaitFor(
      [&] {
        if (m_page->NormalCount() + m_page->AbnormalCount() < 2 || m_page->CardCountInList() < 12) return false;
        int filled = 0;
        for (CFaceRecordCard* card : m_page->CardsNewestFirst()) filled += card->m_nTemperature > 0 ? 1 : 0;
        return filled >= 2;
      },
      30000));
  EXPECT_EQ(m_page->NormalCount(), 1);
  EXPECT_EQ(m_page->AbnormalCount(), 1);
  const auto cards = m_page->CardsNewestFirst();
  ASSERT_EQ(cards.size(), 12u);
  EXPECT_EQ(cards.front()->m_nTemperature, 380);
}

TEST_F(CaptureWritersSimTest, NoCaptureIsLostWhileTheServerRestarts) {
  const char* socket = std::getenv("TELVANE_TEST_DB_SOCKET");
  if (socket == nullptr || *socket == '\0') GTEST_SKIP() << "the test server's socket is not known";
  const std::string datadir = fs::path(socket).parent_path().string();
  const std::string launcher = std::string(TELVANE_SOURCE_DIR) + "/dataserver/bin/mysqld";
  const std::string port = std::to_string(m_db->port());

  constexpr int kPerSecond = 50;
  constexpr int kSeconds = 45;
  std::atomic<int> sent{0};
  std::atomic<int> faces{0};
  std::thread stream([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerSecond * kSeconds; ++i) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / kPerSecond));
      camsim::CaptureSpec capture;
      capture.kind = 1 + i % 4;  // face, body, vehicle, plate
      if (capture.kind == 1) {
        capture = Staff();
        ++faces;
      }
      // Numbered as a camera's captures differ: one report sent twice is one capture.
      capture.description = "F" + std::to_string(i);
      m_camera->SendCapture(capture);
      ++sent;
    }
  });
  std::thread server([&] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    EXPECT_EQ(std::system((launcher + " stop --datadir '" + datadir + "' >/dev/null 2>&1").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    EXPECT_EQ(
        std::system((launcher + " start --datadir '" + datadir + "' --port " + port + " >/dev/null 2>&1").c_str()), 0);
  });
  ui::testing::PumpFor((kSeconds + 2) * 1000);
  stream.join();
  server.join();
  const int total = sent.load();
  const int faceCount = faces.load();
  ASSERT_EQ(total, kPerSecond * kSeconds);
  // Every capture's picture is stored, and once only: a write cut off after the server ran it is sent again with its
  // receive key, which the server already holds.
  ASSERT_TRUE(WaitFor([&] { return Count("select count(distinct ImagePath) from device_pvfrec") >= total; }, 60000))
      << Count("select count(distinct ImagePath) from device_pvfrec") << " of " << total;
  ASSERT_TRUE(WaitFor([&] { return Count("select count(distinct ImagePath) from attend_record") >= faceCount; }, 60000))
      << Count("select count(distinct ImagePath) from attend_record") << " of " << faceCount;
  EXPECT_EQ(Count("select count(distinct ImagePath) from device_pvfrec"), total);
  EXPECT_EQ(Count("select count(distinct ImagePath) from attend_record"), faceCount);
  EXPECT_EQ(Count("select count(*) from device_pvfrec"), total);
  EXPECT_EQ(Count("select count(*) from attend_record"), faceCount);
  EXPECT_EQ(m_pvf->VideoPane->Dropped(), 0);
  EXPECT_EQ(m_face->Pane()->Dropped(), 0);
}

// A pane whose writer stops with it.
template <class Pane>
class WritingPaneOf : public Pane {
 public:
  WritingPaneOf() : Pane(nullptr) {}
  ~WritingPaneOf() override { this->StopThreads(); }
};
using WritingPane = WritingPaneOf<CPVFVieoDlg>;

class CaptureWritersDbTest : public telvane::test::DbTestGroup {
 protected:
  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped()) return;
    telvane::test::UseForWriters(Db());
    char pattern[] = "/tmp/capture-journal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_journalFolder = pattern;
  }
  void TearDown() override {
    if (!m_journalFolder.empty()) fs::remove_all(m_journalFolder);
  }
  // Points the writers at a relay in front of the test server.
  void UseRelay(const telvane::test::Relay& relay) {
    DbSettings& account = GetSystemSettings().DbCfg;
    account.DbHost = "127.0.0.1";
    account.DbPort = static_cast<int>(relay.port());
  }
  std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("none"); }

  std::string m_journalFolder;
};

_CAPTURE_RECORD NumberedCapture(int fileType, int n) {
  _CAPTURE_RECORD record;
  record.FileType = fileType;
  record.Device.id = 8;
  record.Result = 2;
  record.AddTM = L"2026-03-01 10:20:30";
  record.ImagePath.Format(L"/pictures/%d.jpg", n);
  return record;
}

// What each writer stores into: the person and vehicle pane's table, the face pane's (through its procedure).
struct WriterCase {
  const char* name;
  const char* table;
  int fileType;
  std::function<std::unique_ptr<CCapturePane>()> make;
};
const WriterCase kWriterCases[] = {
    {"person and vehicle", "device_pvfrec", 2, [] { return std::make_unique<WritingPaneOf<CPVFVieoDlg>>(); }},
    {"face", "attend_record", 1, [] { return std::make_unique<WritingPaneOf<CFaceVieoDlg>>(); }},
};

// The insert reached the server and ran, and its answer was lost with the connection: the writer sends the capture
// again once connected, and the server keeps the first row.
TEST_F(CaptureWritersDbTest, ACaptureWhoseAnswerWasLostIsStoredOnce) {
  for (const WriterCase& c : kWriterCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Db().Execute(std::string("delete from ") + c.table));
    telvane::test::Relay relay(Db().host(), Db().port());
    UseRelay(relay);
    std::unique_ptr<CCapturePane> pane = c.make();
    pane->SetJournalFolder(m_journalFolder);
    _CAPTURE_RECORD first = NumberedCapture(c.fileType, 1);
    ASSERT_EQ(pane->AddCaptureRecord(1, &first), 0);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane->Written() == 1; }, 30000));
    relay.LoseReplies();
    _CAPTURE_RECORD lost = NumberedCapture(c.fileType, 2);
    ASSERT_EQ(pane->AddCaptureRecord(1, &lost), 0);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return relay.LostReplies() == 1; }, 30000));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Value(std::string("select count(*) from ") + c.table) == "2"; },
                                       30000))
        << "the insert ran";
    relay.SetUp(true);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane->Written() == 2 && pane->WriterQueuedCount() == 0; }, 30000));
    EXPECT_EQ(Value(std::string("select count(*) from ") + c.table), "2");
    EXPECT_EQ(pane->Dropped(), 0);
  }
}

// A camera whose clock says 2099: the capture is filed at the time it arrived; the view still has the camera's text.
TEST_F(CaptureWritersDbTest, ACaptureFromAFarOffClockIsStoredAtItsReceiveTime) {
  for (const WriterCase& c : kWriterCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Db().Execute(std::string("delete from ") + c.table));
    std::unique_ptr<CCapturePane> pane = c.make();
    _CAPTURE_RECORD record = NumberedCapture(c.fileType, 1);
    record.AddTM = L"2099-01-01 00:00:00";
    ASSERT_EQ(pane->AddCaptureRecord(1, &record), 0);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane->Written() == 1; }, 30000));
    const std::string column = std::string(c.table) == "attend_record" ? "RecTime" : "AddTM";
    EXPECT_EQ(Value("select abs(timestampdiff(second, " + column + ", now())) < 600 from " + c.table), "1");
  }
}

// The database away: the writer moves what arrives into its journal, and its stop leaves there what it still held
// (a program closed or killed during the outage). The next start stores every capture once, also when it runs its
// replay twice.
TEST_F(CaptureWritersDbTest, CapturesOfAnOutageWaitInTheJournalAndTheNextStartStoresEachOnce) {
  for (const WriterCase& c : kWriterCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Db().Execute(std::string("delete from ") + c.table));
    telvane::test::Relay relay(Db().host(), Db().port());
    UseRelay(relay);
    relay.SetUp(false);
    {
      std::unique_ptr<CCapturePane> pane = c.make();
      pane->SetJournalFolder(m_journalFolder);
      for (int n = 1; n <= 30; ++n) {
        _CAPTURE_RECORD record = NumberedCapture(c.fileType, n);
        ASSERT_EQ(pane->AddCaptureRecord(1, &record), 0);
      }
      ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane->WriterQueuedCount() == 0; }, 30000))
          << "the writer moves its queue into the journal while it cannot connect";
      for (int n = 31; n <= 60; ++n) {
        _CAPTURE_RECORD record = NumberedCapture(c.fileType, n);
        ASSERT_EQ(pane->AddCaptureRecord(1, &record), 0);
      }
      pane->StopWriter(0);
      EXPECT_EQ(pane->WriterQueuedCount(), 0u);
    }
    EXPECT_EQ(Value(std::string("select count(*) from ") + c.table), "0");
    relay.SetUp(true);
    XMysql db;
    const DbSettings account = GetSystemSettings().DbCfg;
    ASSERT_TRUE(db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(),
                        account.DbPass.c_str(), account.DbPort));
    EXPECT_EQ(StoreRecordJournals(db, account, false, m_journalFolder), 60);
    EXPECT_EQ(StoreRecordJournals(db, account, false, m_journalFolder), 0) << "the journal was emptied";
    EXPECT_EQ(Value(std::string("select count(*) from ") + c.table), "60");
    EXPECT_EQ(Value(std::string("select count(distinct ImagePath) from ") + c.table), "60");
  }
}

// The server refuses the writer's statements for a while for a passing reason (a node out of its cluster, a
// deadlock or a certification conflict, a lock wait timeout): every capture stays queued and is stored once.
TEST_F(CaptureWritersDbTest, CapturesRefusedForAPassingReasonAreEachStoredOnce) {
  for (const WriterCase& c : kWriterCases) {
    for (unsigned error : {1047u, 1213u, 1205u}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(error));
      ASSERT_TRUE(Db().Execute(std::string("delete from ") + c.table));
      telvane::test::Relay relay(Db().host(), Db().port());
      UseRelay(relay);
      relay.RefuseStatements(error, c.fileType == 1 ? "call" : "insert", 7);
      std::unique_ptr<CCapturePane> pane = c.make();
      pane->SetJournalFolder(m_journalFolder);
      for (int n = 1; n <= 20; ++n) {
        _CAPTURE_RECORD record = NumberedCapture(c.fileType, n);
        ASSERT_EQ(pane->AddCaptureRecord(1, &record), 0);
      }
      ASSERT_TRUE(ui::testing::PumpUntil(
          [&] { return Value(std::string("select count(*) from ") + c.table) == "20" || pane->Dropped() > 0; }, 30000));
      EXPECT_EQ(relay.Refused(), 7);
      EXPECT_EQ(pane->Dropped(), 0);
      EXPECT_EQ(Value(std::string("select count(distinct ImagePath) from ") + c.table), "20");
    }
  }
}

// A host list whose first node is out of its cluster (it refuses every write): the writer stores through the next.
TEST_F(CaptureWritersDbTest, CapturesGoToTheNextHostWhenTheFirstRefusesEveryWrite) {
  ASSERT_TRUE(Db().Execute("delete from device_pvfrec"));
  telvane::test::Relay cutOff(Db().host(), Db().port());
  telvane::test::Relay healthy(Db().host(), Db().port());
  cutOff.RefuseStatements(1047, "insert", -1);
  DbSettings& account = GetSystemSettings().DbCfg;
  account.DbHost = "127.0.0.1:" + std::to_string(cutOff.port()) + ",127.0.0.1:" + std::to_string(healthy.port());
  account.DbPort = 0;
  WritingPane pane;
  pane.SetJournalFolder(m_journalFolder);
  for (int n = 1; n <= 50; ++n) {
    _CAPTURE_RECORD record = NumberedCapture(2, n);
    ASSERT_EQ(pane.AddCaptureRecord(1, &record), 0);
  }
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane.Written() == 50 || pane.Dropped() > 0; }, 30000));
  EXPECT_EQ(pane.Dropped(), 0);
  EXPECT_EQ(Value("select count(distinct ImagePath) from device_pvfrec"), "50");
  EXPECT_LE(cutOff.Refused(), 1);
}

// A statement the server refuses reaches it twice (sent, then once more on a new connection, as the database class
// does it), is logged and dropped; the writer goes on with the next.
TEST_F(CaptureWritersDbTest, RefusedStatementIsSentOnceMoreThenDroppedAndTheNextIsStored) {
  ASSERT_TRUE(Db().Execute("delete from device_pvfrec;"));
  telvane::test::RefusedInserts refused(Db(), "device_pvfrec", "NEW.ImagePath LIKE '%refused%'");
  ASSERT_TRUE(refused.ok());
  WritingPane pane;
  for (const wchar_t* name : {L"first", L"refused", L"last"}) {
    _CAPTURE_RECORD record;
    record.FileType = 2;
    record.Device.id = 8;
    record.AddTM = L"2026-03-01 10:20:30";
    record.ImagePath.Format(L"/pictures/%s.jpg", name);
    EXPECT_EQ(pane.AddCaptureRecord(1, &record), 0);
  }
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return pane.Written() == 2 && pane.Dropped() == 1; }, 30000));
  auto count = Db().QueryValue("select count(*) from device_pvfrec where DeviceID=8");
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, "2");
  EXPECT_EQ(refused.Attempts(), 2);
  EXPECT_EQ(refused.Connections(), 2);
  EXPECT_EQ(pane.WriterQueuedCount(), 0u);
  EXPECT_EQ(pane.PooledCount(), 3u);  // released after their attempt, stored or not
}

}  // namespace
