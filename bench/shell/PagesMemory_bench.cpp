// Where opening the pages puts memory: the main window with the shipped "ui.xml", made in this process on a seeded
// database of its own (TELVANE_TEST_DB_*, as scripts/test provides it) with the administrator logged in and the
// camera SDK recorded (no cameras), at 1920 x 1080. The steps: the main window before its first page, then each
// main page of the navigation bar in its order (the live view first, as the login leaves it) and each tab of that
// page, painted as the user sees it; back to the first page; then every page and tab a second time and back again.
// One line per step: resident memory (VmRSS), its growth over the step before, and its split: anonymous and
// file-backed resident memory (/proc/self/status), the heap's blocks in use and its free but held memory
// (mallinfo2, every arena). At the end the growth of the first walk, and whether the second walk added to the
// heap's blocks in use: memory kept per visit would be a leak. Resident memory may still rise over the second walk
// by what malloc keeps of blocks freed in the middle of its heaps ("heap free"); that is not kept by the program.
//
// Where it goes (heaptrack, the live blocks of a run stopped at a step, by the call that made them; MB):
// - At start-up with the live view shown, 87 MB of live blocks. Window pictures 31: the main window 7.9, the live
//   view page 6.3, its sixteen empty panes 6.0 and their players' windows 6.0 (each window keeps a picture of its
//   own area), the loading window 2.5. Memory bitmaps 22: the visitor welcome screen's 1920 x 1080 compose and
//   background canvases 15.8 and its card 0.9, made when the sign-in page is made and kept as that screen's
//   design has them; the face strip's lists 2.2; the person/vehicle/face strip's cells 1.0; the loading window's
//   1.3. Skin and picture files 11.8, the language table 3.4, Qt's widgets and objects most of the other 17.7.
// - Showing the live view (step 1): +21, its window pictures.
// - The playback page: +5.8, its four picture controls' built pictures 5.1. The AI page's first tab (the face
//   view): +23 resident: the face view's lists canvas 6.0 and window picture 6.0, the temperature view's count
//   panel and cards 2.6 (laid out behind it), malloc's free but held +7.6.
// - Back at the live view after every page, 17 MB more live blocks than at start-up, each kept by a page that was
//   left: the playback page's picture controls' built pictures 5.1, the tab strips' bar pictures 2.0, the
//   temperature view's count panel and cards 3.2, the face strip's list caches 1.4, the person/vehicle/face view's
//   strip and panel 1.1, the playback page 0.9, Qt's objects 3.1. Each is a picture its control keeps between
//   paints by design, rebuilt only when its size changes. No face model is loaded by opening pages: it loads for
//   a face import; no player runs without cameras.
// - Taken: a page that cannot be seen holds no window picture, also before its first show (the AI view's tabs
//   laid out behind the first held about 18 MB while the AI page showed); the capture views (face,
//   person/vehicle/face, temperature) let go of their page-sized canvases when another page takes their place or
//   when laid out unseen, and their display threads draw nothing on a hidden view (about 20 MB kept after a visit
//   before, 5 MB at start-up). One run before and after, resident MB: start-up (step 1) 193.3 -> 181.7, the AI
//   page's first tab 250.0 -> 210.2, back at the live view 228.2 -> 208.2; heap in use there 126.6 -> 106.4.
//
// --stop-after=N ends the process at once after step N (0: the main window before its first page) with
// everything still held, so that a run under heaptrack records the blocks live at that step as its leaks; two runs
// give what the steps between hold:
//   heaptrack -o before bench_shell_pages_memory --stop-after=1
//   heaptrack -o after bench_shell_pages_memory --stop-after=<the step "back to live view">
//   heaptrack_print -f after.zst -d before.zst --print-leaks 1
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "bench/common/BenchDb.h"
#include "client/DataCache.h"
#include "client/MainTabBaseDlg.h"
#include "client/SystemSettings.h"
#include "client/shell/RanvikClientApp.h"
#include "client/shell/RanvikClientDlg.h"
#include "client/shell/TabDlg.h"
#include "platform/ui/testing.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// How long each step lets the window thread run: the paint, and what a page starts when it shows (queries on its
// job thread, their results posted back).
constexpr int kSettleMs = 400;

