/*
 * Finds the folders of the running program and of its modules, and answers questions about paths
 * on disk: whether one exists, how much space its volume has, and how to make a missing chain of
 * folders. The folder getters cut a full path after its last separator, so a file name can be
 * appended directly. A failed look-up gives an empty path, false or -1, but the narrow program
 * path throws when it is too long. Folder creation reports nothing to its caller, so code that
 * depends on the folder has to check for it afterwards.
 */
#include "core/PathUtil.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/WriteLog.h"
#include "platform/win/file.h"

namespace {

// Doubling from 261 gives tries of 261, 522, 1044 and 2088 bytes; the next size, 4176, is over the
// limit and leads to the throw.
constexpr DWORD kFirstBuffer = 261;
constexpr DWORD kBufferLimit = 2600;

template <typename Char>
std::basic_string<Char> UpToLastBackslash(const std::basic_string<Char>& path) {
  const size_t at = path.rfind(static_cast<Char>('\\'));
  if (at == std::basic_string<Char>::npos) return {};
  return path.substr(0, at + 1);
}

void LogRefusedPath(const char* func, size_t length) {
  Json::Value entry;
  entry["ac"] = "path";
  entry["msg"] = "path too long, not created";
  entry["cnt"] = static_cast<Json::UInt64>(length);
  entry["func"] = func;
  WRITE_LOG(entry, 1);
}

// Creates each level: at every separator that does not follow ":", the part before it, then the whole path.
template <typename Char, typename CreateFn>
void CreateEachLevel(const std::basic_string<Char>& path, CreateFn create) {
  // Starting at 1 keeps a leading separator from producing an empty level. For "D:\a\b" the
  // separator at 2 follows the colon and is skipped, the one at 4 creates "D:\a", and the call
  // after the loop creates "D:\a\b". Parents come first because CreateDirectory makes only the
  // last level of a path.
  for (size_t i = 1; i < path.size(); ++i) {
    const Char c = path[i];
    if ((c == static_cast<Char>('\\') || c == static_cast<Char>('/')) && path[i - 1] != static_cast<Char>(':')) {
      create(path.substr(0, i));
    }
  }
  create(path);
}

}  // namespace

std::string GetExePathA() {
  for (DWORD size = kFirstBuffer; size < kBufferLimit; size *= 2) {
    std::vector<char> buffer(size);
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (n == 0) return std::string();
    // A result equal to the buffer size means the path was cut, so only a shorter one is taken as
    // complete.
    if (n < size) return std::string(buffer.data(), n);
  }
  throw std::runtime_error("ModuleFileName is too long");
}

std::string GetExeDirA() { return UpToLastBackslash(GetExePathA()); }

CString GetExePath() {
  wchar_t buffer[1024] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 1024);
  if (n == 0 || n >= 1024) return CString();
  return CString(std::wstring(buffer, n).c_str());
}

CString GetExeDir() {
  const CString path = GetExePath();
  if (path.IsEmpty()) return CString();
  return CString(UpToLastBackslash(std::wstring(path.GetString())).c_str());
}

CString GetModulePath(const void* addressInModule) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(addressInModule),
                          &module)) {
    return CString();
  }
  wchar_t buffer[1024] = {};
  const DWORD n = GetModuleFileNameW(module, buffer, 1024);
  if (n == 0 || n >= 1024) return CString();
  const std::wstring path(buffer, n);
  const size_t at = path.find_last_of(L"\\/");
  if (at == std::wstring::npos) return CString();
  return CString(path.substr(0, at + 1).c_str());
}

bool PathExists(const wchar_t* path, bool filesAllowed) {
  if (path == nullptr) return false;
  std::wstring trimmed(path);
  while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  // A path of separators alone, such as "\", trims to nothing and counts as missing.
  if (trimmed.empty()) return false;
  const DWORD attributes = GetFileAttributesW(trimmed.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return filesAllowed || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const char* path, bool filesAllowed) {
  if (path == nullptr) return false;
  std::string trimmed(path);
  while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  if (trimmed.empty()) return false;
  const DWORD attributes = GetFileAttributesA(trimmed.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return filesAllowed || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateMultiDir(const wchar_t* path) {
  if (path == nullptr) return;
  const std::wstring text(path);
  // The length is checked before any level is made, so a refused path leaves no partial chain
  // behind.
  if (text.size() > static_cast<size_t>(kMaxMultiDirChars)) return LogRefusedPath("CreateMultiDir", text.size());
  CreateEachLevel(text, [](const std::wstring& level) { CreateDirectoryW(level.c_str(), nullptr); });
}

void CreateMultiDirA(const char* path) {
  if (path == nullptr) return;
  const std::string text(path);
  if (text.size() > static_cast<size_t>(kMaxMultiDirChars)) return LogRefusedPath("CreateMultiDirA", text.size());
  CreateEachLevel(text, [](const std::string& level) { CreateDirectoryA(level.c_str(), nullptr); });
}

int64_t GetDiskFreeMB(const CString& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(path.GetString(), &available, nullptr, nullptr)) return -1;
  // Whole MiB, rounded down: 0 means that less than one MiB is left, while -1 above marks a failed
  // query.
  return static_cast<int64_t>(available.QuadPart / (1024ull * 1024ull));
}

CString FreeSpaceProbe(const CString& folder) {
  if (folder.GetLength() > 2 && folder[1] == L':') return folder.Left(2);
  CString probe = folder;
  while (!probe.IsEmpty() && !PathFileExistsW(probe.GetString())) {
    probe.TrimRight(L"\\/");
    // For "\\srv\rec\day1" with only "\\srv\rec" present, the cut is at 9 and the next try is
    // "\\srv\rec". A cut at 0 or below means no parent is left, and the last line then returns
    // folder unchanged.
    const int cut = std::max(probe.ReverseFind(L'\\'), probe.ReverseFind(L'/'));
    if (cut <= 0) break;
    probe = probe.Left(cut);
  }
  return probe.IsEmpty() || !PathFileExistsW(probe.GetString()) ? folder : probe;
}
