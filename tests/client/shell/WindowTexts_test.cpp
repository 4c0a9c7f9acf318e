// The main window hands a language change to its pages in its fixed order, and only once it has a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/shell/ShellFixture.h"

namespace {

// A page that notes when it is given a language.
class LangPage : public CDialog, public CLang {
 public:
  LangPage(std::vector<std::string>* log, const char* name) : CLang(L"zh-cn", nullptr), m_log(log), m_name(name) {}
  int LoadText() override {
    m_log->push_back(m_name + " " + CStringToNarrow(GetLanguage()));
    return 0;
  }

 private:
  static std::string CStringToNarrow(const CString& text) {
    return std::string(text.GetString(), text.GetString() + text.GetLength());
  }
  std::vector<std::string>* m_log;
  std::string m_name;
};

class TextsDlg : public CRanvikClientDlg {
 public:
  TextsDlg() : CRanvikClientDlg(L"en-us"), m_sdk(&m_calls) { m_pSdk = &m_sdk; }
  std::vector<std::string> m_calls;
  shelltest::RecordingSdk m_sdk;
};

TEST(WindowTextsTest, PagesTakeTheLanguageInTheWindowsOrder) {
  std::vector<std::string> log;
  TextsDlg dlg;
  dlg.m_pAIMainDlg = new LangPage(&log, "ai");
  dlg.m_pTabDlg = new LangPage(&log, "tab");
  dlg.m_pDeviceCfgMainDlg = new LangPage(&log, "devicecfg");
  dlg.LoadText();
  EXPECT_TRUE(log.empty()) << "no window yet";

  ASSERT_TRUE(dlg.Create(IDD_RANVIKCLIENT_DIALOG, nullptr));
  dlg.KillTimer(kInitTimerId);
  log.clear();
  dlg.LoadText();
  EXPECT_EQ(log, (std::vector<std::string>{"tab en-us", "devicecfg en-us", "ai en-us"}));
  dlg.DestroyWindow();
}

}  // namespace
