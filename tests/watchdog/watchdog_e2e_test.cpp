// The watch loop on the real process layer: a stand-in client named like the client is killed and must come
// back with "autologin"; with two program folders side by side, each real watchdog brings back only its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/handle.h"
#include "platform/win/path.h"
#include "platform/win/process.h"
#include "watchdog/Watchdog.h"
#include "watchdog/Win32SystemApi.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The file's bytes; what could be read when it goes away meanwhile (a /proc file of a process that ended).
std::string readFile(const fs::path& path) {
  std::string text;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    std::fclose(in);
  }
  return text;
}

// Polls until `done` holds, for at most `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

HANDLE startStandIn() {
  std::wstring path = win::Utf8ToWide(STAND_IN_CLIENT_PATH);
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

}  // namespace

TEST(WatchdogEndToEnd, KilledClientIsRestartedWithAutologin) {
  std::string folderPattern = (fs::temp_directory_path() / "watchdog-e2e-XXXXXX").string();
  fs::path folder = mkdtemp(folderPattern.data());
  fs::path argsFile = folder / "args.txt";
  setenv("WATCHDOG_TEST_ARGS_FILE", argsFile.c_str(), 1);

  HANDLE first = startStandIn();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(waitFor([&] { return readFile(argsFile) == "\n"; }, std::chrono::seconds(5)));

  CWin32Clock clock;
  CWin32ProcessApi processes;
  CWatchdogLog log(
      clock, [&](const std::string& path, const char* mode) { return fopen((folder / path.substr(3)).c_str(), mode); });
  CWatchdog watchdog(processes, clock, log,
                     win::ToWindowsPath(fs::canonical(STAND_IN_CLIENT_PATH).parent_path().string() + "/"));
  for (int i = 0; i < 20 && watchdog.state() == CWatchdog::State::Looking; ++i) ASSERT_TRUE(watchdog.step());
  ASSERT_EQ(watchdog.state(), CWatchdog::State::Watching);
  ASSERT_EQ(GetProcessId(watchdog.watchedProcess()), GetProcessId(first));

  ASSERT_TRUE(TerminateProcess(first, 1));
  ASSERT_TRUE(watchdog.step());  // the wait returns
  ASSERT_EQ(watchdog.state(), CWatchdog::State::Grace);
  ASSERT_TRUE(watchdog.step());  // no other client: restart
  ASSERT_EQ(watchdog.state(), CWatchdog::State::Restart);
  ASSERT_TRUE(watchdog.step());  // started and found again
  ASSERT_EQ(watchdog.state(), CWatchdog::State::Watching);
  EXPECT_EQ(watchdog.restartCount(), 0);

  HANDLE restarted = watchdog.watchedProcess();
  EXPECT_NE(GetProcessId(restarted), GetProcessId(first));
  EXPECT_TRUE(waitFor([&] { return readFile(argsFile) == "\nautologin\n"; }, std::chrono::seconds(5)))
      << readFile(argsFile);
  EXPECT_EQ(win::ToNativePath(watchdog.restartPath()), fs::canonical(STAND_IN_CLIENT_PATH).string());

  ASSERT_TRUE(TerminateProcess(restarted, 1));
  EXPECT_EQ(WaitForSingleObject(restarted, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 5000), WAIT_OBJECT_0);
  CloseHandle(first);
  fs::remove_all(folder);
}

namespace {

// A process started from `program` with the stand-in's arguments file set to `argsFile`; 0 when it cannot start.
// It is killed when the test process ends, however it ends: a watchdog left behind would start clients forever.
pid_t spawnWith(const fs::path& program, const fs::path& argsFile) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    if (std::string(*v).rfind("WATCHDOG_TEST_ARGS_FILE=", 0) != 0) variables.emplace_back(*v);
  }
  variables.push_back("WATCHDOG_TEST_ARGS_FILE=" + argsFile.string());
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid > 0 ? pid : 0;
}

