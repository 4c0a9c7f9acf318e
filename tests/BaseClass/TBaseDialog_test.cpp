// The dialog bases in real windows: keys that close nothing, the title-strip drag, posted texts, row layout,
// scrolling, the skinned background, the job thread with its time-out, and the page texts by language.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/MainDlgServices.h"
#include "BaseClass/DrawHelpers.h"
#include "BaseClass/ShellHelpers.h"
#include "BaseClass/TBaseDialog.h"
#include "BaseClass/controls/ReportCtrl.h"
#include "platform/ui/combobox.h"
#include "platform/ui/dc.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/testing.h"
#include "platform/win/path.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"

namespace {

using ui::testing::PumpUntil;

// Each test creates a real window from a dialog template, drives it with synthetic keys, clicks
// and messages, and reads the outcome back from rectangles, texts, pixels or return codes. The
// derived dialogs and pages override virtual hooks to record what the base passes them, and some
// then call the base so that its own effect can be checked as well. Posted texts and job results
// are handled while the test pumps messages, so checks on them wait in PumpUntil first. Layout
// tests set the row state on the dialog and then place controls, because later placements start
// from what earlier ones left there.
class TestDialog : public TBaseDialog {
 public:
  explicit TestDialog(const wchar_t* lang = L"zh-cn") : TBaseDialog(IDD_UIBASE_GALLERY, nullptr, nullptr, lang) {}
  // Copies the text so that it can be compared after the call has returned, with null stored as
  // empty. The base still runs, which lets a test check the status control it writes to. The
  // counter tells a waiting PumpUntil that a text has arrived.
  int OnText(int id, const wchar_t* text) override {
    lastId = id;
    lastText = text != nullptr ? text : L"";
    ++texts;
    return TBaseDialog::OnText(id, text);
  }
  // Counts the message a title-strip drag is made of: a press in the client area is turned into a
  // press on the caption, which lets the system move the window. Counting in WindowProc sees it
  // whether it was sent or posted.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NCLBUTTONDOWN && wParam == HTCAPTION) ++captionDrags;
    return TBaseDialog::WindowProc(message, wParam, lParam);
  }
  // The base passes the scroll position negated, as the offset for the content: scrolled down by
  // 50, y is -50. The override moves no control, so a scrolling test sees the numbers alone.
  int LayoutScrolled(int x, int y, int width, int height) override {
    lastScrollY = y;
    return 0;
  }
  int lastId = -1;
  std::wstring lastText;
  int texts = 0;
  int captionDrags = 0;
  int lastScrollY = 0;
};

class TBaseDialogTest : public ::testing::Test {
 protected:
  // Handles what is still queued before a test begins, so that messages left by an earlier test do
  // not mix with its own.
  void SetUp() override { ui::PumpMessages(100000); }
};

