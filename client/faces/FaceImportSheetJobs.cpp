// The face page's job thread: importing pictures (face check, staff record, registration at the camera's pace),
// sending staff faces (given members or a staff query read page by page), the failed-registration export at the
// end of both, and the synchronisation of the camera's faces into the staff table.
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/FileNameUtil.h"
#include "core/Md5.h"
#include "BaseClass/ShellHelpers.h"
#include "core/TextConvert.h"
#include "core/TextFill.h"
#include "core/WriteLog.h"
#include "core/XlsxHelper.h"
#include "client/AppServices.h"
#include "client/FaceStaffImport.h"
#include "client/SystemSettings.h"
#include "client/devices/DeviceRegistry.h"
#include "client/faces/FaceDetectClass.h"
#include "client/faces/FaceImportRows.h"
#include "client/faces/FaceImportSheetDlg.h"
#include "client/faces/FaceSdkCalls.h"
#include "mysql/XMysql.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/thread.h"

namespace {

// Least gap between the two progress posts of SendUserFaces, so that a fast run does not flood the
// window with messages.
constexpr uint64_t kProgressMs = 3000;
// Counted from m_nLastAddReplyMs and not from the start of the wait, so a newer reply time extends
// it.
constexpr uint64_t kConfirmWaitMs = 10000;

// Reads a missing column as empty text. Unlike operator[] it works on a const row and adds no
// entry for the absent name.
std::wstring Column(const RowFieldMap& row, const wchar_t* name) {
  auto it = row.find(name);
  return it != row.end() ? it->second : std::wstring();
}

// A file name for an id that would lead out of the picture folder: its MD5 in hex.
std::wstring SafeId(const std::wstring& id) {
  // An id that stays inside the folder is used unchanged, so its file name remains readable; the
  // hash is the exception.
  if (StaysInFolder(CString(id.c_str()))) return id;
  const std::string utf8 = win::WideToUtf8(id);
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<unsigned>(utf8.size()));
  unsigned char digest[16];
  Md5Final(digest, &context);
  wchar_t hex[40] = {};
  // Each step writes two hex digits and a terminator that the next step overwrites. The last one
  // starts at 30 and ends at 32, within the 40 characters.
  for (int i = 0; i < 16; ++i) std::swprintf(hex + 2 * i, 3, L"%02x", digest[i]);
  return hex;
}

}  // namespace

// Decides when sending may go on after too many pictures are in flight. The first call merely
// starts the clock, as holdBackStart 0 means that no hold is running. Later calls compare the held
// time with the camera's reported capacity, and the longer the hold, the less capacity is asked
// for. Releasing resets the clock and sets inFlight to 50 minus the capacity.
void FaceSendPacing::HoldBack(uint64_t now, int capacity) {
  if (holdBackStart == 0) {
    holdBackStart = now;
    return;
  }
  const uint64_t held = now - holdBackStart;
  // After a minute the hold ends whatever the capacity, with inFlight capped at 9: capacity 45
  // gives 5, capacity 10 would give 40 and becomes 9.
  if (held > 60000) {
    holdBackStart = 0;
    inFlight = 50 - capacity >= 10 ? 9 : 50 - capacity;
  } else if (held > 30000) {
    // Between 30 and 60 seconds a capacity of 7 is enough and gives inFlight 43; at 6 or less the
    // clock keeps running towards the one-minute release.
    if (capacity > 6) {
      holdBackStart = 0;
      inFlight = 50 - capacity;
    }
  } else if (capacity >= 48) {
    // In the first 30 seconds the camera has to be nearly empty again: capacity 48 leaves inFlight
    // at 2.
    holdBackStart = 0;
    inFlight = 50 - capacity;
  }
}

// One list serves two uses: the values of the import call in DoCheckAndSaveDbRecord and the
// columns of the failed-registration workbook. A change of names or order reaches both.
const std::vector<std::string>& CFaceImportSheetDlg::ImportColumns() {
  static const std::vector<std::string> columns = {"UserName", "UserCardID", "DeptName", "StartTM", "EndTM", "DeptID",
                                                   "RuleID",   "Face1",      "Face2",    "Face3",   "UserID"};
  return columns;
}

const std::vector<std::string>& CFaceImportSheetDlg::PictureColumns() {
  static const std::vector<std::string> columns = {"Face1", "Face2", "Face3"};
  return columns;
}

int CFaceImportSheetDlg::StartFaceJob(int kind) {
  // Set before Start, because Thread reads the kind as its first step.
  m_nJobKind = kind;
  return Start(kJobStackBytes);
}

