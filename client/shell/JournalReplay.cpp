/*
 * Feeds journalled captures, then alarms, back into the database. Each capture entry is rebuilt as
 * a record, turned into an SQL statement and executed, and the callback's answer tells the journal
 * whether the entry is done or the run must stop. One progress counter is shared by the journals.
 */
#include "client/shell/JournalReplay.h"

#include "client/CaptureRecord.h"
#include "client/RecordJournal.h"
#include "client/capture/CaptureJournal.h"
#include "client/shell/AlarmWriter.h"
#include "mysql/DbSettings.h"
#include "mysql/XMysql.h"

int64_t StoreRecordJournals(XMysql& db, const DbSettings& account, bool allUserIds, const std::string& folder,
                            const JournalProgress& progress) {
  const std::string where = folder.empty() ? RecordJournalFolder() : folder;
  int64_t stored = 0;
  // Counts entries offered, stored or not: progress is asked at 200, 400 and so on. Without a
  // progress function it stays 0.
  int64_t handed = 0;
  // False when the caller asks to stop.
  const auto goOn = [&] { return !progress || ++handed % kJournalProgressEvery != 0 || progress(handed); };
  for (const char* kind : {kPersonVehicleJournal, kFaceJournal}) {
    CRecordJournal journal(where, RecordJournalName(kind, account.DbHost, account.DbPort, account.DbScheme));
    bool lost = false;
    const int64_t count = journal.Replay([&](const Json::Value& entry) {
      if (!goOn()) {
        lost = true;
        return CRecordJournal::kConnectionLost;
      }
      _CAPTURE_RECORD record;
      // An entry that yields no record is answered as stored, so it does not hold up those behind
      // it.
      if (!CaptureFromJournal(entry, record)) return CRecordJournal::kStored;
      const std::string sql = CaptureJournalStatement(db, kind, record, allUserIds);
      int64_t value = 0;
      // A statement the server refuses is logged by the database class and not sent again.
      if (sql.empty() || db.ExecSql(sql, value) || !db.LastFailureKeepsRecord()) return CRecordJournal::kStored;
      lost = true;
      return CRecordJournal::kConnectionLost;
    });
    if (lost) return -1;
    if (count > 0) stored += count;
  }
  auto alarms = CAlarmWriter::OpenJournal(where, account.DbHost, account.DbPort, account.DbScheme);
  const int64_t count = CAlarmWriter::StoreJournalRows(db, *alarms, goOn);
  if (count < 0) return -1;
  return stored + count;
}
