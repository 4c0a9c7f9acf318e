// The shared reader of camera XML: its bounds (length, nesting) and the log line of a refusal; text that is not
// UTF-8 parsed byte by byte; and the nesting count held against the parser itself, on texts built to fool a count
// and on many generated ones: whatever the count lets through never parses deeper than the bound.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/camsdk/CameraXml.h"
#include "platform/camsdk/SdkSettings.h"

namespace {

using namespace camsdk;

std::string Nested(int depth) {
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// Element nesting of what the parser built (it links what it read before a fault, so this is how deep it went).
int ElementDepth(const TiXmlNode* node) {
  int deepest = 0;
  for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
    deepest = std::max(deepest, ElementDepth(child));
  return node->ToElement() != nullptr ? deepest + 1 : deepest;
}

// How deep the parser goes on the text, parsed the way the reader parses it (with the nesting bound out of the way).
int ParsedDepth(const std::string& text) {
  TiXmlDocument doc;
  ReadCameraXml(doc, text, {0, nullptr}, {size_t(1) << 24, 1 << 30});
  return ElementDepth(&doc);
}

std::mutex g_logLock;
std::vector<std::pair<long long, std::string>> g_log;

void Capture(int, long long login, const char* text) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_log.emplace_back(login, text);
}

TEST(CameraXml, BoundsAreCheckedBeforeTheParserAndRefusalsAreLogged) {
  SetLogHook(&Capture);
  const std::string shallow = "<RESPONSE_PARAM FileSystemVersion=\"V2.0.1.6\" DeviceType=\"AI\" />";
  struct Case {
    const char* name;
    std::string text;
    XmlBounds bounds;
    int result;
    const char* logged;  // part of the log line, or null: nothing logged
  } cases[] = {
      {"a reply", shallow, {}, kXmlRead, nullptr},
      {"as deep as the bound", Nested(64), {}, kXmlRead, nullptr},
      {"one level deeper", Nested(65), {}, kXmlTooDeep, "reply 1012 nested deeper than allowed (455 bytes)"},
      {"100,000 levels", Nested(100000), {}, kXmlTooDeep, "reply 1012 nested deeper than allowed (700000 bytes)"},
      {"as long as the bound", shallow, {shallow.size(), 64}, kXmlRead, nullptr},
      {"one byte longer", shallow, {shallow.size() - 1, 64}, kXmlTooLong, "reply 1012 longer than allowed"},
      {"longer than a reply may be", "<a b=\"" + std::string(proto::kMaxReplyText, 'x') + "\" />", {}, kXmlTooLong,
       "longer than allowed"},
      {"empty", "", {}, kXmlNoText, nullptr},
      {"malformed", "<a><b></a>", {}, kXmlMalformed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(g_logLock);
      g_log.clear();
    }
    TiXmlDocument doc;
    doc.Parse("<left from=\"before\" />");
    EXPECT_EQ(ReadCameraXml(doc, c.text.c_str(), {7, "reply 1012"}, c.bounds), c.result)
        << DescribeXmlResult(ReadCameraXml(doc, c.text, {7, "reply 1012"}, c.bounds));
    const bool refused = c.result == kXmlTooDeep || c.result == kXmlTooLong || c.result == kXmlNoText;
    EXPECT_EQ(doc.RootElement() == nullptr, refused) << "a refused text leaves the document empty";
    std::lock_guard<std::mutex> lock(g_logLock);
    if (c.logged == nullptr) {
      EXPECT_TRUE(g_log.empty());
    } else {
      ASSERT_FALSE(g_log.empty());
      EXPECT_EQ(g_log.back().first, 7) << "keyed by the login";
      EXPECT_NE(g_log.back().second.find(c.logged), std::string::npos) << g_log.back().second;
    }
  }
  // A buffer without a NUL within the bound is refused without being read further.
  std::string unterminated(200, 'x');
  unterminated.push_back('\0');
  TiXmlDocument doc;
  EXPECT_EQ(ReadCameraXml(doc, unterminated.c_str(), {7, "reply"}, {100, 64}), kXmlTooLong);
  // No name: the caller reports.
  {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_log.clear();
  }
  EXPECT_EQ(ReadCameraXml(doc, Nested(100), {7, nullptr}), kXmlTooDeep);
  EXPECT_TRUE(g_log.empty());
  SetLogHook(nullptr);
}

TEST(CameraXml, TextThatIsNotUtf8IsReadByteByByte) {
  struct Case {
    const char* name;
    std::string text;
    const char* attribute;
    std::string value;
  } cases[] = {
      // A lead byte before the closing quote: read as UTF-8 the parser takes the quote into the character.
      {"GBK name ending in a lead byte", "<User PersonName=\"\xD5\xC5\xE4\" Result=\"1\" />", "Result", "1"},
      {"GBK name", "<User PersonName=\"\xD5\xC5\xC8\xFD\" Result=\"1\" />", "PersonName", "\xD5\xC5\xC8\xFD"},
      {"lone continuation bytes", "<User PersonName=\"\x80\xBF\" Result=\"2\" />", "PersonName", "\x80\xBF"},
      {"sequence cut by the end of the value", "<User PersonName=\"a\xF0\x9F\" Result=\"3\" />", "Result", "3"},
      {"UTF-8", "<User PersonName=\"\xE5\xBC\xA0\xE4\xB8\x89\" />", "PersonName", "\xE5\xBC\xA0\xE4\xB8\x89"},
      {"UTF-8 reference", "<User PersonName=\"&#x4E2D;\" />", "PersonName", "\xE4\xB8\xAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument doc;
    ASSERT_EQ(ReadCameraXml(doc, c.text, {0, nullptr}), kXmlRead);
    const char* value = doc.RootElement()->Attribute(c.attribute);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), c.value);
  }
  // A text that ends inside a sequence and a section: the parser stops at the end (the sanitizers watch the reads).
  for (const char* cut : {"<a b=\"\xF0", "<a>\xE4", "<a><![CDATA[x", "<a b=\"x"}) {
    TiXmlDocument doc;
    EXPECT_EQ(ReadCameraXml(doc, cut, {0, nullptr}), kXmlMalformed) << cut;
  }
}

