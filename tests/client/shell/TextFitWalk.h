// Paints windows while the UI layer reports the texts they draw, and lists the texts that do not fit: a text of
// the language table whose lines run past the room they were given, and, in a language other than Chinese, a
// Chinese text left untranslated. Lists, trees, edits and combo boxes show data, which may be Chinese in any
// language; a walk over the program's own pages (JudgeDataControls) also counts a Chinese text of the program's
// own table there, also with a number after it ("窗口01"), while a dialog's test data may hold such words.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/testing.h"
#include "platform/ui/textwatch.h"
#include "platform/ui/window.h"
#include "platform/win/codepage.h"

namespace telvane::test {

class TextFitWalk {
 public:
  TextFitWalk(const wchar_t* language, const char* langXml) : m_language(language) {
    TiXmlDocument doc;
    if (!doc.LoadFile(langXml, TIXML_ENCODING_UTF8)) return;
    const std::string code(CStringA(language).GetString());
    for (TiXmlElement* res = doc.RootElement() ? doc.RootElement()->FirstChildElement("Resources") : nullptr;
         res != nullptr; res = res->NextSiblingElement("Resources")) {
      if (res->Attribute("lan") == nullptr) continue;
      const bool own = code == res->Attribute("lan");
      const bool chinese = std::string("zh-cn") == res->Attribute("lan");
      for (TiXmlElement* key = res->FirstChildElement(); key != nullptr; key = key->NextSiblingElement()) {
        if (key->GetText() == nullptr) continue;
        if (own) m_texts.insert(Wide(key->GetText()));
        if (chinese) m_chineseTexts.insert(Wide(key->GetText()));
      }
    }
  }

  // Lists, trees, edits and combo boxes are judged too: a Chinese text of the program's table there is untranslated.
  void JudgeDataControls() { m_bDataControls = true; }

  // False when the language table did not load: then nothing could be judged.
  bool HasTexts() const { return !m_texts.empty(); }

  // Paints the window and its children and notes what does not fit, under the name of what was shown.
  void Paint(CWnd& window, const std::string& shown) {
    std::vector<ui::DrawnText> drawn;
    ui::WatchDrawnTexts([&drawn](const ui::DrawnText& text) { drawn.push_back(text); });
    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ui::testing::PumpFor(20);
    ui::WatchDrawnTexts(nullptr);
    for (const ui::DrawnText& text : drawn) Judge(text, shown);
  }

  // One line per offender, empty when every text fits.
  std::string Offenders() const {
    std::ostringstream out;
    for (const auto& [key, line] : m_offenders) out << line.full << "\n";
    return out.str();
  }
  // The offenders without their measurements ("page: class id \"text\""), the form a list of known ones keeps.
  std::set<std::string> OffenderNames() const {
    std::set<std::string> names;
    for (const auto& [key, line] : m_offenders) names.insert(line.name);
    return names;
  }
  // The full line of the offender of that name, or the name itself.
  std::string Describe(const std::string& name) const {
    for (const auto& [key, line] : m_offenders) {
      if (line.name == name) return line.full;
    }
    return name;
  }

 private:
  static std::wstring Wide(const char* utf8) { return win::Utf8ToWide(utf8); }
  static std::string Narrow(const std::wstring& text) { return win::WideToUtf8(text); }
  static bool HasChinese(const std::wstring& text) {
    for (wchar_t c : text)
      if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
  }
  static std::string ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassName(hwnd, name, 63);
    return Narrow(name);
  }
  // A text of the Chinese table as the program shows it in data: itself, or with a number or a count in brackets
  // after it ("窗口01", "设备列表(4)").
  bool IsChineseTableText(std::wstring text) const {
    const auto known = [this](const std::wstring& t) {
      return !t.empty() && (m_chineseTexts.count(t) != 0 || m_chineseTexts.count(t + L"%d") != 0);
    };
    const auto trimNumber = [](std::wstring& t) {
      while (!t.empty() && (std::iswdigit(t.back()) || std::iswspace(t.back()))) t.pop_back();
    };
    if (known(text)) return true;
    trimNumber(text);
    if (known(text)) return true;
    if (text.empty() || text.back() != L')') return false;
    text.pop_back();
    trimNumber(text);
    if (text.empty() || text.back() != L'(') return false;
    text.pop_back();
    return known(text);
  }
  static bool ShowsData(const std::string& windowClass) {
    return windowClass == "SysListView32" || windowClass == "SysTreeView32" || windowClass == "Edit" ||
           windowClass == "ComboBox" || windowClass == "ComboBoxEx32";
  }

  // Numbers, times and signs read the same in every language: a count that happens to equal a text of the table
  // is no text of it.
  static bool HasWords(const std::wstring& text) {
    for (wchar_t c : text)
      if (!std::iswdigit(c) && !std::iswpunct(c) && !std::iswspace(c)) return true;
    return false;
  }

