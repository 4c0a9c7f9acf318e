// CAttendDevRegRecordDlg: the device record reader, run modally by the recognition records page for one
// camera. It reads the camera's recognition log page by page (command 760 with a time range) and pulls it into
// attend_record: the pictures come inline or are fetched by name (761) into "opendoor_rec" under the device's
// save folder, and each record is written once through p_Attend_AddFaceRecordV2 after a duplicate check.
//
// Picture files: "rec_" + name + ".jpg", where a camera-supplied name that cannot stand as a file name (or is
// longer than 200 bytes) is replaced by the hex MD5 digest of it, for checks and writes alike; nothing is written outside the folder.
//
// Threads: the window thread runs the dialog and the camera replies (OnAuxResponse, handed on by the records
// page); the page's job thread runs one page request or the pull with its own database connection. The record
// objects are owned by m_records; each is at any time in one of the waiting map, the requested map, the ready
// list or the free list (all under m_queueLock), or in the hands of the pull while it is written. The list,
// the picture-row map and the shown picture belong to the window thread.
//
// Page answers: once the reader has asked for a page it lists one answer per page asked. The page number, the
// page state and whether the page asked has had its answer change together under m_pageLock, and the job thread
// records a request there before it sends it, so an answer that comes before the send returns finds it. An answer
// naming another page than the one asked (a late one, or one of an earlier pull), a second answer for the page
// asked (a late answer after the page was asked again, or one answer handed over twice) and an answer after a
// pull ended are dropped. Of a camera that names no page in its answers, an answer that begins with the record
// the answer listed last began with is that page again, and is dropped even when the next page is already asked.
// Answers coming to a reader that has asked for nothing yet are listed as they come.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BaseClass/AttendRecordBaseDlg.h"
#include "BaseClass/ImageEx.h"
#include "client/CaptureRecord.h"
#include "platform/ui/datetime.h"

class XMysql;

class CAttendDevRegRecordDlg : public CAttendRecordBaseDlg {
  DECLARE_DYNAMIC(CAttendDevRegRecordDlg)

 public:
  static constexpr int kPageCommand = 760;
  static constexpr int kPictureCommand = 761;
  static constexpr int kMaxWaiting = 50;
  static constexpr int kMaxPicturesOut = 5;
  static constexpr uint64_t kPageRetryMs = 10000;
  static constexpr uint64_t kPictureRetryMs = 5000;
  static constexpr uint64_t kStatusMs = 2000;
  static constexpr int kIdleWaitMs = 50;
  static constexpr size_t kMaxRequestChars = 2047;
  // Longer camera names are kept under their digest, so that "rec_" + name + ".jpg" fits a file name.
  static constexpr size_t kMaxPictureNameBytes = 200;
  // A Base64 picture longer than this is not decoded (no camera picture comes near it).
  static constexpr size_t kMaxPictureBase64 = 16u << 20;

  CAttendDevRegRecordDlg(CWnd* parent, const wchar_t* lang);
  ~CAttendDevRegRecordDlg() override;

  // The device (or none: the earlier one stays) and its login handle; makes the picture folder.
  void SetDeviceRecord(const _DEVICE_INFO* device, LONGLONG loginHandle);
  // A camera reply for this reader (window thread); the caller keeps and frees the text. Returns 0.
  int OnAuxResponse(LONGLONG loginHandle, DWORD command, const char* text);
  // The picture the camera named `name` (its own bytes, which need not be UTF-8): 1 the file exists (the record
  // names it), 0 asked for, -1 the request cannot be built.
  int RequestRecordPicture(_CAPTURE_RECORD* record, const std::string& name);

  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnPaint() override;
  int DrawExtra(CDC* memDc, CDC* targetDc, const CRect& client, bool freshlyRendered) override;
  void OnDestroy() override;
  int LoadText() override;
  void PlaceTexts();
  int Thread() override;

