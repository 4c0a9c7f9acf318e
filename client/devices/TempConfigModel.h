// The configuration blocks of the temperature pages as plain code: the body a page sends (one element, its
// values as decimal attributes in the page's order: `<AICompensate Temperature="25" DisEnable="1" />`), the
// reading of a camera's block (the first top-level element, whatever its name; values with the C library's
// decimal conversion), the ranges the pages hold values to, and which replies belong to a page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>


// A value of a configuration block and the range the page keeps it in; missing is what a reply without the
// attribute gives (before clamping).
struct ConfigField {
  const char* name;
  int minimum;
  int maximum;
  int missing;
};

// The body text: the element with the attributes in the given order, each value "%d" in double quotes, a space
// before each attribute, closed by " />".
std::string BuildConfigBody(const char* root, const std::vector<std::pair<std::string, int>>& values);

// The attributes of the first top-level element of a reply; false (and nothing) when the text has none.
bool ReadConfigReply(const std::string& text, std::map<std::string, std::string>& attributes);

// The attribute's leading decimal number (optional blanks and sign; no number gives 0; past the int range, the
// nearer int limit), or missing.
int ConfigValue(const std::map<std::string, std::string>& attributes, const char* name, int missing);

inline int ClampValue(int value, int minimum, int maximum) {
  return value < minimum ? minimum : value > maximum ? maximum : value;
}

// A reply belongs to the page when it comes from the page's login handle with exactly its get or set command
// (a reply carrying a status in its top 8 bits matches neither).
inline bool ConfigReplyMatches(int64_t pageHandle, int64_t handle, uint32_t value, int getCommand, int setCommand) {
  return handle == pageHandle && (value == static_cast<uint32_t>(getCommand) || value == static_cast<uint32_t>(setCommand));
}

// The black-body block ("ConstantTemperature", commands 2120 / 2121), in the order of its body.
inline constexpr ConfigField kBlackBodyFields[] = {{"Temperature", 0, 1000, 0}, {"Left", 0, 640, 0},
                                                   {"Top", 0, 480, 0},          {"Right", 0, 640, 0},
                                                   {"Bottom", 0, 480, 0}};
// The position block ("TemptureFixPos", commands 2100 / 2101), in the order of its body.
inline constexpr ConfigField kFixPosFields[] = {{"Left", 0, 2048, 0},     {"Top", 0, 1536, 0},
                                                {"Right", 0, 2048, 0},    {"Bottom", 0, 1536, 0},
                                                {"FaceSize", 48, 800, 48}, {"Distance", 50, 1600, 50}};

// A field of a reply: the value (missing gives the field's missing value) held to the field's range.
inline int ReadField(const std::map<std::string, std::string>& attributes, const ConfigField& field) {
  return ClampValue(ConfigValue(attributes, field.name, field.missing), field.minimum, field.maximum);
}

// Drawing the black body's rectangle on the preview with the mouse: armed (the page's start and the Select
// button), a press anchors the rectangle and drags it, the release ends it; a new rectangle needs arming again.
class BoxDrawing {
 public:
  enum State { kIdle = 0, kArmed = 1, kDragging = 101 };
  enum Action { kNothing, kAnchor, kDrag, kRelease };

  void Arm() { m_state = kArmed; }
  int State() const { return m_state; }
  // A mouse message (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP as 0x201, 0x200, 0x202) at a point in video
  // pixels: what the page does with it. kAnchor: the point is the anchor (Left, Top) and also Right, Bottom;
  // kDrag: the box goes from the anchor to the point (Right, Bottom); kRelease: the point is Right, Bottom and
  // drawing ends. Only an armed or dragging state takes messages.
  Action Handle(unsigned message, int x, int y);
  int AnchorX() const { return m_anchorX; }
  int AnchorY() const { return m_anchorY; }
  void SetAnchor(int x, int y) { m_anchorX = x, m_anchorY = y; }

 private:
  int m_state = kArmed;
  int m_anchorX = 0;
  int m_anchorY = 0;
};

// The frame area the position page's YUV capture fills: the 16-byte header and the planes. It starts with room
// for the given frame bytes and grows on a capture that reports "too small", up to an 8K frame; a larger
// reported size is refused (logged by the caller) and the area stays as it was.
class FrameArea {
 public:
  static constexpr size_t kMaxFrameBytes = 7680u * 4320u * 3u / 2u;  // an 8K frame in 4:2:0
  static constexpr size_t kSlack = 2048;

  explicit FrameArea(size_t frameBytes);
  uint8_t* Frame() { return m_bytes.data() + 16; }
  uint8_t* Record() { return m_bytes.data(); }
  size_t Capacity() const { return m_bytes.size() - 16; }
  size_t RecordBytes() const { return m_bytes.size(); }
  // After a capture that reported "too small" with the size it needs: true when the area grew to that size plus
  // the slack, false when the size is beyond an 8K frame (nothing changes).
  bool Grow(size_t needed);

 private:
  std::vector<uint8_t> m_bytes;
};
