// Processes: command-line splitting, spawning, the snapshot, terminate/wait/exit codes, image paths.
#include "platform/win/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/error.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"
#include "tests/support/Wait.h"

// POSIX leaves this declaration to the program. SpawnOutsideTheLayer passes it on, so its
// processes get the test's own environment.
extern char** environ;

namespace {

using Args = std::vector<std::wstring>;

// The program name and the arguments follow different rules. In the name a backslash before the
// closing quote is plain, so "C:\trailing\" gives C:\trailing\, while in an argument the same \"
// stands for a literal quote.
TEST(CommandLine, SplitsTheWindowsWay) {
  struct Case {
    const wchar_t* line;
    Args expected;
  } cases[] = {
      {L"\"C:\\Program Files\\Telvane\\Telvane.exe\" autologin",
       {L"C:\\Program Files\\Telvane\\Telvane.exe", L"autologin"}},
      {L"prog  a\tb ", {L"prog", L"a", L"b"}},
      {L"C:\\dir\\ a\\b", {L"C:\\dir\\", L"a\\b"}},        // backslashes are plain away from quotes
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},                      // \" is a quote
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},              // \\" is a backslash, then quoting
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},                  // "" inside quotes is a quote
      {L"p \"\"", {L"p", L""}},                            // an empty quoted argument
      {L"\"C:\\trailing\\\" x", {L"C:\\trailing\\", L"x"}},  // the program name ends at its quote
      {L"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(win::SplitCommandLine(c.line), c.expected) << c.line;
}

// A started process with both handles closed at the end.
struct Child {
  PROCESS_INFORMATION info{};
  bool started = false;

  // The command line is taken by value because CreateProcessW wants a buffer it may write to,
  // which data() of this copy provides.
  explicit Child(std::wstring commandLine, LPCWSTR application = nullptr, DWORD flags = 0,
                 LPVOID environment = nullptr, LPCWSTR folder = nullptr, BOOL inherit = FALSE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started = CreateProcessW(application, commandLine.data(), nullptr, nullptr, inherit, flags, environment,
                             folder, &startup, &info);
  }
  // Ends the process before closing its handles, so a 30 second sleeper does not outlive a test
  // that failed half way. For a child that has already ended the terminate call fails without harm
  // and the wait returns at once. A child that never started has no handles to close.
  ~Child() {
    if (!started) return;
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 5000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  // Waits first, because the code of a running process reads as STILL_ACTIVE. If the wait times
  // out the test is marked as failed, but the call still returns.
  DWORD ExitCode() {
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
  }
};

// Walks the list to its end even after a match, so that the last error can be checked: it must be
// ERROR_NO_MORE_FILES, set when the walk runs out. Returns a copy of the entry, or nothing if the
// pid is not listed.
std::optional<PROCESSENTRY32W> FindInSnapshot(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  // The size has to be set before the first call; an entry with a wrong size is refused.
  entry.dwSize = sizeof entry;
  std::optional<PROCESSENTRY32W> found;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) found = entry;
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  CloseHandle(snapshot);
  return found;
}

std::wstring RealPathInProgramForm(const char* path) {
  return win::ToWindowsPath(std::filesystem::canonical(path).string());
}

