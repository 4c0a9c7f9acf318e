// The application object's part for the project model: the rights check after a login, and the application
// id and password read from config.ini.
#include "client/shell/RanvikClientApp.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/WriteLog.h"

namespace {

// Checks how a login's rights text turns into yes or no answers, and how the application id and
// password follow config.ini or fall back to defaults. The rights tests build a role with
// RoleWithRights, pass it to SetLoginUser and then ask HasRight. LogMentions counts a text in the
// log files, so a test compares the count before and after a login. The AppKeysTest tests write an
// ini file into a folder of their own and load it into a new application object.
_ROLE_INFO RoleWithRights(const wchar_t* rolejson, int registered = 0, int64_t id = 5) {
  _ROLE_INFO role;
  role.id = id;
  role.level = -2;
  role.registered_role = registered;
  role.rolejson = rolejson;
  return role;
}

TEST(RanvikClientAppTest, LoginCopiesRoleAndAdministratorPassesEverything) {
  CRanvikClientApp app;
  EXPECT_FALSE(app.HasRight("video")) << "nothing is granted before a login";
  app.SetLoginUser(RoleWithRights(L"", 1));
  EXPECT_EQ(app.m_nRoleId, 5);
  EXPECT_EQ(app.m_nRoleLevel, -2);
  // The rights text is empty here, so only registered_role 1 can grant an unknown key or a null
  // one.
  EXPECT_TRUE(app.HasRight("no-such-key", "sub"));
  EXPECT_TRUE(app.HasRight(nullptr));
}

TEST(RanvikClientAppTest, RightsNeedTheKeyAndTheJoinedSubKey) {
  CRanvikClientApp app;
  app.SetLoginUser(RoleWithRights(LR"({"video":1,"video_ptzctrl":0,"device_adddevice":1,"ai":true})"));
  struct Case {
    const char* key;
    const char* sub;
    bool granted;
  };
  // Presence of a key grants the right, whatever its value: video with ptzctrl looks up
  // video_ptzctrl, which is 0, and passes. Both keys must exist, so device with adddevice fails
  // although device_adddevice is there, because device alone is missing. Keys are case-sensitive.
  for (const Case& c : {Case{"video", nullptr, true}, Case{"video", "ptzctrl", true},
                        Case{"video", "playvideo", false}, Case{"device", "adddevice", false},
                        Case{"Video", nullptr, false}, Case{"ai", nullptr, true}, Case{nullptr, nullptr, false},
                        Case{"playback", nullptr, false}}) {
    EXPECT_EQ(app.HasRight(c.key, c.sub), c.granted)
        << (c.key ? c.key : "(null)") << " / " << (c.sub ? c.sub : "(null)");
  }
}

TEST(RanvikClientAppTest, RightsTextThatIsNoObjectGrantsNothing) {
  for (const wchar_t* text : {L"", L"[]", L"[\"video\"]", L"not json", L"\"video\""}) {
    CRanvikClientApp app;
    // The login itself still succeeds with 0; an unusable rights text costs the role its rights,
    // not the session.
    EXPECT_EQ(app.SetLoginUser(RoleWithRights(text)), 0);
    EXPECT_FALSE(app.HasRight("video"));
  }
}

// How often the program's event log names the text so far.
size_t LogMentions(const std::string& text) {
  // Lines still held in memory would be missed by the file scan below, so they are written out
  // first.
  g_WriteLog.Flush();
  size_t count = 0;
  std::error_code ignored;
  // With the error code given, a missing folder yields an empty iteration and a count of 0 instead
  // of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("jslog", ignored)) {
    std::ifstream file(entry.path());
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
  }
  return count;
}

// A rights text nested a thousand levels deep (a direct database write, a restored backup) is read by the
// guarded reader: the role gets no rights and the login logs it; the built-in role still passes every check.
TEST(RanvikClientAppTest, ARightsTextNobodyCanReadGrantsNothingAndTheAdministratorStillLogsIn) {
  std::wstring deep = LR"({"video":1,"x":)";
  for (int i = 0; i < 1000; ++i) deep += LR"({"a":)";
  // The outer object and the 1000 nested ones need 1001 closing braces, so the text is well formed
  // and only its depth can make it unreadable.
  deep += L"1" + std::wstring(1001, L'}');
  // Counted by this test's own role id: other tests of this folder, run beside it, log unreadable texts of role 5.
  const std::string logged = "\"role\":7705";
  struct Case {
    const char* name;
    int registered;
    bool granted;
  } cases[] = {{"an operator's role", 0, false}, {"the administrator's role", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log files keep lines from the previous case and from earlier runs, so only the increase by
    // one is meaningful.
    const size_t before = LogMentions(logged);
    CRanvikClientApp app;
    EXPECT_EQ(app.SetLoginUser(RoleWithRights(deep.c_str(), c.registered, 7705)), 0);
    EXPECT_EQ(app.HasRight("video"), c.granted);
    EXPECT_EQ(app.HasRight("syscfg", "backup"), c.granted);
    EXPECT_EQ(LogMentions(logged), before + 1);
  }
}

class AppKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("appkeys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    m_ini = m_dir / "config.ini";
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadAppKeys runs. Opening truncates the file, so keys of an earlier call are gone.
  void WriteIni(const std::string& text) { std::ofstream(m_ini) << text; }
  CString IniPath() const { return CString(m_ini.wstring().c_str()); }

  std::filesystem::path m_dir;
  std::filesystem::path m_ini;
};

TEST_F(AppKeysTest, DefaultsAreTheSeedProjectValues) {
  CRanvikClientApp app;
  EXPECT_EQ(app.m_projectInfo.id, 1);
  EXPECT_STREQ(app.m_szAppId, "telvane");
  EXPECT_STREQ(app.m_szAppPwd, "telvane-local");

  WriteIni("[Config]\napihost=http://127.0.0.1/\n");
  app.LoadAppKeys(IniPath());
  EXPECT_STREQ(app.m_szAppId, "telvane");
  EXPECT_STREQ(app.m_szAppPwd, "telvane-local");
}

TEST_F(AppKeysTest, ConfiguredValuesReplaceDefaultsAndOverlongOnesAreRefused) {
  CRanvikClientApp app;
  WriteIni("[Config]\nappid=site-7\napppwd=p'w\"d\n");
  app.LoadAppKeys(IniPath());
  EXPECT_STREQ(app.m_szAppId, "site-7");
  EXPECT_STREQ(app.m_szAppPwd, "p'w\"d");

  // An id of 128 characters is refused and falls back to the default, not to site-7 from the
  // previous load. The password is judged separately and is still taken.
  WriteIni("[Config]\nappid=" + std::string(128, 'x') + "\napppwd=ok\n");
  app.LoadAppKeys(IniPath());
  EXPECT_STREQ(app.m_szAppId, "telvane");
  EXPECT_STREQ(app.m_szAppPwd, "ok");

  // Set directly, an overlong id leaves the field empty instead of restoring the default.
  app.SetAppKeys(std::string(200, 'y').c_str(), "z");
  EXPECT_STREQ(app.m_szAppId, "");
  EXPECT_STREQ(app.m_szAppPwd, "z");
}

}  // namespace
