// The plain rules of playback, without windows: the speed table, the day's recording files of a device, the
// time-bar segments they make, the file a picked time plays, and the record-search request to a camera.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/cstring.h"

struct _DEVICE_INFO;
struct _RECORD_PROJECT;

struct PlaybackSpeed {
  int level;
  const wchar_t* text;
  int command;  // IP_TPS_ControlPlay's command and value
  int value;
};
// Levels -3 (1/8x) to 5 (32x); 0 is normal speed.
extern const PlaybackSpeed PlaybackSpeedTable[9];
constexpr int kPlaybackSlowest = -3;
constexpr int kPlaybackFastest = 5;
// The row of a level; null outside -3..5.
const PlaybackSpeed* FindPlaybackSpeed(int level);
constexpr int kPlaybackStepCommand = 5;
constexpr int kPlaybackNormalCommand = 1;

// The folder of a device below its recording folders: the address when it is a valid file name, else the name,
// else the id text.
CString RecordDeviceFolderName(const _DEVICE_INFO& device);
// The device recording folders of a plan, Dir1 to Dir3 (empty folders left out); nothing is created.
std::vector<CString> PlanDeviceFolders(const _RECORD_PROJECT& plan, const CString& deviceFolderName);

// Adds the files (no folders) of the day folder of each device recording folder, in order, to files: file name
// to full path; a name found again keeps the later folder's path. stop is asked per folder and per file; false
// when it ended the scan.
bool ScanRecordDay(const std::vector<CString>& deviceFolders, int year, int month, int day,
                   std::map<CString, CString>& files, const std::function<bool()>& stop);

// A run of recordings on the bar, in seconds of the day (end inclusive).
struct PlaybackSegment {
  int start = 0;
  int end = 0;
  bool operator==(const PlaybackSegment&) const = default;
};
// The day's files: file name to full path.
using PlaybackFiles = std::map<CString, CString>;
// A file that a pick can play: its start second and its entry in the day's files.
struct PlaybackStart {
  int second = 0;
  PlaybackFiles::const_iterator file;
};
struct PlaybackDay {
  std::vector<PlaybackSegment> segments;
  // Ascending start seconds, one per second (a later name wins); they point into the files they were built from.
  std::vector<PlaybackStart> starts;
};
// Files whose names begin hhmmss-N ("%02d%02d%02d-%d"): a gap over 20 s between one file's end and the next
// start begins a new segment; a file running past midnight ends the last segment at 23:59:59 and ends the
// building. Names that give no start time draw nothing (they still play).
PlaybackDay BuildPlaybackDay(const PlaybackFiles& files, const std::function<bool()>& stop);
// The file that a time picked on the bar plays: the last start at or before the target, the first file for a
// target before every start. Null with no start.
const PlaybackStart* PickPlaybackFile(const std::vector<PlaybackStart>& starts, int targetSecond);
// Where in that file the pick plays from, in seconds: 4 s before the picked time, from the beginning when the
// pick is within its first 4 s or before the file.
int PlaybackSeekSeconds(int targetSecond, int start);
// hh, mm, ss of a recording file name; false when it does not begin with a start time.
bool ParseRecordFileName(const CString& name, int& hour, int& minute, int& second, int* seconds = nullptr);

// The record-search request of a day ("YYYY-MM-DD") and media type ("VIDEO" or "AUDIOVIDEO") with the page
// placeholder "{pageinfo}", and a request for one page.
std::string BuildRecordSearchTemplate(const CString& day, const std::string& mediaType);
std::string RecordSearchRequest(const std::string& searchTemplate, int page);
// A camera's reply to one page: the page it echoes (its root's "Page", -1 without one) and the records (child
// elements of the root); records -1 when the text is no XML.
struct RecordSearchReply {
  int page = -1;
  int records = -1;
};
RecordSearchReply ParseRecordSearchReply(const char* text);
// Page numbering of one search: the first four pages are 0 to 3, then one further page per reply with records.
// A window acts on the first reply to each page it asked; a reply that names no page answers one request still
// open (a camera need not echo the page). A chain stops at kRecordSearchMaxPages.
constexpr int kRecordSearchFirstPages = 4;
constexpr int kRecordSearchMaxPages = 1000;
