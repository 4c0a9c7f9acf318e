// The face-library protocol of the cameras: the compact XML of the requests (753 register, 754 delete), the
// picture request (761), the reading of replies, and what each reply status means for the face page (row text,
// counters, row tick). Plain code: no window, no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace faces {

// Commands and message types.
constexpr int32_t kCmdFaceList = 752;
constexpr int32_t kCmdFaceAdd = 753;
constexpr int32_t kCmdFaceDelete = 754;
constexpr int32_t kCmdFaceClear = 759;
constexpr int32_t kCmdRecordPicture = 761;
constexpr const char* kGetMessage = "SYSTEM_CONFIG_GET_MESSAGE";
constexpr const char* kSetMessage = "SYSTEM_CONFIG_SET_MESSAGE";
constexpr int kMaxDeleteBatch = 25;

// The compact XML form: attributes in order, " />" for an empty element, no declaration, no white space. A
// value with a double quote is delimited by apostrophes.
class CompactElement {
 public:
  explicit CompactElement(std::string name) : m_name(std::move(name)) {}
  CompactElement& Attribute(const std::string& name, const std::string& utf8Value);
  CompactElement& Child(CompactElement child);
  std::string Text() const;
  size_t Children() const { return m_children.size(); }

 private:
  void Append(std::string& out) const;
  std::string m_name;
  std::vector<std::pair<std::string, std::string>> m_attributes;
  std::vector<CompactElement> m_children;
};

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and "&#xNN;" for bytes 0x01 to 0x1F.
std::string EscapeCompactValue(const std::string& utf8);

// One face to register (UTF-8 values).
struct FaceAddFields {
  std::string userId, ps, userName, faceId, type, startTime, no, endTime;
};
// The 753 body with the picture's Base64 text.
std::string FaceAddBody(const FaceAddFields& face, const std::string& jpegBase64);
// The 754 body: one User per (UserId, FaceId).
std::string FaceDeleteBody(const std::vector<std::pair<std::string, std::string>>& users);
// The 761 request in the system code page.
std::string FacePictureRequest(const std::wstring& userId, const std::wstring& faceId, const std::wstring& image);

// A reply's root element: its attributes and its children (name and attributes), in document order.
struct ReplyElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<ReplyElement> children;
  bool Has(const char* attribute) const { return attributes.count(attribute) != 0; }
  std::string Text(const char* attribute) const;
  // Decimal integer; absent or not starting with a number: 0.
  int32_t Number(const char* attribute) const;
};
// False for a null text or one that does not parse.
bool ParseReply(const char* text, ReplyElement& root);

// Result counters of the page (the eight shown ones first, in their order).
enum FaceCounter {
  kCountSubmitted = 0,
  kCountRegistered,
  kCountFailed,
  kCountNoFace,
  kCountPoorQuality,
  kCountTooLarge,
  kCountInvalidFile,
  kCountOther,
  kFaceCounters = 32
};

// What a text key shows when the language table lacks it.
struct TextRef {
  const char* key;
  const wchar_t* text;
};

// A 753 reply with a FaceId: the row text and the counters it raises (-1: none).
struct AddOutcome {
  TextRef text;
  int counter = -1;
  int reasonCounter = -1;
  bool confirmed = false;  // Status 1: the face's map entry becomes -1
};
AddOutcome AddReplyOutcome(int32_t status, int32_t reason);

// A 754 reply's User: the row text, the row code (0 text only, 1000 untick) and whether the user is answered.
struct DeleteOutcome {
  TextRef text;
  int code = 0;
  bool answered = true;
};
DeleteOutcome DeleteReplyOutcome(int32_t status);

// The picture cache's file name of a face, "<UserId>_<FaceId>.jpg".
std::wstring FacePictureName(const std::wstring& userId, const std::wstring& faceId);

}  // namespace faces
