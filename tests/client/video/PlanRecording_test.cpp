// Plan recording end to end against simulated cameras: the housekeeping asks the device sessions to record two
// cameras (short files), the files land in "<storage>\Record\<device>\YYYY-MM-DD\hhmmss-N.mp4" and ffprobe reads
// them (H.264 at the stream's size, the length the name gives, AAC from the camera with sound); leaving the
// schedule stops the recording while the stream's viewer goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>

#include "client/DataCache.h"
#include "client/shell/RanvikClientApp.h"
#include "client/devices/DeviceHandle.h"
#include "client/devices/DeviceRegistry.h"
#include "client/video/RecordSystemThread.h"
#include "platform/camsdk/PlanRecorder.h"
#include "platform/win/codepage.h"
#include "tests/platform/camsdk/SdkFixture.h"
#include "tests/support/ProgramEnv.h"

namespace {

namespace fs = std::filesystem;
using camsdk::test::Probe;
using camsdk::test::ProbeFile;
using camsdk::test::SdkTest;

// The recorders' clock: local noon of 2024-01-10 (a Wednesday, the plan's day) and the time passed since the test
// began, so that no file is cut at midnight whenever the test runs.
std::atomic<int64_t> g_noonMs{0};
std::chrono::steady_clock::time_point g_testStart;
// Milliseconds: noon plus the steady time since SetUp, so a change of the system clock during the
// run moves no file name. Three seconds into the test it gives 12:00:03 of 2024-01-10.
int64_t RecordingDayClock() {
  return g_noonMs.load() +
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_testStart).count();
}

// The housekeeping over the test's registry, with files of two seconds and its own hours and disk.
class PlanThread : public CRecordSystemThread {
 public:
  PlanThread(CDeviceRegistry* registry, _RECORD_PLAN_SET set) : CRecordSystemThread(nullptr), registry_(registry),
                                                                 set_(std::move(set)) {}
  // LocalNow reads this in a pass, so a test changes it between two RunPass calls to enter or
  // leave the schedule.
  bool inHours = true;

 protected:
  // The schedule's clock, apart from the one the recorders name files by: weekday 3 is Wednesday
  // counted from Sunday, hour 10 hits the plan's single '1', hour 11 the '0' after it.
  std::tm LocalNow() override {
    std::tm local{};
    local.tm_wday = 3;
    local.tm_hour = inHours ? 10 : 11;
    return local;
  }
  int ReadFreeBytes(const std::string&, uint64_t& freeBytes) override {
    freeBytes = 100ULL << 30;
    return 0;
  }
  // Hands out the assignments on the first call only; later calls return 0 and leave out
  // untouched, so the pass after the hours end runs without a new set.
  int GetChangedAssignments(_RECORD_PLAN_SET& out) override {
    if (given_) return 0;
    given_ = true;
    out = set_;
    return 1;
  }
  bool FindDevice(int64_t id, _DEVICE_INFO& device) override {
    CString text;
    text.Format(L"%lld", static_cast<long long>(id));
    return g_pDataCache->getDeviceCopy(text, device);
  }
  // Ignores the caller's third argument and passes 2, so that several files are finished within
  // the test's wait.
  int StartRecordFile(int64_t id, int stream, int, const CString& folder) override {
    return registry_->StartRecordFile(id, stream, 2, folder);
  }
  // A device without a session gives -10001 instead of a null dereference.
  int StopSessionRecord(int64_t id, int stream) override {
    auto session = registry_->GetSession(id);
    return session ? session->StopRecord(stream) : -10001;
  }

 private:
  CDeviceRegistry* registry_;
  _RECORD_PLAN_SET set_;
  bool given_ = false;
};

// Base64 of the 175-byte table with '1' at Wednesday 10:00 and '0' elsewhere.
CString WednesdayTen() {
  std::string table(RECORD_SCHEDULE_BYTES, '0');
  // Each row is 24 hour cells and a closing zero byte, 25 in all; row 6 ends at byte 174, the
  // table's last.
  for (int row = 0; row < 7; ++row) table[row * 25 + 24] = 0;
  // Rows count from Monday, unlike tm_wday, so Wednesday is row 2 and 10:00 is byte 60.
  table[2 * 25 + 10] = '1';
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four characters: "000" gives "MDAw", and the group at byte 60, "100", gives
  // "MTAw". As 175 is 58 * 3 + 1, the last group holds only the closing zero and becomes "AA==".
  for (size_t i = 0; i < table.size(); i += 3) {
    const unsigned v = (unsigned char)table[i] << 16 | (i + 1 < table.size() ? (unsigned char)table[i + 1] << 8 : 0) |
                       (i + 2 < table.size() ? (unsigned char)table[i + 2] : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < table.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < table.size() ? alphabet[v & 63] : '=';
  }
  return CString(win::Utf8ToWide(out).c_str());
}

// A folder that cannot be opened gives an empty list through ec, so the test can poll with this.
// Sorting by path puts the files of one day in order of their start time.
std::vector<fs::path> Mp4Files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& f : fs::recursive_directory_iterator(folder, ec))
    if (f.path().extension() == ".mp4") out.push_back(f.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The device tree the registry builds; nothing is shown.
struct NoTree : IDeviceTreeSink {
  void DeleteAllItems() override {}
  // Returns 1, 2, 3 and so on, so each item has its own nonzero handle.
  uint64_t InsertItem(uint64_t, const CString&, int, int, void*) override { return ++items; }
  void SetItemText(uint64_t, const CString&) override {}
  void SetRedraw(bool) override {}
  void ExpandAll() override {}
  uint64_t items = 0;
};

class PlanRecordingTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    std::tm noon{};
    // tm_mon stays 0, which is January; tm_isdst = -1 below lets mktime work out daylight saving
    // for the local zone.
    noon.tm_year = 2024 - 1900;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    g_noonMs = int64_t(std::mktime(&noon)) * 1000;
    g_testStart = std::chrono::steady_clock::now();
    // Installed only after both values it reads are set, since recorders may call it from other
    // threads.
    camsdk::SetPlanRecordClock(&RecordingDayClock);
    // The process id keeps parallel runs apart; a folder left under the same id is removed first.
    root_ = fs::temp_directory_path() / ("telvane-planrec-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    telvane::test::NewSiteCache(L"Site");
    theApp.m_nAdminFlag = 1;
    theApp.m_nRoleId = 9;
    theApp.m_nVirtualRootOrganId = 1;
  }
  void TearDown() override {
    // The registry goes first, while the clock, the device cache and the simulated cameras still
    // exist.
    registry_.reset();
    camsdk::SetPlanRecordClock(nullptr);
    theApp.m_nAdminFlag = 0;
    delete g_pDataCache;
    g_pDataCache = nullptr;
    SdkTest::TearDown();
    fs::remove_all(root_);
  }
  void AddDevice(int64_t id, bool audio) {
    camsim::CameraConfig config;
    config.audio = audio;
    camsim::Camera* camera = AddCamera(config);
    _DEVICE_INFO* device = telvane::test::SimCameraRecord(id, L"cam", camera->port());
    // The plan's id equals the device's id, matching the pairs in the test's devicePlans.
    device->RecProjId = int(id);
    g_pDataCache->addDevice(device);
  }
  _RECORD_PROJECT Plan(int64_t id, const char* dir) {
    _RECORD_PROJECT plan;
    plan.ProjID = id;
    plan.ProjType = 1;
    plan.FileLen = 1;
    plan.StreamType = 1;
    plan.IsEnabled = 1;
    plan.ProjTime = WednesdayTen();
    fs::create_directories(root_ / dir);
    plan.Dir1 = CString(win::Utf8ToWide((root_ / dir).string()).c_str());
    return plan;
  }

  fs::path root_;
  std::unique_ptr<CDeviceRegistry> registry_ = std::make_unique<CDeviceRegistry>();
};

