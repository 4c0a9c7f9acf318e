// The database backup: the line writer byte for byte, run folders, and whole runs against the test server -
// every listed table backed up and restored into a fresh database of the same schema and compared, keys at
// or below zero and past a page, a text key holding a quote, a missing table, and a cancel.
#include "client/admin/BackupModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "client/SystemSettings.h"
#include "mysql/XMysql.h"
#include "platform/win/path.h"
#include "tests/support/FormatTrapLang.h"
#include "tests/support/TestDb.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

fs::path TempFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("telvane_backup_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(BackupLineTest, WritesSortedAsciiMembersWithEscapes) {
  Json::Value row;
  row["name"] = "中";
  row["Info"] = "q\"\\/\x7f\x01\n\t";
  row["emoji"] = "\xF0\x9F\x98\x80";
  row["bad"] = "a\xFF" "b\xC3";
  row["empty"] = "";
  row["n"] = 5;
  EXPECT_EQ(backup::RowLine(row),
            "{\"Info\":\"q\\\"\\\\/\x7f\\u0001\\n\\t\",\"bad\":\"a\\ufffdb\\ufffd\",\"emoji\":\"\\ud83d\\ude00\","
            "\"empty\":\"\",\"n\":\"5\",\"name\":\"\\u4e2d\"}\n");
  EXPECT_EQ(backup::RowLine(Json::Value(Json::objectValue)), "{}\n");
}

TEST(BackupLineTest, StatusTextsTakeOnlyTheTableAndTheCount) {
  EXPECT_EQ(backup::TableText(L"读取数据表[%s]中%d...", L"考勤用户", 100), CString(L"读取数据表[考勤用户]中100..."));
  EXPECT_EQ(backup::TableText(L"%x %n 100%", L"t", 1), CString(L"%x %n 100%"));
}

TEST(BackupFolderTest, TwoRunsInOneSecondMakeTwoOwnerOnlyFolders) {
  const fs::path base = TempFolder("folders");
  const CString baseText(base.wstring().c_str());
  const CString first = backup::MakeRunFolder(baseText);
  const CString second = backup::MakeRunFolder(baseText + L"\\");
  ASSERT_FALSE(first.IsEmpty());
  ASSERT_FALSE(second.IsEmpty());
  EXPECT_NE(first, second);
  EXPECT_EQ(second.Right(1), CString(L"\\"));
  size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(base)) {
    ++folders;
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << entry.path();
  }
  EXPECT_EQ(folders, 2u);
  fs::remove_all(base);
}

class BackupDbTest : public telvane::test::DbTestGroup {
 protected:
  static void Exec(const std::string& sql) { ASSERT_TRUE(Db().Execute(sql)) << sql; }

  DbSettings Settings(const telvane::test::TestDb& db) const {
    DbSettings settings;
    telvane::test::PointAccountAt(settings, db);
    return settings;
  }

  static std::vector<_BACKUP_TABLE> ListedTables() {
    std::vector<_BACKUP_TABLE> tables;
    for (const BackupTableDef& def : BackupTableDefs()) tables.push_back({def.table, def.defaultText, def.key});
    return tables;
  }

  struct Run {
    int result = 0;
    CString folder;
    std::vector<std::pair<int, CString>> texts;
    // The last text a run posts: its end text, naming the run folder once there is one.
    std::pair<int, CString> End(const wchar_t* text) const {
      return {kBackupLevelEnd, folder.IsEmpty() ? CString(text) : CString(text) + L"，备份文件夹：" + PathAsShown(folder)};
    }
  };

  Run Backup(const std::vector<_BACKUP_TABLE>& tables, const fs::path& folder, std::function<bool()> running = {},
             std::function<void(DbSettings&)> change = {}, bool withPasswords = true) {
    Run run;
    BackupJob job;
    job.withPasswords = withPasswords;
    job.tables = tables;
    job.texts = m_texts;
    for (size_t i = 0; i < tables.size(); ++i) job.positions.push_back(static_cast<int>(i));
    job.folder = CString(folder.wstring().c_str());
    job.running = running ? running : [] { return true; };
    job.post = [&run](int level, const CString& text) { run.texts.emplace_back(level, text); };
    job.wait = [](int) {};
    DbSettings settings = Settings(Db());
    if (change) change(settings);
    run.result = RunBackup(job, settings, &run.folder);
    return run;
  }

