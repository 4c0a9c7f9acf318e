/*
 * Turns one queued camera report into capture records and hands them to the panes.
 * ProcessReceivedRecord decodes the XML, finds the device and folder, derives a key from the
 * report's bytes, writes the pictures and sends a record through ProcessFaceRecord and
 * DispatchCaptureRecord for each object. One record is reused for a whole report, so a field set
 * for one object stays for the next unless it is overwritten. Pictures are written under a
 * temporary name and renamed once complete; SweepPictureTemporaries removes what an interrupted
 * run left. A failed write costs the picture, not the capture.
 */
#include "client/shell/CaptureReceiver.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/FileNameUtil.h"
#include "core/PathUtil.h"
#include "core/WriteLog.h"
#include "client/CaptureRecord.h"
#include "client/RecordJournal.h"
#include "client/shell/CameraDrops.h"
#include "client/shell/ReceiveHost.h"
#include "client/shell/RecvQueue.h"
#include "platform/win/codepage.h"
#include "platform/win/file.h"
#include "platform/win/path.h"
#include "platform/win/time.h"

namespace {

struct KindInfo {
  const char* folder;  // below the save directory; empty: the save directory itself
  const char* captionKey;
  const wchar_t* captionDefault;
};

// Kinds by filetype % 100, each with its folder and caption.
const KindInfo kKinds[] = {
    {"\\full_img", "IMAGE_FULLSIZE", L"原图"},
    {"\\face_img", "MAINDLG_TIP_FACE", L"人脸"},
    {"\\body_img", "MAINDLG_TIP_HUM", L"人形"},
    {"\\car_img", "MAINDLG_TIP_CAR", L"车形"},
    {"\\plate_number_img", "MAINDLG_TIP_CARPLAT", L"车牌"},
    {"\\NonMotor_img", "MAINDLG_TIP_NONMOTOR", L"非机动车"},
};
const KindInfo kNewKind = {"", "MAINDLG_TIP_NEWTYPE", L"新类型"};

// An index outside the table gives the new-type entry, which has no subfolder. The lower bound
// matters because a negative filetype keeps its sign under %.
const KindInfo& KindOf(int kind) {
  return kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kKinds[kind] : kNewKind;
}

constexpr int kMaxPlateUnits = 255;
constexpr size_t kMaxFaceAlarmInfoBytes = 127;

// The C library's decimal reading: leading digits, 0 when missing.
int IntAttribute(const TiXmlElement* element, const char* name) {
  const char* text = element != nullptr ? element->Attribute(name) : nullptr;
  return text != nullptr ? std::atoi(text) : 0;
}

// An attribute that counts as not reported (-1) when missing or empty.
int ReportedAttribute(const TiXmlElement* element, const char* name) {
  const char* text = element->Attribute(name);
  // Text that is present but not a number reads as 0, not as unreported.
  return text != nullptr && *text != '\0' ? std::atoi(text) : -1;
}

CString Utf8Attribute(const TiXmlElement* element, const char* name) {
  return DecodeUtf8Text(element->Attribute(name));
}

void LogPicture(const char* msg, const std::string& name, int line) {
  Json::Value entry;
  entry["ac"] = "recv";
  entry["msg"] = msg;
  entry["file"] = name;
  entry["func"] = "ProcessReceivedRecord";
  entry["f"] = __FILE__;
  entry["ln"] = line;
  g_WriteLog.Write(entry, 1);
}

// The steps of writing a picture, as WritePictureFile reports a failure.
enum PictureStep : int {
  kPictureWritten = 0,
  kPictureNotCreated = -1,
  kPictureShortWrite = -2,
  kPictureNotClosed = -3,
  kPictureNotRenamed = -4,
  kPictureNameTooLong = -5,
};

const char* PictureStepText(int step) {
  switch (step) {
    case kPictureNotCreated: return "create";
    case kPictureShortWrite: return "write";
    case kPictureNotClosed: return "close";
    case kPictureNotRenamed: return "rename";
    case kPictureNameTooLong: return "name too long";
    default: return "";
  }
}

}  // namespace

// Built from the host name and the program folder, not from anything random, so a later run gets
// the same tag and the sweep can tell its own leftovers from another station's.
const std::string& PictureStationTag() {
  static const std::string tag = [] {
    char host[256] = {};
    // One byte is held back, so the zero-filled buffer stays terminated even when the host name is
    // cut.
    gethostname(host, sizeof host - 1);
    const std::string key = EventReceiveKey("station", 0, std::string(host) + '\0' + win::ProgramFolderNative());
    return key.substr(0, 8);
  }();
  return tag;
}

