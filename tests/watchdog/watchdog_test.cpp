// The watch loop over a scripted process table and clock: which processes count as its client (this user's, of its
// own folder, by exact name), restarts, the restart limit and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/watchdog/FakeSystem.h"
#include "watchdog/Watchdog.h"

namespace fs = std::filesystem;

namespace {

// The log is compared byte for byte, so the expected text is kept in the log's code page and not
// in this source's encoding.
const char kOpenFailedGbk[] =  // "无法打开应用程序，请检查权限" in code page 936
    "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd3\xa6\xd3\xc3\xb3\xcc\xd0\xf2\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xc8\xa8\xcf\xde";

// mkdtemp writes the final name into the pattern itself, so the pattern has to be a writable
// string.
fs::path makeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "watchdog-test-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Binary mode keeps the "\r\n" line ends that the log checks compare.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program folder of the watchdog under test.
constexpr const wchar_t* kFolder = L"/opt/t/";

// The loop with its fake system; "E:\" is a temporary folder.
class WatchdogTest : public ::testing::Test {
 protected:
  // The opener drops the three characters of "E:\", so "E:\20240305070809.txt" becomes
  // 20240305070809.txt in the temporary folder. It notes the name before it may refuse, so failed
  // attempts are listed too.
  WatchdogTest()
      : folder(makeTempFolder()),
        log(sys,
            [this](const std::string& path, const char* mode) -> FILE* {
              logNames.push_back(path);
              if (failLogOpen) return nullptr;
              return fopen((folder / path.substr(3)).c_str(), mode);
            },
            [this](const char* text) { console += text; }),
        watchdog(sys, sys, log, kFolder) {}
  ~WatchdogTest() override { fs::remove_all(folder); }

  // Tests the condition before each step, so one that already holds runs no step, and once more
  // when the loop ends. The step cap makes a condition that never comes true fail the test instead
  // of hanging it.
  bool stepUntil(const std::function<bool()>& done, int maxSteps = 5000) {
    for (int i = 0; i < maxSteps; ++i) {
      if (done()) return true;
      if (!watchdog.step()) return done();
    }
    return false;
  }
  // Gives 0 when no process is watched, because the fake knows no such handle.
  DWORD watchedId() const { return sys.processIdOf(watchdog.watchedProcess()); }
  // Reads the file of the latest open attempt; without any attempt the text is empty.
  std::string logText() const { return logNames.empty() ? "" : readFile(folder / logNames.back().substr(3)); }
  // The loop's waits differ in length, so counting one exact length tells them apart: 500 ms
  // between look-ups, 1000 ms after a failed open, 100 ms while polling.
  int sleepsOf(DWORD ms) const { return static_cast<int>(std::count(sys.sleeps.begin(), sys.sleeps.end(), ms)); }

  // Members are built in this order. The system, the folder and what the log's callbacks use must
  // stay ahead of the log and the watchdog, which are handed references to them.
  FakeSystem sys;
  fs::path folder;
  std::vector<std::string> logNames;
  bool failLogOpen = false;
  std::string console;
  CWatchdogLog log;
  CWatchdog watchdog;
};

// Leaves the other fields at their defaults: one thread, the watchdog's own user and a readable
// path. Name and path are separate, so a test can let them disagree.
FakeSystem::Process client(const wchar_t* exe, const wchar_t* path, DWORD endsAt = FakeSystem::kNever) {
  FakeSystem::Process p;
  p.exeFile = exe;
  p.path = path;
  p.endsAt = endsAt;
  return p;
}

}  // namespace

