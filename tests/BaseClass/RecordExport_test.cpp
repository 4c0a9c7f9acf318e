// The record export: its page queries and value formats, and whole exports against the private database
// server (12,000 rows with pictures, names that are no safe file name, zero rows).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <list>
#include <string>

#include "BaseClass/HttpRecordTBaseDialog.h"
#include "BaseClass/RecordExport.h"
#include "core/XlsxHelper.h"
#include "platform/ui/testing.h"
#include "tests/BaseClass/UiBaseFixture.h"
#include "tests/BaseClass/uibase_resource.h"
#include "tests/support/TestDb.h"
#include "tests/support/WorkbookSheets.h"

namespace {

using namespace record_export;

// Checks the export of database rows into a workbook, first its text helpers alone, then whole
// exports. Rows are fetched in pages, by key when a key field is given and by offset otherwise,
// and are written under a title row with values formatted and picture files copied beside the
// workbook. ExportPage carries the settings and runs the export on its job thread; RunExport fills
// it, starts it and pumps messages until OnText receives one of the two end texts. The database
// tests then read the workbook back and compare it with the table.
TEST(RecordExportQueryTest, KeyPagesJoinTheWhereClauseInAnyCase) {
  const struct {
    const char* query;
    const char* expected;
  } cases[] = {
      {"select * from t where a=1", "select * from t where a=1  and  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t WHERE a=1", "select * from t WHERE a=1  and  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t", "select * from t  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t_where_x", "select * from t_where_x  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t\nWHERE a=1", "select * from t\nWHERE a=1  and  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t\twhere(a=1)", "select * from t\twhere(a=1)  and  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from t where", "select * from t where  and  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select ' where ' from t", "select ' where ' from t  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select 'it''s where' from t", "select 'it''s where' from t  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select \"a\\\" where \" from t", "select \"a\\\" where \" from t  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
      {"select * from (select * from u where b=2) v", "select * from (select * from u where b=2) v  where  RecordID >'17' order by RecordID asc limit 0,1000;"},
  };
  // 17 is the last key of the page before, and the strict comparison keeps that row from being
  // fetched twice. The condition is joined with "and" only when the query has a where of its own:
  // a whole word in either case, outside quotes and parentheses. In t_where_x, a quoted ' where '
  // or a subquery the word does not count, so "where" is added.
  for (const auto& c : cases) EXPECT_EQ(KeyPageQuery(c.query, "RecordID", "17"), c.expected) << c.query;
  // Offset pages hold 5,000 rows, so offset 10000 is the start of the third page.
  EXPECT_EQ(OffsetPageQuery("select * from t", 10000), "select * from t    limit 10000,5000;");
}

// CountText puts the number in place of the first %d, turns %% into % and leaves other conversions
// as they stand, since a translated text may hold conversions for which no argument exists. A text
// without %d gets the number at its end.
TEST(RecordExportQueryTest, ProgressTextsAreNeverUsedAsFormats) {
  const struct {
    const wchar_t* text;
    const wchar_t* shown;
  } cases[] = {
      {L"导出数据中%d...", L"导出数据中42..."},
      {L"%s rows %n exported %d", L"%s rows %n exported 42"},  // a translation holding conversions of its own
      {L"100%% of %d", L"100% of 42"},
      {L"%d and %d", L"42 and %d"},
      {L"Exporting", L"Exporting42"},
      {L"", L"42"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountText(c.text, 42), CString(c.shown)) << CString(c.text).GetString();
}

TEST(RecordExportQueryTest, ValuesAndHeader) {
  // The value is cut to a whole number, divided by 10 and printed with one decimal: 365.9 becomes
  // 365 and then 36.5. True counts as 1 and gives 0.1; a text that is no number and a null both
  // give 0.0.
  const EXPORT_VALUE_FORMAT temperature{10, "%0.1f"};
  const struct {
    Json::Value value;
    const char* text;
  } cases[] = {{Json::Value(365), "36.5"}, {Json::Value("365"), "36.5"}, {Json::Value(365.9), "36.5"},
               {Json::Value(true), "0.1"}, {Json::Value("abc"), "0.0"}, {Json::Value(), "0.0"}};
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value, temperature), c.text) << c.value.toStyledString();

  // Six fields meet only five titles, so the last one has to fall back to its own name.
  const std::vector<std::string> fields = {"a", "b", "c", "d", "e", "f"};
  const std::vector<CString> titles = {L"甲", L"乙", L"丙", L"丁", L"戊"};
  // The header is a row like the others, keyed by field name, with the titles as its values.
  const Json::Value header = HeaderRow(fields, titles);
  EXPECT_EQ(header["a"].asString(), "甲");
  EXPECT_EQ(header["e"].asString(), "戊");
  EXPECT_EQ(header["f"].asString(), "f") << "the sixth column is headed by its field name";
}

// A record page whose job is the export.
class ExportPage : public CHttpRecordTBaseDialog {
 public:
  ExportPage() : CHttpRecordTBaseDialog(IDD_UIBASE_PAGE, nullptr, nullptr, L"zh-cn") {}
  // The job uses the members of this class, so it has to end here, before they are destroyed; the
  // base class destructor would be too late.
  ~ExportPage() override { Kill(-1); }
  int Thread() override {
    // Runs on the job thread and reads the page's members directly, so they must be set before
    // Start and left alone until the job has ended. An end text, not the return value, tells the
    // tests how it went.
    return ExportRecordsToXlsx(this, account, folder, fields, query, keyField, pictures, titles, &formats, sheetRows);
  }
  int OnText(int id, const wchar_t* text) override {
    // Progress texts arrive here as well; only the two that end an export are kept.
    if (id == kExportFinishedId || id == kExportUnfinishedId) {
      endId = id;
      endText = text != nullptr ? text : L"";
    }
    return 0;
  }
  DbSettings account;
  CString folder;
  std::vector<std::string> fields;
  std::string query;
  std::string keyField;
  std::vector<std::string> pictures;
  std::vector<CString> titles;
  ExportValueFormats formats;
  // Rows per sheet, the title row included; a test lowers it to reach further sheets with little
  // data.
  int sheetRows = kXlsxSheetRows;
  // 0 means that the export is still running, which is what RunExport waits on.
  int endId = 0;
  std::wstring endText;
};

class RecordExportDbTest : public telvane::test::DbTestGroup {
 protected:
  void SetUp() override {
    DbTestGroup::SetUp();
    // A group that was skipped or failed has no database to point the account at, so the rest must
    // not run.
    if (IsSkipped() || HasFatalFailure()) return;
    telvane::test::PointAccountAt(account, Db());
    ASSERT_TRUE(out.isValid());
  }

