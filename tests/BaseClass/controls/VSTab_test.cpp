// The tab strip: its hit areas for horizontal and vertical strips, the font size read from the language, the
// click notices the parent receives (and frees), the first tab shown selected before any click, and the room a
// tab takes for its title, also after it is given a new one.
#include "BaseClass/controls/VSTab.h"

#include <vector>

#include "platform/ui/textwatch.h"
#include "tests/BaseClass/controls/ControlsHost.h"

namespace {

using controlstest::HostWnd;

TEST(VSTabFont, SizeTextIsClamped) {
  struct Case {
    const wchar_t* text;
    int height;
  } cases[] = {{L"40", 32}, {L"5", 8}, {L"", 17}, {L"abc", 8}, {L"17", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.text)).GetString());
    EXPECT_EQ(CVSTab::FontHeightFromText(c.text), c.height);
  }
}

struct Notice {
  UINT code;
  int index;
  int itemId;  // -1 for no item
};

class VSTabTest : public ::testing::Test {
 protected:
  void Make(int orientation, int width, int height, int showClose) {
    ASSERT_TRUE(host.CreateHost(width, height));
    host.onNotify = [this](NMHDR* header) {
      auto* notice = reinterpret_cast<_VSTAB_NOTIFY*>(header);
      EXPECT_EQ(header->idFrom, 1147u);
      EXPECT_EQ(header->hwndFrom, tab.m_hWnd);
      notices.push_back({header->code, notice->nIndex, notice->pItem ? notice->pItem->nId : -1});
      delete notice;
    };
    tab.m_nOrientation = orientation;
    tab.m_bShowClose = showClose;
    ASSERT_TRUE(tab.Create(&host, CRect(0, 0, 0, 0)));
    tab.MoveWindow(0, 0, width, height);
    tab.AddTab(L"一", nullptr, 10);
    tab.AddTab(L"二", nullptr, 20);
    EXPECT_EQ(tab.AddTab(L"三", nullptr, 30), 3);
    ui::testing::PumpFor(10);
  }

  void Press(POINT at, bool right) {
    ui::testing::MouseDown(tab.m_hWnd, at, right);
    ui::testing::MouseUp(tab.m_hWnd, at, right);
    ui::testing::PumpFor(10);
  }

  HostWnd host;
  CVSTab tab;
  std::vector<Notice> notices;
};

TEST_F(VSTabTest, HorizontalHitAreas) {
  Make(1, 1000, 42, 1);
  struct Case {
    int x;
    int hit;
  } cases[] = {{0, 0},
               {139, 0},
               {140, 1},
               {300, 2},
               {419, 2},
               {430, kVSTabAfterTabs},
               {440, kVSTabNowhere},
               {500, kVSTabNowhere},
               {966, kVSTabButton},
               {981, kVSTabButton},
               {982, kVSTabClose},
               {997, kVSTabClose},
               {998, kVSTabNowhere}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(tab.HitTest(CPoint(c.x, 20)), c.hit);
  }
  tab.m_bShowClose = 0;
  EXPECT_EQ(tab.HitTest(CPoint(990, 20)), kVSTabNowhere) << "no close box shown";
}

TEST_F(VSTabTest, VerticalTabsStack) {
  Make(0, 250, 400, 0);
  EXPECT_EQ(tab.HitTest(CPoint(100, 0)), 0);
  EXPECT_EQ(tab.HitTest(CPoint(100, 79)), 1);
  EXPECT_EQ(tab.HitTest(CPoint(5, 119)), 2);
  EXPECT_EQ(tab.HitTest(CPoint(100, 120)), kVSTabNowhere);
}

TEST_F(VSTabTest, ClicksSelectAndNotifyTheParent) {
  Make(1, 1000, 42, 0);
  const QImage before = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(controlstest::PixelOf(before, 70, 5), RGB(40, 40, 40)) << "the first tab starts selected";
  EXPECT_EQ(controlstest::PixelOf(before, 210, 5), RGB(0, 0, 0));

  Press(CPoint(300, 20), false);
  EXPECT_EQ(tab.m_nSelected, 2);
  Press(CPoint(430, 20), false);  // after the tabs: told, nothing selected
  Press(CPoint(500, 20), false);  // nowhere: nothing
  Press(CPoint(430, 20), true);   // a right click after the tabs: nothing
  Press(CPoint(150, 20), true);   // a right click on a tab: told, the selection stays
  EXPECT_EQ(tab.m_nSelected, 2);

  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].code, static_cast<UINT>(VSTN_LCLICK));
  EXPECT_EQ(notices[0].index, 2);
  EXPECT_EQ(notices[0].itemId, 2);
  EXPECT_EQ(notices[1].code, static_cast<UINT>(VSTN_LCLICK));
  EXPECT_EQ(notices[1].index, kVSTabAfterTabs);
  EXPECT_EQ(notices[1].itemId, -1);
  EXPECT_EQ(notices[2].code, static_cast<UINT>(VSTN_RCLICK));
  EXPECT_EQ(notices[2].itemId, 1);

  const QImage after = controlstest::Picture(host.m_hWnd);
  EXPECT_EQ(controlstest::PixelOf(after, 350, 5), RGB(40, 40, 40));
  EXPECT_EQ(controlstest::PixelOf(after, 70, 5), RGB(0, 0, 0));
}

