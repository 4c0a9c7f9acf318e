// The camera tools page's one-camera commands and test dialogs against simulated cameras: batch configuration
// through one camera's configuration window (every action reaches each checked camera once; none opens without
// the device configuration right, nor the menu's remote configuration), the list's menu
// (web page, remote configuration, reboot, restore), the PTZ and IR-cut test (live view, step run, switching loop,
// closing during a job), and the gallery pictures in Chinese and English.
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cwchar>
#include <thread>
#include <filesystem>
#include <functional>
#include <mutex>
#include <fstream>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/ShellHelpers.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "client/cameratools/AuxPtzDlg.h"
#include "client/cameratools/MediaOSD.h"
#include "client/cameratools/PlayVideoDlg.h"
#include "client/cameratools/VideoTestParamDlg.h"
#include "client/cameratools/SYSTimeSet.h"
#include "platform/ui/datetime.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/devices/DeviceCfgUpgradeDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/SdkRouting.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/ui/menu.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/cameratools/ToolsPageHost.h"
#include "tests/client/cameratools/ToolsSim.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/WorkbookBombs.h"

namespace {

namespace fs = std::filesystem;
using tools_test::AtAddress;

// Drives the tools page and its dialogs through clicks and window messages, then compares what the
// simulated cameras received, played or stored. SearchedPage opens the page and fills its list.
// The Run helpers register a script for the next modal window before the click that opens it,
// because the click returns only after that window has closed; the script works inside it and the
// helper then cancels it. Camera effects arrive later than the click that causes them, so the
// tests poll for them with Eventually. Hooks such as m_wait and m_clock replace real time in long
// jobs.
std::vector<std::wstring> g_opened;
// Takes the place of the shell while a test runs, so web pages and folders are noted in g_opened
// instead of being opened on the desktop.
bool RecordOpen(const wchar_t* path) {
  g_opened.emplace_back(path);
  return true;
}

class ToolsDeviceTest : public tools_test::ToolsPageHostTest {
 protected:
  ToolsDeviceTest() : ToolsPageHostTest("telvane_tools_device") {}

  void SetUp() override {
    ToolsPageHostTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // set-up would carry on with a host that is not there.
    if (HasFatalFailure()) return;
    g_opened.clear();
    SetShellOpener(&RecordOpen);
  }

  void TearDown() override {
    // The opener is global, so it is taken out again before the page host goes and before other
    // tests run.
    SetShellOpener(nullptr);
    ToolsPageHostTest::TearDown();
  }

  // The page as the main window would serve it, searched until every camera shows its version (no search for none).
  CPellanVisionToolsDlg& SearchedPage(size_t cameras, const wchar_t* lang = L"zh-cn") {
    CPellanVisionToolsDlg* page = &OpenRoutedPage(lang);
    if (cameras == 0) return *page;  // no search: rows come from elsewhere
    ui::testing::Click(page->GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] {
      // The row count is compared first: with no rows yet, the loop below would find no "---" and
      // report a finished search at once. Column 6 holds the version, which stays "---" until it
      // is known.
      if (page->m_list.GetItemCount() != static_cast<int>(cameras)) return false;
      for (int row = 0; row < page->m_list.GetItemCount(); ++row) {
        if (Cell(*page, row, 6) == L"---") return false;
      }
      return true;
    }));
    ui::testing::Click(page->GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());  // stop searching
    return *page;
  }

  static void Select(CPellanVisionToolsDlg& page, int row) {
    // State 0 with the mask LVIS_SELECTED clears just the selection of each row. A row of -1
    // therefore leaves the list with nothing selected; the check marks are not touched.
    for (int r = 0; r < page.m_list.GetItemCount(); ++r) page.m_list.SetItemState(r, 0, LVIS_SELECTED);
    if (row >= 0) page.m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }
  // Log entries read "message:command:sub number", so a control message 1017 with sub number 3 is
  // looked up as "SYSTEM_CONTROL_MESSAGE:1017:3".
  static size_t Count(camsim::Camera* camera, const std::string& request) {
    const std::vector<std::string> log = camera->ReceivedRequestsWithSub();
    return static_cast<size_t>(std::count(log.begin(), log.end(), request));
  }
  static size_t Moves(camsim::Camera* camera, const std::string& name) {
    size_t n = 0;
    for (const auto& entry : camera->PtzMoves()) n += entry.what == name;
    return n;
  }
  // Chooses a command of the list's menu as a right click would.
  static void MenuCommand(CPellanVisionToolsDlg& page, UINT command) {
    // The answer has to be waiting before the right click is sent, as the page opens the menu
    // while it handles the notification. The short pump afterwards lets messages that the command
    // posted be handled.
    ui::testing::AnswerNextPopupMenu(command);
    NMHDR header{page.m_list.GetSafeHwnd(), IDC_TOOLS_LIST, NM_RCLICK};
    page.SendMessage(WM_NOTIFY, IDC_TOOLS_LIST, reinterpret_cast<LPARAM>(&header));
    ui::testing::PumpFor(20);
  }

  void Gallery(CWnd& window, const std::string& name, const wchar_t* lang) {
    // Everything is redrawn at once, children included, so the picture does not hold areas still
    // waiting for their paint message.
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(50);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path =
        std::string(TELVANE_GALLERY_DIR) + "/cameratools_" + name + "_" + CStringA(lang).GetString() + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), path)) << path;
    // The gallery is also a check: a text that does not fit its control in this language fails the
    // test, not just the look of the picture.
    telvane::test::ExpectTextsFit(window, lang, name);
  }

};

TEST_F(ToolsDeviceTest, BatchConfigurationRefusesMixedOrUnknownVersions) {
  AddCamera("SN-V1");
  AddCamera("SN-V2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  struct Case {
    const wchar_t* second;  // the second checked row's version
    const wchar_t* message;
  } cases[] = {
      {L"V1.2.4", L"批量修改的设备，必须是相同设备且版本号一致!"},
      {L"---", L"批量修改的设备，必须是在线且已获取到版本号!"},
  };
  for (const Case& c : cases) {
    // The versions are written straight into the cells of column 6, while the records behind the
    // rows stay as the search left them. Both rows are rewritten for each case, so the order of
    // the cases does not matter.
    page.m_list.SetItemText(0, 6, L"V1.2.3");
    page.m_list.SetItemText(1, 6, c.second);
    page.m_list.SetCheck(0, TRUE);
    page.m_list.SetCheck(1, TRUE);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    page.OnBatchConfigure();  // a window opened here would wait for an answer that never comes
    EXPECT_EQ(CString(shown.c_str()), CString(c.message));
    // No answer may be left over: it shows that a message box really appeared and took it, and
    // keeps it from answering a window of the next case.
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  }
  // With both marks gone the third refusal is due, the one for an empty choice.
  page.m_list.SetCheck(0, FALSE);
  page.m_list.SetCheck(1, FALSE);
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.OnBatchConfigure();
  EXPECT_EQ(CString(shown.c_str()), CString(L"请先选择需要批量修改的设备!"));
}

// The batch configuration and the list menu's remote configuration open a window whose every action goes to
// cameras: both check the device configuration right where they run, and without it no window opens.
TEST_F(ToolsDeviceTest, ConfigurationWindowsNeedTheDeviceConfigurationRight) {
  AddCamera("SN-R1");
  AddCamera("SN-R2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  // The two ways in choose their cameras differently: the batch configuration goes by the check
  // marks, the list's menu by the selected row. Both are set here so that the missing right is the
  // only reason left for a refusal.
  page.m_list.SetCheck(0, TRUE);
  page.m_list.SetCheck(1, TRUE);
  Select(page, 0);
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"batch configuration", [&] { page.OnBatchConfigure(); }},
      {"remote configuration from the list's menu", [&] { MenuCommand(page, ID_MENU_GOTOCFG); }},
  };
  for (bool granted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (granted ? ", with the right" : ", without it"));
      if (granted) {
        // The two sets differ in "syscfg_devupgrade" alone, so that is the right that decides;
        // "syscfg" by itself does not open the window.
        telvane::test::GrantRights({"syscfg", "syscfg_devupgrade"});
      } else {
        telvane::test::GrantRights({"syscfg"});
      }
      bool opened = false;
      bool refused = false;
      // One handler serves both outcomes, because which window comes up is the very thing tested.
      // The configuration window is recognised by its class and cancelled; any other window counts
      // as the refusal and gets its OK pressed.
      ui::testing::AnswerNextModal([&](HWND d) {
        if (dynamic_cast<CDeviceCfgUpgradeDlg*>(CWnd::FromHandle(d)) != nullptr) {
          opened = true;
          ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
          return;
        }
        refused = true;  // the message box
        ui::testing::Click(GetDlgItem(d, IDOK));
      });
      c.open();
      EXPECT_EQ(opened, granted);
      EXPECT_EQ(refused, !granted);
      EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    }
  }
  // The rights are shared state and would otherwise stay granted for the tests that follow.
  telvane::test::ResetRights();
}

