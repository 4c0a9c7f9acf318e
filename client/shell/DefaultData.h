// The default data of the start-up and the database upgrade scripts, on the shared connection once it is up.
// Several workstations share one database, so a start only adds what is missing and changes no existing row:
// with the "ui.xml" switch NEED_DEFAULT_VIPDEPT_NAME, the built-in departments 1 to 4 that do not exist yet, in
// the current language (without it, nothing); the default attendance rule on a database without rules; once the
// project is known, the project's device-group root named in the current language only while it still holds the
// installation's name. Then,
// unless "noupdate.dat" exists in the program folder, every regular file "updatesql\*.sql" that the database does
// not mark as run (table sys_upgrade_script, by any workstation) runs whole as one request, is marked and deleted
// when it succeeded (a failure is logged with the file name and the server's error, and the file stays for the next
// start); a marked script's file is deleted unrun. Results of the default statements are not checked.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win/cstring.h"

class CLang;
class UiConfigDoc;
class XMysql;

// 0, or -100 when a pump reported that exit was requested. pump is called between the statements.
int InitDefaultGroups(XMysql& db, CLang& lang, const UiConfigDoc& ui, const CString& programDir,
                      const std::function<int()>& pump);
// Names the project's device-group root in the current language while it holds the installation's name; run once
// the project has been read. The result is not checked, as with the default data.
void NameProjectRootGroup(XMysql& db, CLang& lang, int64_t projectId);
