// The settings record and "config\setting.xml": defaults of missing keys, the port and folder rules, the
// scrambled password, the title check, the fallback file, and saving (order, round trip, owner-only file).
#include "client/SystemSettings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/Credential.h"
#include "platform/win/path.h"

namespace fs = std::filesystem;

namespace {

// Exercises SystemSettings through real files: a test writes an XML text, loads it, and checks the
// fields, the folders that appear on disk or the bytes that Save writes back. The fixture gives
// its tests a private folder with a "program" folder inside and points TELVANE_PROGRAM_DIR at it,
// so default folders and the fallback file land there. That variable and the language text hook
// belong to the whole process, so they are set before and cleared after a fixture test. Load also
// decides where a later Save goes, which is why several tests call Load, change a field, call Save
// and then read the file again.
class SystemSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side, and tests of one run, out of each
    // other's files.
    m_dir = fs::temp_directory_path() / ("settings_test_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run may have left a folder of the same name; its files would upset checks that
    // something does not exist.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "program" / "config");
    fs::create_directories(m_dir / "program" / "RecvFile");
    // Must come before any Load or Save of the test, since the default folders and the fallback
    // file are found through it.
    setenv("TELVANE_PROGRAM_DIR", (m_dir / "program").c_str(), 1);
    SetSettingsLangTextHook(nullptr);
  }
  void TearDown() override {
    SetSettingsLangTextHook(nullptr);
    unsetenv("TELVANE_PROGRAM_DIR");
    fs::remove_all(m_dir);
  }

  // The temporary stream closes at the end of its statement, so the whole body is on disk before
  // the path is returned. Writing the same name again replaces the old content.
  std::string WriteFile(const std::string& name, const std::string& body) {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary) << body;
    return path.string();
  }

  // The parts go in as they are, so a caller escapes XML characters itself. An empty string leaves
  // that section out altogether, which Load treats differently from a section that is there but
  // has no keys.
  static std::string Config(const std::string& common, const std::string& storage, const std::string& db) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG>" + common + storage + db + "</CONFIG>\n";
  }

  // Reads the bytes without any conversion; a file that cannot be opened gives an empty string.
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Gives the program folder in the form the settings hold for default folders: backslashes and
  // one at the end. For example /tmp/x/program becomes \tmp\x\program\.
  std::wstring ProgramDirW() const {
    std::wstring dir = (m_dir / "program").wstring() + L"/";
    for (wchar_t& c : dir) {
      if (c == L'/') c = L'\\';
    }
    return dir;
  }

  // Root of everything the test writes; TearDown deletes it with all its content.
  fs::path m_dir;
};

// Tells three sources of a value apart: the new record, a section that is missing, and a section
// that is present but lacks the key.
TEST_F(SystemSettingsTest, NewRecordAndMissingSections) {
  SystemSettings settings;
  EXPECT_EQ(settings.DefaultSplitScreen, 0);
  EXPECT_EQ(settings.HwMinRes, 360000);
  EXPECT_EQ(settings.DbCfg.DbPort, 0);

  // No sections at all: every option keeps its value; the folder rule still runs.
  ASSERT_TRUE(settings.Load(WriteFile("a.xml", Config("", "", "")).c_str()));
  // 360000 is the new record's value and 1920 the default for a missing key, so seeing 360000 here
  // shows that no defaults were applied.
  EXPECT_EQ(settings.DefaultSplitScreen, 0);
  EXPECT_EQ(settings.HwMinRes, 360000);
  EXPECT_EQ(settings.DbCfg.DbCharSet, "");
  EXPECT_EQ(std::wstring(settings.RecvPath), ProgramDirW() + L"RecvFile\\");

  // An empty COMMONCFG: the keys with defaults take them, the others stay.
  settings.ShowCaption = 7;
  // AutoRun holds "  3x": leading blanks are skipped and reading stops at the first character that
  // is no digit, which gives 3.
  ASSERT_TRUE(settings.Load(WriteFile("b.xml", Config("<COMMONCFG><AutoRun>  3x</AutoRun></COMMONCFG>", "",
                                                      "<DBCFG><DbCharSet></DbCharSet></DBCFG>"))
                                .c_str()));
  // ShowCaption has no default for a missing key, so the 7 set before the load survives.
  EXPECT_EQ(settings.ShowCaption, 7);
  EXPECT_EQ(settings.AutoRun, 3);
  // None of these keys is in the file, but their section is. DefaultSplitScreen therefore goes
  // from 0 to 16 and HwMinRes from 360000 to 1920. Member pointers let one loop check them all.
  const std::pair<int SystemSettings::*, int> defaults[] = {
      {&SystemSettings::DefaultSplitScreen, 16}, {&SystemSettings::SynInterval, 60},
      {&SystemSettings::SynDiffVal, 5},          {&SystemSettings::PlayMainStream, 1},
      {&SystemSettings::BufferTick, 200},        {&SystemSettings::FullFill, 1},
      {&SystemSettings::HwMaxCnt, 4},            {&SystemSettings::HwMinRes, 1920},
      {&SystemSettings::DisplayAlarmList, 0},
  };
  for (const auto& [field, value] : defaults) EXPECT_EQ(settings.*field, value);
  // The element is present but empty and still takes the default; without a DBCFG section the
  // field stayed empty above.
  EXPECT_EQ(settings.DbCfg.DbCharSet, "UTF-8");
}