// The main pages in the order of the navigation bar, by their page index.
const std::pair<int, const char*> kPages[] = {{0, "live view"},  {1, "playback"},  {7, "AI"},
                                              {4, "devices"},    {9, "device configuration"},
                                              {2, "sign-in"},    {8, "attendance"}, {6, "system"},
                                              {3, "users"}};

using PagesDlg = shelltest::RecordedMainDlg;

// Kilobytes of the status line ("VmRSS:", "RssAnon:", ...) of this process.
struct Status {
  long rss = 0, anon = 0, file = 0;
};
Status ReadStatus() {
  std::ifstream in("/proc/self/status");
  Status status;
  std::string line;
  const auto value = [&line](const char* key, long* kb) {
    if (line.rfind(key, 0) == 0) *kb = std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  };
  while (std::getline(in, line)) {
    value("VmRSS:", &status.rss);
    value("RssAnon:", &status.anon);
    value("RssFile:", &status.file);
  }
  return status;
}

struct Reading {
  std::string step;
  Status status;
  double heapUsedMb = 0, heapFreeMb = 0;
};

Reading Measure(const std::string& step) {
  Reading reading{step, ReadStatus()};
  const struct mallinfo2 heap = mallinfo2();
  reading.heapUsedMb = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576;
  reading.heapFreeMb = static_cast<double>(heap.fordblks) / 1048576;
  return reading;
}

double Mb(long kb) { return static_cast<double>(kb) / 1024; }

class Walk {
 public:
  explicit Walk(int stopAfter) : m_stopAfter(stopAfter) {
    std::printf("%-3s %-34s %9s %8s %8s %8s %9s %9s\n", "#", "step", "rss MB", "growth", "anon", "file",
                "heap use", "heap free");
  }

  void Step(CWnd& window, const std::string& step) {
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(kSettleMs);
    const Reading reading = Measure(step);
    const long growth = m_readings.empty() ? 0 : reading.status.rss - m_readings.back().status.rss;
    std::printf("%-3zu %-34s %9.1f %+8.1f %8.1f %8.1f %9.1f %9.1f\n", m_readings.size(), step.c_str(),
                Mb(reading.status.rss), Mb(growth), Mb(reading.status.anon), Mb(reading.status.file),
                reading.heapUsedMb, reading.heapFreeMb);
    std::fflush(stdout);
    m_readings.push_back(reading);
    // Everything still held: a recorder of this process takes the live blocks as leaks.
    if (static_cast<int>(m_readings.size()) - 1 == m_stopAfter) _exit(0);
  }

  // Every page and every tab of it, then back to the first page; false when a page could not be shown.
  bool AllPages(PagesDlg& dlg, const std::string& visit) {
    for (const auto& [index, name] : kPages) {
      if (dlg.SwitchPage(index) != 0 || dlg.m_pCurrentPage == nullptr) {
        std::fprintf(stderr, "the page %s did not show\n", name);
        return false;
      }
      auto* tabs = dynamic_cast<CMainTabBaseDlg*>(dlg.m_pCurrentPage);
      if (tabs == nullptr || tabs->m_tab.m_nTabCount == 0) {
        Step(dlg, visit + name);
        continue;
      }
      for (int tab = 0; tab < tabs->m_tab.m_nTabCount; ++tab) {
        tabs->SelectPage(tab, 1);
        Step(dlg, visit + name + " tab " + std::to_string(tab));
      }
    }
    if (dlg.SwitchPage(kPages[0].first) != 0) return false;
    Step(dlg, visit + "back to " + kPages[0].second);
    return true;
  }

  size_t Count() const { return m_readings.size(); }
  const Reading& At(size_t step) const { return m_readings[step]; }

 private:
  int m_stopAfter;
  std::vector<Reading> m_readings;
};

