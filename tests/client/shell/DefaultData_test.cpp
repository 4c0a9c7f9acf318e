// The start-up's default data and upgrade scripts against the test server: several workstations share the
// database, so a start adds the missing built-in departments in its language and takes nothing away (the switch
// off included), leaves the built-in plans as installed and names, once the project is known, that project's
// device-group root only while it holds the installation's name (no flip to the language of the last start), a
// quote in a text, and the scripts of "updatesql" (run
// whole, deleted after success, kept after a failure, an empty one and anything but a regular file left alone,
// "noupdate.dat"), and the program's own scripts carrying an older database's passwords forward.
#include "client/shell/DefaultData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Lang.h"
#include "core/UiConfigDoc.h"
#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/TestDb.h"

namespace {

namespace fs = std::filesystem;
using telvane::test::SeededDbTestGroup;

const char* const kReset =
    "DELETE FROM attend_depart; DELETE FROM sys_record_project WHERE ProjID NOT IN (18, 19);"
    "UPDATE sys_record_project SET ProjName=IF(ProjID=18, '全天录像', '工作时间录像');"
    "DELETE FROM sys_organ WHERE id <> 1; UPDATE sys_organ SET name='默认分组';"
    "DROP TABLE IF EXISTS upgrade_probe; DROP TABLE IF EXISTS upgrade_big;"
    "DELETE FROM sys_upgrade_script;";

class DefaultDataTest : public SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Db().Execute(kReset));
    ASSERT_TRUE(m_db.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                          static_cast<int>(Db().port())));
    ASSERT_EQ(CLang::LoadLangXml(TELVANE_SOURCE_LANG_XML), 0);
  }
  void TearDown() override { m_db.Close(); }

  void UseSwitch(bool on) {
    const std::string path = m_folder.path() + "/ui.xml";
    std::ofstream(path) << (on ? "<cfg><item main=\"CRanvikClientDlg\" sub=\"NEED_DEFAULT_VIPDEPT_NAME\"/></cfg>"
                               : "<cfg/>");
    m_ui.Load(CString(path.c_str()));
  }
  int Run(const wchar_t* language) {
    CLang lang(language, nullptr);
    return InitDefaultGroups(m_db, lang, m_ui, m_folder.ProgramDir(), [] { return 0; });
  }
  void Script(const std::string& name, const std::string& text) {
    fs::create_directories(m_folder.path() + "/updatesql");
    std::ofstream(m_folder.path() + "/updatesql/" + name, std::ios::binary) << text;
  }
  bool ScriptLeft(const std::string& name) const { return fs::exists(m_folder.path() + "/updatesql/" + name); }
  static std::string Value(const std::string& sql) { return Db().QueryValue(sql).value_or("<none>"); }

  XMysql m_db;
  UiConfigDoc m_ui;
  shelltest::TempFolder m_folder;
};

TEST_F(DefaultDataTest, SwitchOnAddsMissingDepartmentsAndNamesOnlyTheInstalledRootOnce) {
  ASSERT_TRUE(Db().Execute(
      "INSERT INTO attend_depart (DeptID, DeptName) VALUES (3, 'old name');"
      "INSERT INTO sys_record_project (ProjID, proj_id, ProjName) VALUES (20, 1, '全天录像');"
      "INSERT INTO sys_organ (id, proj_id, name, parent_id, virtualRoot) VALUES (2, 2, '默认分组', 0, 1),"
      " (3, 1, '默认分组', 1, 0);"));
  UseSwitch(true);
  EXPECT_EQ(Run(L"en-us"), 0);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(DeptName ORDER BY DeptID SEPARATOR '|') FROM attend_depart"),
            "Blacklist|Whitelist|old name|Regular users");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(ProjName ORDER BY ProjID SEPARATOR '|') FROM sys_record_project"),
            "全天录像|工作时间录像|全天录像");
  // The project is not known yet: no root group is renamed.
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(name ORDER BY id SEPARATOR '|') FROM sys_organ"), "默认分组|默认分组|默认分组");
  CLang english(L"en-us", nullptr);
  NameProjectRootGroup(m_db, english, 2);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(name ORDER BY id SEPARATOR '|') FROM sys_organ"), "默认分组|Device list|默认分组");

  // A workstation of another language starts next: every name stays as the first start gave it.
  EXPECT_EQ(Run(L"ru-ru"), 0);
  CLang russian(L"ru-ru", nullptr);
  NameProjectRootGroup(m_db, russian, 2);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(DeptName ORDER BY DeptID SEPARATOR '|') FROM attend_depart"),
            "Blacklist|Whitelist|old name|Regular users");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(ProjName ORDER BY ProjID SEPARATOR '|') FROM sys_record_project"),
            "全天录像|工作时间录像|全天录像");
  EXPECT_EQ(Value("SELECT name FROM sys_organ WHERE id = 2"), "Device list");
}

