// Recording against camsim: plan recording of a real play into day folders (file names, lengths, restart rules,
// the end of the stream closing the file, status event 43 on a failed write) and the local recording a pane
// feeds itself (a full disk answers with the record-stop result). ffprobe reads every file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "SdkFixture.h"
#include "platform/camsdk/Mp4Writer.h"
#include "platform/camsdk/PlanRecorder.h"
#include "tools/camsim/Media.h"

namespace camsdk::test {
namespace {

namespace fs = std::filesystem;

// Milliseconds since the epoch of a local time on the hour.
int64_t LocalMs(int year, int month, int day, int hour) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_isdst = -1;
  return int64_t(std::mktime(&local)) * 1000;
}

// The recorders' day in these tests, whatever the computer's clock says: local noon of kRecordingDay and the time
// passed since the test began, so that no file is cut at midnight and every file lies in that day's folder.
constexpr const char* kRecordingDay = "2024-01-09";
std::atomic<int64_t> g_noonMs{0};
std::chrono::steady_clock::time_point g_testStart;
int64_t RecordingDayClock() {
  return g_noonMs.load() +
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_testStart).count();
}
void UseRecordingDay() {
  g_noonMs = LocalMs(2024, 1, 9, 12);
  g_testStart = std::chrono::steady_clock::now();
  SetPlanRecordClock(&RecordingDayClock);
}

std::vector<fs::path> Mp4Files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& day : fs::directory_iterator(folder, ec))
    for (auto& f : fs::directory_iterator(day.path(), ec))
      if (f.path().extension() == ".mp4") out.push_back(f.path());
  std::sort(out.begin(), out.end());
  return out;
}

LONG Discard(LONGLONG, LONG, char*, LONG, _IPC_FRAME_RECORD*) { return 0; }

// Counts what a real play delivers and keeps its header (for the local recording).
struct Feed {
  std::atomic<int> video{0};
  std::mutex mutex;
  std::string header;
  LONGLONG record = 0;
  std::atomic<int> stops{0};
  std::atomic<int> writesAfterStop{0};

  static LONG OnData(LONGLONG, LONG type, char* data, LONG size, _IPC_FRAME_RECORD* frame) {
    Feed* self = static_cast<Feed*>(frame->User);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (type == IPC_STREAM_DATA_HEADER) self->header.assign(data, size_t(size));
    if (type == IPC_STREAM_DATA_VIDEO) self->video.fetch_add(1);
    if (self->record != 0 && type != IPC_STREAM_DATA_HEADER) {
      const LONG r = IP_NET_DVR_InputRecordStream(self->record, reinterpret_cast<BYTE*>(data), size,
                                                  type == IPC_STREAM_DATA_VIDEO, frame->KeyFrame, frame->TimeStamp);
      if (r == IPC_ERR_RECORD_STOP) {
        IP_NET_DVR_StopRecordStream(self->record);
        self->record = 0;
        self->stops.fetch_add(1);
      }
    }
    return 0;
  }
};

// A disk that takes this many more bytes and then reports itself full.
std::atomic<long long> g_diskLeft{-1};
ssize_t FullingWrite(int fd, const void* data, size_t size) {
  const long long left = g_diskLeft.load();
  if (left >= 0 && (long long)size > left) {
    errno = ENOSPC;
    return -1;
  }
  if (left >= 0) g_diskLeft.fetch_sub((long long)size);
  return ::write(fd, data, size);
}

class RecordingTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    folder_ = fs::temp_directory_path() / ("telvane-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    UseRecordingDay();
  }
  void TearDown() override {
    SetPlanRecordClock(nullptr);
    SetRecordWriteFunction(nullptr);
    g_diskLeft = -1;
    SdkTest::TearDown();
    fs::remove_all(folder_);
  }
  LONGLONG Play(LONGLONG login, LONG stream, void* user, fRealDataCallBack cb = &Discard) {
    const _IPC_CLIENT_RECORD client{554, 1, stream, 0, user};
    return IP_NET_DVR_RealPlayEx(login, "127.0.0.1", "", "", cb, &client, 1);
  }
  fs::path folder_;
};

