/*
 * Converts between bytes and Base64 text in buffers the caller provides and sizes. Encoding packs
 * three bytes into 24 bits and looks up four 6-bit values; decoding reverses this through a table
 * built from the same alphabet at compile time. Both end the output with a NUL that the returned
 * count leaves out.
 */
#include "core/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr signed char kSkip = -1;

constexpr std::array<signed char, 128> MakeDecodeTable() {
  std::array<signed char, 128> table{};
  for (auto& entry : table) entry = kSkip;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}

constexpr std::array<signed char, 128> kDecode = MakeDecodeTable();

}  // namespace

int Base64Encode(const unsigned char* data, int count, char* out) {
  int o = 0;
  int i = 0;
  // Takes whole triples only: 5 bytes give one round and leave 2 for the padded ending below.
  for (; i + 2 < count; i += 3) {
    const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const int rest = count - i;
  if (rest == 1) {
    const unsigned v = unsigned(data[i]) << 16;
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (rest == 2) {
    const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  out[o] = '\0';
  return o;
}

int Base64Decode(const char* text, int length, unsigned char* out) {
  int o = 0;
  unsigned group = 0;
  int inGroup = 0;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') break;
    // The test for 128 comes first because kDecode has only 128 entries.
    if (c >= 128 || kDecode[c] == kSkip) continue;
    group = (group << 6) | static_cast<unsigned>(kDecode[c]);
    if (++inGroup == 4) {
      out[o++] = static_cast<unsigned char>(group >> 16);
      out[o++] = static_cast<unsigned char>(group >> 8);
      out[o++] = static_cast<unsigned char>(group);
      group = 0;
      inGroup = 0;
    }
  }
  // A final partial group gives its whole bytes: two characters one byte, three characters two.
  if (inGroup == 2) {
    out[o++] = static_cast<unsigned char>(group >> 4);
  } else if (inGroup == 3) {
    // Three characters carry 18 bits, the last 2 of them unused. "QUI=" has the values 16, 20 and
    // 8, so group is 66824: shifted by 10 it gives 65, shifted by 2 its low byte is 66, "AB".
    out[o++] = static_cast<unsigned char>(group >> 10);
    out[o++] = static_cast<unsigned char>(group >> 2);
  }
  out[o] = '\0';
  return o;
}
