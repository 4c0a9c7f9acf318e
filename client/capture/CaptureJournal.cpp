/*
 * Converts captures to and from journal JSON through two tables of member pointers, one for
 * integers and one for texts. Writing, checking, reading back and copying loop over the same
 * tables, so a field added to a table takes part in all four; the receive key and device id are
 * handled by hand beside them. The remaining functions describe a capture for the log and pick the
 * SQL builder for a journal kind.
 */
#include "client/capture/CaptureJournal.h"

#include "core/TextConvert.h"
#include "client/CaptureRecord.h"
#include "client/FaceRecordCall.h"
#include "client/RecordJournal.h"
#include "client/capture/CaptureQueries.h"

namespace {

// The integer fields of a capture, by their journal names.
struct IntField {
  const char* name;
  int32_t _CAPTURE_RECORD::*field;
};
// The names are the stored format: CaptureFromJournal rejects an entry that lacks one of them, so
// renaming or adding a name makes entries already written unreadable.
const IntField kIntFields[] = {
    {"kind", &_CAPTURE_RECORD::FileType},       {"res", &_CAPTURE_RECORD::Result},
    {"sim", &_CAPTURE_RECORD::Similar},         {"alive", &_CAPTURE_RECORD::Alive},
    {"door", &_CAPTURE_RECORD::DoorOpen},       {"mask", &_CAPTURE_RECORD::FaceMask},
    {"temp", &_CAPTURE_RECORD::Temperature},    {"tempok", &_CAPTURE_RECORD::TemperatureOk},
    {"hat", &_CAPTURE_RECORD::Hat},             {"vcycle", &_CAPTURE_RECORD::Vehicle_cycle},
    {"vtype", &_CAPTURE_RECORD::Vehicle_type},  {"vcolor", &_CAPTURE_RECORD::Vehicle_color},
    {"pcolor", &_CAPTURE_RECORD::Plate_color},
};

struct TextField {
  const char* name;
  CString _CAPTURE_RECORD::*field;
};
const TextField kTextFields[] = {
    {"tm", &_CAPTURE_RECORD::AddTM},    {"img", &_CAPTURE_RECORD::ImagePath}, {"uid", &_CAPTURE_RECORD::UserId},
    {"fid", &_CAPTURE_RECORD::FaceId},  {"plate", &_CAPTURE_RECORD::Plate_num},
};

}  // namespace

Json::Value CaptureJournalEntry(const _CAPTURE_RECORD& record) {
  Json::Value entry(Json::objectValue);
  entry["key"] = record.RecvKey;
  entry["dev"] = static_cast<Json::Int64>(record.Device.id);
  for (const IntField& f : kIntFields) entry[f.name] = record.*(f.field);
  for (const TextField& f : kTextFields) entry[f.name] = CStringToUtf8(record.*(f.field));
  return entry;
}

bool CaptureFromJournal(const Json::Value& entry, _CAPTURE_RECORD& record) {
  // isObject comes first because JsonCpp does not allow a lookup by name in a number or text. A
  // missing member reads as null, which fails its type test.
  if (!entry.isObject() || !entry["key"].isString() || !entry["dev"].isIntegral()) return false;
  for (const IntField& f : kIntFields)
    if (!entry[f.name].isInt()) return false;
  for (const TextField& f : kTextFields)
    if (!entry[f.name].isString()) return false;
  // Filled apart and assigned at the end. DeviceID is not in the entry and is set again from dev.
  _CAPTURE_RECORD read;
  read.RecvKey = entry["key"].asString();
  read.Device.id = entry["dev"].asInt64();
  read.DeviceID = read.Device.id;
  for (const IntField& f : kIntFields) read.*(f.field) = entry[f.name].asInt();
  for (const TextField& f : kTextFields) read.*(f.field) = Utf8ToCStringLenient(entry[f.name].asCString());
  record = read;
  return true;
}

// Fields outside the tables, such as UserFacePath and DeptName, keep their defaults in the result.
_CAPTURE_RECORD StoredFields(const _CAPTURE_RECORD& record) {
  _CAPTURE_RECORD stored;
  stored.RecvKey = record.RecvKey;
  stored.Device.id = record.Device.id;
  stored.DeviceID = record.Device.id;
  for (const IntField& f : kIntFields) stored.*(f.field) = record.*(f.field);
  for (const TextField& f : kTextFields) stored.*(f.field) = record.*(f.field);
  return stored;
}

std::string DescribeCapture(const _CAPTURE_RECORD& record) {
  return "device " + std::to_string(record.Device.id) + " kind " + std::to_string(record.FileType) + " at " +
         CStringToUtf8(record.AddTM);
}

// Kinds are compared by their text, not by pointer. allUserIds matters to the face call alone.
std::string CaptureJournalStatement(XMysql& db, const std::string& kind, const _CAPTURE_RECORD& record,
                                    bool allUserIds) {
  if (kind == kPersonVehicleJournal) return BuildCaptureRecordInsert(db, record);
  if (kind == kFaceJournal) return BuildFaceRecordCall(db, record, allUserIds);
  return std::string();
}
