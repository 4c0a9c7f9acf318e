// CFaceImportSheetDlg: the face library page of the device management tab. It works on the camera clicked in
// the device tree: reads its face list, ticks, deletes and clears faces, shows a face's picture, and runs one
// job at a time on its job thread (100 send staff faces, 200 import pictures, 600 copy the camera's faces into
// the staff table). CSendUserFaceDlg is the same page as a pop-up.
//
// Replies: the face reply router (FaceReplyRouter.h) posts every face-library reply as a copy to the page's
// window (WM_FACE_AUX_REPLY); OnAuxResponse handles it on the window thread. A face list is parsed on a thread of
// its own (one list at a time, in the order they came; the result comes back through a mailbox shared with that
// thread and WM_FACE_LIST_PARSED) and copied into the list a slice at a time (WM_FACE_LIST_SLICE between slices),
// so input and painting go on during a long list; the copy ends when the page's device changes or the list is
// read again.
//
// The delete thread sends every batch to the camera the delete started on; while it or a job runs, the page keeps
// its device and its list (a device change and "读取列表" are refused).
//
// Threads and locking: the window thread runs the handlers, the replies and the face-add requests; the job
// thread and the delete thread post to it. The state they share (face-row map, counters, capacity, last add-reply
// time, unanswered deletes, list totals, page message) is under m_stateLock, which is never held across a
// SendMessage, a post that waits or a sleep. Face-add records are shared (std::shared_ptr) between the job and
// the window thread, so whichever lets go last frees one.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/ImageEx.h"
#include "BaseClass/controls/ReportCtrl.h"
#include "BaseClass/forms/FormField.h"
#include "client/ProjectRecords.h"
#include "client/StaffRecords.h"
#include "client/devices/DeviceSelectTarget.h"
#include "client/faces/FaceProtocol.h"

class XMysql;
class IFaceStaffImport;

class CFaceSdkCalls;
class CFaceImportSheetDlg;

// Window messages of the face library page.
#define WM_FACE_PROGRESS (WM_USER + 10)
#define WM_FACE_ADD_REQUEST (WM_USER + 11)
#define WM_FACE_ROW_STATUS (WM_USER + 12)
// wParam a heap copy of the reply text (delete[]), lParam a heap FaceAuxReply (delete).
#define WM_FACE_AUX_REPLY (WM_USER + 13)

// One face-add request of the import or send job, answered on the window thread.
struct _FACE_ADD_REQUEST {
  std::wstring FaceId;
  std::wstring UserId;
  std::wstring PicturePath;
  std::wstring Username;
  std::wstring No;
  std::wstring Ps;
  std::wstring StartTime;
  std::wstring EndTime;
  int32_t ResultCode = 0;
  int32_t ListRow = -1;
  std::atomic<int32_t> State{-100000};  // -100000 pending; 0 done
  std::wstring MessageText;
  std::wstring Type;
};

// A row status posted to the page (freed by the handler).
struct FaceRowStatus {
  int32_t row = -1;
  std::wstring text;
  int32_t code = 0;
};

// The login handle and reply value of a posted reply.
struct FaceAuxReply {
  int64_t loginHandle = 0;
  uint32_t value = 0;
};

// The pacing of the sender: pictures sent since the last estimate and the start of a hold-back.
struct FaceSendPacing {
  static constexpr int kBufferLimit = 32;
  static constexpr int kMinCapacity = 40;
  static constexpr uint64_t kCapacityWaitMs = 120000;
  static constexpr int kMaxInFlight = 10;
  int inFlight = 0;
  uint64_t holdBackStart = 0;
  // True while the camera is too full for the next picture (one picture per 120 s below capacity 40).
  static bool WaitForCapacity(uint64_t now, uint64_t lastPicture, int capacity) {
    return now - lastPicture <= kCapacityWaitMs && capacity < kMinCapacity;
  }
  static bool BufferFull(long level) { return level > kBufferLimit; }
  // While more than 10 pictures are in flight: re-estimates them from the capacity, at once from 48, after 30 s
  // above 6, after 60 s in any case.
  void HoldBack(uint64_t now, int capacity);
};

