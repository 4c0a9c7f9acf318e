// The recording time bar: the scale for two widths, segments joined across gaps of up to 8 seconds, the time
// under a pixel, the cursor position of a time, and picks that reach the parent only from a playing row.
#include "BaseClass/controls/VideoRecordTimeCtrl.h"

#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;
using controlstest::PixelOf;

// The segments all lie on one fixed day, so the tests vary only the time of day.
_rectime_t At(int hour, int minute, int second) { return _rectime_t{2024, 5, 3, hour, minute, second, 0}; }

class TimeBarTest : public ::testing::Test {
 protected:
  // The width is a parameter because the scale depends on it. A failed assertion in here ends only
  // this helper, not the calling test.
  void Make(int width) {
    ASSERT_TRUE(host.CreateHost(width, 200));
    ASSERT_TRUE(bar.Create(CRect(0, 0, width, 200), &host, 1300));
    ui::testing::PumpFor(10);
  }
  // Declared before the bar, so that the bar, its child window, is destroyed first.
  HostWnd host;
  CVideoRecordTimeCtrl bar;
};

TEST_F(TimeBarTest, ScaleAt1090PixelsDrawsThe2400Tick) {
  Make(1090);
  EXPECT_EQ(bar.GetPixelsPerTwoHours(), 83);
  const QImage picture = controlstest::Picture(host.m_hWnd);
  // The scale starts at x 80, so 24:00 falls at 80 + 12 * 83 = 1076. The ticks are sampled at y
  // 33, just above the first channel row at 36.
  EXPECT_EQ(PixelOf(picture, 1076, 33), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(picture, 80, 33), RGB(255, 255, 255)) << "the 00:00 tick";
}

TEST_F(TimeBarTest, ScaleAt1050PixelsLeavesThe2400TickOut) {
  Make(1050);
  EXPECT_EQ(bar.GetPixelsPerTwoHours(), 80);
  const QImage picture = controlstest::Picture(host.m_hWnd);
  // 24:00 would fall at 80 + 12 * 80 = 1040 and is left out, though 1040 is still inside the
  // window; 22:00 is at 80 + 11 * 80 = 960.
  EXPECT_NE(PixelOf(picture, 1040, 33), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(picture, 960, 33), RGB(255, 255, 255)) << "the 22:00 tick";
}

TEST_F(TimeBarTest, TimesOfPixelsAndPixelsOfTimes) {
  Make(1090);
  // Whole two-hour blocks are taken off first and only the remaining pixels count 86 seconds each.
  // x 164 is 84 pixels in: one block of 83 and 1 more, so 2:00:00 + 86 s = 2:01:26, where 84 * 86
  // s would give 2:00:24.
  struct Case {
    int x;
    BOOL found;
    int hour, minute, second;
  } cases[] = {
      {80, TRUE, 0, 0, 0},    {163, TRUE, 2, 0, 0},  {164, TRUE, 2, 1, 26},  // 86 whole seconds a pixel
      {162, TRUE, 1, 57, 32}, {1076, TRUE, 0, 0, 0},                         // 24:00 reads as 0
      {79, FALSE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(bar.TimeFromX(c.x, h, m, s), c.found);
    if (c.found) {
      EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{c.hour, c.minute, c.second}));
    }
  }
  bar.SetTimePos(0, 23, 59, 59);
  // Cursor positions count from the 00:00 tick, not from the window's edge; the last second of the
  // day lands on 12 * 83 = 996.
  EXPECT_EQ(bar.GetCursorPos(0), 996);
  bar.SetTimePos(4, 1, 0, 0);  // no such channel
  bar.SetTimePos(1, 2, 0, 0);
  EXPECT_EQ(bar.GetCursorPos(1), 84);
}

