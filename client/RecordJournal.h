// Receive keys and the record journal: what keeps captures and alarms that the database cannot take.
//
// A receive key is given to each capture and alarm when it arrives, and travels with its insert into a unique
// column: a writer that lost its connection after sending a row cannot know whether the server stored it, so it
// sends the row again and the server ignores the copy.
//
// CRecordJournal is one append-only file of such records beside the pictures (RecordJournalFolder(), one file per
// writer kind and database). A writer whose database is away moves its queue into the journal, and the next writer connection or
// the next start stores it (Replay) before newer records. Every entry is one line, "<16 hex digits of its FNV-1a
// hash> <JSON object>\n", written by one write call: a line that is not whole or whose hash does not match (a
// kill during the write) is skipped and counted. Appends are made durable in batches (every kSyncEntries entries
// or kSyncMs, and by Sync). The file is bounded: past maxBytes a record is dropped, counted and logged with its
// device and time. Entries are records, never statements: a replay builds each statement anew from the values.
//
// Ownership: one object per writer (and one for the start's replay); the file is shared between them.
// Locking: every operation takes an exclusive lock on the file (flock), so two objects on the same file, in this
// program or another, never interleave an append with a replay; one object is used by one thread at a time.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A writer's pause before it tries again a write that its database refused for a passing reason or lost: kFirstMs
// after the first failure, doubled at each further one up to kMaxMs, none again after a write that succeeded.
class CRetryPause {
 public:
  static constexpr int kFirstMs = 250;
  static constexpr int kMaxMs = 5000;

  int Next() {
    m_nMs = m_nMs == 0 ? kFirstMs : (m_nMs * 2 > kMaxMs ? kMaxMs : m_nMs * 2);
    return m_nMs;
  }
  void Reset() { m_nMs = 0; }

 private:
  int m_nMs = 0;
};

// 32 lower-case hex digits: 64 random bits drawn once per run, then a 64-bit counter of the run.
std::string NewReceiveKey();
// The receive key of what a camera reported, the same on every workstation that receives the report: 32 hex
// digits of SHA-256 over the kind, the device id and the report's bytes as the camera sent them (its time, texts
// and picture), so the rows of one event are stored once however many workstations receive it. Two reports of
// one camera with the same bytes count as one event.
std::string EventReceiveKey(std::string_view kind, int64_t deviceId, std::string_view bytes);
// The key of one part of an event (an object of a capture report, the alarm a capture raised).
std::string PartReceiveKey(const std::string& eventKey, std::string_view part, int index);
// True for exactly 32 hex digits.
bool IsReceiveKey(const std::string& key);

// The journals' folder: the program folder's "RecvFile/journal" (native path), beside the default receive folder,
// unless SetRecordJournalFolder named another.
std::string RecordJournalFolder();
// Names the journals' folder of this process (empty: the program folder's again). Called before any writer starts;
// a test program gives each of its processes a folder of its own, as they share the program folder.
void SetRecordJournalFolder(std::string folder);
// The file of one writer's journal for one database: "<kind>-<16 hex digits of host, port and schema>.jnl", so
// that records kept for one database are never stored into another one the program is pointed at later.
std::string RecordJournalName(const std::string& kind, const std::string& host, int port, const std::string& schema);

class CRecordJournal {
 public:
  static constexpr size_t kDefaultMaxBytes = 256u << 20;
  static constexpr int kSyncEntries = 64;
  static constexpr int kSyncMs = 200;

  // Results of Append.
  static constexpr int kAppended = 0;
  static constexpr int kFull = -1;       // past the bound: dropped, counted
  static constexpr int kFileError = -2;  // the file could not be opened or written: dropped, counted

  // What Replay's store callback answers for one entry.
  static constexpr int kStored = 1;     // stored, or refused by the server for good (the callback logged it)
  static constexpr int kConnectionLost = 0;  // stop: the rest stays in the journal

  // name: the file name ("alarms.jnl") in the folder, which is created when missing.
  CRecordJournal(std::string folder, std::string name, size_t maxBytes = kDefaultMaxBytes);
  ~CRecordJournal();  // makes what was appended durable
  CRecordJournal(const CRecordJournal&) = delete;
  CRecordJournal& operator=(const CRecordJournal&) = delete;

  // Appends one entry; describe names the record in the log when it is dropped.
  int Append(const Json::Value& entry, const std::string& describe);
  // Makes every appended entry durable now.
  void Sync();
  // True when the file holds anything (also entries another object or an earlier run wrote).
  bool HasEntries();
  // Hands every whole entry to store, oldest first. When all were handed on, the file is emptied; when store
  // answers kConnectionLost, the file stays as it is and the entries already stored are sent again next time
  // (their receive keys make that harmless). Returns the entries stored, or -1 when the file could not be read.
  int64_t Replay(const std::function<int(const Json::Value&)>& store);

  const std::string& Path() const { return m_strPath; }
  int64_t Dropped() const { return m_nDropped; }
  int64_t Skipped() const { return m_nSkipped; }  // torn or damaged lines met by Replay

 private:
  bool OpenFile();
  void Log(int level, const char* msg, int64_t count, const std::string& describe);

  std::string m_strFolder;
  std::string m_strPath;
  std::string m_strName;
  size_t m_nMaxBytes;
  int m_fd = -1;
  int m_nUnsynced = 0;
  uint64_t m_nLastSyncMs = 0;
  int64_t m_nDropped = 0;
  int64_t m_nSkipped = 0;
};
