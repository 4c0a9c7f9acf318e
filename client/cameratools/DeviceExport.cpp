/*
 * Formats CSV text for the device export and appends rows to a dated identity file. Export rows
 * are returned as strings, while AppendIdentityRow writes to disk itself, holding its lock from
 * the duplicate check through the map update so that two threads cannot both write one serial.
 */
#include "client/cameratools/DeviceExport.h"

#include <cstdio>

#include "platform/win/codepage.h"
#include "platform/win/file.h"

std::string CsvField(const std::string& value) {
  std::string out = "\"";
  // Only the first character decides, and the apostrophe goes inside the opening quote: =1+2
  // becomes "'=1+2".
  if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@')) out += '\'';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string DeviceUuid(const std::string& serial) {
  if (serial.size() < 4) return std::string();
  // Serial 12345678 ends the result in -1234-5678; a serial of exactly four characters leaves
  // nothing after the last dash.
  return "1419d68a-1dd2-11b2-" + serial.substr(0, 4) + "-" + serial.substr(4);
}

std::string ExportHeaderLine() {
  return "\"Device IP\",\"MAC Addr.\",\"Device SN\",\"Version\",\"User Data\",\"UUID\"\r\n";
}

std::string ExportRowLine(const std::string& ip, const std::string& mac, const std::string& serial,
                          const std::string& version, const std::string& userData) {
  // The order must match ExportHeaderLine. A short serial still yields an empty quoted UUID,
  // keeping six columns.
  return CsvField(ip) + "," + CsvField(mac) + "," + CsvField(serial) + "," + CsvField(version) + "," +
         CsvField(userData) + "," + CsvField(DeviceUuid(serial)) + "\r\n";
}

std::string ExportFileName(const std::tm& local) {
  char name[64];
  std::snprintf(name, sizeof(name), "%04d-%02d-%02d_%02d%02d%02d.csv", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

CIdentityList::CIdentityList(const CString& folder) : m_strFolder(folder) {}

int CIdentityList::AppendIdentityRow(const std::string& serial, const std::string& mac, const std::string& uid,
                                     std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char date[48];
  char time[80];
  std::snprintf(date, sizeof(date), "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::snprintf(time, sizeof(time), "%s %02d:%02d:%02d", date, local.tm_hour, local.tm_min, local.tm_sec);
  std::lock_guard<std::mutex> lock(m_lock);
  // Looking up a new serial inserts it with 0, which still means unwritten, so a failed attempt
  // can be repeated.
  if (m_identityRowMap[serial] != 0) return 0;
  const CString path = m_strFolder + L"sn_" + CString(win::AnsiToWide(date).c_str()) + L".csv";
  FILE* file = win::OpenFile(std::wstring_view(static_cast<const wchar_t*>(path)), L"ab");
  if (file == nullptr) return -1;
  const std::string row = CsvField(serial) + "," + CsvField(mac) + ",=" + CsvField(uid) + "," + CsvField(time) + "\r\n";
  const bool written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  // The row counts as written only once the file has taken it (a full disk fails at the close).
  if (std::fclose(file) != 0 || !written) return -1;
  m_identityRowMap[serial] = 1;
  return 0;
}
