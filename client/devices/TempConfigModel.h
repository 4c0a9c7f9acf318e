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

// The attribute's leading decimal number (optional blanks and sign; no number gives 0), or missing.
int ConfigValue(const std::map<std::string, std::string>& attributes, const char* name, int missing);

inline int ClampValue(int value, int minimum, int maximum) {
  return value < minimum ? minimum : value > maximum ? maximum : value;
}

// A reply belongs to the page when it comes from the page's login handle with exactly its get or set command
// (a reply carrying a status in its top 8 bits matches neither).
inline bool ConfigReplyMatches(int64_t pageHandle, int64_t handle, uint32_t value, int getCommand, int setCommand) {
  return handle == pageHandle && (value == static_cast<uint32_t>(getCommand) || value == static_cast<uint32_t>(setCommand));
}
