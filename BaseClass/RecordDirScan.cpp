/*
 * Collects the files and folders that match a wildcard pattern into a map, descending into matched
 * subfolders until the depth runs out. The mode selects what is stored and whether the key is the
 * full path or the bare name, while the return value counts files only.
 */
#include "BaseClass/RecordDirScan.h"

#include "platform/win/filefind.h"

std::string RecordEntryName(const std::string& path) {
  size_t separator = path.rfind('\\');
  if (separator == std::string::npos) separator = path.rfind('/');
  // A path with no separator, or whose last separator is its first character, gives an empty name.
  if (separator == std::string::npos || separator == 0) return std::string();
  return path.substr(separator + 1);
}

int ScanRecordDir(const char* pattern, std::map<std::string, std::string>& found, int depth, int mode) {
  if (pattern == nullptr) return 0;
  const std::string text(pattern);
  CFileFind finder;
  if (!finder.FindFile(CString(CStringA(pattern)))) return 0;
  const bool byName = mode == kScanFilesByName || mode == kScanFoldersByName || mode == kScanAllByName;
  const bool folders =
      mode == kScanFoldersByName || mode == kScanAllByName || mode == kScanFoldersByPath || mode == kScanAllByPath;
  const bool files =
      mode == kScanFilesByName || mode == kScanAllByName || mode == kScanFilesByPath || mode == kScanAllByPath;
  int count = 0;
  BOOL more = TRUE;
  while (more) {
    // FindNextFile returns false when it delivers the last entry, so that entry is still handled
    // before the loop ends.
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    const std::string path(CStringA(finder.GetFilePath()).GetString());
    const std::string key = byName ? RecordEntryName(path) : path;
    if (finder.IsDirectory()) {
      if (folders) found[key] = path;
      if (depth > 0) {
        const size_t separator = text.find_last_of("\\/");
        const std::string last = separator == std::string::npos ? text : text.substr(separator + 1);
        // Pattern "D:\rec\*.*" with matched folder "D:\rec\a" continues as "D:\rec\a\*.*", with
        // one level less to go.
        count += ScanRecordDir((path + "\\" + last).c_str(), found, depth - 1, mode);
      }
    } else if (files) {
      // By name, a later file with the same name replaces the earlier entry but is still counted,
      // so the count can exceed the number of entries.
      found[key] = path;
      ++count;
    }
  }
  return count;
}