TEST_F(SystemSettingsTest, PortRules) {
  // The cases sit on the edges: 65534 is kept, while 65535, 0, a negative number and a word all
  // become 13389.
  const std::pair<const char*, int> cases[] = {
      {"<DbPort>3306</DbPort>", 3306}, {"<DbPort>65534</DbPort>", 65534}, {"<DbPort>65535</DbPort>", 13389},
      {"<DbPort>0</DbPort>", 13389},   {"<DbPort>-1</DbPort>", 13389},    {"<DbPort>port</DbPort>", 13389},
      {"", 0},  // missing: unchanged
  };
  for (const auto& [element, port] : cases) {
    // A fresh record for each case: with a shared one the missing element would show the port of
    // the case before it instead of 0.
    SystemSettings settings;
    ASSERT_TRUE(settings.Load(WriteFile("p.xml", Config("", "", "<DBCFG>" + std::string(element) + "</DBCFG>"))
                                  .c_str()));
    EXPECT_EQ(settings.DbCfg.DbPort, port) << element;
  }
}

TEST_F(SystemSettingsTest, PasswordIsReadPlainOrScrambledAndSavedScrambled) {
  SystemSettings settings;
  // The password is written as pl&amp;in, so the expected pl&in also shows that XML entities are
  // decoded on reading.
  const std::string path = WriteFile(
      "pw.xml", Config("", "", "<DBCFG><DbUser>telvane</DbUser><DbPass>pl&amp;in</DbPass></DBCFG>"));
  ASSERT_TRUE(settings.Load(path.c_str()));
  EXPECT_EQ(settings.DbCfg.DbPass, "pl&in");

  // Save takes no path: it writes back to the file that Load read.
  ASSERT_TRUE(settings.Save());
  const std::string saved = ReadAll(path);
  EXPECT_EQ(saved.find("pl&amp;in"), std::string::npos);
  // 8 is the length of "<DbPass>", so start points at the first character of the element's text,
  // which runs up to the closing tag.
  const size_t start = saved.find("<DbPass>") + 8;
  const std::string scrambled = saved.substr(start, saved.find("</DbPass>") - start);
  char plain[1024] = {};
  // The first argument is the same text as DbUser in the file above.
  ASSERT_TRUE(UnscrambleCredential("telvane", scrambled.c_str(), plain, sizeof(plain)));
  EXPECT_STREQ(plain, "pl&in");

  // A new record has no password of its own, so the value can only come from the scrambled text in
  // the file.
  SystemSettings reloaded;
  ASSERT_TRUE(reloaded.Load(path.c_str()));
  EXPECT_EQ(reloaded.DbCfg.DbPass, "pl&in");
}

// One load covers four cases: a path that is a file, a folder that exists, a folder that is
// missing, and a sound file that is missing.
TEST_F(SystemSettingsTest, FolderRuleReplacesWhatIsNoFolder) {
  fs::create_directories(m_dir / "faces");
  WriteFile("not-a-folder", "x");
  const std::string storage = "<StoragePath><RecordPath>" + (m_dir / "not-a-folder").string() +
                              "</RecordPath><FacePath>" + (m_dir / "faces").string() +
                              "</FacePath><RecvPath>" + (m_dir / "missing").string() +
                              "</RecvPath><BlackSoundAlarm>" + (m_dir / "missing.wav").string() +
                              "</BlackSoundAlarm></StoragePath>";
  SystemSettings settings;
  ASSERT_TRUE(settings.Load(WriteFile("f.xml", Config("", storage, "")).c_str()));
  // A regular file does not count as a folder, so the default takes its place, and Load creates
  // that default folder if needed.
  EXPECT_EQ(std::wstring(settings.RecordPath), ProgramDirW() + L"RecvFile\\Record\\");
  EXPECT_TRUE(fs::is_directory(m_dir / "program" / "RecvFile" / "Record"));
  // An existing folder is kept as the file gives it.
  EXPECT_EQ(fs::path(settings.FacePath), m_dir / "faces");
  EXPECT_EQ(std::wstring(settings.RecvPath), ProgramDirW() + L"RecvFile\\");
  EXPECT_FALSE(fs::exists(m_dir / "missing"));                              // replaced, not created
  EXPECT_EQ(fs::path(settings.BlackSoundAlarm), m_dir / "missing.wav");  // sounds get no rule
}

