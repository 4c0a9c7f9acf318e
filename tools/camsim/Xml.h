// The simulated cameras' XML helpers: a body parsed to its root element, an element printed compactly, an
// attribute read as text.
#pragma once

#include <tinyxml.h>

#include <string>

#include "platform/camsdk/CameraXml.h"

namespace camsim::xml {

// The element and its children on one line, without indentation.
inline std::string Print(const TiXmlElement& element) {
  TiXmlPrinter printer;
  printer.SetIndent("");
  printer.SetLineBreak("");
  element.Accept(&printer);
  return printer.CStr();
}

// The root element of a body, or null when the body is empty, not XML or beyond the bounds of the layer's reader
// (a message's length, the nesting of camera texts).
inline const TiXmlElement* Root(TiXmlDocument& doc, const std::string& body) {
  const camsdk::XmlBounds bounds{camsdk::proto::kMaxBody, camsdk::kMaxCameraXmlDepth};
  return camsdk::ReadCameraXml(doc, body, {0, nullptr}, bounds) == camsdk::kXmlRead ? doc.RootElement() : nullptr;
}

// The attribute's text, empty when the element or the attribute is missing.
inline std::string Attr(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? value : "";
}

}  // namespace camsim::xml
