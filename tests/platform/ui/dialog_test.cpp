// Dialogs from the compiled resource script: templates and dialog units, modal loops ended by EndDialog from a
// timer (nested), dialog keys, data exchange, message boxes answered by a script, and owner-drawn buttons.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/button.h"
#include "platform/ui/dc.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/static.h"
#include "platform/ui/testing.h"
#include "tests/platform/ui/test_resource.h"

namespace {

using ui::testing::PumpUntil;

// Emptying the queue before each test delivers messages that earlier windows left behind, so they
// are not handled in the middle of a later test's dialog.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureApplication();
    ui::PumpMessages(100000);
  }
};

TEST_F(DialogTest, ResourceScriptCompilesTemplatesAndStrings) {
  const ui::DialogTemplate* dialog = ui::FindDialogTemplate(IDD_TEST_MODAL);
  ASSERT_NE(dialog, nullptr);
  // The template holds dialog units, not pixels; the next test turns the same 200 x 100 into 300 x
  // 150 pixels.
  EXPECT_EQ(dialog->cx, 200);
  EXPECT_EQ(dialog->cy, 100);
  EXPECT_STREQ(dialog->caption, L"Test dialog");
  EXPECT_STREQ(dialog->fontFace, L"宋体");
  EXPECT_EQ(dialog->fontSize, 9);
  // This must stop the test on failure, because items 0, 1 and 7 are read below and a shorter
  // table would be read past its end.
  ASSERT_EQ(dialog->itemCount, 8);
  const ui::DialogItemTemplate& label = dialog->items[0];
  EXPECT_STREQ(label.className, L"Static");
  EXPECT_STREQ(label.text, L"标签");
  EXPECT_EQ(label.style & (WS_CHILD | WS_VISIBLE | WS_GROUP), static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_GROUP));
  // Button types are numbers in the low bits, not separate flags, so the type is cut out with
  // BS_TYPEMASK and compared whole. Testing with BS_AUTOCHECKBOX (3) as a mask would also match
  // BS_DEFPUSHBUTTON (1).
  EXPECT_EQ(dialog->items[1].style & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX));
  const ui::DialogItemTemplate& cancel = dialog->items[7];
  EXPECT_EQ(cancel.id, IDCANCEL);
  EXPECT_EQ(cancel.style & WS_TABSTOP, 0u) << "NOT WS_TABSTOP takes the default bit out";
  const ui::DialogTemplate* page = ui::FindDialogTemplate(IDD_TEST_PAGE);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->items[0].style & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  CString hello;
  ASSERT_TRUE(hello.LoadString(IDS_TEST_HELLO));
  EXPECT_EQ(hello, CString(L"Hello \"world\""));
}

TEST_F(DialogTest, DialogUnitsFollowTheTemplateFont) {
  // Base units are the character width and height of the font in pixels. A horizontal dialog unit
  // is a quarter of the width, a vertical one an eighth of the height.
  EXPECT_EQ(ui::BaseUnitsForFont(L"宋体", 9).cx, 6);
  EXPECT_EQ(ui::BaseUnitsForFont(L"宋体", 9).cy, 12);
  EXPECT_EQ(ui::BaseUnitsForFont(L"MS Shell Dlg", 8).cx, 6);
  EXPECT_EQ(ui::BaseUnitsForFont(L"MS Shell Dlg", 8).cy, 13);
  CDialog dialog(IDD_TEST_MODAL);
  // The callback must be queued before DoModal, which returns only when the dialog has ended. It
  // runs inside the modal loop, so the captured locals are still alive.
  ui::testing::AnswerNextModal([&](HWND hwnd) {
    CRect client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.Width(), 300);   // 200 units * 6 / 4
    EXPECT_EQ(client.Height(), 150);  // 100 units * 12 / 8
    CRect ok;
    // The rectangle comes in screen coordinates, and the call below converts just its left and top
    // as one POINT. Right and bottom stay in screen coordinates, so Width() and Height() mean
    // nothing after it.
    GetWindowRect(GetDlgItem(hwnd, IDOK), &ok);
    ::ScreenToClient(hwnd, reinterpret_cast<LPPOINT>(&ok.left));
    EXPECT_EQ(ok.left, 135);  // 90 * 6 / 4
    EXPECT_EQ(ok.top, 120);   // 80 * 12 / 8
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
}

// A dialog that ends itself from a timer, optionally opening a nested modal dialog first.
class TimedDialog : public CDialog {
 public:
  // The log and the nested dialog are borrowed, so both must outlive this object's DoModal.
  TimedDialog(int result, std::vector<std::string>* log, TimedDialog* nested = nullptr)
      : CDialog(IDD_TEST_MODAL), m_result(result), m_log(log), m_nested(nested) {}
  INT_PTR nestedResult = 0;

 protected:
  // The timer only fires once messages are being pumped, so the dialog ends from inside its
  // running loop and not during creation.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(1, 10, nullptr);
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    // The timer is stopped first because the nested loop below also delivers this window's
    // messages. A timer still running would enter OnTimer again and open the inner dialog a second
    // time.
    KillTimer(id);
    if (m_nested) {
      m_log->push_back("outer opens inner");
      // This blocks until the inner dialog ends, with the outer handler still on the stack. The
      // outer EndDialog is therefore reached only after the inner result is stored.
      nestedResult = m_nested->DoModal();
      m_log->push_back("inner returned");
    }
    m_log->push_back("end " + std::to_string(m_result));
    EndDialog(m_result);
  }
  DECLARE_MESSAGE_MAP()

 private:
  int m_result;
  std::vector<std::string>* m_log;
  TimedDialog* m_nested;
};

