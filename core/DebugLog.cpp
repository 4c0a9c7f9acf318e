/*
 * Formats trace lines and sends them to a log file, to a UDP monitor or to both, as two switches
 * read from a configuration file decide. DebugInit and DebugRelease are counted: the first call
 * loads the settings and opens the log, the matching last one closes it. In between, DebugLog
 * builds each line without a lock and passes it to the file writer and the socket sender, which
 * each take their own lock. The event log joins in through DebugSendEventLine, which uses the same
 * socket but does not create it.
 */
#include "core/DebugLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/PathUtil.h"
#include "core/WriteLog.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/socket.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

constexpr const char* kProgramName = "Telvane";
constexpr int kMaxLinesPerFile = 200000;
constexpr size_t kMaxMessage = 19968;
// Leaves 511 characters beyond the longest message for the program name, the prefix and the line
// end. Only a long function name or path can use that up.
constexpr size_t kMaxLine = 20479;
constexpr size_t kMaxFolder = 255;
constexpr size_t kMaxMonitorIp = 63;
constexpr size_t kMaxOtherValue = 255;

// The debug log's state. The socket is shared with the event log and guarded by its own lock, so that no send
// ever uses a socket another thread is closing.
struct DebugState {
  // The three switches are atomic because DebugLog reads them without a lock.
  std::atomic<int> fileOn{0};
  std::atomic<int> networkOn{0};
  std::atomic<int> showFileLine{0};
  // Guarded by SocketLock; folder, startTime, file, day, lines and sequence below are guarded by
  // FileLock.
  char monitorIp[64] = {};
  char folder[256] = "e:";
  char startTime[32] = {};
  FILE* file = nullptr;
  int day = 0;
  int lines = 0;
  int sequence = 0;
  bool open = false;  // between DebugInit and the last DebugRelease; guarded by FileLock
  int initCount = 0;
};

DebugState g_debug;

// The file's lock is never destroyed: a writer that passed its checks just before the last DebugRelease may
// still be entering it.
CRITICAL_SECTION* FileLock() {
  // The initializer of a local static runs once even when two threads arrive together, so all
  // callers get the same lock.
  static CRITICAL_SECTION* lock = [] {
    auto* cs = new CRITICAL_SECTION;
    InitializeCriticalSection(cs);
    return cs;
  }();
  return lock;
}

// Taken for creating, using and closing the monitor socket and for setting monitorIp. Like the
// file's lock it is never destroyed.
CRITICAL_SECTION* SocketLock() {
  static CRITICAL_SECTION* lock = [] {
    auto* cs = new CRITICAL_SECTION;
    InitializeCriticalSection(cs);
    return cs;
  }();
  return lock;
}
// INVALID_SOCKET means not created yet, or dropped after a failed send; the next DebugLog line
// with the network switch on creates it.
SOCKET g_monitorSocket = INVALID_SOCKET;

// Reports to the event log, since the debug log's own switches are still 0 while its settings are
// being read.
void LogRefusedSetting(const char* name, size_t length) {
  Json::Value entry;
  entry["ac"] = "debuglog";
  entry["msg"] = "debug setting too long, ignored";
  entry["name"] = name;
  entry["cnt"] = static_cast<Json::UInt64>(length);
  entry["func"] = "ParseDebugConfig";
  WRITE_LOG(entry, 1);
}

// The value of "name=" up to the next ";"; false when the setting is absent or has no ";".
bool FindSetting(const std::string& text, const char* name, std::string& value, bool& found) {
  // Takes the first match anywhere, even inside a longer name: a new setting called "myfile="
  // placed before "file=" would be read in its place.
  const size_t at = text.find(name);
  // Reported apart from the result so that a caller can tell a missing setting from one without
  // ";".
  found = at != std::string::npos;
  if (!found) return false;
  const size_t start = at + std::strlen(name);
  const size_t end = text.find(';', start);
  if (end == std::string::npos) return false;
  value = text.substr(start, end - start);
  return true;
}

int ReadNumber(const std::string& text, const char* name) {
  std::string value;
  bool found = false;
  if (!FindSetting(text, name, value, found)) return 0;
  if (value.size() > kMaxOtherValue) {
    LogRefusedSetting(name, value.size());
    return 0;
  }
  // Text that does not start with a number gives 0, which leaves a switch off.
  return std::atoi(value.c_str());
}

