#include "platform/camsdk/CameraXml.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>

#include "platform/camsdk/SdkLog.h"
#include "platform/win/codepage.h"

namespace camsdk {
namespace {

// The parser reads up to three bytes past a terminator behind a cut sequence or an unterminated section and then
// up to a tag's length more; the copy it parses ends in this many NULs, so every such read stays in the copy.
constexpr size_t kTerminatorPadding = 64;

// Counts element nesting the way the parser (TinyXML 2.6) nests its calls: text up to '<'; "</" returns to the
// parent; "<?xml" a declaration; "<!--" a comment up to "-->"; "<![CDATA[" up to "]]>"; another "<!" or '<' not
// followed by a name an unknown node up to '>'; '<' and a name an element one level below its parent, whose '>'
// nests further and "/>" does not.
// Numeric character references in text and attribute values are skipped as the parser skips them (it jumps to
// the ';'). At a point where the parser would stop with an error, every later start tag counts one level deeper,
// so a mistake of this scan can only make it refuse, never let a deep text through.
class NestingScan {
 public:
  NestingScan(std::string_view text, bool utf8, int maxDepth) : m_text(text), m_utf8(utf8), m_max(maxDepth) {}

  bool Within() {
    size_t p = 0;
    while (p < m_text.size()) {
      if (C(p) != '<') {
        p = Text(p);
      } else if (At(p, "</")) {
        if (m_depth > 0) --m_depth;
        p = Past(p, ">");  // the parser closes here, or stops with an error when the name differs
      } else if (AtNoCase(p, "<?xml")) {
        p = Declaration(p + 5);
      } else if (At(p, "<!--")) {
        p = Past(p + 4, "-->");
      } else if (At(p, "<![CDATA[")) {
        p = Past(p + 9, "]]>");
      } else if (At(p, "<!") || !IsNameStart(C(p + 1))) {
        p = Past(p, ">");
      } else {
        const size_t tag = p;
        bool nests = false;
        p = StartTag(p, &nests);
        if (p == kError) return RestWithin(tag);  // the parser made this element before it stopped
        if (m_depth + 1 > m_max) return false;    // an element, also an empty one, lies one level below
        if (nests) ++m_depth;
      }
      if (p == kError) return RestWithin(m_errorAt);
      if (p == kStop) return true;
    }
    return true;
  }

 private:
  static constexpr size_t kStop = std::string_view::npos;  // the text ends inside a node
  static constexpr size_t kError = kStop - 1;              // the parser stops with an error here

  char C(size_t p) const { return p < m_text.size() ? m_text[p] : '\0'; }
  bool At(size_t p, const char* s) const { return m_text.compare(p, std::strlen(s), s) == 0; }
  bool AtNoCase(size_t p, const char* s) const {
    for (size_t i = 0; s[i] != '\0'; ++i)
      if (std::tolower(static_cast<unsigned char>(C(p + i))) != s[i]) return false;
    return true;
  }
  static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
  // Letters below 127 by the C locale; every byte from 127 up counts as a letter.
  static bool IsAlpha(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalpha(u) != 0;
  }
  static bool IsNameStart(char c) { return IsAlpha(c) || c == '_'; }
  static bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalnum(u) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
  }

  // White space; in UTF-8 the parser also steps over three zero-width marks.
  size_t SkipSpace(size_t p) const {
    while (p < m_text.size()) {
      if (m_utf8 && (At(p, "\xEF\xBB\xBF") || At(p, "\xEF\xBF\xBE") || At(p, "\xEF\xBF\xBF"))) {
        p += 3;
      } else if (IsSpace(m_text[p])) {
        ++p;
      } else {
        break;
      }
    }
    return p;
  }
  size_t Name(size_t p) const {
    while (p < m_text.size() && IsNameChar(m_text[p])) ++p;
    return p;
  }
  size_t Past(size_t p, const char* end) const {
    const size_t at = m_text.find(end, p);
    return at == std::string_view::npos ? kStop : at + std::strlen(end);
  }

  // A character reference "&#...;" or "&#x...;": the position after its ';', kError where the parser gives up,
  // or p + 1 for any other '&'.
  size_t Reference(size_t p) const {
    if (C(p + 1) != '#' || C(p + 2) == '\0') return p + 1;
    const bool hex = C(p + 2) == 'x';
    if (hex && C(p + 3) == '\0') return kError;
    const size_t semicolon = m_text.find(';', p + (hex ? 3 : 2));
    if (semicolon == std::string_view::npos) return kError;
    const char stop = hex ? 'x' : '#';
    for (size_t q = semicolon - 1; m_text[q] != stop; --q) {
      const bool digit = hex ? std::isxdigit(static_cast<unsigned char>(m_text[q])) != 0
                             : std::isdigit(static_cast<unsigned char>(m_text[q])) != 0;
      if (!digit) return kError;
    }
    return semicolon + 1;
  }

  // Text up to the next '<' (references may carry the parser past one).
  size_t Text(size_t p) {
    while (p < m_text.size() && m_text[p] != '<') {
      if (m_text[p] == '&') {
        const size_t next = Reference(p);
        if (next == kError) return Error(p);
        p = next;
      } else {
        ++p;
      }
    }
    return p < m_text.size() ? p : kStop;
  }

  // A quoted value from just after its opening quote: the position after the closing quote.
  size_t Quoted(size_t p, char quote) {
    while (p < m_text.size() && m_text[p] != quote) {
      if (m_text[p] == '&') {
        const size_t next = Reference(p);
        if (next == kError) return Error(p);
        p = next;
      } else {
        ++p;
      }
    }
    return p < m_text.size() ? p + 1 : Error(p);
  }

