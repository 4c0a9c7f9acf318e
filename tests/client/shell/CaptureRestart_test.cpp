// The real client against a simulated camera and the test server, its captures followed into the database:
// numbered plate captures sent ten a second are all stored once across the client's start and a restart by the
// watchdog after a kill (none lost while the start-up reaches its worker: the start is held between the camera's
// login and the worker's start while the camera delivers); and a client killed while a large
// picture is being written, run as a plain user for a camera without a picture folder, leaves its pictures in
// the receive folder, no picture short and no row naming a missing file, and the next start removes the
// half-written picture the kill left. Through a database that loses the answer to an insert it ran and then stays
// away, the captures of the outage wait in the journal, the client is killed, and the next start stores every
// capture the camera delivered, each once.
#include <mysql.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/shell/RunningProgram.h"
#include "tests/support/Relay.h"
#include "tools/camsim/Simulator.h"

namespace {

namespace fs = std::filesystem;
using shelltest::ReadAll;
using shelltest::WaitFor;
using Clock = std::chrono::steady_clock;

constexpr int kPlateKind = 4;
constexpr int kPlateFlags = 1 << 3;  // the device's receive flags: plate reports only

class CaptureRestartTest : public shelltest::RunningProgramTest {
 protected:
  void SetUp() override {
    RunningProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_camera = m_sim.AddCamera();
    ASSERT_NE(m_camera, nullptr);
    ASSERT_TRUE(Db().Execute("DELETE FROM sys_device; DELETE FROM device_pvfrec;"));
  }

  // Files the simulated camera as the project's one device, reporting plates into `folder` (empty: none set).
  void FileCamera(const std::string& folder) {
    const std::string port = std::to_string(m_camera->port());
    ASSERT_TRUE(Db().Execute("INSERT INTO sys_device (proj_id, organ_id, name, device_type, dt_name, sn, ip, user, pwd,"
                             " ptzport, videoport, RecvFace, savedir) VALUES (1, 1, 'Gate', 1, 'IPC', 'SIM0001',"
                             " '127.0.0.1', 'admin', '907135', " +
                             port + ", " + port + ", " + std::to_string(kPlateFlags) + ", '" + folder + "')"));
  }

  // The first column of every row of a query.
  std::vector<std::string> Column(const std::string& sql) const { return Db().QueryColumn(sql); }
  size_t StoredRows() const { return Column("SELECT ImagePath FROM device_pvfrec").size(); }

  pid_t OnlyClient() const {
    const std::vector<pid_t> clients = Running("Telvane");
    return clients.size() == 1 ? clients[0] : 0;
  }

  // True when every folder from the root down to this one lets other users pass.
  static bool OthersMayEnter(fs::path folder) {
    for (; !folder.empty(); folder = folder.parent_path()) {
      struct stat info {};
      if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
      if (folder == folder.root_path()) return true;
    }
    return true;
  }

  camsim::CaptureSpec Plate(const std::string& number, std::string picture) const {
    camsim::CaptureSpec spec;
    spec.kind = kPlateKind;
    spec.plate = number;
    spec.picture = std::move(picture);
    return spec;
  }

  camsim::Simulator m_sim;
  camsim::Camera* m_camera = nullptr;
};

// A camera that reports a numbered plate every 100 ms, noting when each left and whether a session took it.
class NumberedCaptures {
 public:
  struct Sent {
    Clock::time_point at;
    bool delivered;
  };
  NumberedCaptures(camsim::Camera& camera, std::function<camsim::CaptureSpec(const std::string&)> make)
      : m_thread([this, &camera, make] {
          for (int n = 1; !m_stop; ++n) {
            const Clock::time_point at = Clock::now();
            const bool delivered = camera.SendCapture(make(Number(n))) > 0;
            {
              std::lock_guard<std::mutex> lock(m_lock);
              m_sent[Number(n)] = {at, delivered};
            }
            std::this_thread::sleep_until(at + std::chrono::milliseconds(100));
          }
        }) {}
  ~NumberedCaptures() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  static std::string Number(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "N%05d", n);
    return text;
  }
  // The numbers a session took, sent between the two moments, in order.
  std::vector<std::string> Delivered(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> numbers;
    for (const auto& [number, sent] : m_sent)
      if (sent.delivered && sent.at >= from && sent.at < to) numbers.push_back(number);
    return numbers;
  }