void CFaceImportSheetDlg::SetImportSource(const attend::ImportRowList& rows, const std::wstring& folder,
                                          int checkFaces) {
  m_importRows = rows;
  m_strImportFolder = folder;
  m_nImportCheckFaces = checkFaces;
  // SendImportRow adds an id only when it is absent, so users left from an earlier job would
  // otherwise stay in the map.
  m_sendUsers.clear();
}

std::wstring CFaceImportSheetDlg::LastExportFolder() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_strLastExport;
}

// Sets what the next send job works on. A null device keeps the current camera. A device without a
// login handle ends the call once the query is stored, so camera, caption and users stay as they
// were.
int CFaceImportSheetDlg::SetSendTarget(const UserRowMap& users, const _DEVICE_INFO* device,
                                       const std::wstring& staffQuery) {
  m_strStaffQuery = staffQuery;
  if (device != nullptr) {
    const int64_t handle = DeviceLoginHandle(device->id);
    if (handle == 0) return 0;
    m_nLoginHandle = handle;
    m_device = *device;
    m_strDeviceCaption =
        std::wstring(GetText("STR_TIP_SELECTDEVINFO_INFO", L"选择设备:").GetString()) + device->name.GetString();
  }
  // The caller may pass m_sendUsers itself, in which case there is nothing to copy.
  if (&users != &m_sendUsers) m_sendUsers = users;
  return 0;
}

// Body of the job thread. Synchronisation has its own path; import and send share the reset, the
// loop, the wait for the camera's confirmations and the export at the end. A stop request skips
// that ending, but the connection is still closed.
int CFaceImportSheetDlg::Thread() {
  if (m_nJobKind == kJobSync) return SyncFacesToStaff();
  auto runs = [this] { return m_bStop.load() == 0; };
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // The job assumes an empty camera queue of 50 until a reported value replaces it. The face
    // rows are cleared with it, since an open face of an earlier job would hold up the final wait
    // and be exported.
    m_nDeviceCapacity = 50;
    m_faceRows.clear();
    for (int& c : m_counters) c = 0;
  }
  m_list.DeleteAllItems();
  m_exportUsers.clear();
  FaceSendPacing pacing;
  XMysql db;
  std::wstring lastUserId;
  int emptyAnswers = 0;
  while (runs()) {
    if (Wait(10, 10) == 0 && !runs()) break;
    if (m_nJobKind == kJobSend && !m_strStaffQuery.empty()) {
      // False means either no connection or an empty page. Only empty pages are counted, so the
      // job ends after three in a row, while a lost database is retried until the job is stopped.
      if (!ReadStaffPage(db, lastUserId, emptyAnswers)) {
        if (emptyAnswers >= 3) break;
        continue;
      }
    }
    if (m_nJobKind == kJobSend) {
      SendUsers(pacing);
      // Without a query the given members are sent once. With one, the loop goes on to the next
      // page after dropping the users that the export no longer needs.
      if (m_strStaffQuery.empty()) break;
      KeepOpenExportUsers();
      continue;
    }
    if (m_nJobKind == kJobImport) {
      CFaceDetectClass::CreateInstance();
      if (!OpenJobConnection(db)) break;
      LoadDepartments(db);
      const std::string folder = win::WideToUtf8(m_strImportFolder);
      uint64_t lastProgress = NowMs();
      int index = 0;
      // The index is not advanced here: DoCheckAndSaveDbRecord moves it by reference for each row
      // it finishes. It leaves it alone only when it returns -1, which happens on a stop, and the
      // stop ends this loop as well.
      while (runs() && index < static_cast<int>(m_importRows.size())) {
        attend::ImportRow& row = m_importRows[static_cast<size_t>(index)];
        const int result = DoCheckAndSaveDbRecord(row, "2", index, db, folder);
        if (result == 0) {
          // The row is sent after it is stored, because storing may have replaced its UserID and
          // the face id is built from that.
          SendImportRow(row, pacing, lastProgress);
        } else if (result != -1) {
          // A row that did not get in shows its outcome.
          const int listRow = m_list.InsertItem(m_list.GetItemCount(), win::Utf8ToWide(row["UserID"]).c_str());
          if (listRow >= 0) {
            m_list.SetItemText(listRow, 2, win::Utf8ToWide(row["UserName"]).c_str());
            m_list.SetItemText(listRow, 5, win::Utf8ToWide(row["zDataResult"]).c_str());
          }
        }
      }
    }
    break;
  }
  if (runs()) {
    {
      std::lock_guard<std::mutex> lock(m_stateLock);
      // Restarts the confirmation wait at the end of sending; otherwise an old reply time could
      // use it up before the last pictures are answered.
      m_nLastAddReplyMs = NowMs();
    }
    while (runs() && NowMs() - LastAddReplyMs() <= kConfirmWaitMs && HasOpenFaces()) Wait(100, 100);
    if (runs()) ExportFailedRegistrations();
    // 1, 1 marks the end of the job, against the 0, 0 that SendUserFaces posts on the way.
    if (runs()) PostMessage(WM_FACE_PROGRESS, 1, 1);
  }
  db.Close();
  return 0;
}