TEST_F(TBaseDialogTest, EnterAndSpaceCloseNothingEscapeNeedsATitleStrip) {
  TestDialog dialog;
  int clicks = 0;
  // The answer has to be registered before DoModal, which does not return until the dialog closes.
  // The lambda runs while the dialog is up and must end by closing it.
  ui::testing::AnswerNextModal([&](HWND hwnd) {
    ui::testing::KeyPress(hwnd, VK_RETURN);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // The space bar never reaches a focused button.
    MSG space{GetDlgItem(hwnd, IDC_UIBASE_PNG), WM_KEYDOWN, VK_SPACE, 0, 0, {}};
    // TRUE means the message is used up and will not be dispatched, so the button never sees the
    // key.
    EXPECT_TRUE(dialog.PreTranslateMessage(&space));
    ui::testing::KeyPress(hwnd, VK_ESCAPE);
    // Gives a close that was merely queued the time to happen; without the pump the visibility
    // check could pass too early.
    ui::testing::PumpFor(20);
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "no title strip: Escape does nothing";
    // A title height above zero is what counts as having a title strip. The same key that did
    // nothing a moment ago now ends the dialog with IDCANCEL.
    dialog.m_nTitleHeight = 30;
    ui::testing::KeyPress(hwnd, VK_ESCAPE);
    ++clicks;
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Shows that the lambda ran to its end exactly once, since a modal loop that ended for another
  // reason would leave the count at 0.
  EXPECT_EQ(clicks, 1);
}

// The space bar presses no button, but a text field takes it as a character: the dialog's edit, a combo box's
// edit, a report list's cell edit, and an edit on a page inside the dialog (whose parents all see the key first).
TEST_F(TBaseDialogTest, TextFieldsTakeTheSpaceThatPressesNoButton) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.ShowWindow(SW_SHOW);
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 200, 200, 320), &dialog, 901));
  CReportCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(210, 200, 500, 300), &dialog, 902));
  // BeginEdit needs a column, a row and an editable column, so they are set up in this order
  // before the cell edit is opened.
  list.InsertColumn(0, L"名称", LVCFMT_LEFT, 200);
  list.InsertItem(0, L"");
  list.SetEditable(0, 0);
  ASSERT_TRUE(list.BeginEdit(0, 0));
  TestDialog page;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, &dialog));
  // SetParent does not change the window style, so the popup style is swapped for the child style
  // first. After both calls the page is a real child and the key passes through its parents on the
  // way to the edit.
  page.ModifyStyle(WS_POPUP, WS_CHILD);
  page.SetParent(&dialog);
  CEdit pageEdit;
  ASSERT_TRUE(pageEdit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 40, 200, 60), &page, 903));
  // The four fields reach the key filter by different routes: directly on the dialog, inside a
  // combo box, inside a list, and one dialog deeper. A filter that looks at the dialog's own edits
  // alone would fail the later cases.
  const struct Case {
    const char* name;
    HWND field;
  } cases[] = {{"edit", dialog.GetDlgItem(IDC_UIBASE_EDIT)->GetSafeHwnd()},
               {"combo box edit", combo.GetSafeHwnd()},
               {"list cell edit", list.GetCellEdit().GetSafeHwnd()},
               {"edit on a page", pageEdit.GetSafeHwnd()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::SetFocus(c.field);
    // The space in the middle is the point of the text: if the filter swallowed it, the field
    // would read "Gatecamera".
    ui::testing::Type(c.field, L"Gate camera");
    ui::PumpMessages(1000);
    wchar_t text[64] = {};
    ::GetWindowText(c.field, text, 64);
    EXPECT_STREQ(text, L"Gate camera");
  }
  // The swallow is still there for what the space would press.
  MSG space{dialog.GetDlgItem(IDC_UIBASE_CHECK)->GetSafeHwnd(), WM_KEYDOWN, VK_SPACE, 0, 0, {}};
  EXPECT_TRUE(dialog.PreTranslateMessage(&space));
  // The key goes through the normal message path this time, with its character, so the unchanged
  // check state below covers the whole route and not just the filter's return value.
  ui::testing::KeyPress(space.hwnd, VK_SPACE, L" ");
  ui::PumpMessages(1000);
  EXPECT_EQ(static_cast<CButton*>(dialog.GetDlgItem(IDC_UIBASE_CHECK))->GetCheck(), BST_UNCHECKED);
  // The page is a child of the dialog by now, and destroying the dialog first would take the
  // page's window along with it.
  page.DestroyWindow();
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, TitleStripStartsADragUpToItsLastRow) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.m_nTitleHeight = 30;
  // With a title height of 30 the row y = 30 still belongs to the strip and y = 31 does not. The
  // third case has a fitting y but x = 0, and the left edge column starts no drag.
  const struct {
    POINT point;
    int drags;
  } cases[] = {{{50, 30}, 1}, {{50, 31}, 0}, {{0, 10}, 0}};
  for (const auto& c : cases) {
    // The counter is cleared for each point, so a drag from one case cannot satisfy the next.
    dialog.captionDrags = 0;
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.point.x, c.point.y));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.point.x, c.point.y));
    ui::PumpMessages(100);
    EXPECT_EQ(dialog.captionDrags, c.drags) << c.point.x << "," << c.point.y;
  }
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, PostedTextsArriveCutToTheirLimit) {
  TestDialog dialog;
  // Without a window there is nothing to post to, and the call says so with -1 instead of keeping
  // the text for later.
  EXPECT_EQ(dialog.PostText(5, L"%s", L"no window"), -1);
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  // 5000 characters go in and 4094 come out: a text over the limit is cut, not refused.
  const std::wstring longText(5000, L'字');
  std::atomic<int> posted{-2};
  // PostText is called from a second thread, as a job would do, while this thread pumps. OnText
  // then runs here, so lastText and texts are touched by the window thread alone and need no lock.
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* args = static_cast<std::pair<TestDialog*, const std::wstring*>*>(p);
        return static_cast<DWORD>(args->first->PostText(7, L"%s", args->second->c_str()));
      },
      new std::pair<TestDialog*, const std::wstring*>(&dialog, &longText), 0, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return dialog.texts > 0; }));
  // The text can arrive before PostText has returned in the worker. Waiting for the thread keeps
  // dialog and longText alive until it has finished with them.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  EXPECT_EQ(dialog.lastId, 7);
  EXPECT_EQ(dialog.lastText.size(), 4094u);
  // Runs the format through to the status control: %d takes 100 and %% becomes one percent sign,
  // giving 100% at the end of the text.
  dialog.PostText(1, L"已完成 %d%%", 100);
  ASSERT_TRUE(PumpUntil([&] { return dialog.texts > 1; }));
  CString status;
  dialog.GetDlgItemText(IDC_BASEDLG_STATUS, status);
  EXPECT_EQ(status, CString(L"已完成 100%"));
  dialog.DestroyWindow();
  (void)posted;
}

