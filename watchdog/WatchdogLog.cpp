/*
 * Writes time-stamped log lines to a file that is opened only when the first line arrives. Each
 * line reads the clock once, and that one time both names a file still to be opened and stamps the
 * line. The file and console functions can be replaced through the constructor.
 */
#include "watchdog/WatchdogLog.h"

#include <cstdarg>

#include "platform/win/file.h"

namespace {

FILE* openThroughFileLayer(const std::string& path, const char* mode) { return win::OpenFile(path, mode); }

void writeToStdout(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

}  // namespace

CWatchdogLog::CWatchdogLog(IClock& clock, FileOpener openFile, ConsoleWriter console)
    : m_clock(clock),
      m_openFile(openFile ? std::move(openFile) : FileOpener(openThroughFileLayer)),
      m_console(console ? std::move(console) : ConsoleWriter(writeToStdout)) {}

CWatchdogLog::~CWatchdogLog() {
  if (m_file != nullptr) fclose(m_file);
}

std::string CWatchdogLog::fileNameFor(const SYSTEMTIME& t) {
  char name[64];
  snprintf(name, sizeof(name), "E:\\%04d%02d%02d%02d%02d%02d.txt", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond);
  return name;
}

// The file is named by the moment of the first line that could be written; a failed open is retried with the
// time of the next line.
bool CWatchdogLog::ensureOpen(const SYSTEMTIME& now) {
  if (m_opened) return true;
  // "a+" appends, so a file that already has this second's name keeps its lines.
  m_file = m_openFile(fileNameFor(now), "a+");
  m_opened = m_file != nullptr;
  return m_opened;
}

void CWatchdogLog::writeLog(const char* format, ...) {
  SYSTEMTIME now = m_clock.localTime();
  if (!ensureOpen(now)) {
    m_console("open file error");
    return;
  }
  fprintf(m_file, "%02d:%02d:%02d:%03d ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  va_list args;
  va_start(args, format);
  vfprintf(m_file, format, args);
  va_end(args);
  fputs("\r\n", m_file);
  // Flushed line by line, so that what was logged is not lost in the buffer if the process is
  // killed.
  fflush(m_file);
}
