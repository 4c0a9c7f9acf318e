// The import's rules without a camera or database, on a set clock: the sender's pacing (capacity wait, hold-back
// re-estimates, the send buffer), the defaults of a staff row, the face-check outcome texts, the staff import
// call's values, the paged staff query and the validity bounds of a synchronised face.
#include <gtest/gtest.h>

#include "client/faces/FaceImportRows.h"
#include "client/faces/FaceImportSheetDlg.h"

namespace {

// The arguments are the time now, the start of the wait and the capacity. The bound is inclusive:
// 120000 ms after the start still waits and one more does not. A capacity of 40 does not wait even
// at the start.
TEST(FaceSendPacing, CapacityBelowFortyWaitsTwoMinutesAPicture) {
  const uint64_t start = 1000000;
  EXPECT_TRUE(FaceSendPacing::WaitForCapacity(start + 1000, start, 39));
  EXPECT_TRUE(FaceSendPacing::WaitForCapacity(start + 120000, start, 39));
  EXPECT_FALSE(FaceSendPacing::WaitForCapacity(start + 120001, start, 39));
  EXPECT_FALSE(FaceSendPacing::WaitForCapacity(start, start, 40));
  EXPECT_FALSE(FaceSendPacing::BufferFull(32));
  EXPECT_TRUE(FaceSendPacing::BufferFull(33));
  // A negative value counts as not full, so it does not stop the sending.
  EXPECT_FALSE(FaceSendPacing::BufferFull(-8999901));
}

// The more room the camera reports, the sooner the count is corrected: capacity 48 on the next
// pass, 44 only after more than 30 seconds, 6 and 0 only after more than 60. For 44, 45 and 48 the
// new count is 50 minus the capacity, giving 6, 5 and 2; for 0 and 6 it is 9.
TEST(FaceSendPacing, HoldBackReEstimatesTheInFlightCount) {
  const struct {
    int capacity;
    uint64_t after;
    int inFlight;  // 11: still held back
  } cases[] = {
      {44, 1000, 11}, {44, 30000, 11}, {44, 30001, 6}, {48, 1, 2},      {6, 30001, 11},
      {6, 60001, 9},  {0, 60000, 11},  {0, 60001, 9},  {45, 60001, 5},
  };
  for (const auto& c : cases) {
    FaceSendPacing pacing;
    pacing.inFlight = 11;
    pacing.HoldBack(500000, c.capacity);  // the first pass only starts the hold-back
    EXPECT_EQ(500000u, pacing.holdBackStart);
    EXPECT_EQ(11, pacing.inFlight);
    pacing.HoldBack(500000 + c.after, c.capacity);
    EXPECT_EQ(c.inFlight, pacing.inFlight) << c.capacity << " after " << c.after;
    // A correction ends the hold-back and resets its start to zero; until then the first start
    // time must stand, or the wait would never run out.
    EXPECT_EQ(c.inFlight == 11 ? 500000u : 0u, pacing.holdBackStart) << c.capacity << " after " << c.after;
  }
}

TEST(FaceImportRows, DefaultsNumbersAndNames) {
  // The row lacks its times and user id, so these get defaults, while the rule keeps only its
  // leading digits.
  attend::ImportRow row{{"RuleID", "12abc"}, {"UserName", std::string(10, 'a') + "张三李四五六七"}};
  faces::NormaliseImportRow(row);
  EXPECT_EQ("12", row["RuleID"]);
  EXPECT_EQ("2010-01-01 00:00:00", row["StartTM"]);
  EXPECT_EQ("2038-01-01 00:00:00", row["EndTM"]);
  EXPECT_EQ("0", row["UserID"]);
  // 10 + 7 x 3 = 31 bytes: cut to 30 at a character boundary (the last whole character ends at byte 28).
  EXPECT_EQ(std::string(10, 'a') + "张三李四五六", row["UserName"]);

  // An empty rule counts as missing and becomes 1. Values that are present stay, and a name of
  // exactly 30 bytes is not cut.
  attend::ImportRow kept{{"RuleID", ""}, {"StartTM", "2020-05-05 08:00:00"}, {"UserID", "77"},
                         {"UserName", std::string(30, 'b')}};
  faces::NormaliseImportRow(kept);
  EXPECT_EQ("1", kept["RuleID"]);
  EXPECT_EQ("2020-05-05 08:00:00", kept["StartTM"]);
  EXPECT_EQ("77", kept["UserID"]);
  EXPECT_EQ(std::string(30, 'b'), kept["UserName"]);
  EXPECT_EQ(0, faces::LeadingNumber("abc"));
  EXPECT_EQ(-4, faces::LeadingNumber("-4x"));
}

// The tens digit carries the picture, counted from zero: -1001 is picture 1, -1011 picture 2 and
// -1021 picture 3. The text depends on the rest of the code, so these three share one key.
TEST(FaceImportRows, FaceCheckCodesToTexts) {
  const struct {
    int code;
    const char* key;
    int picture;
  } cases[] = {
      {-1001, "IMPORT_STATE_TIP_FACE_ERROR1", 1}, {-1011, "IMPORT_STATE_TIP_FACE_ERROR1", 2},
      {-1021, "IMPORT_STATE_TIP_FACE_ERROR1", 3}, {-2001, "IMPORT_STATE_TIP_FACE_ERROR2", 1},
      {-5001, "IMPORT_STATE_TIP_FACE_ERROR5", 1}, {-6001, "STR_TIP_IMGFILE_ERROR", 1},
      {-6002, "STR_TIP_IMGFILE_ERROR", 1},        {-90011, "IMPORT_STATE_TIP_FACE_ERROR", 2},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.key, faces::FaceCheckFailureText(c.code).key) << c.code;
    EXPECT_EQ(c.picture, faces::FaceCheckPictureNumber(c.code)) << c.code;
  }
}

