/*
 * Turns a JSON or XML description into CameraConfig values and fills in the identity a description
 * leaves empty. ParseCameraList picks the reader by the first non-blank character; both readers
 * start each camera from the defaults, run the setters of one shared table over the values present
 * and append the result to the caller's list. They do not call CompleteIdentity, which needs the
 * camera's index and is a separate step for the caller.
 */
#include <json/json.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "tools/camsim/CameraConfig.h"
#include "tools/camsim/Media.h"

namespace camsim {
namespace {

// One setter per field, shared by the JSON and the XML reader.
using Setter = std::function<void(CameraConfig&, const std::string&)>;

// A key works in both formats once it has a row here, with its value passed as text. Keys without
// a row are ignored without an error, and fields without one, such as refusalDelayMs, keep their
// defaults. atoi gives 0 for text that is no number, so a recordsPerPage of "x" becomes 1 through
// its lower bound and an nvrChannels of "x" becomes 0.
const std::vector<std::pair<const char*, Setter>>& Fields() {
  static const std::vector<std::pair<const char*, Setter>> fields = {
      {"serial", [](CameraConfig& c, const std::string& v) { c.serial = v; }},
      {"mac", [](CameraConfig& c, const std::string& v) { c.mac = v; }},
      {"type", [](CameraConfig& c, const std::string& v) { c.type = v; }},
      {"version", [](CameraConfig& c, const std::string& v) { c.version = v; }},
      {"ip", [](CameraConfig& c, const std::string& v) { c.ip = v; }},
      {"mask", [](CameraConfig& c, const std::string& v) { c.mask = v; }},
      {"gateway", [](CameraConfig& c, const std::string& v) { c.gateway = v; }},
      {"dns1", [](CameraConfig& c, const std::string& v) { c.dns1 = v; }},
      {"dns2", [](CameraConfig& c, const std::string& v) { c.dns2 = v; }},
      {"dhcp", [](CameraConfig& c, const std::string& v) { c.dhcp = std::atoi(v.c_str()); }},
      {"recordVersion", [](CameraConfig& c, const std::string& v) { c.recordVersion = std::atoi(v.c_str()); }},
      {"cloudId", [](CameraConfig& c, const std::string& v) { c.cloudId = v; }},
      {"userData", [](CameraConfig& c, const std::string& v) { c.userData = v; }},
      {"p2pUid", [](CameraConfig& c, const std::string& v) { c.p2pUid = v; }},
      {"port", [](CameraConfig& c, const std::string& v) { c.port = uint16_t(std::atoi(v.c_str())); }},
      {"colour",
       [](CameraConfig& c, const std::string& v) { c.colour = uint32_t(std::strtoul(v.c_str(), nullptr, 16)); }},
      {"audio", [](CameraConfig& c, const std::string& v) { c.audio = v == "1" || v == "true"; }},
      {"rebootMs", [](CameraConfig& c, const std::string& v) { c.rebootMs = std::atoi(v.c_str()); }},
      {"captureIntervalMs", [](CameraConfig& c, const std::string& v) { c.captureIntervalMs = std::atoi(v.c_str()); }},
      {"alarmIntervalMs", [](CameraConfig& c, const std::string& v) { c.alarmIntervalMs = std::atoi(v.c_str()); }},
      {"recordings", [](CameraConfig& c, const std::string& v) { c.recordings = ParseRecordings(v); }},
      {"nvrChannels", [](CameraConfig& c, const std::string& v) { c.nvrChannels = std::max(0, std::atoi(v.c_str())); }},
      {"recordsPerPage",
       [](CameraConfig& c, const std::string& v) { c.recordsPerPage = std::max(1, std::atoi(v.c_str())); }},
      {"recognitionRecords",
       [](CameraConfig& c, const std::string& v) { c.recognitionRecords = std::max(0, std::atoi(v.c_str())); }},
  };
  return fields;
}

// A JSON string gives its bare content, any other value its JSON text, so 25 and "25" reach a
// setter alike. toStyledString ends with a line break, which ParseJson must strip: "true" followed
// by one would not switch audio on.
std::string JsonText(const Json::Value& v) { return v.isString() ? v.asString() : v.toStyledString(); }

bool ParseJson(const std::string& text, std::vector<CameraConfig>* cameras, int* searchPort, std::string* error) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, error)) return false;
  if (!root.isObject() || !root["cameras"].isArray()) {
    *error = "expected an object with a \"cameras\" array";
    return false;
  }
  // Without the key the caller's port stays as it was, so the caller sets its default beforehand.
  if (root.isMember("searchPort")) *searchPort = root["searchPort"].asInt();
  for (const Json::Value& item : root["cameras"]) {
    CameraConfig c;
    for (const auto& [name, set] : Fields())
      if (item.isMember(name)) {
        std::string v = JsonText(item[name]);
        while (!v.empty() && std::isspace(uint8_t(v.back()))) v.pop_back();
        set(c, v);
      }
    // A given array replaces the default account instead of adding to it, and an empty array
    // leaves the camera with no account at all. A missing key keeps the default.
    if (item["accounts"].isArray()) {
      c.accounts.clear();
      for (const Json::Value& a : item["accounts"])
        c.accounts.push_back(Account{a["user"].asString(), a["password"].asString(),
                                     a.get("group", "Administrator").asString(), a.get("status", "Enable").asString()});
    }
    cameras->push_back(std::move(c));
  }
  return true;
}

