// The record export's memory: the recognition-record export (its 16 fields, by key, 1,000 rows a query) of 10,000,
// 100,000 and 1,100,000 stored records, the last longer than a sheet, run as a page's export job; against the same
// queries read page by page on a connection of their own with nothing written, in the same run. Each prints the
// peak resident memory it added beside its rows ("peak_MB", the process's high-water mark reset before each run
// and compared with the memory at its start) and its time. An export of any size should add a few tens of
// megabytes at most, the same for a million rows as for ten thousand.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/baseclass/bench_export_memory
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/RecordExport.h"
#include "bench/common/BenchDb.h"
#include "bench/common/RatioReport.h"
#include "mysql/XMysql.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kRows = 1100000;
const std::vector<std::string> kFields = {"RecordID", "FaceID",      "AddTM",    "UserName", "RecTime",  "Temperature",
                                          "DevName",  "Score",       "LiveScore", "DeptName", "RuleName", "Helmet",
                                          "FaceMask", "TempIsOK",    "UserID",   "DevID"};

std::unique_ptr<telvane::test::TestDb> g_db;

// The process's resident memory now and its high-water mark, in kB (/proc/self/status); -1 when unreadable.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// Resets the high-water mark to the memory in use now; false when the kernel does not let it be reset.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

std::string Query(int rows) {
  return "select * from attend_record_v where RecordID<=" + std::to_string(rows);
}

DbSettings Account() {
  DbSettings account;
  account.DbHost = g_db->host();
  account.DbPort = static_cast<int>(g_db->port());
  account.DbUser = g_db->user();
  account.DbPass = g_db->password();
  account.DbScheme = g_db->database();
  return account;
}

// A record page whose job is the export; its texts go nowhere (the page has no window).
class ExportJob : public CHttpRecordTBaseDialog {
 public:
  ExportJob() : CHttpRecordTBaseDialog(0, nullptr, nullptr, L"zh-cn") {}
  ~ExportJob() override { Kill(-1); }
  int Thread() override {
    return ExportRecordsToXlsx(this, Account(), folder, kFields, query, "RecordID", {}, {}, nullptr);
  }
  CString folder;
  std::string query;
};

// Runs `work` once per iteration and reports the largest memory it added over the memory at its start.
template <typename Work>
void MeasurePeak(benchmark::State& state, Work work) {
  double peakMb = 0;
  for (auto _ : state) {
    if (!ResetPeak()) {
      state.SkipWithError("the memory's high-water mark cannot be reset");
      return;
    }
    const long before = StatusKb("VmRSS:");
    if (!work()) {
      state.SkipWithError("export failed");
      return;
    }
    peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = peakMb;
}

void BM_Export(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "telvane_bench_export_memory";
  MeasurePeak(state, [&] {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ExportJob job;
    job.folder = CString(folder.wstring().c_str());
    job.query = Query(static_cast<int>(state.range(0)));
    job.Start(CHttpRecordTBaseDialog::kJobStackBytes);
    while (job.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    job.Kill(-1);
    const bool made = std::filesystem::file_size(folder / "export.xlsx") > 0;
    std::filesystem::remove_all(folder);
    return made;
  });
}

// The export's reading alone: the same key pages on a connection of its own, nothing kept.
void BM_ReadOnly(benchmark::State& state) {
  const DbSettings account = Account();
  MeasurePeak(state, [&] {
    XMysql db;
    if (!db.Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(), account.DbPass.c_str(),
                 account.DbPort)) {
      return false;
    }
    std::string lastKey = "0";
    long long read = 0;
    for (;;) {
      Json::Value rows;
      int64_t count = 0;
      if (!db.Select_SQL_V1(record_export::KeyPageQuery(Query(static_cast<int>(state.range(0))), "RecordID", lastKey)
                                .c_str(),
                            rows, count)) {
        return false;
      }
      if (rows.empty()) break;
      lastKey = rows[rows.size() - 1]["RecordID"].asString();
      read += rows.size();
    }
    return read == state.range(0);
  });
}

void Args(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_ReadOnly)->Apply(Args);
BENCHMARK(BM_Export)->Apply(Args);

bool Fill() {
  const std::string sql =
      "INSERT INTO sys_device(id,proj_id,name,ptzport) SELECT seq, 1, CONCAT('Camera ', seq), seq FROM seq_1_to_20;"
      "INSERT INTO attend_depart(DeptID,DeptName) VALUES(20,'Research');"
      "INSERT INTO attend_rule(RuleID,RuleName,WorkDate) VALUES(1,'Day','1,2,3,4,5');"
      "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) SELECT seq, CONCAT('User ', seq), 20, 1 FROM "
      "seq_1_to_500;"
      "INSERT INTO attend_record(DevID,UserID,FaceID,Score,LiveScore,RecTime,AddTM,ImagePath,Temperature,State) "
      "SELECT seq % 20 + 1, seq % 500 + 1, CONCAT('F', seq % 500 + 1), 9000, 80, '2026-03-01 00:00:00' + INTERVAL "
      "(seq * 2 DIV 1000) SECOND, '2026-03-01 00:00:00' + INTERVAL (seq * 2 DIV 1000) SECOND, CONCAT('/RecvFile/"
      "face/', seq, '.jpg'), 365, 1 FROM seq_1_to_" + std::to_string(kRows) + "; ANALYZE TABLE attend_record;";
  std::string error;
  if (!g_db->Execute(sql, &error)) {
    std::fprintf(stderr, "bench_export_memory: filling failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  g_db = bench::OpenBenchDb("bench_export_memory", "baseclass/bench_export_memory", &exitCode);
  if (!g_db) return exitCode;
  if (!Fill()) return 1;
  bench::RunOptions options;
  options.repetitions = 1;  // an export of a million rows takes minutes; its memory is the figure, not its time
  std::vector<bench::RatioPair> pairs;
  for (int rows : {10000, 100000, kRows}) {
    const std::string arg = "/" + std::to_string(rows) + "/iterations:1";
    pairs.push_back({"export time / reading alone, " + std::to_string(rows) + " rows", "BM_Export" + arg,
                     "BM_ReadOnly" + arg, 0});
  }
  const int result = bench::RunWithRatios(argc, argv, pairs, options, [](bench::CollectingReporter& reporter) {
    std::printf("\n");
    for (int rows : {10000, 100000, kRows}) {
      const std::string arg = "/" + std::to_string(rows) + "/iterations:1";
      const double* exported = reporter.Counter("BM_Export" + arg, "peak_MB");
      const double* read = reporter.Counter("BM_ReadOnly" + arg, "peak_MB");
      if (exported == nullptr || read == nullptr) continue;
      std::printf("export of %8d rows: peak memory added %7.1f MB (reading alone %5.1f MB)\n", rows, *exported,
                  *read);
    }
  });
  g_db.reset();
  return result;
}