TEST_F(TBaseDialogTest, EverySizeGivesTheWindowItsRoundedShape) {
  CWnd noWindow;
  // A CWnd without a window handle is answered with -1 and is not an error that stops the caller.
  EXPECT_EQ(SetRoundWindowRgn(&noWindow), -1);
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  CRgn shape;
  // GetWindowRgn copies into a region that already exists, so an empty one is created first.
  shape.CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(dialog.GetWindowRgn(shape), ERROR);
  EXPECT_FALSE(shape.PtInRegion(0, 0)) << "the corner is cut";
  EXPECT_TRUE(shape.PtInRegion(150, 100));
  // 299 is the last column of a window 300 wide. Halfway down the side the shape must reach it, as
  // only the corners are rounded.
  EXPECT_TRUE(shape.PtInRegion(299, 100));
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, RowLayout) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  // A negative argument selects the built-in value of that measure; the four expectations below
  // spell these values out.
  dialog.SetLayout(-1, -1, -1, -1);
  EXPECT_EQ(dialog.m_nLeftX, 15);
  EXPECT_EQ(dialog.m_nCtrlGap, 10);
  EXPECT_EQ(dialog.m_nLabelWidth, 160);
  EXPECT_EQ(dialog.m_nRowHeight, 22);

  dialog.SetRowY(40, 0);
  // The result is the top of the next row: 40 for this row, 22 for its height and 2 between rows,
  // so 64.
  EXPECT_EQ(dialog.PlaceRowById(IDC_UIBASE_LABEL, IDC_UIBASE_EDIT, 0, 80, 120), 40 + 22 + 2);
  CRect edit;
  dialog.GetDlgItem(IDC_UIBASE_EDIT)->GetWindowRect(&edit);
  dialog.ScreenToClient(&edit);
  EXPECT_EQ(edit.Height(), 16);
  // A field lower than its row is centred in it: (22 - 16) / 2 = 3 pixels below the row top of 40.
  EXPECT_EQ(edit.top, 43);
  EXPECT_EQ(edit.left, 15 + 80 + 10);
  EXPECT_EQ(edit.Width(), 120);
  // The next free x lies 5 pixels behind the field: the field starts at 15 + 80 + 10 = 105, is 120
  // wide, and so leaves 230.
  EXPECT_EQ(dialog.m_nNextX, 10 + 15 + 80 + 120 + 5);
  EXPECT_EQ(dialog.PlaceRow(nullptr, nullptr, nullptr, 0, 0, 0), 64) << "no label: nothing placed";

  // GrowRow of a control never placed sizes it from row top 0.
  dialog.SetRowY(100, 0);
  // GrowRow stretches a control from its recorded top to 10 pixels below the current row position.
  // With no recorded top that is 0 to 110, hence a height of 110, and the new row position is
  // returned.
  EXPECT_EQ(dialog.GrowRow(IDC_UIBASE_GROUP, 200), 110);
  CRect group;
  dialog.GetDlgItem(IDC_UIBASE_GROUP)->GetWindowRect(&group);
  EXPECT_EQ(group.Height(), 110);
  EXPECT_EQ(group.Width(), 200);
  // PlaceAt records the top GrowRow starts from.
  EXPECT_EQ(dialog.PlaceAt(IDC_UIBASE_GROUP, 5, 50), 72);
  // PlaceAt recorded top 50 and moved the row position to 50 + 22 = 72. Growing then ends at 82,
  // and the height is 82 - 50 = 32.
  EXPECT_EQ(dialog.GrowRow(IDC_UIBASE_GROUP, 200), 82);
  dialog.GetDlgItem(IDC_UIBASE_GROUP)->GetWindowRect(&group);
  EXPECT_EQ(group.Height(), 72 - 50 + 10);
  // An id the dialog does not have places nothing and returns 0, so a caller that chains the
  // result as a row position must know the control exists.
  EXPECT_EQ(dialog.PlaceAt(99999, 5, 50), 0);
  EXPECT_EQ(dialog.GrowRow(99999, 10), 0);

  // Held to the range, never wrapped: numbers past 32 bits go to the nearer bound.
  struct Case {
    const wchar_t* typed;
    int minimum, maximum;
    int value;
    const wchar_t* shown;
  } cases[] = {
      {L"250", 0, 100, 100, L"100"},
      {L"abc", -5, 5, 0, L"abc"},
      {L"-4294966796", -500, 500, -500, L"-500"},  // 500 once wrapped
      {L"4294967796", -500, 1000, 1000, L"1000"},  // 500 once wrapped
      {L"-2147483649", -500, 500, -500, L"-500"},
      {L"99999999999999999999999", 0, 100, 100, L"100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.typed).GetString());
    dialog.SetDlgItemText(IDC_UIBASE_EDIT, c.typed);
    EXPECT_EQ(ClampDlgItemInt(&dialog, IDC_UIBASE_EDIT, c.minimum, c.maximum), c.value);
    CString shown;
    dialog.GetDlgItemText(IDC_UIBASE_EDIT, shown);
    EXPECT_EQ(shown, CString(c.shown));
  }
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, RowListsAndMovesFollowTheLastRow) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.SetLayout(10, 60, 4, 30);
  dialog.SetRowY(100, 0);
  dialog.PlaceRowById(IDC_UIBASE_LABEL, IDC_UIBASE_EDIT, 0, -1, 100);  // row 100..132, next x 10+60+100+4+5
  // The list ends at the first 0. The unknown id 99999 is skipped and takes up no room: the second
  // control stands at 179 + 50 + 6 = 235, directly behind the first.
  const int ids[] = {IDC_UIBASE_PNG, 99999, IDC_UIBASE_TAB, 0};
  ASSERT_EQ(dialog.PlaceRowList(ids, -1, -1, 50, 20, 6), 0);
  const auto rectOf = [&](int id) {
    CRect rect;
    dialog.GetDlgItem(id)->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
  };
  EXPECT_EQ(rectOf(IDC_UIBASE_PNG).left, 179);
  EXPECT_EQ(rectOf(IDC_UIBASE_TAB).left, 179 + 50 + 6);
  EXPECT_EQ(rectOf(IDC_UIBASE_TAB).Width(), 50);
  EXPECT_EQ(dialog.PlaceRowList(nullptr, 0, 0, 0, 0, 0), -1);

  // -1 keeps a measure open: x falls back to the next free x and y to the top of the last row.
  // That x is still 179, so PlaceRowList did not move it on.
  dialog.MoveCtrl(IDC_UIBASE_CHECK, -1, -1, 70, -1);
  const CRect check = rectOf(IDC_UIBASE_CHECK);
  EXPECT_EQ(check.left, 179);
  EXPECT_EQ(check.top, 100);
  EXPECT_EQ(check.Width(), 70);

  // Centred on the first control's centre line, left to right.
  const int row[] = {IDC_UIBASE_LABEL, IDC_UIBASE_EDIT, 0};
  // Here position, gap and size come from the arguments and not from the dialog's row state. The
  // second control starts at 20 + 40 + 8 = 68.
  ASSERT_EQ(PlaceRowListAt(&dialog, row, 20, 200, 8, 40, 16), 0);
  EXPECT_EQ(rectOf(IDC_UIBASE_LABEL).top, 200);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).left, 20 + 40 + 8);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).top, 200);
  dialog.DestroyWindow();
}