TEST_F(ToolsDeviceTest, BatchConfigurationRepeatsEveryWindowActionOnEachCheckedCameraOnce) {
  // Four cameras and three check marks: SN-B4 is left out on purpose and must receive nothing.
  for (const char* serial : {"SN-B1", "SN-B2", "SN-B3", "SN-B4"}) AddCamera(serial);
  CPellanVisionToolsDlg& page = SearchedPage(4);
  for (const char* serial : {"SN-B1", "SN-B2", "SN-B3"}) page.m_list.SetCheck(RowOf(page, serial), TRUE);
  // A configuration file as the window uploads it: each checked camera takes it as its configuration.
  const fs::path file = m_folder / "settings.ini";
  // The block's text attribute holds escaped XML. Once unescaped it becomes the camera's
  // configuration block 525, which is compared below.
  std::ofstream(file) << "<Config><Block command=\"525\" text=\"&lt;OSD Title=&quot;Batch&quot; /&gt;\" /></Config>";
  std::string model;
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* window = dynamic_cast<CDeviceCfgUpgradeDlg*>(CWnd::FromHandle(d));
    ASSERT_NE(window, nullptr);
    _SEARCH_DEVICE_INFO record;
    // The first checked serial is the model camera: the window opens with its login, and the other
    // checked cameras repeat what is done there.
    ASSERT_TRUE(page.m_model.CopyBySerial(page.CheckedSerials().front(), &record));
    model = page.CheckedSerials().front();
    EXPECT_EQ(window->LoginHandle(), record.lLoginHandle);
    // While the window is open, m_lModelDevice names the camera that already gets each action
    // through the window itself. It keeps that camera from getting the action a second time
    // through the batch, and must be 0 again after closing.
    EXPECT_EQ(page.m_model.m_lModelDevice, record.lLoginHandle);
    // One action of each kind the window can send: a command, a move and a file. Every one must
    // reach three cameras, once each.
    window->Bridge().WriteAUXStringEx("SYSTEM_CONTROL_MESSAGE", 1017, 3, "<REQUEST_PARAM />");
    window->Bridge().PTZControlEx("<xml><cmd>up</cmd><panspeed>10</panspeed><tiltspeed>10</tiltspeed></xml>");
    window->Bridge().UploadMediaFile(0, file.string().c_str(), "", 0);
    window->Bridge().UploadMediaFile(-1, file.string().c_str(), "", -1);  // uploads nothing anywhere
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_BATCFG)->GetSafeHwnd());
  // The script sets the serial only after its own checks, so an empty one means that the window
  // never came up or was not the expected one.
  ASSERT_FALSE(model.empty()) << "the configuration window opened";
  EXPECT_EQ(page.m_model.m_lModelDevice, 0);
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    const size_t expected = camera->serial() == "SN-B4" ? 0 : 1;
    EXPECT_TRUE(Eventually([&] {
      return Count(camera, "SYSTEM_CONTROL_MESSAGE:1017:3") == expected && Moves(camera, "up") == expected &&
             camera->Uploads().size() == expected;
    })) << camera->serial();
  }
  // The polling above stops as soon as the counts are right, so a duplicate still on its way would
  // go unseen. The extra time lets it arrive before the counts are compared again.
  ui::testing::PumpFor(200);
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    const bool checked = camera->serial() != "SN-B4";
    const size_t expected = checked ? 1 : 0;
    EXPECT_EQ(Count(camera, "SYSTEM_CONTROL_MESSAGE:1017:3"), expected) << camera->serial();
    EXPECT_EQ(Moves(camera, "up"), expected) << camera->serial();
    ASSERT_EQ(camera->Uploads().size(), expected) << camera->serial();
    // Applied, not stored as a media file: the configuration took.
    EXPECT_EQ(camera->ConfigBlock(525) == "<OSD Title=\"Batch\" />", checked) << camera->serial();
  }
  // Closed: the former model camera gets batch commands again.
  page.m_model.BatchWriteAUXString({model}, "SYSTEM_CONTROL_MESSAGE", "1017", "", L"x");
  // The simulator's order need not be the list's order, so the camera is looked up by its serial.
  camsim::Camera* modelCamera = nullptr;
  for (size_t i = 0; i < m_sim->size(); ++i) {
    if (m_sim->camera(i)->serial() == model) modelCamera = m_sim->camera(i);
  }
  ASSERT_NE(modelCamera, nullptr);
  // The batch call passed an empty sub number, which the camera logs as 0. A count of 1 shows that
  // the former model camera is no longer left out.
  EXPECT_TRUE(Eventually([&] { return Count(modelCamera, "SYSTEM_CONTROL_MESSAGE:1017:0") == 1; }));
}

TEST_F(ToolsDeviceTest, TheListMenuActsOnTheFirstSelectedCamera) {
  AddCamera("SN-M1");
  AddCamera("SN-M2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  const int row = RowOf(page, "SN-M1");
  // Either simulated camera may come first, so the one behind the selected row is picked by its
  // serial.
  camsim::Camera* camera = m_sim->camera(0)->serial() == "SN-M1" ? m_sim->camera(0) : m_sim->camera(1);

  // No selection: nothing happens.
  Select(page, -1);
  MenuCommand(page, ID_MENU_GOTOWEB);
  EXPECT_TRUE(g_opened.empty());

  struct WebCase {
    const char* address;
    int port;
    const wchar_t* opened;  // null: nothing
  } webCases[] = {
      {"127.0.0.1", 80, L"http://127.0.0.1"},
      {"127.0.0.1", 8080, L"http://127.0.0.1:8080"},
      {"127.0.0.1\" & calc", 80, nullptr},
      {"127.0.0.1", 0, nullptr},
  };
  Select(page, row);
  for (const WebCase& c : webCases) {
    // Only the record in the model changes, not the text in the list, so the menu has to take the
    // address and the port from the record. Port 80 is the default for http and is left out of the
    // opened address, 8080 is appended, and port 0 opens nothing.
    page.m_model.Update("SN-M1", [&](_SEARCH_DEVICE_INFO& r) {
      SetFieldText(r.SearchRecord.IpAddress, c.address);
      r.SearchRecord.WebPort = c.port;
    });
    g_opened.clear();
    MenuCommand(page, ID_MENU_GOTOWEB);
    if (c.opened == nullptr) {
      EXPECT_TRUE(g_opened.empty()) << c.address;
    } else {
      EXPECT_EQ(g_opened, std::vector<std::wstring>{c.opened}) << c.address;
    }
  }

  // Remote configuration with the camera's login.
  _SEARCH_DEVICE_INFO record;
  ASSERT_TRUE(page.m_model.CopyBySerial("SN-M1", &record));
  // Starts at -1 so that a window that never came up cannot be mistaken for one with a login
  // handle of 0.
  LONGLONG shownHandle = -1;
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* window = dynamic_cast<CDeviceCfgUpgradeDlg*>(CWnd::FromHandle(d));
    if (window != nullptr) shownHandle = window->LoginHandle();
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  MenuCommand(page, ID_MENU_GOTOCFG);
  EXPECT_EQ(shownHandle, record.lLoginHandle);

  // Reboot and restore: the command goes out and the row says so; restore asks first.
  MenuCommand(page, ID_MENU_REBOOT);
  EXPECT_TRUE(Eventually([&] { return Count(camera, "SYSTEM_CONTROL_MESSAGE:1007:0") == 1; }));
  EXPECT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-M1"), 5) == L"重启设备..."; }));
  ui::testing::AnswerNextMessageBox(IDCANCEL);
  MenuCommand(page, ID_MENU_RESET);
  // A command sent despite the refusal would need a moment to arrive, so the count of 0 is taken
  // only after this wait.
  ui::testing::PumpFor(100);
  EXPECT_EQ(Count(camera, "SYSTEM_CONTROL_MESSAGE:1002:0"), 0u);
  // Without a login handle the restore cannot be sent. The confirmed command must then say so in
  // column 5, which is what the last check of this part reads.
  page.m_model.Update("SN-M1", [](_SEARCH_DEVICE_INFO& r) { r.lLoginHandle = 0; });
  ui::testing::AnswerNextMessageBox(IDOK);
  MenuCommand(page, ID_MENU_RESET);
  EXPECT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-M1"), 5) == L"恢复出厂配置中,未登录"; }));

  // The configuration folder is made and shown.
  g_opened.clear();
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_OPENCFGDIR)->GetSafeHwnd());
  EXPECT_TRUE(fs::is_directory(m_folder / "config"));
  EXPECT_EQ(g_opened.size(), 1u);
}

// Runs the PTZ test for the selected camera; the script acts in the open dialog.
void RunPtzTest(CPellanVisionToolsDlg& page, const std::function<void(CAuxPtzDlg&)>& script) {
  // The whole script runs inside the click below, since the dialog is modal. When the click
  // returns, the dialog is closed and whatever the script changed through its captures can be
  // compared.
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* dialog = dynamic_cast<CAuxPtzDlg*>(CWnd::FromHandle(d));
    ASSERT_NE(dialog, nullptr);
    script(*dialog);
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PTZACTION)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the dialog opened";
}

// Pressing the direction button does two things: it chooses the action of the next step and moves
// the checked cameras once. Tests that count moves therefore expect one extra entry in the
// camera's log for each call, before any step has run.
void AddStep(CAuxPtzDlg& dialog, UINT button, int runMs, int pauseMs) {
  ui::testing::Click(dialog.GetDlgItem(button)->GetSafeHwnd());
  CString text;
  text.Format(L"%d", runMs);
  dialog.SetDlgItemText(IDC_AUXPTZ_RUNMS, text);
  text.Format(L"%d", pauseMs);
  dialog.SetDlgItemText(IDC_AUXPTZ_PAUSEMS, text);
  ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_ADD)->GetSafeHwnd());
}

