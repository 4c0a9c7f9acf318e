// CAlarmWriter: the alarm queue's producer side (AddAlarm) and the alarm writer thread, which writes each
// queued alarm as a device_alarm row over its own connection, keeps it pending and asks for its pop-up.
//
// Ownership: the main window owns one; the queue, the pending store and the host outlive it. The writer
// thread is stopped by Stop and by the destructor.
// Locking: AddAlarm runs on the camera SDK's threads and the worker; the lists are the queue's (its lock), the
// pending alarms the store's. The writer holds no lock while it talks to the database or the host. m_startLock
// makes starting and closing one step each: Start and Stop wait for it, AddAlarm only tries it (a producer that
// finds it taken leaves the start to its holder), so a producer never waits for another thread.
// Connection rules: each alarm gets a receive key when it arrives, so that sending it twice stores it once. A
// statement that fails because the connection was lost, or that the server refused for a passing reason
// (XMysql::IsTransientError), keeps its alarm at the head of the queue, and the writer reconnects (to the next host
// of a list after a node's refusal) after a growing pause (CRetryPause); while the
// writer is not connected it moves the queue into its record journal (client/RecordJournal.h), and once
// connected it stores the journal before the queue, with pending alarms and pop-ups as for any alarm. Only a
// statement the server rejects (twice) is dropped, logged.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/ThreadClass.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CPendingAlarmStore;
class CRecordJournal;
class CRecvQueue;
class IAlarmHost;
class XMysql;
struct _ALARM_ITEM;

class CAlarmWriter {
 public:
  // How long Stop keeps writing queued alarms while the database answers.
  static constexpr int kStopDrainMs = 5000;

  CAlarmWriter(CRecvQueue& queue, CPendingAlarmStore& pending, IAlarmHost& host);
  ~CAlarmWriter();
  CAlarmWriter(const CAlarmWriter&) = delete;
  CAlarmWriter& operator=(const CAlarmWriter&) = delete;

  // Queues one alarm (the 168-byte record; a shorter one is zero-filled; a camera time that is missing or more
  // than a day from now becomes now, client/CaptureTime.h): starts the writer when it does not run, takes the
  // device id of the login handle along and, once the alarm is queued, plays the other-alarm sound for types
  // other than 41 and 42. 0 queued, -1 unknown login handle (dropped, logged, silent), -2 no memory, -3 the camera
  // is over its share of the alarm queue (dropped silently, counted for its report). The receive key is eventKey
  // when given (the alarm a capture raised), else one of the device and the bytes the camera sent
  // (EventReceiveKey), so every workstation receiving the alarm stores it once.
  int AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath,
               const std::string& eventKey = {});
  // Starts the writer thread unless it runs (also after Stop). 0 started or running, -2 no thread.
  int Start();
  // Writes the queued alarms for up to drainMs while the database answers, then stops and joins the thread.
  int Stop(int drainMs = kStopDrainMs);
  bool IsRunning();
  bool IsConnected() const { return m_bConnected.load(); }
  // Alarms dropped because their camera was over its share of the queue, or rejected by the server.
  int64_t DroppedCount() const { return m_nDropped.load(); }
  int64_t WrittenCount() const { return m_nWritten.load(); }

  // The writer thread's body. Returns 0 when the thread ends.
  int ThreadDbSave();

  // The folder of the writer's journal (default RecordJournalFolder()); set before the writer first starts.
  void SetJournalFolder(std::string folder) { m_strJournalFolder = std::move(folder); }
  // The journal of the alarm writer for a database.
  static std::unique_ptr<CRecordJournal> OpenJournal(const std::string& folder, const std::string& host, int port,
                                                     const std::string& schema);
  // Stores the rows a journal holds (no pending alarms, no pop-ups: the start's replay of an earlier run). goOn,
  // asked before each entry, may stop it. The entries stored, or -1 when the connection was lost or goOn stopped it
  // on the way; the rest stays in the journal.
  static int64_t StoreJournalRows(XMysql& db, CRecordJournal& journal, const std::function<bool()>& goOn = nullptr);
  // The journal entry of an alarm, and back: false for an entry that is not an alarm.
  static Json::Value JournalEntry(const _ALARM_ITEM& item);
  static bool FromJournal(const Json::Value& entry, _ALARM_ITEM& item);

  // The insert statement of an alarm, its texts escaped on the connection.
  static std::string BuildInsert(XMysql& db, const _ALARM_ITEM& item);
  // The alarm message kept pending and posted with the pop-up.
  static Json::Value BuildMessage(int64_t alarmId, const _ALARM_ITEM& item);

 private:
  class CDbSaveAlarmThread : public CThreadClass {
   public:
    explicit CDbSaveAlarmThread(CAlarmWriter* owner) : m_pOwner(owner) {}
    ~CDbSaveAlarmThread() override { Kill(-1); }
    int Thread() override { return m_pOwner->ThreadDbSave(); }

   private:
    CAlarmWriter* m_pOwner;
  };

  // 1 written (or dropped by the server), 0 the connection was lost and the alarm went back to the head.
  int WriteOne(XMysql& db, _ALARM_ITEM* item);
  // Stores the alarm's row, keeps it pending and asks for its pop-up: 1 done (or dropped by the server), 0 the
  // connection was lost.
  int StoreAlarm(XMysql& db, const _ALARM_ITEM& item);
  // The row alone: 1 stored with its id in insertId, 2 refused by the server for good (logged), 0 connection lost.
  static int InsertRow(XMysql& db, const _ALARM_ITEM& item, int64_t& insertId);
  // Moves the queue into the journal and makes it durable (the writer thread, or after it ended).
  void SpillToJournal();
  // Stores the journal with pending alarms and pop-ups; false when the connection was lost on the way.
  bool StoreJournal(XMysql& db);
  // A producer's start of the writer: only when the start claim is free at once.
  void StartFromProducer();

  CRecvQueue& m_queue;
  CPendingAlarmStore& m_pending;
  IAlarmHost& m_host;
  CDbSaveAlarmThread m_thread;
  std::string m_strJournalFolder;
  std::unique_ptr<CRecordJournal> m_journal;  // made by the writer thread when it starts
  std::mutex m_startLock;
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bWriting{false};  // an alarm is off the queue and being written
  std::atomic<bool> m_bDraining{false};
  std::atomic<bool> m_bClosed{false};  // stopped: AddAlarm no longer starts the writer
  std::atomic<int64_t> m_nDropped{0};
  std::atomic<int64_t> m_nWritten{0};
  std::atomic<int64_t> m_nClockFarOff{0};  // alarms given the receive time for a far-off camera time
};
