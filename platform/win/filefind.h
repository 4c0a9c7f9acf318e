// CFileFind: the framework's folder search over FindFirstFile/FindNextFile (file.h). FindFile starts a search;
// each FindNextFile steps to the next entry and answers whether another one follows, so a loop runs
// "do { more = FindNextFile(); ... } while (more)". The entry's path is the pattern's folder, a backslash and
// the entry's name.
#pragma once

#include "platform/win/cstring.h"
#include "platform/win/file.h"

class CFileFind {
 public:
  CFileFind() = default;
  ~CFileFind() { Close(); }
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // FALSE when nothing matches (null pattern: "*.*").
  BOOL FindFile(LPCTSTR pattern = nullptr, DWORD unused = 0);
  // FALSE when the entry it stepped to is the last one (or there was none).
  BOOL FindNextFile();
  void Close();

  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetFileTitle() const;  // the name without its extension
  CString GetRoot() const { return m_root; }
  ULONGLONG GetLength() const;
  BOOL IsDirectory() const { return m_hasCurrent && (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsDots() const;

 private:
  HANDLE m_find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_current{};
  WIN32_FIND_DATAW m_next{};
  bool m_hasCurrent = false;
  bool m_hasNext = false;
  CString m_root;
};
