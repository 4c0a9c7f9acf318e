// The owner-drawn menu: its popups (and their submenus) draw the kit's look: the check band, roomy rows, greyed
// text, thin separators; choosing still goes through the menu's own tracking.
#include "platform/kits/BCMenu.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/app.h"
#include "platform/ui/styles.h"

namespace {

unsigned Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }
unsigned Rgb(COLORREF value) { return (GetRValue(value) << 16) | (GetGValue(value) << 8) | GetBValue(value); }

// The darkest pixel of a row band, as its lightest channel (0 black, 255 white).
int Darkest(const QImage& image, int left, int top, int right, int bottom) {
  int darkest = 255;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const QRgb p = image.pixel(x, y);
      darkest = std::min(darkest, std::max({qRed(p), qGreen(p), qBlue(p)}));
    }
  return darkest;
}

class BCMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::EnsureApplication();
  }
  // Layouts submenu, a checked item, a separator, a greyed item and an item with a shortcut text.
  static void Fill(CMenu& menu) {
    CMenu layouts;
    layouts.CreatePopupMenu();
    layouts.AppendMenu(MF_STRING, 11, L"1 pane");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(layouts.Detach()), L"Layout");
    menu.AppendMenu(MF_STRING | MF_CHECKED, 12, L"Sound");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 13, L"Snapshot");
    menu.AppendMenu(MF_STRING, 14, L"&Stop\tCtrl+S");
  }
};

TEST_F(BCMenuTest, PopupsDrawTheKitsLook) {
  BCMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  Fill(menu);
  CMenu plain;
  plain.CreatePopupMenu();
  Fill(plain);
  EXPECT_TRUE(BCMenu::HasLook(menu));
  EXPECT_TRUE(BCMenu::HasLook(GetSubMenu(menu, 0))) << "a submenu draws as its menu";
  EXPECT_FALSE(BCMenu::HasLook(plain));

  const QImage look = ui::RenderPopup(menu);
  ASSERT_FALSE(look.isNull());
  const int top = 3;  // frame and margin
  auto rowTop = [&](int row) { return top + row * BCMenu::kItemHeight + (row > 2 ? BCMenu::kSeparatorHeight - BCMenu::kItemHeight : 0); };
  EXPECT_GE(look.height(), 4 * BCMenu::kItemHeight + BCMenu::kSeparatorHeight);
  EXPECT_NE(look, ui::RenderPopup(plain));

  // The band down the left, behind every row.
  for (int row : {0, 3, 4}) EXPECT_EQ(Rgb(look, 4, rowTop(row) + 2), Rgb(BCMenu::kBandColor)) << row;
  // The checked row has its mark in the band; the first row none.
  EXPECT_LT(Darkest(look, 2, rowTop(1), BCMenu::kBandWidth - 2, rowTop(1) + BCMenu::kItemHeight), 160);
  EXPECT_GT(Darkest(look, 2, rowTop(0), BCMenu::kBandWidth - 2, rowTop(0) + BCMenu::kItemHeight), 200);
  // Greyed text stays light; the enabled item's text is dark.
  const int textLeft = BCMenu::kBandWidth + 2, textRight = look.width() - BCMenu::kArrowWidth;
  EXPECT_GE(Darkest(look, textLeft, rowTop(3), textRight, rowTop(3) + BCMenu::kItemHeight), 140);
  EXPECT_LT(Darkest(look, textLeft, rowTop(4), textRight, rowTop(4) + BCMenu::kItemHeight), 90);
  // The separator: a line after the band, nothing in the band.
  const int separatorY = rowTop(2) + BCMenu::kSeparatorHeight / 2;
  EXPECT_EQ(Rgb(look, BCMenu::kBandWidth + 20, separatorY), Rgb(BCMenu::kFrameColor));
  EXPECT_EQ(Rgb(look, 4, separatorY), Rgb(BCMenu::kBandColor));

  // The item under the mouse sits in a framed highlight; greyed items never light up.
  const QImage over = ui::RenderPopup(menu, 14);
  EXPECT_EQ(Rgb(over, BCMenu::kBandWidth + 4, rowTop(4) + BCMenu::kItemHeight / 2), Rgb(BCMenu::kSelectFill));
  EXPECT_EQ(Rgb(over, BCMenu::kBandWidth + 4, rowTop(3) + BCMenu::kItemHeight / 2), Rgb(BCMenu::kBackColor));
  EXPECT_EQ(Rgb(ui::RenderPopup(menu, 13), BCMenu::kBandWidth + 4, rowTop(3) + BCMenu::kItemHeight / 2),
            Rgb(BCMenu::kBackColor));
}

TEST_F(BCMenuTest, TrackingChoosesOnlyEnabledItems) {
  BCMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  Fill(menu);
  ui::AnswerNextPopup([](HMENU shown) { return BCMenu::HasLook(shown) ? 14u : 0u; });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 14);
  ui::AnswerNextPopup([](HMENU) { return 13u; });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 0) << "a greyed item";
  ui::AnswerNextPopup([](HMENU) { return 11u; });
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 11) << "a submenu's item";
}

}  // namespace
