// Paths of the program and of folders. Paths are in the program's Windows form ("D:\a\b", "config\x.xml");
// the platform layer maps them to the file system.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/cstring.h"

// The running program's full path (ANSI). Throws std::exception "ModuleFileName is too long" when it does not
// fit 2,600 bytes.
std::string GetExePathA();
// Up to and including the last "\"; empty when there is none.
std::string GetExeDirA();
// The running program's full path and its folder (up to and including the last "\"), wide: empty when the
// path does not fit 1,024 characters.
CString GetExePath();
CString GetExeDir();
// The folder (with its trailing separator) of the program or library that contains the address.
CString GetModulePath(const void* addressInModule);

// Trailing "\" and "/" are ignored; true for a folder, or for any entry when files are allowed. The narrow
// form takes the ANSI code page, which cannot name every path: the program's own paths use the wide one.
bool PathExists(const wchar_t* path, bool filesAllowed);
bool PathExists(const char* path, bool filesAllowed);

// Creates every folder level of a path of at most 255 characters; existing folders are left alone and failures
// ignored. Longer paths are refused with an event-log entry.
constexpr int kMaxMultiDirChars = 255;
void CreateMultiDir(const wchar_t* path);
void CreateMultiDirA(const char* path);

// Free space available to the caller on the path's volume in MiB, or -1 when the query fails.
int64_t GetDiskFreeMB(const CString& path);
// Where the free space of a folder that may not exist yet is asked: its drive ("X:") for a drive path, else its
// nearest existing folder (a first run's recording folder is made only once something is written to it); the
// path itself when no part of it exists.
CString FreeSpaceProbe(const CString& folder);