// The delete thread: runs the page's DoDeleteFaces.
class CDeleteThread : public CThreadClass {
 public:
  ~CDeleteThread() override;
  int Thread() override;
  CFaceImportSheetDlg* Owner = nullptr;
};

class CFaceImportSheetDlg : public CHttpRecordTBaseDialog, public CDeviceSelectTarget {
  DECLARE_DYNAMIC(CFaceImportSheetDlg)

 public:
  static constexpr int kJobSend = 100;
  static constexpr int kJobImport = 200;
  static constexpr int kJobSync = 600;
  static constexpr int kMaxPictureBytes = 307200;
  static constexpr int kMaxPictureSide = 1920;
  static constexpr int kDeleteHoldBack = 10;
  // The failed-registration workbook, and the PostText ids that bring its path to the window thread: saved, or
  // not (its place taken, not writable, the disk full).
  static constexpr const wchar_t* kRegFailWorkbook = L"regfail_records.xlsx";
  static constexpr int kRegFailExportedId = 300;
  static constexpr int kRegFailUnsavedId = 301;
  static constexpr uint64_t kForgetDeleteMs = 30000;
  // A slice of a face list copy ends after this many rows or this much time, whichever comes first.
  static constexpr size_t kListSliceRows = 400;
  static constexpr uint64_t kListSliceMs = 30;

  CFaceImportSheetDlg(CWnd* parent, const wchar_t* language);
  ~CFaceImportSheetDlg() override;

  BOOL OnInitDialog() override;
  int InitLayout() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  void OnDestroy() override;
  int LoadText() override;
  // Texts posted for the status line (766) show there; others (the jobs' database notices) have no control.
  int OnText(int id, const wchar_t* text) override;
  int SelectDevice(_DEVICE_INFO* device, bool sameItem) override;
  int Thread() override;

  // Face-library replies (window thread, from the router's posted copies; tests call it directly). 0.
  int OnAuxResponse(int64_t loginHandle, uint32_t value, const char* text);
  int RequestFacePicture(const std::wstring& userId, const std::wstring& faceId, const std::wstring& image);

  // Page operations.
  void ReadFaceList();
  void DeleteCheckedFaces();
  int DoDeleteFaces();
  void ClearDeviceFaces();
  std::wstring SendFaceAddRequest(const std::wstring& faceId, const std::wstring& userId,
                                  const std::wstring& picturePath, const std::wstring& userName, int32_t& resultCode,
                                  int32_t& listRow, const std::wstring& type, const std::wstring& startTime,
                                  const std::wstring& endTime, const std::wstring& ps, const std::wstring& no);
  std::wstring SendQueuedFaceAdd(_FACE_ADD_REQUEST& request);

  // Jobs (job thread).
  static const std::vector<std::string>& ImportColumns();  // the eleven columns of p_Attend_ImportUser
  static const std::vector<std::string>& PictureColumns();  // Face1, Face2, Face3
  int SendUsers(FaceSendPacing& pacing);
  // Drops from the export users those without a face the camera has not confirmed.
  void KeepOpenExportUsers();
  int SendImportRow(const attend::ImportRow& row, FaceSendPacing& pacing, uint64_t& lastProgress);
  int SendUserFaces(RowFieldMap& user, FaceSendPacing& pacing, uint64_t& lastProgress);
  int DoCheckAndSaveDbRecord(attend::ImportRow& row, const char* defaultDept, int& rowIndex, XMysql& db,
                             const std::string& folderUtf8);
  // 0 written or nothing to write, -1 stopped, -2 the workbook could not be saved (the page is told).
  int ExportFailedRegistrations();
  int SyncFacesToStaff();
  // The job's own connection opened when it is not (the import and the paged send never use the window
  // thread's); false, with the page told, when the server cannot be reached.
  bool OpenJobConnection(XMysql& db);
  // The send's next page of staff (paged send); false when the reading ended.
  virtual bool ReadStaffPage(XMysql& db, std::wstring& lastUserId, int& emptyAnswers);
  // Prepares a send: users, the device (its login handle) and a staff query. 0.
  int SetSendTarget(const UserRowMap& users, const _DEVICE_INFO* device, const std::wstring& staffQuery);
  // The import source's rows and settings for an import job.
  void SetImportSource(const attend::ImportRowList& rows, const std::wstring& folder, int checkFaces);
  // The folder the last export wrote ("" when none).
  std::wstring LastExportFolder();
  const UserRowMap& SendUsersMap() const { return m_sendUsers; }
  // Starts a job of a kind on the job thread (the button's checks are the caller's).
  int StartFaceJob(int kind);
  // The face-row map holds a face the camera has not confirmed.
  bool HasOpenFaces();

