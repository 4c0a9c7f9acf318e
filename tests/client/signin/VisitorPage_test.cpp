// The visitor reception page and the sign-in tab against the test server, headless: the list's derived cells,
// arrivals updating exactly the row's visit columns (and only for listed visitors), the write jobs through a
// stand-in staff picker (batches, a kept VIP mark, an injected id skipped, a write refused while a job runs),
// the rights per key (button hidden and handler refusing), "sigin.cfg" with the scrambled camera password, the
// tab's items per switch and right, arrivals from a worker while the list is queried again and paged, and the
// gallery pictures of the page with a VIP card and of the full screen; the screen with nothing to show (its title
// and what it waits for) and Escape out of its full screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/TextConvert.h"
#include "client/CaptureRecord.h"
#include "client/signin/SignInMainDlg.h"
#include "client/signin/DoorCamera.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/video/PlayBase.h"
#include "platform/ui/dc.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing.h"
#include "platform/ui/window.h"
#include "tests/client/signin/SignInPageFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/ProgramEnv.h"

namespace {

using signin_test::PumpUntil;

// A door camera that never gives a stream.
class SilentDoor : public IDoorCamera {
 public:
  LONG Login(const std::string&, int, const std::string&, const std::string&) override { return 0; }
  LONG Logout(const std::string&) override { return 0; }
  LONG OpenStream(const std::string&, const std::string&, const std::string&, HWND, int) override { return -1; }
  LONG SetDisplayFinishCallBack(const std::string&, int, DoorDisplayFinish, void*) override { return 0; }
  LONG SetFullFill(const std::string&, int, int) override { return 0; }
  LONG CloseStream(const std::string&, int) override { return 0; }
};

class VisitorPageTest : public signin_test::SignInPageFixture {
 protected:
  void SetUp() override {
    SignInPageFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute("INSERT INTO signin_visitors(VisID,VisType,VisTM) VALUES(11,'vip',NULL),"
                             "(12,'',NOW() - INTERVAL 1 HOUR),(13,'VIP',NULL);"));
    m_dir = std::filesystem::temp_directory_path() / ("visitorpage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(m_dir);
    SignInPageFixture::TearDown();
  }

  // A visitor page on the host, listed, with its settings in the test folder.
  std::unique_ptr<CSignInVisitorDlg> MakePage(const wchar_t* lang = L"en-us") {
    auto page = std::make_unique<CSignInVisitorDlg>(m_host.get(), lang);
    page->SetSettingsPath((m_dir / "sigin.cfg").string());
    EXPECT_TRUE(page->Create(IDD_SIGNINVISITOR_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1180, 680);
    page->ShowWindow(SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return page->m_list.GetItemCount() == 3 && !page->JobBusy(); }));
    return page;
  }
  static int RowOf(CSignInVisitorDlg& page, const wchar_t* userId) {
    for (int i = 0; i < page.m_list.GetItemCount(); ++i) {
      if (page.m_list.GetItemText(i, 0) == userId) return i;
    }
    return -1;
  }
  static std::vector<std::wstring> Cells(CSignInVisitorDlg& page, int row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < 7; ++column) cells.emplace_back(page.m_list.GetItemText(row, column).GetString());
    return cells;
  }
  static _CAPTURE_RECORD Capture(const wchar_t* userId, const wchar_t* time, const wchar_t* device) {
    _CAPTURE_RECORD capture;
    capture.UserId = userId;
    capture.UserName = L"Ann";
    capture.AddTM = time;
    capture.Device.name = device;
    capture.HasUser = 1;
    capture.Result = 1;
    return capture;
  }

  std::filesystem::path m_dir;
};