TEST_F(RecordingTest, PlanRecordingWritesFilesOfItsLengthIntoTheDayFolder) {
  camsim::CameraConfig config;
  config.audio = true;
  const LONGLONG login = LoginOk(AddCamera(config));
  const LONGLONG play = Play(login, 1, nullptr);
  ASSERT_NE(play, 0);
  const std::string folder = (folder_ / "cam").string();
  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 2, 31536000, 2, 1, 1), IPC_OK);
  // Two whole files and one open.
  ASSERT_TRUE(Eventually([&] { return Mp4Files(folder).size() >= 3; }, 15000));
  ASSERT_EQ(IP_NET_DVR_StopRealPlay(play), IPC_OK);

  const std::vector<fs::path> files = Mp4Files(folder);
  ASSERT_GE(files.size(), 3u);
  const std::regex name(R"(\d{6}-(\d+)(_\d+)?\.mp4)");
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    EXPECT_EQ(f.parent_path().filename().string(), kRecordingDay);
    std::smatch m;
    const std::string file = f.filename().string();
    ASSERT_TRUE(std::regex_match(file, m, name));
    const Probe p = ProbeFile(f.string());
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(p.audio, "aac");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    // The name gives the real length once the file is closed.
    EXPECT_NEAR(p.duration, std::stod(m[1].str()), 1.0);
  }
  EXPECT_NEAR(ProbeFile(files.front().string()).duration, 2.0, 1.0);
}

TEST_F(RecordingTest, RepeatedStartKeepsTheFileAndOtherSettingsRestart) {
  const LONGLONG login = LoginOk(AddCamera());
  const LONGLONG play = Play(login, 1, nullptr);
  const std::string folder = (folder_ / "cam").string();
  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 60, 31536000, 2, 1, 1), IPC_OK);
  ASSERT_TRUE(Eventually([&] { return Mp4Files(folder).size() == 1; }, 8000));
  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 60, 31536000, 2, 1, 1), IPC_OK);
  const fs::path open = Mp4Files(folder).front();
  EXPECT_EQ(open.filename().string().substr(6), "-60.mp4");

  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 30, 31536000, 2, 1, 1), IPC_OK);
  // The first file was closed with its real length and a new one of 30 s opens.
  ASSERT_TRUE(Eventually([&] { return Mp4Files(folder).size() == 2; }, 8000));
  std::vector<std::string> names;
  for (auto& f : Mp4Files(folder)) names.push_back(f.filename().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto& n) { return n.find("-30") != std::string::npos; }), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](auto& n) { return n.find("-60") != std::string::npos; }), 0);

  EXPECT_EQ(IP_NET_DVR_StopRecord(play), IPC_OK);
  EXPECT_EQ(IP_NET_DVR_StopRecord(play), IPC_ERR_INVALID_ARGUMENT);
  for (auto& f : Mp4Files(folder)) EXPECT_EQ(ProbeFile(f.string()).video, "h264") << f;
  struct Bad {
    LONGLONG play;
    const char* folder;
    LONG seconds;
  } bad[] = {{play + 1000, folder.c_str(), 60}, {play, "", 60}, {play, nullptr, 60}, {play, folder.c_str(), 0}};
  for (const Bad& b : bad) EXPECT_EQ(IP_NET_DVR_StartRecordEx(b.play, b.folder, b.seconds, 1, 2, 1, 1),
                                     IPC_ERR_INVALID_ARGUMENT);
  IP_NET_DVR_StopRealPlay(play);
}

TEST_F(RecordingTest, LogoutClosesTheFileAndAFailedWriteRaisesEvent43WhileTheStreamGoesOn) {
  const LONGLONG login = LoginOk(AddCamera());
  Feed feed;
  const LONGLONG play = Play(login, 1, &feed, &Feed::OnData);
  const std::string folder = (folder_ / "cam").string();
  SetRecordWriteFunction(&FullingWrite);
  g_diskLeft = 200 * 1024;
  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 60, 31536000, 2, 1, 1), IPC_OK);
  ASSERT_TRUE(rec_.WaitEvent(login, IPC_EVENT_RECORD_STATE, 15000));
  const int before = feed.video.load();
  ASSERT_TRUE(Eventually([&] { return feed.video.load() > before + 10; }));
  // What was written before the disk filled still plays.
  ASSERT_EQ(Mp4Files(folder).size(), 1u);
  EXPECT_EQ(ProbeFile(Mp4Files(folder).front().string()).video, "h264");

  // A later start records again; the logout ends the stream and closes the file with its length.
  g_diskLeft = -1;
  fs::remove_all(folder);
  ASSERT_EQ(IP_NET_DVR_StartRecordEx(play, folder.c_str(), 60, 31536000, 2, 1, 1), IPC_OK);
  ASSERT_TRUE(Eventually([&] { return Mp4Files(folder).size() == 1; }, 8000));
  // Two and a half seconds of stream into the file: the camera sends 25 frames a second.
  const int recording = feed.video.load();
  ASSERT_TRUE(Eventually([&] { return feed.video.load() >= recording + 62; }, 15000));
  ASSERT_EQ(IP_NET_DVR_Logout(login), IPC_OK);
  ASSERT_TRUE(Eventually([&] {
    auto files = Mp4Files(folder);
    return files.size() == 1 && files.front().filename().string().find("-60") == std::string::npos;
  }));
  const Probe p = ProbeFile(Mp4Files(folder).front().string());
  EXPECT_EQ(p.video, "h264");
  EXPECT_GT(p.duration, 1.0);
  IP_NET_DVR_StopRealPlay(play);
}

