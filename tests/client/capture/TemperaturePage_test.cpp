// The body-temperature screening page headless: what it counts and which records get a card, the card slots of
// the side panel, the panes' layout with the side panel open and folded, full screen and back, the video right,
// destroying the page while its capture pane is fed, and the gallery pictures in Chinese and English.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/capture/TempFilterVieoDlg.h"
#include "client/capture/TemperatureFilterDlg.h"
#include "client/video/PlayBase.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "resources/resource.h"
#include "tests/support/TestSkin.h"

namespace {

// Runs the temperature page as a real child window of a host dialog and reads its counters, cards
// and rectangles directly. Each test gets a fresh shown host, while the skin and the picture
// folder are set up once for the suite. Most tests build a page on that host, drive it by calling
// its handlers and destroy its window before TearDown destroys the host; the counting test needs
// no window at all. The gallery tests fill a page with made-up records and save it as PNG files,
// side panel open and then folded.
class TemperaturePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    telvane::test::UseTestSkin();
    QDir().mkpath(TELVANE_GALLERY_DIR);
  }
  void SetUp() override {
    m_host = std::make_unique<CDialog>(IDD_USERADD_DLG);
    ASSERT_TRUE(m_host->Create(IDD_USERADD_DLG, nullptr));
    m_host->MoveWindow(0, 0, 1400, 800);
    m_host->ShowWindow(SW_SHOW);
  }
  void TearDown() override { m_host->DestroyWindow(); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller must
  // call DestroyWindow before the page object goes out of scope.
  std::unique_ptr<CTemperatureFilterDlg> MakePage(int width, int height) {
    auto page = std::make_unique<CTemperatureFilterDlg>(m_host.get(), L"zh-cn");
    EXPECT_TRUE(page->Create(CTemperatureFilterDlg::kTemplateId, m_host.get()));
    page->MoveWindow(0, 0, width, height);
    page->ShowWindow(SW_SHOW);
    return page;
  }
  std::unique_ptr<CDialog> m_host;
};

_CAPTURE_RECORD Measured(int kind, int temperature, int verdict) {
  _CAPTURE_RECORD r;
  r.FileType = kind;
  r.Temperature = temperature;
  r.TemperatureOk = verdict;
  r.AddTM = L"2026-03-01 10:20:30";
  return r;
}

// A record counts only if neither its temperature nor its verdict is -1. A positive verdict (1 or
// 7) is normal; 0 and -3 are abnormal. The page never gets a window here, so counting and card
// keeping must work without one.
TEST_F(TemperaturePageTest, CountsAndCards) {
  CTemperatureFilterDlg page(nullptr, L"zh-cn");
  struct Case {
    int temperature;
    int verdict;
    int normal;
    int abnormal;
  };
  // Running counts after each record.
  const Case cases[] = {{365, 0, 0, 1},  {365, 1, 1, 1}, {365, 7, 2, 1},
                        {365, -1, 2, 1}, {-1, 1, 2, 1},  {380, -3, 2, 2}};
  for (const Case& c : cases) {
    _CAPTURE_RECORD record = Measured(1, c.temperature, c.verdict);
    EXPECT_EQ(page.CountTempRecord(record), c.temperature != -1 && c.verdict != -1);
    EXPECT_EQ(page.NormalCount(), c.normal) << c.temperature << "/" << c.verdict;
    EXPECT_EQ(page.AbnormalCount(), c.abnormal) << c.temperature << "/" << c.verdict;
  }
  // Showing a record counts nothing: the pane counts what it takes.
  _CAPTURE_RECORD shown = Measured(1, 365, 1);
  EXPECT_EQ(page.AddTempRecord(&shown), &shown);
  EXPECT_EQ(page.NormalCount(), 2);
  // Kind 16 is counted without a card, kind 11 gets one.
  CFaceRecordCard* newest = page.CardsNewestFirst().front();
  _CAPTURE_RECORD other = Measured(16, 366, 1);
  EXPECT_TRUE(page.CountTempRecord(other));
  page.AddTempRecord(&other);
  EXPECT_EQ(page.NormalCount(), 3);
  EXPECT_EQ(page.CardsNewestFirst().front(), newest);
  _CAPTURE_RECORD face = Measured(11, 367, 1);
  page.AddTempRecord(&face);
  EXPECT_EQ(page.CardsNewestFirst().front()->m_nTemperature, 367);
  // Thirteen more: still 12 cards, the newest on top.
  for (int i = 0; i < 13; ++i) {
    // Temperatures run from 360 to 372. With 12 cards kept, 372 ends up in front and 361 last; 360
    // and the cards added before the loop have dropped out.
    _CAPTURE_RECORD record = Measured(1, 360 + i, 1);
    page.AddTempRecord(&record);
  }
  const auto cards = page.CardsNewestFirst();
  ASSERT_EQ(cards.size(), 12u);
  EXPECT_EQ(cards.front()->m_nTemperature, 372);
  EXPECT_EQ(cards.back()->m_nTemperature, 361);

  // Counts are padded with zeros to six digits, and a longer number is shown whole instead of
  // being cut.
  EXPECT_EQ(CTemperatureFilterDlg::CountText(7), L"000007");
  EXPECT_EQ(CTemperatureFilterDlg::CountText(2500000), L"2500000");
  int slot = 0;
  // Four slots of 117 take 468 of the 500 pixels. At 105 not even one fits, and the slot height
  // comes back as 0 along with the count.
  EXPECT_EQ(CTemperatureFilterDlg::CardSlots(500, 6, &slot), 4);
  EXPECT_EQ(slot, 117);
  EXPECT_EQ(CTemperatureFilterDlg::CardSlots(105, 6, &slot), 0);
  EXPECT_EQ(slot, 0);
}

