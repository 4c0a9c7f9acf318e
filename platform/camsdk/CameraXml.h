// The one reader of XML texts that come from outside the program: every reply, report, search answer and
// configuration text of a camera, and the parts of the workbooks the program reads. The parser recurses once per
// nesting level and walks a text of any length, so a text nested deeper than its bound or longer than its bound is
// refused before the parser sees it; and a text that is not UTF-8 is parsed byte by byte, so the parser never steps
// over a terminator behind a cut multi-byte sequence. A refusal is logged (the layer's log, keyed by the login).
//
// Thread-safe: no state of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/camsdk/Protocol.h"

class TiXmlDocument;

namespace camsdk {

// Deep enough for every message the program knows (the deepest, the configuration catalogue, nests four levels).
inline constexpr int kMaxCameraXmlDepth = 64;

// Results of ReadCameraXml.
inline constexpr int kXmlRead = 0;
inline constexpr int kXmlNoText = -1;     // null or empty text; the document stays empty
inline constexpr int kXmlTooLong = -2;    // longer than the bound; the document stays empty
inline constexpr int kXmlTooDeep = -3;    // nested deeper than the bound; the document stays empty
inline constexpr int kXmlMalformed = -4;  // the parser stopped at a fault; the document keeps what it read before
const char* DescribeXmlResult(int result);

// What a text is, for the log line of a refusal: the login it came from (0: none) and a short name (null: the
// caller reports the refusal itself).
struct XmlOrigin {
  long long login = 0;
  const char* what = "camera text";
};

struct XmlBounds {
  size_t maxBytes = proto::kMaxReplyText;
  int maxDepth = kMaxCameraXmlDepth;
};
// Capture reports: the report's own bound on its text.
inline constexpr XmlBounds kReportXmlBounds{proto::kMaxReportXml, kMaxCameraXmlDepth};

// Parses a NUL-terminated text (looked at no further than maxBytes for its NUL) into doc, which is cleared first.
int ReadCameraXml(TiXmlDocument& doc, const char* text, const XmlOrigin& origin, XmlBounds bounds = {});
// The text up to its first NUL, or all of it. The second form parses the text in its own buffer (no copy).
int ReadCameraXml(TiXmlDocument& doc, const std::string& text, const XmlOrigin& origin, XmlBounds bounds = {});
int ReadCameraXml(TiXmlDocument& doc, std::string&& text, const XmlOrigin& origin, XmlBounds bounds = {});

// True when no element of the text lies deeper than maxDepth, counted the way the parser nests them.
bool XmlNestingWithin(std::string_view text, int maxDepth);

}  // namespace camsdk