void LocalStamp(char* out, size_t size) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::snprintf(out, size, "%02d-%02d %02d:%02d:%02d", now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// Sends on the shared monitor socket; creates it first when asked to. Returns false when the send was short.
bool SendToMonitor(const char* data, size_t length, bool create) {
  CRITICAL_SECTION* lock = SocketLock();
  EnterCriticalSection(lock);
  if (g_monitorSocket == INVALID_SOCKET) {
    if (!create) {
      LeaveCriticalSection(lock);
      // Having no socket is no failure for a caller that may not create one.
      return true;
    }
    g_monitorSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (g_monitorSocket == INVALID_SOCKET) {
      LeaveCriticalSection(lock);
      return false;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDebugMonitorPort);
  to.sin_addr.s_addr = inet_addr(g_debug.monitorIp[0] ? g_debug.monitorIp : "127.0.0.1");
  const int sent = sendto(g_monitorSocket, data, static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&to),
                          sizeof to);
  // The sign is tested before the cast, because -1 as size_t would be larger than any length and
  // pass as a full send.
  bool ok = sent >= 0 && static_cast<size_t>(sent) >= length;
  if (!ok) {
    shutdown(g_monitorSocket, SD_BOTH);
    closesocket(g_monitorSocket);
    g_monitorSocket = INVALID_SOCKET;
  }
  LeaveCriticalSection(lock);
  return ok;
}

void CloseMonitorSocket() {
  CRITICAL_SECTION* lock = SocketLock();
  EnterCriticalSection(lock);
  if (g_monitorSocket != INVALID_SOCKET) {
    shutdown(g_monitorSocket, SD_BOTH);
    closesocket(g_monitorSocket);
    g_monitorSocket = INVALID_SOCKET;
  }
  LeaveCriticalSection(lock);
}

std::string DebugFileName() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[600];
  // The date changes the name each day, the sequence after each full file: the second file of a
  // run started at 14:25:30 ends in "_142530_1.log". The caller holds FileLock.
  std::snprintf(name, sizeof name, "%s\\%s_%04d%02d%02d_%s_%d.log", g_debug.folder, kProgramName, now.wYear,
                now.wMonth, now.wDay, g_debug.startTime, g_debug.sequence);
  return name;
}

