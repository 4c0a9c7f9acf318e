// _CAPTURE_RECORD: one capture a camera reported (a face, a body, a vehicle, a plate, a non-motor vehicle or
// the full-size picture of one of them) with its saved picture, its recognition verdict, temperature and the
// other attributes, and a copy of the capturing device's record.
//
// Ownership: a plain value. The worker fills one on its stack per object of a report and hands it on by
// pointer; every consumer that keeps it beyond the call copies it (panes into pooled items whose RefCount
// they set themselves). No lock: a shared copy is guarded by the pool that holds it.
#pragma once

#include <cstdint>
#include <string>

#include "client/ProjectRecords.h"
#include "platform/win/cstring.h"

struct _CAPTURE_RECORD {
  _CAPTURE_RECORD() = default;
  _CAPTURE_RECORD(const _CAPTURE_RECORD&) = default;
  _CAPTURE_RECORD& operator=(const _CAPTURE_RECORD&) = default;  // every field, RefCount included
  ~_CAPTURE_RECORD() = default;

  int64_t DeviceID = 0;  // the capturing device's id (its sys_device id)
  CString ImagePath;     // the saved picture of this capture; empty when none was written
  CString UserFacePath;  // the recognised user's registered face, filled by the panes
  CString FaceId;        // "0" when the capture carries none
  CString UserId;        // "0" when the capture carries none
  CString UserName;
  CString DeptName;  // the recognised user's department, filled by the panes with the registered face
  CString Description;
  CString DeviceIp;  // the device's address at capture time
  CString Caption;
  CString AddTM;  // the camera's "time" text, as sent
  _DEVICE_INFO Device;
  int32_t Result = -1;  // 1 recognised user, 2 unknown user, -1 no result, -200 no extension block
  int32_t HasUser = 0;  // 1: both recognition blocks and a user id
  int32_t Similar = -1;
  int32_t Alive = -1;
  int32_t CaptureResult = -1;  // the extension block's "Result" as reported; 100 without face or user id
  int32_t RefCount = 0;        // queues still holding a pooled copy
  int32_t Temperature = 0;     // tenths of a degree Celsius; -1 not measured
  int32_t TemperatureOk = 0;   // 1 normal, 0 abnormal, -1 undecided
  int32_t Hat = 0;             // -1 not reported
  int32_t FaceMask = 0;        // -1 not reported
  int32_t DoorOpen = 0;        // -1 not reported
  int32_t IsVip = -1;
  int32_t FileType = 0;  // kind: % 100 selects folder and caption, >= 1000 the full-size picture of the kind
  int32_t Type = 0;      // the recognition block's "Type" (1 black list)
  int32_t Vehicle_cycle = -1;
  int32_t Vehicle_type = -1;
  int32_t Vehicle_color = -1;
  CString Plate_num;
  int32_t Plate_color = -1;
  // The receive key the capture pane gave the record when it arrived (NewReceiveKey, client/RecordJournal.h):
  // its row is stored once however often the writer sends it. Empty: stored without one.
  std::string RecvKey;
};

// A camera similarity score as a percent: values above 100 are divided by 100 (9,567 gives 95; 100 stays 100).
inline int SimilarityPercent(int value) { return value > 100 ? value / 100 : value; }
