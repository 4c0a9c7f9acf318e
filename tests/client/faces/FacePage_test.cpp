// The face library page with a recorded camera SDK and a set clock: the handling of list, registration,
// delete and picture replies (counters, row texts, ticks, capacity, status bytes, other logins, hostile ids),
// a long list copied in slices with input handled between them, the paced batch delete kept on its camera, the
// device and the list kept while a job runs, and the checks of a face-add request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceReplyRouter.h"
#include "client/faces/FaceSdkCalls.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "resources/resource.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/TestSkin.h"

namespace fs = std::filesystem;

namespace {

// The login the page works on in these tests. No camera stands behind it; kHandle + 1 serves as a
// foreign login whose replies must be ignored.
constexpr int64_t kHandle = 4242;

// One recorded call to the camera SDK, with the handle kept so that a test can tell which camera
// was addressed.
struct SentRequest {
  int64_t handle;
  std::string type;
  long command;
  std::string body;
};

// Stands in for the camera SDK: it records each request and returns the result the test has set,
// so no answer comes unless the test feeds one in. The lock is needed because requests can come
// from a worker thread while the test reads the record.
class RecordedSdk : public CFaceSdkCalls {
 public:
  long WriteAuxString(int64_t loginHandle, const char* messageType, long command, const char* body) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // A null body is recorded as an empty string, since building a std::string from a null pointer
    // is not allowed.
    sent.push_back({loginHandle, messageType, command, body != nullptr ? body : ""});
    return result;
  }
  long SendBufferSize(int64_t) override { return 0; }
  // Returns a copy made under the lock, so the test can walk through it while another thread adds
  // requests.
  std::vector<SentRequest> Sent() {
    std::lock_guard<std::mutex> lock(m_lock);
    return sent;
  }
  std::vector<SentRequest> sent;
  std::atomic<long> result{0};
  std::mutex m_lock;
};

// The real page with its outside dependencies replaced: the clock, the message boxes, the rights,
// the device logins and the job body are all set by the test.
class TestPage : public CFaceImportSheetDlg {
 public:
  using CFaceImportSheetDlg::CFaceImportSheetDlg;
  void UseHandle(int64_t handle) { m_nLoginHandle = handle; }
  // Time stands still until a test moves it, so a wait of 30 seconds can be made to end at once by
  // adding 30000. It is atomic because the page's threads may read it too.
  uint64_t NowMs() override { return clock.load(); }
  // Keeps the text and returns the preset answer at once, where a modal box would stop the test.
  int ShowBox(const wchar_t* text, const wchar_t* caption, UINT) override {
    boxes.push_back(text);
    return boxAnswer;
  }
  bool HasPageRight(const char* module, const char* right) override {
    return denied.count(std::string(module) + "/" + right) == 0;
  }
  // A device id missing from the map gives 0, the same value as a device that is not logged in.
  int64_t DeviceLoginHandle(int64_t deviceId) override { return handles[deviceId]; }
  // Replaces the work of a job by waiting for the stop flag, so a started job runs exactly as long
  // as the test wants and sends nothing.
  int Thread() override {
    while (m_bStop.load() == 0) Sleep(5);
    return 0;
  }
  void ArmJob() { m_bStop = 0; }  // the sender runs on the job thread, which clears the stop flag
  // Overwrites only as many counters as values are given, then builds the result line from them as
  // after a real reply.
  void ShowCounters(const std::vector<int>& values) {
    for (size_t i = 0; i < values.size(); ++i) m_counters[i] = values[i];
    ShowProgressText();
  }
  std::map<int64_t, int64_t> handles;
  std::atomic<uint64_t> clock{1000000};
  std::vector<std::wstring> boxes;
  int boxAnswer = IDYES;
  std::set<std::string> denied;  // "module/right" the user lacks
};