// The live processes whose executable is `program`.
std::vector<pid_t> runningFrom(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;  // another user's process, or one that ended meanwhile
    if (fs::read_symlink(entry.path() / "exe", unreadable) != program) continue;
    const std::string stat = readFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return pids;
}

// True once the process holds a process descriptor, i.e. the watchdog has opened a client to wait on.
bool watchesAProcess(pid_t watchdog) {
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(watchdog) + "/fdinfo", error), end; !error && it != end;
       it.increment(error)) {
    if (readFile(it->path()).find("\nPid:") != std::string::npos) return true;
  }
  return false;
}

void reapChildren() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {}
}

}  // namespace

TEST(WatchdogEndToEnd, WithTwoProgramFoldersTheKilledClientOfEachFolderComesBackThere) {
  std::string pattern = (fs::temp_directory_path() / "watchdog-e2e-XXXXXX").string();
  const fs::path root = fs::canonical(mkdtemp(pattern.data()));
  struct Folder {
    fs::path dir;
    pid_t client = 0;
    pid_t watchdog = 0;
  } folders[2] = {{root / "first"}, {root / "second"}};
  // On every way out of the test: the watchdogs first, so that they start nothing more, then every client.
  struct Cleanup {
    Folder (&folders)[2];
    fs::path root;
    ~Cleanup() {
      for (Folder& f : folders) {
        if (f.watchdog == 0) continue;
        kill(f.watchdog, SIGKILL);
        waitpid(f.watchdog, nullptr, 0);
      }
      for (Folder& f : folders) {
        for (pid_t pid : runningFrom(f.dir / "Telvane")) kill(pid, SIGKILL);
      }
      waitFor(
          [&] {
            reapChildren();
            return runningFrom(folders[0].dir / "Telvane").empty() && runningFrom(folders[1].dir / "Telvane").empty();
          },
          std::chrono::seconds(5));
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  } cleanup{folders, root};
  for (Folder& f : folders) {
    fs::create_directory(f.dir);
    fs::copy_file(STAND_IN_CLIENT_PATH, f.dir / "Telvane");
    fs::copy_file(BORLENT_PATH, f.dir / "Borlent");
    fs::permissions(f.dir / "Telvane", fs::perms::owner_all);
    fs::permissions(f.dir / "Borlent", fs::perms::owner_all);
  }
  // The clients first, in folder order, so that a look-up by name alone finds the first folder's for both.
  for (Folder& f : folders) {
    f.client = spawnWith(f.dir / "Telvane", f.dir / "args.txt");
    ASSERT_NE(f.client, 0);
    ASSERT_TRUE(waitFor([&] { return readFile(f.dir / "args.txt") == "\n"; }, std::chrono::seconds(5)));
  }
  for (Folder& f : folders) {
    f.watchdog = spawnWith(f.dir / "Borlent", f.dir / "args.txt");
    ASSERT_NE(f.watchdog, 0);
  }
  for (Folder& f : folders) {
    ASSERT_TRUE(waitFor([&] { return watchesAProcess(f.watchdog); }, std::chrono::seconds(10)))
        << f.dir << ": the watchdog never watched a client";
  }

  kill(folders[0].client, SIGKILL);
  waitpid(folders[0].client, nullptr, 0);
  const bool back = waitFor(
      [&] {
        const std::vector<pid_t> now = runningFrom(folders[0].dir / "Telvane");
        return now.size() == 1 && readFile(folders[0].dir / "args.txt") == "\nautologin\n";
      },
      std::chrono::seconds(15));
  EXPECT_TRUE(back) << "the first folder's client did not come back; its arguments: "
                    << readFile(folders[0].dir / "args.txt");
  EXPECT_EQ(runningFrom(folders[1].dir / "Telvane"), std::vector<pid_t>{folders[1].client})
      << "the second folder's client was touched";
  EXPECT_EQ(readFile(folders[1].dir / "args.txt"), "\n") << "the second folder's client was started again";
}
