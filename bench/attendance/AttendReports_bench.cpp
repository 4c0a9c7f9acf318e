// The monthly reports: creation for 1,000 staff over a month of 31 days with four records a day, run as the
// report page's creation job (through XMysql, with its progress texts), against calling p_Attend_CreateReport
// for the same persons and month with plain libmariadb in the same run; and the detail workbook of 1,000 persons
// (rows already read) against libxlsxwriter writing the same cells and formats alone.
//
// It needs a database server. Start the private test server and run it with the server's variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/attendance/bench_attend_reports
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BaseClass/RecordExport.h"
#include "bench/common/BenchDb.h"
#include "core/TextConvert.h"
#include "core/XlsxHelper.h"
#include "bench/common/RatioReport.h"
#include "client/attendance/AttendReportDlg.h"
#include "client/attendance/DetailReportWorkbook.h"
#include "client/shell/RanvikClientApp.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int kStaff = 1000;
std::unique_ptr<telvane::test::TestDb> g_db;

void BM_CreateReportsJob(benchmark::State& state) {
  for (auto _ : state) {
    CAttendReportDlg page(nullptr, L"zh-cn");
    page.ReportTime.wYear = 2026;
    page.ReportTime.wMonth = 3;
    page.ReportTime.wDay = 1;
    page.CreateDepartId = -1;
    page.m_nJobKind = CAttendReportDlg::kCreateJob;
    page.Start(CHttpRecordTBaseDialog::kJobStackBytes);
    while (page.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    page.Kill(-1);
    if (page.CreatedCount != kStaff) state.SkipWithError("not every person was done");
  }
  state.SetItemsProcessed(state.iterations() * kStaff);
}

void BM_RawCreateReports(benchmark::State& state) {
  MYSQL* db = mysql_init(nullptr);
  if (mysql_real_connect(db, g_db->host().c_str(), g_db->user().c_str(), g_db->password().c_str(),
                         g_db->database().c_str(), g_db->port(), nullptr, CLIENT_MULTI_RESULTS) == nullptr) {
    state.SkipWithError("connect failed");
    mysql_close(db);
    return;
  }
  mysql_set_character_set(db, "utf8mb4");
  for (auto _ : state) {
    mysql_query(db, "select UserID,RuleID,UserName from attend_user where  IsDel=0 and  RuleID>0;");
    MYSQL_RES* users = mysql_store_result(db);
    std::vector<std::pair<long long, long long>> ids;
    while (MYSQL_ROW row = mysql_fetch_row(users)) ids.emplace_back(std::atoll(row[0]), std::atoll(row[1]));
    mysql_free_result(users);
    for (const auto& [user, rule] : ids) {
      char sql[128];
      std::snprintf(sql, sizeof sql, "call p_Attend_CreateReport(%lld,%lld,'2026-03-01','2026-03-31');", user, rule);
      mysql_query(db, sql);
      do {
        if (MYSQL_RES* result = mysql_store_result(db)) mysql_free_result(result);
      } while (mysql_next_result(db) == 0);
    }
  }
  mysql_close(db);
  state.SetItemsProcessed(state.iterations() * kStaff);
}

std::vector<attend::DETAIL_PERSON> Persons() {
  std::vector<attend::DETAIL_PERSON> persons(kStaff);
  for (int i = 0; i < kStaff; ++i) {
    attend::DETAIL_PERSON& person = persons[static_cast<size_t>(i)];
    person.report = {{"UserID", std::to_string(i + 1)}, {"UserName", "User " + std::to_string(i + 1)},
                     {"NormDays", "20"}, {"LateMinutes", "35"}, {"OverMinutes", "90"}};
    for (int day = 1; day <= 31; ++day) {
      char date[16];
      std::snprintf(date, sizeof date, "2026-03-%02d", day);
      person.days.push_back({date, "2026-03-01 08:00:00", "2026-03-01 18:00:00", day % 3 ? "" : "19:30:00",
                             day % 7 == 0 ? 2 : 1, day % 7 == 6 ? 0 : 1});
    }
  }
  return persons;
}

void BM_DetailWorkbook(benchmark::State& state) {
  const std::vector<attend::DETAIL_PERSON> persons = Persons();
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "telvane_bench_detail.xlsx";
  const attend::TextLookup text = [](const char*, const wchar_t* fallback) { return CString(fallback); };
  for (auto _ : state) {
    if (!attend::WriteDetailWorkbook(path.wstring(), "2026-03", persons, text)) state.SkipWithError("not saved");
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kStaff);
}

// The same cells and the same four formats written straight through libxlsxwriter.
void BM_RawDetailWorkbook(benchmark::State& state) {
  const std::vector<attend::DETAIL_PERSON> persons = Persons();
  const std::string path = (std::filesystem::temp_directory_path() / "telvane_bench_raw.xlsx").string();
  for (auto _ : state) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format* formats[4];
    for (int i = 0; i < 4; ++i) {
      formats[i] = workbook_add_format(workbook);
      format_set_border(formats[i], LXW_BORDER_THIN);
      format_set_text_wrap(formats[i]);
      if (i > 0) {
        format_set_pattern(formats[i], LXW_PATTERN_SOLID);
        format_set_bg_color(formats[i], i == 1 ? 0xFFFFFF : i == 2 ? 0xFFFF00 : 0xFF0000);
      }
    }
    for (int row = 1; row < kStaff + 3; ++row) {
      for (int column = 0; column <= 44; ++column) worksheet_write_blank(sheet, row, column, formats[0]);
    }
    int row = 3;
    for (const attend::DETAIL_PERSON& person : persons) {
      worksheet_write_string(sheet, row, 0, person.report.at("UserID").c_str(), formats[0]);
      worksheet_write_string(sheet, row, 1, person.report.at("UserName").c_str(), formats[0]);
      for (int i = 0; i < 12; ++i) worksheet_write_string(sheet, row, 33 + i, "20", formats[0]);
      for (const attend::DETAIL_DAY& day : person.days) {
        attend::DetailFill fill = attend::kDetailWhite;
        const std::string cell = attend::DetailDayText(day, fill);
        worksheet_write_string(sheet, row, std::atoi(day.ruleDate.c_str() + 8) + 1, cell.c_str(), formats[fill + 1]);
      }
      ++row;
    }
    workbook_close(workbook);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kStaff);
}

