// The face library of a simulated camera and its side of the face-library commands: 752 lists the faces, 753
// registers one (Status 2 at once, the final Status with Reason and Capacity after a settable delay), 754 deletes
// up to 25 (Status 2 per user, then 1, 3 or 0), 759 clears, 761 answers a face's picture. Verdicts, capacity and
// delays are set per test; faults make the camera silent, set the reply's status byte, answer slowly or answer
// hostile texts. Not locked: the camera calls it under its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace camsim {

struct Face {
  std::string faceId;
  std::string userId;
  std::string userName;
  std::string picture;  // JPEG
  std::string no;
  std::string ps;
  std::string type;
  std::string startTime;
  std::string endTime;
  std::string image;  // the camera's picture name; empty: "<FaceId>.jpg"
  int validFeature = 1;
};

// The final answer to a registration: Status (1 registered, 0 failed with Reason, 3 queue full, 4 storage).
struct FaceVerdict {
  int status = 1;
  int reason = 0;
};

enum class FaceFault {
  kNone,
  kSilent,       // face commands get no answer at all
  kStatusByte,   // every face answer carries status 1 (the top byte of the reply value)
  kHostileIds,   // ids that climb out of folders ("..\", "/") in lists and picture answers
  kHugeList,     // the list answer holds 50,000 entries
  kBrokenXml,    // every face answer is broken XML
};

// One answer: its status byte, its text and how long after the request it leaves.
struct FaceReply {
  int32_t status = 0;
  std::string body;
  int delayMs = 0;
};

class FaceLibrary {
 public:
  static bool Handles(const std::string& messageType, uint32_t command);
  // The answers to one request, in the order they leave.
  std::vector<FaceReply> Answer(const std::string& messageType, uint32_t command, const std::string& body);
  // An unasked capacity report (a 753 answer with an empty FaceId).
  static std::string CapacityReport(int capacity);

  std::vector<Face> faces;
  FaceFault fault = FaceFault::kNone;
  int finalDelayMs = 20;  // between Status 2 and the final answer of 753 and 754
  int capacity = 100;     // reported with each final 753 answer; below 0: not reported
  std::map<std::string, FaceVerdict> verdicts;   // by UserId; default Status 1
  std::map<std::string, int> deleteStatuses;     // by UserId; default 1 when the face exists, else 0
  std::vector<std::string> addedFaceIds;         // FaceIds of 753 requests in arrival order
  std::vector<std::string> deletedUserIds;       // UserIds of 754 requests in arrival order
  int clears = 0;

 private:
  std::vector<FaceReply> AnswerList();
  std::vector<FaceReply> AnswerAdd(const std::string& body);
  std::vector<FaceReply> AnswerDelete(const std::string& body);
  std::vector<FaceReply> AnswerPicture(const std::string& body);
};

}  // namespace camsim
