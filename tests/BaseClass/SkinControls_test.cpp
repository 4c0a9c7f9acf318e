// The skinned controls in a real dialog: PNG button states and captions, the check box strip, the group box
// frame, and the statics' text handling.
#include <gtest/gtest.h>

#include <memory>

#include "BaseClass/ColorStatic.h"
#include "BaseClass/GroupBoxSkin.h"
#include "BaseClass/PngButton.h"
#include "BaseClass/SkinCheckBox.h"
#include "BaseClass/TransparentStatic.h"
#include <QBuffer>

#include "platform/ui/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"

namespace {

using uibase::Canvas;

// These stand in the order of the strip's states from left to right. As each state is one flat
// colour, a single painted pixel tells which state was drawn.
const QColor kNormal(255, 0, 0), kHover(0, 255, 0), kSelected(0, 0, 255), kDisabled(128, 128, 128);

// Counts button clicks by control id before passing the command on. An id that was never clicked
// reads as 0, because looking it up in the map creates a zero entry.
class HostDialog : public CDialog {
 public:
  HostDialog() : CDialog(IDD_UIBASE_GALLERY) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // For a control's notification the high word of wParam holds the notification code and the low
    // word the control's id.
    if (HIWORD(wParam) == BN_CLICKED) ++clicks[LOWORD(wParam)];
    return CDialog::OnCommand(wParam, lParam);
  }
  std::map<int, int> clicks;
};

// Gives each test a new visible dialog and a strip file in its own temporary folder. Controls are
// locals of the test body, so they are gone before TearDown destroys the dialog they were attached
// to.
class SkinControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Create(IDD_UIBASE_GALLERY, nullptr));
    host.ShowWindow(SW_SHOW);
    // Four colours over 120 pixels give states 30 wide, the width that PaintedState and the size
    // checks count on.
    strip = uibase::WriteStrip(dir, "strip.png", 120, 20, {kNormal, kHover, kSelected, kDisabled});
  }
  void TearDown() override { host.DestroyWindow(); }

  // Paints the button as its parent's WM_DRAWITEM would, into a canvas.
  COLORREF PaintedState(CPngButton& button, UINT itemState) {
    Canvas canvas(40, 20);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemState = itemState;
    dis.hDC = canvas.dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, 30, 20);
    button.DrawItem(&dis);
    // The point is halfway across the 30 pixel state and close to the top edge, away from a
    // caption centred in the height.
    return canvas.At(15, 2);
  }

  QTemporaryDir dir;
  HostDialog host;
  std::wstring strip;
};

TEST_F(SkinControlsTest, StripOfFourStatesSizesTheButton) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  // The button paints itself through DrawItem, which Windows asks for only from an owner-drawn
  // button, so attaching it has to switch the type.
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  ASSERT_EQ(button.LoadImage(strip.c_str(), 4), 0);
  EXPECT_EQ(button.GetStateWidth(), 30);
  CRect window;
  button.GetWindowRect(&window);
  EXPECT_EQ(window.Width(), 30);
  EXPECT_EQ(window.Height(), 20);
  EXPECT_TRUE(button.GetExStyle() & WS_EX_TRANSPARENT);

  // A width that is no multiple of four rounds every state down; another mode keeps the window's size.
  const std::wstring odd = uibase::WriteStrip(dir, "odd.png", 122, 20, {kNormal, kHover, kSelected, kDisabled});
  // 122 / 4 is 30 with 2 left over, so the state width stays 30. The second argument is a mode
  // here, and GetMode gives it back unchanged.
  ASSERT_EQ(button.LoadImage(odd.c_str(), 2), 0);
  EXPECT_EQ(button.GetStateWidth(), 30);
  EXPECT_EQ(button.GetMode(), 2);
}

