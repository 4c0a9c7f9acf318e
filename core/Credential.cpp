/*
 * Turns an account name and a secret into text that can be stored and turned back. Scrambling
 * joins the two with a line break, encodes them as Base64, XORs that with a fixed table and
 * encodes the result again; unscrambling runs the same steps backwards and then compares the name.
 * The XOR is its own inverse, so both directions share one function, and a change to the table or
 * the order makes stored texts unreadable.
 */
#include "core/Credential.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Base64.h"

namespace {

constexpr int kTableWords = 1024;

// The scramble table: 1,024 words drawn from a fixed splitmix64 sequence, so every build has the same table.
constexpr std::array<uint32_t, kTableWords> MakeScrambleTable() {
  std::array<uint32_t, kTableWords> table{};
  uint64_t state = 0x54656c76616e6521ULL;
  for (auto& word : table) {
    state += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    word = static_cast<uint32_t>(z >> 16);
  }
  return table;
}

constexpr std::array<uint32_t, kTableWords> kScrambleTable = MakeScrambleTable();

// XORs the bytes, taken as little-endian 32-bit words (the buffer is padded to whole words with zeros), with
// the table.
void XorWithTable(std::vector<unsigned char>& bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4, 0);
  // The table covers 4096 bytes and bytes beyond it stay as they are. The longest accepted
  // credential, 2301 bytes, becomes 3068 Base64 characters or 767 words, so it is covered whole.
  for (size_t w = 0; w * 4 < bytes.size() && w < kScrambleTable.size(); ++w) {
    const uint32_t key = kScrambleTable[w];
    for (int b = 0; b < 4; ++b) bytes[w * 4 + b] ^= static_cast<unsigned char>(key >> (8 * b));
  }
}

std::string EncodeBase64(const unsigned char* data, size_t count) {
  // The extra byte takes the NUL that Base64Encode writes; the resize below drops it again.
  std::string text(4 * ((count + 2) / 3) + 1, '\0');
  const int n = Base64Encode(data, static_cast<int>(count), text.data());
  text.resize(static_cast<size_t>(n));
  return text;
}

std::vector<unsigned char> DecodeBase64(const char* text, size_t length) {
  std::vector<unsigned char> bytes(3 * (length / 4) + 4, 0);
  const int n = Base64Decode(text, static_cast<int>(length), bytes.data());
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

}  // namespace

bool ScrambleCredential(const char* accountName, const char* secret, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return false;
  out[0] = '\0';
  const std::string name = accountName ? accountName : "";
  const std::string plain = name + "\r\n" + (secret ? secret : "");
  if (plain.size() > static_cast<size_t>(kMaxCredentialBytes)) return false;

  const std::string inner = EncodeBase64(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  std::vector<unsigned char> words(inner.begin(), inner.end());
  XorWithTable(words);
  const std::string outer = EncodeBase64(words.data(), words.size());

  // The longest result is 4092 characters, so a buffer of 4093 bytes is enough for any accepted
  // credential. A shorter buffer may cut the text, and the return value is still true.
  const size_t n = std::min(outer.size(), static_cast<size_t>(outSize - 1));
  std::memcpy(out, outer.data(), n);
  out[n] = '\0';
  return true;
}

bool UnscrambleCredential(const char* accountName, const char* scrambled, char* out, int outSize) {
  if (accountName == nullptr || scrambled == nullptr || out == nullptr || outSize <= 0) return false;
  out[0] = '\0';
  std::vector<unsigned char> words = DecodeBase64(scrambled, std::strlen(scrambled));
  XorWithTable(words);
  const std::vector<unsigned char> plainBytes =
      DecodeBase64(reinterpret_cast<const char*>(words.data()), words.size());
  std::string plain(plainBytes.begin(), plainBytes.end());
  // The cut is made while the name is still in front, so outSize must hold name, line break,
  // secret and NUL: "admin" with an 8-character secret needs 5 + 2 + 8 + 1 = 16 bytes. It also
  // ensures that the copy below fits.
  if (plain.size() >= static_cast<size_t>(outSize)) plain.resize(static_cast<size_t>(outSize - 1));

  const std::string prefix = std::string(accountName) + "\r\n";
  // A text made for another name ends here, with out still empty.
  if (plain.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string secret = plain.substr(prefix.size());
  std::memcpy(out, secret.data(), secret.size());
  out[secret.size()] = '\0';
  return true;
}