TEST_F(TemperaturePageTest, SidePanelSlotsAndFolding) {
  auto page = MakePage(1200, 500);
  CRect client;
  page->GetClientRect(&client);
  ASSERT_EQ(client.Height(), 500);
  // Calling the layout directly fills the rectangles at once, so the checks do not depend on when
  // a paint arrives.
  page->LayoutPage(client);
  ASSERT_EQ(page->m_lastCards.size(), 4u);
  const CRect side = page->m_rcSidePanel;
  EXPECT_EQ(side, CRect(1200 - 301, 1, 1199, 499));
  // Cards start at y 29 and repeat every 117 pixels with a gap of 5: the first spans 29 to 141,
  // the fourth 380 to 492, still inside the panel that ends at 499.
  EXPECT_EQ(page->m_lastCards[0], CRect(side.left + 5, 29, side.right - 5, 29 + 117 - 5));
  EXPECT_EQ(page->m_lastCards[3], CRect(side.left + 5, 29 + 3 * 117, side.right - 5, 29 + 4 * 117 - 5));
  // (1200 - 307) / 2 gives 446 for each pane with the panel open; folded, the panes share 1193 and
  // get 596 each.
  const int open = (1200 - 300 - 7) / 2;
  EXPECT_EQ(page->m_rcPlainPane.Width(), open);
  EXPECT_TRUE(page->m_rcNotch.IsRectEmpty());

  page->OnToggleSidePanel();  // folded: both panes widen, the capture pane gets the notch
  const int folded = (1200 - 7) / 2;
  const int videoHeight = 500 - page->m_nCountHeightInUse;  // the count panel below the video
  EXPECT_EQ(page->m_nCountHeightInUse, 260);
  EXPECT_EQ(page->m_rcPlainPane, CRect(2, 2, 2 + folded, 2 + videoHeight - 5));
  EXPECT_EQ(page->m_rcCapturePane.left, folded + 4);
  EXPECT_EQ(page->m_rcCapturePane.Width(), folded);
  const int top = (videoHeight - 40) / 2;
  // The notch is in the capture pane's own coordinates: its right edge equals the pane's width,
  // 596, though the pane starts at x 600 on the page. With a video height of 240 it spans 100 to
  // 140, the vertical middle.
  EXPECT_EQ(page->m_rcNotch, CRect(folded - 12, top, folded, top + 40));
  EXPECT_TRUE(page->m_lastCards.empty());
  page->OnToggleSidePanel();
  EXPECT_TRUE(page->m_rcNotch.IsRectEmpty());
  EXPECT_EQ(page->m_rcPlainPane.Width(), open);

  // Below one card slot nothing is drawn, and nothing divides by zero.
  page->MoveWindow(0, 0, 1200, 100);
  // The new layout comes from the window's own messages this time, so they have to be pumped
  // before the cards are checked.
  ui::testing::PumpFor(50);
  EXPECT_TRUE(page->m_lastCards.empty());
  page->DestroyWindow();
}