// A column of labels in a language with one long label: every label as wide as the longest text, each field (and
// what follows it on its line) after them, a field narrowed so its line ends at the limit; a row of buttons placed
// leftwards from a right edge.
TEST_F(TBaseDialogTest, FieldsFollowTheWidestLabelAndRowsEndAtTheirRightEdge) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  const auto rectOf = [&](int id) {
    CRect rect;
    dialog.GetDlgItem(id)->GetWindowRect(&rect);
    dialog.ScreenToClient(&rect);
    return rect;
  };
  const CString longText = L"A label far longer than its template room";
  dialog.SetDlgItemText(IDC_UIBASE_COLOR, longText);
  dialog.SetDlgItemText(IDC_UIBASE_TRANSPARENT, L"B");
  // The width is measured in the label's own font, as another font would give a width the label
  // need not reach. The old font is selected back before the DC goes away.
  CClientDC dc(dialog.GetDlgItem(IDC_UIBASE_COLOR));
  CFont* old = dc.SelectObject(dialog.GetDlgItem(IDC_UIBASE_COLOR)->GetFont());
  const int textWidth = dc.GetTextExtent(longText).cx;
  dc.SelectObject(old);
  const CRect editBefore = rectOf(IDC_UIBASE_EDIT);
  // The distance between field and follower in the template is kept as the yardstick, since the
  // follower has to move by the same amount as the field.
  const int followerOffset = rectOf(IDC_UIBASE_PICTURE).left - editBefore.right;
  // A row names label, field and follower; a 0 in the last place means there is no follower, and a
  // row starting with 0 ends the table.
  const LabelRow rows[] = {{IDC_UIBASE_COLOR, IDC_UIBASE_EDIT, IDC_UIBASE_PICTURE},
                           {IDC_UIBASE_TRANSPARENT, IDC_UIBASE_COMBO, 0},
                           {0, 0, 0}};
  // The last argument is the limit for the right end of a line, and 0 sets none, so the edit keeps
  // its width in this pass.
  const int fieldX = AlignFieldsAfterLabels(&dialog, rows, 5, 0);
  const CRect label = rectOf(IDC_UIBASE_COLOR);
  EXPECT_GE(label.Width(), textWidth);
  EXPECT_EQ(rectOf(IDC_UIBASE_TRANSPARENT).Width(), label.Width()) << "one column, as wide as the widest";
  EXPECT_EQ(fieldX, label.right + 5);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).left, fieldX);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).Width(), editBefore.Width());
  EXPECT_EQ(rectOf(IDC_UIBASE_COMBO).left, fieldX);
  EXPECT_EQ(rectOf(IDC_UIBASE_PICTURE).left - rectOf(IDC_UIBASE_EDIT).right, followerOffset) << "the follower moved along";

  // A limit short of the line's end narrows the field; the follower ends at the limit.
  const int limit = rectOf(IDC_UIBASE_PICTURE).right - 30;
  AlignFieldsAfterLabels(&dialog, rows, 5, limit);
  EXPECT_EQ(rectOf(IDC_UIBASE_PICTURE).right, limit);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).Width(), editBefore.Width() - 30);
  EXPECT_EQ(rectOf(IDC_UIBASE_EDIT).left, fieldX);

  const int row[] = {IDC_UIBASE_PNG, IDC_UIBASE_LOGIN, IDC_UIBASE_TAB, 0};
  const int tops[] = {rectOf(IDC_UIBASE_PNG).top, rectOf(IDC_UIBASE_LOGIN).top, rectOf(IDC_UIBASE_TAB).top};
  // The row is built from the right: the last control ends at 500, the others stand 4 pixels apart
  // to its left, and the left edge of the first is returned. The tops are left alone, which the
  // vectors below compare.
  const int left = PlaceRowListRightTo(&dialog, row, 500, 4);
  EXPECT_EQ(rectOf(IDC_UIBASE_TAB).right, 500);
  EXPECT_EQ(rectOf(IDC_UIBASE_LOGIN).right, rectOf(IDC_UIBASE_TAB).left - 4);
  EXPECT_EQ(rectOf(IDC_UIBASE_PNG).right, rectOf(IDC_UIBASE_LOGIN).left - 4);
  EXPECT_EQ(left, rectOf(IDC_UIBASE_PNG).left);
  EXPECT_EQ((std::vector<int>{rectOf(IDC_UIBASE_PNG).top, rectOf(IDC_UIBASE_LOGIN).top, rectOf(IDC_UIBASE_TAB).top}),
            (std::vector<int>{tops[0], tops[1], tops[2]}));
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, DarkStyleGivesControlsWhiteTextOnItsBrush) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  uibase::Canvas canvas(4, 4);
  const HWND label = dialog.GetDlgItem(IDC_UIBASE_LABEL)->GetSafeHwnd();
  dialog.m_nSkinStyle = TBaseDialog::kSkinTitleStrip;
  // A WM_CTLCOLOR message carries the DC in wParam and the control in lParam. The handler sets the
  // colours on that DC and returns the background brush as the result, so both have to be checked.
  const LRESULT brush = dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc.GetSafeHdc()),
                                           reinterpret_cast<LPARAM>(label));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), static_cast<HBRUSH>(dialog.m_brBack));
  EXPECT_EQ(canvas.dc.GetTextColor(), RGB(255, 255, 255));
  EXPECT_EQ(canvas.dc.GetBkMode(), TRANSPARENT);
  dialog.m_nSkinStyle = TBaseDialog::kSkinPlain;
  EXPECT_NE(reinterpret_cast<HBRUSH>(dialog.SendMessage(WM_CTLCOLORSTATIC,
                                                        reinterpret_cast<WPARAM>(canvas.dc.GetSafeHdc()),
                                                        reinterpret_cast<LPARAM>(label))),
            static_cast<HBRUSH>(dialog.m_brBack));
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, CloseButtonSitsTopRightAndCloses) {
  TestDialog dialog;
  // The request for a close button is a plain 1 and becomes kCloseButtonLoaded once SetCloseButton
  // has set the button up.
  dialog.m_nCloseButton = 1;
  dialog.m_nTitleHeight = 30;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  EXPECT_EQ(dialog.SetCloseButton(), 0);
  EXPECT_EQ(dialog.m_nCloseButton, TBaseDialog::kCloseButtonLoaded);
  CRect client, button;
  dialog.GetClientRect(&client);
  dialog.m_btnClose.GetWindowRect(&button);
  dialog.ScreenToClient(&button);
  // 36 from the right with a width of 32 leaves a margin of 4 pixels.
  EXPECT_EQ(button.left, client.Width() - 36);
  EXPECT_EQ(button.top, 3);
  EXPECT_EQ(button.Width(), 32);
  dialog.SetWindowPos(nullptr, 0, 0, client.Width() + 50, client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  dialog.m_btnClose.GetWindowRect(&button);
  dialog.ScreenToClient(&button);
  EXPECT_EQ(button.left, client.Width() + 50 - 36) << "it follows the size";
  ui::testing::Click(dialog.m_btnClose.GetSafeHwnd());
  EXPECT_TRUE(PumpUntil([&] { return !dialog.IsWindowVisible(); }, 2000)) << "the close button cancels";
  // Cancelling a modeless dialog may just hide it, so the window can still exist here and has to
  // be destroyed.
  if (::IsWindow(dialog.GetSafeHwnd())) dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, GrowingUntilTheContentFitsResetsTheScroll) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.ModifyStyle(0, WS_VSCROLL);
  dialog.SetWindowPos(nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
  dialog.m_nContentHeight = 600;
  dialog.Relayout();
  dialog.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  // One page down moves by 50, well inside the room of 600 of content against a window 200 high.
  EXPECT_EQ(dialog.m_nScrollY, 50);
  EXPECT_EQ(dialog.lastScrollY, -50);
  // At 700 the content of 600 fits, so an old scroll position would leave its top cut off with no
  // way to scroll back. The position, the layout and the bar's range are therefore all reset.
  dialog.SetWindowPos(nullptr, 0, 0, 400, 700, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dialog.m_nScrollY, 0);
  EXPECT_EQ(dialog.lastScrollY, 0) << "the content is laid out again at the top";
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL};
  dialog.GetScrollInfo(SB_VERT, &info);
  EXPECT_EQ(info.nMax, 0);
  dialog.DestroyWindow();
}