bool ParseXml(const std::string& text, std::vector<CameraConfig>* cameras, int* searchPort, std::string* error) {
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.RootElement();
  if (doc.Error() || !root) {
    *error = doc.ErrorDesc() ? doc.ErrorDesc() : "not XML";
    return false;
  }
  // Leaves the caller's port untouched when the attribute is absent. The root's own name is not
  // checked, only its "Camera" children are read.
  root->QueryIntAttribute("searchPort", searchPort);
  for (const TiXmlElement* e = root->FirstChildElement("Camera"); e; e = e->NextSiblingElement("Camera")) {
    CameraConfig c;
    // A present but empty attribute still runs the setter: version="" clears the default version.
    for (const auto& [name, set] : Fields())
      if (const char* v = e->Attribute(name)) set(c, v);
    // The default account goes only when at least one Account element exists, so XML, unlike JSON,
    // cannot describe a camera without accounts.
    if (e->FirstChildElement("Account")) {
      c.accounts.clear();
      for (const TiXmlElement* a = e->FirstChildElement("Account"); a; a = a->NextSiblingElement("Account")) {
        Account acc;
        acc.user = a->Attribute("user") ? a->Attribute("user") : "";
        acc.password = a->Attribute("password") ? a->Attribute("password") : "";
        if (a->Attribute("group")) acc.group = a->Attribute("group");
        if (a->Attribute("status")) acc.status = a->Attribute("status");
        c.accounts.push_back(acc);
      }
    }
    cameras->push_back(std::move(c));
  }
  return true;
}

}  // namespace

void CompleteIdentity(CameraConfig& config, int index) {
  char text[64];
  if (config.serial.empty()) {
    // Pads to 13 digits: index 5 gives TVS0000001000005.
    std::snprintf(text, sizeof text, "TVS%013d", 1000000 + index);
    config.serial = text;
  }
  if (config.mac.empty()) {
    // The first octet 02 marks a locally administered address. The low 24 bits of the index fill
    // the last three octets: index 258 ends in 00:01:02.
    std::snprintf(text, sizeof text, "02:54:56:%02X:%02X:%02X", (index >> 16) & 0xFF, (index >> 8) & 0xFF,
                  index & 0xFF);
    config.mac = text;
  }
  // 0 means unset, so a description cannot ask for a black block.
  if (config.colour == 0) config.colour = CameraColour(index);
}

bool ParseCameraList(const std::string& text, std::vector<CameraConfig>* cameras, int* searchPort, std::string* error) {
  size_t i = 0;
  while (i < text.size() && std::isspace(uint8_t(text[i]))) ++i;
  if (i == text.size()) {
    *error = "empty description";
    return false;
  }
  return text[i] == '<' ? ParseXml(text, cameras, searchPort, error) : ParseJson(text, cameras, searchPort, error);
}

// Entries end at ';' and their fields at ','. An empty entry, or one without a seconds field, is
// skipped and the rest are still read.
std::vector<Recording> ParseRecordings(const std::string& text) {
  std::vector<Recording> out;
  std::stringstream entries(text);
  for (std::string entry; std::getline(entries, entry, ';');) {
    std::stringstream fields(entry);
    Recording r;
    std::string seconds;
    if (!std::getline(fields, r.start, ',') || !std::getline(fields, seconds, ',')) continue;
    std::getline(fields, r.media, ',');
    // With "start,60" the third read fails at once and the default "VIDEO" stays; with "start,60,"
    // it clears the text first, so the default must be put back.
    if (r.media.empty()) r.media = "VIDEO";
    r.seconds = std::atoi(seconds.c_str());
    // "YYYYMMDD hh:mm:ss" has 8 + 1 + 8 = 17 characters. Only this length is checked, not the
    // digits, and seconds that are no number read as 0 and drop the entry.
    if (r.start.size() == 17 && r.seconds > 0) out.push_back(r);
  }
  return out;
}

}  // namespace camsim
