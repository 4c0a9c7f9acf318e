// The recognition record page's job over 1,000,000 stored records (30 days, 20 devices, 500 staff): the total
// (the page's count statement, as the record page builds it) and one page of attend_record_v read into rows
// through XMysql, for the first and a deep page, without and with a user; against the same page and total read
// from attend_record alone (no joins) through plain libmariadb calls in the same run. The rows are written
// before the timed part, in a database of their own.
//
// One user's page 500 lies past that user's 2,000 rows: both sides read the 2,000 rows by (UserID, RecTime) and
// return none, and the view also looks up the person, department, rule and device of each row before the offset
// drops it (the page's statement on the view, as the page builds it; the server joins before it skips). With its
// pages in memory each side takes 7-12 ms in the server's own analysis (ANALYZE FORMAT=JSON), the 2,000 lookups of
// each joined table together under 2 ms. The test server's 64 MB buffer pool holds less than the 125 MB of rows and
// 89 MB of indexes, and an analysis that found the user's rows gone took 327 ms, 308 of them reading 1,848 pages
// back; but with the pool grown to 384 MB for a run the one-user figures moved as much (first page 1.18 and 1.37,
// page 500 1.47 and 1.42, single repetitions 0.57-3.15): what moves them is the server's answer time from one
// repetition to the next, on either side.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/attendance/bench_attend_record_query
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConvert.h"
#include "bench/common/BenchDb.h"
#include "bench/common/PageJob.h"
#include "bench/common/RatioReport.h"
#include "client/attendance/AttendQueries.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kPageSize = 20;
constexpr int kDeepPage = 500;  // offset 9,980

std::unique_ptr<telvane::test::TestDb> g_db;

const int64_t kUsers[] = {-1, 123};  // every user; one of 500 staff (2,000 rows)
constexpr const wchar_t* kStart = L"2026-03-01 00:00:00";
constexpr const wchar_t* kEnd = L"2026-03-30 23:59:59";

// The page's statements: its count and its page on the view.
std::pair<std::string, std::string> Statements(int filter, int page) {
  const std::wstring pageSql = attend::RecordPageQuery(kUsers[filter], 0, {}, kStart, kEnd, page, kPageSize);
  return {win::WideToUtf8(attend::RecordCountQuery(kUsers[filter], 0, {}, kStart, kEnd)), win::WideToUtf8(pageSql)};
}

// The same page and count read from the table alone.
std::pair<std::string, std::string> TableStatements(int filter, int page) {
  std::string where = "RecTime>='2026-03-01 00:00:00' and RecTime<='2026-03-30 23:59:59'";
  if (kUsers[filter] >= 1) where = "UserID=" + std::to_string(kUsers[filter]) + " and " + where;
  return {"select count(*) from attend_record where " + where,
          "select * from attend_record where " + where + " order by RecTime desc limit " +
              std::to_string((page - 1) * kPageSize) + "," + std::to_string(kPageSize)};
}

void BM_XMysqlPageJob(benchmark::State& state) {
  bench::XMysqlPageJob(state, *g_db, Statements(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

void BM_RawPageJob(benchmark::State& state) {
  bench::RawPageJob(state, *g_db, TableStatements(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}

// Arguments: filter (0 every user, 1 one user), page.
void Args(benchmark::internal::Benchmark* b) {
  for (int filter : {0, 1}) {
    for (int page : {1, kDeepPage}) b->Args({filter, page});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RawPageJob)->Apply(Args);
BENCHMARK(BM_XMysqlPageJob)->Apply(Args);

bool Fill() {
  // 1,000,000 records over 30 days (one every 2.592 s), devices 1..20, users 1..500 (every fifth a stranger).
  std::string sql =
      "INSERT INTO sys_device(id,proj_id,name,ptzport) SELECT seq, 1, CONCAT('Camera ', seq), seq FROM seq_1_to_20;"
      "INSERT INTO attend_depart(DeptID,DeptName) VALUES(20,'Research');"
      "INSERT INTO attend_rule(RuleID,RuleName) VALUES(1,'Day');"
      "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) SELECT seq, CONCAT('User ', seq), 20, 1 "
      "FROM seq_1_to_500;"
      "INSERT INTO attend_record(DevID,UserID,FaceID,Score,LiveScore,RecTime,AddTM,ImagePath,Result,Temperature,"
      "TempIsOK,State) SELECT seq % 20 + 1, IF(seq % 5 = 0, 0, seq % 500 + 1), seq, 80, 90, "
      "'2026-03-01 00:00:00' + INTERVAL (seq * 2592 DIV 1000) SECOND, NOW(), CONCAT('/RecvFile/rec/', seq, '.jpg'), "
      "1, 365, 1, IF(seq % 5 = 0, 0, 1) FROM seq_0_to_" +
      std::to_string(kRows - 1) + "; ANALYZE TABLE attend_record;";
  std::string error;
  if (!g_db->Execute(sql, &error)) {
    std::fprintf(stderr, "bench_attend_record_query: filling failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  g_db = bench::OpenBenchDb("bench_attend_record_query", "attendance/bench_attend_record_query", &exitCode);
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
          {"record page, first page", "BM_XMysqlPageJob/0/1", "BM_RawPageJob/0/1", 1.5},
          {"record page, page 500", "BM_XMysqlPageJob/0/" + deep, "BM_RawPageJob/0/" + deep, 1.5},
          {"record page, one user, first", "BM_XMysqlPageJob/1/1", "BM_RawPageJob/1/1", 1.5},
          {"record page, one user, page 500", "BM_XMysqlPageJob/1/" + deep, "BM_RawPageJob/1/" + deep, 1.5},
      },
      options);
  g_db.reset();
  return result;
}
