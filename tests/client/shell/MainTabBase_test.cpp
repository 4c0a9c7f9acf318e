// The main tab page base with recording sub-pages: the strip and the page area in both strip positions, the
// first show creating the tabs once, a click on a tab switching pages (the old page told which page follows and
// hidden, the new one laid out and shown), the main window's hide notice reaching the current sub-page, and the
// tab icons: every one in the program's resources, drawn left of its tab's title, and left out where the strip has
// no room for them beside the titles.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "client/MainTabBaseDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"

namespace {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

std::vector<std::string> g_events;

class SubPage : public TBaseDialog {
 public:
  SubPage(CWnd* parent, std::string name) : TBaseDialog(IDD_MAINTAB_DLG, parent, L"", L"zh-cn"), m_name(std::move(name)) {}
  int InitLayout() override {
    g_events.push_back(m_name + " layout");
    return 0;
  }
  int OnTabNotify(WPARAM next, LPARAM, LPARAM) override {
    auto* page = dynamic_cast<SubPage*>(reinterpret_cast<CWnd*>(next));
    g_events.push_back(m_name + " hidden for " + (page != nullptr ? page->m_name : "none"));
    return 0;
  }
  std::string m_name;
};

class ThreeTabs : public CMainTabBaseDlg {
 public:
  ThreeTabs(int position, CWnd* parent) : CMainTabBaseDlg(parent, L"zh-cn", position) {}
  ~ThreeTabs() override {
    for (auto& page : pages) page->DestroyWindow();
  }
  int CreateSubPages() override {
    for (const char* name : {"first", "second", "third"}) {
      pages.push_back(std::make_unique<SubPage>(this, name));
      pages.back()->Create(IDD_MAINTAB_DLG, this);
      pages.back()->ShowWindow(SW_HIDE);
    }
    return 0;
  }
  int CreatePages() override {
    ++created;
    for (size_t i = 0; i < pages.size(); ++i) m_tab.AddTab(CString(pages[i]->m_name.c_str()), pages[i].get(), static_cast<int>(i));
    SelectPage(0, 1);
    return 0;
  }
  std::vector<std::unique_ptr<SubPage>> pages;
  int created = 0;
};

CRect ChildRect(CWnd& parent, CWnd& child) {
  CRect rect;
  child.GetWindowRect(&rect);
  parent.ScreenToClient(&rect);
  return rect;
}

POINT TabPoint(CVSTab& strip, int index) {
  CRect client;
  strip.GetClientRect(&client);
  for (int y = 1; y < client.Height(); y += 3) {
    for (int x = 1; x < client.Width(); x += 3) {
      if (strip.HitTest(CPoint(x, y)) == index) return POINT{x, y};
    }
  }
  return POINT{-1, -1};
}

TEST(MainTabBaseTest, StripPagesAndSwitching) {
  struct Case {
    int position;
    CRect strip;
    CRect area;
  } cases[] = {{CMainTabBaseDlg::kTabsOnTop, CRect(0, 0, 1000, 42), CRect(0, 43, 1000, 600)},
               {2, CRect(0, 0, 250, 600), CRect(251, 0, 1000, 600)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    g_events.clear();
    CDialog host(IDD_FULLSCREEN_DLG);
    ASSERT_TRUE(host.Create(IDD_FULLSCREEN_DLG, nullptr));
    host.MoveWindow(0, 0, 1100, 700, FALSE);
    host.ShowWindow(SW_SHOW);
    ThreeTabs page(c.position, &host);
    ASSERT_TRUE(page.Create(IDD_MAINTAB_DLG, &host));
    page.MoveWindow(0, 0, 1000, 600, FALSE);
    page.ShowWindow(SW_SHOW);
    page.InitLayout();
    page.InitLayout();
    EXPECT_EQ(page.created, 1) << "the tabs are made on the first show only";
    EXPECT_EQ(page.m_tab.m_nTabCount, 3);
    EXPECT_EQ(ChildRect(page, page.m_tab), c.strip);
    EXPECT_EQ(ChildRect(page, *page.pages[0]), c.area);
    EXPECT_TRUE(page.pages[0]->IsWindowVisible());
    EXPECT_FALSE(page.pages[1]->IsWindowVisible());

    g_events.clear();
    const POINT second = TabPoint(page.m_tab, 1);
    ASSERT_GE(second.x, 0);
    ui::testing::Click(page.m_tab.GetSafeHwnd(), second);
    ui::testing::PumpFor(30);
    EXPECT_EQ(page.m_pCurrentPage, page.pages[1].get());
    EXPECT_EQ(g_events, (std::vector<std::string>{"first hidden for second", "second layout"}));
    EXPECT_FALSE(page.pages[0]->IsWindowVisible());
    EXPECT_TRUE(page.pages[1]->IsWindowVisible());
    EXPECT_EQ(ChildRect(page, *page.pages[1]), c.area);

    g_events.clear();
    page.OnTabNotify(0, 0, 0);
    EXPECT_EQ(g_events, std::vector<std::string>{"second hidden for none"}) << "the main window's hide notice";
    page.SelectPage(7, 1);
    EXPECT_EQ(page.m_pCurrentPage, page.pages[1].get()) << "an unknown tab changes nothing";
    page.DestroyWindow();
    host.DestroyWindow();
  }
}

// One tab per tab icon, in TabIcon order, and one more without an icon.
class IconTabs : public CMainTabBaseDlg {
 public:
  explicit IconTabs(CWnd* parent) : CMainTabBaseDlg(parent, L"zh-cn", kTabsOnTop) {}
  int CreatePages() override {
    for (int icon = 0; icon < kTabIconCount; ++icon) AddIconTab("TAB_PAGE", L"页", nullptr, icon, static_cast<TabIcon>(icon));
    m_tab.AddTab(L"页", nullptr, kTabIconCount);
    return 1;
  }
};

// Pixels of the icon place at a tab's left (16 x 16, 4 pixels in, centred down the tab) in the icons' cyan: the
// tab and its title are black and greys.
int IconPixels(const QImage& strip, int left) {
  const int top = (strip.height() - 2 - 16) / 2;
  int cyan = 0;
  for (int y = top; y < top + 16; ++y) {
    for (int x = left + 4; x < left + 20; ++x) {
      const QColor colour = strip.pixelColor(x, y);
      if (colour.red() < 120 && colour.green() > 150 && colour.blue() > 150) ++cyan;
    }
  }
  return cyan;
}

TEST(MainTabBaseTest, TabIconsComeFromTheResourcesAndGiveWayToTitlesInANarrowStrip) {
  CDialog host(IDD_FULLSCREEN_DLG);
  ASSERT_TRUE(host.Create(IDD_FULLSCREEN_DLG, nullptr));
  host.MoveWindow(0, 0, 1400, 700, FALSE);
  host.ShowWindow(SW_SHOW);
  IconTabs page(&host);
  ASSERT_TRUE(page.Create(IDD_MAINTAB_DLG, &host));
  page.MoveWindow(0, 0, 1400, 600, FALSE);
  page.ShowWindow(SW_SHOW);
  page.InitLayout();
  EXPECT_EQ(page.BuildTabImages(), 0) << "every tab icon is in the resources";
  EXPECT_EQ(page.m_images.GetImageCount(), static_cast<int>(kTabIconCount));
  ASSERT_EQ(page.m_tab.m_pImageList, &page.m_images);
  ASSERT_EQ(page.m_tab.m_nTabCount, kTabIconCount + 1);

  // The cyan pixels of each tab's icon place, in the strip as it is drawn now.
  const auto iconPixels = [&page] {
    page.m_tab.RedrawWindow();
    ui::testing::PumpFor(20);
    const QImage strip = ui::testing::Grab(page.m_tab.GetSafeHwnd());
    std::vector<int> pixels;
    for (int i = 0; i <= kTabIconCount; ++i) {
      const POINT inside = TabPoint(page.m_tab, i);
      if (inside.x < 0) return std::vector<int>{};
      int left = inside.x;
      while (left > 0 && page.m_tab.HitTest(CPoint(left - 1, inside.y)) == i) --left;
      pixels.push_back(IconPixels(strip, left));
    }
    return pixels;
  };
  const std::vector<int> wide = iconPixels();
  ASSERT_EQ(wide.size(), static_cast<size_t>(kTabIconCount + 1));
  for (int i = 0; i < kTabIconCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page.m_tab.GetTab(i)->nLeftImage, i);
    EXPECT_GT(wide[static_cast<size_t>(i)], 10) << "the icon shows";
  }
  EXPECT_EQ(wide.back(), 0) << "a tab without an icon shows none";

  // A strip too narrow for the titles and the icons together shows the titles whole and no icon.
  int titles = 0;
  for (int i = 0; i <= kTabIconCount; ++i) titles += page.m_tab.GetTab(i)->nWidth;
  page.MoveWindow(0, 0, titles + 40, 600, TRUE);
  const std::vector<int> narrow = iconPixels();
  EXPECT_EQ(narrow, std::vector<int>(kTabIconCount + 1, 0));
  page.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