// A database without attendance rules gets the default rule as a real row 1, named in the language: staff saved
// with "default rule" are judged by it, and the first rule an operator creates takes another number. A database
// that has rules keeps them as they are.
TEST_F(DefaultDataTest, TheDefaultRuleIsARealRowAndANewRuleNeverTakesItsStaff) {
  ASSERT_TRUE(Db().Execute("TRUNCATE TABLE attend_rule"));
  UseSwitch(false);
  EXPECT_EQ(Run(L"en-us"), 0);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(RuleID,'|',RuleName,'|',WorkDate)) FROM attend_rule"),
            "1|Default rule|1,2,3,4,5");
  ASSERT_TRUE(Db().Execute("INSERT INTO attend_rule (RuleName) VALUES ('Night')"));
  EXPECT_EQ(Value("SELECT RuleID FROM attend_rule WHERE RuleName='Night'"), "2") << "the operator's first rule";
  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(RuleID,'|',RuleName) ORDER BY RuleID) FROM attend_rule"),
            "1|Default rule,2|Night")
      << "a database with rules is left alone";
  ASSERT_TRUE(Db().Execute("TRUNCATE TABLE attend_rule; TRUNCATE TABLE attend_holiday"));
}

// Staff on the default rule are judged on its calendar's days: a default rule without a calendar gets this year's
// (and last month's year's), so last month's report, the report page's first month, counts the month's days and
// working days. A calendar the operator built is never rebuilt.
TEST_F(DefaultDataTest, TheDefaultRuleHasTheCalendarOfLastMonthsReport) {
  ASSERT_TRUE(Db().Execute("TRUNCATE TABLE attend_rule; TRUNCATE TABLE attend_holiday; TRUNCATE TABLE attend_report;"
                           "DELETE FROM attend_user WHERE UserID = 7001;"
                           "INSERT INTO attend_user (UserID, UserName, RuleID) VALUES (7001, 'Ann', 1)"));
  UseSwitch(false);
  EXPECT_EQ(Run(L"en-us"), 0);
  const std::string lastMonth = Value("SELECT DATE_FORMAT(CURDATE() - INTERVAL 1 MONTH, '%Y-%m')");
  ASSERT_TRUE(Db().Execute("CALL p_Attend_CreateReport(7001, 1, '" + lastMonth + "-01', '" + lastMonth + "-31')"));
  EXPECT_EQ(Value("SELECT AllDays FROM attend_report WHERE UserID = 7001"),
            Value("SELECT DAY(LAST_DAY(CURDATE() - INTERVAL 1 MONTH))"));
  EXPECT_EQ(Value("SELECT WorkDays FROM attend_report WHERE UserID = 7001"),
            Value("SELECT COUNT(*) FROM seq_0_to_30 WHERE seq < DAY(LAST_DAY(CURDATE() - INTERVAL 1 MONTH)) AND "
                  "WEEKDAY(DATE(CONCAT('" + lastMonth + "', '-01')) + INTERVAL seq DAY) < 5"));
  EXPECT_EQ(Value("SELECT COUNT(*) > 0 FROM attend_holiday WHERE RuleID = 1 AND YEAR(RuleDate) = YEAR(CURDATE())"),
            "1");

  ASSERT_TRUE(Db().Execute("UPDATE attend_holiday SET Info = 'mine' WHERE RuleID = 1"));
  EXPECT_EQ(Run(L"en-us"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_holiday WHERE RuleID = 1 AND Info <> 'mine'"), "0")
      << "a built calendar stays as the operator left it";
  ASSERT_TRUE(Db().Execute("TRUNCATE TABLE attend_rule; TRUNCATE TABLE attend_holiday; TRUNCATE TABLE attend_report;"
                           "DELETE FROM attend_user WHERE UserID = 7001"));
}

// A workstation whose "ui.xml" lacks the switch shares the database with others whose staff belong to the
// built-in departments: it deletes and renames nothing.
TEST_F(DefaultDataTest, SwitchOffDeletesAndRenamesNothing) {
  ASSERT_TRUE(
      Db().Execute("INSERT INTO attend_depart (DeptID, DeptName) VALUES (1, 'a'), (9, 'b'), (10, 'c'),"
                   " (11, 'created');"
                   "UPDATE sys_record_project SET ProjName='our plan' WHERE ProjID=18;"
                   "UPDATE sys_organ SET name='our cameras' WHERE id=1;"));
  UseSwitch(false);
  EXPECT_EQ(Run(L"en-us"), 0);
  CLang english(L"en-us", nullptr);
  NameProjectRootGroup(m_db, english, 1);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(CONCAT(DeptID,':',DeptName) ORDER BY DeptID) FROM attend_depart"),
            "1:a,9:b,10:c,11:created");
  EXPECT_EQ(Value("SELECT ProjName FROM sys_record_project WHERE ProjID = 18"), "our plan");
  EXPECT_EQ(Value("SELECT name FROM sys_organ WHERE id = 1"), "our cameras");
}

TEST_F(DefaultDataTest, QuoteInATextIsWrittenUnchanged) {
  const std::string table = m_folder.path() + "/quote.xml";
  std::ofstream(table)
      << "<lang><Resources lan=\"zh-cn\"><CCFGShowDlg_dlgtitleinfo>t</CCFGShowDlg_dlgtitleinfo><INNSER_GRP_1>O'Neil \\ "
         "list</INNSER_GRP_1>"
         "<DEVICE_GROPROOT>It's all</DEVICE_GROPROOT></Resources></lang>";
  ASSERT_EQ(CLang::LoadLangXml(table.c_str()), 0);
  UseSwitch(true);
  EXPECT_EQ(Run(L"zh-cn"), 0);
  CLang lang(L"zh-cn", nullptr);
  NameProjectRootGroup(m_db, lang, 1);
  EXPECT_EQ(Value("SELECT DeptName FROM attend_depart WHERE DeptID = 1"), "O'Neil \\ list");
  EXPECT_EQ(Value("SELECT name FROM sys_organ WHERE id = 1"), "It's all");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_depart"), "4");
}

TEST_F(DefaultDataTest, UpgradeScriptsRunWholeOnceAndStayWhenTheyFail) {
  Script("01_valid.sql", "CREATE TABLE upgrade_probe (n INT); INSERT INTO upgrade_probe VALUES (1), (2);");
  Script("02_invalid.sql", "INSERT INTO no_such_table VALUES (1);");
  Script("03_empty.sql", "");
  std::string big = "CREATE TABLE upgrade_big (n INT, pad VARCHAR(64));\n";
  for (int n = 0; big.size() < 30 * 1024; ++n) {
    big += "INSERT INTO upgrade_big VALUES (" + std::to_string(n) + ", 'padding padding padding padding');\n";
  }
  const size_t bigRows = static_cast<size_t>(std::count(big.begin(), big.end(), '\n')) - 1;
  Script("04_big.sql", big);
  fs::create_directories(m_folder.path() + "/updatesql/05_folder.sql");
  fs::create_symlink(m_folder.path() + "/updatesql/01_valid.sql", m_folder.path() + "/updatesql/06_link.sql");
  Script("notes.txt", "DROP TABLE attend_depart;");
  UseSwitch(false);

  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM upgrade_probe"), "2");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM upgrade_big"), std::to_string(bigRows)) << "the 30 KB script ran whole";
  EXPECT_FALSE(ScriptLeft("01_valid.sql"));
  EXPECT_TRUE(ScriptLeft("02_invalid.sql"));
  EXPECT_TRUE(ScriptLeft("03_empty.sql"));
  EXPECT_FALSE(ScriptLeft("04_big.sql"));
  EXPECT_TRUE(ScriptLeft("05_folder.sql"));
  EXPECT_TRUE(fs::is_symlink(m_folder.path() + "/updatesql/06_link.sql")) << "only regular files run";
  EXPECT_TRUE(ScriptLeft("notes.txt"));

  // The next start runs what is left, once more.
  Script("02_invalid.sql", "INSERT INTO upgrade_probe VALUES (3);");
  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM upgrade_probe"), "3");
  EXPECT_FALSE(ScriptLeft("02_invalid.sql"));
}