TEST(Process, SleepIsSeenInTheSnapshotTerminatedWaitedAndReportsTheCode) {
  Child sleeper(L"\"/bin/sleep\" 30");
  ASSERT_TRUE(sleeper.started) << GetLastError();
  const DWORD pid = sleeper.info.dwProcessId;
  EXPECT_EQ(GetProcessId(sleeper.info.hProcess), pid);

  auto entry = FindInSnapshot(pid);
  ASSERT_TRUE(entry);
  // The file on disk is just "sleep"; the snapshot adds the suffix that Windows code compares
  // against.
  EXPECT_STREQ(entry->szExeFile, L"sleep.exe");
  EXPECT_EQ(entry->th32ParentProcessID, GetCurrentProcessId());
  EXPECT_GE(entry->cntThreads, 1u);

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(sleeper.info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // A timeout of 0 only polls, so this shows the handle is not signalled while the process runs.
  EXPECT_EQ(WaitForSingleObject(sleeper.info.hProcess, 0), WAIT_TIMEOUT);

  EXPECT_TRUE(TerminateProcess(sleeper.info.hProcess, 42));
  EXPECT_EQ(WaitForSingleObject(sleeper.info.hThread, 5000), WAIT_OBJECT_0) << "the thread handle ends with it";
  EXPECT_EQ(sleeper.ExitCode(), 42u);
  EXPECT_FALSE(FindInSnapshot(pid)) << "an ended child is not listed";
  // The error is cleared so that the value checked below can only come from the second terminate
  // call, which must fail on an ended process.
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(sleeper.info.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// In the last case the shell signals itself and so ends without an exit status of its own. The
// expected code is 128 plus the signal number: 128 + 15 = 143 for SIGTERM.
TEST(Process, ExitCodesOfProgramsThatEndByThemselves) {
  struct Case {
    const wchar_t* line;
    DWORD code;
  } cases[] = {
      {L"/bin/sh -c \"exit 7\"", 7},
      {L"/bin/true", 0},
      {L"/bin/sh -c \"kill -TERM $$\"", 128 + 15},
  };
  for (const auto& c : cases) {
    Child child(c.line);
    ASSERT_TRUE(child.started) << c.line;
    EXPECT_EQ(child.ExitCode(), c.code) << c.line;
  }
}

// When an application is given, it alone picks the program: in the third case the line is "x", yet
// \bin\true runs.
TEST(Process, ProgramNamesMapTheExeSuffixAndSearchPath) {
  struct Case {
    const wchar_t* application;
    const wchar_t* line;
  } cases[] = {
      {L"/bin/true.exe", L"true.exe"},  // an application path with the suffix
      {nullptr, L"true.EXE"},            // a bare name in PATH, any letter case
      {L"\\bin\\true", L"x"},            // Windows separators
  };
  for (const auto& c : cases) {
    Child child(c.line, c.application);
    ASSERT_TRUE(child.started) << c.line;
    EXPECT_EQ(child.ExitCode(), 0u) << c.line;
  }
  SetLastError(0);
  Child missing(L"no-such-program-here.exe");
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // With neither an application nor a word in the line there is nothing to start.
  EXPECT_FALSE(Child(L"", nullptr).started);
  // Starting suspended is refused outright; the child is not run at once instead.
  Child suspended(L"/bin/true", nullptr, CREATE_SUSPENDED);
  EXPECT_FALSE(suspended.started);
}

TEST(Process, CurrentFolderAndEnvironmentBlockReachTheChild) {
  auto folder = std::filesystem::temp_directory_path() / ("winkern_cwd_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    // The folder is passed in Windows form and must be mapped back. The shell then writes to a
    // relative name, so where.txt turns up here only if the child really started in this folder.
    const std::wstring windowsFolder = win::ToWindowsPath(folder.string());
    Child child(L"/bin/sh -c \"pwd > where.txt\"", nullptr, 0, nullptr, windowsFolder.c_str());
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.ExitCode(), 0u);
  }
  std::string where;
  std::getline(std::ifstream(folder / "where.txt"), where);
  EXPECT_EQ(where, std::filesystem::canonical(folder).string());
  std::filesystem::remove_all(folder);

  // Each variable ends in a NUL, and the literal's own terminator adds the second NUL that closes
  // the block.
  const wchar_t block[] = L"WINKERN_A=one\0WINKERN_B=two\0";
  // HOME is not in the block, so it must expand to nothing. If the test's own environment leaked
  // in, the text would be longer than "onetwo" and the shell would return 1.
  Child child(L"/bin/sh -c \"test \\\"$WINKERN_A$WINKERN_B$HOME\\\" = onetwo\"", nullptr,
              CREATE_UNICODE_ENVIRONMENT, const_cast<wchar_t*>(block));
  ASSERT_TRUE(child.started);
  EXPECT_EQ(child.ExitCode(), 0u) << "exactly the block's variables";
}

TEST(Process, DescriptorsAreInheritedOnlyWhenAsked) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // Descriptors 0 to 2 are the standard streams, which a child has in any case, so they would
  // prove nothing.
  ASSERT_GE(fd, 3);
  std::wstring line = L"/bin/sh -c \"test -e /proc/self/fd/" + std::to_wstring(fd) + L"\"";
  // Without close-on-exec the descriptor would pass to the child by default, so the FALSE round
  // shows that the layer holds it back. The shell's test gives 1 when the descriptor is absent and
  // 0 when it is there.
  for (BOOL inherit : {FALSE, TRUE}) {
    Child child(line, nullptr, 0, nullptr, nullptr, inherit);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.ExitCode(), inherit ? 0u : 1u) << inherit;
  }
  close(fd);
}

