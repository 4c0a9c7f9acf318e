// The alarm writer's start when the first alarms of several cameras arrive together: producers released by a
// barrier, round after round, each with a writer that never ran. Every producer returns at once with its alarm
// queued, one writer body runs (it asks for its database account once), and with the database away every alarm
// ends in the writer's journal.
#include "client/shell/AlarmWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "client/AlarmSettings.h"
#include "client/PendingAlarms.h"
#include "client/RecordJournal.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"

namespace {

// A host whose database refuses at once: the writer keeps retrying and writes nothing.
class CountingHost : public IAlarmHost {
 public:
  bool FindDeviceIdByLogin(LONGLONG handle, int64_t& id) override {
    id = handle;
    return true;
  }
  std::shared_ptr<const _ALARM_SETTINGS> AlarmSettings() override { return m_settings; }
  void PlayAlarmSound(const CString&) override {}
  void GetDatabaseAccount(std::string& host, std::string& schema, std::string& user, std::string& password,
                          int& port) override {
    ++bodies;
    host = "127.0.0.1";
    schema = "none";
    user = "none";
    password.clear();
    port = 1;
  }
  void OnAlarmPending() override {}
  bool PostAlarmPopup(int64_t, Json::Value*) override { return false; }

  std::atomic<int> bodies{0};

 private:
  std::shared_ptr<const _ALARM_SETTINGS> m_settings = std::make_shared<const _ALARM_SETTINGS>();
};

TEST(AlarmWriterStartTest, AlarmsArrivingTogetherStartOneWriterAndNeverWait) {
  constexpr int kProducers = 8;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    CountingHost host;
    CRecvQueue queue;
    CPendingAlarmStore pending;
    char folder[] = "/tmp/alarm-start-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
      CAlarmWriter writer(queue, pending, host);
      writer.SetJournalFolder(folder);
      std::barrier gate(kProducers);
      std::vector<std::future<int>> results;
      for (int i = 0; i < kProducers; ++i) {
        results.push_back(std::async(std::launch::async, [&writer, &gate, i] {
          _ALARM_RECORD record{};
          record.type = 5;
          gate.arrive_and_wait();
          return writer.AddAlarm(100 + i, reinterpret_cast<const char*>(&record), sizeof record, L"");
        }));
      }
      for (std::future<int>& result : results) {
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a producer was held";
        EXPECT_EQ(result.get(), 0);
      }
      EXPECT_TRUE(writer.IsRunning());
    }
    // The writer is gone with every body it ran, and what it could not store waits in its journal.
    EXPECT_EQ(host.bodies.load(), 1);
    EXPECT_EQ(queue.AlarmCount(), 0u);
    auto journal = CAlarmWriter::OpenJournal(folder, "127.0.0.1", 1, "none");
    int kept = 0;
    journal->Replay([&kept](const Json::Value&) {
      ++kept;
      return CRecordJournal::kStored;
    });
    EXPECT_EQ(kept, kProducers);
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(HasFailure());
  }
}

}  // namespace
