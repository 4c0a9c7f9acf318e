// The work factor of program users' password digests: one digest of the current form at the program's factor
// (aimed at about 50 ms on one core), its check, and the check of an older MD5 digest as the reference of what
// a guess used to cost. The check is compared with OpenSSL's PBKDF2 alone at the same factor in the same run:
// what the digest's text, its salt and the comparison add to the key derivation.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "core/PasswordDigest.h"
#include "bench/common/RatioReport.h"

namespace {

void BM_MakeDigest(benchmark::State& state) {
  std::string digest;
  for (auto _ : state) benchmark::DoNotOptimize(MakePasswordDigest(L"123456", digest));
  state.SetLabel(std::to_string(PasswordWorkFactor()) + " iterations");
}
BENCHMARK(BM_MakeDigest)->Unit(benchmark::kMillisecond);

void BM_CheckDigest(benchmark::State& state) {
  std::string digest;
  MakePasswordDigest(L"123456", digest);
  for (auto _ : state) benchmark::DoNotOptimize(CheckPasswordDigest(L"123457", digest));
}
BENCHMARK(BM_CheckDigest)->Unit(benchmark::kMillisecond);

// The key derivation alone: the same password, a 16-byte salt, SHA-256 and a 32-byte key at the program's factor.
void BM_PlainPbkdf2(benchmark::State& state) {
  const std::string password = "123457";
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char key[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, PasswordWorkFactor(),
                      EVP_sha256(), sizeof key, key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_PlainPbkdf2)->Unit(benchmark::kMillisecond);

void BM_CheckOlderMd5Digest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CheckPasswordDigest(L"123457", "e10adc3949ba59abbe56e057f20f883e"));
}
BENCHMARK(BM_CheckOlderMd5Digest)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"digest check vs PBKDF2 alone", "BM_CheckDigest", "BM_PlainPbkdf2", 0}});
}