TEST_F(SkinControlsTest, StatePrecedence) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  ASSERT_EQ(button.LoadImage(strip.c_str(), 4), 0);
  // Sending the message directly sets the hover state without a real mouse. It lasts through all
  // the cases below until WM_MOUSELEAVE is sent.
  button.SendMessage(WM_MOUSEHOVER, 0, 0);  // hovering from here on
  ASSERT_TRUE(button.IsHovering());
  // Hover stays on while the rows add conditions, which gives the order disabled, pressed,
  // selected, hover, normal. The strip has no state for pressed, so a pressed button shows the
  // normal picture even when it is selected.
  const struct {
    const char* name;
    BOOL selected;
    UINT itemState;
    QColor expected;
  } cases[] = {
      {"hover", FALSE, 0, kHover},
      {"selected beats hover", TRUE, 0, kSelected},
      {"pressed beats selected", TRUE, ODS_SELECTED, kNormal},
      {"disabled beats pressed", TRUE, ODS_SELECTED | ODS_DISABLED, kDisabled},
      {"disabled while hovered", FALSE, ODS_DISABLED, kDisabled},
  };
  for (const auto& c : cases) {
    button.m_bSelected = c.selected;
    EXPECT_EQ(PaintedState(button, c.itemState), RGB(c.expected.red(), c.expected.green(), c.expected.blue()))
        << c.name;
  }
  button.SendMessage(WM_MOUSELEAVE, 0, 0);
  button.m_bSelected = FALSE;
  EXPECT_FALSE(button.IsHovering());
  // With hover and selection both taken back, the normal state must return, so neither leaves
  // anything behind.
  EXPECT_EQ(PaintedState(button, 0), RGB(255, 0, 0));
}

TEST_F(SkinControlsTest, HoverCallbackHearsHoverAndLeave) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  std::vector<int> states;
  // The callback is a plain function pointer and its lambda cannot capture, so the vector reaches
  // it through the context pointer, which comes back as the last argument.
  button.m_pHoverContext = &states;
  button.m_pHoverCallback = [](WPARAM, LPARAM, int state, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(state);
  };
  button.SendMessage(WM_MOUSEHOVER, 0, 0);
  button.SendMessage(WM_MOUSELEAVE, 0, 0);
  // Entering is reported as 1 and leaving as 0, once each.
  EXPECT_EQ(states, (std::vector<int>{1, 0}));
  EXPECT_EQ(button.SendMessage(WM_USER + 102), 1);
}

TEST_F(SkinControlsTest, CaptionCodes) {
  CPngButton login;
  ASSERT_TRUE(login.SubclassDlgItem(IDC_UIBASE_LOGIN, &host));
  // The expected values line up with the digits of the code: 20124 ends in the mode 4, with the
  // font height 12 just before it. The code 10184 below has the height 18 in the same place.
  ASSERT_EQ(login.LoadImage(strip.c_str(), 20124), 0);
  EXPECT_EQ(login.GetCaption(), CString(L"登录"));
  EXPECT_EQ(login.GetTextColor(), RGB(255, 255, 255));
  EXPECT_EQ(login.GetFontHeight(), 12);
  EXPECT_EQ(login.GetMode(), 4);
  EXPECT_EQ(login.GetTextFormat(), static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE));

  CPngButton plain;
  ASSERT_TRUE(plain.SubclassDlgItem(IDC_UIBASE_TAB, &host));
  ASSERT_EQ(plain.LoadImage(strip.c_str(), 10184), 0);
  EXPECT_EQ(plain.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(plain.GetFontHeight(), 18);
  // The load repeats on the same button, so the height 18 and the black text that must survive are
  // those left by 10184.
  ASSERT_EQ(plain.LoadImage(strip.c_str(), 4), 0);  // code 4 changes no text setting
  EXPECT_EQ(plain.GetCaption(), CString(L"tab"));
  EXPECT_EQ(plain.GetFontHeight(), 18);
  EXPECT_EQ(plain.GetTextColor(), RGB(0, 0, 0));
}

TEST_F(SkinControlsTest, MissingPictureLoadsNothingButTheCaptionStillPaints) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_LOGIN, &host));
  // The failed load is reported by its return value, yet the text settings in the code still
  // apply, which is what lets the caption paint below.
  EXPECT_EQ(button.LoadImage(L"/nonexistent/skin/normbnt.png", 20124), CPngButton::kLoadEmptyPicture);
  Canvas canvas(90, 30, RGB(0, 0, 0));
  DRAWITEMSTRUCT dis{};
  dis.hDC = canvas.dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, 90, 30);
  button.DrawItem(&dis);
  // Red and blue must both be high, so a pixel of the strip's red (255, 0, 0) could not pass for
  // the caption. The limit of 180 leaves room for softened glyph edges, and the canvas starts
  // black.
  bool bright = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 90; ++x) bright |= GetRValue(canvas.At(x, y)) > 180 && GetBValue(canvas.At(x, y)) > 180;
  EXPECT_TRUE(bright) << "the white caption";
  EXPECT_FALSE(canvas.Contains(CRect(0, 0, 90, 30), RGB(255, 0, 0))) << "no picture";
}

