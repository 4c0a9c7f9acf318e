// The recording housekeeping on a clock, a disk and devices of the test's own: the weekly hours (row and hour of
// the local time), the enabled switch, the 8 GiB line, restarts on a new file length, a device moving between
// plans, the wake-up, broken schedules, and the full-plan rules (type 1 stops, type 2 deletes the oldest day
// folders but never today's, a non-date folder or a link's target).
#include "client/video/RecordSystemThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/path.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiB = 1024ULL * 1024 * 1024;

// A plan's ProjTime text: Base64 of the 175-byte table with '1' in the hours given as (row, hour), '0' elsewhere.
CString ScheduleText(const std::vector<std::pair<int, int>>& hours, char off = '0') {
  std::string table(RECORD_SCHEDULE_BYTES, off);
  for (int row = 0; row < 7; ++row) table[row * 25 + 24] = 0;
  for (auto [row, hour] : hours) table[row * 25 + hour] = '1';
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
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

std::vector<std::pair<int, int>> AllHours() {
  std::vector<std::pair<int, int>> all;
  for (int r = 0; r < 7; ++r)
    for (int h = 0; h < 24; ++h) all.push_back({r, h});
  return all;
}

struct Call {
  std::string what;
  int64_t device;
  int stream;
  int seconds;
  bool operator==(const Call&) const = default;
};

class TestThread : public CRecordSystemThread {
 public:
  TestThread() : CRecordSystemThread(nullptr) {}

  DWORD tick = 100000;
  std::tm local{};
  std::map<std::string, uint64_t> freeBytes;  // native folder prefix -> free bytes; missing: unreadable
  bool changed = false;
  _RECORD_PLAN_SET set;
  std::map<int64_t, _DEVICE_INFO> devices;
  std::vector<Call> calls;
  std::vector<Json::Value> logged;

  // The entries logged with this message.
  std::vector<Json::Value> Logged(const std::string& msg) const {
    std::vector<Json::Value> out;
    for (const Json::Value& entry : logged)
      if (entry["msg"].asString() == msg) out.push_back(entry);
    return out;
  }

  void SetLocal(int wday, int hour, int minute, int year = 2024, int month = 1, int day = 10) {
    local = std::tm{};
    local.tm_wday = wday;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
  }
  void Publish() { changed = true; }

 protected:
  DWORD Tick() override { return tick; }
  std::tm LocalNow() override { return local; }
  int ReadFreeBytes(const std::string& folder, uint64_t& out) override {
    for (auto& [prefix, bytes] : freeBytes)
      if (folder.rfind(prefix, 0) == 0) {
        out = bytes;
        return 0;
      }
    return -1;
  }
  int GetChangedAssignments(_RECORD_PLAN_SET& out) override {
    if (!changed) return 0;
    changed = false;
    out = set;
    return 1;
  }
  bool FindDevice(int64_t id, _DEVICE_INFO& device) override {
    auto it = devices.find(id);
    if (it == devices.end()) return false;
    device = it->second;
    return true;
  }
  int StartRecordFile(int64_t id, int stream, int seconds, const CString&) override {
    calls.push_back({"start", id, stream, seconds});
    return 0;
  }
  int StopSessionRecord(int64_t id, int stream) override {
    calls.push_back({"stop", id, stream, 0});
    return 0;
  }
  void Report(int level, const char* func, Json::Value& entry) override {
    entry["lev"] = level;
    entry["func"] = func;
    logged.push_back(entry);
  }
};

class RecordSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("telvane-plan-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"d1", "d2", "d3"}) fs::create_directories(root_ / d);
    t_.SetLocal(3, 10, 0);  // Wednesday 10:00
    for (const char* d : {"d1", "d2", "d3"}) t_.freeBytes[(root_ / d).string()] = 100 * kGiB;
  }
  void TearDown() override { fs::remove_all(root_); }

  CString Dir(const char* d) { return CString(win::ToWindowsPath((root_ / d).string()).c_str()); }

  _RECORD_PROJECT Plan(int64_t id, CString schedule, int type = 1, int fileLen = 10, int stream = 0) {
    _RECORD_PROJECT p;
    p.ProjID = id;
    p.ProjType = type;
    p.FileLen = fileLen;
    p.StreamType = stream;
    p.IsEnabled = 1;
    p.ProjTime = schedule;
    p.Dir1 = Dir("d1");
    p.Dir2 = Dir("d2");
    p.Dir3 = Dir("d3");
    return p;
  }
  void Assign(int64_t device, int64_t plan) {
    t_.set.devicePlans[device] = int(plan);
    _DEVICE_INFO info;
    info.id = device;
    info.ip = CString(L"10.0.0.") + CString(std::to_wstring(device).c_str());
    info.idText = CString(std::to_wstring(device).c_str());
    t_.devices[device] = info;
  }
  std::vector<Call> Pass() {
    t_.calls.clear();
    t_.RunPass();
    return t_.calls;
  }

  fs::path root_;
  TestThread t_;
};