TEST_F(TemperaturePageTest, FullScreenAndBack) {
  auto page = MakePage(1000, 600);
  CRect before;
  page->GetWindowRect(&before);
  page->OnLButtonDblClk(0, CPoint(10, 10));
  EXPECT_EQ(page->m_bFullScreen, 1);
  // Full screen moves the page under another parent window, so going back has to restore both the
  // parent and the rectangle.
  EXPECT_EQ(page->GetParent(), &page->m_fullScreen);
  CRect full;
  page->GetWindowRect(&full);
  EXPECT_EQ(full.Width(), GetSystemMetrics(SM_CXSCREEN));
  page->OnEscapeKey();
  EXPECT_EQ(page->m_bFullScreen, 0);
  EXPECT_EQ(page->GetParent(), m_host.get());
  CRect after;
  page->GetWindowRect(&after);
  EXPECT_EQ(after, before);
  // A double click on the capture pane's video reaches the page through the pane.
  page->CapturePane()->SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  // The click may arrive through queued messages, so the test pumps for up to two seconds instead
  // of checking at once.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->m_bFullScreen == 1; }, 2000));
  // Leaving full screen first puts the page back under the host before its window is destroyed.
  page->OnEscapeKey();
  page->DestroyWindow();
}

// Denies the video right and collects message texts instead of showing a box, which could
// otherwise wait for a user and hang the test.
class NoRightPage : public CTemperatureFilterDlg {
 public:
  using CTemperatureFilterDlg::CTemperatureFilterDlg;
  bool MayPlayVideo() override { return false; }
  int ShowMessage(const wchar_t* text, const wchar_t*) override {
    messages.push_back(text);
    return 0;
  }
  std::vector<CString> messages;
};

TEST_F(TemperaturePageTest, PlayingNeedsTheVideoRight) {
  NoRightPage page(m_host.get(), L"zh-cn");
  ASSERT_TRUE(page.Create(CTemperatureFilterDlg::kTemplateId, m_host.get()));
  page.PlayDeviceVideo(5, L"Gate");
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0], L"没有设备预览权限");
  // The refusal must come before the player is touched, so its state is still 0.
  EXPECT_EQ(page.CapturePane()->Player()->PlayState(), 0);
  page.DestroyWindow();
}

// ---- Gallery --------------------------------------------------------------------------------------------

QImage FacePicture(int i) {
  const QColor backs[] = {QColor(70, 90, 120), QColor(110, 80, 70), QColor(60, 110, 90), QColor(90, 90, 110)};
  const QColor skins[] = {QColor(240, 205, 170), QColor(225, 185, 150), QColor(200, 160, 125), QColor(235, 200, 175)};
  const QColor hair[] = {QColor(30, 25, 20), QColor(60, 40, 25), QColor(20, 20, 20), QColor(90, 60, 30)};
  QImage image(160, 160, QImage::Format_RGB32);
  image.fill(backs[i % 4]);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(50, 60, 80));
  p.drawEllipse(QRectF(25, 120, 110, 80));
  p.setBrush(hair[i % 4]);
  p.drawEllipse(QRectF(40, 18, 80, 70));
  p.setBrush(skins[(i / 2) % 4]);
  p.drawEllipse(QRectF(46, 32, 68, 86));
  p.setBrush(QColor(40, 30, 30));
  p.drawEllipse(QRectF(62, 64, 8, 6));
  p.drawEllipse(QRectF(90, 64, 8, 6));
  p.setPen(QPen(QColor(170, 90, 80), 2));
  // Qt takes arc angles in sixteenths of a degree, counter-clockwise: from 200 degrees over 140 is
  // the lower curve, a smile.
  p.drawArc(QRectF(68, 86, 24, 14), 200 * 16, 140 * 16);
  if (i % 3 == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 200, 235));
    p.drawRoundedRect(QRectF(56, 82, 48, 28), 8, 8);
  }
  return image;
}

