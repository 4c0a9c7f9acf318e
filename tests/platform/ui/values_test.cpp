// Controls that hold a value: the slider (silent program moves, WM_HSCROLL codes for keys, paging and thumb
// drags), the progress bar (range, steps that wrap, the drawn share) and the date-time picker (time, format,
// range, DTN_DATETIMECHANGE only for the user's changes).
#include "platform/ui/datetime.h"
#include "platform/ui/progress.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/slider.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;
using Scroll = std::pair<UINT, int>;

TEST_F(ControlsTest, SliderMovesByProgramSilentlyAndByUserWithScrollCodes) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(10, 10, 210, 40), &dialog, 4600));
  slider.SetRange(0, 10);
  slider.SetPageSize(4);
  slider.SetPos(15);
  EXPECT_EQ(slider.GetPos(), 10) << "positions are kept in the range";
  slider.SetPos(5);
  EXPECT_TRUE(dialog.scrolls.empty());

  // One step takes 5 to 6. The parent gets the move and then TB_ENDTRACK, both with 0: only the
  // thumb codes carry a position.
  ui::testing::KeyPress(slider.m_hWnd, VK_RIGHT);
  EXPECT_EQ(slider.GetPos(), 6);
  EXPECT_EQ(dialog.scrolls, (std::vector<Scroll>{{TB_LINEDOWN, 0}, {TB_ENDTRACK, 0}}));

  CRect thumb, channel;
  slider.GetThumbRect(thumb);
  slider.GetChannelRect(channel);
  ASSERT_FALSE(thumb.IsRectEmpty());
  dialog.scrolls.clear();
  // The thumb stands at 6, well right of this point, so one page of 4 gives 2. TB_PAGEUP is the
  // code for paging towards the low end of the range.
  ui::testing::Click(slider.m_hWnd, CPoint(channel.left + 2, thumb.CenterPoint().y));
  EXPECT_EQ(slider.GetPos(), 2) << "a press left of the thumb pages down by the page size";
  EXPECT_EQ(dialog.scrolls, (std::vector<Scroll>{{TB_PAGEUP, 0}, {TB_ENDTRACK, 0}}));

  dialog.scrolls.clear();
  // The click moved the thumb, so its rectangle is fetched again; the channel has not changed.
  slider.GetThumbRect(thumb);
  ui::testing::MouseDown(slider.m_hWnd, thumb.CenterPoint());
  // Twenty pixels past the channel's end, to show that a drag stops at the maximum of 10.
  ui::testing::MouseMove(slider.m_hWnd, CPoint(channel.right + 20, thumb.CenterPoint().y));
  ui::testing::MouseUp(slider.m_hWnd, CPoint(channel.right + 20, thumb.CenterPoint().y));
  ui::PumpMessages(1000);
  EXPECT_EQ(slider.GetPos(), 10);
  // The number of track codes is left open, so only the first and the last two entries are
  // compared. Stopping here on a short list also keeps size() - 2 in range.
  ASSERT_GE(dialog.scrolls.size(), 3u);
  EXPECT_EQ(dialog.scrolls.front(), (Scroll{TB_THUMBTRACK, 10}));
  EXPECT_EQ(dialog.scrolls[dialog.scrolls.size() - 2], (Scroll{TB_THUMBPOSITION, 10}));
  EXPECT_EQ(dialog.scrolls.back(), (Scroll{TB_ENDTRACK, 0}));
}

TEST_F(ControlsTest, ProgressKeepsItsRangeStepsAroundAndDrawsTheDoneShare) {
  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &dialog, 4601));
  progress.SetRange32(0, 200);
  // SetPos and OffsetPos return the position before the change: 0, then 50, while the bar itself
  // goes to 50 + 30 = 80.
  EXPECT_EQ(progress.SetPos(50), 0);
  EXPECT_EQ(progress.OffsetPos(30), 50);
  EXPECT_EQ(progress.GetPos(), 80);
  progress.SetPos(500);
  EXPECT_EQ(progress.GetPos(), 200);
  progress.SetStep(30);
  // The bar is at 200 after the clamped SetPos(500). A step of 30 runs 30 past the end, and the
  // bar lands on 30 instead of stopping at 200.
  progress.StepIt();
  EXPECT_EQ(progress.GetPos(), 30) << "stepping past the end starts again";
  int low = -1, high = -1;
  progress.GetRange(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 200);

  // 100 of 200 fills half of the 200-pixel bar, so the colours meet near x = 100. Sampling at 95
  // and 105 leaves a few pixels for the border.
  progress.SetPos(100);
  progress.SetBarColor(RGB(0, 200, 0));
  progress.SetBkColor(RGB(255, 255, 255));
  const QImage picture = ui::testing::Grab(progress.m_hWnd);
  EXPECT_EQ(uitest::Rgb(picture, 95, 10), 0x00C800u);
  EXPECT_EQ(uitest::Rgb(picture, 105, 10), 0xFFFFFFu);
}

