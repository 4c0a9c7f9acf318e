// The staff page against the test server, headless: the list with its filters, both display modes and the
// selection it hands on; rights; the add and edit forms; batch edit and delete; the bulk import with its face
// check, stored rows and result workbook, an import waiting on a locked table; the staff picker; gallery pictures in Chinese and English.
#include <gtest/gtest.h>

#include <algorithm>

#include <list>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "BaseClass/forms/UpdateDlg.h"
#include "platform/win/file.h"
#include "client/attendance/AttendSelectUserDlg.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/attendance/StaffFaceServices.h"
#include "client/attendance/StaffQueries.h"
#include "platform/win/codepage.h"
#include "tests/client/attendance/AttendPageFixture.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/HeldTable.h"
#include "tests/support/Wait.h"

namespace {

using namespace attend_test;

class StaffPagesTest : public AttendPageFixture {
 protected:
  void SetUp() override {
    AttendPageFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute("INSERT INTO attend_rule(RuleID,RuleName,WorkDate) VALUES(2,'Night','1,2,3,4,5');"));
    SetShellOpener([](const wchar_t*) { return true; });
    theApp.m_strUserFaceDir = CString((m_folder / "RecvFile" / "UserFace").wstring().c_str()) + L"\\";
    fs::create_directories(m_folder / "RecvFile" / "UserFace");
  }
  void TearDown() override {
    SetShellOpener(nullptr);
    attend::ImportFaceDetector() = nullptr;
    attend::ImportFaceDetectorLoad() = nullptr;
    AttendPageFixture::TearDown();
  }

  // A staff page shown in the host and laid out as the tab does.
  template <class Page = CAttendUserDlg>
  std::unique_ptr<Page> OpenPage(const wchar_t* lang) {
    auto page = std::make_unique<Page>(m_host.get(), lang);
    EXPECT_TRUE(page->Create(IDD_ATTENDUSER_DLG, m_host.get()));
    page->MoveWindow(0, 0, 1250, 650);
    page->ShowWindow(SW_SHOW);
    page->InitLayout();
    page->SetLanguage(lang);
    return page;
  }

  // A staff page set to import from a folder holding one picture, "p.jpg", without the face check.
  template <class Page = CAttendUserDlg>
  std::unique_ptr<Page> OpenImportPage() {
    const fs::path in = m_folder / "in";
    fs::create_directories(in);
    WritePicture(in / "p.jpg", 0xff224466);
    auto page = OpenPage<Page>(L"zh-cn");
    page->ImportFolder = in.wstring();
    page->ImportCheckFaces = 0;
    return page;
  }

  static void SelectDepartment(CAttendUserDlg& page, int64_t id) {
    for (int i = 0; i < page.DepartCombo.GetCount(); ++i) {
      if (static_cast<int64_t>(static_cast<intptr_t>(page.DepartCombo.GetItemData(i))) == id) page.DepartCombo.SetCurSel(i);
    }
  }

  static bool Listed(CAttendRecordBaseDlg& page, int rows) {
    // The job's thread too has ended: the page refuses other work until then.
    return PumpUntil([&] { return !page.JobBusy() && !page.IsRunning() && page.m_list.GetItemCount() == rows; }, 20000);
  }

  static int RowOf(CAttendRecordBaseDlg& page, int column, const wchar_t* text) {
    for (int i = 0; i < page.m_list.GetItemCount(); ++i) {
      if (page.m_list.GetItemText(i, column) == text) return i;
    }
    return -1;
  }

  // Answers the next batch edit form by choosing the rule `rule` and saving.
  static void AnswerBatchFormWithRule(CAttendUserDlg& page, const wchar_t* rule) {
    ui::testing::AnswerNextModal([&page, rule](HWND form) {
      _FORM_FIELD* field = page.m_dlgUpdate.FindField("RuleID");
      HWND list = ::GetDlgItem(form, field->ctrlId);
      for (const auto& [index, value] : field->itemValues) {
        if (value == rule) ::SendMessage(list, CB_SETCURSEL, index, 0);
      }
      ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
    });
  }
};

