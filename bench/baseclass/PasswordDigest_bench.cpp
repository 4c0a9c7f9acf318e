// The work factor of program users' password digests: one digest of the current form at the program's factor
// (aimed at about 50 ms on one core), its check, and the check of an older MD5 digest as the reference of what
// a guess used to cost. Run with --benchmark_repetitions and compare the medians.
#include <benchmark/benchmark.h>

#include <string>

#include "BaseClass/PasswordDigest.h"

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

void BM_CheckOlderMd5Digest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CheckPasswordDigest(L"123457", "e10adc3949ba59abbe56e057f20f883e"));
}
BENCHMARK(BM_CheckOlderMd5Digest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