TEST_F(VisitorPageTest, CellsAndArrivalsUpdateOnlyTheVisitorsRow) {
  auto page = MakePage();
  const int ann = RowOf(*page, L"11");
  const int bo = RowOf(*page, L"12");
  ASSERT_GE(ann, 0);
  ASSERT_GE(bo, 0);
  EXPECT_EQ(Cells(*page, ann)[3], L"vip");
  EXPECT_EQ(Cells(*page, ann)[5], L"");
  EXPECT_EQ(Cells(*page, bo)[5], L"Arrived");

  _CAPTURE_RECORD first = Capture(L"11", L"2026-12-16 09:00:00", L"Gate");
  EXPECT_TRUE(page->OnVisitorArrived(&first));
  EXPECT_EQ(first.IsVip, 1);
  ASSERT_TRUE(PumpUntil([&] { return Cells(*page, ann)[4] == L"2026-12-16 09:00:00"; }));
  std::vector<std::wstring> cells = Cells(*page, ann);
  EXPECT_EQ(cells[2], L"2026-12-16 09:00:00");
  EXPECT_EQ(cells[5], L"Arrived");
  EXPECT_EQ(cells[6], L"Gate");

  _CAPTURE_RECORD second = Capture(L"11", L"2026-12-16 09:30:00", L"Lobby");
  EXPECT_TRUE(page->OnVisitorArrived(&second));
  ASSERT_TRUE(PumpUntil([&] { return Cells(*page, ann)[4] == L"2026-12-16 09:30:00"; }));
  cells = Cells(*page, ann);
  EXPECT_EQ(cells[2], L"2026-12-16 09:00:00");
  EXPECT_EQ(cells[6], L"Lobby");

  // Upper-case "VIP" is no VIP; a person not listed is refused and changes nothing.
  _CAPTURE_RECORD cy = Capture(L"13", L"2026-12-16 09:40:00", L"Hall");
  EXPECT_TRUE(page->OnVisitorArrived(&cy));
  EXPECT_EQ(cy.IsVip, 0);
  _CAPTURE_RECORD stranger = Capture(L"99", L"2026-12-16 09:41:00", L"Hall");
  EXPECT_FALSE(page->OnVisitorArrived(&stranger));
  EXPECT_EQ(stranger.IsVip, -1);

  // A listing empties the map first and fills it with the listed page again.
  ui::testing::Click(page->GetDlgItem(IDC_VISITOR_LIST)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 3; }));
  EXPECT_EQ(page->VisitorCount(), 3u);
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, WriteJobsAddMarkAndDeleteInBatches) {
  std::vector<PickedStaff> picks;
  for (int i = 1; i <= 25; ++i) picks.push_back({std::to_string(100 + i), L""});
  picks.push_back({"12 or 1=1", L""});
  picks.push_back({"11", L"Ann"});  // already listed as a VIP
  std::wstring pickerLanguage;
  CSigninAddMeetingDlg::Picker() = [&](CWnd*, const wchar_t* language, bool,
                                       std::vector<PickedStaff>& picked) -> INT_PTR {
    pickerLanguage = language;
    picked = picks;
    return IDOK;
  };
  auto page = MakePage();
  ASSERT_TRUE(Db().Execute("UPDATE signin_visitors SET VisTM=NOW(),VisLastTM=NOW(),LastDevName='Gate' WHERE VisID=11"));
  ui::testing::Click(page->GetDlgItem(IDC_VISITOR_ADD)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 28; }, 10000))
      << page->m_list.GetItemCount() << " rows, " << Value("SELECT COUNT(*) FROM signin_visitors") << " in the table";
  EXPECT_EQ(pickerLanguage, L"en-us");   // the picker speaks the page's language, not the program-wide one
  EXPECT_EQ(page->m_nStatementsRun, 3);  // 26 numeric ids: 10, 10 and 6
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_visitors"), "28");
  // Ann's new visit keeps her VIP mark and nothing of the last one: not arrived, not seen, by no device.
  EXPECT_EQ(Value("SELECT CONCAT(VisType,'|',IFNULL(VisTM,'null'),'|',IFNULL(VisLastTM,'null'),'|',LastDevName) "
                  "FROM signin_visitors WHERE VisID=11"),
            "vip|null|null|");
  const std::vector<std::wstring> ann = Cells(*page, RowOf(*page, L"11"));
  EXPECT_EQ(ann[4], L"");
  EXPECT_EQ(ann[6], L"");

  // Bo becomes a VIP, then Ann is deleted.
  page->m_list.SetCheck(RowOf(*page, L"12"), TRUE);
  ui::testing::Click(page->GetDlgItem(IDC_VISITOR_SETVIP)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && Value("SELECT VisType FROM signin_visitors WHERE VisID=12") == "vip"; }));
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && RowOf(*page, L"12") >= 0 && Cells(*page, RowOf(*page, L"12"))[3] == L"vip"; }));
  for (int i = 0; i < page->m_list.GetItemCount(); ++i) page->m_list.SetCheck(i, FALSE);
  page->m_list.SetCheck(RowOf(*page, L"11"), TRUE);

  // A write pressed while a job runs is refused with a message, not dropped silently.
  page->Query();
  ASSERT_TRUE(page->JobBusy());
  std::wstring text;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  page->OnClearVisitors();
  EXPECT_EQ(text, L"Still working, please try again shortly");
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy(); }));

  page->m_list.SetCheck(RowOf(*page, L"11"), TRUE);
  ui::testing::Click(page->GetDlgItem(IDC_VISITOR_CLEAR)->GetSafeHwnd());
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 27; }));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM signin_visitors WHERE VisID=11"), "0");
  page->DestroyWindow();
}

