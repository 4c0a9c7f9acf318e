// The AI capture views headless: the person/vehicle/face strip fed by a thread at full speed with real JPEG
// captures (what a cell keeps and gives back, full-size and foreign kinds, the layout per display mode and the
// hit test, the detail panel), the face strip's rotation and geometry, the face view's layout at 1000 x 700,
// the AI page's tabs for "ui.xml" switches and rights, the web page's address at each selection of its tab and its
// checks, destroying the views while the feeder runs, the page-sized canvases a hidden capture page lets go of,
// and the gallery pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/ShellHelpers.h"
#include "client/capture/AIFaceImgDlg.h"
#include "client/capture/AIFaceMainDlg.h"
#include "client/capture/AIHtmlPVFDlg.h"
#include "client/capture/AIMainDlg.h"
#include "client/capture/AIPVFMainDlg.h"
#include "client/capture/FaceVieoDlg.h"
#include "client/capture/PVFVieoDlg.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/shell/RanvikClientApp.h"
#include "client/video/PlayBase.h"
#include "client/video/VideoBar.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/support/ProgramEnv.h"
#include "tests/support/TimeScale.h"

namespace {

using telvane::test::Scaled;

template <typename Condition>
bool PumpUntil(Condition condition, int ms = 5000) {
  return ui::testing::PumpUntil(condition, Scaled(ms));
}

std::vector<std::wstring> g_opened;
int RecordOpened(const wchar_t* path, CWnd*, const wchar_t*) {
  g_opened.emplace_back(path);
  return 0;
}

class CaptureViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
    QDir().mkpath(TELVANE_GALLERY_DIR);
    QDir().mkpath(QString::fromStdString(PictureDir()));
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 90), QColor(60, 90, 210), QColor(220, 200, 40)};
    for (int i = 0; i < 4; ++i) {
      QImage image(120, 120, QImage::Format_RGB32);
      image.fill(colours[i]);
      const std::string path = Picture(i);
      ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG"));
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(PictureDir()); }
  void SetUp() override {
    theApp.m_nAdminFlag = 1;
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1300, 800);
    m_host->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    m_host->DestroyWindow();
    m_host.reset();
  }
  // The pictures are this process's own: ctest runs each test of the suite in a process of its own, side by side,
  // and a picture another process is writing again at that moment loads as nothing.
  static std::string PictureDir() {
    return (std::filesystem::temp_directory_path() / ("telvane_capture_views_" + std::to_string(::getpid()))).string();
  }
  static std::string Picture(int i) { return PictureDir() + "/capture_view_" + std::to_string(i) + ".jpg"; }
  static _CAPTURE_RECORD Capture(int fileType, int i) {
    _CAPTURE_RECORD record;
    record.FileType = fileType;
    record.ImagePath = CString(Picture(i % 4).c_str());
    record.AddTM = L"2026-03-01 10:20:30";
    record.Device.name = L"Gate";
    record.Vehicle_type = 1;
    record.Vehicle_color = 2;
    record.Plate_num = L"粤B12345";
    record.Plate_color = 2;
    return record;
  }
  static void Save(CWnd& window, const std::string& name) {
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(100);
    EXPECT_TRUE(ui::testing::SaveWindowPng(window.GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) + "/" + name + ".png"));
  }
  std::unique_ptr<CDialog> m_host;
};

TEST_F(CaptureViewsTest, CellsKeepTheNewestAndGiveBackTheOldest) {
  CAIPVFMainDlg view(m_host.get(), L"zh-cn");
  std::vector<std::unique_ptr<_CAPTURE_RECORD>> records;
  auto push = [&](int fileType) {
    records.push_back(std::make_unique<_CAPTURE_RECORD>(Capture(fileType, 0)));
    return view.PushCapture(records.back().get());
  };
  // Before the first layout a cell holds 20 (+1).
  for (int i = 0; i < 21; ++i) EXPECT_EQ(push(2), nullptr);
  EXPECT_EQ(push(2), records[0].get());
  EXPECT_EQ(view.CellCount(2), 21u);
  // Full-size pictures only while "显示大图" is ticked; kinds 0 and 6 never.
  _CAPTURE_RECORD* back = push(1003);
  EXPECT_EQ(back, records.back().get());
  view.ShowFullSize = 1;
  EXPECT_EQ(push(1003), nullptr);
  EXPECT_EQ(view.CellCount(3), 1u);
  back = push(0);
  EXPECT_EQ(back, records.back().get());
  back = push(6);
  EXPECT_EQ(back, records.back().get());
  view.KindCells.clear();  // the records are this test's
  for (int kind = 0; kind <= 5; ++kind) view.KindCells[kind] = std::make_unique<_KIND_CELL>();
}

