/*
 * Scrambles secrets under a name with ScrambleCredential and reads them back with
 * UnscrambleCredential, which succeeds only for the same name and undamaged text. The name and a
 * line break travel in front of the secret, so they count towards the size limits of both calls.
 */
#include "core/Credential.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Scramble(const char* name, const std::string& secret, int size = 1024) {
  std::string out(size, '\0');
  EXPECT_TRUE(ScrambleCredential(name, secret.c_str(), out.data(), size));
  return out.c_str();
}

TEST(Credential, RoundTripsUnderTheSameName) {
  // The third secret holds "\r\n", the same break that separates name from secret, so reading must
  // split at the first one only.
  const std::string secrets[] = {"", "root123", "pa ss\r\nword\r\nwith breaks", std::string(1500, 'k')};
  for (const std::string& secret : secrets) {
    const std::string text = Scramble("dbuser", secret, 4096);
    char out[4096] = {};
    ASSERT_TRUE(UnscrambleCredential("dbuser", text.c_str(), out, sizeof out)) << secret;
    EXPECT_EQ(out, secret);
  }
}

TEST(Credential, RefusedUnderAnotherNameOrWhenDamaged) {
  const std::string text = Scramble("alice", "secret");
  char out[256] = {};
  EXPECT_FALSE(UnscrambleCredential("bob", text.c_str(), out, sizeof out));
  EXPECT_FALSE(UnscrambleCredential("alic", text.c_str(), out, sizeof out));
  EXPECT_FALSE(UnscrambleCredential(nullptr, text.c_str(), out, sizeof out));
  EXPECT_FALSE(UnscrambleCredential("alice", nullptr, out, sizeof out));
  std::string damaged = text;
  // Picks a letter that differs from the present one, so the text really changes while keeping its
  // length.
  damaged[2] = damaged[2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(UnscrambleCredential("alice", damaged.c_str(), out, sizeof out));
}

TEST(Credential, TheScrambledTextHidesTheSecret) {
  const std::string text = Scramble("alice", "secret");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // Not the plain Base64 of name and secret either.
  EXPECT_NE(text, "YWxpY2UNCnNlY3JldA==");
}

TEST(Credential, SmallOutputsCutTheSecret) {
  const std::string text = Scramble("alice", "secret");
  char out[10] = {};  // "alice\r\n" plus two characters of the secret
  ASSERT_TRUE(UnscrambleCredential("alice", text.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "se");
}

TEST(Credential, RefusesOversizedPairs) {
  std::string out(8192, '\0');
  // The limit covers name, break and secret together: 1 + 2 + 2298 = 2301 characters pass, and one
  // more is refused with an empty output.
  EXPECT_TRUE(ScrambleCredential("n", std::string(2301 - 3, 's').c_str(), out.data(), 8192));
  EXPECT_FALSE(ScrambleCredential("n", std::string(2301 - 2, 's').c_str(), out.data(), 8192));
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
