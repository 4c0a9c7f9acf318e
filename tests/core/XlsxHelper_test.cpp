// Worksheets: what the writers produce reads back, and the reader takes workbooks from other programs,
// whose cells use shared strings (with rich-text runs) or inline strings, numbers and several sheets.
#include "core/XlsxHelper.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConvert.h"
#include "platform/win/handle.h"
#include "platform/win/thread.h"
#include "tests/support/WorkbookBombs.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a directory of its own, built in SetUp and removed in TearDown. A test either
// writes a workbook with the code under test or packs one by hand with MakeWorkbook, then reads it
// back through XlsxReadSheet and compares the row maps.
class XlsxHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name go into the path, so tests run in parallel processes do
    // not delete each other's files. A process id can come round again, which is why any leftover
    // directory of that name is removed before it is created.
    m_dir = fs::temp_directory_path() / ("xlsx_test_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::wstring PathOf(const char* name) const { return (m_dir / name).wstring(); }

  // A workbook as another program would write it: one part per sheet, titles and parts through the
  // workbook's relationships, optional shared strings.
  void MakeWorkbook(const char* name, const std::vector<std::pair<std::string, std::string>>& sheets,
                    const std::string& sharedStrings = "") {
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
      // Sheet ids and relationship ids count from 1. With three sheets the first title gets rId1
      // but points at worksheets/data3.xml, and the last gets rId3 and data1.xml.
      const std::string n = std::to_string(i + 1);
      // Parts named in reverse, so that only the relationships tie titles to parts.
      const std::string part = "worksheets/data" + std::to_string(sheets.size() - i) + ".xml";
      workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += "<Relationship Id=\"rId" + n +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"" + part + "\"/>";
      parts.emplace_back("xl/" + part,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas."
                         "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                             sheets[i].second + "</sheetData></worksheet>");
    }
    workbook += "</sheets></workbook>";
    // Without shared strings neither the part nor its relationship exists. When present, its
    // target is absolute (/xl/strings.xml) while the sheet targets are relative to xl/, so the
    // reader has to resolve both forms.
    if (!sharedStrings.empty()) {
      rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\" Target=\"/xl/strings.xml\"/>";
      parts.emplace_back("xl/strings.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"http://schemas.openxmlformats."
                         "org/spreadsheetml/2006/main\">" + sharedStrings + "</sst>");
    }
    rels += "</Relationships>";
    // The archive gets no [Content_Types].xml and no _rels/.rels, so the workbook part can be
    // found only by its usual path. It also comes after the sheets it names, so the order of
    // entries must not matter.
    parts.emplace_back("xl/workbook.xml", workbook);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);

    // An ASSERT here leaves only this function, which is why it returns void. The failure is
    // recorded, but the calling test goes on and will usually fail again when it reads the
    // incomplete file.
    zipFile zip = zipOpen64((m_dir / name).c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [entry, text] : parts) {
      // Deflating shrinks long repeated text to almost nothing, and the memory tests depend on
      // that for their small files.
      ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0),
                ZIP_OK);
      ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
      ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  }

  // The text goes into the XML as it stands. Callers must escape markup themselves, which also
  // lets them pass cell escapes such as _x0000_ through untouched.
  static std::string InlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  }

  fs::path m_dir;
};