 private:
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::map<std::string, Sent> m_sent;
  std::thread m_thread;
};

TEST_F(CaptureRestartTest, NumberedCapturesAreAllStoredOnceAcrossAStartAndAWatchdogRestart) {
  FileCamera((m_dir / "pictures").string());
  Remember("nightshift", "night-pw", 1);
  const Clock::time_point begin = Clock::now();
  NumberedCaptures camera(*m_camera, [this](const std::string& n) { return Plate(n, "picture " + n); });
  const auto stored = [this] {
    const std::vector<std::string> rows = Column("SELECT Plate_num FROM device_pvfrec");
    return std::multiset<std::string>(rows.begin(), rows.end());
  };

  // The start-up reads the saved screen layout after it has logged the cameras in and before it starts its
  // worker: a layout that is a pipe holds it there until the camera has delivered captures.
  const fs::path layout = m_dir / "ScreenSave.xml";
  ASSERT_EQ(mkfifo(layout.c_str(), 0600), 0);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([&] { return camera.Delivered(begin, Clock::now()).size() >= 5; }, std::chrono::seconds(60)))
      << "the camera delivers while the start is held";
  int writer = -1;
  ASSERT_TRUE(WaitFor([&] { return (writer = open(layout.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                      std::chrono::seconds(30)))
      << "the start reads the layout";
  close(writer);  // an empty layout: the start goes on
  fs::remove(layout);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return stored().size() >= 15; }, std::chrono::seconds(30)));
  const pid_t first = OnlyClient();
  ASSERT_NE(first, 0);
  ASSERT_TRUE(WaitFor([&] { return WatchdogWatches(first); }, std::chrono::seconds(20)));
  const Clock::time_point killed = Clock::now();
  kill(first, SIGKILL);
  // Whatever the camera sends until it has seen the connection go reaches no running program.
  ASSERT_TRUE(WaitFor(
      [this] {
        Reap();
        return m_camera->LoggedInConnections() == 0;
      },
      std::chrono::seconds(20)));
  const Clock::time_point gone = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return OnlyClient() != 0 && OnlyClient() != first; }, std::chrono::seconds(60)))
      << "the watchdog starts the client again";
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 2; }, std::chrono::seconds(60)));
  const Clock::time_point shown = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return camera.Delivered(shown, Clock::now()).size() >= 20; }, std::chrono::seconds(30)))
      << "twenty more captures for the running client";
  camera.Stop();
  const std::vector<std::string> second = camera.Delivered(gone, Clock::now());
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto rows = stored();
        return std::all_of(second.begin(), second.end(), [&](const std::string& n) { return rows.count(n) != 0; });
      },
      std::chrono::seconds(30)))
      << "every capture the restarted client took, from its login on, is stored";

  const std::multiset<std::string> rows = stored();
  for (const std::string& n : std::set<std::string>(rows.begin(), rows.end())) EXPECT_EQ(rows.count(n), 1u) << n;
  // Before the kill: every capture from the first one the client took up to the last one it stored; those after
  // it went down with the process.
  const std::vector<std::string> before = camera.Delivered(begin, killed);
  ASSERT_FALSE(before.empty());
  std::string lastStored;
  for (const std::string& n : before)
    if (rows.count(n) != 0) lastStored = n;
  ASSERT_GE(lastStored, NumberedCaptures::Number(15));
  for (const std::string& n : before) {
    if (n > lastStored) break;
    EXPECT_EQ(rows.count(n), 1u) << n << " of the first run is missing";
  }
  for (const std::string& n : second) EXPECT_EQ(rows.count(n), 1u) << n << " of the second run is missing";
}

