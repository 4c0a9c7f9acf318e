// The configuration bridge and the remote configuration window against a simulated camera: the window without
// a login shows only its title; with one it holds the camera SDK's configuration window, showing the account of
// the camera's device information or the defaults (none given, an empty group, an oversized text); the observer
// hears each action before the camera (a system control as the action it becomes, ending an upgrade not at
// all); a second stream request of a playing channel gets the kept header first and the same play; replies of
// another login are not taken; and the window's reply handlers leave with it while the program's stay.
#include <gtest/gtest.h>

#include <QDir>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/devices/DeviceCfgUpgradeDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/TestSkin.h"

namespace {

using camsdk::test::SdkTest;
using camsdk::test::TimeScale;

// Every action the bridge passes on, as text.
class RecordingObserver : public CPtzActionInterface {
 public:
  LONG WriteAUXStringEx(const char* type, LONG command, LONG sub, const char*) override {
    // The last parameter has no name and stays out of the entry, so a match on "aux
    // DECODER_CONTROL_MESSAGE 5002 1" covers the type, the command and the sub value but not the
    // string sent with them.
    calls.push_back("aux " + std::string(type) + " " + std::to_string(command) + " " + std::to_string(sub));
    return 0;
  }
  LONG PTZControlEx(const char* text) override {
    calls.push_back("ptz " + std::string(text));
    return 0;
  }
  LONG SystemControl(LONG command, LONG value, const char*) override {
    calls.push_back("system " + std::to_string(command) + " " + std::to_string(value));
    return 0;
  }
  LONG GetDVRConfig(LONG command, LONG, void*, LONG, LONG*) override {
    calls.push_back("get " + std::to_string(command));
    return 0;
  }
  LONG SetDVRConfig(LONG command, LONG, const void*, LONG) override {
    calls.push_back("set " + std::to_string(command));
    return 0;
  }
  LONG UploadMediaFile(LONG first, const char* file, const char*, LONG second) override {
    calls.push_back("upload " + std::to_string(first) + " " + file + " " + std::to_string(second));
    return 0;
  }
  // Kept in call order. Tests compare the whole vector, so an extra or reordered call fails them;
  // clear it before the action under test.
  std::vector<std::string> calls;
};

class ConfigBridgeTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    telvane::test::UseTestSkin();
    m_camera = AddCamera();
    m_handle = LoginOk(m_camera);
    // Open() takes a handle of 0 as "no login", so a failed login here would silently turn the
    // logged-in tests into the other case. A fatal failure in SetUp keeps the test body from
    // running.
    ASSERT_NE(m_handle, 0);
  }

  // Gives a shown window whose bridge can be used at once. The login details go in before Create,
  // so they are there when the dialog sets itself up. The caller owns the object and destroys the
  // window before letting go of it. Create is checked with EXPECT because gtest's fatal assertions
  // need a function returning void.
  std::unique_ptr<CDeviceCfgUpgradeDlg> Open(LONGLONG handle, const wchar_t* language = L"zh-cn") {
    auto window = std::make_unique<CDeviceCfgUpgradeDlg>(nullptr, language, &m_observer);
    window->SetLoginInfo(handle, L"127.0.0.1", m_camera->port(), L"admin", L"907135");
    EXPECT_TRUE(window->Create(IDD_DEVICECFGUPGRADE_DLG, nullptr));
    window->ShowWindow(SW_SHOW);
    return window;
  }
  size_t Requests(int command) {
    size_t n = 0;
    const std::string suffix = ":" + std::to_string(command);
    for (const std::string& r : m_camera->ReceivedRequests()) {
      // Adds 1 for an entry that ends in ":<command>". The colon keeps 5002 from matching an entry
      // ending in ":15002", and the length test comes first because the subtraction would wrap on
      // a shorter entry.
      n += r.size() >= suffix.size() && r.compare(r.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return n;
  }

  camsim::Camera* m_camera = nullptr;
  LONGLONG m_handle = 0;
  // Windows keep its address. As a fixture member it outlives the windows that the test bodies
  // hold as locals.
  RecordingObserver m_observer;
};

TEST_F(ConfigBridgeTest, WithoutALoginTheWindowShowsOnlyItsTitle) {
  auto window = Open(0);
  EXPECT_EQ(window->Bridge().WindowId(), -1);
  CString title;
  window->GetWindowText(title);
  EXPECT_EQ(title, CString(L"远程配置"));
  // Both bridge calls in this test return 0, so the return value does not tell them apart; the
  // observer's list does. It stays empty here and gains one entry for SetDVRConfig below.
  EXPECT_EQ(window->Bridge().SystemControl(1017, 0, nullptr), 0);
  EXPECT_TRUE(m_observer.calls.empty()) << "a system control without a login is not even observed";
  EXPECT_EQ(window->Bridge().SetDVRConfig(2111, 0, "<A />", 0), 0);
  EXPECT_EQ(m_observer.calls, std::vector<std::string>{"set 2111"}) << "observed, then nothing sent";
  window->DestroyWindow();
}

TEST_F(ConfigBridgeTest, TheObserverHearsEachActionBeforeTheCamera) {
  auto window = Open(m_handle);
  CSDKConfigClss& bridge = window->Bridge();
  ASSERT_GE(bridge.WindowId(), 1);
  EXPECT_NE(bridge.Manager().GetConfigWnd(bridge.WindowId()), nullptr);
  const std::string file = ::testing::TempDir() + "bridge_config.xml";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // upload case reads the file.
  std::ofstream(file) << "<Config />";

  struct Case {
    LONG command;
    std::string data;
    std::vector<std::string> observed;
  } cases[] = {
      {5002, "go", {"aux DECODER_CONTROL_MESSAGE 5002 1"}},
      {1022, "<REQUEST_PARAM FileType=\"1\" FileStatus=\"0\" />", {}},  // ending an upgrade is not repeated
      {1022, "<REQUEST_PARAM FilePath=\"" + file + "\" FileType=\"0\" />", {"upload 0 " + file + " 0"}},
      {1017, "", {"system 1017 1"}},
  };
  // The value passed is 1 in each case. It turns up in "aux ... 5002 1" and "system 1017 1", while
  // the upload entry shows 0 in both places although 1 was passed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    m_observer.calls.clear();
    bridge.SystemControl(c.command, 1, c.data.c_str());
    EXPECT_EQ(m_observer.calls, c.observed);
  }
  // The observer is told inside the call, so its list could be compared straight away. The camera
  // gets the requests later, which is why these checks poll.
  EXPECT_TRUE(Eventually([&] { return Requests(5002) == 1; }));
  EXPECT_TRUE(Eventually([&] { return m_camera->FormatCount() == 1; }));
  EXPECT_TRUE(Eventually([&] {
    for (const camsim::UploadedFile& u : m_camera->Uploads()) {
      if (u.kind == camsdk::proto::kFileConfig && u.bytes == "<Config />") return true;
    }
    return false;
  })) << "the configuration file reached the camera";

  m_observer.calls.clear();
  EXPECT_EQ(bridge.UploadMediaFile(-1, "clip.mp4", "", -1), 0);
  EXPECT_EQ(m_observer.calls, std::vector<std::string>{"upload -1 clip.mp4 -1"});
  // Removed only after the wait above has seen the bytes at the camera; earlier, the upload could
  // find no file to read.
  std::remove(file.c_str());
  window->DestroyWindow();
}

