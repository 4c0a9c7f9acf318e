// The whole program as an operator runs it: Telvane, started from a program folder of its own against the test
// server (TELVANE_TEST_DB_*, as scripts/test provides it) and logged in by its remembered user, showing 16 and then
// 64 live panes of camsim's sub streams (640 x 360, 15 fps, the cameras in a process of their own), restored from
// its layout file as at any start. Measured:
// - the client's CPU seconds per wall second over the run, against the player benchmark's plain pipeline playing
//   the same streams in this process (target within 1.3x);
// - its resident memory at the end of the run against the same program with no pane open: the growth per pane,
//   the growth over the run itself (none is expected at a constant number of panes), and where the resident
//   memory lies: the mappings of /proc/<pid>/smaps by kind, the anonymous ones told apart by their shape (the
//   main heap, the heaps glibc gives threads, thread stacks behind their guard pages, blocks in mappings of their
//   own), and, when heaptrack is installed, the heap's live blocks by owner (window pictures, memory bitmaps, skin
//   pictures, face model, players, ...) from a further client run under heaptrack after the benchmarks
//   (--account=0,16 by default: the pane counts to account; --account= skips it).
// Every case starts a fresh client; start-up and a warm-up are outside the measured time. --seconds=N and
// --warmup=N shorten the run for trying it out (defaults 30 and 8).
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

struct Mapping {
  unsigned long long start = 0, end = 0;
  std::string perms, path;
  long rssKb = 0;
};

std::vector<Mapping> ReadMappings(pid_t pid) {
  std::vector<Mapping> mappings;
  std::istringstream smaps(ReadAll(fs::path("/proc") / std::to_string(pid) / "smaps"));
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      if (!mappings.empty()) mappings.back().rssKb = std::strtol(line.c_str() + 4, nullptr, 10);
      continue;
    }
    // A mapping's header: "start-end perms offset dev inode [path]".
    std::istringstream header(line);
    std::string range, perms, offset, dev, inode, path;
    if (!(header >> range >> perms >> offset >> dev >> inode)) continue;
    const size_t dash = range.find('-');
    if (dash == std::string::npos || range.find(':') != std::string::npos) continue;
    std::getline(header >> std::ws, path);
    Mapping mapping;
    mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    mapping.perms = perms;
    mapping.path = path;
    mappings.push_back(mapping);
  }
  return mappings;
}

// glibc reserves each thread heap as 64 MB aligned to its size, readable from its start, the rest inaccessible;
// a thread stack has its inaccessible guard pages below it.
constexpr unsigned long long kThreadHeapReservation = 64ull << 20;

struct ResidentKinds {
  std::map<std::string, long> kb;
  std::map<std::string, int> count;  // mappings of the kinds that say how many
};

constexpr const char* kMainHeap = "main heap ([heap]; window thread and start-up)";
constexpr const char* kThreadHeaps = "malloc arenas of threads";
constexpr const char* kThreadStacks = "thread stacks";
constexpr const char* kOwnMappings = "anonymous blocks in mappings of their own (large pictures, frames)";

// Resident kilobytes by kind of mapping: the heaps, stacks and blocks of anonymous memory, the program, each
// shared library (by file name), other files and the rest.
ResidentKinds ResidentByMapping(pid_t pid) {
  const std::vector<Mapping> mappings = ReadMappings(pid);
  ResidentKinds kinds;
  auto inaccessibleAnonymous = [](const Mapping& m) { return m.path.empty() && m.perms.rfind("---", 0) == 0; };
  for (size_t i = 0; i < mappings.size(); ++i) {
    const Mapping& m = mappings[i];
    const std::string& path = m.path;
    std::string kind;
    if (path.empty()) {
      const bool guardBelow = i > 0 && mappings[i - 1].end == m.start && inaccessibleAnonymous(mappings[i - 1]);
      const bool reservedAbove =
          i + 1 < mappings.size() && mappings[i + 1].start == m.end && inaccessibleAnonymous(mappings[i + 1]);
      if (m.perms.rfind("---", 0) == 0)
        kind = "reserved, never touched";
      else if (reservedAbove && m.start % kThreadHeapReservation == 0)
        kind = kThreadHeaps;
      else if (guardBelow)
        kind = kThreadStacks;
      else
        kind = kOwnMappings;
    } else if (path == "[heap]") {
      kind = kMainHeap;
    } else if (path[0] == '[') {
      kind = path.rfind("[stack", 0) == 0 ? "main thread stack" : path;
    } else if (path.find(".so") != std::string::npos) {
      kind = "library " + fs::path(path).filename().string();
    } else if (fs::path(path).filename() == "Telvane") {
      kind = "the program";
    } else {
      kind = "file " + fs::path(path).filename().string();
    }
    kinds.kb[kind] += m.rssKb;
    ++kinds.count[kind];
  }
  return kinds;
}

