// The configuration window against a simulated camera, driven as a user drives it: pages built from the camera's
// catalogue in the asked language, a changed field saved into the camera's store, wrong values refused before
// anything is sent, a malformed catalogue giving an error page, PTZ moves and presets, the upgrade's progress and
// the preview's decoded video. Every request goes through a recording interface, which must account for every
// request the camera received. Saves PNGs of the window in Chinese and English to gallery/.
#include "platform/camsdk/ConfigManage.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <tinyxml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/camsdk/NetSdk.h"
#include "platform/camsdk/Protocol.h"
#include "platform/ui/app.h"
#include "platform/ui/combobox.h"
#include "platform/ui/progress.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tools/camsim/Media.h"

namespace camsdk::test {
namespace {

using ui::testing::PumpUntil;

// Passes every request to the camera SDK with the login in front, and keeps a line per request.
class RecordingActions : public CPtzActionInterface {
 public:
  // Like the other overrides, it notes the call before forwarding it, so a request the SDK refuses
  // leaves its line too.
  LONG WriteAUXStringEx(const char* type, LONG command, LONG sub, const char* text) override {
    calls.push_back("WriteAUXStringEx " + std::to_string(command));
    return IP_NET_DVR_WriteAUXStringEx(login, type, command, sub, text);
  }
  LONG PTZControlEx(const char* text) override {
    calls.push_back(std::string("PTZControlEx ") + text);
    return IP_NET_DVR_PTZControlEx(login, text);
  }
  // The window sends file transfers as control commands with the path in the XML, while the SDK
  // has calls of its own for them. The element's FileType picks the call: 1022 with type 1 is an
  // upgrade, 1022 with type 0 sends a configuration file, 1023 with type 2 fetches one. Everything
  // else, such as a format or a reboot, passes through unchanged.
  LONG SystemControl(LONG command, LONG value, const char* data) override {
    calls.push_back("SystemControl " + std::to_string(command) + " " + data);
    TiXmlDocument doc;
    doc.Parse(data);
    const TiXmlElement* e = doc.RootElement();
    // Text without a root element or without a FileType gives an empty type, which matches none of
    // the transfers and ends in the plain control call.
    const std::string type = e && e->Attribute("FileType") ? e->Attribute("FileType") : "";
    if (command == 1022 && e && type == "1") return IP_NET_DVR_Upgrade(login, e->Attribute("FilePath"));
    if (command == 1022 && e && type == "0") return IP_NET_DVR_SetConfigFile(login, e->Attribute("FilePath"));
    if (command == 1023 && e && type == "2") return IP_NET_DVR_GetConfigFile(login, e->Attribute("SavePath"));
    return IP_NET_DVR_SystemControl(login, command, value, data);
  }
  LONG GetDVRConfig(LONG command, LONG channel, void* buffer, LONG size, LONG* returned) override {
    calls.push_back("GetDVRConfig " + std::to_string(command));
    return IP_NET_DVR_GetDVRConfig(login, command, channel, buffer, size, returned);
  }
  LONG SetDVRConfig(LONG command, LONG channel, const void* data, LONG size) override {
    // The length is given explicitly, so the recorded text does not depend on a NUL after the
    // data.
    calls.push_back("SetDVRConfig " + std::to_string(command) + " " +
                    std::string(static_cast<const char*>(data), size_t(size)));
    return IP_NET_DVR_SetDVRConfig(login, command, channel, data, size);
  }
  LONG UploadMediaFile(LONG first, const char* file, const char* data, LONG second) override {
    calls.push_back("UploadMediaFile");
    // The file name and the first number change places between the interface and the SDK call.
    return IP_NET_DVR_UploadMediaFile(login, file, first, data, second);
  }

  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 matches only at the start of the line, and the comparison adds 0 or 1.
    // A shorter prefix counts more: SystemControl takes in every control command, SystemControl
    // 1022 just the transfers to the camera.
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  LONGLONG login = 0;
  std::vector<std::string> calls;  // UI thread only
};

class ConfigWindowTest : public SdkTest {
 protected:
  // The window toolkit needs its application object before any window exists, and one serves all
  // tests of the suite.
  static void SetUpTestSuite() { ui::EnsureApplication(); }

