// cluster_drill: two real clients, each in a program folder of its own and each given its own host list, against
// one database (a cluster's nodes), with simulated cameras sending numbered plate captures; faults run at the
// given moments; at the end every number a camera delivered is looked up in the database.
//
//   cluster_drill --build DIR --work DIR --database NAME --user USER --password-file FILE --check HOSTS
//                 --program HOSTS [--program HOSTS] [--cameras N] [--rate PER_SECOND] [--seconds S]
//                 [--fault SECONDS:COMMAND]...
// HOSTS is the connector's host list ("127.0.0.1:3306,127.0.0.1:3307"). --check is the list the drill itself
// counts through. Each fault's command runs through /bin/sh that many seconds after the captures start.
// Prints "captures: sent N stored N doubled N failed N"; exits 0 when it could count, whatever the figures.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/LoginUserList.h"
#include "mysql/XMysql.h"
#include "tools/camsim/Simulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPlateKind = 4;
constexpr int kPlateFlags = 1 << 3;  // the device's receive flags: plate reports only
// The same name and password stand as literals in the sys_user insert in main. They have to change
// together, or the programs can no longer log in.
constexpr char kUser[] = "nightshift";
constexpr char kUserPassword[] = "night-pw";

struct Options {
  fs::path build, work, passwordFile;
  std::string database, user, check;
  std::vector<std::string> programs;
  std::vector<std::pair<int, std::string>> faults;
  int cameras = 2;
  int rate = 5;
  int seconds = 120;
};

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  // Set by the first call of Say, so the printed times count from the first message and not from
  // the start of the process.
  static const Clock::time_point start = Clock::now();
  const double at = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("drill %6.1fs: ", at);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

// Reads the arguments in pairs of key and value; an unknown key ends it with false. For a fault,
// atoi stops at the colon and the command is cut at the first one, so "30:echo a:b" gives 30 and
// "echo a:b".
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--build") o.build = value;
    else if (key == "--work") o.work = value;
    else if (key == "--database") o.database = value;
    else if (key == "--user") o.user = value;
    else if (key == "--password-file") o.passwordFile = value;
    else if (key == "--check") o.check = value;
    else if (key == "--program") o.programs.push_back(value);
    else if (key == "--cameras") o.cameras = std::atoi(value.c_str());
    else if (key == "--rate") o.rate = std::atoi(value.c_str());
    else if (key == "--seconds") o.seconds = std::atoi(value.c_str());
    else if (key == "--fault" && value.find(':') != std::string::npos)
      o.faults.emplace_back(std::atoi(value.c_str()), value.substr(value.find(':') + 1));
    else return false;
  }
  // argc counts the program name too, so complete pairs make it odd and a key without its value is
  // refused here. The rate must be above 0 because it is used as a divisor.
  return argc % 2 == 1 && !o.build.empty() && !o.work.empty() && !o.database.empty() && !o.user.empty() &&
         !o.passwordFile.empty() && !o.check.empty() && !o.programs.empty() && o.cameras > 0 && o.rate > 0;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The port of a host list's first entry: the settings keep one port beside the host text.
std::string FirstPort(const std::string& hosts) {
  // Without a comma find gives npos and the whole text is taken. "db1:3307,db2:3308" gives 3307,
  // and a first entry without a colon gives 3306.
  const std::string first = hosts.substr(0, hosts.find(','));
  const size_t colon = first.rfind(':');
  return colon == std::string::npos ? "3306" : first.substr(colon + 1);
}

