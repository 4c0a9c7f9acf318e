// Program-wide objects that exist before the program's main code and live until the process ends. They are
// defined together in Globals.cpp, in the order in which they must come into being: the posted-text registry,
// the event-log writer, the time-zone tables, the language code, the hosts of "config.ini" and the
// message-box title.
#pragma once

#include <string>

#include "core/ThreadClass.h"
#include "core/WriteLog.h"
#include "platform/win/cstring.h"

// One row of a time-zone table: the offset from UTC in minutes plus 720 (GMT-12:00 is 0), and its text.
// A row with minutes -1 ends the table.
struct _TIMEZONE_ROW {
  int nMinutes;
  CString strText;
};

constexpr int kTimeZoneRows = 34;

extern _TIMEZONE_ROW g_TimeZoneTable[kTimeZoneRows + 1];   // offsets with Chinese place names
extern _TIMEZONE_ROW g_TimeZoneLabels[kTimeZoneRows + 1];  // the same rows, offsets only

extern CString g_strLanguage;  // "zh-cn" until start-up reads "language.txt"
extern std::string g_strApiHost;
extern std::string g_strMsgHost;
extern CString g_strMsgTitle;  // "Telvane"
// The program folder and its "Skin\" folder, each ending in a backslash; the application object sets them at
// start-up, before any window exists. File names are appended to them directly ("login.png").
extern CString g_strProgramDir;
extern CString g_strSkinDir;
