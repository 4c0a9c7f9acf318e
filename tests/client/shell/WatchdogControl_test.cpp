// Starting and ending the watchdog: a running Borlent is left alone only when it is this user's Borlent of the
// program folder (by the exact name), the marker "nowatch.txt" switches the start off as a file or as a folder, and
// only the program folder's own Borlent is ended. The "watchdogs" here are copies of a sleeping program named like
// the watchdog.
#include "client/shell/WatchdogControl.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/handle.h"
#include "platform/win/process.h"
#include "tests/client/shell/ShellFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A process whose executable file is `folder/name` (a copy of sleep), ended and reaped by the destructor; with a
// user id, it runs as that user.
class FakeWatchdog {
 public:
  FakeWatchdog(const std::string& folder, const std::string& name, int userId = -1) {
    const std::string path = folder + "/" + name;
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    fs::permissions(path, userId < 0 ? fs::perms::owner_all : fs::perms::owner_all | fs::perms::others_exec);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
    if (userId < 0) {
      posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environ);
    } else if ((m_pid = fork()) == 0) {
      if (setresgid(userId, userId, userId) == 0 && setresuid(userId, userId, userId) == 0) execv(path.c_str(), argv);
      _exit(127);
    }
    // Until the new process runs the copy, its executable is still the spawning one.
    for (int i = 0; i < 200 && !RunsFile(path); ++i) usleep(5000);
  }
  ~FakeWatchdog() {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  bool Alive() const {
    int status = 0;
    return waitpid(m_pid, &status, WNOHANG) == 0;
  }

 private:
  bool RunsFile(const std::string& path) const {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", error) == fs::path(path);
  }
  pid_t m_pid = 0;
};

struct Logged {
  std::vector<std::string> entries;  // "msg" or "msg|msgext"
  WatchdogLog Sink() {
    return [this](Json::Value& entry, int) {
      std::string text = entry["msg"].asString();
      if (entry.isMember("msgext")) text += "|" + entry["msgext"].asString();
      entries.push_back(text);
    };
  }
};

TEST(WatchdogControlTest, StartWatcherCases) {
  struct Case {
    const char* name;
    const char* running;   // file name of a running fake watchdog, or null
    bool inProgramFolder;  // it runs from the program folder, else from another one
    const char* marker;    // "file", "folder" or null
    bool expected;
    std::vector<std::string> logs;
  } cases[] = {
      {"nothing runs, no marker", nullptr, false, nullptr, true, {"exec watcher error"}},
      {"the program folder's runs", "Borlent", true, nullptr, true, {"OK|is running skip"}},
      {"the program folder's runs and the marker exists", "Borlent", true, "file", true, {"OK|is running skip"}},
      {"only another folder's runs", "Borlent", false, nullptr, true, {"exec watcher error"}},
      {"only the letter case differs", "borlent", true, nullptr, true, {"exec watcher error"}},
      {"marker file", nullptr, false, "file", false, {"OK|file control no need watcher"}},
      {"marker folder", nullptr, false, "folder", false, {"OK|file control no need watcher"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shelltest::TempFolder program;
    shelltest::TempFolder elsewhere;
    std::unique_ptr<FakeWatchdog> watchdog;
    if (c.running != nullptr)
      watchdog = std::make_unique<FakeWatchdog>(c.inProgramFolder ? program.path() : elsewhere.path(), c.running);
    if (c.marker != nullptr && std::string(c.marker) == "file") std::ofstream(program.path() + "/nowatch.txt") << "";
    if (c.marker != nullptr && std::string(c.marker) == "folder") fs::create_directory(program.path() + "/nowatch.txt");
    Logged log;
    // The program folder holds no Borlent, so a start attempt shows as "exec watcher error".
    EXPECT_EQ(StartWatcher(program.ProgramDir(), program.ProgramDir() + L"Telvane", nullptr, log.Sink()), c.expected);
    EXPECT_EQ(log.entries, c.logs);
  }
}

// A watchdog of another account (here a Borlent of the program folder itself run as "nobody") neither keeps the
// start from happening nor is ended by the close.
TEST(WatchdogControlTest, AnotherUsersWatchdogDoesNotCount) {
  if (geteuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  shelltest::TempFolder program;
  fs::permissions(program.path(), fs::perms::owner_all | fs::perms::others_exec);
  FakeWatchdog stranger(program.path(), "Borlent", 65534);
  ASSERT_TRUE(stranger.Alive());
  Logged log;
  EXPECT_EQ(TerminProcessByName(fs::canonical(program.path()).string() + "/", log.Sink()), 2);
  EXPECT_TRUE(stranger.Alive());
  // Not taken for a running watchdog: a start is tried (and fails, as the test's folder is no program folder).
  EXPECT_TRUE(StartWatcher(program.ProgramDir(), program.ProgramDir() + L"Telvane", nullptr, log.Sink()));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"not find process err", "exec watcher error"}));
}

// The marker of a program folder whose path holds letters the system code page lacks is found.
TEST(WatchdogControlTest, TheMarkerIsFoundInAnyProgramFolder) {
  shelltest::TempFolder root;
  const fs::path program = fs::path(root.path()) / "\u0141\u00F3d\u017A";
  fs::create_directories(program);
  std::ofstream(program / "nowatch.txt") << "";
  Logged log;
  const CString folder = CString(win::Utf8ToWide(program.string()).c_str()) + L"/";
  EXPECT_FALSE(StartWatcher(folder, folder + L"Telvane", nullptr, log.Sink()));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"OK|file control no need watcher"}));
}

TEST(WatchdogControlTest, ProgramPathWithoutFolderFindsNoWatcher) {
  shelltest::TempFolder program;
  Logged log;
  EXPECT_TRUE(StartWatcher(program.ProgramDir(), L"Telvane", nullptr, log.Sink()));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"not find watcher"}));
}

TEST(WatchdogControlTest, OnlyTheProgramFoldersOwnWatchdogIsEnded) {
  shelltest::TempFolder program;
  shelltest::TempFolder elsewhere;
  FakeWatchdog stranger(elsewhere.path(), "Borlent");
  const std::string folder = fs::canonical(program.path()).string() + "/";
  Logged log;
  EXPECT_EQ(TerminProcessByName(folder, log.Sink()), 2);
  EXPECT_TRUE(stranger.Alive()) << "a Borlent of another folder is not ours to end";

  FakeWatchdog own(program.path(), "Borlent");
  EndWatchdogLoop(folder, log.Sink());
  EXPECT_FALSE(own.Alive());
  EXPECT_TRUE(stranger.Alive());
  EXPECT_EQ(log.entries, (std::vector<std::string>{"not find process err", "OK", "not find process err"}));
}

}  // namespace