// One client in a folder of its own. The constructor lays out the folder and writes the settings,
// Start launches the client, and the destructor kills it, so dropping the object ends the process.
class Program {
 public:
  Program(const Options& o, const std::string& name, const std::string& hosts, const std::string& password)
      : m_dir(o.work / name) {
    fs::create_directories(m_dir / "config");
    fs::copy_file(o.build / "Telvane", m_dir / "Telvane", fs::copy_options::overwrite_existing);
    fs::copy(o.build / "Skin", m_dir / "Skin", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(m_dir / "config.ini") << "[Config]\nappid=telvane\napppwd=telvane-local\n";
    std::ofstream(m_dir / "nowatch.txt") << "";
    const std::string command = (o.build / "tools/runconfig/telvane_run_config").string() + " write '" +
                                m_dir.string() + "' '" + hosts + "' " + FirstPort(hosts) + " '" + o.database + "' '" +
                                o.user + "'";
    // The password goes in through the tool's standard input, which keeps it out of the command
    // line. A nonzero exit status leaves m_ready false, and Start then refuses.
    FILE* tool = popen(command.c_str(), "w");
    if (tool != nullptr) {
      std::fprintf(tool, "%s\n", password.c_str());
      m_ready = pclose(tool) == 0;
    }
    LoginUserList list;
    list.DefaultUser = kUser;
    list.Users.push_back({1, kUser, ScrambleLoginPassword(kUser, kUserPassword), 1, 0, ""});
    m_ready = m_ready && SaveLoginUserList((m_dir / "config/userlist.xml").string(), list) &&
              WriteAutoLoginData((m_dir / "config/autodata.xml").string(), kUser, kUserPassword);
  }
  ~Program() { Stop(); }

  // Each program runs in a session of its own (its own runtime folder), as on a workstation of its own: programs
  // of one session find each other's main window and the second one leaves.
  bool Start() {
    if (!m_ready) return false;
    const std::string program = (m_dir / "Telvane").string();
    std::string argument = "autologin";
    char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    const fs::path runtime = m_dir / "runtime";
    fs::create_directories(runtime);
    // A runtime folder is expected to be open to its owner alone, and create_directories may have
    // given it wider rights.
    fs::permissions(runtime, fs::perms::owner_all);
    std::string session = "XDG_RUNTIME_DIR=" + runtime.string();
    std::vector<char*> env;
    // Copies the environment without an inherited XDG_RUNTIME_DIR (16 characters with the equals
    // sign), so that the entry added afterwards is the single one. The entries are bare pointers,
    // so session has to live until posix_spawn has returned.
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.push_back(*e);
    env.push_back(session.data());
    env.push_back(nullptr);
    const fs::path previous = fs::current_path();
    // The child inherits the current folder, so the drill steps into the client's folder for the
    // launch and back afterwards. The current folder belongs to the whole process, not to one
    // thread.
    fs::current_path(m_dir);
    const int result = posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, env.data());
    fs::current_path(previous);
    return result == 0;
  }
  void Stop() {
    // Makes a second Stop harmless, and matters for 0 in particular: kill with pid 0 would signal
    // the drill's own process group.
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    // Collects the killed process, which would otherwise stay behind as a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }
  // With WNOHANG, waitpid returns 0 while the child is still running.
  bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  // The start-up logs its start time once the main window shows after the login.
  bool Shown() const {
    // Before the first log is written the folder may not exist; with an error code the loop then
    // has no entries instead of throwing.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_dir / "jslog", error))
      if (ReadAll(entry.path()).find("\"msg\":\"start time\"") != std::string::npos) return true;
    return false;
  }
  const fs::path& dir() const { return m_dir; }

 private:
  fs::path m_dir;
  bool m_ready = false;
  pid_t m_pid = 0;
};

// A camera that sends a numbered plate at the given rate, noting the numbers some connection took.
class NumberedCaptures {
 public:
  NumberedCaptures(camsim::Camera& camera, const std::string& prefix, int perSecond)
      : m_thread([this, &camera, prefix, perSecond] {
          const auto step = std::chrono::microseconds(1000000 / perSecond);
          // The send times are counted from this start in fixed steps, 200 ms at 5 a second, so
          // the time a send takes does not lower the rate. After a slow send, sleep_until returns
          // at once until the schedule is caught up.
          Clock::time_point next = Clock::now();
          for (int n = 1; !m_stop; ++n) {
            char number[32];
            std::snprintf(number, sizeof number, "%s-%05d", prefix.c_str(), n);
            camsim::CaptureSpec spec;
            spec.kind = kPlateKind;
            spec.plate = number;
            spec.picture = std::string("picture ") + number;
            const bool delivered = camera.SendCapture(spec) > 0;
            {
              std::lock_guard<std::mutex> lock(m_lock);
              (delivered ? m_delivered : m_missed).insert(number);
            }
            next += step;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~NumberedCaptures() { Stop(); }
  void Stop() {
    // The loop looks at the flag once per capture, so the join can last until the current send and
    // its wait are over.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::set<std::string> Delivered() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_delivered;
  }
  size_t Missed() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_missed.size();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::set<std::string> m_delivered, m_missed;
  // Has to stay the last member: the thread starts in the constructor's initialiser list and uses
  // the flag, the lock and both sets, which must exist by then.
  std::thread m_thread;
};

// Tests the condition first and the time afterwards, four times a second. The limit is not exact,
// as a slow condition is not interrupted.
bool WaitFor(const std::function<bool()>& done, int seconds) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

// A multiset keeps a plate that was stored twice as two entries, which the doubled figure needs. A
// failed query gives an empty set, the same as an empty table.
std::multiset<std::string> StoredPlates(XMysql& db) {
  XMysqlRecordList rows;
  int64_t count = 0;
  std::multiset<std::string> plates;
  if (!db.Select_SQL_V1("SELECT Plate_num FROM device_pvfrec", rows, count)) return plates;
  for (const XMysqlRecord& row : rows) plates.insert(row.GetValueUtf8(L"Plate_num"));
  return plates;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr, "usage: see the top of tests/cluster/cluster_drill.cpp\n");
    return 2;
  }
  std::string password = ReadAll(o.passwordFile);
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  // Set before the clients start, as they inherit it: Qt then runs without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  XMysql db;
  if (!db.Open(o.check.c_str(), o.database.c_str(), o.user.c_str(), password.c_str(), 0)) {
    std::fprintf(stderr, "cluster_drill: cannot reach %s: %s\n", o.check.c_str(), db.GetLastError().c_str());
    return 1;
  }
  // Declared before the programs and senders, so it is destroyed after them on each way out; the
  // senders hold references to its cameras.
  camsim::Simulator sim;
  std::vector<camsim::Camera*> cameras;
  // Empties both tables first. The plate numbers start again at C1-00001 in each run, so rows of
  // an earlier run would be counted as stored. The named database therefore has to be one that may
  // lose its devices and captures.
  std::string devices = "DELETE FROM sys_device; DELETE FROM device_pvfrec;";
  for (int k = 1; k <= o.cameras; ++k) {
    camsim::Camera* camera = sim.AddCamera();
    if (camera == nullptr) return 1;
    cameras.push_back(camera);
    const std::string port = std::to_string(camera->port());
    const std::string folder = (o.work / "pictures" / ("camera" + std::to_string(k))).string();
    devices += "INSERT INTO sys_device (proj_id, organ_id, name, device_type, dt_name, sn, ip, user, pwd, ptzport,"
               " videoport, RecvFace, savedir) VALUES (1, 1, 'Gate " + std::to_string(k) + "', 1, 'IPC', 'SIM000" +
               std::to_string(k) + "', '127.0.0.1', 'admin', '907135', " + port + ", " + port + ", " +
               std::to_string(kPlateFlags) + ", '" + folder + "');";
  }
  devices += "DELETE FROM sys_user WHERE id <> 1;"
             "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user, remark)"
             " VALUES (2, 1, 1, 'nightshift', MD5('night-pw'), 0, 1, '');";
  int64_t value = 0;
  // The devices and the user have to be in the database before the first client starts and logs
  // in.
  if (!db.ExecMutSql(devices, value)) {
    std::fprintf(stderr, "cluster_drill: filing the cameras failed: %s\n", db.GetLastError().c_str());
    return 1;
  }

  std::vector<std::unique_ptr<Program>> programs;
  for (size_t i = 0; i < o.programs.size(); ++i) {
    programs.push_back(std::make_unique<Program>(o, "program" + std::to_string(i + 1), o.programs[i], password));
    if (!programs.back()->Start()) {
      std::fprintf(stderr, "cluster_drill: program %zu did not start\n", i + 1);
      return 1;
    }
    Say("program %zu started on %s (%s)", i + 1, o.programs[i].c_str(), programs.back()->dir().c_str());
  }
  for (size_t i = 0; i < programs.size(); ++i) {
    if (!WaitFor([&] { return programs[i]->Shown(); }, 240)) {
      std::fprintf(stderr, "cluster_drill: program %zu showed no main window; its log is in %s/jslog\n", i + 1,
                   programs[i]->dir().c_str());
      return 1;
    }
    Say("program %zu logged in", i + 1);
  }
  // The result is not used: after 120 s the drill goes on even if a camera has no connection, and
  // the lines printed next show how many each one has.
  WaitFor(
      [&] {
        for (camsim::Camera* camera : cameras)
          if (camera->LoggedInConnections() < 1) return false;
        return true;
      },
      120);
  for (size_t k = 0; k < cameras.size(); ++k)
    Say("camera %zu: %d connection(s)", k + 1, cameras[k]->LoggedInConnections());

  std::vector<std::unique_ptr<NumberedCaptures>> senders;
  for (size_t k = 0; k < cameras.size(); ++k)
    senders.push_back(std::make_unique<NumberedCaptures>(*cameras[k], "C" + std::to_string(k + 1), o.rate));
  const Clock::time_point begin = Clock::now();
  Say("captures started: %d camera(s), %d a second each, for %d s", o.cameras, o.rate, o.seconds);
  // The faults run in the order given, and system holds the loop until the command has ended. A
  // fault whose moment has already passed runs at once, so a long command delays those after it;
  // one that should last needs to go to the background.
  for (const auto& [at, command] : o.faults) {
    std::this_thread::sleep_until(begin + std::chrono::seconds(at));
    const int rc = std::system(command.c_str());
    Say("fault at %d s: %s -> %d", at, command.c_str(), rc);
  }
  std::this_thread::sleep_until(begin + std::chrono::seconds(o.seconds));
  for (auto& sender : senders) sender->Stop();
  Say("captures stopped");

  // Drained once the count has not moved for 20 s (at most 5 minutes).
  size_t last = 0;
  // The time of the last change, not of the last look. If the count stays the same from here on,
  // the wait ends at the first look after 20 s; a change in either direction starts the 20 s
  // again.
  Clock::time_point moved = Clock::now();
  WaitFor(
      [&] {
        const size_t now = StoredPlates(db).size();
        if (now != last) moved = Clock::now();
        last = now;
        return Clock::now() - moved > std::chrono::seconds(20);
      },
      300);
  for (size_t i = 0; i < programs.size(); ++i)
    Say("program %zu %s", i + 1, programs[i]->Running() ? "still running" : "has ended");

  const std::multiset<std::string> rows = StoredPlates(db);
  size_t sent = 0, stored = 0, doubled = 0, missed = 0;
  for (auto& sender : senders) {
    for (const std::string& number : sender->Delivered()) {
      ++sent;
      const size_t copies = rows.count(number);
      if (copies > 0) ++stored;
      // The first row is the wanted one and the rest are extra: a number found in 3 rows adds 1 to
      // stored and 2 to doubled.
      if (copies > 1) doubled += copies - 1;
    }
    missed += sender->Missed();
  }
  // Kills the clients before the figures are printed; the rows were read above, so this does not
  // change them.
  programs.clear();
  // Failed counts the numbers a connection took that are not in the database. Numbers no
  // connection took are not part of sent and are given apart.
  std::printf("captures: sent %zu stored %zu doubled %zu failed %zu (not taken by any connection: %zu)\n", sent,
              stored, doubled, sent - stored, missed);
  return 0;
}
