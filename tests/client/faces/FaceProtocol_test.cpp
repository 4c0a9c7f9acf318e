// The face-library protocol: the compact XML of the requests, the picture request, the reading of replies and
// what each reply status means.
#include <gtest/gtest.h>

#include "client/faces/FaceProtocol.h"

namespace {

using namespace faces;

// A value holding a double quote switches the delimiter to single quotes, yet the quote inside is
// still written as &quot;, and an apostrophe becomes &apos; even between double quotes. Control
// characters turn into two-digit uppercase hex references, so byte 1F gives &#x1F;, while UTF-8
// text passes through unchanged. In new rows, a C++ hex escape swallows every hex digit after it,
// so the next character must not be one.
TEST(FaceCompactXml, QuotesEscapesAndNesting) {
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {"plain", "<P a=\"plain\" />"},
      {"say \"hi\"", "<P a='say &quot;hi&quot;' />"},
      {"it's", "<P a=\"it&apos;s\" />"},
      {"a&b<c>d", "<P a=\"a&amp;b&lt;c&gt;d\" />"},
      {std::string("x\x01y\x1Fz\n"), "<P a=\"x&#x01;y&#x1F;z&#x0A;\" />"},
      {"中文", "<P a=\"中文\" />"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, CompactElement("P").Attribute("a", c.value).Text()) << c.value;

  EXPECT_EQ("<List><User UserId=\"1\" FaceId=\"10\" /><User UserId=\"2\" FaceId=\"20\" /></List>",
            FaceDeleteBody({{"1", "10"}, {"2", "20"}}));
  // The braced values stand in the same order as the attributes, with the picture text passed
  // separately and written last. All are strings, so two swapped values would still compile and
  // only this comparison would show it.
  EXPECT_EQ("<Param UserId=\"7\" Ps=\"Dept\" Username=\"Ann\" FaceId=\"71\" Type=\"12\" StartTime=\"2024-01-01 00:00:00\" "
            "No=\"C1\" EndTime=\"2030-01-01 00:00:00\" Jpgbs64=\"QUJD\" />",
            FaceAddBody({"7", "Dept", "Ann", "71", "12", "2024-01-01 00:00:00", "C1", "2030-01-01 00:00:00"}, "QUJD"));
  // The picture request takes wide strings and puts two spaces between attributes, unlike the
  // compact elements above; the comparison is exact, so the spacing counts.
  EXPECT_EQ("<Param UserId=\"7\"  FaceId=\"71\"  Image=\"71.jpg\" />", FacePictureRequest(L"7", L"71", L"71.jpg"));
}

TEST(FaceReplies, AttributesNumbersAndBrokenText) {
  ReplyElement root;
  ASSERT_TRUE(ParseReply("<R FaceId=\"12abc\" Status=\"x\" Capacity=\"-3\"><Param UserId=\"1\" /><User /></R>", root));
  EXPECT_EQ("R", root.name);
  // Number reads the leading digits and drops the rest, so "12abc" gives 12; text without leading
  // digits gives 0.
  EXPECT_EQ(12, root.Number("FaceId"));
  EXPECT_EQ(0, root.Number("Status"));
  EXPECT_EQ(0, root.Number("Reason"));
  EXPECT_EQ(-3, root.Number("Capacity"));
  // A missing attribute also reads as 0, so only Has tells it from a real zero.
  EXPECT_FALSE(root.Has("Reason"));
  ASSERT_EQ(2u, root.children.size());
  EXPECT_EQ("1", root.children[0].Text("UserId"));
  EXPECT_EQ("User", root.children[1].name);
  for (const char* bad : {"", "<R a=\"1\" <<<", "not xml at all"}) EXPECT_FALSE(ParseReply(bad, root)) << bad;
  EXPECT_FALSE(ParseReply(nullptr, root));
}

TEST(FaceReplies, AddStatusAndReasonToTextsAndCounters) {
  const struct {
    int status, reason;
    const char* key;
    // -1 marks a reply that names no counter.
    int counter, reasonCounter;
    bool confirmed;
  } cases[] = {
      {2, 0, "STR_TIPINFO_POST_REGOK", kCountSubmitted, -1, false},
      {1, 0, "STR_TIPINFO_REGOK", kCountRegistered, -1, true},
      {3, 0, "STR_TIPINFO_LIST_FULL", -1, -1, false},
      {4, 0, "STR_TIPINFO_WDB_ERROR", -1, -1, false},
      {9, 1, "STR_TIPINFO_REGERROR", -1, -1, false},
      {0, 1, "STR_TIPINFO_NOFIND_FACE", kCountFailed, kCountNoFace, false},
      {0, 2, "STR_TIPINFO_LOGQUA", kCountFailed, kCountPoorQuality, false},
      {0, 3, "STR_TIPINFO_REGBIG", kCountFailed, kCountTooLarge, false},
      {0, 4, "STR_TIPINFO_IMGERR", kCountFailed, kCountInvalidFile, false},
      {0, 5, "STR_TIPINFO_POSERR", kCountFailed, kCountOther, false},
      {0, 100, "STR_TIPINFO_UNINIT", kCountFailed, kCountOther, false},
      {0, 101, "STR_TIPINFO_LIB_FULL", kCountFailed, kCountOther, false},
      {0, 0, "STR_TIPINFO_LIB_ERROR", kCountFailed, kCountOther, false},
      {0, 77, "STR_TIPINFO_LIB_ERROR", kCountFailed, kCountOther, false},
  };
  // The reason matters only with status 0: the row 9/1 carries reason 1 but still expects the
  // general error and no counters. Unlisted reasons such as 77 fall back to the same result as
  // reason 0.
  for (const auto& c : cases) {
    const AddOutcome o = AddReplyOutcome(c.status, c.reason);
    EXPECT_STREQ(c.key, o.text.key) << c.status << "/" << c.reason;
    EXPECT_EQ(c.counter, o.counter) << c.status << "/" << c.reason;
    EXPECT_EQ(c.reasonCounter, o.reasonCounter) << c.status << "/" << c.reason;
    EXPECT_EQ(c.confirmed, o.confirmed) << c.status << "/" << c.reason;
  }
}

TEST(FaceReplies, DeleteStatusesToTextsTicksAndAnswers) {
  const struct {
    int status;
    const char* key;
    int code;
    bool answered;
  } cases[] = {
      {2, "STR_TIPINFO_DELING", 1000, false}, {1, "STR_TIPINFO_DELOK", 0, true},
      {3, "STR_TIPINFO_DELERROR", 0, true},   {7, "STR_TIPINFO_DELERROR", 1000, true},
      {0, "STR_TIPINFO_DEL_FAIL", 0, true},
  };
  // Code and answered vary independently: statuses 2 and 7 both give 1000, but only 2 leaves the
  // request unanswered.
  for (const auto& c : cases) {
    const DeleteOutcome o = DeleteReplyOutcome(c.status);
    EXPECT_STREQ(c.key, o.text.key) << c.status;
    EXPECT_EQ(c.code, o.code) << c.status;
    EXPECT_EQ(c.answered, o.answered) << c.status;
  }
}

}  // namespace