  // Runs the page's export on its job thread and waits for its last text.
  void RunExport(ExportPage& page) {
    page.account = account;
    page.folder = CString(out.filePath("Export/2024-01-02_030405").toStdWString().c_str());
    // Only the parent is made here; the dated folder itself is left to the export.
    QDir().mkpath(out.filePath("Export"));
    ASSERT_TRUE(page.Create(IDD_UIBASE_PAGE, nullptr));
    ASSERT_EQ(page.Start(CHttpRecordTBaseDialog::kJobStackBytes), 0);
    // The wait pumps messages, so texts from the job can reach the page while this thread waits,
    // for two minutes at most.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page.endId != 0; }, 120000));
    // The job is ended before the window goes, so it has no destroyed page to report to.
    page.Kill(-1);
    page.DestroyWindow();
  }

  // Each row maps a column's title to its text. The title row itself is not in the list, so an
  // export without records reads back as an empty one.
  std::list<XlsxSheetRow> ReadBack(const ExportPage& page) {
    std::list<XlsxSheetRow> rows;
    XlsxReadSheet(std::wstring((page.folder + L"\\export.xlsx").GetString()), rows, nullptr);
    return rows;
  }

  DbSettings account;
  QTemporaryDir out;
};

TEST_F(RecordExportDbTest, TwelveThousandRowsWithPictures) {
  ASSERT_TRUE(Db().Execute(
      "create table export_rec (RecordID int primary key auto_increment, Name varchar(64), Temperature int,"
      " FacePath varchar(255), Kind int);"));
  // Three picture files, named by every row in turn; one row in 1,000 names a folder, which is never copied.
  QStringList sources;
  for (int i = 0; i < 3; ++i) {
    const QString path = out.filePath(QString("src%1.jpg").arg(i));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("JPEG") + QByteArray::number(i));
    sources << path;
  }
  const std::string folder = out.path().toStdString();
  std::string insert = "insert into export_rec (Name, Temperature, FacePath, Kind) values ";
  for (int i = 1; i <= 12000; ++i) {
    // Rows 1000, 2000 and so on up to 12000 name the folder, 12 in all; the others take the file
    // numbered by the remainder of i by 3.
    const std::string path = i % 1000 == 0 ? folder : folder + "/src" + std::to_string(i % 3) + ".jpg";
    // All rows go into a single insert statement instead of 12,000 round trips. Temperatures are
    // stored in tenths, from 360 to 369.
    insert += (i > 1 ? ",('" : "('") + std::string("用户") + std::to_string(i) + "'," + std::to_string(360 + i % 10) +
              ",'" + path + "'," + std::to_string(i % 2) + ")";
  }
  std::string error;
  ASSERT_TRUE(Db().Execute(insert, &error)) << error;
  // Confirms the table before exporting, so a short result later points at the export and not at
  // the insert.
  ASSERT_EQ(Db().QueryValue("select count(*) from export_rec"), "12000");

