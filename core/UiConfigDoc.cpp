/*
 * Turns an XML file of feature switches into a set of string keys and answers lookups against it.
 * Load parses the file and rebuilds the set from the root's direct children; IsEnabled builds its
 * key through the same MakeKey, so both sides agree on the format. Until Load has run, each lookup
 * gives 0.
 */
#include "core/UiConfigDoc.h"

#include "core/WriteLog.h"
#include "platform/win/fsutil.h"
#include "platform/win/path.h"

namespace {
constexpr char kEnabledMark[] = "OK";
}  // namespace

UiConfigDoc::~UiConfigDoc() = default;

// A null sub drops the underscore but an empty one keeps it: "a" gives "a" with null and "a_" with
// "".
std::string UiConfigDoc::MakeKey(const char* mainName, const char* subName) {
  std::string key = mainName != nullptr ? mainName : "";
  if (subName != nullptr) {
    key += '_';
    key += subName;
  }
  return key;
}

int UiConfigDoc::Load(const wchar_t* path) {
  Clear();
  ClearError();
  m_EnabledKeys.clear();

  std::string bytes;
  if (path != nullptr && win::ReadWholeFile(win::ToNativePath(path), &bytes)) {
    Parse(bytes.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  }
  if (Error()) {
    // A typo must not switch off every feature without a word: what was read before the fault stays.
    Json::Value entry;
    entry["ac"] = "load ui.xml";
    entry["msg"] = "ui.xml is broken: only the switches before the fault are read";
    entry["path"] = path != nullptr ? win::ToNativePath(path) : std::string();
    entry["error"] = ErrorDesc() != nullptr ? ErrorDesc() : "";
    entry["row"] = ErrorRow();
    entry["func"] = "UiConfigDoc::Load";
    WRITE_LOG(entry, 1);
  }
  const TiXmlElement* root = RootElement();
  // Reached for a null path, an unreadable or empty file, or a fault before the first element.
  if (root == nullptr) {
    Clear();
    ClearError();
    Parse("<cfg></cfg>");
    return 0;
  }
  for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    const char* subName = element->Attribute("sub");
    // Only "sub" is required: without "main" the key is "_" + sub.
    if (subName == nullptr) continue;
    m_EnabledKeys[MakeKey(element->Attribute("main"), subName)] = kEnabledMark;
  }
  return 0;
}

int UiConfigDoc::IsEnabled(const char* mainName, const char* subName) const {
  const auto found = m_EnabledKeys.find(MakeKey(mainName, subName));
  return found != m_EnabledKeys.end() ? static_cast<int>(found->second.size()) : 0;
}