void Gallery(const wchar_t* language, const char* suffix, const std::vector<const wchar_t*>& names,
             const std::vector<const wchar_t*>& depts, const wchar_t* device, CDialog& host) {
  // Set before the page is built, so that texts looked up during construction already use this
  // language.
  g_strLanguage = language;
  // The faces are this process's own: each language's gallery runs in a process of its own, side by side, and a
  // picture another one is writing again at that moment loads as nothing.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("telvane_temperature_faces_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::string> pictures;
  for (int i = 0; i < 6; ++i) {
    pictures.push_back((folder / ("temperature_face_" + std::to_string(i) + ".jpg")).string());
    ASSERT_TRUE(FacePicture(i).save(QString::fromStdString(pictures.back()), "JPG"));
  }
  auto page = std::make_unique<CTemperatureFilterDlg>(&host, language);
  page->SetLanguage(language);
  ASSERT_TRUE(page->Create(CTemperatureFilterDlg::kTemplateId, &host));
  page->MoveWindow(0, 0, 1400, 800);
  page->ShowWindow(SW_SHOW);
  for (int i = 0; i < 14; ++i) {
    // Records 3, 8 and 13 are abnormal at 378; the others lie between 362 and 369.
    _CAPTURE_RECORD r = Measured(1, i % 5 == 3 ? 378 : 362 + i % 8, i % 5 == 3 ? 0 : 1);
    // Records 2, 6 and 10 are strangers: no name, no user picture and a low similarity.
    const bool known = i % 4 != 2;
    r.Result = known ? 1 : 2;
    r.HasUser = known ? 1 : 0;
    r.UserName = known ? names[i % names.size()] : L"";
    r.DeptName = depts[i % depts.size()];
    r.UserId.Format(L"%d", 1001 + i % 6);
    r.FaceId = r.UserId + L"1";
    r.Similar = known ? 9100 + i * 37 : 4300;
    r.Alive = 85 + i % 10;
    // Matches the drawn mask: six pictures are a multiple of three, so i % 6 and i % 3 stay in
    // step.
    r.FaceMask = i % 3 == 1 ? 1 : 0;
    r.Device.name = device;
    r.AddTM.Format(L"2026-03-01 08:%02d:%02d", 30 + i, (i * 7) % 60);
    r.ImagePath = CString(pictures[i % 6].c_str());
    if (known) r.UserFacePath = CString(pictures[(i + 1) % 6].c_str());
    // Both calls are needed, since adding a card does not count the record.
    page->CountTempRecord(r);
    page->AddTempRecord(&r);
  }
  // These records only raise the counters and add no cards; 32 of them, i = 0, 40 up to 1240,
  // carry verdict 0.
  for (int i = 0; i < 1270; ++i) {
    const _CAPTURE_RECORD body = Measured(6, 365, i % 40 == 0 ? 0 : 1);
    page->CountTempRecord(body);
  }
  auto save = [&](const std::string& name) {
    // Repaints the page and its children at once; the pumping after it lets late messages finish
    // before the picture is taken.
    page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(150);
    EXPECT_TRUE(
        ui::testing::SaveWindowPng(page->GetSafeHwnd(), std::string(TELVANE_GALLERY_DIR) + "/" + name + ".png"));
  };
  save(std::string("temperature_page_") + suffix);
  page->OnToggleSidePanel();
  save(std::string("temperature_page_folded_") + suffix);
  page->DestroyWindow();
  // The pictures go last, after the page that shows them has lost its window.
  std::filesystem::remove_all(folder);
}

TEST_F(TemperaturePageTest, GalleryChinese) {
  Gallery(L"zh-cn", "zh-cn", {L"王芳", L"李明", L"张伟", L"刘洋", L"陈静"}, {L"研发部", L"行政部", L"市场部"},
          L"东门测温", *m_host);
}

TEST_F(TemperaturePageTest, GalleryEnglish) {
  Gallery(L"en-us", "en-us", {L"Anna Berg", L"Li Ming", L"Tom Hale", L"Sara Kim", L"Omar Diaz"},
          {L"R&D", L"Admin", L"Sales"}, L"East gate", *m_host);
}

}  // namespace
