/*
 * Carries captures from the receive path to two consumers: a display thread that shows them and a
 * writer thread that stores them in MySQL. AddCaptureRecord copies a capture into a pooled item,
 * counts its holders and queues the one copy for both; Release brings it back to the pool when the
 * last holder is done. The writer spills its queue to a journal while the database is away and
 * stores that journal before newer records. Queues, counts and pool change under m_lock, while
 * database, file and view work runs outside it. Both threads must have ended before the pane's
 * members go.
 */
#include "client/capture/CapturePane.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "client/CaptureTime.h"
#include "client/RecordJournal.h"
#include "core/TextConvert.h"
#include "core/WriteLog.h"
#include "client/SystemSettings.h"
#include "client/capture/CaptureJournal.h"
#include "client/capture/CaptureQueries.h"
#include "mysql/XMysql.h"
#include "platform/ui/window.h"
#include "platform/ui/wnd.h"
#include "platform/win/process.h"
#include "platform/win/thread.h"
#include "platform/win/time.h"

int CCaptureDbSaveThread::Thread() { return m_pPane->ThreadDbSave(); }

bool NeedsUserFaceLookup(const _CAPTURE_RECORD& record) {
  return record.Result == 1 && record.FaceId.GetLength() == record.UserId.GetLength() + 1;
}

int64_t UserIdNumber(const CString& userId) {
  int64_t value = 0;
  for (int i = 0; i < userId.GetLength(); ++i) {
    const wchar_t c = userId[i];
    if (c < L'0' || c > L'9') break;
    // Stops before the next digit could overflow: the largest value let through,
    // 922337203685477579, becomes at most 9223372036854775799, just under INT64_MAX. A longer
    // number keeps the digits read so far.
    if (value > (INT64_MAX - 9) / 10) break;
    value = value * 10 + (c - L'0');
  }
  return value;
}

CCapturePane::CCapturePane() { InitializeCriticalSection(&m_lock); }

CCapturePane::~CCapturePane() {
  // Both threads use m_lock and the queues, so they must have ended before the lock is deleted.
  // With 0 ms there is no drain.
  StopThreads(0);
  m_writer.reset();
  DeleteCriticalSection(&m_lock);
}

void CCapturePane::StopThreads(int drainMs) {
  StopWriter(drainMs);
  StopDisplay();
}

// Reuses the item returned last, or makes one that m_items owns from then on. A reused item still
// has its old contents, so the caller overwrites it whole and sets RefCount.
_CAPTURE_RECORD* CCapturePane::TakeItem() {
  if (!m_pool.empty()) {
    _CAPTURE_RECORD* item = m_pool.back();
    m_pool.pop_back();
    return item;
  }
  auto item = std::make_unique<_CAPTURE_RECORD>();
  _CAPTURE_RECORD* raw = item.get();
  m_items.emplace(raw, std::move(item));
  return raw;
}

void CCapturePane::ReturnToPool(_CAPTURE_RECORD* item) {
  item->RefCount = 0;
  if (m_pool.size() < kMaxPooled) {
    m_pool.push_back(item);
    return;
  }
  m_items.erase(item);
}

bool CCapturePane::WriterAdmits(const _CAPTURE_RECORD& record) { return m_writerShare.Admits(record.DeviceID, 1); }

void CCapturePane::SetMaxWriterQueued(size_t records) {
  win::CritSecLock lock(&m_lock);
  m_writerShare.SetBounds(records, SIZE_MAX);
}

bool CCapturePane::HasRoomFor(const _CAPTURE_RECORD& record) {
  win::CritSecLock lock(&m_lock);
  return WriterAdmits(record);
}

void CCapturePane::QueueForWriter(_CAPTURE_RECORD* item) {
  m_writerShare.Add(item->DeviceID, 1);
  m_writeQueue.push_back(item);
}