namespace {

// A temporary name no other write uses: the station's tag, then 32 random bits drawn once per run plus a counter.
std::string TemporarySuffix() {
  static const uint32_t prefix = std::random_device()();
  static std::atomic<uint32_t> counter{0};
  // A dot, 16 hex digits, ".tmp" and the terminator take 22 of these 24 bytes.
  char text[24];
  std::snprintf(text, sizeof text, ".%s%08x.tmp", PictureStationTag().c_str(),
                static_cast<unsigned>(prefix + ++counter));
  return text;
}

// "name.jpg.tmp" of earlier versions, or "name.jpg.<16 hex digits>.tmp", the first 8 this station's tag or another's.
enum class Temporary { kNone, kOld, kThisStation, kOtherStation };
Temporary TemporaryKind(const std::string& name) {
  auto endsWith = [&](const char* tail, size_t at) {
    const size_t n = std::strlen(tail);
    return at >= n && name.compare(at - n, n, tail) == 0;
  };
  if (name.size() > 8 && endsWith(".jpg.tmp", name.size())) return Temporary::kOld;
  // The shortest match has 26 characters: one of name, ".jpg", a dot with 16 digits, and ".tmp".
  if (name.size() < 4 + 17 + 4 + 1 || !endsWith(".tmp", name.size())) return Temporary::kNone;
  // Index of the first hex digit. For "a.jpg.0123456789abcdef.tmp" it is 26 - 20 = 6, so the dot
  // must be at 5 and ".jpg" must end there.
  const size_t digits = name.size() - 4 - 16;
  for (size_t i = digits; i < digits + 16; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return Temporary::kNone;
  if (name[digits - 1] != '.' || !endsWith(".jpg", digits - 1) || digits - 1 <= 4) return Temporary::kNone;
  return name.compare(digits, 8, PictureStationTag()) == 0 ? Temporary::kThisStation : Temporary::kOtherStation;
}

// Cuts UTF-8 text to at most max bytes without splitting a sequence.
std::string CutUtf8(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte cut off; while it is a continuation byte, the cut moves back to
  // the lead byte. "aé" has 3 bytes: cut to 2, end falls from 2 to 1 and "a" remains.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// Fills the returned report and the record together. A missing root is accepted and gives a report
// without objects.
CaptureReport DecodeCaptureReport(const TiXmlElement* root, _CAPTURE_RECORD& record) {
  CaptureReport report;
  CString description;
  if (root != nullptr) {
    report.count = IntAttribute(root, "count");
    report.dataLength = IntAttribute(root, "datalen");
    report.fileType = IntAttribute(root, "filetype");
    if (const char* time = root->Attribute("time")) record.AddTM = DecodeUtf8Text(time);
    if (root->Attribute("description") != nullptr) description = Utf8Attribute(root, "description");
  }
  record.Description = description;
  // The remainder selects folder and caption while fileType keeps the full number: 1002 has kind 2
  // and still gets the full-size suffix in CaptureCaption.
  report.kind = report.fileType % 100;
  if (root != nullptr && report.kind == 1) {
    const TiXmlElement* faceRec = root->FirstChildElement("FaceRec");
    const TiXmlElement* faceExt = root->FirstChildElement("FaceExt");
    if (faceRec != nullptr && faceExt != nullptr) {
      record.CaptureResult = IntAttribute(faceExt, "Result");
      record.Type = IntAttribute(faceRec, "Type");
    }
  } else if (report.kind == 3 || report.kind == 5) {
    const TiXmlElement* vehicle = root != nullptr ? root->FirstChildElement("Vehicle") : nullptr;
    record.Vehicle_cycle = vehicle != nullptr ? IntAttribute(vehicle, "cycle") : -1;
    record.Vehicle_type = vehicle != nullptr ? IntAttribute(vehicle, "type") : -1;
    record.Vehicle_color = vehicle != nullptr ? IntAttribute(vehicle, "color") : -1;
    // Both numbers move together, so filetype 1003 becomes 1005 with kind 5, and folder and
    // caption follow. A missing Vehicle element was read as cycle -1 and therefore lands here too.
    if (report.kind == 3 && record.Vehicle_cycle != 0) {  // a non-motor vehicle, or one the camera did not describe
      report.fileType += 2;
      report.kind = 5;
    }
  } else if (report.kind == 4) {
    const TiXmlElement* plate = root != nullptr ? root->FirstChildElement("Plate") : nullptr;
    if (plate != nullptr) {
      record.Plate_color = IntAttribute(plate, "color");
      record.Plate_num = Utf8Attribute(plate, "num");
    } else {
      record.Plate_color = -1;
      // Without a Plate element the description serves as the plate number.
      if (!description.IsEmpty()) record.Plate_num = description;
    }
  }
  // The whole filetype is compared here, not the kind: 1004 goes through the plate branch above
  // but leaves report.plate unset.
  if (report.fileType == 4 && root != nullptr) {
    const TiXmlElement* plate = root->FirstChildElement("Plate");
    if (plate == nullptr) plate = root->FirstChildElement("plate");
    if (plate != nullptr && plate->Attribute("num") != nullptr) {
      // One unit more than the limit passed to Utf8ToUnits, which writes its terminator after the
      // last unit.
      uint16_t units[kMaxPlateUnits + 1];
      Utf8ToUnits(units, kMaxPlateUnits, plate->Attribute("num"));
      std::wstring number;
      for (int i = 0; units[i] != 0; ++i) number.push_back(static_cast<wchar_t>(units[i]));
      report.plate = std::move(number);
    }
  }
  // The declared count decides: at zero or below, Face elements are ignored even if present.
  if (root == nullptr || report.count <= 0) return report;
  const size_t limit = static_cast<size_t>(std::min(report.count, kMaxReportObjects));
  for (const TiXmlElement* face = root->FirstChildElement("Face"); face != nullptr;
       face = face->NextSiblingElement("Face")) {
    // Reached only when another Face follows a full list. A count of 2 with three Face elements
    // keeps two and sets the flag; exactly two leave it clear.
    if (report.objects.size() == limit) {
      report.objectsDropped = true;
      break;
    }
    report.objects.push_back({IntAttribute(face, "offset"), IntAttribute(face, "datalen")});
  }
  return report;
}

// Builds the caption in layers: the kind's name, the plate number, then the full-size suffix.
// DecodeCaptureReport sets a plate only for filetype 4, so plate and suffix do not meet. A
// description of at least two characters replaces the whole text.
CString CaptureCaption(ICaptureHost& host, const CaptureReport& report, const CString& description) {
  const KindInfo& info = KindOf(report.kind);
  CString caption = host.GetText(info.captionKey, info.captionDefault);
  if (report.plate.has_value()) {
    caption += L":";
    caption += report.plate->c_str();
  }
  if (report.fileType >= 1000) caption += host.GetText("MAINDLG_TIP_FULLSIZE", L"原图");
  if (description.GetLength() >= 2) caption = description;
  return caption;
}

// Strict decoding: each malformed sequence becomes one U+FFFD and reading goes on behind it, so
// bad camera text shortens nothing that follows. Null gives an empty string.
CString DecodeUtf8Text(const char* utf8) {
  CString out;
  if (utf8 == nullptr) return out;
  std::wstring wide;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    const unsigned char lead = *p;
    int follow = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      wide.push_back(static_cast<wchar_t>(lead));
      ++p;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      // Stray continuation bytes end up here, as do C0 and C1, which could only start overlong
      // forms, and F5 upwards, which would exceed 0x10FFFF.
      wide.push_back(L'\xFFFD');
      ++p;
      continue;
    }
    int i = 1;
    // Each follower adds six bits: E4 BD A0 starts with 4, becomes 0x13D and ends as 0x4F60. The
    // terminator is not a continuation byte, so it stops the loop.
    for (; i <= follow && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3F);
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogate values are
    // refused because they are not characters in UTF-8.
    if (i <= follow || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      wide.push_back(L'\xFFFD');
      p += i;  // the bytes read so far; a terminator is never passed
      continue;
    }
    // Holding a code above 0xFFFF in one element relies on a 32-bit wchar_t, as on Linux.
    wide.push_back(static_cast<wchar_t>(code));
    p += i;
  }
  out = wide.c_str();
  return out;
}

// Looser than DecodeUtf8Text: it takes leads for five and six bytes and does not test for overlong
// forms. Each sequence yields one unit, and out needs room for maxUnits + 1. The return value is
// the number of bytes the last sequence took, 0 for null or empty text.
int Utf8ToUnits(uint16_t* out, int maxUnits, const char* utf8) {
  int units = 0;
  int last = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 != nullptr ? utf8 : "");
  while (*p != 0 && units < maxUnits) {
    const unsigned char lead = *p;
    int length = 1;
    uint32_t code = lead;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF6)
      length = 4, code = lead & 0x07;
    else if (lead >= 0xF7 && lead <= 0xFA)
      length = 5, code = lead & 0x03;
    else if (lead == 0xFB || lead == 0xFC)
      length = 6, code = lead & 0x01;
    else if (lead >= 0x80)
      code = 0xFFFD;  // a stray follower or an invalid lead
    int i = 1;
    for (; i < length && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3F);
    if (i < length) code = 0xFFFD;
    out[units++] = static_cast<uint16_t>(code);
    last = i;
    // A broken sequence advances only over the bytes that matched, so the byte that broke it is
    // decoded afresh as a lead.
    p += i;
  }
  out[units] = 0;
  return last;
}