TEST_F(StaffPagesTest, ListFiltersModesAndSelection) {
  const std::string face = WritePicture(m_folder / "nine.jpg", 0xff3366cc);
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName,DeptID,RuleID,Face2,Phone) VALUES(9,'Al',20,1,'" +
                           face + "','13800001111'),(10,'Ax',20,2,'','');"
                                  "INSERT INTO attend_user(UserID,UserName,DeptID,IsDel) VALUES(30,'Gone',20,1);"
                                  "DELETE FROM attend_rule WHERE RuleID=1;"));
  for (const wchar_t* lang : {L"zh-cn", L"en-us"}) {
    auto page = OpenPage(lang);
    page->Query();
    ASSERT_TRUE(Listed(*page, 5)) << "deleted persons are not listed";
    EXPECT_EQ(page->m_nPageSize, 40);
    SelectDepartment(*page, 20);
    page->SetDlgItemText(IDC_EDIT_USERNAMEFILTER, L"A");
    page->Query();
    ASSERT_TRUE(Listed(*page, 3)) << "Ann, Al and Ax of department 20";
    EXPECT_EQ(page->m_list.GetItemText(RowOf(*page, 1, L"9"), 3), CString(L"Research"));
    // Rule 1 has no rule row (as in a database without rules, where the form offers the default rule): the cell
    // names it as the form does.
    EXPECT_EQ(page->m_list.GetItemText(RowOf(*page, 1, L"9"), 2),
              CString(std::wstring(lang) == L"zh-cn" ? L"默认规则" : L"Default rule"));
    EXPECT_EQ(page->m_list.GetItemText(RowOf(*page, 1, L"10"), 2), CString(L"Night"));
    // Ticked 9 and 10 come back ordered as texts.
    page->m_list.SetCheck(RowOf(*page, 1, L"9"), TRUE);
    page->m_list.SetCheck(RowOf(*page, 1, L"10"), TRUE);
    page->OnConfirm();
    ASSERT_EQ(page->PickedRows.size(), 2u);
    EXPECT_EQ(page->PickedRows.begin()->first, L"10");
    EXPECT_EQ(page->PickedRows.at(L"9").at(L"Phone"), L"13800001111");
    EXPECT_EQ(page->PickedRows.at(L"10").at(L"RuleName"), L"Night");
    Save(*page, "staff_list", lang);

    page->OnChangeMode();
    ASSERT_TRUE(Listed(*page, 3));
    EXPECT_EQ(page->DisplayMode, 1);
    CRect area;
    page->m_list.GetClientRect(&area);
    EXPECT_EQ(page->m_nPageSize, (area.Height() / 120) * (area.Width() / 150)) << "a page fills the grid";
    EXPECT_EQ(page->m_list.GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_ICON));
    Save(*page, "staff_grid", lang);
    page->OnChangeMode();
    ASSERT_TRUE(Listed(*page, 3));
    EXPECT_EQ(page->m_list.GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_NE(page->m_list.GetExtendedStyle() & LVS_EX_CHECKBOXES, 0u);
    page->OnConfirm();
    EXPECT_TRUE(page->PickedRows.empty()) << "a fresh query drops the ticks";
    page->DestroyWindow();
  }
}

