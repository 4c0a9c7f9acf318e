#include "core/DebugLog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/WriteLog.h"
#include "tests/support/TimeScale.h"

namespace fs = std::filesystem;

namespace {

TEST(DebugConfig, ParsesSettingsFoundAnywhereInTheText) {
  const struct {
    const char* text;
    int file;
    int network;
    const char* ip;
    const char* folder;
    int showFileLine;
  } cases[] = {
      {"file=1;network=1;monitor_ip=192.0.2.7;", 1, 1, "192.0.2.7", "e:", 0},
      {"junk network=2; file=0; showfileline=1;", 0, 2, "", "e:", 1},
      {"file=1", 0, 0, "", "e:", 0},                             // no ";": not applied
      {"file=1;monitor_ip=192.0.2.7", 1, 0, "127.0.0.1", "e:", 0},  // monitor_ip= without ";"
      {"debugfilepath=d:\\dbg;file=1;", 1, 0, "", "d:\\dbg", 0},
  };
  for (const auto& c : cases) {
    const DebugSettings s = ParseDebugConfig(c.text);
    EXPECT_EQ(s.file, c.file) << c.text;
    EXPECT_EQ(s.network, c.network) << c.text;
    EXPECT_EQ(s.monitorIp, c.ip) << c.text;
    EXPECT_EQ(s.debugFolder, c.folder) << c.text;
    EXPECT_EQ(s.showFileLine, c.showFileLine) << c.text;
  }
}

TEST(DebugConfig, OverlongValuesAreRefused) {
  const std::string longFolder = "debugfilepath=" + std::string(300, 'x') + ";";
  EXPECT_EQ(ParseDebugConfig(longFolder).debugFolder, "e:");
  const std::string longIp = "monitor_ip=" + std::string(80, '1') + ";";
  EXPECT_EQ(ParseDebugConfig(longIp).monitorIp, "");
}

// A UDP receiver on the monitor port of loopback.
class MonitorSocket {
 public:
  MonitorSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kDebugMonitorPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~MonitorSocket() { ::close(fd_); }
  bool bound() const { return bound_; }
  std::string Receive() {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_;
  bool bound_ = false;
};

// The whole debug log, configured by a "player_dbg.cfg" on drive c: (a folder of the test's own).
class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("telvane_dbg_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* d : {"c", "d", "e"}) {
      fs::create_directories(root / d);
      setenv((std::string("TELVANE_DRIVE_") + char(std::toupper(d[0]))).c_str(), (root / d).c_str(), 1);
    }
  }
  void TearDown() override { fs::remove_all(root); }

  void Configure(const std::string& text) { std::ofstream(root / "c" / "player_dbg.cfg") << text; }

  std::string DebugFilesText(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  fs::path root;
};

TEST_F(DebugLogTest, SilentWithoutConfiguration) {
  DebugInit();
  EXPECT_EQ(DebugLog("f", "file.cpp", 1, 0, nullptr, "nothing %d", 1), -1);
  DebugRelease();
  EXPECT_TRUE(fs::is_empty(root / "e"));
}

TEST_F(DebugLogTest, WritesFilesInTheDefaultFolderAndCountsInitCalls) {
  Configure("file=1;");
  DebugInit();
  EXPECT_EQ(DebugLog("Func", "file.cpp", 42, 0, this, "hello %s", "world"), 0);
  DebugInit();     // only writes its count line
  DebugRelease();  // the matching extra release writes nothing and leaves the log running
  EXPECT_EQ(DebugLog("Func", "file.cpp", 43, 0, this, "still %s", "on"), 0);
  DebugRelease();
  EXPECT_EQ(DebugLog("Func", "file.cpp", 44, 0, this, "off"), -1);

  const std::string text = DebugFilesText(root / "e");
  EXPECT_NE(text.find("Telvane:"), std::string::npos);
  EXPECT_NE(text.find(",hello world\r\n"), std::string::npos);
  EXPECT_NE(text.find("DebugInit() count=2!"), std::string::npos);
  EXPECT_NE(text.find(",still on\r\n"), std::string::npos);
  EXPECT_NE(text.find("DebugRelease Telvane"), std::string::npos);
  EXPECT_EQ(text.find(",off"), std::string::npos);
  // One file, named Telvane_<date>_<start time>_0.log.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(root / "e")) {
    ++files;
    EXPECT_TRUE(entry.path().filename().string().starts_with("Telvane_"));
    EXPECT_TRUE(entry.path().filename().string().ends_with("_0.log"));
  }
  EXPECT_EQ(files, 1);
}

// Writers left running while the log is released and started again, as threads still running at exit are:
// a writer that passed its checks just before a release may be entering the file's lock as it goes, so the
// lock must outlive every release. The run happens on threads of its own: one that enters a freed lock may
// never come back, and the test then fails after a while instead of hanging.
TEST_F(DebugLogTest, WritersRunningAcrossReleasesNeverEnterAFreedLock) {
  Configure("file=1;");
  struct Run {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::atomic<int> finished{0};
  };
  auto* run = new Run;  // left behind, with its threads, should one of them never return
  constexpr int kWriters = 4;
  for (int i = 0; i < kWriters; ++i)
    std::thread([run] {
      while (!run->stop)
        if (DebugLog("w", "x", 1, 0, nullptr, "line") == 0) ++run->written;
      ++run->finished;
    }).detach();
  std::thread([run] {
    for (int round = 0; round < 300; ++round) {
      DebugInit();
      // The writers are inside the log while it is released.
      for (int spins = 0; run->written == 0 && spins < 1000000; ++spins) std::this_thread::yield();
      DebugRelease();
      run->written = 0;
    }
    run->stop = true;
    ++run->finished;
  }).detach();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(telvane::test::Scaled(30000));
  while (run->finished < kWriters + 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(run->finished.load(), kWriters + 1) << "a writer or the releases never came back from the log";
  delete run;
  EXPECT_EQ(DebugLog("f", "x", 1, 0, nullptr, "off"), -1);
}

TEST_F(DebugLogTest, RotatesAfterTwoHundredThousandLines) {
  Configure("file=1;debugfilepath=d:\\dbg;");
  DebugInit();
  for (int i = 0; i < 200005; ++i) DebugLog("f", "x", 1, 0, nullptr, "%d", i);
  DebugRelease();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / "d" / "dbg")) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 2u);
  std::sort(names.begin(), names.end());
  EXPECT_TRUE(names[0].ends_with("_0.log"));
  EXPECT_TRUE(names[1].ends_with("_1.log"));
}

TEST_F(DebugLogTest, MonitorAddressWithoutSemicolonSendsBothLogsToLoopback) {
  MonitorSocket monitor;
  if (!monitor.bound()) GTEST_SKIP() << "UDP port 3000 is taken on this machine";
  Configure("network=1;monitor_ip=192.0.2.99");
  DebugInit();
  const std::string start = monitor.Receive();  // the build line written at start
  EXPECT_NE(start.find("Telvane Build"), std::string::npos) << start;
  EXPECT_EQ(DebugLog("Func", "f.cpp", 1, 0, nullptr, "udp %d", 5), 0);
  EXPECT_NE(monitor.Receive().find(",udp 5\r\n"), std::string::npos);

  const fs::path logFolder = root / "jslog";
  WriteLog eventLog(logFolder.string().c_str(), "telvane", 3);
  Json::Value entry;
  entry["ac"] = "copy";
  ASSERT_EQ(eventLog.Write(entry, 2), 0);
  EXPECT_EQ(monitor.Receive().find("{\"ac\":\"copy\""), 0u);
  DebugRelease();
}

}  // namespace
