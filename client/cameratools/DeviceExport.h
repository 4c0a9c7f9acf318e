// The camera tools' files: the device information export (a CSV of the checked rows) and the daily identity list
// (serial, MAC and P2P UID of each camera, once per run). Texts are written in the system code page.
//
// CSV fields are quoted with inner quotes doubled, and a value beginning with "=", "+", "-" or "@" gets an
// apostrophe before it, so that no field becomes a spreadsheet formula; the identity list's UID field keeps the
// "=" before its opening quote (the spreadsheet keeps the UID as text).
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/cstring.h"

// One quoted CSV field.
std::string CsvField(const std::string& value);

// The UUID of a serial: "1419d68a-1dd2-11b2-", its first four characters, "-", the rest; empty under four.
std::string DeviceUuid(const std::string& serial);

// The export's header line and one row line (address, MAC, serial, version, user data), each ending in CR LF.
std::string ExportHeaderLine();
std::string ExportRowLine(const std::string& ip, const std::string& mac, const std::string& serial,
                          const std::string& version, const std::string& userData);
// "YYYY-MM-DD_hhmmss.csv" of the local time.
std::string ExportFileName(const std::tm& local);

// The daily identity list: "sn_YYYY-MM-DD.csv" in a folder, each serial written at most once per object.
// Locking: its own lock; callers may hold the page lock (always taken first).
class CIdentityList {
 public:
  explicit CIdentityList(const CString& folder);
  // 0 appended or already written, -1 the file could not be opened, written or closed (the serial stays
  // unwritten, so a later call writes it).
  int AppendIdentityRow(const std::string& serial, const std::string& mac, const std::string& uid,
                        std::time_t now);

 private:
  CString m_strFolder;
  std::mutex m_lock;
  std::map<std::string, int> m_identityRowMap;  // serial -> 1 once written
};