void WriteToFile(const char* line, size_t length) {
  CRITICAL_SECTION* lock = FileLock();
  EnterCriticalSection(lock);
  // A writer may have seen fileOn just before DebugRelease cleared it; without this test it would
  // open a new file after the last one was closed.
  if (!g_debug.open) {
    LeaveCriticalSection(lock);
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (g_debug.file != nullptr && now.wDay != g_debug.day) {
    std::fclose(g_debug.file);
    g_debug.file = nullptr;
    g_debug.sequence = 0;
    g_debug.lines = 0;
  } else if (g_debug.lines >= kMaxLinesPerFile) {
    if (g_debug.file != nullptr) std::fclose(g_debug.file);
    g_debug.file = nullptr;
    g_debug.sequence++;
    g_debug.lines = 0;
  } else {
    g_debug.lines++;
  }
  g_debug.day = now.wDay;
  // When opening fails, this line is dropped and the next one tries again.
  if (g_debug.file == nullptr) g_debug.file = std::fopen(win::ToNativePath(DebugFileName()).c_str(), "ab");
  if (g_debug.file != nullptr) {
    std::fwrite(line, 1, length, g_debug.file);
    // Flushing every line hands it to the system at once, so it is not lost if the program
    // crashes.
    std::fflush(g_debug.file);
  }
  LeaveCriticalSection(lock);
}

std::string ReadWholeFile(FILE* file) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

// Works on the text alone and leaves g_debug untouched; DebugInitLoad applies the result.
DebugSettings ParseDebugConfig(const std::string& text) {
  DebugSettings settings;
  settings.file = ReadNumber(text, "file=");
  settings.network = ReadNumber(text, "network=");
  std::string value;
  bool found = false;
  if (FindSetting(text, "monitor_ip=", value, found)) {
    if (value.size() > kMaxMonitorIp) {
      LogRefusedSetting("monitor_ip=", value.size());
    } else {
      settings.monitorIp = value;
    }
  } else if (found) {
    // Reached when the name is there but no ";" follows it.
    settings.monitorIp = "127.0.0.1";
  }
  settings.debugFolder = "e:";
  if (FindSetting(text, "debugfilepath=", value, found)) {
    if (value.size() > kMaxFolder) {
      LogRefusedSetting("debugfilepath=", value.size());
    } else {
      settings.debugFolder = value;
    }
  }
  settings.showFileLine = ReadNumber(text, "showfileline=");
  return settings;
}

// Reads the settings into locals first and then sets them under the locks the writers take: writers left
// running across a release may already be writing again as soon as the log is open.
void DebugInitLoad() {
  // Switched off first, so that DebugLog returns early in other threads while the settings are
  // loaded.
  g_debug.fileOn = 0;
  g_debug.networkOn = 0;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char startTime[sizeof g_debug.startTime];
  std::snprintf(startTime, sizeof startTime, "%02d%02d%02d", now.wHour, now.wMinute, now.wSecond);

  FILE* config = nullptr;
  for (const char* place : {"c:\\player_dbg.cfg", "d:\\player_dbg.cfg", "e:\\player_dbg.cfg"}) {
    config = std::fopen(win::ToNativePath(place).c_str(), "rb");
    // The first file found is used, in the order c, d, e; the settings of several files are not
    // merged.
    if (config != nullptr) break;
  }
  DebugSettings settings;  // no configuration: the debug log stays silent
  if (config != nullptr) {
    settings = ParseDebugConfig(ReadWholeFile(config));
    std::fclose(config);
    if (!PathExists(settings.debugFolder.c_str(), false)) {
      CreateDirectoryA(settings.debugFolder.c_str(), nullptr);  // one level
      // The folder may still be missing, for example when its parent does not exist; the files
      // then go to the root of c:.
      if (!PathExists(settings.debugFolder.c_str(), false)) settings.debugFolder = "c:\\";
    }
  }

  EnterCriticalSection(FileLock());
  std::snprintf(g_debug.folder, sizeof g_debug.folder, "%s", settings.debugFolder.c_str());
  std::memcpy(g_debug.startTime, startTime, sizeof startTime);
  g_debug.day = g_debug.lines = g_debug.sequence = 0;
  g_debug.open = true;
  LeaveCriticalSection(FileLock());
  EnterCriticalSection(SocketLock());
  std::snprintf(g_debug.monitorIp, sizeof g_debug.monitorIp, "%s", settings.monitorIp.c_str());
  LeaveCriticalSection(SocketLock());
  g_debug.showFileLine = settings.showFileLine;
  // The log counts as open by now, but with both switches at 0 DebugLog returns before formatting
  // anything.
  if (config == nullptr) return;
  // The switches come last: as soon as one is set, other threads may write, and folder, start time
  // and address must be in place by then.
  g_debug.fileOn = settings.file;
  g_debug.networkOn = settings.network;
  DebugLog(__FUNCTION__, __FILE__, __LINE__, 0, nullptr, "%s Build %s %s\r\n", kProgramName, __DATE__, __TIME__);
}

void DebugInit() {
  if (++g_debug.initCount == 1) {
    // Winsock must be started before DebugInitLoad, whose own first line may already create the
    // monitor socket.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    DebugInitLoad();
  } else {
    DebugLog(__FUNCTION__, __FILE__, __LINE__, 0, nullptr, "DebugInit() count=%d!", g_debug.initCount);
  }
}

void DebugRelease() {
  const int count = --g_debug.initCount;
  if (count > 0) return;
  if (count < 0) {
    DebugLog(__FUNCTION__, __FILE__, __LINE__, 0, nullptr,
             "DebugRelease() count=%d,call DebugRelease more than DebugInit!", count);
    return;
  }
  // Written before the switches go off, or it would be dropped.
  DebugLog(__FUNCTION__, __FILE__, __LINE__, 0, nullptr, "DebugRelease %s %s %s\n", kProgramName, __DATE__,
           __TIME__);
  // Closing goes from the outside in: first new lines are turned away, then the file is closed
  // under its lock, then the socket, and Winsock is released last because closing the socket still
  // needs it.
  g_debug.fileOn = 0;
  g_debug.networkOn = 0;
  EnterCriticalSection(FileLock());
  g_debug.open = false;
  if (g_debug.file != nullptr) {
    std::fflush(g_debug.file);
    std::fclose(g_debug.file);
    g_debug.file = nullptr;
  }
  LeaveCriticalSection(FileLock());
  CloseMonitorSocket();
  WSACleanup();
}

int DebugLog(const char* func, const char* file, int line, int reserved, const void* object, const char* format,
             ...) {
  (void)reserved;
  if (!g_debug.fileOn && !g_debug.networkOn) return -1;

  // A longer message is cut to 19,968 characters. Both large buffers are on the heap, so a call
  // does not take 40 KB of the thread's stack.
  std::vector<char> message(kMaxMessage + 1);
  va_list args;
  va_start(args, format);
  std::vsnprintf(message.data(), message.size(), format, args);
  va_end(args);

  char stamp[64];
  LocalStamp(stamp, sizeof stamp);
  char prefix[128];
  std::snprintf(prefix, sizeof prefix, "%s,this=0x%016llX,Tid=0x%lld", stamp,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)),
                static_cast<long long>(GetCurrentThreadId()));

  std::vector<char> text(kMaxLine + 1);
  int length;
  if (g_debug.showFileLine) {
    length = std::snprintf(text.data(), text.size(), "%s:%s-----------fun=%s,file:%s,line:%d,%s\r\n", kProgramName,
                           prefix, func ? func : "", file ? file : "", line, message.data());
  } else {
    length = std::snprintf(text.data(), text.size(), "%s:%s,%s\r\n", kProgramName, prefix, message.data());
  }
  // snprintf returns the length the whole line would have had, or a negative value on error. A
  // line of 21,000 characters was cut to 20,479 in the buffer, and without the limit the writers
  // would read past its end.
  const size_t size = std::min(static_cast<size_t>(length < 0 ? 0 : length), kMaxLine);

  if (g_debug.fileOn) WriteToFile(text.data(), size);
  // Only a failed send is reported; by then the line has already gone to the file if that switch
  // is on.
  if (g_debug.networkOn && !SendToMonitor(text.data(), size, true)) return -1;
  return 0;
}

void DebugSendEventLine(const char* text, size_t length) {
  // A failed send drops the shared socket here too; event lines then stay off the network until
  // DebugLog creates the next one.
  if (g_debug.networkOn) SendToMonitor(text, length, false);
}