// A message-only window that runs a test's action when its message comes: input that waits in the queue behind
// what was posted before it.
class PostedAction : public CWnd {
 public:
  static constexpr UINT kMessage = WM_APP + 900;
  explicit PostedAction(std::function<void()> action) : m_action(std::move(action)) {
    CreateEx(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr);
  }
  // Windows drops the messages still queued for a destroyed window, so the action cannot run after
  // the variables it captured are gone.
  ~PostedAction() override { DestroyWindow(); }
  void Post() { PostMessage(kMessage, 0, 0); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMessage) {
      m_action();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void()> m_action;
};

class FacePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telvane::test::UseTestSkin();
    m_dir = fs::temp_directory_path() / ("facepage-" + std::to_string(::getpid()));
    fs::create_directories(m_dir / "program");
    fs::create_directories(m_dir / "pictures");
    theApp.m_strProgramDir = (win::ToWindowsPath((m_dir / "program").string()) + L"\\").c_str();
    m_host.Create(IDD_FULLSCREEN_DLG, nullptr);
    m_host.MoveWindow(0, 0, 1200, 700, FALSE);
    m_page = std::make_unique<TestPage>(&m_host, L"zh-cn");
    // Set before the window is created, so that no request made during creation can go past the
    // recorder.
    m_page->SetSdkCalls(&m_sdk);
    ASSERT_TRUE(m_page->Create(IDD_FACEIMPORTSHEET_DLG, &m_host));
    m_page->ShowWindow(SW_SHOW);
    m_page->UseHandle(kHandle);
  }
  void TearDown() override {
    m_page->DestroyWindow();
    m_page.reset();
    m_host.DestroyWindow();
    fs::remove_all(m_dir);
  }
  CReportCtrl& List() { return m_page->FaceList(); }
  std::wstring Cell(int row, int column) { return List().GetItemText(row, column).GetString(); }
  // Reads the text the label really shows; PageMessage gives the page's own copy, which need not
  // be on screen yet.
  std::wstring Status() {
    CString text;
    m_page->GetDlgItemText(IDC_TIP_SHOWMSG, text);
    return text.GetString();
  }
  // Calls the page's reply handler directly, without the router, then handles messages for a
  // moment because the page finishes part of the work through its message queue. The value carries
  // the command in its low bits and a status byte from bit 24: 752 | (1u << 24) is list command
  // 752 with status 1.
  void Reply(uint32_t value, const std::string& text, int64_t handle = kHandle) {
    m_page->OnAuxResponse(handle, value, text.c_str());
    ui::testing::PumpFor(20);
  }
  // The list reply of n faces: UserId "u<i>", FaceId "f<i>".
  static std::string FaceListXml(int n, int validFeature = 1) {
    std::string xml = "<FaceList>";
    for (int i = 0; i < n; ++i)
      xml += "<Param UserId=\"u" + std::to_string(i) + "\" FaceId=\"f" + std::to_string(i) +
             "\" Username=\"Name\" No=\"C\" Ps=\"Dept\" Image=\"f" + std::to_string(i) +
             ".jpg\" Type=\"12\" StartTime=\"2024-01-01 00:00:00\" EndTime=\"2030-01-01 00:00:00\" ValidFeature=\"" +
             std::to_string(validFeature) + "\" />";
    return xml + "</FaceList>";
  }
  void ListFaces(int n, int validFeature = 1) {
    Reply(752, FaceListXml(n, validFeature));
    // A list is copied into the rows in slices, so the rows are complete only when no copy is
    // pending. A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->ListCopyPending(); }));
  }
  std::wstring WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(m_dir / "pictures" / name, std::ios::binary) << bytes;
    return win::Utf8ToWide((m_dir / "pictures" / name).string());
  }
  static std::string Astronaut() {
    std::ifstream in(std::string(TELVANE_TEST_DATA_DIR) + "/face-astronaut.jpg", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path m_dir;
  RecordedSdk m_sdk;
  CDialog m_host{IDD_FULLSCREEN_DLG};
  std::unique_ptr<TestPage> m_page;
};

// Without the delete right the batch delete is hidden, but "清空数据" stays visible and says so when pressed,
// sending nothing to the camera.
TEST_F(FacePageTest, ClearAllStaysVisibleWithoutTheDeleteRight) {
  m_page->denied = {"device/devdelface"};
  // The page was created with all rights, so the changed set takes effect only when the rights are
  // applied again.
  m_page->ApplyRights();
  // Tests the control's own visible style. IsWindowVisible would also need a visible parent, and
  // the host window is never shown in this fixture.
  const auto shown = [&](int id) { return (m_page->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; };
  EXPECT_FALSE(shown(IDC_BTNBATDEL));
  ASSERT_TRUE(shown(IDC_BTN_DELETEALL));
  ui::testing::Click(m_page->GetDlgItem(IDC_BTN_DELETEALL)->GetSafeHwnd());
  EXPECT_EQ(m_page->boxes, std::vector<std::wstring>{L"你没有此权限进行此操作"});
  EXPECT_TRUE(m_sdk.Sent().empty());
}

// A translation whose places are all "%s" shows the list's counts and the result counters in them.
TEST_F(FacePageTest, TheListCountsFillTranslatedPlacesWithText) {
  telvane::test::FormatTrapLang trap(CStringA(CString(TELVANE_TEST_SKIN_DIR) + L"/lang.xml").GetString());
  ASSERT_TRUE(trap.Loaded());
  const struct {
    const char* name;
    std::function<void()> action;
    std::string shown;
  } cases[] = {
      {"list counts",
       [&] {
         m_page->ReadFaceList();
         // Three faces with feature flag 0 give 3 found and 3 invalid, so both places of the line
         // are filled with "3".
         ListFaces(3, 0);
       },
       telvane::test::FilledTrap({"3", "3"})},
      {"result counters", [&] { m_page->ShowCounters({1, 2, 3, 4, 5, 6, 7, 8}); },
       telvane::test::FilledTrap({"1", "2", "3", "4", "5", "6", "7", "8"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.action();
    ui::testing::PumpFor(20);
    EXPECT_EQ(win::WideToUtf8(Status()), c.shown);
  }
}

TEST_F(FacePageTest, ListReplyFillsRowsAndCountsInvalidFeatures) {
  m_page->ReadFaceList();
  ASSERT_EQ(1u, m_sdk.Sent().size());
  EXPECT_EQ("<Param Page=\"0\" />", m_sdk.Sent()[0].body);
  EXPECT_EQ(752, m_sdk.Sent()[0].command);
  // Flag 0 makes all three faces invalid, which the state text in column 5 and the second number
  // of the totals line must both show.
  ListFaces(3, 0);
  ASSERT_EQ(3, List().GetItemCount());
  EXPECT_EQ(L"u1", Cell(1, 0));
  EXPECT_EQ(L"f1", Cell(1, 1));
  EXPECT_EQ(L"无效", Cell(1, 5));
  EXPECT_EQ(L"2030-01-01 00:00:00", Cell(2, 9));
  EXPECT_EQ(1, m_page->FaceRow("f1"));
  ui::testing::PumpFor(20);
  EXPECT_EQ(L"搜索记录共:3条,无效:3条", Status());
  // Another login's list and a list with a status byte change nothing.
  Reply(752, "<FaceList><Param UserId=\"x\" FaceId=\"y\" ValidFeature=\"1\" /></FaceList>", kHandle + 1);
  // Same login and same command, but the status byte is not 0, so the text must not be read as a
  // list.
  Reply(752 | (1u << 24), "<FaceList><Param UserId=\"x\" FaceId=\"y\" ValidFeature=\"1\" /></FaceList>");
  EXPECT_EQ(3, List().GetItemCount());
}

TEST_F(FacePageTest, AddRepliesRaiseCountersAndConfirmFaces) {
  ListFaces(2);
  Reply(753, "<Param FaceId=\"f0\" Status=\"2\" />");
  EXPECT_EQ(L"提交注册成功", Cell(0, 5));
  Reply(753, "<Param FaceId=\"f0\" Status=\"1\" Capacity=\"37\" />");
  EXPECT_EQ(L"注册成功", Cell(0, 5));
  // Once confirmed, the face leaves the lookup from id to row, while its row and the text in it
  // stay.
  EXPECT_EQ(-1, m_page->FaceRow("f0"));
  EXPECT_EQ(37, m_page->DeviceCapacity());
  // Status 0 is a failure, and the reason picks both the row text and the detailed counter: reason
  // 4 goes to the invalid file counter, reason 101 to "other".
  Reply(753, "<Param FaceId=\"f1\" Status=\"0\" Reason=\"4\" />");
  EXPECT_EQ(L"JPEG无效", Cell(1, 5));
  Reply(753, "<Param FaceId=\"nobody\" Status=\"0\" Reason=\"101\" />");  // counted, no row
  // In order: submitted, registered, failed, then the five kinds of failure. The replies above
  // were one submitted, one registered and two failed, with reasons 4 and 101, which gives 1, 1, 2
  // and then 0, 0, 0, 1, 1.
  const int expected[8] = {1, 1, 2, 0, 0, 0, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], m_page->Counter(i)) << i;
  EXPECT_EQ(L"提交成功:1,注册成功:1,失败:2,无人脸:0,质量差:0,分辨率大:0,文件无效:1,其它:1", Status());
  // A status byte or another login: ignored.
  Reply(753 | (1u << 24), "<Param FaceId=\"f1\" Status=\"1\" />");
  Reply(753, "<Param FaceId=\"f1\" Status=\"1\" />", kHandle + 1);
  EXPECT_EQ(1, m_page->Counter(faces::kCountRegistered));
  EXPECT_EQ(1, m_page->FaceRow("f1"));
  // Broken text still marks the reply time.
  m_page->clock = 5000000;
  Reply(753, "<Param FaceId=\"f1\" <<<");
  EXPECT_EQ(5000000u, m_page->LastAddReplyMs());
}

TEST_F(FacePageTest, CapacityReportsSetTheCapacityOrPause) {
  // An empty FaceId marks a report about the camera's room and not about one face.
  Reply(753, "<Param FaceId=\"\" Capacity=\"40\" />");
  EXPECT_EQ(40, m_page->DeviceCapacity());
  EXPECT_TRUE(m_page->PageMessage().empty());
  // Zero does not overwrite the known capacity of 40; it is shown as a full buffer with sending
  // paused.
  Reply(753, "<Param FaceId=\"\" Capacity=\"0\" />");
  EXPECT_EQ(40, m_page->DeviceCapacity());
  EXPECT_EQ(L"接收图像缓冲已满,暂停发送", m_page->PageMessage());
  EXPECT_EQ(L"接收图像缓冲已满,暂停发送", Status());
}

TEST_F(FacePageTest, DeleteRepliesUntickOnQueuedAndLowerTheUnansweredCount) {
  ListFaces(3);
  for (int i = 0; i < 3; ++i) List().SetCheck(i, TRUE);
  m_page->DeleteCheckedFaces();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 1; }));
  // Waited for separately, because the count goes up only after the SDK has accepted the request,
  // so a recorded request may still be uncounted.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->UnansweredDeletes() == 3; }));
  // Status 2 means queued: the tick goes and the text changes, but the user still counts as
  // unanswered, so the count stays at 3.
  Reply(754, "<List><User FaceId=\"f0\" Status=\"2\" /><User FaceId=\"f1\" Status=\"2\" /></List>");
  EXPECT_FALSE(List().GetCheck(0));
  EXPECT_TRUE(List().GetCheck(2));
  EXPECT_EQ(L"正在删除", Cell(0, 5));
  EXPECT_EQ(3, m_page->UnansweredDeletes());
  // Status 1 is deleted, 3 is an error and a missing status is a failure. Each is a final answer,
  // so the count falls from 3 to 0 whether or not the delete worked.
  Reply(754, "<List><User FaceId=\"f0\" Status=\"1\" /><User FaceId=\"f1\" Status=\"3\" /><User FaceId=\"f2\" /></List>");
  EXPECT_EQ(L"删除成功", Cell(0, 5));
  EXPECT_EQ(L"删除错误", Cell(1, 5));
  EXPECT_EQ(L"删除失败", Cell(2, 5));
  EXPECT_EQ(0, m_page->UnansweredDeletes());
  EXPECT_EQ(3, List().GetItemCount());  // deleted faces keep their rows
}

TEST_F(FacePageTest, TwentySixTickedRowsGoInBatchesOfTwentyFiveAndOne) {
  ListFaces(30);
  for (int i = 0; i < 30; ++i)
    if (i != 3 && i != 17 && i != 29 && i != 0) List().SetCheck(i, TRUE);
  m_page->DeleteCheckedFaces();
  // The first batch holds 25 users; the next waits while more than 10 are unanswered.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 1; }));
  // Long enough for a second batch to show up if it did not wait; 25 unanswered users are above
  // the limit of 10.
  ui::testing::PumpFor(700);
  ASSERT_EQ(1u, m_sdk.Sent().size());
  std::string answers = "<List>";
  // Ids f1 to f19, of which f3 and f17 were never ticked: 17 users of the batch are answered and
  // at most 8 stay open, so the second batch may go.
  for (int i = 1; i < 20; ++i) answers += "<User FaceId=\"f" + std::to_string(i) + "\" Status=\"1\" />";
  Reply(754, answers + "</List>");
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 2; }));
  const auto sent = m_sdk.Sent();
  auto users = [](const std::string& body) {
    size_t n = 0;
    for (size_t at = body.find("<User "); at != std::string::npos; at = body.find("<User ", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(25u, users(sent[0].body));
  EXPECT_EQ(1u, users(sent[1].body));
  // Rows 0, 3, 17 and 29 are not ticked, so the 26th ticked row is row 28, alone in the second
  // batch.
  EXPECT_NE(std::string::npos, sent[1].body.find("UserId=\"u28\" FaceId=\"f28\""));
  EXPECT_EQ(std::string::npos, sent[0].body.find("\"u3\""));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->DeleteRunning(); }));
}

