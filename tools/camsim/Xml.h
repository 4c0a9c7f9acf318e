// The simulated cameras' XML helpers: a body parsed to its root element, an element printed compactly, an
// attribute read as text.
#pragma once

#include <tinyxml.h>

#include <string>

namespace camsim::xml {

// The element and its children on one line, without indentation.
inline std::string Print(const TiXmlElement& element) {
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  element.Accept(&printer);
  return printer.CStr();
}

// The root element of a body, or null when the body is empty or not XML.
inline const TiXmlElement* Root(TiXmlDocument& doc, const std::string& body) {
  if (body.empty()) return nullptr;
  doc.Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return doc.Error() ? nullptr : doc.RootElement();
}

// The attribute's text, empty when the element or the attribute is missing.
inline std::string Attr(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? value : "";
}

}  // namespace camsim::xml