  // The login comes before the routing callbacks, so the events of the login itself are not sent
  // to a window. The parent window comes last and is the host into which Open places the dialog.
  void SetUp() override {
    SdkTest::SetUp();
    camsim::CameraConfig config;
    // Red 224, green 32, blue 32: the colour the preview test looks for in the decoded picture.
    config.colour = 0xE02020;
    camera_ = AddCamera(config);
    actions_.login = LoginOk(camera_);
    // The fixture is the user value, which is also the key that TearDown detaches by.
    IP_NET_DVR_SetAUXResponseCallBack(&RouteReply, this);
    IP_NET_DVR_SetStatusEventCallBack(&RouteEvent, this);
    parent_.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 620, nullptr, nullptr);
  }

  // Takes things down in the reverse order of their use: the dialog while its parent and the login
  // still exist, then the two callbacks that point to this object, then the parent. The base class
  // goes last, as the dialog may still stop a stream on its way out.
  void TearDown() override {
    // Tests that delete their dialog themselves set the id back to -1, which keeps it from being
    // deleted twice.
    if (id_ > 0) manager_.DeleteConfigDlg(id_);
    id_ = -1;
    IP_NET_DVR_SetAUXResponseCallBack(nullptr, this);
    IP_NET_DVR_SetStatusEventCallBack(nullptr, this);
    parent_.DestroyWindow();
    SdkTest::TearDown();
  }

  static LONG RouteReply(LONGLONG handle, DWORD value, char* data, LONG length, void* user) {
    auto* self = static_cast<ConfigWindowTest*>(user);
    // Replies of another login, or those arriving while no window is open, are dropped here.
    if (handle == self->actions_.login && self->id_ > 0) self->manager_.AddReply(self->id_, value, data, length);
    return 0;
  }
  static LONG RouteEvent(LONGLONG handle, LONG code, char* data, LONG, void* user) {
    auto* self = static_cast<ConfigWindowTest*>(user);
    if (handle == self->actions_.login && self->id_ > 0) self->manager_.OnStateEvent(self->id_, code, data);
    return 0;
  }
  static LONG OnWindowEvent(LONG, LONG event, const char* text, void* user) {
    // Kept as the event number, a space and the text, so a test can check the number as a prefix.
    static_cast<ConfigWindowTest*>(user)->windowEvents_.push_back(std::to_string(event) + " " + text);
    return 0;
  }

  // The stream the preview asks for: a real play of the login, relayed to the window's data callback.
  static LONG StreamControl(LONG channel, fCFGStreamDataCallBack data, void* dataUser, void* user) {
    auto* self = static_cast<ConfigWindowTest*>(user);
    // A null callback is the window's request to end the stream.
    if (data == nullptr) {
      // Cleared before the play is stopped, so that frames still arriving during the stop find no
      // callback and are dropped.
      self->previewData_.store(nullptr);
      IP_NET_DVR_StopRealPlay(self->play_);
      self->play_ = 0;
      return 0;
    }
    // Stored before the callback, and the order matters: StreamData runs on an SDK thread, loads
    // the atomic callback first and reads this plain pointer only when the callback is set.
    self->previewUser_ = dataUser;
    self->previewData_.store(data);
    _IPC_PLAY_INFO info{channel, 1, nullptr, nullptr};
    // A member rather than a local, because the SDK is given its address and the stream outlives
    // this call. The last value is what StreamData finds again as frame->User.
    self->frame_ = _IPC_CLIENT_RECORD{554, 1, channel, 0, self};
    self->play_ = IP_NET_DVR_RealPlay(self->actions_.login, &info, &StreamData, &self->frame_, 1);
    return LONG(self->play_);
  }
  static LONG StreamData(LONGLONG, LONG type, char* data, LONG size, _IPC_FRAME_RECORD* frame) {
    auto* self = static_cast<ConfigWindowTest*>(frame->User);
    // Loaded once into a local, so that a stop between the check and the call cannot turn it into
    // a null call.
    fCFGStreamDataCallBack callback = self->previewData_.load();
    return callback ? callback(type, data, size, frame->KeyFrame, frame->TimeStamp, self->previewUser_) : 0;
  }