TEST_F(FacePageTest, RefusedBatchesRaiseNothingAndSilentUsersAreForgotten) {
  ListFaces(30);
  for (int i = 0; i < 30; ++i) List().SetCheck(i, TRUE);
  // The SDK refuses each request. Refused users are not counted as unanswered, so the second batch
  // of 5 follows the first 25 without waiting for answers.
  m_sdk.result = -1;
  m_page->DeleteCheckedFaces();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->DeleteRunning(); }));
  EXPECT_EQ(2u, m_sdk.Sent().size());
  EXPECT_EQ(0, m_page->UnansweredDeletes());
  ui::testing::PumpFor(20);
  EXPECT_EQ(L"提交批量删除失败", Status());

  // Accepted but never answered: the next batch goes once the first is 30 s old.
  m_sdk.result = 0;
  // The ticks are still set, since only a reply from the camera removes them, so the same 30 users
  // go again as batches of 25 and 5.
  m_page->DeleteCheckedFaces();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 3; }));
  ui::testing::PumpFor(600);
  EXPECT_EQ(3u, m_sdk.Sent().size());
  EXPECT_EQ(25, m_page->UnansweredDeletes());
  // At exactly 30000 ms the 25 silent users are forgotten and the last batch may go, which leaves
  // its 5 users as the unanswered ones.
  m_page->clock += 30000;
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 4; }));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->DeleteRunning(); }));
  EXPECT_EQ(5, m_page->UnansweredDeletes());
}

