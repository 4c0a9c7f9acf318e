// How long the program's login check takes to refuse a name that exists (wrong password) and a name nobody
// holds, on the seeded database with the administrator's password stored at the current work factor. Both cost
// one digest: the ratio "known name / unknown name" stays near 1 (target: within 1.25), so the time of a refusal
// does not tell which names exist. Far above, it does.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/admin/bench_login_time
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/common/BenchDb.h"
#include "bench/common/RatioReport.h"
#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "core/PasswordDigest.h"

namespace {

constexpr const char* kKnown = "BM_RefusedKnownName";
constexpr const char* kUnknown = "BM_RefusedUnknownName";

std::unique_ptr<CDataCache> g_cache;

void BM_RefusedKnownName(benchmark::State& state) {
  for (auto _ : state) {
    if (g_cache->checkUserPassword(L"admin", L"not the password") != -1) state.SkipWithError("a wrong password passed");
  }
}

void BM_RefusedUnknownName(benchmark::State& state) {
  for (auto _ : state) {
    if (g_cache->checkUserPassword(L"nobody by this name", L"not the password") != -1)
      state.SkipWithError("an unknown name passed");
  }
}

BENCHMARK(BM_RefusedKnownName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedUnknownName)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  std::unique_ptr<telvane::test::TestDb> db = bench::OpenBenchDb("bench_login_time", "admin/bench_login_time", &exitCode);
  if (db == nullptr) return exitCode;
  std::string digest;
  if (!MakePasswordDigest(L"admin", digest) ||
      !db->Execute("UPDATE sys_user SET pwd = '" + digest + "' WHERE name = 'admin'")) {
    std::fprintf(stderr, "bench_login_time: the administrator's digest could not be stored\n");
    return 1;
  }
  if (!theApp.m_mysql.Open(db->host().c_str(), db->database().c_str(), db->user().c_str(), db->password().c_str(),
                           static_cast<int>(db->port()))) {
    std::fprintf(stderr, "bench_login_time: cannot connect\n");
    return 1;
  }
  g_cache = std::make_unique<CDataCache>();
  g_pDataCache = g_cache.get();
  if (!g_cache->reloadAll()) {
    std::fprintf(stderr, "bench_login_time: the data cache did not load\n");
    return 1;
  }
  bench::RunOptions options;
  options.repetitions = 9;
  const int result = bench::RunWithRatios(argc, argv, {{"refusal: known name / unknown name", kKnown, kUnknown, 1.25}},
                                          options);
  g_pDataCache = nullptr;
  g_cache.reset();
  theApp.m_mysql.Close();
  return result;
}