int FormatRecordTime(_ALARM_RECORD* record, const char* timeText) {
  if (record == nullptr || timeText == nullptr) return 0;
  // Starting from the record's own values lets a partial text work: one with only a date replaces
  // year, month and day and leaves the time as it was.
  int values[6] = {record->year, record->month, record->day, record->hour, record->minute, record->second};
  std::sscanf(timeText, "%04d-%02d-%02d %02d:%02d:%02d", &values[0], &values[1], &values[2], &values[3], &values[4],
              &values[5]);
  record->year = values[0];
  record->month = values[1];
  record->day = values[2];
  record->hour = values[3];
  record->minute = values[4];
  record->second = values[5];
  return 0;
}

namespace {

CString WithoutTrailingSeparators(CString folder) {
  // Text made of separators alone becomes empty, which CaptureSaveDir treats as no folder given.
  while (!folder.IsEmpty() && (folder.Right(1) == L"\\" || folder.Right(1) == L"/"))
    folder = folder.Left(folder.GetLength() - 1);
  return folder;
}

}  // namespace

// Without a receive folder the device's own savedir is used unchanged. Otherwise the result is a
// base folder, the receive folder or RecvFile under the program folder, plus one subfolder per
// device. For example, receive folder "D:\cap\" and savedir "E:\old\gate1" give "D:\cap\gate1".
CString CaptureSaveDir(const _DEVICE_INFO& device, const CString& receiveFolder) {
  CString folder = WithoutTrailingSeparators(receiveFolder);
  if (folder.IsEmpty() && !device.savedir.IsEmpty()) return device.savedir;
  if (folder.IsEmpty()) folder = CString(win::ProgramFolder().c_str()) + L"RecvFile";
  CString own = IsValidFileName(device.ip) ? device.ip : CString(std::to_wstring(device.id).c_str());
  const CString saveDir = WithoutTrailingSeparators(device.savedir);
  // With no separator both searches give -1, so Mid(0) takes the whole text.
  const int slash = std::max(saveDir.ReverseFind(L'\\'), saveDir.ReverseFind(L'/'));
  const CString last = saveDir.Mid(slash + 1);
  // The last part must be usable as one folder name: ".." would climb out of the receive folder,
  // and a savedir of "E:\" leaves "E:", whose colon rules it out. The device's ip or id then stays
  // in use.
  if (!last.IsEmpty() && last != L".." && last.Find(L':') < 0 && IsValidFileName(last)) own = last;
  return folder + L"\\" + own;
}