// A face counts as open while its value in m_faceRows is anything but -1. KeepOpenExportUsers and
// the export use the same test.
bool CFaceImportSheetDlg::HasOpenFaces() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  for (const auto& [faceId, row] : m_faceRows)
    if (row != -1) return true;
  return false;
}

// 0 stands for no login, and is also the answer while there is no device registry.
int64_t CFaceImportSheetDlg::DeviceLoginHandle(int64_t deviceId) {
  return DeviceRegistry() != nullptr ? DeviceRegistry()->GetLoginHandle(deviceId) : 0;
}

// Keeps a connection that is already open, so it can be called before each page. A failure is
// shown on the page, and the caller decides whether to retry or give up.
bool CFaceImportSheetDlg::OpenJobConnection(XMysql& db) {
  if (db.IsOpen()) return true;
  const DbSettings settings = GetSystemSettings().DbCfg;
  if (db.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(), settings.DbPass.c_str(),
              settings.DbPort)) {
    return true;
  }
  PostText(200, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
  return false;
}

// Replaces m_sendUsers with the next page of the staff query. The last UserID read is handed to
// StaffPageQuery as the starting point of the following page, so lastUserId has to survive between
// calls. Rows with the same UserID collapse into one entry, the later row winning.
bool CFaceImportSheetDlg::ReadStaffPage(XMysql& db, std::wstring& lastUserId, int& emptyAnswers) {
  m_sendUsers.clear();
  if (!OpenJobConnection(db)) {
    // Slows the caller's retry loop down while the database cannot be reached.
    Wait(1000, 100);
    return false;
  }
  XMysqlRecordList rows;
  int64_t count = 0;
  const std::string query = faces::StaffPageQuery(m_strStaffQuery, lastUserId);
  db.Select_SQL_V1(query.c_str(), rows, count);
  for (const XMysqlRecord& record : rows) {
    if (m_bStop.load() != 0) break;
    RowFieldMap row;
    for (const auto& [name, value] : record.m_Fields) row[name] = value;
    const std::wstring id = Column(row, L"UserID");
    m_sendUsers[id] = std::move(row);
    // Follows the order of the query's rows and not the sorted order of the map; the two can
    // differ, as the map compares ids as text.
    lastUserId = id;
  }
  if (m_sendUsers.empty()) {
    ++emptyAnswers;
    return false;
  }
  emptyAnswers = 0;
  return true;
}

int CFaceImportSheetDlg::SendUsers(FaceSendPacing& pacing) {
  uint64_t lastProgress = NowMs();
  for (const auto& [id, row] : m_sendUsers) {
    if (m_bStop.load() != 0) break;
    // The untouched row is kept for the resend and the workbook, because SendUserFaces empties the
    // picture columns of its copy.
    m_exportUsers[id] = row;
    RowFieldMap work = row;
    // The first call takes all the pictures and returns 0; the next finds the columns empty and
    // returns -1, which ends the loop. A user without pictures ends it at once.
    while (m_bStop.load() == 0 && SendUserFaces(work, pacing, lastProgress) == 0) {
    }
  }
  return 0;
}

// Drops the rows of users with no open face, so that m_exportUsers does not grow with each page of
// a long query. Rows of open faces must stay, as the export takes picture paths and names from
// them.
void CFaceImportSheetDlg::KeepOpenExportUsers() {
  std::set<std::wstring> open;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // A face id is the user id plus one digit for the picture, so cutting the last character gives
    // the user: "10012" belongs to user 1001.
    for (const auto& [faceId, row] : m_faceRows)
      if (row != -1 && !faceId.empty()) open.insert(win::AnsiToWide(faceId.substr(0, faceId.size() - 1)));
  }
  std::erase_if(m_exportUsers, [&open](const auto& entry) { return open.count(entry.first) == 0; });
}

