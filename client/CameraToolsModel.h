// CCameraToolsModel: what the camera tools page knows of the cameras it found, without a window. It keeps the three
// device maps (serial -> record, login handle -> serial, login handle -> camera added by address), takes search
// results and logs new cameras in, turns the SDK's status events and auxiliary replies into the records' texts and
// states, and sends the batch commands to a list of cameras named by serial number. Whatever the list must show
// goes out through IToolsView as posts; the page writes the cells on its UI thread.
//
// Ownership: the page owns one model for its whole life; the model owns the records.
// Locking: one lock (m_lock) guards the three maps, the records in them and the not-activated count. Search
// results, senders and the page's handlers run on the UI thread; OnStatusEvent and OnAuxResponse run on the SDK's
// callback threads. No SDK call is made under the lock: a record is copied under it, the call made, and the
// outcome stored under it again (dropped when the camera is gone meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/SearchDeviceInfo.h"

class CLang;

// Row refresh codes of WM_TOOLS_ROW_UPDATE (which cells the page rewrites from the record).
enum : int {
  kRowStateAction = 0,   // columns 4 and 5
  kRowVersions = 1,      // columns 6 and 7
  kRowUid = 2,           // column 2 := P2P UID text
  kRowLoggedIn = 100,    // no cell: the automatic upgrade check after a login
  kRowAddedSerial = 1000,  // columns 2 (reported serial), 4, 5, 6, 7
  kRowAddedTwice = 1001,   // no cell: a camera added by address was listed already; its row goes
};

// What the model asks of the page. Called from any thread; implementations only post.
class IToolsView {
 public:
  // A record with a login handle changed: refresh its row by the code.
  virtual void PostRowUpdate(LONGLONG loginHandle, int code) = 0;
  // Many records changed at once (a batch command's send outcomes): refresh each row (login handle, code).
  virtual void PostRowUpdates(const std::vector<std::pair<LONGLONG, int>>& rows) {
    for (const auto& [loginHandle, code] : rows) PostRowUpdate(loginHandle, code);
  }
  // A record without a login handle changed its texts: refresh columns 4 and 5 of the camera's row.
  virtual void PostSerialRowUpdate(const std::string& serial) = 0;

 protected:
  ~IToolsView() = default;
};

class CCameraToolsModel {
 public:
  CCameraToolsModel(IToolsView* view, CLang* lang);
  ~CCameraToolsModel();
  CCameraToolsModel(const CCameraToolsModel&) = delete;
  CCameraToolsModel& operator=(const CCameraToolsModel&) = delete;

  // Search ----------------------------------------------------------------------------------------------------
  // Logs every camera out and forgets the searched and the added ones (HandleSerialMap keeps its entries).
  void LogoutAllDevices();
  // One search result (UI thread). appendRow is called for a camera not yet listed and returns its new row
  // number. A camera without login is logged in (fastUpload: IP_NET_DVR_SetFastUploadMode on the new login). A
  // logged-in camera stays where it is when an answer for its serial names another address or control port: that
  // answer is kept as the record's conflict, logged, and shown as the row's action text. Only the address an
  // address change of this model gave the camera moves its login without asking (and logs in there with the same
  // account). Returns the record as its row must show it.
  _SEARCH_DEVICE_INFO AddSearchResult(int status, const _IPC_SEARCH_RECORD& record,
                                      const std::function<int()>& appendRow, bool fastUpload);
  // The operator's choice of a conflict: logs the camera out where it is and in at the address that answered
  // for its serial, with the same account. 0 logged in there, -1 the serial has no conflict, -2 the login call
  // was refused.
  int MoveToConflictAddress(const std::string& serial, bool fastUpload);
  // Records in DeviceSearchMap, and of those with a not-activated serial.
  void Counts(int* devices, int* notActivated);

  // Camera SDK news (any thread) --------------------------------------------------------------------------------
  int OnStatusEvent(LONGLONG loginHandle, int event, const char* data);
  int OnAuxResponse(LONGLONG loginHandle, int command, int status, const char* data);