// With a valid camera time the name depends only on the arguments, so the same report received
// again gets the same file name. The callers use index 0 for a whole picture and count crops from
// 1, which keeps the two apart.
std::string CapturePictureName(const std::string& folder, const CString& cameraTime, int index,
                               const std::string& reportKey) {
  int t[6] = {};
  const std::string text = win::WideToUtf8(std::wstring_view(cameraTime.GetString(), cameraTime.GetLength()));
  // The camera's time counts only if all six numbers are read and in range; otherwise the whole
  // time comes from the local clock, with no mixing of the two. Second 60 is let through for leap
  // seconds.
  const bool camera =
      std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) == 6 &&
      t[0] >= 1970 && t[0] <= 9999 && t[1] >= 1 && t[1] <= 12 && t[2] >= 1 && t[2] <= 31 && t[3] >= 0 && t[3] <= 23 &&
      t[4] >= 0 && t[4] <= 59 && t[5] >= 0 && t[5] <= 60;
  if (!camera) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    t[0] = now.wYear, t[1] = now.wMonth, t[2] = now.wDay, t[3] = now.wHour, t[4] = now.wMinute, t[5] = now.wSecond;
  }
  char name[4096];
  std::snprintf(name, sizeof name, "%s\\%04d-%02d-%02d_%02d%02d%02d_%d_%s.jpg", folder.c_str(), t[0], t[1], t[2], t[3],
                t[4], t[5], index, reportKey.substr(0, 16).c_str());
  return name;
}

// The final name appears only through the rename, so a reader does not meet a half-written picture
// under it. Returns a PictureStep and leaves the cause in errno, which the caller has to read
// before any other call can change it.
int WritePictureFile(const std::string& name, const std::string& folder, const char* bytes, size_t length) {
  // The same folder, so the rename never crosses a file system.
  const std::string native = win::Utf8PathToNative(name);
  const std::string temporary = native + TemporarySuffix();
  errno = 0;
  FILE* file = std::fopen(temporary.c_str(), "wb");
  // A folder may have been deleted since MakeFolder remembered it, so a failed open creates it and
  // tries once more.
  if (file == nullptr && !folder.empty()) {
    CreateMultiDir(win::Utf8ToWide(folder).c_str());
    errno = 0;
    file = std::fopen(temporary.c_str(), "wb");
  }
  if (file == nullptr) return kPictureNotCreated;
  int step = kPictureWritten;
  int error = 0;
  if (length > 0 && std::fwrite(bytes, 1, length, file) != length) {
    step = kPictureShortWrite;
    error = errno;
  }
  // The close writes what the stream still buffers: a full disk may show only here.
  errno = 0;
  // The close runs after a short write too, to release the file, but the first failure stays the
  // one reported.
  if (std::fclose(file) != 0 && step == kPictureWritten) {
    step = kPictureNotClosed;
    error = errno;
  }
  if (step == kPictureWritten) {
    errno = 0;
    if (std::rename(temporary.c_str(), native.c_str()) != 0) {
      step = kPictureNotRenamed;
      error = errno;
    }
  }
  if (step != kPictureWritten) std::remove(temporary.c_str());
  // Removing the temporary file can change errno, so the saved cause is put back last.
  errno = error;
  return step;
}

