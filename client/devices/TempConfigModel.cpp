/*
 * Builds the text a page sends, reads a camera's answer into a name-to-text map, follows the mouse
 * through the drawing of a rectangle, and sizes a capture buffer. ReadConfigReply fills the map
 * and ConfigValue then takes numbers out of it by name. BoxDrawing and FrameArea each keep their
 * own state and use none of the others.
 */
#include "client/devices/TempConfigModel.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/camsdk/CameraXml.h"

// Names go in unescaped, so they must already be valid XML attribute names.
std::string BuildConfigBody(const char* root, const std::vector<std::pair<std::string, int>>& values) {
  std::string body = std::string("<") + root;
  for (const auto& [name, value] : values) body += " " + name + "=\"" + std::to_string(value) + "\"";
  body += " />";
  return body;
}

bool ReadConfigReply(const std::string& text, std::map<std::string, std::string>& attributes) {
  attributes.clear();
  TiXmlDocument document;
  camsdk::ReadCameraXml(document, text, {0, "configuration reply"});  // a malformed text keeps what it held before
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
  // A number past 32 bits is held at the int limit of its sign (then clamped by the page), never wrapped round.
  const long long value = std::strtoll(found->second.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

BoxDrawing::Action BoxDrawing::Handle(unsigned message, int x, int y) {
  constexpr unsigned kMouseMove = 0x0200, kButtonDown = 0x0201, kButtonUp = 0x0202;
  if (m_state != kArmed && m_state != kDragging) return kNothing;
  if (message == kButtonUp) {
    // Going idle here makes later presses and moves count for nothing until Arm is called.
    m_state = kIdle;
    return kRelease;
  }
  if (message == kButtonDown) {
    m_state = kDragging;
    m_anchorX = x;
    m_anchorY = y;
    return kAnchor;
  }
  if (message == kMouseMove && m_state == kDragging) return kDrag;
  return kNothing;
}

FrameArea::FrameArea(size_t frameBytes) : m_bytes(16 + frameBytes) {}

bool FrameArea::Grow(size_t needed) {
  if (needed > kMaxFrameBytes) return false;
  // Resizing can move the bytes, so pointers taken earlier from Frame() or Record() must be
  // fetched again.
  m_bytes.resize(16 + needed + kSlack);
  return true;
}
