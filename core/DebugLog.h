// The debug log: free-text trace lines, written only when "player_dbg.cfg" is found on c:\, d:\ or e:\ at
// start. It writes daily files (a new file also after 200,000 lines) in its debug folder and, with the network
// switch on, copies each line, and each event-log line, by UDP to the monitor address, port 3000.
#pragma once

#include <cstddef>
#include <string>

void DebugInit();
void DebugRelease();
void DebugInitLoad();

// Writes one line; 0, or -1 when neither file nor network output is on or the UDP send failed.
int DebugLog(const char* func, const char* file, int line, int reserved, const void* object, const char* format,
             ...) __attribute__((format(printf, 6, 7)));

// The event log's UDP copy: sent on the shared monitor socket when the network switch is on and the socket
// exists; the event log never creates the socket.
void DebugSendEventLine(const char* text, size_t length);

// Settings applied from a configuration text (exposed for tests and for the start-up's own reading).
struct DebugSettings {
  int file = 0;
  int network = 0;
  int showFileLine = 0;
  std::string monitorIp;            // empty: 127.0.0.1
  std::string debugFolder = "e:";   // where the debug files go
};
// Parses a configuration text: "name=value;" anywhere in the text; a setting without ";" is not applied,
// except "monitor_ip=", which then means "127.0.0.1". Over-long values are refused (logged, not applied).
DebugSettings ParseDebugConfig(const std::string& text);

// The monitor port of both logs' UDP copies.
constexpr unsigned short kDebugMonitorPort = 3000;