TEST_F(RecordSystemTest, TheHourOfTheLocalWeekdayDecides) {
  struct Case {
    const char* name;
    int wday, hour, minute;
    std::vector<std::pair<int, int>> hours;
    bool records;
  } cases[] = {
      {"Sunday 23:30 reads row 6 hour 23", 0, 23, 30, {{6, 23}}, true},
      {"Sunday 23:30 not row 0", 0, 23, 30, {{0, 23}}, false},
      {"Monday 00:10 reads row 0 hour 0", 1, 0, 10, {{0, 0}}, true},
      {"Monday 00:10 not row 6", 1, 0, 10, {{6, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestThread t;
    t.SetLocal(c.wday, c.hour, c.minute);
    t.freeBytes[root_.string()] = 100 * kGiB;
    t.set.plans[1] = Plan(1, ScheduleText(c.hours));
    t.set.devicePlans[7] = 1;
    t.Publish();
    t.RunPass();
    EXPECT_EQ(t.Recordings().count(7), c.records ? 1u : 0u);
    EXPECT_EQ(t.PlanStates().at(1).inSchedule, c.records);
  }
}

TEST_F(RecordSystemTest, BrokenOrUnmarkedSchedulesRecordNothing) {
  struct Case {
    const char* name;
    CString text;
  } cases[] = {{"empty", CString()},
               {"too short", CString(L"MTIz")},
               {"zero bytes", ScheduleText({}, '\0')},
               {"over-long", CString(L'A', 30000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestThread t;
    t.freeBytes[root_.string()] = 100 * kGiB;
    t.set.plans[1] = Plan(1, c.text);
    t.set.devicePlans[7] = 1;
    t.Publish();
    t.RunPass();
    EXPECT_TRUE(t.Recordings().empty());
  }
}

TEST_F(RecordSystemTest, StartsEveryCheckStopsWhenDisabledAndRestartsOnANewFileLength) {
  t_.set.plans[1] = Plan(1, ScheduleText(AllHours()));
  Assign(7, 1);
  t_.Publish();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"start", 7, 0, 600}}));
  // No change and not yet 30 s: nothing; past 30 s the start is asked again.
  t_.tick += 20000;
  EXPECT_TRUE(Pass().empty());
  t_.tick += 11000;
  EXPECT_EQ(Pass(), (std::vector<Call>{{"start", 7, 0, 600}}));

  t_.set.plans[1].FileLen = 5;
  t_.Publish();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"stop", 7, 0, 0}, {"start", 7, 0, 300}}));

  t_.set.plans[1].IsEnabled = 0;
  t_.Publish();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"stop", 7, 0, 0}}));
  EXPECT_TRUE(t_.Recordings().empty());
}

TEST_F(RecordSystemTest, ADeviceMovedToAnotherPlanStopsWithTheOldStreamAndStartsUnderTheNew) {
  t_.set.plans[1] = Plan(1, ScheduleText(AllHours()), 1, 10, 1);
  t_.set.plans[2] = Plan(2, ScheduleText(AllHours()), 1, 5, 0);
  Assign(7, 1);
  t_.Publish();
  Pass();
  t_.set.devicePlans[7] = 2;
  t_.Publish();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"stop", 7, 1, 0}, {"start", 7, 0, 300}}));
}

TEST_F(RecordSystemTest, AWakeUpGivesACheckInTheNextPass) {
  t_.set.plans[1] = Plan(1, ScheduleText(AllHours()));
  Assign(7, 1);
  t_.Publish();
  Pass();
  t_.tick += 1000;
  EXPECT_TRUE(Pass().empty());
  t_.WakeUp();
  EXPECT_EQ(Pass().size(), 1u);
  EXPECT_TRUE(Pass().empty());
}