TEST_F(SkinControlsTest, SelectedColourMakesTheCaptionBold) {
  CPngButton tab;
  ASSERT_TRUE(tab.SubclassDlgItem(IDC_UIBASE_TAB, &host));
  tab.LoadImage(strip.c_str(), 4);
  // The weight depends on this text colour, but it is decided while painting, so it is still
  // normal right after the call.
  tab.SetTextStyle(24, DT_CENTER | DT_VCENTER | DT_SINGLELINE, L"预览", 14, RGB(5, 231, 236));
  EXPECT_EQ(tab.m_nFontWeight, FW_NORMAL);
  // Called only to make the button paint; the colour it returns is not needed.
  PaintedState(tab, 0);
  EXPECT_EQ(tab.m_nFontWeight, FW_BOLD) << "bold on the next paint, selected or not";
  // Empty text drops the caption set above, and the control's first one, "tab", is back. The font
  // height of 14 is kept.
  tab.SetText(L"");
  EXPECT_EQ(tab.GetCaption(), CString(L"tab"));
  EXPECT_EQ(tab.GetFontHeight(), 14);
}

TEST_F(SkinControlsTest, DoubleClickCountsAsTwoClicks) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  button.LoadImage(strip.c_str(), 4);
  // Windows can deliver the second press of a fast pair as a double-click message instead of a
  // button-down, so the button has to turn that into a click of its own.
  ui::testing::DoubleClick(button.GetSafeHwnd(), POINT{5, 5});
  // Waiting for at least two and then comparing with exactly two also catches a third click that
  // has already been counted.
  ui::testing::PumpUntil([&] { return host.clicks[IDC_UIBASE_PNG] >= 2; }, 2000);
  EXPECT_EQ(host.clicks[IDC_UIBASE_PNG], 2);
}

TEST_F(SkinControlsTest, RealMouseHoversAndLeaves) {
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  button.LoadImage(strip.c_str(), 4);
  ui::testing::MouseMove(button.GetSafeHwnd(), POINT{5, 5});
  // Hover is reported only after the mouse has rested for a while, so the test runs the message
  // loop until the state changes or the limit passes.
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return button.IsHovering(); }, 2000));
  ui::testing::MouseLeave(button.GetSafeHwnd());
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return !button.IsHovering(); }, 2000));
}

// The tip text a page gives the button shows while the mouse rests on it, follows a change of the text, and goes
// when the mouse leaves; a button without a tip shows none.
TEST_F(SkinControlsTest, RestingMouseShowsTheTipText) {
  // Looks for a top-level tooltip window by its class name. The buffer starts zeroed, so a missing
  // or hidden window gives an empty string. FindWindow returns just one window, so this relies on
  // no other tooltip being found first.
  auto shownTip = [] {
    HWND tip = FindWindow(L"tooltips_class32", nullptr);
    wchar_t text[64] = {};
    if (tip != nullptr && IsWindowVisible(tip)) GetWindowText(tip, text, 63);
    return std::wstring(text);
  };
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  button.LoadImage(strip.c_str(), 4);
  ui::testing::MouseMove(button.GetSafeHwnd(), POINT{5, 5});
  // That nothing appears cannot be waited for as a condition, so the test lets a fixed time pass
  // and then looks.
  ui::testing::PumpFor(700);
  EXPECT_EQ(shownTip(), L"") << "no tip text, no tooltip";

  // The text is a plain field and no call announces the change, so the button has to pick it up
  // when the mouse next rests on it.
  button.m_strTip = L"抓图";
  ui::testing::MouseMove(button.GetSafeHwnd(), POINT{6, 5});
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return shownTip() == L"抓图"; }, 3000)) << "shown: " << CStringA(shownTip().c_str()).GetString();
  ui::testing::MouseLeave(button.GetSafeHwnd());
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return shownTip().empty(); }, 2000));

  button.m_strTip = L"Snapshot";
  ui::testing::MouseMove(button.GetSafeHwnd(), POINT{5, 6});
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return shownTip() == L"Snapshot"; }, 3000));
}

