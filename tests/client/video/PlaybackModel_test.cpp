// Playback's rules without windows: the day's files from three storage folders (the last folder wins a name,
// a stop ends the scan), the segments they make on the bar (the 20 s gap, the end of the day, names without a
// time), the file a picked time plays, and the record-search request and replies.
#include "client/video/PlaybackModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/ProjectRecords.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

namespace {

namespace fs = std::filesystem;

// Builds the map from file name to path that ScanRecordDay would fill. The folder "x" need not
// exist, since the rules tested with it read only names.
std::map<CString, CString> Files(std::initializer_list<const wchar_t*> names) {
  std::map<CString, CString> files;
  for (const wchar_t* n : names) files[n] = CString(L"x\\") + n;
  return files;
}

// A name gives the start as HHMMSS and the length in seconds: 100000-60 runs from 36000 to 36060.
// The gap counts the seconds strictly between: a start at 36081 leaves 36061 to 36080, which is
// 20, and joins; 36082 leaves 21 and splits. 235000-1200 would end at 87000 and is cut to 86399.
TEST(PlaybackModelTest, SegmentsJoinOverGapsOfTwentySecondsAndEndAtMidnight) {
  struct Case {
    const char* name;
    std::map<CString, CString> files;
    std::vector<PlaybackSegment> segments;
    // Counts files that can be picked, not segments: two joined files still give two starts. The
    // file starting at 86399, after the day is already filled, adds none.
    size_t starts;
  } cases[] = {
      {"gap 20 s joins", Files({L"100000-60.mp4", L"100121-60.mp4"}), {{36000, 36141}}, 2},
      {"gap 21 s splits", Files({L"100000-60.mp4", L"100122-60.mp4"}), {{36000, 36060}, {36082, 36142}}, 2},
      {"a lone file between long gaps", Files({L"080000-60.mp4", L"093000-600.mp4", L"120000-60.mp4"}),
       {{28800, 28860}, {34200, 34800}, {43200, 43260}}, 3},
      {"past midnight ends at 23:59:59", Files({L"235000-1200.mp4", L"235959-5.mp4"}), {{85800, 86399}}, 1},
      {"names without a time draw nothing", Files({L"clip.mp4", L"12-3.mp4"}), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaybackDay day = BuildPlaybackDay(c.files, nullptr);
    EXPECT_EQ(day.segments, c.segments);
    EXPECT_EQ(day.starts.size(), c.starts);
  }
}

TEST(PlaybackModelTest, APickPlaysTheLastFileStartingAtOrBeforeIt) {
  // Starts 10:00:00, 10:10:00 and 11:06:40.
  const auto files = Files({L"100000-600.mp4", L"101000-3400.mp4", L"110640-60.mp4"});
  const PlaybackDay day = BuildPlaybackDay(files, nullptr);
  struct Case {
    const char* name;
    int target;
    int start;
    // Playback begins four seconds ahead of the picked moment, but never before the file's start:
    // 36610 - 36600 = 10 gives 6, 40500 - 40000 = 500 gives 496, and 3 gives 0.
    int seek;  // seconds into the file
    const wchar_t* file;
  } cases[] = {{"before the first file", 100, 36000, 0, L"100000-600.mp4"},
               {"3 s into a file", 36603, 36600, 0, L"101000-3400.mp4"},
               {"10 s into a file", 36610, 36600, 6, L"101000-3400.mp4"},
               {"inside the last file", 40500, 40000, 496, L"110640-60.mp4"},
               {"exactly at a start", 40000, 40000, 0, L"110640-60.mp4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A target before the first start falls back to the first file, so a day with files yields a
    // pick for each target here.
    const PlaybackStart* pick = PickPlaybackFile(day.starts, c.target);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->second, c.start);
    // The pick holds an iterator into the files map, so that map must outlive the day built from
    // it.
    EXPECT_EQ(pick->file, files.find(c.file));
    EXPECT_EQ(PlaybackSeekSeconds(c.target, pick->second), c.seek);
  }
  EXPECT_EQ(PickPlaybackFile({}, 100), nullptr);
}

class DayFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs and the tests of this fixture apart.
    root_ = fs::temp_directory_path() / ("telvane-day-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the folder without any day in it and returns it in Windows form with the closing
  // backslash that the scan's folders carry here.
  CString Folder(const char* dir) {
    fs::create_directories(root_ / dir);
    return CString(win::ToWindowsPath((root_ / dir).string()).c_str()) + L"\\";
  }
  void Touch(const char* dir, const char* day, const char* name) {
    fs::create_directories(root_ / dir / day);
    std::ofstream(root_ / dir / day / name) << "x";
  }
  fs::path root_;
};

TEST_F(DayFolderTest, TheSameNameUnderDir1AndDir3PlaysOnceFromDir3) {
  Touch("d1", "2021-03-04", "100000-60.mp4");
  Touch("d1", "2021-03-04", "110000-60.mp4");
  Touch("d3", "2021-03-04", "100000-60.mp4");
  Touch("d3", "2021-03-05", "120000-60.mp4");
  // A folder inside the day is not a recording and must not be counted.
  fs::create_directories(root_ / "d3" / "2021-03-04" / "sub");
  std::map<CString, CString> files;
  // d2 exists but has no folder for this day; that is no failure, and the scan goes on to d3.
  ASSERT_TRUE(ScanRecordDay({Folder("d1"), Folder("d2"), Folder("d3")}, 2021, 3, 4, files, nullptr));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[L"100000-60.mp4"].Find(L"d3"), -1);
  EXPECT_NE(files[L"110000-60.mp4"].Find(L"d1"), -1);
}

// Names alike in their first eight bytes keep apart and the later folder still wins; a link to a file counts as a
// file, a link to a folder does not.
TEST_F(DayFolderTest, NamesWithOneBeginningAndLinks) {
  // "100000-6" is eight characters long and begins all the recordings made here, so a comparison
  // that stopped there would merge them.
  Touch("d1", "2021-03-04", "100000-6.mp4");
  Touch("d1", "2021-03-04", "100000-60.mp4");
  Touch("d3", "2021-03-04", "100000-60.mp4");
  Touch("d3", "2021-03-04", "100000-600.mp4");
  const fs::path day = root_ / "d1" / "2021-03-04";
  fs::create_symlink(day / "100000-6.mp4", day / "120000-60.mp4");
  fs::create_directories(root_ / "elsewhere");
  // The link has a valid recording name, so only its target, a folder, can rule it out.
  fs::create_directory_symlink(root_ / "elsewhere", day / "130000-60.mp4");
  std::map<CString, CString> files;
  ASSERT_TRUE(ScanRecordDay({Folder("d1"), Folder("d3")}, 2021, 3, 4, files, nullptr));
  std::vector<std::pair<std::wstring, bool>> got;  // name, found under d3
  for (const auto& [name, path] : files) got.emplace_back(std::wstring(name.View()), path.Find(L"d3") != -1);
  // The list is in the map's order: the dot sorts before the digit 0, so 100000-6.mp4 precedes
  // 100000-60.mp4. Only the name found in both folders has moved to d3.
  EXPECT_EQ(got, (std::vector<std::pair<std::wstring, bool>>{
                     {L"100000-6.mp4", false}, {L"100000-60.mp4", true}, {L"100000-600.mp4", true},
                     {L"120000-60.mp4", false}}));
}

TEST_F(DayFolderTest, AStopEndsTheScanOfTenThousandFiles) {
  const CString folder = Folder("d1");
  fs::create_directories(root_ / "d1" / "2024-01-10");
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d-1.mp4", i);
    std::ofstream(root_ / "d1" / "2024-01-10" / name);
  }
  int asked = 0;
  std::map<CString, CString> files;
  // The stop is asked for from the 51st question on. Fewer than 60 files then means the scan asks
  // about once per file; asking once per folder would collect all 10000.
  EXPECT_FALSE(ScanRecordDay({folder}, 2024, 1, 10, files, [&] { return ++asked > 50; }));
  EXPECT_LT(files.size(), 60u);
  // Emptied so that the count below comes from the second scan alone, which has no stop function
  // and must run to the end.
  files.clear();
  EXPECT_TRUE(ScanRecordDay({folder}, 2024, 1, 10, files, nullptr));
  EXPECT_EQ(files.size(), 10000u);
}

