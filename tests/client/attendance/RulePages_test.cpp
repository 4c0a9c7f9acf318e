// The attendance rules page against the test server, headless: the rule query, adding a rule (its year built
// for 2020 at the earliest) and the question for a month without days, two month loads started together, a rule
// in use staying, a day turned into a holiday marked red, a month change while the month load waits on a locked
// table (the window does not wait; the new month loads), the calendar's caption in the page's language, and the
// attendance device picker's moves; gallery pictures in the languages.
#include <gtest/gtest.h>

#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "client/attendance/AttendRuleDlg.h"
#include "client/attendance/AttendSelectDevDlg.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/textwatch.h"
#include "tests/client/attendance/AttendPageFixture.h"
#include "tests/support/HeldTable.h"
#include "tests/support/ProgramEnv.h"

namespace {

using namespace attend_test;

class RulePagesTest : public AttendPageFixture {
 protected:
  std::unique_ptr<CAttendRuleDlg> OpenPage(const wchar_t* lang) {
    auto page = std::make_unique<CAttendRuleDlg>(m_host.get(), lang);
    EXPECT_TRUE(page->Create(IDD_ATTENDRULE_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1250, 650);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    page->SetLanguage(lang);
    return page;
  }
  static bool Idle(CAttendRuleDlg& page) {
    return PumpUntil([&] { return !page.IsRunning() && !page.JobBusy(); }, 20000);
  }
};

TEST_F(RulePagesTest, RuleQueryTable) {
  InitMysqlClientLibrary();
  auto page = OpenPage(L"zh-cn");
  struct Case {
    const wchar_t* id;
    const wchar_t* name;
    const char* expected;
  };
  const Case cases[] = {
      {L"", L"", "select * from attend_rule_v  "},
      {L"abc", L"", "select * from attend_rule_v  "},
      {L"-3", L"", "select * from attend_rule_v  "},
      {L"7", L"", "select * from attend_rule_v    where   RuleID=7 "},
      {L"7", L"D'ay", "select * from attend_rule_v    where   RuleID=7    and    RuleName='D\\'ay' "},
      {L"0", L"Day", "select * from attend_rule_v    where   RuleName='Day' "},
  };
  for (const Case& c : cases) {
    page->SetDlgItemText(IDC_EDIT_RULEID, c.id);
    page->SetDlgItemText(IDC_EDIT_RULENAME, c.name);
    EXPECT_EQ(CStringToUtf8(page->BuildQuery(1)), c.expected) << WideToUtf8(c.id) << "/" << WideToUtf8(c.name);
  }
  page->SetDlgItemText(IDC_EDIT_RULEID, L"");
  page->SetDlgItemText(IDC_EDIT_RULENAME, L"Day");
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  page->DestroyWindow();
}

TEST_F(RulePagesTest, AddBuildsTwentyTwentyAndAnEmptyMonthAsks) {
  auto page = OpenPage(L"zh-cn");
  page->SetDlgItemText(IDC_EDIT_RULEYEAR, L"2019");
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("RuleName")->ctrlId, L"Late");
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  std::wstring question;
  ui::testing::AnswerNextMessageBox(IDNO, &question);
  page->OnAddRule();
  ASSERT_TRUE(PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 20000));
  const std::string rule = Value("SELECT MAX(RuleID) FROM attend_rule WHERE RuleName='Late'");
  EXPECT_EQ(page->CurrentRule, std::stoll(rule));
  EXPECT_EQ(Value("SELECT CONCAT_WS('|', BeginTM, EndTM, OverTM, NextDateTM) FROM attend_rule WHERE RuleID=" + rule),
            "08:00:00|18:00:00|19:00:00|23:59:59")
      << "the form starts on a day shift";
  EXPECT_EQ(Value("SELECT CONCAT(COUNT(*),'|',MIN(RuleDate),'|',MAX(RuleDate)) FROM attend_holiday WHERE RuleID=" + rule),
            "366|2020-01-01|2020-12-31");
  EXPECT_NE(question.find(L"是否需要生成对应规则"), std::wstring::npos) << "the shown month has no days";
  EXPECT_EQ(page->DayList.GetItemCount(), 0);
  EXPECT_EQ(page->m_list.GetItemCount(), 2) << "the list was queried again";
  page->DestroyWindow();
}

