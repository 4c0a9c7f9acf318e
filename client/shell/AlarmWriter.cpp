/*
 * Takes alarms from the camera threads into the receive queue and stores them in the database from
 * one writer thread. AddAlarm completes and keys a record and queues it; ThreadDbSave pops it and
 * goes through WriteOne, StoreAlarm and InsertRow to the row, the pending store and the pop-up.
 * While the connection is down the queue is moved to the journal, which is replayed before the
 * queue once the database answers. Stop lets the queue drain, ends the thread and journals what is
 * left. Atomic flags tell Stop and the producers how far the writer is.
 */
#include "client/shell/AlarmWriter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "client/CaptureTime.h"
#include "core/PictureStore.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/PendingAlarms.h"
#include "client/RecordJournal.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

namespace {

constexpr int kStackSize = 64000;
constexpr int kReconnectWaitMs = 900;
constexpr int kIdleWaitMs = 600;
constexpr int kWaitStepMs = 300;
// Longer statements are not sent: InsertRow drops and logs them.
constexpr size_t kMaxStatementBytes = 102399;

void LogWriter(const char* msg, const std::string* sql, int line) {
  Json::Value entry;
  entry["ac"] = "writedb";
  entry["msg"] = msg;
  if (sql != nullptr) entry["sql"] = XMysql::MaskSecrets(*sql);
  entry["func"] = "CRanvikClientDlg::ThreadDbSave";
  entry["f"] = __FILE__;
  entry["ln"] = line;
  g_WriteLog.Write(entry, 1);
}

std::string TimeText(const _ALARM_RECORD& r) {
  // Large enough for damaged fields too: six ints of up to 11 characters, five separators and the
  // terminator take 72 bytes.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
  return text;
}

// The camera's info text as UTF-8 (the column and the alarm message are UTF-8): a camera writing another code page
// gets U+FFFD for the bytes that are not, so that a strict server does not refuse the row.
std::string InfoText(const _ALARM_RECORD& r) {
  // strnlen stops at the end of the field, so an info text without a terminator is not read past
  // it.
  return win::ValidUtf8(std::string_view(r.info, strnlen(r.info, sizeof r.info)));
}

// A camera time that is missing or far from now becomes now (client/CaptureTime.h). True when it was far off.
bool KeepReceiveTime(_ALARM_RECORD& r) {
  std::string text = TimeText(r);
  const CaptureTimeCheck check = CheckCaptureTime(text, ReceiveTimeNow());
  if (check == CaptureTimeCheck::kKept) return false;
  // The check leaves the replacement time in text, so the record's fields are read back from
  // there.
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &r.year, &r.month, &r.day, &r.hour, &r.minute, &r.second);
  // A merely missing time is replaced as well but gives false, so that it is not counted as a
  // far-off clock.
  return check == CaptureTimeCheck::kFarOff;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CAlarmWriter::CAlarmWriter(CRecvQueue& queue, CPendingAlarmStore& pending, IAlarmHost& host)
    : m_queue(queue), m_pending(pending), m_host(host), m_thread(this) {}

CAlarmWriter::~CAlarmWriter() { Stop(0); }

bool CAlarmWriter::IsRunning() { return m_thread.IsRunning() != 0; }

int CAlarmWriter::Start() {
  std::lock_guard<std::mutex> claim(m_startLock);
  // Cleared even when the thread already runs, so that producers may start the writer again after
  // a Stop.
  m_bClosed = false;
  if (IsRunning()) return 0;
  const int result = m_thread.Start(kStackSize);
  return result == -2 ? -2 : 0;
}

void CAlarmWriter::StartFromProducer() {
  std::unique_lock<std::mutex> claim(m_startLock, std::try_to_lock);
  // m_bClosed is read under the claim that Stop sets it under. A producer has therefore either
  // started the thread before Stop goes on to end it, or sees the flag and leaves the writer
  // stopped.
  if (!claim.owns_lock() || m_bClosed.load() || IsRunning()) return;
  m_thread.Start(kStackSize);
}

int CAlarmWriter::Stop(int drainMs) {
  {
    std::lock_guard<std::mutex> claim(m_startLock);
    m_bClosed = true;
  }
  if (IsRunning() && drainMs > 0) {
    m_bDraining = true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(drainMs);
    // m_bWriting covers the alarm that is already off the queue and no longer in AlarmCount. A
    // lost connection ends the wait early, since the writer or the spill below then puts the rest
    // in the journal.
    while ((m_queue.AlarmCount() > 0 || m_bWriting.load()) && m_bConnected.load() && GetTickCount64() < deadline)
      Sleep(10);
    m_bDraining = false;
  }
  // Must come before the spill: the journal belongs to the writer thread until that thread has
  // ended.
  m_thread.Kill(-1);
  // The thread has ended: what it leaves goes to the journal, which the next connection or start stores.
  if (m_queue.AlarmCount() > 0) SpillToJournal();
  return 0;
}

int CAlarmWriter::AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath,
                           const std::string& eventKey) {
  if (!m_bClosed.load() && !IsRunning()) StartFromProducer();

  _ALARM_RECORD copy{};
  if (record != nullptr && length > 0)
    std::memcpy(&copy, record, length < static_cast<int>(sizeof copy) ? static_cast<size_t>(length) : sizeof copy);
  copy.info[sizeof copy.info - 1] = '\0';
  // Taken before KeepReceiveTime overwrites the fields, so that the log shows what the camera
  // sent.
  const std::string cameraTime = TimeText(copy);
  // Logs the 1st, 1001st, 2001st far-off time and so on; the count goes up only when the time was
  // far off.
  if (KeepReceiveTime(copy) && ++m_nClockFarOff % 1000 == 1) {
    Json::Value entry;
    entry["ac"] = "alarm";
    entry["msg"] = "camera time far from the receive time, receive time stored";
    entry["handle"] = static_cast<Json::Int64>(loginHandle);
    entry["tm"] = cameraTime;
    entry["cnt"] = static_cast<Json::Int64>(m_nClockFarOff.load());
    entry["func"] = "CRanvikClientDlg::AddAlarm";
    WRITE_LOG(entry, 1);
  }
  int64_t deviceId = 0;
  if (!m_host.FindDeviceIdByLogin(loginHandle, deviceId)) {
    Json::Value entry;
    entry["ac"] = "alarm";
    entry["msg"] = "not find device";
    entry["handle"] = static_cast<Json::Int64>(loginHandle);
    entry["type"] = copy.type;
    entry["func"] = "CRanvikClientDlg::AddAlarm";
    WRITE_LOG(entry, 1);
    return -1;
  }
  _ALARM_ITEM* item = m_queue.TakeFreeAlarm();
  if (item == nullptr) return -2;
  item->loginHandle = loginHandle;
  item->deviceId = deviceId;
  item->record = copy;
  item->imagePath = imagePath;
  // The key is made from the bytes as sent, not from copy, whose time may have become this
  // machine's receive time. With that time in it, two workstations would give one alarm different
  // keys.
  const size_t sent =
      record != nullptr && length > 0 ? std::min(static_cast<size_t>(length), sizeof(_ALARM_RECORD)) : 0;
  item->recvKey =
      IsReceiveKey(eventKey) ? eventKey : EventReceiveKey("alarm", deviceId, std::string_view(record, sent));
  // A camera over its share of the queue loses this alarm; the queue counts it for the camera's drop report.
  if (m_queue.PushAlarm(item) != 0) {
    ++m_nDropped;
    return -3;
  }
  // Only an alarm that is kept sounds. Face alarms (41, 42) have their own sounds, started by the dispatch;
  // this one must not cut them off.
  const std::shared_ptr<const _ALARM_SETTINGS> settings = m_host.AlarmSettings();
  if (copy.type != 41 && copy.type != 42 && !settings->OtherSoundAlarm.IsEmpty())
    m_host.PlayAlarmSound(settings->OtherSoundAlarm);
  return 0;
}

