/*
 * Walks a folder by search pattern and fills one map that the recursive calls share. The mode
 * decides which entries are kept and under which key; the depth decides how far down the walk
 * goes.
 */
#include "core/RecordDirScan.h"

#include "platform/win/filefind.h"

std::wstring RecordEntryName(const std::wstring& path) {
  size_t separator = path.rfind(L'\\');
  if (separator == std::wstring::npos) separator = path.rfind(L'/');
  if (separator == std::wstring::npos || separator == 0) return std::wstring();
  return path.substr(separator + 1);
}

int ScanRecordDir(const std::wstring& pattern, std::map<std::wstring, std::wstring>& found, int depth, int mode) {
  CFileFind finder;
  if (!finder.FindFile(CString(pattern.c_str()))) return 0;
  const bool byName = mode == kScanFilesByName || mode == kScanFoldersByName || mode == kScanAllByName;
  const bool folders =
      mode == kScanFoldersByName || mode == kScanAllByName || mode == kScanFoldersByPath || mode == kScanAllByPath;
  const bool files =
      mode == kScanFilesByName || mode == kScanAllByName || mode == kScanFilesByPath || mode == kScanAllByPath;
  int count = 0;
  BOOL more = TRUE;
  while (more) {
    // FindNextFile loads the entry read below and returns false on the last one, which still has
    // to be handled before the loop ends.
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    const std::wstring path(finder.GetFilePath().GetString());
    const std::wstring key = byName ? RecordEntryName(path) : path;
    if (finder.IsDirectory()) {
      if (folders) found[key] = path;
      if (depth > 0) {
        const size_t separator = pattern.find_last_of(L"\\/");
        // "D:\rec\*" with a folder cam1 continues as "D:\rec\cam1\*"; only folders that match the
        // pattern are entered.
        const std::wstring last = separator == std::wstring::npos ? pattern : pattern.substr(separator + 1);
        count += ScanRecordDir(path + L"\\" + last, found, depth - 1, mode);
      }
    } else if (files) {
      found[key] = path;
      // With name keys, the same file name in two subfolders adds 2 here but leaves one map entry.
      ++count;
    }
  }
  return count;
}