TEST_F(TBaseDialogTest, SkinWithTitleStripPaintsStripAndBody) {
  TestDialog dialog;
  EXPECT_EQ(dialog.LoadSkinImage(L"", 100, 30), -2);
  ASSERT_EQ(dialog.LoadSkinImage(L"titlebg.png", TBaseDialog::kSkinTitleStrip, 30), 0);
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.SetTitle(L"标题", RGB(255, 255, 255));
  dialog.ShowWindow(SW_SHOW);
  dialog.RedrawWindow();
  const QImage image = ui::testing::Grab(dialog.GetSafeHwnd());
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 5), QColor(0, 34, 93));
  // The body has one fixed colour, so a pixel inside the strip that differs from it shows that
  // something else was painted there.
  EXPECT_NE(image.pixelColor(20, 15), QColor(0, 34, 93)) << "the title strip is the skin picture";
  // The memory DC appears with painting and has to be gone once the window is destroyed.
  ASSERT_NE(dialog.m_pMemDC, nullptr);
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_pMemDC, nullptr);
}

// The title strip's text box is 220/938 of the width; a longer title spills over both ends around the box's
// centre rather than losing its first and last letters, and a short one stays inside the box.
TEST_F(TBaseDialogTest, TitleTextIsNotCutToItsBox) {
  struct Case {
    const wchar_t* title;
    bool spills;
  };
  const Case cases[] = {{L"Parameter settings", true}, {L"参数", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.title).GetString());
    TestDialog dialog;
    ASSERT_EQ(dialog.LoadSkinImage(L"titlebg.png", TBaseDialog::kSkinTitleStrip, 30), 0);
    ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
    dialog.SetWindowPos(nullptr, 0, 0, 600, 300, SWP_NOMOVE | SWP_NOZORDER);
    dialog.SetTitle(c.title, RGB(255, 0, 255));
    dialog.ShowWindow(SW_SHOW);
    dialog.RedrawWindow();
    const QImage image = ui::testing::Grab(dialog.GetSafeHwnd());
    ASSERT_FALSE(image.isNull());
    CRect client;
    dialog.GetClientRect(client);
    // The box runs from 355/938 of the width for 220/938 of it. At a client width of 600 that is
    // 227 to 367, with integer division rounding down.
    const int boxLeft = client.Width() * 355 / 938;
    const int boxRight = boxLeft + client.Width() * 220 / 938;
    // Looks for one strongly magenta pixel in the strip's 30 rows between two columns. The
    // thresholds let slightly blended glyph pixels count, and the range is held to the picture.
    auto titleInk = [&](int from, int to) {
      for (int y = 0; y < 30; ++y) {
        for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) {
          const QColor color = image.pixelColor(x, y);
          if (color.red() > 200 && color.green() < 80 && color.blue() > 200) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(titleInk(boxLeft, boxRight));
    EXPECT_EQ(titleInk(0, boxLeft), c.spills) << "left of the title box";
    EXPECT_EQ(titleInk(boxRight, client.Width()), c.spills) << "right of the title box";
    dialog.DestroyWindow();
  }
}

// The main window as the dialog bases see it: a pump that reports the program closing.
class FakeMainDlg : public CMainDlgServices {
 public:
  // Notes how many messages were asked for, and answers with the code a closing program gives when
  // the flag is set.
  int DoEvents(int count) override {
    asked = count;
    return closing ? -100 : 0;
  }
  CLang& GetLang() override { return g_Lang; }
  CWnd* GetWnd() override { return nullptr; }
  bool closing = false;
  int asked = 0;
};

TEST_F(TBaseDialogTest, PumpMessagesAsksTheMainWindowAndStopsWhenClosing) {
  TestDialog dialog;
  EXPECT_EQ(dialog.PumpMessages(), 0) << "no main window yet";
  FakeMainDlg main;
  g_pMainDlg = &main;
  EXPECT_EQ(dialog.PumpMessages(), 0);
  // PumpMessages leaves the pumping to the main window, asking for 64 messages, and hands its
  // answer back unchanged; -100 below is how a long loop learns that it must stop.
  EXPECT_EQ(main.asked, 64);
  main.closing = true;
  EXPECT_EQ(dialog.PumpMessages(), -100);
  // main is a local object, so the global pointer must not outlive it.
  g_pMainDlg = nullptr;
}

// A page whose job sleeps for `sleepMs` and then answers with `flag`.
class JobPage : public CHttpRecordTBaseDialog {
 public:
  explicit JobPage(const wchar_t* lang = L"zh-cn") : CHttpRecordTBaseDialog(IDD_UIBASE_PAGE, nullptr, nullptr, lang) {}
  // Ends the job while this part of the object still exists. The worker runs Thread() and reads
  // sleepMs and flag, which would be gone by the time the base destructor runs.
  ~JobPage() override { Kill(-1); }
  // Runs on the worker thread and touches the page through PostJobResult, which hands the text
  // over to the window thread. Both settings must be in place before StartJob.
  int Thread() override {
    Sleep(static_cast<DWORD>(sleepMs));
    PostJobResult("{\"code\":0,\"error\":\"OK\"}", flag);
    return 0;
  }
  // Called on the window thread, for real results as well as for the time-out answer, so the two
  // vectors need no lock.
  int OnJobResult(const std::string& text, int resultFlag) override {
    results.push_back(text);
    flags.push_back(resultFlag);
    return 0;
  }
  int sleepMs = 0;
  int flag = 0;
  std::vector<std::string> results;
  std::vector<int> flags;
};

TEST_F(TBaseDialogTest, JobResultComesBackOnTheWindowThread) {
  JobPage page;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
  page.StartJob(60, -1, -1);
  // The job may already be finished, but its result cannot be handled until the test pumps, so the
  // animation is still there.
  EXPECT_TRUE(::IsWindow(page.m_gifPic.GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return !page.results.empty(); }));
  EXPECT_EQ(page.results[0], "{\"code\":0,\"error\":\"OK\"}");
  EXPECT_FALSE(::IsWindow(page.m_gifPic.GetSafeHwnd())) << "EndJob removes the busy animation";
  page.DestroyWindow();
}

