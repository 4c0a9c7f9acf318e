// The feature document: which pairs a "ui.xml" switches on, and what a missing or broken file gives.
#include "core/UiConfigDoc.h"

#include "tests/support/EventLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::wstring WriteUiXml(const std::string& name, const std::string& body) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << body;
  return path.wstring();
}

TEST(UiConfigDocTest, EnablesExactlyTheListedPairs) {
  UiConfigDoc doc;
  const std::wstring path = WriteUiXml("uicfg_pairs.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<ui>
  <!-- a comment -->
  <page main="CAIMainDlg" sub="CAIFaceMainDlg"/>
  <page main="CAIMainDlg" sub="CAIFaceMainDlg"/>
  <btn main="CAttendMainDlg"/>
  <x sub="IS_AICONFIG_TOOL"/>
  <item main="CRanvikClientDlg" sub="">text</item>
  <group main="Outer" sub="Outer"><inner main="Deep" sub="Deep"/></group>
</ui>)");
  ASSERT_EQ(doc.Load(path.c_str()), 0);
  struct Case {
    const char* mainName;
    const char* subName;
    int result;
  };
  const Case cases[] = {
      {"CAIMainDlg", "CAIFaceMainDlg", 2},
      {"CAIMainDlg", "CAIPVFMainDlg", 0},
      {"caimaindlg", "CAIFaceMainDlg", 0},  // names are exact
      {"CAttendMainDlg", nullptr, 0},        // only "main": nothing switched on
      {"", "IS_AICONFIG_TOOL", 2},           // a missing "main" counts as empty
      {"CRanvikClientDlg", "", 2},
      {"Outer", "Outer", 2},
      {"Deep", "Deep", 0},  // deeper elements are ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.IsEnabled(c.mainName, c.subName), c.result)
        << c.mainName << "/" << (c.subName != nullptr ? c.subName : "(null)");
  }
  EXPECT_STREQ(doc.RootElement()->Value(), "ui");
  std::filesystem::remove(path);
}

TEST(UiConfigDocTest, MissingEmptyOrUnreadableFileEnablesNothing) {
  const std::wstring paths[] = {
      L"/nonexistent/ui.xml",
      WriteUiXml("uicfg_empty.xml", ""),
      WriteUiXml("uicfg_broken.xml", "not <xml at all"),
  };
  for (const std::wstring& path : paths) {
    UiConfigDoc doc;
    ASSERT_EQ(doc.Load(path.c_str()), 0);
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_STREQ(doc.RootElement()->Value(), "cfg");
    EXPECT_EQ(doc.IsEnabled("A", "B"), 0);
  }
  // Loading again replaces what an earlier load enabled.
  UiConfigDoc doc;
  doc.Load(WriteUiXml("uicfg_one.xml", "<ui><p main=\"A\" sub=\"B\"/></ui>").c_str());
  EXPECT_EQ(doc.IsEnabled("A", "B"), 2);
  doc.Load(L"/nonexistent/ui.xml");
  EXPECT_EQ(doc.IsEnabled("A", "B"), 0);
}

// One typo does not switch every feature off: the switches read before the fault stay, and the fault is logged
// with the file's path.
TEST(UiConfigDocTest, ABrokenFileKeepsTheSwitchesBeforeItsFaultAndIsLogged) {
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"uicfg_cut.xml", "<ui><page main=\"A\" sub=\"B\"/><page main=\"C\" sub=\"D\"/>"},
      {"uicfg_typo.xml", "<ui><page main=\"A\" sub=\"B\"/><page main=\"C\" sub=\"D\"/><page main=\"E\" sub=\"F\"</ui>"},
      {"uicfg_badtag.xml", "<ui><page main=\"A\" sub=\"B\"/><page main=\"C\" sub=\"D\"/></pgae><p main=\"E\" sub=\"F\"/></ui>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteUiXml(c.name, c.body);
    const std::string native = std::filesystem::path(path).string();
    const int before = telvane::test::EventLogLinesWith("ui.xml is broken", native);
    UiConfigDoc doc;
    ASSERT_EQ(doc.Load(path.c_str()), 0);
    EXPECT_EQ(doc.IsEnabled("A", "B"), 2);
    EXPECT_EQ(doc.IsEnabled("C", "D"), 2);
    EXPECT_EQ(telvane::test::EventLogLinesWith("ui.xml is broken", native) - before, 1);
    std::filesystem::remove(path);
  }
}

}  // namespace