TEST(Process, ImagePathIsTheRealExecutableAndStartsItAgain) {
  Child sleeper(L"/bin/sleep 30");
  ASSERT_TRUE(sleeper.started);
  wchar_t path[MAX_PATH];
  // The size goes in as the buffer's capacity and comes out as the path's length without the NUL,
  // so it is set again before each call.
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(sleeper.info.hProcess, 0, path, &size));
  const std::wstring expected = RealPathInProgramForm("/bin/sleep");
  EXPECT_EQ(std::wstring(path), expected);
  EXPECT_EQ(size, expected.size());
  EXPECT_EQ(K32GetModuleFileNameExW(sleeper.info.hProcess, nullptr, path, MAX_PATH), expected.size());
  EXPECT_EQ(GetModuleFileNameExW(sleeper.info.hProcess, nullptr, path, 4), 3u) << "cut to the buffer";

  // The two calls differ on a short buffer: this one fails, while GetModuleFileNameExW above fills
  // 4 places with 3 characters and a NUL.
  size = 3;
  SetLastError(0);
  EXPECT_FALSE(QueryFullProcessImageNameW(sleeper.info.hProcess, 0, path, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The watchdog restarts from that path, quoted, with an argument.
  Child again(L"\"" + expected + L"\" 0", expected.c_str());
  ASSERT_TRUE(again.started);
  EXPECT_EQ(again.ExitCode(), 0u);

  size = MAX_PATH;
  EXPECT_TRUE(QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &size));
  EXPECT_EQ(std::wstring(path), RealPathInProgramForm("/proc/self/exe"));
  TerminateProcess(sleeper.info.hProcess, 0);
  WaitForSingleObject(sleeper.info.hProcess, 5000);
  size = MAX_PATH;
  EXPECT_FALSE(QueryFullProcessImageNameW(sleeper.info.hProcess, 0, path, &size)) << "ended";
}

