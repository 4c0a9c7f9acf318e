// The main tabs' strips follow the program's language: a tab made in Chinese and then switched to English and to
// Russian shows each tab title in the language of the moment, the way the main window hands a change on; the
// tabs stay where they were and keep their pages. One table over the attendance, sign-in, users, system, device
// management and AI tabs, with their pages switched on and the administrator's rights; gallery pictures of the
// switched tabs.
#include <functional>
#include <memory>

#include "client/admin/SystemMainCfgDlg.h"
#include "client/admin/UserMainDlg.h"
#include "client/attendance/AttendMainDlg.h"
#include "client/capture/AIMainDlg.h"
#include "client/devices/pages/DeviceMainDlg.h"
#include "client/signin/SignInMainDlg.h"
#include "tests/client/admin/AdminPageFixture.h"

namespace {

using namespace admin_test;

using TabTitleLanguageTest = AdminPagesTest;

// The titles are read from the strip's own items in strip order, so comparing the result checks
// the texts, their order and the number of tabs at once.
std::vector<std::wstring> Titles(CMainTabBaseDlg& tab) {
  std::vector<std::wstring> titles;
  for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) titles.emplace_back(tab.m_tab.GetTab(i)->strTitle.GetString());
  return titles;
}

// Page pointers in strip order. The test compares the list taken before the language changes with
// the one taken after them, so a tab that lost its page or swapped it with another shows up even
// when its title is right.
std::vector<CDialog*> Pages(CMainTabBaseDlg& tab) {
  std::vector<CDialog*> pages;
  for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) pages.push_back(tab.m_tab.GetTab(i)->pPage);
  return pages;
}

TEST_F(TabTitleLanguageTest, TabTitlesFollowARuntimeLanguageChange) {
  using Make = std::function<std::unique_ptr<CMainTabBaseDlg>(CWnd*)>;
  // The name labels a failure and ends the picture's file name. A factory is held in place of a
  // finished tab because the switches and rights must be written first. The three title lists
  // follow the same tab order.
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    Make make;
    std::vector<std::wstring> zh, en, ru;
  };
  // Each factory makes its tab in Chinese, so the first comparison is with zh and both later
  // languages are reached through SetLanguage alone.
  const Case cases[] = {
      {"attendance",
       {"CAttendMainDlg/CAttendDepartDlg", "CAttendMainDlg/CAttendUserDlg", "CAttendMainDlg/CAttendRuleDlg",
        "CAttendMainDlg/CAttendRecordDlg", "CAttendMainDlg/CAttendAbsentDlg", "CAttendMainDlg/CAttendReportDlg"},
       [](CWnd* host) { return std::make_unique<CAttendMainDlg>(host, L"zh-cn"); },
       {L"部门管理", L"人员管理", L"考勤规则", L"刷脸记录", L"考勤记录", L"报表管理"},
       {L"Departments", L"Staff", L"Attendance rules", L"Face records", L"Daily records", L"Reports"},
       {L"Отделы", L"Сотрудники", L"Правила учёта", L"Записи лиц", L"Дневной учёт", L"Отчёты"}},
      {"sign-in",
       {"CSignInMainDlg/CSignInRoomDlg", "CSignInMainDlg/CSigninMeetigDlg"},
       [](CWnd* host) { return std::make_unique<CSignInMainDlg>(host, L"zh-cn"); },
       {L"会议室管理", L"会议管理"},
       {L"Meeting rooms", L"Meetings"},
       {L"Переговорные", L"Совещания"}},
      {"users",
       {"CUserMainDlg/COrganMngDlg", "CUserMainDlg/CUserDlg", "CUserMainDlg/CRoleManagerDlg"},
       [](CWnd* host) { return std::make_unique<CUserMainDlg>(host, L"zh-cn"); },
       {L"设备分组", L"用户管理", L"角色管理"},
       {L"Device groups", L"Users", L"Roles"},
       {L"Группы устройств", L"Пользователи", L"Роли"}},
      {"system",
       {"CSystemMainCfgDlg/CSystemBaseCfgDlg", "CSystemMainCfgDlg/CUserLogDlg", "CSystemMainCfgDlg/CSystemBackupDlg"},
       [](CWnd* host) { return std::make_unique<CSystemMainCfgDlg>(host, L"zh-cn"); },
       {L"系统配置", L"操作日志", L"数据备份"},
       {L"Settings", L"Operation log", L"Backup"},
       {L"Настройки", L"Журнал операций", L"Резервная копия"}},
      {"devices",
       {"CDeviceMainDlg/COrganMngDlg", "CDeviceMainDlg/CDeviceCfgSheetDlg"},
       [](CWnd* host) { return std::make_unique<CDeviceMainDlg>(host, L"zh-cn"); },
       {L"设备分组", L"设备管理"},
       {L"Device groups", L"Devices"},
       {L"Группы устройств", L"Устройства"}},
      {"AI",
       {"CAIMainDlg/CAIFaceMainDlg", "CAIMainDlg/CAIPVFMainDlg"},
       [](CWnd* host) { return std::make_unique<CAIMainDlg>(host, L"zh-cn"); },
       {L"人脸识别", L"机非人识别"},
       {L"Face recognition", L"Persons and vehicles"},
       {L"Распознавание лиц", L"Люди и транспорт"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUiSwitches(c.switches);
    GrantRights({"*"});
    std::unique_ptr<CMainTabBaseDlg> tab = c.make(Host());
    // A failed opening ends the whole test here, since the steps below read the strip and the
    // current page of an opened tab.
    ASSERT_TRUE(OpenTab(*tab, 1200, 700));
    EXPECT_EQ(Titles(*tab), c.zh);
    // Both are taken before the first change of language, as the state the tab must still have
    // after three changes.
    const std::vector<CDialog*> pages = Pages(*tab);
    CDialog* const current = tab->m_pCurrentPage;

    // Nothing is selected or resized between the change and the check, so the strip has to take
    // the new titles from SetLanguage itself.
    tab->SetLanguage(L"en-us");
    EXPECT_EQ(Titles(*tab), c.en);
    Save(*tab, std::string("switched_tab_") + c.name, L"en-us");
    tab->SetLanguage(L"ru-ru");
    EXPECT_EQ(Titles(*tab), c.ru);
    Save(*tab, std::string("switched_tab_") + c.name, L"ru-ru");
    // Going back to Chinese shows that a title can be replaced again after two changes, with the
    // first list as the expected result.
    tab->SetLanguage(L"zh-cn");
    EXPECT_EQ(Titles(*tab), c.zh) << "and back";
    EXPECT_EQ(Pages(*tab), pages) << "the tabs keep their pages";
    EXPECT_EQ(tab->m_pCurrentPage, current);
    // The window goes before its object, and the switches are cleared last, so the next row starts
    // from its own switches only.
    tab->DestroyWindow();
    tab.reset();
    ClearUiSwitches();
  }
}

}  // namespace