TEST(CaptureDetailRowsTest, RowsPerKind) {
  CLang lang(L"zh-cn", nullptr);
  CAPTURE_CODE_TABLES codes;
  FillCaptureCodeTables(lang, codes, true);
  auto record = [](int fileType) {
    _CAPTURE_RECORD r;
    r.FileType = fileType;
    r.Device.name = L"Gate";
    r.AddTM = L"2026-03-01 10:20:30";
    return r;
  };
  _CAPTURE_RECORD face = record(1);
  face.UserId = L"11";  // no name: the ID row comes third
  _CAPTURE_RECORD car = record(3);
  car.Vehicle_type = -1;
  car.Vehicle_color = -1;
  _CAPTURE_RECORD bike = record(5);
  bike.Vehicle_type = 2;
  bike.Vehicle_color = 2;
  _CAPTURE_RECORD plate = record(4);
  plate.Plate_num = L"粤B12345";
  plate.Plate_color = 2;
  _CAPTURE_RECORD body = record(2);
  body.AddTM = L"10:20:30";
  struct Case {
    _CAPTURE_RECORD record;
    int top;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
  } cases[] = {
      {face, 109, {{L"设备:", L"Gate"}, {L"时间:", L"03-01 10:20:30"}, {L"ID号:", L"11"}}},
      {car, 93, {{L"设备:", L"Gate"}, {L"时间:", L"03-01 10:20:30"}, {L"机动类型:", L"机动车"}, {L"车身类型:", L"/"},
                 {L"车身颜色:", L""}}},
      {bike, 93, {{L"设备:", L"Gate"}, {L"时间:", L"03-01 10:20:30"}, {L"机动类型:", L"非机动车"}, {L"车身类型:", L"电动车"},
                  {L"车身颜色:", L"白色"}}},
      {plate, 101, {{L"设备:", L"Gate"}, {L"时间:", L"03-01 10:20:30"}, {L"车牌号码:", L"粤B12345"}, {L"车牌颜色:", L"黑色"}}},
      {body, 109, {{L"设备:", L"Gate"}, {L"时间:", L"10:20:30"}}},
  };
  for (Case& c : cases) {
    int top = 0;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    for (const DETAIL_ROW& row : CaptureDetailRows(c.record, codes, lang, &top)) {
      rows.emplace_back(row.label.GetString(), row.value.GetString());
    }
    EXPECT_EQ(top, c.top) << c.record.FileType;
    EXPECT_EQ(rows, c.rows) << c.record.FileType;
  }
}

TEST_F(CaptureViewsTest, DoubleClicksOpenPicturesOrToggleFullScreen) {
  auto* view = new CAIPVFMainDlg(m_host.get(), L"zh-cn");
  ASSERT_TRUE(view->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
  view->MoveWindow(0, 0, 1000, 600);
  view->ShowWindow(SW_SHOW);
  _CAPTURE_RECORD record = Capture(4, 1);
  view->VideoPane->AddCaptureRecord(0, &record);
  ASSERT_TRUE(PumpUntil([&] { return view->CellCount(4) == 1 && view->VideoPane->QueuedCount() == 0; }));
  ui::testing::PumpFor(300);
  CRect picture;
  {
    _KIND_CELL& cell = view->Cell(4);
    win::CritSecLock lock(cell.Lock);
    picture = cell.Items.front()->Rect;
  }
  g_opened.clear();
  SetSnapshotViewer(&RecordOpened);
  view->OnLButtonDblClk(0, picture.CenterPoint());
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_NE(g_opened[0].find(L"capture_view_1.jpg"), std::wstring::npos);
  EXPECT_EQ(view->IsFullScreen, 0);
  // The pane's double click arrives as one at (0, 0): full screen, and Escape leaves it.
  EXPECT_EQ(view->VideoPane->m_bShowBar, 0);
  view->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(view->IsFullScreen, 1);
  EXPECT_EQ(view->GetParent(), &view->FullScreenHost);
  view->OnEscapeKey();
  EXPECT_EQ(view->IsFullScreen, 0);
  EXPECT_EQ(view->GetParent(), m_host.get());
  EXPECT_EQ(view->VideoPane->m_bShowBar, 1);  // the pane's toolbar is on after full screen
  // Without the right to play video: the message, and the pane plays nothing.
  telvane::test::GrantRights({});
  std::wstring refused;
  ui::testing::AnswerNextMessageBox(IDOK, &refused);
  view->PlayDeviceVideo(5, L"Gate");
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(refused, L"没有设备预览权限");
  EXPECT_EQ(view->VideoPane->Player()->m_nDeviceId.load(), 0);
  theApp.m_nAdminFlag = 1;
  SetSnapshotViewer(nullptr);
  view->DestroyWindow();
  delete view;
}

TEST(StripLayoutTest, PlacesPerDisplayMode) {
  // 600 pixels: half 294, n 5, m 2.
  auto two = StripCellPlaces(2, 600, 175);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].x, 2);
  EXPECT_EQ(two[0].columns, 5);
  EXPECT_EQ(two[1].x, 302);
  EXPECT_EQ(two[1].right, 596);
  auto five = StripCellPlaces(5, 600, 175);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[0].size, 75);
  EXPECT_EQ(five[0].columns, 3);
  EXPECT_EQ(five[1].y, (175 - 26) / 2 + 30);
  EXPECT_EQ(five[4].y, 2 * ((175 - 26) / 3) + 30);
  auto three = StripCellPlaces(3, 600, 175);
  EXPECT_EQ(three[0].rows, 2);
  EXPECT_TRUE(StripCellPlaces(0, 600, 175).empty());
  EXPECT_TRUE(StripCellPlaces(6, 600, 175).empty());
  EXPECT_EQ(StripCellPlaces(1, 600, 175)[0].columns, 10);
}