// The name filter takes every name that begins with the typed text, whatever characters follow, and the typed
// text as it stands.
TEST_F(StaffPagesTest, TheNameFilterFindsEveryNameThatBeginsWithTheText) {
  ASSERT_TRUE(
      Db().Execute("DELETE FROM attend_user;"
                   "INSERT INTO attend_user(UserID,UserName) VALUES(101,'Bea\xF0\x9F\x98\x80'),"
                   "(102,'Bea'),(103,'Beatrix'),(104,'Bob'),(105,'50%off'),(106,'50 off'),(107,'a_b'),"
                   "(108,'axb'),(109,'back\\\\slash'),(110,'backslash'),(111,'\xE5\xBC\xA0\xF0\xA0\x80\x80');"));
  struct Case {
    const wchar_t* name;
    const char* ids;
  } cases[] = {
      {L"Bea", "101,102,103"}, {L"Bea\U0001F600", "101"}, {L"50%", "105"},    {L"a_", "107"},
      {L"back\\", "109"},      {L"back", "109,110"},      {L"\u5F20", "111"}, {L"Bo", "104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    const std::string sql = WideToUtf8(attend::UserListQuery(0, c.name, 1, 40, false));
    EXPECT_EQ(Value("SELECT IFNULL(GROUP_CONCAT(UserID ORDER BY UserID),'') FROM (" + sql + ") t"), c.ids);
  }
}

TEST_F(StaffPagesTest, RightsHideTheirCommands) {
  struct Case {
    const char* name;
    std::vector<std::string> rights;
    std::vector<int> shown;
    std::vector<int> hidden;
  };
  const Case cases[] = {
      {"administrator",
       {"*"},
       {IDC_BTN_ADDUSER, IDC_BTN_BATADDUSER, IDC_BTN_BATEXPUSER, IDC_BTN_BATEDIT, IDC_BTN_BATDELETE,
        IDC_BNT_SENDTODEVICE, IDC_COMBO_SENDDEVICE},
       {}},
      {"list and edit only",
       {"attend", "attend_listuser", "attend_edituser"},
       {IDC_BNT_FINDLOG, IDC_BTN_BATEDIT},
       {IDC_BTN_ADDUSER, IDC_BTN_BATADDUSER, IDC_BTN_BATEXPUSER, IDC_BTN_BATDELETE, IDC_BNT_SENDTODEVICE,
        IDC_COMBO_SENDDEVICE, IDC_CHK_DWALLREC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrantRights(c.rights);
    auto page = OpenPage(L"zh-cn");
    page->MoveWindow(0, 0, 1100, 600);  // a resize lays the bottom row out again
    for (const int id : c.shown) EXPECT_NE(page->GetDlgItem(id)->GetStyle() & WS_VISIBLE, 0u) << id;
    for (const int id : c.hidden) EXPECT_EQ(page->GetDlgItem(id)->GetStyle() & WS_VISIBLE, 0u) << id;
    page->DestroyWindow();
  }
  // The handlers refuse on their own as well.
  GrantRights({"attend", "attend_listuser"});
  auto page = OpenPage(L"zh-cn");
  page->OnDeleteUsers();
  page->OnAddUser();
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  page->DestroyWindow();
}

TEST_F(StaffPagesTest, AddAndEditForms) {
  const std::string face = WritePicture(m_folder / "face.jpg", 0xff00aa00);
  ASSERT_TRUE(Db().Execute("UPDATE attend_user SET IsDel=1 WHERE UserID=13;"));
  auto page = OpenPage(L"zh-cn");
  // Refused without a picture; nothing is written.
  std::wstring message;
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("UserName")->ctrlId, L"Dee");
    ui::testing::AnswerNextMessageBox(IDOK, &message);
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  page->OnAddUser();
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(message, L"用户数据错误，增加用户失败");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user"), "3");

  // A name and the second picture alone: an id the server draws, above every one stored (the deleted 13 too), the
  // picture copied.
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("UserName")->ctrlId, L"D'ee");
    _FORM_FIELD* pictures = page->m_dlgUpdate.FindField("Face");
    ASSERT_NE(pictures, nullptr);
    pictures->ctrls[3]->SetWindowText(Utf8ToWide(face).c_str());
    Save(*CWnd::FromHandle(form), "staff_add_form", L"zh-cn");
    ui::testing::AnswerNextMessageBox(IDOK, &message);
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  page->OnAddUser();
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(message, L"增加用户成功");
  const std::string added = Value("SELECT UserID FROM attend_user WHERE UserName='D\\'ee'");
  EXPECT_EQ(Value("SELECT " + added + " > MAX(UserID) FROM attend_user WHERE UserID <> " + added), "1");
  const std::string row =
      Value("SELECT CONCAT(UserName,'|',Face1,'|',RuleID,'|',EndTM) FROM attend_user WHERE UserID=" + added);
  EXPECT_EQ(row.substr(0, 6), "D'ee||");
  const std::string copied = Value("SELECT Face2 FROM attend_user WHERE UserID=" + added);
  EXPECT_NE(copied.find("UserFace\\\\"), std::string::npos) << copied;
  EXPECT_EQ(copied.substr(copied.size() - 6), "_1.jpg");
  EXPECT_NE(GetFileAttributesW(Utf8ToWide(copied).c_str()), INVALID_FILE_ATTRIBUTES);

  // The English form, filled the same way and closed unsaved: nothing is written. Its page was made in Chinese and
  // switched to English, as the login switches the pages made at the start: the form follows.
  auto english = OpenPage(L"zh-cn");
  english->SetLanguage(L"en-us");
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, english->m_dlgUpdate.FindField("UserName")->ctrlId, L"Dee");
    english->m_dlgUpdate.FindField("Face")->ctrls[3]->SetWindowText(Utf8ToWide(face).c_str());
    Save(*CWnd::FromHandle(form), "staff_add_form", L"en-us");
    ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);
  });
  english->OnAddUser();
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user WHERE UserName='Dee'"), "0");
  english->DestroyWindow();

  // An edit of the phone alone changes nothing else.
  ASSERT_TRUE(Db().Execute("UPDATE attend_user SET Face1='" + face + "' WHERE UserID=11;"));
  page->Query();
  ASSERT_TRUE(Listed(*page, 3));
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("Phone")->ctrlId, L"139");
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  EXPECT_TRUE(page->EditUser(RowOf(*page, 1, L"11")));
  EXPECT_EQ(Value("SELECT CONCAT(UserName,'|',Phone,'|',DeptID,'|',RuleID,'|',StartTM) FROM attend_user WHERE "
                  "UserID=11"),
            "Ann|139|20|1|2010-01-01 00:00:00");
  page->DestroyWindow();
}

