// The UI thread's decisions on a written alarm: the type as the message carries it (numbers, texts, booleans),
// the pop-up switches per type, and the display names of alarm types with their fallback, which the shipped
// language table gives every alarm type a name in every language.
#include "client/AlarmPresentation.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/Lang.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "client/AlarmSettings.h"
#include "platform/camsdk/NetSdk.h"
#include "tests/support/FormatTrapLang.h"

namespace {

TEST(AlarmPresentationTest, CodeIsReadFromAnyKindOfValue) {
  struct Case {
    const char* json;
    int code;
  } cases[] = {
      {R"({"code":41})", 41},   {R"({"code":42.9})", 42}, {R"({"code":"42abc"})", 42},
      {R"({"code":true})", 1},  {R"({"code":null})", -1}, {R"({})", -1},
      {R"({"code":[41]})", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Json::Value message;
    ASSERT_TRUE(Json::Reader().parse(c.json, message));
    EXPECT_EQ(AlarmCodeOf(message), c.code);
  }
}

TEST(AlarmPresentationTest, SwitchesFollowTheAlarmsKind) {
  _ALARM_SETTINGS settings;
  settings.BlackUserPoP = 1;      // video for black-listed users only
  settings.UnknowUserPoPRec = 1;  // list for unknown users only
  settings.OtherAlarmPoP = 1;
  settings.OtherAlarmPoPRec = 1;
  struct Case {
    Json::Value code;
    int list, video;
  } cases[] = {{41, 0, 1}, {"42", 1, 0}, {5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStyledString());
    Json::Value message;
    message["code"] = c.code;
    const _ALARM_POPUP_CHOICE choice = ChooseAlarmPopup(message, settings);
    EXPECT_EQ(choice.showList, c.list);
    EXPECT_EQ(choice.showVideo, c.video);
  }
}

// Every alarm type a camera raises, and the two the program raises for recognised faces (41 black-listed, 42
// unknown), has its own name in each language of the shipped table.
TEST(AlarmPresentationTest, EveryAlarmTypeHasANameInEveryLanguage) {
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  std::vector<LONG> types(std::begin(IPC_ALARM_TYPES), std::end(IPC_ALARM_TYPES));
  types.insert(types.end(), {41, 42});
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CLang lang(language, nullptr);
    std::set<std::wstring> names;
    for (const LONG type : types) {
      SCOPED_TRACE(CStringA(language).GetString() + std::string(" ") + std::to_string(type));
      const CString unknown =
          FillText(lang.GetText("IDS_UNKNOW_ALARM_TYPENAME", L"未知告警:%d"), {NumberText(static_cast<int>(type))});
      const CString name = AlarmTypeName(lang, static_cast<unsigned>(type));
      EXPECT_NE(name, unknown);
      names.insert(name.GetString());
    }
    EXPECT_EQ(names.size(), types.size()) << "every type a name of its own";
  }
}

TEST(AlarmPresentationTest, TypesWithoutANameUseTheTemplate) {
  CLang lang(L"zh-cn", nullptr);
  EXPECT_EQ(AlarmTypeName(lang, 77), CString(L"未知告警:77"));
  telvane::test::FormatTrapLang trap(TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(trap.Loaded());
  EXPECT_EQ(CStringToUtf8(AlarmTypeName(lang, 77)), telvane::test::FilledTrap({"77"})) << "a translation's places";
}

// The camera's standard messages of an input and of motion read in the language; anything else, and a standard
// text under another type, stays as the camera sent it.
TEST(AlarmPresentationTest, TheCamerasStandardMessagesAreTranslated) {
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  struct Case {
    const wchar_t* language;
    unsigned type;
    const wchar_t* info;
    const wchar_t* shown;
  } cases[] = {
      {L"en-us", IPC_ALARM_TYPE_MOTION, L"motion", L"Motion detected"},
      {L"ru-ru", IPC_ALARM_TYPE_MOTION, L"Motion ", L"Обнаружено движение"},
      {L"zh-cn", IPC_ALARM_TYPE_MOTION, L"motion", L"检测到移动"},
      {L"en-us", IPC_ALARM_TYPE_IO_INPUT, L"io input 1", L"Alarm input 1"},
      {L"ru-ru", IPC_ALARM_TYPE_IO_INPUT, L"io input 12", L"Тревожный вход 12"},
      {L"en-us", IPC_ALARM_TYPE_IO_INPUT, L"io input x", L"io input x"},
      {L"en-us", IPC_ALARM_TYPE_IO_INPUT, L"io input ", L"io input "},
      {L"en-us", IPC_ALARM_TYPE_IO_INPUT, L"motion", L"motion"},
      {L"en-us", 41, L"张三", L"张三"},
  };
  for (const Case& c : cases) {
    CLang lang(c.language, nullptr);
    EXPECT_EQ(AlarmInfoText(lang, c.type, c.info), CString(c.shown)) << CStringToUtf8(CString(c.info));
  }
}

}  // namespace