TEST_F(CaptureViewsTest, FedAtFullSpeedItDrawsHitsAndShowsDetails) {
  auto* view = new CAIPVFMainDlg(m_host.get(), L"zh-cn");
  view->SetLanguage(L"zh-cn");
  ASSERT_TRUE(view->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
  view->MoveWindow(0, 0, 1280, 720);
  view->ShowWindow(SW_SHOW);
  // With no database the writer keeps what it takes in its journal: this process's own, not the one beside the
  // test program that the other test processes share.
  view->VideoPane->SetJournalFolder(PictureDir() + "/journal");
  std::atomic<bool> stop{false};
  std::atomic<int> fed{0};
  std::thread feeder([&] {
    for (int i = 0; !stop.load(); ++i) {
      _CAPTURE_RECORD record = Capture(i % 5 + 1, i);
      view->VideoPane->AddCaptureRecord(0, &record);
      fed.fetch_add(1);
      if (i % 200 == 199) std::this_thread::yield();
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return view->CellCount(1) >= 41 && view->CellCount(5) >= 41; }, 20000));
  stop = true;
  feeder.join();
  ASSERT_TRUE(PumpUntil([&] { return view->VideoPane->QueuedCount() == 0; }, 60000));  // up to 2,000 waiting
  ui::testing::PumpFor(400);
  // Laid out, a cell keeps 41 of its kind.
  EXPECT_EQ(view->Cell(3).Capacity, 40);
  EXPECT_EQ(view->CellCount(3), 41u);
  // Every copy is back in the pool, waiting for the writer or shown in a cell: the writer, finding no database,
  // moves what it holds to its journal one record at a time, and a cell's copy stays while the cell shows it.
  size_t shown = 0;
  for (int kind = 1; kind <= 5; ++kind) shown += view->CellCount(kind);
  EXPECT_TRUE(PumpUntil(
      [&] {
        return view->VideoPane->ItemCount() <=
               view->VideoPane->PooledCount() + view->VideoPane->WriterQueuedCount() + shown;
      },
      60000))
      << view->VideoPane->PooledCount() << " pooled, " << view->VideoPane->WriterQueuedCount() << " queued, "
      << shown << " shown, " << view->VideoPane->ItemCount() << " made";
  // The first picture of the plate cell is hit; its link opens the query on its kind.
  _CAPTURE_RECORD hit;
  CRect first;
  {
    _KIND_CELL& cell = view->Cell(4);
    win::CritSecLock lock(cell.Lock);
    first = cell.Items.front()->Rect;
  }
  ASSERT_FALSE(first.IsRectEmpty());
  EXPECT_EQ(view->HitTest(first.CenterPoint(), hit), 0);
  EXPECT_EQ(hit.FileType, 4);
  const CRect link = view->Cell(1).MoreRect;
  _CAPTURE_RECORD none;
  EXPECT_EQ(view->HitTest(link.CenterPoint(), none), 1);
  EXPECT_EQ(view->HitTest(CPoint(2, 2), none), -1);
  EXPECT_EQ(view->ShowCaptureDetail(hit), 0);
  Save(*view, "capture_pvf_view_zh-cn");
  view->SetLanguage(L"en-us");
  _CAPTURE_RECORD car = Capture(3, 2);
  EXPECT_EQ(view->ShowCaptureDetail(car), 0);
  Save(*view, "capture_pvf_view_en-us");
  // Display mode 2 after unticking three kinds.
  for (CSkinCheckBox* box : {&view->FaceCheck, &view->BodyCheck, &view->BikeCheck}) box->SetCheck(0);
  view->OnKindFilter();
  EXPECT_EQ(view->DisplayMode, 2);
  EXPECT_EQ(view->Cell(1).Visible, 0);
  // The right panel hidden: the video takes its width, with a 12 x 40 notch for the button at its right edge.
  view->OnToggleDetail();
  EXPECT_EQ(view->PanelWidth, 0);
  EXPECT_FALSE(view->FaceCheck.IsWindowVisible());
  CRect pane, button;
  view->VideoPane->GetWindowRect(&pane);
  view->DetailToggle.GetWindowRect(&button);
  view->ScreenToClient(&pane);
  view->ScreenToClient(&button);
  const int videoHeight = 720 - view->StripHeight;
  EXPECT_EQ(pane, CRect(0, 0, 1279, videoHeight - 1));
  EXPECT_EQ(button, CRect(1268, (videoHeight - 40) / 2, 1280, (videoHeight - 40) / 2 + 40));
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(view->VideoPane->GetWindowRgn(region), ERROR);
  EXPECT_FALSE(::PtInRegion(region, 1275, button.top + 20));
  EXPECT_TRUE(::PtInRegion(region, 1275, button.top - 2));
  ::DeleteObject(region);
  view->OnToggleDetail();
  EXPECT_EQ(view->PanelWidth, 321);  // the panel picture's width
  // No kind ticked: the strip keeps its background and title, without cells.
  for (CSkinCheckBox* box : {&view->CarCheck, &view->PlateCheck}) box->SetCheck(0);
  view->OnKindFilter();
  EXPECT_EQ(view->DisplayMode, 0);
  EXPECT_EQ(view->StripHeight, 175);
  for (int kind = 1; kind <= 5; ++kind) EXPECT_EQ(view->Cell(kind).Visible, 0) << kind;
  _CAPTURE_RECORD nothing;
  EXPECT_EQ(view->HitTest(first.CenterPoint(), nothing), -1);
  view->DestroyWindow();
  delete view;
}

TEST_F(CaptureViewsTest, AClickIsAnsweredWhileADrawPassHoldsTheView) {
  auto* view = new CAIPVFMainDlg(m_host.get(), L"zh-cn");
  view->SetLanguage(L"zh-cn");
  ASSERT_TRUE(view->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
  view->MoveWindow(0, 0, 1280, 720);
  view->ShowWindow(SW_SHOW);
  std::vector<std::unique_ptr<_CAPTURE_RECORD>> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(std::make_unique<_CAPTURE_RECORD>(Capture(4, i)));
    view->PushCapture(records.back().get());
  }
  if (CDC* dc = view->GetDC()) {
    view->DrawCaptures(dc);
    view->ReleaseDC(dc);
  }
  CRect newest;
  {
    _KIND_CELL& cell = view->Cell(4);
    win::CritSecLock lock(cell.Lock);
    newest = cell.Items.front()->Rect;
  }
  ASSERT_FALSE(newest.IsRectEmpty());
  // Another thread holds the view as a draw pass does, until the click was answered (or 5 s went by).
  std::atomic<bool> held{false}, answered{false}, passEnded{false};
  std::thread pass([&] {
    win::CritSecLock lock(view->ViewLock);
    held = true;
    for (int i = 0; i < 500 && !answered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    passEnded = true;
  });
  while (!held.load()) std::this_thread::yield();
  _CAPTURE_RECORD hit;
  const int result = view->HitTest(newest.CenterPoint(), hit);
  _CAPTURE_RECORD link;
  const bool linkHit = view->HitTest(view->Cell(4).MoreRect.CenterPoint(), link) == 4;
  const bool duringThePass = !passEnded.load();
  answered = true;
  pass.join();
  const bool linkDuringThePass = linkHit && duringThePass;
  EXPECT_TRUE(duringThePass) << "the click waited for the draw pass";
  EXPECT_TRUE(linkDuringThePass);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(hit.FileType, 4);
  EXPECT_EQ(hit.ImagePath, records.back()->ImagePath) << "the newest capture";
  view->DestroyWindow();
  view->KindCells.clear();  // the records are this test's
  for (int kind = 0; kind <= 5; ++kind) view->KindCells[kind] = std::make_unique<_KIND_CELL>();
  delete view;
}

TEST_F(CaptureViewsTest, DestroyingTheViewWhileFedIsClean) {
  for (int round = 0; round < 2; ++round) {
    auto* view = new CAIPVFMainDlg(m_host.get(), L"zh-cn");
    ASSERT_TRUE(view->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
    view->MoveWindow(0, 0, 900, 600);
    std::atomic<bool> stop{false};
    CPVFVieoDlg* pane = view->VideoPane;
    std::thread feeder([&] {
      for (int i = 0; !stop.load(); ++i) {
        _CAPTURE_RECORD record = Capture(i % 6, i);
        pane->AddCaptureRecord(0, &record);
      }
    });
    ui::testing::PumpFor(300);
    view->DestroyWindow();  // the pane's display thread ends with its window
    stop = true;
    feeder.join();
    delete view;
  }
  for (int round = 0; round < 2; ++round) {
    auto* view = new CAIFaceMainDlg(m_host.get(), L"zh-cn");
    ASSERT_TRUE(view->Create(IDD_AIFACEMAIN_DLG, m_host.get()));
    view->MoveWindow(0, 0, 900, 600);
    std::atomic<bool> stop{false};
    CFaceVieoDlg* pane = view->Pane();
    std::thread feeder([&] {
      for (int i = 0; !stop.load(); ++i) {
        _CAPTURE_RECORD record = Capture(1, i);
        record.HasUser = i % 2;
        pane->AddCaptureRecord(0, &record);
      }
    });
    ui::testing::PumpFor(300);
    view->DestroyWindow();
    stop = true;
    feeder.join();
    delete view;
  }
}

// How many pixels of two pictures of one size differ.
int DifferentPixels(const QImage& a, const QImage& b) {
  const QImage left = a.convertToFormat(QImage::Format_RGB32), right = b.convertToFormat(QImage::Format_RGB32);
  if (left.size() != right.size()) return left.width() * left.height();
  int different = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) different += left.pixel(x, y) != right.pixel(x, y) ? 1 : 0;
  }
  return different;
}

// A capture page laid out before it is first shown holds no page-sized canvas; hidden behind another it lets go of
// its canvases and shows the same picture when it comes back. It lets go of them whether the tab bar's notice hid
// it or a display pass drew them again just before the page went (a late pass, left here as the page being hidden
// without the notice): the pane's display thread, which keeps handing captures over while the page is hidden, then
// draws nothing and drops what the page holds. Each batch is a full pass (50 records), so once the second batch has
// left the queue the first one's pass, drawing included, is over.
TEST_F(CaptureViewsTest, AHiddenCapturePageLetsGoOfItsCanvases) {
  struct Page {
    const char* name;
    std::function<TBaseDialog*(CWnd* host)> make;
    std::function<CCapturePane*(TBaseDialog*)> pane;
    std::function<bool(TBaseDialog*)> holdsCanvas;
    int kind;
  };
  const Page pages[] = {
      {"person/vehicle/face",
       [](CWnd* host) {
         auto* page = new CAIPVFMainDlg(host, L"zh-cn");
         return page->Create(IDD_AIPVFMAIN_DLG, host) ? page : nullptr;
       },
       [](TBaseDialog* page) { return static_cast<CAIPVFMainDlg*>(page)->VideoPane; },
       [](TBaseDialog* page) {
         auto* view = static_cast<CAIPVFMainDlg*>(page);
         win::CritSecLock lock(view->ViewLock);
         return view->ViewCanvas != nullptr;
       },
       2},
      {"face",
       [](CWnd* host) {
         auto* page = new CAIFaceMainDlg(host, L"zh-cn");
         return page->Create(IDD_AIFACEMAIN_DLG, host) ? page : nullptr;
       },
       [](TBaseDialog* page) { return static_cast<CAIFaceMainDlg*>(page)->Pane(); },
       [](TBaseDialog* page) {
         auto* view = static_cast<CAIFaceMainDlg*>(page);
         win::CritSecLock lock(&view->m_drawLock);
         return view->m_pAreaDC != nullptr;
       },
       1},
      {"temperature",
       [](CWnd* host) {
         auto* page = new CTemperatureFilterDlg(host, L"zh-cn");
         return page->Create(CTemperatureFilterDlg::kTemplateId, host) ? page : nullptr;
       },
       [](TBaseDialog* page) { return static_cast<CTemperatureFilterDlg*>(page)->CapturePane(); },
       [](TBaseDialog* page) {
         auto* view = static_cast<CTemperatureFilterDlg*>(page);
         win::CritSecLock lock(&view->m_paintLock);
         return view->m_pBackDC != nullptr;
       },
       1},
  };
  const auto feedPass = [](CCapturePane* pane, int kind, int first) {
    for (int i = first; i < first + CCapturePane::kBatch; ++i) {
      _CAPTURE_RECORD record = Capture(kind, i);
      record.Temperature = 365;
      record.TemperatureOk = 1;
      ASSERT_EQ(pane->AddCaptureRecord(0, &record), 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return pane->QueuedCount() == 0; }));
  };
  const auto paint = [](CWnd* page) {
    page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(100);
    return ui::testing::Grab(page->GetSafeHwnd());
  };
  for (const Page& p : pages) {
    for (const bool notified : {true, false}) {
      SCOPED_TRACE(std::string(p.name) + (notified ? ", hidden by the tab bar" : ", hidden after a late pass"));
      std::unique_ptr<TBaseDialog> page(p.make(m_host.get()));
      ASSERT_NE(page, nullptr);
      page->MoveWindow(0, 0, 1280, 720);
      EXPECT_FALSE(p.holdsCanvas(page.get())) << "laid out before it was ever shown";
      page->ShowWindow(SW_SHOW);
      CCapturePane* pane = p.pane(page.get());
      ASSERT_NE(pane, nullptr);
      feedPass(pane, p.kind, 0);
      const QImage shown = paint(page.get());
      ASSERT_TRUE(p.holdsCanvas(page.get()));
      // Away and back: the canvases go and the page is drawn whole again from what it holds. A strip title drawn
      // again at every pass over itself has its smoothed edges a shade darker than the one a fresh canvas draws
      // once: a few pixels; a part left out would be thousands.
      page->OnTabNotify(0, 0, 0);
      page->ShowWindow(SW_HIDE);
      EXPECT_FALSE(p.holdsCanvas(page.get()));
      page->ShowWindow(SW_SHOW);
      EXPECT_LT(DifferentPixels(paint(page.get()), shown), 64) << "the page looks different after coming back";
      EXPECT_TRUE(p.holdsCanvas(page.get()));
      // Away while captures arrive.
      if (notified) page->OnTabNotify(0, 0, 0);
      page->ShowWindow(SW_HIDE);
      EXPECT_EQ(p.holdsCanvas(page.get()), !notified);
      feedPass(pane, p.kind, 100);
      feedPass(pane, p.kind, 200);
      EXPECT_FALSE(p.holdsCanvas(page.get())) << "a display pass drew a hidden page";
      page->ShowWindow(SW_SHOW);
      paint(page.get());
      EXPECT_TRUE(p.holdsCanvas(page.get()));
      page->DestroyWindow();
    }
  }
}