// Texts the parser nests 40 deep that a count of tags alone would take for shallow ones.
TEST(CameraXml, TextsBuiltToHideTheirNestingAreRefused) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain", Nested(40)},
      // "&#x...x1;" carries the parser from inside the value to the ';', over the quote and the end tag.
      {"reference over a quote and an end tag", Repeat("<x a=\"&#x\"></x>x1;\">", 40)},
      {"reference in text over end tags", Repeat("<x>&#x</x></x>x1;", 40)},
      // The declaration's version value may hold '>' and end tags.
      {"declaration with end tags in a value", Repeat("<a><?xml version=\"></a>\"?>", 40)},
      // In UTF-8 the parser steps over a byte-order mark as over white space.
      {"byte-order mark before a quote", Repeat("<a b=\xEF\xBB\xBF\"></a>\">", 40)},
      // Not UTF-8: a lead byte must not carry anything over its quote.
      {"lead byte before a quote", Repeat("<a b=\"\xE4\">", 40) + "\xFF"},
      {"end tags in comments and sections", Repeat("<a><!-- </a> --><![CDATA[</a>]]><!x </a>", 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(ParsedDepth(c.text), 40) << "the case must nest deep in the parser to prove anything";
    EXPECT_FALSE(XmlNestingWithin(c.text, 16));
    TiXmlDocument doc;
    EXPECT_EQ(ReadCameraXml(doc, c.text, {0, nullptr}, {proto::kMaxReplyText, 16}), kXmlTooDeep);
  }
}

// Generated token soups: the count may refuse a shallow text, never pass a deep one.
TEST(CameraXml, TheCountNeverPassesWhatTheParserNestsDeeper) {
  const std::vector<std::string> tokens = {
      "<a>", "<a>", "<a>", "</a>", "<b x=\"1\">", "</b>", "<a/>", "<c y='>'>", "<d z=q>", "\"", "'", "&#x", "x1;",
      "&#", "1;", "&amp;", ">", "/>", "<?xml version=\"", "<?xml encoding='", "?>", "<!--", "-->", "<![CDATA[",
      "]]>", "<!", "<", " ", "=", "a", "\xEF\xBB\xBF", "</", "/", "_e", "\n", "\xE4", "\x80"};
  std::mt19937 random(20240611);
  int refused = 0;
  for (int n = 0; n < 4000; ++n) {
    // Every other text leaves out the bytes that are not UTF-8, so that it is parsed as UTF-8.
    const size_t pool = n % 2 == 0 ? tokens.size() : tokens.size() - 2;
    std::string text;
    const int length = 20 + static_cast<int>(random() % 180);
    for (int i = 0; i < length; ++i) text += tokens[random() % pool];
    const int depth = ParsedDepth(text);
    for (int bound : {1, 2, 4, 8}) {
      const bool within = XmlNestingWithin(text, bound);
      if (!within) {
        ++refused;
      } else {
        ASSERT_LE(depth, bound) << "text: " << text;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