TEST_F(XlsxHelperTest, WrittenRowsReadBack) {
  // A row maps column indexes, from 0, to texts. The first row becomes the headings, and the
  // reader turns each later row into a map from heading to UTF-8 text.
  std::vector<XlsxTextRow> rows = {
      {{0, L"姓名"}, {1, L"工号"}, {2, L"备注"}},
      {{0, L"张三"}, {1, L"0012"}, {2, L"a<b & \"c\""}},
      {{0, L"李四"}, {2, L"only the third"}},  // two entries: columns 0 and 1 are written, 2 is not
  };
  EXPECT_EQ(XlsxWriteRows(PathOf("rows.xlsx"), rows), 0);
  std::list<XlsxSheetRow> read;
  // The result of a read is the number of rows below the heading row: three rows were written, so
  // 2 come back.
  ASSERT_EQ(XlsxReadSheet(PathOf("rows.xlsx"), read, nullptr), 2);
  const XlsxSheetRow first = read.front();
  EXPECT_EQ(first.at("姓名"), "张三");
  EXPECT_EQ(first.at("工号"), "0012");  // text stays text
  EXPECT_EQ(first.at("备注"), "a<b & \"c\"");
  EXPECT_EQ(read.back().at("姓名"), "李四");
  // Column 1 lies inside this row but has no text, and column 2 was not written. at() throws for a
  // missing key, so these two lines also require an entry for each heading, even where the sheet
  // has no cell.
  EXPECT_EQ(read.back().at("工号"), "");
  EXPECT_EQ(read.back().at("备注"), "");

  // Writing again replaces the file.
  EXPECT_EQ(XlsxWriteRows(PathOf("rows.xlsx"), {{{0, L"h"}}, {{0, L"v"}}}), 0);
  read.clear();
  ASSERT_EQ(XlsxReadSheet(PathOf("rows.xlsx"), read, nullptr), 1);
  EXPECT_EQ(read.front().at("h"), "v");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(XlsxHelperTest, ATableBelowATitleReadsFromItsHeadingRow) {
  EXPECT_EQ(XlsxWriteRows(PathOf("titled.xlsx"), {{{0, L"Title"}},
                                                  {{0, L"Id"}, {1, L"Name"}},
                                                  {{0, L"1"}, {1, L"Ann"}},
                                                  {{0, L"2"}, {1, L"Bo"}}}),
            0);
  std::list<XlsxSheetRow> read;
  // The last argument is the heading row, counted from 1. With four rows, heading row 2 leaves two
  // rows below it, the default leaves three and heading row 4 leaves none.
  ASSERT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr, 2), 2);
  EXPECT_EQ(read.front().at("Id"), "1");
  EXPECT_EQ(read.back().at("Name"), "Bo");
  read.clear();
  EXPECT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr), 3) << "row 1 gives the headings otherwise";
  read.clear();
  EXPECT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr, 4), 0) << "no rows below the last one";
}

// The keys fix the column order, name in A and age in B. The writer adds no headings of its own,
// so the first row appended has to supply them: four rows are appended and three are read. An
// append returns 1 for a row written and 0 for one refused, and rowCount moves only on success.
TEST_F(XlsxHelperTest, RowWriterAppendsJsonAndTextRows) {
  XlsxRowWriter* writer = XlsxNewWriter(PathOf("export.xlsx"));
  ASSERT_NE(writer, nullptr);
  const std::vector<std::string> keys = {"name", "age"};
  Json::Value heading;
  heading["name"] = "name";
  heading["age"] = "age";
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, heading), 1);
  Json::Value partial;
  partial["name"] = "王五";  // no "age"
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, partial), 1);
  Json::Value numbers;
  // Numbers from JSON are accepted as well as strings and come back as the texts 7 and 41.5.
  numbers["name"] = 7;
  numbers["age"] = 41.5;
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, numbers), 1);
  Json::Value nested;
  nested["name"] = "x";
  // An object has no cell form, so the whole row is refused although its name would fit. rowCount
  // stays at 3 and the text row that follows becomes the fourth.
  nested["age"]["years"] = 3;
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, nested), 0);
  EXPECT_EQ(writer->rowCount, 3);
  // A text row is looked up by the same keys, and "other", which is not among them, is dropped
  // without failing the row.
  EXPECT_EQ(XlsxAppendTextRow(writer, keys, {{L"name", L"赵六"}, {L"age", L"30"}, {L"other", L"x"}}), 1);
  EXPECT_EQ(writer->rowCount, 4);
  ASSERT_TRUE(XlsxSaveWriter(writer));
  XlsxFreeWriter(writer);
  // Freeing also clears the caller's pointer, so a stale writer cannot be used by mistake
  // afterwards.
  EXPECT_EQ(writer, nullptr);

  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("export.xlsx"), read, nullptr), 3);
  auto row = read.begin();
  EXPECT_EQ((*row)["name"], "王五");
  EXPECT_EQ((*row)["age"], "");
  ++row;
  EXPECT_EQ((*row)["name"], "7");
  EXPECT_EQ((*row)["age"], "41.5");
  ++row;
  // The failed nested row left nothing behind: the next row took its place.
  EXPECT_EQ((*row)["name"], "赵六");
  EXPECT_EQ((*row)["age"], "30");

  // A writer freed without saving leaves no file.
  XlsxRowWriter* unsaved = XlsxNewWriter(PathOf("unsaved.xlsx"));
  XlsxAppendTextRow(unsaved, keys, {});
  XlsxFreeWriter(unsaved);
  EXPECT_FALSE(fs::exists(m_dir / "unsaved.xlsx"));
}