// The comparison is case-sensitive and covers the whole name. Every process has the path /opt/t/x,
// so only its exe name and thread count can decide.
TEST_F(WatchdogTest, RecognisesOnlyTheExactClientNames) {
  struct Case {
    const wchar_t* exe;
    DWORD threads;
    bool isClient;
  } cases[] = {
      {L"Telvane.exe", 1, true},      {L"Telvane_d.exe", 3, true},    {L"telvane.exe", 1, false},
      {L"TELVANE.EXE", 1, false},     {L"Telvane_D.exe", 1, false},   {L"Telvane", 1, false},
      {L"Telvane.exe.old", 1, false}, {L"MyTelvane.exe", 1, false},   {L"Borlent.exe", 1, false},
      {L"Telvane.exe", 0, false},  // an exiting process without threads is not a client
  };
  for (const Case& c : cases) {
    FakeSystem system;
    FakeSystem::Process p = client(c.exe, L"/opt/t/x");
    p.threads = c.threads;
    system.addProcess(42, p);
    CWatchdog dog(system, system, log, kFolder);
    SCOPED_TRACE(testing::Message() << "exe " << fs::path(c.exe).string() << " threads " << c.threads);
    // A look-up that finds no client returns 0.
    EXPECT_EQ(dog.findClientProcess(), c.isClient ? 42u : 0u);
    EXPECT_EQ(dog.isClientRunning(L"Telvane.exe", L"Telvane_d.exe"), c.isClient);
  }
  FakeSystem debugOnly;
  debugOnly.addProcess(7, client(L"Telvane_d.exe", L"/opt/t/x"));
  CWatchdog dog(debugOnly, debugOnly, log, kFolder);
  // With a null second name only the first one is looked for, so the running debug client does not
  // count.
  EXPECT_FALSE(dog.isClientRunning(L"Telvane.exe", nullptr));
  EXPECT_TRUE(dog.isClientRunning(L"Telvane.exe", L"Telvane_d.exe"));
}

// The two sleep counts together show that each step made one 500 ms wait and no other. The foreign
// process is never even opened.
TEST_F(WatchdogTest, WithoutClientKeepsLookingEveryHalfSecondAndLogsNothing) {
  sys.addProcess(5, client(L"bash", L"/bin/bash"));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(watchdog.step());
  EXPECT_EQ(watchdog.state(), CWatchdog::State::Looking);
  EXPECT_EQ(sleepsOf(500), 200);
  EXPECT_EQ(sys.sleeps.size(), 200u);
  EXPECT_TRUE(sys.opened.empty());
  EXPECT_TRUE(sys.launches.empty());
  EXPECT_TRUE(logNames.empty());
}

// The second folder is written with backslashes while the process path has forward slashes, so the
// two spellings must match. The quotes in the command line keep a path with a space in one piece.
TEST_F(WatchdogTest, RestartsTheEndedClientFromItsOwnPathWithAutologin) {
  struct Case {
    const wchar_t* exe;
    const wchar_t* folder;
    const wchar_t* path;
    const wchar_t* commandLine;
  } cases[] = {
      {L"Telvane.exe", L"/opt/Telvane Client/", L"/opt/Telvane Client/Telvane.exe",
       L"\"/opt/Telvane Client/Telvane.exe\" autologin"},
      {L"Telvane_d.exe", L"\\srv\\debug\\", L"/srv/debug/Telvane_d.exe", L"\"/srv/debug/Telvane_d.exe\" autologin"},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    system.addProcess(100, client(c.exe, c.path, 2000));
    CWatchdog dog(system, system, log, c.folder);
    // The launch and its confirmation happen in one step, so the state checked after this loop is
    // already Watching.
    for (int i = 0; i < 100 && system.launches.empty(); ++i) ASSERT_TRUE(dog.step());
    ASSERT_EQ(system.launches.size(), 1u);
    EXPECT_EQ(system.launches[0].application, c.path);
    EXPECT_EQ(system.launches[0].commandLine, c.commandLine);
    // The started process is watched and the ended one's handle is closed.
    EXPECT_EQ(dog.state(), CWatchdog::State::Watching);
    // The fake numbers launched processes from 1000.
    EXPECT_EQ(system.processIdOf(dog.watchedProcess()), 1000u);
    EXPECT_EQ(system.openHandles(), 1u);
    // Only the first client was opened by id; the restarted one is watched through the handle its
    // launch returned.
    EXPECT_EQ(system.opened, std::vector<DWORD>{100});
    EXPECT_EQ(dog.restartCount(), 0);
  }
}

// A restart that is seen to work clears the count of losses, so eight crashes in a row must not
// trip the limit.
TEST_F(WatchdogTest, ConfirmedRestartsNeverEndTheWatchdog) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 1000));
  // Every restarted client shows and then crashes a second later.
  sys.onLaunch = [this](const FakeSystem::Launch&) {
    FakeSystem::Process p;
    // The fake raises the start time to the moment of launch, so each client lives exactly one
    // second.
    p.endsAt = sys.now + 1000;
    return std::optional(p);
  };
  ASSERT_TRUE(stepUntil([&] { return sys.launches.size() == 8; }));
  EXPECT_NE(watchdog.state(), CWatchdog::State::Ended);
  // All eight launches must fall within the limit's thirty seconds, or surviving them would prove
  // nothing.
  EXPECT_LT(sys.now, 30000u);
  EXPECT_EQ(watchdog.restartCount(), 0);
}