  ExportPage page;
  page.fields = {"RecordID", "Name", "Temperature", "FacePath"};
  // The upper-case WHERE lets the key condition be joined to an existing clause in a real query.
  page.query = "select RecordID, Name, Temperature, FacePath from export_rec WHERE Kind >= 0";
  page.keyField = "RecordID";
  page.pictures = {"FacePath"};
  page.titles = {L"编号", L"姓名", L"体温", L"照片"};
  page.formats["Temperature"] = EXPORT_VALUE_FORMAT{10, "%0.1f"};
  RunExport(page);

  EXPECT_EQ(page.endId, kExportFinishedId);
  EXPECT_EQ(page.endText, L"导出数据成功，共12000条记录");
  const std::list<XlsxSheetRow> rows = ReadBack(page);
  ASSERT_EQ(rows.size(), 12000u);
  auto row = rows.begin();
  // Row 1024 lies on the second key page of 1,000 rows, so it also proves that paging goes on in
  // order.
  std::advance(row, 1023);
  EXPECT_EQ(row->at("编号"), "1024");
  EXPECT_EQ(row->at("姓名"), "用户1024");
  // 1024 leaves 4 when divided by 10, so 364 is stored and 36.4 is shown.
  EXPECT_EQ(row->at("体温"), "36.4");
  // The copied picture is named after the row's key, so the names of different rows do not
  // collide.
  EXPECT_EQ(row->at("照片"), "1024_0.jpg");
  const QString faceData = QString::fromStdWString(std::wstring(page.folder.GetString())) + "/faceData/";
  QFile copy(faceData + "1024_0.jpg");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // 1024 leaves 1 when divided by 3, so the copy must hold the contents of src1.jpg.
  EXPECT_EQ(copy.readAll(), QByteArray("JPEG") + QByteArray::number(1024 % 3));
  EXPECT_EQ(QDir(faceData).entryList(QDir::Files).size(), 12000 - 12) << "the folders named by 12 rows are not copied";
  row = rows.begin();
  std::advance(row, 999);
  EXPECT_EQ(row->at("照片"), "1000_0.jpg") << "the cell keeps the name even when nothing was copied";
}

// A result longer than a sheet (the sheet made 10 rows long here) is written whole onto further sheets, each under
// the titles, by key and by offset alike; a row the workbook refuses is never counted, and the export is then no
// success.
TEST_F(RecordExportDbTest, AResultLongerThanASheetIsWrittenWholeOrNotCalledASuccess) {
  std::string create =
      "create table export_long (RecordID int primary key auto_increment, Name varchar(64), Note text);"
      "insert into export_long (Name, Note) values ";
  // The keys count up from 1 in insert order, so the ids 1 to 25 can be expected later.
  for (int i = 1; i <= 25; ++i) create += std::string(i > 1 ? "," : "") + "('n" + std::to_string(i) + "','')";
  ASSERT_TRUE(Db().Execute(create + ";"));
  const struct Case {
    const char* name;
    const char* keyField;
    const char* filter;
    int endId;
    std::wstring endText;
  } cases[] = {
      {"by key", "RecordID", "", kExportFinishedId, L"导出数据成功，共25条记录"},
      {"by offset", "", "", kExportFinishedId, L"导出数据成功，共25条记录"},
      // Row 12's note is longer than a cell holds: the other 24 are written, and the end says so.
      {"a refused row", "RecordID", "update export_long set Note=repeat('x', 40000) where RecordID=12",
       kExportUnfinishedId, L"导出未完成，已写入24条记录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.filter != 0) {
      // An xlsx cell holds at most 32,767 characters, so a note of 40,000 makes the workbook
      // refuse the row. The change stays in the table, which is why this case has to come last.
      ASSERT_TRUE(Db().Execute(c.filter));
    }
    ExportPage page;
    page.fields = {"RecordID", "Name", "Note"};
    page.titles = {L"编号", L"姓名", L"备注"};
    page.query = "select RecordID, Name, Note from export_long";
    // An empty key field selects paging by offset.
    page.keyField = c.keyField;
    // One of the 10 rows is the title row, which leaves 9 records a sheet: 25 records make 9 + 9 +
    // 7, and the 24 of the last case 9 + 9 + 6, so three sheets each time.
    page.sheetRows = 10;
    RunExport(page);
    EXPECT_EQ(page.endId, c.endId);
    EXPECT_EQ(page.endText, c.endText);

    const std::vector<telvane::test::WorkbookSheet> sheets =
        telvane::test::ReadWorkbookSheets(QDir(QString::fromStdWString(std::wstring(page.folder.GetString())))
                                              .filePath("export.xlsx")
                                              .toStdString());
    std::vector<std::string> ids;
    for (const telvane::test::WorkbookSheet& sheet : sheets) {
      // The title row is read with front() next, which needs at least one row.
      ASSERT_FALSE(sheet.rows.empty());
      EXPECT_EQ(sheet.rows.front(), (std::vector<std::string>{"编号", "姓名", "备注"})) << sheet.title;
      EXPECT_LE(sheet.rows.size(), 10u) << sheet.title;
      // Starts at 1 to skip the titles and collects the first column, the record's key, across all
      // sheets.
      for (size_t r = 1; r < sheet.rows.size(); ++r) ids.push_back(sheet.rows[r].at(0));
    }
    std::vector<std::string> expected;
    for (int id = 1; id <= 25; ++id) {
      // Key 12 is left out only for the case that ends unfinished.
      if (c.endId == kExportFinishedId || id != 12) expected.push_back(std::to_string(id));
    }
    // Comparing the whole list in order catches rows lost, repeated or swapped where one sheet or
    // page ends and the next begins.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(sheets.size(), 3u);
  }
}

