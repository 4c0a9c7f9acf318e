// What a camera reports: capture reports (XML, NUL, three bytes, picture) and 168-byte alarm records.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace camsim {

struct CaptureSpec {
  int kind = 1;             // filetype: 0 full, 1 face, 2 body, 3 vehicle, 4 plate, 5 non-motor; +1000 full size
  bool withPicture = true;  // event 201; false: event 200 without picture bytes
  std::string picture;      // empty: the kind's picture
  int temperature = 365;    // tenths of a degree; below 0: not measured (faces only)
  int result = 2;           // FaceExt "Result": 1 recognised, 2 stranger, 3 listed; below 0: no FaceExt
  int faceType = 0;         // FaceRec "Type" (1 black list)
  std::string userId;       // with a user id the face carries a FaceRec block
  std::string faceId;
  std::string userName;  // UTF-8
  int similar = 4200;
  int alive = 80;
  int vehicleCycle = 0;  // vehicles: 0 motor vehicle, 1 non-motor; below 0: no Vehicle block
  std::string plate =
      "\xE4\xBA\xAC"
      "A12345";             // UTF-8 plate number
  std::string description;  // UTF-8
  int objects = 1;          // "Face" elements sharing the one picture
  // Crop mode: when not empty, root "datalen" is 0 and every crop is a "Face" element with its own offset and
  // length into the picture bytes, which are the crops one after another.
  std::vector<std::string> crops;
};

// The report's kind for subscriptions: 1 to 5.
int SubscriptionKind(int filetype);

std::string BuildCaptureReport(const CaptureSpec& spec, std::time_t when);
std::string BuildAlarmRecord(int alarmType, const std::string& info, std::time_t when);

// "YYYY-MM-DD hh:mm:ss" of the camera's local clock.
std::string CameraTime(std::time_t when);

}  // namespace camsim