TEST_F(ToolsDeviceTest, PtzTestPlaysTheCameraAndRunsStepsAndTheIrCutLoopOnTheCheckedCameras) {
  AddCamera("SN-P1");
  AddCamera("SN-P2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  // With no row selected the button must ask for a selection and open no dialog; the one prepared
  // answer goes to that message box.
  Select(page, -1);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PTZACTION)->GetSafeHwnd());
  EXPECT_EQ(CString(shown.c_str()), CString(L"请先选择需要测试的设备"));

  camsim::Camera* checked = m_sim->camera(0);
  camsim::Camera* other = m_sim->camera(1);
  // One camera is checked and the other selected, which keeps two rules apart: the live view and
  // the IR-cut buttons follow the selection, while moves, step runs and the IR-cut loop follow the
  // check marks.
  page.m_list.SetCheck(RowOf(page, checked->serial()), TRUE);
  Select(page, RowOf(page, other->serial()));
  RunPtzTest(page, [&](CAuxPtzDlg& dialog) {
    EXPECT_TRUE(Eventually([&] { return dialog.m_preview.StreamKey() != nullptr && other->OpenStreams(0) == 1; }))
        << "the live view plays the selected camera";
    // Virtual clock: waits pass at once, a stop request still ends them.
    dialog.m_wait = [&dialog](int, int) { return dialog.IsRunning() != 0; };

    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_STARTPTZ)->GetSafeHwnd());  // no steps: nothing
    EXPECT_EQ(dialog.IsRunning(), 0);
    AddStep(dialog, IDC_AUXPTZ_TOP, 300, 0);
    AddStep(dialog, IDC_AUXPTZ_LEFT, 200, 10);
    AddStep(dialog, IDC_AUXPTZ_ZOOMIN, 100, 0);
    ASSERT_EQ(dialog.m_stepList.GetItemCount(), 3);
    // The presses have to be in the log before the run starts; one arriving later would shift the
    // names compared from index 3 on.
    ASSERT_TRUE(Eventually([&] { return checked->PtzMoves().size() == 3; })) << "the three button presses";
    const size_t before = 3;
    // The count is the number of steps carried out, not of rounds through the list. Seven steps
    // over a list of three run 1 2 3 1 2 3 1, and each logs a move and a stop, which makes 7 x 2 =
    // 14 entries.
    dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"7");
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_STARTPTZ)->GetSafeHwnd());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_AUXPTZ_STARTTIMER)->IsWindowEnabled()) << "one job at a time";
    ASSERT_TRUE(Eventually([&] { return checked->PtzMoves().size() == before + 14; }));
    ASSERT_TRUE(Eventually([&] { return dialog.IsExited() != 0 || dialog.IsRunning() == 0; }));
    // The window restores its button texts while handling messages, so the end of the job needs a
    // pump before the texts are read.
    ui::testing::PumpFor(50);
    std::vector<std::string> names;
    const auto moves = checked->PtzMoves();
    for (size_t i = before; i < moves.size(); ++i) names.push_back(moves[i].what);
    EXPECT_EQ(names, (std::vector<std::string>{"up", "stop", "left", "stop", "zoomtele", "stop", "up", "stop", "left",
                                               "stop", "zoomtele", "stop", "up", "stop"}));
    EXPECT_EQ(other->PtzMoves().size(), 0u) << "only checked cameras";
    CString text;
    dialog.GetDlgItemText(IDC_AUXPTZ_STARTPTZ, text);
    EXPECT_EQ(text, CString(L"执行操作")) << "a job that ended gets its start text back";
    EXPECT_TRUE(dialog.GetDlgItem(IDC_AUXPTZ_STARTTIMER)->IsWindowEnabled());

    // IR-cut: the selected camera alone by the buttons, the checked ones by the loop.
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_IRCUTOFF)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return other->IrCutMode() == "NightMode"; }));
    EXPECT_TRUE(checked->IrCutLog().empty());
    struct Input {
      const wchar_t* count;
      const wchar_t* interval;
      const wchar_t* message;
    } refused[] = {
        {L"0", L"1", L"执行次数错误"}, {L"-1", L"1", L"执行次数错误"},    {L"10000001", L"1", L"执行次数错误"},
        {L"3", L"0", L"执行间隔错误"}, {L"3", L"72001", L"执行间隔错误"},
    };
    // Each case breaks one value and keeps the other valid, so the message names the value at
    // fault. An interval of 72000 is accepted below, which makes 72001 the first one refused.
    for (const Input& input : refused) {
      dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, input.count);
      dialog.SetDlgItemText(IDC_AUXPTZ_INTERVAL, input.interval);
      std::wstring message;
      ui::testing::AnswerNextMessageBox(IDOK, &message);
      ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_STARTTIMER)->GetSafeHwnd());
      EXPECT_EQ(CString(message.c_str()), CString(input.message)) << input.count << " " << input.interval;
    }
    // Three switches begin with day mode and alternate. The long interval costs no time, because
    // m_wait still returns at once.
    dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"3");
    dialog.SetDlgItemText(IDC_AUXPTZ_INTERVAL, L"72000");
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_STARTTIMER)->GetSafeHwnd());
    ASSERT_TRUE(Eventually([&] { return checked->IrCutLog().size() == 3; }));
    std::vector<std::string> modes;
    for (const auto& entry : checked->IrCutLog()) modes.push_back(entry.what);
    EXPECT_EQ(modes, (std::vector<std::string>{"DayMode", "NightMode", "DayMode"}));

    // A long step closed mid-run: the window goes at once and the camera is stopped.
    dialog.m_wait = nullptr;
    // Column 1 of a step is its run time in milliseconds, so the first step now lasts ten minutes
    // and cannot end by itself during the test.
    dialog.m_stepList.SetItemText(0, 1, L"600000");
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_DELETE)->GetSafeHwnd());  // nothing selected: nothing
    dialog.m_stepList.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_DELETE)->GetSafeHwnd());
    EXPECT_EQ(dialog.m_stepList.GetItemCount(), 2);
    dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"1");
    // The IR-cut loop must be over first, since one job runs at a time and the start button would
    // otherwise not begin a new one.
    ASSERT_TRUE(Eventually([&] { return dialog.IsRunning() == 0; }));
    ui::testing::Click(dialog.GetDlgItem(IDC_AUXPTZ_STARTPTZ)->GetSafeHwnd());
    // The simulator reports command 26 when the camera stands still, so any other value means that
    // the step has begun to move it.
    EXPECT_TRUE(Eventually([&] { return checked->Ptz().command != 26; })) << "moving";
  });
  EXPECT_TRUE(Eventually([&] { return checked->Ptz().command == 26; })) << "closing stopped the move";
  EXPECT_EQ(checked->PtzMoves().back().what, "stop");
  // Closing must also end the live view of the selected camera, not just the moves of the checked
  // one.
  EXPECT_TRUE(Eventually([&] { return checked->OpenStreams(0) == 0 && other->OpenStreams(0) == 0; }));
}

TEST_F(ToolsDeviceTest, AStartRightAfterAStopLetsTheStoppedStepStopAndKeepsItsButtons) {
  AddCamera("SN-P1");
  CPellanVisionToolsDlg& page = SearchedPage(1);
  camsim::Camera* camera = m_sim->camera(0);
  page.m_list.SetCheck(RowOf(page, camera->serial()), TRUE);
  Select(page, RowOf(page, camera->serial()));
  RunPtzTest(page, [&](CAuxPtzDlg& dialog) {
    // A step's run time lasts until a stop is asked for.
    dialog.m_wait = [&dialog](int, int) {
      while (dialog.IsRunning() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    };
    AddStep(dialog, IDC_AUXPTZ_TOP, 300, 0);
    ASSERT_TRUE(Eventually([&] { return camera->PtzMoves().size() == 1; })) << "the button press";
    dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"5");
    const HWND start = dialog.GetDlgItem(IDC_AUXPTZ_STARTPTZ)->GetSafeHwnd();
    ui::testing::Click(start);
    ASSERT_TRUE(Eventually([&] { return camera->PtzMoves().size() == 2; })) << "the first step moves";
    // Stop and start again before the window has handled anything: the stopped job still waits for this window
    // to send its step's stop.
    ui::testing::Click(start);
    ui::testing::Click(start);
    ASSERT_TRUE(Eventually([&] { return camera->PtzMoves().size() == 4; }));
    // Gives the old job's end message time to reach the window. Had it been taken for the new
    // job's end, the button text and the disabled loop button checked below would have changed.
    ui::testing::PumpFor(50);
    std::vector<std::string> names;
    for (const auto& move : camera->PtzMoves()) names.push_back(move.what);
    EXPECT_EQ(names, (std::vector<std::string>{"up", "up", "stop", "up"})) << "the stopped step was stopped";
    CString text;
    dialog.GetDlgItemText(IDC_AUXPTZ_STARTPTZ, text);
    EXPECT_EQ(text, CString(L"停止执行")) << "the stopped job's end left the new job's button alone";
    EXPECT_FALSE(dialog.GetDlgItem(IDC_AUXPTZ_STARTTIMER)->IsWindowEnabled());
    EXPECT_EQ(dialog.IsRunning(), 1);
    ui::testing::Click(start);
    // The job uses the dialog and its wait hook, so it has to be over before the script returns
    // and the dialog closes.
    ASSERT_TRUE(Eventually([&] { return dialog.IsExited() != 0; }));
  });
}

// Without the device configuration right every command of the PTZ test that would reach a camera says so with
// the tools page's text, and no camera hears of it; the steps can still be recorded.
TEST_F(ToolsDeviceTest, ThePtzTestSaysSoForEachCommandWithoutTheRight) {
  AddCamera("SN-N1");
  CPellanVisionToolsDlg& page = SearchedPage(1);
  camsim::Camera* camera = m_sim->camera(0);
  page.m_list.SetCheck(0, TRUE);
  Select(page, 0);
  RunPtzTest(page, [&](CAuxPtzDlg& dialog) {
    // The right is withdrawn only after the dialog is open, so each command has to ask for it at
    // the moment it is used.
    telvane::test::GrantRights({"syscfg"});
    // Valid values, so that a refusal can come from the missing right alone and not from the
    // checks of count and interval.
    dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"3");
    dialog.SetDlgItemText(IDC_AUXPTZ_INTERVAL, L"1");
    struct Case {
      const char* name;
      UINT button;
    } cases[] = {{"a pan button", IDC_AUXPTZ_TOP},
                 {"IR-cut day", IDC_AUXPTZ_IRCUTON},
                 {"IR-cut night", IDC_AUXPTZ_IRCUTOFF},
                 {"the IR-cut loop", IDC_AUXPTZ_STARTTIMER},
                 {"the step run", IDC_AUXPTZ_STARTPTZ}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.button == IDC_AUXPTZ_STARTPTZ) {
        // Starting with an empty step list does nothing and would show no message, so this case
        // needs a step first. Recording it presses a pan button, which brings up a refusal box of
        // its own and uses this answer before the start button needs the next one.
        ui::testing::AnswerNextMessageBox(IDOK);  // the pan button below
        AddStep(dialog, IDC_AUXPTZ_LEFT, 100, 0);
        ASSERT_EQ(dialog.m_stepList.GetItemCount(), 1) << "steps are recorded without the right";
      }
      std::wstring shown;
      ui::testing::AnswerNextMessageBox(IDOK, &shown);
      ui::testing::Click(dialog.GetDlgItem(c.button)->GetSafeHwnd());
      EXPECT_EQ(CString(shown.c_str()), CString(L"您没有配置设备的权限"));
      EXPECT_EQ(ui::testing::PendingAnswers(), 0);
      EXPECT_EQ(dialog.IsRunning(), 0);
    }
    // A command sent by mistake would need a moment to show up in the camera's logs.
    ui::testing::PumpFor(100);
    EXPECT_TRUE(camera->PtzMoves().empty());
    EXPECT_TRUE(camera->IrCutLog().empty());
    telvane::test::ResetRights();
  });
}

// Opens the OSD dialog from its button; the script acts in it.
void RunOsd(CPellanVisionToolsDlg& page, const std::function<void(CMediaOSD&)>& script) {
  // Has to come before the click for the same reason as in the PTZ test: the click runs the dialog
  // to its end. The leftover check afterwards tells a dialog that never opened from a script that
  // passed.
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* dialog = dynamic_cast<CMediaOSD*>(CWnd::FromHandle(d));
    ASSERT_NE(dialog, nullptr);
    script(*dialog);
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_OSD)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the dialog opened";
}

