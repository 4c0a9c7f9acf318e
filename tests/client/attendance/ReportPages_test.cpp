// The monthly report page against the test server, headless: creation for every active person with a rule,
// its progress texts and its stop, the paged list of the month, and gallery pictures in both languages.
#include <gtest/gtest.h>

#include "BaseClass/TextConvert.h"
#include "client/attendance/AttendReportDlg.h"
#include "tests/client/attendance/AttendPageFixture.h"

namespace {

using namespace attend_test;

// The page with the texts its jobs post, in order; it can ask the job to stop at a chosen text.
class RecordingReportPage : public CAttendReportDlg {
 public:
  using CAttendReportDlg::CAttendReportDlg;
  int OnText(int id, const wchar_t* text) override {
    texts.emplace_back(id, text);
    if (stopAtProgress && id == kProgressId && std::wstring(text).find(L"/") != std::wstring::npos) Kill(0);
    return CAttendReportDlg::OnText(id, text);
  }
  std::vector<std::pair<int, std::wstring>> texts;
  bool stopAtProgress = false;
};

class ReportPagesTest : public AttendPageFixture {
 protected:
  std::unique_ptr<RecordingReportPage> OpenPage(const wchar_t* lang) {
    auto page = std::make_unique<RecordingReportPage>(m_host.get(), lang);
    EXPECT_TRUE(page->Create(IDD_ATTENDREPORT_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1250, 650);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    page->SetLanguage(lang);
    return page;
  }
  static std::string Month(const CAttendReportDlg& page) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", page.ReportTime.wYear, page.ReportTime.wMonth);
    return text;
  }
  static bool Ended(RecordingReportPage& page) {
    return PumpUntil(
        [&] { return !page.IsRunning() && !page.texts.empty() && page.texts.back().first == CAttendReportDlg::kCreateEndId; },
        60000);
  }
};

TEST_F(ReportPagesTest, CreationForTwelvePostsProgressAtFiveAndTen) {
  std::string values;
  for (int id = 21; id <= 29; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'p',20,1)";
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" + values +
                           ";INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES(40,'norule',20,0);"
                           "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID,IsDel) VALUES(41,'gone',20,1,1);"));
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    auto page = OpenPage(lang);
    page->OnCreateReport();
    ASSERT_TRUE(Ended(*page));
    std::vector<std::wstring> progress;
    for (const auto& [id, text] : page->texts) {
      if (id == CAttendReportDlg::kProgressId && text.find(L"/") != std::wstring::npos) progress.push_back(text);
    }
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_NE(progress[0].find(L"5/12"), std::wstring::npos);
    EXPECT_NE(progress[1].find(L"10/12"), std::wstring::npos);
    if (std::wstring(lang) == L"zh-cn") EXPECT_EQ(page->texts.back().second, L"生成报表成功");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_report WHERE ReportMonth='" + Month(*page) + "'"), "12");
    // The month's list, a page at a time in person order; a person's filter overrides the department.
    page->Query();
    ASSERT_TRUE(PumpUntil([&] { return !page->JobBusy() && page->m_list.GetItemCount() == 12; }, 20000));
    EXPECT_EQ(page->m_list.GetItemText(0, 0), CString(L"11"));
    Save(*page, "report", lang);
    page->SetDlgItemText(IDC_EDIT_USERID, L"2'1");
    EXPECT_NE(CStringToUtf8(page->BuildQuery(1)).find("UserID='2\\'1'"), std::string::npos);
    page->DestroyWindow();
  }
}

TEST_F(ReportPagesTest, AStopKeepsTheReportsMadeAndSaysSo) {
  std::string values;
  for (int id = 100; id < 1600; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'u',20,1)";
  ASSERT_TRUE(Db().Execute("DELETE FROM attend_report; INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" +
                           values + ";"));
  auto page = OpenPage(L"zh-cn");
  page->stopAtProgress = true;
  page->OnCreateReport();
  ASSERT_TRUE(Ended(*page));
  const int made = std::stoi(Value("SELECT COUNT(*) FROM attend_report"));
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 1503);
  EXPECT_EQ(page->texts.back().second.rfind(L"生成报表未完成：", 0), 0u) << WideToUtf8(page->texts.back().second);
  EXPECT_EQ(page->CreatedCount, made);
  page->DestroyWindow();
}

}  // namespace