// Each capture pane makes itself its toolbar's target (the toolbar's stop acts on it) and runs its display
// thread from its creation on.
TEST_F(CaptureViewsTest, CapturePanesAreTheirToolbarsTargets) {
  auto face = std::make_unique<CAIFaceMainDlg>(m_host.get(), L"zh-cn");
  ASSERT_TRUE(face->Create(IDD_AIFACEMAIN_DLG, m_host.get()));
  auto pvf = std::make_unique<CAIPVFMainDlg>(m_host.get(), L"zh-cn");
  ASSERT_TRUE(pvf->Create(IDD_AIPVFMAIN_DLG, m_host.get()));
  const struct {
    const char* name;
    CVideoDlg* pane;
    CCapturePane* capture;
  } cases[] = {{"face", face->Pane(), face->Pane()}, {"person/vehicle/face", pvf->VideoPane, pvf->VideoPane}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.capture->IsRunning(), 0) << "the display thread started with the window";
    ASSERT_NE(c.pane->Bar(), nullptr);
    EXPECT_EQ(c.pane->Bar()->TargetPane(), c.pane);
  }
  face->DestroyWindow();
  pvf->DestroyWindow();
}

TEST_F(CaptureViewsTest, FaceStripRotatesAndPlacesItsEntries) {
  CLang lang(L"zh-cn", nullptr);
  CAIFaceImgDlg strip(&lang);
  for (int i = 1; i <= 31; ++i) {
    _CAPTURE_RECORD record = Capture(1, i);
    record.ImagePath.Format(L"/pictures/%d.jpg", i);
    strip.AddCaptureImage(record);
  }
  EXPECT_EQ(strip.m_captures.size(), 30u);
  EXPECT_EQ(std::wstring(strip.CapturePath(0).GetString()), L"/pictures/31.jpg");
  EXPECT_EQ(std::wstring(strip.CapturePath(29).GetString()), L"/pictures/2.jpg");
  EXPECT_TRUE(strip.CapturePath(30).IsEmpty());
  CDC* dc = m_host->GetDC();
  strip.DrawCaptureList(dc, CRect(1, 540, 673, 698), 6, 5, 13, 120);
  EXPECT_EQ(strip.m_nLastSlot, 132);
  EXPECT_EQ(strip.m_nLastThumbY, 572);
  EXPECT_EQ(strip.m_nLastFirstX, 8);
  EXPECT_EQ(strip.m_rcLastTitle, CRect(7, 546, 673, 565)) << "room for the 17-pixel title font's descenders";
  LOGFONT font{};
  strip.m_TitleFont.GetLogFont(&font);
  EXPECT_EQ(std::abs(font.lfHeight), 17);
  strip.DrawRegList(dc, CRect(674, 1, 998, 698), 6, 6, 13);
  EXPECT_EQ(strip.m_rcFirstCard, CRect(680, 29, 992, 135));
  EXPECT_EQ(strip.m_rcSecondCard, CRect(680, 141, 992, 247));
  m_host->ReleaseDC(dc);
}