TEST_F(SkinControlsTest, TransparentPartsShowTheParentAndStretchModeFillsTheButton) {
  // A strip whose states are transparent except for a red bar in the middle row.
  QImage picture(120, 20, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before the bar is drawn.
  picture.fill(Qt::transparent);
  for (int x = 0; x < 120; ++x) picture.setPixelColor(x, 10, QColor(255, 0, 0));
  const QString path = dir.filePath("bar.png");
  picture.save(path);
  CPngButton button;
  ASSERT_TRUE(button.SubclassDlgItem(IDC_UIBASE_PNG, &host));
  ASSERT_EQ(button.LoadImage(path.toStdWString().c_str(), 4), 0);
  // Paint the parent under the button green, then hover: the refresh paints the parent's pixels first.
  CRect under;
  button.GetWindowRect(&under);
  host.ScreenToClient(&under);
  // The green goes straight onto the dialog's window, and the hover message is sent at once,
  // before the message loop can run and repaint the dialog over it.
  CClientDC parentDc(&host);
  parentDc.FillSolidRect(&under, RGB(0, 200, 0));
  button.SendMessage(WM_MOUSEHOVER, 0, 0);
  // The canvas starts black, so green at row 3 can only have come from the parent. Row 10 is the
  // strip's own red bar.
  Canvas canvas(30, 20, RGB(0, 0, 0));
  DRAWITEMSTRUCT dis{};
  dis.hDC = canvas.dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, 30, 20);
  button.DrawItem(&dis);
  EXPECT_EQ(canvas.At(15, 3), RGB(0, 200, 0)) << "the parent shows through";
  EXPECT_EQ(canvas.At(15, 10), RGB(255, 0, 0));

  // The picture is a single 10 by 10 state on a button 120 wide. Unstretched it would end at
  // column 9, so blue in the last corner pixel shows that it was scaled over the whole button.
  CPngButton field(CPngButton::kModeStretch);
  ASSERT_TRUE(field.SubclassDlgItem(IDC_UIBASE_TAB, &host));
  const std::wstring head = uibase::WriteStrip(dir, "head.png", 10, 10, {QColor(0, 0, 255)});
  ASSERT_EQ(field.LoadImage(head.c_str(), 1), 0);
  CRect fieldRect;
  field.GetClientRect(&fieldRect);
  Canvas wide(fieldRect.Width(), fieldRect.Height(), RGB(0, 0, 0));
  // The structure is used again with only its target and rectangle changed; the item state is
  // still 0.
  dis.hDC = wide.dc.GetSafeHdc();
  dis.rcItem = fieldRect;
  field.DrawItem(&dis);
  EXPECT_EQ(wide.At(fieldRect.Width() - 1, fieldRect.Height() - 1), RGB(0, 0, 255)) << "stretched over the button";
  EXPECT_EQ(fieldRect.Width(), 120) << "mode 1 keeps the window's size";
}

TEST_F(SkinControlsTest, CheckBoxWithoutItsFileTakesTheBuiltInStrip) {
  // The program's bitmap 198, as its resources carry it.
  static QByteArray builtIn;
  {
    // 64 by 16 makes four cells of 16 pixels. Only the third, columns 32 to 47, is green, so green
    // on the canvas means that the checked cell was drawn.
    QImage strip(64, 16, QImage::Format_RGB32);
    strip.fill(QColor(0, 0, 0));
    for (int x = 32; x < 48; ++x)
      for (int y = 0; y < 16; ++y) strip.setPixelColor(x, y, QColor(0, 250, 0));
    QBuffer buffer(&builtIn);
    // The buffer sits in its own block, so it is finished with the array before the table takes
    // the data pointer and size.
    buffer.open(QIODevice::WriteOnly);
    strip.save(&buffer, "BMP");
  }
  static const ui::FileResource files[] = {
      {L"BITMAP", IDB_SKIN_CHECKBOX, L"", reinterpret_cast<const unsigned char*>(builtIn.constData()),
       static_cast<size_t>(builtIn.size())}};
  static const ui::ResourceTable table = {nullptr, 0, nullptr, 0, nullptr, 0, files, 1};
  // Registered before LoadBitmap, which turns to this bitmap when the file is missing, and
  // withdrawn after the drawing so that later tests do not find it.
  ui::RegisterResources(&table);
  CSkinCheckBox box;
  ASSERT_TRUE(box.SubclassDlgItem(IDC_UIBASE_CHECK, &host));
  box.LoadBitmap(L"/nonexistent/checkboxes.bmp");
  box.SetCheck(1);
  Canvas canvas(120, 18, RGB(0, 34, 93));
  DRAWITEMSTRUCT dis{};
  dis.hDC = canvas.dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, 120, 18);
  box.DrawItem(&dis);
  ui::UnregisterResources(&table);
  EXPECT_EQ(canvas.At(10, 9), RGB(0, 250, 0));
}

