// The PTZ panel against a simulated camera: presses and releases of its buttons as the camera sees them (start
// command with the chosen speeds, stop 26 on every release, wherever it happens; nothing while the current window
// shows no video or the user lacks the right), keys that never close it, and the preset row: call, set and delete
// reaching the camera and the list rebuilt from the camera's text report through the store. Saves the panel with
// presets in Chinese and English to gallery/.
#include "client/video/PTZDlg.h"

#include <QDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/ProjectRecords.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/testing.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

using camsdk::test::SdkTest;
using ui::testing::PumpUntil;

class PTZDlgTest : public SdkTest {
 protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  void SetUp() override {
    SdkTest::SetUp();
    ASSERT_TRUE(telvane::test::UseTestSkin());
    Grant(R"({"video":1,"video_ptzctrl":1})");
    camera_ = AddCamera();
    login_ = LoginOk(camera_);
    IP_NET_DVR_SetStatusEventCallBack(&RouteText, this);
    parent_.CreateEx(0, AfxRegisterWndClass(0), L"left", WS_POPUP | WS_VISIBLE, 0, 0, 275, 192, nullptr, nullptr);
  }

  void TearDown() override {
    IP_NET_DVR_SetStatusEventCallBack(nullptr, this);
    panel_.reset();
    parent_.DestroyWindow();
    SdkTest::TearDown();
  }

  static void Grant(const char* rights) {
    _ROLE_INFO role;
    role.rolejson = rights;
    theApp.m_mapRights.clear();  // a new login's rights replace the last one's
    theApp.SetLoginUser(role);
  }

  // What the main window's status handler does with a text report (event 21).
  static LONG RouteText(LONGLONG handle, LONG code, char* data, LONG length, void*) {
    if (code != IPC_EVENT_PTZ_TEXT) return 0;
    std::string text(data, size_t(length));
    const size_t first = text.find_first_not_of('\n');
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\n') - first + 1);
    if (!text.empty() && CPTZDlg::StoreText(handle, text) && CPTZDlg::ShowsLogin(handle)) CPTZDlg::PostChanged(handle);
    return 0;
  }

  CPTZDlg& Panel(const wchar_t* language = L"en-us") {
    panel_ = std::make_unique<CPTZDlg>(&parent_, language);
    panel_->SetLanguage(language);
    EXPECT_TRUE(panel_->Create(IDD_PTZ_DLG, &parent_));
    panel_->MoveWindow(0, 0, 275, 192);
    panel_->ShowWindow(SW_SHOW);
    panel_->SetTargetSource([this](CPTZDlg::Target* target) {
      if (!hasWindow_) return false;
      target->loginHandle = login_;
      target->playState = playState_;
      return true;
    });
    return *panel_;
  }
  HWND Item(int id) { return panel_->GetDlgItem(id)->GetSafeHwnd(); }
  // The camera's PTZ requests since the last call.
  std::vector<std::string> Seen(size_t expected) {
    PumpUntil([&] { return camera_->PtzLog().size() >= seen_ + expected; }, expected == 0 ? 300 : 3000);
    const std::vector<std::string> log = camera_->PtzLog();
    std::vector<std::string> fresh(log.begin() + long(std::min(seen_, log.size())), log.end());
    seen_ = log.size();
    return fresh;
  }
  void Press(int id) { ui::testing::MouseDown(Item(id), POINT{16, 16}); }
  void Release(int id, POINT where = POINT{16, 16}) { ui::testing::MouseUp(Item(id), where); }
  std::vector<std::wstring> PresetList() {
    std::vector<std::wstring> items;
    CComboBox* box = static_cast<CComboBox*>(panel_->GetDlgItem(IDC_COMBO_PRESET));
    for (int i = 0; i < box->GetCount(); ++i) {
      CString text;
      box->GetLBText(i, text);
      items.emplace_back(text.GetString());
    }
    return items;
  }

  camsim::Camera* camera_ = nullptr;
  LONGLONG login_ = 0;
  CWnd parent_;
  std::unique_ptr<CPTZDlg> panel_;
  bool hasWindow_ = true;
  int playState_ = 3;
  size_t seen_ = 0;
};

