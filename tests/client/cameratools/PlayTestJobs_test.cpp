// The video play test's window-free rules: the grid SetLayout makes, where each window sits, the folder of a
// play's files (none for an address that is no IPv4 address), and the timed test's schedule.
#include <gtest/gtest.h>

#include <vector>

#include "client/cameratools/PlayTestJobs.h"

namespace {

TEST(PlayTestJobsTest, SetLayoutMakesASquareGridOfAKnownCount) {
  struct Case {
    int a, b, rows, columns;
    int side;
  } cases[] = {
      {-1, -1, 6, 6, 6},                                                     // the first opening keeps 6 by 6
      {-1, -1, 3, 3, 3},                                                     // later openings keep the last grid
      {1, 1, 6, 6, 1},   {2, 2, 6, 6, 2}, {8, 8, 6, 6, 8}, {4, 0, 6, 6, 2},  // a alone: 4 windows
      {3, -1, 6, 6, 8},                                                      // 3 x 6 = 18 is no square: 64
      {-1, 4, 4, 6, 4},                                                      // kept rows 4 x 4 = 16
      {-1, 3, 4, 4, 8},                                                      // 12: 64
      {5, 5, 1, 1, 5},   {9, 9, 6, 6, 8},                                    // 81: 64
      {0, 0, 6, 6, 8},                                                       // no window: 64
      {2, 3, 6, 6, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayGridSide(c.a, c.b, c.rows, c.columns), c.side) << c.a << " " << c.b << " " << c.rows;
  }
}

TEST(PlayTestJobsTest, WindowsFillTheGridColumnByColumnBelowTheControls) {
  // 2 by 2 over 801 by 511: cells of 400 by 200.
  const RECT expected[] = {{0, 110, 399, 309}, {0, 310, 399, 509}, {400, 110, 799, 309}, {400, 310, 799, 509}};
  for (int k = 0; k < 4; ++k) {
    const RECT r = PlayCellRect(k, 2, 801, 511);
    EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
              std::vector<LONG>({expected[k].left, expected[k].top, expected[k].right, expected[k].bottom}))
        << k;
  }
}

TEST(PlayTestJobsTest, OnlyAnIpAddressNamesAFolder) {
  struct Case {
    const char* address;
    const char* folder;
  } cases[] = {
      {"192.168.1.20", "C:/prog/testvideo\\192.168.1.20"},
      {"127.0.0.1", "C:/prog/testvideo\\127.0.0.1"},
      {"..\\..\\windows", ""},
      {"../../etc", ""},
      {"10.0.0.1\\..\\..", ""},
      {"tps://10.0.0.1", ""},
      {"", ""},
      {"camera.local", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayTestFolder("C:/prog/", c.address), c.folder) << c.address;
}

TEST(PlayTestJobsTest, OnlyAnIpAddressNamesABatchSnapshot) {
  struct Case {
    const char* address;
    const char* file;
  } cases[] = {
      {"192.168.1.20", "./192.168.1.20_cap.jpg"},
      {"../victim", ""},
      {"..\\victim", ""},
      {"a/b", ""},
      {"10.0.0.1/../../x", ""},
      {"", ""},
      {"%s%s%n", ""},
      {"camera.local", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchSnapshotFile(c.address), c.file) << c.address;
}

// Runs the schedule pass by pass (one a second from t0) and lists the seconds at which each action was due.
struct Timeline {
  std::vector<int> snapshots, starts, stops;
};
Timeline RunSchedule(const VideoTestParams& params, int seconds, const VideoTestParams* changed = nullptr,
                     int changeAt = 0) {
  CPlayTestSchedule schedule;
  const int64_t t0 = 5000;
  schedule.Start(t0);
  Timeline t;
  for (int s = 1; s <= seconds; ++s) {
    const auto due = schedule.Pass(t0 + s * 1000LL, changed != nullptr && s >= changeAt ? *changed : params);
    if (due.snapshot) t.snapshots.push_back(s);
    if (due.startRecord) t.starts.push_back(s);
    if (due.stopRecord) t.stops.push_back(s);
  }
  return t;
}

TEST(PlayTestJobsTest, TheDefaultTestSnapshotsAndRecordsAfterTenMinutesAndStopsEachRecordingAfterThree) {
  const VideoTestParams defaults{1, 600, 600, 180};
  const Timeline t = RunSchedule(defaults, 2000);
  EXPECT_EQ(t.snapshots, (std::vector<int>{601, 1202, 1803}));
  EXPECT_EQ(t.starts, (std::vector<int>{601, 1202, 1803}));
  EXPECT_EQ(t.stops, (std::vector<int>{782, 1383, 1984}));
}

TEST(PlayTestJobsTest, NewValuesTakeEffectAtTheNextPass) {
  const VideoTestParams slow{1, 600, 600, 180};
  const VideoTestParams fast{1, 10, 30, 5};
  const Timeline t = RunSchedule(slow, 45, &fast, 20);
  EXPECT_EQ(t.snapshots, (std::vector<int>{20, 31, 42}));
  EXPECT_EQ(t.starts, (std::vector<int>{31}));
  EXPECT_EQ(t.stops, (std::vector<int>{37}));
}

}  // namespace
