// File and folder dialogs: CFileDialog (open and save, filters in the "Text|*.txt|All|*.*||" form, a default
// extension, multiple selection) and the shell's folder browser (SHBrowseForFolder / SHGetPathFromIDList). Paths
// handed to the program are in Windows form (platform/win/path.h). Tests answer the next dialog without showing
// it (AnswerNextFileDialog).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

// Open and save dialog options.
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCTSTR lpstrFilter;  // pairs of texts, each ended by a null, the list by two
  LPTSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPTSTR lpstrFile;    // in: initial name; out: the path (multi-select: folder, then names, each null-ended)
  DWORD nMaxFile;
  LPTSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCTSTR lpstrInitialDir;
  LPCTSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCTSTR lpstrDefExt;
  LPARAM lCustData;
};
typedef OPENFILENAME* LPOPENFILENAME;
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  // Multiple selection: the chosen paths one after the other.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& position) const;

  OPENFILENAME m_ofn{};

 private:
  BOOL m_open;
  std::wstring m_filter;  // with the nulls the record points to
  std::wstring m_defaultExt;
  std::vector<wchar_t> m_file;
  std::vector<CString> m_chosen;  // Windows paths
};

// The folder browser.
#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTION (WM_USER + 103)

struct _ITEMIDLIST;
typedef _ITEMIDLIST* LPITEMIDLIST;
typedef const _ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFO {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPTSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
  LPCTSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFO* LPBROWSEINFO;

// The chosen folder as an item list the caller frees with CoTaskMemFree (or ILFree); null when cancelled.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info);
// MAX_PATH characters at path; false when the folder's path is longer.
BOOL SHGetPathFromIDList(LPCITEMIDLIST item, LPTSTR path);
// The same into a buffer of size characters (the terminating zero included); false when it is too small.
constexpr DWORD GPFIDL_DEFAULT = 0;
BOOL SHGetPathFromIDListEx(LPCITEMIDLIST item, LPTSTR path, DWORD size, DWORD flags);
void CoTaskMemFree(void* memory);
void ILFree(LPITEMIDLIST item);

namespace ui {

// What a file or folder dialog was asked to show.
struct FileDialogRequest {
  enum Kind { Open, Save, Folder } kind = Open;
  std::wstring title;
  std::wstring filter;      // Qt name filters, ";;"-separated
  std::wstring initialDir;  // native
  std::wstring fileName;
  DWORD flags = 0;
};

// Lets tests answer the next dialogs: the hook gets the request and fills the chosen native paths; returning
// false cancels. One hook answers one dialog, in the order set.
void AnswerNextFileDialog(std::function<bool(const FileDialogRequest&, std::vector<std::string>& chosen)> answer);

}  // namespace ui
