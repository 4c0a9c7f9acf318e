// Worksheets: what the writers produce reads back, and the reader takes workbooks from other programs,
// whose cells use shared strings (with rich-text runs) or inline strings, numbers and several sheets.
#include "BaseClass/XlsxHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BaseClass/TextConvert.h"
#include "platform/win/handle.h"
#include "platform/win/thread.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory of its own, wide paths into it, and a way to build small
// workbooks from raw XML. The tests can therefore feed the reader cell forms and broken markup,
// not just what XlsxWriteRows and the row writer produce.
class XlsxHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and the test name keeps the tests of one process
    // apart.
    m_dir = fs::temp_directory_path() / ("xlsx_test_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a killed run may have left a directory of this name.
    // WrittenRowsReadBack counts the directory's entries and would fail on leftovers.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::wstring PathOf(const char* name) const { return (m_dir / name).wstring(); }

  // A workbook as another program would write it: one part per sheet, titles and parts through the
  // workbook's relationships, optional shared strings.
  void MakeWorkbook(const char* name, const std::vector<std::pair<std::string, std::string>>& sheets,
                    const std::string& sharedStrings = "") {
    // The three strings grow side by side: the workbook lists titles, the relationships map ids to
    // part names, and parts collects each archive entry as a name and its text. No content types
    // part is written, so the reader has to get by with xl/workbook.xml and its relationships.
    std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
      // One-based, and used for both the sheetId and the relationship id, so the sheet element and
      // its Relationship element agree.
      const std::string n = std::to_string(i + 1);
      // Parts named in reverse, so that only the relationships tie titles to parts.
      const std::string part = "worksheets/data" + std::to_string(sheets.size() - i) + ".xml";
      workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      // With three sheets the first title gets rId1 and data3.xml, the last rId3 and data1.xml. A
      // reader that paired titles with parts by number would return the wrong rows. These targets
      // are relative to xl/, which is why the entry name below adds that prefix.
      rels += "<Relationship Id=\"rId" + n +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"" + part + "\"/>";
      parts.emplace_back("xl/" + part,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas."
                         "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                             sheets[i].second + "</sheetData></worksheet>");
    }
    workbook += "</sheets></workbook>";
    if (!sharedStrings.empty()) {
      // This target starts with a slash and counts from the package root, unlike the sheet
      // targets, so the reader has to resolve both forms.
      rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/sharedStrings\" Target=\"/xl/strings.xml\"/>";
      parts.emplace_back("xl/strings.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"http://schemas.openxmlformats."
                         "org/spreadsheetml/2006/main\">" + sharedStrings + "</sst>");
    }
    rels += "</Relationships>";
    // These two can only be added once the loop has completed them, so they come after the sheets
    // in the archive. The reader cannot count on meeting the workbook first.
    parts.emplace_back("xl/workbook.xml", workbook);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);

    // An ASSERT leaves only the function it stands in and needs a void return type, so this helper
    // reports failures through gtest and returns nothing.
    zipFile zip = zipOpen64((m_dir / name).c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [entry, text] : parts) {
      ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, 0),
                ZIP_OK);
      ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
      ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the archive's central directory, without which the file cannot be opened as a
    // zip.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  }

  // The text goes into the XML as it is, so callers must pass markup characters already escaped.
  static std::string InlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  }

  fs::path m_dir;
};

