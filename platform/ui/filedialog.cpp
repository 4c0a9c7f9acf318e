// File and folder dialogs on QFileDialog (Qt's own dialog, so it behaves the same on every desktop).
#include "platform/ui/filedialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <cstdlib>
#include <deque>
#include <set>
#include <mutex>

#include "platform/ui/app.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_state.h"
#include "platform/win/path.h"

// Shows Qt file and folder dialogs behind the Windows calls and hands the chosen paths back in
// Windows form. Open and save calls, made through the plain functions or through CFileDialog, turn
// their record into a FileDialogRequest, pass it to ui::Ask and write the result back into the
// record's buffer; the folder browser uses the same Ask but returns a heap-allocated item. Ask
// takes a queued hook if there is one and otherwise runs a QFileDialog. The queue of hooks and the
// set of live items are shared by the whole process, each behind its own mutex.
struct _ITEMIDLIST {
  std::wstring path;  // Windows form
};

namespace ui {
namespace {

using Answer = std::function<bool(const FileDialogRequest&, std::vector<std::string>&)>;

// Hooks wait here first in, first out; lock must be held for every touch of queue.
struct Answers {
  std::mutex lock;
  std::deque<Answer> queue;
};

// Created on first use and not destroyed, so the queue stays usable while other static objects are
// torn down at exit.
Answers& TheAnswers() {
  static auto* answers = new Answers;
  return *answers;
}

// "Pictures|*.jpg;*.png|All|*.*||" (or with nulls as separators) -> "Pictures (*.jpg *.png);;All (*)".
std::wstring QtFilter(std::wstring filter) {
  // Both separator styles become bars first, so one splitting loop serves them.
  for (wchar_t& c : filter) {
    if (c == L'\0') c = L'|';
  }
  std::vector<std::wstring> parts;
  size_t start = 0;
  // A part ends at each bar, and empty parts are kept because they mark the end of the list:
  // "All|*.*||" gives "All", "*.*" and "".
  for (size_t bar = filter.find(L'|'); bar != std::wstring::npos; bar = filter.find(L'|', start)) {
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  if (start < filter.size()) parts.push_back(filter.substr(start));
  std::wstring out;
  // Parts are read as label and pattern pairs; a label without a pattern at the end is dropped by
  // the i + 1 test.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    std::wstring patterns = parts[i + 1];
    for (wchar_t& c : patterns) {
      if (c == L';') c = L' ';
    }
    // In Qt "*.*" would demand a dot in the name, so files without an extension would be hidden;
    // "*" matches them too.
    if (patterns == L"*.*") patterns = L"*";
    if (!out.empty()) out += L";;";
    out += parts[i] + L" (" + patterns + L")";
  }
  return out;
}

// The dialog's own labels in the language of the system dialogs (see SetStandardTextLanguage).
void LabelInLanguage(QFileDialog& dialog, FileDialogRequest::Kind kind) {
  struct Labels {
    const wchar_t* code;
    const wchar_t* lookIn;
    const wchar_t* fileName;
    const wchar_t* fileType;
    const wchar_t* open;
    const wchar_t* save;
    const wchar_t* choose;
  };
  static const Labels kLabels[] = {
      {L"zh-cn", L"查找范围:", L"文件名:", L"文件类型:", L"打开", L"保存", L"选择文件夹"},
      {L"ru-ru", L"Папка:", L"Имя файла:", L"Тип файла:", L"Открыть", L"Сохранить", L"Выбор папки"},
      {L"en-us", L"Look in:", L"File name:", L"Files of type:", L"Open", L"Save", L"Choose"},
  };
  const std::wstring language = StandardTextLanguage();
  // English is the fallback when the language code matches no row, so labels is not null below.
  const Labels* labels = &kLabels[2];
  for (const Labels& candidate : kLabels) {
    if (language == candidate.code) labels = &candidate;
  }
  dialog.setLabelText(QFileDialog::LookIn, QString::fromWCharArray(labels->lookIn));
  dialog.setLabelText(QFileDialog::FileName, QString::fromWCharArray(labels->fileName));
  dialog.setLabelText(QFileDialog::FileType, QString::fromWCharArray(labels->fileType));
  const wchar_t* accept = kind == FileDialogRequest::Folder ? labels->choose
                          : kind == FileDialogRequest::Save ? labels->save
                                                            : labels->open;
  dialog.setLabelText(QFileDialog::Accept, QString::fromWCharArray(accept));
  dialog.setLabelText(QFileDialog::Reject, QString::fromStdWString(StandardText(1)));
}

// Returns false on cancel. The paths added to chosen are native ones, so callers convert them to
// Windows form; a hook's result is passed on unchecked, even true with an empty list.
bool Ask(const FileDialogRequest& request, std::vector<std::string>& chosen, HWND owner) {
  Answer answer;
  {
    auto& answers = TheAnswers();
    std::lock_guard guard(answers.lock);
    // The hook is moved out under the lock but called after it is released, so a hook may itself
    // queue the next answer without deadlock.
    if (!answers.queue.empty()) answer = std::move(answers.queue.front()), answers.queue.pop_front();
  }
  if (answer) return answer(request, chosen);
  EnsureApplication();
  WindowState* state = FindWindowState(owner);
  QFileDialog dialog(state ? state->widget.data() : nullptr, QString::fromStdWString(request.title),
                     QString::fromStdWString(request.initialDir));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (request.kind == FileDialogRequest::Folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setNameFilter(QString::fromStdWString(request.filter));
    dialog.setAcceptMode(request.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save must accept a name that does not exist yet, hence AnyFile. For opening, multiple
    // selection wins over the must-exist flag, and ExistingFiles demands existing files anyway.
    dialog.setFileMode(request.kind == FileDialogRequest::Save ? QFileDialog::AnyFile
                       : (request.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                       : (request.flags & OFN_FILEMUSTEXIST)    ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
    if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdWString(request.fileName));
  }
  LabelInLanguage(dialog, request.kind);
  if (dialog.exec() != QDialog::Accepted) return false;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
  return !chosen.empty();
}

// Adds the default extension to a name that has none.
std::string WithExtension(const std::string& path, const std::wstring& extension) {
  // A name that already has a suffix is kept, whatever the suffix: "a.txt" with default "doc"
  // stays "a.txt".
  if (extension.empty() || !QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) return path;
  std::wstring ext = extension;
  // Accepts the default extension as "*.txt", ".txt" or "txt"; all three turn "a" into "a.txt". A
  // bare "*" names no extension and adds nothing.
  if (ext.rfind(L"*.", 0) == 0) ext = ext.substr(2);
  if (ext.empty() || ext == L"*") return path;
  if (ext[0] == L'.') ext = ext.substr(1);
  return path + "." + QString::fromStdWString(ext).toStdString();
}

// Null and empty both mean no preference and give an empty string; other folders are turned from
// Windows into native form for Qt.
std::wstring InitialFolder(LPCTSTR dir) {
  if (!dir || !*dir) return L"";
  return QString::fromStdString(win::ToNativePath(dir)).toStdWString();
}

}  // namespace

// Callable from any thread; the hook is used up by the next Ask, whichever kind of dialog that is.
void AnswerNextFileDialog(Answer answer) {
  auto& answers = TheAnswers();
  std::lock_guard guard(answers.lock);
  answers.queue.push_back(std::move(answer));
}

}  // namespace ui

namespace {

// Runs an open or save dialog for the record; the chosen Windows paths, or none when cancelled.
std::vector<CString> RunFileDialog(bool open, OPENFILENAME& ofn) {
  ui::FileDialogRequest request;
  request.kind = open ? ui::FileDialogRequest::Open : ui::FileDialogRequest::Save;
  request.title = ofn.lpstrTitle ? ofn.lpstrTitle : L"";
  if (ofn.lpstrFilter) {
    std::wstring filter;
    // Walks the null-ended texts until an empty one and joins them with bars: "Text\0*.txt\0\0"
    // becomes "Text|*.txt|", the form QtFilter splits.
    for (LPCTSTR p = ofn.lpstrFilter; *p; p += wcslen(p) + 1) filter += std::wstring(p) + L'|';
    request.filter = ui::QtFilter(filter);
  }
  request.initialDir = ui::InitialFolder(ofn.lpstrInitialDir);
  if (ofn.lpstrFile && *ofn.lpstrFile) request.fileName = ofn.lpstrFile;
  request.flags = ofn.Flags;
  std::vector<std::string> chosen;
  if (!ui::Ask(request, chosen, ofn.hwndOwner)) return {};
  std::vector<CString> paths;
  const std::wstring extension = ofn.lpstrDefExt ? ofn.lpstrDefExt : L"";
  // The extension is added while the path is still native, because QFileInfo reads native paths;
  // the conversion to Windows form comes last.
  for (const std::string& path : chosen) paths.emplace_back(win::ToWindowsPath(ui::WithExtension(path, extension)).c_str());
  return paths;
}

// Writes the paths into the record's buffer: one path, or (several) the folder and the names, each null-ended.
BOOL FillRecord(OPENFILENAME& ofn, const std::vector<CString>& paths) {
  if (paths.empty() || !ofn.lpstrFile || ofn.nMaxFile == 0) return FALSE;
  std::wstring out;
  if (paths.size() == 1) {
    out = paths[0].GetString();
    out += L'\0';
  } else {
    const std::wstring first = paths[0].GetString();
    // The folder is taken from the first path alone, so the several-paths form relies on the
    // chosen files sharing one folder.
    const std::wstring folder = first.substr(0, first.find_last_of(L'\\'));
    out = folder + L'\0';
    for (const CString& p : paths) {
      const std::wstring path = p.GetString();
      out += path.substr(path.find_last_of(L'\\') + 1) + L'\0';
    }
  }
  // The extra null closes the list. For C:\d\a.txt and C:\d\b.txt the buffer holds "C:\d",
  // "a.txt", "b.txt" and an empty text.
  out += L'\0';
  if (out.size() > ofn.nMaxFile) return FALSE;  // the platform's "buffer too small"
  std::copy(out.begin(), out.end(), ofn.lpstrFile);
  const std::wstring first = paths[0].GetString();
  const size_t slash = first.find_last_of(L'\\');
  // Offset of the first file name in the buffer. For one path it follows the last backslash; for
  // several it follows the null after the folder, so C:\d gives 5 in both forms.
  ofn.nFileOffset = static_cast<WORD>(paths.size() == 1 ? slash + 1 : out.find(L'\0') + 1);
  const size_t dot = first.find_last_of(L'.');
  // A dot counts as the start of an extension just when it stands after the last backslash, so the
  // dot in C:\v1.2\readme is ignored and 0 is stored.
  ofn.nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot > slash ? dot + 1 : 0);
  return TRUE;
}

}  // namespace

// A null record fails before it is dereferenced; cancel and a buffer that is too small both come
// back as FALSE.
BOOL GetOpenFileName(LPOPENFILENAME ofn) { return ofn && FillRecord(*ofn, RunFileDialog(true, *ofn)); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return ofn && FillRecord(*ofn, RunFileDialog(false, *ofn)); }

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : m_open(openFileDialog), m_file(static_cast<size_t>(MAX_PATH) * 64, L'\0') {
  m_pParentWnd = parent;
  if (filter) {
    m_filter = filter;
    // The record wants nulls between the texts. With the one added below, even a filter without
    // the closing bars ends in two nulls, counting the string's own terminator.
    for (wchar_t& c : m_filter) {
      if (c == L'|') c = L'\0';
    }
    m_filter += L'\0';
  }
  if (defaultExt) m_defaultExt = defaultExt;
  // The buffer starts zero-filled and its last element is left alone, so a name that is too long
  // is cut but still terminated.
  if (fileName) wcsncpy(m_file.data(), fileName, m_file.size() - 1);
  m_ofn.lStructSize = sizeof(OPENFILENAME);
  // The record points into this object's own strings and buffer, so those members must not be
  // reallocated while m_ofn is in use.
  m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
  m_ofn.lpstrDefExt = defaultExt ? m_defaultExt.c_str() : nullptr;
  m_ofn.Flags = flags | OFN_EXPLORER;
}

// The owner is resolved here and not in the constructor, since the parent may get its window
// later; an owner the caller put in the record wins.
INT_PTR CFileDialog::DoModal() {
  if (!m_ofn.hwndOwner && m_pParentWnd) m_ofn.hwndOwner = m_pParentWnd->GetSafeHwnd();
  m_chosen = RunFileDialog(m_open, m_ofn);
  // Paths that do not fit the buffer count as a cancel, and m_chosen is emptied so that the
  // getters agree with the return value.
  if (m_chosen.empty() || !FillRecord(m_ofn, m_chosen)) {
    m_chosen.clear();
    return IDCANCEL;
  }
  return IDOK;
}

CString CFileDialog::GetPathName() const { return m_chosen.empty() ? CString() : m_chosen.front(); }

CString CFileDialog::GetFileName() const {
  const std::wstring path = GetPathName().GetString();
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // the name.
  return CString(path.substr(path.find_last_of(L'\\') + 1).c_str());
}

CString CFileDialog::GetFileExt() const {
  const std::wstring name = GetFileName().GetString();
  const size_t dot = name.find_last_of(L'.');
  // The extension comes back without its dot: "a.tar.gz" gives "gz".
  return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const {
  const std::wstring name = GetFileName().GetString();
  // Cuts at the last dot, so "a.tar.gz" gives "a.tar"; with no dot the length npos keeps the full
  // name.
  return CString(name.substr(0, name.find_last_of(L'.')).c_str());
}

CString CFileDialog::GetFolderPath() const {
  const std::wstring path = GetPathName().GetString();
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? CString() : CString(path.substr(0, slash).c_str());
}

// A position is the index plus one, cast to a pointer, which leaves null free to mean the end.
POSITION CFileDialog::GetStartPosition() const {
  return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const {
  // A null position wraps to the largest size_t and fails the range test, so it yields an empty
  // string instead of an out-of-range read.
  const auto index = static_cast<size_t>(reinterpret_cast<INT_PTR>(position)) - 1;
  if (index >= m_chosen.size()) {
    position = nullptr;
    return CString();
  }
  position = index + 1 < m_chosen.size() ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(index + 2)) : nullptr;
  return m_chosen[index];
}

namespace {

// The item lists given out, so that freeing anything else is recognised.
std::mutex g_itemsLock;
// Holds the address of each item from SHBrowseForFolder until CoTaskMemFree removes it;
// g_itemsLock guards it.
std::set<const void*> g_items;

}  // namespace

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (!info) return nullptr;
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Folder;
  request.title = info->lpszTitle ? info->lpszTitle : L"";
  request.flags = info->ulFlags;
  std::vector<std::string> chosen;
  // The empty test is needed besides the result, because a hook may return true without giving a
  // path.
  if (!ui::Ask(request, chosen, info->hwndOwner) || chosen.empty()) return nullptr;
  auto* item = new _ITEMIDLIST{win::ToWindowsPath(chosen.front())};
  {
    std::lock_guard guard(g_itemsLock);
    g_items.insert(item);
  }
  if (info->pszDisplayName) {
    const std::wstring name = QFileInfo(QString::fromStdString(chosen.front())).fileName().toStdWString();
    // Cut to MAX_PATH - 1 characters to leave room for the terminating zero in the caller's
    // buffer.
    const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.c_str(), n, info->pszDisplayName);
    info->pszDisplayName[n] = 0;
  }
  return item;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST item, LPTSTR path) { return SHGetPathFromIDListEx(item, path, MAX_PATH, 0); }

BOOL SHGetPathFromIDListEx(LPCITEMIDLIST item, LPTSTR path, DWORD size, DWORD) {
  // A path as long as the buffer is refused because the zero needs a place: 259 characters fit
  // into 260, 260 do not.
  if (!item || !path || item->path.size() >= size) return FALSE;
  std::copy(item->path.begin(), item->path.end(), path);
  path[item->path.size()] = 0;
  return TRUE;
}


void ILFree(LPITEMIDLIST item) { CoTaskMemFree(item); }

// Items were made with new and hold a string, so they need delete; the set tells them from malloc
// memory. Erasing under the lock means that of two threads freeing one item, just one finds it
// there.
void CoTaskMemFree(void* memory) {
  if (!memory) return;
  {
    std::lock_guard guard(g_itemsLock);
    if (!g_items.erase(memory)) {
      std::free(memory);  // task memory of another kind is plain heap memory here
      return;
    }
  }
  delete static_cast<_ITEMIDLIST*>(memory);
}