TEST_F(FacePageTest, FaceAddRequestChecksThePictureBeforeSending) {
  std::string jpeg = Astronaut();
  // Filled with zero bytes to exactly 307200 bytes, the largest size accepted; one byte more, in
  // "over.jpg", gives -10003.
  std::string exact = jpeg + std::string(307200 - jpeg.size(), '\0');
  std::string wide = jpeg;
  // Searches for the JPEG frame header, marker FF C0 or FF C2. After the marker come two length
  // bytes and one precision byte, so the height is at offsets 5 and 6 and the width at 7 and 8,
  // high byte first: 1921 is 07 81.
  for (size_t i = 2; i + 8 < wide.size(); ++i) {
    if (uint8_t(wide[i]) == 0xFF && (uint8_t(wide[i + 1]) == 0xC0 || uint8_t(wide[i + 1]) == 0xC2)) {
      wide[i + 5] = 0, wide[i + 6] = 100;                   // height 100
      wide[i + 7] = char(1921 >> 8), wide[i + 8] = char(1921 & 0xFF);  // width 1921
      break;
    }
  }
  // A valid header with a damaged body: the scan data after the first scan header replaced by a pattern.
  const size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // The two bytes after the scan marker give the length of the scan header, counting themselves
  // but not the marker. Marker position + 2 + length is therefore the first byte of the picture
  // data.
  const size_t body = scan + 2 + (size_t(uint8_t(jpeg[scan + 2])) << 8 | uint8_t(jpeg[scan + 3]));
  std::string garbage = jpeg.substr(0, body);
  for (size_t i = body; i + 2 < jpeg.size(); ++i) garbage += char((i * 37) & 0xFF);
  garbage += "\xFF\xD9";
  // A file that is too large still gets a row that says so, while a file that is no usable picture
  // adds no row. Only the first case reaches the SDK.
  const struct {
    std::wstring path;
    int code;
    const wchar_t* text;
    bool listed;  // a row shows the request
  } cases[] = {
      {WriteFile("exact.jpg", exact), 0, L"请求注册", true},
      {WriteFile("over.jpg", exact + "x"), -10003, L"文件过大", true},
      {WriteFile("empty.jpg", ""), -10001, L"图片文件无效", false},
      {WriteFile("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), -10001, L"图片文件无效", false},
      {WriteFile("garbage.jpg", garbage), -10001, L"图片文件无效", false},
      {WriteFile("wide.jpg", wide), -10001, L"图片文件无效", false},
      {WriteFile("png.jpg", "\x89PNG\r\n\x1a\n0000IHDR"), -10001, L"图片文件无效", false},
      {win::Utf8ToWide((m_dir / "pictures" / "missing.jpg").string()), -10001, L"图片文件无效", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.path));
    const size_t before = m_sdk.Sent().size();
    const int rows = List().GetItemCount();
    // Starts from values the call must replace: the code becomes 0 or the error, and the row stays
    // at -1 when nothing was listed.
    int32_t code = 99, row = -1;
    const std::wstring message = m_page->SendFaceAddRequest(L"71", L"7", c.path, L"Ann", code, row, L"12",
                                                            L"2024-01-01 00:00:00", L"2030-01-01 00:00:00", L"Dept", L"C1");
    ui::testing::PumpFor(20);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.code == 0 ? std::wstring() : std::wstring(c.text), message);
    EXPECT_EQ(before + (c.code == 0 ? 1 : 0), m_sdk.Sent().size());
    EXPECT_EQ(rows + (c.listed ? 1 : 0), List().GetItemCount());
    EXPECT_EQ(c.listed, row >= 0);
    if (row >= 0) {
      EXPECT_EQ(c.text, Cell(row, 5));
    }
  }
  // Only "exact.jpg" was sent, so the last recorded request is its request.
  const SentRequest add = m_sdk.Sent().back();
  EXPECT_EQ(753, add.command);
  EXPECT_EQ("SYSTEM_CONFIG_SET_MESSAGE", add.type);
  // Position 0 means that the body begins with this text, so the order of the attributes is
  // checked as well as their values.
  EXPECT_EQ(0u, add.body.find("<Param UserId=\"7\" Ps=\"Dept\" Username=\"Ann\" FaceId=\"71\" Type=\"12\""));
  // No reply has confirmed face 71, so it can still be found by its id.
  EXPECT_EQ(0, m_page->FaceRow("71") >= 0 ? 0 : 1);

  // No device: the text, nothing touched.
  m_page->UseHandle(0);
  int32_t code = 5, row = 77;
  EXPECT_EQ(L"未选设备", m_page->SendFaceAddRequest(L"72", L"7", cases[0].path, L"Ann", code, row, L"", L"", L"", L"", L""));
  EXPECT_EQ(5, code);
  EXPECT_EQ(77, row);
}