TEST_F(RecordSystemTest, FreeSpaceOfExactlyEightGiBPassesAndOneByteLessFails) {
  struct Case {
    uint64_t free;
    int result;
  } cases[] = {{8 * kGiB, 0}, {8 * kGiB - 1, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    t_.freeBytes[(root_ / "d1").string()] = c.free;
    uint64_t read = 0;
    EXPECT_EQ(t_.CheckDiskFreeSpace(Dir("d1"), read), c.result);
    EXPECT_EQ(read, c.free);
  }
  uint64_t read = 0;
  EXPECT_EQ(t_.CheckDiskFreeSpace(CString(L"x"), read), -2);
  EXPECT_EQ(t_.CheckDiskFreeSpace(CString(win::ToWindowsPath("/proc-none/x").c_str()), read), -3);
  // A folder not yet there is measured on the volume of its nearest existing folder, and created.
  t_.freeBytes[(root_ / "d1").string()] = 8 * kGiB;
  EXPECT_EQ(t_.CheckDiskFreeSpace(Dir("d1/new"), read), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "d1" / "new"));
}

TEST_F(RecordSystemTest, AnUnusableStorageFolderIsLoggedOnceUntilItsStateChanges) {
  _RECORD_PROJECT plan = Plan(1, ScheduleText(AllHours()));
  plan.Dir2 = CString();  // the usual plan with one or two folders
  t_.set.plans[1] = plan;
  t_.freeBytes.erase((root_ / "d3").string());  // a drive that cannot be read
  Assign(7, 1);
  t_.Publish();
  for (int pass = 0; pass < 3; ++pass) {
    t_.WakeUp();
    Pass();
  }
  const char* const invalid = "StoragePath is invalid,null or less then 2 char";
  ASSERT_EQ(t_.Logged(invalid).size(), 1u);
  EXPECT_EQ(t_.Logged(invalid)[0]["lev"].asInt(), 2);
  EXPECT_EQ(t_.Logged("got freespace fail").size(), 1u);
  // Readable again, then unreadable again: logged once more.
  t_.freeBytes[(root_ / "d3").string()] = 100 * kGiB;
  t_.WakeUp();
  Pass();
  t_.freeBytes.erase((root_ / "d3").string());
  for (int pass = 0; pass < 2; ++pass) {
    t_.WakeUp();
    Pass();
  }
  EXPECT_EQ(t_.Logged("got freespace fail").size(), 2u);
  EXPECT_EQ(t_.Logged(invalid).size(), 1u);
}

// Two devices in two storage folders with day folders 2024-01-09, 2024-01-10 (today) and a non-date folder.
class FullPlanTest : public RecordSystemTest {
 protected:
  void SetUp() override {
    RecordSystemTest::SetUp();
    for (const char* d : {"d1", "d2"})
      for (const char* dev : {"10.0.0.7", "10.0.0.8"})
        for (const char* day : {"2024-01-08", "2024-01-09", "2024-01-10", "keep"}) {
          const fs::path folder = root_ / d / "Record" / dev / day;
          fs::create_directories(folder);
          std::ofstream(folder / "100000-600.mp4") << "x";
        }
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "precious.mp4") << "x";
    fs::create_symlink(root_ / "outside", root_ / "d1" / "Record" / "10.0.0.7" / "2024-01-07");
    fs::create_symlink(root_ / "outside", root_ / "d1" / "Record" / "10.0.0.7" / "2024-01-08" / "link");
    t_.SetLocal(3, 10, 0, 2024, 1, 10);
  }
  bool Exists(const char* d, const char* dev, const char* day) { return fs::exists(root_ / d / "Record" / dev / day); }
};

