// The camera tools' CSV files byte for byte: quoting and formula guards, the UUID, the export lines, and the
// daily identity list that writes each camera once per run, across midnight too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/cameratools/DeviceExport.h"

namespace {

namespace fs = std::filesystem;

// Each row pairs a raw value with its whole CSV field, outer quotes included. An inner quote is
// doubled, and a value starting with =, +, - or @ gets an apostrophe inside the opening quote, so
// a spreadsheet reads text instead of a formula. An empty value still gives a quoted pair.
TEST(DeviceExport, FieldsAreQuotedAndNeverFormulas) {
  struct Case {
    const char* value;
    const char* field;
  } cases[] = {
      {"plain", "\"plain\""},     {"", "\"\""},
      {"a\"b", "\"a\"\"b\""},     {"=HYPERLINK(1)", "\"'=HYPERLINK(1)\""},
      {"+1", "\"'+1\""},          {"-2", "\"'-2\""},
      {"@x", "\"'@x\""},          {"a,b", "\"a,b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CsvField(c.value), c.field);
  }
}

TEST(DeviceExport, TheUuidSplitsTheSerialAfterFourCharacters) {
  // The first four characters stand before the last hyphen and the rest after it. Exactly four
  // leave the tail empty, while three are too short and give no UUID at all.
  EXPECT_EQ(DeviceUuid("ABCD1234EFGH5678"), "1419d68a-1dd2-11b2-ABCD-1234EFGH5678");
  EXPECT_EQ(DeviceUuid("ABCD"), "1419d68a-1dd2-11b2-ABCD-");
  EXPECT_EQ(DeviceUuid("ABC"), "");
}

TEST(DeviceExport, ExportLines) {
  EXPECT_EQ(ExportHeaderLine(), "\"Device IP\",\"MAC Addr.\",\"Device SN\",\"Version\",\"User Data\",\"UUID\"\r\n");
  EXPECT_EQ(ExportRowLine("10.0.0.2", "00-11", "ABCD1234", "V1", "=cmd|' /C calc'!A0"),
            "\"10.0.0.2\",\"00-11\",\"ABCD1234\",\"V1\",\"'=cmd|' /C calc'!A0\",\"1419d68a-1dd2-11b2-ABCD-1234\"\r\n");
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024.
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(ExportFileName(t), "2024-05-06_070809.csv");
}

TEST(DeviceExport, TheIdentityListWritesEachCameraOncePerRun) {
  const fs::path folder = fs::temp_directory_path() / ("telvane_identity_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Binary mode keeps the \r\n line ends as they are on disk.
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The day in the file name and the time column are expected in UTC, so the zone is set before
  // the first row.
  setenv("TZ", "UTC0", 1);
  tzset();
  const std::time_t evening = 1714953599;  // 2024-05-05 23:59:59 UTC
  {
    CIdentityList list(CString((folder.wstring() + L"/").c_str()));
    EXPECT_EQ(list.AppendIdentityRow("SN1", "00-11", "UID\"1", evening), 0);
    EXPECT_EQ(list.AppendIdentityRow("SN1", "00-11", "UID\"1", evening), 0);
    // Two seconds past 23:59:59 falls into the next day's file. The call still returns 0, and only
    // the file contents below show that nothing was written.
    EXPECT_EQ(list.AppendIdentityRow("SN1", "00-11", "UID\"1", evening + 2), 0) << "not again after midnight";
    EXPECT_EQ(list.AppendIdentityRow("SN2", "00-22", "UID2", evening + 2), 0);
  }
  EXPECT_EQ(read(folder / "sn_2024-05-05.csv"), "\"SN1\",\"00-11\",=\"UID\"\"1\",\"2024-05-05 23:59:59\"\r\n");
  EXPECT_EQ(read(folder / "sn_2024-05-06.csv"), "\"SN2\",\"00-22\",=\"UID2\",\"2024-05-06 00:00:01\"\r\n");
  // A second object knows nothing of the rows already written, and it appends to the day's file.
  CIdentityList restarted(CString((folder.wstring() + L"/").c_str()));
  EXPECT_EQ(restarted.AppendIdentityRow("SN2", "00-22", "UID2", evening + 3), 0);
  EXPECT_EQ(read(folder / "sn_2024-05-06.csv"),
            "\"SN2\",\"00-22\",=\"UID2\",\"2024-05-06 00:00:01\"\r\n\"SN2\",\"00-22\",=\"UID2\",\"2024-05-06 00:00:02\"\r\n")
      << "a new run writes it again";
  CIdentityList nowhere(CString((folder.wstring() + L"/missing/").c_str()));
  EXPECT_EQ(nowhere.AppendIdentityRow("SN3", "00-33", "UID3", evening), -1);
  // A full disk: the row is not taken, so the camera stays unwritten and a later call writes it.
  const fs::path day = folder / "sn_2024-05-05.csv";
  fs::remove(day);
  // On Linux /dev/full can be opened but refuses every write, so the failure comes from writing
  // and not from opening.
  fs::create_symlink("/dev/full", day);
  CIdentityList full(CString((folder.wstring() + L"/").c_str()));
  EXPECT_EQ(full.AppendIdentityRow("SN4", "00-44", "UID4", evening), -1);
  fs::remove(day);
  EXPECT_EQ(full.AppendIdentityRow("SN4", "00-44", "UID4", evening), 0);
  EXPECT_EQ(read(day), "\"SN4\",\"00-44\",=\"UID4\",\"2024-05-05 23:59:59\"\r\n");
  fs::remove_all(folder);
}

}  // namespace
