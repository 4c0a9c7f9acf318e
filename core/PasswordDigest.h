// Program users' passwords in their stored form (sys_user.pwd).
//
// The current form is "pbkdf2-sha256$<iterations>$<salt>$<key>": PBKDF2-HMAC-SHA256 over the password's code
// page 936 bytes with a random salt of the user's own, salt and 32-byte key in lower-case hex. The work factor
// travels with the digest, so digests made under an earlier factor stay readable. The older form, 32
// lower-case hex digits of the unsalted MD5 of the same bytes (databases of earlier versions), still matches;
// a check that matched it, or a digest with a weaker factor or a short salt, asks the caller to store the
// password again in the current form.
//
// Every place that stores a password makes it with MakePasswordDigest; every place that checks one goes
// through CheckPasswordDigest. Comparisons take the same time whatever the bytes.
//
// Threads: any. The work factor of new digests is one process-wide value.
#pragma once

#include <string>

#include "platform/win/cstring.h"

// Passwords hold at most 127 bytes in the ANSI code page.
constexpr int kMaxPasswordBytes = 127;
// About 50 ms a digest on the machines the program runs on (measured with OpenSSL's PBKDF2, one core).
constexpr int kDefaultPasswordIterations = 150000;
// The highest factor a stored digest may carry (about 0.2 s a check): a digest asking for more is refused
// unread, so that no stored row can make a check, on the window thread or anywhere, take seconds.
constexpr int kMaxPasswordIterations = 4 * kDefaultPasswordIterations;
// The name of the current form, up to the first "$".
constexpr const char* kPasswordScheme = "pbkdf2-sha256";

// True when the password fits kMaxPasswordBytes in code page 936 and that code page writes every character
// (nothing would be stored as "?").
bool IsStorablePassword(const CString& password);

// The stored form of a password, with a fresh random salt and the current work factor. False, out empty,
// when the password is not storable or the system gave no random bytes.
bool MakePasswordDigest(const CString& password, std::string& out);

enum class PasswordMatch {
  kNo,         // wrong password, or a stored text of no known form
  kYes,        // matches a digest of the current form and strength
  kYesUpgrade  // matches, and the stored text should be replaced by MakePasswordDigest's
};
PasswordMatch CheckPasswordDigest(const CString& password, const std::string& stored);

// The work factor of digests made from now on. Only tests lower it, so that making many users stays quick;
// checks always use the factor stored in the digest. Values are kept within 1 to kMaxPasswordIterations.
void SetPasswordWorkFactor(int iterations);
int PasswordWorkFactor();