// The tab shown while the page still reads page 2: once that job has ended the page is listed afresh from page 1.
TEST_F(VisitorPageTest, ShowingThePageWhileAQueryRunsListsItAfterwards) {
  auto page = MakePage();
  std::string rows;
  for (int id = 100; id < 220; ++id) rows += (rows.empty() ? "(" : ",(") + std::to_string(id) + ",'',NULL)";
  ASSERT_TRUE(Db().Execute("INSERT INTO signin_visitors(VisID,VisType,VisTM) VALUES " + rows + ";"));
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 100; }));
  page->SetDlgItemText(IDC_EDIT_PAGE, L"2");
  page->GoToPage();
  ASSERT_TRUE(page->JobBusy());
  ASSERT_EQ(page->m_nCurPage, 2);
  page->InitLayout();  // the sign-in tab is shown
  EXPECT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_nCurPage == 1 && page->m_list.GetItemCount() == 100; }));
  CString edit;
  page->GetDlgItemText(IDC_EDIT_PAGE, edit);
  EXPECT_EQ(edit, CString(L"1"));
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, EachRightHidesItsButtonsAndRefusesItsHandler) {
  struct Case {
    const char* right;
    std::vector<int> buttons;
    void (CSignInVisitorDlg::*handler)();
    const wchar_t* refusal;
  };
  const wchar_t* const kSignIn = L"You have no right to manage sign-in";
  const Case cases[] = {
      {"signin_modifyuser", {IDC_VISITOR_SETVIP, IDC_VISITOR_SETNOTVIP}, &CSignInVisitorDlg::OnSetVip, kSignIn},
      {"signin_delsiginuser", {IDC_VISITOR_CLEAR}, &CSignInVisitorDlg::OnClearVisitors, kSignIn},
      {"signin_addsiginuser", {IDC_VISITOR_ADD}, &CSignInVisitorDlg::OnAddVisitors, kSignIn},
      {"device_devaddface", {IDC_BNT_SENDTODEVICE, IDC_VISITOR_DEVICE}, &CSignInVisitorDlg::OnSendToDevice,
       L"You do not have the right to do this"},
  };
  auto page = MakePage();
  for (const Case& c : cases) {
    std::vector<std::string> granted;
    for (const char* key : {"signin", "device", "signin_modifyuser", "signin_delsiginuser", "signin_addsiginuser",
                            "device_devaddface"}) {
      if (std::string(key) != c.right) granted.push_back(key);
    }
    telvane::test::GrantRights(granted);
    page->InitLayout();
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy(); }));
    page->MoveWindow(0, 0, 1150, 660);  // the layout keeps them hidden
    for (int id : c.buttons) EXPECT_FALSE(page->GetDlgItem(id)->IsWindowVisible()) << c.right << " " << id;
    for (int i = 0; i < page->m_list.GetItemCount(); ++i) page->m_list.SetCheck(i, TRUE);
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    (page.get()->*c.handler)();
    EXPECT_EQ(text, c.refusal) << c.right;
  }
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(VisID,VisType) ORDER BY VisID) FROM signin_visitors"), "11vip,12,13VIP");
  theApp.m_nAdminFlag = 1;
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, SettingsFileKeepsThePasswordScrambledAndOwnerOnly) {
  {
    auto page = MakePage();
    page->SetDlgItemText(IDC_VISITOR_TITLEVAL, L"Hello board");
    page->SetDlgItemText(IDC_VISITOR_LOGINPASS, L"door-secret");
    ui::testing::Click(page->GetDlgItem(IDC_VISITOR_SAVE)->GetSafeHwnd());
    page->DestroyWindow();
  }
  const std::filesystem::path file = m_dir / "sigin.cfg";
  std::stringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_EQ(content.str().find("door-secret"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    auto page = MakePage();
    CString text;
    page->GetDlgItemText(IDC_VISITOR_LOGINPASS, text);
    EXPECT_EQ(text, L"door-secret");
    page->GetDlgItemText(IDC_VISITOR_TITLEVAL, text);
    EXPECT_EQ(text, L"Hello board");
    page->DestroyWindow();
  }
  // A file of an older version holds the password as it was typed: it is still read.
  std::string older = content.str();
  const size_t at = older.find("Id=\"415\"");
  ASSERT_NE(at, std::string::npos);
  const size_t text = older.find("text=\"", at) + 6;
  older.replace(text, older.find('"', text) - text, "plain-old");
  std::ofstream(file) << older;
  auto page = MakePage();
  CString value;
  page->GetDlgItemText(IDC_VISITOR_LOGINPASS, value);
  EXPECT_EQ(value, L"plain-old");
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, SavingTheWelcomeSettingsLeavesTheTargetDeviceToTheOperator) {
  auto page = MakePage();
  ASSERT_GE(page->m_comboDevice.GetCount(), 3);
  page->m_comboDevice.SetCurSel(2);
  page->SetDlgItemText(IDC_EDIT_PAGE, L"7");
  page->SetDlgItemText(IDC_VISITOR_VIPMSGVAL, L"Welcome, our guest");
  ui::testing::Click(page->GetDlgItem(IDC_VISITOR_SAVE)->GetSafeHwnd());
  // The operator picks another device; the tab is shown again (texts and settings loaded anew).
  page->m_comboDevice.SetCurSel(0);
  page->LoadText();
  EXPECT_EQ(page->m_comboDevice.GetCurSel(), 0);
  CString text;
  page->GetDlgItemText(IDC_VISITOR_VIPMSGVAL, text);
  EXPECT_EQ(text, L"Welcome, our guest");
  std::stringstream content;
  content << std::ifstream(m_dir / "sigin.cfg").rdbuf();
  for (int id : {IDC_VISITOR_DEVICE, IDC_EDIT_PAGE}) {
    EXPECT_EQ(content.str().find("Id=\"" + std::to_string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(content.str().find("Id=\"" + std::to_string(IDC_VISITOR_VIPMSGVAL) + "\""), std::string::npos);
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, SendingMapsTheTickedVisitorsAndAsksForWhatIsMissingFirst) {
  InstallPageServices();  // the face library's send dialog, as the program installs it at start-up
  auto page = MakePage(L"zh-cn");
  auto send = [&]() {
    std::wstring text;
    ui::testing::AnswerNextMessageBox(IDOK, &text);
    ui::testing::Click(page->GetDlgItem(IDC_BNT_SENDTODEVICE)->GetSafeHwnd());
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    return text;
  };
  page->m_comboDevice.SetCurSel(-1);
  EXPECT_EQ(send(), L"请选择需要下发的用户") << "no visitor ticked and no device: the visitors are asked for first";
  page->m_list.SetCheck(RowOf(*page, L"11"), TRUE);
  page->m_list.SetCheck(RowOf(*page, L"12"), TRUE);
  EXPECT_EQ(send(), L"请选择需要下发的设备");
  const int gone = page->m_comboDevice.AddString(L"Gone");
  page->m_comboDevice.SetItemData(gone, 999);
  page->m_comboDevice.SetCurSel(gone);
  EXPECT_EQ(send(), L"请选择需要下发的设备") << "a device the cache does not know";

  page->m_comboDevice.SetCurSel(0);
  bool opened = false;
  ui::testing::AnswerNextModal([&](HWND dialog) {
    opened = true;
    static_cast<CDialog*>(CWnd::FromHandle(dialog))->EndDialog(IDCANCEL);
  });
  ui::testing::Click(page->GetDlgItem(IDC_BNT_SENDTODEVICE)->GetSafeHwnd());
  EXPECT_TRUE(opened) << "the send dialog opens without any face page having been made";
  ASSERT_EQ(page->m_sendMap.size(), 2u);
  EXPECT_EQ(page->m_sendMap[L"11"][L"DeptName"], L"VIP用户");
  EXPECT_EQ(page->m_sendMap[L"11"][L"UserName"], L"Ann");
  EXPECT_EQ(page->m_sendMap[L"12"][L"DeptName"], L"访客");
  EXPECT_EQ(page->m_sendMap[L"12"][L"UserID"], L"12");
  EXPECT_EQ(page->m_sendMap.count(L"13"), 0u);
  page->DestroyWindow();
}

// The welcome screen's thread never takes a visitor: the queue fills and stays full.
class HeldPacer : public IVisitorPacer {
 public:
  DWORD Now() override { return 0; }
  int WaitPass(CThreadClass& thread) override {
    while (thread.IsRunning()) thread.Wait(100, 10);
    return 0;
  }
};

TEST_F(VisitorPageTest, AVisitorTheFullQueueDropsIsNotShownAsArrived) {
  HeldPacer pacer;
  auto page = std::make_unique<CSignInVisitorDlg>(m_host.get(), L"en-us");
  page->SetSettingsPath((m_dir / "sigin.cfg").string());
  page->m_video.SetPacer(&pacer);
  ASSERT_TRUE(page->Create(IDD_SIGNINVISITOR_DLG, m_host.get()));
  ASSERT_TRUE(PumpUntil([&] { return page->m_list.GetItemCount() == 3 && !page->JobBusy(); }));
  for (size_t i = 0; i < CVisitorVieoDlg::kMaxQueued; ++i) {
    _CAPTURE_RECORD bo = Capture(L"12", L"2026-12-16 09:00:00", L"Gate");
    ASSERT_EQ(page->m_video.PushVisitor(&bo), VISITOR_QUEUED);
  }
  _CAPTURE_RECORD ann = Capture(L"11", L"2026-12-16 09:10:00", L"Lobby");
  EXPECT_EQ(page->m_video.PushVisitor(&ann), VISITOR_QUEUE_FULL);
  // A last arrival, handled after everything the pushes posted.
  const int cy = RowOf(*page, L"13");
  auto* marker = new VisitorEntry{cy, L"13", L"", L"2026-12-16 09:20:00", L"Hall"};
  page->PostMessage(WM_VISITOR_ARRIVED, static_cast<WPARAM>(cy), reinterpret_cast<LPARAM>(marker));
  ASSERT_TRUE(PumpUntil([&] { return Cells(*page, cy)[4] == L"2026-12-16 09:20:00"; }));
  const std::vector<std::wstring> cells = Cells(*page, RowOf(*page, L"11"));
  EXPECT_EQ(cells[5], L"") << "dropped, never recorded: not arrived";
  EXPECT_EQ(cells[4], L"");
  EXPECT_EQ(cells[6], L"");
  EXPECT_EQ(Cells(*page, RowOf(*page, L"12"))[6], L"Gate");
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, ArrivalsFromAWorkerWhileTheListIsQueriedAgain) {
  auto page = MakePage();
  std::atomic<bool> stop{false};
  std::atomic<int> welcomed{0};
  std::thread worker([&] {
    int i = 0;
    while (!stop.load()) {
      _CAPTURE_RECORD capture = Capture(++i % 2 == 0 ? L"11" : L"12", L"2026-12-16 10:00:00", L"Gate");
      if (page->OnVisitorArrived(&capture)) ++welcomed;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a camera's pace, not a flood
    }
  });
  for (int round = 0; round < 10; ++round) {
    // A fresh listing (which empties the map), then the same page again through the paging row.
    if (round % 2 == 1) page->SetDlgItemText(IDC_EDIT_PAGE, L"1");
    ui::testing::Click(page->GetDlgItem(round % 2 == 0 ? IDC_VISITOR_LIST : IDC_BNT_GOTO)->GetSafeHwnd());
    if (!PumpUntil([&] { return !page->JobBusy(); })) {
      ADD_FAILURE() << "the listing did not end";
      break;
    }
  }
  EXPECT_EQ(page->m_list.GetItemCount(), 3);
  stop = true;
  worker.join();
  ui::testing::PumpFor(100);
  for (int row = 0; row < 3; ++row) {
    const std::wstring id = page->m_list.GetItemText(row, 0).GetString();
    if (id != L"13") {
      EXPECT_EQ(page->m_list.GetItemText(row, 6), L"Gate") << id;
    }
  }
  EXPECT_GT(welcomed.load(), 0);
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, TabGivesItemsPerSwitchAndRight) {
  struct Case {
    const char* switches;
    bool signinRight;
    int items;
  };
  const Case cases[] = {
      {"CSignInRoomDlg CSigninMeetigDlg CSignInVisitorDlg", true, 3},
      {"CSignInRoomDlg CSigninMeetigDlg", true, 2},
      {"CSignInRoomDlg CSigninMeetigDlg CSignInVisitorDlg", false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> switches;
    std::istringstream names(c.switches);
    for (std::string name; names >> name;) switches.push_back("CSignInMainDlg/" + name);
    telvane::test::WriteUiSwitches(switches);
    if (c.signinRight) {
      telvane::test::ResetRights();
    } else {
      telvane::test::GrantRights({});
    }
    CSignInMainDlg tab(m_host.get(), L"en-us");
    ASSERT_TRUE(tab.Create(IDD_MAINTAB_DLG, m_host.get()));
    EXPECT_EQ(tab.CreateSubPages(), 0);  // a second call creates nothing new
    tab.MoveWindow(0, 0, 1180, 720);
    tab.InitLayout();
    EXPECT_EQ(tab.m_tab.m_nTabCount, c.items) << c.switches;
    EXPECT_NE(tab.m_pRoomDlg, nullptr);
    if (c.items == 3) {
      EXPECT_EQ(tab.m_pCurrentPage, tab.m_pVisitorDlg);
      EXPECT_EQ(tab.VisitorScreen(), &tab.m_pVisitorDlg->m_video);
    }
    tab.DestroyWindow();
  }
  theApp.m_nAdminFlag = 1;
  telvane::test::ClearUiSwitches();
}

// The overlay on a video frame smaller than the canvas: the card is centred on the frame, not pushed off its
// edge. The card goes 3 s after it came, so the frame is drawn again until it was drawn with the card shown.
TEST_F(VisitorPageTest, SmallVideoFrameGetsTheCardCentred) {
  auto page = MakePage();
  CDC frame;
  CBitmap bitmap;
  {
    CClientDC screen(&page->m_video);
    frame.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, 640, 360);
  }
  frame.SelectObject(&bitmap);
  _CAPTURE_RECORD capture = Capture(L"11", L"2026-12-16 09:00:00", L"Gate");
  bool drawnWithCard = false;
  for (int attempt = 0; attempt < 3 && !drawnWithCard; ++attempt) {
    ASSERT_EQ(page->m_video.PushVisitor(&capture), VISITOR_QUEUED);
    ASSERT_TRUE(PumpUntil([&] { return page->m_video.ShownVip() == 1; }));
    frame.FillSolidRect(0, 0, 640, 360, RGB(0, 0, 0));
    CVisitorVieoDlg::OnDisplayFinish(&page->m_video, frame.GetSafeHdc(), 640, 360);
    drawnWithCard = page->m_video.ShownVip() == 1;
  }
  ASSERT_TRUE(drawnWithCard);
  const CRect card = page->m_video.CardRect();
  const int x = card.left + 20 - (1920 - 640) / 2, y = card.bottom - 30 - (1080 - 360) / 2;
  ASSERT_TRUE(x > 0 && x < 640 && y > 0 && y < 360) << x << "," << y;
  EXPECT_NE(frame.GetPixel(x, y), RGB(0, 0, 0));
  page->DestroyWindow();
}

// Pictures the pane's own player shows get the overlay as well: the player holds the screen's display-finish
// callback, which draws the title onto the frame.
TEST_F(VisitorPageTest, ThePanesOwnPlayerDrawsTheOverlayOnItsFrames) {
  auto page = MakePage();
  CPlayBase* player = page->m_video.Player();
  ASSERT_NE(player, nullptr);
  void* context = nullptr;
  const fDisplayFinishCallBack callback = player->DisplayFinishCallBack(&context);
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(context, &page->m_video);
  page->m_video.SetTexts(L"WELCOME", L"", L"");
  CDC frame;
  CBitmap bitmap;
  {
    CClientDC screen(&page->m_video);
    frame.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, 640, 360);
  }
  frame.SelectObject(&bitmap);
  frame.FillSolidRect(0, 0, 640, 360, RGB(0, 0, 0));
  callback(player, frame.GetSafeHdc(), 640, 360, context);
  int red = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 640; ++x) {
      const COLORREF pixel = frame.GetPixel(x, y);
      if (GetRValue(pixel) > 200 && GetGValue(pixel) < 80 && GetBValue(pixel) < 80) ++red;
    }
  }
  EXPECT_GT(red, 50) << "the title in red at the top of the frame";
  page->DestroyWindow();
}

// The red title fits whatever it is drawn on, in every language: the full canvas and a small video frame. It
// stands clear of the top edge (a surface scaled down must not show it cut) and is narrowed rather than cut at
// the sides when its text is wider than the surface.
TEST_F(VisitorPageTest, TheTitleFitsTheScreenInEveryLanguage) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    auto page = MakePage(lang);
    for (const CSize size : {CSize(1920, 1080), CSize(640, 360)}) {
      SCOPED_TRACE(WstringToUtf8(lang) + " " + std::to_string(size.cx));
      CDC frame;
      CBitmap bitmap;
      {
        CClientDC screen(&page->m_video);
        frame.CreateCompatibleDC(&screen);
        bitmap.CreateCompatibleBitmap(&screen, size.cx, size.cy);
      }
      frame.SelectObject(&bitmap);
      frame.FillSolidRect(0, 0, size.cx, size.cy, RGB(0, 0, 0));
      CVisitorVieoDlg::OnDisplayFinish(&page->m_video, frame.GetSafeHdc(), size.cx, size.cy);
      CRect red(size.cx, size.cy, -1, -1);
      for (int y = 0; y < size.cy / 3; ++y) {
        for (int x = 0; x < size.cx; ++x) {
          const COLORREF pixel = frame.GetPixel(x, y);
          if (GetRValue(pixel) < 150 || GetGValue(pixel) > 90) continue;
          red.left = std::min<int>(red.left, x);
          red.right = std::max<int>(red.right, x);
          red.top = std::min<int>(red.top, y);
          red.bottom = std::max<int>(red.bottom, y);
        }
      }
      ASSERT_LE(red.left, red.right) << "no title drawn";
      EXPECT_GE(red.top, size.cy / 60) << "the title touches the top edge";
      EXPECT_GT(red.left, 0) << "cut at the left";
      EXPECT_LT(red.right, size.cx - 1) << "cut at the right";
      EXPECT_LT(std::abs((red.left + red.right) / 2 - size.cx / 2), size.cx / 20) << "centred";
    }
    page->DestroyWindow();
  }
}

