// The snapshot viewer: its size for the picture and the screen, the layout of its path and button at a width,
// the folder its button opens (through ShowPictureFile, which lets only the program's own folders open), and the
// viewer opened by ShowPictureFile for a ".jpg" file. Saves the viewer in Chinese and English to gallery/.
#include "client/video/ShowSnapPicDlg.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/Lang.h"
#include "BaseClass/ShellHelpers.h"
#include "client/SystemSettings.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "platform/win/path.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

// Paths handed to the shell opener. The list sits outside the fixture because the opener is
// installed as a plain function, which cannot carry a pointer to the test object.
std::vector<std::wstring> g_opened;
// Takes the place of opening a folder: the path is noted and success reported, so a click on the
// button starts no file manager.
bool RecordOpener(const wchar_t* path) {
  g_opened.emplace_back(path);
  return true;
}

// Gives each test its own temporary record folder holding one drawn JPEG, and sends opened folders
// to g_opened. The folder belongs to m_record, so it lasts as long as the fixture object and is
// deleted with it.
class ShowSnapPicDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::EnsureApplication(); }
  void SetUp() override {
    ASSERT_TRUE(telvane::test::UseTestSkin());
    QDir().mkpath(TELVANE_GALLERY_DIR);
    ASSERT_TRUE(m_record.isValid());
    QDir(m_record.path()).mkpath("Capture/cam1/2020-01-01");
    m_picture = m_record.filePath("Capture/cam1/2020-01-01/20200101_120000.jpg");
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    // Halfway down, this gradient is about (30, 65, 160). The modal test looks for that blue in
    // the middle of the viewer; the circle (x 460 to 540) and the green strip (from y 280) stay
    // clear of it.
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(20, 40, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(230, 200, 60));
    painter.drawEllipse(QPoint(500, 90), 40, 40);
    painter.fillRect(QRect(0, 280, 640, 80), QColor(40, 120, 60));
    painter.end();
    ASSERT_TRUE(image.save(m_picture, "JPG"));
    const std::wstring record = win::ToWindowsPath(m_record.path().toStdString());
    // The picture has to lie under the record path for its folder to count as one of the program's
    // own.
    wcsncpy(GetSystemSettings().RecordPath, record.c_str(), SystemSettings::kTextChars - 1);
    InstallSnapshotViewer();
    SetShellOpener(&RecordOpener);
    // The list outlives a test, and the button test expects exactly one entry.
    g_opened.clear();
  }
  void TearDown() override {
    // These hooks are set globally, so they would otherwise stay in force for tests that run later
    // in the same process.
    SetShellOpener(nullptr);
    SetSnapshotViewer(nullptr);
    SetRecordFolderSource(nullptr);
  }
  CString PicturePath() const { return CString(win::ToWindowsPath(m_picture.toStdString()).c_str()); }

  QTemporaryDir m_record;
  QString m_picture;
};

// The smaller of the two ratios to 1920 x 1040 decides, and fractions are cut off: 4000 x 3000 is
// limited by the height, 1040 * 4000 / 3000 = 1386.67, giving 1386. 1920 x 600 already has the
// full width and keeps its size.
TEST(ShowSnapPicDlgSizeTest, PictureFitsTheFullScreenAreaAtItsAspect) {
  struct Case {
    int width, height, cx, cy;
  } cases[] = {
      {4000, 3000, 1386, 1040},
      {640, 480, 1386, 1040},  // small pictures are enlarged
      {1920, 600, 1920, 600},
      {0, 0, 1848, 1040},  // no picture: as 1280 x 720
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const CSize size = CShowSnapPicDlg::WindowSize(c.width, c.height, 1920, 1040);
    EXPECT_EQ(size.cx, c.cx);
    EXPECT_EQ(size.cy, c.cy);
  }
  EXPECT_EQ(CShowSnapPicDlg::FolderOf(L"D:\\snap\\20200101_120000.jpg"), CString(L"D:\\snap\\"));
  EXPECT_EQ(CShowSnapPicDlg::FolderOf(L"snap.jpg"), CString());
}

