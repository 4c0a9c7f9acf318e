// The real client and the real watchdog in a program folder of their own, against the test server: the watchdog
// that the main window started restarts a killed client with "autologin", and the restarted client logs in the
// remembered user who chose automatic login; with nobody who chose it, the restarted client stays at its login
// window and logs in nobody. An unattended start while the database is away asks nobody: it keeps trying, and
// logs in once the database answers; a second start of the folder while a copy runs is refused and leaves that
// copy alone. The first start's passwords a client started by hand carries reach neither its watchdog nor what
// the system shows of the client's own environment.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/client/shell/RunningProgram.h"
#include "tests/support/Relay.h"

namespace {

using shelltest::WaitFor;

class WatchdogRestartTest : public shelltest::RunningProgramTest {};

TEST_F(WatchdogRestartTest, AKilledClientComesBackLoggedInAsTheUserWhoChoseAutomaticLogin) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)))
      << "automatic login reaches the main window";
  const std::vector<pid_t> first = Running("Telvane");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return WatchdogWatches(first[0]); }, std::chrono::seconds(20)))
      << "the main window starts the watchdog, which watches the client";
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
  const pid_t watchdog = Spawn("Borlent", {});
  ASSERT_NE(watchdog, 0);
  const std::vector<pid_t> first = Running("Telvane");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return HoldsOpen(watchdog, first[0]); }, std::chrono::seconds(20)))
      << "the watchdog finds the client and watches it";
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
  std::this_thread::sleep_for(std::chrono::seconds(8));  // the time an automatic login takes: none may come in it
  EXPECT_EQ(Running("Telvane"), std::vector<pid_t>{restarted}) << "the login window stays open";
  EXPECT_EQ(MainWindowsShown(), 0) << "nobody is logged in";
}

TEST_F(WatchdogRestartTest, AnUnattendedStartWhileTheDatabaseIsAwayLogsInOnceItAnswers) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  telvane::test::Relay relay(Db().host(), Db().port());
  relay.SetUp(false);
  WriteSettings(relay.port());
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return LogEntries("database not reached, connecting again") >= 2; },
                      std::chrono::seconds(90)))
      << "the start tries again and again, with nobody asked";
  EXPECT_EQ(MainWindowsShown(), 0);
  relay.SetUp(true);
  EXPECT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(90)))
      << "the start goes on by itself once the database answers";
  // The logged-in client starts its watchdog: until that child has run its own program it still shows as a
  // client, so the one client is awaited, not read at once.
  EXPECT_TRUE(WaitFor([this] { return Running("Telvane").size() == 1; }, std::chrono::seconds(10)));
}

// One copy per program folder: a second start while the first runs logged in (as a watchdog start, which asks
// nobody) ends by itself with its refusal logged, and the running copy stays the only one.
TEST_F(WatchdogRestartTest, ASecondStartOfTheFolderIsRefusedAndTheRunningCopyStays) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Remember("nightshift", "night-pw", 1);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  const std::vector<pid_t> first = Running("Telvane");
  ASSERT_EQ(first.size(), 1u);
  const pid_t second = Spawn("Telvane", {"autologin"});
  ASSERT_NE(second, 0);
  const auto refusals = [this] {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "jslog", error)) {
      const std::string text = shelltest::ReadAll(entry.path());
      for (size_t at = text.find("already runs from this folder"); at != std::string::npos;
           at = text.find("already runs from this folder", at + 1)) {
        ++count;
      }
    }
    return count;
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        Reap();
        return kill(second, 0) != 0;
      },
      std::chrono::seconds(20)))
      << "the second copy ends by itself";
  EXPECT_EQ(refusals(), 1);
  EXPECT_EQ(Running("Telvane"), first) << "the running copy stays, and it is the only one";
  EXPECT_EQ(MainWindowsShown(), 1);
}

TEST_F(WatchdogRestartTest, TheFirstStartsPasswordsLeaveTheClientsEnvironmentBeforeItStartsItsWatchdog) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Remember("nightshift", "night-pw", 1);
  const std::vector<std::pair<const char*, std::string>> secrets = {
      {"TELVANE_DB_PASSWORD", "db-secret-5e1f"}, {"TELVANE_ADMIN_PASSWORD", "admin-secret-9a7c"},
      {"TELVANE_APPPWD", "app-secret-3b2d"}};
  for (const auto& [name, value] : secrets) setenv(name, value.c_str(), 1);
  const pid_t client = Spawn("Telvane", {"autologin"});
  for (const auto& [name, value] : secrets) unsetenv(name);
  ASSERT_NE(client, 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return WatchdogWatches(client); }, std::chrono::seconds(20)));
  const std::vector<pid_t> watchdogs = Running("Borlent");
  ASSERT_EQ(watchdogs.size(), 1u);
  for (const pid_t pid : {client, watchdogs[0]}) {
    const std::string environment = shelltest::ReadAll(std::filesystem::path("/proc") / std::to_string(pid) / "environ");
    ASSERT_NE(environment.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << pid;
    for (const auto& [name, value] : secrets) EXPECT_EQ(environment.find(value), std::string::npos) << pid << " " << name;
  }
}

}  // namespace