// With the birthday and join-date fields shown, an edit of the phone alone leaves empty dates empty and a
// department that is no longer listed as it was; an add without dates stores none.
TEST_F(StaffPagesTest, FieldsNobodyTouchedKeepTheirValues) {
  WriteUiSwitches({"CAttendUserDlg/LISTITEM_Birthday", "CAttendUserDlg/LISTITEM_AllInDay"});
  const std::string face = WritePicture(m_folder / "face.jpg", 0xff00aa00);
  ASSERT_TRUE(Db().Execute("UPDATE attend_user SET Face1='" + face + "', DeptID=77 WHERE UserID=12;"
                           "UPDATE attend_user SET Face1='" + face + "', Birthday='1990-04-05' WHERE UserID=11;"));
  auto page = OpenPage(L"zh-cn");
  page->Query();
  ASSERT_TRUE(Listed(*page, 3));
  const struct {
    const wchar_t* id;
    const char* phone;
    const char* stored;
  } cases[] = {
      {L"12", "138", "138||77"},             // empty dates, a department the table no longer holds
      {L"11", "139", "139|1990-04-05|20"},   // a date set is kept as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CStringToUtf8(c.id));
    ui::testing::AnswerNextModal([&](HWND form) {
      ::SetDlgItemText(form, page->m_dlgUpdate.FindField("Phone")->ctrlId, Utf8ToWide(c.phone).c_str());
      ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
    });
    EXPECT_TRUE(page->EditUser(RowOf(*page, 1, c.id)));
    EXPECT_EQ(Value("SELECT CONCAT(Phone,'|',Birthday,JoinInTime,'|',DeptID) FROM attend_user WHERE UserID=" +
                    CStringToUtf8(c.id)),
              c.stored);
  }

  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("UserName")->ctrlId, L"Dee");
    page->m_dlgUpdate.FindField("Face")->ctrls[1]->SetWindowText(Utf8ToWide(face).c_str());
    ui::testing::AnswerNextMessageBox(IDOK);
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  page->OnAddUser();
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(Value("SELECT CONCAT('[',Birthday,'|',JoinInTime,']') FROM attend_user WHERE UserName='Dee'"), "[|]");
  page->DestroyWindow();
}