TEST_F(SkinControlsTest, CheckBoxTogglesOnEveryReleaseAndDrawsItsStrip) {
  const std::wstring checks = uibase::WriteStrip(dir, "checks.bmp", 64, 16,
                                                 {QColor(10, 10, 10), QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 0, 0)});
  CSkinCheckBox box;
  ASSERT_TRUE(box.SubclassDlgItem(IDC_UIBASE_CHECK, &host));
  EXPECT_EQ(box.GetCheck(), 0);
  // Attaching the box takes it out of the dialog's tab order.
  EXPECT_EQ(box.GetStyle() & WS_TABSTOP, 0u);
  box.LoadBitmap(checks.c_str());
  box.LoadBitmap(L"/nonexistent.bmp");  // only the first call counts

  // Each call paints on a new canvas, so a colour from an earlier state cannot be left behind. The
  // point read lies inside the 16 pixel mark at the left.
  const auto paint = [&] {
    Canvas canvas(120, 18, RGB(0, 34, 93));
    DRAWITEMSTRUCT dis{};
    dis.hDC = canvas.dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, 120, 18);
    box.DrawItem(&dis);
    return canvas.At(10, 9);
  };
  EXPECT_EQ(paint(), RGB(10, 10, 10));
  box.SetCheck(2);  // indeterminate shows as checked
  EXPECT_EQ(paint(), RGB(200, 0, 0));
  // Any state other than 0 goes to 0, so the first click takes 2 to 0 and the second takes 0 to 1.
  ui::testing::Click(box.GetSafeHwnd());
  EXPECT_EQ(box.GetCheck(), 0);
  ui::testing::Click(box.GetSafeHwnd());
  EXPECT_EQ(box.GetCheck(), 1);
  // The parent hears of the two clicks only; SetCheck above sent it nothing.
  EXPECT_EQ(host.clicks[IDC_UIBASE_CHECK], 2);
}

// A dialog whose left half is red and right half blue, to see which part of it a transparent child shows.
class HalvesHost : public HostDialog {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Only the background erase is replaced, and every other message takes the normal path. wParam
    // carries the device context to paint on, and returning TRUE says the erasing is done, so the
    // default colour is not painted over the halves.
    if (message != WM_ERASEBKGND) return HostDialog::WindowProc(message, wParam, lParam);
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    CRect client;
    GetClientRect(&client);
    // Both rectangles use the same halved width as their common edge, so there is no gap; with an
    // odd width the blue half is one pixel wider.
    dc->FillSolidRect(CRect(0, 0, client.Width() / 2, client.Height()), RGB(255, 0, 0));
    dc->FillSolidRect(CRect(client.Width() / 2, 0, client.Width(), client.Height()), RGB(0, 0, 255));
    return TRUE;
  }
};