// Stream callback that keeps type, length and key of a packet and drops its data. The user pointer
// must be a vector of three-number arrays that lives until the stream is stopped.
LONG Collect(LONG type, char*, LONG length, LONG key, LONGLONG, void* user) {
  static_cast<std::vector<std::array<LONG, 3>>*>(user)->push_back({type, length, key});
  return 0;
}

TEST_F(ConfigBridgeTest, ASecondStreamRequestGetsTheKeptHeaderAndTheSamePlay) {
  auto window = Open(m_handle);
  CSDKConfigClss& bridge = window->Bridge();
  std::vector<std::array<LONG, 3>> first;
  std::vector<std::array<LONG, 3>> second;
  EXPECT_EQ(CSDKConfigClss::StreamControlCallBack(12, &Collect, &first, &bridge), -2);
  const LONG play = CSDKConfigClss::StreamControlCallBack(0, &Collect, &first, &bridge);
  ASSERT_GT(play, 0);
  // The second request can be given a header only once one has arrived and been kept, so the first
  // receiver must have heard something before going on.
  ASSERT_TRUE(Eventually([&] { return !first.empty(); }));
  EXPECT_EQ(CSDKConfigClss::StreamControlCallBack(0, &Collect, &second, &bridge), play);
  // There is no wait before this check: the kept header has to be delivered by the time the second
  // request returns. It also guards the front() below.
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), (std::array<LONG, 3>{2, 1360, 1})) << "the header, before any frame";
  // A null callback is the stop request. The slot's play handle is 0 as soon as it returns, while
  // the camera notices the closed stream later and is polled for.
  EXPECT_EQ(CSDKConfigClss::StreamControlCallBack(0, nullptr, nullptr, &bridge), 0);
  EXPECT_EQ(bridge.ChannelAt(0).playHandle.load(), 0);
  EXPECT_TRUE(Eventually([&] { return m_camera->OpenStreams(0) == 0; })) << "the stop ends the play";
  window->DestroyWindow();
}