TEST_F(PTZDlgTest, PressStartsWithTheChosenSpeedsAndEveryReleaseStops) {
  Panel();
  Press(IDC_BTN_UP);
  Release(IDC_BTN_UP);
  EXPECT_EQ(Seen(2), (std::vector<std::string>{"move 17 6 6", "move 26 0 0"}));

  ASSERT_TRUE(ui::testing::PickItem(Item(IDC_COMBO_PTZSPEED1), L"10"));
  ASSERT_TRUE(ui::testing::PickItem(Item(IDC_COMBO_PTZSPEED2), L"1"));
  Press(IDC_BTN_RIGHTDOWN);
  Release(IDC_BTN_RIGHTDOWN, POINT{400, -150});  // released far outside the button
  EXPECT_EQ(Seen(2), (std::vector<std::string>{"move 24 10 1", "move 26 0 0"}));

  Press(IDC_BTN_LIGHT_ADD);
  Release(IDC_BTN_LIGHT_ADD);
  Press(IDC_BTN_RANGE_SUB);
  Release(IDC_BTN_RANGE_SUB);
  EXPECT_EQ(Seen(4), (std::vector<std::string>{"move 11 10 1", "move 26 0 0", "move 16 10 1", "move 26 0 0"}));

  ui::testing::DoubleClick(Item(IDC_BTN_UP), POINT{16, 16});
  EXPECT_EQ(Seen(3), (std::vector<std::string>{"move 17 10 1", "move 26 0 0", "move 26 0 0"}))
      << "a double click starts once and stops twice";
}

TEST_F(PTZDlgTest, NothingIsSentWithoutVideoOrWithoutTheRight) {
  CPTZDlg& panel = Panel();
  playState_ = 1;
  Press(IDC_BTN_UP);
  Release(IDC_BTN_UP);
  hasWindow_ = false;
  Press(IDC_BTN_DOWN);
  Release(IDC_BTN_DOWN);
  EXPECT_TRUE(Seen(0).empty());

  hasWindow_ = true;
  playState_ = 3;
  Grant(R"({"video":1})");
  panel.ShowWindow(SW_HIDE);
  panel.ShowWindow(SW_SHOW);  // each showing re-reads the right
  EXPECT_FALSE(panel.IsWindowEnabled());
  EXPECT_EQ(panel.SendPresetCommand(CPTZDlg::kPresetGo, L"3"), -2) << "the right is checked where the command runs";
  Grant(R"({"video":1,"video_ptzctrl":1})");
  panel.UpdateRights();
  EXPECT_TRUE(panel.IsWindowEnabled());

  for (int key : {VK_ESCAPE, VK_RETURN}) {
    ui::testing::KeyPress(Item(IDC_COMBO_PTZSPEED1), key);
    EXPECT_TRUE(panel.IsWindowVisible()) << "keys never close the panel";
  }
}

