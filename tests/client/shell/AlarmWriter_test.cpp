// The alarm writer against the private test server: rows as written (short and long records, quotes in the
// info, the picture path), pending alarms and pop-ups per type, the other-alarm sound rule, unknown devices,
// an outage of the database while alarms arrive (through a relay that the test cuts and restores), an alarm
// whose insert ran but whose answer was lost (stored once), alarms kept in the journal by a stop during an
// outage and stored once by the next start however often that replay runs, an alarm the server refuses (sent
// once more, then dropped), info texts that are not UTF-8, and a stop that first writes the queue. Also the
// pending-alarm store's trim.
#include "client/shell/AlarmWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "client/PendingAlarms.h"
#include "client/RecordJournal.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "mysql/XMysql.h"
#include "tests/support/Relay.h"
#include "tests/support/RefusedInserts.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

namespace {

using telvane::test::DbTestGroup;

constexpr const char* kTable =
    "create table if not exists device_alarm (RecordID bigint auto_increment primary key, AlarmTypeID int, "
    "DeviceID bigint, AddTM datetime, AlarmInfo varchar(256), ImagePath varchar(1024)) default charset=utf8mb4";

bool Eventually(const std::function<bool()>& condition, int timeoutMs = 10000) {
  return telvane::test::WaitUntil(condition, timeoutMs, 20);
}

using telvane::test::Relay;

class Host : public IAlarmHost {
 public:
  bool FindDeviceIdByLogin(LONGLONG handle, int64_t& id) override {
    if (handle < 100) return false;
    id = handle - 100;
    return true;
  }
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override {
    return std::make_shared<const _ALARM_SETTINGS>(settings);
  }
  void PlayAlarmSound(const CString& file) override {
    std::lock_guard<std::mutex> lock(mutex);
    sounds.push_back(file);
  }
  void GetDatabaseAccount(std::string& h, std::string& s, std::string& u, std::string& p, int& port) override {
    h = host, s = schema, u = user, p = password, port = this->port;
  }
  void OnAlarmPending() override { ++pendingCalls; }
  bool PostAlarmPopup(int64_t deviceId, Json::Value* message) override {
    std::lock_guard<std::mutex> lock(mutex);
    popups.push_back({deviceId, *message});
    delete message;
    return true;
  }

  std::string host, schema, user, password;
  int port = 0;
  _ALARM_SETTINGS settings;
  std::mutex mutex;
  std::vector<CString> sounds;
  std::vector<std::pair<int64_t, Json::Value>> popups;
  std::atomic<int> pendingCalls{0};
};

// Today at 05:06:07: a camera time more than a day from the receive time would be replaced by it.
_ALARM_RECORD Record(int type, const char* info) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  _ALARM_RECORD r{};
  r.year = local.tm_year + 1900, r.month = local.tm_mon + 1, r.day = local.tm_mday;
  r.hour = 5, r.minute = 6, r.second = 7;
  r.type = type;
  r.flag = 1;
  r.level = 2;
  std::strncpy(r.info, info, sizeof r.info - 1);
  return r;
}

class AlarmWriterTest : public DbTestGroup {
 protected:
  void SetUp() override {
    DbTestGroup::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Db().Execute(kTable));
    ASSERT_TRUE(Db().Execute("delete from device_alarm"));
    m_host.host = Db().host();
    m_host.schema = Db().database();
    m_host.user = Db().user();
    m_host.password = Db().password();
    m_host.port = static_cast<int>(Db().port());
    char pattern[] = "/tmp/alarm-journal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_journalFolder = pattern;
  }
  void TearDown() override {
    if (!m_journalFolder.empty()) std::filesystem::remove_all(m_journalFolder);
  }
  int64_t Rows() { return std::stoll(Db().QueryValue("select count(*) from device_alarm").value_or("-1")); }

  Host m_host;
  CRecvQueue m_queue;
  CPendingAlarmStore m_pending;
  std::string m_journalFolder;
};