TEST_F(XlsxHelperTest, ReadsInlineStringsNumbersAndOnlyTheNamedSheets) {
  // Row 3 is left out on purpose, and row 4 has only a cell in column C. The reader must place
  // cells by their references, not by their order in the file.
  const std::string worksheet =
      "<row r=\"1\">" + InlineCell("A1", "name") + InlineCell("B1", "phone") + InlineCell("C1", "score") +
      InlineCell("D1", "ok") + InlineCell("E1", "name") + "</row>" +
      "<row r=\"2\">" + InlineCell("A2", "陈七") + "<c r=\"B2\"><v>13800138000</v></c><c r=\"C2\"><v>1.25</v></c>"
      "<c r=\"D2\" t=\"b\"><v>1</v></c>" + InlineCell("E2", "second name") + "</row>" +
      "<row r=\"4\"><c r=\"C4\" t=\"str\"><v>formula text</v></c></row>";
  const std::string sheet1 = "<row r=\"1\">" + InlineCell("A1", "name") + "</row><row r=\"2\">" +
                             InlineCell("A2", "from Sheet1") + "</row>";
  MakeWorkbook("inline.xlsx", {{"Other", sheet1}, {"Worksheet", worksheet}, {"Sheet1", sheet1}});

  std::list<XlsxSheetRow> read;
  // Worksheet gives three rows, its rows 2 to 4 with the gap counted, and Sheet1 gives one. The
  // sheet titled Other is passed over although it has a data row.
  ASSERT_EQ(XlsxReadSheet(PathOf("inline.xlsx"), read, nullptr), 4);
  auto row = read.begin();
  // A long number must keep its digits: formatted to six significant digits it would read
  // 1.38001e+10.
  EXPECT_EQ((*row)["phone"], "13800138000");
  EXPECT_EQ((*row)["score"], "1.25");
  // A cell of type b holds 1 or 0 in the file; the 1 reads as the word TRUE.
  EXPECT_EQ((*row)["ok"], "TRUE");
  EXPECT_EQ((*row)["name"], "second name");  // a repeated heading keeps its last column
  ++row;
  EXPECT_TRUE((*row)["score"].empty());  // row 3 is empty
  ++row;
  EXPECT_EQ((*row)["score"], "formula text");
  ++row;
  EXPECT_EQ((*row)["name"], "from Sheet1");  // the second readable sheet follows the first
}

TEST_F(XlsxHelperTest, ReadsSharedStringsWithRichTextRuns) {
  // The table's entries are numbered from 0. Entry 2 is split into two formatted runs, which must
  // be joined, while the phonetic guide in rPh (yanfa) is not part of the cell's text.
  const std::string strings =
      "<si><t>部门</t></si><si><t>人数</t></si>"
      "<si><r><rPr><b/></rPr><t>研</t></r><r><t>发部</t></r><rPh><t>yanfa</t></rPh></si>"
      "<si><t>a&amp;b</t></si>";
  // In a cell of type s the value is an index into the table, while B2 has no type and so holds
  // the number 12 itself. B3 asks for entry 99 of a table of four.
  const std::string sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>12</v></c></row>"
                            "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\" t=\"s\"><v>99</v></c></row>";
  MakeWorkbook("shared.xlsx", {{"Sheet1", sheet}}, strings);
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("shared.xlsx"), read, nullptr), 2);
  EXPECT_EQ(read.front().at("部门"), "研发部");
  EXPECT_EQ(read.front().at("人数"), "12");
  EXPECT_EQ(read.back().at("部门"), "a&b");
  EXPECT_EQ(read.back().at("人数"), "");  // an index outside the table reads as empty
}