// Process 200 runs all along, so when 100 ends at 2 s the loop goes through the grace and adopts
// it. From that moment id 100 belongs to an unrelated process, which must not be taken for the
// client.
TEST_F(WatchdogTest, AnotherRunningClientIsWatchedByItsOwnIdInsteadOfRestarting) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 2000));
  sys.addProcess(200, client(L"Telvane_d.exe", L"/opt/t/Telvane_d.exe"));
  FakeSystem::Process reuser = client(L"sleep", L"/bin/sleep");  // takes the ended client's id
  reuser.startsAt = 2000;
  sys.addProcess(100, reuser);
  ASSERT_TRUE(stepUntil([&] { return watchdog.state() == CWatchdog::State::Grace; }));
  ASSERT_TRUE(stepUntil([&] { return watchdog.state() != CWatchdog::State::Grace; }));

  EXPECT_EQ(watchdog.state(), CWatchdog::State::Watching);
  EXPECT_EQ(watchedId(), 200u);
  EXPECT_EQ(sys.opened, (std::vector<DWORD>{100, 200}));  // the ended process's id is never opened again
  EXPECT_TRUE(sys.launches.empty());
  EXPECT_EQ(sleepsOf(100), 50);  // the whole 5 s grace
  EXPECT_STREQ(watchdog.restartPath(), L"/opt/t/Telvane_d.exe");

  // When that one ends too, it is restarted from its own path.
  sys.endProcess(200);
  // No step has run since 200 became the watched process, so its end is set before the loop waits
  // on it. The fake answers a wait on a process without an end with WAIT_FAILED.
  ASSERT_TRUE(stepUntil([&] { return !sys.launches.empty(); }));
  EXPECT_EQ(sys.launches[0].application, L"/opt/t/Telvane_d.exe");
}

// Two program folders on one machine, or another user's client: only this user's client of the watchdog's own
// folder is found, watched, kept instead of a restart, or started again.
TEST_F(WatchdogTest, OnlyThisUsersClientOfItsOwnFolderCounts) {
  // All strangers carry the client's exact exe name, leaving only folder, user and readable path
  // to tell them apart. An unreadable path appears in the snapshot as an empty string.
  auto stranger = [](const wchar_t* path, bool ownUser, bool pathReadable) {
    FakeSystem::Process p = client(L"Telvane.exe", path);
    p.ownUser = ownUser;
    p.pathReadable = pathReadable;
    return p;
  };
  // "/opt/t2/" shares the letters of "/opt/t" but not the closing slash of "/opt/t/", so a prefix
  // check has to include that slash.
  struct Case {
    const char* name;
    FakeSystem::Process other;
  } cases[] = {
      {"a client of another folder", stranger(L"/opt/other/Telvane.exe", true, true)},
      {"a client of a folder whose name starts alike", stranger(L"/opt/t2/Telvane.exe", true, true)},
      {"another user's client in this folder", stranger(L"/opt/t/Telvane.exe", false, true)},
      {"another user's client whose path cannot be read", stranger(L"/opt/t/Telvane.exe", false, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.addProcess(50, c.other);  // first in the snapshot
    system.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 2000));
    CWatchdog dog(system, system, log, kFolder);
    // The stranger never ends, so if it counted as a client it would still be there after the
    // grace and no launch would follow.
    for (int i = 0; i < 100 && system.launches.empty(); ++i) ASSERT_TRUE(dog.step());
    EXPECT_EQ(system.opened, std::vector<DWORD>{100}) << "the stranger was watched";
    ASSERT_EQ(system.launches.size(), 1u) << "the stranger kept the own client from coming back";
    EXPECT_EQ(system.launches[0].application, L"/opt/t/Telvane.exe");
    EXPECT_EQ(system.launches[0].commandLine, L"\"/opt/t/Telvane.exe\" autologin");
    EXPECT_EQ(dog.state(), CWatchdog::State::Watching);
    EXPECT_EQ(system.processIdOf(dog.watchedProcess()), 1000u) << "the started client is watched";
  }
}