int SweepPictureTemporaries(const std::vector<CString>& saveDirs) {
  namespace fs = std::filesystem;
  // A set, so a directory shared by several devices is scanned once.
  std::set<std::string> folders;
  for (const CString& saveDir : saveDirs) {
    const std::string base = win::WideToUtf8(std::wstring_view(saveDir.GetString(), saveDir.GetLength()));
    folders.insert(base);
    for (const KindInfo& kind : kKinds) folders.insert(base + kind.folder);
  }
  int removed = 0;
  std::error_code ec;
  for (const std::string& folder : folders) {
    const fs::path native = win::Utf8PathToNative(folder);
    // The status is taken without following links, so a folder that is itself a symbolic link is
    // left alone.
    if (!fs::is_directory(fs::symlink_status(native, ec))) continue;
    // Paths are collected first and removed after the scan, because the directory iterator does
    // not define what it shows for entries deleted meanwhile.
    std::vector<fs::path> temporaries;
    const auto staleBefore = fs::file_time_type::clock::now() - std::chrono::seconds(kStaleTemporarySeconds);
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
      const Temporary kind = TemporaryKind(it->path().filename().string());
      if (kind == Temporary::kNone || !fs::is_regular_file(it->symlink_status(ec))) continue;
      // Only another station's files get a waiting time, since that station may be writing them
      // now. This station's own go at any age, so the sweep has to run before this run writes
      // pictures.
      if (kind == Temporary::kOtherStation && fs::last_write_time(it->path(), ec) > staleBefore) continue;
      temporaries.push_back(it->path());
    }
    for (const fs::path& path : temporaries) removed += fs::remove(path, ec) ? 1 : 0;
  }
  if (removed > 0) {
    Json::Value entry;
    entry["ac"] = "recv";
    entry["msg"] = "half-written pictures of an earlier run removed";
    entry["cnt"] = removed;
    entry["func"] = "SweepPictureTemporaries";
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    g_WriteLog.Write(entry, 2);
  }
  return removed;
}

// What the objects of one report share while their pictures are written.
struct CCaptureReceiver::ReportPictures {
  const _RECV_ITEM* item;
  int64_t deviceId;
  std::string folder;
  CString cameraTime;
  std::string key;                                           // the report's receive key, which names its pictures
  CString whole;                                             // a whole picture's file, shared by every object
  std::map<std::pair<long long, long long>, CString> crops;  // (offset, length) -> the file of that crop
  long long cropBudget;                                      // crop bytes the report may still write
  bool overBudgetLogged = false;
};

// Remembers each folder asked for, so captures do not repeat the directory call. A failure here is
// not reported; it shows when the picture is written. Clearing the full set only costs repeated
// calls.
void CCaptureReceiver::MakeFolder(const std::string& folder) {
  if (folder.empty() || m_madeFolders.count(folder) != 0) return;
  CreateMultiDir(win::Utf8ToWide(folder).c_str());
  if (m_madeFolders.size() >= 4096) m_madeFolders.clear();
  m_madeFolders.insert(folder);
}

bool CCaptureReceiver::SavePicture(int64_t deviceId, const std::string& folder, const std::string& name,
                                   const char* bytes, size_t length) {
  // The limit is measured in wide characters, not UTF-8 bytes. A name beyond it is refused before
  // the disk is touched.
  const int step = win::Utf8ToWide(name).size() <= static_cast<size_t>(kMaxPictureNameChars)
                       ? WritePictureFile(name, folder, bytes, length)
                       : kPictureNameTooLong;
  // Read at once, before the work below can overwrite errno; a name refused for its length has no
  // system error to report.
  const int error = step == kPictureNameTooLong ? 0 : errno;
  auto key = std::make_pair(deviceId, folder);
  if (step == kPictureWritten) {
    // Success forgets the earlier failure, so the next one for this device and folder is logged
    // again.
    if (!m_failedFolders.empty()) m_failedFolders.erase(key);
    return true;
  }
  // A full disk or a folder that cannot be written fails every capture of the device: once is enough.
  if (m_failedFolders.size() >= 4096) m_failedFolders.clear();
  if (!m_failedFolders.insert(std::move(key)).second) return false;
  Json::Value entry;
  entry["ac"] = "recv";
  entry["msg"] = "picture not written, captures stored without it";
  entry["dev"] = static_cast<Json::Int64>(deviceId);
  entry["folder"] = CutUtf8(folder, 255);
  entry["step"] = PictureStepText(step);
  if (error != 0) entry["error"] = std::strerror(error);
  entry["func"] = "ProcessReceivedRecord";
  entry["f"] = __FILE__;
  entry["ln"] = __LINE__;
  g_WriteLog.Write(entry, 1);
  return false;
}

