/*
 * Plays the camera's half of the face-library exchange against an in-memory list of faces. Answer
 * picks a handler by command number; the handler parses the request XML, changes the list where
 * the command calls for it and returns the replies in sending order, and Answer then lets the
 * configured fault rewrite or drop them. Adding and deleting give two replies, a queued one
 * without delay and a final one after finalDelayMs, but the list has already changed when both are
 * returned.
 */
#include "tools/camsim/FaceLibrary.h"
#include "tools/camsim/Xml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace camsim {

namespace {

constexpr const char* kGet = "SYSTEM_CONFIG_GET_MESSAGE";
constexpr const char* kSet = "SYSTEM_CONFIG_SET_MESSAGE";
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits, the first on top, with zeros for missing ones. The
    // cast through uint8_t keeps a byte such as 0xFF from sign-extending over the upper bits where
    // char is signed.
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                       (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // Missing bytes become padding: the single byte 0xFF gives the indexes 63 and 48, so "/w==".
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::string Unbase64(const char* text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char* p = text ? text : ""; *p && *p != '='; ++p) {
    const char* at = std::strchr(kAlphabet, *p);
    // Characters outside the alphabet, such as line breaks, are skipped without counting towards
    // the group of four.
    if (at == nullptr) continue;
    bits = bits << 6 | uint32_t(at - kAlphabet);
    if (++count == 4) {
      out += char(bits >> 16);
      out += char(bits >> 8);
      out += char(bits);
      bits = 0;
      count = 0;
    }
  }
  // Two leftover characters hold 12 bits and give one byte, three hold 18 and give two; a single
  // one has only 6 bits and is dropped. For "/w" the bits are 63 << 6 | 48 = 4080, and 4080 >> 4 =
  // 255.
  if (count == 2) out += char(bits >> 4);
  if (count == 3) {
    out += char(bits >> 10);
    out += char(bits >> 2);
  }
  return out;
}

}  // namespace

// Reading commands pair with the get type, changing ones with the set type. Answer ignores the
// type, so the pairing is checked only here.
bool FaceLibrary::Handles(const std::string& type, uint32_t command) {
  if (type == kGet) return command == 752 || command == 761;
  if (type == kSet) return command == 753 || command == 754 || command == 759;
  return false;
}

std::string FaceLibrary::CapacityReport(int capacity) {
  TiXmlElement e("Param");
  e.SetAttribute("FaceId", "");
  e.SetAttribute("Capacity", capacity);
  return xml::Print(e);
}

std::vector<FaceReply> FaceLibrary::Answer(const std::string& type, uint32_t command, const std::string& body) {
  std::vector<FaceReply> replies;
  switch (command) {
    case 752: replies = AnswerList(); break;
    case 753: replies = AnswerAdd(body); break;
    case 754: replies = AnswerDelete(body); break;
    case 759:
      faces.clear();
      ++clears;
      replies.push_back({0, "<Param Status=\"1\" />", 0});
      break;
    case 761: replies = AnswerPicture(body); break;
    default: break;
  }
  (void)type;
  // Faults act after the handler has run, so a command that is silenced or garbled has still
  // changed the list and the records. kHugeList and kHostileIds take effect inside the handlers
  // instead.
  switch (fault) {
    case FaceFault::kSilent: replies.clear(); break;
    case FaceFault::kStatusByte:
      for (FaceReply& r : replies) r.status = 1;
      break;
    case FaceFault::kBrokenXml:
      for (FaceReply& r : replies) r.body = "<Param FaceId=\"1\" Status=\"1\" <<<&broken";
      break;
    default: break;
  }
  return replies;
}

std::vector<FaceReply> FaceLibrary::AnswerList() {
  TiXmlElement root("FaceList");
  // These entries are made up and leave the real faces out: user 3 gets face 31.
  if (fault == FaceFault::kHugeList) {
    for (int i = 0; i < 50000; ++i) {
      TiXmlElement e("Param");
      e.SetAttribute("UserId", i);
      e.SetAttribute("FaceId", i * 10 + 1);
      e.SetAttribute("ValidFeature", 1);
      root.InsertEndChild(e);
    }
    return {{0, xml::Print(root), 0}};
  }
  // A copy, so that the entries added for kHostileIds appear in the answer without entering the
  // library.
  std::vector<Face> listed = faces;
  if (fault == FaceFault::kHostileIds) {
    listed.push_back({"..\\..\\evil", "..\\..\\escape", "x"});
    listed.push_back({"/tmp/evil", "/etc/escape", "y"});
  }
  for (const Face& f : listed) {
    TiXmlElement e("Param");
    e.SetAttribute("UserId", f.userId.c_str());
    e.SetAttribute("FaceId", f.faceId.c_str());
    e.SetAttribute("Username", f.userName.c_str());
    e.SetAttribute("No", f.no.c_str());
    e.SetAttribute("Ps", f.ps.c_str());
    e.SetAttribute("Image", (f.image.empty() ? f.faceId + ".jpg" : f.image).c_str());
    e.SetAttribute("Type", f.type.c_str());
    e.SetAttribute("StartTime", f.startTime.c_str());
    e.SetAttribute("EndTime", f.endTime.c_str());
    e.SetAttribute("ValidFeature", f.validFeature);
    root.InsertEndChild(e);
  }
  return {{0, xml::Print(root), 0}};
}

