#include "client/devices/TempConfigModel.h"

#include <tinyxml.h>

#include <cstdlib>

std::string BuildConfigBody(const char* root, const std::vector<std::pair<std::string, int>>& values) {
  std::string body = std::string("<") + root;
  for (const auto& [name, value] : values) body += " " + name + "=\"" + std::to_string(value) + "\"";
  body += " />";
  return body;
}

bool ReadConfigReply(const std::string& text, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  TiXmlDocument document;
  document.Parse(text.c_str());
  const TiXmlElement* element = document.FirstChildElement();
  if (element == nullptr) return false;
  for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    attributes[a->Name()] = a->Value();
  }
  return true;
}

int ConfigValue(const std::map<std::string, std::string>& attributes, const char* name, int missing) {
  const auto found = attributes.find(name);
  if (found == attributes.end()) return missing;
  return std::atoi(found->second.c_str());
}