TEST_F(TimeBarTest, SegmentsJoinAcrossGapsOfUpTo8Seconds) {
  Make(1090);
  // Channel 0 has a gap of exactly 8 seconds and gets one bar; channel 1 has 9 seconds and keeps
  // two.
  bar.AddSegment(0, At(8, 0, 0), At(8, 10, 0));
  bar.AddSegment(0, At(8, 10, 8), At(8, 20, 0));
  bar.AddSegment(1, At(8, 0, 0), At(8, 10, 0));
  bar.AddSegment(1, At(8, 10, 9), At(8, 20, 0));
  bar.AddSegment(2, At(10, 0, 0), At(10, 0, 0));
  bar.AddSegment(7, At(10, 0, 0), At(11, 0, 0));  // no such channel
  EXPECT_EQ(bar.GetBars(0).size(), 1u);
  EXPECT_EQ(bar.GetBars(1).size(), 2u);
  ASSERT_EQ(bar.GetBars(2).size(), 1u);
  EXPECT_EQ(bar.GetBars(2)[0].second - bar.GetBars(2)[0].first, 1) << "an empty segment is one pixel wide";

  bar.RebuildBackground();  // as the 3-second timer would
  bar.RebuildBackground();
  bar.RebuildBackground();
  const QImage picture = controlstest::Picture(host.m_hWnd);
  // The joined 20 minutes are about 13 pixels wide, so 5 pixels in is inside the bar.
  const int x = bar.GetBars(0)[0].first + 5;
  EXPECT_EQ(PixelOf(picture, x, 36 + 3), CVideoRecordTimeCtrl::kSegmentColor) << "the bar's top colour";
}

TEST_F(TimeBarTest, MergeKeepsTheLastOfEqualStartsInTimeOrder) {
  Make(1090);
  bar.AddSegment(0, At(9, 0, 0), At(9, 5, 0));
  bar.AddSegment(0, At(8, 0, 0), At(8, 5, 0));
  bar.AddSegment(0, At(9, 0, 0), At(9, 30, 0));
  // Of the two segments that start at 9:00 the one added later stays, so the end is 9:30 and not
  // 9:05.
  bar.MergeSegments(0);
  const auto segments = bar.GetSegments(0);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].start.hour, 8);
  EXPECT_EQ(segments[1].end.minute, 30);
  bar.ClearSegments(0);
  EXPECT_TRUE(bar.GetSegments(0).empty());
}

TEST_F(TimeBarTest, PicksReachTheParentOnlyFromAPlayingRow) {
  Make(1090);
  const int y0 = 36 + 12;  // row 0
  ui::testing::Click(bar.m_hWnd, CPoint(164, y0));
  EXPECT_TRUE(host.Of(WM_TIMEBAR_PICK).empty()) << "row 0 is not playing";

  bar.SetActive(1, TRUE);
  // Rows are 25 pixels high from y 36, so this is the middle of row 1.
  const int y1 = 36 + 25 + 12;
  ui::testing::MouseDown(bar.m_hWnd, CPoint(164, y1));
  ui::testing::PumpFor(20);
  ui::testing::MouseMove(bar.m_hWnd, CPoint(300, y1));
  ui::testing::PumpFor(10);
  const QImage dragging = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(PixelOf(dragging, 300, y1), RGB(255, 0, 0)) << "the drag line follows the mouse";
  // The drag went as far as 300, but the pick takes the time at 164, where the button is released.
  ui::testing::MouseUp(bar.m_hWnd, CPoint(164, y1));
  ui::testing::PumpFor(10);

  const auto picks = host.Of(WM_TIMEBAR_PICK);
  ASSERT_EQ(picks.size(), 1u);
  // The message carries the control id and the row; the time itself is read from m_stPicked.
  EXPECT_EQ(picks[0].wParam, 1300u);
  EXPECT_EQ(picks[0].lParam, 1);
  EXPECT_EQ((std::vector<int>{bar.m_stPicked.wHour, bar.m_stPicked.wMinute, bar.m_stPicked.wSecond}),
            (std::vector<int>{2, 1, 26}));
  EXPECT_FALSE(bar.IsActive(1)) << "the page makes it active again once it has sought";
  EXPECT_EQ(bar.GetCursorPos(1), 84);
}

TEST_F(TimeBarTest, HoverLabelShowsTheTimeUnderTheMouse) {
  Make(1090);
  // No row is active here, so the label does not depend on playing.
  ui::testing::MouseMove(bar.m_hWnd, CPoint(164, 60));
  ui::testing::PumpFor(5);
  EXPECT_EQ(bar.m_strHover, CString(L"02:01:26"));
  ui::testing::MouseMove(bar.m_hWnd, CPoint(40, 60));
  ui::testing::PumpFor(5);
  EXPECT_TRUE(bar.m_strHover.IsEmpty()) << "over the names";
}

}  // namespace
