// Tooltips: relayed mouse moves show the tip of the tool under the mouse after the delay (fixed text, text from
// the string table, or asked for with TTN_GETDISPINFO), moving off the tool or clicking hides it, and a tip near
// the screen's bottom or right edge stays on the screen.
#include "platform/ui/tooltip.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

// A window with tools in its client area that answers the text callback.
class TipHost : public CWnd {
 public:
  int asked = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFO) {
      ++asked;
      auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
      wcscpy(info->szText, L"问的文字");
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

void Relay(CToolTipCtrl& tip, HWND hwnd, UINT message, POINT at) {
  MSG msg{hwnd, message, 0, MAKELPARAM(at.x, at.y), 0, POINT{0, 0}};
  tip.RelayEvent(&msg);
}

TEST_F(ControlsTest, TooltipShowsTheToolUnderTheMouseAfterTheDelay) {
  TipHost host;
  ASSERT_TRUE(host.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &dialog, 4700));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host));
  tip.SetDelayTime(TTDT_INITIAL, 10);
  const CRect left(0, 0, 100, 100), right(100, 0, 200, 100);
  ASSERT_TRUE(tip.AddTool(&host, L"左边", left, 1));
  ASSERT_TRUE(tip.AddTool(&host, LPSTR_TEXTCALLBACK, right, 2));
  EXPECT_EQ(tip.GetToolCount(), 2);

  Relay(tip, host.m_hWnd, WM_MOUSEMOVE, CPoint(20, 20));
  EXPECT_FALSE(tip.IsWindowVisible()) << "not before the delay";
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }, 2000));
  CString text;
  tip.GetWindowText(text);
  EXPECT_EQ(text, CString(L"左边"));
  TOOLINFO current{sizeof(TOOLINFO)};
  ASSERT_TRUE(tip.SendMessage(TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&current)));
  EXPECT_EQ(current.uId, 1u);

  Relay(tip, host.m_hWnd, WM_MOUSEMOVE, CPoint(150, 20));
  EXPECT_FALSE(tip.IsWindowVisible()) << "another tool hides the tip first";
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }, 2000));
  tip.GetWindowText(text);
  EXPECT_EQ(text, CString(L"问的文字"));
  EXPECT_EQ(host.asked, 1);

  Relay(tip, host.m_hWnd, WM_LBUTTONDOWN, CPoint(150, 20));
  EXPECT_FALSE(tip.IsWindowVisible()) << "a click hides the tip";
  tip.UpdateTipText(L"新", &host, 1);
  tip.GetText(text, &host, 1);
  EXPECT_EQ(text, CString(L"新"));
  tip.DestroyWindow();
  host.DestroyWindow();
}

// A tool in the bottom right corner of the screen: the tip opens above the cursor and left of the right edge.
TEST_F(ControlsTest, ATipNearTheScreensEdgesStaysOnTheScreen) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  dialog.MoveWindow(width - 220, height - 60, 220, 60);
  TipHost host;
  ASSERT_TRUE(host.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 40), &dialog, 4701));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host));
  tip.SetDelayTime(TTDT_INITIAL, 10);
  ASSERT_TRUE(tip.AddTool(&host, L"一条相当长的提示文字，比鼠标到屏幕右边的距离还要长", CRect(0, 0, 200, 40), 1));
  Relay(tip, host.m_hWnd, WM_MOUSEMOVE, CPoint(195, 35));
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return tip.IsWindowVisible() != FALSE; }, 2000));
  CRect shown;
  tip.GetWindowRect(&shown);
  CPoint cursor(195, 35);
  host.ClientToScreen(&cursor);
  EXPECT_LE(shown.bottom, height);
  EXPECT_LE(shown.right, width);
  EXPECT_GE(shown.left, 0);
  EXPECT_LT(shown.bottom, cursor.y) << "above the cursor, not under it";
  tip.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