// User is the counter's address given to AddRealPlayCallBack. Only video counts, so camera 2's
// sound cannot pass for a running picture.
LONG Viewer(LONGLONG, LONG type, char*, LONG, _IPC_FRAME_RECORD* frame) {
  if (type == IPC_STREAM_DATA_VIDEO) static_cast<std::atomic<int>*>(frame->User)->fetch_add(1);
  return 0;
}

TEST_F(PlanRecordingTest, APlanRecordsTwoCamerasIntoDayFoldersThatFfprobeReads) {
  AddDevice(1, false);
  AddDevice(2, true);
  NoTree tree;
  registry_->RefreshDeviceTree(&tree);
  registry_->LoginAllDevice();
  // A nonzero handle does not yet mean logged in; the event does, and the recordings are started
  // only after it.
  for (int64_t id : {1, 2}) {
    const LONGLONG login = registry_->GetLoginHandle(id);
    ASSERT_NE(login, 0);
    ASSERT_TRUE(rec_.WaitEvent(login, IPC_EVENT_LOGIN_OK));
  }
  _RECORD_PLAN_SET set;
  set.plans[1] = Plan(1, "a");
  set.plans[2] = Plan(2, "b");
  set.devicePlans = {{1, 1}, {2, 2}};
  PlanThread thread(registry_.get(), set);
  thread.RunPass();
  ASSERT_EQ(thread.Recordings().size(), 2u);
  // A viewer of camera 2's stream keeps it while the recording stops later.
  std::atomic<int> frames{0};
  ASSERT_NE(registry_->AddRealPlayCallBack(2, &Viewer, 1, &frames), 0);
  ASSERT_TRUE(Eventually([&] { return Mp4Files(root_ / "a").size() >= 3 && Mp4Files(root_ / "b").size() >= 3; },
                         20000));

  thread.inHours = false;
  thread.WakeUp();
  thread.RunPass();
  EXPECT_TRUE(thread.Recordings().empty());
  // Taken after the recordings ended, so the frames counted from here on show that the stream
  // outlived them.
  const int before = frames.load();
  EXPECT_TRUE(Eventually([&] { return frames.load() > before + 10; }));

  // Group 1 is the length in seconds: "120003-2.mp4" gives 2, and ffprobe may then report 1 to 3
  // seconds.
  const std::regex name(R"(\d{6}-(\d+)(_\d+)?\.mp4)");
  for (const char* dir : {"a", "b"}) {
    const std::vector<fs::path> files = Mp4Files(root_ / dir);
    ASSERT_GE(files.size(), 3u) << dir;
    for (const fs::path& f : files) {
      SCOPED_TRACE(f.string());
      EXPECT_EQ(f.parent_path().parent_path().filename(), "127.0.0.1");
      EXPECT_EQ(f.parent_path().parent_path().parent_path().filename(), "Record");
      EXPECT_EQ(f.parent_path().filename().string(), "2024-01-10");
      std::smatch m;
      const std::string file = f.filename().string();
      ASSERT_TRUE(std::regex_match(file, m, name));
      const Probe p = ProbeFile(f.string());
      EXPECT_EQ(p.video, "h264");
      EXPECT_EQ(p.width, 640);
      EXPECT_EQ(p.height, 360);
      EXPECT_EQ(p.audio, std::string(dir) == "b" ? "aac" : "");
      EXPECT_NEAR(p.duration, std::stod(m[1].str()), 1.0);
    }
  }
  // The registration holds the address of the local counter, so it is removed before the function
  // returns.
  registry_->GetSession(2)->RemoveCallBack(registry_->GetSession(2)->streams[1].playHandle.load(), &frames);
}

}  // namespace
