// The gallery: one skinned dialog with every control and owner-drawn class of the UI foundation, painted in
// Chinese and in English and saved as PNG under the build tree (gallery/uibase_<language>.png) for people
// to look at. The checks here only make sure each part was painted.
#include <QDir>

#include <gtest/gtest.h>

#include "BaseClass/ColorStatic.h"
#include "BaseClass/DrawHelpers.h"
#include "BaseClass/GroupBoxSkin.h"
#include "BaseClass/PictureEx.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/TransparentStatic.h"
#include "platform/ui/testing.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"
#include "tests/support/GalleryFixture.h"
#include "tests/support/TestSkin.h"

namespace {

// Shows the UI controls together in one skinned dialog and checks, once per language, that they
// were painted. Creating the dialog binds the control members through DoDataExchange; OnInitDialog
// then sets the texts, loads the pictures and starts the animation, in that order, because the
// buttons take captions from the window texts and their places from the picture sizes. DrawExtra
// adds a gradient to the dialog's own painting. The test saves the result, then grabs the window
// again and looks at pixels, control states and texts.
class GalleryDialog : public TBaseDialog {
 public:
  explicit GalleryDialog(const wchar_t* lang) : TBaseDialog(IDD_UIBASE_GALLERY, nullptr, nullptr, lang) {
    // Set before the window exists. The test expects the same field to hold kCloseButtonLoaded
    // once SetCloseButton has run.
    m_nCloseButton = 1;
  }

  BOOL OnInitDialog() override {
    // The base call comes first because the data exchange it runs attaches the members to their
    // windows; before that the controls have no window to work on.
    TBaseDialog::OnInitDialog();
    LoadText();  // before the buttons take their captions from the window texts
    LoadSkinImage(L"titlebg.png", kSkinTitleStrip, 30);
    SetTitle(GetText("IDC_BTNREADLIST", L"读取列表"), RGB(255, 255, 255));
    SetCloseButton();
    // File names are appended directly, so the skin folder has to end with a separator.
    const CString skin = g_strSkinDir;
    m_add.LoadImage(skin + L"normbnt.png", 20124);
    m_next.LoadImage(skin + L"login_btn.png", 20124);
    m_tab.LoadImage(skin + L"tab\\preview.png", 4);
    m_tab.SetTextStyle(24, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetText("IDC_BNT_FINDLOG", L"查询"), 14,
                       RGB(5, 231, 236));
    m_tab.m_bSelected = TRUE;
    // Must follow the three LoadImage calls, since the widths come from the loaded pictures.
    PlaceSideBySide({&m_add, &m_next, &m_tab}, 20, 45);
    m_check.LoadBitmap(skin + L"checkboxes.bmp");
    m_check.SetCheck(1);
    m_color.SetTextColor(RGB(255, 255, 255));
    m_transparent.m_crText = RGB(5, 231, 236);
    m_picture.ClearBackground();
    // Plays the shared frames in g_GifFrames. They have to be filled before the dialog is created,
    // or nothing would play and the IsRunning check in the test would fail.
    m_picture.SetImage(-1, CString(L"no_signal.png"));
    m_picture.MoveWindow(330, 120, 85, 85);
    m_picture.Draw();
    SetDlgItemText(IDC_BASEDLG_STATUS, GetText("BASEDLG_EXPORT_RECORD", L"导出记录中..."));
    return TRUE;
  }

  int LoadText() override {
    // Item texts need a window; without one nothing is set and the result is still 0.
    if (!::IsWindow(GetSafeHwnd())) return 0;
    SetItemText(IDC_UIBASE_LOGIN, "IDC_BTNADD", L"增加");
    SetItemText(IDC_UIBASE_PNG, "IDC_BNT_NEXTPAGE", L"下一页");
    SetItemText(IDC_UIBASE_CHECK, "IDC_BNT_SELECTALL", L"全选");
    SetItemText(IDC_UIBASE_GROUP, "IDC_BNT_GOTO", L"跳转");
    SetItemText(IDC_UIBASE_COLOR, "IDC_BNT_PREPAGE", L"上一页");
    SetItemText(IDC_UIBASE_TRANSPARENT, "IDC_SKIPTOTIP", L"跳转至");
    SetItemText(IDC_UIBASE_LABEL, "IDC_ABOUT_NAME", L"名称:");
    return 0;
  }

