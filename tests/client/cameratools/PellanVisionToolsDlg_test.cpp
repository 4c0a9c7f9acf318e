// The camera tools page against simulated cameras, standalone as the system tab would hold it: the search button's
// three presses, one row per camera with a red not-activated row and the count text, commands that reach exactly
// the checked cameras after a sort (camsim's request logs), refused commands without the right, the language and
// time menus, focus lock and storage format in the cameras' state, the row preview, the manual and
// fixed address changes within 127.0.0.0/8 with their dialog, a command posted while a batch pumps (refused, not
// run inside it), the password with XML characters, the firmware and configuration uploads from a folder with a
// Chinese name, cameras added by address whose rows keep them through a sort before their serial comes and that
// lose their own row when the search listed them already, the layout's switches, and the gallery pictures in
// Chinese and English.
#include <QColor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "core/Globals.h"
#include "core/Lang.h"
#include "core/TextConvert.h"
#include "client/cameratools/BatAddDeviceDlg.h"
#include "client/cameratools/InputDefaultPassDlg.h"
#include "client/cameratools/PellanVisionToolsDlg.h"
#include "client/NetAddressModel.h"
#include "BaseClass/ShellHelpers.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/SdkRouting.h"
#include "platform/ui/printers.h"
#include "platform/win/adapters.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/camsdk/NetworkParams.h"
#include "platform/ui/app.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/client/cameratools/ToolsPageHost.h"
#include "tests/client/cameratools/ToolsSim.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"

namespace {

namespace fs = std::filesystem;
using tools_test::AtAddress;

// The switches a test starts with. They leave the upgrade rows and the top boxes off. A test that
// needs others calls Switches again before it opens the page, and that call replaces this set
// instead of adding to it.
constexpr const char* kAllSwitches[] = {
    "IDC_BATCHANGEIP", "IDC_BNTBAT_REBOOT", "IDC_BNTBAT_CHANGEPAS", "IDC_BNT_CHANGELANG", "IDC_BNT_CHANGEDATETIME",
    "IDC_BNT_AUTOAF",  "IDC_BNT_BATFORAMT"};

// The ground the page tests share. The base class brings the simulated cameras, the page and the
// routes between them. This class adds the switches, a search that waits for the logins, a count
// over the request logs and the gallery pictures. A typical test adds its cameras, opens the page,
// searches, and then works on rows found by serial, because the row order is not fixed.
class ToolsPageTest : public tools_test::ToolsPageHostTest {
 protected:
  ToolsPageTest() : ToolsPageHostTest("telvane_tools_page") {}

  void SetUp() override {
    ToolsPageHostTest::SetUp();
    // A fatal assertion in the base SetUp only ends that function. Without this check the switches
    // would be written into a half-built environment.
    if (HasFatalFailure()) return;
    Switches(std::vector<const char*>(std::begin(kAllSwitches), std::end(kAllSwitches)));
  }

  void TearDown() override {
    // Rights granted by one test must not decide what the next test may do, so they are put back
    // even when the test has failed.
    telvane::test::ResetRights();
    ToolsPageHostTest::TearDown();
  }

  // Switches on exactly these controls of the page.
  static void Switches(const std::vector<const char*>& on) {
    std::vector<std::string> items;
    // A switch is named after its dialog and its control, so IDC_BNT_AUTOAF becomes
    // CPellanVisionToolsDlg/IDC_BNT_AUTOAF.
    for (const char* name : on) items.push_back(std::string("CPellanVisionToolsDlg/") + name);
    telvane::test::WriteUiSwitches(items);
  }

  CPellanVisionToolsDlg& Page(const wchar_t* lang = L"zh-cn") { return OpenRoutedPage(lang); }

  // Presses search and waits until every camera's row shows it logged in with its version.
  void SearchAll(CPellanVisionToolsDlg& page, size_t cameras) {
    // The button toggles, so this helper has to be called while no search runs. With a search
    // running the same click would stop it, and the wait below could not succeed for cameras not
    // yet listed.
    ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
    ASSERT_TRUE(Eventually([&] {
      if (page.m_list.GetItemCount() != static_cast<int>(cameras)) return false;
      for (int row = 0; row < page.m_list.GetItemCount(); ++row) {
        // Column 4 is the login state and column 6 the version, which reads "---" until the camera
        // has reported it. Waiting for both means a command sent next finds every camera logged in
        // and its row filled.
        if (Cell(page, row, 4) != L"登录成功" || Cell(page, row, 6) == L"---") return false;
      }
      return true;
    })) << page.m_list.GetItemCount() << " " << ::testing::PrintToString(Cell(page, 0, 4)) << " "
        << ::testing::PrintToString(Cell(page, 0, 6));
  }

  // Routes the cameras' replies to the page, 1019 through the holder.
  template <class Holder>
  void HoldSerialReplies(CPellanVisionToolsDlg& page, const std::shared_ptr<Holder>& held) {
    std::lock_guard<std::mutex> lock(m_routeLock);
    CPellanVisionToolsDlg* target = &page;
    // A true result from Hold means the holder has kept the reply and the page does not see it
    // yet. Any other reply goes straight on to the page. The route shares ownership of the holder,
    // so the holder lives as long as the route does.
    m_routes.reply = [target, held](LONGLONG h, DWORD command, DWORD status, const char* data) {
      if (!held->Hold(h, command, status, data)) target->OnAuxResponse(h, command, status, data, -1);
    };
  }

  // Counts the log entries equal to the whole text, such as SYSTEM_CONTROL_MESSAGE:1007. A count
  // of 0 only says that nothing has arrived so far, which is why the tests pump messages for a
  // while before they check that a camera was left alone.
  static size_t Count(camsim::Camera* camera, const std::string& request) {
    const std::vector<std::string> log = camera->ReceivedRequests();
    return static_cast<size_t>(std::count(log.begin(), log.end(), request));
  }

  // redraw false: a window showing video is taken as it is (a repaint would blank the picture until the next one).
  void Gallery(CWnd& window, const std::string& name, const wchar_t* lang, bool redraw = true) {
    if (redraw) window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // Gives paint messages that are still queued time to be handled before the picture is taken.
    ui::testing::PumpFor(50);
    QDir().mkpath(TELVANE_GALLERY_DIR);
    const std::string path =
        std::string(TELVANE_GALLERY_DIR) + "/cameratools_" + name + "_" + CStringA(lang).GetString() + ".png";
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), path)) << path;
    telvane::test::ExpectTextsFit(window, lang, name);
  }

};

TEST_F(ToolsPageTest, TheSearchButtonListsLogsInStopsAndStartsAfresh) {
  AddCamera("SN-0001");
  // Of the three cameras this is the only one that counts as not activated. It gives the count
  // text its 1, sets m_nNotActivated and turns one cell of its row red.
  AddCamera("FE0002");
  AddCamera("SN-0003");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 3);
  CString text;
  page.GetDlgItemText(IDC_TOOLS_SEARCH, text);
  EXPECT_EQ(text, CString(L"停止搜索"));
  page.GetDlgItemText(IDC_TOOLS_COUNT, text);
  EXPECT_EQ(text, CString(L"3"));
  page.GetDlgItemText(IDC_TOOLS_DEVSTATE, text);
  EXPECT_EQ(text, CString(L"共3个设备，1个未激活"));
  EXPECT_EQ(page.m_nNotActivated, 1);
  const int fe = RowOf(page, "FE0002");
  ASSERT_GE(fe, 0);
  // The red background is on column 3 of this row. The next check makes sure that a normal
  // camera's cell is not painted the same way.
  EXPECT_EQ(page.m_list.GetRowColors(fe)->back[3], RGB(255, 0, 0));
  EXPECT_NE(page.m_list.GetRowColors(RowOf(page, "SN-0001"))->back[3], RGB(255, 0, 0));
  EXPECT_EQ(Cell(page, fe, 9), CString(L"--"));
  EXPECT_EQ(Cell(page, fe, 6), CString(L"V2.0.1.5"));

  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
  page.GetDlgItemText(IDC_TOOLS_SEARCH, text);
  EXPECT_EQ(text, CString(L"搜索设备"));
  _IPC_SEARCH_RECORD late{};
  SetFieldText(late.SerialNumber, "SN-LATE");
  // The result is handed straight to the page, like one that was under way when the button was
  // pressed. The record holds nothing but a serial, which would be enough to notice a fourth row.
  page.PostSearchResult(NewSearchResultMessage(0, reinterpret_cast<const char*>(&late), 0));
  ui::testing::PumpFor(100);
  EXPECT_EQ(page.m_list.GetItemCount(), 3) << "a result after the stop changes nothing";

  SearchAll(page, 3);  // the third press
  // One login belongs to the first search and one to the third press. A count of 1 would mean that
  // the old connection was kept.
  EXPECT_EQ(m_sim->camera(0)->LoginCount(), 2) << "the third press logged out and in again";
}

