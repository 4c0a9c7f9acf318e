// Captures in the record journal (client/RecordJournal.h): the values a capture writer needs to build its
// statement again, as one JSON object, and back. The start's replay stores a journal of each writer kind with
// the statement that writer uses.
#pragma once

#include <json/json.h>

#include <string>

class XMysql;
struct _CAPTURE_RECORD;

// Journal kinds of the capture writers.
constexpr const char* kPersonVehicleJournal = "pvfrec";
constexpr const char* kFaceJournal = "facerec";

Json::Value CaptureJournalEntry(const _CAPTURE_RECORD& record);
// False when the entry is not a capture (a damaged or foreign one): the record is then left as it was.
bool CaptureFromJournal(const Json::Value& entry, _CAPTURE_RECORD& record);
// A record holding only what the writers store (the fields the journal keeps), read without touching the fields
// the display thread writes.
_CAPTURE_RECORD StoredFields(const _CAPTURE_RECORD& record);
// The device and time of a record, for the log line of a record the journal dropped.
std::string DescribeCapture(const _CAPTURE_RECORD& record);
// The statement of a journal kind's writer: the person and vehicle insert, or the face call with the face page's
// "ui.xml" switch WRITE_ALL_USERID as allUserIds. Empty for an unknown kind.
std::string CaptureJournalStatement(XMysql& db, const std::string& kind, const _CAPTURE_RECORD& record,
                                    bool allUserIds);