// The second client runs from 1.5 s to 3.5 s and the watched one ends at 2 s. It is therefore
// present when the grace begins and gone 1.5 s into it, and it is never opened.
TEST_F(WatchdogTest, ClientThatLeavesDuringTheGraceDoesNotPreventTheRestart) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 2000));
  FakeSystem::Process leaving = client(L"Telvane.exe", L"/opt/t/Telvane.exe", 3500);
  leaving.startsAt = 1500;
  sys.addProcess(200, leaving);
  ASSERT_TRUE(stepUntil([&] { return !sys.launches.empty(); }));
  EXPECT_EQ(sys.launches[0].application, L"/opt/t/Telvane.exe");
  EXPECT_EQ(sys.opened, std::vector<DWORD>{100});
}

// Each series is measured from its first loss to its fourth: 29999 ms ends the watchdog, 30000 ms
// does not. In the wrap case the tick count overflows, yet unsigned subtraction still gives 29999.
TEST(RestartLimitTest, EndsOnTheFourthUnconfirmedLossWithinThirtySeconds) {
  struct Case {
    const char* name;
    std::vector<DWORD> lossTicks;
    std::vector<bool> ends;
  } cases[] = {
      {"inside", {0, 1000, 2000, 29999}, {false, false, false, true}},
      {"at the limit", {0, 1000, 2000, 30000}, {false, false, false, false}},
      {"across the wrap", {0xFFFFF000u, 0xFFFFFF00u, 10, 0xFFFFF000u + 29999}, {false, false, false, true}},
      {"counting starts over", {0, 1, 2, 30000, 40000, 40001, 40002, 69999}, {false, false, false, false, false,
                                                                           false, false, true}},
      {"new series after the limit", {0, 1, 2, 30000, 40000, 40001, 40002, 70000}, {false, false, false, false,
                                                                                 false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartLimit limit;
    // In "counting starts over" the loss at 30000 closes the old series without opening the next.
    // If it opened one, 40002 would be the fourth loss in 10002 ms; the new series starts at 40000
    // instead, and 69999 ends it.
    for (size_t i = 0; i < c.lossTicks.size(); ++i) EXPECT_EQ(limit.reached(c.lossTicks[i]), c.ends[i]) << i;
  }
  RestartLimit confirmedBetween;
  for (DWORD tick : {0u, 1u, 2u}) EXPECT_FALSE(confirmedBetween.reached(tick));
  // Without this reset the loss at tick 3 would be the fourth within the window.
  confirmedBetween.confirmed();
  for (DWORD tick : {3u, 4u, 5u}) EXPECT_FALSE(confirmedBetween.reached(tick));
}

// A five-second launch adds 15 s to the clock between the first and the fourth loss, which takes
// the fourth out of the thirty-second window.
TEST_F(WatchdogTest, UnconfirmedRestartsEndTheWatchdogOnlyWithinThirtySeconds) {
  struct Case {
    DWORD launchTakesMs;
    bool ends;
  } cases[] = {{0, true}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launchTakesMs);
    FakeSystem system;
    system.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 1000));
    // The restarted client shows in one snapshot and is gone before it can be found.
    system.onLaunch = [&](const FakeSystem::Launch&) {
      // The fake stamps the start time after this callback returns, so the new process begins once
      // the delay has passed.
      system.now += c.launchTakesMs;
      FakeSystem::Process p;
      // The snapshot that lists the process also ends it, so the next one no longer shows it.
      p.snapshotsLeft = 1;
      return std::optional(p);
    };
    CWatchdog dog(system, system, log, kFolder);
    int steps = 0;
    // Both bounds are needed: in the case that never ends, the launch count stops the loop, and
    // the step count guards against a stall.
    while (dog.step() && ++steps < 200 && system.launches.size() < 8) {
    }
    if (c.ends) {
      EXPECT_EQ(dog.state(), CWatchdog::State::Ended);
      // The first three losses each lead to a launch; the fourth ends the loop instead.
      EXPECT_EQ(system.launches.size(), 3u);
      EXPECT_EQ(dog.main(), 0);
    } else {
      EXPECT_NE(dog.state(), CWatchdog::State::Ended);
      EXPECT_EQ(system.launches.size(), 8u);
    }
  }
}

