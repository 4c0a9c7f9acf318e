// The watch loop on the real process layer: a stand-in client named like the client is killed and must come
// back with "autologin".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/codepage.h"
#include "platform/win/handle.h"
#include "platform/win/path.h"
#include "platform/win/process.h"
#include "watchdog/Watchdog.h"
#include "watchdog/Win32SystemApi.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  CWatchdogLog log(clock, [&](const std::string& path, const char* mode) {
    return fopen((folder / path.substr(3)).c_str(), mode);
  });
  CWatchdog watchdog(processes, clock, log);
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
