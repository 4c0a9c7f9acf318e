// The remembered logins on disk: the list round trip (names differing only in letter case stay two entries,
// flags and the scrambled password survive), files that cannot be read, owner-only files, and the automatic-
// login data that exists only while someone chose automatic login.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "client/shell/LoginUserList.h"
#include "tests/client/shell/ShellFixture.h"

namespace {

int Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST(LoginUserListTest, RoundTripKeepsEveryEntryAndItsFlags) {
  shelltest::TempFolder folder;
  const std::string path = folder.path() + "/config/userlist.xml";
  LoginUserList list;
  list.DefaultUser = "Admin";
  list.Users.push_back({1, "admin", ScrambleLoginPassword("admin", "pw-lower"), 1, 0});
  list.Users.push_back({0, "Admin", ScrambleLoginPassword("Admin", "pw-upper"), 1, 1});
  list.Users.push_back(
      {0, "\xE5\xBC\xA0\xE4\xB8\x89", ScrambleLoginPassword("\xE5\xBC\xA0\xE4\xB8\x89", "x"), 0, 1});  // 张三
  list.Users.push_back({0, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98",
                        ScrambleLoginPassword("\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98", "Zo\xC3\xAB!"), 1,
                        1});  // 김철수, "Zoë!"
  ASSERT_TRUE(SaveLoginUserList(path, list));
  EXPECT_EQ(Mode(path), 0600);

  LoginUserList read;
  ASSERT_TRUE(LoadLoginUserList(path, read));
  EXPECT_EQ(read.DefaultUser, "Admin");
  ASSERT_EQ(read.Users.size(), 4u);
  for (size_t i = 0; i < read.Users.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.Users[i].Name, list.Users[i].Name);
    EXPECT_EQ(read.Users[i].AutoLogin, list.Users[i].AutoLogin);
    EXPECT_EQ(read.Users[i].RememberPw, list.Users[i].RememberPw);
    EXPECT_EQ(read.Users[i].NoPassExit, list.Users[i].NoPassExit);
  }
  EXPECT_EQ(UnscrambleLoginPassword("admin", read.Find("admin")->Password), "pw-lower");
  EXPECT_EQ(UnscrambleLoginPassword("Admin", read.Find("Admin")->Password), "pw-upper");
  EXPECT_EQ(UnscrambleLoginPassword("admin", read.Find("Admin")->Password), "") << "bound to its own name";
  EXPECT_EQ(read.Find("ADMIN"), nullptr);
  const std::string korean = "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98";
  ASSERT_NE(read.Find(korean), nullptr) << "a name beyond the code page is kept as it is";
  EXPECT_EQ(UnscrambleLoginPassword(korean, read.Find(korean)->Password), "Zo\xC3\xAB!");
}

// Files an earlier version wrote in the system code page (no declaration) are still read, their texts in UTF-8
// afterwards and the remembered password bound to the UTF-8 name.
TEST(LoginUserListTest, FilesInTheCodePageAreReadAsUtf8) {
  shelltest::TempFolder folder;
  const std::string gbkName = "\xD5\xC5\xC8\xFD";  // 张三 in code page 936
  const std::string utf8Name = "\xE5\xBC\xA0\xE4\xB8\x89";
  const std::string list = folder.path() + "/userlist.xml";
  std::ofstream(list) << "<LoginSetting DefaultUser=\"" << gbkName << "\"><User AutoLogin=\"1\" Name=\"" << gbkName
                      << "\" Password=\"" << ScrambleLoginPassword(gbkName, "\xC3\xDC\xC2\xEB")  // 密码
                      << "\" RememberPw=\"1\" NoPassExit=\"0\" /></LoginSetting>";
  LoginUserList read;
  ASSERT_TRUE(LoadLoginUserList(list, read));
  EXPECT_EQ(read.DefaultUser, utf8Name);
  ASSERT_EQ(read.Users.size(), 1u);
  EXPECT_EQ(read.Users[0].Name, utf8Name);
  EXPECT_EQ(UnscrambleLoginPassword(utf8Name, read.Users[0].Password), "\xE5\xAF\x86\xE7\xA0\x81");

  // Saved again, it is read back the same.
  ASSERT_TRUE(SaveLoginUserList(list, read));
  LoginUserList again;
  ASSERT_TRUE(LoadLoginUserList(list, again));
  EXPECT_EQ(again.Users[0].Name, utf8Name);
  EXPECT_EQ(again.Users[0].Password, read.Users[0].Password);

  // The automatic-login data of an earlier version.
  const std::string autodata = folder.path() + "/autodata.xml";
  ASSERT_TRUE(WriteAutoLoginData(autodata, gbkName, "\xC3\xDC"));
  std::string text;
  {
    std::ifstream in(autodata);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t cfg = text.find("<cfg");
  ASSERT_NE(cfg, std::string::npos);
  std::ofstream(autodata, std::ios::trunc) << text.substr(cfg);  // as written without the declaration
  std::string name, password;
  ASSERT_TRUE(ReadAutoLoginData(autodata, name, password));
  EXPECT_EQ(name, utf8Name);
  EXPECT_EQ(password, "\xE5\xAF\x86");
}

TEST(LoginUserListTest, UnreadableFilesLeaveTheListEmpty) {
  shelltest::TempFolder folder;
  struct Case {
    const char* name;
    const char* content;  // null: no file
  } cases[] = {{"missing", nullptr}, {"not xml", "<<<"}, {"other root", "<Other DefaultUser=\"a\"/>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.path() + "/" + c.name + ".xml";
    if (c.content != nullptr) std::ofstream(path) << c.content;
    LoginUserList list;
    EXPECT_FALSE(LoadLoginUserList(path, list));
    EXPECT_TRUE(list.Users.empty());
    EXPECT_TRUE(list.DefaultUser.empty());
  }
}

TEST(LoginUserListTest, AutoLoginDataRoundTripsOwnerOnlyAndRefusesForeignText) {
  shelltest::TempFolder folder;
  const std::string path = folder.path() + "/config/autodata.xml";
  ASSERT_TRUE(WriteAutoLoginData(path, "operator", "s3cret pass"));
  EXPECT_EQ(Mode(path), 0600);
  std::string name, password;
  ASSERT_TRUE(ReadAutoLoginData(path, name, password));
  EXPECT_EQ(name, "operator");
  EXPECT_EQ(password, "s3cret pass");
  ASSERT_TRUE(WriteAutoLoginData(path, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98", "Zo\xC3\xAB"));  // 김철수, Zoë
  ASSERT_TRUE(ReadAutoLoginData(path, name, password));
  EXPECT_EQ(name, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98");
  EXPECT_EQ(password, "Zo\xC3\xAB");

  std::ofstream(path) << "<cfg exeparam=\"bm90IHNjcmFtYmxlZA==\"/>";
  EXPECT_FALSE(ReadAutoLoginData(path, name, password));
  EXPECT_TRUE(RemoveAutoLoginData(path));
  EXPECT_FALSE(ReadAutoLoginData(path, name, password));
}

}  // namespace