TEST_F(ToolsDeviceTest, TheOsdDialogSendsItsBodyToTheCheckedCamerasAndKeepsItsChoices) {
  AddCamera("SN-O1");
  AddCamera("SN-O2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  camsim::Camera* checked = m_sim->camera(0);
  camsim::Camera* other = m_sim->camera(1);
  page.m_list.SetCheck(RowOf(page, checked->serial()), TRUE);
  RunOsd(page, [&](CMediaOSD& dialog) {
    // Saved untouched, the dialog sends its preset title.
    ui::testing::Click(dialog.GetDlgItem(IDC_OSD_SAVE)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return checked->OsdTitle() == "IPCAM"; }));
    // Time and title on one row with the overlay on: refused, nothing sent.
    dialog.SendDlgItemMessage(IDC_OSD_TITLEPOS, CB_SETCURSEL, 1);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(dialog.GetDlgItem(IDC_OSD_SAVE)->GetSafeHwnd());
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    dialog.SendDlgItemMessage(IDC_OSD_TITLEPOS, CB_SETCURSEL, 3);
    // Typed as the operator types it, the space included.
    dialog.SetDlgItemText(IDC_OSD_TITLE, L"");
    ui::testing::Type(dialog.GetDlgItem(IDC_OSD_TITLE)->GetSafeHwnd(), L"Gate 1");
    ui::testing::Click(dialog.GetDlgItem(IDC_OSD_SAVE)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return checked->OsdTitle() == "Gate 1"; }));
    // The title is typed in full-width characters, which lie 0xFEE0 above their ASCII forms:
    // U+FF29 becomes 0x49, "I", and U+FF11 becomes 0x31, "1". The "^2" is already half-width and
    // stays as it is.
    dialog.SetDlgItemText(IDC_OSD_TITLE, L"\xFF29\xFF30\xFF23\xFF21\xFF2D\xFF11^2");
    ui::testing::Click(dialog.GetDlgItem(IDC_OSD_SAVE)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return checked->OsdTitle() == "IPCAM1^2"; }));
    CString title;
    dialog.GetDlgItemText(IDC_OSD_TITLE, title);
    EXPECT_EQ(title, CString(L"IPCAM1^2")) << "the edit shows the half-width text";
    dialog.SendDlgItemMessage(IDC_OSD_SHOW, CB_SETCURSEL, 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OSD_SHOW, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(dialog.GetDlgItem(IDC_OSD_SHOW)->GetSafeHwnd()));
    EXPECT_FALSE(dialog.GetDlgItem(IDC_OSD_TITLE)->IsWindowEnabled());
  });
  // Save was clicked four times and one click was refused, so the camera must have logged three
  // requests with command 525.
  size_t sets = 0;
  for (const std::string& request : checked->ReceivedRequestsWithSub())
    sets += request == "SYSTEM_CONFIG_SET_MESSAGE:525:0";
  EXPECT_EQ(sets, 3u);
  EXPECT_TRUE(other->OsdTitle().empty());
  // The next opening shows what was last sent.
  RunOsd(page, [&](CMediaOSD& dialog) {
    CString title;
    dialog.GetDlgItemText(IDC_OSD_TITLE, title);
    EXPECT_EQ(title, CString(L"IPCAM1^2"));
    // The position was moved to entry 1 and back to 3 during the first opening; 3 was the one last
    // sent and is the one kept.
    EXPECT_EQ(dialog.Choice().titlePos, 3);
  });
}

// Opens the time dialog from the time menu's command; the script acts in it.
void RunTimeSet(CPellanVisionToolsDlg& page, const std::function<void(CSYSTimeSet&)>& script) {
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* dialog = dynamic_cast<CSYSTimeSet*>(CWnd::FromHandle(d));
    ASSERT_NE(dialog, nullptr);
    script(*dialog);
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  // The command goes straight to the page as the menu would send it, without opening the menu.
  page.SendMessage(WM_COMMAND, ID_CHANGETIME, 0);
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the dialog opened";
}

// CB_SETCURSEL does not notify the parent of a combo box. The CBN_SELCHANGE a user's choice would
// cause is sent by hand, because the dialog shows, hides and enables its fields when it gets it.
void SelectEntry(CWnd& dialog, int id, int entry) {
  dialog.SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(entry));
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->GetSafeHwnd()));
}

TEST_F(ToolsDeviceTest, TheTimeDialogSendsTheConfigurationAndInManualModeTheTime) {
  AddCamera("SN-T1");
  AddCamera("SN-T2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  camsim::Camera* checked = m_sim->camera(0);
  camsim::Camera* other = m_sim->camera(1);
  page.m_list.SetCheck(RowOf(page, checked->serial()), TRUE);
  RunTimeSet(page, [&](CSYSTimeSet& dialog) {
    CString text;
    dialog.GetDlgItemText(IDC_TMSET_PORT, text);
    EXPECT_EQ(text, CString(L"0"));
    EXPECT_TRUE(dialog.GetDlgItem(IDC_TMSET_SERVER)->IsWindowVisible());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_TMSET_TIME)->IsWindowVisible());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_TMSET_DELTA)->IsWindowEnabled());
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(dialog.GetDlgItem(IDC_TMSET_SAVE)->GetSafeHwnd());
    EXPECT_EQ(CString(shown.c_str()), CString(L"NTP服务器端口错误")) << "port 0 right after opening";

    // The blanks around the server address must be gone from the body sent, as the expected text
    // below shows.
    dialog.SetDlgItemText(IDC_TMSET_SERVER, L" 127.0.0.1 ");
    dialog.SetDlgItemText(IDC_TMSET_PORT, L"123");
    dialog.SetDlgItemText(IDC_TMSET_INTERVAL, L"60");
    SelectEntry(dialog, IDC_TMSET_ZONE, 27);  // GMT+08:00
    SelectEntry(dialog, IDC_TMSET_DST, 1);
    EXPECT_TRUE(dialog.GetDlgItem(IDC_TMSET_DELTA)->IsWindowEnabled());
    // Entries count from 0 while the body counts from 1: month entry 2 becomes M03 and week entry
    // 1 becomes W2. The end of summer time is left at its first entries and gives M01W1.
    SelectEntry(dialog, IDC_TMSET_STARTMONTH, 2);
    SelectEntry(dialog, IDC_TMSET_STARTWEEK, 1);
    SelectEntry(dialog, IDC_TMSET_DELTA, 1);
    // The control needs a complete, valid date, but only the time of day reaches the body, as
    // T02:00:00.
    SYSTEMTIME two{};
    two.wYear = 2026, two.wMonth = 1, two.wDay = 1, two.wHour = 2;
    static_cast<CDateTimeCtrl*>(dialog.GetDlgItem(IDC_TMSET_STARTTIME))->SetTime(&two);
    static_cast<CDateTimeCtrl*>(dialog.GetDlgItem(IDC_TMSET_ENDTIME))->SetTime(&two);
    ui::testing::Click(dialog.GetDlgItem(IDC_TMSET_SAVE)->GetSafeHwnd());
    // TimeZone follows the same scale as the clock command: 720 plus the offset in minutes, so
    // GMT+08:00 gives 720 + 480 = 1200. Delta entry 1 stands for 60 minutes.
    EXPECT_TRUE(Eventually([&] {
      return checked->ConfigBlock(222) ==
             "<TimeConfig TimeMode=\"NTP\" TimeZone=\"1200\"><NTPConfig ServerIP=\"127.0.0.1\" ServerPort=\"123\" "
             "RefreshInterval=\"60\" /><DST Enable=\"1\" StartTime=\"M03W2D0T02:00:00\" "
             "EndTime=\"M01W1D0T02:00:00\" Delta=\"60\" /></TimeConfig>";
    })) << checked->ConfigBlock(222);

    // Manual: 222 then 1005, and the camera's clock follows.
    SelectEntry(dialog, IDC_TMSET_MODE, 1);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_TMSET_SERVER)->IsWindowVisible());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_TMSET_TIME)->IsWindowVisible());
    SYSTEMTIME manual{};
    manual.wYear = 2026, manual.wMonth = 12, manual.wDay = 15, manual.wHour = 8;
    static_cast<CDateTimeCtrl*>(dialog.GetDlgItem(IDC_TMSET_TIME))->SetTime(&manual);
    ui::testing::Click(dialog.GetDlgItem(IDC_TMSET_SAVE)->GetSafeHwnd());
    // The configuration goes out before the time, so the 1005 command as the last entry of the log
    // means that both have arrived.
    EXPECT_TRUE(Eventually([&] {
      const auto log = checked->ReceivedRequestsWithSub();
      return !log.empty() && log.back() == "SYSTEM_CONTROL_MESSAGE:1005:0";
    }));
  });
  // The first save, with port 0, must not appear here. What remains is one 222 from the NTP save,
  // then 222 and 1005 from the manual one.
  std::vector<std::string> sends;
  for (const std::string& request : checked->ReceivedRequestsWithSub()) {
    if (request.find(":222:") != std::string::npos || request.find(":1005:") != std::string::npos)
      sends.push_back(request);
  }
  EXPECT_EQ(sends, (std::vector<std::string>{"SYSTEM_CONFIG_SET_MESSAGE:222:0", "SYSTEM_CONFIG_SET_MESSAGE:222:0",
                                             "SYSTEM_CONTROL_MESSAGE:1005:0"}));
  EXPECT_NE(checked->ConfigBlock(222).find("TimeMode=\"MANUAL\""), std::string::npos);
  // In manual mode the port is sent empty, while the refresh interval typed earlier is still
  // carried along.
  EXPECT_NE(checked->ConfigBlock(222).find("ServerPort=\"\" RefreshInterval=\"60\""), std::string::npos);
  std::tm utc{};
  // 08:00 on 15 December in the zone eight hours ahead is 00:00 UTC that day; tm_mon counts from
  // 0, so 11 is December. The expected offset is that moment minus the present, with five seconds
  // allowed for the time the test itself takes.
  utc.tm_year = 2026 - 1900, utc.tm_mon = 11, utc.tm_mday = 15;
  const int64_t expected = int64_t(timegm(&utc)) - int64_t(std::time(nullptr));
  EXPECT_LE(std::llabs(checked->ClockOffsetSeconds() - expected), 5) << "the camera's clock is 00:00 UTC that day";
  const auto otherLog = other->ReceivedRequestsWithSub();
  EXPECT_EQ(std::count(otherLog.begin(), otherLog.end(), "SYSTEM_CONFIG_SET_MESSAGE:222:0"), 0)
      << "only checked cameras";
}