_CAPTURE_RECORD* CCapturePane::PopForWriter() {
  {
    win::CritSecLock lock(&m_lock);
    if (!m_writeQueue.empty()) {
      _CAPTURE_RECORD* record = m_writeQueue.front();
      m_writeQueue.pop_front();
      m_writerShare.Remove(record->DeviceID, 1);
      m_bWriting = true;  // under the lock, so a drain never sees the queue empty and nothing being written
      ++m_nTakenSinceCompact;
      return record;
    }
    // Reached only with an empty queue. Once 4096 or more records were taken since the last
    // compaction, one more runs, after the lock is let go.
    if (m_nTakenSinceCompact < kCompactAfterRecords) return nullptr;
    m_nTakenSinceCompact = 0;
  }
  // A backlog has been written: the copies freed past the pool's size go back to the system.
  HeapCompact(GetProcessHeap(), 0);
  return nullptr;
}

// Adds the share back without asking WriterAdmits: the record was admitted once and must not be
// refused now. Going to the front keeps the arrival order.
void CCapturePane::RequeueForWriter(_CAPTURE_RECORD* record) {
  win::CritSecLock lock(&m_lock);
  m_writerShare.Add(record->DeviceID, 1);
  m_writeQueue.push_front(record);
}

void CCapturePane::NoteRefused() {
  // Counted here; the receive path reports them per camera, once in a while.
  ++m_nDropped;
}

int CCapturePane::AddCaptureRecord(LONGLONG, _CAPTURE_RECORD* record) {
  if (record == nullptr) return 0;
  if (m_writer && m_writer->IsRunning() == 0) m_writer->Start(kThreadStackBytes);
  if (!Accepts(*record)) return -10;
  m_nReceived.fetch_add(1);
  if (!HasRoomFor(*record)) {
    NoteRefused();
    return kPaneOverShare;
  }
  if (DisplayRunning()) {
    win::CritSecLock lock(&m_lock);
    // Tested again under the lock: StopDisplay empties the display queue under it once the thread
    // has ended, and a record queued after that would wait with no thread to take it.
    if (!DisplayRunning()) return -1;
    _CAPTURE_RECORD* item = TakeItem();
    *item = *record;
    GiveReceiveKey(*item);
    item->RefCount = 2;
    ++m_nDisplayCount;
    if (item->HasUser != 0) ++m_nFaceCount;
    m_display.push_back(item);
    QueueForWriter(item);
    // Trims the display queue to 2000. An item the writer still holds goes from 2 to 1 and lives
    // on; one the writer has finished goes from 1 to 0 and returns to the pool.
    while (m_display.size() > kMaxQueued) {
      _CAPTURE_RECORD* oldest = m_display.front();
      m_display.pop_front();
      --m_nDisplayCount;
      if (oldest->HasUser != 0) --m_nFaceCount;
      if (--oldest->RefCount <= 0) ReturnToPool(oldest);
    }
    return 0;
  }
  // No display: the writer alone takes it. Its copy comes from the pool too, so a pane whose view never
  // shows keeps as many copies as it ever had in flight, not one per capture.
  win::CritSecLock lock(&m_lock);
  _CAPTURE_RECORD* item = TakeItem();
  *item = *record;
  GiveReceiveKey(*item);
  item->UserFacePath.Empty();
  item->RefCount = 1;
  QueueForWriter(item);
  return 0;
}

void CCapturePane::Release(_CAPTURE_RECORD* record) {
  if (record == nullptr) return;
  win::CritSecLock lock(&m_lock);
  if (--record->RefCount <= 0) ReturnToPool(record);
}

int CCapturePane::StartDisplay() {
  if (IsRunning() != 0) return 0;
  return Start(kThreadStackBytes);
}

void CCapturePane::StopDisplay() {
  Kill(-1);
  win::CritSecLock lock(&m_lock);
  for (_CAPTURE_RECORD* item : m_display) {
    if (--item->RefCount <= 0) ReturnToPool(item);
  }
  m_display.clear();
  m_nDisplayCount = 0;
  m_nFaceCount = 0;
}