// The owners of the heap's live blocks, from a heaptrack recording of a client stopped while running: the
// recording's live blocks as call stacks ("root;...;leaf bytes"), each given to the first owner whose mark its
// stack holds; the owners marked near the leaf only look at the innermost frames (every block the window thread
// makes has the Qt event loop at its root).
struct HeapOwner {
  const char* name;
  std::vector<const char*> marks;
  bool nearLeaf = false;
};
const HeapOwner kHeapOwners[] = {
    {"face model", {"CFaceDetectClass", "cv::CascadeClassifier", "dlib::"}},
    {"memory bitmaps (CreateCompatibleBitmap: kept backgrounds, off-screen pictures)", {"CreateCompatibleBitmap"}},
    {"skin and picture files (GDI+ pictures, buttons, icons)",
     {"Gdiplus::Image", "Gdiplus::Bitmap", "OleLoadPicture", "LoadImage", "CPngButton", "ImageList_"}},
    {"window pictures (windows shown, or drawn into)", {"ui::Surface::", "ResizeSurface"}},
    {"players (decoders, frames, queues)", {"PlayerStream", "FilePlayback", "avcodec_", "av_frame_", "sws_"}},
    {"camera sessions and streams", {"camsdk::", "CDevDlg::", "RealPlayCallBack"}},
    {"language table and texts", {"CLang::", "(Lang.cpp)"}},
    {"data cache and database rows", {"CDataCache", "XMysql", "mysql_", "ma_"}},
    {"fonts", {"QFont", "FT_", "FcConfig", "FcPattern", "FcFont", "FcCharSet", "hb_"}},
    {"Qt objects and widgets", {";Q"}, true},
};
constexpr int kLeafFrames = 6;
constexpr const char* kOtherOwner = "other";

