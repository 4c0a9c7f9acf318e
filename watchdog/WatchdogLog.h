// The watchdog's log: text lines appended to "E:\<date and time of the first line>.txt".
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "watchdog/SystemApi.h"

class CWatchdogLog {
 public:
  // Opens a log file by its Windows path; nullptr when it cannot be opened.
  using FileOpener = std::function<FILE*(const std::string& path, const char* mode)>;
  // Writes a text to the console as it stands.
  using ConsoleWriter = std::function<void(const char* text)>;

  // Without an opener the file goes through platform/win's file layer, which maps "E:\" to its folder;
  // without a console writer texts go to stdout.
  explicit CWatchdogLog(IClock& clock, FileOpener openFile = {}, ConsoleWriter console = {});
  ~CWatchdogLog();
  CWatchdogLog(const CWatchdogLog&) = delete;
  CWatchdogLog& operator=(const CWatchdogLog&) = delete;

  // Appends "hh:mm:ss:mmm <message>\r\n" and flushes. The message is narrow text in the ANSI code page.
  // Opens the file at the first call and after every failed open; when it cannot be opened the line is lost
  // and "open file error" goes to the console.
  void writeLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // "E:\YYYYMMDDhhmmss.txt" for the given local time.
  static std::string fileNameFor(const SYSTEMTIME& time);

 private:
  bool ensureOpen(const SYSTEMTIME& now);

  IClock& m_clock;
  FileOpener m_openFile;
  ConsoleWriter m_console;
  FILE* m_file = nullptr;
  bool m_opened = false;
};