  // Every row of a table as text, NULL as "", in key order.
  static std::vector<std::string> Rows(const telvane::test::TestDb& db, const _BACKUP_TABLE& table) {
    XMysql conn;
    EXPECT_TRUE(conn.Open(db.host().c_str(), db.database().c_str(), db.user().c_str(), db.password().c_str(),
                          static_cast<int>(db.port())));
    Json::Value rows;
    int64_t count = 0;
    conn.Select_SQL_V1(("select * from `" + table.table + "` order by `" + table.key + "`").c_str(), rows, count);
    std::vector<std::string> lines;
    for (const Json::Value& row : rows) lines.push_back(backup::RowLine(row));
    return lines;
  }

  static std::string Native(const CString& path) { return win::ToNativePath(std::wstring(path.View())); }

  BackupTexts m_texts;  // what the next Backup() posts
};

TEST_F(BackupDbTest, EveryListedTableRestoresIntoAFreshDatabase) {
  // A staff id 0 (stored by hand: the server draws ids for new persons) comes back as 0.
  Exec("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO');"
       "INSERT INTO attend_user (UserID, UserName) VALUES (0, 'zero'), (-5, 'minus'), (7, '张三 😀')"
       " ON DUPLICATE KEY UPDATE UserName=VALUES(UserName)");
  std::string rows = "INSERT INTO sys_role_device (id, proj_id, role_id, device_din) VALUES ";
  for (int i = 1; i <= 6000; ++i) rows += (i > 1 ? ",(" : "(") + std::to_string(i) + ",1,2," + std::to_string(i) + ")";
  Exec(rows);
  Exec("INSERT INTO sys_systemlog (proj_id, username, IP, type, Info) VALUES (1, 'admin', '127.0.0.1', 501, "
       "'角色 \"r\" \\\\ ok')");

  const fs::path folder = TempFolder("restore");
  const Run run = Backup(ListedTables(), folder);
  EXPECT_EQ(run.result, 0);
  ASSERT_FALSE(run.texts.empty());
  EXPECT_EQ(run.texts.back(), run.End(L"导出结束"));
  const std::string devices = Read(Native(run.folder + L"sys_role_device.json"));
  EXPECT_EQ(std::count(devices.begin(), devices.end(), '\n'), 6000) << "no row past 5,000 is lost";
  const std::string users = Read(Native(run.folder + L"attend_user.json"));
  EXPECT_NE(users.find("\"UserID\":\"-5\""), std::string::npos);
  EXPECT_NE(users.find("\"UserID\":\"0\""), std::string::npos);
  EXPECT_EQ(users.find('\r'), std::string::npos);

  telvane::test::TestDb fresh(Db().server());
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  XMysql target;
  ASSERT_TRUE(target.Open(fresh.host().c_str(), fresh.database().c_str(), fresh.user().c_str(),
                          fresh.password().c_str(), static_cast<int>(fresh.port())));
  EXPECT_EQ(RestoreBackup(target, run.folder, ListedTables()), 0);
  for (const _BACKUP_TABLE& table : ListedTables()) {
    if (Db().QueryValue("select count(*) from information_schema.tables where table_schema=database() and "
                        "table_name='" + table.table + "'") != "1") {
      continue;
    }
    SCOPED_TRACE(table.table);
    EXPECT_EQ(Rows(fresh, table), Rows(Db(), table));
  }
  fs::remove_all(folder);
}

