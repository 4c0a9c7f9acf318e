/*
 * Builds a demo log of recognitions and the XML answers to two requests: a page of records within
 * a time range, and one record's picture by name. Both answer functions parse the request, read
 * record values through RecognitionAttribute and write a RESPONSE_PARAM element, with pictures
 * turned into Base64 text on the way. The functions keep no state between calls: log, picture and
 * faults come in as arguments, so the page position is worked out anew for each request.
 */
#include "tools/camsim/RecognitionLog.h"
#include "tools/camsim/Xml.h"

#include <tinyxml.h>

#include <cstdio>

namespace camsim {

namespace {

// The picture a record hands out: the camera's JPEG, or the oversized text of the fault.
std::string PictureText(const std::string& picture, const RecognitionFaults& faults) {
  // The text is made without encoding anything, so its length is exactly the number asked for,
  // whatever the picture's size.
  if (faults.oversizedBase64 > 0) return std::string(faults.oversizedBase64, 'A');
  return Base64Encode(picture);
}

}  // namespace

// The first match wins when a name occurs twice. An empty result can mean a missing attribute or
// an empty one, and callers treat both alike.
std::string RecognitionAttribute(const RecognitionRecord& record, const std::string& name) {
  for (const auto& [key, value] : record.attributes)
    if (key == name) return value;
  return {};
}

std::vector<RecognitionRecord> SampleRecognitionLog(const std::string& day, int count) {
  std::vector<RecognitionRecord> log;
  for (int i = 0; i < count; ++i) {
    // Record i = 13 gives 28800 + 3900 = 32700 seconds, printed as 09:05:00.
    const int seconds = 8 * 3600 + i * 300;
    char time[64];
    std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", day.c_str(), seconds / 3600 % 24, seconds / 60 % 60,
                  seconds % 60);
    // Four records in a row cover the four cases: 0 inline, 1 image_file, 2 image_file_2, 3 the
    // stranger without user data.
    const int kind = i % 4;
    const std::string n = std::to_string(i + 1);
    const std::string user = kind == 3 ? "" : std::to_string(1000 + i % 50);
    RecognitionRecord r;
    r.attributes = {{"Id", "rec" + n},
                    {"PersonId", user},
                    {"FaceId", kind == 3 ? "" : "face" + user},
                    {"PersonName", kind == 3 ? "" : "User " + user},
                    {"addtm", time},
                    {"FaceScore", kind == 3 ? "41.5" : std::to_string(80 + i % 20) + ".3"},
                    {"LiveScore", "92.6"},
                    {"Result", kind == 3 ? "2" : "1"},
                    {"DoorOpen", kind == 3 ? "0" : "1"},
                    {"FaceMask", "0"},
                    {"Hat", "0"},
                    {"Temp", std::to_string(360 + i % 15)},
                    {"TempOk", "1"}};
    r.inlinePicture = kind == 0;
    // The stranger gets a name as well, so a picture request finds the record and is refused
    // through its pictureCode, not for an unknown name.
    if (kind == 1 || kind == 3) r.attributes.emplace_back("image_file", "pic" + n);
    if (kind == 2) r.attributes.emplace_back("image_file_2", "pic" + n + "_2");
    r.pictureCode = kind == 3 ? 1 : 0;
    log.push_back(std::move(r));
  }
  return log;
}

std::string AnswerRecognitionPage(const std::vector<RecognitionRecord>& log, const std::string& request,
                                  const std::string& picture, const RecognitionFaults& faults) {
  TiXmlDocument doc;
  const TiXmlElement* param = xml::Root(doc, request);
  // Stays 0 when the attribute is missing or no number, which ends below in an answer without User
  // elements.
  int page = 0;
  if (param != nullptr) param->QueryIntAttribute("Page", &page);
  const std::string start = xml::Attr(param, "StartTM");
  const std::string end = xml::Attr(param, "EndTM");
  TiXmlElement answer("RESPONSE_PARAM");
  answer.SetAttribute("Page", page);
  if (page < 1) return xml::Print(answer);
  // Widened before multiplying, so a very large page number does not overflow an int. Page 3 skips
  // 40 records.
  const size_t first = size_t(page - 1) * kRecognitionPageSize;
  size_t index = 0;
  for (const RecognitionRecord& record : log) {
    const std::string time = RecognitionAttribute(record, "addtm");
    // Text comparison orders these times correctly because their fields have fixed width and run
    // from year to second. Both ends of the range are included.
    if (time < start || time > end) continue;
    // Counts matching records only. For page 2, first is 20: the 20th match is skipped, the 21st
    // raises index to 21 and is written, and the 41st raises it to 41 and ends the loop.
    if (index++ < first) continue;
    if (index > first + kRecognitionPageSize) break;
    TiXmlElement user("User");
    for (const auto& [key, value] : record.attributes) user.SetAttribute(key.c_str(), value.c_str());
    if (record.inlinePicture) user.SetAttribute("image_base64", PictureText(picture, faults).c_str());
    answer.InsertEndChild(user);
  }
  return xml::Print(answer);
}

std::string AnswerRecognitionPicture(const std::vector<RecognitionRecord>& log, const std::string& request,
                                     const std::string& picture, const RecognitionFaults& faults) {
  TiXmlDocument doc;
  const TiXmlElement* param = xml::Root(doc, request);
  const std::string image = xml::Attr(param, "Image");
  const RecognitionRecord* found = nullptr;
  for (const RecognitionRecord& record : log) {
    std::string name = RecognitionAttribute(record, "image_file");
    if (name.empty()) name = RecognitionAttribute(record, "image_file_2");
    // Records with an inline picture have no name here, so without the empty check a request
    // lacking a name would match the first of them.
    if (!image.empty() && name == image) {
      found = &record;
      break;
    }
  }
  TiXmlElement answer("RESPONSE_PARAM");
  answer.SetAttribute("UserId", found != nullptr ? RecognitionAttribute(*found, "PersonId").c_str() : "");
  answer.SetAttribute("Image", image.c_str());
  // An unknown name and a refused picture can both give 1; they differ in UserId, which is empty
  // for an unknown name.
  const int code = found == nullptr ? 1 : found->pictureCode;
  answer.SetAttribute("Code", code);
  if (code == 0) answer.SetAttribute("image_base64", PictureText(picture, faults).c_str());
  return xml::Print(answer);
}

// Any command other than the page command is read as a picture request.
std::string RecognitionRequestKey(int command, const std::string& request) {
  TiXmlDocument doc;
  const TiXmlElement* param = xml::Root(doc, request);
  return xml::Attr(param, command == kRecognitionPageCommand ? "Page" : "Image");
}

std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would set bits outside
    // their own place in the 24-bit group.
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The single byte 'A' (65) gives the indexes 16 and 16 and so
  // "QQ=="; two bytes give three characters and one '='.
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (unsigned char)bytes[i] << 16 | (two ? (unsigned char)bytes[i + 1] << 8 : 0u);
    out += kAlphabet[v >> 18];
    out += kAlphabet[v >> 12 & 63];
    out += two ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace camsim
