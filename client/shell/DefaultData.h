// The default data of the start-up and the database upgrade scripts, on the shared connection once it is up:
// the built-in departments 1 to 4 in the current language (or, without the "ui.xml" switch
// NEED_DEFAULT_VIPDEPT_NAME, the removal of the departments below 10, which are reserved for built-in ones) and
// the names of the built-in recording plans 18 and 19; then,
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
// Names the project's device-group root in the current language; run once the project has been read. The result
// is not checked, as with the default data.
void NameProjectRootGroup(XMysql& db, CLang& lang, int64_t projectId);