// Turns an import row into the wide-character form used for sending. For a repeated UserID
// m_sendUsers keeps the first row, while m_exportUsers takes the latest, whose pictures are the
// ones being sent.
int CFaceImportSheetDlg::SendImportRow(const attend::ImportRow& row, FaceSendPacing& pacing, uint64_t& lastProgress) {
  RowFieldMap user;
  for (const auto& [name, value] : row) user[win::AnsiToWide(name)] = win::Utf8ToWide(value);
  const std::wstring id = Column(user, L"UserID");
  if (m_sendUsers.find(id) == m_sendUsers.end()) m_sendUsers[id] = user;
  m_exportUsers[id] = user;
  return SendUserFaces(user, pacing, lastProgress);
}

// Sends the user's pictures one at a time through three gates: room in the SDK's send buffer,
// capacity at the camera, and the number in flight. A closed gate means a short wait and a fresh
// look at all three. Returns 0 when pictures were taken or the job was stopped, and -1 when there
// was none to take. The picture columns of user are emptied on the way, so callers pass a copy.
int CFaceImportSheetDlg::SendUserFaces(RowFieldMap& user, FaceSendPacing& pacing, uint64_t& lastProgress) {
  auto runs = [this] { return m_bStop.load() == 0; };
  static const wchar_t* const kPictures[] = {L"Face1", L"Face2", L"Face3"};
  int index = 0;
  int taken = 0;
  uint64_t lastPicture = NowMs();
  for (;;) {
    const long level = m_pSdk->SendBufferSize(m_nLoginHandle.load());
    if (runs() && FaceSendPacing::BufferFull(level)) {
      JobWait(200, 200);
    } else {
      if (NowMs() - lastProgress > kProgressMs) {
        PostMessage(WM_FACE_PROGRESS, 0, 0);
        lastProgress = NowMs();
      }
      if (FaceSendPacing::WaitForCapacity(NowMs(), lastPicture, DeviceCapacity())) {
        JobWait(1000, 100);
      } else {
        // Also restarted on turns that end in the hold-back below, so that waiting there does not
        // count towards the capacity wait.
        lastPicture = NowMs();
        // RegisterPicture raises the count and HoldBack lowers it. HoldBack is called about once a
        // second here until it finds enough capacity or enough time has passed.
        if (pacing.inFlight > FaceSendPacing::kMaxInFlight) {
          JobWait(1000, 100);
          pacing.HoldBack(NowMs(), DeviceCapacity());
        } else {
          int column = -1;
          for (int i = index; i < 3 && column < 0; ++i)
            if (!Column(user, kPictures[i]).empty()) column = i;
          if (column < 0) return taken == 0 ? -1 : 0;
          const std::wstring path = user[kPictures[column]];
          // Emptied before the attempt, so a picture that fails is not picked again and the
          // caller's repeat loop comes to an end.
          user[kPictures[column]].clear();
          index = column;
          ++taken;
          // The digit is the zero-based picture column: Face3 of user 1001 registers as "10012".
          // It must stay a single character, because other methods cut exactly one to get the user
          // id back.
          RegisterPicture(user, Column(user, L"UserID") + std::to_wstring(index), path, pacing);
          ++index;
        }
      }
    }
    if (!runs()) return 0;
  }
}

// Has the window thread make the add call and waits for its answer. An empty message counts as
// sent. A code below -100 is counted and dropped at once; any other message is retried after 300
// ms, up to 200 attempts, and a nonzero code left at the end goes into the counters.
void CFaceImportSheetDlg::RegisterPicture(const RowFieldMap& user, const std::wstring& faceId,
                                          const std::wstring& path, FaceSendPacing& pacing) {
  auto runs = [this] { return m_bStop.load() == 0; };
  int32_t result = 0;
  for (int attempts = 0; runs();) {
    // Shared between both threads, because this side may stop waiting while the window still holds
    // the request. Each attempt gets a new one, so its State starts unanswered.
    auto request = std::make_shared<_FACE_ADD_REQUEST>();
    request->FaceId = faceId;
    request->UserId = Column(user, L"UserID");
    request->PicturePath = path;
    request->Username = Column(user, L"UserName");
    request->No = Column(user, L"UserCardID");
    request->Ps = Column(user, L"DeptName");
    request->StartTime = Column(user, L"StartTM");
    request->EndTime = Column(user, L"EndTM");
    request->Type = Column(user, L"DeptID");
    auto* holder = new std::shared_ptr<_FACE_ADD_REQUEST>(request);
    // The posted message carries the holder to the window. If the post fails nobody will receive
    // it, so it is freed here.
    if (!::PostMessage(GetSafeHwnd(), WM_FACE_ADD_REQUEST, reinterpret_cast<WPARAM>(holder), 0)) delete holder;
    // -100000 means not answered yet. 300 turns of 200 ms give the window up to a minute, and a
    // stop ends the wait early.
    for (int i = 0; i < 300 && runs() && request->State.load() == -100000; ++i) JobWait(200, 200);
    std::wstring message;
    result = 0;
    // Code and text are read only after State has changed, so the answering side has to fill them
    // in before it sets State.
    if (request->State.load() != -100000) {
      result = request->ResultCode;
      message = request->MessageText;
    }
    if (message.empty()) {
      // Reached for a request still unanswered after the minute too: its message is empty, and it
      // is taken as in flight and not sent twice.
      ++pacing.inFlight;
      break;
    }
    if (result < -100) {
      std::lock_guard<std::mutex> lock(m_stateLock);
      ++m_counters[faces::kCountOther];
      return;
    }
    JobWait(300, 100);
    if (++attempts >= 200) break;
  }
  if (result != 0) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // The below -100 case can still occur here, when such a code came with an empty message and
    // left the loop as sent.
    ++m_counters[result < -100 ? faces::kCountOther : faces::kCountInvalidFile];
  }
}

