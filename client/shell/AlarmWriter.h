// CAlarmWriter: the alarm queue's producer side (AddAlarm) and the alarm writer thread, which writes each
// queued alarm as a device_alarm row over its own connection, keeps it pending and asks for its pop-up.
//
// Ownership: the main window owns one; the queue, the pending store and the host outlive it. The writer
// thread is stopped by Stop and by the destructor.
// Locking: AddAlarm runs on the camera SDK's threads and the worker; the lists are the queue's (its lock), the
// pending alarms the store's. The writer holds no lock while it talks to the database or the host. m_startLock
// makes starting and closing one step each: Start and Stop wait for it, AddAlarm only tries it (a producer that
// finds it taken leaves the start to its holder), so a producer never waits for another thread.
// Connection rules: a statement that fails because the connection was lost keeps its alarm at the head of the
// queue until the writer has reconnected; only a statement the server rejects (twice) is dropped, logged.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/ThreadClass.h"
#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CPendingAlarmStore;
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

  // Queues one alarm (the 168-byte record; a shorter one is zero-filled): starts the writer when it does not
  // run, takes the device id of the login handle along and, once the alarm is queued, plays the other-alarm
  // sound for types other than 41 and 42. 0 queued, -1 unknown login handle (dropped, logged, silent), -2 no
  // memory.
  int AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath);
  // Starts the writer thread unless it runs (also after Stop). 0 started or running, -2 no thread.
  int Start();
  // Writes the queued alarms for up to drainMs while the database answers, then stops and joins the thread.
  int Stop(int drainMs = kStopDrainMs);
  bool IsRunning();
  bool IsConnected() const { return m_bConnected.load(); }
  // Alarms dropped because the queue was full, or rejected by the server.
  int64_t DroppedCount() const { return m_nDropped.load(); }
  int64_t WrittenCount() const { return m_nWritten.load(); }

  // The writer thread's body. Returns 0 when the thread ends.
  int ThreadDbSave();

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
  // A producer's start of the writer: only when the start claim is free at once.
  void StartFromProducer();

  CRecvQueue& m_queue;
  CPendingAlarmStore& m_pending;
  IAlarmHost& m_host;
  CDbSaveAlarmThread m_thread;
  std::mutex m_startLock;
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bWriting{false};  // an alarm is off the queue and being written
  std::atomic<bool> m_bDraining{false};
  std::atomic<bool> m_bClosed{false};  // stopped: AddAlarm no longer starts the writer
  std::atomic<int64_t> m_nDropped{0};
  std::atomic<int64_t> m_nWritten{0};
};