TEST_F(ToolsPageTest, ACommandReachesExactlyTheCheckedCamerasAfterASort) {
  // The cameras are added out of order, so the order of adding, the order by serial and the sorted
  // row order all differ. Code that mixed up a row number with a camera number would then address
  // the wrong camera.
  for (const char* serial : {"SN-C", "SN-A", "SN-D", "SN-B"}) AddCamera(serial);
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 4);
  ASSERT_TRUE(page.m_list.SortItems(2, FALSE));  // by serial, descending
  // The message tells the page which column the list was sorted by, so that the page can match its
  // cameras to their new rows before a command uses them.
  page.SendMessage(WM_REPORT_SORTED, 2, 0);
  for (const char* serial : {"SN-A", "SN-D"}) page.m_list.SetCheck(RowOf(page, serial), TRUE);
  {
    // Column 2 written over in place does not name the camera.
    const int row = RowOf(page, "SN-A");
    for (int column : {1, 2, 8}) EXPECT_TRUE(page.m_list.IsEditable(row, column)) << column;
    EXPECT_FALSE(page.m_list.IsEditable(row, 0));
    ASSERT_TRUE(page.m_list.BeginEdit(row, 2));
    // The text put over the serial reads "device not activated". The reboot below must still reach
    // SN-A, so the page has to know a row's camera from its own data and not from what the cell
    // shows.
    page.m_list.GetCellEdit().SetWindowText(L"设备未激活");
    ASSERT_EQ(page.m_list.EndEdit(TRUE), 1);
    EXPECT_EQ(Cell(page, row, 2), L"设备未激活");  // until the camera's next row refresh writes it again
  }
  // The answer is queued before the click because the question opens inside the click, which does
  // not return until the box is closed. The check for 0 pending answers afterwards proves that the
  // question really came.
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_REBOOT)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  // The serials come in row order, not in the order of ticking. Sorted downwards the rows are D,
  // C, B, A, so SN-D comes before SN-A although SN-A was ticked first.
  EXPECT_EQ(page.CheckedSerials(), (std::vector<std::string>{"SN-D", "SN-A"}));
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    if (camera->serial() != "SN-A" && camera->serial() != "SN-D") continue;
    EXPECT_TRUE(Eventually([&] { return Count(camera, "SYSTEM_CONTROL_MESSAGE:1007") == 1; })) << camera->serial();
  }
  // The loop above has waited for the two wanted restarts. This pause gives a wrongly addressed or
  // doubled restart time to arrive, and only then does the second loop check for exactly 1 or 0 on
  // each camera.
  ui::testing::PumpFor(100);
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    const bool checked = camera->serial() == "SN-A" || camera->serial() == "SN-D";
    EXPECT_EQ(Count(camera, "SYSTEM_CONTROL_MESSAGE:1007"), checked ? 1u : 0u) << camera->serial();
  }
  EXPECT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-D"), 5) == L"重启设备..."; }));

  // With only this right granted the storage format is refused. The page says so in a message box,
  // and request 1017 reaches none of the cameras.
  telvane::test::GrantRights({"syscfg"});
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.OnBatchFormatSd();
  EXPECT_EQ(CString(shown.c_str()), CString(L"您没有配置设备的权限"));
  for (size_t i = 0; i < m_sim->size(); ++i) EXPECT_EQ(Count(m_sim->camera(i), "SYSTEM_CONTROL_MESSAGE:1017"), 0u);
}

// Under a language table whose texts with places are all "%s|%s|…", the device count gets its numbers as text.
TEST_F(ToolsPageTest, TheDeviceCountFillsTheTranslationsPlaces) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  AddCamera("SN-T1");
  AddCamera("SN-T2");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  EXPECT_TRUE(Eventually([&] {
    CString count;
    page.GetDlgItemText(IDC_TOOLS_DEVSTATE, count);
    // The two numbers are the devices in the list and those not activated: two cameras and none.
    // Each place in the trap's texts is a %s, so a number passed as an int would be read as a
    // pointer to text.
    return CStringToUtf8(count) == telvane::test::FilledTrap({"2", "0"});
  }));
}

// The factory configuration asks first: Cancel sends nothing; OK sends each checked camera 1002 and then 1007.
// The factory restore asks the same question and, on Cancel, resets nobody.
TEST_F(ToolsPageTest, FactoryConfigurationAsksThenSendsRestoreBeforeRestart) {
  camsim::Camera* one = AddCamera("SN-F1");
  camsim::Camera* two = AddCamera("SN-F2");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  page.m_list.SetCheck(RowOf(page, "SN-F1"), TRUE);
  // Both buttons get the same treatment: the question is answered with Cancel and its text is
  // kept. The text is declared inside the loop, so the second button cannot pass on the first
  // one's question.
  for (const UINT button : {IDC_TOOLS_FACTORYCFG, IDC_TOOLS_RESTORE}) {
    std::wstring asked;
    ui::testing::AnswerNextMessageBox(IDCANCEL, &asked);
    ui::testing::Click(page.GetDlgItem(button)->GetSafeHwnd());
    EXPECT_EQ(asked, L"确定要恢复出厂所选的设备吗？");
  }
  ui::testing::PumpFor(100);
  for (camsim::Camera* camera : {one, two}) {
    // The two counts are added, so a single check rules out the restore as well as the restart.
    EXPECT_EQ(Count(camera, "SYSTEM_CONTROL_MESSAGE:1002") + Count(camera, "SYSTEM_CONTROL_MESSAGE:1007"), 0u);
    EXPECT_EQ(camera->RestoreCount(), 0);
  }

  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_FACTORYCFG)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  // The restart is the later of the two requests. Once it has arrived, the copy of the log taken
  // next also holds the restore that has to come before it.
  ASSERT_TRUE(Eventually([&] { return Count(one, "SYSTEM_CONTROL_MESSAGE:1007") == 1; }));
  const std::vector<std::string> log = one->ReceivedRequests();
  const auto restore = std::find(log.begin(), log.end(), "SYSTEM_CONTROL_MESSAGE:1002");
  const auto restart = std::find(log.begin(), log.end(), "SYSTEM_CONTROL_MESSAGE:1007");
  ASSERT_NE(restore, log.end());
  EXPECT_LT(restore - log.begin(), restart - log.begin()) << "the configuration is restored before the restart";
  ui::testing::PumpFor(100);
  EXPECT_EQ(Count(two, "SYSTEM_CONTROL_MESSAGE:1002") + Count(two, "SYSTEM_CONTROL_MESSAGE:1007"), 0u);
}

// The factory restore, confirmed: the checked camera is reset by its search record in both passes and shows the
// outcome; the unchecked one is left alone. (The restart that follows goes over a login the reset has already
// ended, so the camera does not see it.)
TEST_F(ToolsPageTest, FactoryRestoreResetsThenRestartsOnlyTheCheckedCameras) {
  camsim::Camera* one = AddCamera("SN-R1");
  camsim::Camera* two = AddCamera("SN-R2");
  // Both cameras get a title that can be recognised later. On the checked camera it must be gone
  // after the reset, and on the other one it must still be there.
  for (camsim::Camera* camera : {one, two}) camera->SetConfigBlock(525, "<OSD Title=\"before\" />");
  CPellanVisionToolsDlg& page = Page();
  // Cuts the page's restore wait to 50 ms to keep the test short. The click returns only when both
  // passes are over, so the count of 2 is read below without waiting.
  page.m_nRestoreWaitMs = 50;
  SearchAll(page, 2);
  page.m_list.SetCheck(RowOf(page, "SN-R1"), TRUE);
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_RESTORE)->GetSafeHwnd());
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(one->RestoreCount(), 2);
  EXPECT_EQ(Cell(page, RowOf(page, "SN-R1"), 5), CString(L"执行恢复出厂成功"));
  EXPECT_EQ(one->ConfigBlock(525).find("before"), std::string::npos) << "the camera's configuration was reset";
  ui::testing::PumpFor(100);
  EXPECT_EQ(two->RestoreCount(), 0);
  EXPECT_EQ(Count(two, "SYSTEM_CONTROL_MESSAGE:1007"), 0u);
  EXPECT_NE(two->ConfigBlock(525).find("before"), std::string::npos);
}

// The configuration download writes the checked camera's configuration file, and only that one, into the
// program's "config" folder.
TEST_F(ToolsPageTest, ConfigurationDownloadWritesTheCheckedCamerasFile) {
  camsim::Camera* one = AddCamera("SN-G1");
  AddCamera("SN-G2");
  one->SetConfigBlock(525, "<OSD Title=\"gate one\" />");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  page.m_list.SetCheck(RowOf(page, "SN-G1"), TRUE);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_DOWNLOADCFG)->GetSafeHwnd());
  const std::filesystem::path folder = m_folder / "config";
  const auto files = [&] {
    std::vector<std::filesystem::path> found;
    // A folder that does not exist counts as no files. Without this line the directory iterator
    // would throw instead of letting the size check fail with a number.
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
    return found;
  };
  ASSERT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-G1"), 5) == L"下载配置文件成功"; }));
  const std::vector<std::filesystem::path> written = files();
  ASSERT_EQ(written.size(), 1u);
  std::ifstream in(written[0], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The file's name is not checked, only that there is one file and that its bytes are those of
  // the camera's own configuration file. The success text in the row is awaited first, so the file
  // is complete when it is read.
  EXPECT_EQ(text.str(), one->ConfigFile());
  EXPECT_NE(Cell(page, RowOf(page, "SN-G2"), 5), CString(L"下载配置文件成功"));
}

