// The catalogue walk against the test server: every key of the catalogue (all switches on) has an entry in
// the handler table, and every entry is driven as a user who holds every other right of its module but not the
// key - a handler refuses with its message, writes nothing and leaves a log entry naming itself; a page, tab,
// menu item or button is not offered - and again with the key, when the action is done or the item is offered.
// The staff, rules, report and department pages' commands refuse without a message: without the key their
// button is hidden and the handler leaves a log entry and writes nothing; with it the button is offered (the
// pages' own tests drive the commands).
#include <QDir>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/WriteLog.h"
#include "client/admin/OrganMngDlg.h"
#include "client/admin/RoleAllocateDeviceDlg.h"
#include "client/admin/RoleManagerDlg.h"
#include "client/admin/SystemBaseCfgDlg.h"
#include "client/admin/SystemMainCfgDlg.h"
#include "client/admin/UserMainDlg.h"
#include "client/attendance/AttendDepartDlg.h"
#include "client/attendance/AttendMainDlg.h"
#include "client/attendance/AttendRecordDlg.h"
#include "client/attendance/AttendReportDlg.h"
#include "client/attendance/AttendRuleDlg.h"
#include "client/attendance/AttendUserDlg.h"
#include "client/cameratools/PlayVideoDlg.h"
#include "client/capture/AIMainDlg.h"
#include "client/capture/AIPVFRecordDlg.h"
#include "client/devices/DeviceTabTable.h"
#include "client/devices/RecordPlanModel.h"
#include "client/devices/pages/DeviceCfgSheetDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "client/signin/SignInVisitorDlg.h"
#include "client/video/PTZDlg.h"
#include "client/video/PlayBase.h"
#include "platform/ui/menu.h"
#include "tests/client/admin/AdminPageFixture.h"
#include "tests/client/shell/ShellFixture.h"

namespace {

using namespace admin_test;

// The issues that build the program's pages.
constexpr int kFirstPageIssue = 11;
// Both ends count: a handler table entry with issue 11 or 26 passes, one with 10 or 27 fails the
// walk.
constexpr int kLastPageIssue = 26;

// SetUp writes these before the test builds the catalogue. The test's key count of 8 + 55 holds
// for this set, so a change here that adds or removes catalogue keys also changes that sum and the
// walks needed.
const std::vector<std::string> kAllSwitches = {
    "CRanvikClientDlg/CPlayBackMngDlg",  "CRanvikClientDlg/CAIMainDlg",      "CRanvikClientDlg/CSignInMainDlg",
    "CRanvikClientDlg/CAttendMainDlg",   "CAttendMainDlg/CAttendDepartDlg",  "CAttendMainDlg/CAttendUserDlg",
    "CAttendMainDlg/CAttendRuleDlg",     "CAttendMainDlg/CAttendRecordDlg",  "CAttendMainDlg/CAttendReportDlg",
    "CUserMainDlg/COrganMngDlg",         "CUserMainDlg/CUserDlg",            "CUserMainDlg/CRoleManagerDlg",
    "CSystemMainCfgDlg/CSystemBaseCfgDlg", "CSystemMainCfgDlg/CPellanVisionToolsDlg",
    "CSystemMainCfgDlg/CUserLogDlg",     "CSystemMainCfgDlg/CSystemBackupDlg",
    "CAttendMainDlg/CAttendAbsentDlg",   "CPlayBase/VIDEO_RIGHT_MENULIST_RECORD",
    "CPlayBase/VIDEO_RIGHT_MENULIST_CAPIMG", "CPlayBase/VIDEO_RIGHT_MENULIST_SOFTPTZ",
};

// The text says "You do not have permission for this operation". It is compared whole with what
// the handler's message box showed, so a handler with other wording needs its own refusal text in
// its walk.
const wchar_t kNoRight[] = L"您没有此操作权限";

// A main window whose close reaches a recording camera SDK; its messages are kept, not shown.
class ClosingMainWindow : public CRanvikClientDlg {
 public:
  // The base class is given a pointer to this object's own recorder, so the calls made while
  // closing land in the vector that the walk reads afterwards.
  ClosingMainWindow() : CRanvikClientDlg(L"zh-cn"), m_sdk(&calls) { m_pSdk = &m_sdk; }
  std::vector<std::string> calls;
  CString message;

 protected:
  // This step and the next are emptied so that closing the window does not run the real ones
  // inside the test process.
  void StopAlarmWriter() override {}
  void FreeFaceDetector() override {}
  // Answers IDOK at once. A real box would wait for a click, and the kept text is what the walk
  // hands back as the refusal.
  int ShowMessageText(const CString& text, UINT) override {
    message = text;
    return IDOK;
  }

