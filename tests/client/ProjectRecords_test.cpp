// The project records: defaults and copies, the device address key, name ordering, and the weekly schedule
// decoded from its stored Base64 text.
#include "client/ProjectRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Base64.h"

namespace {

TEST(ProjectRecordsTest, NewDeviceIsLiveAndEmptyAndCopiesShareTheSession) {
  _DEVICE_INFO device;
  EXPECT_EQ(device.magic, 0x12345678u);
  EXPECT_EQ(device.status, 0);
  EXPECT_EQ(device.id, 0);
  EXPECT_TRUE(device.idText.IsEmpty());
  EXPECT_EQ(device.session, nullptr);
  EXPECT_EQ(device.treeItem, 0u);

  device.idText = L"42";
  device.pwd = L"secret";
  // The address serves only as a recognisable non-null value and is never used as a session here.
  // Assignment copies the pointer itself, so both records name the same session.
  device.session = reinterpret_cast<_DEVICE_HANDLE*>(&device);
  device.treeItem = 7;
  _DEVICE_INFO copy;
  copy = device;
  EXPECT_EQ(copy.idText, device.idText);
  EXPECT_EQ(copy.pwd, device.pwd);
  EXPECT_EQ(copy.session, device.session);
  EXPECT_EQ(copy.treeItem, 7u);
}

TEST(ProjectRecordsTest, AddressKeyIsAddressUnderscorePort) {
  struct Case {
    const wchar_t* ip;
    int port;
    const wchar_t* key;
  };
  // The parts are joined without validation: an empty address and a negative port still give a
  // key.
  for (const Case& c : {Case{L"192.168.1.10", 8000, L"192.168.1.10_8000"}, Case{L"", 0, L"_0"},
                        Case{L"p2p:ABC", -1, L"p2p:ABC_-1"}}) {
    EXPECT_EQ(MakeDeviceAddressKey(CString(c.ip), c.port), CString(c.key)) << c.key;
  }
}

TEST(ProjectRecordsTest, DevicesSortByNameCodeUnits) {
  std::vector<_DEVICE_INFO> devices(3);
  devices[0].name = L"b";
  devices[1].name = L"B";
  devices[2].name = L"a";
  // Only the pointers are sorted, so the records stay where they are in the vector.
  std::vector<_DEVICE_INFO*> list = {&devices[0], &devices[1], &devices[2]};
  std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return DeviceNameLess(a, b); });
  // Code units put "B" (0x42) before "a" (0x61) and "b" (0x62). An order that ignored case would
  // put "a" first.
  EXPECT_EQ(list[0]->name, CString(L"B"));
  EXPECT_EQ(list[1]->name, CString(L"a"));
  EXPECT_EQ(list[2]->name, CString(L"b"));
}

TEST(ProjectRecordsTest, CameraTypes) {
  for (int type : {1, 18, 101, 102}) EXPECT_TRUE(IsCameraDeviceType(type)) << type;
  for (int type : {0, 3, 15, 100}) EXPECT_FALSE(IsCameraDeviceType(type)) << type;
}

// The stored form of a schedule, as the plan page writes it.
CString EncodeSchedule(const unsigned char* schedule) {
  // The zeroed buffer leaves room for the 236 characters of an encoded schedule and a terminator.
  char text[300] = {};
  Base64Encode(schedule, RECORD_SCHEDULE_BYTES, text);
  return CString(text);
}

TEST(ProjectRecordsTest, ScheduleRoundTripsThroughBase64) {
  // The array starts uninitialised, so the loop has to fill each row: 24 hour characters, then a
  // zero at index 24.
  unsigned char schedule[RECORD_SCHEDULE_BYTES];
  for (int day = 0; day < RECORD_SCHEDULE_DAYS; ++day) {
    unsigned char* row = schedule + day * RECORD_SCHEDULE_ROW_BYTES;
    std::memset(row, '0', 24);
    row[24] = 0;
  }
  schedule[8] = '1';  // Monday 08:00 to 09:59
  schedule[9] = '1';
  schedule[6 * RECORD_SCHEDULE_ROW_BYTES + 23] = '2';  // Sunday 23:00

  const CString stored = EncodeSchedule(schedule);
  // Seven rows of 25 bytes make 175 bytes. Base64 turns each started group of three into four
  // characters, so 59 groups give 236.
  ASSERT_EQ(stored.GetLength(), 236);

  _RECORD_PROJECT plan;
  DecodeRecordSchedule(stored, plan.schedule);
  // The comparison goes by byte count because each row ends in a zero, where a string comparison
  // would stop after the first day.
  EXPECT_EQ(std::memcmp(plan.schedule, schedule, RECORD_SCHEDULE_BYTES), 0);
  EXPECT_NE(plan.schedule[8], '0');
  EXPECT_NE(plan.schedule[9], '0');
  EXPECT_EQ(plan.schedule[10], '0');
  for (int day = 0; day < RECORD_SCHEDULE_DAYS; ++day) {
    EXPECT_EQ(plan.schedule[day * RECORD_SCHEDULE_ROW_BYTES + 24], 0) << day;
  }

  // The schedule is held inside the record, so a copy carries its own bytes.
  _RECORD_PROJECT copy = plan;
  EXPECT_EQ(std::memcmp(copy.schedule, schedule, RECORD_SCHEDULE_BYTES), 0);
}

TEST(ProjectRecordsTest, ScheduleFromShortLongAndDamagedTexts) {
  unsigned char schedule[RECORD_SCHEDULE_BYTES];
  // The lambda captures the array by reference, so each call checks what it holds at that moment.
  const auto allZero = [&schedule] {
    return std::all_of(schedule, schedule + RECORD_SCHEDULE_BYTES, [](unsigned char b) { return b == 0; });
  };

  // The 0xAA fill ensures that the zeros found afterwards were written by the decoder, even for an
  // empty text.
  std::memset(schedule, 0xAA, sizeof(schedule));
  DecodeRecordSchedule(CString(), schedule);
  EXPECT_TRUE(allZero());

  // "MTIz" is "123": the rest of the schedule is zero.
  DecodeRecordSchedule(CString(L"MTIz"), schedule);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(schedule), 3), "123");
  EXPECT_EQ(schedule[3], 0);

  // Characters outside the alphabet are skipped; decoding stops at "=".
  DecodeRecordSchedule(CString(L"MT\r\nI z中=AAAA"), schedule);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(schedule), 3), "123");
  EXPECT_EQ(schedule[3], 0);

  // More than 20,479 characters is no schedule at all.
  std::memset(schedule, 0xAA, sizeof(schedule));
  // 20,480 is the first length refused. "M" belongs to the Base64 alphabet, so the length alone
  // causes the refusal, and the old contents are cleared rather than kept.
  DecodeRecordSchedule(CString(L'M', 20480), schedule);
  EXPECT_TRUE(allZero());
}

}  // namespace
