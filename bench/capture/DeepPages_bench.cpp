// The three record pages (recognition records, person/vehicle captures, alarms) over 1,000,000 stored rows each
// (30 days, 20 devices): the first, the middle and the last page of the whole month, read into rows through XMysql,
// against the server counting the rows up to the end of that page over the same index (the page's count from the
// time of its last row on) on the same connection in the same run. A page should cost little more than walking
// the index to it: the figure is the page's time over the count's. The first pages are also set beside the first
// page as the statement read it before (the view ordered and cut by offset).
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/capture/bench_deep_pages
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BaseClass/RecordQueries.h"
#include "core/TextConvert.h"
#include "bench/common/BenchDb.h"
#include "bench/common/RatioReport.h"
#include "client/attendance/AttendQueries.h"
#include "client/capture/CaptureQueries.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kPageSize = 20;
constexpr int kLastPage = kRows / kPageSize;
constexpr wchar_t kStart[] = L"2026-03-01 00:00:00";
constexpr wchar_t kEnd[] = L"2026-03-30 23:59:59";

std::unique_ptr<telvane::test::TestDb> g_db;

const char* const kPageNames[] = {"records", "captures", "alarms"};
const int kPages[] = {1, kLastPage / 2, kLastPage};
const char* const kPlaceNames[] = {"first", "middle", "last"};

std::string PageStatement(int kind, int page) {
  switch (kind) {
    case 0: return win::WideToUtf8(attend::RecordPageQuery(-1, 0, {}, kStart, kEnd, page, kPageSize));
    case 1: return win::WideToUtf8(CaptureRecordPageQuery(0, 0, {}, kStart, kEnd, page, kPageSize));
    default: return win::WideToUtf8(AlarmRecordPageQuery(-1, 0, {}, kStart, kEnd, page, kPageSize));
  }
}

// The old form of a first page: the filtered view ordered and cut by offset.
std::string OldPageStatement(const std::string& page) {
  const size_t from = page.find(" as PageTime from ");
  const size_t order = page.rfind(" order by ", page.rfind(") pg straight_join "));
  const size_t view = page.rfind(" straight_join ");
  if (from == std::string::npos || order == std::string::npos || view == std::string::npos) return std::string();
  const std::string viewName = page.substr(view + 15, page.find(' ', view + 15) - view - 15);
  const size_t conditions = page.find(' ', from + 18);
  return "select * from " + viewName + page.substr(conditions, order - conditions) +
         page.substr(order, page.find(") pg ", order) - order);
}

XMysql* Connection(benchmark::State& state);

// The rows up to the page's end counted over the same index: the page's total under its conditions from the
// time of its last row on (MakeCountQuery's count of a page, cut at that time).
std::string CountStatement(int kind, int page, benchmark::State& state) {
  XMysql* db = Connection(state);
  if (db == nullptr) return std::string();
  const std::string sql = PageStatement(kind, page);
  XMysqlRecordList rows;
  int64_t count = 0;
  if (!db->Select_SQL_V1(sql.c_str(), rows, count) || rows.empty()) return std::string();
  const wchar_t* time = kind == 0 ? L"RecTime" : L"AddTM";
  const std::wstring countSql = MakeCountQuery(std::wstring(sql.begin(), sql.end()));
  return win::WideToUtf8(countSql) + " and " + win::WideToUtf8(time) + ">='" +
         win::WideToUtf8(rows.back().GetValue(time)) + "'";
}

XMysql* Connection(benchmark::State& state) {
  static XMysql db;
  if (!db.IsOpen() && !db.Open(g_db->host().c_str(), g_db->database().c_str(), g_db->user().c_str(),
                               g_db->password().c_str(), static_cast<int>(g_db->port()))) {
    state.SkipWithError("connect failed");
    return nullptr;
  }
  return &db;
}