// The box draws over its parent's background; moved (as a row laid out again after a language change moves it),
// it shows the background of its new place, not the one it was first painted on.
TEST_F(SkinControlsTest, CheckBoxMovedShowsTheBackgroundOfItsNewPlace) {
  HalvesHost halves;
  ASSERT_TRUE(halves.Create(IDD_UIBASE_GALLERY, nullptr));
  halves.ShowWindow(SW_SHOW);
  CSkinCheckBox box;
  ASSERT_TRUE(box.SubclassDlgItem(IDC_UIBASE_CHECK, &halves));
  box.LoadBitmap(L"/nonexistent/checkboxes.bmp");
  // Without a caption nothing but background is drawn at the far end, where the colour is read.
  box.SetWindowText(L"");
  CRect client;
  halves.GetClientRect(&client);
  // The box lies wholly in one half each time. In a client area 400 wide it spans 4 to 196, in the
  // red, and after the move 204 to 396, in the blue.
  box.SetWindowPos(nullptr, 4, 4, client.Width() / 2 - 8, 20, SWP_NOZORDER);
  halves.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const auto farEnd = [&] {
    // Reads near the right edge at half height, well away from the check mark on the left.
    const QImage picture = ui::testing::Grab(box.GetSafeHwnd());
    return picture.pixelColor(picture.width() - 3, picture.height() / 2);
  };
  // Red has to be seen first; otherwise blue after the move would not prove that the background
  // changed.
  ASSERT_TRUE(ui::testing::PumpUntil([&] { return farEnd() == QColor(255, 0, 0); }, 2000));
  // The size arguments are ignored because of SWP_NOSIZE. No redraw is asked for here, so the move
  // itself has to make the box fetch its new background.
  box.SetWindowPos(nullptr, client.Width() / 2 + 4, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return farEnd() == QColor(0, 0, 255); }, 2000))
      << "shows " << farEnd().name().toStdString();
  halves.DestroyWindow();
}

TEST_F(SkinControlsTest, GroupBoxFramesAndHidesTheLineBehindItsCaption) {
  CGroupBoxSkin group;
  ASSERT_TRUE(group.SubclassDlgItem(IDC_UIBASE_GROUP, &host));
  EXPECT_TRUE(group.GetStyle() & BS_ICON);
  group.RedrawWindow();
  const QImage image = ui::testing::Grab(group.GetSafeHwnd());
  ASSERT_FALSE(image.isNull());
  // The caption carries a space on each side, which keeps the frame line clear of the letters.
  EXPECT_EQ(group.GetCaption(), CString(L" 设置 "));
  // The caption's background covers the frame line from x = 11 on.
  const QColor captionBack = image.pixelColor(14, 1);
  EXPECT_EQ(captionBack, QColor(0, 34, 93));
  // The left frame line below the caption is white.
  bool whiteLine = false;
  // The line may fall on any of the first four columns, so all are looked at. Half the height is
  // clear of the caption and the top line.
  for (int x = 0; x < 4; ++x) whiteLine |= image.pixelColor(x, image.height() / 2) == QColor(255, 255, 255);
  EXPECT_TRUE(whiteLine);
}

TEST(TransparentStaticTest, StyleGivesTextFormat) {
  // SS_LEFT is 0, so its row shows that word wrapping is the default. Centred image, the two
  // ellipsis styles and style bit 4 each take it away, while alignment and no-prefix add to it.
  const struct {
    DWORD style;
    UINT format;
  } cases[] = {
      {SS_LEFT, DT_WORDBREAK},
      {SS_CENTER, DT_CENTER | DT_WORDBREAK},
      {SS_RIGHT, DT_RIGHT | DT_WORDBREAK},
      {SS_CENTERIMAGE, DT_VCENTER | DT_SINGLELINE},
      {SS_NOPREFIX, DT_NOPREFIX | DT_WORDBREAK},
      {SS_ENDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS},
      {SS_PATHELLIPSIS, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS},
      {SS_BLACKRECT, 0},  // style bit 4 keeps the text on one line
  };
  for (const auto& c : cases) EXPECT_EQ(CTransparentStatic::TextFormatForStyle(c.style), c.format) << c.style;
}

TEST_F(SkinControlsTest, TransparentColourStaticHasItsOldTextErasedByTheParent) {
  CColorStatic text;
  ASSERT_TRUE(text.SubclassDlgItem(IDC_UIBASE_COLOR, &host));
  text.SetTextColor(RGB(255, 255, 255));
  host.UpdateWindow();
  // The update region is emptied first, so what GetUpdateRect finds later was caused by the text
  // change alone.
  ValidateRect(host.GetSafeHwnd(), nullptr);
  // Transparent text does not cover the glyphs beneath it, so the parent has to repaint that area
  // or the old and new words would overlap.
  text.SetWindowText(L"新的文字");
  CRect update;
  ASSERT_TRUE(GetUpdateRect(host.GetSafeHwnd(), &update, FALSE));
  CRect control;
  text.GetWindowRect(&control);
  // The update rectangle is in the dialog's client coordinates, so the control's screen rectangle
  // is converted before the two are compared.
  host.ScreenToClient(&control);
  EXPECT_TRUE(CRect().IntersectRect(&update, &control));
}

}  // namespace
