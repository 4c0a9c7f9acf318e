// What the configuration window's requests become, as plain code shared by the remote configuration sheet and
// the configuration bridge: the system-control dispatch (decoder commands, putting and getting files, the rest
// passed on), the file requests' REQUEST_PARAM elements, and the user and group of a camera's device
// information, read within the buffer the camera filled.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How a system control is carried out.
enum class ControlKind {
  kDecoder,       // IP_NET_DVR_WriteAUXStringEx(handle, "DECODER_CONTROL_MESSAGE", command, value, data)
  kPutConfig,     // IP_NET_DVR_SetConfigFile(handle, path)
  kUpgrade,       // IP_NET_DVR_Upgrade(handle, path)
  kCloseUpgrade,  // IP_NET_DVR_CloseUpgradeHandle(handle)
  kGetFiles,      // every get in order; the result is the last call's
  kPlain,         // IP_NET_DVR_SystemControl(handle, command, value, data)
  kNothing,       // result 0, no call
};

// One file to fetch: type 0 or 1 with a name (IP_NET_DVR_GetFileByName), type 2 the configuration file
// (IP_NET_DVR_GetConfigFile).
struct FileGet {
  int type = 0;
  std::string name;
  std::string savePath;
};

struct ControlPlan {
  ControlKind kind = ControlKind::kNothing;
  std::string path;            // kPutConfig, kUpgrade
  std::vector<FileGet> gets;   // kGetFiles
};

// The plan of a system control: 6001-6005, 5001, 5002 decoder commands; 1022 a file put (the first
// REQUEST_PARAM element: FileType 0 with a FilePath the configuration file, FileType 1 with FileStatus 1 and a
// FilePath an upgrade, FileType 1 with another FileStatus the end of an upgrade; anything else nothing); 1023
// file gets (every REQUEST_PARAM in order until one lacks what its type needs); any other command passed on.
ControlPlan PlanSystemControl(long command, const char* data);

// The user and group of a device-information reply: the first element's "user" and "group" attributes, read
// only up to the first NUL within size bytes. A missing or empty attribute gives the default.
void ReadDeviceInfoAccount(const char* buffer, size_t size, const char* defaultUser, std::string& user,
                           std::string& group);
