// The staff page's statements and arithmetic without windows: the list query, rule cells, page sizes, batch statements,
// import value lists and number texts, result texts of the face check, face boxes and crop sizes.
#include <gtest/gtest.h>

#include "core/SqlEscape.h"
#include "core/TextConvert.h"
#include "client/attendance/StaffQueries.h"
#include "tests/support/FormatTrapLang.h"

namespace {

// The whole statement is compared as one string, so a changed space, a missing clause or a
// different order of clauses fails the case. The client library is initialised first because the
// last case depends on MySQL escaping of the typed name.
TEST(StaffListQuery, FiltersEscapesAndLimits) {
  InitMysqlClientLibrary();
  struct Case {
    const char* name;
    int64_t depart;
    std::wstring text;
    int page;
    bool limit;
    std::string expected;
  };
  // The offset of a page is (page - 1) * 40, so page 1 gives "limit 0,40" and page 2 gives "limit
  // 40,40". Departments -1 and 0 both leave out the DeptID condition. The single backslash typed
  // in the last case must come out as four: it is doubled once for the LIKE pattern, where a
  // backslash is itself an escape, and once more for the quoted SQL literal.
  const Case cases[] = {
      {"all departments, no name", -1, L"", 1, true, "select * from attend_user_v  limit 0,40 ;"},
      {"no limit at all", -1, L"", 0, false, "select * from attend_user_v "},
      {"department and name prefix, page 2", 5, L"li", 2, true,
       "select * from attend_user_v   where  DeptID=5   and  UserName like 'li%'  limit 40,40 ;"},
      {"name alone starts the where clause", 0, L"o'k\\", 1, false,
       "select * from attend_user_v   where  UserName like 'o\\'k\\\\\\\\%' "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToUtf8(attend::UserListQuery(c.depart, c.text, c.page, 40, c.limit)), c.expected);
  }
}

// Each mode has a lower bound: ten for mode 1 and forty for mode 0. In mode 0 the last argument
// decides between the two list cases: (1500 - 30) / 30 is 49 and is used, while (400 - 30) / 30 is
// 12 and gives way to 40.
TEST(StaffListQuery, PageSizesOfBothModes) {
  EXPECT_EQ(attend::StaffPageSize(1, 600, 240), 10) << "2 x 4 thumbnails are fewer than ten";
  EXPECT_EQ(attend::StaffPageSize(1, 1500, 600), 50);
  EXPECT_EQ(attend::StaffPageSize(0, 600, 400), 40) << "(400 - 30) / 30 is fewer than forty";
  EXPECT_EQ(attend::StaffPageSize(0, 600, 1500), 49);
}

TEST(StaffListQuery, RuleCellsNameTheFormsBuiltInRules) {
  // The lookup ignores the key and returns the fallback, so the built-in Chinese texts are checked
  // without a language file.
  const attend::TextLookup text = [](const char*, const wchar_t* fallback) { return CString(fallback); };
  // A stored name wins over the id, as "Day" does for id 1. With an empty name, ids 0 and -1 share
  // one text, and an id without a built-in text shows its own digits, as 7 does.
  const struct Case {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* expected;
  } cases[] = {
      {L"2", L"Night", L"Night"}, {L"1", L"", L"默认规则"}, {L"1", L"Day", L"Day"},
      {L"0", L"", L"不考勤"},     {L"-1", L"", L"不考勤"},  {L"7", L"", L"7"},
  };
  for (const Case& c : cases) EXPECT_EQ(attend::StaffRuleText(c.id, c.name, text), CString(c.expected)) << c.id;
}

TEST(StaffBatch, TwentyFiveIdsMakeThreeStatements) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 25; ++i) ids.push_back(std::to_string(i));
  std::vector<int> covered;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int skipped = -1;
  const auto deletes = attend::BatchStatements(attend::kBatchDelete, "", ids, &covered, &skipped);
  ASSERT_EQ(deletes.size(), 3u);
  // Each entry is the running total of ids after that statement, not the size of its batch: 10,
  // then 20, then 25 with the last five.
  EXPECT_EQ(covered, (std::vector<int>{10, 20, 25}));
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(deletes[2], "update  attend_user set IsDel=1 where UserID in('21','22','23','24','25');");
  // The malformed id is dropped and counted while its neighbours still go into the same statement,
  // so one bad id does not stop the batch.
  const auto edits =
      attend::BatchStatements(attend::kBatchEdit, "update attend_user set RuleID='3' ", {"7", "x'); drop", "9"},
                              &covered, &skipped);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], "update attend_user set RuleID='3'   where UserID in('7','9');");
  EXPECT_EQ(skipped, 1) << "an id that is no number never reaches the statement";

  // These are the values before any edit. BatchEditPrefix compares the edited values with them and
  // writes only columns that differ, so an unedited form yields an empty prefix and no update.
  const std::map<std::string, std::string> record = {
      {"RuleID", "-10000"}, {"DeptID", "-10000"}, {"StartTM", "2000-01-01 00:00:00"}, {"EndTM", "2038-01-01 00:00:00"}};
  std::map<std::string, std::string> values = record;
  EXPECT_EQ(attend::BatchEditPrefix(values, record), "") << "nothing changed";
  values["RuleID"] = "-1";
  EXPECT_EQ(attend::BatchEditPrefix(values, record), "update attend_user set RuleID='-1' ");
  values["DeptID"] = "3";
  // The value differs from the record, but a key with a space in it must not become a column name.
  // The remaining columns appear in the map's key order, DeptID before RuleID, whatever the order
  // of editing.
  values["bad name"] = "x";
  EXPECT_EQ(attend::BatchEditPrefix(values, record), "update attend_user set DeptID='3' ,RuleID='-1' ");
}