TEST_F(FacePageTest, PictureRepliesAreCachedOnlyUnderSafeNames) {
  const fs::path folder = m_dir / "program" / "userface";
  Reply(761, R"(<Param FaceId="71" UserId="7" image_base64="/9j/AAEC" />)");
  EXPECT_TRUE(fs::exists(folder / "7_71.jpg"));
  Reply(761, R"(<Param FaceId="72" UserId="7" />)");  // no picture: nothing written
  EXPECT_FALSE(fs::exists(folder / "7_72.jpg"));
  // A missing FaceId counts as empty, so the name is the user id, the underscore and nothing more:
  // "8_.jpg".
  Reply(761, R"(<Param UserId="8" image_base64="/9j/AAEC" />)");  // no FaceId
  EXPECT_TRUE(fs::exists(folder / "8_.jpg"));
  Reply(761, R"(<Param FaceId="7 1" UserId="Ann Lee" image_base64="/9j/AAEC" />)");  // blanks stay in the folder
  EXPECT_TRUE(fs::exists(folder / "Ann Lee_7 1.jpg"));
  // Both kinds of slash are tried, in the user id and in the face id. One separator in either id
  // is enough for the picture to be dropped.
  for (const char* hostile : {R"(<Param FaceId="/../../escape" UserId="..\..\evil" image_base64="/9j/AAEC" />)",
                              R"(<Param FaceId="a/b" UserId="7" image_base64="/9j/AAEC" />)",
                              R"(<Param FaceId="x\y" UserId="7" image_base64="/9j/AAEC" />)"})
    Reply(761, hostile);
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(m_dir)) files += entry.is_regular_file() ? 1 : 0;
  // Counts the whole test folder and not just the cache: only "7_71.jpg", "8_.jpg" and "Ann Lee_7
  // 1.jpg" may exist, so the hostile replies wrote nothing, not even under a cleaned name.
  EXPECT_EQ(3u, files);
}

