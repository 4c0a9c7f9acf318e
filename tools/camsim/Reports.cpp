/*
 * Turns a capture description into the byte string a camera sends, and an alarm into a fixed-size
 * binary record. A capture report is an XML element followed by four zero bytes and the picture
 * bytes; the lengths and offsets in the XML count from the start of the picture, so both parts are
 * built from the same data. The time is passed in by the caller and written as local time.
 */
#include "tools/camsim/Reports.h"

#include <tinyxml.h>

#include <cstring>

#include "platform/camsdk/NetSdk.h"
#include "tools/camsim/Pictures.h"
#include "tools/camsim/Xml.h"

namespace camsim {
// The thousands drop out first, then the last digit decides: 1003 gives 3, and 1000 gives 0 and so
// 1.
int SubscriptionKind(int filetype) {
  const int kind = (filetype % 100) % 10;
  return kind == 0 ? 1 : kind;  // a full picture travels with the faces
}

std::string CameraTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string BuildCaptureReport(const CaptureSpec& spec, std::time_t when) {
  const bool cropMode = !spec.crops.empty();
  std::string picture;
  if (cropMode)
    for (const std::string& crop : spec.crops) picture += crop;
  else
    picture = spec.picture.empty() ? PictureFor(spec.kind) : spec.picture;
  // Without the picture the stated lengths become 0, matching the body, which then ends after the
  // four zero bytes.
  const size_t pictureLength = spec.withPicture ? picture.size() : 0;
  TiXmlElement root("AIReport");
  root.SetAttribute("count", cropMode ? int(spec.crops.size()) : spec.objects);
  root.SetAttribute("datalen", cropMode ? 0 : int(pictureLength));
  root.SetAttribute("filetype", spec.kind);
  root.SetAttribute("time", CameraTime(when).c_str());
  root.SetAttribute("description", spec.description.c_str());
  if (cropMode) {
    // Offsets add up in the order the crops were joined above: crops of 100 and 50 bytes get the
    // offsets 0 and 100. Changing one order without the other would make faces point at the wrong
    // bytes.
    size_t offset = 0;
    for (const std::string& crop : spec.crops) {
      TiXmlElement face("Face");
      face.SetAttribute("offset", int(offset));
      face.SetAttribute("datalen", int(crop.size()));
      root.InsertEndChild(face);
      offset += crop.size();
    }
  } else {
    // These elements all describe the same bytes, hence the same offset and length for each.
    for (int i = 0; i < spec.objects; ++i) {
      TiXmlElement face("Face");
      face.SetAttribute("offset", 0);
      face.SetAttribute("datalen", int(pictureLength));
      root.InsertEndChild(face);
    }
  }
  // Full-size kinds get the same blocks as their plain kind: 1001 is handled as 1.
  const int kind = spec.kind % 100;
  if (kind == 1) {
    if (!spec.userId.empty()) {
      TiXmlElement rec("FaceRec");
      rec.SetAttribute("UserId", spec.userId.c_str());
      rec.SetAttribute("FaceId", spec.faceId.c_str());
      rec.SetAttribute("UserName", spec.userName.c_str());
      rec.SetAttribute("Type", spec.faceType);
      root.InsertEndChild(rec);
    }
    // Independent of the FaceRec block above: a face can carry both, either or neither.
    if (spec.result >= 0) {
      TiXmlElement ext("FaceExt");
      if (spec.temperature >= 0) {
        ext.SetAttribute("Temperature", spec.temperature);
        // In tenths of a degree: 365 is reported as ok, 373 is not.
        ext.SetAttribute("TemperatureOk", spec.temperature < 373 ? 1 : 0);
      }
      ext.SetAttribute("Hat", 0);
      ext.SetAttribute("FaceMask", 1);
      ext.SetAttribute("DoorOpen", spec.result == 1 ? 1 : 0);
      ext.SetAttribute("Similar", spec.similar);
      ext.SetAttribute("Alive", spec.alive);
      ext.SetAttribute("Result", spec.result);
      ext.SetAttribute("Type", spec.faceType);
      root.InsertEndChild(ext);
    }
  } else if ((kind == 3 || kind == 5) && spec.vehicleCycle >= 0) {
    TiXmlElement vehicle("Vehicle");
    vehicle.SetAttribute("cycle", spec.vehicleCycle);
    vehicle.SetAttribute("type", 2);
    vehicle.SetAttribute("color", 1);
    root.InsertEndChild(vehicle);
  } else if (kind == 4) {
    TiXmlElement plate("Plate");
    plate.SetAttribute("color", 1);
    plate.SetAttribute("num", spec.plate.c_str());
    root.InsertEndChild(plate);
  }
  std::string body = xml::Print(root);
  body.append(4, '\0');  // the XML's NUL and three more bytes before the picture
  if (spec.withPicture) body += picture;
  return body;
}

std::string BuildAlarmRecord(int alarmType, const std::string& info, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // Zeroed first, so that unused bytes of Info go out as zeros.
  _IPC_ALARM_RECORD r{};
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  r.Year = local.tm_year + 1900;
  r.Month = local.tm_mon + 1;
  r.Day = local.tm_mday;
  r.Hour = local.tm_hour;
  r.Minute = local.tm_min;
  r.Second = local.tm_sec;
  r.AlarmType = alarmType;
  // Copies at most one byte less than the field holds; longer text is cut and the last byte stays
  // the terminating zero.
  std::strncpy(r.Info, info.c_str(), sizeof r.Info - 1);
  // The length is passed explicitly because the record contains zero bytes, which would otherwise
  // end the string early.
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

}  // namespace camsim