TEST_F(RulePagesTest, TwoMonthLoadsStartedTogetherShowTheMonthAndAskNothing) {
  auto page = OpenPage(L"zh-cn");
  const int year = page->Calendar.m_dtDate.GetYear();
  const int month = page->Calendar.m_dtDate.GetMonth();
  ASSERT_TRUE(Db().Execute("CALL p_Attend_InitRule(1," + std::to_string(year) + ");"));
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  std::wstring question;
  ui::testing::AnswerNextMessageBox(IDNO, &question);
  // The second load starts before the window has taken the first one's rows.
  ASSERT_TRUE(page->ChooseRule(0));
  ASSERT_TRUE(page->LoadMonth());
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->DayList.GetItemCount() > 27; }, 20000));
  ui::testing::PumpFor(100);
  EXPECT_EQ(question, L"") << "a month with its days asked to build the year";
  EXPECT_EQ(page->DayList.GetItemCount(), CCalendarWnd::DaysInMonth(year, month));
  if (ui::testing::PendingAnswers() == 1) ::MessageBox(nullptr, L"", L"", MB_YESNO);  // the answer nobody took
  page->DestroyWindow();
}

TEST_F(RulePagesTest, ARuleInUseStays) {
  auto page = OpenPage(L"zh-cn");
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  page->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  std::wstring message;
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  page->OnDeleteRule();
  EXPECT_EQ(message, L"此规则正在使用，不能删除");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_rule WHERE RuleID=1"), "1");
  page->DestroyWindow();
}

// A shift whose start and end are the same time of day judges nobody: its save is refused with a message and
// the form stays open; any other times, a night shift's included, save.
TEST_F(RulePagesTest, AShiftOfNoLengthIsRefused) {
  ASSERT_TRUE(Db().Execute("UPDATE attend_rule SET BeginTM='00:00:00', EndTM='00:00:00' WHERE RuleID=1;"
                           "CALL p_Attend_InitRule(1, YEAR(CURDATE()))"));
  auto page = OpenPage(L"en-us");
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  page->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  std::wstring message;
  bool stayedOpen = false;
  ui::testing::AnswerNextModal([&](HWND form) {
    ui::testing::AnswerNextMessageBox(IDOK, &message);
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
    stayedOpen = ::IsWindowVisible(form) != FALSE;
    ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);
  });
  page->OnEditRule();
  EXPECT_EQ(message, L"The start and the end of the shift cannot be the same time");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);

  ASSERT_TRUE(Db().Execute("UPDATE attend_rule SET BeginTM='22:00:00', EndTM='06:00:00', RuleName='Night' WHERE RuleID=1"));
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  page->m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  ui::testing::AnswerNextModal([&](HWND form) { ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId)); });
  page->OnEditRule();
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_EQ(Value("SELECT CONCAT(BeginTM,'|',EndTM) FROM attend_rule WHERE RuleID=1"), "22:00:00|06:00:00");
  ASSERT_TRUE(Idle(*page));
  page->DestroyWindow();
}