// Step 1 is the live view as the login leaves it: the start-up the walks are measured from.
void PrintSummary(const Walk& walk, size_t firstEnd, size_t secondEnd) {
  const auto growth = [&walk](size_t from, size_t to) {
    return Mb(walk.At(to).status.rss - walk.At(from).status.rss);
  };
  const auto heap = [&walk](size_t from, size_t to) { return walk.At(to).heapUsedMb - walk.At(from).heapUsedMb; };
  const auto held = [&walk](size_t from, size_t to) { return walk.At(to).heapFreeMb - walk.At(from).heapFreeMb; };
  // The largest step of the first walk, the one to look at first.
  size_t largest = 2;
  for (size_t i = 2; i <= firstEnd; ++i) {
    if (growth(i - 1, i) > growth(largest - 1, largest)) largest = i;
  }
  std::printf("\nstart-up (step 1) %.1f MB; first walk %+.1f MB (heap in use %+.1f, free but held %+.1f); the largest "
              "step: %s %+.1f MB\n",
              Mb(walk.At(1).status.rss), growth(1, firstEnd), heap(1, firstEnd), held(1, firstEnd),
              walk.At(largest).step.c_str(), growth(largest - 1, largest));
  // Resident memory also moves with what malloc keeps of freed blocks; the blocks the program holds are what a
  // visit must not add to.
  const double kept = heap(firstEnd, secondEnd);
  std::printf("second walk %+.1f MB (heap in use %+.1f, free but held %+.1f): %s\n", growth(firstEnd, secondEnd), kept,
              held(firstEnd, secondEnd), kept <= 1.0 ? "nothing kept per visit" : "GROWS: memory kept per visit");
}

int Run(int stopAfter) {
  int exitCode = 0;
  std::unique_ptr<telvane::test::TestDb> db =
      bench::OpenBenchDb("bench_shell_pages_memory", "shell/bench_shell_pages_memory", &exitCode);
  if (!db) return exitCode;
  if (!telvane::test::UseTestSkin()) {
    std::fprintf(stderr, "the skin's language table did not load\n");
    return 1;
  }
  theApp.m_uiConfig.Load(CString(TELVANE_TEST_SKIN_DIR) + L"/ui.xml");
  shelltest::TempFolder folder;
  theApp.m_strProgramDir = folder.ProgramDir();
  DbSettings& settings = GetSystemSettings().DbCfg;
  settings.DbHost = db->host();
  settings.DbPort = static_cast<int>(db->port());
  settings.DbScheme = db->database();
  settings.DbUser = db->user();
  settings.DbPass = db->password();
  if (!theApp.m_mysql.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(),
                           settings.DbPass.c_str(), settings.DbPort)) {
    std::fprintf(stderr, "the program could not connect to its database\n");
    return 1;
  }
  theApp.m_projectInfo.id = 1;
  telvane::test::ResetRights();  // the administrator
  CDataCache cache;
  g_pDataCache = &cache;
  int result = 1;
  {
    PagesDlg dlg(L"zh-cn");
    if (cache.reloadAll() && dlg.Create(IDD_RANVIKCLIENT_DIALOG, nullptr)) {
      dlg.KillTimer(kInitTimerId);
      if (dlg.CreatePages() == 0 && dlg.InitPages() == 0) {
        dlg.MoveWindow(0, 0, kWidth, kHeight, TRUE);
        dlg.ShowWindow(SW_SHOW);
        dlg.m_pTabDlg->ShowWindow(SW_SHOW);
        if (auto* bar = dynamic_cast<CTabDlg*>(dlg.m_pTabDlg)) bar->LayoutButtons();
        std::printf("the main window at %d x %d on the seeded database, the administrator logged in, no cameras\n",
                    kWidth, kHeight);
        Walk walk(stopAfter);
        walk.Step(dlg, "main window, no page yet");
        if (walk.AllPages(dlg, "")) {
          const size_t firstEnd = walk.Count() - 1;
          if (walk.AllPages(dlg, "again: ")) {
            PrintSummary(walk, firstEnd, walk.Count() - 1);
            result = 0;
          }
        }
      } else {
        std::fprintf(stderr, "the pages could not be made\n");
      }
      dlg.UnInit();
      dlg.DestroyWindow();
    } else {
      std::fprintf(stderr, "the main window could not be made\n");
    }
  }
  g_pDataCache = nullptr;
  theApp.m_mysql.Close();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int stopAfter = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--stop-after=", 13) == 0) {
      stopAfter = std::atoi(argv[i] + 13);
    } else {
      std::fprintf(stderr, "usage: %s [--stop-after=STEP]\n", argv[0]);
      return 2;
    }
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("UI_WINDOW_LINK", "off", 1);
  return Run(stopAfter);
}