// Under a language table whose texts with places are all "%s|%s|…", the waiting text names the door camera's
// address in the first place.
// The paging row at the bottom ends inside the page in every language, its count last, at the window's restored
// width of 1366, which the page fills.
TEST_F(VisitorPageTest, ThePagingRowEndsInsideThePage) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    auto page = MakePage(lang);
    page->MoveWindow(0, 0, 1366, 640);
    CRect client, count;
    page->GetClientRect(&client);
    page->GetDlgItem(IDC_PAGE_ALLCOUNT)->GetWindowRect(&count);
    page->ScreenToClient(&count);
    EXPECT_LE(count.right, client.right) << CStringToUtf8(CString(lang));
    EXPECT_GE(count.left, 0) << CStringToUtf8(CString(lang));
    page->DestroyWindow();
  }
}

TEST_F(VisitorPageTest, TheWaitingTextFillsTheTranslationsPlaceWithTheAddress) {
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  SilentDoor door;
  SetDoorCamera(&door);
  auto page = MakePage(L"zh-cn");
  page->m_video.ShowVideo(L"10.0.0.9", 554, L"admin", L"x", 0);
  EXPECT_EQ(CStringToUtf8(page->m_video.WaitingText()), telvane::test::FilledTrap({"10.0.0.9"}));
  page->DestroyWindow();
}