TEST_F(ToolsPageTest, LanguageAndTimeMenusReachTheCheckedCameras) {
  camsim::Camera* one = AddCamera("SN-L1");
  camsim::Camera* two = AddCamera("SN-L2");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  page.m_list.SetCheck(RowOf(page, "SN-L1"), TRUE);

  // An answer of 0 closes the menu without a choice. Neither the language request 227 nor the time
  // request 1005 may follow from it.
  ui::testing::AnswerNextPopupMenu(0);  // dismissed
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_LANGUAGE)->GetSafeHwnd());
  ui::testing::AnswerNextPopupMenu(0);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_TIME)->GetSafeHwnd());
  ui::testing::PumpFor(100);
  EXPECT_EQ(Count(one, "SYSTEM_CONFIG_SET_MESSAGE:227") + Count(one, "SYSTEM_CONTROL_MESSAGE:1005"), 0u);

  ui::testing::AnswerNextPopupMenu(ID_TOOLS_LANG_JP);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_LANGUAGE)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-L1"), 5) == L"修改语言成功"; }))
      << ::testing::PrintToString(Cell(page, RowOf(page, "SN-L1"), 5));
  // The camera's own state is checked and not only the request, so the value sent must be one that
  // the camera understood.
  EXPECT_EQ(one->Language(), "jp_jp");
  EXPECT_EQ(Count(two, "SYSTEM_CONFIG_SET_MESSAGE:227"), 0u);

  const std::time_t twoHoursBack = std::time(nullptr) - 7200;
  // The page's clock is set two hours back. The camera then ends up about 7200 seconds behind,
  // which shows that the page sent its own clock's time. The margin of 5 seconds covers the time
  // the test itself takes.
  page.m_clock = [twoHoursBack] { return twoHoursBack; };
  ui::testing::AnswerNextPopupMenu(ID_AUTOSYNPCTIME);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_TIME)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] { return Cell(page, RowOf(page, "SN-L1"), 5) == L"修改时间成功"; }));
  EXPECT_NEAR(static_cast<double>(one->ClockOffsetSeconds()), -7200.0, 5.0);
  // A synchronisation can show up as a counted sync or as request 1005 in the log. The sum is 0
  // only when the unchecked camera saw neither.
  EXPECT_EQ(two->TimeSyncCount() + static_cast<int>(Count(two, "SYSTEM_CONTROL_MESSAGE:1005")), 0);
}

TEST_F(ToolsPageTest, FocusLockAndFormatReachTheCamerasState) {
  camsim::Camera* withCard = AddCamera("SN-F1");
  camsim::Camera* noCard = AddCamera("SN-F2");
  // One camera with a card and one without let a single batch end in a success and a failure, so
  // each row must show the outcome of its own camera.
  noCard->SetStorageCard(false);
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  page.OnSelectAll();
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_AFLOCK)->GetSafeHwnd());
  EXPECT_TRUE(Eventually([&] { return withCard->FocusLocked() && noCard->FocusLocked(); }));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_FORMATSD)->GetSafeHwnd());
  EXPECT_TRUE(Eventually([&] {
    return Cell(page, RowOf(page, "SN-F1"), 5) == L"格式化成功" && Cell(page, RowOf(page, "SN-F2"), 5) == L"格式化失败";
  })) << ::testing::PrintToString(Cell(page, RowOf(page, "SN-F2"), 5));
  // The format count is the camera's own, so the text in the row is compared with what really
  // happened there.
  EXPECT_EQ(withCard->FormatCount(), 1);
  EXPECT_EQ(noCard->FormatCount(), 0);
}

TEST_F(ToolsPageTest, ADoubleClickPreviewsTheSelectedCameraUntilTheTabIsLeft) {
  camsim::CameraConfig config;
  config.audio = true;
  camsim::Camera* camera = AddCamera("SN-V1", config);
  AddCamera("SN-V2");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  const int row = RowOf(page, "SN-V1");
  CRect below;
  page.m_list.GetClientRect(&below);
  // The point lies 5 pixels above the lower edge of the list, well below its two rows. The
  // double-click therefore meets no row, and as none is selected there is nothing to play.
  ui::testing::DoubleClick(page.m_list.GetSafeHwnd(), POINT{below.Width() / 2, below.bottom - 5});
  ui::testing::PumpFor(200);
  EXPECT_EQ(page.m_preview.PlayHandle(), 0) << "no row under the mouse, none selected";
  EXPECT_EQ(camera->StreamsOpened(), 0);

  CRect item;
  ASSERT_TRUE(page.m_list.GetItemRect(row, &item, LVIR_BOUNDS));
  // The box is switched on before the preview starts, so that the flag is already set when the
  // first stream is opened.
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PLAYTPS)->GetSafeHwnd());
  EXPECT_EQ(page.m_nTpsFlag, 1);
  ui::testing::DoubleClick(page.m_list.GetSafeHwnd(), POINT{item.left + 200, item.CenterPoint().y});
  EXPECT_NE(page.m_preview.PlayHandle(), 0);
  // OpenStreams counts the streams open now and StreamsOpened all that were ever opened. The
  // stream key is awaited as well, because the double-click returns before the stream is running.
  ASSERT_TRUE(Eventually([&] { return camera->OpenStreams(0) == 1 && page.m_preview.StreamKey() != nullptr; }));

  ui::testing::DoubleClick(page.m_list.GetSafeHwnd(), POINT{item.left + 200, item.CenterPoint().y});
  // Two streams opened in all but only one still open means that the first was closed when the
  // second began.
  ASSERT_TRUE(Eventually([&] { return camera->StreamsOpened() == 2 && camera->OpenStreams(0) == 1; }))
      << "a second double-click plays afresh";
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PLAYSOUND)->GetSafeHwnd());
  EXPECT_EQ(page.m_nSoundFlag, 1);

  // This is the call the page gets when its tab is left. The page drops its play handle and its
  // stream key at once, while the camera notices the closing a little later and has to be waited
  // for.
  page.OnTabNotify(0, 0, 0);
  EXPECT_EQ(page.m_preview.PlayHandle(), 0);
  EXPECT_EQ(page.m_preview.StreamKey(), nullptr);
  EXPECT_TRUE(Eventually([&] { return camera->OpenStreams(0) == 0; }));
}

// The preview's full screen is left by Escape wherever the focus is: on the list, on a button, or on the video.
TEST_F(ToolsPageTest, EscapeLeavesThePreviewsFullScreenWhereverTheFocusIs) {
  CPellanVisionToolsDlg& page = Page();
  const struct {
    const char* name;
    HWND focus;
  } cases[] = {
      {"the list", page.m_list.GetSafeHwnd()},
      {"a button", page.GetDlgItem(IDC_TOOLS_PLAYTPS)->GetSafeHwnd()},
      {"the video", page.m_video.GetSafeHwnd()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::PostMessage(page.m_video.Inner().GetSafeHwnd(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 20));
    // The double-click was only posted to the inner video window, so it takes effect once the
    // queue is pumped.
    ui::testing::PumpFor(10);
    ASSERT_TRUE(page.m_video.IsFullScreen());
    // The key goes to the named window each time, although the video covers the screen. Leaving
    // full screen must therefore not depend on the video having the focus.
    ui::testing::KeyPress(c.focus, VK_ESCAPE);
    ui::testing::PumpFor(10);
    EXPECT_FALSE(page.m_video.IsFullScreen());
    EXPECT_EQ(page.m_video.GetParent(), &page) << "back in its place on the page";
  }
}

// Each case gives the addresses by row. Manual mode counts upwards from the start, so a start at
// host 253 in a subnet of 256 serves two cameras and leaves the third with its old address and a
// failure text. Fixed mode gives the same address to every camera.
TEST_F(ToolsPageTest, ManualAndFixedAddressChangesWithinLoopback) {
  struct Case {
    const char* name;
    UINT command;
    const wchar_t* start;
    const wchar_t* mask;
    const wchar_t* gateway;
    std::vector<std::string> addresses;  // per camera, in row order; "" not changed
    std::vector<const wchar_t*> texts;
  } cases[] = {
      {"manual from .10", ID_EDITBAT_IP, L"127.0.0.10", L"255.0.0.0", L"127.0.0.1",
       {"127.0.0.10", "127.0.0.11", "127.0.0.12"}, {L"执行修改IP成功", L"执行修改IP成功", L"执行修改IP成功"}},
      {"manual from .254 stops at the subnet end", ID_EDITBAT_IP, L"127.1.1.253", L"255.255.255.0", L"127.1.1.1",
       {"127.1.1.253", "127.1.1.254", ""}, {L"执行修改IP成功", L"执行修改IP成功", L"修改IP失败，无可用IP"}},
      {"fixed", ID_EDITBAT_FIXIP, L"127.0.0.77", L"255.0.0.0", L"127.0.0.1", {"127.0.0.77", "127.0.0.77", "127.0.0.77"},
       {L"执行修改IP成功", L"执行修改IP成功", L"执行修改IP成功"}},
  };
  for (const char* serial : {"SN-1", "SN-2", "SN-3"}) AddCamera(serial);
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < 3; ++i) {
      camsim::Camera* camera = m_sim->camera(i);
      // Each case starts with all cameras back at the loopback address. The block is applied to
      // the camera directly, so it needs no login and no help from the page.
      _IPC_SEARCH_RECORD back = camera->SearchRecord();
      SetFieldText(back.IpAddress, "127.0.0.1");
      SetFieldText(back.SubnetMask, "255.0.0.0");
      camera->ApplyNetworkBlock(back);
    }
    // Moved back behind the page's back, which a logged-in row never follows by itself: a new search finds them.
    ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());  // stops the search
    // The click above has stopped the running search, so the press inside SearchAll starts a new
    // one and does not stop it.
    SearchAll(page, 3);
    for (int row = 0; row < 3; ++row) ASSERT_EQ(Cell(page, row, 0), L"127.0.0.1");
    page.OnSelectAll();
    // The steps run when the dialog opens, which happens inside the SendMessage below. They have
    // to be queued first, because that call does not return until the dialog is closed and the
    // batch is done.
    ui::testing::AnswerNextModal([&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_STARTIP), c.start);
      ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_NETMASK), c.mask);
      ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_GATEWAY), c.gateway);
      ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEIP));
    });
    page.SendMessage(WM_COMMAND, c.command, 0);
    for (size_t i = 0; i < 3; ++i) {
      // The cameras are looked up by serial and their rows through RowOf, since after a search the
      // row of a camera need not match the order in which the cameras were added.
      const std::string serial = "SN-" + std::to_string(i + 1);
      camsim::Camera* camera = nullptr;
      for (size_t k = 0; k < m_sim->size(); ++k) {
        if (m_sim->camera(k)->serial() == serial) camera = m_sim->camera(k);
      }
      ASSERT_NE(camera, nullptr);
      // An empty entry stands for a camera that got no address, which must still have the one it
      // started with. The address can be read at once, but the row text may come later and is
      // waited for.
      EXPECT_EQ(camera->config().ip, c.addresses[RowOf(page, serial)].empty() ? "127.0.0.1" : c.addresses[RowOf(page, serial)])
          << serial;
      EXPECT_TRUE(Eventually([&] { return Cell(page, RowOf(page, serial), 5) == c.texts[RowOf(page, serial)]; }))
          << serial << " " << ::testing::PrintToString(Cell(page, RowOf(page, serial), 5));
    }
    // The search finds each moved camera at its new address and logs it in there.
    EXPECT_TRUE(Eventually([&] {
      for (int row = 0; row < 3; ++row) {
        const std::string& moved = c.addresses[row];
        const CString expected = moved.empty() ? CString(L"127.0.0.1") : CString(win::AnsiToWide(moved).c_str());
        if (Cell(page, row, 0) != expected || Cell(page, row, 4) != L"登录成功") return false;
      }
      return true;
    })) << ::testing::PrintToString(Cell(page, 0, 0)) << ::testing::PrintToString(Cell(page, 0, 4));
  }
  // Last, the dialog is cancelled. The check for pending answers shows that it did open.
  ui::testing::AnswerNextModal([](HWND dialog) { ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0); });
  page.SendMessage(WM_COMMAND, ID_EDITBAT_IP, 0);
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
}