// Both counts are read under the lock that takes the record, so they describe exactly what waits
// behind it. The display's share passes to the caller, which must release the record or hand it
// on.
bool CCapturePane::TakeDisplayRecord(_CAPTURE_RECORD*& record, int& displayLeft, int& facesLeft) {
  win::CritSecLock lock(&m_lock);
  if (m_nDisplayCount <= 0 || m_display.empty()) return false;
  record = m_display.front();
  m_display.pop_front();
  --m_nDisplayCount;
  if (record->HasUser != 0) --m_nFaceCount;
  displayLeft = m_nDisplayCount;
  facesLeft = m_nFaceCount;
  return true;
}

bool CCapturePane::RunDisplayPass() {
  int budget = kBatch;
  bool changed = false;
  _CAPTURE_RECORD* record = nullptr;
  int displayLeft = 0;
  int facesLeft = 0;
  while (budget > 0 && DisplayRunning() && TakeDisplayRecord(record, displayLeft, facesLeft)) {
    if (HasOwner())
      changed = ShowRecord(record, displayLeft, facesLeft) || changed;
    else
      Release(record);
    --budget;
  }
  if (changed && HasOwner()) DrawView();
  // A pass cut off by the budget returns false and Thread goes on without a wait: 120 waiting
  // records take passes of 50, 50 and 20, and the third returns true.
  return budget > 0;
}

int CCapturePane::Thread() {
  bool emptied = false;
  while (IsRunning() != 0) {
    if (emptied) Wait(kIdleWaitMs, 100);
    if (IsRunning() == 0) break;
    emptied = RunDisplayPass();
  }
  if (m_pLookupDb) m_pLookupDb->Close();
  m_bLookupOpen = false;
  return 0;
}

bool CCapturePane::QueryUserFace(int64_t userId, CString faces[3], CString& dept) {
  if (!m_pLookupDb) m_pLookupDb = std::make_unique<XMysql>();
  if (!m_bLookupOpen) {
    const DbSettings account = GetSystemSettings().DbCfg;
    m_bLookupOpen = m_pLookupDb->Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(),
                                      account.DbPass.c_str(), account.DbPort);
    if (!m_bLookupOpen) return false;
  }
  const std::string sql = StaffFaceQuery(userId);
  XMysqlRecordList rows;
  int64_t count = 0;
  m_nLookups.fetch_add(1);
  if (!m_pLookupDb->Select_SQL_V1(sql.c_str(), rows, count) || count <= 0 || rows.empty()) return false;
  const XMysqlRecord* row = &rows.front();
  faces[0] = row->GetString(L"Face1");
  faces[1] = row->GetString(L"Face2");
  faces[2] = row->GetString(L"Face3");
  dept = row->GetString(L"DeptName");
  return true;
}

// Looks in the cache first, then in the staff table. A user without a picture is not cached, so
// the next record of that user asks the database again.
bool CCapturePane::FillUserFace(_CAPTURE_RECORD& record) {
  if (!NeedsUserFaceLookup(record)) return false;
  const int64_t userId = UserIdNumber(record.UserId);
  const uint64_t now = GetTickCount64();
  auto hit = m_userFaces.find(userId);
  if (hit != m_userFaces.end()) {
    hit->second.tick = now;
    record.UserFacePath = hit->second.path;
    if (record.DeptName.IsEmpty()) record.DeptName = hit->second.dept;
    return true;
  }
  // Runs on a miss with more than 10000 entries: those unused for 1800 ms go first, then, while
  // over 5000 remain, the lowest user ids, since the map is ordered by id and not by use.
  if (m_userFaces.size() > kCacheMax) {
    for (auto it = m_userFaces.begin(); it != m_userFaces.end();) {
      if (static_cast<int64_t>(now - it->second.tick) >= static_cast<int64_t>(kCacheKeepMs))
        it = m_userFaces.erase(it);
      else
        ++it;
    }
    while (m_userFaces.size() > kCacheTrimTo) m_userFaces.erase(m_userFaces.begin());
  }
  CString faces[3], dept;
  if (!QueryUserFace(userId, faces, dept)) return false;
  CString face = faces[0];
  if (face.IsEmpty()) face = faces[1];
  if (face.IsEmpty()) face = faces[2];
  if (face.IsEmpty()) return false;
  m_userFaces[userId] = UserFace{now, face, dept};
  record.UserFacePath = face;
  if (record.DeptName.IsEmpty()) record.DeptName = dept;
  return true;
}