TEST_F(PTZDlgTest, PresetsAreSetCalledAndDeletedOnTheCameraAndListedFromItsReport) {
  CPTZDlg& panel = Panel();
  EXPECT_EQ(panel.RefreshPresets(), 0);
  EXPECT_EQ(Seen(1), (std::vector<std::string>{"text <xml><cmd>GetPresetList</cmd></xml>"}));
  // The camera's answer rebuilds the list (and the box's text) when it comes; it comes before anything is typed.
  ASSERT_TRUE(PumpUntil([&] { return !panel.Presets().Text(login_).empty(); }));
  ui::testing::PumpFor(50);

  CWnd* box = panel.GetDlgItem(IDC_COMBO_PRESET);
  box->SetWindowText(L"12 lobby");
  ui::testing::Click(Item(IDC_BNT_SETPTZ));
  EXPECT_EQ(Seen(2), (std::vector<std::string>{"preset 8 12", "text <xml><cmd>GetPresetList</cmd></xml>"}));
  ASSERT_TRUE(PumpUntil([&] { return PresetList() == std::vector<std::wstring>{L"12"}; }));

  box->SetWindowText(L"12 lobby");
  ui::testing::Click(Item(IDC_BNT_CALLPTZ));
  EXPECT_EQ(Seen(1), (std::vector<std::string>{"preset 39 12"}));
  box->SetWindowText(L"");
  ui::testing::Click(Item(IDC_BNT_CALLPTZ));
  EXPECT_TRUE(Seen(0).empty()) << "an empty box sends nothing";

  playState_ = 1;
  box->SetWindowText(L"12");
  ui::testing::Click(Item(IDC_BNT_DELPTZ));
  EXPECT_EQ(Seen(1), (std::vector<std::string>{"text <xml><cmd>GetPresetList</cmd></xml>"}))
      << "not playing: no preset command, but the list is asked again";
  playState_ = 3;
  ui::testing::Click(Item(IDC_BNT_DELPTZ));
  EXPECT_EQ(Seen(2), (std::vector<std::string>{"preset 9 12", "text <xml><cmd>GetPresetList</cmd></xml>"}));
  ASSERT_TRUE(PumpUntil([&] { return PresetList().empty(); }));

  // A report of a camera that is not current is stored without a message; a pane without a login empties the list.
  panel.Presets().Store(login_, "PresetList^5^6");
  RouteText(login_ + 1000, IPC_EVENT_PTZ_TEXT, const_cast<char*>("PresetList^9"), 12, nullptr);
  EXPECT_EQ(panel.Presets().Text(login_ + 1000), "PresetList^9");
  panel.FillPresetList(login_);
  EXPECT_EQ(PresetList(), (std::vector<std::wstring>{L"5", L"6"}));
  const LONGLONG saved = login_;
  login_ = 0;
  EXPECT_EQ(panel.RefreshPresets(), -2);
  EXPECT_TRUE(PresetList().empty());
  login_ = saved;
}

// The camera logs in again (a new handle) while its window stays current: its next report shows in the list
// without a click, and a late report of the old session changes nothing.
TEST_F(PTZDlgTest, AReportAfterTheCameraLoggedInAgainShowsInTheList) {
  CPTZDlg& panel = Panel();
  ASSERT_EQ(panel.RefreshPresets(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !panel.Presets().Text(login_).empty(); }));  // the camera's own answer
  ui::testing::PumpFor(50);
  const LONGLONG before = login_;
  login_ = LoginOk(camera_);
  ASSERT_NE(login_, before);
  RouteText(login_, IPC_EVENT_PTZ_TEXT, const_cast<char*>("PresetList^4^5"), 14, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return PresetList() == std::vector<std::wstring>{L"4", L"5"}; }));
  EXPECT_EQ(panel.CurrentLoginHandle(), login_);
  RouteText(before, IPC_EVENT_PTZ_TEXT, const_cast<char*>("PresetList^7"), 12, nullptr);
  ui::testing::PumpFor(50);
  EXPECT_EQ(PresetList(), (std::vector<std::wstring>{L"4", L"5"}));
}

TEST_F(PTZDlgTest, GalleryWithPresets) {
  QDir().mkpath(TELVANE_GALLERY_DIR);
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CPTZDlg& panel = Panel(language);
    panel.Presets().Store(login_, "PresetList^1^2^3 gate");
    panel.FillPresetList(login_);
    ui::testing::PumpFor(100);
    EXPECT_EQ(PresetList().size(), 3u);
    const std::string name = std::string(TELVANE_GALLERY_DIR) + "/video_ptz_panel_" + CStringA(language).GetString() +
                             ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(panel.GetSafeHwnd(), name));
    telvane::test::ExpectTextsFit(panel, language, "PTZ panel");
    CString label;
    panel.GetDlgItemText(IDC_PTZPRESET_TIP, label);
    EXPECT_EQ(label, panel.GetText("IDC_PTZPRESET_TIP", L"预置点"));
    if (std::wstring(language) == L"en-us") {
      EXPECT_EQ(label, CString(L"Preset"));
    }
  }
}

}  // namespace
