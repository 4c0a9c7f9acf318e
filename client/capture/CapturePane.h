// CCapturePane: what the three capture panes share: the pooled copies of the captures the receive path hands
// them, the display queue with the display thread that shows them in the pane's view, and the writer queue
// with the writer thread that stores them in the database over a connection of its own.
//
// Ownership: a copy is held by every thread that still has to look at it (RefCount: 2 when both the display
// thread and the writer take it, 1 when only the writer does); whoever brings the count to 0 returns it to the
// free pool. The pane owns every copy it made and frees them all when it goes; a view hands back what it still
// holds before the pane is deleted. The derived pane's destructor calls StopThreads first, so neither thread
// meets a half-destroyed pane.
//
// Threads: AddCaptureRecord runs on the main window's worker (the only producer); the display thread takes one
// record at a time, at most 50 a pass, and has the view redraw once after a pass that changed it; the writer
// thread stores the writer queue oldest first. The pane lock guards the pool, both queues, both counts and the
// reference counts, and is never held while calling the view or the database. The user-face cache and the
// display thread's connection belong to the display thread alone.
//
// Bounds: the writer queue is shared fairly between cameras (CFairShare by device id): past kMaxWriterQueued a
// camera keeps only its share, and its newer captures are refused (AddCaptureRecord -20), which the worker
// asks first (HasRoomFor) so that a refused capture writes no picture. The pool keeps kMaxPooled copies; the
// rest are freed, so the memory of a burst goes back.
//
// Writer connection rules: every record gets a receive key when it arrives, so that sending it twice stores it
// once. A statement that failed because the connection was lost, or that the server refused for a passing reason
// (XMysql::IsTransientError), puts its record back at the head of the writer queue after a growing pause
// (CRetryPause), which the writer moves into its record journal (client/RecordJournal.h) while it is not connected; it
// reconnects every 900 ms, stores the journal, then goes on in arrival order. Only a statement the server
// refuses is run once more, then logged and dropped. Texts are escaped on the writer's connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ThreadClass.h"
#include "client/CaptureReceivers.h"
#include "client/CaptureRecord.h"
#include "client/FairShare.h"
#include "platform/win/sync.h"

class CDC;
class CRecordJournal;
class CWnd;
class XMysql;
struct DbSettings;
class CCapturePane;

// The writer thread of a capture pane: runs the pane's ThreadDbSave.
class CCaptureDbSaveThread : public CThreadClass {
 public:
  explicit CCaptureDbSaveThread(CCapturePane* pane) : m_pPane(pane) {}
  ~CCaptureDbSaveThread() override { Kill(-1); }
  int Thread() override;

 private:
  CCapturePane* m_pPane;
};

class CCapturePane : public CThreadClass, public ICapturePane {
 public:
  static constexpr int kBatch = 50;
  static constexpr int kIdleWaitMs = 200;
  // Captures waiting for display beyond this many lose their display share oldest first (the writer still
  // stores them): the view shows the newest.
  static constexpr size_t kMaxQueued = 2000;
  // Records waiting for the writer beyond this many (a database away for hours, a camera that floods) are
  // refused for the cameras over their share, counted and logged, so that neither uses up the memory nor costs
  // the other cameras their captures.
  static constexpr size_t kMaxWriterQueued = 100000;
  // Free copies the pool keeps; a writer queue that drains after this many records gives the heap's free pages
  // back (HeapCompact).
  static constexpr size_t kMaxPooled = 512;
  static constexpr size_t kCompactAfterRecords = 4096;
  static constexpr int kThreadStackBytes = 64000;
  static constexpr int kReconnectWaitMs = 900;
  static constexpr int kWriterIdleWaitMs = 600;
  static constexpr int kWriterWaitStepMs = 300;
  static constexpr int kWriterPollMs = 10;
  static constexpr int kStopDrainMs = 5000;
  static constexpr size_t kMaxStatementBytes = 102399;
  // The user-face cache: above this many entries only those used within kCacheKeepMs stay, at most kCacheTrimTo.
  static constexpr size_t kCacheMax = 10000;
  static constexpr size_t kCacheTrimTo = 5000;
  static constexpr uint64_t kCacheKeepMs = 1800;

  struct UserFace {
    uint64_t tick = 0;  // last use, on the 64-bit millisecond clock
    CString path;
    CString dept;
  };

  CCapturePane();
  ~CCapturePane() override;
  CCapturePane(const CCapturePane&) = delete;
  CCapturePane& operator=(const CCapturePane&) = delete;

