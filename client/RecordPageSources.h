// The program's record page sources: the shared connection of the window thread, the database account of the
// settings file and the devices of the data cache. Every record page of the program is created with them.
#pragma once

#include "BaseClass/AttendRecordBaseDlg.h"

RecordPageSources ProgramRecordSources();
