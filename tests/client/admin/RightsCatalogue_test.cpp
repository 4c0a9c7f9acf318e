// The rights catalogue: its modules and keys under the ui.xml switches, the handler table that names who
// checks every key, the rights text byte for byte, and the refusal of a handler whose right is not held.
#include "client/RightsCatalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/Lang.h"
#include "BaseClass/LangWindowHost.h"
#include "core/UiConfigDoc.h"
#include "client/shell/RanvikClientApp.h"
#include "platform/ui/testing.h"
#include "tests/support/ProgramEnv.h"

namespace {

// Turns the switch pairs into a ui.xml text and loads it through a real file, since the document
// reads from a path. The ASSERT only leaves this helper: after a failed load the calling test
// still runs on, already marked failed.
void LoadUi(UiConfigDoc& doc, const std::vector<std::pair<std::string, std::string>>& switches) {
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ui>\n";
  for (const auto& [main, sub] : switches) body += "<page main=\"" + main + "\" sub=\"" + sub + "\"/>\n";
  body += "</ui>\n";
  // A name of this process's own: ctest runs the tests of this file side by side, each writing its switches.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("rights_catalogue_ui_" + std::to_string(::getpid()) + ".xml");
  // The unnamed stream closes at the end of this statement, so Load finds the whole text on disk.
  std::ofstream(path, std::ios::binary) << body;
  const int loaded = doc.Load(path.wstring().c_str());
  // Removed before the result is checked, so a failed load leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_EQ(loaded, 0);
}

// The pairs under CRanvikClientDlg switch whole modules; those under CAttendMainDlg switch groups
// of sub-rights inside the attend module. The modules video, device, syscfg and usercfg need no
// switch.
const std::vector<std::pair<std::string, std::string>> kAllSwitches = {
    {"CRanvikClientDlg", "CPlayBackMngDlg"}, {"CRanvikClientDlg", "CAIMainDlg"},
    {"CRanvikClientDlg", "CSignInMainDlg"},  {"CRanvikClientDlg", "CAttendMainDlg"},
    {"CAttendMainDlg", "CAttendDepartDlg"},  {"CAttendMainDlg", "CAttendUserDlg"},
    {"CAttendMainDlg", "CAttendRuleDlg"},    {"CAttendMainDlg", "CAttendRecordDlg"},
    {"CAttendMainDlg", "CAttendReportDlg"},
};

std::vector<std::string> ModuleNames(const Json::Value& catalogue) {
  std::vector<std::string> names;
  for (const Json::Value& module : catalogue["ls"]) names.push_back(module["name"].asString());
  return names;
}

// The keys count modules and sub-rights together, 8 + 55 = 63, and are compared with the table row
// by row, so a right that moved fails as well as one that is lost.
TEST(RightsCatalogueTest, AllSwitchesOnGiveEightModulesAndFiftyFiveSubRightsInOrder) {
  UiConfigDoc ui;
  LoadUi(ui, kAllSwitches);
  CLang lang(L"zh-cn", nullptr);
  Json::Value catalogue;
  BuildRightsCatalogueValue(catalogue, lang, ui);

  EXPECT_EQ(ModuleNames(catalogue), (std::vector<std::string>{"video", "playback", "ai", "device", "signin",
                                                               "attend", "syscfg", "usercfg"}));
  const std::vector<std::string> keys = RightsCatalogueKeys(catalogue);
  EXPECT_EQ(keys.size(), 8u + 55u);
  // The catalogue keeps the table's order exactly.
  std::vector<std::string> tableKeys;
  // A row with an empty sub stands for the module itself and its key is the bare module name;
  // other rows join both parts, as in "video_playvideo".
  for (const RightsCatalogueEntry& row : RightsCatalogueTable()) {
    tableKeys.push_back(row.sub[0] == '\0' ? std::string(row.module) : std::string(row.module) + "_" + row.sub);
  }
  EXPECT_EQ(keys, tableKeys);
  EXPECT_EQ(catalogue["ls"][2]["ls"].size(), 4u) << "ai once, with its four sub-rights";
  // isMember only looks, whereas operator[] on a non-const Json value would add the absent member.
  EXPECT_FALSE(catalogue["ls"][1].isMember("ls")) << "playback has no sub-rights";
  EXPECT_EQ(catalogue["ls"][0]["val"].asString(), "实时预览");
  EXPECT_EQ(catalogue["ls"][5]["ls"][1]["val"].asString(), "增加部门") << "a shared text key keeps its own default";
}

// Two boxes of the roles tree never read the same: within a module every right has its own text, in every
// language of the shipped table ("list departments" once read "add departments").
TEST(RightsCatalogueTest, EveryRightOfAModuleReadsDifferentlyInEveryLanguage) {
  // The language table is shared by all CLang objects, so it is loaded once, before any text is
  // built.
  ASSERT_EQ(CLang::LoadLangXml(TELVANE_TEST_SKIN_DIR "/lang.xml"), 0);
  UiConfigDoc ui;
  LoadUi(ui, kAllSwitches);
  for (const wchar_t* language : {L"zh-cn", L"en-us", L"ru-ru"}) {
    CLang lang(language, nullptr);
    Json::Value catalogue;
    BuildRightsCatalogueValue(catalogue, lang, ui);
    for (const Json::Value& module : catalogue["ls"]) {
      // A new set for each module: two modules may use the same text, two rights of one module may
      // not.
      std::set<std::string> texts;
      for (const Json::Value& sub : module["ls"]) {
        EXPECT_TRUE(texts.insert(sub["val"].asString()).second)
            << module["name"].asString() << "_" << sub["name"].asString() << " reads \"" << sub["val"].asString()
            << "\" like another right";
      }
    }
  }
}

// A switched-off module must vanish from the array without leaving an empty element, which
// ModuleNames would show as an extra name. The rule group alone gives attend 6 sub-rights.
TEST(RightsCatalogueTest, SwitchedOffModulesAndGroupsLeaveNoGap) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> switches;
    std::vector<std::string> modules;
    size_t attendChildren;
  };
  const Case cases[] = {
      {"no switches", {}, {"video", "device", "syscfg", "usercfg"}, 0},
      {"ai and sign-in only",
       {{"CRanvikClientDlg", "CAIMainDlg"}, {"CRanvikClientDlg", "CSignInMainDlg"}},
       {"video", "ai", "device", "signin", "syscfg", "usercfg"},
       0},
      {"attendance without groups", {{"CRanvikClientDlg", "CAttendMainDlg"}},
       {"video", "device", "attend", "syscfg", "usercfg"}, 0},
      {"attendance with its rule group",
       {{"CRanvikClientDlg", "CAttendMainDlg"}, {"CAttendMainDlg", "CAttendRuleDlg"}},
       {"video", "device", "attend", "syscfg", "usercfg"},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiConfigDoc ui;
    LoadUi(ui, c.switches);
    CLang lang(L"zh-cn", nullptr);
    Json::Value catalogue;
    BuildRightsCatalogueValue(catalogue, lang, ui);
    EXPECT_EQ(ModuleNames(catalogue), c.modules);
    for (const Json::Value& module : catalogue["ls"]) {
      // Cases without the attend module never reach the count, so their 0 goes unchecked.
      if (module["name"].asString() == "attend") {
        EXPECT_EQ(module["ls"].size(), c.attendChildren);
      }
    }
  }
}