  // Opens the dialog over the whole client area of the parent. The event and stream callbacks are
  // set before it is shown, so that an event raised by showing it is not missed. The id is stored
  // first of all, since the routing functions drop everything until it is positive.
  HWND Open(const char* language) {
    id_ = manager_.CreateConfigDlg(language, actions_.login, "admin", "Administrator", &parent_, 3, &actions_);
    EXPECT_GT(id_, 0);
    manager_.CFGSetEventCallBack(id_, &OnWindowEvent, this);
    manager_.CFGSetStreamControl(id_, &StreamControl, this);
    CRect rect(0, 0, 1000, 620);
    // ShowConfigDlg takes screen coordinates, while the rectangle above is relative to the parent.
    parent_.ClientToScreen(&rect);
    EXPECT_EQ(manager_.ShowConfigDlg(id_, &rect), 0);
    return manager_.GetConfigWnd(id_);
  }

  static std::wstring Text(HWND hwnd) {
    wchar_t text[512] = {};
    ::GetWindowText(hwnd, text, 512);
    return text;
  }
  static std::wstring Class(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassName(hwnd, name, 64);
    return name;
  }
  // Direct children only, in the order the window system keeps them; the lookups below take the
  // first match in this order unless they say otherwise.
  static std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND h = ::GetWindow(parent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
  }
  // The visible child with this text (the page's label, button or edit), or null.
  static HWND Visible(HWND window, const std::wstring& text) {
    // Hidden controls are passed over, so a text that also stands on a page not shown is not
    // picked up from there.
    for (HWND h : Children(window))
      if (::IsWindowVisible(h) && Text(h) == text) return h;
    return nullptr;
  }
  // The control in the row of the visible label: the first visible child right of it at the same height.
  static HWND RowControl(HWND window, const std::wstring& label) {
    HWND l = Visible(window, label);
    if (l == nullptr) return nullptr;
    RECT lr;
    ::GetWindowRect(l, &lr);
    for (HWND h : Children(window)) {
      RECT r;
      ::GetWindowRect(h, &r);
      // Eight pixels of difference between the top edges are allowed, as a label and its edit or
      // list need not start at exactly the same height. A control that overlaps the label or lies
      // left of it does not count.
      if (h != l && ::IsWindowVisible(h) && r.left > lr.right && std::abs(r.top - lr.top) <= 8) return h;
    }
    return nullptr;
  }
  static HWND Nav(HWND window) {
    // The page list is recognised by its class, being the first list box among the children.
    for (HWND h : Children(window))
      if (Class(h) == L"ListBox") return h;
    return nullptr;
  }
  static std::vector<std::wstring> NavItems(HWND window) {
    std::vector<std::wstring> items;
    HWND nav = Nav(window);
    const int count = int(::SendMessage(nav, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      wchar_t text[256] = {};
      ::SendMessage(nav, LB_GETTEXT, WPARAM(i), LPARAM(text));
      items.emplace_back(text);
    }
    return items;
  }
  // Chooses a page once the list offers it.
  static bool Pick(HWND window, const std::wstring& page) {
    // The list fills only when the catalogue has come from the camera, so the choice is tried
    // again until it succeeds or the time runs out.
    return PumpUntil([&] { return ui::testing::PickItem(Nav(window), page); });
  }
  // The window's status line: its last child.
  static std::wstring StatusText(HWND window) {
    for (HWND h : Children(window)) {
      RECT r, w;
      ::GetWindowRect(h, &r);
      ::GetWindowRect(window, &w);
      // Found by its place: a static text whose lower edge lies less than 12 pixels above that of
      // the window. With the window ending at 620, an edge from 609 to 620 qualifies.
      if (w.bottom - r.bottom < 12 && w.bottom - r.bottom >= 0 && Class(h) == L"Static") return Text(h);
    }
    return {};
  }
  // The control of the row once the page's values are read (its controls take input); null after the time-out.
  static HWND Loaded(HWND window, const std::wstring& label) {
    HWND control = nullptr;
    // The lookup is repeated on every turn, because the page may not have its controls yet when
    // the waiting starts.
    PumpUntil([&] {
      control = RowControl(window, label);
      return control != nullptr && ::IsWindowEnabled(control);
    });
    // Checked again after the wait: a time-out may leave a control that was found but never
    // enabled, and a test must not type into that one.
    return control != nullptr && ::IsWindowEnabled(control) ? control : nullptr;
  }

  // Every configuration request the camera received went through the interface, in the same order.
  void ExpectCameraSawOnlyTheInterface() {
    std::vector<std::string> camera;
    for (const std::string& r : camera_->ReceivedRequests()) {
      // 15 is the length of the prefix up to and including the colon; what remains is the command
      // number.
      if (r.rfind("DVR_CONFIG_GET:", 0) == 0) camera.push_back("GetDVRConfig " + r.substr(15));
      if (r.rfind("DVR_CONFIG_SET:", 0) == 0) camera.push_back("SetDVRConfig " + r.substr(15));
    }
    std::vector<std::string> interface;
    // Reduces a recorded call to its name and number. The name and its space take 13 characters,
    // so the search from there finds the space after the number: a save of command 526 with its
    // block becomes SetDVRConfig 526. A get has no second space and stays whole.
    for (const std::string& c : actions_.calls)
      if (c.rfind("GetDVRConfig", 0) == 0 || c.rfind("SetDVRConfig", 0) == 0)
        interface.push_back(c.substr(0, c.find(' ', 13)));
    // Comparing the lists in full also catches a request sent twice or in another order, not just
    // one that went round the interface.
    EXPECT_EQ(camera, interface);
  }

  camsim::Camera* camera_ = nullptr;
  RecordingActions actions_;
  CConfigManage manager_;
  CWnd parent_;
  // Set on the test's thread and read by the routing callbacks on SDK threads, hence atomic. Zero
  // or less means that no window is open.
  std::atomic<LONG> id_{-1};
  std::vector<std::string> windowEvents_;
  // Doubles as the sign that a stream is wanted: null before the preview asks for one and after it
  // gives it up.
  std::atomic<fCFGStreamDataCallBack> previewData_{nullptr};
  void* previewUser_ = nullptr;
  LONGLONG play_ = 0;
  _IPC_CLIENT_RECORD frame_{};
};

TEST_F(ConfigWindowTest, PagesFollowTheCatalogueInTheAskedLanguage) {
  struct Case {
    const char* language;
    std::vector<std::wstring> pages;
  } cases[] = {
      {"en-us", {L"On-screen display", L"Time", L"Language", L"Temperature compensation", L"PTZ", L"Preview",
                 L"Maintenance"}},
      {"zh-cn", {L"视频叠加", L"时间", L"语言", L"温度补偿", L"云台", L"预览", L"维护"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    HWND window = Open(c.language);
    ASSERT_NE(window, nullptr);
    // The tool pages follow those of the catalogue in the list, and the whole list is compared,
    // order included.
    EXPECT_TRUE(PumpUntil([&] { return NavItems(window) == c.pages; })) << NavItems(window).size();
    HWND title = Loaded(window, c.language[0] == 'z' ? L"通道名称" : L"Channel title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Text(title), L"Camera") << "the value read from the camera";
    QDir().mkpath(TELVANE_GALLERY_DIR);
    // A condition that never holds: this just runs the message loop for 200 ms so that pending
    // painting is done before the picture is taken.
    PumpUntil([&] { return false; }, 200);
    EXPECT_TRUE(ui::testing::SaveWindowPng(parent_.m_hWnd, std::string(TELVANE_GALLERY_DIR) + "/config_window_" + c.language + ".png"));
    // The fixture keeps one id, so the window has to go before the next language opens another.
    manager_.DeleteConfigDlg(id_);
    id_ = -1;
  }
}

// Follows a save all the way round: the edit, the click, the request through the interface, the
// block in the camera's store and the confirmation in the status line. Reading is command 525 and
// writing 526 for this page, while the store is looked up by the reading number.
TEST_F(ConfigWindowTest, AChangedFieldSavedReachesTheCameraStoreThroughTheInterface) {
  HWND window = Open("en-us");
  HWND title = Loaded(window, L"Channel title");
  ASSERT_NE(title, nullptr);
  ::SetWindowText(title, L"Lobby 1");
  ::SendMessage(RowControl(window, L"Show the time"), BM_CLICK, 0, 0);
  ui::testing::Click(Visible(window, L"Save"));
  ASSERT_TRUE(Eventually([&] { return camera_->ConfigBlock(525).find("Title=\"Lobby 1\"") != std::string::npos; }));
  // The click on the check box turned the time off.
  EXPECT_NE(camera_->ConfigBlock(525).find("TimeEnable=\"0\""), std::string::npos);
  // A setting nobody touched is written back as it was read.
  EXPECT_NE(camera_->ConfigBlock(525).find("TitleEnable=\"1\""), std::string::npos);
  // The confirmation follows the camera's reply, so it needs the message loop to run after the
  // store has changed.
  EXPECT_TRUE(PumpUntil([&] { return StatusText(window) == L"Saved"; })) << StatusText(window);
  // One click makes one save, however many fields were changed.
  EXPECT_EQ(actions_.Count("SetDVRConfig 526"), 1u);
  EXPECT_EQ(actions_.Count("GetDVRConfig 3000"), 1u);

  // The time page: a choice and a nested element.
  ASSERT_TRUE(Pick(window, L"Time"));
  HWND mode = Loaded(window, L"Clock source");
  ASSERT_NE(mode, nullptr);
  ASSERT_TRUE(ui::testing::PickItem(mode, L"Manual"));
  ::SetWindowText(RowControl(window, L"Server port"), L"1234");
  ui::testing::Click(Visible(window, L"Save"));
  // The list shows Manual while the camera stores MANUAL: the option's value is written, not its
  // title.
  ASSERT_TRUE(Eventually([&] { return camera_->ConfigBlock(222).find("TimeMode=\"MANUAL\"") != std::string::npos; }));
  EXPECT_NE(camera_->ConfigBlock(222).find("ServerPort=\"1234\""), std::string::npos);
  // The server address sits in the same nested element as the port and must come through the save
  // unchanged.
  EXPECT_NE(camera_->ConfigBlock(222).find("ServerIP=\"time.telvane.example\""), std::string::npos);
  // Waits for the save to finish, so that neither list is still growing when they are compared.
  PumpUntil([&] { return StatusText(window) == L"Saved"; });
  ExpectCameraSawOnlyTheInterface();
}

// The port's limits are 1 and 65535: 70000 lies above, 0 just below, and 12a is no number at all,
// which gets a message of its own.
TEST_F(ConfigWindowTest, WrongValuesAreRefusedBeforeAnythingIsSent) {
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"Time"));
  HWND port = Loaded(window, L"Server port");
  ASSERT_NE(port, nullptr);
  struct Case {
    const wchar_t* value;
    const wchar_t* message;
  } cases[] = {
      {L"70000", L"Server port: allowed values are 1 to 65535"},
      {L"0", L"Server port: allowed values are 1 to 65535"},
      {L"12a", L"Server port: enter a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::SetWindowText(port, c.value);
    ui::testing::Click(Visible(window, L"Save"));
    // Read straight after the click without running the message loop, as the check happens inside
    // the click and waits for no reply.
    EXPECT_EQ(StatusText(window), c.message);
  }
  // The prefix carries no number, so a save of any section would count.
  EXPECT_EQ(actions_.Count("SetDVRConfig"), 0u);
}

// Covers a catalogue that is no XML and one that is well formed but describes an impossible field.
// In both cases the window has to open, name the cause and keep the pages that do not depend on
// the catalogue.
TEST_F(ConfigWindowTest, AMalformedCatalogueGivesAnErrorPage) {
  struct Case {
    const char* catalogue;
    const wchar_t* cause;
  } cases[] = {
      {"<ConfigCatalogue><Section", L"no XML"},
      {"<ConfigCatalogue><Section Command=\"525\" SetCommand=\"526\" Element=\"OSD\"><Field Path=\"Title\" "
       "Kind=\"dial\"/></Section></ConfigCatalogue>",
       L"unknown kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalogue);
    // Replaced before the window opens, since that is when it asks the camera for the catalogue.
    camera_->SetCatalogue(c.catalogue);
    // Emptied for each case, so that the count of one below speaks for this window alone.
    windowEvents_.clear();
    HWND window = Open("en-us");
    HWND error = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (HWND h : Children(window))
        if (::IsWindowVisible(h) && Text(h).find(L"could not be read") != std::wstring::npos) error = h;
      return error != nullptr;
    }));
    EXPECT_NE(Text(error).find(c.cause), std::wstring::npos);
    ASSERT_EQ(windowEvents_.size(), 1u);
    // Only the event number at the start is compared; the text behind it differs from case to
    // case.
    EXPECT_EQ(windowEvents_[0].rfind(std::to_string(kCfgEventCatalogueError), 0), 0u);
    EXPECT_EQ(NavItems(window).back(), L"Maintenance") << "the tool pages stay";
    EXPECT_TRUE(LogCapture::Contains("configuration window"));
    manager_.DeleteConfigDlg(id_);
    id_ = -1;
  }
}

TEST_F(ConfigWindowTest, PtzButtonsMoveWhileHeldAndPresetsReachTheCamera) {
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"PTZ"));
  HWND up = Visible(window, L"↑");
  ASSERT_NE(up, nullptr);
  // Press and release are sent separately, because the camera moves for as long as the button is
  // held: the press starts the move and the release sends the command that ends it.
  ui::testing::MouseDown(up, POINT{10, 10});
  ASSERT_TRUE(PumpUntil([&] { return camera_->Ptz().command == 17; }));
  EXPECT_EQ(camera_->Ptz().vSpeed, 6);
  ui::testing::MouseUp(up, POINT{10, 10});
  // Without this second command the camera would go on turning after the button is let go.
  ASSERT_TRUE(PumpUntil([&] { return camera_->Ptz().command == 26; }));