// A program folder's settings get that folder's defaults whichever executable reads them: the first-run tool
// that writes another folder's "config\setting.xml" must not send pictures and recordings beside itself.
TEST_F(SystemSettingsTest, DefaultFoldersBelongToTheProgramFolderOfTheSettingsFile) {
  // TELVANE_PROGRAM_DIR still names the "program" folder, so the two candidates differ and the
  // result shows which one was used.
  const fs::path other = m_dir / "other-program";
  fs::create_directories(other / "config");
  fs::create_directories(other / "RecvFile");
  std::ofstream(other / "config" / "setting.xml") << Config("", "", "");
  SystemSettings settings;
  ASSERT_TRUE(settings.Load((other / "config" / "setting.xml").c_str()));
  // The settings hold paths with backslashes; they must be turned into native ones before they can
  // be compared with paths on disk.
  const auto native = [](const wchar_t* path) { return fs::path(win::ToNativePath(path)); };
  // The closing / "" adds a trailing separator. Path comparison counts it, so this also checks
  // that the default ends with one.
  EXPECT_EQ(native(settings.RecordPath), other / "RecvFile" / "Record" / "");
  EXPECT_EQ(native(settings.FacePath), other / "RecvFile" / "FaceImage" / "");
  EXPECT_EQ(native(settings.RecvPath), other / "RecvFile" / "");
  EXPECT_TRUE(fs::is_directory(other / "RecvFile" / "Record"));
  // SetUp creates RecvFile but not Record below it, so a Record folder here could only come from
  // this load.
  EXPECT_FALSE(fs::exists(m_dir / "program" / "RecvFile" / "Record")) << "nothing in the running program's folder";
  // Saved and read again, the folders stay where they are.
  ASSERT_TRUE(settings.Save());
  SystemSettings reloaded;
  ASSERT_TRUE(reloaded.Load((other / "config" / "setting.xml").c_str()));
  EXPECT_EQ(native(reloaded.RecordPath), other / "RecvFile" / "Record" / "");
}

TEST_F(SystemSettingsTest, TitleChecks) {
  // A title in the Chinese ANSI code page is recognised by the default title's first two characters.
  const std::string gbkTitle = "\xcc\xa9\xce\xac-GBK";  // "泰维-GBK" in code page 936
  SystemSettings settings;
  // The title's bytes are not valid UTF-8 although the file's first line declares that encoding;
  // Load must still produce the right wide text.
  ASSERT_TRUE(settings.Load(
      WriteFile("t.xml", Config("<COMMONCFG><AppTitle>" + gbkTitle + "</AppTitle></COMMONCFG>", "", "")).c_str()));
  EXPECT_STREQ(settings.AppTitle, L"泰维-GBK");

  ASSERT_TRUE(settings.Load(
      WriteFile("t.xml", Config("<COMMONCFG><AppTitle>Telvane</AppTitle></COMMONCFG>", "", "")).c_str()));
  EXPECT_STREQ(settings.AppTitle, L"Telvane");  // no main window yet: kept

  // The hook stays installed for the rest of this test, and TearDown removes it. It answers only
  // APP_TITLE and hands back the given default for any other key.
  SetSettingsLangTextHook([](const char* key, const wchar_t* def) {
    return CString(std::string(key) == "APP_TITLE" ? L"Localised" : def);
  });
  // The same file as before the hook; only the hook makes the title change.
  ASSERT_TRUE(settings.Load(
      WriteFile("t.xml", Config("<COMMONCFG><AppTitle>Telvane</AppTitle></COMMONCFG>", "", "")).c_str()));
  EXPECT_STREQ(settings.AppTitle, L"Localised");
  // The hook is still installed, yet this title stays, so a localised text does not replace every
  // title.
  ASSERT_TRUE(settings.Load(
      WriteFile("t.xml", Config("<COMMONCFG><AppTitle>我的客户端</AppTitle></COMMONCFG>", "", "")).c_str()));
  EXPECT_STREQ(settings.AppTitle, L"我的客户端");
}