TEST_F(XlsxHelperTest, SheetLimitsAndFailures) {
  // 60 columns: the first 50 are read.
  XlsxTextRow heading, values;
  // Headings h0 to h59 are written; h49 is the fiftieth and therefore the last one read.
  for (int c = 0; c < 60; ++c) {
    heading[c] = L"h" + std::to_wstring(c);
    values[c] = L"v" + std::to_wstring(c);
  }
  XlsxWriteRows(PathOf("wide.xlsx"), {heading, values});
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("wide.xlsx"), read, nullptr), 1);
  EXPECT_EQ(read.front().size(), 50u);
  EXPECT_EQ(read.front().count("h49"), 1u);
  EXPECT_EQ(read.front().count("h50"), 0u);

  // Cancelled before the first sheet: nothing read.
  std::atomic<uint8_t> stop{1};
  read.clear();
  // A nonzero flag stops the read with a result of its own, so a caller can tell it from an empty
  // sheet. Passing nullptr, as the other tests do, means the read cannot be cancelled.
  EXPECT_EQ(XlsxReadSheet(PathOf("wide.xlsx"), read, &stop), kXlsxCancelled);
  EXPECT_TRUE(read.empty());

  // A heading row only, a sheet of another title, no sheet at all.
  XlsxWriteRows(PathOf("heading.xlsx"), {heading});
  // Zero means that the workbook was read but gave no rows, whether the sheet has only headings or
  // no sheet has a title the reader takes. A workbook without sheets gets kXlsxNoSheet instead.
  EXPECT_EQ(XlsxReadSheet(PathOf("heading.xlsx"), read, nullptr), 0);
  MakeWorkbook("other.xlsx", {{"Data", "<row r=\"1\">" + InlineCell("A1", "h") + "</row><row r=\"2\">" +
                                           InlineCell("A2", "v") + "</row>"}});
  EXPECT_EQ(XlsxReadSheet(PathOf("other.xlsx"), read, nullptr), 0);
  MakeWorkbook("empty.xlsx", {});
  EXPECT_EQ(XlsxReadSheet(PathOf("empty.xlsx"), read, nullptr), kXlsxNoSheet);

  // Files that are no workbook.
  std::ofstream(m_dir / "text.xlsx") << "just text";
  // The temporary stream above is destroyed at the end of its statement, so the text is on disk
  // before this read. These checks ask only for a result below 1, which leaves open whether it is
  // 0 or an error code.
  EXPECT_LT(XlsxReadSheet(PathOf("text.xlsx"), read, nullptr), 1);
  EXPECT_LT(XlsxReadSheet(PathOf("missing.xlsx"), read, nullptr), 1);
  // A cell reference is letters followed by digits, so 1A names no cell.
  MakeWorkbook("badref.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"}});
  EXPECT_LT(XlsxReadSheet(PathOf("badref.xlsx"), read, nullptr), 1);
}

TEST_F(XlsxHelperTest, TextsKeepTheirWhiteSpaceAndControlCharacters) {
  // XML 1.0 cannot hold U+0001 or U+001F, and a parser turns a literal CR LF into a single LF.
  // These texts therefore come back whole only if the writer escapes such characters and marks the
  // blanks as significant.
  const std::vector<std::wstring> texts = {L"  leading", L"trailing  ", L"doubled  blanks", L"line\nbreak",
                                           L"tab\there", L"\r\n carriage", L"bell\x01 and \x1F"};
  std::vector<XlsxTextRow> rows = {{{0, L"text"}}};
  for (const std::wstring& text : texts) rows.push_back({{0, text}});
  XlsxWriteRows(PathOf("spaces.xlsx"), rows);
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("spaces.xlsx"), read, nullptr), static_cast<int>(texts.size()));
  auto row = read.begin();
  for (size_t i = 0; i < texts.size(); ++i, ++row) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*row)["text"], WstringToUtf8(texts[i]));
  }

  // The same from another program, as inline and shared strings.
  MakeWorkbook("foreign.xlsx",
               {{"Sheet1", "<row r=\"1\">" + InlineCell("A1", "h") + "</row><row r=\"2\">" +
                               "<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a  b\n</t></is></c></row>"
                               "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>"}},
               "<si><t xml:space=\"preserve\">\tx_x000D_y _x005F_x000D_ </t></si>");
  read.clear();
  ASSERT_EQ(XlsxReadSheet(PathOf("foreign.xlsx"), read, nullptr), 2);
  EXPECT_EQ(read.front().at("h"), " a  b\n");
  // The escape _x000D_ becomes a carriage return, while _x005F_ becomes an underscore, so that
  // _x005F_x000D_ stands for the literal text _x000D_. Decoding has to be a single pass: a second
  // one would turn that text into a carriage return too.
  EXPECT_EQ(read.back().at("h"), "\tx\ry _x000D_ ");
}