// Without this map WM_TIMER would not reach OnTimer, and neither dialog would end.
BEGIN_MESSAGE_MAP(TimedDialog, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(DialogTest, ModalLoopsEndedFromTimersNest) {
  // Declared before the dialogs because both keep its address.
  std::vector<std::string> log;
  TimedDialog inner(7, &log);
  TimedDialog outer(42, &log, &inner);
  EXPECT_EQ(outer.DoModal(), 42);
  EXPECT_EQ(outer.nestedResult, 7);
  // "end 7" between the two outer entries shows that the inner loop ran to its end while the outer
  // one was waiting.
  EXPECT_EQ(log, (std::vector<std::string>{"outer opens inner", "end 7", "inner returned", "end 42"}));
  EXPECT_EQ(outer.m_hWnd, nullptr) << "DoModal destroys the window";
}

TEST_F(DialogTest, EndDialogDuringInitSkipsTheLoop) {
  // No scripted answer is queued here, so if the loop were entered in spite of EndDialog, nothing
  // in the test would end it.
  class Quick : public CDialog {
   public:
    Quick() : CDialog(IDD_TEST_MODAL) {}
    BOOL OnInitDialog() override {
      EndDialog(3);
      return TRUE;
    }
  } quick;
  EXPECT_EQ(quick.DoModal(), 3);
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheModalDialogRuns) {
  CDialog owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CDialog modal(IDD_TEST_MODAL, &owner);
  // It starts as TRUE so that a callback that never ran fails the check below instead of passing
  // it.
  BOOL ownerEnabledInside = TRUE;
  ui::testing::AnswerNextModal([&](HWND hwnd) {
    ownerEnabledInside = owner.IsWindowEnabled();
    modal.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  EXPECT_FALSE(ownerEnabledInside);
  // The owner must be usable again by the time DoModal returns, not at some later message.
  EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogTest, EnterAndEscapeAnswerTheDialog) {
  // focusId is the control that receives the key, and expected is what DoModal then returns.
  struct Case {
    int key;
    const wchar_t* text;
    int focusId;
    INT_PTR expected;
  };
  const std::vector<Case> cases = {
      {VK_RETURN, L"\r", IDC_TEST_CHECK, IDOK},            // Enter on a non-button: the default button
      {VK_RETURN, L"\r", IDC_TEST_BUTTON, IDC_TEST_BUTTON},  // Enter on a push button presses it
      {VK_ESCAPE, L"\x1b", IDC_TEST_CHECK, IDCANCEL},
  };
  for (const auto& c : cases) {
    class Answering : public CDialog {
     public:
      Answering() : CDialog(IDD_TEST_MODAL) {}
      // The test button has no dialog result of its own, so its command is turned into one. That
      // lets the second case tell a pressed button from the default OK; IDOK and IDCANCEL go on to
      // the base class, which ends the dialog.
      BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_TEST_BUTTON) {
          EndDialog(IDC_TEST_BUTTON);
          return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
      }
    } dialog;
    ui::testing::AnswerNextModal([&](HWND hwnd) { ui::testing::KeyPress(GetDlgItem(hwnd, c.focusId), c.key, c.text); });
    EXPECT_EQ(dialog.DoModal(), c.expected) << "key " << c.key << " on " << c.focusId;
  }
}

// Data exchange binds controls once and moves values both ways.
class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(IDD_TEST_MODAL) {}
  CButton m_check;
  CStatic m_label;
  int m_checked = 1;
  // A zero-based index within the radio group, so 1 stands for IDC_TEST_RADIO2, and -1 would mean
  // that none is chosen.
  int m_radio = 1;
  int exchanges = 0;

 protected:
  // One function serves both directions, chosen by the exchange object: members to controls on
  // UpdateData(FALSE), controls to members on UpdateData(TRUE). DDX_Radio has to be given the
  // first button of the group, from which it counts the index.
  void DoDataExchange(CDataExchange* dx) override {
    ++exchanges;
    DDX_Control(dx, IDC_TEST_CHECK, m_check);
    DDX_Control(dx, IDC_TEST_LABEL, m_label);
    DDX_Check(dx, IDC_TEST_CHECK, m_checked);
    DDX_Radio(dx, IDC_TEST_RADIO1, m_radio);
  }
};

TEST_F(DialogTest, DataExchangeBindsControlsAndMovesValues) {
  ExchangeDialog dialog;
  ui::testing::AnswerNextModal([&](HWND hwnd) {
    EXPECT_EQ(dialog.m_check.m_hWnd, GetDlgItem(hwnd, IDC_TEST_CHECK));
    // FromHandlePermanent finds only objects the program attached itself, so this proves that
    // m_label is the bound object and not a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(hwnd, IDC_TEST_LABEL)), &dialog.m_label);
    EXPECT_EQ(dialog.m_check.GetCheck(), BST_CHECKED) << "UpdateData(FALSE) in OnInitDialog";
    EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_TEST_RADIO2), BST_CHECKED);
    // The clicks take the check from 1 to 0 and the radio index from 1 to 0. The members change
    // only when OK copies the controls back.
    ui::testing::Click(GetDlgItem(hwnd, IDC_TEST_CHECK));
    ui::testing::Click(GetDlgItem(hwnd, IDC_TEST_RADIO1));
    ui::testing::Click(GetDlgItem(hwnd, IDOK));  // OnOK: UpdateData(TRUE), EndDialog(IDOK)
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_checked, 0);
  EXPECT_EQ(dialog.m_radio, 0);
  // One pass when the dialog opens and one on OK.
  EXPECT_EQ(dialog.exchanges, 2);
  EXPECT_EQ(dialog.m_check.m_hWnd, nullptr) << "the bound control lets go when its window goes";
}