CString CCaptureReceiver::CropPicture(ReportPictures& pictures, const CaptureObject& object, int index) {
  const _RECV_ITEM* item = pictures.item;
  // Widened before they are added, so the sum in the range check cannot overflow a 32-bit int.
  const long long offset = object.offset;
  const long long length = object.length;
  if (length <= 0 || item->picture == nullptr) return CString();
  if (offset < 0 || offset + length > static_cast<long long>(item->PictureLength())) {
    LogPicture("crop outside the picture data", pictures.folder.substr(0, 64), __LINE__);
    return CString();
  }
  const auto known = pictures.crops.find({offset, length});
  // Objects with the same offset and length share one file. A failed write is remembered as an
  // empty path, so it is not tried again for them.
  if (known != pictures.crops.end()) return known->second;
  // Crops lie one after another in the picture data; overlapping ones could otherwise ask for the data's size
  // once per object.
  if (length > pictures.cropBudget) {
    if (!pictures.overBudgetLogged)
      LogPicture("crops beyond the report's picture data", pictures.folder.substr(0, 64), __LINE__);
    pictures.overBudgetLogged = true;
    return CString();
  }
  // Charged before the write, so a failed one counts too. With 1000 bytes of picture data, a crop
  // of 600 leaves 400: an overlapping crop of 500 is refused, while a later one of 300 still fits.
  pictures.cropBudget -= length;
  const std::string name = CapturePictureName(pictures.folder, pictures.cameraTime, index, pictures.key);
  CString path;
  if (SavePicture(pictures.deviceId, pictures.folder, name, item->picture + offset, static_cast<size_t>(length)))
    path = win::Utf8ToWide(name).c_str();
  pictures.crops[{offset, length}] = path;
  return path;
}

std::string CCaptureReceiver::KindFolder(const _DEVICE_INFO& device, int kind) {
  const CString saveDirText = CaptureSaveDir(device, m_host.ReceiveFolder());
  const std::string saveDir = win::WideToUtf8(std::wstring_view(saveDirText.GetString(), saveDirText.GetLength()));
  MakeFolder(saveDir);
  const std::string folder = saveDir + KindOf(kind).folder;
  // For the new type the subfolder is empty, so this is the same path again and returns from the
  // remembered set.
  MakeFolder(folder);
  return folder;
}

int CCaptureReceiver::ProcessReceivedRecord(_RECV_ITEM* item) {
  if (item == nullptr) return 0;
  _CAPTURE_RECORD record;
  record.Result = -300;
  const TiXmlElement* root = nullptr;
  if (item->document != nullptr) {
    // Takes the first child that is an element, passing over an XML declaration or comments before
    // it.
    for (const TiXmlNode* node = item->document->FirstChild(); node != nullptr && root == nullptr;
         node = node->NextSibling())
      root = node->ToElement();
  }
  const CaptureReport report = DecodeCaptureReport(root, record);
  _DEVICE_INFO device;
  // An unknown login does not stop the report: it goes on with a default-built device, which then
  // also decides the folder.
  if (m_host.FindDeviceByLogin(item->loginHandle, device)) {
    record.Device = device;
    record.DeviceID = device.id;
  }
  // The report as the camera sent it names the event on every workstation that receives it.
  const std::string reportKey =
      EventReceiveKey("capture", record.DeviceID, std::string_view(item->Data(), static_cast<size_t>(item->length)));
  record.Caption = CaptureCaption(m_host, report, record.Description);
  record.FileType = report.fileType;
  const std::string folder = KindFolder(device, report.kind);
  if (report.objects.empty()) return 0;
  // Asked before any picture is written, so a report that no pane can take costs no disk space.
  // Its objects are all counted as dropped.
  if (!AnyPaneHasRoom(record)) {
    NoteDropped(item->loginHandle, static_cast<int64_t>(report.objects.size()));
    return 0;
  }

  ReportPictures pictures{item, record.DeviceID, folder, record.AddTM, reportKey, CString(), {}, item->PictureLength()};
  if (report.dataLength > 0 && item->picture != nullptr) {
    // The queue copied exactly "datalen" picture bytes; every object of the report shows this one picture.
    const std::string name = CapturePictureName(folder, record.AddTM, 0, reportKey);
    // If this write fails, whole stays empty and the objects are still dispatched, without a
    // picture.
    if (SavePicture(record.DeviceID, folder, name, item->picture, static_cast<size_t>(item->PictureLength())))
      pictures.whole = win::Utf8ToWide(name).c_str();
  }
  int index = 0;
  for (const CaptureObject& object : report.objects) {
    ++index;
    record.ImagePath = report.dataLength > 0 ? pictures.whole : CropPicture(pictures, object, index);
    // The index makes each object's key its own; the alarm key in DispatchCaptureRecord is derived
    // from it in turn.
    record.RecvKey = PartReceiveKey(reportKey, "object", index);
    record.DeviceIp = device.ip;
    ProcessFaceRecord(item->loginHandle, &record, root);
  }
  if (report.objectsDropped) {
    Json::Value entry;
    entry["ac"] = "recv";
    entry["msg"] = "objects beyond the report's count or the ceiling dropped";
    entry["count"] = report.count;
    entry["dev"] = static_cast<Json::Int64>(record.DeviceID);
    entry["func"] = "ProcessReceivedRecord";
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    g_WriteLog.Write(entry, 2);
  }
  return 0;
}