constexpr int kExportRows = 10000;

// The report list's columns, and its rows as the export's query hands them over: every value a text.
const std::vector<std::string> kExportFields = {
    "UserID",     "UserName",       "ReportMonth", "DeptName",    "AllDays",     "WorkDays",
    "NormDays",   "OverDays",       "AbsentDays",  "LateDays",    "LeaveEarlyDays", "LeaveDays",
    "LateMinutes", "OverMinutes",   "LeaveEarlyMinutes"};
const std::vector<CString> kExportTitles = {L"用户ID",   L"用户名称", L"月份",     L"部门",   L"本月天数",
                                            L"工作日数", L"正常上班数", L"加班数", L"缺席数", L"迟到数",
                                            L"早退数",   L"请假数",   L"迟到时长", L"加班时长", L"早退时长"};

std::vector<Json::Value> ReportRows() {
  std::vector<Json::Value> rows(kExportRows);
  for (int i = 0; i < kExportRows; ++i) {
    Json::Value& row = rows[static_cast<size_t>(i)];
    row["UserID"] = std::to_string(i + 1);
    row["UserName"] = "User " + std::to_string(i + 1);
    row["ReportMonth"] = "2026-03";
    row["DeptName"] = i % 4 ? "Research" : "";  // a department left empty now and then
    const char* numbers[] = {"31", "22", "19", "2", "1", "2", "1", "0", "35", "90", "12"};
    for (size_t n = 0; n < 11; ++n) row[kExportFields[4 + n]] = numbers[n];
  }
  return rows;
}

// The export's writing: the heading row, then each row as the export appends it, saved at the end.
void BM_ReportExport(benchmark::State& state) {
  const std::vector<Json::Value> rows = ReportRows();
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "telvane_bench_export.xlsx";
  for (auto _ : state) {
    XlsxRowWriter* writer = XlsxNewWriter(path.wstring());
    XlsxAppendJsonRow(writer, kExportFields, record_export::HeaderRow(kExportFields, kExportTitles));
    for (const Json::Value& row : rows) {
      if (XlsxAppendJsonRow(writer, kExportFields, row) != 1) state.SkipWithError("row not written");
    }
    if (!XlsxSaveWriter(writer)) state.SkipWithError("not saved");
    XlsxFreeWriter(writer);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

// The same cells, taken from the same rows, written straight through libxlsxwriter (no formats: the export
// writes plain texts).
void BM_RawReportExport(benchmark::State& state) {
  const std::vector<Json::Value> rows = ReportRows();
  const std::string path = (std::filesystem::temp_directory_path() / "telvane_bench_raw_export.xlsx").string();
  for (auto _ : state) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    for (size_t column = 0; column < kExportTitles.size(); ++column) {
      const std::string title = CStringToUtf8(kExportTitles[column]);
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), title.c_str(), nullptr);
    }
    lxw_row_t line = 1;
    for (const Json::Value& row : rows) {
      for (size_t column = 0; column < kExportFields.size(); ++column) {
        const char* text = row[kExportFields[column]].asCString();
        if (*text != '\0') worksheet_write_string(sheet, line, static_cast<lxw_col_t>(column), text, nullptr);
      }
      ++line;
    }
    workbook_close(workbook);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kExportRows);
}