// Sleeps in steps so that a stop is noticed after one step at most: 1000 ms in steps of 100 reacts
// within about 100. Returns 1 while the job may go on and 0 once it is stopped.
int CFaceImportSheetDlg::JobWait(int milliseconds, int step) {
  for (int waited = 0; waited < milliseconds && m_bStop.load() == 0; waited += step) Sleep(static_cast<DWORD>(step));
  return m_bStop.load() == 0 ? 1 : 0;
}

// Fills the cache that spares DoCheckAndSaveDbRecord a query for each row. After a failed query
// the cache stays as it was, and departments missing from it go through InsertDepart.
void CFaceImportSheetDlg::LoadDepartments(XMysql& db) {
  XMysqlRecordList rows;
  int64_t count = 0;
  if (!db.Select_SQL_V1(attend::kDepartListQuery, rows, count)) return;
  for (const XMysqlRecord& record : rows) {
    const std::wstring id = record.GetValue(L"DeptID");
    m_departCache[std::wcstoll(id.c_str(), nullptr, 10)] = {{L"DeptID", id},
                                                           {L"DeptName", record.GetValue(L"DeptName")}};
  }
}

// Takes one row from department to stored person: settle the department, check and stage the
// pictures, run the import procedure, then keep or drop the staged files. Returns 0 when stored,
// -2 when a picture fails the check, -3 when the person was not stored, and -1 on a stop. rowIndex
// advances in all cases but the last, and the row carries its outcome in zDataResult.
int CFaceImportSheetDlg::DoCheckAndSaveDbRecord(attend::ImportRow& row, const char* defaultDept, int& rowIndex,
                                                XMysql& db, const std::string& folderUtf8) {
  const std::string whiteList = CStringToUtf8(GetText("INNSER_GRP_2", L"白名单"));
  // The department: the built-in one, a known one, or a new one.
  if (row["DeptID"].empty()) {
    row["DeptID"] = defaultDept;
    row["DeptName"] = whiteList;
  } else {
    const int64_t id = faces::LeadingNumber(row["DeptID"]);
    if (m_departCache.count(id) != 0) {
      row["DeptID"] = std::to_string(id);
    } else {
      const int64_t value = attend::InsertDepart(db, id, row["DeptName"]);
      if (value > 0) {
        row["DeptID"] = std::to_string(value);
        // Cached under the id that InsertDepart returned, so later rows naming that id do not
        // insert it again.
        m_departCache[value] = {{L"DeptID", win::Utf8ToWide(row["DeptID"])},
                                {L"DeptName", win::Utf8ToWide(row["DeptName"])}};
        Json::Value entry;
        entry["ac"] = "import";
        entry["DeptID"] = row["DeptID"];
        entry["DeptName"] = row["DeptName"];
        entry["f"] = "FaceImportSheetDlg";
        entry["ln"] = __LINE__;
        entry["func"] = "CFaceImportSheetDlg::DoCheckAndSaveDbRecord";
        g_WriteLog.Write(entry, 2);
      } else {
        // A department that could not be added does not cost the person the import: the row falls
        // back to the default one.
        row["DeptID"] = defaultDept;
        row["DeptName"] = whiteList;
      }
    }
  }
  faces::NormaliseImportRow(row);
  if (m_bStop.load() != 0) return -1;
  // Without the staff page's import (FaceStaffImport) no row can be stored: each is refused below.
  IFaceStaffImport* staff = FaceStaffImport();
  // A person's pictures replace the files of the same name only once the person is stored: a row the
  // procedure refuses leaves the registered face as it was.
  attend::StagedFaceList staged;
  const int check = staff != nullptr ? staff->CheckImportFaces(row, "UserID", PictureColumns(), folderUtf8,
                                                               m_nImportCheckFaces, staged)
                                     : 0;
  // Each return after the picture check has to pass through this first, with keep true only for a
  // stored person; otherwise staged files would be left undecided.
  auto settle = [&](bool keep) {
    if (staff != nullptr) staff->CommitImportFaces(staged, keep);
  };
  if (m_bStop.load() != 0) {
    settle(false);
    return -1;
  }
  if (check != 0) {
    settle(false);
    ++rowIndex;
    const faces::TextRef text = faces::FaceCheckFailureText(check);
    const CString failure = FillText(GetText(text.key, text.text), {NumberText(faces::FaceCheckPictureNumber(check))});
    row["AddTM"] = row["zDataResult"] = CStringToUtf8(failure);
    return -2;
  }
  const std::string call = attend::ImportUserCall(faces::ImportCallValues(row, ImportColumns()));
  if (m_bStop.load() != 0) {
    settle(false);
    return -1;
  }
  std::string result;
  const bool ran = staff != nullptr && db.ExecSqlStr(call, result);
  // "-1" is the procedure's refusal, so a call that ran is not enough to keep the pictures.
  settle(ran && result != "-1");
  if (ran && result != "-1") {
    // An empty or one-character UserID gives way to the id the procedure returned, and the faces
    // are then registered under that id.
    if (row["UserID"].size() < 2) row["UserID"] = result;
    row["zDataResult"] = "OK";
    // staff cannot be null here, because ran is true only if it was set.
    staff->UpdateImportExtras(db, result, row);
    ++rowIndex;
    return 0;
  }
  row["AddTM"] = CStringToUtf8(GetText("IMPORT_STATE_TIP_FAIL", L"导入失败"));
  row["zDataResult"] = "Fail";
  ++rowIndex;
  return -3;
}

