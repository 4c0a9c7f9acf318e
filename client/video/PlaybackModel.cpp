#include "client/video/PlaybackModel.h"

#include <tinyxml.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>

#include "core/FileNameUtil.h"
#include "client/ProjectRecords.h"
#include "platform/camsdk/CameraXml.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

namespace {


constexpr int kSecondsPerDay = 86400;
constexpr int kSegmentGapSeconds = 20;

}  // namespace

const PlaybackSpeed PlaybackSpeedTable[9] = {
    {-3, L"1/8x", 4, 8}, {-2, L"1/4x", 4, 4},  {-1, L"1/2x", 4, 2},  {0, L"1x", 1, 1},   {1, L"2x", 13, 2},
    {2, L"4x", 13, 4},   {3, L"8x", 13, 8},    {4, L"16x", 3, 16},   {5, L"32x", 3, 32},
};

const PlaybackSpeed* FindPlaybackSpeed(int level) {
  if (level < kPlaybackSlowest || level > kPlaybackFastest) return nullptr;
  return &PlaybackSpeedTable[level - kPlaybackSlowest];
}

CString RecordDeviceFolderName(const _DEVICE_INFO& device) {
  if (IsValidFileName(device.ip)) return device.ip;
  if (IsValidFileName(device.name)) return device.name;
  return device.idText;
}

std::vector<CString> PlanDeviceFolders(const _RECORD_PROJECT& plan, const CString& deviceFolderName) {
  std::vector<CString> out;
  for (const CString* dir : {&plan.Dir1, &plan.Dir2, &plan.Dir3})
    if (!dir->IsEmpty()) out.push_back(MakeDeviceRecordDir(deviceFolderName, *dir, false));
  return out;
}

namespace {

// prefix + the file name as wide text. The recorder's names are plain ASCII: they are widened in place; others go
// through the UTF-8 decoder.
CString WideText(const std::wstring& prefix, std::string_view utf8) {
  CString out;
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    const std::wstring wide = prefix + win::Utf8ToWide(utf8);
    return CString(wide.c_str(), static_cast<int>(wide.size()));
  }
  wchar_t* buffer = out.GetBufferSetLength(static_cast<int>(prefix.size() + utf8.size()));
  std::wmemcpy(buffer, prefix.data(), prefix.size());
  for (size_t i = 0; i < utf8.size(); ++i) buffer[prefix.size() + i] = static_cast<wchar_t>(utf8[i]);
  return out;
}

}  // namespace

namespace {

// One file name found by the scan: its first eight bytes as a number (so that most comparisons are one), where the
// whole name lies in the scan's name text, and the folder it was found in.
struct FoundName {
  uint64_t key;
  uint32_t offset;
  uint32_t length;
  uint32_t folder;
};

uint64_t NameKey(const char* name, size_t length) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < length ? static_cast<unsigned char>(name[i]) : 0u);
  return key;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool ScanRecordDay(const std::vector<CString>& deviceFolders, int year, int month, int day,
                   std::map<CString, CString>& files, const std::function<bool()>& stop) {
  wchar_t dayName[32];
  std::swprintf(dayName, 32, L"%04d-%02d-%02d", year, month, day);
  // The names of every folder first, sorted, so that the map is filled in order. The folders are read with readdir
  // itself: the entry's type comes with its name, and no path object is built per file.
  std::string names;
  std::vector<FoundName> found;
  std::vector<std::wstring> prefixes;
  for (const CString& folder : deviceFolders) {
    if (stop && stop()) return false;
    const CString dayFolder = folder + dayName;
    prefixes.push_back(std::wstring(dayFolder.View()) + L"\\");
    const std::string native = win::ToNativePath(dayFolder.View());
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(native.c_str()));
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir.get())) {
      if (stop && stop()) return false;
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        struct stat st {};
        regular = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (!regular) continue;
      const size_t length = std::strlen(entry->d_name);
      found.push_back({NameKey(entry->d_name, length), static_cast<uint32_t>(names.size()),
                       static_cast<uint32_t>(length), static_cast<uint32_t>(prefixes.size() - 1)});
      names.append(entry->d_name, length);
    }
  }
  // Wide text orders as its UTF-8 bytes do; a name found again keeps the later folder's path.
  const auto name = [&names](const FoundName& f) { return std::string_view(names).substr(f.offset, f.length); };
  std::sort(found.begin(), found.end(), [&name](const FoundName& a, const FoundName& b) {
    if (a.key != b.key) return a.key < b.key;
    const int order = name(a).compare(name(b));
    return order != 0 ? order < 0 : a.folder < b.folder;
  });
  const std::wstring none;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i + 1 < found.size() && found[i + 1].key == found[i].key && name(found[i + 1]) == name(found[i])) continue;
    files.insert_or_assign(files.end(), WideText(none, name(found[i])),
                           WideText(prefixes[found[i].folder], name(found[i])));
  }
  return true;
}

