/*
 * Computes MD5 digests from data that may arrive in pieces. Md5Init sets the start state,
 * Md5Update collects bytes in the context's buffer and has Md5Transform work in each full 64-byte
 * block, and Md5Final pads the data and writes the digest. Since Md5Final clears the context, it
 * must go through Md5Init again before it is reused.
 */
#include "core/Md5.h"

#include <cstring>


namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The sine-derived constants of RFC 1321: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Needs n from 1 to 31, since shifting a 32-bit value by 32 is undefined; kShift holds 4 to 23.
inline uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void EncodeLittleEndian(unsigned char* out, const uint32_t* in, unsigned int byteCount) {
  for (unsigned int i = 0, j = 0; j < byteCount; ++i, j += 4) {
    out[j] = static_cast<unsigned char>(in[i]);
    out[j + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[j + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[j + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

}  // namespace

void Md5Init(Md5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t m[16];
  // Shifts assemble the words low byte first, so the result does not depend on the machine's byte
  // order.
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) | (uint32_t(block[i * 4 + 2]) << 16) |
           (uint32_t(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f;
    uint32_t g;
    if (i < 16) {
      // Each group of 16 steps has its own mixing function f and word order g; steps 16, 17 and 18
      // read words 1, 6 and 11.
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  std::memset(m, 0, sizeof m);
}

void Md5Update(Md5Context* context, const unsigned char* data, unsigned int count) {
  // The bit count also tells how many bytes wait in the buffer: 80 bits are 10 bytes.
  unsigned int index = (context->count[0] >> 3) & 0x3F;
  const uint32_t bits = count << 3;
  // The 64-bit sum is built by hand: a wrapped low word carries one, and count >> 29 adds the bits
  // that the shift by 3 lost.
  if ((context->count[0] += bits) < bits) context->count[1]++;
  context->count[1] += count >> 29;
  const unsigned int partLen = 64 - index;
  unsigned int i = 0;
  if (count >= partLen) {
    std::memcpy(&context->buffer[index], data, partLen);
    Md5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < count; i += 64) Md5Transform(context->state, &data[i]);
    index = 0;
  }
  // Keeps the rest for the next call. With 10 bytes waiting and 60 new ones, 54 complete a block
  // and 6 are stored at the start of the buffer.
  std::memcpy(&context->buffer[index], &data[i], count - i);
}

void Md5Final(unsigned char digest[16], Md5Context* context) {
  static const unsigned char kPadding[64] = {0x80};
  unsigned char bits[8];
  // The length is saved before the padding, because Md5Update adds the padding to the count.
  EncodeLittleEndian(bits, context->count, 8);
  const unsigned int index = (context->count[0] >> 3) & 0x3F;
  // Leaves 8 bytes of a block for the length: 3 waiting bytes take 53 of padding, while 60 take 60
  // and run into a second block.
  const unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
  Md5Update(context, kPadding, padLen);
  Md5Update(context, bits, 8);
  EncodeLittleEndian(digest, context->state, 16);
  std::memset(context, 0, sizeof *context);
}

void Md5ToHex(const unsigned char digest[16], char out[33]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[i * 2] = kDigits[digest[i] >> 4];
    out[i * 2 + 1] = kDigits[digest[i] & 0x0F];
  }
  out[32] = '\0';
}