// Gives the open faces a second try, waits for the replies, and writes those still open to a
// workbook with copies of their pictures. Returns 0 when nothing was left or the workbook was
// saved, -1 on a stop before the export, and -2 when the workbook could not be saved.
int CFaceImportSheetDlg::ExportFailedRegistrations() {
  auto runs = [this] { return m_bStop.load() == 0; };
  std::map<std::string, int> faceRows;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Works on a copy, because the resend takes m_stateLock again in RegisterPicture, and a
    // std::mutex must not be locked twice by one thread.
    faceRows = m_faceRows;
  }
  uint64_t lastProgress = NowMs();
  FaceSendPacing pacing;
  int resent = 0;
  for (const auto& [faceId, row] : faceRows) {
    if (!runs()) break;
    if (row == -1 || faceId.empty()) continue;
    // A copy again, so the paths survive for the workbook. All of the user's pictures are sent,
    // not just the open one. An unknown user yields an empty row, for which SendUserFaces sends
    // nothing.
    RowFieldMap user = m_exportUsers[win::AnsiToWide(faceId.substr(0, faceId.size() - 1))];
    SendUserFaces(user, pacing, lastProgress);
    ++resent;
  }
  if (!runs()) return -1;
  if (resent == 0) return 0;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nLastAddReplyMs = NowMs();
  }
  while (runs() && NowMs() - LastAddReplyMs() <= kConfirmWaitMs) {
    if (!HasOpenFaces()) return 0;
    JobWait(100, 100);
  }
  if (!runs()) return -1;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Read afresh: faces confirmed during the second try are now -1 and stay out of the workbook.
    faceRows = m_faceRows;
  }
  const std::wstring folder = RegFailFolder();
  ::CreateDirectory(folder.c_str(), nullptr);
  ::CreateDirectory((folder + L"faceData").c_str(), nullptr);
  bool unsaved = false;
  XlsxRowWriter* writer = nullptr;
  int written = 0;
  const std::vector<std::string>& columns = ImportColumns();
  static const wchar_t* const kPictures[] = {L"Face1", L"Face2", L"Face3"};
  for (const auto& [faceId, row] : faceRows) {
    if (!runs()) break;
    if (row == -1 || faceId.empty()) continue;
    // Created at the first open face, so no workbook is started when the last one closes in the
    // meantime.
    if (writer == nullptr) {
      writer = XlsxNewWriter(folder + kRegFailWorkbook);
      if ((unsaved = writer == nullptr)) break;
      std::map<std::wstring, std::wstring> header;
      // The header goes through the same row function as the data, with each column name as its
      // own value.
      for (const std::string& name : columns) header[win::Utf8ToWide(name)] = win::Utf8ToWide(name);
      XlsxAppendTextRow(writer, columns, header);
    }
    const std::wstring userId = win::AnsiToWide(faceId.substr(0, faceId.size() - 1));
    auto found = m_exportUsers.find(userId);
    const RowFieldMap user = found != m_exportUsers.end() ? found->second : RowFieldMap();
    for (int i = 0; i < 3; ++i) {
      const std::wstring path = Column(user, kPictures[i]);
      if (path.empty()) continue;
      // Numbered from 1 to match the column names, whereas the face id counts from 0: Face3 of
      // user 1001 is face "10012" but file "1001_3.jpg".
      const std::wstring copy = folder + L"faceData\\" + SafeId(userId) + L"_" + std::to_wstring(i + 1) + L".jpg";
      // Passing an error code keeps copy_file from throwing on the job thread; a picture that
      // cannot be copied still leaves its row in the workbook.
      std::error_code error;
      std::filesystem::copy_file(win::ToNativePath(path), win::ToNativePath(copy),
                                 std::filesystem::copy_options::overwrite_existing, error);
    }
    XlsxAppendTextRow(writer, columns, user);
    ++written;
  }
  if (writer != nullptr) {
    if (written > 0 && XlsxSaveWriter(writer)) {
      {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // Set after the save succeeds, so LastExportFolder does not name a folder without its
        // workbook.
        m_strLastExport = folder;
      }
      OpenExportFolder(folder);
    } else {
      unsaved = written > 0;
    }
    XlsxFreeWriter(writer);
  }
  if (unsaved) {
    Json::Value entry;
    entry["ac"] = "faces";
    entry["msg"] = "failed-registration workbook not saved: " + win::WideToUtf8(folder + kRegFailWorkbook);
    entry["func"] = "ExportFailedRegistrations";
    WRITE_LOG(entry, 1);
    PostText(kRegFailUnsavedId, L"%ls", (folder + kRegFailWorkbook).c_str());
    return -2;
  }
  return 0;
}

