/*
 * Decides which paths may be handed to the system and passes them on through one replaceable
 * opener function. The open calls first apply a test of their own, by resolved folder, by
 * extension or by address prefix, and log a refusal or a failed start. The calls that take an
 * owner window wrap the quiet ones and add a message box on failure. The snapshot viewer, the
 * recording folder source and the opener are plain file-level pointers without a lock, so install
 * them before other threads can reach the calls that read them.
 */
#include "BaseClass/ShellHelpers.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <algorithm>

#include "core/Lang.h"
#include "BaseClass/LangWindowHost.h"
#include "BaseClass/MainDlgServices.h"
#include "BaseClass/TBaseDialog.h"
#include "core/TextConvert.h"
#include "core/Globals.h"
#include "core/WriteLog.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/msgbox.h"
#include "platform/win/codepage.h"
#include "platform/win/path.h"
#include "platform/win/shell.h"

namespace {

// The longest path the system takes, in characters.
constexpr size_t kLongestPath = 32767;

// The system's "open": the desktop's viewer for the file's type, started without a shell.
bool OpenWithSystemViewer(const wchar_t* path) {
  // ShellExecute reports success with a value above 32; smaller values are error codes carried in
  // a handle type, hence the cast to a number.
  return reinterpret_cast<intptr_t>(ShellExecute(nullptr, L"open", path, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// While this is null, a ".jpg" request ends without showing anything; it does not fall through to
// the system viewer.
SnapshotViewerFn g_snapshotViewer = nullptr;
RecordFolderFn g_recordFolder = nullptr;
ShellOpenFn g_shellOpener = &OpenWithSystemViewer;

// Lower case and without the dot, the form LowerExtension returns.
const wchar_t* const kViewableExtensions[] = {L"jpg", L"jpeg", L"png", L"bmp", L"gif",  L"mp4",
                                              L"avi", L"mkv",  L"mov", L"wmv", L"h264", L"264"};

// "clip.MP4" gives "mp4". A dot that belongs to a folder does not count: in "C:\a.b\file" the dot
// is at 4 and the last separator at 6, so the result is empty.
CString LowerExtension(const CString& path) {
  const int dot = path.ReverseFind(L'.');
  const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
  if (dot < 0 || dot < slash) return CString();
  CString extension = path.Mid(dot + 1);
  extension.MakeLower();
  return extension;
}

void LogOpen(const char* msg, const CString& path) {
  Json::Value entry;
  entry["ac"] = "openfile";
  entry["msg"] = msg;
  entry["path"] = WstringToUtf8(std::wstring(path.GetString()));
  entry["f"] = __FILE__;
  entry["func"] = "ShowPictureFile";
  WRITE_LOG(entry, 2);
}

// The real path of an existing folder, empty when it is none.
std::string RealFolder(const CString& path) {
  const std::string native = win::ToNativePath(path.GetString());
  struct stat info {};
  // stat follows links, so a link to a folder passes here and realpath then gives its target.
  if (native.empty() || stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  // With a null buffer realpath allocates the result itself, which is why it is copied and freed
  // below.
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved(real);
  free(real);
  return resolved;
}

// True when the folder is one of the program's own: inside (or equal to) the program folder or the recording
// folder, after links and ".." are resolved.
bool IsOwnFolder(const std::string& folder) {
  // The recording folder is asked for on each check, so a changed setting counts at once.
  std::vector<CString> roots = {g_strProgramDir};
  if (g_recordFolder != nullptr) roots.push_back(g_recordFolder());
  for (const CString& root : roots) {
    const std::string base = RealFolder(root);
    // A root that does not resolve must be skipped: an empty base would turn the prefix below into
    // "/", which every absolute path starts with.
    if (base.empty()) continue;
    // The added "/" keeps neighbours out: with the base "/opt/app", "/opt/app/log" matches but
    // "/opt/app2" does not.
    if (folder == base || folder.compare(0, base.size() + 1, base + "/") == 0) return true;
  }
  return false;
}

}  // namespace

void SetRecordFolderSource(RecordFolderFn source) { g_recordFolder = source; }

void SetSnapshotViewer(SnapshotViewerFn viewer) { g_snapshotViewer = viewer; }

void SetShellOpener(ShellOpenFn opener) { g_shellOpener = opener != nullptr ? opener : &OpenWithSystemViewer; }

CString NormalizePicturePath(const CString& path) {
  CString normalized = path;
  // The forward pairs go first because their replacement can form a new backslash pair: "a//\b"
  // becomes "a\\b", and the second pass makes it "a\b". A single "/" stays as it is.
  normalized.Replace(L"//", L"\\");
  normalized.Replace(L"\\\\", L"\\");
  return normalized;
}

bool IsViewableMediaFile(const CString& path) {
  const CString extension = LowerExtension(path);
  for (const wchar_t* viewable : kViewableExtensions) {
    if (extension == viewable) return true;
  }
  return false;
}

int ShowPictureFile(const CString& path) {
  const CString file = NormalizePicturePath(path);
  // Only these two spellings reach the snapshot viewer; "a.Jpg" and "a.jpeg" go on to the system
  // viewer, whose extension test ignores case.
  const CString tail = file.GetLength() <= 3 ? file : file.Right(3);
  if (tail == L"jpg" || tail == L"JPG") {
    if (g_snapshotViewer != nullptr) {
      g_snapshotViewer(file, g_pMainDlg != nullptr ? g_pMainDlg->GetWnd() : nullptr,
                       g_pMainDlg != nullptr ? g_pMainDlg->GetLang().GetLanguage().GetString() : L"zh-cn");
    }
    return 0;
  }
  InstallLangWindowHost();  // the message below needs the window side of CLang
  CLang& lang = g_pMainDlg != nullptr ? g_pMainDlg->GetLang() : g_Lang;
  // Empty for an ordinary file, so a non-empty result below means that the path is an existing
  // folder.
  const std::string folder = RealFolder(file);
  const bool ownFolder = !folder.empty() && IsOwnFolder(folder);
  // A foreign folder is refused even when its name ends like a video ("x.mp4"); a path that is no
  // folder must have a viewable extension.
  if (!ownFolder && (!folder.empty() || !IsViewableMediaFile(file))) {
    // Only pictures and videos are handed to the system: nothing the user did not mean to see is run.
    LogOpen("refused", file);
    lang.ShowMessage(lang.GetText("TIP_FILE_OPEN_REFUSED", L"不支持打开此类型的文件"), nullptr);
    return 0;
  }
  // OpenOwnFolder logs its own failures, so only the other branch is logged below.
  const bool opened = ownFolder ? OpenOwnFolder(file) : g_shellOpener != nullptr && g_shellOpener(file);
  if (!opened) {
    if (!ownFolder) LogOpen("open failed", file);
    // The user pressed a button to see it: a failed start of the system's browser or viewer is said.
    lang.ShowMessage(FillText(lang.GetText("TIP_OPEN_FAILED", L"无法打开“%s”"), {PathAsShown(file)}), nullptr);
  }
  return 0;
}

bool OpenOwnFolder(const CString& folder) {
  // The folder is resolved and checked here again because callers also come directly, not just
  // through ShowPictureFile.
  const std::string real = RealFolder(NormalizePicturePath(folder));
  if (real.empty() || !IsOwnFolder(real)) {
    LogOpen("refused", folder);
    return false;
  }
  if (g_shellOpener == nullptr || !g_shellOpener(NormalizePicturePath(folder))) {
    LogOpen("open failed", folder);
    return false;
  }
  return true;
}

CString PathAsShown(const CString& path) {
  return CString(win::Utf8ToWide(win::ToNativePath(NormalizePicturePath(path).GetString())).c_str());
}

CString WrittenFileText(CLang& lang, const CString& doneText, const CString& file) {
  return FillText(lang.GetText("TIP_WRITTEN_FILE", L"%s，文件：%s"), {doneText, PathAsShown(file)});
}

bool OpenWrittenFileFolder(CWnd* owner, CLang& lang, const CString& file) {
  const CString normal = NormalizePicturePath(file);
  const int slash = std::max(normal.ReverseFind(L'\\'), normal.ReverseFind(L'/'));
  // "C:\out\a.csv" has its last separator at 6 and gives "C:\out"; a name without a separator is
  // tried as the folder itself.
  const CString folder = slash > 0 ? normal.Left(slash) : normal;
  if (OpenOwnFolder(folder)) return true;
  const CString text = FillText(lang.GetText("TIP_FOLDER_OPEN_FAILED", L"无法打开文件夹“%s”。文件已保存为：%s"),
                                {PathAsShown(folder), PathAsShown(normal)});
  ::MessageBox(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text, L"Telvane", MB_OK | MB_ICONWARNING);
  return false;
}

bool OpenWrittenDocument(CWnd* owner, CLang& lang, const CString& file) {
  if (OpenDocumentFile(file)) return true;
  const CString text = FillText(lang.GetText("TIP_FILE_OPEN_FAILED", L"无法打开文件。文件已保存为：%s"),
                                {PathAsShown(file)});
  ::MessageBox(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text, L"Telvane", MB_OK | MB_ICONWARNING);
  return false;
}

bool OpenDocumentFile(const CString& path) {
  // The lower-case copy serves the test only; the opener gets the caller's spelling, which matters
  // where file names are case-sensitive.
  CString lower = path;
  lower.MakeLower();
  const bool document = lower.Right(4) == L".csv" || lower.Right(5) == L".xlsx" || lower.Right(4) == L".txt";
  if (!document) {
    LogOpen("refused", path);
    return false;
  }
  if (g_shellOpener == nullptr || !g_shellOpener(path)) {
    LogOpen("open failed", path);
    return false;
  }
  return true;
}

bool OpenWebAddress(const CString& address) {
  if (address.Left(7) != L"http://") {
    LogOpen("refused", address);
    return false;
  }
  if (g_shellOpener == nullptr || !g_shellOpener(address)) {
    LogOpen("open failed", address);
    return false;
  }
  return true;
}

CString BrowseDirToItem(UINT controlId, TBaseDialog* dialog) {
  if (dialog == nullptr) return CString();
  // Kept in a local because the browse structure holds only a pointer to the text while the dialog
  // is open.
  const CString title = dialog->GetText("TIP_SELECT_DIR_INFO", L"浏览文件夹");
  wchar_t name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = dialog->GetSafeHwnd();
  info.pszDisplayName = name;
  info.lpszTitle = title.GetString();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  if (chosen == nullptr) return CString();
  // Any folder the system lets the user choose, however long its path.
  std::vector<wchar_t> path(kLongestPath + 1);
  const BOOL ok = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
  // The shell allocated the list and the caller must free it; doing so before the result is tested
  // covers the failure path as well.
  CoTaskMemFree(chosen);
  if (!ok) return CString();
  const CString folder(path.data());
  dialog->SetDlgItemText(static_cast<int>(controlId), folder);
  return folder;
}
