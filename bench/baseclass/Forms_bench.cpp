// Forms and record pages against doing the same work directly, in the same run:
// - a 10,000-row page of a record list (the page and count queries on the job thread, the rows drawn into the
//   list on the window thread, headless) against Select_SQL_W of the same query alone; target within 1.5x;
// - building and filling the largest form the program carries (the staff form "edit" with every optional
//   field) against creating, placing and filling the same controls directly; target within 1.5x.
//
// The record page needs a database server. Start the private test server and run it with its variables:
//   eval "$(tests/dataserver/start-test-server /tmp/telvane-bench-db)"
//   build/bench/baseclass/bench_forms
//   tests/dataserver/stop-test-server /tmp/telvane-bench-db
// Without the server only the form pair runs.
//
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "core/Globals.h"
#include "BaseClass/PngButton.h"
#include "core/TextConvert.h"
#include "BaseClass/forms/DataBaseDlg.h"
#include "BaseClass/forms/FormDescriptions.h"
#include "bench/common/RatioReport.h"
#include "platform/ui/app.h"
#include "platform/ui/combobox.h"
#include "platform/ui/datetime.h"
#include "platform/ui/dialog.h"
#include "platform/ui/edit.h"
#include "platform/ui/static.h"

namespace {

constexpr int kIddPage = 330;
constexpr int kIddHost = 331;
constexpr int kPageRows = 10000;
const wchar_t* const kPageQuery = L"select * from b_page order by id limit 0,10000";

// Destroyed windows hand their widgets to Qt for deletion when control returns to the event loop; a benchmark
// runs no loop, so each side releases its own widgets before the next round, as the program's loop would.
void ReleaseDestroyedWidgets() {
  ui::PumpMessages(1000);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the condition in the event loop, asleep until an event or message arrives, as the program's own loop
// does: a waiting loop that spun would take the processor from the page's job thread.
template <class Done>
void WaitInEventLoop(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// ---- The record page ----------------------------------------------------------------------------------------

std::string g_database;
// The shared connection of the window thread, and the account the page's job connects with.
XMysql g_shared;
DbSettings g_account;

bool RunRaw(MYSQL* connection, const std::string& sql) {
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    std::fprintf(stderr, "bench_forms: %s\n", mysql_error(connection));
    return false;
  }
  do {
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
  } while (mysql_next_result(connection) == 0);
  return true;
}

// A database of its own with 10,000 rows of five columns, opened as the shared connection.
bool PrepareDatabase() {
  if (Env("TELVANE_TEST_DB_HOST") == nullptr) return false;
  const unsigned port = static_cast<unsigned>(std::atoi(Env("TELVANE_TEST_DB_PORT")));
  MYSQL* connection = mysql_init(nullptr);
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(connection, Env("TELVANE_TEST_DB_HOST"), Env("TELVANE_TEST_DB_USER"),
                         Env("TELVANE_TEST_DB_PASSWORD"), nullptr, port, nullptr, CLIENT_MULTI_STATEMENTS) ==
      nullptr) {
    std::fprintf(stderr, "bench_forms: cannot connect: %s\n", mysql_error(connection));
    mysql_close(connection);
    return false;
  }
  g_database = "bench_forms_" + std::to_string(getpid());
  bool ok = RunRaw(connection, "CREATE DATABASE " + g_database + " CHARACTER SET utf8mb4") &&
            RunRaw(connection, "USE " + g_database) &&
            RunRaw(connection,
                   "CREATE TABLE b_page (id INT PRIMARY KEY, name VARCHAR(64), device VARCHAR(64), tm DATETIME, "
                   "info VARCHAR(64)) ENGINE=InnoDB");
  for (int start = 0; ok && start < kPageRows; start += 1000) {
    std::string sql = "INSERT INTO b_page VALUES ";
    for (int i = start; i < start + 1000; ++i) {
      sql += (i > start ? ",(" : "(") + std::to_string(i) + ",'访客 " + std::to_string(i) + "','大门 " +
             std::to_string(i % 7) + "','2024-05-01 08:30:00','记录 " + std::to_string(i) + "')";
    }
    ok = RunRaw(connection, sql);
  }
  mysql_close(connection);
  g_account.DbHost = Env("TELVANE_TEST_DB_HOST");
  g_account.DbScheme = g_database;
  g_account.DbUser = Env("TELVANE_TEST_DB_USER") != nullptr ? Env("TELVANE_TEST_DB_USER") : "";
  g_account.DbPass = Env("TELVANE_TEST_DB_PASSWORD") != nullptr ? Env("TELVANE_TEST_DB_PASSWORD") : "";
  g_account.DbPort = static_cast<int>(port);
  return ok && g_shared.Open(g_account.DbHost.c_str(), g_database.c_str(), g_account.DbUser.c_str(),
                             g_account.DbPass.c_str(), static_cast<int>(port));
}

void DropDatabase() {
  if (g_database.empty()) return;
  int64_t value = 0;
  g_shared.ExecSql("DROP DATABASE " + g_database, value);
  g_shared.Close();
}

class BenchPage : public CAttendRecordBaseDlg {
 public:
  BenchPage() : CAttendRecordBaseDlg(kIddPage, nullptr, nullptr, L"zh-cn", Sources()) {}
  static RecordPageSources Sources() {
    RecordPageSources sources;
    sources.db = &g_shared;
    sources.account = [] { return g_account; };
    return sources;
  }
  BOOL OnInitDialog() override {
    CAttendRecordBaseDlg::OnInitDialog();
    m_vecColumns = {L"id", L"name", L"device", L"tm", L"info"};
    for (int i = 0; i < 5; ++i) m_list.InsertColumn(i, m_vecColumns[static_cast<size_t>(i)].c_str(), LVCFMT_LEFT, 100);
    m_nPageSize = kPageRows;
    return TRUE;
  }
  CString BuildQuery(int) override { return kPageQuery; }
};

void BM_RecordPage10k(benchmark::State& state) {
  BenchPage page;
  page.Create(kIddPage, nullptr);
  for (auto _ : state) {
    page.Query();
    // Timed until the rows are on screen; the job thread's own ending is not part of the page.
    WaitInEventLoop([&] { return page.m_list.GetItemCount() == kPageRows && !page.Filling(); });
    state.PauseTiming();
    // The job thread's end is no message: look for it now and then.
    while (page.JobBusy()) {
      ui::PumpMessages(1000);
      usleep(200);
    }
    state.ResumeTiming();
  }
  page.DestroyWindow();
  state.SetItemsProcessed(state.iterations() * kPageRows);
}

void BM_SelectSqlW10k(benchmark::State& state) {
  for (auto _ : state) {
    XMysqlRecordList rows;
    int64_t count = 0;
    g_shared.Select_SQL_W(kPageQuery, rows, count);
    if (count != kPageRows) state.SkipWithError("the query did not give every row");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kPageRows);
}

// ---- The largest form ---------------------------------------------------------------------------------------

const FormValueMap kStaffRecord = {
    {"UserID", "1024"},      {"UserName", "张三"},      {"CompanyName", "泰维"},  {"UserLevel", "3"},
    {"HealthInfo", "良好"},  {"Info1", "一"},           {"Info2", "二"},          {"Info3", "三"},
    {"Birthday", "1990-01-02"}, {"JoinInTime", "2020-03-04"}, {"RuleID", "1"},    {"DeptID", "0"},
    {"UserCardID", "A1"},    {"Phone", "123456"},       {"StartTM", "2024-01-01 00:00:00"},
    {"EndTM", "2030-01-01 00:00:00"}, {"Face1", "/no/face1.jpg"}, {"Face2", "/no/face2.jpg"},
    {"Face3", "/no/face3.jpg"}};

void BM_BuildLargestForm(benchmark::State& state) {
  const CString description = MakeUserForm(true, [](const char*) { return true; });
  CDialog host(kIddHost);
  host.Create(kIddHost, nullptr);
  CDataBaseDlg form(&host);
  form.m_bUtf8 = 1;
  for (auto _ : state) {
    CRect area(0, 40, 640, 900);
    form.OnCreateShowCtrl(kFormFrameId, description, area);
    form.FillValues(kStaffRecord);
    form.ClearForm();
    ReleaseDestroyedWidgets();
  }
  host.DestroyWindow();
}

// The same controls as the staff form, created, placed and filled by hand: one row per field.
struct DirectRow {
  const wchar_t* caption;
  char kind;  // 's' static, 'e' edit, 'd' date, 'c' combo, 'i' three pictures
  const char* field;
};

const DirectRow kDirectRows[] = {
    {L"编号", 's', "UserID"},        {L"姓名", 'e', "UserName"},     {L"公司", 'e', "CompanyName"},
    {L"级别", 'e', "UserLevel"},     {L"健康信息", 'e', "HealthInfo"}, {L"备注1", 'e', "Info1"},
    {L"备注2", 'e', "Info2"},        {L"备注3", 'e', "Info3"},        {L"生日", 'd', "Birthday"},
    {L"入职日期", 'd', "JoinInTime"}, {L"考勤规则", 'c', "RuleID"},     {L"部门", 'c', "DeptID"},
    {L"卡号", 'e', "UserCardID"},    {L"电话", 'e', "Phone"},          {L"有效开始时间", 'd', "StartTM"},
    {L"有效结束时间", 'd', "EndTM"},  {L"人脸照片", 'i', "Face"}};

CString Value(const char* field) {
  const auto found = kStaffRecord.find(field);
  return found != kStaffRecord.end() ? Utf8ToCString(found->second.c_str()) : CString();
}

void BM_PlaceControlsDirectly(benchmark::State& state) {
  CDialog host(kIddHost);
  host.Create(kIddHost, nullptr);
  CFont* font = host.GetFont();
  const CRect hidden(0, -400, 100, -375);
  for (auto _ : state) {
    std::vector<std::unique_ptr<CWnd>> controls;
    int id = kFormFirstCtrlId, y = 75;
    auto add = [&](std::unique_ptr<CWnd> control) {
      if (font != nullptr) control->SetFont(font, FALSE);
      controls.push_back(std::move(control));
      return controls.back().get();
    };
    for (const DirectRow& row : kDirectRows) {
      auto caption = std::make_unique<CStatic>();
      caption->Create(row.caption, WS_CHILD | SS_RIGHT, hidden, &host, static_cast<UINT>(id++));
      CWnd* label = add(std::move(caption));
      label->MoveWindow(20, y + 3, 140, 25);
      label->ShowWindow(SW_SHOW);
      int height = 25;
      if (row.kind == 's') {
        auto text = std::make_unique<CStatic>();
        text->Create(Value(row.field), WS_CHILD, hidden, &host, static_cast<UINT>(id++));
        add(std::move(text))->MoveWindow(165, y, 160, 25);
      } else if (row.kind == 'e') {
        auto edit = std::make_unique<CEdit>();
        edit->Create(WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, hidden, &host, static_cast<UINT>(id++));
        CWnd* placed = add(std::move(edit));
        placed->SetWindowText(Value(row.field));
        placed->MoveWindow(165, y, 160, 25);
      } else if (row.kind == 'd') {
        auto picker = std::make_unique<CDateTimeCtrl>();
        picker->Create(WS_CHILD | WS_TABSTOP, hidden, &host, static_cast<UINT>(id++));
        picker->SetFormat(L"yyyy-MM-dd HH:mm:ss");
        const COleDateTime first(1800, 1, 1, 0, 0, 0), last(2060, 1, 2, 0, 0, 0);
        picker->SetRange(&first, &last);
        COleDateTime time;
        time.ParseDateTime(Value(row.field));
        picker->SetTime(time);
        add(std::move(picker))->MoveWindow(165, y, 160, 25);
      } else if (row.kind == 'c') {
        auto combo = std::make_unique<CComboBox>();
        combo->Create(WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, -400, 100, -200), &host,
                      static_cast<UINT>(id++));
        combo->AddString(L"不考勤");
        combo->AddString(L"默认规则");
        combo->SetCurSel(1);
        add(std::move(combo))->MoveWindow(165, y, 160, 25);
      } else {
        height = 100;
        for (int k = 1; k <= 3; ++k) {
          auto picture = std::make_unique<CPngButton>(CPngButton::kModeStretch);
          picture->Create(L"", WS_CHILD | BS_OWNERDRAW, hidden, &host, static_cast<UINT>(id++));
          if (picture->LoadImage(Value(("Face" + std::to_string(k)).c_str()), CPngButton::kModeStretch) != 0) {
            picture->LoadImage(g_strSkinDir + L"head.png", CPngButton::kModeStretch);
          }
          add(std::move(picture))->MoveWindow(175 + (k - 1) * 110, y, 100, 100);
          auto path = std::make_unique<CEdit>();
          path->Create(WS_CHILD, hidden, &host, static_cast<UINT>(id++));
          add(std::move(path))->SetWindowText(Value(("Face" + std::to_string(k)).c_str()));
        }
      }
      y += height + 5;
    }
    for (auto& control : controls) control->ShowWindow(SW_SHOW);
    controls.clear();
    ReleaseDestroyedWidgets();
  }
  host.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  const char* skin = Env("TELVANE_SKIN_DIR");
  g_strSkinDir = CString(skin != nullptr ? skin : TELVANE_BENCH_SKIN_DIR) + L"/";
  benchmark::RegisterBenchmark("BM_BuildLargestForm", BM_BuildLargestForm)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PlaceControlsDirectly", BM_PlaceControlsDirectly)->Unit(benchmark::kMillisecond);
  const bool haveServer = PrepareDatabase();
  if (haveServer) {
    for (auto* run : {benchmark::RegisterBenchmark("BM_RecordPage10k", BM_RecordPage10k),
                      benchmark::RegisterBenchmark("BM_SelectSqlW10k", BM_SelectSqlW10k)}) {
      run->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  } else {
    std::fprintf(stderr, "bench_forms: no database server (TELVANE_TEST_DB_*): the record page pair is left out\n");
  }
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"record page 10,000 rows vs Select_SQL_W", "BM_RecordPage10k/real_time", "BM_SelectSqlW10k/real_time", 1.5},
       {"largest form vs controls placed directly", "BM_BuildLargestForm", "BM_PlaceControlsDirectly", 1.5}});
  DropDatabase();
  return result;
}
