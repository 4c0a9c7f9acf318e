/*
 * Wraps OpenSSL for keyed digests, Base64 and AES in ECB mode. Both AES paths, raw buffers and
 * strings, build a context without padding and push whole blocks through it in a single update.
 * They differ in the tail: the buffer version copies a partial block through, while the string
 * version drops it. Failures come back as -1, 0 or an empty string.
 */
#include "p2p/QNCrypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>

namespace quillon {
namespace {

// Accepts just the listed names, compared case-sensitively, so "SHA256" is refused before OpenSSL
// is asked.
const EVP_MD* digestByName(const char* name) {
  static const char* const kNames[] = {"sha512", "sha256", "sha1", "md5", "sha224", "sha384", "sha"};
  if (!name) return nullptr;
  for (const char* known : kNames)
    if (std::strcmp(name, known) == 0) return EVP_get_digestbyname(name);  // null when OpenSSL lacks it
  return nullptr;
}

// Any other key length gives null, which makeEcbContext turns into a null context and
// transformText into an empty string.
const EVP_CIPHER* ecbCipherForKey(size_t keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// An ECB context without padding, or null when the key cannot be set.
CipherContext makeEcbContext(const EVP_CIPHER* cipher, const uint8_t* key, bool encrypt) {
  if (!cipher || !key) return nullptr;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
    return nullptr;
  // With padding on, decryption would hold back the last block, and the written == length check in
  // transformBlocks would fail.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  return context;
}

// Runs whole blocks through the context; false when OpenSSL refuses.
bool transformBlocks(EVP_CIPHER_CTX* context, const uint8_t* input, int length, uint8_t* output) {
  int written = 0;
  return EVP_CipherUpdate(context, output, &written, input, length) == 1 && written == length;
}

std::string transformText(const std::string& key, const std::string& text, bool encrypt) {
  CipherContext context =
      makeEcbContext(ecbCipherForKey(key.size()), reinterpret_cast<const uint8_t*>(key.data()), encrypt);
  if (!context) return "";
  // Rounds down to whole blocks: 40 bytes give 32, and the last 8 are left out of the result.
  size_t whole = text.size() / kAesBlockSize * kAesBlockSize;
  std::string result(whole, '\0');
  if (whole > 0 && !transformBlocks(context.get(), reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<int>(whole), reinterpret_cast<uint8_t*>(result.data())))
    return "";
  return result;
}

}  // namespace

int hmacDigest(const char* digestName, const char* key, const char* data, std::vector<uint8_t>& digest) {
  const EVP_MD* md = digestByName(digestName);
  if (!md) return -1;
  // A null key or null data is digested as an empty text instead of being refused.
  const char* keyText = key ? key : "";
  const char* dataText = data ? data : "";
  uint8_t bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(md, keyText, static_cast<int>(std::strlen(keyText)), reinterpret_cast<const uint8_t*>(dataText),
            std::strlen(dataText), bytes, &length))
    return -1;
  digest.assign(bytes, bytes + length);
  return 0;
}

int base64Encode(const uint8_t* bytes, int length, char* output, int outputSize) {
  // Null bytes are accepted with length 0, which yields an empty text.
  if (!output || outputSize <= 0 || length < 0 || (!bytes && length > 0)) return 0;
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  if (!base64 || !sink) {
    BIO_free(base64);
    BIO_free(sink);
    return 0;
  }
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  BIO* chain = BIO_push(base64, sink);
  int textLength = 0;
  // The encoder holds back an incomplete group of three bytes; the flush writes it out with its
  // "=" padding.
  if ((length == 0 || BIO_write(chain, bytes, length) == length) && BIO_flush(chain) == 1) {
    char* text = nullptr;
    long available = BIO_get_mem_data(sink, &text);
    // The strict comparison reserves a byte for the terminating zero: 16 input bytes make 24
    // characters and need an outputSize of at least 25.
    if (available >= 0 && available < outputSize) {
      std::memcpy(output, text, static_cast<size_t>(available));
      textLength = static_cast<int>(available);
    }
  }
  // Reached on failure too, with textLength still 0, so output then holds an empty string.
  output[textLength] = '\0';
  BIO_free_all(chain);
  return textLength;
}

int aesDecryptBlocks(const uint8_t* input, int length, uint8_t* output, const uint8_t key[kAesBlockSize]) {
  if (!input || !output || !key || length <= 0) return 0;
  CipherContext context = makeEcbContext(EVP_aes_128_ecb(), key, false);
  if (!context) return 0;
  int whole = length / kAesBlockSize * kAesBlockSize;
  if (whole > 0 && !transformBlocks(context.get(), input, whole, output)) return 0;
  // For length 40 this copies the 8 bytes after the 32 decrypted ones; when decrypting in place
  // they are already there.
  if (whole < length && input != output) std::memmove(output + whole, input + whole, static_cast<size_t>(length - whole));
  return length;
}

std::string aesDecryptText(const std::string& key, const std::string& cipher) {
  return transformText(key, cipher, false);
}

std::string aesEncryptText(const std::string& key, const std::string& plain) {
  std::string padded = plain;
  // Rounds up to whole blocks: 20 bytes become 32, while 16 stay 16 with no extra block.
  // aesDecryptText does not strip these zeros.
  padded.resize((plain.size() + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize, '\0');
  return transformText(key, padded, true);
}

}  // namespace quillon
