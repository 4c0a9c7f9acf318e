// The fixture of the sign-in page tests: the private test server seeded with three cameras and three staff,
// the shared connection and the data cache on it, a host window, and the helpers the tests click with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/signin/SigninAddMeetingDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/ui/treectrl.h"
#include "resources/resource.h"
#include "tests/client/PageDbTest.h"
#include "tests/support/ProgramEnv.h"

namespace signin_test {

using ui::testing::PumpUntil;

// Gives each sign-in test known rows, a program connection and a parent window for its pages.
// SetUp fills the tables through Db() before ConnectProgram(), then creates m_host; TearDown
// destroys the window before it disconnects. The static helpers read and tick tree items, leaving
// the button clicks to the tests.
class SignInPageFixture : public telvane::test::PageDbTest {
 protected:
  void SetUp() override {
    PageDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The tests count and read whole tables, so a leftover meeting would break a check such as
    // COUNT(*) being "0".
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_device; DELETE FROM signin_room; DELETE FROM signin_meeting;"
                             "DELETE FROM signin_meetinguser; DELETE FROM signin_visitors; DELETE FROM attend_user;"));
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{1, "Gate"}, {2, "Lobby"}, {3, "Hall"}}));
    ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName) VALUES(11,'Ann'),(12,'Bo'),(13,'Cy');"));
    ConnectProgram();
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1200, 700);
  }
  void TearDown() override {
    // The picker outlives a test, and one test's lambda captures a local counter by reference;
    // left set, it would dangle.
    CSigninAddMeetingDlg::Picker() = nullptr;
    // Null when an assertion ended SetUp early, since GoogleTest still runs TearDown then.
    if (m_host != nullptr) m_host->DestroyWindow();
    m_host.reset();
    DisconnectProgram();
  }

  // Walks root items only, in tree order; children are not visited.
  static std::vector<std::wstring> TreeTexts(CTreeCtrl& tree) {
    std::vector<std::wstring> texts;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      texts.emplace_back(tree.GetItemText(item).GetString());
    }
    return texts;
  }
  // Ticks every root item whose text matches exactly; without a match nothing changes and no
  // failure is reported.
  static void Tick(CTreeCtrl& tree, const wchar_t* text) {
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item)) {
      if (tree.GetItemText(item) == text) tree.SetCheck(item, TRUE);
    }
  }
  static void Save(CWnd& window, const std::string& name, const wchar_t* lang) {
    SaveGallery(window, "signin_" + name, lang);
  }

  std::unique_ptr<CDialog> m_host;
};

}  // namespace signin_test