  // Records -----------------------------------------------------------------------------------------------------
  // Copies of the record of a login handle / serial; false when there is none.
  bool CopyByHandle(LONGLONG loginHandle, _SEARCH_DEVICE_INFO* record, std::string* serial = nullptr);
  bool CopyBySerial(const std::string& serial, _SEARCH_DEVICE_INFO* record);
  // What a row refresh of the code writes, copied without the rest of the record (the search data, the device
  // information, the texts other codes write).
  struct RowTexts {
    int row = -1;
    LONGLONG loginHandle = 0;
    CString state, action, oldVersion, newVersion;
    std::string uid, reportedSerial, serial;
  };
  bool CopyRowTexts(LONGLONG loginHandle, int code, RowTexts* texts);
  // The texts of many refreshes (login handle, code) under one lock, in their order; a login without record gets
  // texts with login handle 0. Entries already in texts are reused: only the fields of each entry's code are set.
  void CopyRowTexts(const std::vector<std::pair<LONGLONG, int>>& rows, std::vector<RowTexts>* texts);
  // The row now showing the serial's camera (after a sort).
  void SetRow(const std::string& serial, int row);
  // The same for the camera of a login handle, also one added by address still waiting for its serial.
  void SetRowByHandle(LONGLONG loginHandle, int row);
  // Stores the action text of the serial's camera and posts its refresh; false when the camera is not known.
  bool SetActionText(const std::string& serial, const CString& text);
  // Applies f to the serial's record under the lock; false when there is none.
  bool Update(const std::string& serial, const std::function<void(_SEARCH_DEVICE_INFO&)>& f);
  // A camera added by address, waiting for its serial number (its login handle already known).
  void AddAddedDevice(LONGLONG loginHandle, const _SEARCH_DEVICE_INFO& record);
  // Copies of the cameras added by address that still wait for their serial number.
  std::vector<_SEARCH_DEVICE_INFO> AddedDevices();

  // Batch senders: each camera named (in row order) gets one command and its outcome as action text --------------
  // -1 when the command text is missing (nothing sent), else 0. The command number is the text's leading digits;
  // subCommand goes out as it is (the configuration window's mirror passes its own).
  int BatchWriteAUXString(const std::vector<std::string>& serials, const char* messageType, const char* command,
                          const char* data, const CString& action, int subCommand = 0);
  int BatchPTZControl(const std::vector<std::string>& serials, const char* command, const CString& action);
  int BatchFormatStorage(const std::vector<std::string>& serials, const char* data, const CString& action);
  void BatchSetLanguage(const std::vector<std::string>& serials, const char* language);
  // The configuration window's media upload (channel, file name, data, size) repeated on each camera but the model
  // device; a call with channel and size -1 uploads nothing and is not repeated.
  void BatchUploadMediaFile(const std::vector<std::string>& serials, LONG channel, const char* file, const char* data,
                            LONG size, const CString& action);

  // Address changes by serial number (no login needed; the UI thread waits for each camera, pump between them) ---
  typedef std::function<void(const std::string& serial)> MarkRow;
  // Automatic: the SDK proposes each camera's address; mask and gateway are this computer's.
  void ChangeAddressAuto(const std::vector<std::string>& serials, const std::string& mask, const std::string& gateway,
                         const MarkRow& markRed, const std::function<void()>& pump);
  // Manual (fixed false): consecutive host addresses of the subnet from the settings' address; fixed: that address
  // for every camera. Each camera keeps its own MAC address in the request.
  void ChangeAddress(const std::vector<std::string>& serials, const _IPC_SEARCH_RECORD& settings, bool fixed,
                     const MarkRow& markRed, const std::function<void()>& pump);
  // The dialog's template: the first known camera's record with this computer's mask, gateway and DNS servers
  // and a proposed address; false when no serial is known.
  bool MakeAddressTemplate(const std::vector<std::string>& serials, _SEARCH_DEVICE_INFO* info);

