// ScanRecordDir: lists the entries matching a search pattern into an ordered map (recording day folders for
// the playback calendar, recording files of one day for the playback page). Texts are wide: a recording folder
// may hold letters no code page has.
#pragma once

#include <map>
#include <string>

// What ScanRecordDir collects, and under which key (the value is always the full path).
constexpr int kScanFilesByName = 1;
constexpr int kScanFoldersByName = 2;
constexpr int kScanAllByName = 3;
constexpr int kScanFilesByPath = 101;
constexpr int kScanFoldersByPath = 102;
constexpr int kScanAllByPath = 103;

// The number of files added (folders are not counted); a key already present is overwritten. With depth above
// 0 the search also runs that many folder levels down, with the pattern's last part in each folder found.
int ScanRecordDir(const std::wstring& pattern, std::map<std::wstring, std::wstring>& found, int depth, int mode);

// The part of a path after its last backslash, or after its last slash when it holds no backslash; empty when
// there is no separator or it is the first character.
std::wstring RecordEntryName(const std::wstring& path);