std::vector<FaceReply> FaceLibrary::AnswerAdd(const std::string& body) {
  TiXmlDocument doc;
  const TiXmlElement* e = xml::Root(doc, body);
  const std::string faceId = xml::Attr(e, "FaceId");
  // Recorded before any check, so refused registrations are in the record too.
  addedFaceIds.push_back(faceId);
  TiXmlElement queued("Param");
  queued.SetAttribute("FaceId", faceId.c_str());
  queued.SetAttribute("Status", 2);
  std::vector<FaceReply> replies{{0, xml::Print(queued), 0}};

  FaceVerdict verdict;
  const std::string picture = Unbase64(e != nullptr ? e->Attribute("Jpgbs64") : nullptr);
  // Only the three JPEG start bytes are tested; the picture is not decoded. The size test comes
  // first so that short data is not indexed past its end.
  const bool jpeg = picture.size() >= 3 && uint8_t(picture[0]) == 0xFF && uint8_t(picture[1]) == 0xD8 &&
                    uint8_t(picture[2]) == 0xFF;
  // A request without a root element or a JPEG fails with Reason 4, even if a verdict is set for
  // the user. With neither a failure nor a set verdict, the default Status 1 stands.
  if (e == nullptr || !jpeg) {
    verdict = {0, 4};
  } else if (auto it = verdicts.find(xml::Attr(e, "UserId")); it != verdicts.end()) {
    verdict = it->second;
  }
  if (verdict.status == 1) {
    Face face{faceId, xml::Attr(e, "UserId"), xml::Attr(e, "Username"), picture, xml::Attr(e, "No"), xml::Attr(e, "Ps"),
              xml::Attr(e, "Type"), xml::Attr(e, "StartTime"), xml::Attr(e, "EndTime")};
    // A FaceId already in the list is replaced in place, whatever user it belonged to, so
    // registering adds no duplicate and keeps the order.
    auto same = std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return f.faceId == faceId; });
    if (same != faces.end())
      *same = std::move(face);
    else
      faces.push_back(std::move(face));
  }
  TiXmlElement final("Param");
  final.SetAttribute("FaceId", faceId.c_str());
  final.SetAttribute("Status", verdict.status);
  final.SetAttribute("Reason", verdict.reason);
  if (capacity >= 0) final.SetAttribute("Capacity", capacity);
  replies.push_back({0, xml::Print(final), finalDelayMs});
  return replies;
}

// Builds both answers in one pass, so each has one entry per User element in request order.
// Without a root element both lists are empty.
std::vector<FaceReply> FaceLibrary::AnswerDelete(const std::string& body) {
  TiXmlDocument doc;
  const TiXmlElement* list = xml::Root(doc, body);
  TiXmlElement queued("List");
  TiXmlElement final("List");
  for (const TiXmlElement* u = list != nullptr ? list->FirstChildElement("User") : nullptr; u != nullptr;
       u = u->NextSiblingElement("User")) {
    const std::string userId = xml::Attr(u, "UserId");
    const std::string faceId = xml::Attr(u, "FaceId");
    deletedUserIds.push_back(userId);
    TiXmlElement q("User");
    q.SetAttribute("UserId", userId.c_str());
    q.SetAttribute("FaceId", faceId.c_str());
    q.SetAttribute("Status", 2);
    queued.InsertEndChild(q);
    // Both ids must match: a known FaceId under another UserId counts as not found.
    auto it = std::find_if(faces.begin(), faces.end(),
                           [&](const Face& f) { return f.faceId == faceId && f.userId == userId; });
    int status = it != faces.end() ? 1 : 0;
    // A status set for the user overrides the lookup. With 3 set, an existing face stays in the
    // list; with 1 set for an absent face, success is reported and nothing is erased.
    if (auto s = deleteStatuses.find(userId); s != deleteStatuses.end()) status = s->second;
    if (status == 1 && it != faces.end()) faces.erase(it);
    TiXmlElement f("User");
    f.SetAttribute("UserId", userId.c_str());
    f.SetAttribute("FaceId", faceId.c_str());
    f.SetAttribute("Status", status);
    final.InsertEndChild(f);
  }
  return {{0, xml::Print(queued), 0}, {0, xml::Print(final), finalDelayMs}};
}

std::vector<FaceReply> FaceLibrary::AnswerPicture(const std::string& body) {
  TiXmlDocument doc;
  const TiXmlElement* e = xml::Root(doc, body);
  std::string userId = xml::Attr(e, "UserId");
  std::string faceId = xml::Attr(e, "FaceId");
  TiXmlElement reply("Param");
  // The lambda reads the ids by reference, so the search has to run before the fault below
  // replaces them.
  auto it = std::find_if(faces.begin(), faces.end(),
                         [&](const Face& f) { return f.faceId == faceId && f.userId == userId; });
  if (fault == FaceFault::kHostileIds) {
    userId = "..\\..\\evil";
    faceId = "/../../escape";
  }
  reply.SetAttribute("FaceId", faceId.c_str());
  reply.SetAttribute("UserId", userId.c_str());
  if (fault == FaceFault::kHostileIds)
    reply.SetAttribute("image_base64", Base64("\xFF\xD8\xFF hostile").c_str());
  else if (it != faces.end() && !it->picture.empty())
    reply.SetAttribute("image_base64", Base64(it->picture).c_str());
  return {{0, xml::Print(reply), 0}};
}

}  // namespace camsim
