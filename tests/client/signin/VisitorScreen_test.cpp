// The welcome screen's queue and pacing on a stepped clock: the refusals of PushVisitor, the card shown at once,
// replaced by the rules for the number waiting and gone 3 s after the last switch, 40 visitors drained step by
// step, the bound of 100 waiting, pooled records reused; the font size texts. No window and no database: the
// visits are recorded on a connection that cannot open, which only logs.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "client/SystemSettings.h"
#include "client/CaptureRecord.h"
#include "client/signin/VisitorVieoDlg.h"
#include "platform/ui/app.h"

namespace {

class ListedOwner : public IVisitorOwner {
 public:
  bool OnVisitorArrived(_CAPTURE_RECORD* capture) override {
    const std::wstring id = capture->UserId.GetString();
    if (listed.count(id) == 0) return false;
    capture->IsVip = vip.count(id) != 0 ? 1 : 0;
    arrived.push_back(id);
    return true;
  }
  bool IsListedVisitor(const std::wstring& userId) override { return listed.count(userId) != 0; }
  int SetFullScreen(int on) override { return full = on; }
  int IsFullScreen() override { return full; }
  CString GetText(const char*, const wchar_t* defaultText) override { return defaultText; }

  std::set<std::wstring> listed;
  std::set<std::wstring> vip;
  std::vector<std::wstring> arrived;  // the arrivals marked, in order
  int full = 0;
};

// The screen's thread runs one pass per Pass(tick) and waits otherwise.
class StepPacer : public IVisitorPacer {
 public:
  DWORD Now() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
  }
  int WaitPass(CThreadClass& thread) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waits;
    m_changed.notify_all();
    while (m_permits == 0) {
      if (!thread.IsRunning()) return 0;
      m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    --m_permits;
    return 1;
  }
  // Runs one pass at the tick and returns once the thread waits again.
  void Pass(DWORD now) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waits > 0; });  // the thread is up
    const int target = m_waits + 1;
    m_now = now;
    m_permits = 1;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_waits >= target; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  DWORD m_now = 0;
  int m_permits = 0;
  int m_waits = 0;
};

_CAPTURE_RECORD Capture(const wchar_t* userId, int hasFace = 1) {
  _CAPTURE_RECORD capture;
  capture.UserId = userId;
  capture.UserName = CString(L"Guest ") + userId;
  capture.HasUser = hasFace;
  capture.Result = 1;
  capture.AddTM = L"2026-12-16 10:00:00";
  return capture;
}

class VisitorScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
  void SetUp() override {
    DbSettings& db = GetSystemSettings().DbCfg;
    db.DbHost = "127.0.0.1";
    db.DbPort = 1;  // refused at once: visits are only logged
    m_screen = std::make_unique<CVisitorVieoDlg>(&m_owner);
    m_screen->SetPacer(&m_pacer);
  }
  void TearDown() override {
    m_screen->ReleaseVideo();
    m_screen.reset();
  }
  // Queues n listed visitors "1".."n" and returns how many were taken.
  void QueueListed(int n) {
    for (int i = 1; i <= n; ++i) {
      const std::wstring id = std::to_wstring(i);
      m_owner.listed.insert(id);
      _CAPTURE_RECORD capture = Capture(id.c_str());
      ASSERT_EQ(m_screen->PushVisitor(&capture), VISITOR_QUEUED);
    }
  }

  ListedOwner m_owner;
  StepPacer m_pacer;
  std::unique_ptr<CVisitorVieoDlg> m_screen;
};

TEST_F(VisitorScreenTest, PushRefusesWithoutThreadFaceOrListing) {
  _CAPTURE_RECORD capture = Capture(L"7");
  m_owner.listed.insert(L"7");
  EXPECT_EQ(m_screen->PushVisitor(&capture), VISITOR_NOT_RUNNING);
  m_screen->SetPicture(CString());  // starts the thread
  _CAPTURE_RECORD faceless = Capture(L"7", 0);
  EXPECT_EQ(m_screen->PushVisitor(&faceless), VISITOR_NO_FACE);
  _CAPTURE_RECORD stranger = Capture(L"8");
  EXPECT_EQ(m_screen->PushVisitor(&stranger), VISITOR_NOT_LISTED);
  EXPECT_EQ(m_screen->QueuedCount(), 0u);
  EXPECT_EQ(m_screen->PushVisitor(&capture), VISITOR_QUEUED);
  EXPECT_EQ(m_screen->QueuedCount(), 1u);
  m_screen->ReleaseVideo();
  EXPECT_EQ(m_screen->PushVisitor(&capture), VISITOR_NOT_RUNNING);
}

