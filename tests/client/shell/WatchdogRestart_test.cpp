// The real client and the real watchdog in a program folder of their own, against the test server: the watchdog
// that the main window started restarts a killed client with "autologin", and the restarted client logs in the
// remembered user who chose automatic login; with nobody who chose it, the restarted client stays at its login
// window and logs in nobody.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/shell/LoginUserList.h"
#include "tests/client/shell/ShellFixture.h"
#include "tests/support/TestDb.h"

extern char** environ;

using telvane::test::SeededDbTestGroup;

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WatchdogRestartTest : public SeededDbTestGroup {
 protected:
  void SetUp() override {
    SeededDbTestGroup::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_dir = fs::path(m_folder.path());
    const fs::path build(TELVANE_BUILD_DIR);
    fs::copy_file(build / "Telvane", m_dir / "Telvane");
    fs::copy_file(build / "Borlent", m_dir / "Borlent");
    fs::copy(build / "Skin", m_dir / "Skin", fs::copy_options::recursive);
    // The settings through the tool scripts/run uses; the password travels on its standard input.
    const std::string command = (build / "tools/runconfig/telvane_run_config").string() + " write '" + m_dir.string() +
                                "' 127.0.0.1 " + std::to_string(Db().port()) + " '" + Db().database() + "' '" +
                                Db().user() + "'";
    FILE* tool = popen(command.c_str(), "w");
    ASSERT_NE(tool, nullptr);
    std::fprintf(tool, "%s\n", Db().password().c_str());
    ASSERT_EQ(pclose(tool), 0);
    std::ofstream(m_dir / "config.ini") << "[Config]\nappid=telvane\napppwd=telvane-local\n";
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_user WHERE id<>1;"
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
    // The watchdog first, so that it starts no client again.
    for (const char* name : {"Borlent", "Telvane"}) {
      for (pid_t pid : Running(name)) kill(pid, SIGKILL);
    }
    WaitFor([this] { return Running("Borlent").empty() && Running("Telvane").empty(); }, std::chrono::seconds(10));
  }

  // The processes whose program is this folder's copy of `name`.
  std::vector<pid_t> Running(const char* name) const {
    std::vector<pid_t> pids;
    const fs::path program = m_dir / name;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string base = entry.path().filename().string();
      if (base.find_first_not_of("0123456789") != std::string::npos) continue;
      fs::path exe = fs::read_symlink(entry.path() / "exe", error);
      if (error || exe != program) continue;
      std::string state = ReadAll(entry.path() / "stat");
      const size_t close = state.rfind(')');
      if (close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z') continue;  // a zombie
      pids.push_back(static_cast<pid_t>(std::stol(base)));
    }
    return pids;
  }
  bool StartedWithAutoLogin(pid_t pid) const {
    const std::string line = ReadAll(fs::path("/proc") / std::to_string(pid) / "cmdline");
    return line.find("autologin") != std::string::npos;
  }
  // Main windows shown so far: the start-up logs its start time once the main window shows after a login.
  int MainWindowsShown() const {
    static constexpr char kShownMark[] = "\"msg\":\"start time\"";
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_dir / "jslog", error)) {
      const std::string text = ReadAll(entry.path());
      for (size_t at = text.find(kShownMark); at != std::string::npos; at = text.find(kShownMark, at + 1)) ++count;
    }
    return count;
  }
  pid_t Spawn(const char* name, std::vector<std::string> arguments) {
    const std::string program = (m_dir / name).string();
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);  // the client writes its log under the folder it starts in
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    fs::current_path(previous);
    return result == 0 ? pid : 0;
  }
  void Remember(const char* name, const char* password, int autoLogin) {
    LoginUserList list;
    list.DefaultUser = name;
    list.Users.push_back({static_cast<unsigned char>(autoLogin), name, ScrambleLoginPassword(name, password), 1, 0});
    ASSERT_TRUE(SaveLoginUserList((m_dir / "config/userlist.xml").string(), list));
    if (autoLogin != 0) ASSERT_TRUE(WriteAutoLoginData((m_dir / "config/autodata.xml").string(), name, password));
  }
  // Reaps the children this test started, so that a killed one does not stay a zombie.
  static void Reap() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  shelltest::TempFolder m_folder;
  fs::path m_dir;
};

TEST_F(WatchdogRestartTest, AKilledClientComesBackLoggedInAsTheUserWhoChoseAutomaticLogin) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)))
      << "automatic login reaches the main window";
  ASSERT_TRUE(WaitFor([this] { return Running("Borlent").size() == 1; }, std::chrono::seconds(20)))
      << "the main window starts the watchdog";

  const std::vector<pid_t> first = Running("Telvane");
  ASSERT_EQ(first.size(), 1u);
  kill(first[0], SIGKILL);
  ASSERT_TRUE(WaitFor(
      [&] {
        Reap();
        const auto now = Running("Telvane");
        return now.size() == 1 && now[0] != first[0];
      },
      std::chrono::seconds(60)))
      << "the watchdog starts the client again";
  EXPECT_TRUE(StartedWithAutoLogin(Running("Telvane").front()));
  EXPECT_TRUE(WaitFor([this] { return MainWindowsShown() == 2; }, std::chrono::seconds(60)))
      << "the restarted client logs the user in by itself";
}

TEST_F(WatchdogRestartTest, WithoutAutomaticLoginTheRestartedClientWaitsAtItsLoginWindow) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Remember("nightshift", "night-pw", 0);
  ASSERT_NE(Spawn("Telvane", {}), 0);
  ASSERT_TRUE(WaitFor([this] { return Running("Telvane").size() == 1; }, std::chrono::seconds(10)));
  ASSERT_NE(Spawn("Borlent", {}), 0);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the watchdog finds the client and watches it
  const std::vector<pid_t> first = Running("Telvane");
  ASSERT_EQ(first.size(), 1u);
  kill(first[0], SIGKILL);
  ASSERT_TRUE(WaitFor(
      [&] {
        Reap();
        const auto now = Running("Telvane");
        return now.size() == 1 && now[0] != first[0];
      },
      std::chrono::seconds(60)));
  const pid_t restarted = Running("Telvane").front();
  EXPECT_TRUE(StartedWithAutoLogin(restarted));
  std::this_thread::sleep_for(std::chrono::seconds(8));
  EXPECT_EQ(Running("Telvane"), std::vector<pid_t>{restarted}) << "the login window stays open";
  EXPECT_EQ(MainWindowsShown(), 0) << "nobody is logged in";
}

}  // namespace