TEST_F(SystemSettingsTest, WrongRootFallsBackToTheProgramFolderFile) {
  SystemSettings settings;
  const std::string wrong = WriteFile("wrong.xml", "<?xml version=\"1.0\"?><OTHER/>");
  EXPECT_FALSE(settings.Load(wrong.c_str()));  // and no program-folder file either
  // A failed load leaves no path behind and creates no fallback file.
  EXPECT_EQ(settings.GetFilePath(), "");
  EXPECT_FALSE(fs::exists(m_dir / "program" / "config" / "setting.xml"));

  std::ofstream(m_dir / "program" / "config" / "setting.xml")
      << Config("<COMMONCFG><BufferTick>321</BufferTick></COMMONCFG>", "", "");
  // The path is the same wrong one, but Load now succeeds through the fallback. 321 differs from
  // the default of 200, so it must come from that file.
  ASSERT_TRUE(settings.Load(wrong.c_str()));
  EXPECT_EQ(settings.BufferTick, 321);
  settings.BufferTick = 99;
  // Save follows the file that was really read, not the path that was asked for; the wrong file
  // keeps its bytes.
  ASSERT_TRUE(settings.Save());
  EXPECT_NE(ReadAll(m_dir / "program" / "config" / "setting.xml").find("<BufferTick>99</BufferTick>"),
            std::string::npos);
  EXPECT_EQ(ReadAll(wrong), "<?xml version=\"1.0\"?><OTHER/>");
}

// A settings path holding letters the system code page lacks is read and written where it points.
TEST_F(SystemSettingsTest, APathBeyondTheCodePageIsReadAndWritten) {
  // The name mixes Polish and Korean letters with a space, so a detour through the code page would
  // lose part of it.
  const fs::path folder = m_dir / "\u0141\u00F3d\u017A \uAE40";
  fs::create_directories(folder);
  std::ofstream(folder / "setting.xml") << Config("<COMMONCFG><BufferTick>321</BufferTick></COMMONCFG>", "", "");
  SystemSettings settings;
  ASSERT_TRUE(settings.Load((folder / "setting.xml").string().c_str()));
  EXPECT_EQ(settings.BufferTick, 321);
  settings.BufferTick = 99;
  ASSERT_TRUE(settings.Save());
  EXPECT_NE(ReadAll(folder / "setting.xml").find("<BufferTick>99</BufferTick>"), std::string::npos);
}

