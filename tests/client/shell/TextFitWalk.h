// Paints windows while the UI layer reports the texts they draw, and lists the texts that do not fit: a text of
// the language table whose lines run past the room they were given, and, in a language other than Chinese, a
// Chinese text on a control that shows the program's own texts (lists, trees, edits and combo boxes show data).
#pragma once

#include <tinyxml.h>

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
      if (res->Attribute("lan") == nullptr || code != res->Attribute("lan")) continue;
      for (TiXmlElement* key = res->FirstChildElement(); key != nullptr; key = key->NextSiblingElement()) {
        if (key->GetText() != nullptr) m_texts.insert(Wide(key->GetText()));
      }
    }
  }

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
  static bool ShowsData(const std::string& windowClass) {
    return windowClass == "SysListView32" || windowClass == "SysTreeView32" || windowClass == "Edit" ||
           windowClass == "ComboBox" || windowClass == "ComboBoxEx32";
  }

  void Judge(const ui::DrawnText& text, const std::string& shown) {
    if (text.window == nullptr || !IsWindowVisible(text.window)) return;
    std::wstring plain;
    for (size_t i = 0; i < text.text.size(); ++i) {  // "&" prefixes as the table writes them
      if (text.text[i] == L'&' && i + 1 < text.text.size()) ++i;
      plain += text.text[i];
    }
    const bool known = m_texts.count(text.text) != 0 || m_texts.count(plain) != 0;
    const std::string windowClass = ClassOf(text.window);
    // A list's header scrolls sideways with the list: a section cut by the header's own edge shows its title
    // once scrolled to, so only the section's own bounds count there.
    RECT edge{};
    const bool scrolls = windowClass == "SysHeader32" && GetClientRect(text.window, &edge);
    const bool fits = (text.need.left >= text.room.left || (scrolls && text.room.left <= edge.left)) &&
                      (text.need.right <= text.room.right || (scrolls && text.room.right >= edge.right)) &&
                      text.need.top >= text.room.top && text.need.bottom <= text.room.bottom;
    const bool untranslated = m_language != L"zh-cn" && HasChinese(plain) && !ShowsData(windowClass);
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
  std::map<std::string, Offender> m_offenders;
};

}  // namespace telvane::test