// Without a picture or a playing door camera the screen is not a black box: the saved (here default) title is
// there from the start with what the screen waits for, and Escape leaves its full screen wherever the focus is on it.
TEST_F(VisitorPageTest, AnEmptyWelcomeScreenSaysWhatItWaitsForAndEscapeLeavesItsFullScreen) {
  SilentDoor door;
  SetDoorCamera(&door);
  const std::pair<const wchar_t*, const char*> langs[] = {{L"zh-cn", "zh-cn"}, {L"en-us", "en-us"}, {L"ru-ru", "ru-ru"}};
  for (const auto& [lang, name] : langs) {
    SCOPED_TRACE(name);
    auto page = MakePage(lang);
    EXPECT_FALSE(page->m_video.WaitingText().IsEmpty()) << "no picture: it waits for visitors";
    page->m_video.ShowVideo(L"10.0.0.9", 554, L"admin", L"x", 0);
    EXPECT_NE(page->m_video.WaitingText().Find(L"10.0.0.9"), -1) << "the door camera it waits for";
    ASSERT_EQ(page->SetFullScreen(1), 0);
    ui::testing::PumpFor(60);
    const QImage shot = ui::testing::Grab(page->m_fullScreen.GetSafeHwnd());
    int red = 0, white = 0;
    for (int y = 0; y < shot.height(); y += 2) {
      for (int x = 0; x < shot.width(); x += 2) {
        const QColor pixel = shot.pixelColor(x, y);
        const bool top = y < shot.height() / 4;
        if (top && pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80) ++red;
        if (!top && pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200) ++white;
      }
    }
    EXPECT_GT(red, 20) << "the title at the top";
    EXPECT_GT(white, 20) << "the waiting line in the middle";
    Save(page->m_fullScreen, "welcome_waiting", lang);
    // On the screen, and where the focus stood when full screen started (a list row or button of the page): the
    // full-screen window takes the focus, so the first Escape leaves.
    const HWND places[] = {page->m_video.GetSafeHwnd(), page->m_video.Player()->GetSafeHwnd(), nullptr};
    for (HWND focus : places) {
      if (focus == nullptr) page->m_list.SetFocus();
      ASSERT_EQ(page->SetFullScreen(1), 0);
      ui::testing::KeyPress(focus != nullptr ? focus : ::GetFocus(), VK_ESCAPE);
      EXPECT_EQ(page->IsFullScreen(), 0);
      EXPECT_TRUE(::IsWindow(page->m_video.GetSafeHwnd()) && (page->m_video.GetStyle() & WS_VISIBLE) != 0)
          << "the screen stays open";
    }
    page->DestroyWindow();
  }
  SetDoorCamera(nullptr);
}