// A second batch command posted while the first batch pumps between its cameras: it is refused (no second
// dialog, no camera addressed twice) and the operator is told once the first batch has ended.
TEST_F(ToolsPageTest, ACommandPostedDuringABatchIsRefusedNotRunInsideIt) {
  for (const char* serial : {"SN-1", "SN-2", "SN-3"}) AddCamera(serial);
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 3);
  page.OnSelectAll();
  ui::testing::AnswerNextModal([&](HWND dialog) {
    ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_STARTIP), L"127.0.0.10");
    ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_NETMASK), L"255.0.0.0");
    ::SetWindowText(::GetDlgItem(dialog, IDC_IPADDR_GATEWAY), L"127.0.0.1");
    ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEIP));
    // Posting only puts the command in the queue. The dialog then closes, the first batch begins,
    // and the command is picked up when the batch pumps messages between two cameras. Sent instead
    // of posted, it would run before the batch.
    page.PostMessage(WM_COMMAND, ID_EDITBAT_FIXIP, 0);  // handled, if at all, while the batch runs
  });
  // The next modal window: the refusal's message box, or (wrongly) the second command's own dialog.
  bool nested = false;
  std::wstring told;
  ui::testing::AnswerNextModal([&](HWND window) {
    // Only the address dialog has this save button, so finding it tells that dialog from the
    // message box.
    if (HWND save = ::GetDlgItem(window, IDC_BNT_SAVEIP)) {
      nested = true;
      ::SetWindowText(::GetDlgItem(window, IDC_IPADDR_STARTIP), L"127.0.0.77");
      ::SetWindowText(::GetDlgItem(window, IDC_IPADDR_NETMASK), L"255.0.0.0");
      ::SetWindowText(::GetDlgItem(window, IDC_IPADDR_GATEWAY), L"127.0.0.1");
      // A second dialog is filled in and saved, not left open. A wrong run then ends with a clear
      // failure instead of hanging, and the addresses at the end would show it too.
      ui::testing::Click(save);
      return;
    }
    // The text is read before the click, because the click closes the box.
    ui::ReadMessageBox(window, &told, nullptr);
    ui::testing::Click(::GetDlgItem(window, IDOK));
  });
  page.SendMessage(WM_COMMAND, ID_EDITBAT_IP, 0);
  EXPECT_FALSE(nested) << "the second command ran inside the first batch";
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(told, L"批量操作进行中，期间的其他操作未执行");
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    const int row = RowOf(page, camera->serial());
    ASSERT_GE(row, 0);
    // Row 0 gets host 10, row 1 host 11 and row 2 host 12. A second command that ran inside the
    // first would have left host 77 on some of them.
    EXPECT_EQ(camera->config().ip, "127.0.0." + std::to_string(10 + row)) << camera->serial();
  }
}

TEST_F(ToolsPageTest, AutomaticAddressesComeFromTheSdkWithThisComputersMaskAndGateway) {
  // The address parameters from the SDK are replaced by values that agree with the adapter set
  // further down, so the test does not depend on the network of the machine it runs on.
  camsdk::SetNetworkParamsSource([] {
    camsdk::NetworkParams p;
    p.address = "127.9.0.5";
    p.mask = "255.255.0.0";
    p.gateway = "127.9.0.1";
    return p;
  });
  for (const char* serial : {"SN-1", "SN-2"}) AddCamera(serial);
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  page.OnSelectAll();

  // With no adapter at all the automatic mode stops at a message box. No answer for a dialog is
  // queued, because this mode opens none.
  win::SetAdapterSource([] { return std::vector<win::AdapterInfo>{}; });
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.SendMessage(WM_COMMAND, ID_AUTOBAT_CHANGEIP, 0);
  EXPECT_EQ(shown, L"请使用管理员运行") << "no adapter with an address";

  win::SetAdapterSource([] {
    // The first adapter offers no usable network (an unset address, then loopback's); the second does.
    win::AdapterInfo lo{"lo", "lo", {}, MIB_IF_TYPE_LOOPBACK, {{"0.0.0.0", "0.0.0.0"}, {"127.0.0.1", "255.0.0.0"}}, ""};
    win::AdapterInfo eth{"eth0", "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, MIB_IF_TYPE_ETHERNET,
                         {{"127.9.0.5", "255.255.0.0"}}, "127.9.0.1"};
    return std::vector<win::AdapterInfo>{lo, eth};
  });
  page.SendMessage(WM_COMMAND, ID_AUTOBAT_CHANGEIP, 0);
  std::vector<std::string> addresses;
  for (size_t i = 0; i < m_sim->size(); ++i) {
    const camsim::CameraConfig config = m_sim->camera(i)->config();
    EXPECT_EQ(config.mask, "255.255.0.0");
    EXPECT_EQ(config.gateway, "127.9.0.1");
    addresses.push_back(config.ip);
  }
  std::sort(addresses.begin(), addresses.end());
  // The mask leaves 16 bits for hosts, so the broadcast address ends in 255.255 and the two
  // highest hosts in 255.254 and 255.253. Which camera gets which is left open, hence the sorting.
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.9.255.253", "127.9.255.254"}));
  EXPECT_TRUE(Eventually([&] {
    for (int row = 0; row < 2; ++row) {
      if (Cell(page, row, 0).Find(L"127.9.255.") != 0 || Cell(page, row, 4) != L"登录成功") return false;
    }
    return true;
  })) << "logged in again at the new addresses";
  win::SetAdapterSource({});
  camsdk::SetNetworkParamsSource({});
}

TEST_F(ToolsPageTest, APasswordWithXmlCharactersArrivesIntact) {
  camsim::Camera* camera = AddCamera("SN-P");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 1);
  page.OnSelectAll();
  // Both fields need the same text, because the dialog refuses entries that differ.
  ui::testing::AnswerNextModal([](HWND dialog) {
    ::SetWindowText(::GetDlgItem(dialog, IDC_DEFPASS_EDIT1), L"a\"b&c<d");
    ::SetWindowText(::GetDlgItem(dialog, IDC_DEFPASS_EDIT2), L"a\"b&c<d");
    ui::testing::Click(::GetDlgItem(dialog, IDC_DEFPASS_SAVE));
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PASSWORD)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] { return Cell(page, 0, 5) == L"修改密码成功"; }))
      << ::testing::PrintToString(Cell(page, 0, 5));
  // The password is compared as the camera has stored it. An unescaped &, < or quote would have
  // changed the text or spoilt the XML on its way there.
  EXPECT_EQ(camera->config().accounts.at(0).password, "a\"b&c<d");
}

// "pass😀" would reach the cameras as "pass?": nothing is sent, every camera keeps the password it had.
TEST_F(ToolsPageTest, APasswordTheCamerasCannotHoldIsRefusedBeforeAnythingIsSent) {
  camsim::Camera* camera = AddCamera("SN-E");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 1);
  page.OnSelectAll();
  std::wstring shown;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    ::SetWindowText(::GetDlgItem(dialog, IDC_DEFPASS_EDIT1), L"pass\U0001F600");
    ::SetWindowText(::GetDlgItem(dialog, IDC_DEFPASS_EDIT2), L"pass\U0001F600");
    // The message box opens during the click on Save, from inside the dialog, so its answer is
    // queued here. After the refusal the dialog is still open, and the Cancel that follows ends
    // it.
    ui::testing::AnswerNextMessageBox(IDOK, &shown);
    ui::testing::Click(::GetDlgItem(dialog, IDC_DEFPASS_SAVE));
    ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_PASSWORD)->GetSafeHwnd());
  ASSERT_EQ(ui::testing::PendingAnswers(), 0) << "the message box never came";
  EXPECT_EQ(shown, L"密码中有摄像机无法保存的字符，请换用其它字符");
  const std::vector<std::string> requests = camera->ReceivedRequests();
  // Request 223 carries a new password. Its absence and the unchanged account together show that
  // the refusal came before anything was sent.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "SYSTEM_CONFIG_SET_MESSAGE:223"), 0);
  EXPECT_EQ(camera->config().accounts.at(0).password, "907135");
}