  HWND preset = nullptr;
  // The number field has no label to search by, so it is found by its class; if several edits were
  // visible, the last would be taken.
  for (HWND h : Children(window))
    if (::IsWindowVisible(h) && Class(h) == L"Edit") preset = h;
  ASSERT_NE(preset, nullptr);
  ::SetWindowText(preset, L"3");
  ui::testing::Click(Visible(window, L"Set"));
  ASSERT_TRUE(PumpUntil([&] { return camera_->Ptz().presets.count(3) == 1; }));
  ui::testing::Click(Visible(window, L"Delete"));
  ASSERT_TRUE(PumpUntil([&] { return camera_->Ptz().presets.count(3) == 0; }));
  // One each for the press, the release, the setting and the deleting of the preset.
  EXPECT_EQ(actions_.Count("PTZControlEx"), 4u);
}

TEST_F(ConfigWindowTest, UpgradeProgressShowsUntilTheCameraTookTheFile) {
  QTemporaryDir dir;
  const std::string firmware = dir.filePath("fw.bin").toStdString();
  // The stream is a temporary that closes at the end of the statement, so all 409600 bytes are on
  // disk before the window reads the file.
  std::ofstream(firmware, std::ios::binary) << std::string(400 * 1024, 'F');
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"Maintenance"));
  // Both answers are laid ready before the click: the click opens the file dialog and then the
  // question, and would otherwise wait for a user.
  ui::testing::AnswerNextFileDialog({firmware});
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(Visible(window, L"Upgrade"));
  HWND progress = nullptr;
  for (HWND h : Children(window))
    if (::IsWindowVisible(h) && Class(h) == L"msctls_progress32") progress = h;
  ASSERT_NE(progress, nullptr);
  // The upload runs in the background and its progress comes as events, so the message loop has to
  // run; 15 seconds leave room for a slow machine.
  ASSERT_TRUE(PumpUntil([&] { return Visible(window, L"Upload finished; the camera applies it") != nullptr; }, 15000));
  EXPECT_EQ(::SendMessage(progress, PBM_GETPOS, 0, 0), 100);
  // A step on the way, as the SDK reports it.
  manager_.OnStateEvent(id_, IPC_EVENT_UPLOAD_PROGRESS, "<UploadProgress start=\"50\" filesize=\"200\" />");
  // 50 of 200 bytes make 25 percent. The event is handed in directly, as a real upload may pass
  // through its steps too fast to observe one.
  ASSERT_TRUE(PumpUntil([&] { return Visible(window, L"Uploading: 25%") != nullptr; }));
  EXPECT_EQ(::SendMessage(progress, PBM_GETPOS, 0, 0), 25);
  ASSERT_TRUE(Eventually([&] { return !camera_->Uploads().empty(); }));
  EXPECT_EQ(camera_->Uploads()[0].kind, camsdk::proto::kFileFirmware);
  // The size shows that the file arrived whole, beyond the progress bar having reached its end.
  EXPECT_EQ(camera_->Uploads()[0].bytes.size(), 400u * 1024);
  ASSERT_EQ(actions_.Count("SystemControl 1022"), 1u);
}

