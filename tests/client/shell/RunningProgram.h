// The real client and the real watchdog as processes, run from a program folder of their own against the test
// server: the folder with Telvane, Borlent and Skin, the settings through the tool scripts/run uses, and
// config.ini; the processes found by their executable, spawned from the folder (as another user when asked),
// and ended at the test's end, the watchdog first so that it starts no client again.
#pragma once

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/LoginUserList.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/Wait.h"

extern char** environ;

namespace shelltest {

namespace fs = std::filesystem;

inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  return telvane::test::WaitUntil(done, static_cast<int>(std::chrono::milliseconds(limit).count()), 100);
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunningProgramTest : public telvane::test::SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_dir = fs::path(m_folder.path());
    const fs::path build(TELVANE_BUILD_DIR);
    fs::copy_file(build / "Telvane", m_dir / "Telvane");
    fs::copy_file(build / "Borlent", m_dir / "Borlent");
    fs::copy(build / "Skin", m_dir / "Skin", fs::copy_options::recursive);
    WriteSettings(Db().port());
    if (HasFatalFailure()) return;
    std::ofstream(m_dir / "config.ini") << "[Config]\nappid=telvane\napppwd=telvane-local\n";
    ASSERT_TRUE(
        Db().Execute("DELETE FROM sys_user WHERE id<>1;"
                     "INSERT INTO sys_user (id, proj_id, role_id, name, pwd, deleted_flag, registered_user,"
                     " remark) VALUES (2, 1, 1, 'nightshift', MD5('night-pw'), 0, 1, '')"));
  }
  void TearDown() override {
    if (HasFailure()) {  // what the client logged helps to see where it stopped
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(m_dir / "jslog", error)) {
        const std::string text = ReadAll(entry.path());
        std::printf("--- %s (last part)\n%s\n", entry.path().filename().c_str(),
                    text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
      }
    }
    // Killed again on each look: a watchdog may start a client, or a client's child run its program, meanwhile.
    // One left behind would keep the test's output open, and the test would end only at its time-out.
    WaitFor(
        [this] {
          Reap();
          bool none = true;
          for (const char* name : {"Borlent", "Telvane"}) {
            for (pid_t pid : Running(name)) {
              kill(pid, SIGKILL);
              none = false;
            }
          }
          return none;
        },
        std::chrono::seconds(10));
  }

  // The settings through the tool scripts/run uses, with the database on 127.0.0.1:port (the test server's, or a
  // relay's in front of it); the password travels on the tool's standard input.
  void WriteSettings(unsigned port) {
    const fs::path build(TELVANE_BUILD_DIR);
    const std::string command = (build / "tools/runconfig/telvane_run_config").string() + " write '" + m_dir.string() +
                                "' 127.0.0.1 " + std::to_string(port) + " '" + Db().database() + "' '" + Db().user() +
                                "'";
    FILE* tool = popen(command.c_str(), "w");
    ASSERT_NE(tool, nullptr);
    std::fprintf(tool, "%s\n", Db().password().c_str());
    ASSERT_EQ(pclose(tool), 0);
  }

  // The processes whose program is this folder's copy of `name`.
  std::vector<pid_t> Running(const char* name) const {
    struct Found {
      pid_t pid;
      pid_t parent;
    };
    std::vector<Found> found;
    const fs::path program = m_dir / name;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string base = entry.path().filename().string();
      if (base.find_first_not_of("0123456789") != std::string::npos) continue;
      fs::path exe = fs::read_symlink(entry.path() / "exe", error);
      if (error || exe != program) continue;
      std::string state = ReadAll(entry.path() / "stat");
      const size_t close = state.rfind(')');
      if (close == std::string::npos || close + 2 >= state.size() || state[close + 2] == 'Z') continue;  // a zombie
      found.push_back({static_cast<pid_t>(std::stol(base)), static_cast<pid_t>(std::atol(state.c_str() + close + 4))});
    }
    // A program's child that has not yet run its own program (the client starting its watchdog, a viewer) still
    // shows the parent's program: it is not a copy of its own.
    std::vector<pid_t> pids;
    for (const Found& one : found) {
      const bool forked =
          std::any_of(found.begin(), found.end(), [&](const Found& other) { return other.pid == one.parent; });
      if (!forked) pids.push_back(one.pid);
    }
    return pids;
  }
  // True when `holder` has `held` open: a process that is not its child is watched through a process descriptor,
  // whose descriptor information names the process it stands for.
  static bool HoldsOpen(pid_t holder, pid_t held) {
    const std::string mark = "Pid:\t" + std::to_string(held) + "\n";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(holder) / "fdinfo", error))
      if (ReadAll(entry.path()).find(mark) != std::string::npos) return true;
    return false;
  }
  // True once this folder's one watchdog has `client` open: a client killed before the watchdog has found it is
  // one the watchdog never saw, and it is not started again.
  bool WatchdogWatches(pid_t client) const {
    const std::vector<pid_t> watchdogs = Running("Borlent");
    return watchdogs.size() == 1 && HoldsOpen(watchdogs[0], client);
  }
  bool StartedWithAutoLogin(pid_t pid) const {
    const std::string line = ReadAll(fs::path("/proc") / std::to_string(pid) / "cmdline");
    return line.find("autologin") != std::string::npos;
  }
  // Main windows shown so far: the start-up logs its start time once the main window shows after a login.
  int MainWindowsShown() const { return LogEntries("start time"); }
  // Entries of the programs' logs with this "msg".
  int LogEntries(const std::string& msg) const {
    const std::string mark = "\"msg\":\"" + msg + "\"";
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_dir / "jslog", error)) {
      const std::string text = ReadAll(entry.path());
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
    }
    return count;
  }
  // Starts the folder's program with the arguments, in the folder (the client writes its log under the folder it
  // starts in). With a user id other than this process's, the program runs as that user and group. 0 on failure.
  pid_t Spawn(const char* name, std::vector<std::string> arguments, uid_t user = getuid(), gid_t group = getgid()) {
    const std::string program = (m_dir / name).string();
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (user == getuid()) {
      const fs::path previous = fs::current_path();
      fs::current_path(m_dir);
      pid_t pid = 0;
      const int result = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
      fs::current_path(previous);
      return result == 0 ? pid : 0;
    }
    std::string home = "HOME=" + m_dir.string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.push_back(*e);
    env.push_back(home.data());
    env.push_back(nullptr);
    const std::string dir = m_dir.string();
    const pid_t pid = fork();
    if (pid == 0) {  // only calls that are safe after a fork of a threaded process
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0 || chdir(dir.c_str()) != 0) _exit(127);
      execve(program.c_str(), argv.data(), env.data());
      _exit(127);
    }
    return pid > 0 ? pid : 0;
  }
  void Remember(const char* name, const char* password, int autoLogin) {
    LoginUserList list;
    list.DefaultUser = name;
    list.Users.push_back({static_cast<unsigned char>(autoLogin), name, ScrambleLoginPassword(name, password), 1, 0});
    ASSERT_TRUE(SaveLoginUserList((m_dir / "config/userlist.xml").string(), list));
    if (autoLogin != 0) {
      ASSERT_TRUE(WriteAutoLoginData((m_dir / "config/autodata.xml").string(), name, password));
    }
  }
  // Reaps the children this test started, so that a killed one does not stay a zombie.
  static void Reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {}
  }

  TempFolder m_folder;
  fs::path m_dir;
};

}  // namespace shelltest