TEST_F(RulePagesTest, AHolidayTurnsRed) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    auto page = OpenPage(lang);
    const int year = page->Calendar.m_dtDate.GetYear();
    const int month = page->Calendar.m_dtDate.GetMonth();
    ASSERT_TRUE(Db().Execute("CALL p_Attend_InitRule(1," + std::to_string(year) + ");"));
    page->Query();
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
    ASSERT_TRUE(page->ChooseRule(0));
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->DayList.GetItemCount() > 27; }, 20000));
    EXPECT_EQ(page->DayList.GetItemCount(), CCalendarWnd::DaysInMonth(year, month));
    const int weekends = page->Calendar.GetMarkedDayCount();
    EXPECT_GE(weekends, 8);
    // The first work day becomes a holiday.
    int workDay = -1;
    for (int i = 0; i < page->DayList.GetItemCount() && workDay < 0; ++i) {
      if (page->DayList.GetItemText(i, 1) == L"1") workDay = i;
    }
    ASSERT_GE(workDay, 0);
    const CString date = page->DayList.GetItemText(workDay, 0);
    ui::testing::AnswerNextModal([&](HWND form) {
      _FORM_FIELD* work = page->m_dlgUpdate.FindField("IsWorkDate");
      ::SendMessage(::GetDlgItem(form, work->ctrlId), CB_SETCURSEL, 0, 0);
      ::SetDlgItemText(form, page->m_dlgUpdate.FindField("Info")->ctrlId, L"Holiday");
      Save(*CWnd::FromHandle(form), "rule_day_form", lang);
      ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
    });
    ASSERT_TRUE(page->EditDay(reinterpret_cast<const XMysqlRecord*>(page->DayList.GetItemData(workDay))));
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->Calendar.GetMarkedDayCount() == weekends + 1; },
                          20000));
    EXPECT_TRUE(page->Calendar.IsMarked(std::wcstol(date.Mid(8, 2).GetString(), nullptr, 10)));
    EXPECT_EQ(Value("SELECT CONCAT(IsWorkDate,'|',Info) FROM attend_holiday WHERE RuleID=1 AND RuleDate='" +
                    CStringToUtf8(date) + "'"),
              "0|Holiday");
    Save(*page, "rules", lang);
    page->DestroyWindow();
    ASSERT_TRUE(Db().Execute("DELETE FROM attend_holiday;"));
  }
}

// The calendar's caption draws the month title and the weekday names in the page's language: a page opened in
// each language, and one page switched through the languages while it is shown.
TEST_F(RulePagesTest, TheCalendarCaptionSpeaksThePagesLanguage) {
  struct Case {
    const wchar_t* lang;
    std::wstring title;
    std::vector<std::wstring> week;  // Sunday first
  };
  const Case cases[] = {
      {L"zh-cn", L"2026年3月", {L"日", L"一", L"二", L"三", L"四", L"五", L"六"}},
      {L"en-us", L"2026, month 3", {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"}},
      {L"ru-ru", L"2026, месяц 3", {L"Вс", L"Пн", L"Вт", L"Ср", L"Чт", L"Пт", L"Сб"}},
  };
  // The pages are shown: a window that cannot be seen is not painted.
  m_host->ShowWindow(SW_SHOW);
  // The texts the caption draws: the title, then the weekday names from the first day of the week.
  const auto drawn = [](CAttendRuleDlg& page) {
    page.Calendar.SetDate(COleDateTime(2026, 3, 15, 0, 0, 0));
    const HWND caption = page.Calendar.m_caption.GetSafeHwnd();
    std::vector<std::wstring> texts;
    ui::WatchDrawnTexts([&](const ui::DrawnText& text) {
      if (text.window == caption) texts.push_back(text.text);
    });
    page.Calendar.m_caption.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ui::testing::PumpFor(10);
    ui::WatchDrawnTexts(nullptr);
    return texts;
  };
  const auto expected = [](const Case& c, int firstDay) {
    std::vector<std::wstring> texts = {c.title};
    for (int i = 0; i < 7; ++i) texts.push_back(c.week[static_cast<size_t>((i + firstDay) % 7)]);
    return texts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringToUtf8(c.lang));
    auto page = OpenPage(c.lang);
    EXPECT_EQ(drawn(*page), expected(c, page->Calendar.m_nFirstDay));
    Save(*page, "rules_calendar", c.lang);
    page->DestroyWindow();
  }
  auto page = OpenPage(L"zh-cn");
  for (const Case& c : {cases[1], cases[2], cases[0]}) {
    SCOPED_TRACE(CStringToUtf8(c.lang));
    page->SetLanguage(c.lang);
    EXPECT_EQ(drawn(*page), expected(c, page->Calendar.m_nFirstDay)) << "after a change of language";
  }
  page->DestroyWindow();
}

// The calendar moves on while the month load waits on a table another client holds locked: the window goes on
// at once, and once the table is free the month now shown is loaded (the older load's rows are dropped).
TEST_F(RulePagesTest, AMonthChangeDuringALockedLoadDoesNotWaitAndLoadsTheNewMonth) {
  auto page = OpenPage(L"zh-cn");
  const COleDateTime today = page->Calendar.m_dtDate;
  const std::string thisYear = std::to_string(today.GetYear());
  const std::string nextYear = std::to_string(today.GetYear() + 1);
  ASSERT_TRUE(Db().Execute("CALL p_Attend_InitRule(1," + thisYear + ");CALL p_Attend_InitRule(1," + nextYear + ");"));
  page->Query();
  ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 1; }, 20000));
  telvane::test::HeldTable held(Db(), "attend_holiday");
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(page->ChooseRule(0));
  ASSERT_TRUE(PumpUntil([&] {
    return Db().QueryValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                           "'select * from attend_holiday%'") == "1";
  }, 10000));
  page->Calendar.RunCommand(CCalendarToolBarWnd::kNextMonth);
  EXPECT_FALSE(held.Forced()) << "the window thread waited for the month load";
  held.Release();
  const int year = page->Calendar.m_dtDate.GetYear();
  const int month = page->Calendar.m_dtDate.GetMonth();
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-", year, month);
  ASSERT_TRUE(PumpUntil([&] {
    return !page->JobBusy() && page->DayList.GetItemCount() == CCalendarWnd::DaysInMonth(year, month) &&
           CStringToUtf8(page->DayList.GetItemText(0, 0)).rfind(prefix, 0) == 0;
  }, 20000)) << CStringToUtf8(page->DayList.GetItemText(0, 0));
  page->DestroyWindow();
  ASSERT_TRUE(Db().Execute("DELETE FROM attend_holiday;"));
}

