// The event log: one JSON object per line in a daily file "<folder>/<prefix>_YYYY-MM-DD.log" (local date),
// entries separated by an empty line. Callers build the object key by key; the writer adds "from", "tid", "v",
// "lev" and "tm" (UTC), drops entries above its level threshold and appends under its lock.
#pragma once

#include <json/json.h>

#include <cstdio>

#include "platform/win/sync.h"

class WriteLog {
 public:
  WriteLog(const char* folder, const char* prefix, int levelThreshold = 3);
  virtual ~WriteLog();

  // 0 when written or dropped by level, -1 when the day's file could not be opened (the entry is lost; the
  // next entry tries again). Adds the common keys to the caller's object.
  int Write(Json::Value& entry, int level);

  // Pushes buffered lines to the file (error entries are pushed at once).
  void Flush();

  // While one lives on a thread, that thread's error entries wait in the buffer and are pushed when the scope
  // ends: a loop that writes an entry per camera then makes one system call rather than one
  // each. Entries of other threads are pushed as before.
  class Batch {
   public:
    explicit Batch(WriteLog& log);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    WriteLog& m_log;
  };

 private:
  bool OpenDayFile(int year, int month, int day);

  FILE* m_pFile;
  char m_szPrefix[256];
  char m_szFolder[256];
  int m_nLevel;
  int m_nDay;
  CRITICAL_SECTION* m_pLock;
};

// Program-wide event-log writer: folder "./jslog", prefix "telvane", threshold 3 (defined with the other
// program-wide objects so that it exists before them).
extern WriteLog g_WriteLog;

// Adds the caller's source file and line and writes the entry to the program's event log.
#define WRITE_LOG(entry, level)                  \
  do {                                           \
    (entry)["f"] = __FILE__;                     \
    (entry)["ln"] = __LINE__;                    \
    g_WriteLog.Write((entry), (level));          \
  } while (0)