// A backup made without the password columns holds no camera password, user digest or app password; its
// restore brings every other column back and keeps the passwords the database holds.
TEST_F(BackupDbTest, ABackupWithoutPasswordsRestoresKeepingTheStoredOnes) {
  Exec("DELETE FROM sys_device; DELETE FROM sys_user WHERE id<>1;"
       "INSERT INTO sys_device (id, proj_id, name, ip, user, pwd) VALUES (1,1,'gate','10.0.0.1','admin','cam-secret');"
       "INSERT INTO sys_user (id, proj_id, role_id, name, pwd) VALUES (5,1,1,'clerk','digest-of-clerk');"
       "INSERT INTO sys_project (id, apppwd) VALUES (1,'app-secret') ON DUPLICATE KEY UPDATE apppwd='app-secret'");
  const std::vector<_BACKUP_TABLE> tables = {{"sys_device", L"devices", "id"}, {"sys_user", L"users", "id"},
                                             {"sys_project", L"project", "id"}};
  const fs::path folder = TempFolder("nopasswords");
  const Run run = Backup(tables, folder, {}, {}, false);
  ASSERT_EQ(run.result, 0);
  std::string written;
  for (const wchar_t* file : {L"sys_device.json", L"sys_user.json", L"sys_project.json"}) {
    written += Read(Native(run.folder + file));
  }
  for (const char* secret : {"cam-secret", "digest-of-clerk", "apppwd", "\"pwd\""}) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(written.find("\"name\":\"gate\""), std::string::npos);

  // The passwords change after the backup, the device's name too, and a device is added. The restore takes the
  // name back, keeps the passwords of now and leaves the rows of the backup.
  Exec("UPDATE sys_device SET name='renamed', pwd='cam-new'; UPDATE sys_user SET pwd='digest-new' WHERE id=5;"
       "INSERT INTO sys_device (id, proj_id, name, ip, pwd) VALUES (2,1,'extra','10.0.0.2','x')");
  XMysql target;
  ASSERT_TRUE(target.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(), Db().password().c_str(),
                          static_cast<int>(Db().port())));
  EXPECT_EQ(RestoreBackup(target, run.folder, tables), 0);
  EXPECT_EQ(Db().QueryValue("SELECT GROUP_CONCAT(CONCAT(id,':',name,':',pwd) ORDER BY id) FROM sys_device"),
            "1:gate:cam-new");
  EXPECT_EQ(Db().QueryValue("SELECT pwd FROM sys_user WHERE id=5"), "digest-new");
  EXPECT_EQ(Db().QueryValue("SELECT apppwd FROM sys_project WHERE id=1").value_or("<none>"), "app-secret");
  fs::remove_all(folder);
}

// A backup file is outside input: a row that names anything but the table's columns (its names go between
// backticks), holds an array or object, or nests past the guarded reader's depth refuses its table, which stays
// as it was; a good file still restores.
TEST_F(BackupDbTest, ARestoreTakesOnlyTheTablesColumnsAndScalarValues) {
  Exec("CREATE TABLE IF NOT EXISTS bk_restore (k INT NOT NULL PRIMARY KEY, v VARCHAR(40) NULL)");
  const std::vector<_BACKUP_TABLE> tables = {{"bk_restore", L"restore", "k"}};
  const fs::path folder = TempFolder("restorerows");
  struct Case {
    const char* name;
    std::string line;
    int result;
    std::string rows;  // the table afterwards
  };
  const Case cases[] = {
      {"a good row", "{\"k\":\"2\",\"v\":\"two\"}", 0, "2:two"},
      {"a number and a null", "{\"k\":3,\"v\":null}", 0, "3:"},
      {"a name that closes its backticks", "{\"k\":\"2\",\"v`) select 9, 'taken' -- \":\"x\"}", -1, "1:one"},
      {"a name the table lacks", "{\"k\":\"2\",\"w\":\"x\"}", -1, "1:one"},
      {"an object value", "{\"k\":\"2\",\"v\":{\"a\":1}}", -1, "1:one"},
      {"an array value", "{\"k\":\"2\",\"v\":[\"a\"]}", -1, "1:one"},
      {"nested a thousand deep", "{\"k\":\"2\",\"v\":" + std::string(1000, '[') + std::string(1000, ']') + "}", -1,
       "1:one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM bk_restore; INSERT INTO bk_restore VALUES (1, 'one')");
    std::ofstream(folder / "bk_restore.json", std::ios::binary | std::ios::trunc) << c.line << "\n";
    XMysql target;
    ASSERT_TRUE(target.Open(Db().host().c_str(), Db().database().c_str(), Db().user().c_str(),
                            Db().password().c_str(), static_cast<int>(Db().port())));
    EXPECT_EQ(RestoreBackup(target, CString(folder.wstring().c_str()), tables), c.result);
    EXPECT_EQ(Db().QueryValue("SELECT GROUP_CONCAT(CONCAT(k, ':', IFNULL(v, '')) ORDER BY k) FROM bk_restore"),
              c.rows);
  }
  fs::remove_all(folder);
}