// The two entries are compared exactly: a capital letter or a blank at the end makes them differ.
// Two equal entries are still refused when they hold a character that the cameras' code page
// lacks. The row without a message is the one that must be accepted.
TEST_F(ToolsPageTest, ThePasswordDialogRefusesEmptyAndDifferingEntries) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* message;  // null: accepted
  } cases[] = {
      {L"", L"", L"密码不能为空"},
      {L"abc", L"", L"两次输入的密码不一致"},
      {L"abc", L"ABC", L"两次输入的密码不一致"},
      {L"abc", L"abc ", L"两次输入的密码不一致"},
      {L"pass\U0001F600", L"pass\U0001F600", L"密码中有摄像机无法保存的字符，请换用其它字符"},
      {L"한글pw", L"한글pw", L"密码中有摄像机无法保存的字符，请换用其它字符"},
      {L"x", L"x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.first)) + "/" + ::testing::PrintToString(std::wstring(c.second)));
    CInputDefaultPassDlg dialog(nullptr, L"zh-cn");
    std::wstring shown;
    ui::testing::AnswerNextModal([&](HWND d) {
      ::SetWindowText(::GetDlgItem(d, IDC_DEFPASS_EDIT1), c.first);
      ::SetWindowText(::GetDlgItem(d, IDC_DEFPASS_EDIT2), c.second);
      // The box is queued only where a message is expected. For the accepted entry Save has
      // already closed the dialog, so no Cancel is sent either.
      if (c.message != nullptr) ui::testing::AnswerNextMessageBox(IDOK, &shown);
      ui::testing::Click(::GetDlgItem(d, IDC_DEFPASS_SAVE));
      if (c.message != nullptr) ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = dialog.DoModal();
    ASSERT_EQ(ui::testing::PendingAnswers(), 0) << "the message box never came";
    // A refused entry can only end in the Cancel sent above. An IDOK for it would mean that Save
    // had closed the dialog in spite of the message.
    EXPECT_EQ(result, c.message == nullptr ? IDOK : IDCANCEL);
    if (c.message != nullptr) {
      EXPECT_EQ(shown, std::wstring(c.message));
    } else {
      EXPECT_EQ(dialog.m_strPassword, "x");
    }
  }
}

TEST_F(ToolsPageTest, TheLayoutFollowsTheSwitches) {
  // Five batch buttons are on, while the configuration download and the upgrade rows stay off.
  // That is enough to fill one row of buttons and start a second.
  Switches({"IDC_BATCHANGEIP", "IDC_BNTBAT_REBOOT", "IDC_BNTBAT_CHANGEPAS", "IDC_BNT_CHANGELANG", "IDC_BNT_CHANGEDATETIME"});
  CPellanVisionToolsDlg& page = Page();
  page.MoveWindow(0, 0, 1200, 700);
  CRect list;
  page.m_list.GetWindowRect(&list);
  // GetWindowRect gives screen coordinates. They are turned into page coordinates so that the
  // expected numbers do not depend on where the window stands.
  page.ScreenToClient(&list);
  // The list keeps 2 pixels free on both sides: in a page 1200 wide it runs from 2 to 1198.
  EXPECT_EQ(list, CRect(2, 50, 1198, 460));
  const auto top = [&](int id) {
    CRect r;
    page.GetDlgItem(id)->GetWindowRect(&r);
    page.ScreenToClient(&r);
    return r.top;
  };
  EXPECT_EQ(top(IDC_TOOLS_BATCHGROUP), 518);
  // The style bit says what was decided for the control itself. IsWindowVisible would also ask
  // whether the parent windows are shown.
  const auto shown = [&](int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; };
  EXPECT_FALSE(shown(IDC_TOOLS_DOWNLOADCFG));
  EXPECT_FALSE(shown(IDC_TOOLS_BINDIR));
  EXPECT_TRUE(shown(IDC_TOOLS_TIME));
  // The shown batch buttons flow in rows of 34 inside their group, the hidden ones taking no place.
  EXPECT_EQ(top(IDC_TOOLS_TIME) - top(IDC_TOOLS_CHANGEIP), 34) << "the fifth shown button on the second row";
  CRect group;
  page.GetDlgItem(IDC_TOOLS_BATCHGROUP)->GetWindowRect(&group);
  page.ScreenToClient(&group);
  for (const int id : {IDC_TOOLS_CHANGEIP, IDC_TOOLS_REBOOT, IDC_TOOLS_PASSWORD, IDC_TOOLS_LANGUAGE, IDC_TOOLS_TIME}) {
    CRect button;
    page.GetDlgItem(id)->GetWindowRect(&button);
    page.ScreenToClient(&button);
    // PtInRect leaves out the right and bottom edges of a rectangle, so a button whose corner lies
    // exactly on the group's edge fails as well.
    EXPECT_TRUE(group.PtInRect(button.TopLeft()) && group.PtInRect(button.BottomRight())) << id;
  }
}

// At the window's restored width of 1366, which the page fills, with every switch of the shipped "ui.xml", the
// upgrade group and its buttons end inside the page in each language.
TEST_F(ToolsPageTest, TheUpgradeGroupEndsInsideThePage) {
  Switches({"IDC_BATCHANGEIP", "IDC_RESTORE", "IDC_BNTBAT_CHANGEOSD", "IDC_BNTBAT_REBOOT", "IDC_BNTBAT_CHANGEPAS",
            "IDC_BNT_CHANGELANG", "IDC_BNT_CHANGEDATETIME", "IDC_BNT_OPENCFGDIR", "IDC_BNT_BATDOWNCFG",
            "IDC_RESTORECONFIG", "IDC_BNTBAT_CHANGEVIDEO", "IDC_BNT_PTZACTION", "IDC_BNT_UPDATE_BYDIR",
            "IDC_BNT_UPDATE_FILE", "IDC_BNT_UPDATE_CFGFILE"});
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    // The page is opened anew in each language, because the width of the texts, and with it the
    // place of the controls, changes with the language.
    CPellanVisionToolsDlg& page = Page(lang);
    page.MoveWindow(0, 0, 1366, 640);
    CRect client;
    page.GetClientRect(&client);
    const auto rect = [&](int id) {
      CRect r;
      page.GetDlgItem(id)->GetWindowRect(&r);
      page.ScreenToClient(&r);
      return r;
    };
    // The checks nest: the group must end inside the page, and each of its buttons inside the
    // group. Together they keep the buttons inside the page as well.
    const CRect group = rect(IDC_TOOLS_UPGRADEGROUP);
    EXPECT_LT(group.right, client.right) << CStringToUtf8(CString(lang));
    for (const int id : {IDC_TOOLS_BROWSEDIR, IDC_TOOLS_UPGRADEDIR, IDC_TOOLS_BROWSEFILE, IDC_TOOLS_UPGRADEFILE,
                         IDC_TOOLS_BROWSECFG, IDC_TOOLS_UPLOADCFG}) {
      EXPECT_LT(rect(id).right, group.right) << CStringToUtf8(CString(lang)) << " " << id;
    }
  }
}

// The top row (selection buttons, the sound, stream and upgrade boxes, the camera state) is laid out again after
// a language change: each control as wide as its text, none over the next.
TEST_F(ToolsPageTest, TheTopRowMakesRoomForItsTextsAfterALanguageChange) {
  Switches({"IDC_BTN_PLAYTPS", "IDC_BTN_AUTOUPLOAD"});
  CPellanVisionToolsDlg& page = Page(L"zh-cn");
  // The page is opened in Chinese and only then switched. Widths worked out once at opening would
  // fit the Chinese texts and not the Russian ones.
  page.SetLanguage(L"ru-ru");
  const auto rect = [&](int id) {
    CRect r;
    page.GetDlgItem(id)->GetWindowRect(&r);
    page.ScreenToClient(&r);
    return r;
  };
  const auto textWidth = [&](int id) {
    CWnd* control = page.GetDlgItem(id);
    CString text;
    control->GetWindowText(text);
    CClientDC dc(control);
    // The text is measured in the control's own font, since another font would give another width.
    // The old font is put back before the drawing context goes out of scope.
    CFont* old = dc.SelectObject(control->GetFont());
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width;
  };
  const int row[] = {IDC_TOOLS_SELECTALL, IDC_TOOLS_SELECTOTHER, IDC_TOOLS_PLAYSOUND, IDC_TOOLS_PLAYTPS,
                     IDC_TOOLS_FASTUPGRADE, IDC_TOOLS_DEVSTATE};
  // Each control is compared with its right neighbour, so the loop stops one short of the end. A
  // strict comparison means that two controls may not even touch.
  for (size_t i = 0; i + 1 < std::size(row); ++i) {
    EXPECT_LT(rect(row[i]).right, rect(row[i + 1]).left) << row[i];
    EXPECT_EQ(rect(row[i]).CenterPoint().y, rect(row[0]).CenterPoint().y) << row[i];
  }
  EXPECT_GE(rect(IDC_TOOLS_SELECTOTHER).Width(), textWidth(IDC_TOOLS_SELECTOTHER) + 6);
  // A skinned box draws its text 25 pixels in, after its square.
  for (const int box : {IDC_TOOLS_PLAYSOUND, IDC_TOOLS_FASTUPGRADE}) EXPECT_GE(rect(box).Width(), textWidth(box) + 25);
}

std::vector<std::wstring> g_opened;
// Stands in for opening a file with the system's program. It only notes the path and returns true,
// so the page goes on as if the file had been opened. The list is global because the opener is
// passed as a plain function, which cannot carry any state.
bool RecordOpen(const wchar_t* path) {
  g_opened.push_back(path);
  return true;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ToolsPageTest, TheExportAndTheIdentityListAreWrittenByteForByteAndOpened) {
  camsim::CameraConfig hostile;
  // The user data starts with an equals sign, so the export must put an apostrophe before it.
  hostile.userData = "=cmd|' /C calc'!A0";
  hostile.p2pUid = "UIDABCDEFGHIJKLMNOPQ";
  AddCamera("ABCD1234EFGH5678", hostile);
  camsim::CameraConfig plain;
  plain.p2pUid = "QXRT4WZKD7PLMC2HJN6S";  // the factory UID: no identity
  AddCamera("SN-PLAIN", plain);
  // The printers are set before the page opens, because the page has already picked one when the
  // next check reads the box. Indexes 1 and 2 both fit, and the later one is chosen.
  ui::SetPrinterSource([] { return std::vector<std::wstring>{L"Office", L"GP-3120 A", L"GP-3120 B", L"Lab"}; });
  CPellanVisionToolsDlg& page = Page();
  EXPECT_EQ(page.m_printerBox.GetCurSel(), 2) << "the last GP-3120";
  // The fixed time is one second before midnight UTC. Both file names and the time in the identity
  // row come from it.
  page.m_clock = [] { return std::time_t{1714953599}; };
  SearchAll(page, 2);
  page.OnSelectAll();
  // With this camera unchecked, the export must hold the header and one row only.
  page.m_list.SetCheck(RowOf(page, "SN-PLAIN"), FALSE);
  g_opened.clear();
  SetShellOpener(&RecordOpen);
  setenv("TZ", "UTC0", 1);
  tzset();
  page.OnExportDeviceInfo();
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(fs::path(g_opened[0]).filename(), "2024-05-05_235959.csv");
  // The MAC is read from the simulated camera because the test has not set one itself.
  const std::string mac = m_sim->camera(0)->config().mac;
  EXPECT_EQ(ReadFile(m_folder / "2024-05-05_235959.csv"),
            "\"Device IP\",\"MAC Addr.\",\"Device SN\",\"Version\",\"User Data\",\"UUID\"\r\n"
            "\"127.0.0.1\",\"" + mac + "\",\"ABCD1234EFGH5678\",\"V2.0.1.5\",\"'=cmd|' /C calc'!A0\","
            "\"1419d68a-1dd2-11b2-ABCD-1234EFGH5678\"\r\n");
  SetShellOpener(nullptr);

  page.OnSelectAll();
  // Asks the cameras for their UIDs. The answers have to be in the page's records before the print
  // command, which writes the identity rows from them.
  page.m_model.BatchWriteAUXString(page.CheckedSerials(), "SYSTEM_CONTROL_MESSAGE", "1033", "", L"UID");
  ASSERT_TRUE(Eventually([&] {
    _SEARCH_DEVICE_INFO a, b;
    // The second camera's UID is awaited too, although it counts as no identity. Its absence from
    // the file is then due to the UID itself and not to a late answer.
    return page.m_model.CopyBySerial("ABCD1234EFGH5678", &a) && a.nHasUid == 1 &&
           page.m_model.CopyBySerial("SN-PLAIN", &b) && !b.strUid.empty();
  }));
  page.OnPrintQRCode();
  // Called a second time on purpose: the file below must still hold a single row.
  page.OnPrintQRCode();
  EXPECT_EQ(ReadFile(m_folder / "sn_2024-05-05.csv"),
            "\"ABCD1234EFGH5678\",\"" + mac + "\",=\"UIDABCDEFGHIJKLMNOPQ\",\"2024-05-05 23:59:59\"\r\n");
  // Without a selected printer the command ends in a message box.
  page.m_printerBox.SetCurSel(-1);
  std::wstring shown;
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  page.OnPrintQRCode();
  EXPECT_EQ(shown, L"请先选择打印机");
  ui::SetPrinterSource({});
}

TEST_F(ToolsPageTest, TheThreeUploadCommandsFromAFolderWithAChineseNameEndInTheCamerasVerdict) {
  std::vector<const char*> on(std::begin(kAllSwitches), std::end(kAllSwitches));
  for (const char* name : {"IDC_BNT_UPDATE_BYDIR", "IDC_BNT_UPDATE_FILE", "IDC_BNT_UPDATE_CFGFILE"}) on.push_back(name);
  Switches(on);
  camsim::CameraConfig twoWords;
  // The first word of this version names a folder, so the camera must get the file from ABC100.
  // The other camera's version has no such word and gets base.bin from the chosen folder itself.
  twoWords.version = "ABC100 V2.0.1.5";
  camsim::Camera* byWord = AddCamera("SN-DIR1", twoWords);
  camsim::Camera* byBase = AddCamera("SN-DIR2");
  camsim::Camera* byFile = AddCamera("SN-FILE");
  camsim::Camera* configured = AddCamera("SN-CFG");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 4);  // the search stays on: the restarted cameras log in again
  const fs::path base = m_folder / "固件 升级";
  fs::create_directories(base / "ABC100");
  // The stream is a temporary object that closes at the end of the statement, so the file is
  // complete before an upload reads it. Each file is filled with a letter of its own, which shows
  // later which one reached a camera.
  std::ofstream(base / "ABC100" / "甲.bin", std::ios::binary) << std::string(2048, 'A');
  std::ofstream(base / "base.bin", std::ios::binary) << std::string(2048, 'B');
  std::ofstream(base / "固件.bin", std::ios::binary) << std::string(4096, 'F');
  auto windows = [](const fs::path& path) { return CString(win::ToWindowsPath(path.string()).c_str()); };
  auto tick = [&](std::initializer_list<const char*> serials) {
    // All ticks are cleared first, otherwise the cameras of the step before would get the next
    // upload too.
    for (int row = 0; row < page.m_list.GetItemCount(); ++row) page.m_list.SetCheck(row, FALSE);
    for (const char* serial : serials) page.m_list.SetCheck(RowOf(page, serial), TRUE);
  };
  auto action = [&](const char* serial) { return Cell(page, RowOf(page, serial), 5); };

  tick({"SN-DIR1", "SN-DIR2"});
  page.SetDlgItemText(IDC_TOOLS_BINDIR, windows(base));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_UPGRADEDIR)->GetSafeHwnd());
  tick({"SN-FILE"});
  page.SetDlgItemText(IDC_TOOLS_BINFILE, windows(base / "固件.bin"));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_UPGRADEFILE)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] {
    // The success text appears only after the cameras have taken the file, restarted and logged in
    // again, so this wait is given 20 seconds.
    return action("SN-DIR1") == L"升级成功" && action("SN-DIR2") == L"升级成功" && action("SN-FILE") == L"升级成功";
  }, 20000)) << ::testing::PrintToString(action("SN-DIR1")) << " " << ::testing::PrintToString(action("SN-DIR2"))
             << " " << ::testing::PrintToString(action("SN-FILE"));
  ASSERT_EQ(byWord->Uploads().size(), 1u);
  EXPECT_EQ(byWord->Uploads()[0].bytes, std::string(2048, 'A'));
  ASSERT_EQ(byBase->Uploads().size(), 1u);
  EXPECT_EQ(byBase->Uploads()[0].bytes, std::string(2048, 'B'));
  ASSERT_EQ(byFile->Uploads().size(), 1u);
  EXPECT_EQ(byFile->Uploads()[0].kind, camsdk::proto::kFileFirmware);
  // The row must show the version that the camera reports after its restart and not the one from
  // before.
  EXPECT_EQ(Cell(page, RowOf(page, "SN-DIR2"), 7), CString(win::AnsiToWide(byBase->version()).c_str()));

  // A configuration the camera takes is the verdict: it does not restart and its version stays.
  const fs::path config = base / "配置.xml";
  // The block's own XML travels as the text of an attribute, so its brackets and quotes are
  // escaped. The camera has to undo this before the title "lobby" can be found in block 525.
  std::ofstream(config, std::ios::binary) << "<Config><Block command=\"525\" text=\"&lt;OSD Title=&quot;lobby&quot; /&gt;\" /></Config>";
  tick({"SN-CFG"});
  page.SetDlgItemText(IDC_TOOLS_CFGFILE, windows(config));
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_UPLOADCFG)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] { return action("SN-CFG") == L"升级成功"; }, 20000))
      << ::testing::PrintToString(action("SN-CFG"));
  EXPECT_NE(configured->ConfigBlock(525).find("lobby"), std::string::npos);
  EXPECT_EQ(configured->version(), "V2.0.1.5");
  // One it refuses fails at once.
  std::ofstream(config, std::ios::binary | std::ios::trunc) << "<Other>" << std::string(64, ' ') << "</Other>";
  // The path is still in the field, so a second click is enough to send the file's new content.
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_UPLOADCFG)->GetSafeHwnd());
  ASSERT_TRUE(Eventually([&] { return action("SN-CFG") == L"升级失败"; }, 20000))
      << ::testing::PrintToString(action("SN-CFG"));
  // The refused file is not counted as an upload, so the number stays at the one that was taken.
  EXPECT_EQ(configured->Uploads().size(), 1u);
}