 private:
  // Declared after the vector it writes to, so the vector is built before it and destroyed after
  // it.
  shelltest::RecordingSdk m_sdk;
};

// Gives the walk a small database with known ids, a settings file and a backup folder, and the
// helpers that open a page, drive it for the current user and turn the outcome into a string that
// can be compared.
class RightsWalkTest : public AdminPagesTest {
 protected:
  void SetUp() override {
    AdminPagesTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Organ 1 stays because the role rows below and the virtual root refer to it. Emptying
    // sys_role_device makes the count for role 5 start at 0 in the device allocation walk.
    ASSERT_TRUE(Db().Execute(
        "DELETE FROM sys_device; DELETE FROM sys_organ WHERE id<>1; DELETE FROM sys_role_device;"
        "DELETE FROM sys_role_organ; DELETE FROM sys_systemlog;"));
    // Only a device is seeded, no further organ. Its number 11 is the one granted to the walker's
    // role below.
    ASSERT_TRUE(telvane::test::SeedOrganAndDevice(Db(), {}, {{11, "gate", 1, "10.0.0.11", 80}}));
    // Each destructive walk has a row of its own: user 7 is edited and user 8 deleted, role 5 is
    // renamed and given devices, and role 6, which no user holds, is deleted. The walks therefore
    // do not take each other's rows away, whatever order the handler table has.
    ASSERT_TRUE(Db().Execute(
        "INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (5, 1, 'spare', 'null\n'), (6, 1, 'unused', 'null\n');"
        "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (7, 1, 5, 'target', 'x'),"
        " (8, 1, 5, 'victim', 'x');"
        // The walker's own role holds the camera, so that an allocation has something to give.
        "INSERT INTO sys_role (id, proj_id, name, rolejson) VALUES (9, 1, 'walker', 'null\n');"
        "INSERT INTO sys_role_organ (proj_id, role_id, organ_id) VALUES (1, 9, 1);"
        "INSERT INTO sys_role_device (proj_id, role_id, device_din) VALUES (1, 9, 11)"));
    theApp.m_nVirtualRootOrganId = 1;
    theApp.m_nRoleId = 9;
    // Must follow the inserts, so that the cache is filled from the rows just written.
    ASSERT_TRUE(m_cache->reloadAll());

    WriteUiSwitches(kAllSwitches);

    fs::create_directories(m_folder / "config");
    std::ofstream(m_folder / "config" / "setting.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><CONFIG><COMMONCFG><AppTitle>Telvane</AppTitle>"
           "</COMMONCFG></CONFIG>";
    // The file written above holds nothing but a title, so the database settings are copied before
    // the load and put back after it.
    const DbSettings db = GetSystemSettings().DbCfg;
    ASSERT_TRUE(GetSystemSettings().Load((m_folder / "config" / "setting.xml").string().c_str()));
    GetSystemSettings().DbCfg = db;  // the backup's job connects with the record's copy
    // The backup walk iterates over this folder to count runs, and the iterator throws if the
    // folder does not exist.
    fs::create_directories(m_folder / "Backup");
  }
  // The role and the switches are global to the process, so they are reset here for the tests that
  // follow.
  void TearDown() override {
    theApp.m_nRoleId = 0;
    ClearUiSwitches();
    AdminPagesTest::TearDown();
  }

  // The user holds the keys given, or else every other key of the key's module; with: the key too.
  void LoginWith(const std::string& key, const std::vector<std::string>& held, bool with) {
    // For a key without an underscore, find gives npos and the whole key is the module:
    // "usercfg_adduser" and "usercfg" both give "usercfg".
    const std::string module = key.substr(0, key.find('_'));
    std::vector<std::string> granted;
    for (const std::string& other : held.empty() ? m_keys : held) {
      // The module is matched as a prefix, so the module's own key is granted along with its
      // detail keys, unless it is the key under test. The filter also applies to an explicit list:
      // a held right of another module would be dropped silently.
      if (other.compare(0, module.size(), module) == 0 && other != key) granted.push_back(other);
    }
    // The only difference between the two logins of a walk is this one key, so a change in the
    // outcome can be put down to it.
    if (with) granted.push_back(key);
    GrantRights(granted);
  }

  // How often the program's event log names the text.
  static size_t LogMentions(const std::string& text) {
    // Entries may still be waiting to be written, and the count reads the files on disk.
    g_WriteLog.Flush();
    size_t count = 0;
    std::error_code ignored;
    // With the error code given, a missing log folder yields an empty range instead of an
    // exception, and the count is 0. The path is relative to the working directory.
    for (const auto& entry : fs::directory_iterator("jslog", ignored)) {
      std::ifstream file(entry.path());
      std::stringstream content;
      content << file.rdbuf();
      const std::string all = content.str();
      // Entries of earlier walks and runs are counted too, so the number means something only when
      // compared with one taken before the action.
      for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    }
    return count;
  }

  std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  // Joins the titles in tab order with a bar after each one, so that an added, missing or moved
  // tab changes the string.
  static std::string Titles(CMainTabBaseDlg& tab) {
    std::string titles;
    for (int i = 0; i < tab.m_tab.m_nTabCount; ++i) {
      titles += CStringA(tab.m_tab.GetTab(i)->strTitle).GetString() + std::string("|");
    }
    return titles;
  }

  // Builds the tab window anew on each call, so the titles belong to the rights held at that
  // moment. Call it after LoginWith.
  template <typename Tab>
  std::string TabItems() {
    Tab tab(Host(), L"zh-cn");
    EXPECT_TRUE(tab.Create(IDD_MAINTAB_DLG, Host()));
    tab.MoveWindow(0, 0, 1100, 600);
    tab.InitLayout();
    const std::string titles = Titles(tab);
    tab.DestroyWindow();
    return titles;
  }

  // Runs a page handler: without the right the no-right message box is answered and its text returned; with
  // it, the answer arranges the dialogs the handler opens.
  template <typename Page>
  std::wstring OnPage(UINT templateId, bool granted, const std::function<void(Page&)>& select,
                      const std::function<void()>& answer, void (Page::*handler)()) {
    // A fresh page for each run keeps the selection and rights of the previous run out of this
    // one.
    Page page(Host(), L"zh-cn");
    EXPECT_TRUE(page.Create(templateId, Host()));
    page.InitLayout();
    // Comes after the layout and before the handler, which acts on the selected row.
    if (select) select(page);
    std::wstring shown;
    if (granted) {
      // Answers are queued before the handler is called, because a modal dialog does not return
      // until it is answered. The text stays empty on this path, which is the result the walk
      // expects with the key.
      if (answer) answer();
    } else {
      ui::testing::AnswerNextMessageBox(IDOK, &shown);
    }
    (page.*handler)();
    // A leftover answer means that an expected dialog or message box never opened. It would
    // otherwise be given to the next dialog of a later walk.
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    page.DestroyWindow();
    return shown;
  }

  // Whether the page, laid out for the current user, shows the button.
  template <typename Page>
  std::string ButtonShown(UINT templateId, int buttonId) {
    // Like the tab helper, this creates the page for each call, so the result follows the rights
    // granted just before.
    Page page(Host(), L"zh-cn");
    EXPECT_TRUE(page.Create(templateId, Host()));
    page.MoveWindow(0, 0, 1250, 650);
    page.InitLayout();
    page.MoveWindow(0, 0, 1100, 600);  // a resize lays the bottom rows out again
    CWnd* button = page.GetDlgItem(buttonId);
    // Reads the button's own style bit. IsWindowVisible would also depend on the parent windows
    // being visible. A button id that the page does not have counts as hidden, so a wrong id fails
    // the walk when the key is granted.
    const bool shown = button != nullptr && (button->GetStyle() & WS_VISIBLE) != 0;
    page.DestroyWindow();
    return shown ? "shown" : "hidden";
  }

  // Unlike OnPage, it arranges no answer and returns no text: it serves commands that are expected
  // to refuse without opening a box.
  template <typename Page>
  void RunCommand(UINT templateId, const std::function<void(Page&)>& command) {
    Page page(Host(), L"zh-cn");
    EXPECT_TRUE(page.Create(templateId, Host()));
    page.InitLayout();
    command(page);
    EXPECT_EQ(ui::testing::PendingAnswers(), 0);
    page.DestroyWindow();
  }

  // Filled by the test from the built catalogue before the first login. LoginWith takes the
  // module's other rights from it.
  std::vector<std::string> m_keys;
};

// A key's walk: a handler (refused with a message and a log entry naming the handler) or a tab item.
struct Walk {
  // A non-empty name turns on three checks in the loop: the handler table mentions it, the refusal
  // text matches, and the log gains an entry with it.
  const char* handler;                        // the name the refusal logs; empty for a tab item
  std::function<std::wstring(bool)> run;      // runs it with or without the key; the refusal's message
  // Read three times in a walk: before the refused run, after it, when it must be the same, and
  // after the granted run, when it must differ.
  std::function<std::string()> state;         // what the action changes or the items offered
  std::wstring refusal = kNoRight;
  std::vector<std::string> held = {};         // the rights besides the key; empty: the module's others
};

// Describes a walk for each key in a map, checks that the handler table covers the catalogue, then
// drives each table entry first without and then with its key. The walks only hold functions.
// Nothing is opened or written until the loop at the end calls them, by which time the right user
// is logged in.
TEST_F(RightsWalkTest, EveryCatalogueKeyIsCheckedByItsHandlers) {
  CLang lang(L"zh-cn", nullptr);
  BuildRightsCatalogueValue(g_RightsCatalogue, lang, theApp.m_uiConfig);
  m_keys = RightsCatalogueKeys(g_RightsCatalogue);
  // Eight module keys, such as "usercfg" and "video", and 55 detail keys below them. A new
  // catalogue key needs a change here, a walk and a handler table entry.
  ASSERT_EQ(m_keys.size(), 8u + 55u);

  int serial = 0;
  // Keeps typed names distinct, so that no name is taken twice and an edit really changes its
  // value. A walk may use a number in its refused run too: if the add role walk came first, the
  // refusal would take 1 and the granted run would type "role2".
  const auto next = [&serial] { return std::to_wstring(++serial); };
  // Finds the row by the id stored with it, since the row number depends on the order and number
  // of users. If the id is not in the list, nothing is selected.
  const auto selectUser = [](int64_t id) {
    return [id](CUserDlg& page) {
      for (int row = 0; row < page.m_list.GetItemCount(); ++row) {
        if (static_cast<int64_t>(page.m_list.GetItemData(row)) == id) page.SelectRow(row);
      }
    };
  };
  const auto selectRole = [](int64_t id) {
    return [id](CRoleManagerDlg& page) {
      for (int row = 0; row < page.m_roleList.GetItemCount(); ++row) {
        if (static_cast<int64_t>(page.m_roleList.GetItemData(row)) == id) page.SelectRole(row);
      }
    };
  };
  // Returns a function that queues the answer. The dialog opens later, inside the handler, so the
  // id and text are captured by value.
  const auto typeAndOk = [](int id, std::wstring text) {
    return [id, text] {
      ui::testing::AnswerNextModal([id, text](HWND dialog) {
        TypeInto(dialog, id, text);
        ui::testing::Click(GetDlgItem(dialog, IDOK));
      });
    };
  };
  const auto confirm = [] { ui::testing::AnswerNextMessageBox(IDOK); };
  // Counts subfolders only, so a loose file in the backup folder does not pass for a run.
  const auto backupRuns = [this] {
    size_t runs = 0;
    for (const auto& entry : fs::directory_iterator(m_folder / "Backup")) runs += entry.is_directory() ? 1 : 0;
    return std::to_string(runs);
  };
  // The whole file is compared, so any change a refused save made to it would show.
  const auto settingsFile = [this] {
    std::ifstream file(m_folder / "config" / "setting.xml");
    return std::string(std::istreambuf_iterator<char>(file), {});
  };

  std::map<std::string, Walk> walks;
  // A tab item has no handler to run: the run does nothing and the tab titles alone must change
  // with the key.
  walks["usercfg"] = {"", [](bool) { return std::wstring(); }, [this] { return TabItems<CUserMainDlg>(); }};
  walks["usercfg_adduser"] = {
      "CUserDlg::OnBnClickedAdd",
      [&](bool granted) {
        return OnPage<CUserDlg>(IDD_USER_DLG, granted, nullptr, [&] {
          const std::wstring name = L"new" + next();
          // Runs when the add dialog opens. The name is copied in because this function outlives
          // the scope that made it.
          ui::testing::AnswerNextModal([name](HWND dialog) {
            TypeInto(dialog, IDC_EDIT_USERNAME, name);
            TypeInto(dialog, IDC_EDIT_USERPASS, L"pw");
            ui::testing::PickItem(GetDlgItem(dialog, IDC_COMBO_ROLE), L"spare");
            ui::testing::Click(GetDlgItem(dialog, IDOK));
          });
        }, &CUserDlg::OnBnClickedAdd);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_user"); }};
  walks["usercfg_edituser"] = {
      "CUserDlg::OnBnClickedEdit",
      [&](bool granted) {
        return OnPage<CUserDlg>(IDD_USER_DLG, granted, selectUser(7), typeAndOk(IDC_EDIT_MOBILE, next()),
                                &CUserDlg::OnBnClickedEdit);
      },
      [this] { return Value("SELECT mobile FROM sys_user WHERE id=7"); }};
  walks["usercfg_deluser"] = {
      "CUserDlg::OnBnClickedDel",
      [&](bool granted) {
        return OnPage<CUserDlg>(IDD_USER_DLG, granted, selectUser(8), confirm, &CUserDlg::OnBnClickedDel);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_user"); }};
  walks["usercfg_addrole"] = {
      "CRoleManagerDlg::OnAddRole",
      [&](bool granted) {
        return OnPage<CRoleManagerDlg>(IDD_ROLEMANAGER_DLG, granted, nullptr,
                                       typeAndOk(IDC_EDIT_ROLEADD_NAME, L"role" + next()), &CRoleManagerDlg::OnAddRole);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_role"); }};
  walks["usercfg_editrole"] = {
      "CRoleManagerDlg::OnEditRole",
      [&](bool granted) {
        return OnPage<CRoleManagerDlg>(IDD_ROLEMANAGER_DLG, granted, selectRole(5),
                                       typeAndOk(IDC_EDIT_ROLEADD_NAME, L"spare" + next()), &CRoleManagerDlg::OnEditRole);
      },
      [this] { return Value("SELECT name FROM sys_role WHERE id=5"); }};
  walks["usercfg_delrole"] = {
      "CRoleManagerDlg::OnDeleteRole",
      [&](bool granted) {
        return OnPage<CRoleManagerDlg>(IDD_ROLEMANAGER_DLG, granted, selectRole(6), confirm,
                                       &CRoleManagerDlg::OnDeleteRole);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_role"); }};
  walks["usercfg_changeroledev"] = {
      "CRoleManagerDlg::OnAuthoriseDevices",
      [&](bool granted) {
        return OnPage<CRoleManagerDlg>(
            IDD_ROLEMANAGER_DLG, granted, selectRole(5),
            [] {
              ui::testing::AnswerNextModal([](HWND dialog) {
                // FromHandle gives back the dialog object already attached to this window, so its
                // tree can be reached directly. The cast fails the walk if some other dialog
                // opened.
                auto* allocation = dynamic_cast<CRoleAllocateDeviceDlg*>(CWnd::FromHandle(dialog));
                ASSERT_NE(allocation, nullptr);
                // Toggling the root selects from what the walker's own role 9 may give, which is
                // the seeded camera. Without those role rows there would be nothing to allocate.
                allocation->m_tree.ToggleCheck(allocation->m_tree.GetRootItem());
                ui::testing::Click(GetDlgItem(dialog, IDOK));
              });
            },
            &CRoleManagerDlg::OnAuthoriseDevices);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_role_device WHERE role_id=5"); }};
  // The page belongs to the user management windows but the key to the device module, so the user
  // here holds the other device rights and no usercfg right.
  walks["device_devicegroup"] = {
      "COrganMngDlg::OnBnClickedAddGroup",
      [&](bool granted) {
        return OnPage<COrganMngDlg>(IDD_ORGANMNG_DLG, granted, nullptr,
                                    typeAndOk(IDC_EDIT_ORGADD_NAME, L"group" + next()),
                                    &COrganMngDlg::OnBnClickedAddGroup);
      },
      [this] { return Value("SELECT COUNT(*) FROM sys_organ"); }};
  walks["syscfg"] = {"", [](bool) { return std::wstring(); }, [this] { return TabItems<CSystemMainCfgDlg>(); }};
  // Copies the walk just defined, so it must come after it: reading the map at a key not yet set
  // would insert an empty walk.
  walks["syscfg_listbasecfg"] = walks["syscfg"];
  walks["syscfg_listbasecfg"].held = {"syscfg"};  // the edit right would offer the settings item too
  walks["syscfg_devupgrade"] = walks["syscfg"];
  walks["syscfg_basecfg"] = {
      "CSystemBaseCfgDlg::OnSaveCfg",
      [&](bool granted) {
        return OnPage<CSystemBaseCfgDlg>(IDD_SYSTEMBASECFG_DLG, granted,
                                         [&](CSystemBaseCfgDlg& page) {
                                           // The title is typed in the refused run as well. An
                                           // unchanged file then shows that the save was refused,
                                           // not that there was nothing to save.
                                           page.SetDlgItemText(IDC_EDIT_APPTITLE, (L"title " + next()).c_str());
                                         },
                                         nullptr, &CSystemBaseCfgDlg::OnSaveCfg);
      },
      settingsFile};
  // Driven by hand instead of through OnPage, because the backup goes on after the handler returns
  // and the page has to live until it ends.
  walks["syscfg_backup"] = {
      "CSystemBackupDlg::OnStartBackup",
      [&](bool granted) {
        CSystemBackupDlg page(Host(), L"zh-cn");
        EXPECT_TRUE(page.Create(IDD_SYSTEMBACKUP_DLG, Host()));
        HTREEITEM item = page.m_tree.GetRootItem();
        // Starts at the item after the first one, so the first stays checked and the others at its
        // level are cleared.
        for (item = page.m_tree.GetNextSiblingItem(item); item != nullptr; item = page.m_tree.GetNextSiblingItem(item)) {
          page.m_tree.SetCheck(item, FALSE);  // one table is enough
        }
        std::wstring shown;
        if (!granted) ui::testing::AnswerNextMessageBox(IDOK, &shown);
        page.OnStartBackup();
        // Keeps messages flowing while the job runs. After a refusal no job is running and the
        // wait ends at once.
        EXPECT_TRUE(ui::testing::PumpUntil([&] { return page.IsRunning() == 0; }, 30000));
        page.DestroyWindow();
        return shown;
      },
      backupRuns};
  // The close command of the main window.
  walks["video_closeapp"] = {
      "CRanvikClientDlg::OnCloseApp",
      [](bool) {
        CUserLoginDlg login(nullptr, 0, L"zh-cn");
        login.NoPassExit = 1;
        // The global points at a local object, so it is cleared again below before that object
        // goes out of scope.
        g_pLoginDlg = &login;
        ClosingMainWindow window;
        window.OnCloseApp();
        g_pLoginDlg = nullptr;
        // The release call on the recording SDK is the proof that the window closed, and gives the
        // empty text expected with the key. Otherwise the kept message is returned and compared
        // with the refusal below.
        if (std::count(window.calls.begin(), window.calls.end(), "Player_Release") != 0) return std::wstring();
        return std::wstring(window.message.GetString());
      },
      [] { return std::string(); },
      L"您没有关闭程序的权限"};
  // The staff, rules and report pages: each key's button, and the handler that refuses without it (run
  // only then; with the key the button is what changes).
  const auto attendData = [this] {
    // Five counts in one string, for example "3|1|0|0|0", so one query shows a write to any of
    // these tables. Staff marked as deleted are left out, which makes a deletion visible as well.
    return Value(
        "SELECT CONCAT((SELECT COUNT(*) FROM attend_user WHERE IsDel=0),'|',(SELECT COUNT(*) FROM attend_rule),'|',"
        "(SELECT COUNT(*) FROM attend_holiday),'|',(SELECT COUNT(*) FROM attend_report),'|',"
        "(SELECT COUNT(*) FROM sys_device WHERE IsAttend=1))");
  };
  const auto pageCommand = [&](auto* page, const char* handler, UINT templateId, int buttonId, auto command) {
    using Page = std::remove_pointer_t<decltype(page)>;
    // The functions in the walk are called long after this helper has returned, so they copy the
    // ids, the command and the data query.
    return Walk{handler,
                [this, templateId, command](bool granted) {
                  if (!granted) RunCommand<Page>(templateId, command);
                  return std::wstring();
                },
                [this, templateId, buttonId, attendData] {
                  // With the key only the first part is expected to change, for example from
                  // "hidden|3|1|0|0|0" to "shown|3|1|0|0|0". Without it the whole string must stay
                  // the same across the refused command.
                  return ButtonShown<Page>(templateId, buttonId) + "|" + attendData();
                },
                L""};
  };
  const auto pageButton = [&](auto* page, UINT templateId, int buttonId) {
    using Page = std::remove_pointer_t<decltype(page)>;
    // The empty handler name makes the loop skip the message and log checks, so the button alone
    // decides.
    return Walk{"", [](bool) { return std::wstring(); },
                [this, templateId, buttonId] { return ButtonShown<Page>(templateId, buttonId); }};
  };
  // These pointers stay null on purpose: they only tell the helpers which page class to use and
  // are never dereferenced.
  CAttendUserDlg* staff = nullptr;
  CAttendRuleDlg* rules = nullptr;
  CAttendReportDlg* reports = nullptr;
  walks["attend_listuser"] = pageButton(staff, IDD_ATTENDUSER_DLG, IDC_BNT_FINDLOG);
  walks["attend_adduser"] = pageCommand(staff, "CAttendUserDlg::OnAddUser", IDD_ATTENDUSER_DLG, IDC_BTN_ADDUSER,
                                        [](CAttendUserDlg& page) { page.OnAddUser(); });
  // The command is started through EditUser, while the name looked for in the log is that of the
  // double click handler.
  walks["attend_edituser"] = pageCommand(staff, "CAttendUserDlg::OnListDblClick", IDD_ATTENDUSER_DLG,
                                         IDC_BTN_BATEDIT, [](CAttendUserDlg& page) { page.EditUser(0); });
  walks["attend_deluser"] = pageCommand(staff, "CAttendUserDlg::OnDeleteUsers", IDD_ATTENDUSER_DLG,
                                        IDC_BTN_BATDELETE, [](CAttendUserDlg& page) { page.OnDeleteUsers(); });
  walks["attend_expuser"] = pageCommand(staff, "CAttendUserDlg::OnExport", IDD_ATTENDUSER_DLG, IDC_BTN_BATEXPUSER,
                                        [](CAttendUserDlg& page) { page.OnExport(); });
  walks["attend_listrule"] = pageButton(rules, IDD_ATTENDRULE_DLG, IDC_BNT_FINDLOG);
  walks["attend_addrule"] = pageCommand(rules, "CAttendRuleDlg::OnAddRule", IDD_ATTENDRULE_DLG, IDC_BTNADD,
                                        [](CAttendRuleDlg& page) { page.OnAddRule(); });
  walks["attend_editrule"] = pageCommand(rules, "CAttendRuleDlg::OnEditRule", IDD_ATTENDRULE_DLG, IDC_BTNMODIFY,
                                         [](CAttendRuleDlg& page) { page.OnEditRule(); });
  walks["attend_delrule"] = pageCommand(rules, "CAttendRuleDlg::OnDeleteRule", IDD_ATTENDRULE_DLG, IDC_BTNDEL,
                                        [](CAttendRuleDlg& page) { page.OnDeleteRule(); });
  walks["attend_editattenddevice"] =
      pageCommand(rules, "CAttendRuleDlg::OnSetAttendDevices", IDD_ATTENDRULE_DLG, IDC_BNT_SETATTENDDEVICE,
                  [](CAttendRuleDlg& page) { page.OnSetAttendDevices(); });
  walks["attend_initrule"] = pageCommand(rules, "CAttendRuleDlg::OnInitRule", IDD_ATTENDRULE_DLG, IDC_BTN_INITRULE,
                                         [](CAttendRuleDlg& page) { page.OnInitRule(); });
  walks["attend_attendlistreport"] = pageButton(reports, IDD_ATTENDREPORT_DLG, IDC_BNT_FINDLOG);
  walks["attend_attendcreatereport"] =
      pageCommand(reports, "CAttendReportDlg::OnCreateReport", IDD_ATTENDREPORT_DLG, IDC_BNT_CREATEREPORT,
                  [](CAttendReportDlg& page) { page.OnCreateReport(); });
  walks["attend_attendexpreport"] =
      pageCommand(reports, "CAttendReportDlg::OnExportReport", IDD_ATTENDREPORT_DLG, IDC_BNT_REPORTEXP,
                  [](CAttendReportDlg& page) { page.OnExportReport(); });
  // The department page: its list and each command's button; the commands refuse with a log entry.
  CAttendDepartDlg* departs = nullptr;
  walks["attend_listdept"] = pageButton(departs, IDD_ATTENDDEPART_DLG, IDC_BNT_FINDLOG);
  walks["attend_adddept"] = pageCommand(departs, "CAttendDepartDlg::OnAddDepart", IDD_ATTENDDEPART_DLG, IDC_BTNADD,
                                        [](CAttendDepartDlg& page) { page.OnAddDepart(); });
  walks["attend_modifydept"] = pageCommand(departs, "CAttendDepartDlg::OnModifyDepart", IDD_ATTENDDEPART_DLG,
                                           IDC_BTNMODIFY, [](CAttendDepartDlg& page) { page.OnModifyDepart(); });
  walks["attend_deldept"] = pageCommand(departs, "CAttendDepartDlg::OnDeleteDepart", IDD_ATTENDDEPART_DLG, IDC_BTNDEL,
                                        [](CAttendDepartDlg& page) { page.OnDeleteDepart(); });
  CAttendRecordDlg* records = nullptr;
  walks["attend_facerecord"] = pageButton(records, IDD_ATTENDRECORD_DLG, IDC_BNT_FINDLOG);
  // The record and day-off pages as tab items, with no other attendance right that would offer them.
  const Walk attendTabs{"", [](bool) { return std::wstring(); }, [this] { return TabItems<CAttendMainDlg>(); },
                        kNoRight, {"attend"}};
  // Two walks can share this one because the loop adds only the key under test to "attend", so the
  // other key of the pair is not held in either run.
  walks["attend_delfacerecord"] = attendTabs;
  walks["attend_attenddayoff"] = attendTabs;

  // The main window's pages: the switch to a page needs its module's key.
  const auto mainPage = [](int index) {
    // Asks the rule itself without building a main window. Without the module key the user still
    // holds its detail keys, so for example "video_record" alone must not open the video page.
    return Walk{"", [](bool) { return std::wstring(); },
                [index] { return std::string(CRanvikClientDlg::PageAllowed(index) ? "offered" : "refused"); }};
  };
  walks["video"] = mainPage(0);
  walks["playback"] = mainPage(1);
  walks["signin"] = mainPage(2);
  walks["device"] = mainPage(4);
  walks["ai"] = mainPage(7);
  walks["attend"] = mainPage(8);

  // The AI tab's pages.
  const auto aiPage = [](const char* sub) {
    return Walk{"", [](bool) { return std::wstring(); }, [sub] {
                  // The tab object is never created as a window, since only its answer about the
                  // sub page is needed.
                  CAIMainDlg tab(nullptr, L"zh-cn");
                  return std::string(tab.SubPageAllowed(sub) ? "offered" : "refused");
                }};
  };
  walks["ai_aiface"] = aiPage("aiface");
  walks["ai_aipvf"] = aiPage("aipvf");
  walks["ai_aitemp"] = aiPage("aitemp");
  // The person and vehicle record query: its statement (the page runs one as it opens).
  std::string builtQuery = "none";
  walks["ai_aipvfrec"] = {"CAIPVFRecordDlg::BuildQuery",
                          [&](bool) {
                            CAIPVFRecordDlg page(Host(), L"zh-cn", 0);
                            EXPECT_TRUE(page.Create(IDD_AIPVFRECORD_DLG, Host()));
                            // The query started by opening the page must finish first, so that the
                            // call below is not made while the page is busy.
                            ui::testing::PumpUntil([&] { return !page.JobBusy(); }, 10000);
                            // The state function reads this variable, so it must stay "none" after
                            // the refused run and become "built" after the granted one.
                            builtQuery = page.BuildQuery(1).IsEmpty() ? "none" : "built";
                            // Any job still running is waited for before the window it belongs to
                            // is destroyed.
                            ui::testing::PumpUntil([&] { return !page.JobBusy(); }, 10000);
                            page.DestroyWindow();
                            return std::wstring();
                          },
                          [&] { return builtQuery; }, L""};

  // The sign-in visitors page's buttons.
  CSignInVisitorDlg* visitors = nullptr;
  walks["signin_delsiginuser"] = pageButton(visitors, IDD_SIGNINVISITOR_DLG, IDC_VISITOR_CLEAR);
  walks["signin_addsiginuser"] = pageButton(visitors, IDD_SIGNINVISITOR_DLG, IDC_VISITOR_ADD);
  walks["signin_modifyuser"] = pageButton(visitors, IDD_SIGNINVISITOR_DLG, IDC_VISITOR_SETVIP);

  // The device list page's buttons; the save button serves adding and changing alike.
  CDeviceCfgSheetDlg* sheet = nullptr;
  walks["device_changedevip"] = pageButton(sheet, IDD_DEVICECFGSHEET_DLG, IDC_BATCHANGEIP);
  walks["device_deletevice"] = pageButton(sheet, IDD_DEVICECFGSHEET_DLG, IDC_BNT_DELETECFG);
  walks["device_adddevice"] = pageButton(sheet, IDD_DEVICECFGSHEET_DLG, IDC_BNT_SAVEDEVCFG);
  // Holding the other device rights would include the change right, which shows the same save
  // button and would hide the effect of this key.
  walks["device_adddevice"].held = {"device"};
  // Copied after the held rights are set, so it carries them too. Only the key that the loop adds
  // is different.
  walks["device_modifydevice"] = walks["device_adddevice"];
  // The device tab's pages, each with no other device right that would offer it.
  const auto deviceTab = [](DevicePage page) {
    return Walk{"", [](bool) { return std::wstring(); },
                [page] {
                  // The rights are asked for when the state is read, not when the walk is set up,
                  // so the answer follows each login.
                  return std::string(
                      HoldsTabRights(page, [](const char* right) { return AppServices().HasRight("device", right); })
                          ? "offered"
                          : "refused");
                },
                kNoRight, {"device"}};
  };
  walks["device_devicecfg"] = deviceTab(kDevRemoteCfgPage);
  // Any one of these three keys offers the face page, so each is tried with "device" alone. With
  // the other two held, the page would be offered before the key was granted.
  walks["device_devlistface"] = deviceTab(kDevFacePage);
  walks["device_devaddface"] = deviceTab(kDevFacePage);
  walks["device_devdelface"] = deviceTab(kDevFacePage);
  // A recording plan's save.
  walks["device_recordcfg"] = {"CDeviceRecordDlg::Save",
                               [&](bool) {
                                 // Both runs make the same call: the right is checked inside the
                                 // save, and the refusal is seen from the log entry and the
                                 // unchanged number of plans. A new name each time keeps the
                                 // granted insert from meeting an existing one.
                                 _RECORD_PROJECT plan;
                                 plan.ProjName = (L"walk plan " + next()).c_str();
                                 SaveRecordPlan(plan, RECORD_PROJECT_INSERT);
                                 return std::wstring();
                               },
                               [this] { return Value("SELECT COUNT(*) FROM sys_record_project"); }, L""};

  // The live pane's menu, the PTZ panel and the camera tools' preview.
  const auto paneMenu = [] {
    // The menu is built but never shown, so no answer has to be arranged for it.
    CPlayBase pane(0, nullptr, L"zh-cn");
    CMenu menu;
    menu.CreatePopupMenu();
    pane.BuildContextMenu(menu);
    std::string items;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
      CString text;
      // Read by position, since a separator has no text or useful id. It adds an empty entry to
      // the string.
      menu.GetMenuString(i, text, MF_BYPOSITION);
      items += CStringA(text).GetString() + std::string("|");
    }
    menu.DestroyMenu();
    return items;
  };
  // The user holds the other two menu rights in both runs, so the lists differ by what this one
  // key adds.
  for (const char* key : {"video_record", "video_capimg", "video_softptz"}) {
    walks[key] = {"", [](bool) { return std::wstring(); }, paneMenu};
  }
  walks["video_ptzctrl"] = {"", [](bool) { return std::wstring(); }, [this] {
                              CPTZDlg ptz(Host(), L"zh-cn");
                              EXPECT_TRUE(ptz.Create(IDD_PTZ_DLG, Host()));
                              // Applies the current user's rights to the panel. The panel's
                              // enabled state is then the result.
                              ptz.UpdateRights();
                              const bool enabled = ptz.IsWindowEnabled() != FALSE;
                              ptz.DestroyWindow();
                              return std::string(enabled ? "offered" : "refused");
                            }};
  // Starts at -1, and the refused run must leave it so: StartPlay has to return -1 without the key
  // and something else with it. No camera picture is needed for that.
  int previewResult = -1;
  walks["video_playvideo"] = {"CPlayVideoDlg::StartPlay",
                              [&](bool) {
                                CPlayVideoDlg preview(nullptr);
                                previewResult = preview.StartPlay("127.0.0.1", 9, 0, 0, false, 0);
                                // Stops what the start may have begun before the dialog object
                                // goes out of scope.
                                preview.OnStopAll();
                                return std::wstring();
                              },
                              [&] { return std::to_string(previewResult); }, L""};

  // The close command leaves nothing behind to compare: whether it closed is what it answers.
  const std::set<std::string> answersByMessage = {"video_closeapp"};

  std::set<std::string> entries;
  for (const RightHandlerEntry& entry : RightHandlerTable()) entries.insert(entry.key);
  // An expectation, not an assertion, so that one run lists all the keys without an entry.
  for (const std::string& key : m_keys) EXPECT_EQ(entries.count(key), 1u) << "no handler entry for " << key;

  for (const RightHandlerEntry& entry : RightHandlerTable()) {
    SCOPED_TRACE(entry.key);
    EXPECT_GE(entry.issue, kFirstPageIssue);
    EXPECT_LE(entry.issue, kLastPageIssue);
    // Uses find because the index operator would insert an empty walk for an unknown key and spoil
    // the size check at the end.
    const auto walk = walks.find(entry.key);
    ASSERT_NE(walk, walks.end()) << "every key is walked";
    const Walk& w = walk->second;
    if (w.handler[0] != '\0') {
      // The table may name several handlers in one text, so the walk's handler only has to occur
      // in it.
      EXPECT_NE(std::string(entry.handlers).find(w.handler), std::string::npos) << "the table names " << w.handler;
    }

    LoginWith(entry.key, w.held, false);
    // Taken after the login without the key, because for tabs and buttons the state depends on the
    // rights as well as on the data.
    const std::string before = w.state();
    const size_t logged = w.handler[0] != '\0' ? LogMentions(w.handler) : 0;
    const std::wstring refusal = w.run(false);
    if (w.handler[0] != '\0') {
      EXPECT_EQ(refusal, w.refusal) << "refused with its message";
      // Only growth is required, not an exact number, since a refusal may write more than one
      // entry.
      EXPECT_GT(LogMentions(w.handler), logged) << "a log entry names the handler";
    }
    EXPECT_EQ(w.state(), before) << "nothing written without the key";

    LoginWith(entry.key, w.held, true);
    // An empty text means that no refusal was shown. Walks that return nothing in either case rest
    // on the state check below.
    EXPECT_EQ(w.run(true), L"") << "done with the key";
    if (answersByMessage.count(entry.key) == 0) {
      // Compared with the state before the refused run, which the check above has shown to be
      // unchanged.
      EXPECT_NE(w.state(), before) << "the action took effect";
    }
  }
  // Each key was checked for an entry and each entry for a walk, so with 63 walks for 63 keys none
  // is left over. A misspelt key in the map would show up here.
  EXPECT_EQ(walks.size(), m_keys.size()) << "a walk for a key the catalogue does not list";
}

}  // namespace
