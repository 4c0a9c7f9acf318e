// The fixed command bodies: the clock synchronisation in several time zones (standard offset, summer time, a
// clock never set) and the account text with characters that mean something in XML.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <ctime>
#include <string>

#include "client/cameratools/ToolsCommands.h"

namespace {

// Compares the request texts built for cameras with what a camera should read, and checks the size
// limits for upload files. Utc turns a calendar time into a time_t through timegm, which ignores
// TZ, so the clock test can change TZ for each case without shifting its inputs. The account text
// is parsed back instead of being compared as a string, and the size test makes its files in a
// folder of its own process.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

// TimeZone is 720 plus the standard offset in minutes east of UTC. POSIX zone texts count west as
// positive, so "CST-8" is 720 + 480 = 1200 and "EST5" is 720 - 300 = 420. A clock still in 1970 is
// sent with the date 1 January 2018 and its time of day kept.
TEST(ToolsCommands, TimeSyncCarriesLocalTimeUtcAndTheStandardZone) {
  struct Case {
    const char* zone;
    std::time_t now;
    const char* expected;
  } cases[] = {
      {"CST-8", Utc(2024, 5, 6, 4, 0, 0),
       "<REQUEST_PARAM  Time=\"20240506 12:00:00\"  IsUTCTime=\"1\"   UTCTime=\"20240506 04:00:00\"  TimeZone=\"1200\" />"},
      {"UTC0", Utc(2024, 1, 2, 3, 4, 5),
       "<REQUEST_PARAM  Time=\"20240102 03:04:05\"  IsUTCTime=\"1\"   UTCTime=\"20240102 03:04:05\"  TimeZone=\"720\" />"},
      {"EST5", Utc(2024, 1, 2, 10, 0, 0),
       "<REQUEST_PARAM  Time=\"20240102 05:00:00\"  IsUTCTime=\"1\"   UTCTime=\"20240102 10:00:00\"  TimeZone=\"420\" />"},
      // Summer time: the local time includes it, the zone stays the standard offset.
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 7, 1, 10, 0, 0),
       "<REQUEST_PARAM  Time=\"20240701 12:00:00\"  IsUTCTime=\"1\"   UTCTime=\"20240701 10:00:00\"  TimeZone=\"780\" />"},
      {"UTC0", Utc(1970, 1, 1, 0, 0, 7),
       "<REQUEST_PARAM  Time=\"20180101 00:00:07\"  IsUTCTime=\"1\"   UTCTime=\"20180101 00:00:07\"  TimeZone=\"720\" />"},
  };
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the text getenv returned.
  const std::string restore = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    EXPECT_EQ(BuildTimeSyncText(c.now), c.expected);
  }
  if (saved != nullptr) {
    setenv("TZ", restore.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Makes the C library read the restored TZ; otherwise later tests could still run in the last
  // case's zone.
  tzset();
}

TEST(ToolsCommands, TheAccountTextEscapesWhatXmlWouldRead) {
  const std::string text = BuildAccountPasswordText("ad\"min", "p\"w&<d>'");
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  ASSERT_FALSE(doc.Error()) << text;
  const TiXmlElement* account = doc.FirstChildElement("UserConfig")->FirstChildElement("Account");
  ASSERT_NE(account, nullptr);
  EXPECT_STREQ(account->Attribute("Username"), "ad\"min");
  EXPECT_STREQ(account->Attribute("Password"), "p\"w&<d>'");
  EXPECT_STREQ(account->Attribute("Group"), "Administrator");
  EXPECT_STREQ(account->Attribute("Status"), "Enable");
}

}  // namespace

#include <unistd.h>

#include <filesystem>

#include "client/CameraToolsModel.h"

namespace {

// Both ends of each range are accepted: 1024 to 104857600 bytes for firmware, 32 to 4194304 for
// the other kind. Each bound is tried together with the size just outside it.
TEST(UploadFileChecks, SizesAreCheckedAtEachBound) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("telvane_sizes_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  struct Case {
    bool firmware;
    long long size;  // -1: no file
    int result;
  } cases[] = {
      {true, 1023, CCameraToolsModel::kUploadFileSize},       {true, 1024, CCameraToolsModel::kUploadFileOk},
      {true, 104857600, CCameraToolsModel::kUploadFileOk},    {true, 104857601, CCameraToolsModel::kUploadFileSize},
      {false, 31, CCameraToolsModel::kUploadFileSize},        {false, 32, CCameraToolsModel::kUploadFileOk},
      {false, 4194304, CCameraToolsModel::kUploadFileOk},     {false, 4194305, CCameraToolsModel::kUploadFileSize},
      {true, -1, CCameraToolsModel::kUploadFileMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firmware) + " " + std::to_string(c.size));
    const fs::path file = folder / "upload.bin";
    // All cases share one file name, so the case without a file needs the previous one gone.
    fs::remove(file);
    if (c.size >= 0) {
      std::ofstream(file, std::ios::binary).close();
      fs::resize_file(file, static_cast<uintmax_t>(c.size));  // sparse: no disk space taken
    }
    EXPECT_EQ(CCameraToolsModel::CheckUploadFile(CString(file.wstring().c_str()), c.firmware), c.result);
  }
  EXPECT_EQ(CCameraToolsModel::CheckUploadFile(CString(), true), CCameraToolsModel::kUploadFileEmptyPath);
  EXPECT_EQ(CCameraToolsModel::CheckUploadFile(CString(folder.wstring().c_str()), true),
            CCameraToolsModel::kUploadFileMissing)
      << "a folder is no file";
  fs::remove_all(folder);
}

}  // namespace
