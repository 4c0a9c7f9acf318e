// The alarm writer's start when the first alarms of several cameras arrive together: producers released by a
// barrier, round after round, each with a writer that never ran and a start made slow (the creation of the
// writer's thread is held, as on a loaded machine). Every producer but the one starting the writer returns while
// that start is held, with its alarm queued; one writer body runs (it asks for its database account once), and
// with the database away every alarm ends in the writer's journal.
#include "client/shell/AlarmWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/win/threadhook.h"
#include "tests/support/TimeScale.h"
#include "tests/support/Wait.h"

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

// Set on the test's producer threads.
thread_local bool t_producer = false;

// Holds the first thread creation a producer makes until let go; lets it go and removes itself however the test
// ends.
class HeldThreadCreation {
 public:
  HeldThreadCreation() {
    win::SetCreateThreadHook([this] {
      if (!t_producer || m_taken.exchange(true)) return;
      m_held = true;
      m_release.wait();
    });
  }
  ~HeldThreadCreation() {
    LetGo();
    win::SetCreateThreadHook(nullptr);
  }
  bool Held() const { return m_held.load(); }
  void LetGo() {
    if (!m_letGo) m_promise.set_value();
    m_letGo = true;
  }

 private:
  std::atomic<bool> m_taken{false};
  std::atomic<bool> m_held{false};
  std::promise<void> m_promise;
  std::shared_future<void> m_release = m_promise.get_future().share();
  bool m_letGo = false;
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
      HeldThreadCreation creation;  // destroyed first: the held start goes on before anything waits for it
      for (int i = 0; i < kProducers; ++i) {
        results.push_back(std::async(std::launch::async, [&writer, &gate, i] {
          _ALARM_RECORD record{};
          record.type = 5;
          t_producer = true;
          gate.arrive_and_wait();
          return writer.AddAlarm(100 + i, reinterpret_cast<const char*>(&record), sizeof record, L"");
        }));
      }
      ASSERT_TRUE(telvane::test::WaitUntil([&] { return creation.Held(); })) << "an alarm starts the writer";
      // While the start is held, every other producer returns.
      const auto returned = [&results] {
        return std::count_if(results.begin(), results.end(), [](const std::future<int>& result) {
          return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
      };
      EXPECT_TRUE(telvane::test::WaitUntil([&] { return returned() == kProducers - 1; }, 2000))
          << returned() << " of " << kProducers - 1 << " producers returned: one waited for another one's start";
      creation.LetGo();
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