void CCapturePane::LogWriter(const char* msg, const std::string* sql, int line, int64_t count) {
  Json::Value entry;
  entry["ac"] = "writedb";
  if (sql != nullptr) entry["sql"] = XMysql::MaskSecrets(*sql);
  entry["msg"] = msg;
  if (count >= 0) entry["cnt"] = static_cast<Json::Int64>(count);
  entry["f"] = m_szLogFile;
  entry["ln"] = line;
  entry["func"] = m_szLogFunc;
  g_WriteLog.Write(entry, 1);
}

// Tells the caller whether it may let go of the record: 1 when it is finished with, stored or not,
// 0 when it must be kept. An empty statement counts as neither written nor dropped.
int CCapturePane::WriteOne(XMysql& db, _CAPTURE_RECORD* record) {
  const std::string sql = BuildStatement(db, *record);
  if (sql.empty()) return 1;
  // 102399 bytes pass and 102400 are dropped, since another try could not make the statement
  // shorter.
  if (sql.size() > kMaxStatementBytes) {
    LogWriter("statement too long, record dropped", nullptr, __LINE__);
    ++m_nDropped;
    return 1;
  }
  // A refused statement has already been sent once more, on a new connection, by the database class.
  int64_t value = 0;
  const bool ok = db.ExecSql(sql, value);
  if (ok) {
    ++m_nWritten;
    return 1;
  }
  // Lost, or refused for a passing reason (a node out of its cluster, a deadlock): kept for the next try.
  if (db.LastFailureKeepsRecord()) return 0;
  LogWriter("write db retry error", &sql, __LINE__);
  ++m_nDropped;
  return 1;
}

// A key already there is kept, and it goes along into the journal, so later tries carry the same
// one.
void CCapturePane::GiveReceiveKey(_CAPTURE_RECORD& item) {
  if (item.RecvKey.empty()) item.RecvKey = NewReceiveKey();
}

// Made once per pane and reused by later writer starts. A pane without a journal kind gets none.
void CCapturePane::OpenJournal(const DbSettings& account) {
  if (m_szJournalKind == nullptr || m_journal) return;
  const std::string folder = m_strJournalFolder.empty() ? RecordJournalFolder() : m_strJournalFolder;
  m_journal = std::make_unique<CRecordJournal>(
      folder, RecordJournalName(m_szJournalKind, account.DbHost, account.DbPort, account.DbScheme));
}

_CAPTURE_RECORD CCapturePane::StoredForm(const _CAPTURE_RECORD& record) {
  _CAPTURE_RECORD stored = StoredFields(record);
  const CString sent = stored.AddTM;
  // The writer takes a record moments after it arrived: its clock stands in for the receive time.
  if (CheckCaptureTime(stored.AddTM, ReceiveTimeNow()) == CaptureTimeCheck::kFarOff) {
    const int64_t count = ++m_nClockFarOff;
    // Logs the 1st, 1001st, 2001st and so on, so a camera with a wrong clock does not fill the
    // log.
    if (count % 1000 == 1) {
      Json::Value entry;
      entry["ac"] = "writedb";
      entry["msg"] = "camera time far from the receive time, receive time stored";
      entry["devid"] = static_cast<Json::Int64>(stored.Device.id);
      entry["tm"] = CStringToUtf8(sent);
      entry["cnt"] = static_cast<Json::Int64>(count);
      entry["func"] = m_szLogFunc;
      WRITE_LOG(entry, 1);
    }
  }
  return stored;
}