// Every text field of the staff, rule and absence forms takes no more characters than its column holds.
TEST_F(StaffPagesTest, FormTextFieldsTakeNoMoreThanTheirColumnsHold) {
  const auto all = [](const char*) { return true; };
  const std::vector<const char*> staff = {"UserName",   "UserCardID", "Phone", "CompanyName", "UserLevel",
                                          "HealthInfo", "Info1",      "Info2", "Info3"};
  struct Case {
    const char* name;
    CString form;
    const char* table;
    std::vector<const char*> fields;
  } cases[] = {
      {"staff add", MakeUserForm(false, all), "attend_user", staff},
      {"staff edit", MakeUserForm(true, all), "attend_user", staff},
      {"rule add", kFormRuleAdd, "attend_rule", {"RuleName"}},
      {"rule edit", kFormRuleEdit, "attend_rule", {"RuleName"}},
      {"rule day", kFormRuleHoliday, "attend_holiday", {"Info"}},
      {"absence", kFormAbsent, "attend_userdaily", {"Info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdateDlg dialog(m_host.get(), L"zh-cn");
    dialog.SetForm(FormValueMap(), c.form, CString());
    ui::testing::AnswerNextModal([&](HWND form) {
      for (const char* name : c.fields) {
        SCOPED_TRACE(name);
        _FORM_FIELD* field = dialog.FindField(name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(static_cast<int>(::SendMessage(::GetDlgItem(form, field->ctrlId), EM_GETLIMITTEXT, 0, 0)),
                  ColumnChars(std::string(c.table) + "." + name));
      }
      ::SendMessage(form, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
  }
}

// The staff page, counting the page queries it builds.
class CountingStaffPage : public CAttendUserDlg {
 public:
  using CAttendUserDlg::CAttendUserDlg;
  CString BuildQuery(int page) override {
    ++queries;
    return CAttendUserDlg::BuildQuery(page);
  }
  int queries = 0;
};

TEST_F(StaffPagesTest, BatchEditAndDeleteOfTwentyFive) {
  std::string values;
  for (int id = 101; id <= 125; ++id) values += (values.empty() ? "(" : ",(") + std::to_string(id) + ",'b',3,1)";
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES" + values + ";"));
  auto page = OpenPage<CountingStaffPage>(L"zh-cn");
  page->Query();
  ASSERT_TRUE(Listed(*page, 28));
  auto tickBatch = [&] {
    for (int i = 0; i < page->m_list.GetItemCount(); ++i) {
      page->m_list.SetCheck(i, std::wcstol(page->m_list.GetItemText(i, 1), nullptr, 10) > 100);
    }
  };
  // Nothing changed in the form: nothing starts.
  tickBatch();
  std::wstring message;
  ui::testing::AnswerNextModal(
      [&](HWND form) { ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId)); });
  ui::testing::AnswerNextMessageBox(IDOK, &message);
  page->OnBatchEdit();
  PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
  EXPECT_EQ(message, L"未修改数据项，将取消修改");

  const int queriesBefore = page->queries;
  // The rule alone, for the 25 ticked persons.
  AnswerBatchFormWithRule(*page, L"2");
  page->OnBatchEdit();
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && Value("SELECT COUNT(*) FROM attend_user WHERE RuleID=2") == "25"; },
                        20000));
  // The page is listed again once the batch's thread has gone: until then the old rows stay.
  ASSERT_TRUE(PumpUntil([&] { return page->queries > queriesBefore && !page->JobBusy() && page->m_list.GetItemCount() == 28; },
                        20000))
      << "the page is listed again";
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user WHERE RuleID=1"), "3");

  tickBatch();
  std::wstring asked;
  ui::testing::AnswerNextMessageBox(IDYES, &asked);
  page->OnDeleteUsers();
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->m_list.GetItemCount() == 3 && !page->JobBusy(); },
                        20000))
      << page->IsRunning() << " " << page->JobBusy() << " " << page->m_list.GetItemCount() << " "
      << Value("SELECT COUNT(*) FROM attend_user WHERE IsDel=1") << " " << win::WideToUtf8(asked);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user WHERE IsDel=1"), "25");
  CString label;
  page->GetDlgItemText(IDC_PAGE_ALLCOUNT, label);
  page->DestroyWindow();
}

TEST_F(StaffPagesTest, ImportFaceCheckCodes) {
  const fs::path in = m_folder / "in";
  fs::create_directories(in);
  WritePicture(in / "a.jpg", 0xff112233);
  WritePicture(in / "noface.jpg", 0xff445566);
  {
    std::ofstream text(in / "text.jpg");
    text << "not a picture";
  }
  QImage large(1920, 1081, QImage::Format_RGB32);
  large.fill(0xff808080);
  large.save(QString::fromStdString((in / "large.jpg").string()), "JPG");
  attend::ImportFaceDetector() = [](const std::wstring& path, attend::FACE_BOX& box) {
    if (path.find(L"noface") != std::wstring::npos) return attend::kFaceNone;
    box = attend::FACE_BOX{8, 8, 40, 40};
    return 0;
  };
  CAttendUserDlg page(nullptr, L"zh-cn");
  const std::string folder = in.string() + "/";
  struct Case {
    const char* name;
    attend::ImportRow row;
    int check;
    int code;
  };
  const Case cases[] = {
      {"a face", {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "a.jpg"}}, 1, 0},
      {"no face in picture 1", {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "noface.jpg"}}, 1, -1001},
      {"no face in picture 3",
       {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "a.jpg"}, {"Face2", "a.jpg"}, {"Face3", "noface.jpg"}},
       1,
       -1021},
      {"not a JPEG", {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "text.jpg"}}, 0, -6001},
      {"1920 x 1081", {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "large.jpg"}}, 0, -6002},
      {"no picture", {{"UserName", "a"}, {"UserID", "0"}}, 0, -5001},
      {"no name", {{"UserID", "0"}, {"Face1", "a.jpg"}}, 0, -5001},
      {"a path out of the folder", {{"UserName", "a"}, {"UserID", "0"}, {"Face1", "../in/a.jpg"}}, 0, -6001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    attend::ImportRow row = c.row;
    EXPECT_EQ(page.CheckImportFaces(row, "UserID", {"Face1", "Face2", "Face3"}, folder, c.check), c.code);
  }
  // A key names the copies; time-named copies never replace a file.
  attend::ImportRow keyed = {{"UserName", "k"}, {"UserID", "25"}, {"Face1", "a.jpg"}, {"Face2", "a.jpg"}};
  ASSERT_EQ(page.CheckImportFaces(keyed, "UserID", {"Face1", "Face2", "Face3"}, folder, 0), 0);
  EXPECT_EQ(keyed["Face2"].substr(keyed["Face2"].size() - 9), "\\25_2.jpg");
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    attend::ImportRow timed = {{"UserName", "t"}, {"UserID", "0"}, {"Face1", "a.jpg"}};
    ASSERT_EQ(page.CheckImportFaces(timed, "UserID", {"Face1"}, folder, 0), 0);
    names.insert(timed["Face1"]);
  }
  EXPECT_EQ(names.size(), 3u);
}