TEST(StaffImport, NumberTextsValueListsAndNames) {
  InitMysqlClientLibrary();
  // Leading blanks are skipped, a sign is kept, leading zeros go and reading stops at the first
  // character that is no digit. Text without a leading number becomes "0", not an empty string.
  const std::pair<const char*, const char*> numbers[] = {{"007", "7"}, {"12ab", "12"}, {"abc", "0"}, {" -3", "-3"}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(attend::NormaliseNumberText(text), expected) << text;

  // Filled beforehand to show that the refused call, which gets no column list, leaves the output
  // as it was.
  std::string out = "kept";
  EXPECT_EQ(attend::BuildSqlValueList({{"A", "x"}}, {}, out), -1);
  EXPECT_EQ(out, "kept");
  // The column list sets the order and the count of the values. B has no value, yet it needs its
  // '' entry, or the value of C would slide into B's column.
  EXPECT_EQ(attend::BuildSqlValueList({{"A", "x"}, {"C", "it's"}}, {"A", "B", "C"}, out), 0);
  EXPECT_EQ(out, "'x','','it\\'s'");

  EXPECT_EQ(attend::CutUtf8(std::string(31, 'a'), 30), std::string(30, 'a'));
  // Each character takes three bytes. A limit of 30 falls exactly after the tenth character; a
  // limit of 31 would keep one byte of the eleventh, so the cut moves back to 30.
  std::string chinese;
  for (int i = 0; i < 11; ++i) chinese += "\xE5\xBC\xA0";  // 33 bytes
  EXPECT_EQ(attend::CutUtf8(chinese, 30), chinese.substr(0, 30));
  EXPECT_EQ(attend::CutUtf8(chinese + "a", 31), chinese.substr(0, 30)) << "a character is never split";

  EXPECT_TRUE(attend::IsPlainKeyName("25"));
  // A key name has to be a single path component: empty names, the two dot names and names with a
  // separator are refused.
  for (const char* key : {"", ".", "..", "a/b", "c:\\x", "a\\b"}) EXPECT_FALSE(attend::IsPlainKeyName(key)) << key;
  // Subfolders are allowed and a backslash counts as a separator. The second path refused below
  // goes down one level and up two, so it ends above the folder although it starts inside it.
  EXPECT_TRUE(attend::IsInsideFolder("sub\\a.jpg"));
  for (const char* path : {"..\\a.jpg", "sub/../../a.jpg", "/etc/passwd", ""}) {
    EXPECT_FALSE(attend::IsInsideFolder(path)) << path;
  }
}

TEST(StaffImport, ResultCodesDecodeToTheirTexts) {
  const attend::TextLookup text = [](const char*, const wchar_t* fallback) { return CString(fallback); };
  // A code carries the picture in steps of ten below its base: base - 20 is the third picture and
  // base - 10 the second. The two file errors share a text that names no picture, so the step
  // makes no difference there.
  const std::pair<int, const wchar_t*> cases[] = {
      {attend::kFaceNone, L"第1张图无人脸"},        {attend::kFaceNone - 20, L"第3张图无人脸"},
      {attend::kFaceNotUpright - 10, L"第2张图人脸不正"}, {attend::kImportNoData, L"导入资料无效"},
      {attend::kImportNotJpeg, L"图片文件无效"},        {attend::kImportTooLarge - 10, L"图片文件无效"},
      {attend::kFaceCheckFailed - 10, L"导入第2张图失败"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(attend::ImportResultText(code, text), CString(expected)) << code;
}

// A translation whose text carries places gets the picture's number as text in the first, never a format.
TEST(StaffImport, ResultTextsFillTheTranslationsPlaces) {
  // Returns the same trap text for every key, so the expected string depends on the picture's
  // number alone.
  const attend::TextLookup trap = [](const char*, const wchar_t*) { return CString(telvane::test::kFormatTrap); };
  const std::pair<int, int> cases[] = {{attend::kFaceNone - 20, 3}, {attend::kFaceCheckFailed - 10, 2}};
  for (const auto& [code, picture] : cases)
    EXPECT_EQ(CStringToUtf8(attend::ImportResultText(code, trap)), telvane::test::FilledTrap({std::to_string(picture)}))
        << code;
}

TEST(StaffImport, FaceBoxesWidenClampAndFit) {
  struct Case {
    const char* name;
    attend::FACE_BOX box;
    int width, height;
    bool cropped;
    attend::FACE_BOX expected;
  };
  // The box grows by half its width to each side and by its full height above and below: a 100 x
  // 100 face at 400,400 becomes 350..550 by 300..600. Sides are then clamped to 0 and to size - 1,
  // so 990 + 45 becomes 999. The result is false in the case where all four sides are clamped,
  // since the box then covers the whole picture and there is nothing to crop.
  const Case cases[] = {
      {"widened inside the picture", {400, 400, 500, 500}, 1000, 1000, true, {350, 300, 550, 600}},
      {"clamped at the top left", {20, 30, 120, 130}, 1000, 1000, true, {0, 0, 170, 230}},
      {"clamped at the bottom right", {900, 900, 990, 990}, 1000, 1000, true, {855, 810, 999, 999}},
      {"all four sides clamped", {10, 10, 90, 90}, 100, 100, false, {0, 0, 99, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box is widened in place, so the table's entry is copied first.
    attend::FACE_BOX box = c.box;
    EXPECT_EQ(attend::WidenFaceBox(box, c.width, c.height), c.cropped);
    EXPECT_EQ(std::vector<int>({box.left, box.top, box.right, box.bottom}),
              std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
  }
  // Twice the target width halves both sides and keeps the 2:3 shape. The landscape size below has
  // a height under 900 and must keep its width of 900, so width alone does not cause shrinking.
  int width = 1200, height = 1800;
  attend::FitCropSize(width, height);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 900);
  width = 900, height = 500;
  attend::FitCropSize(width, height);
  EXPECT_EQ(width, 900);
}

TEST(StaffReports, MinutesAsHours) {
  // Hours are minutes / 60 with one decimal: 90 gives 1.5, and a single minute rounds down to
  // "0.0". Zero and negative minutes give a plain "0", so the two texts tell "almost nothing" from
  // "none".
  const std::pair<int, const char*> cases[] = {{90, "1.5"}, {30, "0.5"}, {1, "0.0"}, {0, "0"}, {-5, "0"}};
  for (const auto& [minutes, expected] : cases) EXPECT_EQ(attend::MinutesToHoursText(minutes), expected) << minutes;
}

}  // namespace