// Lines in the journals of one writer kind under the client's receive folder.
size_t JournalLines(const fs::path& folder, const std::string& kind) {
  size_t lines = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(kind + "-", 0) != 0) continue;
    const std::string text = ReadAll(entry.path());
    lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  return lines;
}

TEST_F(CaptureRestartTest, AKillDuringAnOutageLosesNoCaptureAndTheNextStartStoresEachOnce) {
  telvane::test::Relay relay(Db().host(), Db().port());
  WriteSettings(relay.port());
  FileCamera((m_dir / "pictures").string());
  Remember("nightshift", "night-pw", 1);
  std::ofstream(m_dir / "nowatch.txt") << "";
  NumberedCaptures camera(*m_camera, [this](const std::string& n) { return Plate(n, "picture " + n); });
  const auto stored = [this] {
    const std::vector<std::string> rows = Column("SELECT Plate_num FROM device_pvfrec");
    return std::multiset<std::string>(rows.begin(), rows.end());
  };
  const Clock::time_point begin = Clock::now();
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 1; }, std::chrono::seconds(60)));
  ASSERT_TRUE(WaitFor([&] { return stored().size() >= 10; }, std::chrono::seconds(30)));

  // The server runs the next statement and its answer is lost; then it stays away.
  relay.LoseReplies();
  ASSERT_TRUE(WaitFor([&] { return relay.LostReplies() == 1; }, std::chrono::seconds(30)));
  const Clock::time_point outage = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return camera.Delivered(outage, Clock::now()).size() >= 40; }, std::chrono::seconds(30)));
  camera.Stop();
  const std::vector<std::string> delivered = camera.Delivered(begin, Clock::now());
  const std::multiset<std::string> before = stored();
  size_t waiting = 0;
  for (const std::string& n : delivered) waiting += before.count(n) == 0 ? 1 : 0;
  const fs::path journals = m_dir / "RecvFile" / "journal";
  ASSERT_TRUE(WaitFor([&] { return JournalLines(journals, "pvfrec") >= waiting; }, std::chrono::seconds(30)))
      << JournalLines(journals, "pvfrec") << " of " << waiting << " captures of the outage in the journal";
  const pid_t first = OnlyClient();
  ASSERT_NE(first, 0);
  kill(first, SIGKILL);
  ASSERT_TRUE(WaitFor(
      [this] {
        Reap();
        return Running("Telvane").empty();
      },
      std::chrono::seconds(20)));

  relay.SetUp(true);
  ASSERT_NE(Spawn("Telvane", {"autologin"}), 0);
  ASSERT_TRUE(WaitFor([this] { return MainWindowsShown() == 2; }, std::chrono::seconds(60)));
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto rows = stored();
        return std::all_of(delivered.begin(), delivered.end(), [&](const std::string& n) { return rows.count(n); });
      },
      std::chrono::seconds(30)))
      << "every capture the camera delivered is stored";
  const std::multiset<std::string> rows = stored();
  for (const std::string& n : delivered) EXPECT_EQ(rows.count(n), 1u) << n;
  EXPECT_EQ(rows.size(), delivered.size());
  EXPECT_EQ(JournalLines(journals, "pvfrec"), 0u) << "the start emptied the journal";
}

