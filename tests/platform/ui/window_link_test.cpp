// FindWindow across processes: a dialog of a second process of this user is found by class and title, restore
// and foreground requests reach it, other titles and classes are not found, and sockets nobody listens on are
// removed.
#include "platform/ui/window_link.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;

// Reads one line from the helper's output, waiting at most `ms`.
std::string ReadLine(int fd, int ms) {
  std::string line;
  char c = 0;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || read(fd, &c, 1) != 1) return line + "<timeout>";
    if (c == '\n') return line;
    line += c;
  }
}

// A socket file whose process is gone: bound, then closed without removing the file.
void MakeStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

class WindowLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/winlink-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_runtime = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);  // a private rendezvous, shared with the helper only
    unsetenv("UI_WINDOW_LINK");
    ASSERT_EQ(mkdir((m_runtime + "/winlink").c_str(), 0700), 0);
  }
  void TearDown() override {
    StopHelper();
    std::error_code ignored;
    fs::remove_all(m_runtime, ignored);
  }

  void StartHelper(const char* title) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    m_pid = fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(WINDOW_LINK_HELPER, WINDOW_LINK_HELPER, title, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    m_out = out[0];
    ASSERT_EQ(ReadLine(m_out, 10000), "ready");
  }
  void StopHelper() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
    if (m_out >= 0) close(m_out), m_out = -1;
  }

  std::string m_runtime;
  pid_t m_pid = -1;
  int m_out = -1;
};

TEST_F(WindowLinkTest, FindsAnotherProcesssDialogAndRestoresIt) {
  const std::string stale = m_runtime + "/winlink/999999999.sock";
  MakeStaleSocket(stale);
  StartHelper("Link test window");

  HWND running = FindWindow(L"#32770", L"Link test window");
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(ui::IsRemoteWindow(running));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(FindWindow(L"#32770", L"Another window"), nullptr);
  EXPECT_EQ(FindWindow(L"Button", L"Link test window"), nullptr);
  EXPECT_EQ(FindWindow(nullptr, L"Link test window"), running);

  EXPECT_TRUE(IsIconic(running));
  ShowWindow(running, SW_RESTORE);
  EXPECT_EQ(ReadLine(m_out, 5000), "restored");
  EXPECT_FALSE(IsIconic(running));
  EXPECT_EQ(GetLastActivePopup(running), running);
  EXPECT_TRUE(SetForegroundWindow(GetLastActivePopup(running)));

  // Once the process is gone its window is not found, its handle does nothing and its socket is removed.
  const std::string socket = m_runtime + "/winlink/" + std::to_string(m_pid) + ".sock";
  StopHelper();
  EXPECT_EQ(FindWindow(L"#32770", L"Link test window"), nullptr);
  EXPECT_FALSE(SetForegroundWindow(running));
  EXPECT_FALSE(fs::exists(socket));
}

TEST_F(WindowLinkTest, RefusesAFolderOthersCanOpen) {
  ASSERT_EQ(chmod((m_runtime + "/winlink").c_str(), 0755), 0);
  StartHelper("Open folder window");  // the helper cannot listen there; the test process must not ask there
  EXPECT_EQ(FindWindow(L"#32770", L"Open folder window"), nullptr);
}

}  // namespace