// The waits move the scripted clock, which is why the log lines are one second apart. They share
// one file, named after the first line's time.
TEST_F(WatchdogTest, UnopenableClientIsLoggedAndRetriedEverySecond) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe"));
  sys.unopenable = {100};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(watchdog.step());
  EXPECT_EQ(sys.sleeps, (std::vector<DWORD>{1000, 1000, 1000}));
  EXPECT_EQ(watchdog.state(), CWatchdog::State::Looking);
  EXPECT_EQ(logNames, std::vector<std::string>{"E:\\20240305070809.txt"});
  EXPECT_EQ(logText(), std::string("07:08:09:010 ") + kOpenFailedGbk + "\r\n" +  //
                           "07:08:10:010 " + kOpenFailedGbk + "\r\n" +           //
                           "07:08:11:010 " + kOpenFailedGbk + "\r\n");

  sys.unopenable.clear();
  // The step that opens the client only changes the state; the wait on it belongs to the next
  // step.
  ASSERT_TRUE(watchdog.step());
  EXPECT_EQ(watchdog.state(), CWatchdog::State::Watching);
  EXPECT_EQ(watchedId(), 100u);
}

// Both calls see the same failed snapshot, but only the look-up inside step() writes a line. It
// then waits the same 500 ms as when no client runs.
TEST_F(WatchdogTest, FailedSnapshotIsLoggedByTheLookUpOnly) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe"));
  sys.snapshotFails = true;
  EXPECT_FALSE(watchdog.isClientRunning(L"Telvane.exe", L"Telvane_d.exe"));
  EXPECT_TRUE(logNames.empty());
  ASSERT_TRUE(watchdog.step());
  EXPECT_EQ(watchdog.state(), CWatchdog::State::Looking);
  EXPECT_EQ(sys.sleeps, std::vector<DWORD>{500});
  EXPECT_EQ(logText(), "07:08:09:010 CreateToolhelp32Snapshot return invlid handle\r\n");
}

// Without an image path the application is empty, so the fake records the launch and then refuses
// it.
TEST_F(WatchdogTest, FailedRestartGoesBackToLookingAfterTheConfirmationPolls) {
  sys.addProcess(100, client(L"Telvane.exe", L"/opt/t/Telvane.exe", 2000));
  sys.imagePathFails = true;
  ASSERT_TRUE(stepUntil([&] { return !sys.launches.empty(); }));
  EXPECT_EQ(sys.launches[0].application, L"");
  EXPECT_EQ(sys.launches[0].commandLine, L"\"\" autologin");
  EXPECT_EQ(watchdog.state(), CWatchdog::State::Looking);
  EXPECT_EQ(watchdog.watchedProcess(), nullptr);
  // That makes 100 polls and then 60, all within the step that launched.
  EXPECT_EQ(sleepsOf(100), 160);  // 10 s waiting for the client to show, 6 s looking for it
  // The ended client's handle is released even though nothing replaced it.
  EXPECT_EQ(sys.openHandles(), 0u);
}

// The name comes from the time of the line that opens the file. The first name is lost with its
// failed open, and 2.5 s later a new one is made, which the third line keeps using.
TEST_F(WatchdogTest, LogIsNamedByItsFirstLineAndReopenedOnlyAfterAFailedOpen) {
  failLogOpen = true;
  log.writeLog("lost %d", 1);
  EXPECT_EQ(console, "open file error");

  failLogOpen = false;
  sys.now = 2500;
  log.writeLog("first %s", "line");
  sys.now = 70001;
  log.writeLog("second");
  EXPECT_EQ(logNames, (std::vector<std::string>{"E:\\20240305070809.txt", "E:\\20240305070811.txt"}));
  EXPECT_EQ(logText(), "07:08:11:510 first line\r\n07:09:19:011 second\r\n");
  EXPECT_EQ(console, "open file error");

  SYSTEMTIME t{};
  // The single-digit minute and second check the zero padding in the name.
  t.wYear = 2025, t.wMonth = 12, t.wDay = 31, t.wHour = 23, t.wMinute = 5, t.wSecond = 9;
  EXPECT_EQ(CWatchdogLog::fileNameFor(t), "E:\\20251231230509.txt");
}

// No opener is passed here, so the log's own one runs and finds the folder for drive E through the
// environment variable.
TEST(WatchdogLogTest, DriveEGoesToItsDriveFolder) {
  fs::path folder = makeTempFolder();
  setenv("TELVANE_DRIVE_E", folder.c_str(), 1);
  FakeSystem clock;
  {
    // The inner block destroys the log before its file is read back.
    CWatchdogLog log(clock);
    log.writeLog("line %d", 1);
  }
  // The environment belongs to the whole process, so the variable is removed before other tests
  // can see it.
  unsetenv("TELVANE_DRIVE_E");
  EXPECT_EQ(readFile(folder / "20240305070809.txt"), "07:08:09:010 line 1\r\n");
  fs::remove_all(folder);
}