// Answers the P2P form: types the code (null cancels) and presses OK.
void AnswerP2PForm(const wchar_t* code, const std::function<void(CUpdateDlg&)>& look = nullptr) {
  // Both arguments are captured by value, because the script runs later, at the click, when this
  // function has long returned.
  ui::testing::AnswerNextModal([code, look](HWND d) {
    auto* form = dynamic_cast<CUpdateDlg*>(CWnd::FromHandle(d));
    ASSERT_NE(form, nullptr);
    if (look) look(*form);
    if (code == nullptr) {
      ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    // The input is found by its field name and the control id is taken from the field, so no fixed
    // id is needed here.
    _FORM_FIELD* key = form->FindField("KeyInfo");
    ASSERT_NE(key, nullptr);
    form->SetDlgItemText(key->ctrlId, code);
    ui::testing::Click(form->GetDlgItem(CUpdateDlg::kSaveButtonId)->GetSafeHwnd());
  });
}

TEST_F(ToolsDeviceTest, P2PActivationWritesTheTypedCodeToTheOneCheckedLoggedInCamera) {
  AddCamera("SN-K1");
  AddCamera("SN-K2");
  CPellanVisionToolsDlg& page = SearchedPage(2);
  // Both logins must be complete before the cases begin. A login finishing later could overwrite
  // the state that a case sets by hand.
  ASSERT_TRUE(Eventually([&] {
    _SEARCH_DEVICE_INFO a, b;
    return page.m_model.CopyBySerial("SN-K1", &a) && page.m_model.CopyBySerial("SN-K2", &b) &&
           a.nConnectState == kConnectLoggedIn && b.nConnectState == kConnectLoggedIn;
  }));
  camsim::Camera* camera = m_sim->camera(0)->serial() == "SN-K1" ? m_sim->camera(0) : m_sim->camera(1);
  struct Refusal {
    const char* name;
    std::vector<const char*> checked;
    bool offline;
    const wchar_t* code;  // typed into the form (null: the form is not reached)
    const wchar_t* message;
  } refusals[] = {
      {"none", {}, false, nullptr, L"请选择一个需要激活P2P功能的设备"},
      {"two", {"SN-K1", "SN-K2"}, false, nullptr, L"请选择一个需要激活P2P功能的设备"},
      {"not logged in", {"SN-K1"}, true, nullptr, L"选择的设备未登录成功，无法激活P2P功能"},
      {"empty code", {"SN-K1"}, false, L"", L"输入的P2P授权信息无效"},
  };
  for (const Refusal& r : refusals) {
    // Every case starts without check marks and sets the login state anew. The last one leaves
    // SN-K1 checked and logged in, which is just what the successful activation after the loop
    // needs.
    for (int row = 0; row < page.m_list.GetItemCount(); ++row) page.m_list.SetCheck(row, FALSE);
    for (const char* serial : r.checked) page.m_list.SetCheck(RowOf(page, serial), TRUE);
    const int state = r.offline ? kConnectNone : kConnectLoggedIn;
    page.m_model.Update("SN-K1", [state](_SEARCH_DEVICE_INFO& record) { record.nConnectState = state; });
    // The form is answered only where the case gets that far: the first three refusals come before
    // it, and an unused answer would be reported as left over.
    if (r.code != nullptr) AnswerP2PForm(r.code);
    std::wstring shown;
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(page.GetDlgItem(IDC_TOOLS_P2PKEY)->GetSafeHwnd());
    EXPECT_EQ(CString(shown.c_str()), CString(r.message)) << r.name;
    EXPECT_EQ(ui::testing::PendingAnswers(), 0) << r.name;
  }
  const size_t before = Count(camera, "SYSTEM_CONTROL_MESSAGE:1033:0");
  EXPECT_EQ(before, 0u) << "nothing was sent";

  // The quote and the ampersand have a meaning in XML, so the camera stores the same code only if
  // it was escaped on the way out.
  const std::string code = "AB\"12&cd";
  AnswerP2PForm(L"AB\"12&cd", [](CUpdateDlg& form) {
    _FORM_FIELD* serial = form.FindField("DeviceSN");
    ASSERT_NE(serial, nullptr);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_P2PKEY)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_TRUE(Eventually([&] { return camera->config().userData == code; })) << camera->config().userData;
  // The next search shows it in the user data column.
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
  EXPECT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-K1"), 9) == CString(L"AB\"12&cd"); }))
      << ::testing::PrintToString(Cell(page, RowOf(page, "SN-K1"), 9));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
}

CPoint TopLeftOf(CWnd& dialog, int id) {
  // GetWindowRect gives screen coordinates. Converted to the dialog's client area they match the
  // fixed layout positions, and they shift when the dialog scrolls.
  CRect r;
  dialog.GetDlgItem(id)->GetWindowRect(&r);
  dialog.ScreenToClient(&r);
  return r.TopLeft();
}

TEST_F(ToolsDeviceTest, OsdAndTimeDialogsLayOutFixedPixelsAndScrollWhenSmall) {
  CPellanVisionToolsDlg& page = SearchedPage(0);
  RunOsd(page, [&](CMediaOSD& dialog) {
    EXPECT_EQ(TopLeftOf(dialog, IDC_OSD_SHOW), CPoint(240, 90));
    EXPECT_EQ(TopLeftOf(dialog, IDC_OSD_TITLE), CPoint(240, 215));
    EXPECT_EQ(TopLeftOf(dialog, IDC_OSD_SAVE), CPoint(535, 250));
    // Smaller than the content, so the scroll range must appear; after one page down the save
    // button has to sit above its unscrolled position of 250.
    dialog.MoveWindow(0, 0, 400, 150);
    ui::testing::PumpFor(20);
    int minimum = 0, maximum = 0;
    dialog.GetScrollRange(SB_VERT, &minimum, &maximum);
    EXPECT_EQ(maximum, 230);
    dialog.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_LT(TopLeftOf(dialog, IDC_OSD_SAVE).y, 250) << "the content moved up";
  });
  RunTimeSet(page, [&](CSYSTimeSet& dialog) {
    EXPECT_EQ(TopLeftOf(dialog, IDC_TMSET_MODE), CPoint(202, 100));
    EXPECT_EQ(TopLeftOf(dialog, IDC_TMSET_ZONE), CPoint(202, 128));
    const int networkSave = TopLeftOf(dialog, IDC_TMSET_SAVE).y;
    SelectEntry(dialog, IDC_TMSET_MODE, 1);
    // The manual time takes the place of the server field instead of leaving a gap. Rows are 28
    // pixels apart, as 128 - 100 above shows, so two rows fewer move the save button up by 56.
    EXPECT_EQ(TopLeftOf(dialog, IDC_TMSET_TIME).y, TopLeftOf(dialog, IDC_TMSET_SERVER).y);
    EXPECT_EQ(TopLeftOf(dialog, IDC_TMSET_SAVE).y, networkSave - 56) << "two rows fewer";
    dialog.MoveWindow(0, 0, 400, 200);
    ui::testing::PumpFor(20);
    int minimum = 0, maximum = 0;
    dialog.GetScrollRange(SB_HORZ, &minimum, &maximum);
    EXPECT_EQ(maximum, 580);
  });
}

TEST_F(ToolsDeviceTest, VideoTestParametersAreCheckedOnlyWhenTheTestIsEnabled) {
  struct Case {
    const char* name;
    int enable;
    const wchar_t* capture;
    const wchar_t* interval;
    const wchar_t* duration;
    const wchar_t* message;  // null: accepted
  } cases[] = {
      {"duration equal to the interval", 1, L"600", L"180", L"180", L"录制间隔应比录制时长大"},
      {"duration above the interval", 1, L"600", L"100", L"180", L"录制间隔应比录制时长大"},
      {"interval one longer", 1, L"600", L"181", L"180", nullptr},
      {"disabled takes anything", 0, L"0", L"10", L"100", nullptr},
      {"snapshot interval 0", 1, L"0", L"600", L"180", L"抓拍间隔、录制间隔和录制时长至少为1秒"},
      {"text reads as 0", 1, L"600", L"abc", L"180", L"抓拍间隔、录制间隔和录制时长至少为1秒"},
      {"negative duration", 1, L"600", L"600", L"-5", L"抓拍间隔、录制间隔和录制时长至少为1秒"},
      {"an interval past 32 bits is long, not 0", 1, L"600", L"4294967296", L"180", nullptr},
      {"a duration past 32 bits is long, not 600", 1, L"600", L"601", L"4294967896", L"录制间隔应比录制时长大"},
      {"a snapshot interval far below 0", 1, L"-4294967295", L"600", L"180", L"抓拍间隔、录制间隔和录制时长至少为1秒"},
  };
  // The wide numbers catch a cut to 32 bits. 4294967296 is 2^32 and would become 0; 4294967896 is
  // 2^32 + 600 and would pass as 600 below the interval of 601; -4294967295 would become 1 and
  // look like a valid snapshot interval.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVideoTestParamDlg dialog(m_host.get(), L"zh-cn");
    std::wstring shown;
    ui::testing::AnswerNextModal([&](HWND d) {
      CString text;
      dialog.GetDlgItemText(IDC_VTP_CAPTIME, text);
      EXPECT_EQ(text, CString(L"600")) << "every opening shows the factory values";
      dialog.GetDlgItemText(IDC_VTP_RECDURATION, text);
      EXPECT_EQ(text, CString(L"180"));
      EXPECT_EQ(dialog.m_chkEnable.GetCheck(), 0);
      dialog.m_chkEnable.SetCheck(c.enable);
      dialog.SetDlgItemText(IDC_VTP_CAPTIME, c.capture);
      dialog.SetDlgItemText(IDC_VTP_RECINTERVAL, c.interval);
      dialog.SetDlgItemText(IDC_VTP_RECDURATION, c.duration);
      // The box opens inside the apply click, so its answer is registered only now, and only when
      // a refusal is expected.
      if (c.message != nullptr) ui::testing::AnswerNextMessageBox(IDOK, &shown);
      ui::testing::Click(dialog.GetDlgItem(IDC_VTP_APPLY)->GetSafeHwnd());
      // A refused apply leaves the dialog open and it has to be cancelled here; an accepted one
      // has closed it already, hence the window check.
      if (::IsWindow(d) && c.message != nullptr) ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(result, c.message == nullptr ? IDOK : IDCANCEL);
    EXPECT_EQ(CString(shown.c_str()), CString(c.message == nullptr ? L"" : c.message));
    if (c.enable != 0 && c.message == nullptr) {
      // Accepted intervals are clamped to the range of an int: 181 stays 181 and 4294967296
      // becomes INT_MAX.
      EXPECT_EQ(dialog.m_nRecordInterval, std::clamp<long long>(std::wcstoll(c.interval, nullptr, 10), 1, INT_MAX));
    }
  }
}

// Opens the play test from the page's button; the script acts in it.
void RunPlayTest(CPellanVisionToolsDlg& page, const std::function<void(CPlayVideoDlg&)>& script) {
  ui::testing::AnswerNextModal([&](HWND d) {
    auto* dialog = dynamic_cast<CPlayVideoDlg*>(CWnd::FromHandle(d));
    ASSERT_NE(dialog, nullptr);
    script(*dialog);
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PLAYVIDEO)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0) << "the dialog opened";
}

std::vector<fs::path> FilesUnder(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  // The folder appears only with the first play, and iterating over a missing one throws; here it
  // simply counts as having no files.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

int PlayingWindows(CPlayVideoDlg& dialog) {
  int n = 0;
  // Counts all play windows, not just those the grid shows, since hidden windows can play too.
  for (int k = 0; k < kPlayWindows; ++k) n += dialog.Item(k).feed.PlayHandle() != 0;
  return n;
}

TEST_F(ToolsDeviceTest, PlayTestPlaysTypedAddressesAndRecorderChannelsWindowAfterWindow) {
  camsim::Camera* camera = AddCamera("SN-V1", AtAddress("127.0.0.11"));
  camsim::Camera* recorder = AddCamera("SN-V2", AtAddress("127.0.0.12", 4));
  CPellanVisionToolsDlg& page = SearchedPage(2);
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    CString text;
    dialog.GetDlgItemText(IDC_PLAYV_ADDR, text);
    EXPECT_EQ(text, CString(L"")) << "the address starts empty";
    dialog.GetDlgItemText(IDC_PLAYV_PORT, text);
    EXPECT_EQ(text, CString(L"554"));
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_GETCURSEL), 0);
    // The first opening has a grid of 6 by 6.
    EXPECT_EQ(dialog.ShownWindows(), 36);
    EXPECT_TRUE(fs::is_directory(m_folder / "testvideo"));

    // A typed camera: sub stream unless the main-stream box is checked.
    dialog.SetDlgItemText(IDC_PLAYV_ADDR, L"127.0.0.11");
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_START)->GetSafeHwnd());
    // A stream key in the window and an open stream 1 at the camera together show that it plays,
    // and that it plays the sub stream.
    EXPECT_TRUE(Eventually([&] { return dialog.Item(0).feed.StreamKey() != nullptr && camera->OpenStreams(1) == 1; }));
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_GETCURSEL), 1) << "the next window is chosen";
    EXPECT_EQ(dialog.Item(0).strFolder, (m_folder / "testvideo").string() + "\\127.0.0.11");

    // A recorder's channel 2 through the TPS form, with the channel's stream number.
    dialog.SetDlgItemText(IDC_PLAYV_ADDR, L"127.0.0.12");
    dialog.SetDlgItemText(IDC_PLAYV_CHANNEL, L"2");
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_NVR)->GetSafeHwnd());
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_START)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] {
      return dialog.Item(1).feed.StreamKey() != nullptr && recorder->OpenStreams(IPC_NVR_CHANNEL_STREAM | 2) == 1;
    }));
    EXPECT_EQ(dialog.Item(1).strFolder, (m_folder / "testvideo").string() + "\\127.0.0.12") << "the typed address";
    // A channel the recorder does not have plays nothing.
    EXPECT_EQ(dialog.StartPlay("127.0.0.12", 554, 2, 9, true, 0), 0);
    ui::testing::PumpFor(300);
    EXPECT_EQ(dialog.Item(2).feed.StreamKey(), nullptr);

    // The last window leaves the list without a choice: start and stop do nothing until one is chosen.
    EXPECT_EQ(dialog.StartPlay("127.0.0.11", 554, 63, 0, false, 1), 0);
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_GETCURSEL), -1);
    EXPECT_EQ(dialog.StartPlay("127.0.0.11", 554, -1, 0, false, 1), -1);
    EXPECT_EQ(dialog.StartPlay("127.0.0.11", 554, 64, 0, false, 1), -1);
    const int before = PlayingWindows(dialog);
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_START)->GetSafeHwnd());
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_STOP)->GetSafeHwnd());
    EXPECT_EQ(PlayingWindows(dialog), before);

    // The grid buttons.
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_GRID4)->GetSafeHwnd());
    EXPECT_EQ(dialog.ShownWindows(), 4);
    // Four windows are numbers 0 to 3, so window 4 is the first one hidden.
    EXPECT_FALSE(dialog.Item(4).pVideo->IsWindowVisible());
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_GRID64)->GetSafeHwnd());
    EXPECT_TRUE(dialog.Item(63).pVideo->IsWindowVisible());

    // Stop all: every play ends and the first window is chosen again.
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_STOPALL)->GetSafeHwnd());
    EXPECT_EQ(PlayingWindows(dialog), 0);
    EXPECT_EQ(dialog.SendDlgItemMessage(IDC_PLAYV_WINDOW, CB_GETCURSEL), 0);
    EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(1) == 0 && recorder->OpenStreams(0x20102) == 0; }));
    // A grid unlike the 6 by 6 of the start, so the 9 windows found at the next opening can only
    // come from this call.
    dialog.SetLayout(3, 3);
  });
  // The grid survives the closing.
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) { EXPECT_EQ(dialog.ShownWindows(), 9); });
}

