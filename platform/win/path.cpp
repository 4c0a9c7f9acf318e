/*
 * Translates paths between Windows form and native form. Each drive letter stands for a folder,
 * taken from an environment variable or placed under the program folder, and both directions look
 * it up through DriveFolderNative. Towards native, the text becomes UTF-8 and its start decides
 * the treatment: drive, leading separator or relative. Towards Windows, an absolute path is
 * matched against the folders of all 26 letters before its slashes are turned. Only the
 * executable's path is cached, so a changed variable takes effect on the next call.
 */
#include "platform/win/path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/win/codepage.h"

namespace win {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithDrive(std::string_view utf8) {
  return utf8.size() >= 2 && IsAsciiLetter(static_cast<unsigned char>(utf8[0])) && utf8[1] == ':';
}

// Splits at either separator; empty parts (doubled separators) are dropped.
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end so that the last component is closed by the same branch as the
  // others; the index is tested before path[i] is read.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Joins components under `root` (which ends in "/"), resolving "." and ".." by the text; ".." at the root
// stays at the root, as Windows does for rooted paths.
std::string JoinRooted(std::string root, std::string_view rest, bool keepTrailingSeparator) {
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      // With root "/data/c/" and rest "\a\..\..\b", the first ".." removes a, the second finds
      // nothing to remove, and the result is "/data/c/b".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out = std::move(root);
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // With nothing kept, the root's own slash already ends the path, so "C:\" does not gain a second
  // one.
  if (keepTrailingSeparator && !kept.empty()) out += '/';
  return out;
}

// Relative paths keep every component as written; only the separators change.
std::string JoinRelative(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    char s = IsSeparator(c) ? '/' : c;
    // Tests the output rather than the input, so "a\/b" becomes "a/b" however the separators are
    // mixed.
    if (s == '/' && !out.empty() && out.back() == '/') continue;
    out += s;
  }
  return out;
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string StripTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ReadExecutablePath() {
  std::vector<char> buf(PATH_MAX + 1);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink truncates silently and adds no terminator, so only a count below the buffer size
    // proves that the whole target fitted; otherwise the buffer is doubled and the link read
    // again.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

const char* NonEmptyEnv(const char* name) {
  const char* value = getenv(name);
  return (value && *value) ? value : nullptr;
}

}  // namespace

std::string ExecutablePathNative() {
  // The executable does not move while it runs: read the link once.
  static const std::string path = ReadExecutablePath();
  return path;
}

std::string ProgramFolderNative() {
  if (const char* overridden = NonEmptyEnv("TELVANE_PROGRAM_DIR")) return WithTrailingSlash(overridden);
  std::string exe = ExecutablePathNative();
  size_t slash = exe.rfind('/');
  // An unreadable link leaves exe empty, and the current directory is used instead.
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

std::wstring ProgramFolder() { return ToWindowsPath(ProgramFolderNative()); }

std::string DriveFolderNative(wchar_t letter, bool create) {
  // Tested at full width before narrowing: 0x141 cut down to a char would pass as 'A'.
  if (!IsAsciiLetter(static_cast<unsigned>(letter))) return {};
  char lower = LowerAscii(static_cast<char>(letter));
  std::string envName = "TELVANE_DRIVE_";
  envName += static_cast<char>(lower - 'a' + 'A');
  std::string folder;
  if (const char* overridden = NonEmptyEnv(envName.c_str())) {
    folder = StripTrailingSlashes(overridden);
  } else {
    folder = ProgramFolderNative() + "drives/" + lower;
  }
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows at the file operation itself
  }
  return folder;
}

bool HasDrivePrefix(std::wstring_view path) {
  return path.size() >= 2 && IsAsciiLetter(static_cast<unsigned>(path[0])) && path[1] == L':';
}

std::string Utf8PathToNative(std::string_view path) {
  if (path.empty()) return {};
  bool trailing = IsSeparator(path.back());
  if (StartsWithDrive(path)) {
    // Converting a drive path also creates the drive's folder. Text after the colon is taken from
    // the drive's root, so "C:a" and "C:\a" give the same result.
    std::string root = WithTrailingSlash(DriveFolderNative(static_cast<wchar_t>(path[0]), true));
    return JoinRooted(std::move(root), path.substr(2), trailing);
  }
  if (IsSeparator(path[0])) return JoinRooted("/", path, trailing);
  return JoinRelative(path);
}

std::string ToNativePath(std::wstring_view path) { return Utf8PathToNative(WideToUtf8(path)); }
std::string ToNativePath(const wchar_t* path) {
  return path ? ToNativePath(std::wstring_view(path)) : std::string();
}
std::string ToNativePath(std::string_view ansiPath) { return Utf8PathToNative(AnsiToUtf8(ansiPath)); }
std::string ToNativePath(const char* ansiPath) {
  return ansiPath ? ToNativePath(std::string_view(ansiPath)) : std::string();
}

namespace {

// "X:" + the rest when `native` lies inside a drive folder; the longest drive folder wins, so a drive mapped
// inside another drive's folder is still recognised.
bool MatchDrive(std::string_view native, std::string* windowsForm) {
  size_t bestLength = 0;
  char bestLetter = 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Passing false keeps this search from creating a folder for each letter it tries.
    std::string folder = StripTrailingSlashes(DriveFolderNative(letter, false));
    if (folder.empty() || folder[0] != '/') continue;  // a relative drive folder cannot be recognised
    if (folder == "/") folder.clear();  // a drive mapped to the root holds every absolute path
    if (native.size() < folder.size() || native.substr(0, folder.size()) != folder) continue;
    // The match must end at a component boundary: "/data/c" holds "/data/c/x" but not "/data/cc".
    if (native.size() > folder.size() && native[folder.size()] != '/') continue;
    // A drive mapped to the root has length 0 here and could not beat the initial bestLength, so
    // the first match is accepted through bestLetter. On equal lengths the earlier letter stays.
    if (bestLetter == 0 || folder.size() > bestLength) {
      bestLength = folder.size();
      bestLetter = letter;
    }
  }
  if (bestLetter == 0) return false;
  std::string out(1, static_cast<char>(bestLetter - 'a' + 'A'));
  out += ':';
  std::string_view rest = native.substr(bestLength);
  if (rest.empty()) rest = "/";
  for (char c : rest) out += (c == '/') ? '\\' : c;
  *windowsForm = std::move(out);
  return true;
}

std::string ToWindowsUtf8(std::string_view native) {
  std::string out;
  // A path outside the drive folders, such as "/tmp/a", becomes "\tmp\a", which Utf8PathToNative
  // turns back into "/tmp/a".
  if (!native.empty() && native[0] == '/' && MatchDrive(native, &out)) return out;
  out.reserve(native.size());
  for (char c : native) out += (c == '/') ? '\\' : c;
  return out;
}

}  // namespace

std::wstring ToWindowsPath(std::string_view nativePath) { return Utf8ToWide(ToWindowsUtf8(nativePath)); }
std::string ToWindowsPathA(std::string_view nativePath) { return Utf8ToAnsi(ToWindowsUtf8(nativePath)); }

}  // namespace win
