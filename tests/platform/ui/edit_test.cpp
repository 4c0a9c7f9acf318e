// Edit boxes: typing through the message path, the number-only, password, read-only and limit styles, the
// notifications in order, and multi-line text with CR LF.
#include "platform/ui/edit.h"
#include "platform/ui/ipaddress.h"

#include "tests/platform/ui/controls_fixture.h"

namespace {

using uitest::ControlsTest;

// Reads the text through the window's wrapper, so it serves plain, subclassed and program-created
// boxes alike.
CString TextOf(HWND hwnd) {
  CString text;
  CWnd::FromHandle(hwnd)->GetWindowText(text);
  return text;
}

TEST_F(ControlsTest, TypedCharactersReachTheBoxAndEachChangeIsReported) {
  HWND edit = dialog.Item(IDC_TEST_EDIT);
  ui::testing::Type(edit, L"ab1");
  EXPECT_EQ(TextOf(edit), CString(L"ab1"));
  EXPECT_EQ(dialog.CommandsFrom(IDC_TEST_EDIT), (std::vector<UINT>{EN_CHANGE, EN_CHANGE, EN_CHANGE}));
  CEdit* box = static_cast<CEdit*>(CWnd::FromHandle(edit));
  EXPECT_TRUE(box->GetModify());
  // The start values are impossible positions, so outputs left unwritten would fail. After three
  // letters the caret stands at 3 with nothing selected.
  int start = -1, end = -1;
  box->GetSel(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 3);
}

TEST_F(ControlsTest, SettingTheTextReportsOneChangeOnlyForSingleLineBoxes) {
  SetWindowText(dialog.Item(IDC_TEST_EDIT), L"新的");
  SetWindowText(dialog.Item(IDC_TEST_MEMO), L"line1\r\nline2");
  // The fixture clears the records after creating the dialog, so this one change comes from the
  // call above.
  EXPECT_EQ(dialog.CommandsFrom(IDC_TEST_EDIT), std::vector<UINT>{EN_CHANGE});
  EXPECT_TRUE(dialog.CommandsFrom(IDC_TEST_MEMO).empty());
  EXPECT_EQ(TextOf(dialog.Item(IDC_TEST_EDIT)), CString(L"新的"));
  EXPECT_EQ(TextOf(dialog.Item(IDC_TEST_MEMO)), CString(L"line1\r\nline2"));
  EXPECT_EQ(::SendMessage(dialog.Item(IDC_TEST_MEMO), EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_FALSE(::SendMessage(dialog.Item(IDC_TEST_EDIT), EM_GETMODIFY, 0, 0)) << "a set text is no user change";
}

TEST_F(ControlsTest, RefusedCharactersLeaveTheTextAlone) {
  // prepare puts the box into the state under test, and is empty where the control's own style
  // already does the refusing.
  struct Case {
    int id;
    const wchar_t* typed;
    const wchar_t* expected;
    std::function<void(CEdit&)> prepare;
  };
  const Case cases[] = {
      {IDC_TEST_NUMBER, L"1a-2", L"12", nullptr},
      {IDC_TEST_EDIT, L"abcd", L"abc", [](CEdit& e) { e.SetLimitText(3); }},
      {IDC_TEST_EDIT, L"xyz", L"", [](CEdit& e) { e.SetReadOnly(TRUE); }},
  };
  for (const Case& c : cases) {
    HWND hwnd = dialog.Item(c.id);
    CEdit& edit = *static_cast<CEdit*>(CWnd::FromHandle(hwnd));
    // IDC_TEST_EDIT serves two cases, so the text and limit left by one must be undone before the
    // next. A limit of 0 means the largest size allowed, not an empty box.
    edit.SetWindowText(L"");
    edit.SetReadOnly(FALSE);
    edit.SetLimitText(0);
    if (c.prepare) c.prepare(edit);
    ui::testing::Type(hwnd, c.typed);
    EXPECT_EQ(TextOf(hwnd), CString(c.expected)) << c.typed;
  }
  // The last case left the box read-only, and the window style must show that.
  EXPECT_EQ(GetWindowLong(dialog.Item(IDC_TEST_EDIT), GWL_STYLE) & ES_READONLY, ES_READONLY);
}

TEST_F(ControlsTest, TheLimitReportsMaxTextWhenItRefuses) {
  HWND hwnd = dialog.Item(IDC_TEST_EDIT);
  ::SendMessage(hwnd, EM_LIMITTEXT, 2, 0);
  EXPECT_EQ(::SendMessage(hwnd, EM_GETLIMITTEXT, 0, 0), 2);
  ui::testing::Type(hwnd, L"abc");
  // "a" and "b" each report a change; "c" would exceed the limit of 2, so it reports EN_MAXTEXT
  // and no third change.
  const auto codes = dialog.CommandsFrom(IDC_TEST_EDIT);
  EXPECT_EQ(codes.back(), EN_MAXTEXT);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 2);
}

TEST_F(ControlsTest, PasswordBoxesHideTheTextButGiveItToTheProgram) {
  HWND hwnd = dialog.Item(IDC_TEST_PASSWORD);
  CEdit& edit = *static_cast<CEdit*>(CWnd::FromHandle(hwnd));
  EXPECT_NE(edit.GetPasswordChar(), 0);
  ui::testing::Type(hwnd, L"secret");
  EXPECT_EQ(TextOf(hwnd), CString(L"secret"));
  // The shown picture does not change with the letters typed, only with their count.
  const QImage hidden = ui::testing::Grab(hwnd);
  // Six letters again, as in "secret", so the pictures can differ only if the letters themselves
  // show.
  edit.SetWindowText(L"abcdef");
  EXPECT_EQ(ui::testing::Grab(hwnd), hidden);
  // Character 0 turns hiding off, which also clears the style bit and shows the letters.
  edit.SetPasswordChar(0);
  EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE) & ES_PASSWORD, 0);
  EXPECT_NE(ui::testing::Grab(hwnd), hidden);
}