// A staff page that keeps the import's progress texts as the window receives them.
class ImportTextsPage : public CAttendUserDlg {
 public:
  using CAttendUserDlg::CAttendUserDlg;
  int OnText(int id, const wchar_t* text) override {
    if (text != nullptr) Note(text, id);
    return CAttendUserDlg::OnText(id, text);
  }
  void Note(const std::wstring& entry, int id = kImportProgressId) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.emplace_back(id, entry);
  }
  // The texts shown under one id, in order.
  std::vector<std::wstring> Log(int id = kImportProgressId) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::wstring> texts;
    for (const auto& [shownId, text] : m_log) {
      if (shownId == id) texts.push_back(text);
    }
    return texts;
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<int, std::wstring>> m_log;
};

// The detector's model files load after "加载识别模块中..." has been shown and before "加载成功，开始导入...".
TEST_F(StaffPagesTest, TheFaceDetectorLoadsBetweenTheTwoImportTexts) {
  auto page = OpenImportPage<ImportTextsPage>();
  ImportTextsPage* shown = page.get();
  attend::ImportFaceDetectorLoad() = [shown] {
    // The load waits until the window shows the first text, so a text posted after it cannot overtake it.
    telvane::test::WaitUntil([shown] { return !shown->Log().empty(); }, 5000);
    shown->Note(L"load");
  };
  page->ImportRows.push_back({{"UserName", "one"}, {"Face1", "p.jpg"}});
  ASSERT_TRUE(page->StartImport());
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && !page->JobBusy(); }, 20000));
  const std::vector<std::wstring> log = page->Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], L"加载识别模块中...");
  EXPECT_EQ(log[1], L"load");
  EXPECT_EQ(log[2], L"加载成功，开始导入...");
  page->DestroyWindow();
}

// Under a language table whose texts with places are all "%s|%s|…", the import's counts fill the translation's
// places as text, in its progress and in its closing label with the workbook's path.
TEST_F(StaffPagesTest, TheImportCountsFillTheTranslationsPlaces) {
  const fs::path in = m_folder / "in";
  fs::create_directories(in);
  WritePicture(in / "p.jpg", 0xff224466);
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  auto page = OpenPage<ImportTextsPage>(L"zh-cn");
  page->ImportFolder = in.wstring();
  page->ImportCheckFaces = 0;
  page->ImportRows.push_back({{"UserName", "one"}, {"Face1", "p.jpg"}});
  page->ImportRows.push_back({{"UserName", "two"}, {"Face1", "missing.jpg"}});
  ASSERT_TRUE(page->StartImport());
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && !page->JobBusy(); }, 20000));
  ui::testing::PumpFor(50);
  const std::vector<std::wstring> log = page->Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(WideToUtf8(log.back()), telvane::test::FilledTrap({"2", "0", "0"}));
  CString label;
  page->GetDlgItemText(IDC_PAGE_ALLCOUNT, label);
  ASSERT_FALSE(page->ImportResultPath.empty());
  EXPECT_EQ(CStringToUtf8(label),
            telvane::test::FilledTrap({telvane::test::FilledTrap({"2", "1", "1"}),
                                       CStringToUtf8(PathAsShown(CString(page->ImportResultPath.c_str())))}));
  page->DestroyWindow();
}