  afx_msg void OnSearch();
  afx_msg void OnPrevPage();
  afx_msg void OnNextPage();
  afx_msg void OnSyncRecords();
  afx_msg void OnListClickMsg(NMHDR* notify, LRESULT* result);
  void OnListDblClick(NMHDR* notify, LRESULT* result) override;
  // Shows list row `item` (what a click does).
  void ShowRow(int item);

  // The file a picture name is kept in ("rec_" + safe name + ".jpg" in the picture folder).
  CString PicturePath(const std::string& name) const;
  // The file-name form of a camera name: the name when it can stand as a file name, else its hex MD5.
  static std::string SafePictureName(const std::string& name);

  // Counts for the status line and the tests.
  size_t WaitingCount();
  size_t RequestedCount();
  size_t ReadyCount();

  CDateTimeCtrl StartTimePicker;
  CDateTimeCtrl EndTimePicker;
  _DEVICE_INFO Device;
  CString DeviceName;
  CString PictureFolder;
  std::atomic<int64_t> LoginHandle{0};
  // Written under m_pageLock; read anywhere. PageState: 0 answered (the next page may be asked), -1 the empty
  // page after the last was answered, else the tick of the last request of the page.
  std::atomic<int> PageNumber{0};
  std::atomic<int64_t> PageState{0};
  std::atomic<int> PicturesSent{0};
  std::atomic<int> Skipped{0};
  std::atomic<int> Saved{0};
  int ShownRow = -1;
  std::wstring StartText;
  std::wstring EndText;
  std::map<std::string, int> PictureRows;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // Seams of the camera and the clock (tests replace them).
  virtual uint64_t NowMs();
  virtual void SendPageRequest(const std::string& body);
  virtual void SendPictureRequest(const std::string& body);
  DECLARE_MESSAGE_MAP()

 private:
  bool ReadTimeRange();
  bool DeviceReady();
  void StartThread(int page);
  // The page the pull asks for now (the state records the request before it is sent), or 0 for none yet.
  int NextPageToAsk(uint64_t now);
  // Whether a page answer is listed (window thread); steps the page state when it is. `namedPage` is the page
  // the answer names, if it names one; `firstRecord` what identifies its first record (empty: it has none).
  bool TakePageAnswer(std::optional<int> namedPage, const std::string& firstRecord);
  // True (and says so in the status line) while a stopped pull is still ending: no button starts anything then.
  bool StillEnding();
  void PageReply(const void* root);
  void PictureReply(const void* root);
  // Writes the decoded picture; false, with no file written, for one that decodes to nothing or declares more
  // than kMaxPicturePixels.
  bool WritePicture(const CString& path, const char* base64);
  _CAPTURE_RECORD* TakeFree();
  void PutFree(_CAPTURE_RECORD* record);
  std::string PageBody(int page);
  void SendPage(int page);
  int Pull();
  void PicturePass(uint64_t now, uint64_t& pictureTime);
  // 1 written, 0 a duplicate, -1 a database failure (the record goes back to the front of the ready list).
  int StoreRecord(XMysql& db, _CAPTURE_RECORD* record);
  void DrawPicture();

  CListCtrl& List() { return m_list; }
  enum class PageAsk { kNone, kOutstanding, kAnswered };
  std::mutex m_pageLock;
  PageAsk m_pageAsk = PageAsk::kNone;  // under m_pageLock
  std::string m_listedFirstRecord;      // under m_pageLock: the first record of the answer listed last
  std::recursive_mutex m_queueLock;
  std::vector<std::unique_ptr<_CAPTURE_RECORD>> m_records;
  std::map<std::string, _CAPTURE_RECORD*> m_waiting;
  std::map<std::string, _CAPTURE_RECORD*> m_requested;
  std::deque<_CAPTURE_RECORD*> m_ready;
  std::list<_CAPTURE_RECORD*> m_free;
  CImageEx m_picture;
  bool m_bHasPicture = false;
  bool m_bListReady = false;
};