TEST_F(ConfigBridgeTest, RepliesOfOtherLoginsAreNotTakenAndTheProgramsHandlersStay) {
  {
    auto window = Open(m_handle);
    CSDKConfigClss& bridge = window->Bridge();
    // The length passed below is 5, the characters of "<A />" without the terminating zero.
    char text[] = "<A />";
    EXPECT_EQ(CSDKConfigClss::OnAuxReply(m_handle + 1, 2110, text, 5, &bridge), 0);
    EXPECT_EQ(CSDKConfigClss::OnStatusEvent(m_handle + 1, 3, text, 5, &bridge), 0);
    EXPECT_EQ(CSDKConfigClss::OnAuxReply(m_handle, 2110, text, 5, &bridge), 0) << "taken by the window";
    window->DestroyWindow();
  }
  // The window is gone with its handlers; the program's own still hear the camera.
  IP_NET_DVR_GetDVRConfig(m_handle, 2110, 0, nullptr, 0, nullptr);
  // rec_ was listening before the window existed. If closing the window had taken away more than
  // its own handlers, this reply would not be heard and the wait would run out.
  EXPECT_TRUE(rec_.WaitReply(m_handle, 2110));
}

// Callback for EnumChildWindows. It returns TRUE even after a match, so the walk goes on and the
// last matching text wins; with no match the caller's string stays empty.
BOOL CALLBACK FindUserLine(HWND hwnd, LPARAM found) {
  wchar_t text[256] = {};
  ::GetWindowText(hwnd, text, 255);
  if (std::wstring(text).rfind(L"User: ", 0) == 0) *reinterpret_cast<std::wstring*>(found) = text;
  return TRUE;
}

TEST_F(ConfigBridgeTest, TheWindowShowsTheDeviceInformationsAccountOrTheDefaults) {
  // User and group fall back separately: with user "op2" and an empty group the name is kept and
  // just the group becomes "Administrator".
  struct Case {
    std::string info;
    const wchar_t* shown;
  } cases[] = {
      {"<DeviceInfo SerialNumber=\"S1\" user=\"operator\" group=\"Users\" />", L"User: operator (Users)"},
      {"<DeviceInfo SerialNumber=\"S2\" />", L"User: admin (Administrator)"},
      {"<DeviceInfo user=\"op2\" group=\"\" />", L"User: op2 (Administrator)"},
      // Larger than the 100 KB the window reads: cut, it does not parse, and the defaults stand.
      {"<DeviceInfo note=\"" + std::string(200000, 'x') + "\" user=\"far\" group=\"away\" />",
       L"User: admin (Administrator)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.info.substr(0, 60));
    // A new camera for each case, with its information set before the login and the window that
    // show it. Open() still passes the fixture camera's port, so the account shown follows the
    // login handle and not that port.
    camsim::Camera* camera = AddCamera();
    camera->SetDeviceInfo(c.info);
    const LONGLONG handle = LoginOk(camera);
    ASSERT_NE(handle, 0);
    auto window = Open(handle, L"en-us");
    std::wstring line;
    ::EnumChildWindows(window->GetSafeHwnd(), &FindUserLine, reinterpret_cast<LPARAM>(&line));
    EXPECT_EQ(line, c.shown);
    window->DestroyWindow();
  }
}

TEST_F(ConfigBridgeTest, Gallery) {
  QDir().mkpath(TELVANE_GALLERY_DIR);
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    auto window = Open(m_handle, lang);
    ui::testing::PumpFor(800);  // the catalogue arrives and fills the pages
    // Repaints the window and its children at once, so the picture does not depend on paint
    // messages still waiting. The test checks that the file is saved, not how it looks.
    window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(100);
    const std::string path = std::string(TELVANE_GALLERY_DIR) + "/devices_remote_window_" +
                             (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn") + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(window->GetSafeHwnd(), path)) << path;
    window->DestroyWindow();
  }
}

}  // namespace