TEST_F(AlarmWriterTest, RowsAreWrittenAsRecordedAndPopUpByTheirSwitch) {
  m_host.settings.OtherAlarmPoP = 1;
  m_host.settings.OtherSoundAlarm = L"other.wav";
  CAlarmWriter writer(m_queue, m_pending, m_host);
  const _ALARM_RECORD black = Record(41, "O'Brien");
  const _ALARM_RECORD device = Record(5, "door");
  std::string longer(reinterpret_cast<const char*>(&device), sizeof device);
  longer += std::string(32, 'z');
  writer.AddAlarm(101, reinterpret_cast<const char*>(&black), 100, L"C:\\pics\\it's.jpg");  // a short record
  writer.AddAlarm(102, longer.data(), static_cast<int>(longer.size()), L"");
  EXPECT_EQ(writer.AddAlarm(7, longer.data(), 168, L""), -1);  // no such device
  ASSERT_TRUE(Eventually([&] { return m_pending.Count() == 2; }));

  char today[16];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", black.year, black.month, black.day);
  EXPECT_EQ(Db().QueryValue("select concat(AlarmTypeID,'|',DeviceID,'|',AddTM,'|',AlarmInfo,'|',ImagePath) "
                            "from device_alarm order by RecordID limit 1"),
            "41|1|" + std::string(today) + " 05:06:07|O'Brien|C:\\pics\\it's.jpg");
  EXPECT_EQ(Db().QueryValue("select AlarmInfo from device_alarm where AlarmTypeID=5"), "door");
  std::map<int64_t, Json::Value> pending;
  m_pending.Copy(pending);
  const Json::Value& first = pending.begin()->second;
  EXPECT_EQ(first["code"].asInt(), 41);
  EXPECT_EQ(first["from"].asString(), "1");
  EXPECT_EQ(first["value"]["time"].asString(), std::string(today) + " 05:06:07");
  EXPECT_EQ(first["imgfile"].asString(), "C:\\pics\\it's.jpg");
  // Only the device alarm pops up ("BlackUserPoP" off, "OtherAlarmPoP" on), and only it played the other sound.
  std::lock_guard<std::mutex> lock(m_host.mutex);
  ASSERT_EQ(m_host.popups.size(), 1u);
  EXPECT_EQ(m_host.popups[0].first, 2);
  EXPECT_EQ(m_host.popups[0].second["code"].asInt(), 5);
  // The type-5 alarm alone: never the type-41 one, nor the unknown device's alarm, which is not kept.
  EXPECT_EQ(m_host.sounds, std::vector<CString>{L"other.wav"});
}

// An alarm the server refuses reaches it twice (sent, then once more on a new connection, as the database class
// does it), is dropped, and the next alarm is written.
TEST_F(AlarmWriterTest, ARefusedAlarmIsSentOnceMoreThenDroppedAndTheNextIsWritten) {
  telvane::test::RefusedInserts refused(Db(), "device_alarm", "NEW.AlarmInfo = 'refused'");
  ASSERT_TRUE(refused.ok());
  CAlarmWriter writer(m_queue, m_pending, m_host);
  for (const char* info : {"refused", "kept"}) {
    const _ALARM_RECORD r = Record(5, info);
    writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  }
  ASSERT_TRUE(Eventually([&] { return writer.WrittenCount() == 1 && writer.DroppedCount() == 1; }));
  EXPECT_EQ(Db().QueryValue("select group_concat(AlarmInfo) from device_alarm"), "kept");
  EXPECT_EQ(refused.Attempts(), 2);
  EXPECT_EQ(refused.Connections(), 2);
}

TEST_F(AlarmWriterTest, AlarmsWaitThroughAnOutageAndAreWrittenInOrder) {
  Relay relay(m_host.host, m_host.port);
  m_host.host = "127.0.0.1";
  m_host.port = static_cast<int>(relay.port());
  CAlarmWriter writer(m_queue, m_pending, m_host);
  writer.SetJournalFolder(m_journalFolder);
  ASSERT_EQ(writer.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return writer.IsConnected(); }));
  relay.SetUp(false);
  const auto outageEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int sent = 0;
  while (std::chrono::steady_clock::now() < outageEnd) {
    const _ALARM_RECORD r = Record(5, std::to_string(sent++).c_str());
    writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // alarms come at a camera's pace all along
  }
  relay.SetUp(true);
  ASSERT_TRUE(Eventually([&] { return Rows() == sent; }, 30000)) << Rows() << " of " << sent;
  EXPECT_EQ(Db().QueryValue("select group_concat(AlarmInfo order by RecordID separator ',') = "
                            "group_concat(AlarmInfo order by AlarmInfo+0 separator ',') from device_alarm"),
            "1");
  EXPECT_EQ(writer.DroppedCount(), 0);
}