// A site with its own password ("defpass.txt") plays with it, as the search logged the camera in with it (without
// the file the built-in one plays, above).
TEST_F(ToolsDeviceTest, PlayTestLogsInWithTheSitesDefaultPassword) {
  camsim::CameraConfig site = AtAddress("127.0.0.13");
  // Replaces the camera's account list, so the built-in password no longer opens this camera.
  site.accounts = {camsim::Account{"admin", "site-pass", "Administrator", "Enable"}};
  camsim::Camera* camera = AddCamera("SN-V3", site);
  // Written before the search, because the search already logs in with it. The closing line break
  // is not part of the password.
  std::ofstream(m_folder / "defpass.txt", std::ios::binary) << "admin\nsite-pass\n";
  CPellanVisionToolsDlg& page = SearchedPage(1);
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    ASSERT_EQ(dialog.StartPlay("127.0.0.13", 554, 0, 0, false, 1), 0);
    EXPECT_TRUE(Eventually([&] { return dialog.Item(0).feed.StreamKey() != nullptr && camera->OpenStreams(1) == 1; }));
  });
}

// The play test's player calls, passed on and logged.
std::mutex g_playerLogLock;
std::vector<std::string> g_playerLog;
void LogPlayer(const char* what) {
  // The player calls may come from more than one thread, and the lock keeps their entries whole.
  std::lock_guard<std::mutex> lock(g_playerLogLock);
  g_playerLog.emplace_back(what);
}

TEST_F(ToolsDeviceTest, ThePlayTestCarriesTheProgramIconAndDrawsItWhenMinimised) {
  CPellanVisionToolsDlg& page = SearchedPage(0);
  // LoadIcon returns the same shared handle for the same resource, so comparing handles is enough
  // and the icon must not be destroyed.
  HICON program = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME));
  ASSERT_NE(program, nullptr);
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    EXPECT_EQ(dialog.GetIcon(TRUE), program);
    EXPECT_EQ(dialog.GetIcon(FALSE), program);
    CRect client;
    dialog.GetClientRect(&client);
    // The icon is 32 pixels wide and is drawn at (width - 32 + 1) / 2; 16 more is its middle. For
    // a width of 200 that is 84 + 16 = 100.
    const CPoint centre((client.Width() - 32 + 1) / 2 + 16, (client.Height() - 32 + 1) / 2 + 16);
    const COLORREF lensCentre = RGB(10, 30, 70);  // the middle of the program icon
    auto centreColour = [&] {
      // Invalidating and updating paints at once, so the pixel read next belongs to the present
      // state and not to the one before the window was minimised.
      dialog.Invalidate(TRUE);
      dialog.UpdateWindow();
      CClientDC dc(&dialog);
      return dc.GetPixel(centre);
    };
    EXPECT_NE(centreColour(), lensCentre) << "shown normally, the page is drawn";
    dialog.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(dialog.IsIconic());
    EXPECT_EQ(centreColour(), lensCentre) << "minimised, the icon is drawn in the middle";
    dialog.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(dialog.IsIconic());
  });
  EXPECT_FALSE(page.IsIconic()) << "the tools page is a child of its tab and is never minimised";
}

TEST_F(ToolsDeviceTest, StopAllAsksEveryPlayToEndBeforeTheFirstStopWaits) {
  for (int i = 0; i < 3; ++i) AddCamera("SN-S" + std::to_string(i), AtAddress("127.0.0.7" + std::to_string(i)));
  CPellanVisionToolsDlg& page = SearchedPage(3);
  PreviewPlayerCalls calls;
  // The hooks log the call and then pass it on to the player, so the streams really end and only
  // the order is observed.
  calls.closeStreamWithoutWait = [](void* key) -> LONG {
    LogPlayer("close");
    return IP_TPS_CloseStreamWitoutWait(key);
  };
  calls.deleteStream = [](void* key) -> LONG {
    LogPlayer("delete");
    return IP_TPS_DeleteStream(key);
  };
  // Built here and not through the page's button, because the hooks are handed over in the
  // constructor.
  CPlayVideoDlg dialog(&page, calls);
  ui::testing::AnswerNextModal([&](HWND d) {
    for (int k = 0; k < 3; ++k) dialog.StartPlay("127.0.0.7" + std::to_string(k), 554, k, 0, false, 1);
    // Every window needs its stream first; a window without one would have nothing to close and
    // the log would be shorter.
    EXPECT_TRUE(Eventually([&] {
      for (int k = 0; k < 3; ++k) {
        if (dialog.Item(k).feed.StreamKey() == nullptr) return false;
      }
      return true;
    }));
    g_playerLog.clear();
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_STOPALL)->GetSafeHwnd());
    std::lock_guard<std::mutex> lock(g_playerLogLock);
    // Three closes that do not wait come before the first delete, which does. The streams can then
    // end side by side, and the waits do not add up window after window.
    EXPECT_EQ(g_playerLog, (std::vector<std::string>{"close", "close", "close", "delete", "delete", "delete"}));
    ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  dialog.DoModal();
}

TEST_F(ToolsDeviceTest, BatchPlayStartsTheCheckedRowsAmongTheFirst64EvenBeyondTheGrid) {
  AddCamera("SN-A1", AtAddress("127.0.0.21"));
  CPellanVisionToolsDlg& page = SearchedPage(1);
  // 69 more rows of cameras that do not answer: their plays start all the same.
  page.m_nSearching = 1;
  // m_nSearching is set to 1 around this loop so that the page takes the records as it does during
  // a search. Each row gets its own serial and address.
  for (int i = 0; i < 69; ++i) {
    _IPC_SEARCH_RECORD record{};
    SetFieldText(record.SerialNumber, "SN-R" + std::to_string(100 + i));
    SetFieldText(record.IpAddress, "127.0.1." + std::to_string(1 + i));
    record.MediaPort = 554;
    record.ControlPort = 9;
    page.AddSearchedDevice(0, record);
  }
  page.m_nSearching = 0;
  ASSERT_EQ(page.m_list.GetItemCount(), 70);
  // Row 1 stays unchecked to make a gap, and six rows lie beyond the 64th.
  for (int row = 0; row < 70; ++row) page.m_list.SetCheck(row, row != 1);  // 69 checked
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_GRID4)->GetSafeHwnd());
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_BATCHPLAY)->GetSafeHwnd());
    EXPECT_EQ(PlayingWindows(dialog), 63) << "rows 0 and 2 to 63";
    EXPECT_EQ(dialog.ShownWindows(), 4) << "the grid stays";
    // The windows are filled without gaps: row 0 plays in window 0, row 2 in window 1 and so on up
    // to row 63 in window 62. That leaves window 63 empty, and rows 64 to 69 are not played
    // although they are checked.
    int window = 0;
    for (int row = 0; row < 64; ++row) {
      if (row == 1) continue;
      _SEARCH_DEVICE_INFO record;
      ASSERT_TRUE(page.m_model.CopyBySerial(page.RowSerial(row), &record));
      EXPECT_EQ(dialog.Item(window).strFolder,
                (m_folder / "testvideo").string() + "\\" + FieldText(record.SearchRecord.IpAddress))
          << window;
      ++window;
    }
    EXPECT_EQ(dialog.Item(63).feed.PlayHandle(), 0);
    // Window 10 plays, but a grid of four does not show it.
    EXPECT_FALSE(dialog.Item(10).pVideo->IsWindowVisible());
  });
}