size_t CCapturePane::SpillToJournal() {
  if (!m_journal) return 0;
  std::deque<_CAPTURE_RECORD*> taken;
  {
    win::CritSecLock lock(&m_lock);
    // The swap empties the queue in one short step, so the file work below runs without the lock
    // and captures can keep arriving. The cameras' shares are given back with it.
    taken.swap(m_writeQueue);
    for (const _CAPTURE_RECORD* record : taken) m_writerShare.Remove(record->DeviceID, 1);
  }
  for (_CAPTURE_RECORD* record : taken) {
    const _CAPTURE_RECORD stored = StoredForm(*record);
    m_journal->Append(CaptureJournalEntry(stored), DescribeCapture(stored));
    Release(record);
  }
  m_journal->Sync();
  return taken.size();
}

bool CCapturePane::StoreJournal(XMysql& db) {
  if (!m_journal || !m_journal->HasEntries()) return true;
  bool lost = false;
  // Entries go through the same WriteOne as queued records. One that the server refuses for good
  // is also reported as stored, since WriteOne has logged and dropped it.
  m_journal->Replay([&](const Json::Value& entry) {
    _CAPTURE_RECORD record;
    if (!CaptureFromJournal(entry, record)) return CRecordJournal::kStored;  // not a capture: nothing to store
    lost = WriteOne(db, &record) == 0;
    return lost ? CRecordJournal::kConnectionLost : CRecordJournal::kStored;
  });
  return !lost;
}

// Each turn connects if needed, stores the journal, then takes one queued record; a lost
// connection is closed and the loop starts over. The settings are read once, when the thread
// starts.
int CCapturePane::ThreadDbSave() {
  const DbSettings account = GetSystemSettings().DbCfg;
  auto db = std::make_unique<XMysql>();
  OpenJournal(account);
  CRetryPause pause;
  m_bWriterConnected = false;
  while (m_writer->IsRunning() != 0) {
    if (!m_bWriterConnected.load()) {
      // While the database is away the queue goes to the journal, where a kill cannot take it.
      SpillToJournal();
      if (db->Open(account.DbHost.c_str(), account.DbScheme.c_str(), account.DbUser.c_str(), account.DbPass.c_str(),
                   account.DbPort)) {
        m_bWriterConnected = true;
      } else {
        m_writer->Wait(kReconnectWaitMs, kWriterWaitStepMs);
        continue;
      }
    }
    // What the journal holds is older than anything queued.
    if (!StoreJournal(*db)) {
      db->Close();
      m_bWriterConnected = false;
      m_writer->Wait(pause.Next(), kWriterWaitStepMs);
      continue;
    }
    _CAPTURE_RECORD* record = PopForWriter();
    if (record == nullptr) {
      // Up to 600 ms idle, ending early when the writer is told to stop or a record arrives.
      for (int waited = 0; waited < kWriterIdleWaitMs && m_writer->IsRunning() != 0; waited += kWriterPollMs) {
        if (WriterQueuedCount() > 0) break;
        Sleep(m_bDraining.load() ? 1 : kWriterPollMs);
      }
      continue;
    }
    _CAPTURE_RECORD stored = StoredForm(*record);
    const int done = WriteOne(*db, &stored);
    if (done == 0) {
      // Queued again before m_bWriting is cleared: in the other order StopWriter could see an
      // empty queue with nothing being written and end its drain too soon.
      RequeueForWriter(record);
      m_bWriting = false;
      LogWriter("connection lost or write refused for now, record kept for the next try", nullptr, __LINE__);
      db->Close();
      m_bWriterConnected = false;
      m_writer->Wait(pause.Next(), kWriterWaitStepMs);
      continue;
    }
    pause.Reset();
    m_bWriting = false;
    Release(record);
  }
  db->Close();
  m_bWriterConnected = false;
  return 0;
}