TEST_F(ToolsPageTest, BatchAddListsNewAddressesAndFilesThemUnderTheirSerials) {
  AddCamera("SN-LISTED");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 1);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());  // stop
  // This camera joins after the search was stopped, so only its address can bring it into the
  // list.
  camsim::Camera* two = AddCamera("SN-TWO", AtAddress("127.0.0.2"));
  ASSERT_NE(two, nullptr);
  camsim::CameraConfig third = AtAddress("127.0.0.3");
  // The dialog takes one port for the whole range. The two cameras can share it because each
  // listens on a loopback address of its own.
  third.port = two->port();  // one login port for the range, as the dialog asks
  camsim::Camera* three = AddCamera("SN-THREE", third);
  ASSERT_NE(three, nullptr);
  ui::testing::AnswerNextModal([&](HWND dialog) {
    wchar_t port[16];
    ::GetWindowText(::GetDlgItem(dialog, IDC_BATADD_PORT), port, 16);
    EXPECT_STREQ(port, L"8091");
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_STARTIP), L"127.0.0.1");
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_ENDIP), L"127.0.0.3");
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_PORT), std::to_wstring(two->port()).c_str());
    ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEIP));
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_ADDDEVICES)->GetSafeHwnd());
  // The range covers three addresses, one of them already listed, so two rows are added to the one
  // that was there.
  ASSERT_EQ(page.m_list.GetItemCount(), 3) << "127.0.0.1 is listed already";
  CString count;
  page.GetDlgItemText(IDC_TOOLS_COUNT, count);
  EXPECT_EQ(count, CString(L"3"));
  EXPECT_EQ(Cell(page, 1, 0), CString(L"127.0.0.2"));
  // The new rows are there at once, before their cameras have answered, and this column still
  // shows its placeholder.
  EXPECT_EQ(Cell(page, 2, 3), CString(L"---"));
  ASSERT_TRUE(Eventually([&] {
    // Each serial must turn up in the row that was made for its address, whichever camera answers
    // first.
    return Cell(page, 1, 2) == L"SN-TWO" && Cell(page, 2, 2) == L"SN-THREE" && Cell(page, 2, 5) == L"登录成功";
  })) << ::testing::PrintToString(Cell(page, 1, 2)) << " " << ::testing::PrintToString(Cell(page, 1, 5)) << " "
       << ::testing::PrintToString(Cell(page, 2, 2)) << " " << ::testing::PrintToString(Cell(page, 2, 5));
  page.m_list.SetCheck(1, TRUE);
  page.m_list.SetCheck(2, TRUE);
  // From here on the rows are known by their serials, so commands reach these cameras like any
  // that were found by the search.
  EXPECT_EQ(page.CheckedSerials(), (std::vector<std::string>{"SN-TWO", "SN-THREE"}));
  page.OnLanguageItem(ID_TOOLS_LANG_EN);
  EXPECT_TRUE(Eventually([&] {
    return Count(two, "SYSTEM_CONFIG_SET_MESSAGE:227") == 1 && Count(three, "SYSTEM_CONFIG_SET_MESSAGE:227") == 1;
  }));
  EXPECT_EQ(Count(m_sim->camera(0), "SYSTEM_CONFIG_SET_MESSAGE:227"), 0u);
}