TEST_F(DialogTest, MessageBoxCarriesTheProgramTitleAndTheScriptedAnswer) {
  std::wstring text, caption;
  // The answer is queued before the box opens, and the two strings receive what the box showed.
  // AfxMessageBox is given no caption, so the one seen must come from the program.
  ui::testing::AnswerNextMessageBox(IDNO, &text, &caption);
  EXPECT_EQ(AfxMessageBox(L"Delete the record?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(text, L"Delete the record?");
  EXPECT_EQ(caption, L"Telvane");
  ui::testing::AnswerNextMessageBox(IDOK, nullptr, &caption);
  EXPECT_EQ(MessageBox(nullptr, L"x", L"Own caption", MB_OK), IDOK);
  EXPECT_EQ(caption, L"Own caption");
  // An answer left in the queue would be given to the box of a later test.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
}

// A test that scripted "OK" for a notice but meets a question must fail, not wait for a person: the box is
// closed unanswered. Should it stay open, a timer closes it after a while and the test fails.
TEST_F(DialogTest, AnAnswerForAButtonTheBoxLacksClosesTheBoxUnanswered) {
  // Only the timer sets this, so it tells a box that closed by itself from one that had to be
  // closed. The timer's callback writes to it by reference and must not run after the test has
  // returned.
  bool rescued = false;
  QObject timerScope;  // the timer goes with the test
  QTimer::singleShot(5000, &timerScope, [&rescued] {
    // "#32770" is the window class of standard Windows dialogs, which finds the box without
    // knowing its caption.
    if (HWND box = FindWindow(L"#32770", nullptr)) {
      rescued = true;
      ui::EndModalLoop(box, IDABORT);
    }
  });
  std::wstring text;
  ui::testing::AnswerNextMessageBox(IDOK, &text);
  // The box has no Cancel button, so IDCANCEL cannot be mistaken for a choice between yes and no.
  EXPECT_EQ(MessageBox(nullptr, L"Delete the record?", nullptr, MB_YESNO), IDCANCEL);
  EXPECT_FALSE(rescued) << "the box waited for an answer nobody gives";
  EXPECT_EQ(text, L"Delete the record?");
  // The answer that did not fit is used up as well.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
}

TEST_F(DialogTest, EscapeOnAYesNoBoxDoesNothingButOnAnOkBoxAnswersOk) {
  ui::testing::AnswerNextModal([](HWND box) {
    ui::testing::KeyPress(GetDlgItem(box, IDOK), VK_ESCAPE, L"\x1b");
  });
  EXPECT_EQ(MessageBox(nullptr, L"ok box", nullptr, MB_OK), IDOK);
  ui::testing::AnswerNextModal([](HWND box) {
    ui::testing::KeyPress(GetDlgItem(box, IDYES), VK_ESCAPE, L"\x1b");
    // The queue gets a moment to run, so that a box that does react to Escape has time to close
    // before the check. The click on Yes then ends the loop.
    ui::testing::PumpFor(20);
    EXPECT_TRUE(IsWindow(box)) << "Escape has nothing to answer on a yes/no box";
    ui::testing::Click(GetDlgItem(box, IDYES));
  });
  EXPECT_EQ(MessageBox(nullptr, L"yes no", nullptr, MB_YESNO), IDYES);
}

// The buttons of a box speak the language the program set for the system's dialogs; an unknown one is English.
TEST_F(DialogTest, MessageBoxButtonsSpeakTheProgramsLanguage) {
  // "RU-RU" in capitals shows that letter case does not matter, and "de-de" stands for a language
  // without texts of its own.
  struct Case {
    const wchar_t* language;
    const wchar_t* yes;
    const wchar_t* no;
  } cases[] = {{L"zh-cn", L"是", L"否"}, {L"RU-RU", L"Да", L"Нет"}, {L"en-us", L"Yes", L"No"}, {L"de-de", L"Yes", L"No"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.language).GetString());
    ui::SetStandardTextLanguage(c.language);
    std::wstring yes, no;
    ui::testing::AnswerNextModal([&](HWND box) {
      wchar_t text[32] = {};
      ::GetWindowText(GetDlgItem(box, IDYES), text, 31);
      // Copied at once because the same buffer takes the other button's text next.
      yes = text;
      ::GetWindowText(GetDlgItem(box, IDNO), text, 31);
      no = text;
      ui::testing::Click(GetDlgItem(box, IDNO));
    });
    EXPECT_EQ(MessageBox(nullptr, L"question", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(no, c.no);
  }
  // The language stays set after the loop, so English is put back for the tests that follow.
  ui::SetStandardTextLanguage(L"en-us");
}

// An owner-drawn button of a child page draws itself through reflection of WM_DRAWITEM.
class RedButton : public CButton {
 public:
  int draws = 0;
  UINT lastState = 0;
  // The device context belongs to the sender of the message, so it is only wrapped here and not
  // released. The two colours make the pressed state visible in a grabbed picture.
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    ++draws;
    lastState = dis->itemState;
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, dis->itemState & ODS_SELECTED ? RGB(0, 0, 255) : RGB(255, 0, 0));
  }
};

class PageDialog : public CDialog {
 public:
  PageDialog() : CDialog(IDD_TEST_PAGE) {}
  RedButton button;
  int clicks = 0;

 protected:
  // Binding the button is what lets the page's WM_DRAWITEM reach RedButton::DrawItem.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_TEST_BUTTON, button); }
  afx_msg void OnButton() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PageDialog, CDialog)
  ON_BN_CLICKED(IDC_TEST_BUTTON, OnButton)
END_MESSAGE_MAP()

TEST_F(DialogTest, OwnerDrawnButtonOnAChildPage) {
  CDialog host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  // Declared after the host, so the page is destroyed before its parent.
  PageDialog page;
  ASSERT_TRUE(page.Create(IDD_TEST_PAGE, &host));
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(::GetParent(page.m_hWnd), host.m_hWnd);
  QImage picture = ui::testing::Grab(host.m_hWnd);
  EXPECT_GT(page.button.draws, 0);
  CRect r;
  // The button's rectangle is in screen coordinates and is moved to the host's. The host is a
  // popup without a border, so its client coordinates are also positions in the picture.
  page.button.GetWindowRect(r);
  host.ScreenToClient(r);
  EXPECT_EQ(picture.pixel(r.CenterPoint().x, r.CenterPoint().y) & 0xFFFFFF, 0xFF0000u);
  // The point is relative to the button. The mouse stays down while the second picture is taken,
  // because the selected state lasts only until the release.
  ui::testing::MouseDown(page.button.m_hWnd, POINT{3, 3});
  ui::PumpMessages(100);
  picture = ui::testing::Grab(host.m_hWnd);
  EXPECT_TRUE(page.button.lastState & ODS_SELECTED);
  EXPECT_EQ(picture.pixel(r.CenterPoint().x, r.CenterPoint().y) & 0xFFFFFF, 0x0000FFu);
  // Releasing over the button completes the click; the press alone has not counted.
  ui::testing::MouseUp(page.button.m_hWnd, POINT{3, 3});
  ui::PumpMessages(100);
  EXPECT_EQ(page.clicks, 1);
}

}  // namespace