// Builds one insert with each value quoted. The camera's text and the path are escaped on the
// connection, while numbers and the formatted time need no escaping.
std::string CAlarmWriter::BuildInsert(XMysql& db, const _ALARM_ITEM& item) {
  const _ALARM_RECORD& r = item.record;
  // The key goes into the statement unescaped, so only text that passes IsReceiveKey is used.
  // Without one the row is inserted without RecvKey, and a repeat cannot be recognized by it.
  const bool keyed = IsReceiveKey(item.recvKey);
  std::string sql = "insert into device_alarm(AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath";
  sql += keyed ? ",RecvKey) value ('" : ") value ('";
  sql += std::to_string(r.type) + "', '" + std::to_string(item.deviceId) + "', '" + TimeText(r) + "', '";
  sql += db.EscapeText(InfoText(r)) + "', '";
  sql += db.EscapeText(CStringToUtf8(StoredPicturePath(item.imagePath))) + "'";
  // A second insert of the key stores nothing and gives the stored row's id, which the pop-up names.
  if (keyed) sql += ", UNHEX('" + item.recvKey + "')) on duplicate key update RecordID=LAST_INSERT_ID(RecordID)";
  else sql += ")";
  return sql + ";";
}

Json::Value CAlarmWriter::BuildMessage(int64_t alarmId, const _ALARM_ITEM& item) {
  const _ALARM_RECORD& r = item.record;
  Json::Value message;
  message["id"] = static_cast<Json::Int64>(alarmId);
  message["from"] = std::to_string(item.deviceId);
  message["code"] = r.type;
  message["data"] = InfoText(r);
  message["flag"] = r.flag;
  message["level"] = r.level;
  message["value"]["time"] = TimeText(r);
  // The message carries the path as queued, while the row holds the StoredPicturePath form.
  message["imgfile"] = CStringToUtf8(item.imagePath);
  return message;
}

