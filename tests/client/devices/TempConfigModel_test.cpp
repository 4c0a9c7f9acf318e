// The temperature blocks as text: bodies in attribute order with double quotes and " />", the first element of
// a reply whatever its name, decimal values the C library's way, the clamping tables of the three blocks, the
// reply matching of handle and exact command, the black-body drawing states and the frame area's growth up to
// an 8K frame.
#include "client/devices/TempConfigModel.h"

#include <gtest/gtest.h>

namespace {

TEST(TempConfigModel, BodiesAndReplies) {
  EXPECT_EQ(BuildConfigBody("TemptureFixPos", {{"Left", 1}, {"Top", -2}, {"FaceSize", 48}}),
            "<TemptureFixPos Left=\"1\" Top=\"-2\" FaceSize=\"48\" />");
  std::map<std::string, std::string> attributes;
  // Empty text and text that is not XML are reported as failure, not as a reply without
  // attributes.
  EXPECT_FALSE(ReadConfigReply("", attributes));
  EXPECT_FALSE(ReadConfigReply("not xml", attributes));
  // Left is read as 12: the leading space and plus sign are accepted and reading stops at the
  // first letter. The 9 of the second element must not replace it, and single quotes work as well
  // as double ones.
  ASSERT_TRUE(ReadConfigReply("<?xml version=\"1.0\"?><Any Left=\" +12abc\" Top='x' /><Second Left=\"9\" />",
                              attributes));
  EXPECT_EQ(ConfigValue(attributes, "Left", 7), 12);
  // The fallback 7 is for a missing attribute only; one that is present but holds no number counts
  // as 0.
  EXPECT_EQ(ConfigValue(attributes, "Top", 7), 0) << "no leading number";
  EXPECT_EQ(ConfigValue(attributes, "Right", 7), 7) << "missing";
}

TEST(TempConfigModel, ClampingTables) {
  // Each row feeds one attribute value to one field of a table and names the number the page would
  // show. 4294967796 is 2^32 + 500, so cutting it to 32 bits would give a plausible 500 instead of
  // the upper bound 1000.
  struct Case {
    const char* name;
    const ConfigField* field;
    const char* reply;  // the attribute's value; null: missing
    int shown;
  } cases[] = {
      {"black body: negative left", &kBlackBodyFields[1], "-5", 0},
      {"black body: right past 640", &kBlackBodyFields[3], "700", 640},
      {"black body: temperature past 1000", &kBlackBodyFields[0], "2000", 1000},
      {"position: face size below 48", &kFixPosFields[4], "10", 48},
      {"position: distance missing", &kFixPosFields[5], nullptr, 50},
      {"position: right past 2048", &kFixPosFields[2], "4000", 2048},
      {"position: bottom missing", &kFixPosFields[3], nullptr, 0},
      {"black body: temperature past 32 bits", &kBlackBodyFields[0], "4294967796", 1000},  // 500 once wrapped
      {"position: left far below", &kFixPosFields[0], "-4294967295", 0},                 // 1 once wrapped
      {"position: distance past 64 bits", &kFixPosFields[5], "99999999999999999999999", 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> attributes;
    // A null reply leaves the attribute out of the map, so the field's own default is returned: 50
    // for the distance, 0 for the bottom edge.
    if (c.reply != nullptr) attributes[c.field->name] = c.reply;
    EXPECT_EQ(ReadField(attributes, *c.field), c.shown);
  }
}

TEST(TempConfigModel, RepliesMatchTheHandleAndTheExactCommand) {
  // The two handles must be equal, and the third number must be one of the two commands that end
  // the list.
  EXPECT_TRUE(ConfigReplyMatches(5, 5, 2120, 2120, 2121));
  EXPECT_TRUE(ConfigReplyMatches(5, 5, 2121, 2120, 2121));
  EXPECT_FALSE(ConfigReplyMatches(5, 6, 2120, 2120, 2121)) << "another camera";
  // The low bits still read 2120, so a comparison that masked the top byte would wrongly accept
  // this reply.
  EXPECT_FALSE(ConfigReplyMatches(5, 5, 2120u | (3u << 24), 2120, 2121)) << "a status in the top bits";
  EXPECT_FALSE(ConfigReplyMatches(0, 0, 2110, 2120, 2121));
}

TEST(TempConfigModel, BoxDrawingOnePressDragAndRelease) {
  // 0x201, 0x200 and 0x202 are the Win32 messages for left button down, mouse move and left button
  // up. A release ends the drawing, and presses are ignored until Arm is called again.
  BoxDrawing box;
  EXPECT_EQ(box.State(), BoxDrawing::kArmed) << "the first rectangle needs no Select";
  EXPECT_EQ(box.Handle(0x200, 1, 1), BoxDrawing::kNothing) << "moving while armed draws nothing";
  EXPECT_EQ(box.Handle(0x201, 100, 50), BoxDrawing::kAnchor);
  EXPECT_EQ(box.AnchorX(), 100);
  EXPECT_EQ(box.Handle(0x200, 200, 120), BoxDrawing::kDrag);
  EXPECT_EQ(box.Handle(0x202, 300, 200), BoxDrawing::kRelease);
  EXPECT_EQ(box.Handle(0x201, 10, 10), BoxDrawing::kNothing) << "a second drag needs Select";
  box.Arm();
  EXPECT_EQ(box.Handle(0x201, 10, 10), BoxDrawing::kAnchor);
}

TEST(TempConfigModel, FrameAreaGrowsUpToAnEightKFrame) {
  // A frame takes one and a half bytes per pixel: 3840 * 2160 * 3 / 2 = 12441600.
  FrameArea area(3840u * 2160u * 3u / 2u);
  EXPECT_EQ(area.Capacity(), 12441600u);
  // 4096 * 2160 * 3 / 2 = 13271040 exceeds the present capacity, so the area grows to that size
  // plus the slack.
  EXPECT_TRUE(area.Grow(13271040u)) << "a 4096 x 2160 frame";
  EXPECT_EQ(area.Capacity(), 13271040u + FrameArea::kSlack);
  EXPECT_FALSE(area.Grow(FrameArea::kMaxFrameBytes + 1)) << "beyond 8K: refused";
  EXPECT_EQ(area.Capacity(), 13271040u + FrameArea::kSlack) << "and the area stays";
}

}  // namespace