// Under a language table whose texts with places are all "%s|%s|…", a batch edit the database refuses shows the
// persons it has reached and, at its end, the persons left unchanged, each in the first place.
TEST_F(StaffPagesTest, TheBatchEditCountsFillTheTranslationsPlaces) {
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) VALUES"
                           "(201,'t1',3,1),(202,'t2',3,1),(203,'t3',3,1)"));
  ASSERT_TRUE(Db().Execute("CREATE TRIGGER t_staff_refuse BEFORE UPDATE ON attend_user FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by test'"));
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  auto page = OpenPage<ImportTextsPage>(L"zh-cn");
  page->Query();
  ASSERT_TRUE(Listed(*page, 6));
  for (int i = 0; i < page->m_list.GetItemCount(); ++i) {
    page->m_list.SetCheck(i, std::wcstol(page->m_list.GetItemText(i, 1), nullptr, 10) > 200);
  }
  AnswerBatchFormWithRule(*page, L"2");
  page->OnBatchEdit();
  const bool ended = PumpUntil([&] { return !page->Log(CAttendUserDlg::kBatchEndId).empty(); }, 20000);
  ASSERT_TRUE(Db().Execute("DROP TRIGGER t_staff_refuse"));
  ASSERT_TRUE(ended);
  PumpUntil([&] { return !page->IsRunning() && !page->JobBusy(); }, 20000);
  // The page's list shares the batch's text ids: the progress is among them.
  std::vector<std::string> progress;
  for (const std::wstring& text : page->Log(CAttendUserDlg::kBatchProgressId)) progress.push_back(WideToUtf8(text));
  EXPECT_NE(std::find(progress.begin(), progress.end(), telvane::test::FilledTrap({"3"})), progress.end());
  EXPECT_EQ(WideToUtf8(page->Log(CAttendUserDlg::kBatchEndId).back()), telvane::test::FilledTrap({"3"}));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user WHERE RuleID=2"), "0");
  page->DestroyWindow();
}

TEST_F(StaffPagesTest, FiveThousandRowsImportThenAListedRowEdits) {
  auto page = OpenImportPage();
  page->DefaultDeptId = 20;
  constexpr int kRows = 5000;
  for (int i = 0; i < kRows; ++i) {
    attend::ImportRow row = {{"UserName", "imp" + std::to_string(i)}, {"Face1", "p.jpg"}, {"RuleID", "007"}};
    if (i == 0) row["DeptID"] = "";  // the page's department
    if (i == 1) row = {{"UserName", "noface"}};
    if (i == 2) {
      row["DeptID"] = "77";
      row["DeptName"] = "Research";  // known by its name
    }
    if (i == 3) {
      row["DeptID"] = "88";
      row["DeptName"] = "Sales";  // a new department
    }
    if (i == 4) row["UserID"] = "11";  // an existing person is updated
    page->ImportRows.push_back(row);
  }
  ASSERT_TRUE(page->StartImport());
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->m_list.GetItemCount() == kRows; }, 300000));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user"), std::to_string(3 + kRows - 2));
  EXPECT_EQ(Value("SELECT CONCAT(DeptID,'|',RuleID) FROM attend_user WHERE UserName='imp0'"), "20|7");
  EXPECT_EQ(Value("SELECT DeptID FROM attend_user WHERE UserName='imp2'"), "20");
  EXPECT_EQ(Value("SELECT d.DeptName FROM attend_user u JOIN attend_depart d ON d.DeptID=u.DeptID WHERE "
                  "u.UserName='imp3'"),
            "Sales");
  EXPECT_EQ(Value("SELECT UserName FROM attend_user WHERE UserID=11"), "imp4");
  CString label;
  page->GetDlgItemText(IDC_PAGE_ALLCOUNT, label);
  ASSERT_FALSE(page->ImportResultPath.empty());
  EXPECT_EQ(label, L"共5000记录，成功:4999,失败:1，文件：" + PathAsShown(CString(page->ImportResultPath.c_str())))
      << "the counts and the result workbook";
  CString button;
  page->GetDlgItemText(IDC_BTN_BATADDUSER, button);
  EXPECT_EQ(button, CString(L"批量导入"));

  // The result workbook, read back.
  ASSERT_FALSE(page->ImportResultPath.empty());
  std::list<XlsxSheetRow> rows;
  ASSERT_GE(XlsxReadSheet(page->ImportResultPath, rows, nullptr), 1);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(rows.front()["zDataResult"], "OK");
  EXPECT_EQ(std::next(rows.begin())->at("zDataResult"), "导入资料无效");

  // A listed row of the import still edits.
  const int listed = RowOf(*page, 0, L"imp10");
  ASSERT_GE(listed, 0);
  ui::testing::AnswerNextModal([&](HWND form) {
    ::SetDlgItemText(form, page->m_dlgUpdate.FindField("Phone")->ctrlId, L"555");
    ui::testing::Click(::GetDlgItem(form, CUpdateDlg::kSaveButtonId));
  });
  EXPECT_TRUE(page->EditUser(listed));
  EXPECT_EQ(Value("SELECT Phone FROM attend_user WHERE UserName='imp10'"), "555");
  page->DestroyWindow();
}