TEST_F(SystemSettingsTest, SaveWritesInOrderReplacesOwnerOnlyAndRoundTrips) {
  SystemSettings settings;
  settings.ShowCaption = 1;
  settings.HwMinRes = 720;
  settings.DisplayAlarmList = 1;
  // The characters < & > must be escaped on writing, or the file could not be read back.
  std::wcscpy(settings.AppTitle, L"标题 <&>");
  std::wcscpy(settings.OtherSoundAlarm, L"D:\\声音\\b.wav");
  settings.DbCfg.DbHost = "127.0.0.1";
  settings.DbCfg.DbScheme = "telvane";
  settings.DbCfg.DbUser = "telvane";
  settings.DbCfg.DbPass = "s3cret";
  settings.DbCfg.DbCharSet = "UTF-8";
  settings.DbCfg.DbPort = 13389;
  ASSERT_TRUE(settings.Save());  // no path yet: the program folder's file
  const fs::path file = m_dir / "program" / "config" / "setting.xml";
  // 18 is the length of "config\setting.xml": 6 for the folder, 1 for the backslash and 11 for the
  // file name. The path is kept with a backslash, and Load accepts it in that form further down.
  ASSERT_EQ(settings.GetFilePath().substr(settings.GetFilePath().size() - 18), "config\\setting.xml");

  const std::string text = ReadAll(file);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>", 0), 0u) << text;
  // The tags lack their closing bracket, so an element matches whether it is written empty or with
  // text.
  const char* order[] = {"<COMMONCFG", "<ShowCaption", "<DefaultSplitScreen", "<ShowCapturePicture",
                         "<AppTitle", "<AutoSynTime", "<DShow", "<BlackUserPoPRec", "<DisplayAlarmList",
                         "<StoragePath", "<RecordPath", "<RecvPath", "<BlackSoundAlarm",
                         "<UKUserSoundAlarm", "<OtherSoundAlarm", "<DBCFG", "<DbHost", "<DbScheme",
                         "<DbCharSet", "<DbUser", "<DbPass", "<DbPort"};
  // Zero works as the start because the XML declaration stands before the first tag, so each
  // position must be greater than the last.
  size_t last = 0;
  for (const char* tag : order) {
    const size_t at = text.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    EXPECT_GT(at, last) << tag;
    last = at;
  }
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask keeps only the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Save again over a file someone made readable: replaced whole, owner-only again, no stray files.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_TRUE(settings.Save());
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The config folder must hold exactly one entry; a temporary file left by Save would make it
  // two.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  SystemSettings loaded;
  ASSERT_TRUE(loaded.Load(settings.GetFilePath().c_str()));
  EXPECT_EQ(loaded.ShowCaption, 1);
  EXPECT_EQ(loaded.HwMinRes, 720);
  EXPECT_EQ(loaded.DisplayAlarmList, 1);
  EXPECT_EQ(loaded.DefaultSplitScreen, 0);  // written as 0, read back as 0 (not the missing-key 16)
  EXPECT_STREQ(loaded.AppTitle, L"标题 <&>");
  EXPECT_STREQ(loaded.OtherSoundAlarm, L"D:\\声音\\b.wav");
  EXPECT_EQ(loaded.DbCfg.DbHost, "127.0.0.1");
  EXPECT_EQ(loaded.DbCfg.DbPass, "s3cret");
  EXPECT_EQ(loaded.DbCfg.DbPort, 13389);

  // A copy takes the values, not the file.
  SystemSettings copy = loaded;
  EXPECT_EQ(copy.DbCfg.DbPass, "s3cret");
  // With an empty path a record is in the same state as the new one above, whose first Save chose
  // the program folder's file.
  EXPECT_EQ(copy.GetFilePath(), "");
}

// The certificate authority a server on another machine is checked against: kept only when set, copied with the
// account, and a relative file taken from the program folder.
TEST_F(SystemSettingsTest, TheServersCertificateAuthorityIsKeptWithTheAccount) {
  SystemSettings settings;
  settings.DbCfg.DbHost = "192.168.10.5";
  settings.DbCfg.DbUser = "telvane";
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(ReadAll(settings.GetFilePath()).find("DbSslCa"), std::string::npos) << "not written while empty";

  settings.DbCfg.DbSslCa = "config/site-ca.pem";
  ASSERT_TRUE(settings.Save());
  SystemSettings loaded;
  ASSERT_TRUE(loaded.Load(settings.GetFilePath().c_str()));
  EXPECT_EQ(loaded.DbCfg.DbSslCa, "config/site-ca.pem");
  // Built first and assigned afterwards, so this goes through assignment, while the copy in the
  // test above is constructed from its source.
  SystemSettings copy;
  copy = loaded;
  EXPECT_EQ(copy.DbCfg.DbSslCa, "config/site-ca.pem");

  // Only the path is worked out; no such file exists here. An absolute path comes back unchanged,
  // and an empty one stays empty instead of turning into the program folder.
  EXPECT_EQ(fs::path(DbTlsCaFile("config/site-ca.pem")), m_dir / "program" / "config" / "site-ca.pem");
  EXPECT_EQ(DbTlsCaFile("/etc/telvane/ca.pem"), "/etc/telvane/ca.pem");
  EXPECT_EQ(DbTlsCaFile(""), "");
}

// Load succeeds first so that the record has a path; the folder is then removed, and Save has to
// report the failure through its result.
TEST_F(SystemSettingsTest, SaveReportsAFolderThatCannotBeWritten) {
  SystemSettings settings;
  const std::string path = WriteFile("ok.xml", Config("", "", ""));
  ASSERT_TRUE(settings.Load(path.c_str()));
  fs::remove(path);
  fs::remove_all(m_dir);  // the folder is gone
  EXPECT_FALSE(settings.Save());
}

TEST(SystemSettingsInstanceTest, OneInstanceForAllThreads) {
  SystemSettings* seen[4] = {};
  std::thread threads[4];
  // Each thread writes its own slot, and i is captured by value because the loop goes on changing
  // it. The joins come before the slots are read, so no lock is needed.
  for (int i = 0; i < 4; ++i) threads[i] = std::thread([&seen, i] { seen[i] = &GetSystemSettings(); });
  for (std::thread& t : threads) t.join();
  for (SystemSettings* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
