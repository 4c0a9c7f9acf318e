// The event log: one JSON object per line in a daily file "<folder>/<prefix>_YYYY-MM-DD.log" (local date),
// entries separated by an empty line. Callers build the object key by key; the writer adds "from", "tid", "v",
// "lev" and "tm" (UTC), drops entries above its level threshold and appends under its lock.
//
// Each entry reaches the file with one write of its whole text. A kill can still cut that write where it
// crosses a page of the file; the next run that opens the file alone cuts such a torn entry away (whole or
// absent), and otherwise starts on a line of its own. The
// folder is kept within a size and an age (SetRetention): day files past the age, then the oldest, are removed
// when a day file is opened and every kPruneEveryEntries entries; a day file that alone reaches the size takes
// no more entries that day (one line says so).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win/sync.h"

class WriteLog {
 public:
  WriteLog(const char* folder, const char* prefix, int levelThreshold = 3);
  virtual ~WriteLog();

  // 0 when written or dropped by level, -1 when the day's file could not be opened (the entry is lost; the
  // next entry tries again). Adds the common keys to the caller's object.
  int Write(Json::Value& entry, int level);

  // Nothing waits in the program: every entry is in the file when Write returns (kept for callers that ask).
  void Flush();

  // The folder's bounds: at most maxBytes in day files of this prefix, none older than keepDays days. Until set,
  // the defaults below hold.
  static constexpr uint64_t kDefaultMaxBytes = uint64_t{512} << 20;
  static constexpr int kDefaultKeepDays = 30;
  static constexpr int kPruneEveryEntries = 1000;
  void SetRetention(uint64_t maxBytes, int keepDays);

  // While one lives on a thread, that thread's entries wait in the thread's own buffer and go to the file in one
  // write when the scope ends: a loop that writes an entry per camera then makes one system call rather than one
  // each. Entries of other threads are written as before.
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
  // An earlier run killed in the middle of an entry left it unfinished at the end of the file: cut back to the
  // last whole line when this writer alone has the file open (alone), else end the line so this run starts on
  // one of its own.
  void EndTornEntry(const std::string& native, bool alone);
  // Appends whole entries to the open file (under the lock); false when the file took them short.
  bool Append(const std::string& text);
  // Removes day files past the age, then the oldest while the folder is over its size (under the lock).
  void Prune();
  // Writes whole entries to the day file (opened or changed as the local date asks); -1 when it cannot be opened.
  int WriteText(const std::string& text);

  int m_nFd;
  bool m_bStarted = false;        // the first entry of this run was written
  uint64_t m_nFileBytes = 0;      // size of the open day file
  bool m_bFull = false;           // the open day file reached the size: no more entries today
  uint64_t m_nMaxBytes = kDefaultMaxBytes;
  int m_nKeepDays = kDefaultKeepDays;
  int m_nSincePrune = 0;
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