int CCaptureReceiver::ProcessFaceRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record, const TiXmlElement* root) {
  // Remains only when FaceExt is missing; a FaceExt without a Result gives -1 instead.
  record->Result = -200;
  const TiXmlElement* faceRec = root != nullptr ? root->FirstChildElement("FaceRec") : nullptr;
  const TiXmlElement* faceExt = root != nullptr ? root->FirstChildElement("FaceExt") : nullptr;
  if (faceExt != nullptr) {
    record->Temperature = ReportedAttribute(faceExt, "Temperature");
    record->TemperatureOk = record->Temperature > 0 ? ReportedAttribute(faceExt, "TemperatureOk") : -1;
    record->Hat = ReportedAttribute(faceExt, "Hat");
    record->FaceMask = ReportedAttribute(faceExt, "FaceMask");
    record->DoorOpen = ReportedAttribute(faceExt, "DoorOpen");
    // With this switch on, the client's own threshold replaces the camera's verdict: 372 gives 1,
    // 373 gives 0, and a missing or non-positive temperature gives -1.
    if (m_host.IsUiEnabled("CRanvikClientDlg", "TEMPERTURE_CHECK_VALUE_OK"))
      record->TemperatureOk = record->Temperature > 0 ? (record->Temperature < 373 ? 1 : 0) : -1;
    record->Similar = IntAttribute(faceExt, "Similar");
    record->Alive = IntAttribute(faceExt, "Alive");
    record->Result = faceExt->Attribute("Result") != nullptr ? IntAttribute(faceExt, "Result") : -1;
  }
  if (faceRec != nullptr && faceExt != nullptr) {
    // The attribute's presence decides, so an empty UserId still counts as a user and becomes "0"
    // in DispatchCaptureRecord.
    record->HasUser = faceRec->Attribute("UserId") != nullptr ? 1 : 0;
    record->UserId = Utf8Attribute(faceRec, "UserId");
    record->FaceId = Utf8Attribute(faceRec, "FaceId");
    record->UserName = Utf8Attribute(faceRec, "UserName");
    record->Type = IntAttribute(faceExt, "Type");
  } else {
    record->HasUser = 0;
  }
  return DispatchCaptureRecord(loginHandle, record);
}

// Both the room check and the dispatch use this list, so they judge the same panes. A change to
// the conditions here affects which captures are dropped as well as where they appear.
std::vector<ICapturePane*> CCaptureReceiver::TargetPanes(const _CAPTURE_RECORD& record) {
  std::vector<ICapturePane*> panes;
  if (m_host.HasAIPage()) {
    ICapturePane* face = m_host.FacePane();
    // Only the last digit counts, so 1001 reaches the face pane as 1 does, while 1002 does not.
    if (face != nullptr && record.FileType % 10 <= 1) panes.push_back(face);
    ICapturePane* personVehicle = m_host.PersonVehiclePane();
    // RecvFace 0 selects this pane alone, 1 the temperature pane below alone, and other values
    // both.
    if (personVehicle != nullptr && record.Device.RecvFace != 1) panes.push_back(personVehicle);
    ICapturePane* temperature = m_host.AITemperaturePane();
    if (temperature != nullptr && record.Device.RecvFace != 0) panes.push_back(temperature);
  }
  ICapturePane* temperaturePage = m_host.TemperaturePagePane();
  if (temperaturePage != nullptr && m_host.IsUiEnabled("CRanvikClientDlg", "CTemperatureFilterDlg"))
    panes.push_back(temperaturePage);
  return panes;
}

bool CCaptureReceiver::AnyPaneHasRoom(const _CAPTURE_RECORD& record) {
  const std::vector<ICapturePane*> panes = TargetPanes(record);
  // With no pane to fill, the report still goes through, because alarms, counters and the visitor
  // screen do not depend on panes.
  if (panes.empty()) return true;
  return std::any_of(panes.begin(), panes.end(), [&](ICapturePane* pane) { return pane->HasRoomFor(record); });
}

void CCaptureReceiver::NoteDropped(LONGLONG loginHandle, int64_t count) {
  if (m_pDrops != nullptr) m_pDrops->Note(loginHandle, CCameraDrops::kWriter, count);
}