TEST_F(FullPlanTest, ReplacingPlanDeletesTheOldestDaysUntilThereIsRoom) {
  t_.set.plans[1] = Plan(1, ScheduleText(AllHours()), 2);
  Assign(7, 1);
  Assign(8, 1);
  t_.freeBytes[(root_ / "d1").string()] = 1 * kGiB;
  t_.freeBytes[(root_ / "d2").string()] = 1 * kGiB;
  t_.Publish();
  Pass();  // full: days are deleted oldest first; the disk never frees up, so every old day goes
  for (const char* d : {"d1", "d2"})
    for (const char* dev : {"10.0.0.7", "10.0.0.8"}) {
      SCOPED_TRACE(std::string(d) + "/" + dev);
      EXPECT_FALSE(Exists(d, dev, "2024-01-09"));
      EXPECT_TRUE(Exists(d, dev, "2024-01-10"));
      EXPECT_TRUE(Exists(d, dev, "keep"));
    }
  // The link is left, so its folder stays; the target is untouched.
  EXPECT_TRUE(fs::exists(root_ / "outside" / "precious.mp4"));
  EXPECT_TRUE(fs::is_symlink(root_ / "d1" / "Record" / "10.0.0.7" / "2024-01-07"));
  EXPECT_FALSE(Exists("d1", "10.0.0.8", "2024-01-08"));
  // Nothing older than today is left and the plan is still full: it stops like a stopping plan.
  EXPECT_TRUE(t_.Recordings().empty());
  // One report of the cleanup: the free GiB of the three folders before and after, the files deleted.
  const auto reports = t_.Logged("record report dir is full,delete record files.");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["lev"].asInt(), 2);
  EXPECT_DOUBLE_EQ(reports[0]["oldsizeGB"].asDouble(), 102.0);
  EXPECT_DOUBLE_EQ(reports[0]["newsizeGB"].asDouble(), 102.0);
  EXPECT_EQ(reports[0]["isfull"].asInt(), 1);
  EXPECT_EQ(reports[0]["delcnt"].asInt(), 8);  // 2024-01-08 and 2024-01-09 of two devices in two folders
}

TEST_F(FullPlanTest, TheOldestDayGoesFirstAndTheDeletionStopsOnceThereIsRoom) {
  _RECORD_PROJECT plan = Plan(1, ScheduleText(AllHours()), 2);
  t_.set.plans[1] = plan;
  Assign(7, 1);
  Assign(8, 1);
  t_.Publish();
  Pass();
  // Room comes back as soon as the first day is gone: probe how deletion proceeds by deleting directly.
  CRecordSystemThread::PlanState state;
  std::map<CString, std::list<CString>> groups;
  for (const char* d : {"d1", "d2"})
    for (const char* dev : {"10.0.0.7", "10.0.0.8"})
      t_.ListRecordDateDirs(CString(win::ToWindowsPath((root_ / d / "Record" / dev).string()).c_str()), groups);
  ASSERT_EQ(groups.size(), 2u);  // 2024-01-08 and 2024-01-09: never today, never "keep" or the link
  EXPECT_EQ(groups.begin()->first, CString(L"2024-01-08"));
  EXPECT_EQ(groups.begin()->second.size(), 4u);
  EXPECT_EQ(std::next(groups.begin())->second.size(), 4u);
  // With room after the first group, the second is kept.
  t_.freeBytes[(root_ / "d1").string()] = 100 * kGiB;
  EXPECT_EQ(t_.DeleteProjOldRecord(plan, state), 4);
  EXPECT_FALSE(Exists("d2", "10.0.0.7", "2024-01-08"));
  EXPECT_TRUE(Exists("d2", "10.0.0.7", "2024-01-09"));
}

TEST_F(FullPlanTest, StoppingPlanKeepsEveryFileAndStopsItsRecordings) {
  t_.set.plans[1] = Plan(1, ScheduleText(AllHours()), 1);
  Assign(7, 1);
  t_.Publish();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"start", 7, 0, 600}}));
  t_.freeBytes[(root_ / "d1").string()] = 1 * kGiB;
  t_.freeBytes[(root_ / "d2").string()] = 1 * kGiB;
  t_.WakeUp();
  EXPECT_EQ(Pass(), (std::vector<Call>{{"stop", 7, 0, 0}}));
  EXPECT_TRUE(Exists("d1", "10.0.0.7", "2024-01-08"));
  // Only Dir1 failing records into Dir2.
  t_.freeBytes[(root_ / "d2").string()] = 100 * kGiB;
  t_.WakeUp();
  Pass();
  ASSERT_EQ(t_.Recordings().count(7), 1u);
  EXPECT_EQ(t_.Recordings().at(7).folder, Dir("d2"));
}

}  // namespace
