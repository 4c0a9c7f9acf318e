// The configuration catalogue as plain code: what makes a catalogue unreadable (each refusal names its cause),
// which title a language gets, reading a section's block and writing it back without losing what the window does
// not show, and the checks a typed value must pass before a save.
#include "platform/camsdk/config/ConfigCatalogue.h"

#include <gtest/gtest.h>

namespace camsdk::config {
namespace {

// Four fields, one of each kind, and the other tests rely on their order: index 0 is the choice, 1
// the number from 1 to 65535, 2 the text of at most 8 characters, 3 the switch. A dot in a Path
// steps into a child element, so NTPConfig.ServerPort is the attribute ServerPort of NTPConfig
// inside TimeConfig.
const char* const kGood =
    "<ConfigCatalogue>"
    "<Section Command=\"222\" SetCommand=\"223\" Element=\"TimeConfig\">"
    "<Title lang=\"zh-cn\">时间</Title><Title lang=\"en-us\">Time</Title>"
    "<Field Path=\"TimeMode\" Kind=\"choice\"><Option Value=\"NTP\"/><Option Value=\"Manual\"/></Field>"
    "<Field Path=\"NTPConfig.ServerPort\" Kind=\"number\" Min=\"1\" Max=\"65535\"/>"
    "<Field Path=\"NTPConfig.ServerIP\" Kind=\"text\" MaxLength=\"8\"/>"
    "<Field Path=\"DST.Enable\" Kind=\"switch\"/>"
    "</Section></ConfigCatalogue>";

TEST(ConfigCatalogueTest, ReadsSectionsAndFields) {
  Catalogue catalogue;
  std::string error;
  ASSERT_EQ(ParseCatalogue(kGood, &catalogue, &error), 0) << error;
  ASSERT_EQ(catalogue.sections.size(), 1u);
  const Section& s = catalogue.sections[0];
  EXPECT_EQ(s.command, 222);
  EXPECT_EQ(s.setCommand, 223);
  ASSERT_EQ(s.fields.size(), 4u);
  EXPECT_EQ(s.fields[0].kind, FieldKind::Choice);
  EXPECT_EQ(s.fields[0].options.size(), 2u);
  EXPECT_EQ(s.fields[1].kind, FieldKind::Number);
  EXPECT_EQ(s.fields[1].max, 65535);
  EXPECT_EQ(s.fields[2].maxLength, 8);
  EXPECT_EQ(s.fields[3].kind, FieldKind::Switch);
}

// Each text breaks one rule, and the fields around the broken one are well formed, so the cause in
// the message can only come from that rule. A new refusal in the parser needs a row here with a
// word of its message.
TEST(ConfigCatalogueTest, MalformedCataloguesAreRefusedWithTheirCause) {
  struct Case {
    const char* text;
    const char* cause;
  } cases[] = {
      {"", "no XML"},
      {"<ConfigCatalogue><Section", "no XML"},
      {"<Catalog/>", "not <ConfigCatalogue>"},
      {"<ConfigCatalogue/>", "no sections"},
      {"<ConfigCatalogue><Section Command=\"x\" SetCommand=\"1\" Element=\"A\"/></ConfigCatalogue>", "Command"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"1bad\"/></ConfigCatalogue>", "Element"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"A\"/></ConfigCatalogue>", "no fields"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"A\"><Field Path=\"a..b\" "
       "Kind=\"text\"/></Section></ConfigCatalogue>",
       "Path"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"A\"><Field Path=\"n\" Kind=\"number\" "
       "Min=\"9\" Max=\"1\"/></Section></ConfigCatalogue>",
       "Min and Max"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"A\"><Field Path=\"c\" "
       "Kind=\"choice\"/></Section></ConfigCatalogue>",
       "without options"},
      {"<ConfigCatalogue><Section Command=\"5\" SetCommand=\"6\" Element=\"A\"><Field Path=\"c\" "
       "Kind=\"slider\"/></Section></ConfigCatalogue>",
       "unknown kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Catalogue catalogue;
    std::string error;
    // The result alone would not tell one refusal from another; the search for the cause below
    // does.
    EXPECT_EQ(ParseCatalogue(c.text, &catalogue, &error), -1);
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
}

TEST(ConfigCatalogueTest, TitleFollowsTheLanguageThenEnglishThenChinese) {
  const std::map<std::string, std::string> all = {{"zh-cn", "时间"}, {"en-us", "Time"}, {"ru-ru", "Время"}};
  // The asked language is matched without regard to case: RU-RU finds the key ru-ru.
  EXPECT_EQ(PickTitle(all, "RU-RU", "x"), "Время");
  // No German title exists, so English is taken before Chinese although both are there.
  EXPECT_EQ(PickTitle(all, "de-de", "x"), "Time");
  // With neither Russian nor English present, the Chinese title is the last one tried.
  EXPECT_EQ(PickTitle({{"zh-cn", "时间"}}, "ru-ru", "x"), "时间");
  // An empty map falls through to the third argument, so a field without titles still has
  // something to show.
  EXPECT_EQ(PickTitle({}, "en-us", "TimeMode"), "TimeMode");
}

TEST(ConfigCatalogueTest, WritingABlockKeepsWhatTheWindowDoesNotShow) {
  Catalogue catalogue;
  std::string error;
  ASSERT_EQ(ParseCatalogue(kGood, &catalogue, &error), 0);
  const Section& s = catalogue.sections[0];
  // Hidden and Other are attributes the catalogue does not name, and the DST element is missing
  // altogether. The first two must survive a write, and the third must be created by it.
  const std::string block =
      "<TimeConfig TimeMode=\"NTP\" Hidden=\"7\"><NTPConfig ServerIP=\"a\" ServerPort=\"123\" Other=\"x\"/>"
      "</TimeConfig>";
  std::map<std::string, std::string> values;
  ASSERT_EQ(ReadBlock(s, block, &values), 0);
  EXPECT_EQ(values["NTPConfig.ServerPort"], "123");
  EXPECT_EQ(values.count("DST.Enable"), 0u) << "a field the block lacks has no value";

  values["NTPConfig.ServerPort"] = "124";
  values["DST.Enable"] = "1";
  // The old block goes in with the values: it is the source of everything the catalogue does not
  // describe.
  const std::string written = WriteBlock(s, block, values);
  std::map<std::string, std::string> again;
  ASSERT_EQ(ReadBlock(s, written, &again), 0);
  EXPECT_EQ(again["NTPConfig.ServerPort"], "124");
  EXPECT_EQ(again["DST.Enable"], "1") << "a missing child element is added";
  EXPECT_NE(written.find("Hidden=\"7\""), std::string::npos);
  EXPECT_NE(written.find("Other=\"x\""), std::string::npos);

  EXPECT_EQ(ReadBlock(s, "<OSD/>", &values), -1) << "another section's block";
  // A block that cannot be read does not stop the write. A new element is built from the section's
  // Element name, holding just the values given.
  EXPECT_EQ(WriteBlock(s, "garbage", {{"TimeMode", "Manual"}}), "<TimeConfig TimeMode=\"Manual\" />");
}

TEST(ConfigCatalogueTest, ValuesAreCheckedBeforeASave) {
  Catalogue catalogue;
  std::string error;
  ASSERT_EQ(ParseCatalogue(kGood, &catalogue, &error), 0);
  const auto& f = catalogue.sections[0].fields;
  struct Case {
    // Index into the fields of kGood, so reordering that text changes what these rows test.
    size_t field;
    const char* value;
    int result;
  } cases[] = {
      {1, "1", 0},   {1, "65535", 0}, {1, "0", -2},      {1, "65536", -2}, {1, "12a", -1}, {1, "", -1},
      {1, "99999999999999999999", -1}, {2, "12345678", 0}, {2, "123456789", -3}, {0, "Manual", 0}, {0, "GPS", -4},
      {3, "1", 0},   {3, "yes", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(f[c.field].path) + " = " + c.value);
    // The code tells the window which message to show: -1 not a whole number, -2 outside Min and
    // Max, -3 too long, -4 not among the options, -5 not a switch value. The twenty-digit number
    // gives -1 rather than -2, as it does not fit the integer it is read into.
    EXPECT_EQ(CheckValue(f[c.field], c.value), c.result);
  }
}

}  // namespace
}  // namespace camsdk::config