TEST_F(TBaseDialogTest, TheDefaultButtonMessagesNeverReachTheJobResultHandler) {
  JobPage page;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
  // SetDefID sends DM_SETDEFID, which is WM_USER + 1, a number in the range where windows also
  // define their own messages. A job message with the same number would take the default button's
  // id for a pointer.
  page.SetDefID(IDCANCEL);  // wParam 2: taken for a heap text, it would be freed
  EXPECT_EQ(LOWORD(page.GetDefID()), IDCANCEL);
  ui::testing::PumpFor(20);
  EXPECT_TRUE(page.results.empty());
  page.DestroyWindow();
}

TEST_F(TBaseDialogTest, BusyAnimationIsPlacedWhereThePageAsks) {
  JobPage page;
  // Keeps the job running while the position of the animation is measured.
  page.sleepMs = 200;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
  CRect client;
  page.GetClientRect(&client);
  page.StartJob(60, 40, -1);
  CRect busy;
  page.m_gifPic.GetWindowRect(&busy);
  page.ScreenToClient(&busy);
  // x was given as -1 and is worked out from the page width, while the 40 given for y is used as
  // it stands.
  EXPECT_EQ(busy.left, (client.Width() - 90) / 2);
  EXPECT_EQ(busy.top, 40);
  EXPECT_EQ(busy.Width(), 85);
  EXPECT_EQ(busy.Height(), 85);
  EXPECT_EQ(page.m_gifPic.GetDlgCtrlID(), 34952);
  ASSERT_TRUE(PumpUntil([&] { return !page.results.empty(); }));
  page.DestroyWindow();
}

