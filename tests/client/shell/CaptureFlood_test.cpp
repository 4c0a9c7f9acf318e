// One camera floods face captures and alarms through the real receive path (SDK sessions, the receive queue,
// the worker's pictures, a capture writer and the alarm writer on the test server) while three cameras send
// numbered plate captures and alarms: the three lose nothing, the flooding camera's drops are counted and
// reported for it alone and at most once an interval, the process's memory stays bounded during the flood and
// comes back after it, and no picture stays on disk without its row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/client/shell/FloodSite.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/EventLog.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::SdkTest;
using telvane::test::FloodSite;
using telvane::test::TestDb;
using telvane::test::TestDbServer;
using Window = telvane::test::ReceivingWindow;

constexpr int kFloodSeconds = 8;
constexpr uint64_t kDropReportMs = 2000;

class CaptureFloodTest : public SdkTest {
 protected:
  void SetUp() override {
    std::string missing;
    auto server = TestDbServer::FromEnvironment(&missing);
    if (!server) GTEST_SKIP() << "no test database server (" << missing << ")";
    m_db = std::make_unique<TestDb>(*server);
    ASSERT_TRUE(m_db->ok()) << m_db->error();
    telvane::test::UseForWriters(*m_db);
    SdkTest::SetUp();
    // The recorder would keep a copy of every flooded event.
    IP_NET_DVR_SetStatusEventCallBack(nullptr, &rec_);
    theApp.m_nAdminFlag = 1;
    // Small bounds, so that a flood of seconds reaches them.
    m_site = std::make_unique<FloodSite>(*sim_, *m_db, fs::temp_directory_path() / ("capture_flood_" +
                                                                                     std::to_string(::getpid())),
                                         RecvQueueBounds{256, size_t{64} << 20, 3000}, 1500, kDropReportMs);
    ASSERT_TRUE(m_site->Start()) << "the cameras log in and subscribe";
  }
  void TearDown() override {
    if (!m_db || !m_db->ok()) return;
    m_site.reset();
    theApp.m_nAdminFlag = 0;
    SdkTest::TearDown();
  }

  std::unique_ptr<TestDb> m_db;
  std::unique_ptr<FloodSite> m_site;
};

TEST_F(CaptureFloodTest, AFloodingCameraLosesOnlyItsOwnSurplusAndMemoryComesBack) {
  const std::string dropLine = "camera sends more than can be kept";
  const std::string flooder = "\"dev\":" + std::to_string(FloodSite::DeviceId(0));
  const int dropLinesBefore = telvane::test::EventLogLinesWith(dropLine, flooder);

  const FloodSite::Result run = m_site->Run(kFloodSeconds, true);
  ASSERT_TRUE(run.drained) << "everything kept is written";

  // The three lose nothing: every capture and alarm a session took is a row, once.
  EXPECT_GE(run.goodCaptures, 3u * 10 * kFloodSeconds * 9 / 10);
  EXPECT_EQ(run.goodCapturesLost, 0u) << "of " << run.goodCaptures;
  EXPECT_EQ(run.goodDuplicates, 0u);
  EXPECT_GE(run.goodAlarms, 3u * kFloodSeconds * 9 / 10);
  EXPECT_EQ(run.goodAlarmsLost, 0u) << "of " << run.goodAlarms;

  // The flooding camera sent more than could be kept: its drops are counted for it alone, and every capture it
  // sent is a row or a counted drop.
  CCameraDrops& drops = m_site->window->queue.Drops();
  const LONGLONG handle = m_site->Handle(0);
  const int64_t queueDrops = drops.Total(handle, CCameraDrops::kReceive);
  const int64_t capturesDropped = queueDrops + drops.Total(handle, CCameraDrops::kWriter);
  EXPECT_GT(capturesDropped, 0) << run.floodedCaptures << " captures flooded";
  EXPECT_GT(drops.Total(handle, CCameraDrops::kAlarm), 0) << run.floodedAlarms << " alarms flooded";
  for (int i = 1; i < FloodSite::kCameras; ++i)
    for (int place = 0; place < CCameraDrops::kPlaces; ++place)
      EXPECT_EQ(drops.Total(m_site->Handle(i), static_cast<CCameraDrops::Place>(place)), 0) << i << " " << place;
  const std::string rows = m_site->Column("select count(*) from device_pvfrec where DeviceID=" +
                                          std::to_string(FloodSite::DeviceId(0)))
                               .at(0);
  EXPECT_EQ(std::stoll(rows) + capturesDropped, run.floodedCaptures);

  // Reported, naming the camera, at most once an interval; the log holds one line per report.
  ASSERT_TRUE(Eventually(
      [&] {
        int64_t reported = 0;
        for (const Window::DropNotice& notice : m_site->window->DropNotices()) reported += notice.captures;
        return reported == capturesDropped;
      },
      10000));
  const std::vector<Window::DropNotice> notices = m_site->window->DropNotices();
  for (const Window::DropNotice& notice : notices) EXPECT_EQ(notice.deviceId, FloodSite::DeviceId(0));
  EXPECT_LE(notices.size(), kFloodSeconds * 1000 / kDropReportMs + 3);
  EXPECT_EQ(telvane::test::EventLogLinesWith(dropLine, flooder) - dropLinesBefore, static_cast<int>(notices.size()));

  // No picture without its row, and no temporary.
  std::set<std::string> paths;
  for (std::string path : m_site->Column("select ImagePath from device_pvfrec")) {
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.insert(fs::path(path).lexically_normal().string());
  }
  size_t pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(m_site->Folder())) {
    if (!entry.is_regular_file()) continue;
    ++pictures;
    EXPECT_EQ(paths.count(entry.path().lexically_normal().string()), 1u) << entry.path() << " has no row";
  }
  EXPECT_GT(pictures, 0u);

  // Bounded during the flood, and back within a small margin once the queues drained.
  EXPECT_LT(run.peak - run.before, int64_t{400} << 20)
      << "peak " << (run.peak >> 20) << " MB, before " << (run.before >> 20) << " MB";
  EXPECT_LT(run.after - run.before, int64_t{64} << 20)
      << "after " << (run.after >> 20) << " MB, before " << (run.before >> 20) << " MB";
}

}  // namespace
