// The stored form of program users' passwords: digests made elsewhere (the database launcher's first
// administrator, OpenSSL's own key derivation, the older MD5 form) match or ask to be renewed, damaged or
// over-long stored texts match nothing, and new digests are salted, refuse what code page 936 cannot hold and
// carry their work factor.
#include "core/PasswordDigest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace {

// Made with "openssl enc -pbkdf2 -P" as the launcher makes it (8-byte salt, 150000 iterations).
constexpr const char* kLauncherDigest =
    "pbkdf2-sha256$150000$0011223344556677$127fd7efab7c5eb22811074abb6e6d1a0f9f36fd455633bda3ffc89603f90ad8";
// "openssl kdf ... PBKDF2" of "abc", salt 00..0f, 1000 iterations.
constexpr const char* kAbc1000 =
    "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
    "d043892c880312f3e9caa8d787f01a3960cb7ce19afb01093dab22da06a31650";

// The work factor is one setting shared by the whole process. Each test starts at 1000, which
// keeps hashing quick and equals the factor in kAbc1000, and the default is put back afterwards so
// that other tests are not affected.
class PasswordDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPasswordWorkFactor(1000); }
  void TearDown() override { SetPasswordWorkFactor(kDefaultPasswordIterations); }
};

// The expected answer separates three outcomes: no match, a match that can stay as stored, and a
// match whose stored text should be replaced by a new digest.
TEST_F(PasswordDigestTest, StoredFormsMatchOrAskToBeRenewed) {
  const std::string abc = kAbc1000;
  struct Case {
    const char* name;
    CString password;
    std::string stored;
    PasswordMatch expected;
  };
  // The launcher's digest has 150000 iterations, well above the 1000 in force, so its upgrade
  // comes from the 8-byte salt and not from the factor. Its wrong password differs only by the
  // missing final backslash. Damaged rows are built from the good digest: the text after the last
  // '$' is the key, so in the rows with a bad factor or salt the rest of the form stays well
  // shaped.
  const Case cases[] = {
      {"launcher's administrator: short salt", L"管理员Pass'1\\", kLauncherDigest, PasswordMatch::kYesUpgrade},
      {"launcher's administrator, wrong password", L"管理员Pass'1", kLauncherDigest, PasswordMatch::kNo},
      {"current form and strength", L"abc", abc, PasswordMatch::kYes},
      {"wrong password", L"abd", abc, PasswordMatch::kNo},
      {"key changed in its last digit", L"abc", abc.substr(0, abc.size() - 1) + "1", PasswordMatch::kNo},
      {"key in capitals", L"abc",
       "pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
       "D043892C880312F3E9CAA8D787F01A3960CB7CE19AFB01093DAB22DA06A31650",
       PasswordMatch::kYes},
      {"older MD5 of the code page 936 bytes", L"中", "5371133ac089a4490d62b5110e7d0519", PasswordMatch::kYesUpgrade},
      {"older MD5, wrong password", L"中文", "5371133ac089a4490d62b5110e7d0519", PasswordMatch::kNo},
      {"older MD5 of an earlier program's '?' for what 936 lacks", L"pass😀", "428bde5f8a604830a44bea30a6938980",
       PasswordMatch::kYesUpgrade},
      {"MD5 in capitals is no stored form", L"中", "533F270B0568BD6A6F05B99E6907E008", PasswordMatch::kNo},
      {"empty stored text", L"", "", PasswordMatch::kNo},
      {"factor zero", L"abc", "pbkdf2-sha256$0$000102030405060708090a0b0c0d0e0f$" + abc.substr(abc.rfind('$') + 1),
       PasswordMatch::kNo},
      {"factor past the limit", L"abc",
       "pbkdf2-sha256$99999999$000102030405060708090a0b0c0d0e0f$" + abc.substr(abc.rfind('$') + 1), PasswordMatch::kNo},
      {"salt of four bytes", L"abc", "pbkdf2-sha256$1000$00010203$" + abc.substr(abc.rfind('$') + 1),
       PasswordMatch::kNo},
      {"a fifth field", L"abc", abc + "$00", PasswordMatch::kNo},
      {"another scheme", L"abc", "pbkdf2-sha1" + abc.substr(abc.find('$')), PasswordMatch::kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckPasswordDigest(c.password, c.stored), c.expected);
  }
  // The same stored text that gave kYes at factor 1000 must now ask for renewal, since 1000 is
  // below 2000. The answer therefore depends on the setting at the time of the check, not on the
  // stored text alone.
  SetPasswordWorkFactor(2000);
  EXPECT_EQ(CheckPasswordDigest(L"abc", abc), PasswordMatch::kYesUpgrade) << "a factor weaker than today's";
}

