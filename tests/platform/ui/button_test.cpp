// Standard buttons draw with the colours their parent chooses in WM_CTLCOLORSTATIC / WM_CTLCOLORBTN.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/app.h"
#include "platform/ui/button.h"
#include "platform/ui/dc.h"
#include "platform/ui/testing.h"
#include "platform/ui/wnd.h"

namespace {

constexpr COLORREF kDarkBlue = RGB(0, 34, 93);
constexpr unsigned kDarkBlueRgb = 0x00225Du;

// A skinned page: white text on its dark brush, drawn transparently (as the dialog base's dark style does).
class DarkParent : public CWnd {
 public:
  CBrush back;

  BOOL CreateShown() {
    back.CreateSolidBrush(kDarkBlue);
    return CreateEx(0, AfxRegisterWndClass(0), L"dark", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr);
  }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd*, UINT) {
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(back);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DarkParent, CWnd)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

template <typename Predicate>
int CountPixels(const QImage& image, const QRect& area, Predicate matches) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += matches(image.pixelColor(x, y));
  }
  return count;
}

// Text is smoothed, so its strokes are near white rather than exactly white.
bool NearWhite(const QColor& color) { return color.red() > 200 && color.green() > 200 && color.blue() > 200; }
bool IsDarkBlue(const QColor& color) { return (color.rgb() & 0xFFFFFFu) == kDarkBlueRgb; }

class ButtonDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureApplication();
    ui::PumpMessages(100000);
  }
};

// The caption of a group box sits on the parent's brush in the parent's text colour: white on dark blue, not a
// white box that hides white text.
TEST_F(ButtonDrawTest, GroupBoxCaptionUsesTheParentsBrushAndTextColour) {
  DarkParent parent;
  ASSERT_TRUE(parent.CreateShown());
  CButton group;
  ASSERT_TRUE(group.Create(L"Group caption", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(0, 0, 180, 80), &parent, 7));
  group.Invalidate(TRUE);
  group.UpdateWindow();
  const QImage picture = ui::testing::Grab(group.m_hWnd);
  ASSERT_FALSE(picture.isNull());

  CClientDC dc(&group);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(group.SendMessage(WM_GETFONT));
  ::SelectObject(dc.GetSafeHdc(), font ? font : GetStockObject(DEFAULT_GUI_FONT));
  const CSize caption = dc.GetTextExtent(CString(L" Group caption "));
  ASSERT_GT(caption.cx, 20);
  const QRect captionArea(8, 0, caption.cx, caption.cy);
  const int captionPixels = captionArea.width() * captionArea.height();
  const int white = CountPixels(picture, captionArea, NearWhite);
  const int dark = CountPixels(picture, captionArea, IsDarkBlue);
  EXPECT_GT(white, 0) << "the caption's text shows";
  EXPECT_GT(dark, captionPixels / 2) << "the caption's background is the parent's brush";

  // The frame's top line runs on both sides of the caption but not through its leading blank.
  const int line = caption.cy / 2;
  EXPECT_NE(picture.pixel(4, line) & 0xFFFFFFu, kDarkBlueRgb) << "frame left of the caption";
  EXPECT_NE(picture.pixel(8 + caption.cx + 4, line) & 0xFFFFFFu, kDarkBlueRgb) << "frame right of the caption";
  EXPECT_EQ(picture.pixel(9, line) & 0xFFFFFFu, kDarkBlueRgb) << "no frame line under the caption";
}

}  // namespace
