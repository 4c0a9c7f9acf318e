/*
 * Makes and checks the stored form of passwords. MakePasswordDigest converts the text to bytes,
 * draws a random salt and writes a PBKDF2 text that carries its own salt and iteration count.
 * CheckPasswordDigest reads those back and derives the key again, or computes a plain MD5 when the
 * stored text has that older form. A match can come back as kYesUpgrade; storing a new digest is
 * left to the caller.
 */
#include "core/PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/Md5.h"
#include "platform/win/codepage.h"

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
// Shorter salts are read (the database launcher's first administrator has 8 bytes) but replaced at a match.
constexpr size_t kMinSaltBytes = 8;
constexpr size_t kMaxSaltBytes = 64;

std::atomic<int> g_iterations{kDefaultPasswordIterations};

// The length is passed along, so a zero character inside the text does not end it.
std::string AnsiBytes(const CString& password) {
  return win::FromWide(std::wstring_view(password.GetString(), static_cast<size_t>(password.GetLength())), CP_ACP);
}

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make a byte: "0aFF" gives 10 and 255. Empty or odd-length text is refused, and a bad
// digit may leave bytes partly filled.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return true;
}

bool Derive(const std::string& bytes, const unsigned char* salt, size_t saltBytes, int iterations,
            unsigned char key[kKeyBytes]) {
  return PKCS5_PBKDF2_HMAC(bytes.data(), static_cast<int>(bytes.size()), salt, static_cast<int>(saltBytes),
                           iterations, EVP_sha256(), static_cast<int>(kKeyBytes), key) == 1;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing does not
// tell how much matched.
bool SameBytes(const void* a, const void* b, size_t count) { return CRYPTO_memcmp(a, b, count) == 0; }

struct StoredPbkdf2 {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> key;
};

// "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" with a decimal factor of 1 to kMaxPasswordIterations.
bool ParsePbkdf2(const std::string& stored, StoredPbkdf2& parsed) {
  const std::string prefix = std::string(kPasswordScheme) + "$";
  if (stored.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t first = prefix.size();
  const size_t second = stored.find('$', first);
  if (second == std::string::npos) return false;
  const size_t third = stored.find('$', second + 1);
  // A further "$" after the third separator makes the whole text invalid.
  if (third == std::string::npos || stored.find('$', third + 1) != std::string::npos) return false;
  const std::string factor = stored.substr(first, second - first);
  // Eight digits give at most 99999999, which a 32-bit long holds, so the sum cannot overflow
  // before the range check. Refusing a leading zero also rules out 0 itself.
  if (factor.empty() || factor.size() > 8 || factor[0] == '0') return false;
  long iterations = 0;
  for (char c : factor) {
    if (c < '0' || c > '9') return false;
    iterations = iterations * 10 + (c - '0');
  }
  if (iterations > kMaxPasswordIterations) return false;
  parsed.iterations = static_cast<int>(iterations);
  if (!FromHex(stored.substr(second + 1, third - second - 1), parsed.salt)) return false;
  if (!FromHex(stored.substr(third + 1), parsed.key)) return false;
  return parsed.salt.size() >= kMinSaltBytes && parsed.salt.size() <= kMaxSaltBytes &&
         parsed.key.size() == kKeyBytes;
}

bool IsMd5Form(const std::string& stored) {
  if (stored.size() != 32) return false;
  // Capital digits are refused because the text is later compared with the output of Md5ToHex,
  // which is lower case.
  for (char c : stored) {
    if (HexValue(c) < 0 || (c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

}  // namespace

bool IsStorablePassword(const CString& password) {
  const std::wstring_view wide(password.GetString(), static_cast<size_t>(password.GetLength()));
  const std::string bytes = win::FromWide(wide, CP_ACP);
  // The round trip finds characters the code page lacks: they come back changed, and different
  // passwords could otherwise share the same bytes.
  return bytes.size() <= static_cast<size_t>(kMaxPasswordBytes) && win::ToWide(bytes, CP_ACP) == wide;
}

bool MakePasswordDigest(const CString& password, std::string& out) {
  out.clear();
  if (!IsStorablePassword(password)) return false;
  unsigned char salt[kSaltBytes];
  unsigned char key[kKeyBytes];
  // Read once, so that the number written into the text is the one the key was derived with, even
  // if the setting changes meanwhile.
  const int iterations = PasswordWorkFactor();
  if (RAND_bytes(salt, static_cast<int>(kSaltBytes)) != 1) return false;
  if (!Derive(AnsiBytes(password), salt, kSaltBytes, iterations, key)) return false;
  out = std::string(kPasswordScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt, kSaltBytes) + "$" +
        Hex(key, kKeyBytes);
  return true;
}

// The typed text is converted as the older program converted it (characters code page 936 lacks become
// "?"), so a password stored by it still matches; a text over the byte limit matches nothing.
PasswordMatch CheckPasswordDigest(const CString& password, const std::string& stored) {
  const std::string bytes = AnsiBytes(password);
  if (bytes.size() > static_cast<size_t>(kMaxPasswordBytes)) return PasswordMatch::kNo;
  StoredPbkdf2 parsed;
  if (ParsePbkdf2(stored, parsed)) {
    unsigned char key[kKeyBytes];
    // Salt and iterations come from the stored text, so a digest made under another work factor
    // still matches.
    if (!Derive(bytes, parsed.salt.data(), parsed.salt.size(), parsed.iterations, key)) return PasswordMatch::kNo;
    if (!SameBytes(key, parsed.key.data(), kKeyBytes)) return PasswordMatch::kNo;
    // Under a work factor of 2000, a digest with 1000 iterations matches but asks for an upgrade,
    // as does one with an 8-byte salt.
    const bool weaker = parsed.iterations < PasswordWorkFactor() || parsed.salt.size() < kSaltBytes;
    return weaker ? PasswordMatch::kYesUpgrade : PasswordMatch::kYes;
  }
  if (!IsMd5Form(stored)) return PasswordMatch::kNo;
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  unsigned char digest[16];
  Md5Final(digest, &context);
  char hex[33];
  Md5ToHex(digest, hex);
  // IsMd5Form has made sure of the 32 characters compared here. A match in this form asks for an
  // upgrade every time.
  return SameBytes(hex, stored.data(), 32) ? PasswordMatch::kYesUpgrade : PasswordMatch::kNo;
}

// A value of 0 or less becomes 1, the lowest count that ParsePbkdf2 reads back.
void SetPasswordWorkFactor(int iterations) { g_iterations = std::clamp(iterations, 1, kMaxPasswordIterations); }

int PasswordWorkFactor() { return g_iterations; }