TEST_F(TBaseDialogTest, JobTimeOutAnswersAndDropsTheLateResult) {
  JobPage page;
  // The job needs 1.5 seconds and is allowed 1, so the time-out answer comes first and the job's
  // own result about half a second later.
  page.sleepMs = 1500;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
  page.StartJob(1, 10, 10);
  ASSERT_TRUE(PumpUntil([&] { return !page.results.empty(); }, 5000));
  EXPECT_EQ(page.results[0], "{\"code\":-10090901,\"message\":\"time out\"}");
  EXPECT_EQ(page.flags[0], 0);
  EXPECT_FALSE(::IsWindow(page.m_gifPic.GetSafeHwnd()));
  // Once the worker has ended, its late result has been posted. The pump after it delivers
  // whatever is queued, so a count of 1 means the result was dropped and not that it is still on
  // its way.
  ASSERT_TRUE(PumpUntil([&] { return page.IsExited() != 0; }, 5000));
  ui::testing::PumpFor(50);
  EXPECT_EQ(page.results.size(), 1u) << "the late result with flag 0 is dropped";

  // A late result with another flag still arrives.
  page.results.clear();
  page.flags.clear();
  // The first result is again the time-out answer and the second is the job's own, let through
  // because its flag is not 0.
  page.flag = -1;
  page.StartJob(1, 10, 10);
  ASSERT_TRUE(PumpUntil([&] { return page.results.size() >= 2; }, 5000));
  EXPECT_EQ(page.flags[1], -1);
  page.DestroyWindow();
}