TEST_F(XlsxHelperTest, HostileWorkbooksAreRefused) {
  const std::string heading = "<row r=\"1\">" + InlineCell("A1", "h") + "</row>";
  // A parser that recurses for each level would need 60,000 stack frames for this. It is used both
  // in a sheet and in the shared strings.
  std::string deep;
  for (int i = 0; i < 60000; ++i) deep += "<b>";
  MakeWorkbook("deep.xlsx", {{"Sheet1", heading + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + deep +
                                            "</is></c></row>"}});
  // The counterpart: 200 levels, properly closed, must still be accepted, so a depth limit cannot
  // be set below that.
  std::string within;
  for (int i = 0; i < 200; ++i) within += "<b>";
  for (int i = 0; i < 200; ++i) within += "</b>";
  MakeWorkbook("within.xlsx", {{"Sheet1", heading + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>v</t>" +
                                              within + "</is></c></row>"}});
  // The only cell uses entry 0, which is well formed. The broken entry after it still makes the
  // whole workbook unreadable, so the strings are not judged one by one as cells need them.
  MakeWorkbook("badstrings.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
               "<si><t>h</t></si><si><t>unclosed</si>");
  MakeWorkbook("deepstrings.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
               "<si><t>h</t></si><si>" + deep + "</si>");
  // Row 1048576 is the last one a sheet can have. Since missing rows count as empty ones, a text
  // there would ask for 1,048,575 data rows, hence kXlsxTooLarge.
  MakeWorkbook("sparse.xlsx", {{"Sheet1", heading + "<row r=\"1048576\">" + InlineCell("A1048576", "far") + "</row>"}});
  // The far cell has a style but no text, so it must not stretch the sheet: the result is the
  // single row 2.
  MakeWorkbook("emptyfar.xlsx", {{"Sheet1", heading + "<row r=\"2\">" + InlineCell("A2", "v") +
                                               "</row><row r=\"1048576\"><c r=\"A1048576\" s=\"1\"/></row>"}});
  struct Case {
    const char* file;
    int result;
  } cases[] = {
      {"deep.xlsx", kXlsxUnreadable},        {"within.xlsx", 1},       {"badstrings.xlsx", kXlsxUnreadable},
      {"deepstrings.xlsx", kXlsxUnreadable}, {"sparse.xlsx", kXlsxTooLarge}, {"emptyfar.xlsx", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::list<XlsxSheetRow> read;
    EXPECT_EQ(XlsxReadSheet(PathOf(c.file), read, nullptr), c.result);
  }

  // Both again on a thread with a job page's stack, where an imported file is read.
  struct Reads {
    std::wstring deep, within;
    int deepResult = 0, withinResult = 0;
  } reads{PathOf("deep.xlsx"), PathOf("within.xlsx")};
  // The stack asked for is 64,000 bytes. The deep file has to be refused before recursion uses
  // that up, and the 200 levels of the other file have to fit into it.
  HANDLE worker = CreateThread(
      nullptr, 64000,
      [](LPVOID parameter) -> DWORD {
        auto* r = static_cast<Reads*>(parameter);
        std::list<XlsxSheetRow> read;
        r->deepResult = XlsxReadSheet(r->deep, read, nullptr);
        r->withinResult = XlsxReadSheet(r->within, read, nullptr);
        return 0;
      },
      &reads, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  // The wait does two things: it keeps reads, a local, alive while the worker uses it, and it
  // makes the worker's results visible here without a lock.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  EXPECT_EQ(reads.deepResult, kXlsxUnreadable);
  EXPECT_EQ(reads.withinResult, 1);
}

TEST_F(XlsxHelperTest, AFailedJsonRowWritesNothing) {
  XlsxRowWriter* writer = XlsxNewWriter(PathOf("failed.xlsx"));
  const std::vector<std::string> keys = {"name", "age"};
  Json::Value heading;
  heading["name"] = "name";
  heading["age"] = "age";
  ASSERT_EQ(XlsxAppendJsonRow(writer, keys, heading), 1);
  Json::Value nested;
  // The name is valid and comes first in key order, so it may already have reached the sheet when
  // age fails. The test checks that such a half-written row is undone.
  nested["name"] = "left behind";
  nested["age"]["years"] = 3;
  Json::Value tooLong;
  tooLong["name"] = "also left behind";
  // 40,000 characters are more than the 32,767 a cell holds. The writer refuses the row instead of
  // shortening the text.
  tooLong["age"] = std::string(40000, 'x');
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, nested), 0);
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, tooLong), 0);
  Json::Value ageOnly;
  // This row has no name, so a name left over from either refused row would show up in it below.
  ageOnly["age"] = "5";
  ASSERT_EQ(XlsxAppendJsonRow(writer, keys, ageOnly), 1);
  ASSERT_TRUE(XlsxSaveWriter(writer));
  XlsxFreeWriter(writer);

  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("failed.xlsx"), read, nullptr), 1);
  EXPECT_EQ(read.front().at("name"), "");
  EXPECT_EQ(read.front().at("age"), "5");
}