  // name = value, from the name's first character: the position after the value.
  size_t Attribute(size_t p) {
    if (!IsNameStart(C(p))) return Error(p);
    p = SkipSpace(Name(p));
    if (C(p) != '=') return Error(p);
    p = SkipSpace(p + 1);
    const char c = C(p);
    if (c == '"' || c == '\'') return Quoted(p + 1, c);
    while (p < m_text.size() && !IsSpace(m_text[p]) && m_text[p] != '/' && m_text[p] != '>') {
      if (m_text[p] == '"' || m_text[p] == '\'') return Error(p);
      ++p;
    }
    return p < m_text.size() ? p : Error(p);
  }

  // A start tag from its '<': the position after it; *nests when it ends in '>' rather than "/>".
  size_t StartTag(size_t p, bool* nests) {
    p = SkipSpace(p + 1);
    if (!IsNameStart(C(p))) return Error(p);
    p = Name(p);
    for (;;) {
      p = SkipSpace(p);
      const char c = C(p);
      if (p >= m_text.size()) return Error(p);
      if (c == '/') return C(p + 1) == '>' ? p + 2 : Error(p);
      if (c == '>') {
        *nests = true;
        return p + 1;
      }
      p = Attribute(p);
      if (p == kError) return kError;
    }
  }

  // "<?xml" ... '>' from just after "<?xml": its version, encoding and standalone values are read as attributes
  // (a '>' inside them does not end it), anything else is stepped over up to white space or '>'.
  size_t Declaration(size_t p) {
    while (p < m_text.size()) {
      if (m_text[p] == '>') return p + 1;
      p = SkipSpace(p);
      if (AtNoCase(p, "version") || AtNoCase(p, "encoding") || AtNoCase(p, "standalone")) {
        p = Attribute(p);
        if (p == kError) return kError;
      } else {
        while (p < m_text.size() && m_text[p] != '>' && !IsSpace(m_text[p])) ++p;
      }
    }
    return kStop;
  }

  size_t Error(size_t p) {
    m_errorAt = p;
    return kError;
  }

  // After a point where the parser stops: every start tag one level deeper.
  bool RestWithin(size_t p) const {
    int depth = m_depth;
    for (p = m_text.find('<', p); p != std::string_view::npos; p = m_text.find('<', p + 1))
      if (IsNameStart(C(p + 1)) && ++depth > m_max) return false;
    return true;
  }

  std::string_view m_text;
  bool m_utf8;
  int m_max;
  int m_depth = 0;
  size_t m_errorAt = 0;
};

int Refuse(TiXmlDocument& doc, int result, const XmlOrigin& origin, size_t length) {
  doc.Clear();
  if (origin.what == nullptr) return result;
  const char* why = result == kXmlTooLong ? "longer than allowed" : "nested deeper than allowed";
  if (origin.login != 0)
    LogFor(origin.login, 1, "login %lld: %s %s (%zu bytes); refused", origin.login, origin.what, why, length);
  else
    Log(1, "%s %s (%zu bytes); refused", origin.what, why, length);
  return result;
}

// The text up to its first NUL; owned, when given, holds it and becomes the parser's buffer.
int Parse(TiXmlDocument& doc, std::string_view text, const XmlOrigin& origin, const XmlBounds& bounds,
          std::string* owned = nullptr) {
  doc.Clear();
  if (text.empty()) return kXmlNoText;
  if (text.size() > bounds.maxBytes) return Refuse(doc, kXmlTooLong, origin, text.size());
  const bool utf8 = win::IsUtf8(text);
  if (!NestingScan(text, utf8, bounds.maxDepth).Within()) return Refuse(doc, kXmlTooDeep, origin, text.size());
  std::string copy;
  std::string& buffer = owned != nullptr ? *owned : copy;
  if (owned == nullptr) {
    copy.reserve(text.size() + kTerminatorPadding);
    copy.append(text);
  } else {
    owned->resize(text.size());  // nothing after the first NUL reaches the parser
  }
  buffer.append(kTerminatorPadding, '\0');
  // Not UTF-8: byte by byte, so that no lead byte carries the parser over a quote, a '<' or the terminator.
  doc.Parse(buffer.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
  return doc.Error() ? kXmlMalformed : kXmlRead;
}

}  // namespace

const char* DescribeXmlResult(int result) {
  switch (result) {
    case kXmlRead: return "read";
    case kXmlNoText: return "no text";
    case kXmlTooLong: return "text longer than allowed";
    case kXmlTooDeep: return "text nested deeper than allowed";
    case kXmlMalformed: return "malformed XML";
    default: return "?";
  }
}

int ReadCameraXml(TiXmlDocument& doc, const char* text, const XmlOrigin& origin, XmlBounds bounds) {
  if (text == nullptr) {
    doc.Clear();
    return kXmlNoText;
  }
  const void* nul = std::memchr(text, '\0', bounds.maxBytes + 1);
  if (nul == nullptr) return Refuse(doc, kXmlTooLong, origin, bounds.maxBytes + 1);
  return Parse(doc, std::string_view(text, static_cast<size_t>(static_cast<const char*>(nul) - text)), origin, bounds);
}

int ReadCameraXml(TiXmlDocument& doc, const std::string& text, const XmlOrigin& origin, XmlBounds bounds) {
  return Parse(doc, std::string_view(text.c_str(), std::strlen(text.c_str())), origin, bounds);
}

int ReadCameraXml(TiXmlDocument& doc, std::string&& text, const XmlOrigin& origin, XmlBounds bounds) {
  return Parse(doc, std::string_view(text.c_str(), std::strlen(text.c_str())), origin, bounds, &text);
}

bool XmlNestingWithin(std::string_view text, int maxDepth) {
  return NestingScan(text, win::IsUtf8(text), maxDepth).Within();
}

}  // namespace camsdk