TEST_F(ShowSnapPicDlgTest, LayoutAtAWidthAndTheButtonOpensThePictureFolder) {
  CShowSnapPicDlg dialog(PicturePath(), nullptr, L"en-us");
  ASSERT_TRUE(dialog.Create(IDD_SHOWSNAPPIC_DLG, nullptr));
  // Pins the button to 70 x 24 so the numbers below do not depend on its size in the dialog
  // resource. The resize comes afterwards, so the layout works with this width: 1200 - 70 - 20 =
  // 1110 for the left edge.
  dialog.m_btnOpenDir.SetWindowPos(nullptr, 0, 0, 70, 24, SWP_NOMOVE | SWP_NOZORDER);
  dialog.MoveWindow(0, 0, 1200, 700);
  CRect client;
  dialog.GetClientRect(&client);
  ASSERT_EQ(client.Width(), 1200);
  auto placed = [&](CWnd& control) {
    CRect r;
    control.GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return r;
  };
  EXPECT_EQ(placed(dialog.m_btnOpenDir).TopLeft(), CPoint(1110, 43));
  // The path starts after its label (the English one is wider than the Chinese) and ends before the button.
  const CRect label = placed(*dialog.GetDlgItem(IDC_CAPIMG_SAVEDIR));
  EXPECT_GT(label.right + 6, 70);
  EXPECT_EQ(placed(dialog.m_editPath), CRect(label.right + 6, 45, 1100, 69));
  EXPECT_EQ(placed(dialog.m_btnClose), CRect(1164, 3, 1196, 35));

  CString shown;
  dialog.m_editPath.GetWindowText(shown);
  EXPECT_EQ(shown, PicturePath());
  ui::testing::Click(dialog.m_btnOpenDir.GetSafeHwnd());
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(CString(g_opened[0].c_str()), CShowSnapPicDlg::FolderOf(PicturePath()));
  dialog.DestroyWindow();
}

TEST_F(ShowSnapPicDlgTest, ShowPictureFileOpensTheViewerModallyWithThePicture) {
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    SCOPED_TRACE(testing::Message() << language);
    CString title, button;
    QImage shot;
    // Registered before the viewer opens, because the modal call returns only once the viewer has
    // closed. The handler therefore ends by posting IDCANCEL, and its captured locals are still
    // alive when it runs.
    ui::testing::AnswerNextModal([&](HWND viewer) {
      CWnd* window = CWnd::FromHandle(viewer);
      window->GetWindowText(title);
      window->GetDlgItemText(IDC_BNT_OPENDIR, button);
      // Gives the viewer time to paint before it is grabbed.
      ui::testing::PumpFor(100);
      shot = ui::testing::Grab(viewer);
      ui::testing::SaveWindowPng(viewer, std::string(TELVANE_GALLERY_DIR) + "/video_snapshot_viewer_" +
                                              CStringA(language).GetString() + ".png");
      telvane::test::ExpectTextsFit(*window, language, "snapshot viewer");
      ::PostMessage(viewer, WM_COMMAND, IDCANCEL, 0);
    });
    // Without a main window ShowPictureFile shows the viewer in Chinese; the English one is opened directly.
    if (std::wstring(language) == L"zh-cn")
      EXPECT_EQ(ShowPictureFile(PicturePath()), 0);
    else
      EXPECT_EQ(CShowSnapPicDlg::ShowModal(PicturePath(), nullptr, language), 0);
    // Shows that a modal window really appeared and used up the answer; one left over would be
    // applied to the next dialog.
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    EXPECT_EQ(button, CLang(language, nullptr).GetText("IDC_BNT_OPENDIR", L"打开目录"));
    ASSERT_FALSE(shot.isNull());
    const QRgb middle = shot.pixel(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(qBlue(middle), qRed(middle) + 60) << "the picture fills the area below the title strip";
  }
}

}  // namespace
