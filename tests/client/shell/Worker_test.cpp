// The main worker's receive loop on a fake clock: statistics every 500 ms and the queue log every 10 s on an
// empty queue, both across the wrap of the millisecond counter; records one per pass in arrival order; a stop
// request ending the idle wait within one step; and reports queued from the window's creation (those of the first
// logins wait for the worker) until the shutdown begins.
#include <tinyxml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "client/CaptureCounts.h"
#include "client/DataCache.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/Wait.h"

namespace {

struct Post {
  DWORD at;
  _CAPTURE_COUNTS counts;
};

class FakeCache : public CDataCache {
 public:
  int countDeviceStates(_CAPTURE_COUNTS& counts) override {
    counts.onlineDevices = 3;
    counts.offlineDevices = 1;
    return 0;
  }
};

class WorkerDlg : public CRanvikClientDlg {
 public:
  WorkerDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&m_sdkCalls) { m_pSdk = &m_sdk; }

  void Run(DWORD start, int stopAfterWaits) {
    m_clock = start;
    m_stopAfterWaits = stopAfterWaits;
    m_nWorkerCmd = kWorkerReceive;
    m_bStop = 0;
    Thread();
  }
  void Queue(int64_t handle) {
    _RECV_ITEM* item = _RECV_ITEM::New(64);
    item->loginHandle = handle;
    item->document = new TiXmlDocument();
    m_recvQueue.PushReport(item);
  }

  std::vector<Post> posts;
  std::vector<std::pair<DWORD, Json::Value>> logs;
  std::vector<int64_t> processed;
  int waits = 0;
  int logins = 0;

 protected:
  DWORD WorkerTick() override { return m_clock; }
  int WorkerWait(int milliseconds) override {
    ++waits;
    m_clock += static_cast<DWORD>(milliseconds);
    if (m_stopAfterWaits >= 0 && waits >= m_stopAfterWaits) {
      m_bStop = 1;
      return 0;
    }
    return 1;
  }
  bool PostCaptureCounts(WPARAM, void* counts) override {
    auto* block = static_cast<_CAPTURE_COUNTS*>(counts);
    posts.push_back({m_clock, *block});
    delete block;
    return true;
  }
  void WorkerLog(Json::Value& entry, int level) override { logs.emplace_back(m_clock, entry); }
  int ProcessReceivedRecord(_RECV_ITEM* item) override {
    processed.push_back(item->loginHandle);
    EXPECT_NE(item->document, nullptr) << "the document is freed after processing";
    m_clock += 5;
    return 0;
  }
  int LoginAllDevice() override {
    ++logins;
    return 0;
  }

 private:
  std::vector<std::string> m_sdkCalls;
  shelltest::RecordingSdk m_sdk;
  DWORD m_clock = 0;
  int m_stopAfterWaits = -1;
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_pDataCache = &m_cache; }
  void TearDown() override { g_pDataCache = nullptr; }
  FakeCache m_cache;
};