TEST_F(XlsxHelperTest, WrittenRowsReadBack) {
  std::vector<XlsxTextRow> rows = {
      {{0, L"姓名"}, {1, L"工号"}, {2, L"备注"}},
      {{0, L"张三"}, {1, L"0012"}, {2, L"a<b & \"c\""}},
      {{0, L"李四"}, {2, L"only the third"}},  // two entries: columns 0 and 1 are written, 2 is not
  };
  EXPECT_EQ(XlsxWriteRows(PathOf("rows.xlsx"), rows), 0);
  std::list<XlsxSheetRow> read;
  // The result counts data rows only: three rows were written and the first became the headings.
  ASSERT_EQ(XlsxReadSheet(PathOf("rows.xlsx"), read, nullptr), 2);
  const XlsxSheetRow first = read.front();
  // The checks use at() because it throws when a heading is missing, where operator[] would add an
  // empty value and hide the loss.
  EXPECT_EQ(first.at("姓名"), "张三");
  EXPECT_EQ(first.at("工号"), "0012");  // text stays text
  EXPECT_EQ(first.at("备注"), "a<b & \"c\"");
  EXPECT_EQ(read.back().at("姓名"), "李四");
  EXPECT_EQ(read.back().at("工号"), "");
  EXPECT_EQ(read.back().at("备注"), "");

  // Writing again replaces the file.
  EXPECT_EQ(XlsxWriteRows(PathOf("rows.xlsx"), {{{0, L"h"}}, {{0, L"v"}}}), 0);
  // Cleared so that front() below can only be a row of the second file.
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
  // The last argument is the one-based number of the heading row. With 2, the keys are Id and
  // Name, and rows 3 and 4 are the two records. With the default, Title is the heading and rows 2
  // to 4 count as three. With 4, nothing lies below, which gives 0 and not an error code.
  ASSERT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr, 2), 2);
  EXPECT_EQ(read.front().at("Id"), "1");
  EXPECT_EQ(read.back().at("Name"), "Bo");
  read.clear();
  EXPECT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr), 3) << "row 1 gives the headings otherwise";
  read.clear();
  EXPECT_EQ(XlsxReadSheet(PathOf("titled.xlsx"), read, nullptr, 4), 0) << "no rows below the last one";
}