namespace {

// Digits from text[at] on, at least one and at most max (0: any number); false without a digit.
bool ReadDigits(const CString& text, int& at, int max, int& value) {
  const int first = at;
  value = 0;
  while (at < text.GetLength() && text[at] >= L'0' && text[at] <= L'9' && (max == 0 || at - first < max)) {
    if (value > 100000000) return false;  // no length of a day is that long
    value = value * 10 + (text[at] - L'0');
    ++at;
  }
  return at > first;
}

}  // namespace

bool ParseRecordFileName(const CString& name, int& hour, int& minute, int& second, int* seconds) {
  // "hhmmss-N": six digits, a dash and the length in seconds.
  int at = 0, hh = 0, mm = 0, ss = 0, length = 0;
  if (!ReadDigits(name, at, 2, hh) || at != 2 || !ReadDigits(name, at, 2, mm) || at != 4 ||
      !ReadDigits(name, at, 2, ss) || at != 6)
    return false;
  if (at >= name.GetLength() || name[at] != L'-') return false;
  ++at;
  if (!ReadDigits(name, at, 0, length)) return false;
  hour = hh;
  minute = mm;
  second = ss;
  if (seconds != nullptr) *seconds = length;
  return true;
}

PlaybackDay BuildPlaybackDay(const PlaybackFiles& files, const std::function<bool()>& stop) {
  PlaybackDay day;
  PlaybackSegment current;
  bool any = false;
  int previousEnd = 0;
  for (auto file = files.begin(); file != files.end(); ++file) {
    if (stop && stop()) return day;
    int hh = 0, mm = 0, ss = 0, length = 0;
    if (!ParseRecordFileName(file->first, hh, mm, ss, &length)) continue;
    const int start = hh * 3600 + mm * 60 + ss;
    // Names in order are starts in order (the time leads every name that has one).
    if (!day.starts.empty() && day.starts.back().second == start) {
      day.starts.back().file = file;
    } else {
      day.starts.push_back({start, file});
    }
    if (!any) {
      current.start = start;
      any = true;
    } else if (start - previousEnd > kSegmentGapSeconds) {
      day.segments.push_back(current);
      current.start = start;
    }
    const int end = start + length;
    if (end >= kSecondsPerDay) {
      current.end = kSecondsPerDay - 1;
      break;
    }
    current.end = end;
    previousEnd = start + length + 1;
  }
  if (any) day.segments.push_back(current);
  return day;
}

const PlaybackStart* PickPlaybackFile(const std::vector<PlaybackStart>& starts, int targetSecond) {
  if (starts.empty()) return nullptr;
  auto after = std::upper_bound(starts.begin(), starts.end(), targetSecond,
                                [](int target, const PlaybackStart& s) { return target < s.second; });
  return after == starts.begin() ? &*after : &*std::prev(after);
}

int PlaybackSeekSeconds(int targetSecond, int start) {
  constexpr int kLeadSeconds = 4;
  return targetSecond - start > kLeadSeconds ? targetSecond - start - kLeadSeconds : 0;
}

std::string BuildRecordSearchTemplate(const CString& day, const std::string& mediaType) {
  CString compact = day;
  compact.Replace(L"-", L"");
  const std::string date = win::WideToAnsi(compact.View());
  return "<REQUEST_PARAM RecordMode=\"ALL\" StartTime=\"" + date + " 00:00:00\" EndTime=\"" + date +
         " 23:59:59\" MediaType=\"" + mediaType +
         "\" StreamIndex=\"-1\" MinSize=\"-1\" MaxSize=\"-1\" Page=\"{pageinfo}\" />";
}

std::string RecordSearchRequest(const std::string& searchTemplate, int page) {
  std::string request = searchTemplate;
  const std::string placeholder = "{pageinfo}";
  const size_t at = request.find(placeholder);
  if (at != std::string::npos) request.replace(at, placeholder.size(), std::to_string(page));
  return request;
}

RecordSearchReply ParseRecordSearchReply(const char* text) {
  RecordSearchReply reply;
  if (text == nullptr) return reply;
  TiXmlDocument document;
  if (camsdk::ReadCameraXml(document, text, {0, "record search reply"}) != camsdk::kXmlRead) return reply;
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return reply;
  int page = -1;
  if (root->QueryIntAttribute("Page", &page) == TIXML_SUCCESS) reply.page = page;
  reply.records = 0;
  for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++reply.records;
  return reply;
}