// The server refuses the alarms' inserts for a while for a passing reason (a node out of its cluster, a deadlock or
// a certification conflict, a lock wait timeout); with a host list, the node that refuses every write is passed
// over. Every alarm is stored once and pops up once.
TEST_F(AlarmWriterTest, AlarmsRefusedForAPassingReasonAreEachStoredOnce) {
  for (unsigned error : {1047u, 1213u, 1205u}) {
    SCOPED_TRACE(error);
    ASSERT_TRUE(Db().Execute("delete from device_alarm"));
    Relay relay(m_host.host, m_host.port);
    Host host;
    host.host = "127.0.0.1";
    host.port = static_cast<int>(relay.port());
    host.schema = m_host.schema, host.user = m_host.user, host.password = m_host.password;
    host.settings.OtherAlarmPoP = 1;
    relay.RefuseStatements(error, "insert", 7);
    CPendingAlarmStore pending;
    CAlarmWriter writer(m_queue, pending, host);
    writer.SetJournalFolder(m_journalFolder);
    for (int n = 0; n < 20; ++n) {
      const _ALARM_RECORD r = Record(5, std::to_string(n).c_str());
      writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
    }
    ASSERT_TRUE(Eventually([&] { return Rows() == 20 || writer.DroppedCount() > 0; }, 30000)) << Rows();
    EXPECT_EQ(relay.Refused(), 7);
    EXPECT_EQ(writer.DroppedCount(), 0);
    EXPECT_EQ(Db().QueryValue("select count(distinct AlarmInfo) from device_alarm"), "20");
    ASSERT_TRUE(Eventually([&] { return pending.Count() == 20; }));
    std::lock_guard<std::mutex> lock(host.mutex);
    EXPECT_EQ(host.popups.size(), 20u);
  }
}

TEST_F(AlarmWriterTest, AHostListPassesOverANodeThatRefusesEveryWrite) {
  Relay cutOff(m_host.host, m_host.port);
  Relay healthy(m_host.host, m_host.port);
  cutOff.RefuseStatements(1047, "insert", -1);
  m_host.host = "127.0.0.1:" + std::to_string(cutOff.port()) + ",127.0.0.1:" + std::to_string(healthy.port());
  m_host.port = 0;
  CAlarmWriter writer(m_queue, m_pending, m_host);
  writer.SetJournalFolder(m_journalFolder);
  for (int n = 0; n < 30; ++n) {
    const _ALARM_RECORD r = Record(5, std::to_string(n).c_str());
    writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  }
  ASSERT_TRUE(Eventually([&] { return Rows() == 30 || writer.DroppedCount() > 0; }, 30000)) << Rows();
  EXPECT_EQ(writer.DroppedCount(), 0);
  EXPECT_LE(cutOff.Refused(), 1);
}

// A camera writing another code page: the server, strict as it runs here, takes each row with U+FFFD where the
// bytes were not UTF-8, and the pending alarm carries the same text.
TEST_F(AlarmWriterTest, InfoTextsThatAreNotUtf8AreStoredWithReplacementCharacters) {
  ASSERT_NE(Db().QueryValue("select @@GLOBAL.sql_mode").value_or("").find("STRICT"), std::string::npos);
  CAlarmWriter writer(m_queue, m_pending, m_host);
  struct Case {
    const char* name;
    std::string info;
    std::string stored;
  } cases[] = {
      {"GBK", "\xD5\xC5\xC8\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone continuation bytes", "door \x80\xBF", "door \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated sequence", "door \xE4\xB8", "door \xEF\xBF\xBD"},
      {"UTF-8", "\xE9\x97\xA8", "\xE9\x97\xA8"},
  };
  for (const Case& c : cases) {
    const _ALARM_RECORD r = Record(5, c.info.c_str());
    writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  }
  ASSERT_TRUE(Eventually([&] { return m_pending.Count() == std::size(cases); })) << Rows() << " rows";
  EXPECT_EQ(writer.DroppedCount(), 0);
  std::map<int64_t, Json::Value> pending;
  m_pending.Copy(pending);
  auto message = pending.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Db().QueryValue("select AlarmInfo from device_alarm where RecordID=" + std::to_string(message->first)),
              c.stored);
    EXPECT_EQ(message->second["data"].asString(), c.stored);
    ++message;
  }
}

