#include "client/video/PlaybackModel.h"

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "BaseClass/FileNameUtil.h"
#include "client/ProjectRecords.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"

namespace {

namespace fs = std::filesystem;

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

bool ScanRecordDay(const std::vector<CString>& deviceFolders, int year, int month, int day,
                   std::map<CString, CString>& files, const std::function<bool()>& stop) {
  wchar_t dayName[32];
  std::swprintf(dayName, 32, L"%04d-%02d-%02d", year, month, day);
  for (const CString& folder : deviceFolders) {
    if (stop && stop()) return false;
    const CString dayFolder = folder + dayName;
    const fs::path native = win::ToNativePath(dayFolder.View());
    std::error_code ec;
    for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
      if (stop && stop()) return false;
      if (!it->is_regular_file(ec)) continue;
      const CString name(win::Utf8ToWide(it->path().filename().string()).c_str());
      files[name] = dayFolder + L"\\" + name;
    }
  }
  return true;
}

bool ParseRecordFileName(const CString& name, int& hour, int& minute, int& second, int* seconds) {
  int length = 0;
  if (std::swscanf(name.GetString(), L"%02d%02d%02d-%d", &hour, &minute, &second, &length) != 4) return false;
  if (seconds != nullptr) *seconds = length;
  return true;
}

PlaybackDay BuildPlaybackDay(const std::map<CString, CString>& files, const std::function<bool()>& stop) {
  PlaybackDay day;
  PlaybackSegment current;
  bool any = false;
  int previousEnd = 0;
  for (const auto& [name, path] : files) {
    if (stop && stop()) return day;
    int hh = 0, mm = 0, ss = 0, length = 0;
    if (!ParseRecordFileName(name, hh, mm, ss, &length)) continue;
    const int start = hh * 3600 + mm * 60 + ss;
    day.starts[start] = path;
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

bool PickPlaybackFile(const std::map<int, CString>& starts, int targetSecond, int& start) {
  if (starts.empty()) return false;
  auto after = starts.upper_bound(targetSecond);
  start = after == starts.begin() ? after->first : std::prev(after)->first;
  return true;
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
  document.Parse(text);
  const TiXmlElement* root = document.RootElement();
  if (document.Error() || root == nullptr) return reply;
  int page = -1;
  if (root->QueryIntAttribute("Page", &page) == TIXML_SUCCESS) reply.page = page;
  reply.records = 0;
  for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++reply.records;
  return reply;
}
