// The capture record page's job over 1,000,000 stored captures (30 days, 20 devices, every kind): the total
// (the page text rewritten to a count, as the paged base does) and one page read into rows through XMysql,
// for the first and a deep page, with the default filter (the whole month, every kind and device) and with a
// kind and a device; against the same two statements through plain libmariadb calls in the same run. The rows
// are written before the timed part, in a database of their own. Both sides send the same statements, so the
// time is mostly the server's; the CPU column shows the client's own cost per job.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/capture/bench_capture_query
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "bench/common/BenchDb.h"
#include "core/TextConvert.h"
#include "bench/common/PageJob.h"
#include "bench/common/RatioReport.h"
#include "client/capture/CaptureQueries.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kPageSize = 20;
constexpr int kDeepPage = 500;  // offset 9,980

std::unique_ptr<telvane::test::TestDb> g_db;

struct Filter {
  int kind;
  int64_t device;
};
const Filter kFilters[] = {{0, 0}, {3, 8}};  // kind 3 of device 8: 16,667 rows

std::pair<std::string, std::string> Statements(int filter, int page) {
  const std::wstring pageSql = CaptureRecordPageQuery(kFilters[filter].kind, kFilters[filter].device, {},
                                                      L"2026-03-01 00:00:00", L"2026-03-30 23:59:59", page, kPageSize);
  return {win::WideToUtf8(MakeCountQuery(pageSql)), win::WideToUtf8(pageSql)};
}

void BM_XMysqlPageJob(benchmark::State& state) {
  bench::XMysqlPageJob(state, *g_db, Statements(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_RawPageJob(benchmark::State& state) {
  bench::RawPageJob(state, *g_db, Statements(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

// Arguments: filter (0 default, 1 kind and device), page.
void Args(benchmark::internal::Benchmark* b) {
  for (int filter : {0, 1}) {
    for (int page : {1, kDeepPage}) b->Args({filter, page});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RawPageJob)->Apply(Args);
BENCHMARK(BM_XMysqlPageJob)->Apply(Args);

bool Fill() {
  // 1,000,000 captures over 30 days (one every 2.592 s), devices 1..20, kinds 0..5, in batches.
  std::string sql =
      "INSERT INTO sys_device(id,proj_id,name,ptzport) SELECT seq, 1, CONCAT('Camera ', seq), seq FROM seq_1_to_20;"
      "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM,ImagePath,Vehicle_cycle,Vehicle_type,Vehicle_color,"
      "Plate_color,Plate_num) SELECT seq % 20 + 1, seq % 6, '2026-03-01 00:00:00' + INTERVAL (seq * 2592 DIV 1000) "
      "SECOND, CONCAT('/RecvFile/cam/', seq, '.jpg'), IF(seq % 6 = 3, 0, -1), IF(seq % 6 = 3, seq % 7, -1), "
      "IF(seq % 6 = 3, seq % 14, -1), IF(seq % 6 = 4, seq % 11, -1), IF(seq % 6 = 4, CONCAT('B', seq), '') "
      "FROM seq_0_to_" +
      std::to_string(kRows - 1) + "; ANALYZE TABLE device_pvfrec;";
  std::string error;
  if (!g_db->Execute(sql, &error)) {
    std::fprintf(stderr, "bench_capture_query: filling failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  g_db = bench::OpenBenchDb("bench_capture_query", "capture/bench_capture_query", &exitCode);
  if (!g_db) return exitCode;
  if (!Fill()) return 1;
  const std::string deep = std::to_string(kDeepPage);
  // The server's answer times move between repetitions by half or more (the spreads beside the figures): the page
  // jobs take three times the default repetitions, so that their medians rest on more of them. The rows are
  // written once, outside the repetitions.
  bench::RunOptions options;
  options.repetitions = 45;
  const int result = bench::RunWithRatios(
      argc, argv,
      {
          {"page job, first page", "BM_XMysqlPageJob/0/1", "BM_RawPageJob/0/1", 1.5},
          {"page job, deep page", "BM_XMysqlPageJob/0/" + deep, "BM_RawPageJob/0/" + deep, 1.5},
          {"page job, kind and device, first", "BM_XMysqlPageJob/1/1", "BM_RawPageJob/1/1", 1.5},
          {"page job, kind and device, deep", "BM_XMysqlPageJob/1/" + deep, "BM_RawPageJob/1/" + deep, 1.5},
      },
      options);
  g_db.reset();
  return result;
}
