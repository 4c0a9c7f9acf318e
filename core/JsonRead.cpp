/*
 * Turns text into a Json::Value in two passes: a scan that counts open brackets, then the parse,
 * which starts only when the scan stayed within the limit.
 */
#include "core/JsonRead.h"

#include <memory>

namespace {

// The deepest nesting of arrays and objects, brackets inside strings not counted.
int NestingDepth(const std::string& text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // Stopping at the first excess is enough, since the caller only compares: with a limit of 64
      // the result is at most 65.
      if (deepest > stopAbove) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

int ReadJsonText(const std::string& text, Json::Value& value, int maxDepth) {
  value = Json::Value();
  if (NestingDepth(text, maxDepth) > maxDepth) return kJsonTooDeep;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = maxDepth + 1;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return kJsonRead;
  } catch (const std::exception&) {
    // A limit of the parser's own; the text counts as broken.
  }
  // A failed parse can leave a partly filled value, so it is reset to null.
  value = Json::Value();
  return kJsonBroken;
}