BENCHMARK(BM_RawCreateReports)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateReportsJob)->Unit(benchmark::kMillisecond)->Iterations(3);
// The workbooks take a tenth of a second a repetition and move by a third either way among the creation jobs'
// repetitions (the spreads beside the figures): three times the default repetitions, so that their medians rest
// on more of them.
constexpr int kWorkbookRepetitions = 45;
BENCHMARK(BM_RawDetailWorkbook)->Unit(benchmark::kMillisecond)->Repetitions(kWorkbookRepetitions);
BENCHMARK(BM_DetailWorkbook)->Unit(benchmark::kMillisecond)->Repetitions(kWorkbookRepetitions);
// A warm-up run first: the first workbook of the process pays for its cold pages and files.
BENCHMARK(BM_RawReportExport)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(kWorkbookRepetitions);
BENCHMARK(BM_ReportExport)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->Repetitions(kWorkbookRepetitions);

bool Fill() {
  // 1,000 staff on rule 1 (Monday to Friday), 31 days of March 2026 with four records a day each.
  const std::string sql =
      "INSERT INTO sys_device(id,proj_id,name,IsAttend) VALUES(1,1,'Gate',1);"
      "INSERT INTO attend_depart(DeptID,DeptName) VALUES(20,'Research');"
      "INSERT INTO attend_rule(RuleID,RuleName,WorkDate) VALUES(1,'Day','1,2,3,4,5');"
      "CALL p_Attend_InitRule(1,2026);"
      "INSERT INTO attend_user(UserID,UserName,DeptID,RuleID) SELECT seq, CONCAT('User ', seq), 20, 1 FROM "
      "seq_1_to_" + std::to_string(kStaff) + ";"
      "INSERT INTO attend_record(DevID,UserID,FaceID,Score,RecTime,State) SELECT 1, u.seq, 0, 90, "
      "'2026-03-01 07:50:00' + INTERVAL d.seq DAY + INTERVAL (t.seq * 200) MINUTE, 1 FROM seq_1_to_" +
      std::to_string(kStaff) + " u, seq_0_to_30 d, seq_0_to_3 t; ANALYZE TABLE attend_record;";
  std::string error;
  if (!g_db->Execute(sql, &error)) {
    std::fprintf(stderr, "bench_attend_reports: filling failed: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  g_db = bench::OpenBenchDb("bench_attend_reports", "attendance/bench_attend_reports", &exitCode);
  if (!g_db) return exitCode;
  if (!Fill()) return 1;
  if (!theApp.m_mysql.Open(g_db->host().c_str(), g_db->database().c_str(), g_db->user().c_str(),
                           g_db->password().c_str(), static_cast<int>(g_db->port()))) {
    std::fprintf(stderr, "bench_attend_reports: the shared connection did not open\n");
    return 1;
  }
  const std::string repeats = "/repeats:" + std::to_string(kWorkbookRepetitions);
  const int result = bench::RunWithRatios(
      argc, argv,
      {
          {"report creation, 1,000 staff x 31 days", "BM_CreateReportsJob/iterations:3",
           "BM_RawCreateReports/iterations:3", 1.3},
          {"detail workbook, 1,000 persons (time ratio; rows/s at least 0.7x)", "BM_DetailWorkbook" + repeats,
           "BM_RawDetailWorkbook" + repeats, 1.0 / 0.7},
          {"report export, 10,000 rows (time ratio; rows/s at least 0.7x)",
           "BM_ReportExport/min_warmup_time:0.500" + repeats, "BM_RawReportExport/min_warmup_time:0.500" + repeats,
           1.0 / 0.7},
      });
  theApp.m_mysql.Close();
  g_db.reset();
  return result;
}