std::map<std::string, long> HeapByOwner(const fs::path& recording, std::string* error) {
  const fs::path stacks = recording.string() + ".stacks";
  const std::string command = "heaptrack_print --print-leaks 0 --print-peaks 0 --print-allocators 0 "
                              "--print-temporary 0 --print-histogram 0 --flamegraph-cost-type leaked "
                              "--print-flamegraph '" + stacks.string() + "' -f '" + recording.string() +
                              "' >/dev/null 2>&1";
  std::map<std::string, long> owners;
  if (std::system(command.c_str()) != 0) {
    *error = "heaptrack_print could not read the recording";
    return owners;
  }
  std::ifstream in(stacks);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    const long bytes = std::strtol(line.c_str() + space + 1, nullptr, 10);
    if (bytes <= 0) continue;
    // The innermost frames: from the kLeafFrames-th separator counted from the end.
    size_t leaf = space;
    for (int i = 0; i <= kLeafFrames && leaf != std::string::npos && leaf > 0; ++i) leaf = line.rfind(';', leaf - 1);
    const std::string stack = line.substr(0, space), inner = line.substr(leaf == std::string::npos ? 0 : leaf, space);
    std::string owner = kOtherOwner;
    for (const HeapOwner& candidate : kHeapOwners) {
      const std::string& where = candidate.nearLeaf ? inner : stack;
      if (std::any_of(candidate.marks.begin(), candidate.marks.end(),
                      [&](const char* mark) { return where.find(mark) != std::string::npos; })) {
        owner = candidate.name;
        break;
      }
    }
    owners[owner] += bytes;
  }
  std::error_code ignored;
  fs::remove(stacks, ignored);
  return owners;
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
  // until its main window shows; 0 on failure. With a recording, the client runs under heaptrack, which writes
  // that file (plus ".zst") once the client is stopped and FinishRecording waits for it.
  pid_t StartClient(int panes, const fs::path& recording = {}) {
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
    std::string recorder = "heaptrack", output = "-o", recordingPath = recording.string();
    std::vector<char*> argv;
    if (!recording.empty()) argv = {recorder.data(), output.data(), recordingPath.data()};
    argv.insert(argv.end(), {const_cast<char*>(program.c_str()), autologin.data(), nullptr});
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    if (!recording.empty()) {  // heaptrack's own messages
      posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    fs::current_path(previous);
    if (result != 0) return 0;
    m_recorder = recording.empty() ? 0 : pid;
    if (m_recorder != 0) {
      pid = 0;  // the client is the recorder's child
      WaitFor([&] { return (pid = ChildNamed(m_recorder, "Telvane")) != 0; }, std::chrono::seconds(30));
    }
    if (pid == 0 || !WaitFor([this] { return MainWindowShown(); }, std::chrono::seconds(m_recorder ? 180 : 90))) {
      if (pid != 0) StopClient(pid);
      FinishRecording();
      return 0;
    }
    return pid;
  }
  // Waits for the recorder of the last client started with a recording, once that client is stopped.
  void FinishRecording() {
    if (m_recorder != 0) waitpid(m_recorder, nullptr, 0);
    m_recorder = 0;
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

  // A child process of `parent` running `name`; 0 when there is none.
  static pid_t ChildNamed(pid_t parent, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string process = entry.path().filename().string();
      if (process.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = ReadAll(entry.path() / "stat");
      const size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != name)
        continue;
      std::istringstream fields(stat.substr(close + 2));
      std::string state;
      pid_t ppid = 0;
      if (fields >> state >> ppid && ppid == parent) return static_cast<pid_t>(std::atoi(stat.c_str()));
    }
    return 0;
  }

  std::unique_ptr<telvane::test::TestDb> m_db;
  pid_t m_recorder = 0;  // heaptrack's process while a recorded client runs
  fs::path m_dir;
  std::shared_ptr<fs::path> m_folder;  // removes the folder at the end
};

Setup* g_setup = nullptr;
bench::Logins* g_logins = nullptr;

struct MemoryReading {
  long startKb = 0, endKb = 0;
  ResidentKinds byMapping;
};
std::map<int, MemoryReading> g_memory;  // by number of panes
std::vector<int> g_accountPanes = {0, 16};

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

void PrintKinds(const std::vector<std::pair<long, std::string>>& kb) {
  std::vector<std::pair<long, std::string>> sorted = kb;
  std::sort(sorted.rbegin(), sorted.rend());
  for (const auto& [size, kind] : sorted)
    if (size >= 1024) std::printf("  %8.1f  %s\n", size / 1024.0, kind.c_str());
}

void PrintMappings(int panes, const ResidentKinds& resident) {
  std::vector<std::pair<long, std::string>> kinds;
  long libraries = 0;
  for (const auto& [kind, kb] : resident.kb) {
    const bool library = kind.rfind("library ", 0) == 0;
    if (library) libraries += kb;
    if (library && kb < 2048) continue;
    const auto count = resident.count.find(kind);
    const bool counted = kind == kThreadHeaps || kind == kThreadStacks || kind == kOwnMappings;
    kinds.emplace_back(kb, counted ? kind + " (" + std::to_string(count->second) + ")" : kind);
  }
  std::printf("where it lies with %d panes (MB; every library together %.1f):\n", panes, libraries / 1024.0);
  PrintKinds(kinds);
}

