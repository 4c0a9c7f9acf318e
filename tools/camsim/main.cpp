// camsim: simulated cameras for demos.
//   camsim --cameras N [--config cameras.json|cameras.xml] [--search-port P] [--captures MS] [--alarms MS]
//          [--audio] [--users ID[:NAME],...] [--flood INDEX[:CAPTURES[:ALARMS]]]
// --flood makes camera INDEX (from 1) send face captures and alarms at those rates a second (0 or none: as fast
// as its clients take them) on top of its generators.
// Cameras listen on loopback; the LAN search is answered on the search port (default: the SDK's). Their live
// streams are H.264 (with an AAC tone with --audio).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "platform/camsdk/Protocol.h"
#include "tools/camsim/Simulator.h"

namespace {

// The type the language lets a signal handler write while main reads it; volatile makes the wait
// loop at the end of main load it again on each turn.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: camsim --cameras N [--config FILE.json|FILE.xml] [--search-port P] [--captures MS] "
               "[--alarms MS] [--audio] [--users ID[:NAME],...] [--flood INDEX[:CAPTURES[:ALARMS]]]\n");
  return 2;
}

// Leaves *text alone when the file cannot be opened. An empty file still gives true with an empty
// text: copying nothing sets the failbit of s, which is not looked at.
bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

// "11:Ann,12" -> (11, Ann), (12, user12): the users recognised faces carry, in turn.
std::vector<std::pair<std::string, std::string>> ParseUsers(const char* text) {
  std::vector<std::pair<std::string, std::string>> users;
  std::string list(text);
  // The bound is <= because start may equal the size after a trailing comma; substr then gives an
  // empty item, which is dropped. For "11:Ann,12" (size 9) the comma is at 6, so the items start
  // at 0 and 7, and start = 10 ends the loop.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    const size_t colon = item.find(':');
    // Without a colon, colon is npos and substr takes the whole item as the id. An item such as
    // ":Ann" has no id and is skipped, while "12:" keeps its empty name.
    const std::string id = item.substr(0, colon);
    if (!id.empty()) users.emplace_back(id, colon == std::string::npos ? "user" + id : item.substr(colon + 1));
    start = end + 1;
  }
  return users;
}

int main(int argc, char** argv) {
  // -1 stands for "no --cameras given", so that an explicit 0 still reaches the range check and is
  // refused.
  int count = -1;
  int searchPort = camsdk::proto::kDefaultSearchPort;
  int captureMs = 3000;
  int alarmMs = 15000;
  const char* configPath = nullptr;
  bool audio = false;
  std::vector<std::pair<std::string, std::string>> users;
  int floodIndex = 0;
  // sscanf fills only the fields the argument has: "2:50" sets floodIndex to 2 and
  // capturesPerSecond to 50 and leaves alarmsPerSecond as FloodSpec initialises it.
  camsim::FloodSpec flood;
  for (int i = 1; i < argc; ++i) {
    // An option that needs a value but stands last matches no branch and ends in Usage.
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--cameras") && hasValue)
      count = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--config") && hasValue)
      configPath = argv[++i];
    else if (!std::strcmp(argv[i], "--search-port") && hasValue)
      searchPort = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--captures") && hasValue)
      captureMs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--alarms") && hasValue)
      alarmMs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--audio"))
      audio = true;
    else if (!std::strcmp(argv[i], "--users") && hasValue)
      users = ParseUsers(argv[++i]);
    else if (!std::strcmp(argv[i], "--flood") && hasValue &&
             std::sscanf(argv[++i], "%d:%d:%d", &floodIndex, &flood.capturesPerSecond, &flood.alarmsPerSecond) >= 1)
      continue;
    else
      return Usage();
  }
  std::vector<camsim::CameraConfig> configs;
  // Read after all arguments, so a search port that ParseCameraList stores replaces the one from
  // --search-port, wherever that option stood.
  if (configPath) {
    std::string text, error;
    if (!ReadFile(configPath, &text)) {
      std::fprintf(stderr, "camsim: cannot read %s\n", configPath);
      return 1;
    }
    if (!camsim::ParseCameraList(text, &configs, &searchPort, &error)) {
      std::fprintf(stderr, "camsim: %s: %s\n", configPath, error.c_str());
      return 1;
    }
  }
  if (count < 0) count = configs.empty() ? 1 : int(configs.size());
  // Checked once count is final, since floodIndex may not exceed it; 0 means no flood. The port
  // range keeps the cast to uint16_t below from cutting the number.
  if (count < 1 || count > 4096 || searchPort < 0 || searchPort > 65535 || floodIndex < 0 || floodIndex > count)
    return Usage();
  // --cameras wins over the length of the list: with three configured cameras, 5 adds two default
  // ones and 2 drops the last.
  configs.resize(size_t(count));

  camsim::Simulator simulator{uint16_t(searchPort)};
  if (!simulator.ok()) {
    std::fprintf(stderr, "camsim: the search port %d cannot be opened\n", searchPort);
    return 1;
  }
  for (camsim::CameraConfig& config : configs) {
    // An interval of 0 counts as not set and takes the command line's value or its default; a
    // camera's own interval stays.
    if (config.captureIntervalMs == 0) config.captureIntervalMs = captureMs;
    if (config.alarmIntervalMs == 0) config.alarmIntervalMs = alarmMs;
    if (audio) config.audio = true;
    camsim::Camera* camera = simulator.AddCamera(config);
    if (!camera) {
      std::fprintf(stderr, "camsim: a camera port cannot be opened\n");
      return 1;
    }
    std::printf("camera %s  127.0.0.1:%u  version %s\n", camera->serial().c_str(), unsigned(camera->port()),
                camera->version().c_str());
  }
  std::printf("search answered on %s\n", simulator.searchTarget().c_str());
  // Output to a pipe or file is block-buffered, so without this a reader would not see the ports
  // while the program waits below.
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  simulator.SetRecognisedUsers(users);
  simulator.StartGenerators();
  // The option counts cameras from 1, the simulator from 0: --flood 1 floods camera(0).
  if (floodIndex > 0) simulator.camera(size_t(floodIndex - 1))->StartFlood(flood);
  while (!g_stop) ::usleep(100 * 1000);
  return 0;
}
