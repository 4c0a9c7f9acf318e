// The tab control: items with values, silent selection by the program, clicks asked with TCN_SELCHANGING (which
// may refuse) and told with TCN_SELCHANGE, and the page rectangle below the tabs.
#include "platform/ui/tabctrl.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

TEST_F(ControlsTest, TabsSelectByClickWithNotificationsAndByProgramSilently) {
  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &dialog, 4800));
  EXPECT_EQ(tabs.InsertItem(0, L"常规"), 0);
  EXPECT_EQ(tabs.InsertItem(1, L"网络"), 1);
  EXPECT_EQ(tabs.InsertItem(0, L"first"), 0);
  EXPECT_EQ(tabs.GetItemCount(), 3);
  EXPECT_EQ(tabs.GetCurSel(), 1) << "the first tab added stays selected when another goes before it";
  // The mask names only TCIF_PARAM, so storing 77 must leave the tab's text as it was; the read
  // below checks both together.
  TCITEM item{TCIF_PARAM, 0, 0, nullptr, 0, 0, 77};
  tabs.SetItem(2, &item);
  wchar_t text[16] = {};
  TCITEM read{TCIF_TEXT | TCIF_PARAM, 0, 0, text, 16, 0, 0};
  ASSERT_TRUE(tabs.GetItem(2, &read));
  EXPECT_STREQ(text, L"网络");
  EXPECT_EQ(read.lParam, 77);

  // SetCurSel returns the index that was selected before, 1 here, and the parent hears nothing of
  // the change.
  EXPECT_EQ(tabs.SetCurSel(0), 1);
  EXPECT_TRUE(dialog.NotifiesFrom(4800).empty());
  CRect second;
  tabs.GetItemRect(2, second);
  ui::testing::Click(tabs.m_hWnd, second.CenterPoint());
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_EQ(dialog.NotifiesFrom(4800), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  CRect page(0, 0, 300, 200);
  tabs.AdjustRect(FALSE, page);
  EXPECT_GT(page.top, second.bottom - 1) << "the page starts below the tabs";
  // TRUE goes the other way, from page to whole control, so the two calls together must give back
  // the rectangle they began with.
  tabs.AdjustRect(TRUE, page);
  EXPECT_EQ(page, CRect(0, 0, 300, 200));
  TCHITTESTINFO hit{second.CenterPoint(), 0};
  EXPECT_EQ(tabs.HitTest(&hit), 2);
  // Tab 2 has been the selected one since the click; deleting it leaves no selection rather than
  // passing it to a neighbour.
  EXPECT_TRUE(tabs.DeleteItem(2));
  EXPECT_EQ(tabs.GetCurSel(), -1);
}

}  // namespace