TEST_F(FacePageTest, TreeClicksSelectALoggedInDeviceOnceAndNotDuringAJob) {
  m_page->UseHandle(0);
  _DEVICE_INFO door, gate, offline;
  door.id = 1, door.name = L"Door";
  gate.id = 2, gate.name = L"Gate";
  offline.id = 3, offline.name = L"Off";
  // Device 3 has login 0, which makes it the one that is not logged in.
  m_page->handles = {{1, 11}, {2, 22}, {3, 0}};
  auto caption = [&] {
    CString text;
    m_page->GetDlgItemText(IDC_TIP_SELECTDEVNAME, text);
    return std::wstring(text.GetString());
  };
  m_page->SelectDevice(&offline, false);
  EXPECT_TRUE(m_sdk.Sent().empty());
  EXPECT_EQ(0, m_page->LoginHandle());
  // Selecting a device takes its login and at once asks that camera for its list, hence the single
  // request to handle 11.
  m_page->SelectDevice(&door, false);
  ASSERT_EQ(1u, m_sdk.Sent().size());
  EXPECT_EQ(11, m_sdk.Sent()[0].handle);
  EXPECT_EQ(L"选择设备:Door", caption());
  m_page->SelectDevice(&door, true);  // the same device again: no new list
  m_page->SelectDevice(&offline, false);
  EXPECT_EQ(1u, m_sdk.Sent().size());
  EXPECT_EQ(11, m_page->LoginHandle());
  // While a job runs the device stays.
  ASSERT_EQ(0, m_page->StartFaceJob(CFaceImportSheetDlg::kJobSync));
  m_page->SelectDevice(&gate, false);
  EXPECT_EQ(11, m_page->LoginHandle());
  ASSERT_EQ(1u, m_page->boxes.size());
  EXPECT_EQ(L"正在更新数据，不允许切换设备", m_page->boxes[0]);
  // Another job's button is refused; the job's own button stops it.
  m_page->OnImportPictures();
  ASSERT_EQ(2u, m_page->boxes.size());
  EXPECT_EQ(L"正在进行其它操作，请稍候重试!", m_page->boxes[1]);
  // The button that starts a job also stops it while it runs, so no further message box appears.
  m_page->OnSyncFaces();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->IsRunning(); }));
  // Until the stopped job's body has ended the device stays as well.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->IsExited() != 0; }));
  CString syncCaption;
  m_page->GetDlgItemText(IDC_BNT_SYNFACE, syncCaption);
  EXPECT_EQ(CString(L"同步记录"), syncCaption);
  m_page->SelectDevice(&gate, false);
  EXPECT_EQ(22, m_page->LoginHandle());
}

