// Every text of the program fits its control in each of its three languages: the main window with every page and
// every tab of the shipped "ui.xml", made on the seeded database, is painted at the window's restored size while
// the UI layer reports each text it draws with where its lines lie and the room they had. The pages are made in
// Chinese and switched to the language of the run, as the login does. A text of the language table that runs
// past its room (cut at a side, or its descenders cut below) is an offender, and so is a Chinese text left in
// the English or Russian program (in lists, trees, edits and combo boxes: a text of the Chinese table). The
// offenders are listed by page, control and text. On the way, every tab of every main page is checked for its icon.
#include <gtest/gtest.h>

#include <QDir>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/devices/DevDlg.h"
#include "client/shell/DefaultData.h"
#include "client/shell/LeftViewDlg.h"
#include "client/MainTabBaseDlg.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/TabDlg.h"
#include "platform/ui/testing.h"
#include "platform/ui/textwatch.h"
#include "tests/client/PageDbTest.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/ProgramEnv.h"

namespace {

using telvane::test::TextFitWalk;

using FitDlg = shelltest::RecordedMainDlg;

class TextFitTest : public telvane::test::PageDbTest, public ::testing::WithParamInterface<const wchar_t*> {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ConnectProgram();
    theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  }
  void TearDown() override {
    telvane::test::ClearUiSwitches();
    DisconnectProgram();
    PageDbTest::TearDown();
  }
};

// The offenders still waiting for their layout, one name a line, kept beside this test per language. A new
// offender fails the test, and so does a known one that fits now: the list only shrinks. With
// TELVANE_TEXT_FIT_WRITE set the run writes the list it found instead.
std::string KnownListPath(const wchar_t* language) {
  return std::string(TELVANE_TEXT_FIT_DIR "/text_fit_known_") + std::string(CStringA(language).GetString()) + ".txt";
}

void CompareWithKnown(const TextFitWalk& walk, const std::string& path) {
  const std::set<std::string> found = walk.OffenderNames();
  if (std::getenv("TELVANE_TEXT_FIT_WRITE") != nullptr) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& name : found) out << name << "\n";
    return;
  }
  std::set<std::string> known;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) known.insert(line);
  }
  std::ostringstream fresh, fitting;
  for (const std::string& name : found) {
    if (known.count(name) == 0) fresh << walk.Describe(name) << "\n";
  }
  for (const std::string& name : known) {
    if (found.count(name) == 0) fitting << name << "\n";
  }
  EXPECT_EQ(fresh.str(), "") << "texts that do not fit their control";
  EXPECT_EQ(fitting.str(), "") << "known offenders that fit now: take them off " << path;
}

// The main pages in the order of the navigation bar, by their page index.
const std::pair<int, const char*> kPages[] = {{0, "live view"}, {1, "playback"},   {7, "AI"},
                                              {4, "devices"},   {9, "device configuration"}, {2, "sign-in"},
                                              {8, "attendance"}, {6, "system"},  {3, "users"}};

TEST_P(TextFitTest, EveryTextOfTheMainWindowFitsItsControl) {
  TextFitWalk walk(GetParam(), TELVANE_TEST_SKIN_DIR "/lang.xml");
  walk.JudgeDataControls();
  // As the program starts: the pages are made in the language of the settings ("zh-cn" on a first start) and
  // switched to the one chosen at the login, so a text a page sets only once stays in the first language.
  // The root group is named in that first language before the login.
  FitDlg dlg(L"zh-cn");
  NameProjectRootGroup(theApp.m_mysql, dlg, theApp.m_projectInfo.id);
  ASSERT_TRUE(m_cache->reloadAll());
  ASSERT_TRUE(m_cache->getVirtualRootOrganId(theApp.m_nVirtualRootOrganId));
  ASSERT_TRUE(dlg.Create(IDD_RANVIKCLIENT_DIALOG, nullptr));
  dlg.KillTimer(kInitTimerId);
  ASSERT_EQ(dlg.CreatePages(), 0);
  ASSERT_EQ(dlg.InitPages(), 0);
  dlg.SetLanguage(GetParam());
  dlg.NameRootGroup();
  if (g_pDevDlg != nullptr) g_pDevDlg->RefreshDeviceTree();
  // The window's restored size, the smallest the program lays its pages out for.
  dlg.MoveWindow(0, 0, 1366, 768, TRUE);
  dlg.ShowWindow(SW_SHOW);
  dlg.m_pTabDlg->ShowWindow(SW_SHOW);
  if (auto* bar = dynamic_cast<CTabDlg*>(dlg.m_pTabDlg)) bar->LayoutButtons();
  // A run that rewrites the list also keeps each page as it was measured, as the gallery picture
  // "textfit_<page>_<language code>.png", to look at what changed.
  const bool pictures = std::getenv("TELVANE_TEXT_FIT_WRITE") != nullptr;
  const auto paint = [&](const std::string& name) {
    walk.Paint(dlg, name);
    if (!pictures) return;
    std::string file = "textfit_" + name;
    for (char& c : file) c = c == ' ' ? '_' : c;
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path =
        std::string(TELVANE_GALLERY_DIR) + "/" + file + "_" + CStringA(GetParam()).GetString() + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(dlg.GetSafeHwnd(), path)) << path;
  };
  paint("navigation bar");
  for (const auto& [index, name] : kPages) {
    ASSERT_EQ(dlg.SwitchPage(index), 0);
    CDialog* page = dlg.m_pCurrentPage;
    ASSERT_NE(page, nullptr) << name;
    auto* tabs = dynamic_cast<CMainTabBaseDlg*>(page);
    if (tabs == nullptr || tabs->m_tab.m_nTabCount == 0) {
      paint(name);
      continue;
    }
    // Every tab shows its icon: the strip holds the image list of all tab icons and each tab names one of them.
    EXPECT_EQ(tabs->m_tab.m_pImageList, &tabs->m_images) << name;
    EXPECT_EQ(tabs->m_images.GetImageCount(), static_cast<int>(kTabIconCount)) << name;
    for (int tab = 0; tab < tabs->m_tab.m_nTabCount; ++tab) {
      const int icon = tabs->m_tab.GetTab(tab)->nLeftImage;
      EXPECT_TRUE(icon >= 0 && icon < kTabIconCount) << name << " tab " << tab << " has no icon";
      tabs->SelectPage(tab, 1);
      paint(std::string(name) + " tab " + std::to_string(tab));
    }
  }
  dlg.UnInit();
  dlg.DestroyWindow();
  CompareWithKnown(walk, KnownListPath(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFitTest, ::testing::Values(L"zh-cn", L"en-us", L"ru-ru"),
                         [](const auto& info) { return std::string(CStringA(info.param).GetString()).substr(0, 2); });

}  // namespace
