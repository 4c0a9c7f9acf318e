// Names that come from cameras, files or database rows and become part of a path.
#pragma once

#include "platform/win/cstring.h"

// The longest name a path component holds, in characters.
constexpr int kMaxFileNameChars = 255;

// True when the text can stand as one path component: none of / < > \ | : " * ? or space, no control
// character (a tab or a line break would become part of a folder name), at most kMaxFileNameChars characters,
// and neither empty nor "." nor "..". The text is not changed.
bool IsValidFileName(const CString& text);

// True when the name, joined to a folder, names a file in that folder: not empty, not "." or "..", no "/" or
// "\" and no NUL. Anything else a camera may put in an id (blanks, colons, other letters) is allowed.
bool StaysInFolder(const CString& name);

// The recording folder of a device: the directory (".\" when empty), a backslash unless it already ends in
// "\" or "/", "Record\", the name and a backslash. With create set, the directory, its "Record" folder and
// the device's folder are created on the way (existing ones are left alone, failures ignored; folders above
// the directory are not created).
CString MakeDeviceRecordDir(const CString& name, const CString& directory, bool create);