// The insert reached the server and ran, and its answer was lost with the connection: the writer cannot know, sends
// the alarm again once connected, and the server keeps the first row. The one pending alarm and the one pop-up
// name that row.
TEST_F(AlarmWriterTest, AnAlarmWhoseAnswerWasLostIsStoredOnce) {
  m_host.settings.OtherAlarmPoP = 1;
  Relay relay(m_host.host, m_host.port);
  m_host.host = "127.0.0.1";
  m_host.port = static_cast<int>(relay.port());
  CAlarmWriter writer(m_queue, m_pending, m_host);
  writer.SetJournalFolder(m_journalFolder);
  ASSERT_EQ(writer.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return writer.IsConnected(); }));
  relay.LoseReplies();
  const _ALARM_RECORD r = Record(5, "answer lost");
  writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  ASSERT_TRUE(Eventually([&] { return relay.LostReplies() == 1; }));
  ASSERT_TRUE(Eventually([&] { return Rows() == 1; })) << "the insert ran";
  relay.SetUp(true);
  ASSERT_TRUE(Eventually([&] { return m_pending.Count() == 1; }, 20000));
  ASSERT_TRUE(Eventually([&] { return m_queue.AlarmCount() == 0 && writer.WrittenCount() == 1; }));
  EXPECT_EQ(Rows(), 1);
  const std::string id = Db().QueryValue("select RecordID from device_alarm").value_or("");
  std::map<int64_t, Json::Value> pending;
  m_pending.Copy(pending);
  EXPECT_EQ(std::to_string(pending.begin()->first), id);
  std::lock_guard<std::mutex> lock(m_host.mutex);
  ASSERT_EQ(m_host.popups.size(), 1u);
  EXPECT_EQ(m_host.popups[0].second["id"].asString(), id);
}

// 300 alarms a second while the server loses an answer three times, each time away for a moment: every alarm is
// stored, none twice.
TEST_F(AlarmWriterTest, AlarmsUnderLoadThroughThreeLostAnswersAreEachStoredOnce) {
  Relay relay(m_host.host, m_host.port);
  m_host.host = "127.0.0.1";
  m_host.port = static_cast<int>(relay.port());
  CAlarmWriter writer(m_queue, m_pending, m_host);
  writer.SetJournalFolder(m_journalFolder);
  ASSERT_EQ(writer.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return writer.IsConnected(); }));
  std::atomic<int> sent{0};
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; !stop; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 3333));
      const _ALARM_RECORD r = Record(5, ("load " + std::to_string(i)).c_str());
      writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
      ++sent;
    }
  });
  for (int cut = 1; cut <= 3; ++cut) {
    SCOPED_TRACE(cut);
    const int before = sent.load();
    ASSERT_TRUE(Eventually([&] { return sent.load() >= before + 300; }));
    relay.LoseReplies();
    ASSERT_TRUE(Eventually([&] { return relay.LostReplies() == cut; }));
    ASSERT_TRUE(Eventually([&] { return !writer.IsConnected(); }));
    relay.SetUp(true);
  }
  const int before = sent.load();
  ASSERT_TRUE(Eventually([&] { return sent.load() >= before + 300; }));
  stop = true;
  producer.join();
  ASSERT_TRUE(Eventually([&] { return Rows() >= sent.load(); }, 60000)) << Rows() << " of " << sent.load();
  EXPECT_EQ(Rows(), sent.load());
  EXPECT_EQ(Db().QueryValue("select count(distinct AlarmInfo) from device_alarm"), std::to_string(sent.load()));
  EXPECT_EQ(writer.DroppedCount(), 0);
}

// A stop while the database is away (the program closing, or killed after the writer moved the queue) keeps every
// alarm in the journal; the next start stores each once, and a replay cut short and run again adds none.
TEST_F(AlarmWriterTest, AlarmsOfAnOutageAreKeptInTheJournalAndStoredOnceByTheNextStart) {
  Relay relay(m_host.host, m_host.port);
  const std::string realHost = m_host.host;
  const int realPort = m_host.port;
  m_host.host = "127.0.0.1";
  m_host.port = static_cast<int>(relay.port());
  relay.SetUp(false);
  {
    CAlarmWriter writer(m_queue, m_pending, m_host);
    writer.SetJournalFolder(m_journalFolder);
    for (int i = 0; i < 40; ++i) {
      const _ALARM_RECORD r = Record(5, ("kept " + std::to_string(i)).c_str());
      writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"C:\\pics\\a.jpg");
    }
    // Half of them the writer moves by itself while it is not connected, the rest the stop moves.
    ASSERT_TRUE(Eventually([&] { return m_queue.AlarmCount() == 0; }));
    for (int i = 40; i < 80; ++i) {
      const _ALARM_RECORD r = Record(5, ("kept " + std::to_string(i)).c_str());
      writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"C:\\pics\\a.jpg");
    }
    writer.Stop();
  }
  EXPECT_EQ(Rows(), 0);
  relay.SetUp(true);
  auto journal = CAlarmWriter::OpenJournal(m_journalFolder, m_host.host, m_host.port, m_host.schema);
  ASSERT_TRUE(journal->HasEntries());
  XMysql db;
  ASSERT_TRUE(db.Open(m_host.host.c_str(), m_host.schema.c_str(), m_host.user.c_str(), m_host.password.c_str(),
                      m_host.port));
  // A first replay cut off after 30 rows (the connection lost), then a whole one: 80 rows, none twice.
  int stored = 0;
  journal->Replay([&](const Json::Value& entry) {
    _ALARM_ITEM item;
    EXPECT_TRUE(CAlarmWriter::FromJournal(entry, item));
    if (stored == 30) return CRecordJournal::kConnectionLost;
    int64_t id = 0;
    EXPECT_TRUE(db.ExecSql(CAlarmWriter::BuildInsert(db, item), id));
    ++stored;
    return CRecordJournal::kStored;
  });
  EXPECT_EQ(Rows(), 30);
  EXPECT_EQ(CAlarmWriter::StoreJournalRows(db, *journal), 80);
  EXPECT_EQ(Rows(), 80);
  EXPECT_FALSE(journal->HasEntries());
  EXPECT_EQ(Db().QueryValue("select count(distinct AlarmInfo) from device_alarm where ImagePath='C:\\\\pics\\\\a.jpg'"),
            "80");
  // The journal belongs to the database it was meant for: the real server's address names another one.
  EXPECT_FALSE(CAlarmWriter::OpenJournal(m_journalFolder, realHost, realPort, m_host.schema)->HasEntries());
}