TEST_F(CaptureViewsTest, FaceViewLaysOutAt1000By700) {
  auto* view = new CAIFaceMainDlg(m_host.get(), L"zh-cn");
  ASSERT_TRUE(view->Create(IDD_AIFACEMAIN_DLG, m_host.get()));
  view->MoveWindow(0, 0, 1000, 700);
  view->ShowWindow(SW_SHOW);
  EXPECT_EQ(view->m_nCardCount, 6);
  EXPECT_EQ(view->m_nCaptureCount, 5);
  EXPECT_EQ(view->Pane()->m_nCaptureCount.load(), 5);
  CRect button;
  view->m_btnCollapse.GetWindowRect(&button);
  view->ScreenToClient(&button);
  EXPECT_EQ(button, CRect(988, 250, 1000, 290));
  // A slot that still shows the default head opens nothing and stays in place.
  g_opened.clear();
  SetSnapshotViewer(&RecordOpened);
  view->OnLButtonDblClk(0, CPoint(68, 700 - 160 + 30));
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(view->m_bFullScreen, 0);
  for (int i = 0; i < 8; ++i) {
    _CAPTURE_RECORD record = Capture(1, i);
    record.HasUser = i % 2;
    record.UserName = L"Ann";
    record.Similar = 9300;
    view->Pane()->AddCaptureRecord(0, &record);
  }
  ASSERT_TRUE(PumpUntil([&] { return view->Pane()->QueuedCount() == 0; }, 5000));
  ui::testing::PumpFor(300);
  Save(*view, "capture_face_view_zh-cn");
  // The middle of the second slot opens the second newest picture; a double click elsewhere is full screen.
  EXPECT_EQ(std::wstring(view->Strip().CapturePath(1).GetString()), std::wstring(CString(Picture(2).c_str()).GetString()));
  view->OnLButtonDblClk(0, CPoint(136 + 68, 700 - 160 + 30));  // the middle of the second slot
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_NE(g_opened[0].find(L"capture_view_2.jpg"), std::wstring::npos);
  EXPECT_EQ(view->m_bFullScreen, 0);
  // The outer fifth of a slot and the card column toggle full screen; Escape leaves it.
  for (CPoint outside : {CPoint(136 + 5, 700 - 160 + 30), CPoint(800, 300)}) {
    view->OnLButtonDblClk(0, outside);
    EXPECT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(view->m_bFullScreen, 1);
    EXPECT_EQ(view->GetParent(), &view->m_fullScreen);
    view->OnEscapeKey();
    EXPECT_EQ(view->m_bFullScreen, 0);
    EXPECT_EQ(view->GetParent(), m_host.get());
  }
  SetSnapshotViewer(nullptr);
  view->OnToggleCards();
  EXPECT_EQ(view->m_nCaptureCount, 8);
  view->DestroyWindow();
  delete view;

  // The strip's titles and the cards' captions come from the view's language.
  for (const wchar_t* lang : {L"en-us", L"ru-ru"}) {
    auto* other = new CAIFaceMainDlg(m_host.get(), lang);
    ASSERT_TRUE(other->Create(IDD_AIFACEMAIN_DLG, m_host.get()));
    other->MoveWindow(0, 0, 1000, 700);
    other->ShowWindow(SW_SHOW);
    for (int i = 0; i < 8; ++i) {
      _CAPTURE_RECORD record = Capture(1, i);
      record.HasUser = i % 2;
      record.UserName = L"Ann";
      record.Similar = 9300;
      other->Pane()->AddCaptureRecord(0, &record);
    }
    ASSERT_TRUE(PumpUntil([&] { return other->Pane()->QueuedCount() == 0; }, 5000));
    ui::testing::PumpFor(300);
    Save(*other, std::string("capture_face_view_") + CStringA(lang).GetString());
    other->DestroyWindow();
    delete other;
  }
}

