// The whole program as an operator runs it: Telvane, started from a program folder of its own against the test
// server (TELVANE_TEST_DB_*, as scripts/test provides it) and logged in by its remembered user, showing 16 and then
// 64 live panes of camsim's sub streams (640 x 360, 15 fps, the cameras in a process of their own), restored from
// its layout file as at any start. Measured:
// - the client's CPU seconds per wall second over the run, against the player benchmark's plain pipeline playing
//   the same streams in this process (target within 1.3x);
// - its resident memory at the end of the run against the same program with no pane open: the growth per pane,
//   the growth over the run itself (none is expected at a constant number of panes), and where the resident
//   memory lies (the mappings of /proc/<pid>/smaps by kind).
// Every case starts a fresh client; start-up and a warm-up are outside the measured time. --seconds=N and
// --warmup=N shorten the run for trying it out (defaults 30 and 8).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/CamsimProcess.h"
#include "bench/common/PlainPipeline.h"
#include "bench/common/RatioReport.h"
#include "client/shell/LoginUserList.h"
#include "tests/support/TestDb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCameras = 64;
constexpr const char* kCounter = "cpu_s_per_s";

int g_seconds = 30;
int g_warmup = 8;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A process's CPU seconds (user and system) from /proc/<pid>/stat; negative when it is gone.
double ProcessCpu(pid_t pid) {
  const std::string stat = ReadAll(fs::path("/proc") / std::to_string(pid) / "stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) user = std::stoull(field);
    if (i == 15) {
      system = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident kilobytes of a process (VmRSS).
long ResidentKb(pid_t pid) {
  std::istringstream status(ReadAll(fs::path("/proc") / std::to_string(pid) / "status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Resident kilobytes by kind of mapping: the heap and anonymous memory, the program, each shared library (by
// file name), other files, stacks and the rest.
std::map<std::string, long> ResidentByMapping(pid_t pid) {
  std::map<std::string, long> kinds;
  std::istringstream smaps(ReadAll(fs::path("/proc") / std::to_string(pid) / "smaps"));
  std::string line, kind = "anonymous";
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      kinds[kind] += std::strtol(line.c_str() + 4, nullptr, 10);
      continue;
    }
    // A mapping's header: "start-end perms offset dev inode [path]".
    std::istringstream header(line);
    std::string range, perms, offset, dev, inode, path;
    if (!(header >> range >> perms >> offset >> dev >> inode) || range.find('-') == std::string::npos) continue;
    std::getline(header >> std::ws, path);
    if (path.empty())
      kind = "anonymous (malloc arenas, thread heaps, pictures)";
    else if (path == "[heap]")
      kind = "[heap] (main malloc arena)";
    else if (path[0] == '[')
      kind = path.rfind("[stack", 0) == 0 ? "[stacks]" : path;
    else if (path.find(".so") != std::string::npos)
      kind = "library " + fs::path(path).filename().string();
    else if (fs::path(path).filename() == "Telvane")
      kind = "the program";
    else
      kind = "file " + fs::path(path).filename().string();
  }
  return kinds;
}

// The cameras, the database that files them and the program folder, made once for the whole run.
class Setup {
 public:
  bool Open() {
    auto server = telvane::test::TestDbServer::FromEnvironment();
    if (!server) return Fail("no test server: run with the TELVANE_TEST_DB_* variables (scripts/test starts one)");
    telvane::test::TestDbOptions options;
    options.seed = true;
    m_db = std::make_unique<telvane::test::TestDb>(*server, options);
    if (!m_db->ok()) return Fail(m_db->error());
    if (!cameras.Start(kCameras)) return Fail("camsim did not start its cameras");
    std::string sql = "DELETE FROM sys_device;";
    for (int i = 0; i < kCameras; ++i) {
      const std::string port = std::to_string(cameras.ports[static_cast<size_t>(i)]);
      sql += "INSERT INTO sys_device (id, proj_id, organ_id, name, device_type, dt_name, sn, ip, user, pwd, ptzport,"
             " videoport, RecvFace, savedir) VALUES (" +
             std::to_string(i + 1) + ", 1, 1, 'Cam" + std::to_string(i + 1) + "', 1, 'IPC', 'SIM" +
             std::to_string(1000 + i) + "', '127.0.0.1', 'admin', '907135', " + port + ", " + port + ", 0, '');";
    }
    sql +=
        "DELETE FROM sys_user WHERE id<>1;"
        "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark)"
        " VALUES (2, 1, 1, 'operator', MD5('operator-pw'), 0, 1, '')";
    std::string error;
    if (!m_db->Execute(sql, &error)) return Fail(error);
    return MakeFolder();
  }

  // Starts the client with the layout file restoring `panes` live panes (none: an empty 16-pane grid) and waits
  // until its main window shows; 0 on failure.
  pid_t StartClient(int panes) {
    std::error_code ignored;
    fs::remove_all(m_dir / "jslog", ignored);
    std::ofstream layout(m_dir / "ScreenSave.xml");
    layout << "<Screens><SplitCount>" << (panes > 0 ? panes : 16) << "</SplitCount>";
    for (int i = 0; i < panes; ++i)
      layout << "<Screen No=\"" << i << "\" Stream=\"1\" CameraDin=\"" << (i + 1) << "\"/>";
    layout << "</Screens>\n";
    layout.close();
    const std::string program = (m_dir / "Telvane").string();
    std::string autologin = "autologin";
    char* argv[] = {const_cast<char*>(program.c_str()), autologin.data(), nullptr};
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    fs::current_path(previous);
    if (result != 0) return 0;
    if (!WaitFor([this] { return MainWindowShown(); }, std::chrono::seconds(90))) {
      StopClient(pid);
      return 0;
    }
    return pid;
  }
  static void StopClient(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  bench::CamsimProcess cameras;
  std::string error;

 private:
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  bool MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "telvane-liveview-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Fail("no temporary folder");
    m_dir = pattern;
    m_folder.reset(&m_dir, [](fs::path* dir) {
      std::error_code ignored;
      fs::remove_all(*dir, ignored);
    });
    const fs::path build(TELVANE_BUILD_DIR);
    std::error_code failed;
    fs::copy_file(build / "Telvane", m_dir / "Telvane", failed);
    if (!failed) fs::copy(build / "Skin", m_dir / "Skin", fs::copy_options::recursive, failed);
    if (failed) return Fail("cannot copy the program: " + failed.message());
    // The settings through the tool scripts/run uses; the password travels on its standard input.
    const std::string command = (build / "tools/runconfig/telvane_run_config").string() + " write '" + m_dir.string() +
                                "' 127.0.0.1 " + std::to_string(m_db->port()) + " '" + m_db->database() + "' '" +
                                m_db->user() + "'";
    FILE* tool = popen(command.c_str(), "w");
    if (tool == nullptr) return Fail("cannot run the settings tool");
    std::fprintf(tool, "%s\n", m_db->password().c_str());
    if (pclose(tool) != 0) return Fail("the settings tool failed");
    std::ofstream(m_dir / "config.ini") << "[Config]\nappid=telvane\napppwd=telvane-local\n";
    LoginUserList list;
    list.DefaultUser = "operator";
    list.Users.push_back({1, "operator", ScrambleLoginPassword("operator", "operator-pw"), 1, 0});
    if (!SaveLoginUserList((m_dir / "config/userlist.xml").string(), list) ||
        !WriteAutoLoginData((m_dir / "config/autodata.xml").string(), "operator", "operator-pw"))
      return Fail("cannot remember the operator");
    return true;
  }
  // The start-up logs its start time once the main window shows after the login.
  bool MainWindowShown() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_dir / "jslog", error))
      if (ReadAll(entry.path()).find("\"msg\":\"start time\"") != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<telvane::test::TestDb> m_db;
  fs::path m_dir;
  std::shared_ptr<fs::path> m_folder;  // removes the folder at the end
};

Setup* g_setup = nullptr;
bench::Logins* g_logins = nullptr;

struct MemoryReading {
  long startKb = 0, endKb = 0;
  std::map<std::string, long> byMapping;
};
std::map<int, MemoryReading> g_memory;  // by number of panes

void BM_Program(benchmark::State& state) {
  const int panes = static_cast<int>(state.range(0));
  const pid_t client = g_setup->StartClient(panes);
  if (client == 0) {
    state.SkipWithError("the client did not reach its main window");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(g_warmup));  // the panes connect and start playing
  MemoryReading& memory = g_memory[panes];
  double cpu = 0;
  for (auto _ : state) {
    memory.startKb = ResidentKb(client);
    const double cpuBefore = ProcessCpu(client);
    const Clock::time_point before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(g_seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - before).count();
    const double cpuAfter = ProcessCpu(client);
    memory.endKb = ResidentKb(client);
    state.SetIterationTime(wall);
    if (cpuBefore < 0 || cpuAfter < 0) {
      state.SkipWithError("the client ended during the run");
      break;
    }
    cpu = (cpuAfter - cpuBefore) / wall;
  }
  memory.byMapping = ResidentByMapping(client);
  Setup::StopClient(client);
  state.counters[kCounter] = cpu;
  state.counters["rss_mb"] = static_cast<double>(memory.endKb) / 1024;
}
BENCHMARK(BM_Program)->Arg(0)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Where the client's CPU goes with 16 panes (perf record -g, cpu-clock, 10 s of the client after the warm-up):
// libavcodec 39 % (decoding), libswscale 18 % (scaling to the panes), the kernel 17 % (the streams' sockets, the
// 64 logins' sessions, thread wake-ups), libc 14 % (poll 6 %, copies 2 %, the rest malloc and futexes), Qt 4 %,
// the program's own code 4 %. By thread: the window thread's merged repaints of the panes 8.5 %, the player
// threads' queue, jitter-buffer clock and waits 5 %, their row copies, bars and repaint requests 3 %, the
// session's fan-out and the video windows 3 %, the workers 2 %. Decoding, scaling, the network layer and the
// logins are the plain pipeline's too; the player thread per stream, which takes each frame off the receiving
// thread and shows it BufferTick after its time on the camera's clock, and the window thread's painting are
// what the program pays beyond it.

void BM_PlainPipeline(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  bench::PlainGrid grid(streams, true);
  double cpu = 0;
  for (auto _ : state) {
    const Clock::time_point before = Clock::now();
    cpu = grid.Measure(*g_logins, streams, g_seconds * 1000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - before).count());
  }
  if (cpu <= 0) state.SkipWithError("the camera streams did not start");
  state.counters[kCounter] = cpu;
}
BENCHMARK(BM_PlainPipeline)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::string Name(const char* benchmark, int panes) {
  return std::string(benchmark) + "/" + std::to_string(panes) + "/iterations:1/manual_time";
}

void PrintMemory() {
  const auto none = g_memory.find(0);
  if (none == g_memory.end()) return;
  std::printf("\nresident memory (MB) at the end of the run; with no pane open %.1f\n", none->second.endKb / 1024.0);
  for (const auto& [panes, memory] : g_memory) {
    if (panes == 0) continue;
    std::printf("  %2d panes: %.1f, growth per pane %.2f MB; over the %d s run %+.1f MB\n", panes,
                memory.endKb / 1024.0, (memory.endKb - none->second.endKb) / 1024.0 / panes, g_seconds,
                (memory.endKb - memory.startKb) / 1024.0);
  }
  for (const auto& [panes, memory] : g_memory) {
    std::vector<std::pair<long, std::string>> kinds;
    long libraries = 0;
    for (const auto& [kind, kb] : memory.byMapping) {
      if (kind.rfind("library ", 0) == 0) libraries += kb;
      if (kb >= 2048 || kind.rfind("library ", 0) != 0) kinds.emplace_back(kb, kind);
    }
    std::sort(kinds.rbegin(), kinds.rend());
    std::printf("where it lies with %d panes (MB; every library together %.1f):\n", panes, libraries / 1024.0);
    for (const auto& [kb, kind] : kinds)
      if (kb >= 1024) std::printf("  %8.1f  %s\n", kb / 1024.0, kind.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0)
      g_seconds = std::max(1, std::atoi(argv[i] + 10));
    else if (std::strncmp(argv[i], "--warmup=", 9) == 0)
      g_warmup = std::max(0, std::atoi(argv[i] + 9));
    else
      args.push_back(argv[i]);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int count = 1;
  QApplication application(count, argv);
  Setup setup;
  if (!setup.Open()) {
    std::fprintf(stderr, "%s\n", setup.error.c_str());
    return 1;
  }
  bench::Logins logins;
  if (!logins.Open(setup.cameras.ports)) {
    std::fprintf(stderr, "the cameras did not accept the logins\n");
    return 1;
  }
  g_setup = &setup;
  g_logins = &logins;
  // Every camera encodes its pattern once, at its first stream; that happens before anything is measured.
  bench::MeasurePlays(logins, kCameras, 1000, [](int, LONG, const char*, LONG, const _IPC_FRAME_RECORD&) {});
  std::printf("Telvane with 0, 16 and 64 live sub streams of 640x360 at 15 fps from camsim's process, %d s after a "
              "%d s warm-up; cpu_s_per_s: the client's CPU per wall second, or this process's for the plain "
              "pipeline\n",
              g_seconds, g_warmup);
  std::vector<bench::RatioPair> pairs;
  for (int panes : {16, 64})
    pairs.push_back({"whole program / plain pipeline, " + std::to_string(panes) + " panes", Name("BM_Program", panes),
                     Name("BM_PlainPipeline", panes), 1.3, kCounter});
  bench::RunOptions options;
  options.repetitions = 1;
  const int result = bench::RunWithRatios(static_cast<int>(args.size()), args.data(), pairs, options,
                                          [](bench::CollectingReporter&) { PrintMemory(); });
  g_logins = nullptr;
  g_setup = nullptr;
  return result;
}