TEST(PlaybackModelTest, RecordSearchRequestAndReplies) {
  // The template fixes day and media type, and the page number is filled in for each request, so
  // one template serves all pages.
  const std::string request = RecordSearchRequest(BuildRecordSearchTemplate(L"2021-03-04", "AUDIOVIDEO"), 5);
  EXPECT_EQ(request,
            "<REQUEST_PARAM RecordMode=\"ALL\" StartTime=\"20210304 00:00:00\" EndTime=\"20210304 23:59:59\" "
            "MediaType=\"AUDIOVIDEO\" StreamIndex=\"-1\" MinSize=\"-1\" MaxSize=\"-1\" Page=\"5\" />");
  struct Case {
    const char* text;
    // -1 records marks a text that is not complete XML, while 0 is a valid empty page. A missing
    // Page attribute gives page -1 but still counts the records.
    int page, records;
  } cases[] = {{"<RESPONSE_PARAM Page=\"3\"><Record /><Record /></RESPONSE_PARAM>", 3, 2},
               {"<RESPONSE_PARAM Page=\"4\" />", 4, 0},
               {"<RESPONSE_PARAM><Record /></RESPONSE_PARAM>", -1, 1},
               {"<RESPONSE_PARAM Page=\"1\"><Record>", -1, -1},
               {"not xml", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RecordSearchReply reply = ParseRecordSearchReply(c.text);
    // For a text that could not be parsed the page means nothing, so it is not compared.
    if (c.records >= 0) {
      EXPECT_EQ(reply.page, c.page);
    }
    EXPECT_EQ(reply.records, c.records);
  }
  const PlaybackSpeed* slowest = FindPlaybackSpeed(-3);
  ASSERT_NE(slowest, nullptr);
  EXPECT_EQ(std::wstring(slowest->text), L"1/8x");
  // Steps outside the table give null instead of the nearest speed, so a caller has to check
  // before using the result.
  EXPECT_EQ(FindPlaybackSpeed(-4), nullptr);
  EXPECT_EQ(FindPlaybackSpeed(6), nullptr);
}

}  // namespace