TEST_F(WorkerTest, EmptyQueuePostsStatisticsEveryHalfSecondAndLogsTheQueueEveryTenSeconds) {
  struct Case {
    const char* name;
    DWORD start;
  } cases[] = {{"ordinary clock", 5000000u}, {"clock wraps during the run", 0xFFFFFFFFu - 3000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerDlg dlg;
    dlg.m_nAlarmCount = 7;
    dlg.Run(c.start, 125);  // 12.5 s of idle waits
    EXPECT_EQ(dlg.logins, 1);
    ASSERT_GE(dlg.posts.size(), 20u);
    EXPECT_EQ(dlg.posts.front().at, c.start) << "the first pass posts";
    for (size_t i = 1; i < dlg.posts.size(); ++i) {
      const DWORD gap = dlg.posts[i].at - dlg.posts[i - 1].at;
      EXPECT_GT(gap, 500u);
      EXPECT_LE(gap, 600u);
    }
    const _CAPTURE_COUNTS& counts = dlg.posts.back().counts;
    EXPECT_EQ(counts.onlineDevices, 3);
    EXPECT_EQ(counts.offlineDevices, 1);
    EXPECT_EQ(counts.alarms, 7);
    EXPECT_EQ(counts.queueLength, 0);
    ASSERT_EQ(dlg.logs.size(), 1u);
    EXPECT_GT(dlg.logs[0].first - c.start, 10000u);
    EXPECT_LE(dlg.logs[0].first - c.start, 10100u);
    const Json::Value& entry = dlg.logs[0].second;
    EXPECT_EQ(entry["ac"].asString(), "recvbufcnt");
    EXPECT_EQ(entry["alarmcnt"].asInt(), 7);
    EXPECT_EQ(entry["recvcnt"].asInt(), 0);
    EXPECT_EQ(entry["bufcnt"].asInt(), 0);
  }
}

TEST_F(WorkerTest, RecordsAreProcessedOnePerPassInArrivalOrderAndReturnToTheFreeList) {
  WorkerDlg dlg;
  for (int64_t handle = 1; handle <= 5; ++handle) dlg.Queue(handle);
  dlg.Run(100000u, 1);
  EXPECT_EQ(dlg.processed, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(dlg.waits, 1) << "no idle wait while records are queued";
  ASSERT_FALSE(dlg.posts.empty());
  EXPECT_EQ(dlg.posts.front().counts.queueLength, 5);
  EXPECT_EQ(dlg.m_recvQueue.ReportCount(), 0u);
  std::vector<int64_t> freed;
  while (_RECV_ITEM* item = dlg.m_recvQueue.TakeFreeItem()) {
    freed.push_back(item->loginHandle);
    EXPECT_EQ(item->document, nullptr);
    _RECV_ITEM::Free(item);
  }
  EXPECT_EQ(freed, dlg.processed) << "items return to the free list in the order they were processed";
}

// The real clock and wait: a stop request ends the idle wait it lands in (its steps are 10 ms) and the loop
// makes no further pass.
class IdleWorkerDlg : public CRanvikClientDlg {
 public:
  IdleWorkerDlg() : CRanvikClientDlg(L"zh-cn"), m_sdk(&m_calls) { m_pSdk = &m_sdk; }

  std::atomic<int> waits{0};
  std::atomic<int> waitsAfterStop{0};
  std::atomic<int> lastResult{-1};
  std::atomic<bool> stopAsked{false};

 protected:
  int WorkerWait(int milliseconds) override {
    ++waits;
    const bool asked = stopAsked.load();
    const int result = CRanvikClientDlg::WorkerWait(milliseconds);
    if (asked) ++waitsAfterStop;
    lastResult = result;
    return result;
  }

 private:
  std::vector<std::string> m_calls;
  shelltest::RecordingSdk m_sdk;
};

TEST_F(WorkerTest, StopRequestEndsTheIdleWaitAndTheLoop) {
  IdleWorkerDlg dlg;
  dlg.m_nWorkerCmd = kWorkerReceive;
  ASSERT_EQ(dlg.Start(64000), 0);
  ASSERT_TRUE(telvane::test::WaitUntil([&] { return dlg.waits.load() >= 3; }));
  dlg.stopAsked = true;
  dlg.Kill(-1);
  EXPECT_EQ(dlg.IsExited(), 1);
  EXPECT_EQ(dlg.lastResult.load(), 0) << "the wait reports the stop";
  EXPECT_LE(dlg.waitsAfterStop.load(), 1) << "no pass after the stop";
}

TEST_F(WorkerTest, ReportsBeforeTheWorkerRunsWaitForItAndOnlyTheShutdownDropsThem) {
  WorkerDlg dlg;
  std::string report = "<r count=\"1\" datalen=\"0\"/>";
  report.append(4, '\0');
  const auto send = [&](LONGLONG handle) {
    dlg.OnStatusEvent(handle, 201, report.data(), static_cast<LONG>(report.size()));
  };
  // A camera that reports as soon as its login returns, before the start-up reached the worker.
  send(5);
  ASSERT_EQ(dlg.IsRunning(), 0);
  EXPECT_EQ(dlg.m_recvQueue.ReportCount(), 1u);
  dlg.Run(0, 1);
  EXPECT_EQ(dlg.processed, std::vector<int64_t>{5});
  send(6);  // between two runs of the worker (a restart of the receive loop)
  EXPECT_EQ(dlg.m_recvQueue.ReportCount(), 1u);
  dlg.UnInit();
  send(7);
  EXPECT_EQ(dlg.m_recvQueue.ReportCount(), 1u) << "the shutdown has begun";
}

}  // namespace
