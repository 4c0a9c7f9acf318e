// The remembered logins on disk: the list round trip (names differing only in letter case stay two entries,
// flags and the scrambled password survive), files that cannot be read, owner-only files, and the automatic-
// login data that exists only while someone chose automatic login.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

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
  list.Users.push_back({0, "\xD5\xC5\xC8\xFD", ScrambleLoginPassword("\xD5\xC5\xC8\xFD", "x"), 0, 1});  // 张三 in 936
  ASSERT_TRUE(SaveLoginUserList(path, list));
  EXPECT_EQ(Mode(path), 0600);

  LoginUserList read;
  ASSERT_TRUE(LoadLoginUserList(path, read));
  EXPECT_EQ(read.DefaultUser, "Admin");
  ASSERT_EQ(read.Users.size(), 3u);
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

  std::ofstream(path) << "<cfg exeparam=\"bm90IHNjcmFtYmxlZA==\"/>";
  EXPECT_FALSE(ReadAutoLoginData(path, name, password));
  EXPECT_TRUE(RemoveAutoLoginData(path));
  EXPECT_FALSE(ReadAutoLoginData(path, name, password));
}

}  // namespace
