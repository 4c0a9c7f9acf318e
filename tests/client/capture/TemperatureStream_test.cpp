// Destroying the temperature page while a capture stream feeds its pane: the pane's threads end before the
// page's drawing goes (run under the address and thread sanitizers too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/support/TestSkin.h"

namespace {

// Checks that a page can be destroyed while another thread keeps pushing records into its capture
// pane. The main thread pumps messages until records have come through to the page's counters,
// then destroys the window with the feeder still running. The feeder is stopped and joined only
// afterwards, and the page object is freed last.
class TemperatureStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
  }
  void SetUp() override {
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 800, 500);
    m_host->ShowWindow(SW_SHOW);
  }
  void TearDown() override { m_host->DestroyWindow(); }
  std::unique_ptr<CDialog> m_host;
};

_CAPTURE_RECORD Measured(int kind, int temperature, int verdict) {
  _CAPTURE_RECORD r;
  r.FileType = kind;
  r.Temperature = temperature;
  r.TemperatureOk = verdict;
  r.AddTM = L"2026-03-01 10:20:30";
  return r;
}

TEST_F(TemperatureStreamTest, DestroyingThePageWhileFedIsClean) {
  for (int round = 0; round < 2; ++round) {
    auto page = std::make_unique<CTemperatureFilterDlg>(m_host.get(), L"zh-cn");
    ASSERT_TRUE(page->Create(CTemperatureFilterDlg::kTemplateId, m_host.get()));
    page->MoveWindow(0, 0, 700, 420);
    page->ShowWindow(SW_SHOW);
    CTempFilterVieoDlg* pane = page->CapturePane();
    std::atomic<bool> stop{false};
    // Both flags are atomic because the feeder and the main thread share them.
    std::atomic<int> fed{0};
    std::thread feeder([&] {
      for (int i = 0; !stop.load(); ++i) {
        _CAPTURE_RECORD record = Measured(1 + i % 5, 360 + i % 20, i % 3 == 0 ? 0 : 1);
        // The path names no existing picture, so the records carry no image to load.
        record.ImagePath = L"/nonexistent/capture.jpg";
        pane->AddCaptureRecord(1, &record);
        ++fed;
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a busy camera stream
      }
    });
    // A positive normal count shows that records really pass from the pane to the page, not just
    // into the pane.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return fed.load() > 300 && page->NormalCount() > 0; }, 60000));
    // Must come before stop is set, or the overlap under test would not happen.
    page->DestroyWindow();
    stop = true;
    // The feeder uses the pane pointer until it ends, so the join has to precede the reset.
    feeder.join();
    page.reset();
  }
}

}  // namespace
