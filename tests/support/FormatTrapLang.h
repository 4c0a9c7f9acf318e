// A language table that traps pages using a translated text as a printf format: every text of the project's
// table that holds a "%" (every language) becomes kFormatTrap, whose "%s" places would read the numbers a page
// formats as text pointers. The real table is loaded again when the trap goes out of scope.
#pragma once

#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Lang.h"

namespace telvane::test {

constexpr const char* kFormatTrap = "%s|%s|%s|%s|%s|%s|%s|%s|%s|%s";

// What a page shows for the trap when it fills the places with these values, as UTF-8.
inline std::string FilledTrap(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < 10; ++i) text += (i > 0 ? "|" : "") + (i < values.size() ? values[i] : std::string("%s"));
  return text;
}

class FormatTrapLang {
 public:
  // realTable: the lang.xml the tests use (loaded again at the end).
  explicit FormatTrapLang(const std::string& realTable)
      : m_real(realTable), m_trap("/tmp/telvane_format_trap_" + std::to_string(::getpid()) + ".xml") {
    TiXmlDocument document;
    if (!document.LoadFile(realTable.c_str(), TIXML_ENCODING_UTF8)) return;
    Trap(document.RootElement());
    m_loaded = document.SaveFile(m_trap.c_str()) && CLang::LoadLangXml(m_trap.c_str()) == kLangXmlLoaded;
  }
  ~FormatTrapLang() {
    CLang::LoadLangXml(m_real.c_str());
    ::unlink(m_trap.c_str());
  }
  FormatTrapLang(const FormatTrapLang&) = delete;
  FormatTrapLang& operator=(const FormatTrapLang&) = delete;

  bool Loaded() const { return m_loaded; }

 private:
  static void Trap(TiXmlElement* element) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
      const char* text = element->GetText();
      if (text != nullptr && std::strchr(text, '%') != nullptr) {
        element->Clear();
        element->LinkEndChild(new TiXmlText(kFormatTrap));
      }
      Trap(element->FirstChildElement());
    }
  }

  std::string m_real;
  std::string m_trap;
  bool m_loaded = false;
};

}  // namespace telvane::test