TEST_F(RecordingTest, LocalRecordingGivesAPlayableFileAndAFullDiskAnswersWithTheStopResult) {
  camsim::CameraConfig config;
  config.audio = true;
  const LONGLONG login = LoginOk(AddCamera(config));
  Feed feed;
  const LONGLONG play = Play(login, 1, &feed, &Feed::OnData);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(feed.mutex);
    return feed.header.size() == size_t(IPC_STREAM_HEADER_SIZE);
  }));
  struct Case {
    const char* name;
    long long disk;  // bytes the disk takes; -1 no limit
    int stops;
  } cases[] = {{"whole.mp4", -1, 0}, {"full.mp4", 40 * 1024, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRecordWriteFunction(&FullingWrite);
    g_diskLeft = c.disk;
    feed.stops = 0;
    const std::string path = (folder_ / c.name).string();
    {
      std::lock_guard<std::mutex> lock(feed.mutex);
      feed.record = IP_NET_DVR_StartRecordStream(reinterpret_cast<const BYTE*>(feed.header.data()), path.c_str(), 60,
                                                 60, 2, 1, 0);
      ASSERT_NE(feed.record, 0);
    }
    const int before = feed.video.load();
    // About five seconds of video (the file starts at the next key frame); the full disk stops the recording
    // on the way.
    ASSERT_TRUE(Eventually([&] { return feed.video.load() > before + 75; }, 12000));
    {
      std::lock_guard<std::mutex> lock(feed.mutex);
      if (feed.record != 0) {
        EXPECT_EQ(IP_NET_DVR_StopRecordStream(feed.record), IPC_OK);
      }
      feed.record = 0;
    }
    EXPECT_EQ(feed.stops.load(), c.stops);
    const Probe p = ProbeFile(path);
    EXPECT_EQ(p.video, "h264");
    EXPECT_EQ(p.audio, "aac");
    if (c.stops == 0) {
      EXPECT_GT(p.duration, 2.0);
    }
  }
  EXPECT_EQ(IP_NET_DVR_InputRecordStream(12345, nullptr, 0, 1, 1, 0), IPC_ERR_INVALID_ARGUMENT);
  const std::string nowhere = (folder_ / "missing" / "x.mp4").string();
  EXPECT_EQ(IP_NET_DVR_StartRecordStream(reinterpret_cast<const BYTE*>(feed.header.data()), nowhere.c_str(), 60, 60,
                                         2, 1, 0),
            0);
  IP_NET_DVR_StopRealPlay(play);
}