  // Configuration download, factory restore ------------------------------------------------------------------------
  // Asks every camera that had a connection event for its configuration file, written into folder (ending in a
  // separator) as "<ip>_config.xml" ("<ip>_<serial>_config.xml" for a second camera of the same address in one run).
  // The progress follows as status events.
  void DownloadConfigs(const std::vector<std::string>& serials, const CString& folder);
  // Resets every camera by its search record (twice), waits waitMs pumping, then restarts the logged-in ones.
  void RestoreFactory(const std::vector<std::string>& serials, int waitMs, const std::function<void()>& pump);

  // Firmware upgrade and configuration upload -----------------------------------------------------------------------
  // Checks of the file a batch upload sends, in this order.
  enum : int {
    kUploadFileOk = 0,
    kUploadFileEmptyPath = -1,
    kUploadFileMissing = -2,
    kUploadFileUnreadable = -3,
    kUploadFileSize = -4,  // firmware 1 KiB to 100 MiB, configuration 32 B to 4 MiB, both ends included
  };
  static int CheckUploadFile(const CString& path, bool firmware);
  // Sends the file to each camera (firmware or configuration); the outcome of each send is its action text.
  void UpgradeDevice(const std::string& serial, bool firmware, const CString& path);
  // Each camera gets the first "*.bin" (by name) of the base folder's sub-folder named by the first word of its
  // old version (of two or more words), else of the base folder; the camera layer gets the file's path in the
  // program's narrow (code page 936) form. Returns the number of cameras named.
  int UpgradeFromFolders(const std::vector<std::string>& serials, const CString& baseFolder);

  // Cameras added by address ------------------------------------------------------------------------------------
  // Walks start to end (host order, at most 500 values), skips addresses already listed, appends a row for each
  // (appendRow(address) returns its number), logs it in, tells loggedIn the row and its login handle, and files it
  // until its serial number is known. Returns the number of cameras added.
  int AddByAddress(uint32_t start, uint32_t end, const std::string& user, const std::string& password, int port,
                   const std::set<std::string>& listed, const std::function<int(const std::string&)>& appendRow,
                   const std::function<void(int row, LONGLONG loginHandle)>& loggedIn = {});

  // The page's language changed: the texts of the SDK's answers are looked up again.
  void ReloadTexts();

  // The login handle of the camera shown in an open batch configuration window (0: none).
  LONGLONG m_lModelDevice = 0;
  // Tick count source (tests set a clock of their own).
  std::function<ULONGLONG()> m_tickCount;
  // Test seams of a login: right after the login call returned its handle (a search result's or an address's), and
  // once a search result's handle is filed (before an event that came earlier is applied).
  std::function<void(LONGLONG loginHandle)> m_afterLogin;
  std::function<void(LONGLONG loginHandle)> m_afterFiling;