TEST_F(FacePageTest, SenderNamesEachFaceByUserAndPictureColumn) {
  const std::wstring picture = WriteFile("face.jpg", Astronaut());
  // Face1 is empty and is skipped. The face id is the user id followed by the picture column
  // counted from 0, so Face3 of user 1057 becomes "10572".
  RowFieldMap user{{L"UserID", L"1057"}, {L"UserName", L"Ann"}, {L"Face1", L""}, {L"Face3", picture}};
  Reply(753, R"(<Param FaceId="" Capacity="50" />)");  // room on the camera
  m_page->ArmJob();
  FaceSendPacing pacing;
  uint64_t progress = 0;
  // 99 is a value the test does not expect from either call, so it marks a call that has not
  // returned yet.
  std::atomic<int> first{99}, second{99};
  // Runs on its own thread, as in a real job, while the test's thread goes on handling the page's
  // messages.
  std::thread sender([&] {
    first = m_page->SendUserFaces(user, pacing, progress);
    second = m_page->SendUserFaces(user, pacing, progress);
  });
  const bool ended = ui::testing::PumpUntil([&] { return second.load() != 99; });
  // Stops a sender that is still waiting; without this the join below could hang for good.
  if (!ended) m_page->Kill(0);
  sender.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(0, first.load());
  EXPECT_EQ(-1, second.load());  // no picture left
  ASSERT_EQ(1u, m_sdk.Sent().size());
  EXPECT_NE(std::string::npos, m_sdk.Sent()[0].body.find("FaceId=\"10572\""));
  // The recorded SDK accepted the picture and no reply has come, so one send is still open.
  EXPECT_EQ(1, pacing.inFlight);
  // Sending empties the picture column in the caller's map, which is why the second call finds
  // nothing left and returns -1.
  EXPECT_TRUE(user[L"Face3"].empty());
}

TEST_F(FacePageTest, TicksFollowTheSelectionAndTheTickButtons) {
  ListFaces(5);
  CReportCtrl& list = List();
  auto ticked = [&] {
    std::string marks;
    for (int i = 0; i < 5; ++i) marks += list.GetCheck(i) ? 'x' : '.';
    return marks;
  };
  list.SetCheck(0, TRUE);
  list.SetCheck(3, TRUE);
  // Rows 0 and 3 were ticked, so inverting leaves rows 1, 2 and 4.
  m_page->OnInvertSelection();
  EXPECT_EQ(".xx.x", ticked());
  m_page->OnSelectAll();
  EXPECT_EQ("xxxxx", ticked());
  // Ticking one row of a selection ticks the selection; unticking unticks it; other rows keep theirs.
  for (int i = 0; i < 5; ++i) list.SetCheck(i, FALSE);
  for (int row : {1, 2, 4}) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  // Row 0 is outside the selection of rows 1, 2 and 4, so its tick concerns only itself. The tick
  // on row 2 then spreads to rows 1 and 4, which gives "xxx.x".
  list.SetCheck(0, TRUE);
  list.SetCheck(2, TRUE);
  ui::testing::PumpFor(20);
  EXPECT_EQ("xxx.x", ticked());
  // Unticking row 4 clears rows 1 and 2 with it; row 0 keeps its tick because it is not selected.
  list.SetCheck(4, FALSE);
  ui::testing::PumpFor(20);
  EXPECT_EQ("x....", ticked());
}

TEST_F(FacePageTest, ClearAsksFirstAndShowsTheSdkResult) {
  m_page->boxAnswer = IDNO;
  m_page->ClearDeviceFaces();
  EXPECT_TRUE(m_sdk.Sent().empty());
  m_page->boxAnswer = IDYES;
  m_page->ClearDeviceFaces();
  ASSERT_EQ(1u, m_sdk.Sent().size());
  EXPECT_EQ(759, m_sdk.Sent()[0].command);
  EXPECT_EQ("", m_sdk.Sent()[0].body);
  // This text tells only whether the SDK took the command. No camera reply has come, and result -3
  // below gives the failure text in the same way.
  EXPECT_EQ(L"发送清空记录命令成功", Status());
  m_sdk.result = -3;
  m_page->ClearDeviceFaces();
  EXPECT_EQ(L"发送清空记录命令失败", Status());
}