// A recording process killed in the middle of a file leaves a file that plays up to its last key frame.
TEST(RecordingCrash, FileOfAKilledRecorderStillPlays) {
  camsim::StreamShape shape = camsim::ShapeFor(1, 0x20A0F0, false);
  const auto loop = camsim::LoopFor(shape);
  ASSERT_TRUE(loop && !loop->video.empty()) << (loop ? loop->error : "");
  const fs::path folder = fs::temp_directory_path() / ("telvane-crash-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const pid_t child = ::fork();
  if (child == 0) {
    UseRecordingDay();
    PlanRecorder recorder(PlanRecordSettings{folder.string(), 600, 0, 1});
    recorder.Input(IPC_STREAM_DATA_HEADER, reinterpret_cast<const BYTE*>(loop->header.data()), loop->header.size(),
                   true, 0);
    int64_t stamp = 1'700'000'000'000;
    for (int round = 0; round < 3; ++round)
      for (const camsim::MediaPacket& p : loop->video) {
        recorder.Input(IPC_STREAM_DATA_VIDEO, reinterpret_cast<const BYTE*>(p.data.data()), p.data.size(), p.key != 0,
                       stamp);
        stamp += 1000 / loop->fps;
      }
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<fs::path> files = Mp4Files(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().filename().string().substr(6), "-600.mp4");
  const Probe p = ProbeFile(files.front().string());
  EXPECT_EQ(p.video, "h264");
  EXPECT_GE(p.duration, 3.0);
  fs::remove_all(folder);
}

// The recorder's clock: local 2024-01-09 23:59:57 plus the stream time fed so far.
std::atomic<int64_t> g_clockMs{0};
int64_t TestClock() { return g_clockMs.load(); }

// Midnight ends the day's file at the next key frame; the new day's file goes into the new day's folder.
TEST(RecordingMidnight, ANewDayStartsANewFileInItsOwnFolder) {
  camsim::StreamShape shape = camsim::ShapeFor(1, 0x20A0F0, false);
  const auto loop = camsim::LoopFor(shape);
  ASSERT_TRUE(loop && !loop->video.empty()) << (loop ? loop->error : "");
  const fs::path folder = fs::temp_directory_path() / ("telvane-midnight-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  std::tm evening{};
  evening.tm_year = 2024 - 1900;
  evening.tm_mon = 0;
  evening.tm_mday = 9;
  evening.tm_hour = 23;
  evening.tm_min = 59;
  evening.tm_sec = 57;
  evening.tm_isdst = -1;
  const int64_t start = int64_t(std::mktime(&evening)) * 1000;
  {
    PlanRecorder recorder(PlanRecordSettings{folder.string(), 600, 0, 1}, &TestClock);
    recorder.Input(IPC_STREAM_DATA_HEADER, reinterpret_cast<const BYTE*>(loop->header.data()), loop->header.size(),
                   true, 0);
    const int64_t first = 1'700'000'000'000;
    int64_t stamp = first;
    for (int round = 0; round < 4; ++round)  // 8 s of stream
      for (const camsim::MediaPacket& p : loop->video) {
        g_clockMs = start + (stamp - first);
        recorder.Input(IPC_STREAM_DATA_VIDEO, reinterpret_cast<const BYTE*>(p.data.data()), p.data.size(),
                       p.key != 0, stamp);
        stamp += 1000 / loop->fps;
      }
  }
  const std::vector<fs::path> files = Mp4Files(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].parent_path().filename(), "2024-01-09");
  EXPECT_EQ(files[1].parent_path().filename(), "2024-01-10");
  EXPECT_EQ(files[0].filename().string().substr(0, 6), "235957");
  EXPECT_EQ(files[1].filename().string().substr(0, 4), "0000");
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const Probe p = ProbeFile(f.string());
    EXPECT_EQ(p.video, "h264");
    // Renamed to the length it really has: the name's seconds match ffprobe's within a second.
    const std::string name = f.filename().string();
    EXPECT_NEAR(p.duration, std::stod(name.substr(7, name.find('.') - 7)), 1.0);
  }
  fs::remove_all(folder);
}

// On a day whose clock moves (summer time begins at 02:00), names still give the local time.
TEST(RecordingNames, ADayWithAClockChangeNamesFilesByTheLocalTime) {
  const auto loop = camsim::LoopFor(camsim::ShapeFor(1, 0x20A0F0, false));
  ASSERT_TRUE(loop && !loop->video.empty()) << (loop ? loop->error : "");
  const char* saved = std::getenv("TZ");
  const std::string savedZone = saved ? saved : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const fs::path folder = fs::temp_directory_path() / ("telvane-zone-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  g_clockMs = LocalMs(2024, 3, 31, 4);
  {
    PlanRecorder recorder(PlanRecordSettings{folder.string(), 600, 0, 1}, &TestClock);
    recorder.Input(IPC_STREAM_DATA_HEADER, reinterpret_cast<const BYTE*>(loop->header.data()), loop->header.size(),
                   true, 0);
    const camsim::MediaPacket& key = loop->video.front();
    recorder.Input(IPC_STREAM_DATA_VIDEO, reinterpret_cast<const BYTE*>(key.data.data()), key.data.size(), true, 1);
    EXPECT_EQ(fs::path(recorder.OpenPath()), folder / "2024-03-31" / "040000-600.mp4");
  }
  if (saved) {
    ::setenv("TZ", savedZone.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  fs::remove_all(folder);
}

// Files opened within one second keep apart by a suffix, none replacing another, also once renamed to their real
// length (frames every 66 ms make 3.96 s files of a planned 2 s); a day folder removed while the recording goes on
// is made again by the next file.
TEST(RecordingNames, FilesOfOneSecondKeepApartAndARemovedDayFolderComesBack) {
  const auto loop = camsim::LoopFor(camsim::ShapeFor(1, 0x20A0F0, false));
  ASSERT_TRUE(loop && !loop->video.empty()) << (loop ? loop->error : "");
  const fs::path folder = fs::temp_directory_path() / ("telvane-names-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  g_clockMs = LocalMs(2024, 1, 9, 12);  // the clock stands still: every file opens in one second
  const fs::path day = folder / "2024-01-09";
  std::vector<std::string> names;
  {
    PlanRecorder recorder(PlanRecordSettings{folder.string(), 2, 0, 1}, &TestClock);
    recorder.Input(IPC_STREAM_DATA_HEADER, reinterpret_cast<const BYTE*>(loop->header.data()), loop->header.size(),
                   true, 0);
    int64_t stamp = 1'700'000'000'000;
    const auto feed = [&](int rounds) {
      for (int round = 0; round < rounds; ++round)
        for (const camsim::MediaPacket& p : loop->video) {
          ASSERT_EQ(recorder.Input(IPC_STREAM_DATA_VIDEO, reinterpret_cast<const BYTE*>(p.data.data()), p.data.size(),
                                   p.key != 0, stamp),
                    PlanRecorder::Result::Recording);
          stamp += 1000 / loop->fps;
        }
    };
    feed(6);
    for (const fs::path& f : Mp4Files(folder)) {
      names.push_back(f.filename().string());
      if (f.filename() != "120000-2.mp4") {
        EXPECT_NEAR(ProbeFile(f.string()).duration, 4.0, 0.5) << f;
      }
    }
    fs::remove_all(day);
    feed(2);
  }
  // The third file is still open under its planned name.
  EXPECT_EQ(names, (std::vector<std::string>{"120000-2.mp4", "120000-4.mp4", "120000-4_1.mp4"}));
  const std::vector<fs::path> after = Mp4Files(folder);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.front(), day / "120000-4.mp4");
  EXPECT_EQ(ProbeFile(after.front().string()).video, "h264");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace camsdk::test

namespace camsdk::test {
namespace {

using RecordSearchTest = SdkTest;

// The camera's recordings index answers the record search page by page; the fault switches give pages that never
// end and replies that are no XML.
TEST_F(RecordSearchTest, PagesOfTheDayAndMediaThenAnEmptyRootAndTheFaults) {
  camsim::CameraConfig config;
  config.recordings = camsim::ParseRecordings(
      "20210304 10:00:00,600,VIDEO;20210304 11:00:00,600,AUDIOVIDEO;20210304 12:00:00,600,VIDEO;"
      "20210305 10:00:00,600,VIDEO");
  config.recordsPerPage = 1;
  camsim::Camera* camera = AddCamera(config);
  const LONGLONG login = LoginOk(camera);
  auto ask = [&](int page, const char* media) {
    const std::string request = std::string("<REQUEST_PARAM RecordMode=\"ALL\" StartTime=\"20210304 00:00:00\" ") +
                                "EndTime=\"20210304 23:59:59\" MediaType=\"" + media +
                                "\" StreamIndex=\"-1\" MinSize=\"-1\" MaxSize=\"-1\" Page=\"" + std::to_string(page) +
                                "\" />";
    const size_t before = rec_.replies().size();
    EXPECT_EQ(IP_NET_DVR_SystemControl(login, 1021, 0, request.c_str()), IPC_OK);
    EXPECT_TRUE(rec_.WaitReplies([&](const std::vector<Reply>& rs) { return rs.size() > before; }));
    return rec_.LastReply(login, 1021).data;
  };
  struct Case {
    int page;
    const char* media;
    const char* has;  // a text the reply holds
  } cases[] = {{0, "VIDEO", "20210304 10:00:00"},
               {1, "VIDEO", "20210304 12:00:00"},
               {2, "VIDEO", "<RESPONSE_PARAM Page=\"2\" />"},
               {0, "AUDIOVIDEO", "20210304 11:00:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_NE(ask(c.page, c.media).find(c.has), std::string::npos);
  }
  camera->SetRecordSearchFault(camsim::Camera::kRecordSearchEndless);
  EXPECT_NE(ask(500, "VIDEO").find("<Record"), std::string::npos);
  camera->SetRecordSearchFault(camsim::Camera::kRecordSearchMalformed);
  EXPECT_EQ(ask(3, "VIDEO").find("/>"), std::string::npos);
  camera->SetRecordSearchFault(camsim::Camera::kRecordSearchNoPage);
  const std::string pageless = ask(1, "VIDEO");
  EXPECT_NE(pageless.find("20210304 12:00:00"), std::string::npos);
  EXPECT_EQ(pageless.find("Page="), std::string::npos);
  EXPECT_EQ(camera->RecordSearchPages(), (std::vector<int>{0, 1, 2, 0, 500, 3, 1}));
}

}  // namespace
}  // namespace camsdk::test