TEST_F(XlsxHelperTest, RowWriterAppendsJsonAndTextRows) {
  XlsxRowWriter* writer = XlsxNewWriter(PathOf("export.xlsx"));
  ASSERT_NE(writer, nullptr);
  // The keys fix the columns for every append to this writer: name goes to the first, age to the
  // second, whatever order the row holds them in.
  const std::vector<std::string> keys = {"name", "age"};
  Json::Value heading;
  heading["name"] = "name";
  heading["age"] = "age";
  // The writer adds no headings by itself. They are an ordinary row that has to be appended first,
  // because the reader takes its keys from row 1.
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, heading), 1);
  Json::Value partial;
  partial["name"] = "王五";  // no "age"
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, partial), 1);
  Json::Value numbers;
  numbers["name"] = 7;
  numbers["age"] = 41.5;
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, numbers), 1);
  Json::Value nested;
  nested["name"] = "x";
  nested["age"]["years"] = 3;
  // An object cannot become a cell text, so the append returns 0 and the count stays at 3:
  // heading, partial and numbers.
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, nested), 0);
  EXPECT_EQ(writer->rowCount, 3);
  // Text rows use the same keys in wide form. The entry "other" matches no key and does not make
  // the append fail.
  EXPECT_EQ(XlsxAppendTextRow(writer, keys, {{L"name", L"赵六"}, {L"age", L"30"}, {L"other", L"x"}}), 1);
  EXPECT_EQ(writer->rowCount, 4);
  ASSERT_TRUE(XlsxSaveWriter(writer));
  XlsxFreeWriter(writer);
  // Freeing also clears the caller's pointer, so a stale writer cannot be used by accident.
  EXPECT_EQ(writer, nullptr);

  std::list<XlsxSheetRow> read;
  // The writer's count of 4 includes the heading row, the reader's 3 does not.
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
  // Row 2 mixes the cell forms: inline strings, plain numbers without a type, and a boolean. Row 3
  // is left out of the XML, and row 4 has a formula's text result in its third column only. The
  // heading "name" stands in both A1 and E1.
  const std::string worksheet =
      "<row r=\"1\">" + InlineCell("A1", "name") + InlineCell("B1", "phone") + InlineCell("C1", "score") +
      InlineCell("D1", "ok") + InlineCell("E1", "name") + "</row>" +
      "<row r=\"2\">" + InlineCell("A2", "陈七") + "<c r=\"B2\"><v>13800138000</v></c><c r=\"C2\"><v>1.25</v></c>"
      "<c r=\"D2\" t=\"b\"><v>1</v></c>" + InlineCell("E2", "second name") + "</row>" +
      "<row r=\"4\"><c r=\"C4\" t=\"str\"><v>formula text</v></c></row>";
  const std::string sheet1 = "<row r=\"1\">" + InlineCell("A1", "name") + "</row><row r=\"2\">" +
                             InlineCell("A2", "from Sheet1") + "</row>";
  // "Other" holds the same rows as "Sheet1", so reading it by mistake would show: the total would
  // be 5 and the first record would be "from Sheet1".
  MakeWorkbook("inline.xlsx", {{"Other", sheet1}, {"Worksheet", worksheet}, {"Sheet1", sheet1}});

  std::list<XlsxSheetRow> read;
  // Worksheet gives three records, since the missing row 3 still counts as an empty one, and
  // Sheet1 gives one more.
  ASSERT_EQ(XlsxReadSheet(PathOf("inline.xlsx"), read, nullptr), 4);
  auto row = read.begin();
  // The number does not fit in 32 bits and has to come back digit for digit, with no exponent or
  // decimals.
  EXPECT_EQ((*row)["phone"], "13800138000");
  EXPECT_EQ((*row)["score"], "1.25");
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
  // Cells refer to these entries by zero-based position. Entry 2 is split into two formatted runs
  // that must be joined, while the text in its rPh element is a pronunciation guide and must stay
  // out of the result.
  const std::string strings =
      "<si><t>部门</t></si><si><t>人数</t></si>"
      "<si><r><rPr><b/></rPr><t>研</t></r><r><t>发部</t></r><rPh><t>yanfa</t></rPh></si>"
      "<si><t>a&amp;b</t></si>";
  // Only t="s" makes a value an index. B2 has no type, so its 12 is the number itself, while B3
  // asks for entry 99 of a table with four.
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
  for (int c = 0; c < 60; ++c) {
    heading[c] = L"h" + std::to_wstring(c);
    values[c] = L"v" + std::to_wstring(c);
  }
  XlsxWriteRows(PathOf("wide.xlsx"), {heading, values});
  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("wide.xlsx"), read, nullptr), 1);
  // Columns count from 0, so h49 is the fiftieth and last one kept. The surplus columns are
  // dropped without turning the read into an error.
  EXPECT_EQ(read.front().size(), 50u);
  EXPECT_EQ(read.front().count("h49"), 1u);
  EXPECT_EQ(read.front().count("h50"), 0u);

  // Cancelled before the first sheet: nothing read.
  std::atomic<uint8_t> stop{1};
  read.clear();
  EXPECT_EQ(XlsxReadSheet(PathOf("wide.xlsx"), read, &stop), kXlsxCancelled);
  EXPECT_TRUE(read.empty());

  // A heading row only, a sheet of another title, no sheet at all.
  XlsxWriteRows(PathOf("heading.xlsx"), {heading});
  EXPECT_EQ(XlsxReadSheet(PathOf("heading.xlsx"), read, nullptr), 0);
  MakeWorkbook("other.xlsx", {{"Data", "<row r=\"1\">" + InlineCell("A1", "h") + "</row><row r=\"2\">" +
                                           InlineCell("A2", "v") + "</row>"}});
  // The sheet has a data row, but its title is not one the reader accepts, so the result is 0.
  // That differs from a workbook with no sheets, which gets a code of its own below.
  EXPECT_EQ(XlsxReadSheet(PathOf("other.xlsx"), read, nullptr), 0);
  MakeWorkbook("empty.xlsx", {});
  EXPECT_EQ(XlsxReadSheet(PathOf("empty.xlsx"), read, nullptr), kXlsxNoSheet);

  // Files that are no workbook.
  std::ofstream(m_dir / "text.xlsx") << "just text";
  // Checks only that no rows are reported: 0 or a negative code passes, so the exact failure code
  // is left open.
  EXPECT_LT(XlsxReadSheet(PathOf("text.xlsx"), read, nullptr), 1);
  EXPECT_LT(XlsxReadSheet(PathOf("missing.xlsx"), read, nullptr), 1);
  MakeWorkbook("badref.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"}});
  EXPECT_LT(XlsxReadSheet(PathOf("badref.xlsx"), read, nullptr), 1);
}