TEST_F(ControlsTest, DateTimePickerKeepsTimeFormatAndRange) {
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_UPDOWN, CRect(0, 0, 180, 24), &dialog, 4602));
  picker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  // A leap day, with month, day, hour, minute and second all different, so that fields swapped in
  // the text would show.
  ASSERT_TRUE(picker.SetTime(COleDateTime(2024, 2, 29, 13, 5, 9)));
  COleDateTime read;
  ASSERT_TRUE(picker.GetTime(read));
  EXPECT_EQ(read.GetYear(), 2024);
  EXPECT_EQ(read.GetDay(), 29);
  EXPECT_EQ(read.GetSecond(), 9);
  CString text;
  picker.GetWindowText(text);
  EXPECT_EQ(text, CString(L"2024-02-29 13:05:09"));

  const COleDateTime first(2020, 1, 1, 0, 0, 0), last(2025, 1, 1, 0, 0, 0);
  EXPECT_TRUE(picker.SetRange(&first, &last));
  COleDateTime low, high;
  // The flags tell which ends are set: both here, and only GDTR_MIN once the upper limit is passed
  // as null below.
  EXPECT_EQ(picker.GetRange(&low, &high), GDTR_MIN | GDTR_MAX);
  EXPECT_EQ(low.GetYear(), 2020);
  EXPECT_FALSE(picker.SetTime(COleDateTime(2030, 1, 1, 0, 0, 0))) << "a time outside the range is refused";
  EXPECT_TRUE(dialog.NotifiesFrom(4602).empty()) << "the program's changes are silent";

  picker.SetRange(&first, nullptr);
  EXPECT_EQ(picker.GetRange(&low, &high), GDTR_MIN);
  // With no upper limit left, a step up is within the range, and it is the first change made by
  // the user: exactly one notification.
  ui::testing::KeyPress(picker.m_hWnd, VK_UP);
  EXPECT_EQ(dialog.NotifiesFrom(4602), std::vector<UINT>{DTN_DATETIMECHANGE});
}

// DTS_SHOWNONE: the check box before the date clears and restores it; picking a date ticks it again.
TEST_F(ControlsTest, DateTimePickerWithNoneBoxClearsItsDate) {
  CDateTimeCtrl picker;
  ASSERT_TRUE(picker.Create(WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, CRect(0, 0, 180, 24), &dialog, 4604));
  picker.SetFormat(L"yyyy-MM-dd HH:mm:ss");
  SYSTEMTIME time{};
  EXPECT_EQ(picker.GetTime(&time), static_cast<DWORD>(GDT_VALID)) << "a new picker holds a date";
  // A null time means no date. The cast selects the overload that takes a pointer.
  ASSERT_TRUE(picker.SetTime(static_cast<SYSTEMTIME*>(nullptr)));
  EXPECT_EQ(picker.GetTime(&time), static_cast<DWORD>(GDT_NONE));
  EXPECT_TRUE(dialog.NotifiesFrom(4604).empty()) << "the program's changes are silent";

  // The box is at the left end of the picker, and 12 is the middle of its 24-pixel height.
  ui::testing::Click(picker.m_hWnd, CPoint(9, 12));  // ticks the box
  EXPECT_EQ(picker.GetTime(&time), static_cast<DWORD>(GDT_VALID));
  ui::testing::Click(picker.m_hWnd, CPoint(9, 12));  // clears it
  EXPECT_EQ(picker.GetTime(&time), static_cast<DWORD>(GDT_NONE));
  // One code for each click; clearing the date by program before them added none.
  EXPECT_EQ(dialog.NotifiesFrom(4604), (std::vector<UINT>{DTN_DATETIMECHANGE, DTN_DATETIMECHANGE}));

  // The second click left the box clear, so a valid time read back shows that SetTime ticked it.
  ASSERT_TRUE(picker.SetTime(COleDateTime(2024, 2, 29, 13, 5, 9)));
  COleDateTime read;
  ASSERT_TRUE(picker.GetTime(read)) << "setting a time ticks the box";
  EXPECT_EQ(read.GetDay(), 29);

  CDateTimeCtrl plain;
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 180, 54), &dialog, 4605));
  EXPECT_FALSE(plain.SetTime(static_cast<SYSTEMTIME*>(nullptr))) << "no empty state without the box";
  // The refused call leaves the date the picker already held.
  EXPECT_EQ(plain.GetTime(&time), static_cast<DWORD>(GDT_VALID));
}

TEST_F(ControlsTest, ScrollBarTellsTheParentAndLeavesMovingToIt) {
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 17, 200), &dialog, 4603));
  // Range 0 to 99 with a page of 10: the last position is 99 - 10 + 1 = 90, so the requested 95
  // becomes 90.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  bar.SetScrollInfo(&info);
  EXPECT_EQ(bar.GetScrollPos(), 90) << "the position stops a page before the end";
  EXPECT_EQ(bar.GetScrollLimit(), 90);
  bar.SetScrollPos(0);

  // The first click is on the top arrow. The second is far below the thumb, which stands at the
  // top, and so asks for a page down.
  ui::testing::Click(bar.m_hWnd, CPoint(8, 3));
  ui::testing::Click(bar.m_hWnd, CPoint(8, 150));
  EXPECT_EQ(dialog.scrolls, (std::vector<Scroll>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(bar.GetScrollPos(), 0) << "the parent moves the bar, not the bar itself";

  // Dragging the thumb to the far end tracks to the limit.
  dialog.scrolls.clear();
  // Just below the top arrow, on the thumb, which is still at position 0 because the bar did not
  // move itself after the clicks.
  ui::testing::MouseDown(bar.m_hWnd, CPoint(8, 25));
  // The bar is only 200 high, so the drag goes well past its end and the tracked position stops at
  // the limit, 90.
  ui::testing::MouseMove(bar.m_hWnd, CPoint(8, 400));
  ui::testing::MouseUp(bar.m_hWnd, CPoint(8, 400));
  ui::PumpMessages(1000);
  ASSERT_GE(dialog.scrolls.size(), 3u);
  EXPECT_EQ(dialog.scrolls.front(), (Scroll{SB_THUMBTRACK, 90}));
  EXPECT_EQ(dialog.scrolls[dialog.scrolls.size() - 2], (Scroll{SB_THUMBPOSITION, 90}));
}

}  // namespace