// The second key holds slashes and dots; used as it stands in a file name it would lead out of the
// picture folder.
TEST_F(RecordExportDbTest, UnsafeKeysGetSafePictureNamesAndEmptyResultsStillWriteTheHeader) {
  ASSERT_TRUE(Db().Execute(
      "create table export_code (Code varchar(32) primary key, FacePath varchar(255));"
      "insert into export_code values ('k1', '" + out.filePath("face.jpg").toStdString() + "'),"
      " ('k2/../../x', '" + out.filePath("face.jpg").toStdString() + "');"));
  QFile face(out.filePath("face.jpg"));
  ASSERT_TRUE(face.open(QIODevice::WriteOnly));
  face.write("JPEG");
  // Closing writes the buffered bytes out, so the export copies a complete file.
  face.close();

  ExportPage page;
  page.fields = {"Code", "FacePath"};
  page.query = "select Code, FacePath from export_code";
  page.keyField = "Code";
  page.pictures = {"FacePath"};
  // No titles are given, so the columns are headed, and read back below, by their field names.
  RunExport(page);
  EXPECT_EQ(page.endId, kExportFinishedId);
  const std::list<XlsxSheetRow> rows = ReadBack(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.front().at("FacePath"), "k1_0.jpg");
  // Row numbers count from 0, so the second record gives 1.
  EXPECT_EQ(rows.back().at("FacePath"), "1_0.jpg") << "a key that is no safe file name gives the row number";
  EXPECT_FALSE(QFile::exists(out.filePath("x_0.jpg")));

  ExportPage empty;
  empty.fields = {"Code"};
  // No row matches and no key field is set, so the very first offset page comes back empty.
  empty.query = "select Code from export_code where Code = 'none'";
  RunExport(empty);
  // No records is still a success, with a count of 0.
  EXPECT_EQ(empty.endId, kExportFinishedId);
  EXPECT_EQ(empty.endText, L"导出数据成功，共0条记录");
  EXPECT_TRUE(QFile::exists(QString::fromStdWString(std::wstring(empty.folder.GetString())) + "/export.xlsx"));
  // The folder is the one used above, so an empty list also shows that the earlier workbook with
  // two rows was replaced.
  EXPECT_TRUE(ReadBack(empty).empty());
}

// The rows can be read and only the saving fails, because a folder already bears the workbook's
// name. The export must then not report success.
TEST_F(RecordExportDbTest, AWorkbookThatCannotBeSavedIsAFailedExport) {
  ASSERT_TRUE(Db().Execute("create table export_taken (RecordID int primary key, Name varchar(16));"
                           "insert into export_taken values (1, 'a'), (2, 'b');"));
  ExportPage page;
  page.fields = {"RecordID", "Name"};
  page.query = "select RecordID, Name from export_taken";
  page.keyField = "RecordID";
  // The workbook's place is taken by a folder of its name.
  ASSERT_TRUE(QDir().mkpath(out.filePath("Export/2024-01-02_030405/export.xlsx")));
  RunExport(page);
  // The same id also ends an export with refused rows; the text alone tells the two apart.
  EXPECT_EQ(page.endId, kExportUnfinishedId);
  EXPECT_EQ(page.endText, L"导出失败：文件无法写入");
}

}  // namespace