// Every key of the catalogue names who checks it; a key without an entry, or an entry no key has, is a
// fault of the table.
TEST(RightsCatalogueTest, EveryKeyHasAHandlerEntry) {
  UiConfigDoc ui;
  LoadUi(ui, kAllSwitches);
  CLang lang(L"zh-cn", nullptr);
  Json::Value catalogue;
  BuildRightsCatalogueValue(catalogue, lang, ui);
  std::set<std::string> entries;
  for (const RightHandlerEntry& entry : RightHandlerTable()) {
    EXPECT_TRUE(entries.insert(entry.key).second) << "doubled entry " << entry.key;
    EXPECT_GE(entry.issue, 12) << entry.key;
    EXPECT_STRNE(entry.handlers, "") << entry.key;
  }
  const std::vector<std::string> keys = RightsCatalogueKeys(catalogue);
  for (const std::string& key : keys) EXPECT_EQ(entries.count(key), 1u) << "no handler entry for " << key;
  // No entry is doubled and every key was found, so with equal counts no entry can be left over
  // without a key.
  EXPECT_EQ(entries.size(), keys.size());
}

// No keys give the JSON null and not an empty object, and each text ends with a newline.
TEST(RightsTextTest, IsTheCompactObjectOfSortedKeys) {
  struct Case {
    const char* name;
    std::set<std::string> keys;
    std::string text;
  };
  const Case cases[] = {
      {"nothing ticked", {}, "null\n"},
      {"module with its sub-right", {"video_playvideo", "video"}, "{\"video\":1,\"video_playvideo\":1}\n"},
      {"byte order, not tree order", {"device", "attend", "ai"}, "{\"ai\":1,\"attend\":1,\"device\":1}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeRightsText(c.keys), c.text);
    // The round trip covers the rows with keys; the next test reads "null\n" back.
    if (!c.keys.empty()) {
      EXPECT_EQ(ParseRightsText(c.text), c.keys);
    }
  }
}

// Only a complete JSON object yields keys. A cut-off object gives none at all, not even the
// "video" that was readable before the break.
TEST(RightsTextTest, UnreadableTextsGrantNothing) {
  for (const char* text : {"", "null\n", "[\"video\"]", "{\"video\":1", "42", "\"video\""}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(ParseRightsText(text).empty());
  }
}

// The result is the ticked keys plus those stored keys that are not among the shown ones. Here
// attend, attend_listuser and future_key survive from the stored text, and video and
// video_playvideo come from the ticks.
TEST(RightsTextTest, ASaveKeepsTheStoredKeysTheTreeDoesNotShow) {
  const std::set<std::string> shown = {"video", "video_playvideo", "device", "device_adddevice"};
  const std::string stored = "{\"attend\":1,\"attend_listuser\":1,\"device\":1,\"future_key\":1,\"video\":1}\n";
  // device was unticked here and must go; the attendance keys and the unknown key stay.
  EXPECT_EQ(MergeRightsText({"video", "video_playvideo"}, shown, stored),
            "{\"attend\":1,\"attend_listuser\":1,\"future_key\":1,\"video\":1,\"video_playvideo\":1}\n");
  // With nothing ticked and nothing stored, the merge gives the same text as an empty set of keys.
  EXPECT_EQ(MergeRightsText({}, shown, "null\n"), "null\n");
}

TEST(HandlerRightTest, RefusesWithAMessageWhenTheRightIsNotHeld) {
  telvane::test::GrantRights({"usercfg", "usercfg_adduser"});
  InstallLangWindowHost();
  CLang lang(L"zh-cn", nullptr);
  std::wstring shown;
  // The answer is queued before the call, because the refusal opens a message box that would
  // otherwise wait for a user.
  ui::testing::AnswerNextMessageBox(IDOK, &shown);
  EXPECT_FALSE(CheckHandlerRight(nullptr, lang, "usercfg", "delrole", "test"));
  EXPECT_NE(shown.find(L"权限"), std::wstring::npos);
  // No answer left over proves that the refusal really opened its box.
  EXPECT_EQ(ui::testing::PendingAnswers(), 0);
  EXPECT_TRUE(CheckHandlerRight(nullptr, lang, "usercfg", "adduser", "test"));
  // The administrator flag outranks the rights list: the same delrole that was refused above now
  // passes, though it was never granted.
  theApp.m_nAdminFlag = 1;
  EXPECT_TRUE(CheckHandlerRight(nullptr, lang, "usercfg", "delrole", "test"));
  // The granted rights outlive the test, so they are emptied for whatever runs next in this
  // process.
  telvane::test::GrantRights({});
}

}  // namespace
