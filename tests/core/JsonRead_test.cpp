// The guarded JSON reader: texts nested past its depth are refused before the parser sees them (one that
// the parser itself would throw on, and one deep enough to run a thread's stack out), brackets inside strings
// do not count, and broken text is refused without a throw.
#include "core/JsonRead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += inner;
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

TEST(JsonRead, RefusesDeepOrBrokenTextWithoutThrowing) {
  struct Case {
    const char* name;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"a rights text", "{\"video\":1,\"video_playvideo\":1}\n", kJsonRead},
      {"at the limit", Nested(kMaxJsonDepth), kJsonRead},
      {"one past the limit", Nested(kMaxJsonDepth + 1), kJsonTooDeep},
      {"past the parser's own limit", Nested(1001), kJsonTooDeep},
      {"arrays a million deep", std::string(1000000, '['), kJsonTooDeep},
      {"brackets inside a string", "{\"k\":\"" + std::string(500, '{') + "\\\"" + std::string(500, '[') + "\"}",
       kJsonRead},
      {"broken", "{\"video\":", kJsonBroken},
      {"empty", "", kJsonBroken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value value(123);
    EXPECT_EQ(ReadJsonText(c.text, value), c.result);
    if (c.result != kJsonRead) {
      EXPECT_TRUE(value.isNull());
    }
  }
  Json::Value value;
  ASSERT_EQ(ReadJsonText(Nested(3, "[2]"), value), kJsonRead);
  EXPECT_EQ(value["a"]["a"]["a"][0].asInt(), 2);
}

}  // namespace