// Starts a program with posix_spawn directly, so the layer has no record of it. The caller must
// reap it with waitpid. A null argument simply ends the argument list early.
pid_t SpawnOutsideTheLayer(const char* program, const char* argument) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(Process, OpenProcessControlsProcessesItDidNotStart) {
  pid_t pid = SpawnOutsideTheLayer("/bin/sleep", "30");
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(GetProcessId(process), static_cast<DWORD>(pid));
  EXPECT_EQ(WaitForSingleObject(process, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(process, 5));
  // The test is the parent and has not called waitpid yet, so the ended process is still a zombie
  // here. The layer has to count that as ended.
  EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "signalled though not reaped by the layer";
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(process);
  waitpid(pid, nullptr, 0);

  SetLastError(0);
  // Linux never hands out a pid this high, so no process can be behind it.
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
  GetExitCodeProcess(self, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  CloseHandle(self);
}

TEST(Process, OpenProcessOnAChildSharesItsExitCode) {
  Child child(L"/bin/sh -c \"exit 3\"");
  ASSERT_TRUE(child.started);
  // The shell may already have ended by now; opening it must work all the same. Linux hands out an
  // exit status only once, so both handles have to draw on one stored code.
  HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, child.info.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(child.ExitCode(), 3u);
  DWORD code = 0;
  GetExitCodeProcess(opened, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(opened);
}

// Reads the state letter from the stat line, "pid (name) state ...". The name may itself hold
// spaces and brackets, so the last ")" is the one that counts: in "12 (a) b) S 1" it is at 8 and
// the state at 10. Gives NUL when the process is gone.
char ProcState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '\0' : text[close + 2];
}

TEST(Snapshot, LeavesOutZombiesAndListsThisProgramWithTheExeSuffix) {
  // The process stays a zombie, and its pid stays taken, until the waitpid below.
  pid_t zombie = SpawnOutsideTheLayer("/bin/true", nullptr);
  ASSERT_TRUE(telvane::test::WaitUntil([&] { return ProcState(zombie) == 'Z'; }, 5000, 10));
  EXPECT_FALSE(FindInSnapshot(static_cast<DWORD>(zombie)));
  waitpid(zombie, nullptr, 0);

  auto self = FindInSnapshot(GetCurrentProcessId());
  ASSERT_TRUE(self);
  const std::string name = std::filesystem::canonical("/proc/self/exe").filename().string() + ".exe";
  EXPECT_EQ(std::wstring(self->szExeFile), std::wstring(name.begin(), name.end()));
}

// Waits until the process runs the given file (a new process still runs its parent's until it has exec'd).
bool RunsFile(pid_t pid, const std::filesystem::path& file) {
  return telvane::test::WaitUntil(
      [&] {
        // The error_code form keeps a link that cannot be read from throwing; it gives an empty
        // path, which does not match, and the wait goes on.
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == file;
      },
      5000, 10);
}

// What tells a program's own processes from another user's or another folder's of the same name.
TEST(Snapshot, EntriesNameTheirOwnerAndTheFullPathOfTheirExecutable) {
  auto self = FindInSnapshot(GetCurrentProcessId());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->th32OwnerId, win::CurrentUserId());
  EXPECT_EQ(std::wstring(self->szExePath), win::ToWindowsPath(std::filesystem::canonical("/proc/self/exe").string()));

  // A path that does not fit the entry is left out, never cut to a folder it is not in.
  std::string pattern = (std::filesystem::temp_directory_path() / "snapshot-XXXXXX").string();
  // Made canonical because RunsFile compares with the exe link, which holds the resolved path.
  const std::filesystem::path root = std::filesystem::canonical(mkdtemp(pattern.data()));
  // The three names add up to 300 characters, more than MAX_PATH (260), while each stays below the
  // 255 a single file name may have.
  const std::filesystem::path deep = root / std::string(120, 'a') / std::string(120, 'b') / std::string(60, 'c');
  std::filesystem::create_directories(deep);
  const std::filesystem::path program = deep / "Borlent";
  std::filesystem::copy_file("/bin/sleep", program);
  pid_t pid = SpawnOutsideTheLayer(program.c_str(), "30");
  ASSERT_TRUE(RunsFile(pid, program));
  auto far = FindInSnapshot(static_cast<DWORD>(pid));
  ASSERT_TRUE(far);
  EXPECT_STREQ(far->szExeFile, L"Borlent.exe");
  EXPECT_STREQ(far->szExePath, L"");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(root);

  if (geteuid() != 0) {
    // Without root another account's process is the system's first one, whose executable is not ours to read.
    auto first = FindInSnapshot(1);
    ASSERT_TRUE(first);
    EXPECT_NE(first->th32OwnerId, win::CurrentUserId());
    EXPECT_STREQ(first->szExePath, L"");
    return;
  }
  pid_t other = fork();
  if (other == 0) {
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
    // The group is changed first: once the user is no longer root, the process may not change its
    // group any more.
    if (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0) execv(argv[0], argv);
    // Leaves without running the exit handlers of the test program, of which this is a forked
    // copy.
    _exit(127);
  }
  ASSERT_TRUE(RunsFile(other, std::filesystem::canonical("/bin/sleep")));
  auto entry = FindInSnapshot(static_cast<DWORD>(other));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->th32OwnerId, 65534u);
  EXPECT_NE(entry->th32OwnerId, win::CurrentUserId());
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

TEST(Snapshot, RejectsWhatItDoesNotSupport) {
  SetLastError(0);
  EXPECT_EQ(CreateToolhelp32Snapshot(0x8 /* modules */, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  // Far smaller than the structure, as if the size had not been set properly.
  entry.dwSize = 8;
  EXPECT_FALSE(Process32FirstW(snapshot, &entry));
  CloseHandle(snapshot);
  entry.dwSize = sizeof entry;
  EXPECT_FALSE(Process32FirstW(INVALID_HANDLE_VALUE, &entry));
}

TEST(Process, AChildWhoseHandlesAreClosedIsReapedWhenItEnds) {
  PROCESS_INFORMATION info{};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // An array, not a pointer to a literal, because CreateProcessW may write to the line.
  wchar_t line[] = L"/bin/sleep 0.05";
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                             &startup, &info));
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  const std::string stat = "/proc/" + std::to_string(info.dwProcessId);
  // With both handles closed nobody can wait for the child, so the layer must reap it unasked. A
  // zombie still has its folder in /proc, so only reaping makes it vanish.
  EXPECT_TRUE(telvane::test::WaitUntil([&] { return !std::filesystem::exists(stat); }, 10000, 10))
      << "left behind as a zombie";
}

}  // namespace