TEST_F(FacePageTest, ALongListIsCopiedInSlicesAndAnotherDeviceStopsTheCopy) {
  _DEVICE_INFO gate;
  gate.id = 2, gate.name = L"Gate";
  m_page->handles = {{2, 22}};
  constexpr int kFaces = 3000;
  // Input keeps coming while the camera's list is copied (each message queued behind the one before); once
  // rows show, the operator clicks another device.
  int rowsAtClick = -1;
  // Lets the action post its own window again. Each run with no rows yet queues the next one, so
  // an input message is always waiting while the copy goes on.
  PostedAction* input = nullptr;
  PostedAction click([&] {
    if (List().GetItemCount() == 0) {
      input->Post();
      return;
    }
    rowsAtClick = List().GetItemCount();
    m_page->SelectDevice(&gate, false);
  });
  input = &click;
  // Offered through the router without handling messages afterwards, as Reply would do; otherwise
  // rows could be copied before the first input message is queued.
  OfferFaceReply(kHandle, 752, FaceListXml(kFaces).c_str());
  click.Post();
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return rowsAtClick >= 0 && !m_page->ListCopyPending(); }, 20000));
  // If the copy ran in one piece, the first run of the action to see any rows would already see
  // all 3000.
  EXPECT_LT(rowsAtClick, kFaces) << "the input was handled between slices, not after the whole list";
  EXPECT_EQ(22, m_page->LoginHandle());
  // The other camera's list was asked for and nothing more of the first camera's list was copied.
  EXPECT_EQ(0, List().GetItemCount());
  ASSERT_FALSE(m_sdk.Sent().empty());
  EXPECT_EQ(22, m_sdk.Sent().back().handle);
  EXPECT_EQ(752, m_sdk.Sent().back().command);

  // A whole list of the current camera arrives complete, with its totals.
  OfferFaceReply(22, 752, FaceListXml(kFaces, 0).c_str());
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return List().GetItemCount() == kFaces; }, 20000));
  EXPECT_FALSE(m_page->ListCopyPending());
  EXPECT_EQ(L"u2999", Cell(kFaces - 1, 0));
  ui::testing::PumpFor(20);
  EXPECT_EQ(L"搜索记录共:3000条,无效:3000条", Status());
}

TEST_F(FacePageTest, TheDeviceAndTheListStayWhileADeleteOrAJobRuns) {
  _DEVICE_INFO gate;
  gate.id = 2, gate.name = L"Gate";
  m_page->handles = {{2, 22}};
  ListFaces(30);
  for (int i = 0; i < 30; ++i) List().SetCheck(i, TRUE);
  m_page->DeleteCheckedFaces();
  // The first batch of 25 waits for its answers: the delete runs on.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_page->UnansweredDeletes() == 25; }));
  m_page->SelectDevice(&gate, false);
  m_page->OnReadList();
  // One refusal for each attempt, in order: first the change of device, then the reading of the
  // list.
  const std::vector<std::wstring> refused = {L"正在更新数据，不允许切换设备", L"正在进行其它操作，请稍候重试!"};
  EXPECT_EQ(refused, m_page->boxes);
  EXPECT_EQ(kHandle, m_page->LoginHandle());
  EXPECT_EQ(30, List().GetItemCount());
  EXPECT_EQ(1u, m_sdk.Sent().size());

  // Even when the page's device changes under it, every batch goes to the camera the delete started on.
  m_page->UseHandle(22);
  m_page->clock += 30000;  // the unanswered batch is forgotten: the last five users go
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return m_sdk.Sent().size() == 2; }));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return !m_page->DeleteRunning(); }));
  for (const SentRequest& batch : m_sdk.Sent()) {
    EXPECT_EQ(754, batch.command);
    EXPECT_EQ(kHandle, batch.handle);
  }
  m_page->UseHandle(kHandle);

  // While a send, import or synchronisation runs, "读取列表" keeps the list the job relies on.
  m_page->boxes.clear();
  ASSERT_EQ(0, m_page->StartFaceJob(CFaceImportSheetDlg::kJobSync));
  m_page->OnReadList();
  EXPECT_EQ(std::vector<std::wstring>{L"正在进行其它操作，请稍候重试!"}, m_page->boxes);
  EXPECT_EQ(30, List().GetItemCount());
  EXPECT_EQ(29, m_page->FaceRow("f29"));
  // Both requests are the delete batches from before; the refused reading has added none.
  EXPECT_EQ(2u, m_sdk.Sent().size());
  // The replaced job body loops until the stop flag is set, so the job is ended here before the
  // page is destroyed.
  m_page->Kill(-1);
}

}  // namespace
