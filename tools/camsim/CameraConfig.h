// What one simulated camera is: identity, network settings, accounts and its generators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/camsdk/Protocol.h"

namespace camsim {

struct Account {
  std::string user;
  std::string password;
  std::string group = "Administrator";
  std::string status = "Enable";
};

// One recording the camera holds, as its record search lists it.
struct Recording {
  std::string start;  // "YYYYMMDD hh:mm:ss", the camera's local time
  int seconds = 3600;
  std::string media = "VIDEO";  // "VIDEO" or "AUDIOVIDEO"
};

struct CameraConfig {
  std::string serial;  // empty: made from the camera's number
  std::string mac;     // empty: made from the camera's number
  std::string type = "AI-IPC-F2";
  std::string version = "V2.0.1.5";
  std::string ip = "127.0.0.1";  // the address the camera reports; it always listens on loopback
  std::string mask = "255.0.0.0";
  std::string gateway = "127.0.0.1";
  std::string dns1 = "127.0.0.53";
  std::string dns2;
  int dhcp = 0;
  int recordVersion = 1002;  // 1001 or lower: a short search record
  std::string cloudId;
  std::string userData;
  std::string p2pUid;
  uint16_t port = 0;  // control port; 0 = ephemeral
  std::vector<Account> accounts = {Account{"admin", "907135", "Administrator", "Enable"}};
  int rebootMs = 500;         // how long the camera stays away after a reboot or an upgrade
  uint32_t colour = 0;        // 0xRRGGBB of the video pattern's block; 0: made from the camera's number
  bool audio = false;         // the streams carry an AAC tone
  int captureIntervalMs = 0;  // generators (0: off), used by the demo program
  int alarmIntervalMs = 0;
  // The recordings index the record search answers from. Empty: an hour-long recording every hour of the last
  // three days (with sound when the camera has audio). In a description: "YYYYMMDD hh:mm:ss,seconds,MEDIA;...".
  std::vector<Recording> recordings;
  int recordsPerPage = 10;
  // The recognition log: this many records of the camera's today (RecognitionLog.h, SampleRecognitionLog).
  int recognitionRecords = 40;
  // Above 0 the camera is a recorder with that many channels: stream number 0x20100 | channel (1 to the count)
  // plays the channel's picture (sub-stream size, the channel's own colour); other channel streams are refused.
  int nvrChannels = 0;
  // The rule against guessing a password (platform/camsdk/Protocol.h): refused proofs answered this late, the
  // number of refusals in a row that locks the command, the first lock and the longest.
  int refusalDelayMs = camsdk::proto::kRefusalDelayMs;
  int failuresBeforeLock = camsdk::proto::kFailuresBeforeLock;
  int firstLockMs = camsdk::proto::kFirstLockMs;
  int maxLockMs = camsdk::proto::kMaxLockMs;
};

// Parses the "recordings" text of a description; entries that do not read are left out.
std::vector<Recording> ParseRecordings(const std::string& text);

// Fills the empty serial number, MAC address and pattern colour of the index-th camera.
void CompleteIdentity(CameraConfig& config, int index);

// Reads a camera list from a JSON or XML description (chosen by the first non-blank character). Returns false
// with *error set when the text cannot be read.
//   JSON: {"searchPort": 37020, "cameras": [{"serial": "...", "accounts": [{"user": "admin", ...}], ...}]}
//   XML:  <Cameras searchPort="37020"><Camera serial="..."><Account user="admin" .../></Camera></Cameras>
// Keys are the field names of CameraConfig.
bool ParseCameraList(const std::string& text, std::vector<CameraConfig>* cameras, int* searchPort, std::string* error);

}  // namespace camsim
