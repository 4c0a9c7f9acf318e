// The searched-device record: its empty state, the bounded field texts, the not-activated serials and the login
// account a camera is given from its own account list or from "defpass.txt".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Globals.h"
#include "client/SearchDeviceInfo.h"

namespace {

namespace fs = std::filesystem;

// Checks the helpers around one search answer: the fixed-size text fields, the serial check, the
// choice of the login account and the passwords left in a record. The plain tests work on records
// in memory. The LoginAccountTest fixture also points the global g_strProgramDir at a folder of
// its own, because GetDefaultLoginAccount takes "defpass.txt" from there. Its tests remove or
// rewrite that file before each call and use a fresh info and record, so no case sees what the one
// before left behind.
TEST(SearchDeviceInfo, AnEmptyRecordIsUnlistedWithDashesAndZeroes) {
  _SEARCH_DEVICE_INFO info;
  EXPECT_EQ(info.nRow, -1);
  for (const CString* text : {&info.strNewVersion, &info.strOldVersion, &info.strActionText, &info.strStateText}) {
    EXPECT_EQ(*text, CString(L"---"));
  }
  const _IPC_SEARCH_RECORD zero{};
  EXPECT_EQ(std::memcmp(&info.SearchRecord, &zero, sizeof(zero)), 0);
  EXPECT_EQ(info.lLoginHandle, 0);
  EXPECT_EQ(info.nConnectState, kConnectNone);
}

TEST(SearchDeviceInfo, FieldTextsStopAtTheFieldEnd) {
  _IPC_SEARCH_RECORD record{};
  std::memset(record.SerialNumber, 'A', sizeof(record.SerialNumber));  // no terminating NUL
  // A field filled to its last byte gives a key of all 32 characters, so reading ends at the field
  // size and not at a NUL. Writing keeps the last byte for the NUL, so 40 letters come back as 31.
  EXPECT_EQ(SerialKey(record), std::string(32, 'A'));
  SetFieldText(record.SerialNumber, std::string(40, 'B'));
  EXPECT_EQ(SerialKey(record), std::string(31, 'B'));
  SetFieldText(record.SerialNumber, "SN1");
  EXPECT_EQ(SerialKey(record), "SN1");
  EXPECT_EQ(record.SerialNumber[31], 0);
}

TEST(SearchDeviceInfo, NotActivatedSerialsBeginWithFEOrZeroZero) {
  struct Case {
    const char* serial;
    bool notActivated;
  } cases[] = {{"FE0012", true}, {"fe0012", true}, {"00AB", true}, {"0A00", false},
               {"Fe01", false},  {"eF01", false},  {"", false},    {"F", false}};
  // Only the first two characters count, and the letters must share one case: "FE" and "fe" match,
  // "Fe" and "eF" do not. A serial shorter than two characters never matches.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(IsNotActivatedId(c.serial), c.notActivated);
  }
}

class LoginAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_folder = fs::temp_directory_path() / ("telvane_defpass_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    m_saved = g_strProgramDir;
    g_strProgramDir = CString(m_folder.wstring().c_str()) + L"/";
  }
  void TearDown() override {
    // The global outlives the test, so it gets its old value back before the folder goes.
    g_strProgramDir = m_saved;
    fs::remove_all(m_folder);
  }
  void WritePasswordFile(const std::string& bytes) {
    std::ofstream(m_folder / "defpass.txt", std::ios::binary) << bytes;
  }
  static void AddAccount(_IPC_SEARCH_RECORD& record, const char* user, const char* group, const char* status) {
    // The old count is the slot and the count then grows: the first account lands in slot 0 and
    // leaves a count of 1.
    _IPC_ACCOUNT& account = record.Accounts[record.AccountCount++];
    SetFieldText(account.UserName, user);
    SetFieldText(account.Password, std::string("pw-") + user);
    SetFieldText(account.Group, group);
    SetFieldText(account.Status, status);
  }

  fs::path m_folder;
  CString m_saved;
};