TEST_F(ToolsDeviceTest, TheTimedTestSnapshotsAndRecordsPlayingWindowsIntoTheirFolders) {
  AddCamera("SN-T1", AtAddress("127.0.0.31"));
  CPellanVisionToolsDlg& page = SearchedPage(1);
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    ASSERT_EQ(dialog.StartPlay("127.0.0.31", 554, 0, 0, false, 1), 0);
    ASSERT_EQ(dialog.StartPlay("..\\..\\outside", 554, 1, 0, false, 1), 0);  // a hostile text: no folder
    ASSERT_TRUE(Eventually([&] { return dialog.Item(0).feed.StreamKey() != nullptr; }));
    EXPECT_EQ(dialog.Item(1).strFolder, "");
    // Virtual time: every wait moves the clock; at the marks it holds until the test lets it go on.
    std::atomic<int64_t> clock{1000000};
    // Both values are atomic because the job's thread reads them while the test changes them. They
    // are milliseconds: 601000 after the start is the first mark.
    std::atomic<int64_t> holdAt{1000000 + 601000};
    dialog.m_clock = [&] { return clock.load(); };
    dialog.m_wait = [&](int ms, int) {
      // Holds the job at a mark so the test can look at the files in peace. The IsRunning check
      // lets a stop through; without it a job held here could not end.
      while (clock.load() >= holdAt.load() && dialog.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      clock += ms;
      return dialog.IsRunning() != 0;
    };
    // Takes the place of the parameter dialog, so the click starts the test at once with the given
    // values.
    dialog.m_askParams = [](VideoTestParams* p) {
      *p = {1, 600, 600, 180};
      return true;
    };
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_IMGTEST)->GetSafeHwnd());
    const fs::path folder = m_folder / "testvideo" / "127.0.0.31";
    // Nothing before ten minutes.
    ASSERT_TRUE(Eventually([&] { return clock.load() >= holdAt.load(); }));
    ui::testing::PumpFor(100);
    EXPECT_TRUE(FilesUnder(folder, ".jpg").empty());
    holdAt = 1000000 + 700000;  // the pass at 601 s snapshots and starts recording
    EXPECT_TRUE(Eventually([&] { return FilesUnder(folder, ".jpg").size() == 1; }));
    EXPECT_TRUE(Eventually([&] { return FilesUnder(folder, ".mp4").size() == 1; }, 10000)) << "a recording runs";
    holdAt = 1000000 + 790000;  // the pass after 781 s stops it
    ASSERT_TRUE(Eventually([&] { return clock.load() >= holdAt.load(); }));
    ui::testing::PumpFor(100);
    // Stopping a record that is not running is answered with this error, which shows that the
    // schedule had already stopped it.
    EXPECT_EQ(IP_NET_DVR_StopRecord(dialog.Item(0).feed.PlayHandle()), IPC_ERR_INVALID_ARGUMENT) << "stopped";
    // Still one: the next snapshot would not be due until another interval of 600 seconds has
    // passed.
    EXPECT_EQ(FilesUnder(folder, ".jpg").size(), 1u);
    // Disabling stops the test.
    dialog.m_askParams = [](VideoTestParams* p) {
      *p = {0, 10, 10, 100};
      return true;
    };
    // The same button asks for parameters while the test runs. Only the leading 0, which disables
    // the test, matters here.
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_IMGTEST)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return dialog.IsRunning() == 0; }));
    // Only the testvideo folder got files.
    for (const auto& entry : fs::recursive_directory_iterator(m_folder)) {
      if (entry.is_regular_file()) {
        // Searching backwards from position 0 can match only at the start, so this tests whether
        // the path begins with the testvideo folder.
        EXPECT_EQ(entry.path().string().rfind((m_folder / "testvideo").string(), 0), 0u) << entry.path();
      }
    }
  });
}

TEST_F(ToolsDeviceTest, BatchSnapshotsDrawEachCheckedCameraIntoItsWindowUntilStopped) {
  AddCamera("SN-C1", AtAddress("127.0.0.41"));
  AddCamera("SN-C2", AtAddress("127.0.0.42"));
  CPellanVisionToolsDlg& page = SearchedPage(2);
  const fs::path before = fs::current_path();
  // Batch snapshots are saved under a path relative to the working directory, so that is moved
  // into the test's folder. It belongs to the whole process and is put back at the end.
  fs::current_path(m_folder);
  RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
    // Nothing checked: the job ends by itself.
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_BATCHCAP)->GetSafeHwnd());
    EXPECT_TRUE(Eventually([&] { return dialog.IsRunning() == 0; }));
    // The job switches to the full grid, even when no camera is checked.
    EXPECT_EQ(dialog.ShownWindows(), 64);
    page.m_list.SetCheck(0, TRUE);
    page.m_list.SetCheck(1, TRUE);
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_BATCHCAP)->GetSafeHwnd());
    for (int k = 0; k < 2; ++k) {
      _SEARCH_DEVICE_INFO record;
      ASSERT_TRUE(page.m_model.CopyBySerial(page.RowSerial(k), &record));
      const fs::path file = m_folder / (FieldText(record.SearchRecord.IpAddress) + "_cap.jpg");
      EXPECT_TRUE(Eventually([&] { return fs::exists(file); })) << file;
      EXPECT_TRUE(Eventually([&] {
        const QImage picture = ui::testing::Grab(dialog.Item(k).Window());
        // The mask drops the alpha byte, which is set for opaque black as well; what is left is 0
        // only for a black middle, where no picture has been drawn.
        return !picture.isNull() && (picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF) != 0;
      })) << "window "
          << k << " shows the picture";
    }
    ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_BATCHCAP)->GetSafeHwnd());  // stops
    EXPECT_TRUE(Eventually([&] { return dialog.IsRunning() == 0; }));
    page.m_list.SetCheck(0, FALSE);
    page.m_list.SetCheck(1, FALSE);
  });
  fs::current_path(before);
}

// A workbook of one sheet: the first row holds the headings.
void WriteWorkbook(const fs::path& path, const char* sheetTitle, const std::vector<std::vector<std::string>>& rows) {
  lxw_workbook* workbook = workbook_new(path.string().c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetTitle);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // Empty texts write no cell at all, so the import meets a missing cell, as in a sheet where
      // the field was never filled in.
      if (!rows[r][c].empty()) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(),
                               nullptr);
      }
    }
  }
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Runs the import button with the file and waits for the job to end.
void Import(CPellanVisionToolsDlg& page, const fs::path& file) {
  ui::testing::AnswerNextFileDialog({file.string()});
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_IMPORT)->GetSafeHwnd());
  // The import works in a job of its own, so the click returns early. Messages are pumped while
  // waiting, and a little longer after the job has ended, so that rows still on their way reach
  // the list.
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return page.m_importJob.IsRunning() == 0; }, 20000));
  ui::testing::PumpFor(50);
}

TEST_F(ToolsDeviceTest, WorkbookImportTakesTheCameraRowsOfKnownSheetsWithTheFourHeadings) {
  // Longer than the address field can hold: the import keeps 255 characters, and the row must show
  // that shortened text.
  const std::string longAddress(300, '7');
  struct Case {
    const char* name;
    const char* sheet;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> addresses;  // rows added, in order
    std::vector<int> ports;
  } cases[] = {
      {"another sheet title", "Cameras", {{"IP", "User", "Pass", "Port"}, {"10.1.0.1", "admin", "x", "37010"}}, {}, {}},
      {"headings in another case", "Sheet1", {{"ip", "User", "Pass", "Port"}, {"10.1.0.2", "admin", "x", "1"}}, {}, {}},
      {"a heading missing", "Sheet1", {{"IP", "User", "Port"}, {"10.1.0.3", "admin", "1"}}, {}, {}},
      {"other order, extra column, empty port",
       "Worksheet",
       {{"Port", "Note", "Pass", "User", "IP"},
        {"37011", "first", "p1", "u1", "10.1.0.4"},
        {"", "", "p2", "u2", "10.1.0.5"}},
       {"10.1.0.4", "10.1.0.5"},
       {37011, 0}},
      {"a 300-character address",
       "Sheet1",
       {{"IP", "User", "Pass", "Port"}, {longAddress, "a", "b", "9"}},
       {longAddress.substr(0, 255)},
       {9}},
  };
  CPellanVisionToolsDlg& page = SearchedPage(0);
  // The page stays open over all cases and its list keeps growing, so each case counts from the
  // rows present before it. Columns are found by their exact headings, not by position, and an
  // empty port becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = page.m_list.GetItemCount();
    const fs::path file = m_folder / "cameras.xlsx";
    WriteWorkbook(file, c.sheet, c.rows);
    Import(page, file);
    ASSERT_EQ(page.m_list.GetItemCount(), before + static_cast<int>(c.addresses.size()));
    for (size_t i = 0; i < c.addresses.size(); ++i) {
      const int row = before + static_cast<int>(i);
      EXPECT_EQ(Cell(page, row, 0), CString(win::AnsiToWide(c.addresses[i]).c_str()));
      EXPECT_EQ(Cell(page, row, 3), CString(L"---"));
      EXPECT_FALSE(page.m_list.GetCheck(row));
    }
    for (size_t i = 0; i < c.ports.size(); ++i) {
      bool found = false;
      for (const _SEARCH_DEVICE_INFO& r : page.m_model.AddedDevices()) {
        // The records are searched by address, since their order in the model need not be that of
        // the list.
        if (FieldText(r.SearchRecord.IpAddress) != c.addresses[i]) continue;
        found = true;
        EXPECT_EQ(r.SearchRecord.ControlPort, c.ports[i]);
        // The workbook gives only the control port; the media port and the web port get the
        // defaults 554 and 80. The login handle shows that a login has been started for the new
        // camera, whether it answers or not.
        EXPECT_EQ(r.SearchRecord.MediaPort, 554);
        EXPECT_EQ(r.SearchRecord.WebPort, 80);
        EXPECT_EQ(r.SearchRecord.AddedByAddress, 1);
        EXPECT_NE(r.lLoginHandle, 0);
      }
      EXPECT_TRUE(found) << c.addresses[i];
    }
  }
  // A file that is not there.
  std::wstring shown, caption;
  ui::testing::AnswerNextFileDialog({(m_folder / "missing.xlsx").string()});
  ui::testing::AnswerNextMessageBox(IDOK, &shown, &caption);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_IMPORT)->GetSafeHwnd());
  EXPECT_EQ(CString(shown.c_str()), CString(L"所选的文件不存在"));
  EXPECT_EQ(CString(caption.c_str()), CString(L"文件错误"));
  // A missing file is noticed before the job starts, so nothing is running behind the message.
  EXPECT_EQ(page.m_importJob.IsRunning(), 0);
}

