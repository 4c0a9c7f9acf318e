/*
 * Turns a configuration window's command number and XML text into a plan, and reads an account out
 * of a device's reply, without calling the device itself. The command number is sorted first; the
 * text is parsed just for 1022 and 1023. For those two the plan stays kNothing until the
 * attributes a kind needs are found, so an incomplete request leads to no action. Nothing is kept
 * between calls.
 */
#include "client/devices/ConfigBridgeModel.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "platform/camsdk/CameraXml.h"

namespace {

bool IsDecoderCommand(long command) { return (command >= 6001 && command <= 6005) || command == 5001 || command == 5002; }

const TiXmlElement* FirstRequest(const TiXmlDocument& document) {
  for (const TiXmlElement* e = document.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Value(), "REQUEST_PARAM") == 0) return e;
  }
  return nullptr;
}

}  // namespace

ControlPlan PlanSystemControl(long command, const char* data) {
  ControlPlan plan;
  if (IsDecoderCommand(command)) {
    plan.kind = ControlKind::kDecoder;
    return plan;
  }
  if (command != 1022 && command != 1023) {
    plan.kind = ControlKind::kPlain;
    return plan;
  }
  if (data == nullptr) return plan;
  TiXmlDocument document;
  camsdk::ReadCameraXml(document, data, {0, "system command"});  // a malformed text keeps what it held before
  if (command == 1022) {
    const TiXmlElement* request = FirstRequest(document);
    if (request == nullptr || request->Attribute("FileType") == nullptr) return plan;
    const int type = std::atoi(request->Attribute("FileType"));
    const char* path = request->Attribute("FilePath");
    if (type == 0 && path != nullptr) {
      plan.kind = ControlKind::kPutConfig;
      plan.path = path;
    } else if (type == 1 && request->Attribute("FileStatus") != nullptr) {
      // Text that is no number reads as 0 and so ends the upgrade as well. A FileStatus of 1
      // without a FilePath matches neither branch and leaves kNothing.
      if (std::atoi(request->Attribute("FileStatus")) != 1) {
        plan.kind = ControlKind::kCloseUpgrade;
      } else if (path != nullptr) {
        plan.kind = ControlKind::kUpgrade;
        plan.path = path;
      }
    }
    return plan;
  }
  for (const TiXmlElement* e = document.FirstChildElement("REQUEST_PARAM"); e != nullptr;
       e = e->NextSiblingElement("REQUEST_PARAM")) {
    if (e->Attribute("FileType") == nullptr) break;
    FileGet get;
    get.type = std::atoi(e->Attribute("FileType"));
    const char* name = e->Attribute("FileName");
    const char* save = e->Attribute("SavePath");
    // Types 0 and 1 need both a name and a save path. Type 2 needs just the save path, so its
    // branch is empty and get.name stays empty.
    if ((get.type == 0 || get.type == 1) && name != nullptr && save != nullptr) {
      get.name = name;
    } else if (get.type == 2 && save != nullptr) {
    } else {
      // The loop ends here instead of skipping the element: with types 0, 2, 5, 1 the plan holds
      // the first two gets and the last is dropped.
      break;
    }
    get.savePath = save;
    plan.gets.push_back(get);
  }
  if (!plan.gets.empty()) plan.kind = ControlKind::kGetFiles;
  return plan;
}

void ReadDeviceInfoAccount(const char* buffer, size_t size, const char* defaultUser, std::string& user,
                           std::string& group) {
  // The defaults go in first, so each early return leaves both filled. defaultUser must not be
  // null, because a std::string cannot be assigned from a null pointer.
  user = defaultUser;
  group = "Administrator";
  if (buffer == nullptr || size == 0) return;
  const std::string text(buffer, strnlen(buffer, size));
  TiXmlDocument document;
  camsdk::ReadCameraXml(document, text, {0, "device information"});
  const TiXmlElement* element = document.FirstChildElement();
  if (element == nullptr) return;
  if (const char* u = element->Attribute("user"); u != nullptr && *u != '\0') user = u;
  if (const char* g = element->Attribute("group"); g != nullptr && *g != '\0') group = g;
}