TEST_F(RulePagesTest, DevicePickerMoves) {
  ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{10, "Dock"}}));
  ASSERT_TRUE(Db().Execute("UPDATE sys_device SET IsAttend=1 WHERE id=2;"));
  ASSERT_TRUE(m_cache->reloadAll());
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CAttendSelectDevDlg picker(m_host.get(), lang);
    auto column = [](CListCtrl& list) {
      std::vector<std::wstring> ids;
      for (int i = 0; i < list.GetItemCount(); ++i) ids.emplace_back(list.GetItemText(i, 1).GetString());
      return ids;
    };
    ui::testing::AnswerNextModal([&](HWND) {
      EXPECT_EQ(column(picker.AvailableList), (std::vector<std::wstring>{L"1", L"10"})) << "id texts in order";
      EXPECT_EQ(column(picker.ChosenList), (std::vector<std::wstring>{L"2"}));
      Save(picker, "device_picker", lang);
      // A device already chosen leaves the left list without a second row on the right.
      const int copy = picker.AvailableList.InsertItem(2, L"Lobby");
      picker.AvailableList.SetItemText(copy, 1, L"2");
      picker.AvailableList.SetItemData(copy, 2);
      picker.AvailableList.SetCheck(0, TRUE);
      picker.AvailableList.SetCheck(copy, TRUE);
      picker.OnAddDevices();
      EXPECT_EQ(column(picker.AvailableList), (std::vector<std::wstring>{L"10"}));
      EXPECT_EQ(column(picker.ChosenList), (std::vector<std::wstring>{L"2", L"1"}));
      picker.OnRemoveDevice();  // nothing clicked yet
      EXPECT_EQ(picker.ChosenList.GetItemCount(), 2);
      picker.ClickedChosenRow = 0;
      picker.OnRemoveDevice();
      picker.OnRemoveDevice();  // one row per click
      EXPECT_EQ(column(picker.AvailableList), (std::vector<std::wstring>{L"10", L"2"}));
      picker.OnOK();
    });
    ASSERT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(picker.ChosenDeviceIds, (std::vector<int64_t>{1}));
  }
}

}  // namespace
