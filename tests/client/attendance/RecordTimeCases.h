// Recognition-record times from cameras' logs and whether the device record reader stores them: the reader's check
// (unit) and the server's reading of the ones it stores (db) are held to the same table.
#pragma once

struct RecordTimeCase {
  const char* text;
  bool storable;
};

inline const RecordTimeCase kRecordTimeCases[] = {
    {"2024-01-05 08:00:00", true},
    {"2024-1-5 8:0:0", true},
    {" 2024-01-05 08:00:00\t", true},
    {"2024-01-05T08:00:00", true},
    {"2024-01-05 08:00", true},
    {"2024-01-05", true},
    {"2024-01-05 08:00:00.250", true},
    {"2024-02-29 23:59:59", true},
    {"", false},
    {"   ", false},
    {"2024/01/05 08:00:00", false},
    {"2024-01-05T08:00:00Z", false},
    {"2024-01-05 08:00:00+08:00", false},
    {"2023-02-29 08:00:00", false},
    {"2024-13-01 08:00:00", false},
    {"2024-00-10 08:00:00", false},
    {"2024-01-00 08:00:00", false},
    {"2024-01-05 24:00:00", false},
    {"2024-01-05 08:60:00", false},
    {"2024-01-05 08:00:60", false},
    {"0999-01-05 08:00:00", false},
    {"20240-01-05 08:00:00", false},
    {"2024-01-05 08", false},
    {"2024-01-05 08:00:00.", false},
    {"1704441600", false},
};
