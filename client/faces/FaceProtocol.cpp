/*
 * Builds the XML bodies sent to the camera and turns its replies into plain values. The register
 * and delete bodies are CompactElement trees, which Text writes out through the recursive Append,
 * escaping attribute values on the way; the picture request is joined as wide text instead.
 * ParseReply copies what the page needs out of the parser's document into a ReplyElement. The page
 * then passes the numbers read from it to the outcome functions, which choose texts, counters and
 * row codes without changing any page state.
 */
#include "client/faces/FaceProtocol.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

#include "platform/camsdk/CameraXml.h"
#include "platform/win/codepage.h"

namespace faces {

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
std::string EscapeCompactValue(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // An XML parser turns a raw tab or line break in an attribute into a space; as a reference
        // it survives. A tab becomes "&#x09;", and with its end mark this form takes 7 of the 8
        // characters.
        if (c >= 0x01 && c <= 0x1F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "&#x%02X;", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

CompactElement& CompactElement::Attribute(const std::string& name, const std::string& utf8Value) {
  m_attributes.emplace_back(name, utf8Value);
  return *this;
}

CompactElement& CompactElement::Child(CompactElement child) {
  m_children.push_back(std::move(child));
  return *this;
}

void CompactElement::Append(std::string& out) const {
  out += '<';
  out += m_name;
  for (const auto& [name, value] : m_attributes) {
    // Escaping applies whichever delimiter is chosen: the value a"b is written as 'a&quot;b'. An
    // apostrophe in the value becomes an entity too, so it cannot end the value early.
    const char quote = value.find('"') != std::string::npos ? '\'' : '"';
    out += ' ';
    out += name;
    out += '=';
    out += quote;
    out += EscapeCompactValue(value);
    out += quote;
  }
  if (m_children.empty()) {
    out += " />";
    return;
  }
  out += '>';
  for (const CompactElement& child : m_children) child.Append(out);
  out += "</";
  out += m_name;
  out += '>';
}

std::string CompactElement::Text() const {
  std::string out;
  Append(out);
  return out;
}

std::string FaceAddBody(const FaceAddFields& face, const std::string& jpegBase64) {
  CompactElement param("Param");
  param.Attribute("UserId", face.userId)
      .Attribute("Ps", face.ps)
      .Attribute("Username", face.userName)
      .Attribute("FaceId", face.faceId)
      .Attribute("Type", face.type)
      .Attribute("StartTime", face.startTime)
      .Attribute("No", face.no)
      .Attribute("EndTime", face.endTime)
      .Attribute("Jpgbs64", jpegBase64);
  return param.Text();
}

std::string FaceDeleteBody(const std::vector<std::pair<std::string, std::string>>& users) {
  CompactElement list("List");
  // Attribute returns a reference to the temporary, so without std::move the element would be
  // copied into Child. User 7 with face a1 gives <List><User UserId="7" FaceId="a1" /></List>.
  for (const auto& [userId, faceId] : users)
    list.Child(std::move(CompactElement("User").Attribute("UserId", userId).Attribute("FaceId", faceId)));
  return list.Text();
}

std::string FacePictureRequest(const std::wstring& userId, const std::wstring& faceId, const std::wstring& image) {
  const std::wstring text =
      L"<Param UserId=\"" + userId + L"\"  FaceId=\"" + faceId + L"\"  Image=\"" + image + L"\" />";
  return win::WideToAnsi(text);
}

std::string ReplyElement::Text(const char* attribute) const {
  auto it = attributes.find(attribute);
  return it != attributes.end() ? it->second : std::string();
}

// Leading digits are enough: "12x" gives 12. A missing attribute and a "0" look alike here, so a
// caller that must tell them apart asks Has first.
int32_t ReplyElement::Number(const char* attribute) const {
  auto it = attributes.find(attribute);
  if (it == attributes.end()) return 0;
  return static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 10));
}

namespace {

// Copies two levels only, the element and its direct children; anything nested deeper is left out.
void CopyElement(const TiXmlElement& from, ReplyElement& to) {
  to.name = from.Value();
  for (const TiXmlAttribute* a = from.FirstAttribute(); a != nullptr; a = a->Next())
    to.attributes.emplace(a->Name(), a->Value());
  for (const TiXmlElement* c = from.FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    to.children.emplace_back();
    ReplyElement& child = to.children.back();
    child.name = c->Value();
    for (const TiXmlAttribute* a = c->FirstAttribute(); a != nullptr; a = a->Next())
      child.attributes.emplace(a->Name(), a->Value());
  }
}

}  // namespace

bool ParseReply(const char* text, ReplyElement& root) {
  // Cleared first, so after a failure the caller finds an empty element and no values of an
  // earlier reply.
  root = ReplyElement();
  if (text == nullptr || *text == '\0') return false;
  TiXmlDocument doc;
  const TiXmlElement* element =
      camsdk::ReadCameraXml(doc, text, {0, "face library reply"}) == camsdk::kXmlRead ? doc.RootElement() : nullptr;
  if (element == nullptr) return false;
  // The elements belong to doc, which ends with this function, so the values must be copied out
  // before returning.
  CopyElement(*element, root);
  return true;
}

// The reason matters only for Status 0, which a missing Status also reads as. With no Reason
// either, that gives the last default and raises kCountFailed and kCountOther. Statuses 3, 4 and
// unknown ones keep both counters at -1, so they change the row text but no count.
AddOutcome AddReplyOutcome(int32_t status, int32_t reason) {
  switch (status) {
    case 2: return {{"STR_TIPINFO_POST_REGOK", L"提交注册成功"}, kCountSubmitted, -1, false};
    case 1: return {{"STR_TIPINFO_REGOK", L"注册成功"}, kCountRegistered, -1, true};
    case 3: return {{"STR_TIPINFO_LIST_FULL", L"队列已满"}};
    case 4: return {{"STR_TIPINFO_WDB_ERROR", L"写入库失败"}};
    case 0: break;
    default: return {{"STR_TIPINFO_REGERROR", L"注册失败"}};
  }
  switch (reason) {
    case 1: return {{"STR_TIPINFO_NOFIND_FACE", L"未找到人脸"}, kCountFailed, kCountNoFace};
    case 2: return {{"STR_TIPINFO_LOGQUA", L"人脸质量过低"}, kCountFailed, kCountPoorQuality};
    case 3: return {{"STR_TIPINFO_REGBIG", L"分辨率过大"}, kCountFailed, kCountTooLarge};
    case 4: return {{"STR_TIPINFO_IMGERR", L"JPEG无效"}, kCountFailed, kCountInvalidFile};
    case 5: return {{"STR_TIPINFO_POSERR", L"人脸角度错误"}, kCountFailed, kCountOther};
    case 100: return {{"STR_TIPINFO_UNINIT", L"系统未初始化"}, kCountFailed, kCountOther};
    case 101: return {{"STR_TIPINFO_LIB_FULL", L"设备已达最大人脸"}, kCountFailed, kCountOther};
    default: return {{"STR_TIPINFO_LIB_ERROR", L"模块响应失败"}, kCountFailed, kCountOther};
  }
}

// Status 2 alone leaves the user unanswered. A missing Status reads as 0, so it shows a failed
// delete and still frees its place in the count DoDeleteFaces waits on.
DeleteOutcome DeleteReplyOutcome(int32_t status) {
  switch (status) {
    case 2: return {{"STR_TIPINFO_DELING", L"正在删除"}, 1000, false};
    case 1: return {{"STR_TIPINFO_DELOK", L"删除成功"}, 0, true};
    case 3: return {{"STR_TIPINFO_DELERROR", L"删除错误"}, 0, true};
    case 0: return {{"STR_TIPINFO_DEL_FAIL", L"删除失败"}, 0, true};
    default: return {{"STR_TIPINFO_DELERROR", L"删除错误"}, 1000, true};
  }
}

// Joins the ids unchecked; PictureReply tests the name with StaysInFolder before it writes a file.
std::wstring FacePictureName(const std::wstring& userId, const std::wstring& faceId) {
  return userId + L"_" + faceId + L".jpg";
}

}  // namespace faces
