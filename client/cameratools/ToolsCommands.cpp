/*
 * Builds the request texts as plain strings and leaves sending them to the caller. The fixed
 * commands are literals, the clock text is printed from one moment broken down twice, and the
 * account text goes through TinyXML so that its values are escaped. The functions share no state
 * of their own, though the clock text depends on the process's time zone settings.
 */
#include "client/cameratools/ToolsCommands.h"

#include <tinyxml.h>

#include <cstdio>

const char* const kFocusLockCommand = "<xml>\n<cmd>callpreset</cmd><preset>104</preset><flag>1</flag></xml>\n";
const char* const kFormatSdCommand = "<REQUEST_PARAM\nDevName=\"sd1\" \n/>";

std::string BuildTimeSyncText(std::time_t now) {
  // Sets the global timezone read below; localtime_r alone is not required to set it.
  tzset();
  std::tm utc{};
  std::tm local{};
  gmtime_r(&now, &utc);
  localtime_r(&now, &local);
  // A clock that was never set (1970, 1971) would give the camera a date it refuses.
  if (utc.tm_year + 1900 <= 1971) utc.tm_year = 2018 - 1900;
  if (local.tm_year + 1900 <= 1971) local.tm_year = 2018 - 1900;
  // timezone counts seconds west of UTC, hence the minus sign: at UTC+8 it is -28800, which gives
  // 480 here and 1200 in the text.
  const long eastMinutes = -timezone / 60;  // standard offset, without daylight saving
  char text[2048];
  std::snprintf(text, sizeof(text),
                "<REQUEST_PARAM  Time=\"%04d%02d%02d %02d:%02d:%02d\"  IsUTCTime=\"1\"   "
                "UTCTime=\"%04d%02d%02d %02d:%02d:%02d\"  TimeZone=\"%ld\" />",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                720 + eastMinutes);
  return text;
}

std::string BuildAccountPasswordText(const std::string& user, const std::string& password) {
  TiXmlElement account("Account");
  account.SetAttribute("Username", user.c_str());
  account.SetAttribute("Password", password.c_str());
  account.SetAttribute("Group", "Administrator");
  account.SetAttribute("Status", "Enable");
  TiXmlElement config("UserConfig");
  // Inserts a copy of the element, so the attributes have to be set before this call.
  config.InsertEndChild(account);
  TiXmlPrinter printer;
  // Prints without indentation or line breaks.
  printer.SetStreamPrinting();
  config.Accept(&printer);
  return printer.CStr();
}