// Replies 1019 (the serial of a camera added by address) held back until the test lets them through, so that the
// page sorts its list or the search lists the camera before the camera names itself.
class HeldSerialReplies {
 public:
  struct Reply {
    LONGLONG handle;
    DWORD status;
    std::string data;
  };
  bool Hold(LONGLONG handle, DWORD command, DWORD status, const char* data) {
    // False sends the reply on to the page. That is the case for every other command, and for 1019
    // too once Release has been called.
    if (command != 1019) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_holding) return false;
    // The data is copied, since the reply is delivered long after the callback has returned. A
    // null pointer is kept as an empty text.
    m_held.push_back({handle, status, data != nullptr ? data : ""});
    return true;
  }
  // Whether a held reply names the serial (the searched cameras' own replies may be held beside it).
  bool Holds(const std::string& serial) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_held.begin(), m_held.end(),
                       [&](const Reply& reply) { return reply.data.find(serial) != std::string::npos; });
  }
  void Release(CPellanVisionToolsDlg& page) {
    std::vector<Reply> held;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_holding = false;
      // The flag and the list change under one lock, so no reply can be added after the list was
      // taken and be forgotten. Delivery follows outside the lock, which lets the page's handler
      // cause a new reply without blocking on it.
      held.swap(m_held);
    }
    for (const Reply& reply : held) page.OnAuxResponse(reply.handle, 1019, reply.status, reply.data.c_str(), -1);
  }

 private:
  std::mutex m_lock;
  bool m_holding = true;
  std::vector<Reply> m_held;
};

// Adds the cameras of an address range through the batch add dialog.
void AddByAddress(CPellanVisionToolsDlg& page, const wchar_t* first, const wchar_t* last, uint16_t port) {
  // The range may be a single address: the tests pass the same one as first and last to add one
  // camera.
  ui::testing::AnswerNextModal([&](HWND dialog) {
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_STARTIP), first);
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_ENDIP), last);
    ::SetWindowText(::GetDlgItem(dialog, IDC_BATADD_PORT), std::to_wstring(port).c_str());
    ui::testing::Click(::GetDlgItem(dialog, IDC_BNT_SAVEIP));
  });
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_ADDDEVICES)->GetSafeHwnd());
}

// A row keeps its camera when the list is sorted before a camera added by address reports its serial: the row of
// that address names it, the other rows keep theirs, and a reboot from its row reaches that camera alone.
TEST_F(ToolsPageTest, ARowAddedByAddressKeepsItsCameraThroughASortBeforeItsSerial) {
  AddCamera("SN-A");
  AddCamera("SN-B");
  CPellanVisionToolsDlg& page = Page();
  SearchAll(page, 2);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());  // stop
  camsim::Camera* c = AddCamera("SN-C", AtAddress("127.0.0.2"));
  ASSERT_NE(c, nullptr);
  // The holder is in place before the camera is added, so that its very first serial reply is
  // caught.
  auto held = std::make_shared<HeldSerialReplies>();
  HoldSerialReplies(page, held);
  AddByAddress(page, L"127.0.0.2", L"127.0.0.2", c->port());
  ASSERT_EQ(page.m_list.GetItemCount(), 3);
  // Only when the reply is in the holder is it certain that the list gets sorted while the row has
  // no serial yet.
  ASSERT_TRUE(Eventually([&] { return held->Holds("SN-C"); }));
  // The added camera's address ends in 2 and the others' in 1, so sorting downwards moves its row
  // from the bottom to the top.
  ASSERT_TRUE(page.m_list.SortItems(0, FALSE));  // by address, descending: the added row moves to the top
  page.SendMessage(WM_REPORT_SORTED, 0, 0);
  ASSERT_EQ(Cell(page, 0, 0), CString(L"127.0.0.2"));
  held->Release(page);
  ASSERT_TRUE(Eventually([&] { return Cell(page, 0, 2) == L"SN-C" && Cell(page, 0, 5) == L"登录成功"; }))
      << ::testing::PrintToString(Cell(page, 0, 2));
  std::set<std::string> serials;
  for (int row = 0; row < page.m_list.GetItemCount(); ++row) {
    EXPECT_EQ(Cell(page, row, 2), CString(win::AnsiToWide(page.RowSerial(row)).c_str())) << row;
    _SEARCH_DEVICE_INFO record;
    ASSERT_TRUE(page.m_model.CopyBySerial(page.RowSerial(row), &record)) << row;
    // The cell, the page's serial for the row and the row number in the model's record must all
    // agree. If the sort had moved only one of them, a later command or refresh would hit another
    // camera's row.
    EXPECT_EQ(record.nRow, row) << page.RowSerial(row);
    serials.insert(page.RowSerial(row));
  }
  // A set drops repeats, so a serial that stood in two rows would leave fewer than three entries.
  EXPECT_EQ(serials, (std::set<std::string>{"SN-A", "SN-B", "SN-C"}));

  page.m_list.SetCheck(0, TRUE);
  ui::testing::AnswerNextMessageBox(IDOK);
  ui::testing::Click(page.GetDlgItem(IDC_TOOLS_REBOOT)->GetSafeHwnd());
  // The restart is awaited at the right camera first. After another pause the loop makes sure that
  // the rest have none.
  EXPECT_TRUE(Eventually([&] { return Count(c, "SYSTEM_CONTROL_MESSAGE:1007") == 1; }));
  ui::testing::PumpFor(100);
  for (size_t i = 0; i < m_sim->size(); ++i) {
    camsim::Camera* camera = m_sim->camera(i);
    EXPECT_EQ(Count(camera, "SYSTEM_CONTROL_MESSAGE:1007"), camera == c ? 1u : 0u) << camera->serial();
  }
}