// Exports the configuration, changes the title in the saved file and imports it again. The change
// has to show in the camera's own store, which proves that both directions carry the real content.
TEST_F(ConfigWindowTest, ConfigurationFileGoesOutAndComesBackIn) {
  QTemporaryDir dir;
  const std::string saved = dir.filePath("camera.xml").toStdString();
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"Maintenance"));
  ui::testing::AnswerNextFileDialog({saved});
  ui::testing::Click(Visible(window, L"Export configuration"));
  ASSERT_TRUE(PumpUntil([&] { return Visible(window, L"Configuration file saved") != nullptr; }, 10000));
  std::ifstream in(saved);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("<Config"), std::string::npos);

  // The same file with another title goes back in.
  const size_t title = file.find("Title=&quot;Camera&quot;");
  // The saved file holds the blocks as escaped text inside its own XML, so the quotes around the
  // title read as entities.
  ASSERT_NE(title, std::string::npos) << file;
  // 24 is the length of the old text: 6 for the name with its equals sign, 6 for each of the two
  // entities and 6 for Camera. The new title may have another length.
  file.replace(title, 24, "Title=&quot;Gate 2&quot;");
  std::ofstream(saved, std::ios::trunc) << file;
  ui::testing::AnswerNextFileDialog({saved});
  ui::testing::Click(Visible(window, L"Import configuration"));
  ASSERT_TRUE(Eventually([&] { return camera_->ConfigBlock(525).find("Title=\"Gate 2\"") != std::string::npos; }));
  // The export is the one 1023 and the import the one 1022.
  EXPECT_EQ(actions_.Count("SystemControl 1023"), 1u);
  EXPECT_EQ(actions_.Count("SystemControl 1022"), 1u);
}