int CAlarmWriter::InsertRow(XMysql& db, const _ALARM_ITEM& item, int64_t& insertId) {
  const std::string sql = BuildInsert(db, item);
  insertId = 0;
  // A refused statement has already been sent once more, on a new connection, by the database class.
  const bool ok = sql.size() <= kMaxStatementBytes && db.ExecSql(sql, insertId);
  if (ok) return 1;
  // Lost, or refused for a passing reason (a node out of its cluster, a deadlock): kept for the next try.
  if (sql.size() > kMaxStatementBytes || !db.LastFailureKeepsRecord()) {
    LogWriter("write alarm to db retry error", &sql, __LINE__);
    return 2;
  }
  return 0;
}

int CAlarmWriter::StoreAlarm(XMysql& db, const _ALARM_ITEM& item) {
  int64_t insertId = 0;
  const int result = InsertRow(db, item, insertId);
  if (result == 0) return 0;
  if (result == 2) {
    ++m_nDropped;
    // A rejected alarm counts as done. Returning 0 would put it back at the head, where it would
    // hold up the alarms behind it.
    return 1;
  }
  ++m_nWritten;
  if (insertId > 0) {
    const Json::Value message = BuildMessage(insertId, item);
    // Added before the host is told, so that the alarm is already there when the host looks.
    m_pending.Add(insertId, message);
    m_host.OnAlarmPending();
    if (m_host.AlarmSettings()->PopupFor(item.record.type) != 0) {
      Json::Value* copy = new Json::Value(message);
      // A successful post hands the copy over; after a failed one it is still owned here.
      if (!m_host.PostAlarmPopup(item.deviceId, copy)) delete copy;
    }
  }
  return 1;
}

int CAlarmWriter::WriteOne(XMysql& db, _ALARM_ITEM* item) {
  if (StoreAlarm(db, *item) != 0) return 1;
  // Back at the head, the alarm keeps its place before newer ones. The queue owns it again, so the
  // caller must not return it after a 0.
  m_queue.PushAlarmFront(item);
  return 0;
}

// Writes the record's raw bytes as hex, two digits a byte: 0x2a becomes "2a", and the 168-byte
// record gives 336 characters. The bytes follow the struct's layout, so changing _ALARM_RECORD
// changes what existing journals mean.
Json::Value CAlarmWriter::JournalEntry(const _ALARM_ITEM& item) {
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(&item.record);
  std::string record;
  for (size_t i = 0; i < sizeof item.record; ++i) {
    record += kHex[bytes[i] >> 4];
    record += kHex[bytes[i] & 15];
  }
  Json::Value entry(Json::objectValue);
  entry["key"] = item.recvKey;
  entry["dev"] = static_cast<Json::Int64>(item.deviceId);
  entry["rec"] = record;
  entry["img"] = CStringToUtf8(item.imagePath);
  return entry;
}

