// Start-up to the login window with the database up: the main window runs its staged start-up (camera SDK,
// pages, connect, default data, data cache) until the login window shows, against a bare Qt dialog started and
// shown in the same run. Needs the test server (TELVANE_TEST_DB_*, as scripts/test provides it); each run gets
// a seeded database of its own. Prints the ratio of the medians with its spread and whether the start-up stays
// within 2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/Globals.h"
#include "bench/common/RatioReport.h"
#include "client/DataCache.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/UserLoginDlg.h"
#include "platform/ui/app.h"
#include "platform/ui/testing.h"
#include "tests/support/TestDb.h"

namespace {

constexpr double kTargetSeconds = 2.0;
constexpr const char* kOurs = "BM_StartUpToLogin/iterations:5/manual_time";
constexpr const char* kBaseline = "BM_BareQtDialogShown/iterations:20/manual_time";

std::unique_ptr<telvane::test::TestDb>& Database() {
  static std::unique_ptr<telvane::test::TestDb> db;
  return db;
}


void BM_StartUpToLogin(benchmark::State& state) {
  auto server = telvane::test::TestDbServer::FromEnvironment();
  if (!server) {
    state.SkipWithError("no test server: run with the TELVANE_TEST_DB_* variables (scripts/test starts one)");
    return;
  }
  if (!Database()) {
    telvane::test::TestDbOptions options;
    options.seed = true;
    Database() = std::make_unique<telvane::test::TestDb>(*server, options);
  }
  if (!Database()->ok()) {
    state.SkipWithError(Database()->error().c_str());
    return;
  }
  const telvane::test::TestDb& db = *Database();
  DbSettings& settings = GetSystemSettings().DbCfg;
  settings.DbHost = db.host();
  settings.DbPort = static_cast<int>(db.port());
  settings.DbScheme = db.database();
  settings.DbUser = db.user();
  settings.DbPass = db.password();
  theApp.m_strProgramDir = CString(TELVANE_BENCH_FOLDER) + L"/";
  g_strSkinDir = CString(TELVANE_SKIN_DIR) + L"/";
  for (auto _ : state) {
    CDataCache cache;
    g_pDataCache = &cache;
    CRanvikClientDlg dlg(L"zh-cn");
    CUserLoginDlg login(&dlg, 0, L"zh-cn");
    g_pLoginDlg = &login;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown;
    ui::testing::AnswerNextModal([](HWND) {});  // the main window's own loop
    ui::testing::AnswerNextModal([&shown](HWND window) {
      shown = std::chrono::steady_clock::now();
      ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
    });
    dlg.DoModal();
    const double seconds = std::chrono::duration<double>(shown - started).count();
    state.SetIterationTime(seconds);
    g_pLoginDlg = nullptr;
    g_pDataCache = nullptr;
    theApp.m_mysql.Close();
  }
}
BENCHMARK(BM_StartUpToLogin)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BareQtDialogShown(benchmark::State& state) {
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    QDialog dialog;
    dialog.resize(467, 265);
    dialog.show();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_BareQtDialogShown)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::EnsureApplication();
  // A start-up takes a seeded database and a few hundred milliseconds: fewer repetitions than the default.
  bench::RunOptions options;
  options.repetitions = 7;
  bool measured = false;
  const int result = bench::RunWithRatios(
      argc, argv,
      {{"start-up to login vs bare Qt dialog", kOurs, kBaseline, 0}}, options,
      [&](bench::CollectingReporter& reporter) {
        const double* ours = reporter.Time(kOurs);
        if (ours == nullptr) return;
        measured = true;
        // Times are in the benchmark's unit, milliseconds.
        std::printf("start-up to the login window: median %.1f ms; target within %.0f s: %s\n", *ours,
                    kTargetSeconds, *ours <= kTargetSeconds * 1000 ? "met" : "NOT met");
      });
  Database().reset();
  return measured ? result : 1;
}