TEST_F(ConfigWindowTest, RebootAndFormatAskFirst) {
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"Maintenance"));
  std::wstring question;
  // Cancels the first question and keeps its text, to check that the user is told what will be
  // lost.
  ui::testing::AnswerNextMessageBox(IDCANCEL, &question);
  ui::testing::Click(Visible(window, L"Format storage"));
  EXPECT_EQ(question, L"Formatting erases every recording on the camera. Go on?");
  // No number in the prefix, so no control command of any kind may have gone out.
  EXPECT_EQ(actions_.Count("SystemControl"), 0u) << "a cancelled question sends nothing";
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(Visible(window, L"Format storage"));
  ASSERT_TRUE(PumpUntil([&] { return StatusText(window) == L"The storage is formatted"; })) << StatusText(window);
  // Exactly one, although the button was clicked twice: the cancelled click did not reach the
  // camera.
  EXPECT_EQ(camera_->FormatCount(), 1);

  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(Visible(window, L"Reboot"));
  // Both states have to be seen in this order; waiting only for the online text could not show
  // that the camera had been away.
  ASSERT_TRUE(PumpUntil([&] { return StatusText(window) == L"The camera is offline"; }, 10000)) << StatusText(window);
  ASSERT_TRUE(PumpUntil([&] { return StatusText(window) == L"The camera is online"; }, 10000)) << StatusText(window);
}

