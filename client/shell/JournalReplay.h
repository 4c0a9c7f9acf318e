// The start's replay of the record journals (client/RecordJournal.h): the captures and alarms that an earlier
// run could not store (its database away, then killed or closed) are stored before any camera logs in, so that
// they come before the new ones. The journals of the configured database alone are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class XMysql;
struct DbSettings;

// Called every kJournalProgressEvery records with the count stored so far; false stops the replay (what is left
// stays in the journals).
using JournalProgress = std::function<bool(int64_t stored)>;
constexpr int64_t kJournalProgressEvery = 200;

// Stores the three writers' journals over db (UI thread, during the start). allUserIds: the face page's
// WRITE_ALL_USERID switch. folder: the journals' folder (empty: RecordJournalFolder()). Returns the records
// stored, or -1 when the connection was lost or progress stopped it on the way (what is left is stored by the
// writers once connected).
int64_t StoreRecordJournals(XMysql& db, const DbSettings& account, bool allUserIds, const std::string& folder = "",
                            const JournalProgress& progress = nullptr);