 private:
  // Starts an upload on a logged-in camera: its upgrade state first (the upload's progress may arrive before the
  // call returns), then the call; a refused call puts the state back and shows failed, an accepted one shows
  // started unless the upload's own texts already stand. True when the camera took it.
  bool StartUpload(const std::string& serial, const _SEARCH_DEVICE_INFO& record, bool firmware,
                   const std::function<LONG()>& upload, const CString& failed, const CString& started);
  // The record filed under a login handle, with its serial and its count of action texts.
  struct Filed {
    const std::string* serial;
    _SEARCH_DEVICE_INFO* record;
    uint64_t* actionSeq;
  };
  // Null record when the handle names no record; the pointers stay valid while the lock is held.
  Filed FindFiledLocked(LONGLONG loginHandle);
  // The record filed under a serial (null record when none), through m_serialCache.
  Filed FindBySerialLocked(const std::string& serial);
  _SEARCH_DEVICE_INFO* FindByHandleLocked(LONGLONG loginHandle, std::string* serial = nullptr);
  // The connection event kept for a login whose handle was not filed yet (-1: none), marked for its replay.
  int TakeUnroutedStateLocked(LONGLONG loginHandle);
  // Logs the record's account in at the address of `at` (fastUpload on the new login) and runs the login seam; the
  // handle, 0 when the call was refused.
  LONGLONG LoginAt(const _IPC_SEARCH_RECORD& at, const _SEARCH_DEVICE_INFO& account, bool fastUpload);
  // Files a new login handle under the serial; the connection event kept for it (-1: none). The lock is held.
  int FileLoginLocked(LONGLONG handle, const std::string& serial);
  // An address change the camera took: its next answer from that address moves its login.
  void ExpectMove(const std::string& serial, const _IPC_SEARCH_RECORD& change);
  // Files another address's answer for a logged-in serial as its conflict; the record as its row must show it.
  _SEARCH_DEVICE_INFO NoteConflict(const std::string& serial, const _IPC_SEARCH_RECORD& record);
  // replay: a kept connection event applied once its login's handle is filed (dropped when a newer one came).
  int ApplyStatusEvent(LONGLONG loginHandle, int event, const char* data, bool replay);
  // A row refresh, posted once the lock is released: a post may wake the UI thread, and the SDK's other answers
  // would wait on the lock meanwhile. code < 0: nothing to post.
  struct RowPost {
    LONGLONG loginHandle = 0;
    int code = -1;
    std::string serial;  // only for a record without login handle
  };
  void Post(const RowPost& post);
  // Stores the action text; the caller holds the lock and posts the returned refresh after releasing it.
  [[nodiscard]] RowPost SetRowActionTextLocked(const std::string& serial, _SEARCH_DEVICE_INFO& record,
                                               const CString& text);
  // The sender walk: for each known camera, send(its login handle, 0 when none) outside the lock, then store the
  // outcome text (if any). The cameras' handles are read under one lock before the sends and the outcomes stored
  // under one lock after them, so that the SDK's answers arriving meanwhile seldom wait for the lock.
  void Walk(const std::vector<std::string>& serials, const std::function<bool(LONGLONG loginHandle, CString* text)>& send);
  CString Suffixed(const CString& action, LONG result);
  void OnVersionReply(LONGLONG loginHandle, const std::string& version);
  // The camera's answer to an upload: a refusal fails the upgrade at once; a configuration it took has succeeded.
  // A firmware it took waits for the version after the restart.
  void OnUploadResult(LONGLONG loginHandle, const char* data);
  void OnSerialReply(LONGLONG loginHandle, const char* data);
  void OnUidReply(LONGLONG loginHandle, const char* data);
  CString Text(const char* key, const wchar_t* defaultText);
  // Text of an answer, looked up once per language; the caller holds the lock.
  const CString& AnswerTextLocked(const char* key, const wchar_t* defaultText);

  IToolsView* m_pView;
  CLang* m_pLang;
  std::recursive_mutex m_lock;
  DeviceSearchMap m_deviceSearchMap;
  std::map<LONGLONG, std::string> m_handleSerialMap;
  std::map<LONGLONG, _SEARCH_DEVICE_INFO> m_addedDeviceMap;
  // Serial -> the address an address change of this model gave the camera, until its answer from there came.
  std::map<std::string, std::string> m_expectedMoves;
  // The last connection event of logins whose handle is not filed yet (bounded).
  std::map<LONGLONG, int> m_unroutedStates;
  // Logins whose kept event waits to be applied; a newer connection event of the login cancels it.
  std::set<LONGLONG> m_replayPending;
  // Counts the action texts stored per serial, so that a send's outcome never hides the answer that beat it.
  std::map<std::string, uint64_t> m_actionSeq;
  // The answers' texts by key (the keys are literals): a batch command's answers arrive all at once, one thread
  // each, and every look-up in the language would take its lock.
  std::map<std::string_view, CString> m_answerTexts;
  // FindFiledLocked's answers by login handle, so that 200 answers at once do not each search the maps by serial
  // under the lock. An entry goes when its handle is filed anew; all go when the records are forgotten (records
  // and counts are never erased one by one).
  std::unordered_map<LONGLONG, Filed> m_filedCache;
  // The same by serial, for the sender walks: 200 checked cameras cost 200 hashed look-ups instead of two tree
  // searches each. Only serials that name a record are kept; all go with the records.
  std::unordered_map<std::string, Filed> m_serialCache;
};