TEST_F(VisitorScreenTest, VisitorsSwitchByTheirRulesAndTheCardGoesAfterThreeSeconds) {
  m_screen->SetPicture(CString());
  m_owner.vip.insert(L"1");
  QueueListed(2);
  m_pacer.Pass(10000);  // nothing shown: the first is taken at once
  EXPECT_EQ(m_screen->ShownName(), L"Guest 1");
  EXPECT_EQ(m_screen->ShownVip(), 1);
  m_pacer.Pass(11000);  // 1000 ms is not more than 1000
  EXPECT_EQ(m_screen->ShownName(), L"Guest 1");
  m_pacer.Pass(11050);
  EXPECT_EQ(m_screen->ShownName(), L"Guest 2");
  EXPECT_EQ(m_screen->ShownVip(), 0);
  m_pacer.Pass(14050);  // 3000 ms after the switch: still shown
  EXPECT_EQ(m_screen->ShownVip(), 0);
  m_pacer.Pass(14100);
  EXPECT_EQ(m_screen->ShownVip(), -1);
  EXPECT_EQ(m_screen->PooledCount(), 2u);
  // Pooled records are reused: two more arrivals allocate nothing new.
  QueueListed(2);
  EXPECT_EQ(m_screen->PooledCount(), 0u);
}

TEST_F(VisitorScreenTest, FortyWaitingDrainStepwise) {
  m_screen->SetPicture(CString());
  QueueListed(41);
  DWORD now = 100000;
  m_pacer.Pass(now);  // the first is shown, 40 wait
  std::vector<DWORD> waited;  // ms between switches, by the number waiting before the switch
  DWORD last = now;
  size_t waiting = m_screen->QueuedCount();
  ASSERT_EQ(waiting, 40u);
  std::vector<std::pair<size_t, DWORD>> switches;
  while (m_screen->QueuedCount() > 0 && now < last + 5000) {
    now += CVisitorVieoDlg::kPassMs;
    m_pacer.Pass(now);
    if (m_screen->QueuedCount() < waiting) {
      switches.emplace_back(waiting, now - last);
      last = now;
      waiting = m_screen->QueuedCount();
    }
  }
  ASSERT_EQ(switches.size(), 40u);
  for (const auto& [before, gap] : switches) {
    const DWORD expected = before > 30 ? 50 : before > 15 ? 250 : before > 10 ? 350 : before > 5 ? 550 : 1050;
    EXPECT_EQ(gap, expected) << before << " waiting";
  }
}

TEST_F(VisitorScreenTest, QueueHoldsAtMostOneHundredAndMarksOnlyTheVisitorsItTakes) {
  m_screen->SetPicture(CString());
  QueueListed(100);
  m_owner.listed.insert(L"101");
  _CAPTURE_RECORD capture = Capture(L"101");
  EXPECT_EQ(m_screen->PushVisitor(&capture), VISITOR_QUEUE_FULL);
  EXPECT_EQ(m_screen->QueuedCount(), 100u);
  EXPECT_EQ(m_owner.arrived.size(), 100u) << "a visitor the full queue dropped is not marked as arrived";
  _CAPTURE_RECORD stranger = Capture(L"999");
  EXPECT_EQ(m_screen->PushVisitor(&stranger), VISITOR_NOT_LISTED) << "a full queue still tells strangers apart";
  m_pacer.Pass(5000);
  EXPECT_EQ(m_screen->PushVisitor(&capture), VISITOR_QUEUED);
  EXPECT_EQ(m_owner.arrived.back(), L"101");
}

TEST(VisitorScreenRules, NextDueAndFontSizes) {
  struct Case {
    bool shown;
    DWORD elapsed;
    size_t waiting;
    bool due;
  };
  const Case cases[] = {{false, 0, 0, false}, {false, 0, 1, true},    {true, 1000, 5, false}, {true, 1001, 1, true},
                        {true, 501, 6, true},  {true, 500, 10, false}, {true, 301, 11, true},  {true, 201, 16, true},
                        {true, 200, 30, false}, {true, 0, 31, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CVisitorVieoDlg::NextDue(c.shown, c.elapsed, c.waiting), c.due) << c.elapsed << " " << c.waiting;
  }
  EXPECT_EQ(CVisitorVieoDlg::FontSizeFromText(L"60"), 60);
  EXPECT_EQ(CVisitorVieoDlg::FontSizeFromText(L"599"), 599);
  for (const wchar_t* text : {L"0", L"600", L"abc", L"", L"12px"}) {
    EXPECT_EQ(CVisitorVieoDlg::FontSizeFromText(text), 50) << CStringA(text).GetString();
  }
}

}  // namespace