TEST_F(LoginAccountTest, WithoutAnEnabledAccountDefpassGivesTheAccount) {
  struct Case {
    const char* name;
    std::string file;  // "-": no file
    const char* user;
    const char* password;
  } cases[] = {
      {"no file: admin and the built-in password", "-", "admin", "907135"},
      {"CR LF", "root\r\nsecret", "root", "secret"},
      {"LF ends the user line too", "root\nsecret", "root", "secret"},
      {"one closing line break dropped", "root\r\nsecret\r\n", "root", "secret"},
      {"one closing LF dropped", "root\nsecret\n", "root", "secret"},
      {"only one line break dropped", "root\nsecret\n\n", "root", "secret\n"},
      {"password kept byte for byte", "root\r\n s\"e&c<r\r", "root", " s\"e&c<r\r"},
      {"empty password", "root\r\n", "root", ""},
      {"no line break: unchanged", "rootsecret", "keep-user", "keep-pass"},
      {"a line break past 256 bytes is not read", std::string(256, 'x') + "\nsecret", "keep-user", "keep-pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_folder / "defpass.txt");
    if (c.file != "-") WritePasswordFile(c.file);
    _IPC_SEARCH_RECORD record{};
    // The only account listed is disabled, so the list offers no enabled account.
    AddAccount(record, "boss", "Administrator", "Disable");
    _SEARCH_DEVICE_INFO info;
    // Filled in beforehand to show whether the call wrote anything: without a line break in the
    // first 256 bytes both texts must stay, and the call still returns 0.
    info.strLoginUser = "keep-user";
    info.strLoginPassword = "keep-pass";
    EXPECT_EQ(GetDefaultLoginAccount(info, record), 0);
    EXPECT_EQ(info.strLoginUser, c.user);
    EXPECT_EQ(info.strLoginPassword, c.password);
  }
}

// Anything on the network can answer a search: a password its answer carries (or an account without one) never
// chooses the login, the default account is taken whatever the answer lists.
TEST_F(LoginAccountTest, AnAnswersAccountsAndPasswordsNeverChooseTheLogin) {
  for (const char* file : {"-", "root\r\nsecret"}) {
    for (const bool withPasswords : {true, false}) {
      SCOPED_TRACE(std::string(file) + (withPasswords ? " with passwords" : " without passwords"));
      fs::remove(m_folder / "defpass.txt");
      if (std::string(file) != "-") WritePasswordFile(file);
      _IPC_SEARCH_RECORD record{};
      AddAccount(record, "boss", "Administrator", "Enable");
      AddAccount(record, "op", "Operator", "Enable");
      if (!withPasswords) {
        SetFieldText(record.Accounts[0].Password, "");
        SetFieldText(record.Accounts[1].Password, "");
      }
      _SEARCH_DEVICE_INFO info;
      EXPECT_EQ(GetDefaultLoginAccount(info, record), 0);
      EXPECT_EQ(info.strLoginUser, std::string(file) == "-" ? "admin" : "root");
      EXPECT_EQ(info.strLoginPassword, std::string(file) == "-" ? "907135" : "secret");
    }
  }
}

TEST(SearchDeviceInfo, TheProvingAccountIsTheOnlyPasswordARecordCarriesBack) {
  struct Case {
    const char* name;
    int accounts;  // "u0".."u<n-1>", each with a password of its own
    const char* user;
    int slot;   // where the password lands
    int count;  // the account count afterwards
  } cases[] = {
      {"an account of the list", 3, "u1", 1, 3},
      {"an account the list lacks", 2, "admin", 2, 3},
      {"a full list", 20, "admin", 0, 20},
      {"an empty list", 0, "admin", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _IPC_SEARCH_RECORD record{};
    for (int i = 0; i < c.accounts; ++i) {
      SetFieldText(record.Accounts[i].UserName, "u" + std::to_string(i));
      SetFieldText(record.Accounts[i].Password, "old-" + std::to_string(i));
      SetFieldText(record.Accounts[i].Group, "Operator");
    }
    record.AccountCount = c.accounts;
    SetProvingAccount(record, c.user, "new-pw");
    EXPECT_EQ(record.AccountCount, c.count);
    // Runs over all 20 slots and not just the counted ones, so an old password left anywhere in
    // the list would show.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(FieldText(record.Accounts[i].Password), i == c.slot ? "new-pw" : "") << i;
    }
    EXPECT_EQ(FieldText(record.Accounts[c.slot].UserName), c.user);
    // The group is checked only where the account was newly written: appended behind the list, or
    // put into slot 0 of a full one. "u1" was found in slot 1 of 3, so this check passes it by.
    if (c.slot >= c.accounts || c.accounts == 20) {
      EXPECT_EQ(FieldText(record.Accounts[c.slot].Group), "Administrator");
    }
  }
}

}  // namespace
