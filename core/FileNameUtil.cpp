/*
 * Decides whether outside text may become part of a path, and builds a device's recording folder.
 * MakeDeviceRecordDir does not check the name it is given, so its callers must do so first.
 */
#include "core/FileNameUtil.h"

#include <cwchar>

#include "platform/win/file.h"

bool IsValidFileName(const CString& text) {
  const wchar_t* name = text.GetString();
  if (name[0] == L'\0' || std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
  if (text.GetLength() > kMaxFileNameChars) return false;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c < 0x20 || *c == 0x7F) return false;
  }
  return std::wcspbrk(name, L"/<>\\|:\"*? ") == nullptr;
}

bool StaysInFolder(const CString& name) {
  const wchar_t* text = name.GetString();
  if (text[0] == L'\0' || std::wcscmp(text, L".") == 0 || std::wcscmp(text, L"..") == 0) return false;
  // wcslen stops at the first NUL while GetLength counts the whole text, so a difference reveals
  // one.
  if (static_cast<int>(std::wcslen(text)) != name.GetLength()) return false;  // a NUL inside
  return std::wcspbrk(text, L"/\\") == nullptr;
}

CString MakeDeviceRecordDir(const CString& name, const CString& directory, bool create) {
  // "D:\Rec" and "cam1" give "D:\Rec\Record\cam1\". The default for an empty directory also keeps
  // the last-character index below valid.
  CString folder = directory.IsEmpty() ? CString(L".\\") : directory;
  // CreateDirectoryW makes one level at a time, so the outer folders must come first.
  if (create) CreateDirectoryW(folder, nullptr);
  const wchar_t last = folder[folder.GetLength() - 1];
  if (last != L'\\' && last != L'/') folder += L"\\";
  folder += L"Record\\";
  if (create) CreateDirectoryW(folder, nullptr);
  folder += name;
  folder += L"\\";
  if (create) CreateDirectoryW(folder, nullptr);
  return folder;
}