TEST_F(XlsxHelperTest, TextsThatLookEscapedSurviveTheRoundTrip) {
  // Written as they stand, texts like _x0041_ would read back as A, so the writer must escape the
  // underscore that begins them. Adjacent escapes and doubled underscores try where one match ends
  // and the next begins. _X0041_ and _x00_ only resemble escapes, and the last text mixes a
  // literal escape with a real control character.
  const std::vector<std::wstring> texts = {L"_x0041_",   L"_x005F_", L"a_x0000_b", L"_x0041__x0042_",
                                           L"__x0041__", L"_X0041_", L"_x00_",     L"x_x263A_y\x01"};
  std::vector<XlsxTextRow> rows = {{{0, L"name"}}};
  for (const std::wstring& text : texts) rows.push_back({{0, text}});
  XlsxWriteRows(PathOf("rows.xlsx"), rows);

  XlsxRowWriter* writer = XlsxNewWriter(PathOf("writer.xlsx"));
  const std::vector<std::string> keys = {"name", "other"};
  XlsxAppendTextRow(writer, keys, {{L"name", L"name"}, {L"other", L"other"}});
  // Each text is written twice, through a JSON row into the name column and through a text row
  // into the other column, so both append paths must escape alike.
  for (const std::wstring& text : texts) {
    Json::Value row;
    row["name"] = WstringToUtf8(text);
    ASSERT_EQ(XlsxAppendJsonRow(writer, keys, row), 1);
    XlsxAppendTextRow(writer, keys, {{L"other", text}});
  }
  ASSERT_TRUE(XlsxSaveWriter(writer));
  XlsxFreeWriter(writer);

  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("rows.xlsx"), read, nullptr), static_cast<int>(texts.size()));
  auto row = read.begin();
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(WstringToUtf8(text));
    EXPECT_EQ((*row++)["name"], WstringToUtf8(text));
  }
  read.clear();
  // Eight texts give 16 rows, JSON and text rows in turn, which is why the loop below advances the
  // iterator twice for each text.
  ASSERT_EQ(XlsxReadSheet(PathOf("writer.xlsx"), read, nullptr), static_cast<int>(2 * texts.size()));
  row = read.begin();
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(WstringToUtf8(text));
    EXPECT_EQ((*row++)["name"], WstringToUtf8(text)) << "a JSON row";
    EXPECT_EQ((*row++)["other"], WstringToUtf8(text)) << "a text row";
  }
}