// Builds the export path from the local time, to the second. CreateDirectory makes one level at a
// time, so the Export root is created here first and the caller creates the stamped folder inside
// it.
std::wstring CFaceImportSheetDlg::RegFailFolder() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t stamp[40];
  std::swprintf(stamp, 40, L"%04d-%02d-%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  const std::wstring exportRoot = m_strProgramFolder + L"Export\\";
  ::CreateDirectory(exportRoot.c_str(), nullptr);
  return exportRoot + stamp + L"\\";
}

// On the job thread: the page names the workbook and opens its folder on the window thread.
void CFaceImportSheetDlg::OpenExportFolder(const std::wstring& folder) {
  PostText(kRegFailExportedId, L"%ls", (folder + kRegFailWorkbook).c_str());
}

// Adds the checked faces of the list to the staff table and writes each row's outcome into column
// 5. The index moves on only when a row is settled. People already in the table are left
// unchanged.
int CFaceImportSheetDlg::SyncFacesToStaff() {
  auto runs = [this] { return m_bStop.load() == 0; };
  const int rows = m_list.GetItemCount();
  for (int i = 0; i < rows; ++i) m_list.SetItemText(i, 5, m_list.GetCheck(i) ? L"" : L"--");
  const DbSettings settings = GetSystemSettings().DbCfg;
  XMysql db;
  std::map<std::wstring, std::wstring> departments;
  const std::wstring skip = GetText("IDS_SYNRET_SKIP", L"跳过").GetString();
  const std::wstring exists = GetText("IDS_SYNRET_ING", L"跳过").GetString();
  const std::wstring saveError = GetText("IDS_SYNRET_SAVEERR", L"保存失败").GetString();
  const std::wstring ok = GetText("IDS_SYNRET_OK", L"同步成功").GetString();
  const std::wstring pictureFailed = GetText("IDS_SYNRET_DOWNLOAD_IMGFAIL", L"同步图片失败").GetString();
  const std::wstring badUserId = GetText("IDS_SYNRET_BAD_USERID", L"人员ID不是数字，未保存").GetString();
  int refused = 0;
  for (int i = 0; runs() && i < rows;) {
    if (!m_list.GetCheck(i)) {
      m_list.SetItemText(i, 5, skip.c_str());
      ++i;
      continue;
    }
    auto cell = [&](int column) { return std::wstring(m_list.GetItemText(i, column).GetString()); };
    const std::wstring userId = cell(0), faceId = cell(1), name = cell(2), card = cell(3), deptName = cell(4),
                       deptId = cell(7);
    std::wstring start = cell(8), end = cell(9);
    // The staff table keys on a number: a face the camera got elsewhere under another id can never be stored,
    // and is refused here rather than left to the server's refusal.
    if (!faces::IsStaffUserId(userId)) {
      m_list.SetItemText(i, 5, badUserId.c_str());
      ++refused;
      ++i;
      continue;
    }
    // Ids that would lead out of the folder get a safe name; the camera's picture is never cached under it.
    const std::wstring pictureName = faces::FacePictureName(userId, faceId);
    const bool named = StaysInFolder(CString(pictureName.c_str()));
    const std::wstring path = m_strProgramFolder + L"userface\\" +
                              (named ? pictureName : SafeId(userId) + L"_" + SafeId(faceId) + L".jpg");
    // Requested before the database work so that the picture can arrive meanwhile; the result is
    // looked for after the insert. A picture already on disk is not fetched again.
    if (named && !::PathFileExistsW(path.c_str())) RequestFacePicture(userId, faceId, L"");
    JobWait(10, 10);
    if (!db.IsOpen() && !db.Open(settings.DbHost.c_str(), settings.DbScheme.c_str(), settings.DbUser.c_str(),
                                 settings.DbPass.c_str(), settings.DbPort)) {
      PostText(200, L"%ls", GetText("CONNECT_DB_ERROR", L"连接数据库失败").GetString());
      JobWait(1000, 100);
      // The index stays, so the same row is tried again after a second until the database answers
      // or the job is stopped.
      continue;
    }
    // Department ids are numbers in the staff tables: a row without one (the program's own face send leaves it
    // empty for a person without a department) joins the default department 0 and adds no department.
    const bool numericDept =
        !deptId.empty() && deptId.size() < 19 &&
        std::all_of(deptId.begin(), deptId.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    const std::wstring storedDept = numericDept ? deptId : L"0";
    // The departments are loaded when the first numeric one turns up, and not again once the map
    // holds an entry.
    if (numericDept && departments.count(deptId) == 0 && departments.empty()) {
      XMysqlRecordList list;
      int64_t count = 0;
      db.Select_SQL_V1(attend::kDepartListQuery, list, count);
      for (const XMysqlRecord& record : list) {
        if (!runs()) break;
        departments[record.GetValue(L"DeptID")] = record.GetValue(L"DeptName");
      }
    }
    if (numericDept && departments.count(deptId) == 0) {
      if (attend::InsertDepart(db, std::wcstoll(deptId.c_str(), nullptr, 10), win::WideToUtf8(deptName)) > 0)
        departments[deptId] = deptName;
    }
    XMysqlRecord existing;
    int64_t found = 0;
    const std::string lookup = faces::SyncedStaffLookup(userId);
    db.GetFirtRecord(lookup.c_str(), existing, found);
    if (found > 0) {
      m_list.SetItemText(i, 5, exists.c_str());
      ++i;
      continue;
    }
    faces::ClampValidity(start, end);
    const std::string insert = faces::SyncedStaffInsert(userId, name, card, path, storedDept, start, end);
    int64_t value = 0;
    if (!db.ExecSql(insert, value)) {
      m_list.SetItemText(i, 5, saveError.c_str());
    } else {
      bool present = false;
      // Gives the requested picture up to two seconds, 20 checks 100 ms apart. The person is
      // stored by now, so a missing picture changes only the text shown.
      for (int tries = 0; tries < 20 && runs(); ++tries) {
        if ((present = ::PathFileExistsW(path.c_str()) != FALSE)) break;
        JobWait(100, 100);
      }
      m_list.SetItemText(i, 5, present ? ok.c_str() : pictureFailed.c_str());
    }
    ++i;
  }
  if (runs()) {
    PostMessage(WM_FACE_PROGRESS, 1, 1);
    if (refused > 0)
      SetPageMessage(FillText(GetText("IDS_SYNRET_REFUSED_COUNT", L"同步结束：%d条人员ID不是数字，未保存"),
                              {NumberText(refused)})
                         .GetString());
  }
  db.Close();
  return 0;
}
