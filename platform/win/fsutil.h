// Small file-system pieces shared by the file, profile and path code of this layer.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

// Sets the last error for a failed operation on `nativePath` from errno value `err` and returns it. A missing
// entry is ERROR_FILE_NOT_FOUND when its folder exists and ERROR_PATH_NOT_FOUND when the folder is missing,
// as Windows tells them apart.
DWORD SetLastErrorForPath(int err, const std::string& nativePath);

// 100-nanosecond intervals since 1601-01-01 UTC.
FILETIME FileTimeFromTimespec(const struct timespec& ts);

// The Win32 attribute bits for a stat result: FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY (no write
// permission for the owner), or FILE_ATTRIBUTE_NORMAL when neither applies.
DWORD AttributesFromStat(const struct stat& st);

// Replaces the whole content of a file so that readers see the old or the new content, never a part: the
// bytes go to a temporary file beside it, which then takes its place (keeping the old file's permissions).
// Returns false with the last error set.
bool ReplaceFileContent(const std::string& nativePath, std::string_view bytes);
// The same for a file that holds secrets: readable and writable by its owner only (0600) from the moment it
// exists, whatever the umask or the old file's permissions.
bool ReplaceOwnerOnlyFile(const std::string& nativePath, std::string_view bytes);

// Reads a whole file; false with the last error set when it cannot be read.
bool ReadWholeFile(const std::string& nativePath, std::string* bytes);

}  // namespace win