  void Judge(const ui::DrawnText& text, const std::string& shown) {
    if (text.window == nullptr || !IsWindowVisible(text.window)) return;
    // A list column of no width hides its texts on purpose.
    if (text.room.right <= text.room.left || text.room.bottom <= text.room.top) return;
    std::wstring plain;
    for (size_t i = 0; i < text.text.size(); ++i) {  // "&" prefixes as the table writes them
      if (text.text[i] == L'&' && i + 1 < text.text.size()) ++i;
      plain += text.text[i];
    }
    const bool known = (m_texts.count(text.text) != 0 || m_texts.count(plain) != 0) && HasWords(plain);
    const std::string windowClass = ClassOf(text.window);
    // A list's header scrolls sideways with the list, and a list or tree scrolls both ways: a section or row cut
    // by the control's own edge shows whole once scrolled to, so only its own bounds count there.
    RECT edge{};
    const bool rows = windowClass == "SysListView32" || windowClass == "SysTreeView32";
    const bool sideways = (rows || windowClass == "SysHeader32") && GetClientRect(text.window, &edge);
    const bool upDown = rows && sideways;
    const bool fits = (text.need.left >= text.room.left || (sideways && text.room.left <= edge.left)) &&
                      (text.need.right <= text.room.right || (sideways && text.room.right >= edge.right)) &&
                      (text.need.top >= text.room.top || (upDown && text.room.top <= edge.top)) &&
                      (text.need.bottom <= text.room.bottom || (upDown && text.room.bottom >= edge.bottom));
    const bool untranslated = m_language != L"zh-cn" && HasChinese(plain) &&
                              (!ShowsData(windowClass) || (m_bDataControls && IsChineseTableText(plain)));
    if ((!known || fits) && !untranslated) return;
    std::ostringstream name;
    name << shown << ": " << windowClass << " " << GetDlgCtrlID(text.window) << " \"" << Narrow(plain) << "\"";
    std::ostringstream line;
    line << name.str() << " ";
    if (untranslated && (fits || !known)) {
      line << "is not translated";
    } else {
      line << "needs " << text.need.right - text.need.left << "x" << text.need.bottom - text.need.top << " at ("
           << text.need.left << "," << text.need.top << "), has " << text.room.right - text.room.left << "x"
           << text.room.bottom - text.room.top << " at (" << text.room.left << "," << text.room.top << ")";
    }
    // Keyed by the whole name: the same control and text on two pages are two offenders, each with its page.
    m_offenders.emplace(name.str(), Offender{name.str(), line.str()});
  }

  struct Offender {
    std::string name;
    std::string full;
  };

  std::wstring m_language;
  std::set<std::wstring> m_texts;
  std::set<std::wstring> m_chineseTexts;
  bool m_bDataControls = false;
  std::map<std::string, Offender> m_offenders;
};

// Paints the window as the walk of its language does and fails the running test on each text of the language
// table that does not fit its control there (or, in English and Russian, a Chinese text left on it). The gallery
// pictures of the program's dialogs go through it, in every language they are drawn in. Needs the skin's
// language table (TELVANE_TEST_SKIN_DIR, from linking telvane_testskin).
//
// The dialogs' offenders still waiting for their layout are listed in TELVANE_TEXT_FIT_DIALOGS, one
// "<language code> | <name>" a line. A new offender fails, and so does a listed one of this window and language
// that fits now: the list only shrinks. With TELVANE_TEXT_FIT_WRITE set a run adds its new offenders instead.
inline void ExpectTextsFit(CWnd& window, const wchar_t* language, const std::string& shown) {
  TextFitWalk walk(language, TELVANE_TEST_SKIN_DIR "/lang.xml");
  ASSERT_TRUE(walk.HasTexts()) << "no language table";
  walk.Paint(window, shown);
  const std::string prefix = std::string(CStringA(language).GetString()) + " | ";
  std::set<std::string> known;
  std::ifstream in(TELVANE_TEXT_FIT_DIALOGS, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix + shown + ": ", 0) == 0) known.insert(line.substr(prefix.size()));
  }
  const std::set<std::string> found = walk.OffenderNames();
  // With TELVANE_TEXT_FIT_WRITE set a run adds what it found to the list instead (sort it afterwards).
  if (std::getenv("TELVANE_TEXT_FIT_WRITE") != nullptr) {
    std::ofstream out(TELVANE_TEXT_FIT_DIALOGS, std::ios::binary | std::ios::app);
    for (const std::string& name : found) {
      if (known.count(name) == 0) out << prefix << name << "\n";
    }
    return;
  }
  std::ostringstream fresh, fitting;
  for (const std::string& name : found) {
    if (known.count(name) == 0) fresh << walk.Describe(name) << "\n";
  }
  for (const std::string& name : known) {
    if (found.count(name) == 0) fitting << prefix << name << "\n";
  }
  EXPECT_EQ(fresh.str(), "") << "texts that do not fit their control";
  EXPECT_EQ(fitting.str(), "") << "known offenders that fit now: take them off " << TELVANE_TEXT_FIT_DIALOGS;
}

}  // namespace telvane::test