TEST_F(ControlsTest, FocusMovesReportKillFocusThenSetFocus) {
  // The expected list starts with this box losing the focus, so the test cannot go on from any
  // other state.
  ASSERT_EQ(GetFocus(), dialog.Item(IDC_TEST_EDIT)) << "the dialog focuses its first control";
  SetFocus(dialog.Item(IDC_TEST_NUMBER));
  SetFocus(dialog.Item(IDC_TEST_EDIT));
  // The whole record is compared, not CommandsFrom, because the order between two controls is what
  // matters.
  EXPECT_EQ(dialog.commands, (std::vector<uitest::Notice>{{IDC_TEST_EDIT, EN_KILLFOCUS},
                                                         {IDC_TEST_NUMBER, EN_SETFOCUS},
                                                         {IDC_TEST_NUMBER, EN_KILLFOCUS},
                                                         {IDC_TEST_EDIT, EN_SETFOCUS}}));
}

TEST_F(ControlsTest, ASubclassCanSwallowCharactersBeforeTheBoxSeesThem) {
  class UpperOnly : public CEdit {
   protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // Returning without calling the base class is what drops the character. Only a to z are
      // caught, so of "aBc" just the "B" arrives.
      if (message == WM_CHAR && wParam >= L'a' && wParam <= L'z') return 0;
      return CEdit::WindowProc(message, wParam, lParam);
    }
  } edit;
  ASSERT_TRUE(edit.SubclassDlgItem(IDC_TEST_EDIT, &dialog));
  ui::testing::Type(edit.m_hWnd, L"aBc");
  EXPECT_EQ(TextOf(edit.m_hWnd), CString(L"B"));
  // The control belongs to the dialog and outlives this local object, so it is handed back before
  // the object goes.
  edit.UnsubclassWindow();
}

TEST_F(ControlsTest, EditBoxesCreatedByTheProgramWork) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, CRect(5, 5, 80, 25), &dialog, 4321));
  ui::testing::Type(edit.m_hWnd, L"4x2");
  EXPECT_EQ(TextOf(edit.m_hWnd), CString(L"42"));
  EXPECT_EQ(dialog.CommandsFrom(4321).back(), EN_CHANGE);
}

TEST_F(ControlsTest, IpAddressBoxKeepsFourFieldsUpTo255) {
  CIPAddressCtrl ip;
  ASSERT_TRUE(ip.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 140, 22), &dialog, 4900));
  // Blank means that no field is filled, which is not the same as 0.0.0.0.
  EXPECT_TRUE(ip.IsBlank());
  ip.SetAddress(192, 168, 1, 20);
  BYTE a = 0, b = 0, c = 0, d = 0;
  // The return value is the number of filled fields, not a success flag.
  EXPECT_EQ(ip.GetAddress(a, b, c, d), 4);
  EXPECT_EQ(std::vector<int>({a, b, c, d}), (std::vector<int>{192, 168, 1, 20}));
  ip.ClearAddress();
  // In the third field "30" is accepted, but another 0 would make 300, so it is dropped and 30
  // stays. The last dot would open a fifth field and is dropped too.
  ui::testing::Type(ip.m_hWnd, L"10.0.300.5.");
  CString text;
  ip.GetWindowText(text);
  EXPECT_EQ(text, CString(L"10.0.30.5")) << "a field above 255 and a fifth field are refused";
  DWORD address = 0;
  EXPECT_EQ(ip.GetAddress(address), 4);
  // The first field goes into the highest byte, which gives 0x0A001E05.
  EXPECT_EQ(address, MAKEIPADDRESS(10, 0, 30, 5));
  EXPECT_EQ(dialog.CommandsFrom(4900).back(), EN_CHANGE);
}

}  // namespace