TEST_F(BackupDbTest, TextKeysPageAfterAQuotedKey) {
  Exec("CREATE TABLE IF NOT EXISTS bk_textkey (k VARCHAR(40) NOT NULL PRIMARY KEY, v TEXT NULL)");
  Exec("DELETE FROM bk_textkey");
  std::string rows = "INSERT INTO bk_textkey VALUES ('', 'empty'), ('0', 'zero'), ('O''Brien', NULL)";
  for (int i = 0; i < 1500; ++i) rows += ",('k" + std::to_string(100000 + i) + "','v')";
  Exec(rows);
  const std::vector<_BACKUP_TABLE> tables = {{"bk_textkey", L"text key", "k"}};
  const fs::path folder = TempFolder("textkey");
  const Run run = Backup(tables, folder);
  EXPECT_EQ(run.result, 0);
  const std::string text = Read(Native(run.folder + L"bk_textkey.json"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1503);
  EXPECT_NE(text.find("{\"k\":\"O'Brien\",\"v\":\"\"}\n"), std::string::npos);
  // The saving texts count on across pages: 100 ... 1500.
  int saving = 0;
  for (const auto& [level, posted] : run.texts) saving += posted.Find(L"保存数据表[text key]中") == 0 ? 1 : 0;
  EXPECT_EQ(saving, 15);
  fs::remove_all(folder);
}

TEST_F(BackupDbTest, AMissingTableAndACancelEndTheRunFailed) {
  const fs::path folder = TempFolder("fail");
  const std::vector<_BACKUP_TABLE> missing = {{"no_such_table", L"无表", "id"}};
  Run run = Backup(missing, folder);
  EXPECT_EQ(run.result, -1);
  bool reported = false;
  for (const auto& [level, text] : run.texts) reported |= text == CString(L"备份数据表[无表]失败");
  EXPECT_TRUE(reported);
  EXPECT_EQ(run.texts.back(), run.End(L"导出失败"));

  std::string rows = "INSERT INTO sys_role_organ (id, proj_id, role_id, organ_id) VALUES ";
  for (int i = 1; i <= 300; ++i) rows += (i > 1 ? ",(" : "(") + std::to_string(i) + ",1,1,1)";
  Exec("DELETE FROM sys_role_organ");
  Exec(rows);
  std::atomic<int> checks{0};
  run = Backup({{"sys_role_organ", L"角色分组表", "id"}}, folder, [&checks] { return ++checks < 120; });
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.texts.back(), run.End(L"导出失败"));
  const std::string text = Read(Native(run.folder + L"sys_role_organ.json"));
  EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 300);
  fs::remove_all(folder);
}

// Runs that cannot do their work end "导出失败" with the reason in the status texts: a backup folder that is
// a file (no run folder, so no table file), and a server that does not answer (a new try after each wait
// until the stop request).
// A translation of the end text whose places are all "%s|%s|…" gets the end text and the run folder in its first
// two places, whether the run ended written or failed.
TEST_F(BackupDbTest, TheSavedInTranslationTakesTheEndTextAndTheFolder) {
  m_texts.savedIn = CString(telvane::test::kFormatTrap);
  const fs::path folder = TempFolder("trap");
  const struct {
    _BACKUP_TABLE table;
    const char* end;
  } cases[] = {{{"sys_role", L"角色权限表", "id"}, "导出结束"}, {{"no_such_table", L"无表", "id"}, "导出失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    const Run run = Backup({c.table}, folder);
    ASSERT_FALSE(run.folder.IsEmpty());
    ASSERT_FALSE(run.texts.empty());
    EXPECT_EQ(run.texts.back().first, kBackupLevelEnd);
    EXPECT_EQ(CStringToUtf8(run.texts.back().second),
              telvane::test::FilledTrap({c.end, CStringToUtf8(PathAsShown(run.folder))}));
  }
  fs::remove_all(folder);
}

TEST_F(BackupDbTest, ARunWithoutFolderOrServerEndsFailed) {
  const fs::path folder = TempFolder("refused");
  std::ofstream(folder / "plain-file") << "x";
  struct Case {
    const char* name;
    fs::path folder;
    std::function<void(DbSettings&)> change;
    CString reason;
    size_t reasons;
  };
  const Case cases[] = {
      {"the folder is a file", folder / "plain-file", {}, L"创建文件失败", 1},
      {"no server", folder, [](DbSettings& db) { db.DbHost = "127.0.0.1"; db.DbPort = 1; }, L"连接数据库失败", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> checks{0};
    const Run run = Backup({{"sys_role", L"角色权限表", "id"}, {"sys_user", L"系统用户表", "id"}}, c.folder,
                           [&checks] { return ++checks < 4; }, c.change);
    EXPECT_EQ(run.result, -1);
    size_t reasons = 0;
    for (const auto& [level, text] : run.texts) reasons += text == c.reason ? 1 : 0;
    EXPECT_EQ(reasons, c.reasons);
    ASSERT_FALSE(run.texts.empty());
    EXPECT_EQ(run.texts.back(), run.End(L"导出失败"));
    for (const auto& [level, text] : run.texts) EXPECT_EQ(text.Find(L"成功"), -1) << "no table reported written";
  }
  EXPECT_FALSE(fs::exists(folder / "sys_role.json"));
  fs::remove_all(folder);
}

}  // namespace