// An import whose statements wait on a table another client holds locked waits on the page's own connection:
// the window thread's shared connection answers meanwhile, and the row is stored once the table is free.
TEST_F(StaffPagesTest, AnImportWaitingOnALockedTableLeavesTheSharedConnectionFree) {
  auto page = OpenImportPage();
  page->DefaultDeptId = 20;
  page->ImportRows.push_back({{"UserName", "held"}, {"Face1", "p.jpg"}, {"RuleID", "1"}});
  telvane::test::HeldTable held(Db(), "attend_user");
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(page->StartImport());
  EXPECT_TRUE(PumpUntil([&] {
    return Db().QueryValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                           "'Waiting for table%'") != "0";
  }, 10000)) << "the import never reached the locked table";
  std::string answer;
  EXPECT_TRUE(theApp.m_mysql.ExecSqlStr("select 7", answer));
  EXPECT_EQ(answer, "7");
  EXPECT_FALSE(held.Forced()) << "the window thread waited for the import's statement";
  held.Release();
  ASSERT_TRUE(PumpUntil([&] { return !page->IsRunning() && page->m_list.GetItemCount() == 1; }, 20000));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_user WHERE UserName='held'"), "1");
  page->DestroyWindow();
}

TEST_F(StaffPagesTest, PickerPicksOneOrTheTickedRows) {
  for (const wchar_t* lang : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CAttendSelectUserDlg picker(m_host.get(), lang, CAttendSelectUserDlg::kPickOne, nullptr, nullptr, L"确认");
    ui::testing::AnswerNextModal([&](HWND) {
      EXPECT_EQ(picker.m_list.GetItemCount(), 0) << "no query runs at opening";
      EXPECT_FALSE(picker.GetDlgItem(IDC_BNT_CONFIRM)->IsWindowVisible());
      EXPECT_FALSE(picker.GetDlgItem(IDC_BTN_BATEDIT)->IsWindowVisible());
      picker.Query();
      ASSERT_TRUE(Listed(picker, 3));
      Save(picker, "staff_picker", lang);
      NMITEMACTIVATE click{};
      click.iItem = RowOf(picker, 0, L"12");
      LRESULT result = 1;
      picker.OnListDblClick(&click.hdr, &result);
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(picker.PickedUserId, L"12");
  }
  CAttendSelectUserDlg picker(m_host.get(), L"zh-cn", CAttendSelectUserDlg::kPickMany, nullptr, nullptr, L"确认");
  std::wstring message;
  ui::testing::AnswerNextModal([&](HWND) {
    picker.Query();
    ASSERT_TRUE(Listed(picker, 3));
    ui::testing::AnswerNextMessageBox(IDOK, &message);
    picker.OnConfirm();
    PumpUntil([] { return ui::testing::PendingAnswers() == 0; }, 2000);
    picker.m_list.SetCheck(RowOf(picker, 0, L"13"), TRUE);
    picker.m_list.SetCheck(RowOf(picker, 0, L"11"), TRUE);
    picker.OnConfirm();
  });
  EXPECT_EQ(picker.DoModal(), IDOK);
  EXPECT_EQ(message, L"请通过勾选进行选择记录");
  EXPECT_EQ(picker.m_vecChecked, (std::vector<std::string>{"11", "13"}));
  EXPECT_EQ(picker.PickedRows.size(), 2u);
}

}  // namespace