class TabsPage : public CAIMainDlg {
 public:
  TabsPage(CWnd* parent, std::set<std::string> enabled, std::set<std::string> rights, const wchar_t* lang = L"zh-cn")
      : CAIMainDlg(parent, lang), m_enabled(std::move(enabled)), m_rights(std::move(rights)) {}
  bool SubPageEnabled(const char* name) override { return m_enabled.count(name) != 0; }
  bool SubPageAllowed(const char* key) override { return m_rights.count(key) != 0; }
  bool PumpStartUp() override { return true; }
  std::set<std::string> m_enabled, m_rights;
};

class RecordingWebPage : public CAIHtmlPVFDlg {
 public:
  using CAIHtmlPVFDlg::CAIHtmlPVFDlg;
  void OpenAddress(const CString& address) override { opened.push_back(std::wstring(address.GetString())); }
  std::vector<std::wstring> opened;
};

TEST_F(CaptureViewsTest, TabsFollowSwitchesAndRights) {
  struct Case {
    std::set<std::string> enabled, rights;
    std::vector<std::wstring> tabs;
  } cases[] = {
      {{"CAIFaceMainDlg", "CAIPVFMainDlg", "CAIHtmlPVFDlg"},
       {"aiface", "aipvf"},
       {L"人脸识别", L"机非人识别", L"机非人识别（网页）"}},
      {{"CAIFaceMainDlg", "CAIPVFMainDlg"}, {"aipvf"}, {L"机非人识别"}},
      {{"CAIFaceMainDlg", "CAIPVFMainDlg", "CAIHtmlPVFDlg"}, {}, {}},
      {{"CAIPVFMainDlg"}, {"aiface", "aipvf"}, {L"机非人识别"}},
  };
  for (const Case& c : cases) {
    auto* page = new TabsPage(m_host.get(), c.enabled, c.rights);
    EXPECT_EQ(g_pAIMainDlg, page);
    ASSERT_TRUE(page->Create(IDD_MAINTAB_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1200, 760);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    std::vector<std::wstring> tabs;
    for (int i = 0; i < page->m_tab.m_nTabCount; ++i) tabs.emplace_back(page->m_tab.GetTab(i)->strTitle.GetString());
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_NE(page->m_pFaceDlg, nullptr);  // the face view is made without its tab
    EXPECT_NE(page->FacePane(), nullptr);
    if (c.tabs.empty()) {
      EXPECT_EQ(page->m_pCurrentPage, nullptr);
    }
    page->DestroyWindow();
    delete page;
    EXPECT_EQ(g_pAIMainDlg, nullptr);
  }
  // The gallery: every tab, with its person/vehicle/face view current.
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    auto* page = new TabsPage(m_host.get(), {"CAIFaceMainDlg", "CAIPVFMainDlg", "CAIHtmlPVFDlg"},
                              {"aiface", "aipvf"}, lang);
    ASSERT_TRUE(page->Create(IDD_MAINTAB_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1200, 760);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    page->SelectPage(1, 1);
    Save(*page, std::string("capture_ai_page_") + (std::wstring(lang) == L"en-us" ? "en-us" : "zh-cn"));
    page->DestroyWindow();
    delete page;
  }
}

TEST_F(CaptureViewsTest, WebTabOpensTheAddressAtEachSelection) {
  // The desktop's browser is a script that notes each address it is given. The program folder is this test's
  // own: the web page's test rewrites its configuration file at the same time in a parallel run.
  const std::string dir = std::string(TELVANE_GALLERY_DIR) + "/web_tab";
  std::filesystem::create_directories(dir);
  const std::string opened = dir + "/web_opened.txt", browser = dir + "/web_browser.sh";
  std::remove(opened.c_str());
  FILE* script = std::fopen(browser.c_str(), "w");
  ASSERT_NE(script, nullptr);
  std::fprintf(script, "#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n", opened.c_str());
  std::fclose(script);
  ::chmod(browser.c_str(), 0700);
  setenv("TELVANE_OPEN_COMMAND", browser.c_str(), 1);
  FILE* config = std::fopen((dir + "/config.ini").c_str(), "w");
  ASSERT_NE(config, nullptr);
  std::fprintf(config, "[Config]\npvfurl=https://faces.example/faces/?userName=1&pwd=2\n");
  std::fclose(config);
  const CString savedDir = g_strProgramDir;
  g_strProgramDir = CString(dir.c_str()) + L"/";
  auto lines = [&] {
    std::vector<std::string> result;
    std::ifstream in(opened);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  };

  auto* page = new TabsPage(m_host.get(), {"CAIFaceMainDlg", "CAIPVFMainDlg", "CAIHtmlPVFDlg"}, {"aiface", "aipvf"});
  ASSERT_TRUE(page->Create(IDD_MAINTAB_DLG, m_host.get()));
  page->MoveWindow(0, 0, 1200, 760);
  page->ShowWindow(SW_SHOW);
  page->InitLayout();  // the face tab is current
  page->SelectPage(2, 1);
  page->SelectPage(2, 1);  // already current: nothing
  page->SelectPage(1, 1);
  page->SelectPage(2, 1);
  page->InitLayout();  // the AI page shown again with the web tab current
  EXPECT_TRUE(PumpUntil([&] { return lines().size() >= 3; }, 20000));  // three browser processes on a loaded machine
  ui::testing::PumpFor(200);
  EXPECT_EQ(lines(), std::vector<std::string>(3, "https://faces.example/faces/?userName=1&pwd=2"));
  // The HTML view covers the page after a resize.
  page->MoveWindow(0, 0, 900, 600);
  page->LayoutPages();
  CRect client, view;
  page->m_pHtmlDlg->GetClientRect(&client);
  page->m_pHtmlDlg->m_view.GetWindowRect(&view);
  page->m_pHtmlDlg->ScreenToClient(&view);
  EXPECT_EQ(view, client);
  page->DestroyWindow();
  delete page;
  g_strProgramDir = savedDir;
  unsetenv("TELVANE_OPEN_COMMAND");
}

TEST_F(CaptureViewsTest, WebPageOpensOnlyWebAddresses) {
  RecordingWebPage page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(IDD_AIHTMLPVF_DLG, m_host.get()));
  page.MoveWindow(0, 0, 1000, 700);
  page.ShowWindow(SW_SHOW);
  EXPECT_FALSE(page.m_view.Html().empty());
  Save(page, "capture_web_page_zh-cn");
  {
    RecordingWebPage english(m_host.get(), L"en-us");
    ASSERT_TRUE(english.Create(IDD_AIHTMLPVF_DLG, m_host.get()));
    english.MoveWindow(0, 0, 1000, 700);
    english.ShowWindow(SW_SHOW);
    Save(english, "capture_web_page_en-us");
    english.DestroyWindow();
  }
  const CString savedDir = g_strProgramDir;
  const std::string dir = std::string(TELVANE_GALLERY_DIR) + "/web_page";
  std::filesystem::create_directories(dir);
  g_strProgramDir = CString(dir.c_str()) + L"/";
  auto configure = [&](const char* address) {
    FILE* file = std::fopen((dir + "/config.ini").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "[Config]\npvfurl=%s\n", address);
    std::fclose(file);
  };
  configure("");
  EXPECT_EQ(page.InitLayout(), -1);  // no address configured: nothing opens
  configure("http://faces.example/faces/?userName=12345678901&pwd=0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(page.InitLayout(), 0);
  EXPECT_EQ(page.InitLayout(), 0);
  EXPECT_EQ(page.opened.size(), 2u);
  EXPECT_EQ(page.opened[0], L"http://faces.example/faces/?userName=12345678901&pwd=0123456789ABCDEF0123456789ABCDEF");
  page.opened.clear();
  configure("/etc/passwd");
  EXPECT_EQ(page.InitLayout(), -1);
  EXPECT_TRUE(page.opened.empty());
  g_strProgramDir = savedDir;
  struct Case {
    const wchar_t* address;
    bool opens;
  } cases[] = {{L"http://faces.example/faces/?userName=1&pwd=2", true}, {L"HTTPS://faces.example/faces/", true},
               {L"/etc/passwd", false}, {L"file:///etc/passwd", false}, {L"C:\\Windows\\x.exe", false},
               {L"httpx://a", false}};
  for (const Case& c : cases) {
    page.opened.clear();
    EXPECT_EQ(CAIHtmlPVFDlg::IsWebAddress(c.address), c.opens) << std::wstring(c.address).size();
  }
}

}  // namespace
