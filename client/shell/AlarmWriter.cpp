#include "client/shell/AlarmWriter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/PendingAlarms.h"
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

// A failure that lost the connection rather than one the server answered: client-side errors (2000-2999), or
// no connection left to ask.
bool LostConnection(XMysql& db) {
  const unsigned int error = db.GetLastErrno();
  return error == 0 || (error >= 2000 && error < 3000);
}

std::string TimeText(const _ALARM_RECORD& r) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
  return text;
}

// The camera's info text as UTF-8 (the column and the alarm message are UTF-8): a camera writing another code page
// gets U+FFFD for the bytes that are not, so that a strict server does not refuse the row.
std::string InfoText(const _ALARM_RECORD& r) {
  return win::ValidUtf8(std::string_view(r.info, strnlen(r.info, sizeof r.info)));
}

}  // namespace

CAlarmWriter::CAlarmWriter(CRecvQueue& queue, CPendingAlarmStore& pending, IAlarmHost& host)
    : m_queue(queue), m_pending(pending), m_host(host), m_thread(this) {}

CAlarmWriter::~CAlarmWriter() { Stop(0); }

bool CAlarmWriter::IsRunning() { return m_thread.IsRunning() != 0; }

int CAlarmWriter::Start() {
  std::lock_guard<std::mutex> claim(m_startLock);
  m_bClosed = false;
  if (IsRunning()) return 0;
  const int result = m_thread.Start(kStackSize);
  return result == -2 ? -2 : 0;
}

void CAlarmWriter::StartFromProducer() {
  std::unique_lock<std::mutex> claim(m_startLock, std::try_to_lock);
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
    while ((m_queue.AlarmCount() > 0 || m_bWriting.load()) && m_bConnected.load() && GetTickCount64() < deadline)
      Sleep(10);
    m_bDraining = false;
  }
  m_thread.Kill(-1);
  return 0;
}

int CAlarmWriter::AddAlarm(LONGLONG loginHandle, const char* record, int length, const CString& imagePath) {
  if (!m_bClosed.load() && !IsRunning()) StartFromProducer();

  _ALARM_RECORD copy{};
  if (record != nullptr && length > 0)
    std::memcpy(&copy, record, length < static_cast<int>(sizeof copy) ? static_cast<size_t>(length) : sizeof copy);
  copy.info[sizeof copy.info - 1] = '\0';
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
  if (m_queue.PushAlarm(item) != 0) {
    const int64_t dropped = ++m_nDropped;
    Json::Value entry;
    entry["ac"] = "alarm";
    entry["msg"] = "alarm queue full, oldest alarm dropped";
    entry["cnt"] = static_cast<Json::Int64>(dropped);
    entry["func"] = "CRanvikClientDlg::AddAlarm";
    WRITE_LOG(entry, 1);
  }
  // Only an alarm that is kept sounds. Face alarms (41, 42) have their own sounds, started by the dispatch;
  // this one must not cut them off.
  const std::shared_ptr<const _ALARM_SETTINGS> settings = m_host.AlarmSettings();
  if (copy.type != 41 && copy.type != 42 && !settings->OtherSoundAlarm.IsEmpty())
    m_host.PlayAlarmSound(settings->OtherSoundAlarm);
  return 0;
}

std::string CAlarmWriter::BuildInsert(XMysql& db, const _ALARM_ITEM& item) {
  const _ALARM_RECORD& r = item.record;
  std::string sql = "insert into device_alarm(AlarmTypeID,DeviceID,AddTM,AlarmInfo,ImagePath) value ('";
  sql += std::to_string(r.type) + "', '" + std::to_string(item.deviceId) + "', '" + TimeText(r) + "', '";
  sql += db.EscapeText(InfoText(r)) + "', '";
  sql += db.EscapeText(CStringToUtf8(item.imagePath)) + "');";
  return sql;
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
  message["imgfile"] = CStringToUtf8(item.imagePath);
  return message;
}

int CAlarmWriter::WriteOne(XMysql& db, _ALARM_ITEM* item) {
  const std::string sql = BuildInsert(db, *item);
  int64_t insertId = 0;
  // A refused statement has already been sent once more, on a new connection, by the database class.
  const bool ok = sql.size() <= kMaxStatementBytes && db.ExecSql(sql, insertId);
  if (!ok && (sql.size() > kMaxStatementBytes || !LostConnection(db))) {
    LogWriter("write alarm to db retry error", &sql, __LINE__);
    ++m_nDropped;
    return 1;
  }
  if (!ok) {
    m_queue.PushAlarmFront(item);
    return 0;
  }
  ++m_nWritten;
  if (insertId > 0) {
    const Json::Value message = BuildMessage(insertId, *item);
    m_pending.Add(insertId, message);
    m_host.OnAlarmPending();
    if (m_host.AlarmSettings()->PopupFor(item->record.type) != 0) {
      Json::Value* copy = new Json::Value(message);
      if (!m_host.PostAlarmPopup(item->deviceId, copy)) delete copy;
    }
  }
  return 1;
}

int CAlarmWriter::ThreadDbSave() {
  std::string host, schema, user, password;
  int port = 0;
  m_host.GetDatabaseAccount(host, schema, user, password, port);
  auto db = std::make_unique<XMysql>();
  m_bConnected = false;
  while (m_thread.IsRunning()) {
    if (!m_bConnected.load()) {
      if (db->Open(host.c_str(), schema.c_str(), user.c_str(), password.c_str(), port)) {
        m_bConnected = true;
      } else {
        m_thread.Wait(kReconnectWaitMs, kWaitStepMs);
        continue;
      }
    }
    m_bWriting = true;
    _ALARM_ITEM* item = m_queue.PopAlarm();
    if (item == nullptr) {
      m_bWriting = false;
      if (!m_bDraining.load())
        m_thread.Wait(kIdleWaitMs, kWaitStepMs);
      else
        Sleep(5);
      continue;
    }
    if (WriteOne(*db, item) == 0) {
      LogWriter("connection lost, alarm kept for the next connection", nullptr, __LINE__);
      db->Close();
      m_bConnected = false;
    } else {
      m_queue.ReturnAlarm(item);
    }
    m_bWriting = false;
  }
  db->Close();
  m_bConnected = false;
  return 0;
}