// A correct digest of "abc" under the given factor, made by OpenSSL alone.
std::string AbcDigest(int iterations) {
  // These bytes must stay equal to the salt written as hex in the returned text, or the digest
  // would no longer be a correct one.
  const unsigned char salt[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  unsigned char key[32];
  PKCS5_PBKDF2_HMAC("abc", 3, salt, sizeof salt, iterations, EVP_sha256(), sizeof key, key);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char byte[3];
  for (unsigned char b : key) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$000102030405060708090a0b0c0d0e0f$" + hex;
}

// A stored row may ask for any factor; past the cap the right password is refused without the work.
TEST_F(PasswordDigestTest, AFactorPastTheCapIsRefusedEvenWithTheRightPassword) {
  // Password, salt and key all agree here, so the factor one above the cap is the only ground for
  // kNo.
  EXPECT_EQ(CheckPasswordDigest(L"abc", AbcDigest(kMaxPasswordIterations + 1)), PasswordMatch::kNo);
  // At the cap itself the digest is still accepted. It is at least as strong as the default
  // factor, so the answer is kYes without a request to renew.
  SetPasswordWorkFactor(kDefaultPasswordIterations);
  EXPECT_EQ(CheckPasswordDigest(L"abc", AbcDigest(kMaxPasswordIterations)), PasswordMatch::kYes);
  // A larger setting is lowered to the cap. Without that, new digests would carry a factor that
  // CheckPasswordDigest refuses, and their owners could not log in.
  SetPasswordWorkFactor(kMaxPasswordIterations + 1);
  EXPECT_EQ(PasswordWorkFactor(), kMaxPasswordIterations);  // new digests stay readable
}

TEST_F(PasswordDigestTest, NewDigestsAreSaltedAndCarryTheirFactor) {
  std::string first;
  std::string second;
  ASSERT_TRUE(MakePasswordDigest(L"A中", first));
  ASSERT_TRUE(MakePasswordDigest(L"A中", second));
  EXPECT_NE(first, second) << "each digest has a salt of its own";
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(first.rfind("pbkdf2-sha256$1000$", 0), 0u) << first;
  // The salt is 16 bytes as 32 hex digits, then one '$', then the 32-byte key as 64 digits. With
  // the 19 characters of the prefix that makes 116.
  EXPECT_EQ(first.size(), std::string("pbkdf2-sha256$1000$").size() + 32 + 1 + 64) << first;
  EXPECT_EQ(CheckPasswordDigest(L"A中", first), PasswordMatch::kYes);
  EXPECT_EQ(CheckPasswordDigest(L"A中", second), PasswordMatch::kYes);
  EXPECT_EQ(CheckPasswordDigest(L"a中", first), PasswordMatch::kNo);
  // 中 must not be hashed as '?', or this different password would open the same account.
  EXPECT_EQ(CheckPasswordDigest(L"A?", first), PasswordMatch::kNo);
}

TEST_F(PasswordDigestTest, OnlyPasswordsCodePage936HoldsWithinTheLimitAreStored) {
  struct Case {
    const char* name;
    std::wstring password;
    bool stored;
  };
  // The limit is 127 bytes in code page 936, not characters: 中 takes two bytes, so 63 of them make
  // 126 and pass, while 64 make 128 and are refused.
  const Case cases[] = {
      {"127 bytes", std::wstring(127, L'x'), true},
      {"128 bytes", std::wstring(128, L'x'), false},
      {"63 Chinese characters are 126 bytes", std::wstring(63, L'中'), true},
      {"64 Chinese characters are 128 bytes", std::wstring(64, L'中'), false},
      {"a character outside code page 936", L"pass😀", false},
      {"Korean letters", L"한글pw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a non-empty text shows that a refusal clears the output, so a caller cannot
    // store an old digest by mistake.
    std::string digest = "stale";
    EXPECT_EQ(MakePasswordDigest(CString(c.password.c_str()), digest), c.stored);
    EXPECT_EQ(digest.empty(), !c.stored);
    EXPECT_EQ(IsStorablePassword(CString(c.password.c_str())), c.stored);
  }
  // The stored text has the shape of the older MD5 form, 32 lower-case hex digits, so the length
  // limit has to hold when checking that form as well as when making new digests.
  EXPECT_EQ(CheckPasswordDigest(CString(std::wstring(128, L'x').c_str()), "d6f1d4832b0e31fc4448b3759c5a6636"),
            PasswordMatch::kNo)
      << "an over-long text matches nothing";
}

}  // namespace
