// CCaptureReceiver: turns received capture reports into picture files and capture records, completes each
// record from the report's face elements, raises the face alarms and hands the record to the capture panes
// and the visitor screen.
//
// Ownership: the main window owns one; the reports and records it handles belong to the caller.
// Locking: ProcessReceivedRecord and everything it calls run on the main worker thread only. The two counters are
// atomic and may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/cstring.h"
#include "platform/win/types.h"

class CCameraDrops;
class ICaptureHost;
class ICapturePane;
class TiXmlElement;
struct _CAPTURE_RECORD;
struct _DEVICE_INFO;
struct _RECV_ITEM;
struct _ALARM_RECORD;

// Picture paths longer than this many characters are not written.
constexpr int kMaxPictureNameChars = 255;
// Objects ("Face" elements) of one report that are turned into records: no camera reports more in one picture,
// so the rest of a larger report is dropped (logged).
constexpr int kMaxReportObjects = 128;

// One object of a report: where its crop lies in the report's picture bytes (length 0: no crop).
struct CaptureObject {
  long long offset = 0;
  long long length = 0;
};
// What a report's XML says about its shape; the record's own fields are read beside it.
struct CaptureReport {
  int count = 0;       // "count"
  int dataLength = 0;  // "datalen": above 0, one whole picture that every object shows; else a crop per object
  int fileType = 0;    // "filetype", raised by 2 for a vehicle that is no motor vehicle (or was not described)
  int kind = 0;        // the row of the kinds table: fileType % 100, 5 for such a vehicle
  std::vector<CaptureObject> objects;  // the "Face" elements, at most count and kMaxReportObjects
  bool objectsDropped = false;         // more "Face" elements than those
  std::optional<std::wstring> plate;   // the plate number the caption shows (filetype 4 with a "num")
};

// Reads a report (root may be null: an empty report): its shape, and into record the capture time, the
// description and the kind's fields (face result and type, vehicle cycle/type/colour, plate colour and
// number). Missing or malformed numbers read as the C library reads them (leading digits, else 0); texts are
// UTF-8 with invalid sequences replaced. No files, no windows.
CaptureReport DecodeCaptureReport(const TiXmlElement* root, _CAPTURE_RECORD& record);
// The caption of a decoded report in the host's language: the kind's name, ":number" for a plate, the
// whole-picture suffix for filetype 1000 and above; a description of two characters or more replaces it.
CString CaptureCaption(ICaptureHost& host, const CaptureReport& report, const CString& description);

class CCaptureReceiver {
 public:
  explicit CCaptureReceiver(ICaptureHost& host) : m_host(host) {}
  CCaptureReceiver(const CCaptureReceiver&) = delete;
  CCaptureReceiver& operator=(const CCaptureReceiver&) = delete;

  // One report: a capture record per "Face" element, up to the report's "count" and kMaxReportObjects. The
  // pictures go to the kind's folder under the device's capture folder (CaptureSaveDir): one file for a whole
  // picture that all objects share, one per distinct crop, never more bytes than the report brought. A picture
  // that cannot be written leaves its records without a picture path. Every record gets its receive key from the
  // report (EventReceiveKey), and the pictures are named from it (CapturePictureName), so each workstation that
  // receives the report makes the same rows and the same picture names. Returns 0.
  int ProcessReceivedRecord(_RECV_ITEM* item);
  // Completes the record from "FaceRec"/"FaceExt" of the report's root and dispatches it. Returns 0.
  int ProcessFaceRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record, const TiXmlElement* root);
  // Face alarms, then the panes and the visitor screen. Returns 0.
  int DispatchCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record);

  int CaptureCount() const { return m_pCaptures->load(); }
  int RecognisedCount() const { return m_pRecognised->load(); }
  // Counts into the owner's counters instead of the receiver's own (they outlive the receiver).
  void SetCounters(std::atomic<int>* captures, std::atomic<int>* recognised) {
    m_pCaptures = captures;
    m_pRecognised = recognised;
  }
  // Where captures that no pane has room for are counted per camera (the queue's drops, which outlive the
  // receiver); none: they are not counted.
  void SetDrops(CCameraDrops* drops) { m_pDrops = drops; }
  // Logs (level 1) and hands to the host each camera whose drops are due (CCameraDrops::TakeDue): at most one
  // report a camera an interval, with the counts since the last. Worker thread; nowMs on the 64-bit clock.
  void ReportDrops(uint64_t nowMs);

 private:
  struct ReportPictures;

  // The panes a record goes to, in the order it is handed to them.
  std::vector<ICapturePane*> TargetPanes(const _CAPTURE_RECORD& record);
  // False when the record has panes to go to and none of them has room for its camera: then nothing of the
  // report is written.
  bool AnyPaneHasRoom(const _CAPTURE_RECORD& record);
  void NoteDropped(LONGLONG loginHandle, int64_t count);

  // Creates the folder (UTF-8) and its parents unless this receiver already did.
  void MakeFolder(const std::string& folder);
  // The file of one object's crop: written once per distinct crop, within the received bytes and the report's
  // crop budget; empty when there is none.
  CString CropPicture(ReportPictures& pictures, const CaptureObject& object, int index);
  // The report's kind folder under the device's save directory, created once.
  std::string KindFolder(const _DEVICE_INFO& device, int kind);
  // Writes one picture (WritePictureFile); true when written. A failure is logged once for the device and the
  // folder until a picture of that device is written there again.
  bool SavePicture(int64_t deviceId, const std::string& folder, const std::string& name, const char* bytes,
                   size_t length);

  ICaptureHost& m_host;
  std::set<std::string> m_madeFolders;                       // folders known to exist
  std::set<std::pair<int64_t, std::string>> m_failedFolders;  // device and folder whose failure was logged
  std::atomic<int> m_nCaptures{0};
  std::atomic<int> m_nRecognised{0};
  std::atomic<int>* m_pCaptures = &m_nCaptures;
  std::atomic<int>* m_pRecognised = &m_nRecognised;
  CCameraDrops* m_pDrops = nullptr;
};

