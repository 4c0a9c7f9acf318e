// The gallery of the shell's windows (PNGs under gallery/ of the build tree), in Chinese and in English: the
// loading window with a progress text and the about box with the program file's version. Also pins that the
// loading window renders its picture and title once per size (a move repaints from the kept drawing).
#include <gtest/gtest.h>

#include <QDir>

#include <cwchar>

#include "core/Globals.h"
#include "core/Lang.h"
#include "client/SystemSettings.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/SplashDlg.h"
#include "platform/ui/testing.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/client/shell/TextFitWalk.h"
#include "tests/support/TestSkin.h"

namespace {

class ShellGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(telvane::test::UseTestSkin());
    QDir().mkpath(TELVANE_GALLERY_DIR);
  }
  static std::string GalleryPath(const std::string& name) { return std::string(TELVANE_GALLERY_DIR) + "/" + name; }
};

TEST_F(ShellGalleryTest, LoadingWindowWithProgressText) {
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CLang lang(language, nullptr);
    // The settings give the default title in the language of the table, as a loaded setting.xml does.
    const CString title = lang.GetText("APP_TITLE", L"泰维智能摄像机客户端");
    wcsncpy(GetSystemSettings().AppTitle, title.GetString(), SystemSettings::kTextChars - 1);
    CSplashDlg splash(nullptr);
    ASSERT_TRUE(splash.Create(nullptr));
    splash.ShowWindow(SW_SHOW);
    splash.SetProgressText(lang.GetText("DBERR_CONNECT_DATABASE", L"连接数据库中..."));
    const std::string name = std::string("shell_loading_") + CStringA(language).GetString() + ".png";
    ASSERT_TRUE(ui::testing::SaveWindowPng(splash.GetSafeHwnd(), GalleryPath(name)));
    telvane::test::ExpectTextsFit(splash, language, "loading window");
    const QImage shot = ui::testing::Grab(splash.GetSafeHwnd());
    EXPECT_EQ(shot.size(), QSize(CSplashDlg::kWidth, CSplashDlg::kHeight));
    EXPECT_EQ(splash.TitleText(), title);
    CString text;
    splash.GetDlgItemText(IDC_SPLASH_PROGRESS, text);
    EXPECT_EQ(text, lang.GetText("DBERR_CONNECT_DATABASE", L"连接数据库中..."));

    const int renders = splash.RenderCount();
    EXPECT_EQ(renders, 1);
    splash.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    splash.Invalidate(TRUE);
    ui::testing::PumpFor(50);
    EXPECT_EQ(splash.RenderCount(), renders) << "a move repaints from the kept drawing";
    splash.DestroyWindow();
  }
}

TEST_F(ShellGalleryTest, AboutBoxWithTheVersion) {
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CAboutDlg about(language);
    ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
    about.ShowWindow(SW_SHOW);
    CString version;
    about.GetDlgItemText(IDC_ABOUT_VERSIONTEXT, version);
    EXPECT_TRUE(version.IsEmpty()) << "this test program carries no version block";
    // The gallery shows the program's own version.
    about.SetDlgItemText(IDC_ABOUT_VERSIONTEXT, L"1.0.0.1");
    CString label;
    about.GetDlgItemText(IDC_ABOUT_VERSIONLABEL, label);
    EXPECT_EQ(label, about.GetText("IDC_ABOUT_VERSION", L"版本:"));
    if (std::wstring(language) == L"en-us") {
      EXPECT_EQ(label, CString(L"Version:"));
    }
    const std::string name = std::string("shell_about_") + CStringA(language).GetString() + ".png";
    ASSERT_TRUE(ui::testing::SaveWindowPng(about.GetSafeHwnd(), GalleryPath(name)));
    telvane::test::ExpectTextsFit(about, language, "about box");
    about.DestroyWindow();
  }
}

}  // namespace