// A title wider than the tab width (a long translation) widens its own tab and moves the tabs after it; the
// short ones keep the strip's width while there is room, and narrow (never below their titles) when there is not.
// Every title is drawn whole inside its tab and the strip.
TEST_F(VSTabTest, AWideTitleWidensItsTabOnly) {
  Make(1, 1000, 42, 0);
  tab.AddTab(L"Обновление устройств", nullptr, 40);
  tab.AddTab(L"四", nullptr, 50);
  struct Case {
    int x;
    int hit;
  } cases[] = {{419, 2}, {420, 3}, {575, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(tab.HitTest(CPoint(c.x, 20)), c.hit);
  }
  int fifthLeft = 420;
  while (fifthLeft < 1000 && tab.HitTest(CPoint(fifthLeft, 20)) == 3) ++fifthLeft;
  EXPECT_EQ(tab.HitTest(CPoint(fifthLeft, 20)), 4);
  EXPECT_EQ(tab.HitTest(CPoint(fifthLeft + 139, 20)), 4) << "a short title keeps the strip's width";
  EXPECT_EQ(tab.HitTest(CPoint(fifthLeft + 140, 20)), kVSTabAfterTabs);

  for (int width : {1000, 600}) {
    SCOPED_TRACE(width);
    tab.MoveWindow(0, 0, width, 42);
    std::vector<ui::DrawnText> drawn;
    ui::WatchDrawnTexts([&drawn](const ui::DrawnText& text) { drawn.push_back(text); });
    tab.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ui::testing::PumpFor(10);
    ui::WatchDrawnTexts(nullptr);
    std::vector<std::wstring> titles;
    for (const ui::DrawnText& text : drawn) {
      if (text.text == L"X") continue;
      titles.push_back(text.text);
      EXPECT_GE(text.need.left, text.room.left);
      EXPECT_LE(text.need.right, text.room.right);
      EXPECT_LE(text.room.right, width);
    }
    EXPECT_EQ(titles.size(), 5u);
  }
  EXPECT_EQ(tab.HitTest(CPoint(595, 20)), 4) << "the narrowed tabs fill the strip";
}

// A tab given a new title (a change of language) takes the room the new title needs, moving the tabs after it,
// and draws it whole; a short title gives the room back. An unknown tab is refused.
TEST_F(VSTabTest, ARetitledTabTakesTheRoomOfItsNewTitle) {
  Make(1, 1000, 42, 0);
  ASSERT_EQ(tab.SetTabTitle(0, L"Обновление устройств"), 0);
  int secondLeft = 0;
  while (secondLeft < 1000 && tab.HitTest(CPoint(secondLeft, 20)) == 0) ++secondLeft;
  EXPECT_GT(secondLeft, 140) << "the first tab widened";
  EXPECT_EQ(tab.HitTest(CPoint(secondLeft, 20)), 1);
  std::vector<std::wstring> titles;
  ui::WatchDrawnTexts([&titles](const ui::DrawnText& text) {
    if (text.need.left >= text.room.left && text.need.right <= text.room.right) titles.push_back(text.text);
  });
  tab.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ui::testing::PumpFor(10);
  ui::WatchDrawnTexts(nullptr);
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Обновление устройств", L"二", L"三"})) << "drawn whole";

  ASSERT_EQ(tab.SetTabTitle(0, L"一"), 0);
  EXPECT_EQ(tab.HitTest(CPoint(139, 20)), 0);
  EXPECT_EQ(tab.HitTest(CPoint(140, 20)), 1) << "the short title gives the room back";
  EXPECT_EQ(tab.SetTabTitle(3, L"x"), -1);
}

}  // namespace