// A workbook that unpacks into gigabytes is refused with a message and the page imports the next one; a file
// whose name the code page cannot hold is found.
TEST_F(ToolsDeviceTest, AWorkbookTooLargeToReadIsRefusedWithAMessage) {
  CPellanVisionToolsDlg& page = SearchedPage(0);
  // The literal is split after \xB3 because a hex escape takes every hex digit that follows; the
  // "d" of the name would otherwise be read as part of it.
  const fs::path bomb = m_folder / "\xC5\x81\xC3\xB3" "d\xC5\xBA bomb.xlsx";  // "Łódź bomb.xlsx"
  ASSERT_TRUE(telvane::test::WriteSharedStringBomb(bomb.string(), {"IP", "User", "Pass", "Port"}));
  std::wstring shown, caption;
  ui::testing::AnswerNextMessageBox(IDOK, &shown, &caption);
  Import(page, bomb);
  // The message may come up after the job has ended, so the test keeps pumping until its text is
  // there.
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(CString(shown.c_str()), CString(L"导入文件的内容超出可读取的范围，未导入"));
  EXPECT_EQ(CString(caption.c_str()), CString(L"文件错误"));
  EXPECT_EQ(page.m_list.GetItemCount(), 0);

  const fs::path good = m_folder / "\xC5\x81\xC3\xB3" "d\xC5\xBA.xlsx";
  WriteWorkbook(good, "Sheet1", {{"IP", "User", "Pass", "Port"}, {"10.1.0.9", "admin", "x", "1"}});
  // The refusal must leave the import ready for use: the next click starts a new job, and exactly
  // one row arrives.
  Import(page, good);
  ASSERT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_EQ(Cell(page, 0, 0), CString(L"10.1.0.9"));
}

TEST_F(ToolsDeviceTest, ImportedCamerasLogInAndLearnTheirIdentity) {
  camsim::Camera* camera = AddCamera("SN-I1", AtAddress("127.0.0.61"));
  CPellanVisionToolsDlg& page = SearchedPage(0);
  const fs::path file = m_folder / "one.xlsx";
  WriteWorkbook(file, "Sheet1",
                {{"IP", "User", "Pass", "Port"}, {"127.0.0.61", "admin", "907135", std::to_string(camera->port())}});
  // The workbook has an address and a port but no serial. The serial in column 2 can therefore
  // only have come from the camera after the login.
  Import(page, file);
  ASSERT_EQ(page.m_list.GetItemCount(), 1);
  EXPECT_TRUE(Eventually([&] { return camera->LoginCount() >= 1; }));
  EXPECT_TRUE(Eventually([&] { return Cell(page, 0, 2) == L"SN-I1"; })) << "the camera's identity reached the row";
}

TEST_F(ToolsDeviceTest, ASecondClickStopsTheImportAndClosingThePageDuringOneDoesNotHang) {
  std::vector<std::vector<std::string>> rows = {{"IP", "User", "Pass", "Port"}};
  // 400 rows make the import long enough to be stopped midway. The addresses repeat after 250
  // rows, as i % 250 + 1 stays within 1 to 250.
  for (int i = 0; i < 400; ++i) rows.push_back({"127.0.3." + std::to_string(i % 250 + 1), "admin", "x", "9"});
  const fs::path file = m_folder / "many.xlsx";
  WriteWorkbook(file, "Sheet1", rows);
  CPellanVisionToolsDlg& page = SearchedPage(0);
  ui::testing::AnswerNextFileDialog({file.string()});
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_IMPORT)->GetSafeHwnd());
  // Some rows must be there first, so the second click really meets a running import.
  ASSERT_TRUE(Eventually([&] { return page.m_list.GetItemCount() >= 3; }));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_IMPORT)->GetSafeHwnd());  // stops; no file dialog
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_TRUE(Eventually([&] { return page.m_importJob.IsRunning() == 0; }));
  ui::testing::PumpFor(100);
  const int imported = page.m_list.GetItemCount();
  EXPECT_LT(imported, 400);
  // The count is taken once the job has ended and compared again after a pause, which would show a
  // row that was still on its way.
  ui::testing::PumpFor(200);
  EXPECT_EQ(page.m_list.GetItemCount(), imported) << "no row after the stop";
  // The next click asks for a file again; closing the page while it imports returns.
  ui::FileDialogRequest request;
  ui::testing::AnswerNextFileDialog({file.string()}, &request);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_IMPORT)->GetSafeHwnd());
  EXPECT_EQ(request.kind, ui::FileDialogRequest::Open);
  // Two more rows than before prove that the second import is under way when the page is
  // destroyed. The test passes only if the destruction returns.
  ASSERT_TRUE(Eventually([&] { return page.m_list.GetItemCount() >= imported + 2; }));
  page.DestroyWindow();
  m_page.reset();
}

TEST_F(ToolsDeviceTest, Gallery) {
  AddCamera("SN-G1");
  // Nine channels, one for each window of the grid filled below.
  AddCamera("SN-G2", AtAddress("127.0.0.51", 9));
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CPellanVisionToolsDlg& page = SearchedPage(2, lang);
    // The list's menu over the page, where a right click on the first row opens it.
    Select(page, RowOf(page, "SN-G1"));
    {
      CMenu menu;
      CMenu* popup = page.LoadListMenu(menu);
      ASSERT_NE(popup, nullptr);
      const HMENU shown = popup->GetSafeHmenu();
      page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ui::testing::PumpFor(50);
      QImage picture = ui::testing::Grab(page.GetSafeHwnd());
      // The menu is drawn into a picture of its own and painted over the page's, so no popup has
      // to be open while the page is grabbed.
      const QImage menuPicture = ui::RenderPopup(shown);
      CRect list;
      page.m_list.GetWindowRect(&list);
      page.ScreenToClient(&list);
      QPainter painter(&picture);
      painter.drawImage(QPoint(list.left + 120, list.top + 30), menuPicture);
      // The painter has to let go of the picture before it is saved.
      painter.end();
      QDir().mkpath(TELVANE_GALLERY_DIR);
      const std::string path =
          std::string(TELVANE_GALLERY_DIR) + "/cameratools_listmenu_" + CStringA(lang).GetString() + ".png";
      EXPECT_TRUE(picture.save(QString::fromStdString(path))) << path;
    }
    // Nine windows of the recorder's channels.
    RunPlayTest(page, [&](CPlayVideoDlg& dialog) {
      ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_GRID9)->GetSafeHwnd());
      // Windows count from 0 and channels from 1, so window 0 plays channel 1 and window 8 plays
      // channel 9.
      for (int k = 0; k < 9; ++k) dialog.StartPlay("127.0.0.51", 554, k, k + 1, true, 0);
      dialog.SetDlgItemText(IDC_PLAYV_ADDR, L"127.0.0.51");
      ui::testing::Click(dialog.GetDlgItem(IDC_PLAYV_NVR)->GetSafeHwnd());
      EXPECT_TRUE(Eventually([&] {
        for (int k = 0; k < 9; ++k) {
          if (dialog.Item(k).feed.StreamKey() == nullptr) return false;
        }
        return true;
      }));
      ui::testing::PumpFor(2500);  // every window past its first key frame
      Gallery(dialog, "playvideo", lang);
      // Opened inside the play test's script, since the parameter dialog belongs to that window;
      // two modal windows are nested here.
      CVideoTestParamDlg parameters(&dialog, lang);
      ui::testing::AnswerNextModal([&](HWND d) {
        Gallery(parameters, "videotestparam", lang);
        ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
      });
      parameters.DoModal();
    });
    Select(page, RowOf(page, "SN-G1"));
    RunPtzTest(page, [&](CAuxPtzDlg& dialog) {
      EXPECT_TRUE(Eventually([&] { return dialog.m_preview.StreamKey() != nullptr; }));
      AddStep(dialog, IDC_AUXPTZ_TOP, 300, 100);
      AddStep(dialog, IDC_AUXPTZ_RIGHT, 500, 0);
      AddStep(dialog, IDC_AUXPTZ_ZOOMOUT, 200, 50);
      dialog.SetDlgItemText(IDC_AUXPTZ_COUNT, L"10");
      dialog.SetDlgItemText(IDC_AUXPTZ_INTERVAL, L"60");
      ui::testing::PumpFor(300);
      Gallery(dialog, "auxptz", lang);
    });
    RunOsd(page, [&](CMediaOSD& dialog) { Gallery(dialog, "osd", lang); });
    RunTimeSet(page, [&](CSYSTimeSet& dialog) {
      dialog.SetDlgItemText(IDC_TMSET_SERVER, L"pool.ntp.org");
      dialog.SetDlgItemText(IDC_TMSET_PORT, L"123");
      dialog.SetDlgItemText(IDC_TMSET_INTERVAL, L"3600");
      Gallery(dialog, "timeset_network", lang);
      SelectEntry(dialog, IDC_TMSET_MODE, 1);
      SelectEntry(dialog, IDC_TMSET_DST, 1);
      Gallery(dialog, "timeset_manual", lang);
    });
    page.m_list.SetCheck(RowOf(page, "SN-G1"), TRUE);
    // The key form opens only for exactly one checked camera that is logged in, so the login is
    // awaited before the button is clicked.
    EXPECT_TRUE(Eventually([&] {
      _SEARCH_DEVICE_INFO record;
      return page.m_model.CopyBySerial("SN-G1", &record) && record.nConnectState == kConnectLoggedIn;
    }));
    AnswerP2PForm(nullptr, [&](CUpdateDlg& form) { Gallery(form, "p2pkey", lang); });
    ui::testing::Click(page.GetDlgItem(IDC_TOOLS_P2PKEY)->GetSafeHwnd());
    // The page takes its language when it is opened, so it is destroyed and built anew for the
    // next one.
    page.DestroyWindow();
    m_page.reset();
  }
}

}  // namespace