// Counts the screen thread's passes, one every 5 ms.
class CountingPacer : public IVisitorPacer {
 public:
  DWORD Now() override { return 0; }
  int WaitPass(CThreadClass& thread) override {
    thread.Wait(5, 5);
    if (!thread.IsRunning()) return 0;
    ++passes;
    return 1;
  }
  std::atomic<int> passes{0};
};

// Whether the window's surface holds anything but black (the welcome title is drawn in red).
bool SurfaceDrawn(HWND window) {
  const auto surface = ui::WindowSurface(window);
  std::lock_guard lock(surface->Mutex());
  const QImage& image = surface->Image();
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return true;
  return false;
}

TEST_F(VisitorPageTest, TheWelcomeScreenDrawsOnlyWhileInSight) {
  // The screen's thread repaints the whole canvas every pass; out of sight (another page shown) that is work
  // nobody sees, so it waits for the page to show.
  CountingPacer pacer;
  auto page = std::make_unique<CSignInVisitorDlg>(m_host.get(), L"en-us");
  page->SetSettingsPath((m_dir / "sigin.cfg").string());
  page->m_video.SetPacer(&pacer);
  ASSERT_TRUE(page->Create(IDD_SIGNINVISITOR_DLG, m_host.get()));
  page->MoveWindow(0, 0, 1180, 680);
  page->ApplyWelcomeSettings(0);
  ASSERT_TRUE(PumpUntil([&] { return pacer.passes.load() >= 10; }));
  EXPECT_FALSE(SurfaceDrawn(page->m_video.GetSafeHwnd())) << "drawn while the page is hidden";
  m_host->ShowWindow(SW_SHOW);
  page->ShowWindow(SW_SHOW);
  const int shown = pacer.passes.load();
  ASSERT_TRUE(PumpUntil([&] { return pacer.passes.load() >= shown + 10; }));
  EXPECT_TRUE(SurfaceDrawn(page->m_video.GetSafeHwnd()));
  page->DestroyWindow();
}