// A script that has run is marked in the database and never runs again: not at the next start of a workstation
// whose file stayed, nor at a second workstation (its own program folder) that carries the same script. A database
// made before the marks gets their table at its first start with a script.
TEST_F(DefaultDataTest, AnUpgradeScriptRunsOnceWhateverWorkstationStarts) {
  ASSERT_TRUE(Db().Execute("DROP TABLE sys_upgrade_script; CREATE TABLE upgrade_probe (n INT);"));
  const std::string script = "INSERT INTO upgrade_probe VALUES (1);";
  UseSwitch(true);
  Script("07_once.sql", script);
  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM upgrade_probe"), "1");
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(ScriptName) FROM sys_upgrade_script"), "07_once.sql");
  EXPECT_FALSE(ScriptLeft("07_once.sql"));

  Script("07_once.sql", script);  // a file that could not be deleted
  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM upgrade_probe"), "1");
  EXPECT_FALSE(ScriptLeft("07_once.sql")) << "a marked script's file goes unrun";

  shelltest::TempFolder second;
  fs::create_directories(second.path() + "/updatesql");
  std::ofstream(second.path() + "/updatesql/07_once.sql", std::ios::binary) << script;
  std::ofstream(second.path() + "/updatesql/08_next.sql", std::ios::binary) << "INSERT INTO upgrade_probe VALUES (8);";
  CLang lang(L"zh-cn", nullptr);
  EXPECT_EQ(InitDefaultGroups(m_db, lang, m_ui, second.ProgramDir(), [] { return 0; }), 0);
  EXPECT_EQ(Value("SELECT GROUP_CONCAT(n ORDER BY n) FROM upgrade_probe"), "1,8");
}