// Waits in 10 ms steps until the queue and the current write are done, the connection is lost or
// drainMs has passed.
void CCapturePane::StopWriter(int drainMs) {
  if (!m_writer) return;
  const bool running = m_writer->IsRunning() != 0;
  if (running && drainMs > 0) {
    m_bDraining = true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(drainMs);
    while ((WriterQueuedCount() > 0 || m_bWriting.load()) && m_bWriterConnected.load() && GetTickCount64() < deadline)
      Sleep(10);
    m_bDraining = false;
  }
  m_writer->Kill(-1);
  // The thread has ended: what it leaves goes to the journal, which the next connection or start stores.
  const size_t left = WriterQueuedCount();
  if (running && left > 0) {
    // Spilling on the caller's thread is possible because Kill has ended the writer. Without a
    // journal the records stay in the queue.
    const bool kept = m_journal != nullptr;
    SpillToJournal();
    LogWriter(kept ? "writer stopped, records left kept in the journal" : "writer stopped, records left unstored",
              nullptr, __LINE__, static_cast<int64_t>(left));
  }
}

size_t CCapturePane::QueuedCount() {
  win::CritSecLock lock(&m_lock);
  return m_display.size();
}

size_t CCapturePane::WriterQueuedCount() {
  win::CritSecLock lock(&m_lock);
  return m_writeQueue.size();
}

_CAPTURE_RECORD CCapturePane::CopyOf(const _CAPTURE_RECORD& record) {
  win::CritSecLock lock(&m_lock);
  return record;
}

size_t CCapturePane::PooledCount() {
  win::CritSecLock lock(&m_lock);
  return m_pool.size();
}

size_t CCapturePane::ItemCount() {
  win::CritSecLock lock(&m_lock);
  return m_items.size();
}

// A 2 means the display side still holds the record too, a 1 that the writer alone does.
std::vector<int32_t> CCapturePane::WriterRefCounts() {
  std::vector<int32_t> counts;
  win::CritSecLock lock(&m_lock);
  for (const _CAPTURE_RECORD* item : m_writeQueue) counts.push_back(item->RefCount);
  return counts;
}

// With a face limit of 6, a face with 6 more behind it is skipped and one with 5 is shown. The
// staff lookup runs for shown faces alone, which spares the database during a burst.
bool CCapturePane::HandToView(_CAPTURE_RECORD* record, int facesLeft,
                              const std::function<_CAPTURE_RECORD*(_CAPTURE_RECORD*)>& hand) {
  _CAPTURE_RECORD* back = record;
  bool changed = false;
  if (record->HasUser != 0 && record->FileType % 10 == 1) {
    if (facesLeft < m_nFaceLimit.load()) {
      changed = true;
      FillUserFace(*record);
      back = hand(record);
    }
  } else {
    changed = true;
    if (!record->ImagePath.IsEmpty()) back = hand(record);
  }
  // back is the record itself when it was not handed on, else whatever the view gave in return;
  // Release ignores a null.
  Release(back);
  return changed;
}

void CCapturePane::DrawOnOwner(CWnd* owner, const std::function<void(CDC*)>& draw,
                               const std::function<void()>& whileHidden) {
  if (owner == nullptr || !::IsWindow(owner->GetSafeHwnd())) return;
  if (!ui::WindowCanBeSeen(owner->GetSafeHwnd())) {
    if (whileHidden) whileHidden();
    return;
  }
  CDC* dc = owner->GetDC();
  if (dc == nullptr) return;
  draw(dc);
  // draw must not keep the dc, which is released as soon as it returns.
  owner->ReleaseDC(dc);
}