  // Copies the capture into a pooled item for the display thread (while it runs) and the writer. 0 queued;
  // -1 the display thread stopped while the record was taken; -10 refused by the pane (Accepts); -20
  // (kPaneOverShare) its camera is over its share of the writer queue (counted in Dropped).
  int AddCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) override;
  // Whether the writer queue takes a capture of the record's camera now.
  bool HasRoomFor(const _CAPTURE_RECORD& record) override;
  // The writer queue's bound (kMaxWriterQueued unless set; set before the first capture).
  void SetMaxWriterQueued(size_t records);
  // Lowers the copy's count; at 0 (or below) it returns to the free pool. Null is ignored.
  void Release(_CAPTURE_RECORD* record);

  int StartDisplay();
  // Stops the display thread and waits for it; the display shares of queued captures are released.
  void StopDisplay();
  // Stores what the writer holds for up to drainMs while its connection works, then stops it and logs how many
  // records it leaves unstored.
  void StopWriter(int drainMs = kStopDrainMs);
  // Writer first, then the display thread: what the derived destructors call.
  void StopThreads(int drainMs = kStopDrainMs);
  int Thread() override;
  // One pass of the display thread: at most 50 records, then one redraw when the view changed. True when the
  // pass emptied the queue.
  bool RunDisplayPass();
  // The writer thread's body.
  int ThreadDbSave();

  // Display limits, written by the owner view's layout and read by the display thread.
  std::atomic<int> m_nCaptureLimit{0};
  std::atomic<int> m_nFaceLimit{0};

  // Counters (any thread).
  int64_t Received() const { return m_nReceived.load(); }
  int64_t Written() const { return m_nWritten.load(); }
  int64_t Dropped() const { return m_nDropped.load(); }
  bool WriterConnected() const { return m_bWriterConnected.load(); }
  bool WriterRunning() { return m_writer && m_writer->IsRunning() != 0; }
  size_t QueuedCount();
  size_t WriterQueuedCount();
  size_t PooledCount();
  // A copy of a record the pane handed out, taken under the pane lock (its reference count changes under it).
  _CAPTURE_RECORD CopyOf(const _CAPTURE_RECORD& record);
  size_t ItemCount();
  // The reference counts of the records waiting for the writer, oldest first (for checks).
  std::vector<int32_t> WriterRefCounts();

  // Display thread only: fills the registered face (and department) of a recognised user from the staff
  // table through the cache. Returns true when the record got a face.
  bool FillUserFace(_CAPTURE_RECORD& record);
  std::map<int64_t, UserFace>& UserFaceCache() { return m_userFaces; }
  // How many staff lookups reached the database (display thread; for checks).
  int64_t LookupQueries() const { return m_nLookups.load(); }

  // The statement that stores one record, its texts escaped on the connection; empty stores nothing.
  virtual std::string BuildStatement(XMysql& db, const _CAPTURE_RECORD& record) = 0;

  // The folder of the writer's journal (default RecordJournalFolder()); set before the writer first starts.
  void SetJournalFolder(std::string folder) { m_strJournalFolder = std::move(folder); }

 protected:
  // Whether the display thread runs (AddCaptureRecord queues for display only then).
  virtual bool DisplayRunning() { return IsRunning() != 0; }
  // Whether the pane takes the record at all (the temperature pane takes only measured ones).
  virtual bool Accepts(const _CAPTURE_RECORD&) { return true; }
  virtual bool HasOwner() const = 0;
  // One record off the display queue; displayLeft records (facesLeft recognised) still wait behind it. The
  // implementation hands the display thread's share on or releases it; true when the view changed.
  virtual bool ShowRecord(_CAPTURE_RECORD* record, int displayLeft, int facesLeft) = 0;
  // What the strip panes' ShowRecord does: a recognised face goes to the view (hand) only while fewer than the
  // face limit wait behind it, any other capture when it has a picture; what the view gives back is released.
  // True when the view changed.
  bool HandToView(_CAPTURE_RECORD* record, int facesLeft,
                  const std::function<_CAPTURE_RECORD*(_CAPTURE_RECORD*)>& hand);
  // Draws the view after a pass that changed it.
  virtual void DrawView() = 0;
  // The panes' drawing: on the owner page's window through GetDC (the one use a display thread may make of a
  // window); nothing while the owner has no window. While the owner cannot be seen (its page or a page above it
  // hidden) nothing is drawn, which would go nowhere, and whileHidden runs instead: the page lets go of its
  // canvases, so that captures arriving behind another page do not build them again.
  static void DrawOnOwner(CWnd* owner, const std::function<void(CDC*)>& draw,
                          const std::function<void()>& whileHidden);
  // The staff table's three face pictures (Face1, Face2, Face3) and department of a user; false when the
  // query failed or found no such user. Tests replace it.
  virtual bool QueryUserFace(int64_t userId, CString faces[3], CString& dept);

  // The writer thread, with the source file stem and function its log entries name.
  void SetWriter(std::unique_ptr<CCaptureDbSaveThread> writer, const char* logFile, const char* logFunc) {
    m_writer = std::move(writer);
    m_szLogFile = logFile;
    m_szLogFunc = logFunc;
  }
  // The writer's journal kind (client/capture/CaptureJournal.h); a pane without one keeps no journal.
  void SetJournalKind(const char* kind) { m_szJournalKind = kind; }

  CRITICAL_SECTION m_lock;

 private:
  _CAPTURE_RECORD* TakeItem();                 // under m_lock
  void ReturnToPool(_CAPTURE_RECORD* item);    // under m_lock: the pool, or freed past kMaxPooled
  void QueueForWriter(_CAPTURE_RECORD* item);  // under m_lock, once WriterAdmits said yes
  bool WriterAdmits(const _CAPTURE_RECORD& record);  // under m_lock
  // The writer's side of its queue, keeping the cameras' shares: the oldest record (null when empty), and a
  // record put back at the head after a lost connection.
  _CAPTURE_RECORD* PopForWriter();
  void RequeueForWriter(_CAPTURE_RECORD* record);
  void NoteRefused();
  bool TakeDisplayRecord(_CAPTURE_RECORD*& record, int& displayLeft, int& facesLeft);
  // 1 done with the record (stored or refused twice), 0 the connection was lost and it went back to the head.
  int WriteOne(XMysql& db, _CAPTURE_RECORD* record);
  void LogWriter(const char* msg, const std::string* sql, int line, int64_t count = -1);
  static void GiveReceiveKey(_CAPTURE_RECORD& item);
  // What the writer stores of a record: its stored fields, with a camera time that is missing or far from now
  // replaced by now (client/CaptureTime.h); a far-off one is counted and logged.
  _CAPTURE_RECORD StoredForm(const _CAPTURE_RECORD& record);
  // Writer thread (or after it ended): the journal of the pane's kind for this database.
  void OpenJournal(const DbSettings& account);
  // Moves the whole writer queue into the journal and makes it durable; the count moved (0 without a journal).
  size_t SpillToJournal();
  // Stores what the journal holds; false when the connection was lost on the way.
  bool StoreJournal(XMysql& db);

  std::deque<_CAPTURE_RECORD*> m_display;
  std::deque<_CAPTURE_RECORD*> m_writeQueue;
  std::vector<_CAPTURE_RECORD*> m_pool;
  std::unordered_map<const _CAPTURE_RECORD*, std::unique_ptr<_CAPTURE_RECORD>> m_items;
  CFairShare<int64_t> m_writerShare{kMaxWriterQueued, SIZE_MAX};
  size_t m_nTakenSinceCompact = 0;  // under m_lock
  int m_nDisplayCount = 0;  // records in the display queue
  int m_nFaceCount = 0;     // of them with a recognition result
  std::unique_ptr<CCaptureDbSaveThread> m_writer;
  const char* m_szLogFile = "CapturePane";
  const char* m_szLogFunc = "CCapturePane::ThreadDbSave";
  const char* m_szJournalKind = nullptr;
  std::string m_strJournalFolder;
  std::unique_ptr<CRecordJournal> m_journal;  // the writer thread's, made when it starts
  std::map<int64_t, UserFace> m_userFaces;
  std::unique_ptr<XMysql> m_pLookupDb;
  bool m_bLookupOpen = false;
  std::atomic<int64_t> m_nReceived{0};
  std::atomic<int64_t> m_nWritten{0};
  std::atomic<int64_t> m_nDropped{0};
  std::atomic<int64_t> m_nLookups{0};
  int64_t m_nClockFarOff = 0;  // writer thread: records stored with the receive time for a far-off camera time
  std::atomic<bool> m_bWriterConnected{false};
  std::atomic<bool> m_bWriting{false};
  std::atomic<bool> m_bDraining{false};
};

// The display lookup's eligibility: a recognised record (Result 1) whose FaceId is one character longer than
// its UserId.
bool NeedsUserFaceLookup(const _CAPTURE_RECORD& record);
// The user id of a UserId text: its leading decimal digits as a 64-bit number, 0 when it starts otherwise.
int64_t UserIdNumber(const CString& userId);