void CCaptureReceiver::ReportDrops(uint64_t nowMs) {
  if (m_pDrops == nullptr) return;
  for (const CCameraDrops::Report& report : m_pDrops->TakeDue(nowMs)) {
    _DEVICE_INFO device;
    // The result is not needed: for a login no longer known the device stays at its defaults, and
    // the entry still carries the handle.
    m_host.FindDeviceByLogin(report.loginHandle, device);
    // Drops at the queue and at the writer are both lost captures, so the host gets their sum
    // while the log entry keeps them apart.
    const int64_t captures = report.counts[CCameraDrops::kReceive] + report.counts[CCameraDrops::kWriter];
    const int64_t alarms = report.counts[CCameraDrops::kAlarm];
    Json::Value entry;
    entry["ac"] = "recv";
    entry["msg"] = "camera sends more than can be kept, dropped";
    entry["handle"] = static_cast<Json::Int64>(report.loginHandle);
    entry["dev"] = static_cast<Json::Int64>(device.id);
    entry["queue"] = static_cast<Json::Int64>(report.counts[CCameraDrops::kReceive]);
    entry["writer"] = static_cast<Json::Int64>(report.counts[CCameraDrops::kWriter]);
    entry["alarm"] = static_cast<Json::Int64>(alarms);
    entry["total"] = static_cast<Json::Int64>(report.total);
    entry["func"] = "CCaptureReceiver::ReportDrops";
    entry["f"] = __FILE__;
    entry["ln"] = __LINE__;
    g_WriteLog.Write(entry, 1);
    m_host.OnCameraDrops(device, captures, alarms);
  }
}

// Raises the alarm first, then feeds the panes, then the visitor screen. It changes the record it
// is given, so the panes see the filled-in ids.
int CCaptureReceiver::DispatchCaptureRecord(LONGLONG loginHandle, _CAPTURE_RECORD* record) {
  // A missing face or user id also sets CaptureResult to 100, which rules out the type 41 alarm
  // below, as that needs 3. Type 42 looks at Result and stays possible.
  if (record->FaceId.IsEmpty()) {
    record->FaceId = L"0";
    record->CaptureResult = 100;
  }
  if (record->UserId.IsEmpty()) {
    record->UserId = L"0";
    record->CaptureResult = 100;
  }
  if (record->HasUser != 0) {
    // Zeroed for two reasons: type 0 means no alarm was chosen, and the name copied into info
    // without a terminator needs zeros behind it.
    _ALARM_RECORD alarm{};
    const std::shared_ptr<const _ALARM_SETTINGS> settings = m_host.AlarmSettings();
    // Tested first, so a capture that meets both conditions raises one alarm, type 41.
    if (record->CaptureResult == 3 && record->Type == 1) {
      if (!settings->BlackSoundAlarm.IsEmpty()) m_host.PlayAlarmSound(settings->BlackSoundAlarm);
      alarm.type = 41;
      const std::wstring name(record->UserName.GetString(), static_cast<size_t>(record->UserName.GetLength()));
      const std::string info = CutUtf8(win::FromWide(name, CP_UTF8), kMaxFaceAlarmInfoBytes);
      std::memcpy(alarm.info, info.data(), info.size());
    } else if (record->Result == 2) {
      if (!settings->UKUserSoundAlarm.IsEmpty()) m_host.PlayAlarmSound(settings->UKUserSoundAlarm);
      alarm.type = 42;
      std::snprintf(alarm.info, sizeof alarm.info, "Score:%d", record->Similar);
    }
    if (alarm.type != 0) {
      alarm.level = 0;
      const std::wstring time(record->AddTM.GetString(), static_cast<size_t>(record->AddTM.GetLength()));
      // The alarm's fields are still zero here, so parts missing from the capture's time stay
      // zero.
      FormatRecordTime(&alarm, win::FromWide(time, CP_UTF8).c_str());
      // The capture's key names its alarm, so every workstation stores it once.
      m_host.AddCaptureAlarm(
          loginHandle, reinterpret_cast<const char*>(&alarm), sizeof alarm, record->ImagePath,
          record->RecvKey.empty() ? std::string() : PartReceiveKey(record->RecvKey, "alarm", alarm.type));
    }
  }
  if (m_host.HasAIPage()) ++*m_pCaptures;
  // Each pane is offered the record whatever the others answered. AnyPaneHasRoom needed only one
  // with room, so a refusal here is normal and counts as one dropped capture.
  for (ICapturePane* pane : TargetPanes(*record)) {
    // The capture's picture stays for the panes that took it; only this pane's copy is lost.
    if (pane->AddCaptureRecord(loginHandle, record) == kPaneOverShare) NoteDropped(loginHandle, 1);
  }
  if (m_host.HasSignInPage() && m_host.IsUiEnabled("CRanvikClientDlg", "CSignInMainDlg") && record->HasUser != 0 &&
      record->Result == 1 && !record->ImagePath.IsEmpty()) {
    // Counted before the visitor screen is looked up, so the figure grows even when there is no
    // screen to show the visitor.
    ++*m_pRecognised;
    if (IVisitorScreen* visitors = m_host.VisitorScreen()) visitors->PushVisitor(record);
  }
  return 0;
}