// A camera whose clock says 2099: its alarm is filed at the time it arrived, where an operator looks for it.
TEST_F(AlarmWriterTest, AnAlarmFromAFarOffClockIsStoredAtItsReceiveTime) {
  CAlarmWriter writer(m_queue, m_pending, m_host);
  _ALARM_RECORD r = Record(5, "2099");
  r.year = 2099;
  writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  ASSERT_TRUE(Eventually([&] { return Rows() == 1; }));
  EXPECT_EQ(Db().QueryValue("select abs(timestampdiff(second, AddTM, now())) < 600 from device_alarm"), "1");
}

// Two workstations receive every alarm of a camera: its bytes (or, for a capture's alarm, the capture's key) make
// the receive key, so each alarm is one row; equal bytes under different capture keys are two alarms.
TEST_F(AlarmWriterTest, AnAlarmThatTwoWorkstationsReceiveIsOneRow) {
  CRecvQueue otherQueue;
  CPendingAlarmStore otherPending;
  CAlarmWriter first(m_queue, m_pending, m_host);
  CAlarmWriter second(otherQueue, otherPending, m_host);
  for (CAlarmWriter* writer : {&first, &second}) {
    writer->SetJournalFolder(m_journalFolder + (writer == &first ? "/a" : "/b"));
    const _ALARM_RECORD door = Record(5, "door");
    const _ALARM_RECORD gate = Record(5, "gate");
    const _ALARM_RECORD face = Record(42, "Score:0");
    writer->AddAlarm(101, reinterpret_cast<const char*>(&door), sizeof door, L"");
    writer->AddAlarm(101, reinterpret_cast<const char*>(&gate), sizeof gate, L"");
    for (const char* key : {"00000000000000000000000000000001", "00000000000000000000000000000002"})
      writer->AddAlarm(101, reinterpret_cast<const char*>(&face), sizeof face, L"", key);
  }
  first.Stop();
  second.Stop();
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(Db().QueryValue("select count(*) from device_alarm where AlarmTypeID=42"), "2");
}

TEST_F(AlarmWriterTest, StopWritesTheQueueFirst) {
  CAlarmWriter writer(m_queue, m_pending, m_host);
  ASSERT_EQ(writer.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return writer.IsConnected(); }));
  for (int i = 0; i < 50; ++i) {
    // Numbered: equal records of one camera are one alarm.
    const _ALARM_RECORD r = Record(5, ("queued " + std::to_string(i)).c_str());
    writer.AddAlarm(101, reinterpret_cast<const char*>(&r), sizeof r, L"");
  }
  writer.Stop();
  EXPECT_FALSE(writer.IsRunning());
  EXPECT_EQ(Rows(), 50);
}

TEST(PendingAlarmStoreTest, TrimKeepsTheNewest998) {
  CPendingAlarmStore store;
  for (int64_t id = 1; id <= 1000; ++id) store.Add(id, Json::Value(static_cast<Json::Int64>(id)));
  store.Add(5, Json::Value("again"));  // same id: replaced, not added
  EXPECT_EQ(store.Count(), 1000u);
  EXPECT_EQ(store.TrimOldest(), 2u);
  std::map<int64_t, Json::Value> copy;
  store.Copy(copy);
  EXPECT_EQ(copy.begin()->first, 3);
  EXPECT_EQ(store.Remove(3), 0);
  EXPECT_EQ(store.Remove(3), -1);
  EXPECT_EQ(store.Count(), 997u);
}

}  // namespace