  int DrawExtra(CDC* memDc, CDC*, const CRect& client, bool fresh) override {
    // Painted only when fresh is set: a band 30 pixels wide and 240 high, ending 10 pixels from
    // the right edge.
    if (fresh) FillVerticalGradient(memDc, CRect(client.right - 40, 60, client.right - 10, 300), RGB(0, 120, 215),
                                    RGB(0, 34, 93));
    return 0;
  }

 private:
  // Mode 4 gives each button its picture's size: line them up after loading.
  void PlaceSideBySide(std::initializer_list<CWnd*> buttons, int x, int y) {
    for (CWnd* button : buttons) {
      CRect rect;
      // The rectangle is in screen coordinates, but only its width and height are used, so no
      // conversion to the dialog is needed.
      button->GetWindowRect(&rect);
      button->MoveWindow(x, y, rect.Width(), rect.Height());
      // The list order is the order from left to right, with gaps of 12 pixels.
      x += rect.Width() + 12;
    }
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    TBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_UIBASE_LOGIN, m_add);
    DDX_Control(dx, IDC_UIBASE_PNG, m_next);
    DDX_Control(dx, IDC_UIBASE_TAB, m_tab);
    DDX_Control(dx, IDC_UIBASE_CHECK, m_check);
    DDX_Control(dx, IDC_UIBASE_GROUP, m_group);
    DDX_Control(dx, IDC_UIBASE_COLOR, m_color);
    DDX_Control(dx, IDC_UIBASE_TRANSPARENT, m_transparent);
    DDX_Control(dx, IDC_UIBASE_PICTURE, m_picture);
  }

 public:
  CPngButton m_add{4};
  CPngButton m_next{4};
  CPngButton m_tab{4};
  CSkinCheckBox m_check;
  CGroupBoxSkin m_group;
  CColorStatic m_color;
  CTransparentStatic m_transparent;
  CPictureEx m_picture;
};

using GalleryTest = telvane::test::GalleryTest;

TEST_P(GalleryTest, EveryControlPaintsAndIsSaved) {
  GalleryDialog dialog(GetParam());
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  const std::string name = "gallery/uibase_" + QString::fromWCharArray(GetParam()).toStdString() + ".png";
  ASSERT_TRUE(ShowAndSave(dialog, name));
  const QImage image = ui::testing::Grab(dialog.GetSafeHwnd());
  ASSERT_FALSE(image.isNull());
  // A point in the middle, 30 pixels above the bottom edge, must show the bare dialog background.
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 30), QColor(0, 34, 93));
  EXPECT_EQ(dialog.m_nCloseButton, TBaseDialog::kCloseButtonLoaded);
  EXPECT_EQ(dialog.m_add.GetStateWidth() > 0, true);
  EXPECT_TRUE(dialog.m_picture.IsRunning());
  CString add;
  dialog.GetDlgItemText(IDC_UIBASE_LOGIN, add);
  EXPECT_EQ(add, CString(std::wstring(GetParam()) == L"en-us" ? L"Add" : L"增加"));
  // Every visible text follows the language, plain labels included.
  CString label;
  dialog.GetDlgItemText(IDC_UIBASE_LABEL, label);
  EXPECT_EQ(label, CString(std::wstring(GetParam()) == L"en-us" ? L"Name:" : L"名称:"));
  // The window goes while the dialog object and its controls are still alive, so the picture's
  // worker has ended before its members are destroyed.
  dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, GalleryTest, ::testing::Values(L"zh-cn", L"en-us"));

}  // namespace