TEST_F(CaptureRestartTest, AKillWhileALargePictureIsWrittenLeavesNoShortPictureAndNoRowWithoutItsFile) {
  // The client runs as a plain user: a camera without a folder must not reach the file-system root. (Only when
  // such a user can reach the program folder; else as this process's user.)
  uid_t user = getuid();
  gid_t group = getgid();
  if (user == 0 && OthersMayEnter(m_dir.parent_path())) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    user = nobody->pw_uid;
    group = nobody->pw_gid;
  }
  FileCamera("");
  Remember("nightshift", "night-pw", 1);
  std::ofstream(m_dir / "nowatch.txt") << "";
  const fs::path folder = m_dir / "RecvFile" / "127.0.0.1" / "plate_number_img";
  const std::string picture = [] {
    std::string bytes(15 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 16));
    return bytes;
  }();
  const auto startClient = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(m_dir)) lchown(entry.path().c_str(), user, group);
    lchown(m_dir.c_str(), user, group);
    const int shown = MainWindowsShown();
    ASSERT_NE(Spawn("Telvane", {"autologin"}, user, group), 0);
    ASSERT_TRUE(WaitFor([&] { return MainWindowsShown() == shown + 1; }, std::chrono::seconds(60)));
    ASSERT_TRUE(WaitFor([&] { return m_camera->Subscribed(kPlateKind); }, std::chrono::seconds(20)));
  };

  // A kill lands mid-write when the client is killed as the picture's file appears; should the write still win
  // the race, the client is started again and the next picture tried.
  bool cut = false;
  for (int attempt = 0; attempt < 3 && !cut; ++attempt) {
    SCOPED_TRACE(attempt);
    startClient();
    if (HasFatalFailure()) return;
    const size_t rows = StoredRows();
    ASSERT_GT(m_camera->SendCapture(Plate("W" + std::to_string(attempt), picture)), 0);
    ASSERT_TRUE(WaitFor([&] { return StoredRows() == rows + 1; }, std::chrono::seconds(30)))
        << "a whole picture and its row come first";
    ASSERT_TRUE(fs::is_directory(folder)) << "the camera's pictures are in the receive folder";

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    const pid_t client = OnlyClient();
    ASSERT_NE(client, 0);
    std::thread send([&] { m_camera->SendCapture(Plate("K" + std::to_string(attempt), picture)); });
    // Spinning, not sleeping in poll: the kill has to follow the file's creation within the few milliseconds the
    // write takes, and a wake-up on a loaded machine can take longer than that.
    bool created = false;
    char events[4096];
    for (const auto until = Clock::now() + std::chrono::seconds(30); !created && Clock::now() < until;)
      created = read(watch, events, sizeof events) > 0;
    kill(client, SIGKILL);
    send.join();
    close(watch);
    ASSERT_TRUE(created) << "the client starts writing the picture";
    ASSERT_TRUE(WaitFor(
        [&] {
          Reap();
          return Running("Telvane").empty();
        },
        std::chrono::seconds(10)));
    for (const auto& entry : fs::directory_iterator(folder))
      cut = cut || fs::file_size(entry.path()) != picture.size();
  }
  EXPECT_TRUE(cut) << "the kill came while a picture was being written";

  // The kill left the picture's temporary; the next start sweeps it before its worker writes a picture.
  const auto temporaries = [&] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      count += entry.path().filename().string().find(".jpg.") != std::string::npos && entry.path().extension() == ".tmp"
                   ? 1
                   : 0;
    return count;
  };
  EXPECT_GE(temporaries(), 1u);
  startClient();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitFor([&] { return temporaries() == 0; }, std::chrono::seconds(20)));

  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".jpg") continue;
    EXPECT_EQ(ReadAll(entry.path()) == picture, true) << entry.path() << " is not the whole picture";
  }
  const std::vector<std::string> paths = Column("SELECT ImagePath FROM device_pvfrec");
  EXPECT_GE(paths.size(), 1u);
  for (std::string path : paths) {
    std::replace(path.begin(), path.end(), '\\', '/');
    // Rows name the picture in the receive folder, the site picture store.
    if (!path.empty() && path[0] != '/') path = (m_dir / "RecvFile" / path).string();
    EXPECT_EQ(fs::path(path).parent_path(), folder) << path;
    EXPECT_EQ(ReadAll(path) == picture, true) << path << " is missing or not whole";
  }
}

}  // namespace