TEST_F(XlsxHelperTest, AnEscapedNulReadsAsNothing) {
  MakeWorkbook(
      "nul.xlsx",
      {{"Sheet1", "<row r=\"1\">" + InlineCell("A1", "h") + "</row><row r=\"2\">" + InlineCell("A2", "a_x0000_b") +
                      "</row><row r=\"3\">" + "<c r=\"A3\" t=\"s\"><v>0</v></c></row>"}},
      "<si><t>x_x0000_y</t></si>");
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("nul.xlsx"), read, nullptr), 2);
  // Decoded literally, _x0000_ would put a NUL into the text; it is dropped and the characters
  // around it close up. This holds for an inline string and a shared one alike. The same
  // characters written by our own writer survive, because there the underscore is escaped.
  EXPECT_EQ(read.front().at("h"), "ab");
  EXPECT_EQ(read.back().at("h"), "xy");
}

// The workbooks below are a few kilobytes packed and ask for hundreds of megabytes to gigabytes unpacked.
TEST_F(XlsxHelperTest, WorkbooksThatWouldExhaustMemoryAreRefused) {
  const std::string heading = "<row r=\"1\">" + InlineCell("A1", "h") + "</row>";
  // Builds data rows 2 to rows + 1, each with one cell that points to shared string 1. The file
  // grows by a few bytes a row while the text read grows by the string's whole length.
  const auto sharedRows = [](int rows) {
    std::string sheet;
    for (int r = 2; r < rows + 2; ++r) {
      sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>1</v></c></row>";
    }
    return sheet;
  };
  const std::string sharedHeading = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  // One 16 MiB string in 2,000 cells: 32 GB as copies.
  ASSERT_TRUE(telvane::test::WriteSharedStringBomb((m_dir / "huge_string.xlsx").string(), {"h"}));
  // Strings as long as a cell holds, in more cells than the read's text budget takes.
  MakeWorkbook("many_copies.xlsx", {{"Sheet1", sharedHeading + sharedRows(3000)}},
               "<si><t>h</t></si><si><t>" + std::string(32767, 'A') + "</t></si>");
  // Long headings copied into every row's map.
  std::string wideHeadings = "<row r=\"1\">";
  for (int c = 0; c < 50; ++c) {
    // These cells carry no reference, so their columns follow from their order.
    wideHeadings += "<c t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  }
  wideHeadings += "</row>";
  std::string longHeadings;
  // The number in front keeps the headings distinct, since equal ones would merge into one map
  // key. With at most two digits they have 32,762 characters, still within what a cell holds.
  for (int c = 0; c < 50; ++c) longHeadings += "<si><t>" + std::to_string(c) + std::string(32760, 'H') + "</t></si>";
  std::string shortRows;
  // The 1,998 rows hold one character each, but every row's map repeats 50 headings, about 1.6
  // million characters a row and 3.3 billion in all. The text budget must count headings as well
  // as cell values.
  for (int r = 2; r < 2000; ++r) {
    shortRows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
  }
  MakeWorkbook("long_headings.xlsx", {{"Sheet1", wideHeadings + shortRows}}, longHeadings);
  // Millions of empty elements, each a parsed node of a few hundred bytes.
  std::string emptyRows;
  // Six is the length of <row/>, so the 24,600,000 characters are allocated once instead of being
  // copied as the string grows.
  emptyRows.reserve(4100000 * 6);
  for (int i = 0; i < 4100000; ++i) emptyRows += "<row/>";
  MakeWorkbook("many_elements.xlsx", {{"Sheet1", heading + emptyRows}});
  // A comment far longer than any text a cell holds.
  MakeWorkbook("long_comment.xlsx", {{"Sheet1", heading + "<!--" + std::string(8 << 20, '-') + " -->"}});

  struct Case {
    const char* file;
    int result;
  } cases[] = {
      {"huge_string.xlsx", kXlsxTooLarge},   {"many_copies.xlsx", kXlsxTooLarge},
      {"long_headings.xlsx", kXlsxTooLarge}, {"many_elements.xlsx", kXlsxTooLarge},
      {"long_comment.xlsx", kXlsxTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The limit is 204,800 bytes. A check on the packed size alone could therefore not explain the
    // refusals below.
    EXPECT_LT(fs::file_size(m_dir / c.file), 200u << 10) << "the bomb is small";
    std::list<XlsxSheetRow> read;
    EXPECT_EQ(XlsxReadSheet(PathOf(c.file), read, nullptr), c.result);
  }

  // Within the budget the same shapes read: 1,000 cells of the longest text.
  MakeWorkbook("within.xlsx", {{"Sheet1", sharedHeading + sharedRows(1000)}},
               "<si><t>h</t></si><si><t>" + std::string(32767, 'A') + "</t></si>");
  std::list<XlsxSheetRow> read;
  // This puts the budget for such sheets between 32,767,000 characters, which are read here, and
  // the 98,301,000 of many_copies.xlsx, which are refused.
  ASSERT_EQ(XlsxReadSheet(PathOf("within.xlsx"), read, nullptr), 1000);
  EXPECT_EQ(read.back().at("h").size(), 32767u);
}

TEST_F(XlsxHelperTest, CellTextsAreCutToWhatACellHolds) {
  std::string accented;
  // 32,767 characters of é are 65,534 bytes. A cut at 32,767 bytes would be too short and, that
  // number being odd, would split the last pair.
  for (int i = 0; i < 40000; ++i) accented += "\xC3\xA9";  // é, two bytes each
  MakeWorkbook(
      "long.xlsx",
      {{"Sheet1", "<row r=\"1\">" + InlineCell("A1", "inline") + InlineCell("B1", "shared") +
                      InlineCell("C1", "formula") + "</row><row r=\"2\">" + InlineCell("A2", std::string(40000, 'x')) +
                      "<c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"str\"><v>" + std::string(40000, 'f') +
                      "</v></c></row>"}},
      "<si><r><t>" + accented + "</t></r><r><t>tail</t></r></si>");
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("long.xlsx"), read, nullptr), 1);
  // Unlike the writer, which refuses a text that is too long, the reader shortens it and carries
  // on. The same limit applies to inline, shared and formula texts.
  EXPECT_EQ(read.front().at("inline"), std::string(32767, 'x'));
  std::string cut;
  for (int i = 0; i < 32767; ++i) cut += "\xC3\xA9";
  // The first run alone fills the cell, so the limit must hold across runs: nothing of "tail" may
  // follow.
  EXPECT_EQ(read.front().at("shared"), cut) << "cut by characters, never inside one";
  EXPECT_EQ(read.front().at("formula"), std::string(32767, 'f'));
}

