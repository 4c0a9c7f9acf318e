// The database account a connection opens with. The settings file keeps it (client/SystemSettings.h); a thread
// that opens a connection of its own is handed a copy.
#pragma once

#include <string>

// DbPass holds the plain password in memory; the settings file holds it scrambled.
struct DbSettings {
  std::string DbHost;
  std::string DbScheme;
  std::string DbUser;
  std::string DbPass;
  std::string DbCharSet;  // stored and written back only: every connection speaks UTF-8
  int DbPort = 0;
  // The certificate authority file a server other than this machine must prove itself by (XMysql::Open); empty:
  // the system's trusted authorities.
  std::string DbSslCa;

  DbSettings() = default;
  DbSettings(const DbSettings& other) = default;
  DbSettings& operator=(const DbSettings& other) {
    if (this != &other) {
      DbHost = other.DbHost;
      DbScheme = other.DbScheme;
      DbUser = other.DbUser;
      DbPass = other.DbPass;
      DbCharSet = other.DbCharSet;
      DbSslCa = other.DbSslCa;
    }
    DbPort = other.DbPort;
    return *this;
  }
};