  // Row statuses from any thread.
  int PostRowStatus(int row, const std::wstring& text, int code);
  int PostFaceStatus(const char* faceId, const std::wstring& text, int code);
  int ShowFacePicture(const std::wstring& userId, const std::wstring& faceId, const std::wstring& image, int request);
  int DrawFacePicture();

  // Buttons and notifications.
  afx_msg void OnReadList();
  afx_msg void OnSelectAll();
  afx_msg void OnInvertSelection();
  afx_msg void OnBatchDelete();
  afx_msg void OnClearAll();
  afx_msg void OnSendUsers();
  afx_msg void OnImportPictures();
  afx_msg void OnSyncFaces();
  afx_msg void OnListClick(NMHDR* notify, LRESULT* result);
  afx_msg void OnListItemChanged(NMHDR* notify, LRESULT* result);
  afx_msg LRESULT OnFaceProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFaceAddRequest(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFaceRowStatus(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFaceAuxReply(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFaceListSlice(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFaceListParsed(WPARAM wParam, LPARAM lParam);

  // State for the jobs and the tests (each read takes the page lock).
  int64_t LoginHandle() const { return m_nLoginHandle.load(); }
  int Counter(int index);
  int DeviceCapacity();
  int UnansweredDeletes();
  int FaceRow(const std::string& faceId);  // -2 when not mapped
  std::wstring PageMessage();
  uint64_t LastAddReplyMs();
  CReportCtrl& FaceList() { return m_list; }
  bool DeleteRunning() { return m_deleteThread.IsRunning() != 0; }
  // A face list reply is still being parsed or copied into the list.
  bool ListCopyPending() const { return !m_listCopies.empty() || !m_listParses.empty(); }
  const std::wstring& ProgramFolder() const { return m_strProgramFolder; }

  // Seams: the camera SDK calls, the clock and the message box (tests replace them).
  void SetSdkCalls(CFaceSdkCalls* calls) { m_pSdk = calls; }
  virtual uint64_t NowMs();
  virtual int ShowBox(const wchar_t* text, const wchar_t* caption, UINT type);
  // The rights the page's buttons need; checked in every handler and each time the page is laid out.
  virtual bool HasPageRight(const char* module, const char* right);
  void ApplyRights();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

  // A job button's checks (device, busy); true when the job may start. A running job of the same kind is stopped.
  bool PrepareJob(int kind, int buttonId, const char* captionKey, const wchar_t* caption);
  void SetJobCaption(int buttonId, const char* key, const wchar_t* text);
  void RestoreJobCaptions();
  void ShowProgressText();
  bool HasDevice();

  void ListReply(int64_t loginHandle, int listRead, faces::ReplyElement& root);
  // Parses the oldest list reply waiting on a thread of its own (inline when no thread could be made).
  void ParseNextList();
  // Copies the next slice of the oldest list copy; true while rows of it are left.
  bool CopyListSlice();
  void EndListCopy();
  // A job or the delete thread still runs (its body may still be ending): the device and the list stay.
  bool WorkRunning();
  void AddReply(const faces::ReplyElement* root);
  void DeleteReply(const faces::ReplyElement& root);
  void PictureReply(const faces::ReplyElement& root);
  // Lowers the unanswered deletes by one answered user; forgets batches older than kForgetDeleteMs.
  void AnswerDelete();
  void ForgetOldDeletes();
  void SetPageMessage(const std::wstring& text);
  // Job helpers: a wait that a stop ends (1 when it ran out), one picture's registration, the import's
  // department cache, the login handle of a device, the folder an export opens.
  int JobWait(int milliseconds, int step);
  void RegisterPicture(const RowFieldMap& user, const std::wstring& faceId, const std::wstring& path,
                       FaceSendPacing& pacing);
  void LoadDepartments(XMysql& db);
  virtual int64_t DeviceLoginHandle(int64_t deviceId);
  virtual void OpenExportFolder(const std::wstring& folder);
  // The folder a new failed-registration workbook goes to: Export\<date_time>\ in the program folder, ending in
  // a backslash.
  virtual std::wstring RegFailFolder();
  // The staff pages' picker (many people) and import source dialog (StaffDialogs()); false when cancelled or
  // when no staff pages provide them.
  virtual bool PickStaff(UserRowMap& picked);
  virtual bool ChooseImportSource();

  CReportCtrl m_list;
  std::atomic<int64_t> m_nLoginHandle{0};
  _DEVICE_INFO m_device;
  std::mutex m_stateLock;  // the page state below
  int m_nDeviceCapacity = 0;
  int m_nListTotal = 0;
  int m_nListInvalid = 0;
  std::map<std::string, int> m_faceRows;
  int m_counters[faces::kFaceCounters] = {};
  std::wstring m_strPageMessage;
  uint64_t m_nLastAddReplyMs = 0;
  struct DeleteBatch {
    uint64_t sentMs;
    int remaining;
  };
  std::deque<DeleteBatch> m_deleteBatches;
  int m_nUnansweredDeletes = 0;

  std::wstring m_strProgramFolder;
  std::wstring m_strAwaitedPicture;
  int m_nTickGuard = 0;
  CStatic m_picture;
  CImageEx m_image;
  bool m_bHasImage = false;
  CDeleteThread m_deleteThread;
  std::atomic<int64_t> m_nDeleteHandle{0};  // the camera the running delete started on
  // Face list replies waiting to be copied, oldest first (window thread only). A copy belongs to the list read
  // it answers (m_nListRead) and to its login.
  struct ListCopy {
    int64_t loginHandle = 0;
    int listRead = 0;
    std::vector<faces::ReplyElement> entries;
    size_t next = 0;
  };
  std::deque<ListCopy> m_listCopies;
  int m_nListRead = 0;
  // List replies waiting to be parsed, oldest first; the front one is being parsed (window thread only).
  struct ListParse {
    int64_t loginHandle = 0;
    int listRead = 0;
    std::string text;
  };
  std::deque<ListParse> m_listParses;
  // Where the parsing thread leaves its result; shared with it, so that a page gone meanwhile frees nothing early.
  struct ParsedList {
    std::mutex lock;
    bool parsed = false;
    faces::ReplyElement root;
  };
  std::shared_ptr<ParsedList> m_parsedList;
  struct DeleteItem {
    int row;
    std::string userId;
    std::string faceId;
  };
  std::vector<DeleteItem> m_deleteItems;  // the ticked rows when the delete started
  bool m_bHasCloseButton = false;
  CFaceSdkCalls* m_pSdk;

  // Job inputs and the import's department cache.
  UserRowMap m_sendUsers;
  // Users whose faces were sent in this job, for the export; a paged send keeps only those with a face the camera
  // has not confirmed (a staff search may send many thousand users).
  UserRowMap m_exportUsers;
  std::wstring m_strStaffQuery;
  std::wstring m_strDeviceCaption;
  attend::ImportRowList m_importRows;
  std::wstring m_strImportFolder;
  int m_nImportCheckFaces = 0;
  std::map<int64_t, RowFieldMap> m_departCache;
  std::wstring m_strLastExport;
};