bool CAlarmWriter::FromJournal(const Json::Value& entry, _ALARM_ITEM& item) {
  if (!entry.isObject() || !entry["key"].isString() || !entry["dev"].isIntegral() || !entry["rec"].isString() ||
      !entry["img"].isString())
    return false;
  const std::string record = entry["rec"].asString();
  // Refuses a record of another size, which also keeps the loop below within the string.
  if (record.size() != 2 * sizeof item.record) return false;
  // Decoded into a local first, so that an entry with a bad digit leaves item unchanged.
  _ALARM_RECORD read{};
  auto* bytes = reinterpret_cast<unsigned char*>(&read);
  for (size_t i = 0; i < sizeof read; ++i) {
    const int high = HexDigit(record[2 * i]);
    const int low = HexDigit(record[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For "2a" the digits are 2 and 10, giving 2 * 16 + 10 = 42.
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  read.info[sizeof read.info - 1] = '\0';
  item.record = read;
  item.deviceId = entry["dev"].asInt64();
  item.recvKey = entry["key"].asString();
  item.imagePath = Utf8ToCStringLenient(entry["img"].asCString());
  // The journal holds no login handle; the device id alone names the camera here.
  item.loginHandle = 0;
  return true;
}

std::unique_ptr<CRecordJournal> CAlarmWriter::OpenJournal(const std::string& folder, const std::string& host, int port,
                                                          const std::string& schema) {
  return std::make_unique<CRecordJournal>(folder.empty() ? RecordJournalFolder() : folder,
                                          RecordJournalName("alarms", host, port, schema));
}

void CAlarmWriter::SpillToJournal() {
  // The journal is made by the writer thread, so before its first run there is none and the alarms
  // stay queued.
  if (!m_journal) return;
  while (_ALARM_ITEM* item = m_queue.PopAlarm()) {
    m_journal->Append(JournalEntry(*item), "device " + std::to_string(item->deviceId) + " type " +
                                               std::to_string(item->record.type) + " at " + TimeText(item->record));
    m_queue.ReturnAlarm(item);
  }
  // One sync after the loop makes the whole batch durable, instead of one for each alarm.
  m_journal->Sync();
}

bool CAlarmWriter::StoreJournal(XMysql& db) {
  if (!m_journal || !m_journal->HasEntries()) return true;
  bool lost = false;
  m_journal->Replay([&](const Json::Value& entry) {
    _ALARM_ITEM item;
    if (!FromJournal(entry, item)) return CRecordJournal::kStored;  // not an alarm: nothing to store
    // A row the server rejects for good also counts as stored, so that it does not come back at
    // each replay.
    lost = StoreAlarm(db, item) == 0;
    return lost ? CRecordJournal::kConnectionLost : CRecordJournal::kStored;
  });
  return !lost;
}

int64_t CAlarmWriter::StoreJournalRows(XMysql& db, CRecordJournal& journal, const std::function<bool()>& goOn) {
  bool lost = false;
  const int64_t stored = journal.Replay([&](const Json::Value& entry) {
    if (goOn && !goOn()) {
      // A stop by goOn is reported like a lost connection, so the entry at hand and those after it
      // stay in the journal and the result is -1.
      lost = true;
      return CRecordJournal::kConnectionLost;
    }
    _ALARM_ITEM item;
    int64_t insertId = 0;
    if (!FromJournal(entry, item)) return CRecordJournal::kStored;
    lost = InsertRow(db, item, insertId) == 0;
    return lost ? CRecordJournal::kConnectionLost : CRecordJournal::kStored;
  });
  return lost ? -1 : stored;
}

int CAlarmWriter::ThreadDbSave() {
  std::string host, schema, user, password;
  int port = 0;
  // Read once per run of the thread, so a changed account takes effect when the writer is next
  // started.
  m_host.GetDatabaseAccount(host, schema, user, password, port);
  auto db = std::make_unique<XMysql>();
  if (!m_journal) m_journal = OpenJournal(m_strJournalFolder, host, port, schema);
  CRetryPause pause;
  m_bConnected = false;
  while (m_thread.IsRunning()) {
    if (!m_bConnected.load()) {
      // While the database is away the queue goes to the journal, where a kill cannot take it.
      SpillToJournal();
      if (db->Open(host.c_str(), schema.c_str(), user.c_str(), password.c_str(), port)) {
        m_bConnected = true;
      } else {
        m_thread.Wait(kReconnectWaitMs, kWaitStepMs);
        continue;
      }
    }
    // What the journal holds is older than anything queued.
    if (!StoreJournal(*db)) {
      db->Close();
      m_bConnected = false;
      m_thread.Wait(pause.Next(), kWaitStepMs);
      continue;
    }
    // Set before the pop, so that Stop cannot see an empty queue and no writing while an alarm is
    // between the two.
    m_bWriting = true;
    _ALARM_ITEM* item = m_queue.PopAlarm();
    if (item == nullptr) {
      m_bWriting = false;
      // During a drain the thread naps only briefly, so that it does not hold up Stop with a long
      // idle wait.
      if (!m_bDraining.load())
        m_thread.Wait(kIdleWaitMs, kWaitStepMs);
      else
        Sleep(5);
      continue;
    }
    if (WriteOne(*db, item) == 0) {
      LogWriter("connection lost or write refused for now, alarm kept for the next try", nullptr, __LINE__);
      db->Close();
      // Makes the next round spill the queue, so the alarm just put back enters the journal first,
      // ahead of newer ones.
      m_bConnected = false;
      m_bWriting = false;
      m_thread.Wait(pause.Next(), kWaitStepMs);
      continue;
    }
    // Reset only after an alarm got through. A server that accepts connections but keeps refusing
    // statements therefore meets growing pauses.
    pause.Reset();
    m_queue.ReturnAlarm(item);
    m_bWriting = false;
  }
  db->Close();
  m_bConnected = false;
  return 0;
}