// Runs the client under heaptrack with `panes` panes for the warm-up and a few seconds, and prints its heap's live
// blocks by owner. Slower than the measured runs: heaptrack sees every allocation.
void PrintHeapAccount(int panes) {
  const fs::path recording = fs::temp_directory_path() / ("telvane-liveview-heap-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(panes));
  const pid_t client = g_setup->StartClient(panes, recording);
  if (client == 0) {
    std::printf("heap by owner with %d panes: the client did not reach its main window under heaptrack\n", panes);
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(g_warmup + std::min(g_seconds, 10)));
  const long residentKb = ResidentKb(client);
  const ResidentKinds resident = ResidentByMapping(client);
  Setup::StopClient(client);
  g_setup->FinishRecording();
  std::string error;
  const fs::path file = recording.string() + ".zst";
  const std::map<std::string, long> owners = HeapByOwner(file, &error);
  std::error_code ignored;
  fs::remove(file, ignored);
  if (!error.empty()) {
    std::printf("heap by owner with %d panes: %s\n", panes, error.c_str());
    return;
  }
  long heapKb = 0;
  for (const auto& [kind, kb] : resident.kb)
    if (kind == kMainHeap || kind == kThreadHeaps || kind == kOwnMappings) heapKb += kb;
  long liveBytes = 0;
  std::vector<std::pair<long, std::string>> kinds;
  for (const auto& [owner, bytes] : owners) {
    liveBytes += bytes;
    kinds.emplace_back(bytes / 1024, owner);
  }
  kinds.emplace_back(std::max(0L, heapKb - liveBytes / 1024), "free in the heaps, and heaptrack's own");
  std::printf("heap by owner with %d panes, under heaptrack (MB; resident %.1f, of it heap and anonymous blocks %.1f, "
              "live blocks %.1f):\n",
              panes, residentKb / 1024.0, heapKb / 1024.0, liveBytes / 1048576.0);
  PrintKinds(kinds);
}

void PrintMemory() {
  if (g_memory.empty()) return;
  const auto none = g_memory.find(0);
  std::printf("\nresident memory at the end of the run (MB)\n");
  for (const auto& [panes, memory] : g_memory) {
    std::printf("  %2d panes: %.1f", panes, memory.endKb / 1024.0);
    if (panes > 0 && none != g_memory.end())
      std::printf(", growth per pane %.2f", (memory.endKb - none->second.endKb) / 1024.0 / panes);
    std::printf("; over the %d s run %+.1f\n", g_seconds, (memory.endKb - memory.startKb) / 1024.0);
  }
  for (const auto& [panes, memory] : g_memory) PrintMappings(panes, memory.byMapping);
  if (g_accountPanes.empty()) return;
  if (std::system("command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null") != 0) {
    std::printf("heap by owner: heaptrack is not installed\n");
    return;
  }
  for (int panes : g_accountPanes) PrintHeapAccount(panes);
}

// "0,16" as its numbers; empty for an empty text.
std::vector<int> PaneList(const char* text) {
  std::vector<int> panes;
  std::istringstream list(text);
  std::string item;
  while (std::getline(list, item, ','))
    if (!item.empty()) panes.push_back(std::clamp(std::atoi(item.c_str()), 0, kCameras));
  return panes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0)
      g_seconds = std::max(1, std::atoi(argv[i] + 10));
    else if (std::strncmp(argv[i], "--warmup=", 9) == 0)
      g_warmup = std::max(0, std::atoi(argv[i] + 9));
    else if (std::strncmp(argv[i], "--account=", 10) == 0)
      g_accountPanes = PaneList(argv[i] + 10);
    else
      args.push_back(argv[i]);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The client this benchmark starts is a copy of its own: a Telvane of the same user elsewhere on the machine must
  // not take it for a second instance and end it.
  setenv("UI_WINDOW_LINK", "off", 1);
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
