// The recognition log a face camera keeps: one record per recognition, listed page by page within a time range
// (command 760) and its pictures handed out by name (command 761). The camera answers both from its log
// (Camera::SetRecognitionLog); these functions build the answers.
//
// Page request:    <Param Page="N" StartTM="YYYY-MM-DD hh:mm:ss"  EndTM="..." />  (pages count from 1)
// Page answer:     <RESPONSE_PARAM Page="N"><User Id=".." PersonId=".." ... /> ...</RESPONSE_PARAM>; a page after the
//                  last holds no User.
// Picture request: <Param UserId=".."  FaceId=".."  Image="name"  />
// Picture answer:  <RESPONSE_PARAM UserId=".." Image="name" Code="0" image_base64=".." />; Code 1 without picture
//                  for a name the log does not hold or a record whose picture is refused.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

inline constexpr int kRecognitionPageCommand = 760;
inline constexpr int kRecognitionPictureCommand = 761;
inline constexpr int kRecognitionPageSize = 20;

// One record: the attributes of its "User" element in element order (Id, PersonId, FaceId, PersonName, addtm,
// FaceScore, LiveScore, Result, DoorOpen, FaceMask, Hat, Temp, TempOk, image_file, image_file_2; any may be
// left out or hold anything, hostile names included), and how its picture comes.
struct RecognitionRecord {
  std::vector<std::pair<std::string, std::string>> attributes;
  bool inlinePicture = false;  // the page carries the picture as image_base64
  int pictureCode = 0;         // the picture answer's Code: 0 delivers the picture, anything else refuses it
};

// Faults of the log; each applies to every request of its kind.
struct RecognitionFaults {
  bool silentPages = false;     // page requests get no answer
  bool silentPictures = false;  // picture requests get no answer
  size_t oversizedBase64 = 0;   // above 0: every picture (inline or by name) is this many Base64 characters
};

// The value of an attribute, empty when the record has none.
std::string RecognitionAttribute(const RecognitionRecord& record, const std::string& name);

// A demo log: `count` records of the day ("YYYY-MM-DD") from 08:00:00, one every 5 minutes, by turns with the
// picture inline, by image_file, by image_file_2 only, and a stranger (Result 2) whose picture is refused.
std::vector<RecognitionRecord> SampleRecognitionLog(const std::string& day, int count);

// The answers to a request body. `picture` is the JPEG the camera hands out for every record.
std::string AnswerRecognitionPage(const std::vector<RecognitionRecord>& log, const std::string& request,
                                  const std::string& picture, const RecognitionFaults& faults);
std::string AnswerRecognitionPicture(const std::vector<RecognitionRecord>& log, const std::string& request,
                                     const std::string& picture, const RecognitionFaults& faults);

// The page number (page requests) or picture name (picture requests) of a request body, for the camera's log of
// requests; empty when the body does not read.
std::string RecognitionRequestKey(int command, const std::string& request);

std::string Base64Encode(const std::string& bytes);

}  // namespace camsim