// A job that changes its kind as it goes and clears it at its end, as the pages' export jobs do, while the window
// thread asks for it the way their handlers do (run under the thread sanitizer).
class KindPage : public JobPage {
 public:
  int Thread() override {
    for (int i = 0; i < 2000; ++i) m_nJobKind = i % 2 == 0 ? 7 : 8;
    m_nJobKind = 0;
    return 0;
  }
};

TEST_F(TBaseDialogTest, TheJobKindIsReadWhileTheJobChangesIt) {
  KindPage page;
  ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
  // Set before the start: with the initial value the loop below could end before the worker has
  // written anything.
  page.m_nJobKind = 7;
  ASSERT_EQ(page.Start(CHttpRecordTBaseDialog::kJobStackBytes), 0);
  // What a handler does: ask which job runs, until the job has cleared its kind.
  while (page.m_nJobKind == 7 || page.m_nJobKind == 8) {}
  // KindPage's Thread() override is gone before the JobPage destructor gets to its own Kill, so
  // the job is stopped here while the page is whole.
  page.Kill(-1);
  EXPECT_EQ(page.m_nJobKind, 0);
  page.DestroyWindow();
}

TEST_F(TBaseDialogTest, PageTextsFollowTheLanguageWithFallbackToChinese) {
  // The shared test environment leaves the language table as it is, so the test loads the one it
  // needs.
  ASSERT_EQ(CLang::LoadLangXml(CStringA(CString(TELVANE_TEST_SKIN_DIR) + L"/lang.xml")), kLangXmlLoaded);
  // "en" finds the same table as "en-us", while a language without a table falls back to Chinese.
  const struct {
    const wchar_t* lang;
    const wchar_t* add;
  } cases[] = {{L"en-us", L"Add"}, {L"en", L"Add"}, {L"de-de", L"增加"}, {L"zh-cn", L"增加"}};
  for (const auto& c : cases) {
    JobPage page(c.lang);
    ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
    page.InitLayout();
    CString add;
    page.GetDlgItemText(759, add);
    EXPECT_EQ(add, CString(c.add)) << c.lang;
    page.DestroyWindow();
  }
}

}  // namespace

TEST_F(TBaseDialogTest, BrowseDirToItemWritesTheChosenFolderIntoTheControl) {
  TestDialog dialog(L"en-us");
  ASSERT_TRUE(dialog.Create(IDD_UIBASE_GALLERY, nullptr));
  dialog.SetDlgItemText(IDC_UIBASE_LABEL, L"unchanged");

  ui::FileDialogRequest seen;
  // The answer is registered before the call that opens the dialog, and seen keeps what was asked
  // for, so kind and title can be checked afterwards.
  ui::testing::AnswerNextFileDialog({"/tmp"}, &seen);
  EXPECT_FALSE(BrowseDirToItem(IDC_UIBASE_LABEL, &dialog).IsEmpty());
  EXPECT_EQ(seen.kind, ui::FileDialogRequest::Folder);
  EXPECT_EQ(seen.title, dialog.GetText("TIP_SELECT_DIR_INFO", L"浏览文件夹").GetString());
  CString shown;
  dialog.GetDlgItemText(IDC_UIBASE_LABEL, shown);
  EXPECT_NE(shown, CString(L"unchanged"));

  // A folder whose path is longer than the shell's old limit of 260 characters is still a choice.
  const std::string deep = "/tmp/" + std::string(150, 'a') + "/" + std::string(150, 'b');
  ui::testing::AnswerNextFileDialog({deep});
  const CString chosen = BrowseDirToItem(IDC_UIBASE_LABEL, &dialog);
  EXPECT_EQ(win::ToNativePath(chosen.GetString()), deep);
  dialog.GetDlgItemText(IDC_UIBASE_LABEL, shown);
  EXPECT_EQ(shown, chosen);

  ui::testing::AnswerNextFileDialog({});  // cancelled: the control keeps its text
  dialog.SetDlgItemText(IDC_UIBASE_LABEL, L"kept");
  EXPECT_TRUE(BrowseDirToItem(IDC_UIBASE_LABEL, &dialog).IsEmpty());
  dialog.GetDlgItemText(IDC_UIBASE_LABEL, shown);
  EXPECT_EQ(shown, CString(L"kept"));
  dialog.DestroyWindow();
}