// Reads "%04d-%02d-%02d %02d:%02d:%02d" of the time text into the record's date and time; fields the text does
// not supply stay as they were. Returns 0.
int FormatRecordTime(_ALARM_RECORD* record, const char* timeText);

// Decodes NUL-terminated UTF-8 into 16-bit units, one unit per sequence, writing at most maxUnits units and a
// terminating 0 (out holds maxUnits + 1 units). A sequence cut by the terminator or with a bad follower becomes
// U+FFFD. Returns the length of the last sequence read.
int Utf8ToUnits(uint16_t* out, int maxUnits, const char* utf8);

// UTF-8 text as a wide text; each invalid sequence becomes U+FFFD. Null gives an empty text.
CString DecodeUtf8Text(const char* utf8);

// The folder a device's captures go to. With a receive folder (the site picture store, core/PictureStore.h): the
// store plus the last folder name of the device's save directory, or for a device without one its address (its id
// when the address cannot stand as a folder name), as the device page names the folder it fills in; the save
// directory of another workstation's disk is never written. Without one: the save directory, else "RecvFile" in
// the program folder plus that name.
CString CaptureSaveDir(const _DEVICE_INFO& device, const CString& receiveFolder);

// "<folder>\<YYYY-MM-DD_hhmmss>_<index>_<32 hex digits of the report's key>.jpg": the time is the camera's (the
// report's "time"), else now; index 0 for a whole picture, the object's number for a crop.
std::string CapturePictureName(const std::string& folder, const CString& cameraTime, int index,
                               const std::string& reportKey);

// Writes the bytes under a temporary name in the picture's folder and renames the file to its name once every
// write and the close went through, so the name never holds part of a picture; a folder removed meanwhile is
// made again. The temporary name ("<name>.<station tag><8 hex digits>.tmp") is this write's own, so workstations writing
// the same picture into a shared store never open one file; the rename replaces a copy already there. Returns 0,
// or the step that failed: -1 create, -2 write, -3 close, -4 rename, with errno telling why; nothing is left
// under the temporary name then.
int WritePictureFile(const std::string& name, const std::string& folder, const char* bytes, size_t length);

// 8 hex digits naming this installation (its computer and program folder) among the workstations that write into
// one store, the start of its temporaries' names.
const std::string& PictureStationTag();

// Removes the temporaries WritePictureFile leaves when the program is killed mid-picture from the capture folders
// of these save directories (each one and its kind folders; links are not followed), and logs how many went:
// "*.jpg.tmp" of earlier versions and this installation's "*.jpg.<16 hex digits>.tmp" (the first 8 its computer's
// and folder's tag), and another workstation's once older than kStaleTemporarySeconds (a younger one may be its
// write in progress in a shared store). Run before the worker writes its first picture. Returns the number removed.
constexpr int kStaleTemporarySeconds = 600;
int SweepPictureTemporaries(const std::vector<CString>& saveDirs);