TEST_F(ConfigWindowTest, PreviewShowsDecodedVideoAndEndsItsStream) {
  HWND window = Open("en-us");
  ASSERT_TRUE(Pick(window, L"Preview"));
  HWND video = nullptr;
  for (HWND h : Children(window)) {
    RECT r;
    ::GetWindowRect(h, &r);
    // The picture area has neither text nor a label, so it is recognised by its size of 480 by
    // 270.
    if (::IsWindowVisible(h) && r.right - r.left == 480 && r.bottom - r.top == 270) video = h;
  }
  ASSERT_NE(video, nullptr);
  auto blockShows = [&] {
    // There may be no surface until something is drawn; that counts as not yet and the wait goes
    // on.
    const auto surface = ui::WindowSurface(video);
    if (!surface) return false;
    // The centre of the 480 by 270 area, where the camera draws its coloured block.
    const QRgb p = surface->Snapshot().pixel(240, 135);
    // Limits rather than equality, because video coding and colour conversion shift the values.
    // The block's 224, 32, 32 passes with room to spare, while a black, grey or white picture
    // fails.
    return qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90;
  };
  ASSERT_TRUE(PumpUntil(blockShows, 15000)) << "the camera's block in the middle of the preview";
  EXPECT_EQ(camera_->OpenStreams(1), 1);
  ASSERT_TRUE(Pick(window, L"PTZ"));
  // Checked without waiting: leaving the page calls StreamControl with null before the choice
  // returns. The camera learns of it over the connection, which is why the next check polls.
  EXPECT_EQ(previewData_.load(), nullptr) << "leaving the page gives the stream up";
  EXPECT_TRUE(Eventually([&] { return camera_->OpenStreams(1) == 0; }));
}

}  // namespace
}  // namespace camsdk::test