// A database of an earlier version: its password column holds 64 characters and its digests are MD5. It keeps
// logging in before its upgrade (the renewed digest does not fit, the old one stays); the program's own
// upgrade scripts widen the column, and the next login replaces the digest with the salted form.
TEST_F(DefaultDataTest, AnOlderDatabaseLogsInBeforeAndAfterItsUpgradeAndGetsSaltedDigests) {
  ASSERT_TRUE(Db().Execute("ALTER TABLE sys_user MODIFY pwd VARCHAR(64) NOT NULL DEFAULT '';"
                           "UPDATE sys_user SET pwd = MD5('admin') WHERE id = 1"));
  for (const auto& entry : fs::directory_iterator(std::string(TELVANE_SOURCE_DIR) + "/updatesql")) {
    std::ifstream in(entry.path(), std::ios::binary);
    Script(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  ASSERT_TRUE(theApp.m_mysql.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                                  Db().password().c_str(), static_cast<int>(Db().port())));
  theApp.m_projectInfo.id = 1;
  CDataCache cache;
  const auto login = [&](const wchar_t* password) {
    _ROLE_INFO role;
    EXPECT_TRUE(cache.reloadAll());
    return cache.checkUserLogin(L"admin", password, role);
  };
  const auto stored = [] { return Value("SELECT pwd FROM sys_user WHERE id = 1"); };

  EXPECT_EQ(login(L"admin"), 1) << "before the upgrade";
  EXPECT_EQ(stored(), "21232f297a57a5a743894a0e4a801fc3");
  EXPECT_EQ(Run(L"zh-cn"), 0);
  EXPECT_EQ(Value("SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                  "AND TABLE_NAME = 'sys_user' AND COLUMN_NAME = 'pwd'"),
            "255");
  EXPECT_EQ(login(L"admin"), 1) << "the login that renews the digest";
  const std::string renewed = stored();
  EXPECT_EQ(renewed.rfind("pbkdf2-sha256$", 0), 0u) << renewed;
  EXPECT_EQ(login(L"admin"), 1) << "with the renewed digest";
  EXPECT_EQ(login(L"21232f297a57a5a743894a0e4a801fc3"), -1);
  EXPECT_EQ(stored(), renewed);
  theApp.m_mysql.Close();
}

// The marker is found whatever letters the program folder's path holds (one the system code page lacks too).
TEST_F(DefaultDataTest, NoUpdateMarkerKeepsTheScriptsFolderUnread) {
  UseSwitch(false);
  for (const std::string& sub : {std::string(), std::string("\u0141\u00F3d\u017A \uAE40")}) {
    SCOPED_TRACE(sub);
    const fs::path program = fs::path(m_folder.path()) / sub;
    fs::create_directories(program / "updatesql");
    std::ofstream(program / "updatesql" / "01_valid.sql", std::ios::binary) << "CREATE TABLE upgrade_probe (n INT);";
    std::ofstream(program / "noupdate.dat") << "";
    CLang lang(L"zh-cn", nullptr);
    const CString programDir = CString(win::Utf8ToWide(program.string()).c_str()) + L"/";
    EXPECT_EQ(InitDefaultGroups(m_db, lang, m_ui, programDir, [] { return 0; }), 0);
    EXPECT_TRUE(fs::exists(program / "updatesql" / "01_valid.sql"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND"
                    " table_name = 'upgrade_probe'"),
              "0");
  }
}

TEST_F(DefaultDataTest, ExitRequestedDuringTheStatementsEndsWithMinus100) {
  UseSwitch(true);
  CLang lang(L"zh-cn", nullptr);
  int pumps = 0;
  EXPECT_EQ(InitDefaultGroups(m_db, lang, m_ui, m_folder.ProgramDir(), [&] { return ++pumps == 3 ? -100 : 0; }),
            -100);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM attend_depart"), "2") << "the statements after the request do not run";
}

}  // namespace
