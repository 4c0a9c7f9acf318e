/*
 * Walks a folder listing one entry ahead of the caller, so that each step can also report whether
 * another follows. FindFile fills only the look-ahead entry; the getters return empty, zero or
 * FALSE until FindNextFile copies it into the current one. Close resets this state and runs before
 * a new search and at destruction.
 */
#include "platform/win/filefind.h"

#include <algorithm>

BOOL CFileFind::FindFile(LPCTSTR pattern, DWORD) {
  Close();
  const CString text = pattern ? CString(pattern) : CString(L"*.*");
  const int slash = std::max(text.ReverseFind(L'\\'), text.ReverseFind(L'/'));
  m_root = slash >= 0 ? text.Left(slash) : CString(L".");
  m_find = FindFirstFileW(text, &m_next);
  m_hasNext = m_find != INVALID_HANDLE_VALUE;
  return m_hasNext ? TRUE : FALSE;
}

// With two matches the calls return TRUE, then FALSE with the second entry still readable; a third
// drops it.
BOOL CFileFind::FindNextFile() {
  if (!m_hasNext) {
    m_hasCurrent = false;
    return FALSE;
  }
  m_current = m_next;
  m_hasCurrent = true;
  m_hasNext = FindNextFileW(m_find, &m_next) != FALSE;
  return m_hasNext ? TRUE : FALSE;
}

void CFileFind::Close() {
  if (m_find != INVALID_HANDLE_VALUE) FindClose(m_find);
  m_find = INVALID_HANDLE_VALUE;
  m_hasCurrent = m_hasNext = false;
}

CString CFileFind::GetFileName() const { return m_hasCurrent ? CString(m_current.cFileName) : CString(); }

CString CFileFind::GetFilePath() const {
  if (!m_hasCurrent) return CString();
  return m_root + L"\\" + m_current.cFileName;
}

CString CFileFind::GetFileTitle() const {
  const CString name = GetFileName();
  // A leading dot is no extension: ".profile" stays whole.
  const int dot = name.ReverseFind(L'.');
  return dot > 0 ? name.Left(dot) : name;
}

ULONGLONG CFileFind::GetLength() const {
  return m_hasCurrent ? (static_cast<ULONGLONG>(m_current.nFileSizeHigh) << 32) | m_current.nFileSizeLow : 0;
}

BOOL CFileFind::IsDots() const {
  if (!m_hasCurrent || !IsDirectory()) return FALSE;
  const CString name = GetFileName();
  return name == L"." || name == L"..";
}