// A camera that the search lists while its address login waits for its serial keeps one row and one connection: the
// row made for its address goes, its login is closed, and the rows below keep their cameras.
TEST_F(ToolsPageTest, ACameraBothSearchedAndAddedByAddressKeepsOneRowAndOneLogin) {
  AddCamera("SN-A");
  camsim::Camera* x = AddCamera("SN-X", AtAddress("127.0.0.5"));
  ASSERT_NE(x, nullptr);
  CPellanVisionToolsDlg& page = Page();
  // SN-X's search results wait until its address login is there.
  struct HeldResults {
    std::mutex lock;
    bool holding = true;
    std::vector<std::pair<LONG, _IPC_SEARCH_RECORD>> results;
  };
  auto results = std::make_shared<HeldResults>();
  {
    std::lock_guard<std::mutex> lock(m_routeLock);
    // The old route is copied before it is replaced, because the new one still passes the other
    // cameras' results on to it.
    auto search = m_routes.search;
    m_routes.search = [results, search](LONG status, const _IPC_SEARCH_RECORD& record) {
      {
        std::lock_guard<std::mutex> hold(results->lock);
        // Only SN-X is held back, and only while the flag is set. SN-A goes through, so the page
        // has a normal row beside the doubtful one.
        if (results->holding && FieldText(record.SerialNumber) == "SN-X") {
          results->results.emplace_back(status, record);
          return;
        }
      }
      search(status, record);
    };
  }
  auto held = std::make_shared<HeldSerialReplies>();
  HoldSerialReplies(page, held);
  // One row is expected although two cameras answer the search, because SN-X's result is being
  // held back.
  SearchAll(page, 1);  // SN-A only; the search goes on
  AddByAddress(page, L"127.0.0.5", L"127.0.0.5", x->port());
  ASSERT_EQ(page.m_list.GetItemCount(), 2);
  // Now the camera has the login made through its address, but the page has not learned its serial
  // yet.
  ASSERT_TRUE(Eventually([&] { return held->Holds("SN-X") && x->LoggedInConnections() == 1; }));
  {
    std::lock_guard<std::mutex> hold(results->lock);
    ASSERT_FALSE(results->results.empty());
    // With the flag cleared, later results take the normal way. The first held one is posted by
    // hand, so the test need not wait for the search to find the camera again.
    results->holding = false;
    page.PostSearchResult(NewSearchResultMessage(results->results.front().first,
                                                 reinterpret_cast<const char*>(&results->results.front().second), 0));
  }
  ASSERT_TRUE(Eventually([&] {
    const int row = RowOf(page, "SN-X");
    // For a moment there are three rows: SN-A, the row made for the address and the one made by
    // the search. The page cannot know yet that the last two are the same camera.
    return page.m_list.GetItemCount() == 3 && row >= 0 && Cell(page, row, 4) == L"登录成功";
  }));
  held->Release(page);
  // The serial reply now shows that the address row stands for a camera already listed. Its row
  // goes, and so does its login, which brings the camera back to one connection.
  ASSERT_TRUE(Eventually([&] { return page.m_list.GetItemCount() == 2 && x->LoggedInConnections() == 1; }))
      << page.m_list.GetItemCount() << " rows, " << x->LoggedInConnections() << " connections";
  CString count;
  page.GetDlgItemText(IDC_TOOLS_COUNT, count);
  EXPECT_EQ(count, CString(L"2"));
  for (int row = 0; row < 2; ++row) {
    // An empty serial would belong to the address row, so this also shows that the right one of
    // the two rows was removed.
    EXPECT_FALSE(page.RowSerial(row).empty()) << row;
    EXPECT_EQ(Cell(page, row, 2), CString(win::AnsiToWide(page.RowSerial(row)).c_str())) << row;
    _SEARCH_DEVICE_INFO record;
    ASSERT_TRUE(page.m_model.CopyBySerial(page.RowSerial(row), &record)) << row;
    EXPECT_EQ(record.nRow, row) << page.RowSerial(row);
  }
  ui::testing::PumpFor(100);
  // Checked once more after a pause, so that neither a late second login nor the loss of the
  // remaining one goes unnoticed.
  EXPECT_EQ(x->LoggedInConnections(), 1);
}

// The dialog hands back what was typed and does not judge the range. Empty address fields come
// back as all zeros, an end below the start is kept as it is, and a port that is no number becomes
// 0. A null port leaves the field alone, so the default of 8091 is returned.
TEST_F(ToolsPageTest, TheBatchAddDialogReturnsWhatWasEntered) {
  struct Case {
    const wchar_t* start;
    const wchar_t* end;
    const wchar_t* port;
    const char* startIp;
    const char* endIp;
    int portValue;
  } cases[] = {
      {L"", L"", nullptr, "0.0.0.0", "0.0.0.0", 8091},
      {L"10.0.0.9", L"10.0.0.1", L"abc", "10.0.0.9", "10.0.0.1", 0},
  };
  for (const Case& c : cases) {
    CBatAddDeviceDlg dialog(nullptr, L"zh-cn");
    ui::testing::AnswerNextModal([&](HWND d) {
      ::SetWindowText(::GetDlgItem(d, IDC_BATADD_STARTIP), c.start);
      ::SetWindowText(::GetDlgItem(d, IDC_BATADD_ENDIP), c.end);
      ::SetWindowText(::GetDlgItem(d, IDC_BATADD_USER), L"");
      if (c.port != nullptr) ::SetWindowText(::GetDlgItem(d, IDC_BATADD_PORT), c.port);
      ui::testing::Click(::GetDlgItem(d, IDC_BNT_SAVEIP));
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strStartIp, c.startIp);
    EXPECT_EQ(dialog.m_strEndIp, c.endIp);
    EXPECT_EQ(dialog.m_nPort, c.portValue);
    EXPECT_EQ(dialog.m_strUser, "");
    EXPECT_EQ(dialog.m_strPassword, "907135") << "no defpass.txt: the built-in default";
  }
  // An account the cameras' code page cannot hold is refused with a message; the dialog stays open.
  for (const wchar_t* field : {L"user", L"password"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(field)));
    CBatAddDeviceDlg dialog(nullptr, L"zh-cn");
    std::wstring shown;
    ui::testing::AnswerNextModal([&](HWND d) {
      ::SetWindowText(::GetDlgItem(d, std::wstring(field) == L"user" ? IDC_BATADD_USER : IDC_BATADD_PASS), L"한글");
      // The box opens while Save is being handled, so its answer is queued just before the click.
      // The Cancel after it closes the dialog, which the refusal has left open.
      ui::testing::AnswerNextMessageBox(IDOK, &shown);
      ui::testing::Click(::GetDlgItem(d, IDC_BNT_SAVEIP));
      ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(ui::testing::PendingAnswers(), 0) << "the message box never came";
    EXPECT_EQ(shown, L"帐号或密码中有摄像机无法识别的字符");
  }
}

TEST_F(ToolsPageTest, DialogGallery) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CBatAddDeviceDlg add(nullptr, lang);
    // The picture has to be taken from inside the dialog's own loop, since DoModal returns only
    // when the dialog is closed.
    ui::testing::AnswerNextModal([&](HWND d) {
      Gallery(*CWnd::FromHandle(d), "batchadd", lang);
      ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    add.DoModal();
    CInputDefaultPassDlg password(nullptr, lang);
    ui::testing::AnswerNextModal([&](HWND d) {
      Gallery(*CWnd::FromHandle(d), "password", lang);
      ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    password.DoModal();
  }
}

TEST_F(ToolsPageTest, Gallery) {
  const char* serials[] = {"SN-G01", "SN-G02", "FE0G03", "SN-G04", "SN-G05", "SN-G06",
                           "SN-G07", "00G008", "SN-G09", "SN-G10", "SN-G11", "SN-G12"};
  for (int i = 0; i < 12; ++i) {
    camsim::CameraConfig config;
    // The remainders spread the values over the rows: cloud IDs at 0, 3, 6 and 9, user data at 1,
    // 5 and 9, and the two versions in turn. Camera 9 therefore has both texts, while camera 2 has
    // neither.
    config.cloudId = i % 3 == 0 ? "CLOUD-" + std::to_string(i) : "";
    config.userData = i % 4 == 1 ? "site " + std::to_string(i) : "";
    config.version = i % 2 == 0 ? "V2.0.1.5" : "V2.1.0.2";
    camsim::Camera* camera = AddCamera(serials[i], config);
    // One camera refuses the login, so that the picture also holds a failed row.
    if (i == 4) camera->SetRefuseLogin(true);
  }
  // The controls the program's own "ui.xml" switches on, upgrade rows and top boxes included.
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  ui::SetPrinterSource([] { return std::vector<std::wstring>{L"Office", L"GP-3120 Label"}; });
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CPellanVisionToolsDlg& page = Page(lang);
    // SearchAll is of no use here: it waits until every camera is logged in, and the one that
    // refuses never will be.
    ui::testing::Click(page.GetDlgItem(IDC_TOOLS_SEARCH)->GetSafeHwnd());
    ASSERT_TRUE(Eventually([&] {
      if (page.m_list.GetItemCount() != 12) return false;
      int settled = 0;
      // A row is settled when it has its version or shows the failed login in the page's language.
      // Each settled row adds 1, and all twelve are needed.
      for (int row = 0; row < 12; ++row) settled += Cell(page, row, 6) != L"---" || Cell(page, row, 4) == page.GetText("TIP_EVENT_LOGINFAILED", L"登录失败");
      return settled == 12;
    }));
    for (int row : {1, 2, 4}) page.m_list.SetCheck(row, TRUE);
    page.m_model.BatchSetLanguage(page.CheckedSerials(), "en_us");
    _SEARCH_DEVICE_INFO uploading;
    ASSERT_TRUE(page.m_model.CopyBySerial("SN-G06", &uploading));
    // No upload takes place. The event is handed to the model as if the camera had sent it, with
    // 1536 of 4096 bytes done, which is 37.5 percent.
    page.m_model.OnStatusEvent(uploading.lLoginHandle, IPC_EVENT_UPLOAD_PROGRESS,
                               "<UploadProgress start=\"1536\" filesize=\"4096\" />");
    page.SetDlgItemText(IDC_TOOLS_BINFILE, L"/srv/firmware/V2.1.0.3.bin");
    CRect first;
    page.m_list.GetItemRect(0, &first, LVIR_BOUNDS);
    ui::testing::DoubleClick(page.m_list.GetSafeHwnd(), POINT{first.left + 200, first.CenterPoint().y});
    // Takes the selection off the row again, so that it is drawn like the others in the picture.
    page.m_list.SetItemState(0, 0, LVIS_SELECTED);
    ASSERT_TRUE(Eventually([&] {
      const QImage picture = ui::testing::Grab(page.m_video.GetSafeHwnd());
      // The middle of the video must no longer be black. Without this wait the picture could be
      // taken before the first image has arrived.
      return !picture.isNull() && picture.pixelColor(picture.width() / 2, picture.height() / 2) != QColor(Qt::black);
    })) << "the preview shows pictures";
    Gallery(page, "page", lang, false);
    // The window is destroyed before the page object is released, and both are gone before the
    // next language opens a new page.
    page.DestroyWindow();
    m_page.reset();
  }
  ui::SetPrinterSource({});
}

}  // namespace
