// Windows paths <-> Linux paths: the one place where the program's paths meet the file system.
//
// Towards the file system (ToNativePath):
// - "\" and "/" are both separators; the result uses "/".
// - A drive path "X:\...", "X:/..." or "X:" (also the drive-relative "X:..."; there is no per-drive current
//   folder here) maps to the drive folder of X: the folder named by the environment variable TELVANE_DRIVE_X
//   (upper-case letter) when it is set and not empty, otherwise <program folder>/drives/x. The drive folder is
//   created (with its parents) the first time a path on that drive is converted.
// - A path that starts with one separator ("\opt\x") is absolute from the file-system root.
// - In drive and root paths "." and ".." are resolved by the text, the Windows way: ".." at the root stays at
//   the root, so a drive path never leaves its drive folder.
// - Relative paths stay relative to the current folder (".." is left to the file system).
// - Narrow program paths are ANSI (code page 936) and are converted to UTF-8 before the separators are
//   looked at (a 936 character may have "\" as its second byte); wide paths are converted to UTF-8.
// - Letter case is kept: names on Linux are case-sensitive, only drive letters are not.
//
// Back to the program (ToWindowsPath), for the paths the layer hands out (module path, program folder,
// current and temporary folders):
// - A path inside a drive folder becomes "X:\..." again (the longest matching drive folder wins).
// - Any other absolute path keeps its Linux form with "\" separators: "/opt/telvane/Telvane" becomes
//   "\opt\telvane\Telvane", which ToNativePath maps back to the same file.
//
// The program folder is the folder of the running executable (the real path of /proc/self/exe), or the folder
// named by TELVANE_PROGRAM_DIR when that is set (tests and installed layouts use it). ProgramFolder() ends in
// "\" so that the program can append "Skin\\lang.xml" to it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

std::string ToNativePath(std::wstring_view path);
std::string ToNativePath(const wchar_t* path);
// Narrow paths are ANSI (code page 936).
std::string ToNativePath(std::string_view ansiPath);
std::string ToNativePath(const char* ansiPath);
// For callers whose narrow path is already UTF-8 (texts from JSON, XML or the database).
std::string Utf8PathToNative(std::string_view utf8Path);

// Native (UTF-8) path -> Windows form, wide or ANSI (characters outside code page 936 become "?").
std::wstring ToWindowsPath(std::string_view nativePath);
std::string ToWindowsPathA(std::string_view nativePath);

// The program folder in Windows form with a trailing "\", and natively with a trailing "/".
std::wstring ProgramFolder();
std::string ProgramFolderNative();
// The running executable's real path (native form); empty when the system cannot tell.
std::string ExecutablePathNative();

// The native folder that stands for drive `letter` (a-z or A-Z); empty for anything else. Created when
// `create` is set and it is missing.
std::string DriveFolderNative(wchar_t letter, bool create);

// True for "X:" with an ASCII letter X at the start of the text.
bool HasDrivePrefix(std::wstring_view path);

}  // namespace win