// Arguments: the record page (0 records, 1 captures, 2 alarms), the place (0 first, 1 middle, 2 last).
void BM_Page(benchmark::State& state) {
  XMysql* db = Connection(state);
  if (db == nullptr) return;
  const std::string sql = PageStatement(static_cast<int>(state.range(0)), kPages[state.range(1)]);
  for (auto _ : state) {
    XMysqlRecordList rows;
    int64_t count = 0;
    if (!db->Select_SQL_V1(sql.c_str(), rows, count) || rows.size() != static_cast<size_t>(kPageSize)) {
      state.SkipWithError("page not read whole");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}

void BM_CountBefore(benchmark::State& state) {
  XMysql* db = Connection(state);
  if (db == nullptr) return;
  const int page = kPages[state.range(1)];
  const std::string sql = CountStatement(static_cast<int>(state.range(0)), page, state);
  for (auto _ : state) {
    int64_t counted = 0;
    // Rows of the last one's second that sort after it are counted too: one more at most.
    if (sql.empty() || !db->ExecSqlA(sql.c_str(), counted) || counted < static_cast<int64_t>(page) * kPageSize ||
        counted > static_cast<int64_t>(page) * kPageSize + 1) {
      state.SkipWithError("count failed");
      break;
    }
  }
}

// Argument: the record page. The first page as the pages read it before their ids came from the index first.
void BM_OldFirstPage(benchmark::State& state) {
  XMysql* db = Connection(state);
  if (db == nullptr) return;
  const std::string sql = OldPageStatement(PageStatement(static_cast<int>(state.range(0)), 1));
  for (auto _ : state) {
    XMysqlRecordList rows;
    int64_t count = 0;
    if (sql.empty() || !db->Select_SQL_V1(sql.c_str(), rows, count) || rows.size() != kPageSize) {
      state.SkipWithError("old page not read whole");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}

void Args(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind < 3; ++kind) {
    for (int place = 0; place < 3; ++place) b->Args({kind, place});
  }
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CountBefore)->Apply(Args);
BENCHMARK(BM_Page)->Apply(Args);
BENCHMARK(BM_OldFirstPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

bool Fill() {
  // Two rows every 5.184 s of March 1-30 in each table, devices 1..20: the rows come in pairs of one second, so
  // that pages run through equal times as they do at a busy site.
  const std::string rows = " FROM seq_0_to_" + std::to_string(kRows - 1);
  const std::string time = "'2026-03-01 00:00:00' + INTERVAL (seq DIV 2 * 5184 DIV 1000) SECOND";
  const std::string sql =
      "INSERT INTO sys_device(id,proj_id,name,ptzport) SELECT seq, 1, CONCAT('Camera ', seq), seq FROM seq_1_to_20;"
      "INSERT INTO device_pvfrec(DeviceID,FileType,AddTM,ImagePath) SELECT seq % 20 + 1, seq % 6, " + time +
      ", CONCAT('/RecvFile/cam/', seq, '.jpg')" + rows + ";"
      "INSERT INTO device_alarm(AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath) SELECT seq % 4, seq % 20 + 1, " +
      time + ", CONCAT('alarm ', seq), CONCAT('/RecvFile/alarm/', seq, '.jpg')" + rows + ";"
      "INSERT INTO attend_record(DevID,UserID,FaceID,Score,LiveScore,RecTime,AddTM,ImagePath,Temperature,State) "
      "SELECT seq % 20 + 1, seq % 500 + 1, CONCAT('F', seq % 500 + 1), 9000, 80, " + time + ", " + time +
      ", CONCAT('/RecvFile/face/', seq, '.jpg'), 365, 1" + rows + ";"
      "ANALYZE TABLE device_pvfrec, device_alarm, attend_record;";
  std::string error;
  if (!g_db->Execute(sql, &error)) {
    std::fprintf(stderr, "bench_deep_pages: filling failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  g_db = bench::OpenBenchDb("bench_deep_pages", "capture/bench_deep_pages", &exitCode);
  if (!g_db) return exitCode;
  if (!Fill()) return 1;
  std::vector<bench::RatioPair> pairs;
  for (int kind = 0; kind < 3; ++kind) {
    for (int place = 0; place < 3; ++place) {
      const std::string args = "/" + std::to_string(kind) + "/" + std::to_string(place);
      pairs.push_back({std::string(kPageNames[kind]) + ", " + kPlaceNames[place] + " page / count to it",
                       "BM_Page" + args, "BM_CountBefore" + args, 1.5});
    }
  }
  // A first page reads 20 rows through the view where its count reads 20 index entries: its figure above is
  // that fixed cost; beside the first page as it was read before, it must not be slower.
  for (int kind = 0; kind < 3; ++kind) {
    pairs.push_back({std::string(kPageNames[kind]) + ", first page / before", "BM_Page/" + std::to_string(kind) + "/0",
                     "BM_OldFirstPage/" + std::to_string(kind), 1.5});
  }
  const int result = bench::RunWithRatios(argc, argv, pairs);
  g_db.reset();
  return result;
}