TEST(FaceImportRows, CallValuesStaffPagesAndValidity) {
  attend::ImportRow row{{"UserName", "O'Neil"}, {"UserID", "5"}};
  // The values follow the order of the column list, not that of the row, and a column the row
  // lacks becomes an empty string so that the later ones keep their places.
  EXPECT_EQ("'O\\'Neil','','5'", faces::ImportCallValues(row, {"UserName", "DeptID", "UserID"}));

  // Each page continues after the last user id of the one before it. The condition is joined with
  // "where" or "and", depending on whether the query already has a where clause.
  EXPECT_EQ("select * from attend_user_v where UserID>'' order by UserID asc limit 500",
            faces::StaffPageQuery(L"select * from attend_user_v", L""));
  EXPECT_EQ("select * from attend_user_v where DeptID=3 and UserID>'a\\'b' order by UserID asc limit 500",
            faces::StaffPageQuery(L"select * from attend_user_v where DeptID=3", L"a'b"));

  // The start is raised to 1980 and the end lowered to 2038, then an end before the start is set
  // to the start. Two empty texts therefore both end up as 1980.
  const struct {
    const wchar_t *start, *end, *startOut, *endOut;
  } cases[] = {
      {L"1970-01-01 00:00:00", L"2040-01-01 00:00:00", L"1980-01-01 00:00:00", L"2038-01-01 00:00:00"},
      {L"2020-01-01 00:00:00", L"2019-01-01 00:00:00", L"2020-01-01 00:00:00", L"2020-01-01 00:00:00"},
      {L"2020-01-01 00:00:00", L"2021-01-01 00:00:00", L"2020-01-01 00:00:00", L"2021-01-01 00:00:00"},
      {L"", L"", L"1980-01-01 00:00:00", L"1980-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    std::wstring start = c.start, end = c.end;
    faces::ClampValidity(start, end);
    EXPECT_EQ(c.startOut, start);
    EXPECT_EQ(c.endOut, end);
  }
}

// The ids a synchronised face may be stored under: what the staff table's BIGINT holds, written in digits.
TEST(FaceImportRows, StaffUserIdsAreDigitsWithinTheTablesRange) {
  // The boundary pair is the largest signed 64-bit number and the one after it. Leading zeros are
  // allowed, but a full-width digit is not a digit here.
  const struct {
    const wchar_t* id;
    bool stored;
  } cases[] = {{L"1", true},      {L"007", true},  {L"9223372036854775807", true}, {L"9223372036854775808", false},
               {L"", false},      {L"-5", false},  {L" 1", false},                 {L"1a", false},
               {L"A7", false},    {L"１", false}};
  for (const auto& c : cases) EXPECT_EQ(c.stored, faces::IsStaffUserId(c.id)) << std::wstring(c.id).size();
}

}  // namespace
