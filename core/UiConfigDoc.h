// The feature document "ui.xml" of the skin folder: which pages, buttons, list columns, menu entries and
// small behaviours exist in this installation, independently of the user's rights. Every element directly
// under the root that carries "main" and "sub" switches the key main + "_" + sub on.
#pragma once

#include <tinyxml.h>

#include <map>
#include <string>

class UiConfigDoc : public TiXmlDocument {
 public:
  UiConfigDoc() = default;
  ~UiConfigDoc() override;

  // Loads the file and fills the enabled keys; a missing or empty file leaves an empty root "cfg" and nothing
  // enabled. A broken file keeps the switches read before its fault, and the fault is logged. Returns 0.
  int Load(const wchar_t* path);

  // 2 (the length of the mark "OK") when main + "_" + sub is switched on, else 0. A null sub looks up the
  // main name alone, which the file never switches on.
  int IsEnabled(const char* mainName, const char* subName) const;

 private:
  static std::string MakeKey(const char* mainName, const char* subName);

  std::map<std::string, std::string> m_EnabledKeys;  // every key maps to "OK"
};