// Running out of memory inside the reader is its result, not the end of the program: a child process with
// little address space left reads a workbook whose parsed form needs more.
TEST_F(XlsxHelperTest, RunningOutOfMemoryIsAResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not throw when the address space runs out";
#endif
  // 299,998 data rows with one-letter texts. No single text is large; the memory goes into the
  // parsed elements.
  std::string sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  for (int r = 2; r < 300000; ++r) {
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>1</v></c></row>";
  }
  MakeWorkbook("big.xlsx", {{"Sheet1", sheet}}, "<si><t>h</t></si><si><t>v</t></si>");
  const std::wstring path = PathOf("big.xlsx");
  // The lowered limit cannot be allowed to stay with the test process, so the read happens in a
  // child that ends with it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first field of statm is the process's present address space in pages. The limit is that
    // plus 96 MiB: 10,000 pages of 4,096 bytes would give 40,960,000 + 100,663,296 bytes.
    // Measuring first keeps the headroom the same however large the test program is.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (96u << 20);
    const rlimit space{limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) _exit(3);
    std::list<XlsxSheetRow> read;
    const int result = XlsxReadSheet(path, read, nullptr);
    // The exit status tells the parent what happened: 0 for the expected result, 1 for another
    // one, 3 if the limit could not be set. _exit leaves without static destructors or buffered
    // output inherited from the parent.
    _exit(result == kXlsxTooLarge ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An uncaught std::bad_alloc would abort the child, which then counts as ended by a signal and
  // not as exited. The exit status means something only after this check.
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the process (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