TEST_F(XlsxHelperTest, TextsKeepTheirWhiteSpaceAndControlCharacters) {
  // Each text breaks in plain XML in some way. Outer blanks may be dropped unless the element
  // preserves space, a parser turns a literal carriage return and line feed into a line feed
  // alone, and \x01 and \x1F are not allowed in XML 1.0 at all, so they need the _xHHHH_ escape.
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
    // The writer takes wide strings and the reader returns UTF-8, so the expected text is
    // converted before comparing.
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
  // The stored text holds two escapes. _x000D_ becomes a carriage return, and _x005F_ becomes an
  // underscore, which leaves the literal text _x000D_ behind it. Decoding must be a single pass: a
  // second one would turn that literal into another carriage return.
  EXPECT_EQ(read.back().at("h"), "\tx\ry _x000D_ ");
}

TEST_F(XlsxHelperTest, HostileWorkbooksAreRefused) {
  const std::string heading = "<row r=\"1\">" + InlineCell("A1", "h") + "</row>";
  // 60000 opening tags with none closed. A reader that called itself for each level would need as
  // many stack frames before it noticed the error.
  std::string deep;
  for (int i = 0; i < 60000; ++i) deep += "<b>";
  MakeWorkbook("deep.xlsx", {{"Sheet1", heading + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is>" + deep +
                                            "</is></c></row>"}});
  // 200 levels, properly closed and without text, next to a normal value. This must still read as
  // one row, so a depth limit may not be set below it.
  std::string within;
  for (int i = 0; i < 200; ++i) within += "<b>";
  for (int i = 0; i < 200; ++i) within += "</b>";
  MakeWorkbook("within.xlsx", {{"Sheet1", heading + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>v</t>" +
                                              within + "</is></c></row>"}});
  // The only cell uses entry 0, which is well formed. The broken entry after it still makes the
  // whole workbook unreadable, rather than giving a partly filled string table.
  MakeWorkbook("badstrings.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
               "<si><t>h</t></si><si><t>unclosed</si>");
  MakeWorkbook("deepstrings.xlsx", {{"Sheet1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
               "<si><t>h</t></si><si>" + deep + "</si>");
  // 1048576 is the last row number the format allows. As gaps are filled with empty records, this
  // one distant cell would yield 1048575 of them, so the reader reports the sheet as too large.
  MakeWorkbook("sparse.xlsx", {{"Sheet1", heading + "<row r=\"1048576\">" + InlineCell("A1048576", "far") + "</row>"}});
  // The far cell here carries only a style and no value, so it must not extend the sheet: just row
  // 2 is counted.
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
  // The second argument is the stack size in bytes. With 64000, stack use that grows with nesting
  // depth would show here even if the main thread's larger stack had hidden it. The lambda
  // captures nothing, as a thread function must be a plain function pointer, so its data comes
  // through the parameter.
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
  // Only after this wait are both results final and free to be read here.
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
  // Both bad rows fail at age, the second key, after a valid name. If cells were stored while the
  // row was still being converted, that name would remain in the sheet.
  nested["name"] = "left behind";
  nested["age"]["years"] = 3;
  Json::Value tooLong;
  tooLong["name"] = "also left behind";
  // An xlsx cell holds at most 32767 characters, so 40000 make the row fail on length instead of
  // type.
  tooLong["age"] = std::string(40000, 'x');
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, nested), 0);
  EXPECT_EQ(XlsxAppendJsonRow(writer, keys, tooLong), 0);
  // Sets no name on purpose. This row takes the place the failed ones would have had, so a name
  // left there would not be overwritten and would show up in the read below.
  Json::Value ageOnly;
  ageOnly["age"] = "5";
  ASSERT_EQ(XlsxAppendJsonRow(writer, keys, ageOnly), 1);
  ASSERT_TRUE(XlsxSaveWriter(writer));
  XlsxFreeWriter(writer);

  std::list<XlsxSheetRow> read;
  ASSERT_EQ(XlsxReadSheet(PathOf("failed.xlsx"), read, nullptr), 1);
  EXPECT_EQ(read.front().at("name"), "");
  EXPECT_EQ(read.front().at("age"), "5");
}

}  // namespace