TEST_F(VisitorPageTest, GalleryWithVipCardAndFullScreen) {
#if defined(__SANITIZE_THREAD__)
  // Pictures mainly: the picture mode repaints the 1920 x 1080 canvas every 50 ms, which Qt's own (suppressed)
  // image threads make far too slow under the thread sanitizer.
  GTEST_SKIP() << "gallery pictures are not taken under the thread sanitizer";
#endif
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    auto page = MakePage(lang);
    page->SetDlgItemText(IDC_VISITOR_IMGFILE, g_strSkinDir + L"ranvik_splash.png");
    page->ApplyWelcomeSettings(0);
    _CAPTURE_RECORD capture = Capture(L"11", L"2026-12-16 09:00:00", L"Gate");
    ASSERT_EQ(page->m_video.PushVisitor(&capture), VISITOR_QUEUED);
    ASSERT_TRUE(PumpUntil([&] { return page->m_video.ShownVip() == 1; }));
    page->m_video.Invalidate();
    Save(*page, "visitors", lang);
    page->SetFullScreen(1);
    EXPECT_EQ(page->IsFullScreen(), 1);
    ui::testing::PumpFor(50);
    Save(page->m_fullScreen, "welcome_fullscreen", lang);
    page->OnEscapeKey();
    CRect place;
    page->m_video.GetWindowRect(&place);
    page->ScreenToClient(&place);
    EXPECT_EQ(place, CRect(510, 6, 1080, 326));
    page->DestroyWindow();
  }
}

}  // namespace
